#include "platform/FileSystem.h"

#include "platform/Paths.h"

#include <windows.h>

#include <algorithm>

// The ANSI (A) calls: paths are Windows-1252 bytes, as everywhere in the monitor.

namespace platform {
namespace {

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

DWORD attributesOf(const std::string& path)
{
    return GetFileAttributesA(path.c_str());
}

bool isFolder(DWORD attributes)
{
    return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Explorer's list leaves out what it does not show: folders, hidden and system files.
bool isListed(DWORD attributes)
{
    return attributes != kNoAttributes &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

std::chrono::system_clock::time_point fromFileTime(const FILETIME& time)
{
    // 100-nanosecond ticks since 1601-01-01 (UTC); the Unix epoch is 11644473600 s later.
    const ULONGLONG ticks = (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    const auto sinceEpoch = std::chrono::duration<long long, std::ratio<1, 10'000'000>>(
        static_cast<long long>(ticks) - 116'444'736'000'000'000LL);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

}  // namespace

bool fileExists(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != kNoAttributes && !isFolder(attributes);
}

bool directoryExists(const std::string& path)
{
    return isFolder(attributesOf(path));
}

bool createDirectory(const std::string& path)
{
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

bool deleteFile(const std::string& path)
{
    return DeleteFileA(path.c_str()) != 0;
}

bool moveFile(const std::string& from, const std::string& to, bool replaceExisting)
{
    // Another volume is copied and the original removed, as MoveFile does.
    DWORD flags = MOVEFILE_COPY_ALLOWED;
    if (replaceExisting)
        flags |= MOVEFILE_REPLACE_EXISTING;
    return MoveFileExA(from.c_str(), to.c_str(), flags) != 0;
}

bool copyFile(const std::string& from, const std::string& to, bool failIfExists)
{
    // CopyFile keeps the last-write time of the original; folder cleanups go by that age.
    return CopyFileA(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != 0;
}

std::optional<std::uintmax_t> fileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<std::chrono::system_clock::time_point> lastWriteTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    return fromFileTime(data.ftLastWriteTime);
}

std::vector<std::string> listFiles(const std::string& folder, std::string_view mask)
{
    std::vector<std::string> names;
    if (mask.empty())
        return names;
    // Every name, matched here: FindFirstFile's own mask also matches the 8.3 short names
    // ("*.xml" finds "a.xml2" through "A~1.XML").
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(joinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (isListed(found.dwFileAttributes) && matchesMask(found.cFileName, mask))
            names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end(), fileNameLess);
    return names;
}

bool folderAcceptsChanges(const std::string& folder)
{
    return directoryExists(folder);
}

bool isListedFile(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return false;
    return isListed(attributesOf(joinPath(folder, name)));
}

}  // namespace platform
