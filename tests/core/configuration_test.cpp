// The INI chain, the connection string, the shared data folder and the disconnect flag.
#include "startup/Configuration.h"
#include "support/Fakes.h"
#include "support/Installation.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each row holds the three database keys and the connection string expected from them.
struct ConnectionStringCase {
    std::string servidor, path, name, expected;
};

TEST(ConfigurationConnectionString, JoinsTheDatabaseKeysAsTheyStand)
{
    // The rows show that a blank host drops the "host:" prefix, that path and name are joined with
    // nothing added between them, and that blanks around each key are removed.
    const ConnectionStringCase cases[] = {
        {"SRV", "C:\\ERP\\Dados\\", "BANCO.FDB", "SRV:C:\\ERP\\Dados\\BANCO.FDB"},
        {"   ", "C:\\ERP\\Dados\\", "BANCO.FDB", "C:\\ERP\\Dados\\BANCO.FDB"},  // blank host
        {"", "C:\\ERP\\Dados", "BANCO.FDB", "C:\\ERP\\DadosBANCO.FDB"},         // no separator added
        {" SRV", "C:\\D\\", "B.FDB ", "SRV:C:\\D\\B.FDB"},                      // outer blanks dropped
        {"", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(composeConnectionString(c.servidor, c.path, c.name), c.expected) << c.servidor;
}

// The local INI takes the "4" name only when that executable sits in the Monitor folder; otherwise
// the older name is used.
TEST(ConfigurationLocalIni, PrefersTheErp4NameWhenItsExecutableIsThere)
{
    Installation inst;
    const std::string folder = inst.base + "/Monitor/";
    EXPECT_EQ(Fc_ArquivoIniLocal(inst.exePath), folder + "tavlinempresa.ini");
    // An empty file is enough here: its content is never read.
    Installation::writeFile(folder + "tavlinempresa4.exe", "");
    EXPECT_EQ(Fc_ArquivoIniLocal(inst.exePath), folder + "tavlinempresa4.ini");
}

TEST(ConfigurationServerIni, ReadsKeysInAnyCaseWithQuotesAndAccentedPaths)
{
    Installation inst;
    // Windows-1252 bytes in a path with blanks ("Ação"), keys in other cases, quotes.
    const std::string accented = inst.base + "/Servidor A\xE7\xE3o.ini";
    // NOMEARQUIVO in [iniservidor] names the server INI; the expected value has the double quotes
    // around it removed.
    Installation::writeFile(inst.localIni, "[iniservidor]\r\nNOMEARQUIVO = \"" + accented + "\"\r\n");
    // The blank servidor leaves no host prefix, and the single quotes around Path are removed.
    Installation::writeFile(accented,
                            "[DATABASE]\r\nservidor=  \r\nPath = '/srv/Dados/'\r\nNAME=ERP.FDB\r\n");
    const ServerConfig c = readServerConfig(inst.exePath);
    EXPECT_EQ(c.localIniServidor, accented);
    EXPECT_EQ(c.connectionString, "/srv/Dados/ERP.FDB");
}

TEST(ConfigurationServerIni, MissingOrGarbageFilesReadAsEmpty)
{
    Installation inst;
    // Without a readable section, these bytes yield an empty server INI name instead of an error.
    Installation::writeFile(inst.localIni, std::string("\x00\xFF\xFE[Ini\x01", 7) + std::string(5000, 'x'));
    EXPECT_EQ(readServerConfig(inst.exePath).localIniServidor, "");
    QFile::remove(QString::fromStdString(inst.localIni));
    // With no local INI at all, the connection string is empty.
    EXPECT_EQ(readServerConfig(inst.exePath).connectionString, "");
}

TEST(ConfigurationDataFolder, IsTheServerIniFolderOrDadosBesideTheExecutableFolder)
{
    ScriptedDialogs dialogs;
    RecordingAppControl app;
    Installation inst;
    // With every file in place, the folder comes from the server INI and no dialog appears.
    EXPECT_EQ(Fc_RetornaPastaDadosServidor(inst.exePath, dialogs, app), inst.dados);
    EXPECT_TRUE(dialogs.shown.empty());

    // No local INI: the executable folder's parent + "Dados".
    QFile::remove(QString::fromStdString(inst.localIni));
    // The expected folder ends in "/", like the one taken from the INI.
    EXPECT_EQ(Fc_RetornaPastaDadosServidor(inst.exePath, dialogs, app), inst.base + "/Dados/");
    EXPECT_TRUE(dialogs.shown.empty());
    QDir(QString::fromStdString(inst.dados)).removeRecursively();
    // The return value is not checked here; only the single dialog and the quit request matter.
    Fc_RetornaPastaDadosServidor(inst.exePath, dialogs, app);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Não foi encontrado a pasta Dados no servidor");
    EXPECT_EQ(app.quitRequests, 1);
}

TEST(ConfigurationDataFolder, ServerIniNamedButMissingAsksTheProgramToEnd)
{
    ScriptedDialogs dialogs;
    RecordingAppControl app;
    Installation inst;
    QFile::remove(QString::fromStdString(inst.serverIni));
    // The folder is still returned, and asking the program to end is left to the quit request.
    EXPECT_EQ(Fc_RetornaPastaDadosServidor(inst.exePath, dialogs, app), inst.dados);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text,
              "Não foi encontrado o arquivo de inicialização dentro da pasta tavlin Empresa");
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(app.quitRequests, 1);
}

TEST(ConfigurationFlag, OnlyAFirstLineOfExactlyDesconectarDisconnects)
{
    struct Case {
        const char* content;
        bool connected;
    };
    // The rows show that only an uppercase first line with no blanks disconnects; a missing or
    // empty flag means connected.
    const Case cases[] = {
        {nullptr, true},  // no flag file
        {"", true},
        {"DESCONECTAR", false},
        {"DESCONECTAR\r\nqualquer", false},
        {"desconectar", true},
        {"DESCONECTAR ", true},
        {" DESCONECTAR", true},
        {"CONECTADO\r\nDESCONECTAR", true},
    };
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        RecordingAppControl app;
        Installation inst;
        if (c.content)
            Installation::writeFile(inst.dados + "Conectado.txt", c.content);
        // No row may show a dialog, whatever the flag's content.
        EXPECT_EQ(Fc_SistemaConectado(inst.exePath, dialogs, app), c.connected)
            << (c.content ? c.content : "(none)");
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

TEST(ConfigurationFlag, AnUnreadableFlagWarnsAndKeepsTheMonitorRunning)
{
    ScriptedDialogs dialogs;
    RecordingAppControl app;
    Installation inst;
    // A flag that is there but whose reading fails (as a lost share would): this process's
    // own memory file answers every read at offset 0 with an I/O error, whatever the user.
    std::filesystem::create_symlink("/proc/self/mem", inst.dados + "Conectado.txt");
    // A flag that cannot be read counts as connected: it warns once and asks for no quit.
    EXPECT_TRUE(Fc_SistemaConectado(inst.exePath, dialogs, app));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Não foi possível acessar a pasta Dados no Servidor.");
    EXPECT_EQ(dialogs.shown[0].title, "Aviso do Sistema");
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(app.quitRequests, 0);
}

}  // namespace
