// Routines of the main window shared by the kinds of answer file: the status catalogue on a
// real database (VARCHAR and blank-padded CHAR columns), the line splitting of one-line
// answers in real folders, the offer to open an error file and the reading labels.
#include "cycle/AnswerFile.h"
#include "cycle/FolderLayout.h"
#include "cycle/UnPrincipal.h"
#include "cycle/kinds/KindSupport.h"
#include "errors/Errors.h"
#include "platform/FileSystem.h"
#include "support/Fakes.h"
#include "support/TestDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class ReturnHelpersTest : public ::testing::TestWithParam<const char*> {
protected:
    ReturnHelpersTest() : db(DbForm::Embedded, GetParam()), services(world.services("", "")), frm(services)
    {
        frm.IBD_Banco.setConnectionString(db.connectionString());
        frm.IBD_Banco.open();
    }

    std::string count52()
    {
        return db.scalar("select count(*) from tab_opcao_tabela where id_tabela = 52").value_or("");
    }
    // Key and texts of the catalogue row of a code, trimmed (CHAR columns are padded).
    std::string rowOf(const std::string& code)
    {
        return db
            .scalar("select id_opcao_tabela || '|' || trim(cd_opcao_tabela) || '|' || "
                    "trim(ds_opcao_tabela) from tab_opcao_tabela where id_tabela = 52 and "
                    "trim(cd_opcao_tabela) = '" +
                    code + "'")
            .value_or("<none>");
    }

    TestDatabase db;
    FakeWorld world;
    Services services;
    TfrmPrincipal frm;
};

// A main window without a database, over a company folder in a temp dir.
struct FolderWorld {
    FolderWorld() : services(world.services("", "")), frm(services)
    {
        frm.setView(&view);
        frm.sDiretorioNFe = Fc_PastaEmpresa(dir.path().toStdString(), "11222333000181");
        platform::createDirectory(frm.sDiretorioNFe);
        Pc_CriaPastasRetorno(frm.sDiretorioNFe);
    }
    std::string retorno(const std::string& name) const
    {
        return Fc_RetornaPastaUninFe(3, frm.sDiretorioNFe) + name;
    }
    std::string erro(const std::string& name) const
    {
        return Fc_RetornaPastaUninFe(5, frm.sDiretorioNFe) + name;
    }

    QTemporaryDir dir;
    FakeWorld world;
    Services services;
    RecordingView view;
    TfrmPrincipal frm;
};

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_P(ReturnHelpersTest, EmptyTableGivesKeyZeroAndACodeIsRegisteredOnce)
{
    EXPECT_EQ(frm.FcUltimoCodigo("TAB_OPCAO_TABELA", "ID_OPCAO_TABELA"), 0);

    frm.Pc_CadastraStatusRetorno("100", "Autorizado o uso da NF-e");
    EXPECT_EQ(rowOf("100"), "0|100|Autorizado o uso da NF-e");
    frm.Pc_CadastraStatusRetorno("100", "Outro texto");
    EXPECT_EQ(count52(), "1");
    EXPECT_EQ(rowOf("100"), "0|100|Autorizado o uso da NF-e");
    EXPECT_EQ(frm.FcUltimoCodigo("TAB_OPCAO_TABELA", "ID_OPCAO_TABELA"), 1);
}

TEST_P(ReturnHelpersTest, CatalogueCases)
{
    // Keys of other groups count for the next key; codes of other groups do not match.
    db.execStatements({
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (41, 'Normal', 10, '1')",
        "insert into tab_opcao_tabela (id_opcao_tabela, ds_opcao_tabela, id_tabela, cd_opcao_tabela) "
        "values (5, 'Lote recebido', 52, ' 103 ')",
    });
    const std::string reason150 = "Rejei\xC3\xA7\xC3\xA3o: d'\xC3\xA1gua " + std::string(150 - 20, 'x');
    struct Case {
        std::string code, text;
        std::string expectedRow;  // "<none>": nothing registered
        int rowsAfter;
    };
    const std::vector<Case> cases = {
        {"103", "ignored", "5|103|Lote recebido", 1},
        {"", "Texto", "<none>", 1},
        {"1", "Autorizado", "42|1|Autorizado", 2},
        {"539", reason150, "43|539|" + reason150.substr(0, 100), 3},
    };
    for (const auto& c : cases) {
        frm.Pc_CadastraStatusRetorno(c.code, c.text);
        EXPECT_EQ(rowOf(c.code), c.expectedRow) << c.code;
        EXPECT_EQ(count52(), std::to_string(c.rowsAfter)) << c.code;
    }
}

TEST_P(ReturnHelpersTest, ACodeThatIsNotANumberIsAProblemOfTheFile)
{
    EXPECT_THROW(frm.Pc_CadastraStatusRetorno("10a", "x"), EArquivoRetorno);
    EXPECT_EQ(count52(), "0");
}

INSTANTIATE_TEST_SUITE_P(ReturnHelpers, ReturnHelpersTest,
                         ::testing::Values("erp-schema.sql", "erp-schema-variant.sql"), [](const auto& info) {
                             return std::string(info.param) == "erp-schema.sql" ? "varchar" : "char";
                         });

TEST(ReturnHelpersFiles, QuebraLinhasPutsEachElementOnItsOwnLineInRetorno)
{
    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {"<a><b>1</b><c></c></a>", "<a>\r\n<b>1</b>\r\n<c> </c> </a>\r\n"},
        {"<a>\r\n<b>1</b>\r\n</a>", "<a>\r\n<b>1</b>\r\n</a>\r\n"},
        {"<x>Corre\xC3\xA7\xC3\xA3o</x><y/>", "<x>Corre\xC3\xA7\xC3\xA3o</x>\r\n<y/>\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        FolderWorld w;
        writeFile(w.retorno("x-ret-env-cce.xml"), c.input);
        w.frm.Pc_QuebraLinhasXml("x-ret-env-cce.xml", w.retorno("x-ret-env-cce.xml"), 5);
        EXPECT_EQ(readFile(w.retorno("x-ret-env-cce.xml")), c.expected) << c.input;
        EXPECT_FALSE(platform::fileExists(w.erro("x-ret-env-cce.xml")));
    }
}

// Everything in a folder, hidden names included: a temporary file left behind shows.
std::vector<std::string> allNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readAll(std::ifstream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The rewrite appears in Retorno whole, by a rename: a reader that had the answer open
// keeps the answer it opened, and Erro, where an earlier answer of the same name waits
// for the user, is not touched (it used to be overwritten and then moved away).
TEST(ReturnHelpersFiles, QuebraLinhasReplacesTheAnswerWholeAndLeavesErroAlone)
{
    FolderWorld w;
    writeFile(w.retorno("x-sit.xml"), "<a><b>1</b></a>");
    writeFile(w.erro("x-sit.xml"), "earlier answer");
    std::ifstream reader(w.retorno("x-sit.xml"), std::ios::binary);

    w.frm.Pc_QuebraLinhasXml("x-sit.xml", w.retorno("x-sit.xml"), 5);

    EXPECT_EQ(readAll(reader), "<a><b>1</b></a>");
    EXPECT_EQ(readFile(w.retorno("x-sit.xml")), "<a>\r\n<b>1</b> </a>\r\n");
    EXPECT_EQ(readFile(w.erro("x-sit.xml")), "earlier answer");
    EXPECT_EQ(allNames(w.retorno("")), (std::vector<std::string>{"OK", "x-sit.xml"}));
    EXPECT_EQ(allNames(w.erro("")), std::vector<std::string>{"x-sit.xml"});
}

// A receipt query replaces an older one whole, by a rename: UniNFe, reading the older one,
// never meets a truncated or half-written file.
TEST(ReturnHelpersFiles, ReceiptQueryReplacesTheFileWhole)
{
    FolderWorld w;
    const std::string envio = Fc_RetornaPastaUninFe(1, w.frm.sDiretorioNFe);
    platform::createDirectory(envio);
    const std::string name = kinds::receiptQueryName("123");
    writeFile(envio + name, "older query");
    std::ifstream reader(envio + name, std::ios::binary);

    kinds::writeReceiptQuery(envio, "2", "123");

    EXPECT_EQ(readAll(reader), "older query");
    EXPECT_EQ(readFile(envio + name), kinds::receiptQueryText("2", "123"));
    EXPECT_EQ(allNames(envio), std::vector<std::string>{name});
}

TEST(ReturnHelpersFiles, QuebraLinhasOfAMissingFileIsAnError)
{
    FolderWorld w;
    EXPECT_THROW(w.frm.Pc_QuebraLinhasXml("x-sit.xml", w.retorno("x-sit.xml"), 5), EInOutError);
}

TEST(ReturnHelpersFiles, ArquivosComErroOpensTheFileOnlyOnYes)
{
    FolderWorld w;
    const std::string path = w.erro("NFe-nfe.err");
    w.world.dialogs.answers = {MsgResult::No, MsgResult::Yes};

    w.frm.Pc_arquivosComErro(path);
    ASSERT_EQ(w.world.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.world.dialogs.shown[0].text,
              "Ocorreu um erro na geração desta NF-e. Deseja visualizar o arquivo de erro?");
    EXPECT_EQ(w.world.dialogs.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_TRUE(w.world.shell.calls.empty());

    w.frm.Pc_arquivosComErro(path);
    ASSERT_EQ(w.world.shell.calls.size(), 1u);
    EXPECT_EQ(w.world.shell.calls[0].verb, "open");
    EXPECT_EQ(w.world.shell.calls[0].target, path);
    EXPECT_EQ(w.world.shell.calls[0].showCmd, 1);
}

TEST(ReturnHelpersFiles, ArquivoLidoShowsNamesAsUtf8)
{
    FolderWorld w;
    w.frm.Pc_MostraArquivoLido("Corre\xC3\xA7\xC3\xA3o-ret-env-cce.xml", "/NFe/Retorno/");
    EXPECT_EQ(w.view.label("lblNomeArquivo"), "Corre\xC3\xA7\xC3\xA3o-ret-env-cce.xml");
    EXPECT_EQ(w.view.label("lblPasta"), "/NFe/Retorno/");
    w.frm.Pc_MostraArquivoLido("Corre\xE7\xE3o.xml", "C:\\NFe\\Retorno\\");  // Windows-1252 bytes
    EXPECT_EQ(w.view.label("lblNomeArquivo"), "Corre\xC3\xA7\xC3\xA3o.xml");
    w.frm.Pc_MostraArquivoLido("", "");
    EXPECT_EQ(w.view.label("lblNomeArquivo"), "");
    EXPECT_EQ(w.view.label("lblPasta"), "");
}
