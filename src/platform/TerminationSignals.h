#pragma once
// The ways the system asks a program to end: SIGTERM (shutdown, `kill`), SIGINT (Ctrl+C)
// and SIGHUP (the desktop session or terminal gone). The monitor ends on them as on "Sair":
// after the file in hand, committed, connection closed, single-instance guard freed.
//
// The Firebird client installs handlers of its own for SIGINT and SIGTERM, which shut its
// attachments down and leave the process running without a database. So the signals are
// blocked in every thread (blockTerminationSignals, first thing in main, before any thread
// exists: threads started later, the client's included, inherit the mask) and read on the
// event loop instead, where no handler of a library can take them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread and every thread it starts
// afterwards. Nothing on a platform without these signals.
void blockTerminationSignals();

// Starts program detached from the monitor, with the termination signals unblocked in it:
// a blocked mask is inherited across fork and exec, and a program started with it could not
// be ended by a logout or `kill`. Every program the monitor starts goes through here (the
// shell's "open", the updater). false when it could not be started.
bool startDetachedProgram(const std::string& program, const std::vector<std::string>& arguments);

// Calls onSignal(signal number) on the event loop of the thread that created it for each
// termination signal received (pending ones included). Needs a QCoreApplication.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool active() const;  // false when the platform cannot deliver them

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
