#pragma once
// Dialogs as Qt message boxes.
#include "interaction/Dialogs.h"

class QtDialogs : public Dialogs {
public:
    MsgResult messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                         MsgButtons buttons) override;
};

class QObject;
// true when o is a window of its own (QWidget::isWindow()): the form the error log names.
bool isWindowWidget(const QObject* o);
