// The startup sequence against a real installation: INI files, a real database, folders.
#include "cycle/UnPrincipal.h"
#include "startup/ProgramEntry.h"
#include "support/Fakes.h"
#include "support/Installation.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Starts the monitor's main window over an installation and reports what the user saw.
struct Startup {
    // Members are initialized in declaration order, so services, declared before frm, is ready
    // when the form is built from it. The recording view is attached before any run, so every
    // label, visibility and tray change the start makes is captured.
    explicit Startup(Installation& inst) : services(inst.services()), frm(services) { frm.setView(&view); }
    // Turns the start into a boolean. A FormCreate that returns gives true, and a StartupAborted,
    // the way a fatal start failure ends, gives false. Any other exception passes through to the
    // test and fails it.
    bool run()
    {
        try {
            frm.FormCreate();
            return true;
        } catch (const StartupAborted&) {
            return false;
        }
    }
    Services services;
    RecordingView view;
    TfrmPrincipal frm;
};

// The standard seed is the healthy case. It shows exactly one dialog, the success message without
// icon. The connection is open, the main timer and the contingency timer both run, the message
// timer stays idle, and the window is hidden with only the tray icon showing.
TEST(Startup, ConnectsStartsTheTimersAndHidesToTheTray)
{
    Installation inst;
    inst.seedStandard();
    Startup s(inst);
    ASSERT_TRUE(s.run());

    const auto& shown = inst.world.dialogs.shown;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "O tavlin Monitor DANFE foi inicializado com sucesso.");
    EXPECT_EQ(shown[0].title, "tavlin Monitor de DANFE");
    EXPECT_EQ(shown[0].icon, MsgIcon::None);
    EXPECT_TRUE(s.frm.IBD_Banco.connected());
    EXPECT_TRUE(s.frm.Timer1.isActive());
    // 5000 ms is a 5 s polling period; the contingency timer below runs every 120000 ms, that is 2
    // minutes.
    EXPECT_EQ(s.frm.Timer1.interval(), 5000);
    EXPECT_TRUE(s.frm.TimerContigencia.isActive());
    EXPECT_EQ(s.frm.TimerContigencia.interval(), 120000);
    EXPECT_FALSE(s.frm.timerMsg.isActive());
    EXPECT_FALSE(s.view.visible);
    EXPECT_TRUE(s.view.trayVisible);
    // The form keeps the path of the server INI it read, and it must be the installation's own.
    EXPECT_EQ(s.frm.localIniServidor, inst.serverIni);
    // Every counter label starts at "0"; the label name is streamed into a failure so a wrong one
    // names itself.
    for (const auto& c : TfrmPrincipal::counterLabels())
        EXPECT_EQ(s.view.label(c.label), "0") << c.label;
    // rfind at position 0 only checks that the text starts with the prefix, since the rest depends
    // on the executable's file time.
    EXPECT_EQ(s.view.label("lblVersao").rfind("Versão: ", 0), 0u);
}

// The executable's modification time is set to 59 seconds past midnight, and both locales must
// show 00:00. Seconds are dropped, not rounded up to the next minute.
TEST(Startup, VersionLabelShowsTheExecutableTimeToTheMinute)
{
    Installation inst;
    inst.seedStandard();
    // The file is opened read-write because QFileDevice::setFileTime works only on an open file.
    QFile exe(QString::fromStdString(inst.exePath));
    ASSERT_TRUE(exe.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        exe.setFileTime(QDateTime(QDate(2019, 3, 25), QTime(0, 0, 59)), QFileDevice::FileModificationTime));
    exe.close();
    // A default-constructed QLocale captures the current default so it can be put back at the end;
    // QLocale::setDefault is process-wide and would otherwise leak into later tests.
    const QLocale previous;
    struct Case {
        QLocale locale;
        const char* expected;
    };
    const Case cases[] = {
        {QLocale(QLocale::Portuguese, QLocale::Brazil), "Versão: 25/03/2019 00:00"},
        {QLocale::c(), "Versão: 25 Mar 2019 00:00"},
    };
    // A fresh Startup per locale, because the label is formatted when FormCreate runs, under
    // whatever default locale is set at that moment.
    for (const auto& c : cases) {
        QLocale::setDefault(c.locale);
        Startup s(inst);
        // The result is ignored: only the version label matters here.
        s.run();
        EXPECT_EQ(s.view.label("lblVersao"), c.expected);
    }
    QLocale::setDefault(previous);
}

// One way to break a freshly seeded installation, paired with the text fragments that must all
// appear in the single error dialog it causes.
struct FatalCase {
    const char* what;
    std::function<void(Installation&)> breakIt;
    std::vector<std::string> expectedParts;  // all in the one message shown
};

// Each case seeds its own installation, so one break never leaks into the next. Every fatal path
// must show exactly one error dialog titled "Aviso do Sistema", leave Timer1 stopped and keep the
// tray icon hidden.
TEST(Startup, EachFatalFailureShowsItsMessageAndStops)
{
    const FatalCase cases[] = {
        {"missing local INI",
         [](Installation& i) { QFile::remove(QString::fromStdString(i.localIni)); },
         {"Não foi encontrado o arquivo de inicialização"}},
        {"server INI named but missing",
         [](Installation& i) { QFile::remove(QString::fromStdString(i.serverIni)); },
         {"Não foi encontrado o arquivo de inicialização"}},
        {"server INI without Database keys",
         [](Installation& i) { Installation::writeFile(i.serverIni, "[Outra]\r\nx=1\r\n"); },
         {"O Sistema não conseguiu conectar com a base de dados.\rEIBInterBaseError: "}},
        {"a file that is not a database",
         [](Installation& i) {
             // A non-empty file of 70000 'x' bytes exists under the configured name, so the
             // connection fails on the file's content rather than on a missing file.
             Installation::writeFile(i.dados + "LIXO.FDB", std::string(70000, 'x'));
             Installation::writeFile(i.serverIni, "[Database]\r\npath=" + i.dados + "\r\nname=LIXO.FDB\r\n");
         },
         {"O Sistema não conseguiu conectar com a base de dados.\rEIBInterBaseError: "}},
        {"an unreachable server",
         [](Installation& i) {
             // The server form points at loopback port 3999. The message must carry both the
             // common connection prefix and the network failure text.
             Installation::writeFile(i.serverIni,
                                     "[Database]\r\nServidor=127.0.0.1/3999\r\npath=/tmp/\r\nname=x.fdb\r\n");
         },
         {"O Sistema não conseguiu conectar com a base de dados.\rEIBInterBaseError: ",
          "Unable to complete network request to host"}},
        {"a blank NF-e root",
         [](Installation& i) { i.db.exec("update tab_parametro set nm_caminho_raiz_nfe = '   '"); },
         {"Não foi informada a Pasta para controle da NF-e. Verifique em Configurações Gerais no Tavlin "
          "Empresa."}},
        // One meaning of blank everywhere: tabs and line breaks are blanks too.
        {"an NF-e root of tabs and line breaks",
         [](Installation& i) {
             // ascii_char(9), ascii_char(13) and ascii_char(10) are tab, carriage return and line
             // feed; together with the literal space the column holds only blanks.
             i.db.exec("update tab_parametro set nm_caminho_raiz_nfe = ascii_char(9) || ' ' || "
                       "ascii_char(13) || ascii_char(10)");
         },
         {"Não foi informada a Pasta para controle da NF-e."}},
        {"a null NF-e root",
         [](Installation& i) { i.db.exec("update tab_parametro set nm_caminho_raiz_nfe = null"); },
         {"Não foi informada a Pasta para controle da NF-e."}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE tags every failure inside this loop iteration with the case name.
        SCOPED_TRACE(c.what);
        Installation inst;
        inst.seedStandard();
        c.breakIt(inst);
        Startup s(inst);
        EXPECT_FALSE(s.run());
        const auto& shown = inst.world.dialogs.shown;
        ASSERT_EQ(shown.size(), 1u);
        for (const auto& part : c.expectedParts)
            EXPECT_NE(shown[0].text.find(part), std::string::npos) << shown[0].text;
        EXPECT_EQ(shown[0].title, "Aviso do Sistema");
        EXPECT_EQ(shown[0].icon, MsgIcon::Error);
        EXPECT_FALSE(s.frm.Timer1.isActive());
        EXPECT_FALSE(s.view.trayVisible);
    }
}

// A missing printing program at inst.uniDanfe is not fatal. A warning comes first, then the usual
// success message, and the start still returns true.
TEST(Startup, MissingUniDanfeOnlyWarns)
{
    Installation inst;
    inst.seedStandard();
    QFile::remove(QString::fromStdString(inst.uniDanfe));
    Startup s(inst);
    ASSERT_TRUE(s.run());
    const auto& shown = inst.world.dialogs.shown;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "O UniDANFe não está instado neste computador.\r\nA impressão do DANFE / "
                             "CCe e envio da NF-e não serão feitos.");
    EXPECT_EQ(shown[0].title, "Atenção");
    EXPECT_EQ(shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(shown[1].text, "O tavlin Monitor DANFE foi inicializado com sucesso.");
}

TEST(Startup, ConnectsThroughTheServerForm)
{
    // Runs only when a database server was started for this run and named through the environment
    // variable in the skip message; otherwise the test is skipped, not failed.
    if (!TestDatabase::serverAvailable())
        GTEST_SKIP() << "no Firebird server started for this run (MONITOR_FB_SERVER)";
    Installation inst(DbForm::Server);
    inst.seedStandard();
    Startup s(inst);
    ASSERT_TRUE(s.run());
    EXPECT_TRUE(s.frm.IBD_Banco.connected());
    // In server form the connection string starts with the loopback host and a colon instead of a
    // plain file path.
    EXPECT_EQ(s.frm.sConnectionString.rfind("127.0.0.1:", 0), 0u);
}

TEST(ProgramEntry, ASecondInstanceIsRefusedWithItsWarning)
{
    // The key includes this process's pid, so parallel runs of the test binary never contend for
    // the same lock.
    const std::string key = "monitor-test-" + std::to_string(QCoreApplication::applicationPid());
    QProcess holder;
    // The helper takes the single-instance lock under this key and prints "held" once it owns it.
    // Waiting for that line keeps the second acquire from racing ahead of the helper.
    holder.start(MONITOR_TEST_HELPER, {"hold-instance", QString::fromStdString(key)});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), "held");

    ScriptedDialogs dialogs;
    platform::SingleInstanceGuard second(key);
    // While the helper holds the lock, the acquire fails and shows exactly one warning dialog.
    EXPECT_FALSE(acquireSingleInstance(second, dialogs));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Já existe uma estação do tavlin Monitor Danfe em execução.");
    EXPECT_EQ(dialogs.shown[0].title, "Aviso do sistema");
    EXPECT_EQ(dialogs.shown[0].icon, MsgIcon::Warning);

    // Closing the helper's input lets it finish. Once it has exited the lock is free, so a third
    // guard on the same key acquires it.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    platform::SingleInstanceGuard third(key);
    EXPECT_TRUE(acquireSingleInstance(third, dialogs));
}

// "Sair" asked while a box of the start waits for its OK (a logout, `kill`): the box's loop
// ends, and with it the start, instead of waiting for a user who has left.
TEST(ProgramEntry, AQuitDuringTheStartEndsItsModalLoop)
{
    // The scenario runs in a separate helper process, so a modal loop that never ends hangs only
    // the helper. The 10 s wait turns such a hang into a failure. "ended" and exit code 0 show the
    // start unwound normally.
    QProcess helper;
    helper.start(MONITOR_TEST_HELPER, {"quit-in-start"});
    ASSERT_TRUE(helper.waitForFinished(10000)) << "the modal loop did not end";
    EXPECT_EQ(helper.readAllStandardOutput().trimmed(), "ended");
    EXPECT_EQ(helper.exitCode(), 0);
}

}  // namespace
