/*
 * Opens a target with xdg-open, started as a detached process. The requested window state is
 * ignored.
 */
#include "platform/Shell.h"

#include "platform/TerminationSignals.h"

namespace platform {
namespace {

class SystemShell : public Shell {
public:
    void execute(const std::string& verb, const std::string& target, int showCmd) override
    {
        (void)showCmd;
        // Any verb other than an empty one or "open" is dropped without a word, since xdg-open can
        // only open.
        if (!verb.empty() && verb != "open")
            return;
        startDetachedProgram("xdg-open", {target});
    }
};

}  // namespace

std::unique_ptr<Shell> makeSystemShell()
{
    return std::make_unique<SystemShell>();
}

}  // namespace platform
