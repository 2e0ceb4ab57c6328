#include "platform/FolderWatch.h"

#include "platform/FileSystemCalls.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

namespace {

// File systems whose changes all pass through this kernel, so that inotify reports every
// one. On a network share (CIFS/SMB, NFS) or a FUSE mount, what another host or the
// user-space driver writes is never reported: such folders are listed every time.
bool reportsEveryChange(const std::string& folder)
{
    FileSystemCalls::count(FileSystemCalls::Stat);
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0x794C7630UL:  // overlayfs
    case 0xF2F52010UL:  // f2fs
    case 0x3153464AUL:  // jfs
    case 0x52654973UL:  // reiserfs
    case 0x2FC12FC1UL:  // zfs
    case 0x4D44UL:      // vfat
    case 0x2011BAB0UL:  // exfat
    case 0x5346544EUL:  // ntfs3
        return true;
    default: return false;
    }
}

}  // namespace

bool FolderWatch::seesEveryChange(const std::string& folder)
{
    return reportsEveryChange(folder);
}

struct FolderWatch::Impl {
    int fd = -1;
    int wd = -1;
};

FolderWatch::FolderWatch(const std::string& folder) : impl_(std::make_unique<Impl>())
{
    if (!reportsEveryChange(folder))
        return;
    impl_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    FileSystemCalls::count(FileSystemCalls::WatchSetup);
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
    return impl_->fd >= 0 && impl_->wd >= 0;
}

std::vector<FolderWatch::Change> FolderWatch::take(bool& overflowed)
{
    overflowed = !valid();
    std::vector<Change> changes;
    if (!valid())
        return changes;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        FileSystemCalls::count(FileSystemCalls::WatchRead);
        const ssize_t n = ::read(impl_->fd, buffer, sizeof buffer);
        if (n <= 0)
            break;  // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ev->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                overflowed = true;
                // The folder gone, or moved away under its name: a folder made again
                // under that name is another one, which this watch never sees.
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                    impl_->wd = -1;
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
