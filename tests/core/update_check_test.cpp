// The update check over a real installation: its update folder, its database, the local
// web site for the updater's download; the updater's launch and the process exit recorded.
#include "core/update_support.h"
#include "cycle/UnPrincipal.h"
#include "errors/Errors.h"
#include "platform/FileTimes.h"
#include "support/Installation.h"
#include "update/UnFuncaoTavlin.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Exact text of the dialog shown when the updater cannot be downloaded; two tests compare against
// it.
const char* const kDownloadFailed =
    "Não foi possível baixar o aplicativo para atualização inicial do seu sistema. "
    "Tente novamente mais tarde ou entre em contato com o suporte técnico da tavlin.";

// An installation whose monitor has just started: paths fixed, database attached.
struct UpdateRig {
    // Mirrors the monitor right after its start. The update paths are fixed from the server INI
    // and the executable first, then a connection is opened that the check uses for the structure
    // upgrade.
    UpdateRig()
    {
        Pc_DefinePastasAtualizacao(inst.serverIni, inst.exePath);
        banco.setConnectionString(inst.db.connectionString());
        banco.open();
    }
    // Closing on destruction releases each case's database before the next rig is built.
    ~UpdateRig() { banco.close(); }

    // Mode 1 is the one that can hand over to the updater. ModeOtherThanOneOnlyMaintains shows
    // that mode 0 only upgrades.
    void run(int modo = 1) { Pc_VerificaAtualizacao(services, banco, modo); }

    std::string updater() const { return inst.updateFolder + "/tavlinAtualizador.exe"; }
    std::string downloaded() const { return inst.updateFolder + "/oldtavlinAtualizador.exe"; }
    // The copy in the update folder whose file time is compared with the running executable's.
    std::string copy() const { return inst.updateFolder + "/tavlinMonitorDanfe.exe"; }

    // The executable at an even second, its copy offset from it.
    void copyOffsetBy(std::chrono::seconds offset)
    {
        // With an even base, +1 s stays within the same two-second step and +2 s lands in the next
        // one; the offset cases rely on this.
        const auto when = std::chrono::system_clock::from_time_t(1553522852);  // an even second
        ASSERT_TRUE(platform::setLastWriteTime(inst.exePath, when));
        ASSERT_TRUE(platform::setLastWriteTime(copy(), when + offset));
    }

    bool hasVersionColumn()
    {
        // Counts the VERSAO_ERP column of TAB_PARAMETRO in the system tables, whose names are
        // stored in upper case. "1" means the structure upgrade has run.
        return inst.db.scalar(
                   "select count(*) from rdb$relation_fields where rdb$relation_name = 'TAB_PARAMETRO' "
                   "and rdb$field_name = 'VERSAO_ERP'") == "1";
    }

    Installation inst;
    db::Connection banco;
    std::vector<std::string> notices, logged;
    // The lambdas capture this, and inst is declared first, so the world it hands out exists
    // before services is built. Dialogs, quit requests, starts and exits come from the
    // installation's fake world; notices and logged errors are collected here.
    UpdateServices services{inst.world.dialogs, inst.world.app, inst.world.launcher,
                            [this](const std::string& text) { notices.push_back(text); },
                            [this](const std::exception& e) { logged.push_back(e.what()); }};
};

// No test here may reach the maker's real site.
class UpdateCheck : public WebTest {
protected:
    // By default the download points at loopback port 1, where the site fixture does not listen.
    // Tests that need a download override it with their own ScopedEnv for their scope.
    ScopedEnv site_{"MONITOR_UPDATE_SITE", "127.0.0.1:1"};
};

// The update folder is "Update" beside the folder holding the INI's folder, so
// "/srv/ERP/Dados/SERVIDOR.INI" gives "/srv/ERP/Update". For "/config.ini" the parent of "/" is
// still "/", and "/x" has an empty executable folder. The argument forms replace each space with
// "§".
TEST(UpdatePaths, ComeFromTheServerIniAndTheExecutable)
{
    struct Case {
        std::string ini, exe;
        std::string update, exeFolder, exeName, updateArg, exeArg;
    };
    const Case cases[] = {
        {"/srv/ERP/Dados/SERVIDOR.INI", "/opt/Monitor/tavlinMonitorDanfe", "/srv/ERP/Update", "/opt/Monitor",
         "tavlinMonitorDanfe", "/srv/ERP/Update", "/opt/Monitor"},
        {"/mnt/Meu ERP/Dados/config.ini", "/opt/Program Files/Monitor/monitor.exe", "/mnt/Meu ERP/Update",
         "/opt/Program Files/Monitor", "monitor.exe", "/mnt/Meu§ERP/Update", "/opt/Program§Files/Monitor"},
        {"/Dados/config.ini", "/m/a b c/x", "/Update", "/m/a b c", "x", "/Update", "/m/a§b§c"},
        {"/config.ini", "/x", "/Update", "", "x", "/Update", ""},
    };
    for (const auto& c : cases) {
        // Each call overwrites the five globals, so no reset is needed between cases.
        Pc_DefinePastasAtualizacao(c.ini, c.exe);
        EXPECT_EQ(sPastaAtualizacao, c.update) << c.ini;
        EXPECT_EQ(sPastaExecutavel, c.exeFolder) << c.exe;
        EXPECT_EQ(sNomeExecutavel, c.exeName) << c.exe;
        EXPECT_EQ(sPastaAtualizacaoArgumento, c.updateArg) << c.ini;
        EXPECT_EQ(sPastaExecutavelArgumento, c.exeArg) << c.exe;
    }
}

// The seeded copy matches the executable. The check shows nothing, starts nothing and does not
// quit, yet the VERSAO_ERP column is still added.
TEST_F(UpdateCheck, CurrentMonitorRunsOnAndTheStructureIsUpgraded)
{
    UpdateRig rig;
    rig.run();
    EXPECT_TRUE(rig.inst.world.dialogs.shown.empty());
    EXPECT_TRUE(rig.inst.world.launcher.starts.empty());
    EXPECT_TRUE(rig.inst.world.launcher.exits.empty());
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);
    EXPECT_TRUE(rig.notices.empty());
    EXPECT_TRUE(rig.hasVersionColumn());
}

// Any difference counts, later or earlier, to the two seconds the file times are kept in.
TEST_F(UpdateCheck, DifferentCopyStartsTheUpdaterAndEndsAtOnce)
{
    struct Case {
        const char* name;
        std::chrono::seconds offset;
        bool update;
    };
    const Case cases[] = {
        {"newer copy", 3600s, true},
        {"older copy", -3600s, true},
        {"two seconds later", 2s, true},
        {"same time", 0s, false},
        {"within the same two seconds", 1s, false},
    };
    // Each offset gets a fresh rig. On a difference, the updater starts with "@F1 @M<update
    // folder> @E<executable folder> @A<executable name>". The process then ends with exit code 0,
    // recorded in exits, rather than through a quit request. The notice names the program without
    // ".exe".
    for (const auto& c : cases) {
        UpdateRig rig;
        rig.copyOffsetBy(c.offset);
        rig.run();
        const auto& launcher = rig.inst.world.launcher;
        EXPECT_TRUE(rig.inst.world.dialogs.shown.empty()) << c.name;
        EXPECT_EQ(rig.inst.world.app.quitRequests, 0) << c.name;
        if (!c.update) {
            EXPECT_TRUE(launcher.starts.empty()) << c.name;
            EXPECT_TRUE(launcher.exits.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(launcher.starts.size(), 1u) << c.name;
        EXPECT_EQ(launcher.starts[0].program, rig.updater());
        EXPECT_EQ(launcher.starts[0].arguments, "@F1 @M" + rig.inst.updateFolder + " @E" + rig.inst.base +
                                                    "/Monitor @AtavlinMonitorDanfe.exe");
        EXPECT_EQ(launcher.exits, std::vector<int>{0}) << c.name;
        EXPECT_EQ(rig.notices, std::vector<std::string>{"AVISO: Existe uma nova versão do aplicativo "
                                                        "tavlinMonitorDanfe. A atualização será feita "
                                                        "automaticamente. Aguarde..."});
    }
}

// A Linux executable has no extension: the notice names it whole, not as an empty name.
TEST_F(UpdateCheck, ProgramWithoutExtensionIsNamedWholeInTheNotice)
{
    // The copy's time is set to the fixed instant, while the freshly written executable keeps its
    // write time, so they differ. The paths are fixed again for the extensionless executable,
    // which @A then carries whole.
    UpdateRig rig;
    const std::string exe = rig.inst.base + "/Monitor/tavlinMonitorDanfe";
    const std::string copy = rig.inst.updateFolder + "/tavlinMonitorDanfe";
    Installation::writeFile(exe, "");
    Installation::writeFile(copy, "");
    ASSERT_TRUE(platform::setLastWriteTime(copy, std::chrono::system_clock::from_time_t(1553522852)));
    Pc_DefinePastasAtualizacao(rig.inst.serverIni, exe);
    rig.run();
    EXPECT_EQ(rig.notices,
              std::vector<std::string>{"AVISO: Existe uma nova versão do aplicativo tavlinMonitorDanfe. A "
                                       "atualização será feita automaticamente. Aguarde..."});
    ASSERT_EQ(rig.inst.world.launcher.starts.size(), 1u);
    EXPECT_EQ(rig.inst.world.launcher.starts[0].arguments,
              "@F1 @M" + rig.inst.updateFolder + " @E" + rig.inst.base + "/Monitor @AtavlinMonitorDanfe");
}

// Mode 0 with a differing copy launches nothing but still upgrades the structure.
TEST_F(UpdateCheck, ModeOtherThanOneOnlyMaintains)
{
    UpdateRig rig;
    rig.copyOffsetBy(3600s);
    rig.run(0);
    EXPECT_TRUE(rig.inst.world.launcher.starts.empty());
    EXPECT_TRUE(rig.hasVersionColumn());
}

// The update folder is removed first, to show the check does not recreate it. The marker file in
// the executable's folder switches everything off with one warning: no column, no launch and no
// quit.
TEST_F(UpdateCheck, DeveloperMarkerSwitchesEverythingOff)
{
    UpdateRig rig;
    std::filesystem::remove_all(rig.inst.updateFolder);
    Installation::writeFile(rig.inst.base + "/Monitor/DebugarKalvor.tmp", "");
    rig.run();
    const auto& shown = rig.inst.world.dialogs.shown;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "O aplicativo tavlinMonitorDanfe.exe não será atualizado. A pasta " +
                                 rig.inst.base + "/Monitor está com o arquivo DebugarKalvor.tmp");
    EXPECT_EQ(shown[0].title, "Aviso do Sistema");
    EXPECT_EQ(shown[0].icon, MsgIcon::Warning);
    EXPECT_FALSE(Installation::exists(rig.inst.updateFolder));
    EXPECT_FALSE(rig.hasVersionColumn());
    EXPECT_TRUE(rig.inst.world.launcher.starts.empty());
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);
}

// Without the copy the check warns and asks the application to quit once; nothing is launched.
TEST_F(UpdateCheck, MissingCopyEndsTheProgramWithoutLaunch)
{
    UpdateRig rig;
    std::filesystem::remove(rig.copy());
    rig.run();
    const auto& shown = rig.inst.world.dialogs.shown;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Falha na atualização do aplicativo. Não foi encontrado o arquivo "
                             "tavlinMonitorDanfe.exe na pasta " +
                                 rig.inst.updateFolder + ".\rO Sistema será finalizado.");
    EXPECT_EQ(shown[0].title, "Aviso do Sistema");
    EXPECT_EQ(shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(rig.inst.world.app.quitRequests, 1);
    EXPECT_TRUE(rig.inst.world.launcher.starts.empty());
}

// The missing updater is fetched over https and saved with the "MZ" signature of a Windows
// executable. The download name is gone afterwards. The request log shows the space of the site
// folder percent-encoded.
TEST_F(UpdateCheck, MissingUpdaterIsFetchedOverHttps)
{
    UpdateRig rig;
    ScopedEnv env("MONITOR_UPDATE_SITE", site.httpsSite());
    std::filesystem::remove(rig.updater());
    rig.run();
    EXPECT_EQ(Installation::readFile(rig.updater()).substr(0, 2), "MZ");
    EXPECT_FALSE(Installation::exists(rig.downloaded()));
    EXPECT_TRUE(rig.inst.world.dialogs.shown.empty());
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);
    EXPECT_NE(site.requestLog().find(" /update/Atualizacao/tavlin%20Empresa/tavlinAtualizador.exe "),
              std::string::npos);
}

// Whatever the site gives that is not a complete executable over verified https leaves
// nothing under the updater's names; the start ends with the download message, after the
// structure upgrade and the version check.
TEST_F(UpdateCheck, BadDownloadLeavesNothingBehindAndEndsTheProgram)
{
    struct Case {
        const char* name;
        std::string site;
    };
    // Each case first leaves a stale file under the download name, so a failure must also clear
    // what an earlier start left.
    const std::string https = site.httpsSite();
    const Case cases[] = {
        {"an html page", https + "/html-site"},
        {"an empty body", https + "/empty-site"},
        {"404", https + "/missing-site"},
        {"a body shorter than announced", https + "/short-site"},
        {"a redirect to plain http", https + "/redirect-http-site"},
        {"a site that answers over plain http only",
         "127.0.0.1:" + std::to_string(site.httpPort) + "/mz-site"},
        {"a certificate nobody trusts", "127.0.0.1:" + std::to_string(site.untrustedPort) + "/mz-site"},
        {"a body that stalls", https + "/stall-site"},
    };
    for (const auto& c : cases) {
        UpdateRig rig;
        ScopedEnv env("MONITOR_UPDATE_SITE", c.site);
        std::filesystem::remove(rig.updater());
        Installation::writeFile(rig.downloaded(), "left by an earlier start");
        rig.run();
        EXPECT_FALSE(Installation::exists(rig.updater())) << c.name;
        EXPECT_FALSE(Installation::exists(rig.downloaded())) << c.name;
        const auto& shown = rig.inst.world.dialogs.shown;
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].text, kDownloadFailed);
        EXPECT_EQ(shown[0].title, "Aviso do Sistema");
        EXPECT_EQ(shown[0].icon, MsgIcon::None);
        EXPECT_EQ(rig.inst.world.app.quitRequests, 1) << c.name;
        EXPECT_TRUE(rig.hasVersionColumn()) << c.name;
        EXPECT_TRUE(rig.inst.world.launcher.starts.empty()) << c.name;
    }
    // Nothing was ever asked of the plain http port for the updater.
    const std::string plain = std::to_string(site.httpPort) + " /mz-site";
    // The plain http port must never have been asked for the updater.
    EXPECT_EQ(site.requestLog().find(plain), std::string::npos);
}

// A differing copy with the updater missing gives two dialogs: the download failure, then the
// missing-updater warning. There is no notice and no launch, and at least one quit request.
TEST_F(UpdateCheck, DifferentCopyWithoutUpdaterEndsWithoutNoticeOrLaunch)
{
    UpdateRig rig;
    rig.copyOffsetBy(3600s);
    std::filesystem::remove(rig.updater());
    rig.run();
    const auto& shown = rig.inst.world.dialogs.shown;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, kDownloadFailed);
    EXPECT_EQ(shown[1].text,
              "Falha na atualização do aplicativo. Não foi encontrado o arquivo tavlinAtualizador.exe "
              "na pasta " +
                  rig.inst.updateFolder + ".\rO Sistema será finalizado.");
    EXPECT_EQ(shown[1].icon, MsgIcon::Warning);
    EXPECT_TRUE(rig.notices.empty());
    EXPECT_TRUE(rig.inst.world.launcher.starts.empty());
    EXPECT_GE(rig.inst.world.app.quitRequests, 1);
}

// An updater that cannot start must not end the monitor at every start.
TEST_F(UpdateCheck, UpdaterThatDoesNotStartIsLoggedAndTheMonitorRunsOn)
{
    // The launcher refuses to start the updater. There is one attempt, no exit and no quit, and
    // one logged error naming the updater path.
    UpdateRig rig;
    rig.copyOffsetBy(3600s);
    rig.inst.world.launcher.startSucceeds = false;
    rig.run();
    EXPECT_EQ(rig.inst.world.launcher.starts.size(), 1u);
    EXPECT_TRUE(rig.inst.world.launcher.exits.empty());
    EXPECT_EQ(rig.inst.world.app.quitRequests, 0);
    ASSERT_EQ(rig.logged.size(), 1u);
    EXPECT_NE(rig.logged[0].find(rig.updater()), std::string::npos) << rig.logged[0];
}

// A maintenance step that fails is logged; the version check still hands over.
TEST_F(UpdateCheck, FailingMaintenanceStepDoesNotBlockTheVersionCheck)
{
    {
        UpdateRig rig;  // the desktop shortcut cannot be made: no desktop, no home
        ScopedEnv home("HOME", rig.inst.base + "/no-home");
        ScopedEnv config("XDG_CONFIG_HOME", rig.inst.base + "/no-home/.config");
        // The launcher configuration file exists with only its section header; the shortcut step
        // cannot finish with no desktop or home.
        Installation::writeFile(launcherConfigurationPath(), "[configuracao]\r\n");
        rig.copyOffsetBy(3600s);
        rig.run();
        EXPECT_EQ(rig.logged.size(), 1u);
        EXPECT_TRUE(Installation::exists(launcherConfigurationPath())) << "tried again at the next start";
        EXPECT_EQ(rig.inst.world.launcher.starts.size(), 1u);
        EXPECT_EQ(rig.inst.world.launcher.exits, std::vector<int>{0});
    }
    {
        UpdateRig rig;  // the structure upgrade fails: no update log
        // The rig's installation is seeded, and dropping mov_log_atualizacao makes the structure
        // upgrade fail.
        rig.inst.seedStandard();
        rig.inst.db.exec("drop table mov_log_atualizacao");
        rig.copyOffsetBy(3600s);
        rig.run();
        EXPECT_EQ(rig.logged.size(), 1u);
        EXPECT_EQ(rig.inst.world.launcher.starts.size(), 1u);
        EXPECT_EQ(rig.inst.world.launcher.exits, std::vector<int>{0});
    }
}

// The executable is stamped 14:07:33 and read back as 14:07:32: file times are taken down to an
// even second. A missing file gives an empty string.
TEST(UpdateFileTimes, ComparedToTwoSecondsInLocalTime)
{
    Installation inst;
    const QDateTime when(QDate(2019, 3, 25), QTime(14, 7, 33));
    ASSERT_TRUE(platform::setLastWriteTime(inst.exePath,
                                           std::chrono::system_clock::from_time_t(when.toSecsSinceEpoch())));
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(Fc_DataArquivo(inst.exePath), "25/03/2019 14:07:32");
    QLocale::setDefault(previous);
    EXPECT_EQ(Fc_DataArquivo(inst.base + "/missing"), "");
}

// ---- joined to the startup sequence ---------------------------------------------------------

struct NoticeView : RecordingView {
    // The notice must come without a confirmation button and close by itself after its wait.
    void showNotice(const std::string& text, bool withConfirmation, bool closeAfterWait) override
    {
        notices.push_back(text);
        EXPECT_FALSE(withConfirmation);
        EXPECT_TRUE(closeAfterWait);
    }
    std::vector<std::string> notices;
};

// The copy is stamped now, so it differs. FormCreate runs the whole start and ends with the check.
// There is one dialog, one launch with exit 0, and one notice through the view, and VERSAO_ERP is
// filled with "Versao Inicial".
TEST_F(UpdateCheck, StartupEndsWithTheUpdateCheck)
{
    Installation inst;
    inst.seedStandard();
    ASSERT_TRUE(platform::setLastWriteTime(inst.updateFolder + "/tavlinMonitorDanfe.exe",
                                           std::chrono::system_clock::now()));
    Services services = inst.services();
    NoticeView view;
    TfrmPrincipal frm(services);
    frm.setView(&view);
    // The success message is shown before the check: nothing was started yet.
    inst.world.dialogs.onShow = [&](const ShownMessage&) { EXPECT_TRUE(inst.world.launcher.starts.empty()); };
    frm.FormCreate();
    EXPECT_EQ(sPastaAtualizacao, inst.updateFolder);
    ASSERT_EQ(inst.world.dialogs.shown.size(), 1u);
    ASSERT_EQ(inst.world.launcher.starts.size(), 1u);
    EXPECT_EQ(inst.world.launcher.exits, std::vector<int>{0});
    EXPECT_EQ(view.notices.size(), 1u);
    EXPECT_EQ(inst.db.scalar("select VERSAO_ERP from tab_parametro"), "Versao Inicial");
}

// An error of the check itself reaches the caller (the program's global handler) after the
// start has completed: the monitor runs on, nothing was launched.
TEST_F(UpdateCheck, ErrorOfTheCheckReachesTheCallerAfterAStart)
{
    Installation inst;
    inst.seedStandard();
    Services services = inst.services();
    TfrmPrincipal frm(services);
    // The executable is removed after the form is built, so only the check's time read fails.
    // started() and the running Timer1 show the start had finished.
    std::filesystem::remove(inst.exePath);  // its time cannot be read any more
    EXPECT_THROW(frm.FormCreate(), EInOutError);
    EXPECT_TRUE(frm.started());
    EXPECT_TRUE(frm.Timer1.isActive());
    EXPECT_TRUE(inst.world.launcher.starts.empty());
    EXPECT_EQ(inst.world.app.quitRequests, 0);
}

TEST_F(UpdateCheck, UpdatePathsAreFixedBeforeTheConnection)
{
    Installation inst;
    Installation::writeFile(inst.serverIni,
                            "[Database]\r\nServidor=\r\npath=" + inst.base + "/\r\nname=none.fdb\r\n");
    Services services = inst.services();
    TfrmPrincipal frm(services);
    // Cleared first, so a value left by an earlier test cannot pass. The start aborts on the
    // missing database, yet the update folder is already set.
    sPastaAtualizacao.clear();
    EXPECT_THROW(frm.FormCreate(), StartupAborted);
    EXPECT_EQ(sPastaAtualizacao, inst.updateFolder);
    EXPECT_TRUE(inst.world.launcher.starts.empty());
}

}  // namespace
