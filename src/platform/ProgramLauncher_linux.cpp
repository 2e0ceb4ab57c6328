#ifndef _WIN32
#include "platform/ProgramLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>

namespace platform {

const char* const kArgumentBlank = "§";

namespace {

class SystemLauncher : public ProgramLauncher {
public:
    bool open(const std::string& program, const std::string& arguments) override
    {
        const QString path = QFile::decodeName(program.c_str());
        QStringList args = QFile::decodeName(arguments.c_str()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QFileInfo info(path);
        if (!info.isFile())
            return false;
        // A native program (or a script) starts by itself; a Windows one through Wine.
        if (info.isExecutable())
            return QProcess::startDetached(path, args, QString());
        if (!info.suffix().compare(QStringLiteral("exe"), Qt::CaseInsensitive)) {
            const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
            if (wine.isEmpty())
                return false;
            args.prepend(path);
            return QProcess::startDetached(wine, args, QString());
        }
        return false;
    }

    void exitProcess(int code) override { std::_Exit(code); }
};

}  // namespace

std::unique_ptr<ProgramLauncher> makeSystemLauncher()
{
    return std::make_unique<SystemLauncher>();
}

}  // namespace platform
#endif
