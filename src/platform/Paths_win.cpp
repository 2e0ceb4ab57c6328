#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFile>

#include <windows.h>

namespace platform {

std::string executablePath()
{
    if (QCoreApplication::instance() != nullptr)
        return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return std::string(buffer, length);
}

std::string uniDanfeExecutablePath()
{
    return "c:\\unimake\\uninfe\\unidanfe.exe";
}

}  // namespace platform
