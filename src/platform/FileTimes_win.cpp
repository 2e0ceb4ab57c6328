/*
 * Sets a file's last-write time by opening it for attribute writes only and calling SetFileTime,
 * leaving creation and access times unchanged; false when the file cannot be opened or the time
 * cannot be set.
 */
#ifdef _WIN32
#include "platform/FileTimes.h"

#include <windows.h>

namespace platform {

bool setLastWriteTime(const std::string& path, std::chrono::system_clock::time_point when)
{
    // FILETIME counts 100 ns steps from 1601-01-01; the system clock counts from 1970.
    constexpr long long kEpochDifference = 116444736000000000LL;
    const long long ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count() / 100 +
        kEpochDifference;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // Sharing read and write lets this open succeed while others have the file open.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool done = SetFileTime(file, nullptr, nullptr, &time) != 0;
    CloseHandle(file);
    return done;
}

}  // namespace platform
#endif
