#pragma once
// Profile-string reading with the rules of the Windows profile API: section and key names
// match without regard to case; surrounding blanks and one pair of enclosing quotes are
// removed; at most 2047 characters are returned; values are bytes (no escapes, no inline
// comments). A missing file, section or key gives the default.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr std::size_t kProfileValueMax = 2047;

std::string readProfileString(const std::string& iniPath, std::string_view section, std::string_view key,
                              std::string_view defaultValue = {});

// Every key=value line of a section, in file order, keys as written and values by the rules
// above (as the profile API's section reading gives them). A missing file or section gives
// none.
std::vector<std::pair<std::string, std::string>> readProfileSection(const std::string& iniPath,
                                                                    std::string_view section);

}  // namespace platform
