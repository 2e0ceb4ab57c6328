#pragma once
// The company picker: opens the UniNFe folder of one emitting company in the file browser.
#include "cycle/UnPrincipal.h"

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

class TfrmEmpresas : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEmpresas(TfrmPrincipal& frmPrincipal, QWidget* parent = nullptr);

    QTableWidget* DBGrid1 = nullptr;
    QPushButton* btCancelar = nullptr;
    QPushButton* btSelecionar = nullptr;

    void btSelecionarClick();  // "Confirmar": the picker stays open
    void DBGrid1DblClick();
    void btCancelarClick();

    // The companies listed, in the grid's order.
    const std::vector<EmittingCompany>& companies() const { return companies_; }

private:
    void FormCreate();

    TfrmPrincipal& frmPrincipal_;
    std::vector<EmittingCompany> companies_;
};

// The open picker, if any; cleared when it is released.
extern QPointer<TfrmEmpresas> frmEmpresas;
