#include "platform/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

struct FolderWatch::Impl {
    int fd = -1;
    int wd = -1;
};

FolderWatch::FolderWatch(const std::string& folder) : impl_(std::make_unique<Impl>())
{
    impl_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl_->fd < 0)
        return;
    impl_->wd = ::inotify_add_watch(impl_->fd, folder.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR);
    if (impl_->wd < 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
    }
}

FolderWatch::~FolderWatch()
{
    if (impl_->fd >= 0)
        ::close(impl_->fd);
}

bool FolderWatch::valid() const
{
    return impl_->fd >= 0;
}

std::vector<FolderWatch::Change> FolderWatch::take(bool& overflowed)
{
    overflowed = !valid();
    std::vector<Change> changes;
    if (!valid())
        return changes;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(impl_->fd, buffer, sizeof buffer);
        if (n <= 0)
            break;  // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                overflowed = true;
                continue;
            }
            if (ev->len == 0)
                continue;
            changes.push_back({std::string(ev->name), (ev->mask & (IN_CREATE | IN_MOVED_TO)) != 0});
        }
    }
    return changes;
}

}  // namespace platform
