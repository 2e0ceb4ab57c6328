#include "platform/FolderWatch.h"

// No watch here: the cycle lists the folder again after every answer.

namespace platform {

struct FolderWatch::Impl {};
bool FolderWatch::seesEveryChange(const std::string&)
{
    return false;
}
FolderWatch::FolderWatch(const std::string&) : impl_(std::make_unique<Impl>()) {}
FolderWatch::~FolderWatch() = default;
bool FolderWatch::valid() const
{
    return false;
}
std::vector<FolderWatch::Change> FolderWatch::take(bool& overflowed)
{
    overflowed = true;
    return {};
}

}  // namespace platform
