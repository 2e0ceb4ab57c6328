// Program entry: one monitor per desktop, the error handler, the main window (whose
// creation is the startup sequence), the tray icon, the event loop.
#include "cycle/UnPrincipal.h"
#include "errors/UnTratarExceptionSistema.h"
#include "platform/Paths.h"
#include "platform/TerminationSignals.h"
#include "startup/ProgramEntry.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// Qt's X11 platform ends the process with exit(1) from inside the event loop when the X
// server goes away (a logout, a crashed desktop), right after this warning. The monitor
// takes the warning as its last chance to end as on "Sair".
std::function<void()> displayLost;
QtMessageHandler defaultMessageHandler = nullptr;

void watchForDisplayLoss(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (defaultMessageHandler)
        defaultMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (message.startsWith(QLatin1String("The X11 connection broke")) && displayLost)
        std::exchange(displayLost, nullptr)();
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread exists, so that every later one (the Firebird client's too) leaves
    // them to the event loop.
    platform::blockTerminationSignals();
    defaultMessageHandler = qInstallMessageHandler(watchForDisplayLoss);

    GuardedApplication<QApplication> app(argc, argv);
    // No display name: Qt would append it to every window title on X11, and the titles
    // are the system's own.
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QApplication::setQuitOnLastWindowClosed(false);  // it lives in the tray

    QtDialogs dialogs;
    QtAppControl control;
    const std::string executable = platform::executablePath();
    TException handler(executable, &dialogs, &control);
    TException::setWindowTest(isWindowWidget);

    platform::SingleInstanceGuard instance(kSingleInstanceKey);
    if (!acquireSingleInstance(instance, dialogs))
        return 0;

    auto sleeper = platform::makeSystemSleeper();
    auto clock = platform::makeSystemClock();
    auto processes = platform::makeSystemProcessList();
    auto shell = platform::makeSystemShell();
    auto launcher = platform::makeSystemLauncher();
    Services services{dialogs,   control,    *sleeper,
                      *clock,    *processes, *shell,
                      *launcher, executable, platform::uniDanfeExecutablePath()};

    TfrmPrincipal frmPrincipal(services);
    frmPrincipal.errorLogger = [&](const std::exception& e) { handler.pc_RegistrarErro(&frmPrincipal, e); };
    MainWindow window(frmPrincipal);

    // A logout, a shutdown or `kill`: as "Sair" (after the cycle's file in hand).
    platform::TerminationSignals termination([&](int) { frmPrincipal.Exit1Click(); });
    // The display gone: the event loop cannot go on, so the end comes at once.
    displayLost = [&] {
        frmPrincipal.endNow();
        instance.release();
        std::exit(0);
    };
    QApplication::setWindowIcon(MainWindow::programIcon());

    try {
        frmPrincipal.FormCreate();
    } catch (const StartupAborted&) {
        return 1;
    } catch (const std::exception& e) {
        // Any other error of the start is the global handler's: logged, and the monitor
        // stays in the tray ("Reiniciar" starts its cycle again).
        handler.pc_TratarException(&frmPrincipal, e);
    }
    if (control.quitRequested())
        return 0;

    // The pending NF-e warnings come first a minute after start, then every hour after
    // their window is closed; the startup sequence itself leaves that timer off, and a
    // cycle that failed while the success message was open stopped it for good.
    if (frmPrincipal.started() && frmPrincipal.Timer1.isActive())
        frmPrincipal.timerMsg.start();
    window.setTrayIconVisible(true);
    const int status = app.exec();
    displayLost = nullptr;
    return status;
}
