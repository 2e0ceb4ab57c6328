#include "cycle/FileList.h"

#include "platform/Paths.h"

void FileList::setMask(std::string mask)
{
    mask_ = std::move(mask);
}

void FileList::setDirectory(std::string folder)
{
    folder_ = std::move(folder);
}

void FileList::clear()
{
    names_.clear();
    selected_.reset();
    listed_ = false;
}

void FileList::fullListing(FolderNames& folder, const std::string& path)
{
    // The watch starts before the listing: a change in between is applied twice, which
    // is harmless, rather than lost. Where the watch cannot be trusted (a network share)
    // the folder is listed at every look.
    if (!folder.watch || !folder.watch->valid())
        folder.watch = std::make_unique<platform::FolderWatch>(path);
    else {
        bool overflowed = false;
        folder.watch->take(overflowed);  // what the new listing already shows
    }
    folder.names.clear();
    for (auto& name : platform::listFiles(path, "*"))
        folder.names.insert(std::move(name));
    folder.listed = true;
}

std::optional<std::vector<platform::FolderWatch::Change>> FileList::refresh(FolderNames& folder,
                                                                            const std::string& path)
{
    if (!folder.listed || !folder.watch->valid()) {
        fullListing(folder, path);
        return std::nullopt;
    }
    bool overflowed = false;
    auto changes = folder.watch->take(overflowed);
    if (overflowed) {
        fullListing(folder, path);
        return std::nullopt;
    }
    // Only what is still there counts as arrived: a name created and removed again
    // between two looks is gone.
    for (auto& change : changes) {
        if (!change.arrived)
            folder.names.erase(change.name);
        else if (platform::isListedFile(path, change.name))
            folder.names.insert(change.name);
        else {
            folder.names.erase(change.name);
            change.arrived = false;
        }
    }
    return changes;
}

bool FileList::folderHolds(const std::string& folder, const std::string& name)
{
    FolderNames& names = folders_[folder];
    refresh(names, folder);
    return names.names.count(name) != 0;
}

void FileList::update()
{
    selected_.reset();
    FolderNames& folder = folders_[folder_];
    const auto changes = refresh(folder, folder_);
    if (!changes || !listed_ || listedMask_ != mask_ || listedFolder_ != folder_) {
        // A new mask or folder, or the folder listed again: its names under this mask,
        // each with its size now.
        names_.clear();
        if (!mask_.empty())
            for (const auto& name : folder.names)
                if (platform::matchesMask(name, mask_))
                    insert(name);
        listedMask_ = mask_;
        listedFolder_ = folder_;
        listed_ = true;
        return;
    }
    for (const auto& change : *changes) {
        if (!platform::matchesMask(change.name, mask_))
            continue;
        if (!change.arrived)
            names_.erase(change.name);
        else
            insert(change.name);
    }
}

void FileList::insert(const std::string& name)
{
    // A name seen again keeps the size it was first seen with.
    names_.try_emplace(name, platform::fileSize(platform::joinPath(folder_, name)));
}

std::optional<std::uintmax_t> FileList::listedSize(const std::string& name) const
{
    const auto it = names_.find(name);
    return it == names_.end() ? std::nullopt : it->second;
}

bool FileList::selectFirst()
{
    return selectFirst([](const std::string&) { return true; });
}

bool FileList::selectFirst(const std::function<bool(const std::string&)>& wanted)
{
    for (const auto& entry : names_) {
        const std::string& name = entry.first;
        if (!skipped(name) && wanted(name)) {
            selected_ = name;
            return true;
        }
    }
    selected_.reset();
    return false;
}

bool FileList::selectFirstExcept(const std::set<std::string>& excluded)
{
    for (const auto& entry : names_) {
        const std::string& name = entry.first;
        if (excluded.count(name) == 0) {
            selected_ = name;
            return true;
        }
    }
    selected_.reset();
    return false;
}

std::string FileList::fileName() const
{
    return selected_ ? platform::joinPath(folder_, *selected_) : std::string();
}
