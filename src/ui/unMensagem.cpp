/*
 * Builds the pending-warnings dialog: a bold heading, three wrapped plain-text lines, a
 * link-styled label and OK. The three texts come from TfrmPrincipal::pendingWarningTexts for the
 * counts given. The link calls the main form's ComandoExecutar with the help address. Every way
 * the dialog ends goes through done, which restarts the main form's timerMsg after the dialog has
 * closed.
 */
#include "ui/unMensagem.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TfrmMessagens> frmMessagens;

TfrmMessagens::TfrmMessagens(TfrmPrincipal& frmPrincipal, const PendingCounts& counts, QWidget* parent)
    : QDialog(parent), frmPrincipal_(frmPrincipal)
{
    setObjectName("frmMessagens");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Pendências de NF-e"));
    // Resized rather than fixed, so the user may resize it.
    resize(533, 181);

    Label1 = new QLabel(QString::fromUtf8("Atenção"));
    QFont heading = Label1->font();
    heading.setBold(true);
    // One and a half times the default size: 9 points becomes 13.5.
    heading.setPointSizeF(heading.pointSizeF() * 1.5);
    Label1->setFont(heading);

    // These texts are placeholders; FormShow replaces all three before the dialog is shown.
    lblDocumentoEmitidos =
        new QLabel(QString::fromUtf8("Existem NF-e emitidas e não autorizadas pela Receita Estadual."));
    lblDocumentoInutlizado = new QLabel(QString::fromUtf8(
        "Existem inutilizações de numeração de NF-e não autorizadas pela Receita Estadual"));
    lblDocumentoExcluidos = new QLabel(
        QString::fromUtf8("Existem xxx NF-e autorizadas/denegadas que foram excluídas da sua base de dados"));
    for (QLabel* l : {lblDocumentoEmitidos, lblDocumentoInutlizado, lblDocumentoExcluidos}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
    }

    // A link drawn as one (blue, underlined); the click goes through the shell like every
    // other "open" of the program.
    lblBlog = new QLabel(QString::fromUtf8("<a href=\"#\" style=\"color:#0000ff;\">Saiba como "
                                           "resolver estas pendências</a>"));
    // The href "#" is never used: any activation calls lblBlogClick.
    lblBlog->setTextFormat(Qt::RichText);
    lblBlog->setCursor(Qt::PointingHandCursor);
    lblBlog->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(lblBlog, &QLabel::linkActivated, this, [this] { lblBlogClick(); });

    btOk = new QPushButton("OK");
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });

    auto* v = new QVBoxLayout(this);
    v->addWidget(Label1);
    v->addWidget(lblDocumentoEmitidos);
    v->addWidget(lblDocumentoInutlizado);
    v->addWidget(lblDocumentoExcluidos);
    v->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblBlog);
    bottom->addStretch();
    bottom->addWidget(btOk);
    v->addLayout(bottom);

    FormShow(counts);
}

void TfrmMessagens::FormShow(const PendingCounts& counts)
{
    // Needs at least three texts, taken in the labels' order.
    const auto texts = TfrmPrincipal::pendingWarningTexts(counts);
    QLabel* lines[] = {lblDocumentoEmitidos, lblDocumentoInutlizado, lblDocumentoExcluidos};
    for (std::size_t i = 0; i < 3; ++i)
        lines[i]->setText(QString::fromStdString(texts[i]));
}

void TfrmMessagens::lblBlogClick()
{
    frmPrincipal_.ComandoExecutar("open", kPendenciasHelpUrl, 1);
}

void TfrmMessagens::btOkClick()
{
    // QDialog's close path rejects, so this also ends in done.
    close();
}

void TfrmMessagens::done(int result)
{
    // The base call ends the dialog first, and the timer starts after that.
    QDialog::done(result);
    frmPrincipal_.timerMsg.start();
}
