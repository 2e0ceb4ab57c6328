// A Linux workstation of a real installation: the local INI, the server INI and the
// database hold Windows paths, led back to the folders through the Wine prefix or the local
// INI's [Caminhos]. The startup sequence, the cycle, the flag file and the maintenance
// routines work on them; a path nothing maps is logged once and passed over.
#include "support/Fakes.h"
#include "support/WindowsInstallation.h"

#include <QDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

#ifndef _WIN32

// Lists regular files only, sorted by name. Subfolders such as Retorno/OK are ignored, and
// comparisons with expected vectors do not depend on directory order.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& n : QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name))
        names.push_back(n.toStdString());
    return names;
}

// The main window over a Windows installation, started through its startup sequence, with
// what it logged.
struct Workstation {
    // Members are built in declaration order, so services comes from an already built wi. The view
    // is declared before frm, so the pointer handed to setView is valid for frm's whole lifetime.
    explicit Workstation(WindowsMapping mapping) : wi(mapping), services(wi.inst.services()), frm(services)
    {
        frm.setView(&view);
        // Each logged error's message is kept, so tests can count entries and look for the quoted
        // path.
        frm.errorLogger = [this](const std::exception& e) { logged.push_back(e.what()); };
    }
    bool start()
    {
        // Only StartupAborted turns into false. Any other exception escapes and fails the test.
        try {
            frm.FormCreate();
            return true;
        } catch (const StartupAborted&) {
            return false;
        }
    }
    std::string folder(const char* cnpj, const char* sub) const { return wi.inst.folder(cnpj, sub); }

    WindowsInstallation wi;
    Services services;
    RecordingView view;
    TfrmPrincipal frm;
    std::vector<std::string> logged;
};

const char* nameOf(WindowsMapping mapping)
{
    return mapping == WindowsMapping::WineDrive ? "drive letters of the Wine prefix" : "shares of [Caminhos]";
}

TEST(WindowsPaths, StartupReachesTheServerIniTheDatabaseAndTheCompanyFolders)
{
    // Every scenario runs once through the Wine drive letters and once through the [Caminhos]
    // shares.
    for (const auto mapping : {WindowsMapping::WineDrive, WindowsMapping::SharePrefix}) {
        SCOPED_TRACE(nameOf(mapping));
        Workstation w(mapping);
        // Left from an earlier run: the startup cleanup clears it.
        Installation::writeFile(w.folder(kCnpjMatriz, "Retorno") + "NFe-000000000000001-rec.xml", "x");

        ASSERT_TRUE(w.start()) << (w.wi.inst.world.dialogs.shown.empty()
                                       ? ""
                                       : w.wi.inst.world.dialogs.shown[0].text);
        EXPECT_EQ(w.wi.inst.world.dialogs.shown.size(), 1u) << "only the success message";
        EXPECT_TRUE(w.frm.IBD_Banco.connected());
        // The expected value is the server INI path with the folders' names exactly as they are on
        // disk.
        EXPECT_EQ(w.frm.localIniServidor, w.wi.inst.serverIni) << "the folders' own names, as on disk";
        EXPECT_TRUE(filesIn(w.folder(kCnpjMatriz, "Retorno")).empty());
        EXPECT_TRUE(w.logged.empty());
    }
}

TEST(WindowsPaths, TheCycleHandlesAnswersAndReadsTheFlagFile)
{
    for (const auto mapping : {WindowsMapping::WineDrive, WindowsMapping::SharePrefix}) {
        SCOPED_TRACE(nameOf(mapping));
        Workstation w(mapping);
        ASSERT_TRUE(w.start());
        // A rec answer in the branch's Retorno is expected to move to Erro and raise
        // iSolicitacaoInconsistente to 1.
        Installation::writeFile(w.folder(kCnpjFilial, "Retorno") + "000000000000420-rec.xml",
                                "<retEnviNFe/>");
        // This file is expected to move to Retorno/OK with its content unchanged.
        Installation::writeFile(w.folder(kCnpjMatriz, "Retorno") + "uninfe-ret-alt-con.xml", "novo");

        w.frm.Timer1Timer();

        EXPECT_EQ(filesIn(w.folder(kCnpjFilial, "Erro")),
                  std::vector<std::string>{"000000000000420-rec.xml"});
        EXPECT_EQ(w.frm.iSolicitacaoInconsistente, 1);
        EXPECT_EQ(Installation::readFile(w.folder(kCnpjMatriz, "Retorno/OK") + "uninfe-ret-alt-con.xml"),
                  "novo");
        EXPECT_EQ(w.wi.inst.world.app.quitRequests, 0);
        // The timer stays active after handling answers, and no quit is requested.
        EXPECT_TRUE(w.frm.Timer1.isActive());

        // The installation asks its monitors to close through the server data folder.
        Installation::writeFile(w.wi.inst.dados + "Conectado.txt", "DESCONECTAR\r\n");
        // Once the flag file holds DESCONECTAR, the next cycle requests exactly one quit.
        w.frm.Timer1Timer();
        EXPECT_EQ(w.wi.inst.world.app.quitRequests, 1);
        EXPECT_TRUE(w.logged.empty());
    }
}

TEST(WindowsPaths, MaintenanceAndTheWindowReachTheCompanyFolders)
{
    for (const auto mapping : {WindowsMapping::WineDrive, WindowsMapping::SharePrefix}) {
        SCOPED_TRACE(nameOf(mapping));
        Workstation w(mapping);
        ASSERT_TRUE(w.start());
        // The contingency timer is expected to move this validated file into Envio.
        Installation::writeFile(w.folder(kCnpjMatriz, "Validar/Validado") + "a-nfe.xml", "a");
        Installation::writeFile(w.folder(kCnpjMatriz, "Erro") + "velho-nfe.err", "e");

        w.frm.TimerContigenciaTimer();
        EXPECT_EQ(filesIn(w.folder(kCnpjMatriz, "Envio")), std::vector<std::string>{"a-nfe.xml"});

        w.frm.BitBtn3Click();  // "Reiniciar": both folders emptied
        EXPECT_TRUE(filesIn(w.folder(kCnpjMatriz, "Erro")).empty());

        w.frm.Timer1Timer();
        w.frm.openCompanyFolder(kCnpjFilial);
        ASSERT_EQ(w.wi.inst.world.shell.calls.size(), 1u);
        // The shell is given the company folder as mapped on this machine.
        EXPECT_EQ(w.wi.inst.world.shell.calls[0].target, w.wi.inst.company(kCnpjFilial));
        EXPECT_TRUE(w.logged.empty());
    }
}

TEST(WindowsPaths, AnUnmappedRootIsLoggedOnceAndEveryCompanyPassedOver)
{
    // One drive-letter root and one UNC share, neither of which the Wine prefix maps.
    for (const std::string root : {"Q:\\NFe", "\\\\OUTRO\\NFe"}) {
        SCOPED_TRACE(root);
        Workstation w(WindowsMapping::WineDrive);
        ASSERT_TRUE(w.start());
        const std::string retorno = w.folder(kCnpjMatriz, "Retorno");
        Installation::writeFile(retorno + "000000000000420-rec.xml", "<retEnviNFe/>");
        Installation::writeFile(w.folder(kCnpjMatriz, "Erro") + "velho-nfe.err", "e");
        // The root is changed after a successful start, so only the cycle, maintenance and window
        // actions meet the unmapped path.
        w.wi.inst.db.exec("update tab_parametro set nm_caminho_raiz_nfe = '" + root + "'");

        // Three cycles, a restart click and a folder request all hit the same unmapped root. The
        // check at 638 still expects a single log entry.
        for (int run = 0; run < 3; ++run)
            w.frm.Timer1Timer();
        w.frm.BitBtn3Click();
        w.frm.openCompanyFolder(kCnpjMatriz);

        ASSERT_EQ(w.logged.size(), 1u) << "once, not every 5 s";
        EXPECT_NE(w.logged[0].find("\"" + root + "\""), std::string::npos) << w.logged[0];
        EXPECT_NE(w.logged[0].find("[Caminhos]"), std::string::npos) << w.logged[0];
        // Nothing moves and nothing is deleted while the root is unmapped.
        EXPECT_EQ(filesIn(retorno), std::vector<std::string>{"000000000000420-rec.xml"});
        EXPECT_EQ(filesIn(w.folder(kCnpjMatriz, "Erro")), std::vector<std::string>{"velho-nfe.err"});
        EXPECT_EQ(w.frm.iSolicitacaoInconsistente, 0);
        EXPECT_TRUE(w.wi.inst.world.shell.calls.empty());
        EXPECT_FALSE(std::filesystem::exists(root)) << "nothing made of the Windows path here";
        EXPECT_TRUE(w.frm.Timer1.isActive()) << "the cycle goes on, as for a missing folder";
        EXPECT_EQ(w.wi.inst.world.app.quitRequests, 0);
        EXPECT_EQ(w.wi.inst.world.dialogs.shown.size(), 1u) << "only the success message";

        // Mapped later (a line added to [Caminhos]): the next cycle finds the folders.
        const std::string prefix = root[1] == ':' ? root.substr(0, 2) : root.substr(0, root.find('\\', 2));
        // Maps that prefix to the installation's base folder, in the key=value CRLF form of
        // [Caminhos].
        w.wi.caminhos = prefix + "=" + w.wi.inst.base + "\r\n";
        w.wi.writeLocalIni(w.wi.serverIni);
        w.frm.Timer1Timer();
        // The new mapping is picked up on the next cycle without restarting, and the pending
        // answer is handled.
        EXPECT_EQ(w.frm.iSolicitacaoInconsistente, 1);
    }
}

TEST(WindowsPaths, AnUnmappedServerIniOrLocalDatabaseStopsTheStartWithALogBlock)
{
    struct Case {
        const char* what;
        std::function<void(WindowsInstallation&)> unmap;
        const char* value;    // named by the log block
        const char* message;  // the start's own fatal message
    };
    const Case cases[] = {
        {"server INI", [](WindowsInstallation& wi) { wi.writeLocalIni("Q:\\Dados\\SERVIDOR.INI"); },
         "Q:\\Dados\\SERVIDOR.INI", "Não foi encontrado o arquivo de inicialização"},
        {"local database",
         [](WindowsInstallation& wi) {
             // Servidor is left empty, and path plus name gives the database file
             // Q:\Banco\ERP.FDB, which nothing maps.
             Installation::writeFile(wi.inst.serverIni,
                                     "[Database]\r\nServidor=\r\npath=Q:\\Banco\\\r\nname=ERP.FDB\r\n");
         },
         "Q:\\Banco\\ERP.FDB", "O Sistema não conseguiu conectar com a base de dados."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workstation w(WindowsMapping::WineDrive);
        c.unmap(w.wi);
        EXPECT_FALSE(w.start());
        ASSERT_EQ(w.wi.inst.world.dialogs.shown.size(), 1u);
        // rfind with position 0 only matches at the start, so this checks that the dialog text
        // begins with the expected message.
        EXPECT_EQ(w.wi.inst.world.dialogs.shown[0].text.rfind(c.message, 0), 0u);
        ASSERT_EQ(w.logged.size(), 1u);
        // The single log entry must name the unmapped Windows value in double quotes.
        EXPECT_NE(w.logged[0].find(std::string("\"") + c.value + "\""), std::string::npos) << w.logged[0];
    }
}

#endif  // _WIN32

}  // namespace
