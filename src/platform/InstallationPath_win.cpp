// On Windows the installation's paths are this workstation's own: nothing to translate.
#include "platform/InstallationPath.h"

namespace platform {

std::string defaultWinePrefix()
{
    return {};
}

std::string translateInstallationPath(std::string_view path, const std::vector<PathPrefix>& /*prefixes*/,
                                      const std::string& /*winePrefix*/)
{
    return std::string(path);
}

bool isUnmappedWindowsPath(std::string_view /*path*/)
{
    return false;
}

}  // namespace platform
