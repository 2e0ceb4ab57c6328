#pragma once
// Dialogs as Qt message boxes.
#include "interaction/Dialogs.h"

class QtDialogs : public Dialogs {
public:
    MsgResult messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                         MsgButtons buttons) override;
};
