#pragma once
// Path joining and the fixed locations the monitor relies on. The installations are
// Windows ones ("\"); everything above this layer joins through these helpers.
#include <string>
#include <string_view>

namespace platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// folder + separator + name; no separator is doubled when folder already ends with one.
std::string joinPath(std::string_view folder, std::string_view name);

// The part after the last separator (the whole text when there is none).
std::string fileNameOf(std::string_view path);

// The path up to and including its last separator; empty when there is none.
std::string folderWithSeparatorOf(std::string_view path);

// Full path of the running executable.
std::string executablePath();

// Where UniDANFE's executable is expected. On Windows the fixed
// "c:\unimake\uninfe\unidanfe.exe"; elsewhere "/opt/unimake/uninfe/unidanfe.exe".
std::string uniDanfeExecutablePath();

}  // namespace platform
