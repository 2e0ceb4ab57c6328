#pragma once
// What the libFuzzer targets share: a private work folder that goes away at exit, a way
// to put the input in a file, a check that stops the run on a broken invariant, and the
// invariants every reading of an answer keeps: a value read is a piece of the answer, a
// date read is a real one taken from the value it was read from, a number read is the one
// its text writes.
#include "cycle/AnswerFile.h"
#include "cycle/LineBreaks.h"
#include "cycle/TagReading.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace fuzz {

inline const std::string& workFolder()
{
    static const std::string folder = [] {
        const auto base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (;;) {
            const auto candidate = base / ("monitor-fuzz-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                static const std::string made = candidate.string();
                std::atexit([] {
                    std::error_code ignored;
                    std::filesystem::remove_all(made, ignored);
                });
                return made + "/";
            }
        }
    }();
    return folder;
}

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline std::string readFile(const std::string& path)
{
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// The event answers are read as they came and again after the line-breaking rewrite, as
// their kinds read them: hands read() the input's bytes, then the rewritten file's.
template <typename Read>
void readAsCameAndRewritten(const std::string& path, const std::uint8_t* data, std::size_t size, Read&& read)
{
    read(std::string(reinterpret_cast<const char*>(data), size));
    if (!writeFile(path, data, size))
        return;
    breakLinesBetweenTags(path, path);
    read(readWholeAnswer(path));
}

inline bool exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// value is empty or occurs in text.
inline bool within(std::string_view text, std::string_view value)
{
    return value.empty() || text.find(value) != std::string_view::npos;
}

// Runs a reading; true when it says the answer waits (EArquivoRetorno). Any other
// exception escapes and ends the run: a reading of bytes that exist has no other way out.
template <typename Reading>
bool waits(Reading&& reading)
{
    try {
        reading();
        return false;
    } catch (const EArquivoRetorno&) {
        return true;
    }
}

// "DD.MM.YYYY hh:mm:ss" naming a day of the calendar and a time of the day; checked here
// with our own arithmetic, not with the reader's.
inline bool isDatabaseDateTime(std::string_view v)
{
    if (v.size() != 19 || v[2] != '.' || v[5] != '.' || v[10] != ' ' || v[13] != ':' || v[16] != ':')
        return false;
    for (std::size_t at : {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18})
        if (v[at] < '0' || v[at] > '9')
            return false;
    const auto number = [&](std::size_t at, std::size_t count) {
        int n = 0;
        for (std::size_t i = at; i < at + count; ++i)
            n = n * 10 + (v[i] - '0');
        return n;
    };
    const int day = number(0, 2), month = number(3, 2), year = number(6, 4);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (month < 1 || month > 12 || day < 1 || year < 1 || hour > 23 || minute > 59 || second > 59)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= days[month - 1];
}

// A date-time for the database read from raw (SEFAZ's YYYY-MM-DDThh:mm:ss...): absent when
// raw is, otherwise a real one made of raw's own digits.
inline bool isDateTimeOf(std::string_view converted, std::string_view raw)
{
    if (raw.empty() || converted.empty())
        return raw.empty() && converted.empty();
    return isDatabaseDateTime(converted) && raw.size() >= 19 && converted.substr(0, 2) == raw.substr(8, 2) &&
           converted.substr(3, 2) == raw.substr(5, 2) && converted.substr(6, 4) == raw.substr(0, 4) &&
           converted.substr(11, 8) == raw.substr(11, 8);
}

// The number text writes (blanks around it, a sign and leading zeros allowed), checked
// digit by digit from the end.
inline bool isNumberOf(std::int64_t n, std::string_view text)
{
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty() || (n < 0) != negative)
        return n == 0 && !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] < '0' || text[i] > '9' || static_cast<std::uint64_t>(text[i] - '0') != magnitude % 10)
            return false;
        magnitude /= 10;
    }
    return magnitude == 0;
}

// The digits of n without its sign: what an answer that wrote n holds, zeros before it aside.
inline std::string digitsOf(std::int64_t n)
{
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    return std::to_string(magnitude);
}

}  // namespace fuzz
