#include "platform/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

// What every platform shares: the Windows wildcard match and the case-blind order of the
// listings. The file operations themselves are in FileSystem_linux.cpp / FileSystem_win.cpp.

namespace platform {

std::optional<std::uintmax_t> freeSpace(const std::string& folder)
{
    std::error_code ec;
    const auto space = std::filesystem::space(std::filesystem::path(folder), ec);
    if (ec)
        return std::nullopt;
    return space.available;
}

namespace {

char foldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Case-blind order, with the bytes deciding between names that differ only in case so
// that the order does not depend on the order of the directory.
bool fileNameLess(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(foldCase(a[i]));
        const auto cb = static_cast<unsigned char>(foldCase(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool matchesMask(std::string_view name, std::string_view mask)
{
    if (mask == "*.*")
        mask = "*";  // Windows reads "*.*" as every name, dotted or not
    std::size_t n = 0, m = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starAt = m++;
            resumeAt = n;
        } else if (m < mask.size() && (mask[m] == '?' || foldCase(mask[m]) == foldCase(name[n]))) {
            ++m;
            ++n;
        } else if (starAt != std::string_view::npos) {
            m = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

}  // namespace platform
