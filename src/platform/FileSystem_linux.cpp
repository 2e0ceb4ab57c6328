#include "platform/FileSystem.h"

#include "platform/FileSystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {
namespace {

bool isDirectory(const std::string& path)
{
    FileSystemCalls::count(FileSystemCalls::Stat);
    std::error_code ec;
    return fs::is_directory(fs::status(path, ec));
}

// Another volume: copied under a hidden name beside the target, then renamed into place. A
// full disk or a failure half-way never leaves part of the file under its name (a reader of
// that folder would take it for the whole).
bool moveByCopy(const std::string& from, const std::string& to, bool replaceExisting)
{
    const fs::path target(to);
    const std::string part = (target.parent_path() / ("." + target.filename().string() + ".part")).string();
    std::error_code ec;
    if (!copyFile(from, part, false) || !moveFile(part, to, replaceExisting)) {
        fs::remove(part, ec);
        return false;
    }
    if (fs::remove(from, ec) && !ec)
        return true;
    fs::remove(to, ec);
    return false;
}

}  // namespace

bool fileExists(const std::string& path)
{
    FileSystemCalls::count(FileSystemCalls::Stat);
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

bool directoryExists(const std::string& path)
{
    return isDirectory(path);
}

bool createDirectory(const std::string& path)
{
    FileSystemCalls::count(FileSystemCalls::Create);
    // One level, like CreateDirectory: false when the parent is missing and when the
    // folder is already there.
    std::error_code ec;
    const bool created = fs::create_directory(path, ec);
    return created && !ec;
}

bool deleteFile(const std::string& path)
{
    FileSystemCalls::count(FileSystemCalls::Delete);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        return false;
    return fs::remove(path, ec) && !ec;
}

bool moveFile(const std::string& from, const std::string& to, bool replaceExisting)
{
    FileSystemCalls::count(FileSystemCalls::Rename);
    if (replaceExisting) {
        if (isDirectory(to))
            return false;
        if (::rename(from.c_str(), to.c_str()) == 0)
            return true;
        return errno == EXDEV && moveByCopy(from, to, true);
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV)
        return moveByCopy(from, to, false);
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse to replace by itself: a hard link can (it fails when
    // the name exists), and where hard links are missing too, look first.
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0)
            return true;
        ::unlink(to.c_str());
        return false;
    }
    if (errno == EEXIST || errno == ENOENT)
        return false;
    if (errno == EXDEV)
        return moveByCopy(from, to, false);
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool copyFile(const std::string& from, const std::string& to, bool failIfExists)
{
    FileSystemCalls::count(FileSystemCalls::Open, 2);
    std::error_code ec;
    const auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    if (!fs::copy_file(from, to, options, ec) || ec)
        return false;
    // CopyFile keeps the last-write time of the original; folder cleanups go by that age.
    const auto written = fs::last_write_time(from, ec);
    if (!ec)
        fs::last_write_time(to, written, ec);
    return true;
}

std::optional<std::uintmax_t> fileSize(const std::string& path)
{
    FileSystemCalls::count(FileSystemCalls::Stat);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uintmax_t>(st.st_size);
}

std::optional<std::chrono::system_clock::time_point> lastWriteTime(const std::string& path)
{
    FileSystemCalls::count(FileSystemCalls::Stat);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const auto sinceEpoch =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

std::vector<std::string> listFiles(const std::string& folder, std::string_view mask)
{
    std::vector<std::string> names;
    if (mask.empty())
        return names;
    // One pass over the folder: the entry type comes with the name, so only the odd
    // entry (a link, a file system without types) costs a stat.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    const int dirFd = ::dirfd(dir);
    FileSystemCalls::count(FileSystemCalls::Listing);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;  // ".", ".." and hidden files
        if (!matchesMask(name, mask))
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            FileSystemCalls::count(FileSystemCalls::Stat);
            struct stat st;
            regular = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), fileNameLess);
    return names;
}

bool isListedFile(const std::string& folder, const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    FileSystemCalls::count(FileSystemCalls::Stat);
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(fs::path(folder) / name, ec));
}

bool folderAcceptsChanges(const std::string& folder)
{
    // access() answers for the volume too: a read-only mount refuses even root.
    return directoryExists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
