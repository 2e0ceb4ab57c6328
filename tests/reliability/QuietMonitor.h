#pragma once
// The monitor's main window over an installation that outlives it, for programs that run
// the processing cycle many times over: the crash-consistency worker and the long run.
//
// Only the human and the clock are replaced, as in the tests; unlike the tests' recording
// stand-ins these keep nothing (a count at most), so that what the process holds after
// 10,000 cycles is the monitor's own. The error log is the real one, beside the executable.
#include "cycle/UnPrincipal.h"
#include "errors/UnTratarExceptionSistema.h"

#include <QCoreApplication>
#include <QDateTime>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quiet {

// A person at the desk: every notice acknowledged; asked whether to open an error file,
// they look at one in three.
class PersonAtDesk : public Dialogs {
public:
    MsgResult messageBox(const std::string&, const std::string&, MsgIcon, MsgButtons buttons) override
    {
        ++shown;
        if (buttons == MsgButtons::Ok)
            return MsgResult::Ok;
        return ++questions % 3 == 0 ? MsgResult::Yes : MsgResult::No;
    }
    long shown = 0;
    long questions = 0;
};

class EventPump : public AppControl {
public:
    void requestQuit() override { quit = true; }
    bool quitRequested() const override { return quit; }
    void processEvents() override { QCoreApplication::processEvents(); }
    bool quit = false;
};

// The kinds' pauses (5 s, 3 s, 35 s in all while a receipt is awaited) scaled down: zero
// costs nothing; the long run shortens them enough for UniNFe's stand-in to keep pace.
class ScaledSleeper : public platform::Sleeper {
public:
    explicit ScaledSleeper(int divisor = 0) : divisor_(divisor) {}
    void sleepMs(int ms) override
    {
        ++pauses;
        if (divisor_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms / divisor_));
    }
    long pauses = 0;

private:
    int divisor_;
};

// A fixed local time: the log lines the monitor writes are then known to the byte.
class FixedClock : public platform::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 12), QTime(9, 30, 15)); }
};

// The ERP runs: the monitor goes on after each cycle.
class ErpRunning : public platform::ProcessList {
public:
    std::vector<std::string> executables() const override { return {"C:\\tavlin\\tavlinEmpresa.exe"}; }
};

class NoShell : public platform::Shell {
public:
    void execute(const std::string&, const std::string&, int) override { ++opened; }
    long opened = 0;
};

class NoLauncher : public platform::ProgramLauncher {
public:
    bool open(const std::string&, const std::string&) override { return false; }
    void exitProcess(int) override {}
};

class NoWindow : public MainView {
public:
    void setLabelText(std::string_view, const std::string&) override {}
    void showMainWindow() override {}
    void hideMainWindow() override {}
    void setTrayIconVisible(bool) override {}
};

// The main window connected to the database, errors going to the log beside the
// executable, ready for Timer1Timer. The startup sequence is not run: its cleanup of
// Retorno would delete what the cycle has still to drain.
struct Monitor {
    Monitor(const std::string& executablePath, const std::string& connectionString, int pauseDivisor = 0)
        : sleeper(pauseDivisor), services{dialogs,
                                          app,
                                          sleeper,
                                          clock,
                                          processes,
                                          shell,
                                          launcher,
                                          executablePath,
                                          executablePath + ".unidanfe"},
          errorLog(executablePath, &dialogs, &app), frm(services)
    {
        frm.setView(&view);
        frm.errorLogger = [this](const std::exception& e) { errorLog.pc_RegistrarErro(&frm, e); };
        frm.IBD_Banco.setConnectionString(connectionString);
        frm.IBD_Banco.open();
    }

    PersonAtDesk dialogs;
    EventPump app;
    ScaledSleeper sleeper;
    FixedClock clock;
    ErpRunning processes;
    NoShell shell;
    NoLauncher launcher;
    Services services;
    TException errorLog;
    NoWindow view;
    TfrmPrincipal frm;
};

}  // namespace quiet
