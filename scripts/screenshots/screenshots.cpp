// Photographs the monitor's windows for the README: the main window (both pages), the
// pending warnings window, the company picker and the notice window, plus the tray.
//
//   monitor_screenshots <installation folder> <output folder>
//
// The installation is laid out as on a workstation (Monitor/ with the local INI, Dados/
// with the server INI and the database, NFe/ with the company folders). The real startup
// sequence runs over it; its message boxes are only printed. Under Xvfb there is no window
// manager, so each picture gets a plain title bar drawn here with the window's own title
// and icon; what is inside the frame is the window as the X server shows it.
#include "cycle/UnPrincipal.h"
#include "ui/MainWindow.h"
#include "ui/UnMensagemConfirmarGenerica.h"
#include "ui/unEmpresas.h"
#include "ui/unMensagem.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <iostream>

namespace {

class PrintedDialogs : public Dialogs {
public:
    MsgResult messageBox(const std::string& text, const std::string& title, MsgIcon,
                         MsgButtons buttons) override
    {
        std::cerr << "screenshots: [" << title << "] " << text << "\n";
        return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::No;
    }
};

class NoShell : public platform::Shell {
public:
    void execute(const std::string&, const std::string&, int) override {}
};

class NoSleep : public platform::Sleeper {
public:
    void sleepMs(int) override {}
};

void settle(int ms = 700)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window as the X server shows it, under a drawn title bar.
QImage framed(QWidget* window)
{
    const QImage inside = window->screen()->grabWindow(window->winId()).toImage();
    const int bar = 26, border = 1;
    QImage image(inside.width() + 2 * border, inside.height() + bar + border, QImage::Format_RGB32);
    image.fill(QColor(0x3c, 0x55, 0x7a));
    QPainter p(&image);
    p.drawImage(border, bar, inside);
    const QIcon icon = window->windowIcon().isNull() ? MainWindow::programIcon() : window->windowIcon();
    p.drawPixmap(6, 5, icon.pixmap(16, 16));
    QFont font = window->font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(28, 0, image.width() - 34, bar), Qt::AlignVCenter | Qt::AlignLeft,
               window->windowTitle());
    return image;
}

bool save(const QImage& image, const QString& folder, const char* name)
{
    const QString path = QDir(folder).filePath(name);
    const bool ok = image.save(path, "PNG");
    std::cerr << "screenshots: " << (ok ? "wrote " : "could not write ") << path.toStdString() << "\n";
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 3) {
        std::cerr << "usage: monitor_screenshots <installation folder> <output folder>\n";
        return 2;
    }
    const std::string installation = argv[1];
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);

    PrintedDialogs dialogs;
    QtAppControl control;
    NoSleep sleeper;
    auto clock = platform::makeSystemClock();
    auto processes = platform::makeSystemProcessList();
    NoShell shell;
    Services services{dialogs,
                      control,
                      sleeper,
                      *clock,
                      *processes,
                      shell,
                      installation + "/Monitor/tavlinMonitorDanfe",
                      installation + "/unidanfe.exe"};

    TfrmPrincipal frm(services);
    MainWindow window(frm);
    QApplication::setWindowIcon(MainWindow::programIcon());
    try {
        frm.FormCreate();
    } catch (const std::exception& e) {
        std::cerr << "screenshots: the monitor did not start: " << e.what() << "\n";
        return 1;
    }
    // Pictures, not processing.
    frm.Timer1.stop();
    frm.TimerContigencia.stop();
    bool ok = true;

    // The tray with the monitor's icon, window hidden (the top right corner of the screen,
    // where trayer sits).
    settle(1500);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect corner(screen.width() - 200, 0, 200, 40);
        ok &= save(screen.copy(corner).scaled(400, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation), out,
                   "tray.png");
    } else {
        std::cerr << "screenshots: no system tray on this display (is trayer running?)\n";
    }

    // A morning's work on the counters, and a file being read.
    frm.iLotesProcessados = 1234;
    frm.iPedidosGerados = 1230;
    frm.iConfirmacaoRecebida = 57;
    frm.iNFeAutorizada = 1187;
    frm.iInutilizacaoHomologada = 3;
    frm.iNFeCancelada = 12;
    frm.iConsultasNFe = 41;
    frm.iCartaCorrecao = 6;
    frm.iSolicitacaoInconsistente = 2;
    frm.iNFeErro = 4;
    frm.iConsultasNFeErro = 1;
    frm.refreshAllCounterLabels();
    frm.Pc_MostraArquivoLido("35261211222333000181550010000012011123456780-pro-rec.xml",
                             installation + "/NFe/11222333000181/Retorno/");

    frm.ShowWindow1Click();
    window.move(40, 60);
    settle();
    ok &= save(framed(&window), out, "main-window.png");
    window.pages()->setCurrentIndex(1);
    settle();
    ok &= save(framed(&window), out, "main-window-ajuda.png");
    window.pages()->setCurrentIndex(0);

    auto* warnings = new TfrmMessagens(frm, frm.pendingCounts(), &window);
    warnings->move(80, 120);
    warnings->show();
    settle();
    ok &= save(framed(warnings), out, "warnings.png");
    warnings->hide();
    delete warnings;

    auto* picker = new TfrmEmpresas(frm, &window);
    picker->move(80, 120);
    picker->show();
    settle();
    ok &= save(framed(picker), out, "company-picker.png");
    picker->hide();
    delete picker;

    TfrmMensagemConfirmarGenerica* notice =
        Pc_MostraAviso("AVISO: Existe uma nova versão do aplicativo tavlinMonitorDanfe. A atualização será "
                       "feita automaticamente. Aguarde...",
                       true, false, sleeper);
    notice->move(80, 120);
    settle();
    ok &= save(framed(notice), out, "notice.png");
    notice->hide();
    delete notice;

    return ok ? 0 : 1;
}
