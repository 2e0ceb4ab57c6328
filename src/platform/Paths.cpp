/*
 * Splits and joins paths by the platform's separator rules. joinPath adds kPathSeparator only when
 * the folder does not already end in one. fileNameOf and folderWithSeparatorOf both cut at the
 * same last separator, so putting their results back together gives the original path.
 */
#include "platform/Paths.h"

// Joining and splitting; the fixed locations are in Paths_linux.cpp / Paths_win.cpp.

namespace platform {
namespace {

// Windows takes '/' and a drive's ':' as separators too.
bool isSeparator(char c)
{
    // On Windows "C:name" splits after the colon, giving the file name "name" and the folder "C:".
    if (kPathSeparator == '\\')
        return c == '\\' || c == '/' || c == ':';
    return c == kPathSeparator;
}

std::size_t lastSeparator(std::string_view path)
{
    // Counting down from size() and reading i - 1 never wraps below zero, and an empty path gives
    // npos.
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1]))
            return i - 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    // An empty folder gets no separator, so joinPath("", "a.txt") is "a.txt" and not a rooted
    // path.
    if (!path.empty() && !isSeparator(path.back()))
        path += kPathSeparator;
    path += name;
    return path;
}

std::string fileNameOf(std::string_view path)
{
    const std::size_t at = lastSeparator(path);
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string folderWithSeparatorOf(std::string_view path)
{
    const std::size_t at = lastSeparator(path);
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

}  // namespace platform
