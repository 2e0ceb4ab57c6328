#pragma once
// What tests put in place of the human, the clock and the outside world. Nothing else
// is replaced: the database and the folders are real.
#include "cycle/UnPrincipal.h"

#include <QCoreApplication>
#include <QDateTime>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ShownMessage {
    std::string text, title;
    MsgIcon icon;
    MsgButtons buttons;
};

// Records every message box; answers Yes/No questions from a script (No when it runs out).
// onShow runs while the box is "open", as a modal box runs the event loop.
class ScriptedDialogs : public Dialogs {
public:
    MsgResult messageBox(const std::string& text, const std::string& title, MsgIcon icon,
                         MsgButtons buttons) override
    {
        shown.push_back({text, title, icon, buttons});
        if (onShow)
            onShow(shown.back());
        if (buttons == MsgButtons::Ok)
            return MsgResult::Ok;
        if (answers.empty())
            return MsgResult::No;
        const MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    bool anyContains(const std::string& part) const
    {
        for (const auto& m : shown)
            if (m.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<ShownMessage> shown;
    std::deque<MsgResult> answers;
    std::function<void(const ShownMessage&)> onShow;
};

class RecordingAppControl : public AppControl {
public:
    void requestQuit() override { ++quitRequests; }
    bool quitRequested() const override { return quitRequests > 0; }
    void processEvents() override
    {
        ++eventPumps;
        if (onProcessEvents)
            onProcessEvents();
        QCoreApplication::processEvents();
    }
    int quitRequests = 0;
    int eventPumps = 0;
    std::function<void()> onProcessEvents;
};

class RecordingSleeper : public platform::Sleeper {
public:
    void sleepMs(int ms) override
    {
        pauses.push_back(ms);
        if (onSleep)
            onSleep(ms);
    }
    std::vector<int> pauses;
    std::function<void(int)> onSleep;
};

class FixedClock : public platform::Clock {
public:
    QDateTime now() const override
    {
        if (onNow)
            onNow();  // a test looks at the world at the moment the time is taken
        return when;
    }
    QDateTime when = QDateTime(QDate(2026, 12, 12), QTime(9, 30, 15));
    std::function<void()> onNow;
};

class FakeProcessList : public platform::ProcessList {
public:
    std::vector<std::string> executables() const override { return running; }
    std::vector<std::string> running = {"C:\\tavlin\\tavlinEmpresa.exe"};
};

class RecordingShell : public platform::Shell {
public:
    void execute(const std::string& verb, const std::string& target, int showCmd) override
    {
        calls.push_back({verb, target, showCmd});
    }
    struct Call {
        std::string verb, target;
        int showCmd;
    };
    std::vector<Call> calls;
};

// Records the programs started and the process exits asked for; a start succeeds unless
// startSucceeds is false.
class RecordingLauncher : public platform::ProgramLauncher {
public:
    bool open(const std::string& program, const std::string& arguments) override
    {
        starts.push_back({program, arguments});
        return startSucceeds;
    }
    void exitProcess(int code) override { exits.push_back(code); }
    struct Start {
        std::string program, arguments;
    };
    std::vector<Start> starts;
    std::vector<int> exits;
    bool startSucceeds = true;
};

class RecordingView : public MainView {
public:
    void setLabelText(std::string_view label, const std::string& text) override
    {
        labels[std::string(label)] = text;
        history.emplace_back(label, text);
        ++labelWrites;
    }
    void showMainWindow() override { visible = true; }
    void hideMainWindow() override { visible = false; }
    void setTrayIconVisible(bool v) override { trayVisible = v; }
    std::string label(const std::string& name) const
    {
        auto it = labels.find(name);
        return it == labels.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> labels;
    std::vector<std::pair<std::string, std::string>> history;  // every write, in order
    int labelWrites = 0;
    bool visible = false;
    bool trayVisible = false;
};

// All of the above, bundled into the Services a TfrmPrincipal takes.
struct FakeWorld {
    ScriptedDialogs dialogs;
    RecordingAppControl app;
    RecordingSleeper sleeper;
    FixedClock clock;
    FakeProcessList processes;
    RecordingShell shell;
    RecordingLauncher launcher;
    Services services(const std::string& executablePath, const std::string& uniDanfePath)
    {
        return Services{dialogs, app,      sleeper,        clock,       processes,
                        shell,   launcher, executablePath, uniDanfePath};
    }
};
