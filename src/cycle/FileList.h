#pragma once
// FileListBox1: the names (no folders) of one folder's files that match a mask, sorted by
// name without regard to case, as the processing cycle walks them. Each kind's file is
// followed by a re-read, so files that arrive meanwhile are seen in the same run.
//
// A re-read of the same folder and mask applies what changed since the last one (a folder
// watch) instead of listing thousands of files again after every file handled, where the
// watch sees every change (a local disk); on a network share, and whenever the watch has
// gone stale (the folder deleted and made again), the folder is listed again.
#include "platform/FileSystem.h"
#include "platform/FolderWatch.h"
#include "platform/Paths.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class FileList {
public:
    void setMask(std::string mask);
    void setDirectory(std::string folder);
    void clear();
    void update();  // lists the folder again with the current mask; clears the selection

    std::size_t count() const { return names_.size(); }
    bool contains(const std::string& name) const { return names_.count(name) != 0; }

    // Selects the first name not skipped in this run; false when there is none.
    bool selectFirst();
    // The same among the names wanted accepts; the others are neither taken nor skipped.
    bool selectFirst(const std::function<bool(const std::string&)>& wanted);
    // Selects the first name not in excluded; false when there is none.
    bool selectFirstExcept(const std::set<std::string>& excluded);
    // Folder + separator + selected name; empty when nothing is selected.
    std::string fileName() const;
    std::string selectedName() const { return selected_.value_or(std::string()); }

    // The size the file had when this list first saw it (a listing, or a re-read that saw
    // it arrive); nothing for a name not listed or a file gone before its size was taken.
    // A file whose size has changed since is still being written.
    std::optional<std::uintmax_t> listedSize(const std::string& name) const;

    // A file still listed after its turn is skipped for the rest of the run. Skips are
    // kept by full path: the same name in another company's folder is another file.
    void skipForRun(const std::string& name) { skipped_.insert(platform::joinPath(folder_, name)); }
    bool skipped(const std::string& name) const
    {
        return skipped_.count(platform::joinPath(folder_, name)) != 0;
    }
    void resetSkips() { skipped_.clear(); }

private:
    void fullListing();

    std::string mask_;
    std::string folder_;
    void insert(const std::string& name);

    // Each listed name with its size at the listing.
    std::map<std::string, std::optional<std::uintmax_t>, platform::FileNameLess> names_;
    std::set<std::string> skipped_;
    std::optional<std::string> selected_;
    // The watch and the mask/folder of the listing it keeps up to date.
    std::unique_ptr<platform::FolderWatch> watch_;
    std::string listedMask_, listedFolder_;
    bool listed_ = false;
};
