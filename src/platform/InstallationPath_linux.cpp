#include "platform/InstallationPath.h"

#include "platform/Ansi.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool isDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool hasDrive(std::string_view path)
{
    return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':';
}

// Case folding of a Windows-1252 byte: ASCII letters and the code page's accented ones
// (the paths of the installation are ANSI text).
unsigned char folded(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
        return static_cast<unsigned char>(b + 0x20);
    if (b == 0x8A || b == 0x8C || b == 0x8E)  // Š Œ Ž
        return static_cast<unsigned char>(b + 0x10);
    if (b == 0x9F)  // Ÿ
        return 0xFF;
    return b;
}

bool sameCharacter(char a, char b)
{
    return (isSeparator(a) && isSeparator(b)) || folded(a) == folded(b);
}

// Whether path begins with prefix, in any case, "\" and "/" alike, the prefix ending at a
// separator of the path ("C:\tav" is no prefix of "C:\tavlin").
bool beginsWith(std::string_view path, std::string_view prefix)
{
    if (prefix.empty() || path.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!sameCharacter(path[i], prefix[i]))
            return false;
    const char last = prefix.back();
    return path.size() == prefix.size() || isSeparator(last) || last == ':' ||
           isSeparator(path[prefix.size()]);
}

// The folder a Wine drive letter stands for: what <prefix>/dosdevices/<letter>: points to.
// Wine keeps the letter in lower case; an upper-case entry made by hand serves too.
std::optional<std::string> wineDrive(char letter, const std::string& winePrefix)
{
    if (winePrefix.empty())
        return std::nullopt;
    const fs::path devices = fs::path(winePrefix) / "dosdevices";
    for (const char c : {static_cast<char>(folded(letter)), static_cast<char>(folded(letter) - 0x20)}) {
        const fs::path entry = devices / std::string{c, ':'};
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry, ec);
        if (!ec)
            return (target.is_absolute() ? target : devices / target).lexically_normal().string();
        if (fs::is_directory(entry, ec))
            return entry.string();
    }
    return std::nullopt;
}

bool isValidUtf8(std::string_view bytes)
{
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return text.toUtf8() == QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The name in folder that differs from name only in case, as Wine looks it up when the name
// itself is not there. The installation writes its paths in Windows-1252; file names on
// disk are UTF-8 (as Wine writes them) or the ANSI bytes themselves.
std::optional<std::string> nameOfOtherCase(const std::string& folder, const std::string& name)
{
    const QString asAnsi = QString::fromStdString(ansiToUtf8(name));
    const QString asUtf8 =
        isValidUtf8(name) ? QString::fromUtf8(name.data(), qsizetype(name.size())) : asAnsi;
    std::optional<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "/" : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        const QString onDisk = isValidUtf8(candidate)
                                   ? QString::fromUtf8(candidate.data(), qsizetype(candidate.size()))
                                   : QString::fromStdString(ansiToUtf8(candidate));
        const bool same = onDisk.compare(asAnsi, Qt::CaseInsensitive) == 0 ||
                          onDisk.compare(asUtf8, Qt::CaseInsensitive) == 0;
        if (same && (!found || candidate < *found))  // several: the same one every time
            found = candidate;
    }
    return found;
}

// folder + the components of rest, each as the file system holds it, "/" between them; a
// trailing separator of rest is kept.
std::string joinAsHeld(std::string folder, std::string_view rest)
{
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();  // "/" itself becomes "" and every component adds its own
    std::string path = folder;
    bool resolving = true;
    std::size_t at = 0;
    while (at < rest.size()) {
        if (isSeparator(rest[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        const std::string name(rest.substr(at, end - at));
        at = end;
        std::string next = path;
        next += '/';
        next += name;
        std::error_code ec;
        if (resolving && !fs::exists(next, ec)) {
            if (const auto other = nameOfOtherCase(path, name))
                next = path + '/' + *other;
            else
                resolving = false;  // nothing below a missing folder can be found
        }
        path = std::move(next);
    }
    if (path.empty() || (!rest.empty() && isSeparator(rest.back())))
        path += '/';
    return path;
}

}  // namespace

std::string defaultWinePrefix()
{
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix != nullptr && *prefix != '\0')
        return prefix;
    return QFile::encodeName(QDir::homePath()).toStdString() + "/.wine";
}

std::string translateInstallationPath(std::string_view path, const std::vector<PathPrefix>& prefixes,
                                      const std::string& winePrefix)
{
    const PathPrefix* best = nullptr;
    for (const PathPrefix& row : prefixes)
        if (!row.folder.empty() && beginsWith(path, row.prefix) &&
            (!best || row.prefix.size() > best->prefix.size()))
            best = &row;
    if (best)
        return joinAsHeld(best->folder, path.substr(best->prefix.size()));
    if (hasDrive(path))
        if (const auto drive = wineDrive(path[0], winePrefix))
            return joinAsHeld(*drive, path.substr(2));
    return std::string(path);
}

bool isUnmappedWindowsPath(std::string_view path)
{
    return hasDrive(path) || path.find('\\') != std::string_view::npos;
}

}  // namespace platform
