#pragma once
// The user's desktop: where it is, and a shortcut placed on it.
//
// On Windows a shell link (".lnk") in the desktop special folder. On Linux a freedesktop
// launcher (".desktop") in the XDG desktop folder that `xdg-user-dir DESKTOP` names; when
// that tool is missing or names no existing folder, ~/Desktop, and when that is missing
// too, the home folder (XDG's own meaning of an unset desktop).
#include <string>

namespace platform {

// The current user's desktop folder, with a trailing separator; empty when none is known.
std::string desktopFolder();

// The file name a shortcut called name gets on this platform ("name.lnk", "name.desktop").
std::string shortcutFileName(const std::string& name);

// Writes (or replaces) the shortcut folder/shortcutFileName(name) that starts target and
// carries description. false when it cannot be written.
bool writeShortcut(const std::string& folder, const std::string& name, const std::string& target,
                   const std::string& description);

}  // namespace platform
