// The cycle's frame: companies, folders, the configuration-change files, orphan receipts,
// the keep-running check, the failure path and what may happen inside a running cycle.
#include "platform/FileSystemCalls.h"
#include "platform/FolderWatch.h"
#include "support/CycleRig.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Lists only regular files, not subfolders such as Retorno/OK, sorted by name and without their
// folder path. A folder that does not exist gives an empty list, which the tests use to mean
// "nothing left here".
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& n : QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name))
        names.push_back(n.toStdString());
    return names;
}

TEST(CycleFrame, WalksEmittingCompaniesAndSkipsOneWhoseFolderIsMissing)
{
    CycleRig rig;
    // The Filial company's folder is removed before the cycle runs. The check below expects the
    // cycle to skip that company and not recreate its folder.
    QDir(QString::fromStdString(rig.inst.company(kCnpjFilial))).removeRecursively();
    // A receipt with no batch-number file left is an orphan: Erro, counted inconsistent.
    Installation::writeFile(rig.retorno() + "000000000000420-rec.xml", "<retEnviNFe/>");
    // A configuration-change answer waits in Retorno while an older copy sits in OK. After the
    // run, OK still reads "antigo" and Retorno no longer holds the new file.
    Installation::writeFile(rig.retorno() + "uninfe-ret-alt-con.xml", "novo");
    Installation::writeFile(rig.ok() + "uninfe-ret-alt-con.xml", "antigo");
    // Two configuration-change errors for the same company. One cycle handles only one of them, so
    // "b-" is left for the second run below.
    Installation::writeFile(rig.retorno() + "a-uninfe-alt-con.err", "1");
    Installation::writeFile(rig.retorno() + "b-uninfe-alt-con.err", "2");

    // One pass of the cycle, called directly rather than waiting for the timer to fire.
    rig.frm.Timer1Timer();

    EXPECT_FALSE(Installation::exists(rig.inst.company(kCnpjFilial)))
        << "the cycle creates no company folder";
    EXPECT_FALSE(Installation::exists(rig.inst.company(kCnpjNaoEmite)));
    // The orphan receipt is moved to Erro under its own name.
    EXPECT_EQ(filesIn(rig.erro()), std::vector<std::string>{"000000000000420-rec.xml"});
    EXPECT_EQ(rig.frm.iSolicitacaoInconsistente, 1);
    EXPECT_EQ(Installation::readFile(rig.ok() + "uninfe-ret-alt-con.xml"), "antigo");
    EXPECT_EQ(filesIn(rig.retorno()), std::vector<std::string>{"b-uninfe-alt-con.err"})
        << "one configuration-change error per company turn";
    // Once a cycle ends without failing, its timer is running again.
    EXPECT_TRUE(rig.frm.Timer1.isActive());
    EXPECT_EQ(rig.view.label("lblNomeArquivo"), "");
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);

    // The second run handles the error file left over from the first run, which empties Retorno.
    rig.frm.Timer1Timer();
    EXPECT_TRUE(filesIn(rig.retorno()).empty());
}

TEST(CycleFrame, CreatesTheAnswerFoldersOfAnExistingCompanyFolder)
{
    CycleRig rig;
    // The folder is recreated empty. This differs from the test above: a company folder that
    // exists gets its three answer folders, while a missing one is never created.
    QDir(QString::fromStdString(rig.inst.company(kCnpjMatriz))).removeRecursively();
    QDir().mkpath(QString::fromStdString(rig.inst.company(kCnpjMatriz)));
    rig.frm.Timer1Timer();
    for (const char* sub : {"Retorno", "Erro", "Retorno/OK"})
        EXPECT_TRUE(QDir(QString::fromStdString(rig.inst.folder(kCnpjMatriz, sub))).exists()) << sub;
}

TEST(CycleFrame, NoEmittingCompanyOnlyRestartsTheTimerAndChecks)
{
    CycleRig rig;
    // Every company is marked as not emitting, so the cycle has no company to walk.
    rig.inst.db.exec("update cad_pessoa set st_emitente_nfe = 'N'");
    rig.frm.Timer1Timer();
    EXPECT_TRUE(rig.frm.Timer1.isActive());
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);
    EXPECT_TRUE(rig.inst.world.dialogs.shown.empty());
}

// An idle company (empty Retorno) costs the checks of its three folders and nothing else:
// no listing of a folder whose watch saw no change, no new watch, no second look at
// Retorno. A file that arrives afterwards is still seen on the next run.
TEST(CycleIdle, TwoIdleCompaniesCostAtMostTenFileSystemCallsEachPerCycle)
{
    CycleRig rig;
    // This warm-up run is kept out of the measurement. Only the runs after it count as idle.
    rig.frm.Timer1Timer();  // the first run lists each folder and starts its watch
    // The call counters are process-wide, so the cost of the five runs is the difference between
    // two snapshots.
    const auto before = platform::FileSystemCalls::snapshot();
    constexpr int kCycles = 5, kCompanies = 2;
    for (int i = 0; i < kCycles; ++i)
        rig.frm.Timer1Timer();
    const auto spent = platform::FileSystemCalls::snapshot() - before;

    // The budget is 10 calls for each company in each cycle: 10 × 5 × 2 = 100 calls at most.
    EXPECT_LE(spent.total(), 10u * kCycles * kCompanies);
    // Zero listings and zero new watches are required only where the platform watch reports that
    // it sees every change in Retorno. On other platforms, only the total budget applies.
    if (platform::FolderWatch::seesEveryChange(rig.retorno())) {
        EXPECT_EQ(spent.listings, 0u) << "unchanged folders are not listed again";
        EXPECT_EQ(spent.watchSetups, 0u) << "each folder keeps its watch across runs";
    }
    // An idle cycle only checks its folders. It never opens, renames, creates or deletes a file.
    EXPECT_EQ(spent.opens + spent.renames + spent.creates + spent.deletes, 0u);

    // Files that arrive after the idle runs, one for each company. A single run must pick up both
    // of them.
    Installation::writeFile(rig.retorno() + "000000000000420-rec.xml", "<retEnviNFe/>");
    Installation::writeFile(rig.retorno(kCnpjFilial) + "uninfe-ret-alt-con.xml", "novo");
    rig.frm.Timer1Timer();
    EXPECT_EQ(filesIn(rig.erro()), std::vector<std::string>{"000000000000420-rec.xml"});
    // With no older copy in the Filial's OK folder, the new configuration-change answer lands
    // there.
    EXPECT_EQ(Installation::readFile(rig.ok(kCnpjFilial) + "uninfe-ret-alt-con.xml"), "novo");
    EXPECT_TRUE(filesIn(rig.retorno()).empty());
    EXPECT_TRUE(filesIn(rig.retorno(kCnpjFilial)).empty());
}

TEST(CycleOrphans, WaitWhileABatchNumberFileIsPresentAndStopAtAProtocolAnswer)
{
    CycleRig rig;
    // Any batch-number file (NF-e or not) holds the receipts back.
    Installation::writeFile(rig.retorno() + "MDFe123-num-lot.xml", "x");
    Installation::writeFile(rig.retorno() + "NFe-000000000000421-rec.xml", "x");
    rig.frm.Timer1Timer();
    // The receipt is neither moved nor counted while the batch-number file is present.
    EXPECT_TRUE(Installation::exists(rig.retorno() + "NFe-000000000000421-rec.xml"));

    // A protocol answer listed first ends the step: later receipts wait for a later run.
    // (An MDF-e answer stays in Retorno, renamed "MDFe..." by the protocol kind.)
    QFile::remove(QString::fromStdString(rig.retorno() + "MDFe123-num-lot.xml"));
    // The MDF-e namespace in the answer decides how the answer is renamed, as the check below
    // shows.
    Installation::writeFile(rig.retorno() + "000000000000420-pro-rec.xml",
                            "<retConsReciMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\"/>");
    rig.frm.Timer1Timer();
    EXPECT_TRUE(Installation::exists(rig.retorno() + "MDFe000000000000420-pro-rec.xml"));
    // Receipt 421 is still in Retorno, because the protocol answer ended this step first.
    EXPECT_TRUE(Installation::exists(rig.retorno() + "NFe-000000000000421-rec.xml"));
    // A receipt that is waiting is not counted as inconsistent.
    EXPECT_EQ(rig.frm.iSolicitacaoInconsistente, 0);
}

TEST(CycleOrphans, AReceiptThatIsNotNfeStaysWithoutStallingTheCycle)
{
    CycleRig rig;
    // A receipt whose content is an MDF-e answer. The cycle refuses it and leaves it where it is.
    Installation::writeFile(rig.retorno() + "MDFe-000000000000001-rec.xml",
                            "<retEnviMDFe xmlns=\"http://www.portalfiscal.inf.br/mdfe\"/>");
    Installation::writeFile(rig.retorno() + "NFe-000000000000002-rec.xml", "x");
    rig.frm.Timer1Timer();  // must return: the refused receipt is skipped, not retried forever
    EXPECT_TRUE(Installation::exists(rig.retorno() + "MDFe-000000000000001-rec.xml"));
    // The NF-e receipt next to it is still handled as an orphan and moved to Erro.
    EXPECT_EQ(filesIn(rig.erro()), std::vector<std::string>{"NFe-000000000000002-rec.xml"});
    // Only the NF-e orphan is counted. The skipped MDF-e receipt is not.
    EXPECT_EQ(rig.frm.iSolicitacaoInconsistente, 1);
}

TEST(CycleKeepRunning, ClosesWithoutTheErpOrWhenTheInstallationSaysSo)
{
    // Each case gives the paths of the running processes, the text of Conectado.txt (nullptr means
    // no file at all), and whether the program should ask to quit.
    struct Case {
        std::vector<std::string> running;
        const char* flag;
        bool closes;
    };
    // The ERP is recognised both by a Windows path in capitals and by a name with a version digit.
    // With no ERP running, or with "DESCONECTAR" in the file, the program closes even if the ERP
    // is running.
    const Case cases[] = {
        {{"/usr/bin/bash", "C:\\tavlin\\TAVLINEMPRESA.EXE"}, nullptr, false},
        {{"/opt/erp/tavlinEmpresa4.exe"}, "CONECTADO", false},
        {{"/usr/bin/bash"}, nullptr, true},
        {{"tavlinEmpresa.exe"}, "DESCONECTAR", true},
    };
    for (const auto& c : cases) {
        CycleRig rig;
        // Replaces the fake process list that the keep-running check reads.
        rig.inst.world.processes.running = c.running;
        if (c.flag)
            Installation::writeFile(rig.inst.dados + "Conectado.txt", c.flag);
        rig.frm.Timer1Timer();
        // A closing case asks to quit exactly once and does not restart the timer. A case that
        // keeps running restarts the timer and never asks to quit.
        EXPECT_EQ(rig.inst.world.app.quitRequests, c.closes ? 1 : 0) << c.running[0];
        EXPECT_EQ(rig.frm.Timer1.isActive(), !c.closes);
    }
}

TEST(CycleFailure, AnErrorStopsEveryTimerSilentlyAndIsLogged)
{
    CycleRig rig;
    std::vector<std::string> logged;
    // Captures what the cycle logs, so the test can check that exactly one error reached the log.
    rig.frm.errorLogger = [&](const std::exception& e) { logged.push_back(e.what()); };
    // These timers are started only to show that a failure stops them as well as Timer1.
    rig.frm.TimerContigencia.start();
    rig.frm.timerMsg.start();
    // Dropping the table makes the cycle's first company query fail inside the cycle.
    rig.inst.db.exec("drop table cad_pessoa");

    rig.frm.Timer1Timer();

    EXPECT_FALSE(rig.frm.Timer1.isActive());
    EXPECT_FALSE(rig.frm.TimerContigencia.isActive());
    EXPECT_FALSE(rig.frm.timerMsg.isActive());
    // A failure also closes the database connection, so the next cycle has to open it again.
    EXPECT_FALSE(rig.frm.IBD_Banco.connected());
    // A failure of this kind shows no dialog and does not end the program; it is only logged.
    EXPECT_TRUE(rig.inst.world.dialogs.shown.empty());
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);
    ASSERT_EQ(logged.size(), 1u);
    // The logged text names the missing table in capitals, as it appears in Firebird's message.
    EXPECT_NE(logged[0].find("CAD_PESSOA"), std::string::npos);

    // "Reiniciar" restarts the timer; the next cycle opens the connection again.
    rig.inst.db.exec("create table cad_pessoa (id_pessoa integer not null, no_cnpj_cpf varchar(14), "
                     "nm_pesquisa varchar(40), ct_empresa char(1), st_emitente_nfe char(1))");
    // Pc_ZeraContadores stands for the tray's "Reiniciar" here. On its own it brings the stopped
    // timer back.
    rig.frm.Pc_ZeraContadores();
    rig.frm.Timer1Timer();
    EXPECT_TRUE(rig.frm.IBD_Banco.connected());
    EXPECT_TRUE(rig.frm.Timer1.isActive());
}

TEST(CycleFailure, ALostServerEndsTheProgramAfterItsMessage)
{
    CycleRig rig;
    rig.frm.IBD_Banco.close();
    // Nothing listens on port 3999, so opening the connection fails with the client's network
    // error.
    rig.frm.IBD_Banco.setConnectionString("127.0.0.1/3999:/tmp/ausente.fdb");  // nothing listens
    rig.frm.Timer1Timer();
    const auto& shown = rig.inst.world.dialogs.shown;
    ASSERT_EQ(shown.size(), 1u);
    // rfind(prefix, 0) == 0 checks that the dialog text starts with the closing prefix. The
    // client's own text follows it.
    EXPECT_EQ(shown[0].text.rfind("O sistema será finalizado. Erro: ", 0), 0u);
    EXPECT_NE(shown[0].text.find("Unable to complete network request to host"), std::string::npos);
    EXPECT_EQ(shown[0].title, "Aviso do Sistema");
    EXPECT_EQ(shown[0].icon, MsgIcon::Error);
    // Unlike the silent failure above, a lost server ends the program, after its message has been
    // shown.
    EXPECT_EQ(rig.inst.world.app.quitRequests, 1);
    EXPECT_FALSE(rig.frm.Timer1.isActive());
}

TEST(CycleReentrancy, CloseAndRestartRequestedInsideACycleWaitForItsEnd)
{
    CycleRig rig;
    // A receipt is placed so that the cycle has work to do and pumps events while doing it.
    Installation::writeFile(rig.retorno() + "000000000000420-rec.xml", "x");
    int closedWhileRunning = 0;
    bool nestedStarted = false;
    // Adds 1 each time the window closes while a cycle is still running. Any non-zero total means
    // a close happened under a running cycle.
    QObject::connect(&rig.frm, &TfrmPrincipal::closed, [&] { closedWhileRunning += rig.frm.cycleRunning(); });
    // Runs when the cycle pumps events. The hook clears itself first, so the nested requests are
    // made only once.
    rig.inst.world.app.onProcessEvents = [&] {
        rig.inst.world.app.onProcessEvents = nullptr;  // once
        rig.frm.Exit1Click();                          // the tray's "&Sair"
        rig.frm.Pc_ZeraContadores();                   // "Reiniciar" restarting the timer
        const auto before = rig.inst.world.app.eventPumps;
        rig.frm.Timer1Timer();  // a timer event reaching the window
        // If the nested Timer1Timer had started a second cycle, that cycle would pump events too,
        // and eventPumps would change.
        nestedStarted = rig.inst.world.app.eventPumps != before;
    };

    rig.frm.Timer1Timer();

    EXPECT_FALSE(nestedStarted) << "no second cycle inside the first";
    EXPECT_EQ(closedWhileRunning, 0) << "the window is not closed under a running cycle";
    EXPECT_EQ(rig.inst.world.app.quitRequests, 1) << "the close ran once the cycle ended";
    // The receipt reached Erro, so the outer cycle finished its work before the deferred close
    // ran.
    EXPECT_EQ(filesIn(rig.erro()).size(), 1u) << "the cycle finished its work first";
}

}  // namespace
