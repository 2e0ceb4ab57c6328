#include "platform/StateFolder.h"

#include "platform/Paths.h"

#include <cstdlib>

namespace platform {

std::string userStateFolder(std::string_view program)
{
    // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return joinPath(state, program);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return {};
    return joinPath(joinPath(joinPath(home, ".local"), "state"), program);
}

}  // namespace platform
