// The main window and its tray icon, over a started monitor (real database and folders).
#include "support/Installation.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// A monitor that went through its startup: hidden, in the tray.
struct StartedMonitor {
    // Members are built in declaration order: inst, then services from it, then frm, then window
    // over frm. Seeding has to come before FormCreate so that startup finds the parameter row and
    // companies.
    StartedMonitor() : services(inst.services()), frm(services), window(frm)
    {
        inst.seedStandard();
        frm.FormCreate();
    }
    QString text(const char* label) const { return window.label(label)->text(); }
    // Returns nullptr when no action has that object name, and callers dereference the result
    // directly.
    QAction* trayAction(const char* name) const
    {
        for (QAction* a : window.trayMenu()->actions())
            if (a->objectName() == name)
                return a;
        return nullptr;
    }
    // The button is looked up by object name.
    void click(const char* button) { window.findChild<QPushButton*>(button)->click(); }

    Installation inst;
    Services services;
    TfrmPrincipal frm;
    MainWindow window;
};

TEST(UiMainWindow, HasItsTitleFixedSizePagesAndTrayMenu)
{
    StartedMonitor m;
    EXPECT_EQ(m.window.windowTitle(), "tavlin Monitor DANFE");
    EXPECT_EQ(m.window.size(), QSize(540, 361));
    // Equal minimum and maximum sizes are what make the window fixed-size.
    EXPECT_EQ(m.window.minimumSize(), m.window.maximumSize());
    const auto flags = m.window.windowFlags();
    for (auto button : {Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                        Qt::WindowSystemMenuHint})
        EXPECT_FALSE(flags.testFlag(button)) << button;
    ASSERT_EQ(m.window.pages()->count(), 2);
    EXPECT_EQ(m.window.pages()->tabText(0), "Controle");
    EXPECT_EQ(m.window.pages()->tabText(1), "Ajuda");
    EXPECT_FALSE(m.window.windowIcon().isNull());

    EXPECT_EQ(m.window.trayIcon()->toolTip(), "tavlin Monitor DANFE");
    EXPECT_FALSE(m.window.trayIcon()->icon().isNull());
    QStringList entries;
    for (QAction* a : m.window.trayMenu()->actions())
        entries << (a->isSeparator() ? "-" : a->text());
    // "&" marks the mnemonic letter, and each separator is listed as "-".
    EXPECT_EQ(entries, QStringList({"&Abrir Monitor DANFE", "-", "&Sair"}));
}

TEST(UiMainWindow, LabelsReadZeroAfterStartupAndAfterReiniciar)
{
    StartedMonitor m;
    for (const auto& c : TfrmPrincipal::counterLabels())
        EXPECT_EQ(m.text(c.label), "0") << c.label;

    // Counters get 1, 2 and so on in counterLabels order. The check for 16 therefore requires
    // lblCartaCorrecaoComErro to be the sixteenth entry.
    std::int32_t n = 1;
    for (const auto& c : TfrmPrincipal::counterLabels())
        m.frm.*c.counter = n++;
    m.frm.refreshAllCounterLabels();
    EXPECT_EQ(m.text("lblCartaCorrecaoComErro"), "16");

    m.click("BitBtn3");  // "Reiniciar"

    for (const auto& c : TfrmPrincipal::counterLabels())
        EXPECT_EQ(m.text(c.label), "0") << c.label;
}

TEST(UiMainWindow, ACounterIsGroupedWithTheLocaleSeparator)
{
    StartedMonitor m;
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    m.frm.iLotesProcessados = 1234;
    m.frm.iNFeAutorizada = 1234567;
    m.frm.refreshAllCounterLabels();
    // The labels were formatted at refresh time, so restoring the default locale before the checks
    // does not change them. It also keeps pt_BR from leaking into later tests.
    QLocale::setDefault(previous);
    EXPECT_EQ(m.text("lblLotesProcessados"), "1.234");
    EXPECT_EQ(m.text("lblNFeAutorizada"), "1.234.567");
}

TEST(UiMainWindow, TrayMenuShowsAndEndsMinimizarHides)
{
    StartedMonitor m;
    ASSERT_FALSE(m.window.isVisible());
    ASSERT_TRUE(m.window.trayIcon()->isVisible());

    m.window.pages()->setCurrentIndex(1);
    m.trayAction("ShowWindow1")->trigger();
    EXPECT_TRUE(m.window.isVisible());
    EXPECT_FALSE(m.window.trayIcon()->isVisible());

    m.click("BitBtn1");  // "Minimizar"
    EXPECT_FALSE(m.window.isVisible());
    EXPECT_TRUE(m.window.trayIcon()->isVisible());

    m.trayAction("ShowWindow1")->trigger();
    ASSERT_TRUE(m.window.isVisible());
    // Exit hides both the window and the tray icon, and asks the application to quit through the
    // fake.
    m.trayAction("Exit1")->trigger();
    EXPECT_FALSE(m.window.isVisible());
    EXPECT_FALSE(m.window.trayIcon()->isVisible());
    EXPECT_TRUE(m.inst.world.app.quitRequested());
}

TEST(UiMainWindow, ActivationBringsPageControleBack)
{
    StartedMonitor m;
    m.frm.ShowWindow1Click();
    m.window.pages()->setCurrentIndex(1);
    QEvent activation(QEvent::ActivationChange);
    m.window.activateWindow();
    QApplication::processEvents();
    // Headless platforms may never activate the window, and then the event below would prove
    // nothing.
    if (!m.window.isActiveWindow())
        GTEST_SKIP() << "this platform does not activate windows";
    QApplication::sendEvent(&m.window, &activation);
    EXPECT_EQ(m.window.pages()->currentIndex(), 0);
}

TEST(UiMainWindow, HelpButtonOpensTheServiceStatusPage)
{
    StartedMonitor m;
    m.click("btnSituacaoServico");
    const auto& calls = m.inst.world.shell.calls;
    // The shell fake records each call, and exactly one is expected.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].verb, "open");
    EXPECT_EQ(calls[0].target, "https://status.example/nfe");
}

}  // namespace
