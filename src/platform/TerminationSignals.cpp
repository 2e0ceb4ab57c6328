/*
 * On Linux, SIGTERM, SIGINT and SIGHUP are blocked early and read later from a signalfd watched by
 * a QSocketNotifier. Each one therefore reaches the stored callback on the event loop. On other
 * platforms every function is an empty stub and active reports false.
 */
#include "platform/TerminationSignals.h"

#ifdef __linux__
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef __linux__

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

struct TerminationSignals::Impl {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(int)> onSignal;
};

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal) : impl_(std::make_unique<Impl>())
{
    impl_->onSignal = std::move(onSignal);
    const sigset_t set = terminationSet();
    // A signalfd receives only signals that are blocked, so blockTerminationSignals must run
    // first. The non-blocking flag lets the read loop stop once the queue is empty.
    impl_->fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (impl_->fd < 0)
        return;
    impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fd, QSocketNotifier::Read);
    // The lambda keeps a raw Impl pointer. The destructor resets the notifier before closing fd,
    // so the lambda cannot run on a closed descriptor.
    Impl* impl = impl_.get();
    QObject::connect(impl->notifier.get(), &QSocketNotifier::activated, [impl] {
        signalfd_siginfo info;
        // Each read takes one queued signal. Looping until a short read drains every pending
        // signal within a single notifier activation.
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

#else

struct TerminationSignals::Impl {};
void blockTerminationSignals() {}
TerminationSignals::TerminationSignals(std::function<void(int)>) : impl_(std::make_unique<Impl>()) {}
TerminationSignals::~TerminationSignals() = default;
bool TerminationSignals::active() const
{
    return false;
}

#endif

}  // namespace platform
