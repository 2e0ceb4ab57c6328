#include "platform/FileSystem.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

bool isDirectory(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(fs::status(path, ec));
}

// A move to another volume: copy, then remove the original (what MoveFile does).
bool moveByCopy(const std::string& from, const std::string& to, bool replaceExisting)
{
    if (!copyFile(from, to, !replaceExisting))
        return false;
    std::error_code ec;
    if (fs::remove(from, ec) && !ec)
        return true;
    fs::remove(to, ec);
    return false;
}

}  // namespace

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

bool directoryExists(const std::string& path)
{
    return isDirectory(path);
}

bool createDirectory(const std::string& path)
{
    std::error_code ec;
    const bool created = fs::create_directory(path, ec);
    return created && !ec;
}

bool deleteFile(const std::string& path)
{
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        return false;
    return fs::remove(path, ec) && !ec;
}

bool moveFile(const std::string& from, const std::string& to, bool replaceExisting)
{
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(from, ec)))
        return false;
    if (!replaceExisting && fs::exists(fs::symlink_status(to, ec)))
        return false;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    return moveByCopy(from, to, replaceExisting);
}

bool copyFile(const std::string& from, const std::string& to, bool failIfExists)
{
    std::error_code ec;
    const auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    if (!fs::copy_file(from, to, options, ec) || ec)
        return false;
    const auto written = fs::last_write_time(from, ec);
    if (!ec)
        fs::last_write_time(to, written, ec);
    return true;
}

std::optional<std::chrono::system_clock::time_point> lastWriteTime(const std::string& path)
{
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    return std::chrono::clock_cast<std::chrono::system_clock>(written);
}

std::vector<std::string> listFiles(const std::string& folder, std::string_view mask)
{
    std::vector<std::string> names;
    if (mask.empty())
        return names;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!matchesMask(name, mask))
            continue;
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), fileNameLess);
    return names;
}

bool isListedFile(const std::string& folder, const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    std::error_code ec;
    return fs::is_regular_file(fs::status(fs::path(folder) / name, ec));
}

}  // namespace platform
