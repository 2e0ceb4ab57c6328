#pragma once
// The layer under errors, startup and the cycle: what the system says and asks, and the
// program's life. It includes nothing of the monitor.
// What the monitor says to the user and asks of them. The widgets implement it with
// message boxes; tests script the answers and record what was shown.
#include <string>

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // text and title are UTF-8. Modal: the event loop runs while the box is open.
    virtual MsgResult messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                                 MsgButtons buttons = MsgButtons::Ok) = 0;
};

// The program's life: ending it, and letting queued events run in the middle of work.
class AppControl {
public:
    virtual ~AppControl() = default;
    // The event loop stops at its next turn and the program exits; the caller runs on.
    virtual void requestQuit() = 0;
    virtual bool quitRequested() const = 0;
    virtual void processEvents() = 0;
};

// The Qt implementation: quit() queued on the application, processEvents() of Qt.
class QtAppControl : public AppControl {
public:
    void requestQuit() override;
    bool quitRequested() const override { return quitRequested_; }
    void processEvents() override;

private:
    bool quitRequested_ = false;
};
