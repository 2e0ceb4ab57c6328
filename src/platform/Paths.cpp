#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace platform {
namespace {

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

std::size_t lastSeparator(std::string_view path)
{
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1]))
            return i - 1;
    }
    return std::string_view::npos;
}

}  // namespace

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.empty() && !isSeparator(path.back()))
        path += kPathSeparator;
    path += name;
    return path;
}

std::string fileNameOf(std::string_view path)
{
    const std::size_t at = lastSeparator(path);
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string folderWithSeparatorOf(std::string_view path)
{
    const std::size_t at = lastSeparator(path);
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string executablePath()
{
    if (QCoreApplication::instance() != nullptr)
        return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
#ifdef _WIN32
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, length);
#else
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
#endif
}

std::string uniDanfeExecutablePath()
{
#ifdef _WIN32
    return "c:\\unimake\\uninfe\\unidanfe.exe";
#else
    return "/opt/unimake/uninfe/unidanfe.exe";
#endif
}

}  // namespace platform
