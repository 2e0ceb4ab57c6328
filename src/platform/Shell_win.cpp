/*
 * Hands the verb and target to ShellExecuteA with no arguments and no working folder, and ignores
 * its result.
 */
#include "platform/Shell.h"

// windows.h first: shellapi.h relies on its types.
#include <windows.h>

#include <shellapi.h>

namespace platform {
namespace {

class SystemShell : public Shell {
public:
    void execute(const std::string& verb, const std::string& target, int showCmd) override
    {
        // An empty verb is passed as null, which lets the shell pick the default action for the
        // target.
        ShellExecuteA(nullptr, verb.empty() ? nullptr : verb.c_str(), target.c_str(), nullptr, nullptr,
                      showCmd);
    }
};

}  // namespace

std::unique_ptr<Shell> makeSystemShell()
{
    return std::make_unique<SystemShell>();
}

}  // namespace platform
