#include "cycle/FileList.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"

void FileList::clear()
{
    names_.clear();
    selected_ = -1;
}

void FileList::update()
{
    names_ = platform::listFiles(folder_, mask_);
    selected_ = -1;
}

bool FileList::selectFirst()
{
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (!skipped(names_[i])) {
            selected_ = static_cast<long>(i);
            return true;
        }
    }
    selected_ = -1;
    return false;
}

void FileList::selectIndex(std::size_t i)
{
    selected_ = i < names_.size() ? static_cast<long>(i) : -1;
}

std::string FileList::selectedName() const
{
    return selected_ < 0 ? std::string() : names_[static_cast<std::size_t>(selected_)];
}

std::string FileList::fileName() const
{
    return selected_ < 0 ? std::string() : platform::joinPath(folder_, selectedName());
}

bool FileList::contains(const std::string& name) const
{
    for (const auto& n : names_)
        if (n == name)
            return true;
    return false;
}
