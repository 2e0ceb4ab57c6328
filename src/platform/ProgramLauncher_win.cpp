#ifdef _WIN32
#include "platform/ProgramLauncher.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdlib>

namespace platform {

const char* const kArgumentBlank = "\xA7";  // "§" in Windows-1252

namespace {

class SystemLauncher : public ProgramLauncher {
public:
    bool open(const std::string& program, const std::string& arguments) override
    {
        // The shell's "open"; values above 32 mean it started.
        const auto result = reinterpret_cast<INT_PTR>(
            ShellExecuteA(nullptr, "open", program.c_str(), arguments.c_str(), nullptr, SW_SHOWNORMAL));
        return result > 32;
    }

    void exitProcess(int code) override { ExitProcess(static_cast<UINT>(code)); }
};

}  // namespace

std::unique_ptr<ProgramLauncher> makeSystemLauncher()
{
    return std::make_unique<SystemLauncher>();
}

}  // namespace platform
#endif
