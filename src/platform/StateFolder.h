#pragma once
// The user's own folder for what a program writes about itself (logs) when the program's
// folder is closed to it, as an installation folder owned by root is.
#include <string>
#include <string_view>

namespace platform {

// Linux: $XDG_STATE_HOME/<program>, by default ~/.local/state/<program>; Windows:
// %LOCALAPPDATA%\<program>. Empty when the environment names no such place. The folder
// is not created.
std::string userStateFolder(std::string_view program);

}  // namespace platform
