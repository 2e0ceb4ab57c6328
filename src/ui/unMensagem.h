#pragma once
// The pending NF-e warnings window: three counts of NF-e work SEFAZ has not settled.
#include "cycle/UnPrincipal.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The maker's help page about these pending items, opened by the window's link.
inline constexpr const char* kPendenciasHelpUrl = "https://www.tavlin.com.br/pendencias-nfe";

class TfrmMessagens : public QDialog {
    Q_OBJECT
public:
    TfrmMessagens(TfrmPrincipal& frmPrincipal, const PendingCounts& counts, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* lblDocumentoEmitidos = nullptr;
    QLabel* lblDocumentoInutlizado = nullptr;
    QLabel* lblDocumentoExcluidos = nullptr;
    QLabel* lblBlog = nullptr;
    QPushButton* btOk = nullptr;

    void lblBlogClick();
    void btOkClick();

    // However the window goes ("OK", the title bar's close box, Escape), the main window's
    // warnings timer starts again, keeping its one-hour interval.
    void done(int result) override;

private:
    void FormShow(const PendingCounts& counts);

    TfrmPrincipal& frmPrincipal_;
};

// The open warnings window, if any; cleared when it is released.
extern QPointer<TfrmMessagens> frmMessagens;
