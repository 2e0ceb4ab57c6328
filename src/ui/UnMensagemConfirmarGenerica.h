#pragma once
// The notice window: a short text from the program, alone or with an acknowledgement box.
#include "platform/Sleeper.h"

#include <QDialog>
#include <QPointer>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

class TfrmMensagemConfirmarGenerica : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMensagemConfirmarGenerica(QWidget* parent = nullptr);

    QLabel* lblMensagem = nullptr;
    QCheckBox* ckbConcordo = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btnOk = nullptr;

    void ckbConcordoClick();  // "OK" only while the box is ticked
    void btnOkClick();
};

// The notice window shown by the last Pc_MostraAviso, while it is open.
extern QPointer<TfrmMensagemConfirmarGenerica> frmMensagemConfirmarGenerica;

// Shows the notice without making it modal and draws it at once (pending events run).
// ComConfirmacao: with the box and "OK", 540 by 200; without, the text alone, 540 by 80.
// FecharAposEspera: a 5000 ms pause in which nothing is handled, then the window closes;
// otherwise it stays until "OK". Returns the window while it is still open.
TfrmMensagemConfirmarGenerica* Pc_MostraAviso(const std::string& Texto, bool ComConfirmacao,
                                              bool FecharAposEspera, platform::Sleeper& sleeper);
