/*
 * The Windows state folder is the program name joined under LOCALAPPDATA. It is empty when that
 * variable is unset or empty.
 */
#include "platform/StateFolder.h"

#include "platform/Paths.h"

#include <cstdlib>

namespace platform {

std::string userStateFolder(std::string_view program)
{
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || local[0] == '\0')
        return {};
    return joinPath(local, program);
}

}  // namespace platform
