// Program entry: one monitor per desktop, the error handler, the main window (whose
// creation is the startup sequence), the tray icon, the event loop.
#include "cycle/UnPrincipal.h"
#include "errors/UnTratarExceptionSistema.h"
#include "platform/Paths.h"
#include "startup/ProgramEntry.h"
#include "ui/MainWindow.h"
#include "ui/QtDialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    GuardedApplication<QApplication> app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kApplicationTitle));
    QApplication::setQuitOnLastWindowClosed(false);  // it lives in the tray

    QtDialogs dialogs;
    QtAppControl control;
    const std::string executable = platform::executablePath();
    TException handler(executable, &dialogs, &control);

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
    return app.exec();
}
