/*
 * Reads Windows-style INI files by hand. forEachKeyOf loads the whole file, drops a UTF-8 mark or
 * converts a UTF-16LE one to ANSI, then walks the lines of the first matching section and hands
 * each key and raw value to a callback. readProfileString stops at the first matching key, while
 * readProfileSection collects every one. Both shape the value through valueOf, which trims it,
 * drops one pair of matching quotes and caps its length at kProfileValueMax.
 */
#include "platform/ProfileIni.h"

#include "platform/Ansi.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace platform {
namespace {

bool isBlank(char c)
{
    // Only space, tab and carriage return count as blank, so CRLF line ends are trimmed along with
    // the padding.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only ASCII letters are folded, so accented bytes must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A file saved as "Unicode" (UTF-16LE with its mark) is read in the ANSI code page, as
// the A-functions of the profile API do.
std::string fromUtf16Le(std::string_view bytes)
{
    // Each pair of bytes forms one little-endian unit, and an odd trailing byte is not read.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    // Decoded through Qt into UTF-8, then narrowed to the ANSI code page by utf8ToAnsi.
    const QByteArray utf8 = QString::fromUtf16(units.data(), qsizetype(units.size())).toUtf8();
    return utf8ToAnsi(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

std::string_view valueOf(std::string_view raw)
{
    std::string_view value = trimmed(raw);
    // Quotes come off only when both ends carry the same one: 'abc' gives abc, while "abc' is kept
    // whole.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // The cap is applied after unquoting, so a 3000-byte value comes back as its first 2047 bytes.
    return value.substr(0, std::min(value.size(), kProfileValueMax));
}

// Calls visit(key, raw value) for each key line of the first section of that name, in file
// order, until visit returns false. A missing or unreadable file has no lines.
template <class Visit>
void forEachKeyOf(const std::string& iniPath, std::string_view section, Visit visit)
{
    std::error_code ec;
    // A folder or a missing file gives no lines, so callers get the default.
    if (!std::filesystem::is_regular_file(iniPath, ec))
        return;
    std::ifstream in(iniPath, std::ios::binary);
    if (!in)
        return;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After a read error the file is treated as absent.
    if (in.bad())
        return;

    std::string_view text(content);
    std::string converted;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    } else if (text.substr(0, 2) == "\xFF\xFE") {
        converted = fromUtf16Le(text.substr(2));
        text = converted;
    }

    const std::string_view wantedSection = trimmed(section);
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line needs no newline: when find gives npos, the rest of the text is consumed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        line = line.substr(0, line.find('\0'));  // the profile API reads a line up to a NUL
        line = trimmed(line);
        if (line.empty() || line.front() == ';')
            continue;

        // A '[' line with no ']' is not a header. Inside the section it falls through and is read
        // as a key line when it holds '='.
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos) {
                if (inSection)
                    break;  // only the first section of the name counts
                // close - 1 leaves out both brackets, so "[ Main ]" matches the section "Main"
                // after trimming.
                inSection = equalsIgnoringCase(trimmed(line.substr(1, close - 1)), wantedSection);
                continue;
            }
        }
        if (!inSection)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // The key is trimmed here, but the raw value is left for valueOf to trim.
        if (!visit(trimmed(line.substr(0, equals)), line.substr(equals + 1)))
            return;
    }
}

}  // namespace

std::string readProfileString(const std::string& iniPath, std::string_view section, std::string_view key,
                              std::string_view defaultValue)
{
    // Keys match without regard to case, so "Path" and "PATH" are the same key, and the first one
    // in the section wins.
    const std::string_view wantedKey = trimmed(key);
    std::string value(defaultValue);
    forEachKeyOf(iniPath, section, [&](std::string_view k, std::string_view raw) {
        if (!equalsIgnoringCase(k, wantedKey))
            return true;
        value = std::string(valueOf(raw));
        return false;
    });
    return value;
}

std::vector<std::pair<std::string, std::string>> readProfileSection(const std::string& iniPath,
                                                                    std::string_view section)
{
    std::vector<std::pair<std::string, std::string>> entries;
    forEachKeyOf(iniPath, section, [&](std::string_view key, std::string_view raw) {
        entries.emplace_back(std::string(key), std::string(valueOf(raw)));
        return true;
    });
    return entries;
}

}  // namespace platform
