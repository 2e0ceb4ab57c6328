/*
 * Builds the main window and its tray icon and forwards every button and tray action to the
 * wrapped TfrmPrincipal. The window registers itself as that form's view for as long as it exists.
 * Each label is stored in labels_ under its name, partly taken from the form's counter table, and
 * setLabelText finds labels there by name. Show, activation and close events are passed on to the
 * form, which decides what follows.
 */
#include "ui/MainWindow.h"

#include "ui/ProgramIcon.h"
#include "ui/UnMensagemConfirmarGenerica.h"
#include "ui/unEmpresas.h"
#include "ui/unMensagem.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
}  // namespace

MainWindow::MainWindow(TfrmPrincipal& form)
    // A title bar without system menu, minimise, maximise or close box: the window is left
    // through its own buttons or the tray menu only.
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      form_(form)
{
    setObjectName("frmPrincipal");
    setWindowTitle(u(kMainWindowCaption));
    setWindowIcon(programIcon());
    // A fixed size, together with the fixed-size hint, keeps the layout from being resized.
    setFixedSize(540, 361);

    pages_ = new QTabWidget(this);
    pages_->addTab(buildControlPage(), u("Controle"));
    pages_->addTab(buildHelpPage(), u("Ajuda"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pages_);

    tray_ = new QSystemTrayIcon(programIcon(), this);
    tray_->setToolTip(u(kMainWindowCaption));
    trayMenu_ = new QMenu(this);
    QAction* open = trayMenu_->addAction(u("&Abrir Monitor DANFE"));
    open->setObjectName("ShowWindow1");
    trayMenu_->addSeparator();
    QAction* exit = trayMenu_->addAction(u("&Sair"));
    exit->setObjectName("Exit1");
    tray_->setContextMenu(trayMenu_);
    connect(open, &QAction::triggered, this, [this] { form_.ShowWindow1Click(); });
    connect(exit, &QAction::triggered, this, [this] { form_.Exit1Click(); });

    // The form reaches the widgets only through this pointer. The destructor clears it so that the
    // form never calls into a destroyed window.
    form_.setView(this);
}

MainWindow::~MainWindow()
{
    form_.setView(nullptr);
}

QWidget* MainWindow::buildControlPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);

    auto* version = new QLabel(u("VERSÃO:"));
    version->setAlignment(Qt::AlignCenter);
    // labels_ is the name lookup used by setLabelText; a name missing from it is ignored there.
    labels_.insert("lblVersao", version);
    v->addWidget(version);

    QFont valueFont = font();
    // Values are shown bold and 25% larger than the window font; for example, 10 pt becomes 12.5
    // pt.
    valueFont.setPointSizeF(valueFont.pointSizeF() * 1.25);
    valueFont.setBold(true);

    auto* panels = new QHBoxLayout;
    QGroupBox* boxes[2] = {new QGroupBox(u("Arquivos Processados com Sucesso")),
                           new QGroupBox(u("Arquivos com Problemas"))};
    QFormLayout* forms[2] = {new QFormLayout(boxes[0]), new QFormLayout(boxes[1])};
    const auto& table = TfrmPrincipal::counterLabels();
    for (std::size_t i = 0; i < table.size(); ++i) {
        auto* value = new QLabel("0");
        value->setObjectName(table[i].label);
        value->setFont(valueFont);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        labels_.insert(table[i].label, value);
        // The first eight entries of the counter table go into the success box and the rest into
        // the problems box. The table's order sets the row order.
        forms[i < 8 ? 0 : 1]->addRow(u(table[i].caption), value);
    }
    for (auto* f : forms)
        f->setVerticalSpacing(1);
    panels->addWidget(boxes[0]);
    panels->addWidget(boxes[1]);
    v->addLayout(panels);

    auto* reading = new QFormLayout;
    for (const char* name : {"lblNomeArquivo", "lblPasta"}) {
        auto* l = new QLabel;
        l->setObjectName(name);
        // Plain text makes file and folder names that contain markup characters show literally.
        l->setTextFormat(Qt::PlainText);
        labels_.insert(name, l);
    }
    reading->addRow(u("Lendo Arquivo:"), labels_.value("lblNomeArquivo"));
    reading->addRow(u("Na Pasta:"), labels_.value("lblPasta"));
    v->addLayout(reading);

    auto* buttons = new QHBoxLayout;
    auto* openFolder = new QPushButton(u("Abrir pasta NFe"));
    openFolder->setObjectName("BitBtn4");
    auto* restart = new QPushButton(u("Reiniciar"));
    restart->setObjectName("BitBtn3");
    auto* minimise = new QPushButton(u("Minimizar"));
    minimise->setObjectName("BitBtn1");
    buttons->addWidget(openFolder);
    buttons->addWidget(restart);
    buttons->addWidget(minimise);
    v->addLayout(buttons);
    connect(openFolder, &QPushButton::clicked, this, [this] { form_.BitBtn4Click(); });
    connect(restart, &QPushButton::clicked, this, [this] { form_.BitBtn3Click(); });
    connect(minimise, &QPushButton::clicked, this, [this] { form_.BitBtn1Click(); });
    return page;
}

QWidget* MainWindow::buildHelpPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* status = new QPushButton(u("Verificar a situação dos serviços da NFe"));
    status->setObjectName("btnSituacaoServico");
    connect(status, &QPushButton::clicked, this, [this] { form_.btnSituacaoServicoClick(); });
    v->addWidget(status);
    v->addStretch();
    return page;
}

QIcon MainWindow::programIcon()
{
    return QIcon(QPixmap::fromImage(programIconImage(64)));
}

void MainWindow::setLabelText(std::string_view label, const std::string& text)
{
    // An unknown name yields null and the call does nothing. repaint paints at once, so the text
    // appears even while a long step keeps the event loop busy.
    if (QLabel* l = labels_.value(QString::fromUtf8(label.data(), static_cast<int>(label.size())))) {
        l->setText(QString::fromStdString(text));
        l->repaint();
    }
}

void MainWindow::showMainWindow()
{
    show();
    raise();
    activateWindow();
}

void MainWindow::hideMainWindow()
{
    hide();
}

void MainWindow::setTrayIconVisible(bool visible)
{
    tray_->setVisible(visible);
}

void MainWindow::selectControlPage()
{
    pages_->setCurrentIndex(0);
}

void MainWindow::showCompanyPicker()
{
    // The dialog is parented to this window and kept in frmEmpresas. exec blocks until the dialog
    // closes.
    frmEmpresas = new TfrmEmpresas(form_, this);
    frmEmpresas->exec();
}

void MainWindow::showPendingWarnings(const PendingCounts& counts)
{
    // While this window is hidden, the dialog gets no parent and is shown as a top-level window of
    // its own.
    frmMessagens = new TfrmMessagens(form_, counts, isVisible() ? this : nullptr);
    frmMessagens->exec();
}

void MainWindow::showNotice(const std::string& text, bool withConfirmation, bool closeAfterWait)
{
    Pc_MostraAviso(text, withConfirmation, closeAfterWait, form_.services().sleeper);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The base handler runs first. The form's FormShow then runs on every show, including one from
    // the tray menu.
    form_.FormShow();
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // ActivationChange fires when focus is gained and when it is lost; only gaining it calls
    // FormActivate.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        form_.FormActivate();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window has no close box; a close from the window manager (Alt+F4) ends the
    // program as "Sair" does, rather than leaving it running with neither window nor icon.
    event->ignore();
    // The close event has already been ignored, so the window is not closed by Qt. Ending the
    // program is left to the form's Close.
    form_.Close();
}
