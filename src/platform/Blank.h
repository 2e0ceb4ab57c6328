#pragma once
// What a blank is, once for the whole program: the space and every control character
// (tab, carriage return, line feed...), as the old system's trimming had it. A value made
// only of blanks is not informed.
#include <string>
#include <string_view>

namespace platform {

constexpr bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

// The text without the blanks around it.
constexpr std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// true when text holds nothing but blanks (or nothing at all).
constexpr bool isBlank(std::string_view text)
{
    return trimmed(text).empty();
}

}  // namespace platform
