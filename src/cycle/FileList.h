#pragma once
// FileListBox1: the names (no folders) of one folder's files that match a mask, sorted by
// name without regard to case, as the processing cycle walks them. Each kind's file is
// followed by a re-read, so files that arrive meanwhile are seen in the same run.
//
// A re-read of the same folder and mask applies what changed since the last one (a folder
// watch) instead of listing thousands of files again after every file handled, where the
// watch sees every change (a local disk); on a network share, and whenever the watch has
// gone stale (the folder deleted and made again), the folder is listed again.
//
// Each folder's names (every name, whatever the mask) are kept between masks and cycles,
// with the watch that keeps them current: a new mask over an unchanged folder costs no
// listing, and an idle company's Retorno costs none at all. Sizes are taken afresh for the
// names of each new mask, as a listing would.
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
#include <vector>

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

    // Whether the folder's current names hold this exact name (a regular file, not hidden).
    bool folderHolds(const std::string& folder, const std::string& name);

private:
    // Every listed name of one folder, kept current by its watch.
    struct FolderNames {
        std::unique_ptr<platform::FolderWatch> watch;
        std::set<std::string, platform::FileNameLess> names;
        bool listed = false;
    };
    // Brings the folder's names up to date; the changes since the last look, or nothing
    // when the folder was listed again (the caller then takes the whole folder).
    std::optional<std::vector<platform::FolderWatch::Change>> refresh(FolderNames& folder,
                                                                      const std::string& path);
    void fullListing(FolderNames& folder, const std::string& path);

    std::string mask_;
    std::string folder_;
    void insert(const std::string& name);

    // Each listed name with its size at the listing.
    std::map<std::string, std::optional<std::uintmax_t>, platform::FileNameLess> names_;
    std::set<std::string> skipped_;
    std::optional<std::string> selected_;
    std::map<std::string, FolderNames> folders_;
    // The mask/folder names_ was taken for.
    std::string listedMask_, listedFolder_;
    bool listed_ = false;
};
