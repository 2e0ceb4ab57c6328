#pragma once
// File operations with the semantics of the Windows calls the monitor was designed around:
// a move that may replace, a copy that fails when the target exists, one-level folder
// creation, last-write time, and folder listings by mask sorted without regard to case.
// Paths are byte strings (Windows-1252 on Windows, as-is elsewhere). None of these throw.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

bool fileExists(const std::string& path);  // a regular file (not a folder)
bool directoryExists(const std::string& path);
bool createDirectory(const std::string& path);  // one level; false when the parent is missing
bool deleteFile(const std::string& path);

// Move (rename) a file; with replaceExisting a file at the target is overwritten.
bool moveFile(const std::string& from, const std::string& to, bool replaceExisting);

// Copy a file; with failIfExists an existing target stays and the copy reports false.
bool copyFile(const std::string& from, const std::string& to, bool failIfExists);

std::optional<std::chrono::system_clock::time_point> lastWriteTime(const std::string& path);

// Size in bytes of a regular file; nothing when there is none at path.
std::optional<std::uintmax_t> fileSize(const std::string& path);

// Windows wildcard match ('*' any run, '?' one character), ignoring ASCII case.
bool matchesMask(std::string_view name, std::string_view mask);

// Names (no folders) of the regular files in folder matching mask, sorted by name without
// regard to case. Hidden files are left out, as the Windows file list did (on Windows: the
// hidden and system attributes; on Linux: names starting with '.'). An empty mask matches
// nothing; a missing folder gives an empty list.
std::vector<std::string> listFiles(const std::string& folder, std::string_view mask);

// The order of listFiles: case-blind, the bytes deciding between names that differ only in
// case.
bool fileNameLess(const std::string& a, const std::string& b);
struct FileNameLess {
    bool operator()(const std::string& a, const std::string& b) const { return fileNameLess(a, b); }
};

// Whether listFiles would list this name of that folder (a regular file, neither hidden nor
// a system file). On Linux a symbolic link is never listed: it may point anywhere (outside
// the installation, at a pipe that blocks its reader, at an endless device).
bool isListedFile(const std::string& folder, const std::string& name);

// Whether files can be added to and removed from folder: false for a missing folder, one on
// a read-only volume or one this process may not change. (Windows: any existing folder; its
// read-only attribute does not stop writes there.)
bool folderAcceptsChanges(const std::string& folder);

// Bytes this process may still write on folder's volume; nothing when it cannot be told.
std::optional<std::uintmax_t> freeSpace(const std::string& folder);

}  // namespace platform
