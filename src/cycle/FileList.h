#pragma once
// FileListBox1: the names (no folders) of one folder's files that match a mask, sorted by
// name without regard to case, as the processing cycle walks them. Each kind re-reads the
// list after handling its file, so files that arrive meanwhile are seen in the same run.
#include <cstddef>
#include <set>
#include <string>
#include <vector>

class FileList {
public:
    void setMask(std::string mask) { mask_ = std::move(mask); }
    void setDirectory(std::string folder) { folder_ = std::move(folder); }
    const std::string& directory() const { return folder_; }
    void clear();
    void update();  // lists the folder again with the current mask; clears the selection

    bool contains(const std::string& name) const;
    std::size_t count() const { return names_.size(); }
    const std::string& item(std::size_t i) const { return names_[i]; }

    // Selects the first name not skipped in this run; false when there is none.
    bool selectFirst();
    void selectIndex(std::size_t i);
    // Folder + separator + selected name; empty when nothing is selected.
    std::string fileName() const;
    std::string selectedName() const;

    // A file still listed after its turn is skipped for the rest of the run.
    void skipForRun(const std::string& name) { skipped_.insert(name); }
    bool skipped(const std::string& name) const { return skipped_.count(name) != 0; }
    void resetSkips() { skipped_.clear(); }

private:
    std::string mask_;
    std::string folder_;
    std::vector<std::string> names_;
    std::set<std::string> skipped_;
    long selected_ = -1;
};
