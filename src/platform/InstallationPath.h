#pragma once
// The installation's own paths on this workstation.
//
// The ERP is a Windows program: the paths it keeps (the NF-e root in tab_parametro, the
// server INI named by the local INI, a local database) are Windows ones, "C:\tavlin\NFe" or
// "\\SERVIDOR\NFe". On Windows they are used as they stand. On a Linux workstation, where
// the ERP runs under Wine, each goes through one translation before it is used:
//   - a prefix of the installation's own table (prefix=local folder, e.g. the [Caminhos]
//     section of the local INI), the longest one first, matched without regard to case,
//     with "\" and "/" alike, and ending at a separator;
//   - otherwise a drive letter ("C:") by the user's Wine drive map, the folder that
//     <Wine prefix>/dosdevices/c: points to;
//   - then "\" becomes "/", and each component after the mapped prefix is taken as the file
//     system holds it: the name itself when it exists, else a name of the folder that differs
//     from it only in case (Windows-1252 or UTF-8, as Wine finds it; the first in byte order
//     when there are several), else the bytes as they stand.
// A path nothing maps comes back unchanged; isUnmappedWindowsPath tells it apart.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One row of the installation's table: a Windows path prefix and the local folder that
// stands for it here ("\\SERVIDOR\NFe" -> "/mnt/servidor/NFe").
struct PathPrefix {
    std::string prefix;
    std::string folder;
};

// The Wine prefix whose drive map is used: $WINEPREFIX, or ~/.wine when it is unset or
// empty. Empty on Windows.
std::string defaultWinePrefix();

// The path as this workstation reaches it (see above). Identity on Windows.
std::string translateInstallationPath(std::string_view path, const std::vector<PathPrefix>& prefixes,
                                      const std::string& winePrefix);

// true for a path that is still a Windows one here, which no file operation can reach: a
// drive letter ("C:...") or any "\". Always false on Windows.
bool isUnmappedWindowsPath(std::string_view path);

}  // namespace platform
