/*
 * Opens a file, folder or address through the system: ShellExecuteA on Windows, xdg-open
 * elsewhere.
 */
#include "platform/Shell.h"

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#else
#include "platform/TerminationSignals.h"
#endif

namespace platform {
namespace {

class SystemShell : public Shell {
public:
    void execute(const std::string& verb, const std::string& target, int showCmd) override
    {
#ifdef _WIN32
        ShellExecuteA(nullptr, verb.empty() ? nullptr : verb.c_str(), target.c_str(), nullptr, nullptr,
                      showCmd);
#else
        (void)showCmd;
        // Outside Windows only an empty verb or "open" is acted on. Other verbs such as "print" do
        // nothing, and showCmd has no effect.
        if (!verb.empty() && verb != "open")
            return;
        startDetachedProgram("xdg-open", {target});
#endif
    }
};

}  // namespace

std::unique_ptr<Shell> makeSystemShell()
{
    return std::make_unique<SystemShell>();
}

}  // namespace platform
