/*
 * Finds the running executable on Linux and gives the fixed UniDANFE location.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFile>

#include <climits>
#include <unistd.h>

namespace platform {

std::string executablePath()
{
    // Qt's answer is used when an application object exists. Otherwise the /proc/self/exe link is
    // read, and a failure gives an empty string.
    if (QCoreApplication::instance() != nullptr)
        return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

std::string uniDanfeExecutablePath()
{
    return "/opt/unimake/uninfe/unidanfe.exe";
}

}  // namespace platform
