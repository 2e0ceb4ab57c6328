#pragma once
// How many calls the platform layer has made to the file system, by kind: the benchmark and
// the idle-cycle test read them. On a network share every one of them is a round trip.
// Relaxed atomics: a count, never a synchronisation point.
#include <atomic>
#include <cstdint>

namespace platform {

struct FileSystemCallCounts {
    std::uint64_t listings = 0;     // a folder read entry by entry
    std::uint64_t stats = 0;        // a question about one path (exists, size, time, type)
    std::uint64_t opens = 0;        // a file opened (read, copied, written)
    std::uint64_t renames = 0;      // a move
    std::uint64_t creates = 0;      // a folder made
    std::uint64_t deletes = 0;      // a file removed
    std::uint64_t watchSetups = 0;  // a folder watch begun
    // A look at a watch's queue: no file-system call (the kernel's queue of this process),
    // counted apart.
    std::uint64_t watchReads = 0;

    // Every call that reaches the file system (watch reads excluded).
    std::uint64_t total() const
    {
        return listings + stats + opens + renames + creates + deletes + watchSetups;
    }
    FileSystemCallCounts operator-(const FileSystemCallCounts& o) const
    {
        return {listings - o.listings,       stats - o.stats,          opens - o.opens,
                renames - o.renames,         creates - o.creates,      deletes - o.deletes,
                watchSetups - o.watchSetups, watchReads - o.watchReads};
    }
};

class FileSystemCalls {
public:
    enum Kind { Listing, Stat, Open, Rename, Create, Delete, WatchSetup, WatchRead, KindCount };
    static void count(Kind kind, std::uint64_t n = 1)
    {
        counters_[kind].fetch_add(n, std::memory_order_relaxed);
    }
    static FileSystemCallCounts snapshot()
    {
        const auto at = [](Kind k) { return counters_[k].load(std::memory_order_relaxed); };
        return {at(Listing), at(Stat),   at(Open),       at(Rename),
                at(Create),  at(Delete), at(WatchSetup), at(WatchRead)};
    }

private:
    static inline std::atomic<std::uint64_t> counters_[KindCount] = {};
};

}  // namespace platform
