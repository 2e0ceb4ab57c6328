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
    // need is made before the first fork.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const sigset_t set = terminationSet();

    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        if (::fork() == 0) {
            ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            ::execvp(argv[0], argv.data());
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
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
    impl_->fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (impl_->fd < 0)
        return;
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fd, QSocketNotifier::Read);
    Impl* impl = impl_.get();
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [impl] {
        signalfd_siginfo info;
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
