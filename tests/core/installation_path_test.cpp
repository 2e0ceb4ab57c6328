// The translation of the installation's Windows paths on a Linux workstation: drive letters
// through a Wine prefix laid out in a temp folder, other prefixes through the local INI's
// table, and what stays a Windows path.
#include "platform/InstallationPath.h"
#include "platform/ProfileIni.h"
#include "startup/Configuration.h"
#include "support/Installation.h"
#include "support/WindowsInstallation.h"

#include <QDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

#ifndef _WIN32

struct TranslationCase {
    const char* what;
    std::string path;
    std::string expected;  // "@" stands for the temp folder, "%" for the Wine prefix
};

// A Wine prefix (c: on drive_c, z: on "/", e: mapped by hand in upper case, q: missing)
// beside a local folder standing for shares, with folders in the cases the file system
// holds them.
class InstallationPathTranslation : public ::testing::Test {
protected:
    // Builds the tree the cases expect: the company folder and the accented folder on drive c, a
    // share holding NFe and Dados, and outra. dosdevices/E: links to the share under an upper-case
    // name, which the lower-case "e:" case must still find.
    void SetUp() override
    {
        base = dir.path().toStdString();
        namespace fs = std::filesystem;
        fs::create_directories(wine.path + "/drive_c/tavlin/NFe/11222333000181");
        fs::create_directories(wine.path +
                               "/drive_c/tavlin/Notas Fiscais/A\xC3\xA7\xC3\xA3o");  // UTF-8 "Ação"
        fs::create_directories(base + "/share/NFe");
        fs::create_directories(base + "/share/Dados");
        fs::create_directories(base + "/outra");
        fs::create_symlink(base + "/share", wine.path + "/dosdevices/E:");
    }
    // Replaces each '@' with the temp folder and each '%' with the Wine prefix.
    std::string expand(std::string text) const
    {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, base);
        for (std::size_t at; (at = text.find('%')) != std::string::npos;)
            text.replace(at, 1, wine.path);
        return text;
    }
    // Two rows overlap: "\\SERVIDOR" and the longer "\\Servidor\NFe". The NFe row's folder ends in
    // '/', yet the UNC cases show no doubled separator. The "C:\tavlin\Antigo" row lies inside
    // Wine's drive c and must win over it.
    std::vector<platform::PathPrefix> table() const
    {
        return {
            {"\\\\SERVIDOR", base + "/outra"},
            {"\\\\Servidor\\NFe", base + "/share/NFe/"},
            {"\\\\SRV\\A\xC7\xC3O", base + "/share"},  // Windows-1252 "AÇÃO"
            {"F:\\ERP", base + "/share"},
            {"C:\\tavlin\\Antigo", base + "/outra"},
            {"\\\\VAZIO", ""},  // no folder: no row
        };
    }

    QTemporaryDir dir;
    TestWinePrefix wine;
    std::string base;
};

TEST_F(InstallationPathTranslation, MapsDrivesThroughWineAndPrefixesThroughTheTable)
{
    // For example, "\\SERVIDOR\NFeAntiga" begins with the text of "\\Servidor\NFe" but continues
    // with a letter rather than a separator, so that row does not apply and "\\SERVIDOR" maps it
    // to @/outra/NFeAntiga. Path parts match existing folders regardless of case and take the
    // on-disk spelling, as "Z:" with ".../share/nfe" becoming "@/share/NFe". Parts with no folder
    // on disk keep the path's own bytes.
    const TranslationCase cases[] = {
        {"drive through Wine", "C:\\tavlin\\NFe", "%/drive_c/tavlin/NFe"},
        {"letter and folders in other cases, trailing separator kept", "c:\\TAVLIN\\nfe\\11222333000181\\",
         "%/drive_c/tavlin/NFe/11222333000181/"},
        {"mixed separators", "C:/tavlin\\NFe/11222333000181", "%/drive_c/tavlin/NFe/11222333000181"},
        {"doubled separators", "C:\\\\tavlin\\\\NFe", "%/drive_c/tavlin/NFe"},
        {"Windows-1252 name found as the UTF-8 one on disk", "C:\\tavlin\\notas fiscais\\A\xE7\xE3o",
         "%/drive_c/tavlin/Notas Fiscais/A\xC3\xA7\xC3\xA3o"},
        {"missing folders keep their bytes",
         "C:\\tavlin\\Sa\xED"
         "da\\Retorno",
         "%/drive_c/tavlin/Sa\xED"
         "da/Retorno"},
        {"drive z: is the root", "Z:" + base + "/share/nfe", "@/share/NFe"},
        {"drive letter entry in upper case", "e:\\dados\\SERVIDOR.INI", "@/share/Dados/SERVIDOR.INI"},
        {"drive root", "C:\\", "%/drive_c/"},
        {"unmapped drive stays", "Q:\\NFe\\", "Q:\\NFe\\"},
        {"UNC through the table, any case", "\\\\servidor\\nfe\\11222333000181",
         "@/share/NFe/11222333000181"},
        {"longest prefix first", "\\\\SERVIDOR\\Outros\\x", "@/outra/Outros/x"},
        {"prefix ends at a separator", "\\\\SERVIDOR\\NFeAntiga", "@/outra/NFeAntiga"},
        {"prefix is the whole path", "\\\\Servidor\\NFe", "@/share/NFe"},
        {"accented prefix in another case", "\\\\srv\\a\xE7\xE3o\\Dados", "@/share/Dados"},
        {"drive through the table without Wine", "F:\\erp\\NFe", "@/share/NFe"},
        {"table before Wine for a drive", "C:\\TAVLIN\\Antigo\\x", "@/outra/x"},
        {"UNC without a row stays", "\\\\OUTRO\\NFe", "\\\\OUTRO\\NFe"},
        {"row without a folder is no row", "\\\\VAZIO\\x", "\\\\VAZIO\\x"},
        {"Linux path stays", base + "/share/NFe", "@/share/NFe"},
        {"relative Windows path stays", "NFe\\Retorno", "NFe\\Retorno"},
        {"empty stays empty", "", ""},
    };
    // Every case gets the same table, built afresh, and the fixture's Wine prefix.
    for (const auto& c : cases)
        EXPECT_EQ(platform::translateInstallationPath(c.path, table(), wine.path), expand(c.expected))
            << c.what;
}

TEST_F(InstallationPathTranslation, WithoutAWinePrefixADriveStaysAWindowsPath)
{
    // An empty prefix and one naming a folder that does not exist both leave the drive path as
    // given, and it still counts as an unmapped Windows path.
    for (const std::string& prefix : {std::string(), base + "/no-such-prefix"}) {
        EXPECT_EQ(platform::translateInstallationPath("C:\\tavlin\\NFe", {}, prefix), "C:\\tavlin\\NFe");
        EXPECT_TRUE(platform::isUnmappedWindowsPath("C:\\tavlin\\NFe"));
    }
}

TEST(InstallationPathShape, DriveLettersAndBackslashesAreStillWindowsPaths)
{
    // A drive letter or any backslash makes a Windows path. Forward slashes alone, "//srv/NFe"
    // included, do not, and neither does the empty string.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\tavlin\\NFe", true},
        {"c:", true},
        {"\\\\SERVIDOR\\NFe", true},
        {"NFe\\Retorno", true},
        {"/srv/tavlin/NFe", false},
        {"NFe/Retorno", false},
        {"", false},
        {"//srv/NFe", false},
    };
    for (const auto& [path, windows] : cases)
        EXPECT_EQ(platform::isUnmappedWindowsPath(path), windows) << path;
}

TEST(InstallationPathWinePrefix, IsWineprefixOrDotWineInTheHomeFolder)
{
    {
        // While this TestWinePrefix lives, the default prefix is its path.
        TestWinePrefix wine;
        EXPECT_EQ(platform::defaultWinePrefix(), wine.path);
    }
    // WINEPREFIX is saved here and restored below, so later tests see the environment as it was.
    const bool wasSet = qEnvironmentVariableIsSet("WINEPREFIX");
    const QByteArray saved = qgetenv("WINEPREFIX");
    // "" sets WINEPREFIX to an empty value and nullptr unsets it; both fall back to .wine in the
    // home folder.
    for (const char* unset : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        if (unset)
            qputenv("WINEPREFIX", unset);
        else
            qunsetenv("WINEPREFIX");
        EXPECT_EQ(platform::defaultWinePrefix(), QDir::homePath().toStdString() + "/.wine");
    }
    if (wasSet)
        qputenv("WINEPREFIX", saved);
    else
        qunsetenv("WINEPREFIX");
}

TEST(InstallationPathTable, IsTheCaminhosSectionOfTheLocalIni)
{
    Installation inst;
    // Of the two sections named caminhos in different case, only the first is read. Within it, the
    // ';' comment and the line without '=' give no row, blanks around prefix and folder are
    // dropped, and the quotes around the folder are removed, leaving two rows.
    Installation::writeFile(inst.localIni, "[IniServidor]\r\nnomearquivo=x\r\n"
                                           "[caminhos]\r\n"
                                           "; the office's file server\r\n"
                                           "  \\\\SERVIDOR\\NFe = \"/mnt/servidor/NFe\" \r\n"
                                           "C:\\tavlin=/srv/tavlin\r\n"
                                           "sem sinal de igual\r\n"
                                           "[Outra]\r\nX:=/x\r\n"
                                           "[Caminhos]\r\nY:=/y\r\n");  // only the first section counts
    const auto rows = localPathPrefixes(inst.exePath);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].prefix, "\\\\SERVIDOR\\NFe");
    EXPECT_EQ(rows[0].folder, "/mnt/servidor/NFe");
    EXPECT_EQ(rows[1].prefix, "C:\\tavlin");
    EXPECT_EQ(rows[1].folder, "/srv/tavlin");

    // A file that does not exist and a section that is not in the file both read as empty.
    EXPECT_TRUE(platform::readProfileSection(inst.base + "/none.ini", "Caminhos").empty());
    EXPECT_TRUE(platform::readProfileSection(inst.localIni, "Nenhuma").empty());
}

TEST(InstallationPathDatabase, OnlyALocalDatabaseIsTranslated)
{
    TestWinePrefix wine;
    Installation inst;
    // The local INI names the server INI through drive Z:, which maps to "/", so localIniServidor
    // comes back as the plain Linux path.
    Installation::writeFile(inst.localIni, "[IniServidor]\r\nnomearquivo=Z:" + inst.serverIni + "\r\n");
    struct Case {
        const char* servidor;
        std::string expected;
    };
    // With a server named, the connection string is that server, ':' and its own Windows path,
    // untouched. A Servidor of only blanks means a local database, whose path goes through Wine's
    // drive c.
    const Case cases[] = {
        {"SRV", "SRV:C:\\ERP\\Dados\\BANCO.FDB"},  // the server's own path, for the server
        {"  ", wine.path + "/drive_c/ERP/Dados/BANCO.FDB"},
    };
    for (const auto& c : cases) {
        Installation::writeFile(inst.serverIni, std::string("[Database]\r\nServidor=") + c.servidor +
                                                    "\r\npath=C:\\ERP\\Dados\\\r\nname=BANCO.FDB\r\n");
        const ServerConfig config = readServerConfig(inst.exePath);
        EXPECT_EQ(config.localIniServidor, inst.serverIni);
        EXPECT_EQ(config.connectionString, c.expected) << c.servidor;
        EXPECT_EQ(config.path, "C:\\ERP\\Dados\\") << "the value itself stays as read";
    }
}

#endif  // _WIN32

}  // namespace
