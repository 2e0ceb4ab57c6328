/*
 * Builds the company picker: a read-only table, one row per company, filled from the main form's
 * picker list. Confirm or a double-click passes the current row's CNPJ to the main form's
 * openCompanyFolder and leaves the picker open. Cancel closes it, and the dialog then deletes
 * itself, which clears frmEmpresas. Rows and companies_ share one order, so a row index selects
 * its company.
 */
#include "ui/unEmpresas.h"

#include "platform/Ansi.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QPointer<TfrmEmpresas> frmEmpresas;

namespace {
// Database text is in the system's code page; shown, it becomes Unicode.
QString shown(const std::string& ansi)
{
    // ansiToUtf8 turns the code-page bytes into UTF-8, which QString::fromStdString reads.
    return QString::fromStdString(platform::ansiToUtf8(ansi));
}
}  // namespace

TfrmEmpresas::TfrmEmpresas(TfrmPrincipal& frmPrincipal, QWidget* parent)
    // A fixed frame with the close box only.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      frmPrincipal_(frmPrincipal)
{
    setObjectName("frmEmpresas");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Empresas Emitentes de NF-e"));
    setFixedSize(510, 238);

    auto* caption = new QLabel(QString::fromUtf8("Selecione a empresa desejada"));

    DBGrid1 = new QTableWidget(0, 2);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({QString::fromUtf8("Empresa"), QString::fromUtf8("CNPJ")});
    // 327 + 121 = 448 pixels of columns inside the fixed 510-pixel frame.
    DBGrid1->setColumnWidth(0, 327);
    DBGrid1->setColumnWidth(1, 121);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->verticalHeader()->setMinimumWidth(14);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The clicked cell is ignored; the action goes by currentRow, like Confirm.
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { DBGrid1DblClick(); });

    btCancelar = new QPushButton("Cancelar");
    btCancelar->setObjectName("btCancelar");
    btSelecionar = new QPushButton("Confirmar");
    btSelecionar->setObjectName("btSelecionar");
    // Enter triggers Confirm.
    btSelecionar->setDefault(true);
    connect(btCancelar, &QPushButton::clicked, this, [this] { btCancelarClick(); });
    connect(btSelecionar, &QPushButton::clicked, this, [this] { btSelecionarClick(); });

    auto* v = new QVBoxLayout(this);
    v->addWidget(caption);
    v->addWidget(DBGrid1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btCancelar);
    buttons->addWidget(btSelecionar);
    v->addLayout(buttons);

    // Runs last, once the table exists.
    FormCreate();
}

void TfrmEmpresas::FormCreate()
{
    // A copy is kept so that row numbers still map to companies after the list is read.
    companies_ = frmPrincipal_.pickerCompanies();
    DBGrid1->setRowCount(static_cast<int>(companies_.size()));
    for (int row = 0; row < static_cast<int>(companies_.size()); ++row) {
        DBGrid1->setItem(row, 0, new QTableWidgetItem(shown(companies_[row].nome)));
        DBGrid1->setItem(row, 1, new QTableWidgetItem(shown(companies_[row].cnpj)));
    }
    // Preselects the first row so Confirm works without a click. An empty list leaves no current
    // row.
    if (!companies_.empty())
        DBGrid1->selectRow(0);
}

void TfrmEmpresas::btSelecionarClick()
{
    const int row = DBGrid1->currentRow();
    // currentRow is -1 with no current row. In that case an empty CNPJ is passed.
    const bool valid = row >= 0 && row < static_cast<int>(companies_.size());
    frmPrincipal_.openCompanyFolder(valid ? companies_[row].cnpj : std::string());
}

void TfrmEmpresas::DBGrid1DblClick()
{
    btSelecionarClick();
}

void TfrmEmpresas::btCancelarClick()
{
    close();
}
