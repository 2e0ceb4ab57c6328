#include "platform/Paths.h"

#include <windows.h>

namespace platform {

std::string executablePath()
{
    // The ANSI path, as every path the monitor handles; a long one is asked for again.
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string uniDanfeExecutablePath()
{
    return "c:\\unimake\\uninfe\\unidanfe.exe";
}

}  // namespace platform
