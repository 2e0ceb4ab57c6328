#pragma once
// Setting a file's last-write time (reading it is lastWriteTime of FileSystem.h).
#include <chrono>
#include <string>

namespace platform {

// false when the file is missing or its time cannot be changed.
bool setLastWriteTime(const std::string& path, std::chrono::system_clock::time_point when);

}  // namespace platform
