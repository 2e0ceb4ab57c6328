/*
 * Builds the notice dialog and shows it through Pc_MostraAviso. That call records the window in a
 * guarded global pointer, sizes it by whether an acknowledgement is wanted, paints it at once, and
 * may close it after a blocking pause. OK stays disabled until the box is ticked. Closing deletes
 * the dialog, which clears the pointer.
 */
#include "ui/UnMensagemConfirmarGenerica.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TfrmMensagemConfirmarGenerica> frmMensagemConfirmarGenerica;

TfrmMensagemConfirmarGenerica::TfrmMensagemConfirmarGenerica(QWidget* parent)
    // No buttons in the title bar: the acknowledged "OK" is the way out.
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmMensagemConfirmarGenerica");
    // Each close deletes the dialog, so every notice needs a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Aviso do Sistema"));

    lblMensagem = new QLabel(QString::fromUtf8("Mensagem Genérica"));
    lblMensagem->setObjectName("lblMensagem");
    lblMensagem->setTextFormat(Qt::PlainText);
    lblMensagem->setWordWrap(true);
    lblMensagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // 517 pixels fits the 540-pixel window less its 11-pixel side margins (540 - 22 = 518).
    lblMensagem->setFixedSize(517, 72);

    ckbConcordo = new QCheckBox(QString::fromUtf8("Estou ciente destas informações."));
    ckbConcordo->setObjectName("ckbConcordo");
    connect(ckbConcordo, &QCheckBox::toggled, this, [this] { ckbConcordoClick(); });

    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(40);
    btnOk = new QPushButton("OK");
    btnOk->setObjectName("btnOk");
    // Enabled only by ckbConcordoClick, when the box is ticked.
    btnOk->setEnabled(false);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    auto* panel = new QHBoxLayout(Panel1);
    panel->addStretch();
    panel->addWidget(btnOk);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(11, 4, 11, 0);
    v->addWidget(lblMensagem);
    v->addWidget(ckbConcordo);
    v->addStretch();
    v->addWidget(Panel1);
}

void TfrmMensagemConfirmarGenerica::ckbConcordoClick()
{
    btnOk->setEnabled(ckbConcordo->isChecked());
}

void TfrmMensagemConfirmarGenerica::btnOkClick()
{
    close();
}

TfrmMensagemConfirmarGenerica* Pc_MostraAviso(const std::string& Texto, bool ComConfirmacao,
                                              bool FecharAposEspera, platform::Sleeper& sleeper)
{
    // No parent, so the notice is a top-level window of its own.
    auto* frm = new TfrmMensagemConfirmarGenerica;
    frmMensagemConfirmarGenerica = frm;
    frm->show();

    frm->Panel1->setVisible(ComConfirmacao);
    frm->ckbConcordo->setVisible(ComConfirmacao);
    frm->btnOk->setVisible(ComConfirmacao);
    // Sizing comes after show(). The hidden confirmation widgets need the short 80-pixel height.
    frm->setFixedSize(540, ComConfirmacao ? 200 : 80);
    frm->repaint();

    frm->lblMensagem->setText(QString::fromStdString(Texto));
    frm->lblMensagem->repaint();
    // Lets the paints happen before the function returns or enters the blocking pause.
    QCoreApplication::processEvents();

    if (!FecharAposEspera)
        return frm;
    sleeper.sleepMs(5000);
    frm->close();
    // The window has been closed and queued for deletion, so no pointer to it is returned.
    return nullptr;
}
