/*
 * Sets a file's modification time through utimensat, leaving its access time unchanged; false when
 * the call fails.
 */
#ifndef _WIN32
#include "platform/FileTimes.h"

#include <sys/stat.h>

#include <fcntl.h>

namespace platform {

bool setLastWriteTime(const std::string& path, std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(when.time_since_epoch()).count();
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[1].tv_nsec = static_cast<long>(ns % 1000000000);
    // Division truncates toward zero: -1.5 s gives -1 s and -500000000 ns, normalised here to -2 s
    // plus 500000000 ns.
    if (times[1].tv_nsec < 0) {
        times[1].tv_nsec += 1000000000;
        --times[1].tv_sec;
    }
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace platform
#endif
