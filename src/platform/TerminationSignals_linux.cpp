/*
 * Linux termination signals follow three steps. They are blocked before any thread starts, read
 * through a signalfd on the event loop, and unblocked only inside programs started by
 * startDetachedProgram. Without that last step, a started program would inherit the blocked mask
 * and ignore logout or kill.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <string>
#include <vector>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>

namespace platform {

namespace {

sigset_t terminationSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void blockTerminationSignals()
{
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool startDetachedProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    // A double fork, as a detached start does; the program's own mask is set between the
    // forks (QProcess::startDetached passes the mask on as it is). Everything the children
    // need is made before the first fork. A pipe closed by the exec tells whether the
    // program really started: a failed exec writes its errno into it.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into words, so words must stay alive until the exec. Building both before fork
    // keeps memory allocation out of the children.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const sigset_t set = terminationSet();
    int report[2];
    // O_CLOEXEC makes a successful exec close the write end, and the parent's read then returns
    // end of file.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;

    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    // The first child starts a new session and exits at once, which leaves the grandchild
    // unrelated to the monitor. The parent reaps only this short-lived child.
    if (child == 0) {
        ::setsid();
        if (::fork() == 0) {
            ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            ::execvp(argv[0], argv.data());
            const int error = errno;
            // If execvp returns, it failed. The grandchild writes errno into the pipe, then exits
            // with 127.
            [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    // Only interrupted reads are retried. A read of 0 means the exec closed every write end
    // without data, so the start succeeded. A read of sizeof error means exec failed. For example,
    // execvp failing with ENOENT makes got equal sizeof(int), and the function returns false.
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return got == 0;
}

struct TerminationSignals::Impl {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(int)> onSignal;
};

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : impl_(std::make_unique<Impl>())
{
    impl_->onSignal = std::move(onSignal);
    const sigset_t set = terminationSet();
    // signalfd sees only signals that are already blocked, which is why blockTerminationSignals
    // must run first in main.
    impl_->fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (impl_->fd < 0)
        return;
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fd, QSocketNotifier::Read);
    Impl* impl = impl_.get();
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [impl] {
        signalfd_siginfo info;
        // Drains every queued signal on each activation. Each read returns one signalfd_siginfo.
        while (::read(impl->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            impl->onSignal(static_cast<int>(info.ssi_signo));
    });
}

TerminationSignals::~TerminationSignals()
{
    impl_->notifier.reset();
    if (impl_->fd >= 0)
        ::close(impl_->fd);
}

bool TerminationSignals::active() const
{
    return impl_->fd >= 0;
}

}  // namespace platform
