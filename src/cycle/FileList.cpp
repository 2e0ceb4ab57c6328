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

void FileList::fullListing()
{
    // The watch starts before the listing: a change in between is applied twice, which
    // is harmless, rather than lost.
    if (!watch_ || listedFolder_ != folder_ || !watch_->valid())
        watch_ = std::make_unique<platform::FolderWatch>(folder_);
    else {
        bool overflowed = false;
        watch_->take(overflowed);  // what the new listing already shows
    }
    names_.clear();
    for (const auto& name : platform::listFiles(folder_, mask_))
        insert(name);
    listedMask_ = mask_;
    listedFolder_ = folder_;
    listed_ = true;
}

void FileList::update()
{
    selected_.reset();
    if (!listed_ || listedMask_ != mask_ || listedFolder_ != folder_ || !watch_->valid()) {
        fullListing();
        return;
    }
    bool overflowed = false;
    const auto changes = watch_->take(overflowed);
    if (overflowed) {
        fullListing();
        return;
    }
    for (const auto& change : changes) {
        if (!platform::matchesMask(change.name, mask_))
            continue;
        if (!change.arrived)
            names_.erase(change.name);
        else if (platform::isListedFile(folder_, change.name))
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
