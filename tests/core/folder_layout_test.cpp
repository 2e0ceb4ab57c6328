// The company folder and its sub-folders, built with the platform's separator.
#include "cycle/FolderLayout.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Writes a path with '/' and gives it with the platform's separator.
std::string sep(std::string path)
{
    // Turns every '/' into platform::kPathSeparator so the expected strings stay readable; where
    // the separator is '\', "C/Envio/" becomes "C\Envio\".
    for (char& c : path)
        if (c == '/')
            c = platform::kPathSeparator;
    return path;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes. A file that cannot be opened reads as the empty string,
    // because the iterator on a failed stream starts at its end.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(FolderLayout, SubFolderOfEachKind)
{
    struct Case {
        int kind;
        std::string expected;
    };
    // Kinds 1 to 6 and 8 to 12 each give a sub-folder ending in a separator, and 8 to 12 nest
    // under Validar, Enviado or Retorno. Kinds 0, 7, 13 and -1 give back the company folder
    // exactly as passed, with no separator added.
    const Case cases[] = {
        {1, "C/Envio/"},
        {2, "C/EnvioEmLote/"},
        {3, "C/Retorno/"},
        {4, "C/Enviado/"},
        {5, "C/Erro/"},
        {6, "C/Validar/"},
        {8, "C/Validar/Validado/"},
        {9, "C/Enviado/Autorizados/"},
        {10, "C/Enviado/Denegados/"},
        {11, "C/Enviado/EmProcessamento/"},
        {12, "C/Retorno/OK/"},
        {0, "C"},
        {7, "C"},
        {13, "C"},
        {-1, "C"},
    };
    // Streaming the kind into the failure message names the case that broke.
    for (const auto& c : cases)
        EXPECT_EQ(Fc_RetornaPastaUninFe(c.kind, "C"), sep(c.expected)) << c.kind;
}

TEST(FolderLayout, CompanyFolderWithOrWithoutTrailingSeparator)
{
    const std::string cnpj = "12345678000190";
    // The root gets exactly one separator before the CNPJ digits, whether or not it already ends
    // in one.
    EXPECT_EQ(Fc_PastaEmpresa(sep("/srv/NFe"), cnpj), sep("/srv/NFe/12345678000190"));
    EXPECT_EQ(Fc_PastaEmpresa(sep("/srv/NFe/"), cnpj), sep("/srv/NFe/12345678000190"));
    // The root is used as it stands, blanks included.
    EXPECT_EQ(Fc_PastaEmpresa(sep(" /srv/NFe "), cnpj), sep(" /srv/NFe /12345678000190"));
}

TEST(FolderLayout, CreatesRetornoErroAndOkOnlyInsideAnExistingCompanyFolder)
{
    QTemporaryDir root;
    const std::string company = Fc_PastaEmpresa(root.path().toStdString(), "12345678000190");

    Pc_CriaPastasRetorno(company);  // no company folder: nothing, silently
    EXPECT_FALSE(platform::directoryExists(company));

    ASSERT_TRUE(platform::createDirectory(company));
    // Retorno already exists and holds a file. The second call must add Erro and Retorno/OK (kinds
    // 5 and 12) and leave the existing folder and its contents alone.
    ASSERT_TRUE(platform::createDirectory(Fc_RetornaPastaUninFe(3, company)));
    std::ofstream(Fc_RetornaPastaUninFe(3, company) + "x-rec.xml") << "kept";
    Pc_CriaPastasRetorno(company);
    for (const int kind : {3, 5, 12})
        EXPECT_TRUE(platform::directoryExists(Fc_RetornaPastaUninFe(kind, company))) << kind;
    EXPECT_EQ(readAll(Fc_RetornaPastaUninFe(3, company) + "x-rec.xml"), "kept");

    // An answer moved into Retorno/OK replaces one of the same name there.
    std::ofstream(Fc_RetornaPastaUninFe(12, company) + "x-rec.xml") << "old";
    // The last argument set to true lets the move replace the target, so Retorno/OK ends up
    // holding the moved content.
    platform::moveFile(Fc_RetornaPastaUninFe(3, company) + "x-rec.xml",
                       Fc_RetornaPastaUninFe(12, company) + "x-rec.xml", true);
    EXPECT_EQ(readAll(Fc_RetornaPastaUninFe(12, company) + "x-rec.xml"), "kept");
}
