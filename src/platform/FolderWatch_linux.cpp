#include "platform/FolderWatch.h"

#include "platform/FileSystemCalls.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <utility>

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

// One inotify instance for the whole process, one watch per folder in it: each user may
// have few instances (128 on most systems), and the folders are kept watched between runs,
// one per company. What the instance reports is handed to the watches of its folder.
struct FolderWatch::Impl {
    int wd = -1;
    bool overflowed = false;
    std::vector<Change> pending;

    static int sharedFd()
    {
        static const int fd = [] {
            FileSystemCalls::count(FileSystemCalls::WatchSetup);
            return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        }();
        return fd;
    }
    // The watches of each inotify watch descriptor (two watches of one folder share it).
    static std::map<int, std::vector<Impl*>>& byDescriptor()
    {
        static std::map<int, std::vector<Impl*>> watches;
        return watches;
    }

    // The folder gone, moved away under its name or no longer watched: a folder made again
    // under that name is another one, which this descriptor never sees.
    static void lose(int wd)
    {
        const auto it = byDescriptor().find(wd);
        if (it == byDescriptor().end())
            return;
        for (Impl* watch : it->second) {
            watch->overflowed = true;
            watch->wd = -1;
        }
        byDescriptor().erase(it);
        ::inotify_rm_watch(sharedFd(), wd);  // a moved folder is still watched: stop that
    }

    // Reads whatever the instance has queued and hands it out.
    static void drain()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            FileSystemCalls::count(FileSystemCalls::WatchRead);
            const ssize_t n = ::read(sharedFd(), buffer, sizeof buffer);
            if (n <= 0)
                break;  // EAGAIN: nothing more queued
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                if (ev->mask & IN_Q_OVERFLOW) {
                    // Which folder lost changes is unknown: every watch lists again.
                    for (auto& [wd, watches] : byDescriptor())
                        for (Impl* watch : watches)
                            watch->overflowed = true;
                    continue;
                }
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    lose(ev->wd);
                    continue;
                }
                const auto it = byDescriptor().find(ev->wd);
                if (ev->len == 0 || it == byDescriptor().end())
                    continue;
                const Change change{std::string(ev->name), (ev->mask & (IN_CREATE | IN_MOVED_TO)) != 0};
                for (Impl* watch : it->second)
                    watch->pending.push_back(change);
            }
        }
    }
};

FolderWatch::FolderWatch(const std::string& folder) : impl_(std::make_unique<Impl>())
{
    if (!reportsEveryChange(folder) || Impl::sharedFd() < 0)
        return;
    // Whatever is queued belongs to the watches that exist before this one.
    Impl::drain();
    FileSystemCalls::count(FileSystemCalls::WatchSetup);
    impl_->wd = ::inotify_add_watch(Impl::sharedFd(), folder.c_str(),
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR);
    if (impl_->wd >= 0)
        Impl::byDescriptor()[impl_->wd].push_back(impl_.get());
}

FolderWatch::~FolderWatch()
{
    if (impl_->wd < 0)
        return;
    auto& watches = Impl::byDescriptor()[impl_->wd];
    watches.erase(std::find(watches.begin(), watches.end(), impl_.get()));
    if (watches.empty()) {
        Impl::byDescriptor().erase(impl_->wd);
        ::inotify_rm_watch(Impl::sharedFd(), impl_->wd);
    }
}

bool FolderWatch::valid() const
{
    return impl_->wd >= 0;
}

std::vector<FolderWatch::Change> FolderWatch::take(bool& overflowed)
{
    if (impl_->wd >= 0)
        Impl::drain();
    overflowed = impl_->overflowed || impl_->wd < 0;
    impl_->overflowed = false;
    return std::exchange(impl_->pending, {});
}

}  // namespace platform
