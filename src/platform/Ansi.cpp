/*
 * Converts between UTF-8, UTF-16 and Windows-1252 by hand. kHighBlock is the only table: bytes
 * 0x80..0x9F go through it, and bytes 0xA0..0xFF are taken to equal their code points. utf8ToAnsi
 * decodes with decodeUtf8 and encodes with encodeAnsi, utf16ToAnsi uses encodeAnsi directly, and
 * ansiToUtf8 goes the other way through appendUtf8.
 */
#include "platform/Ansi.h"

#include <cstdint>

namespace platform {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. Zero marks the five bytes the code
// page leaves undefined.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Picks 1 to 4 bytes by range. Example: U+00E9 is below 0x800, so it becomes 0xC0|0x03=0xC3
// followed by 0x80|0x29=0xA9.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one well-formed UTF-8 sequence at text[i]; returns its length, or 0 when the
// bytes there are not one (stray continuation, overlong form, surrogate, beyond U+10FFFF,
// cut short).
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& cp)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // Narrowing the second byte rejects overlong forms (E0 needs at least A0, F0 at least 90) and
    // surrogates (ED at most 9F), and caps F4 at U+10FFFF. Leads C0, C1 and F5 and above fall to
    // the else branch.
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a truncated sequence never indexes past the
    // view.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char b = byte(i + k);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi)
            return 0;
        // Example: for C3 A9, cp starts at 0x03 and becomes (0x03<<6)|0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    return length;
}

char encodeAnsi(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    // A defined slot means the byte stands for another character, so the C1 code point itself has
    // no byte and becomes '?'.
    if (cp >= 0x80 && cp <= 0x9F) {
        // The undefined bytes travel through Windows as the C1 control of the same value.
        return kHighBlock[cp - 0x80] == 0 ? static_cast<char>(cp) : '?';
    }
    // Linear reverse lookup. A match at slot k gives byte 0x80+k.
    for (int k = 0; k < 32; ++k) {
        if (kHighBlock[k] == cp)
            return static_cast<char>(0x80 + k);
    }
    return '?';
}

}  // namespace

std::string utf8ToAnsi(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t length = decodeUtf8(utf8, i, cp);
        if (length == 0) {
            // Example: "caf\xE9" ends in a lead that promises three bytes, so decodeUtf8 returns 0
            // and 0xE9 is copied unchanged.
            out += static_cast<char>(lead);  // not UTF-8: already a Windows-1252 byte
            ++i;
        } else {
            out += encodeAnsi(cp);
            i += length;
        }
    }
    return out;
}

std::string utf16ToAnsi(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // A complete surrogate pair consumes both units and yields one '?'.
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            ++i;
            out += '?';  // beyond the code page, like every character outside the first plane
        } else if (high || low) {
            out += '?';
        } else {
            out += encodeAnsi(unit);
        }
    }
    return out;
}

std::string ansiToUtf8(std::string_view ansi)
{
    std::string out;
    // Reserves about a quarter extra, since each byte from 0x80 up grows to two or three.
    out.reserve(ansi.size() + ansi.size() / 4);
    for (const char c : ansi) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else if (b < 0xA0) {
            // The five undefined slots hold zero and become U+FFFD.
            const char16_t cp = kHighBlock[b - 0x80];
            appendUtf8(out, cp == 0 ? char32_t{0xFFFD} : char32_t{cp});
        } else {
            // From 0xA0 up the byte equals its code point, so it is encoded directly.
            appendUtf8(out, b);
        }
    }
    return out;
}

}  // namespace platform
