#pragma once
// What changed in one folder since the last look: names that arrived and names that left.
// The cycle re-reads its file list after every answer it handles; with a watch that costs
// the changes, not a new listing of a folder that may hold thousands of files.
#include <memory>
#include <string>
#include <vector>

namespace platform {

class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // false when the watch cannot be trusted with this folder: the platform cannot watch
    // it, its file system does not report every change (a network share), or the folder
    // went away since. The caller lists it again instead.
    bool valid() const;

    // true when a watch on folder's file system sees every change made to it.
    static bool seesEveryChange(const std::string& folder);

    struct Change {
        std::string name;
        bool arrived;  // created or moved in; otherwise deleted or moved out
    };
    // The changes since the last call, in the order they happened. overflowed is set when
    // changes were lost (the queue overflowed, the folder itself went away): list again.
    std::vector<Change> take(bool& overflowed);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
