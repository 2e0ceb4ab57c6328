#pragma once
// The system's own code page is Windows-1252 ("ANSI"). Source literals are UTF-8; they are
// converted here before they reach a file or the database, and back only for display.
#include <string>
#include <string_view>

namespace platform {

// UTF-8 to Windows-1252; a character the code page lacks becomes '?'. Invalid UTF-8 bytes
// are taken as Windows-1252 already, so a text that is ANSI passes unchanged.
std::string utf8ToAnsi(std::string_view utf8);

// UTF-16 to Windows-1252, by the same rule (an unpaired surrogate becomes '?').
std::string utf16ToAnsi(std::u16string_view utf16);

// Windows-1252 to UTF-8 (the five bytes the code page leaves undefined map to U+FFFD).
std::string ansiToUtf8(std::string_view ansi);

}  // namespace platform
