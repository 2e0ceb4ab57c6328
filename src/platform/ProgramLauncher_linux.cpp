#ifndef _WIN32
#include "platform/ProgramLauncher.h"
#include "platform/TerminationSignals.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

const char* const kArgumentBlank = "§";

namespace {

std::vector<std::string> words(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& word : list)
        out.push_back(QFile::encodeName(word).toStdString());
    return out;
}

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
        // Started with the termination signals unblocked: the monitor blocks them for
        // itself, and a logout must still end the updater.
        if (info.isExecutable())
            return startDetachedProgram(program, words(args));
        if (!info.suffix().compare(QStringLiteral("exe"), Qt::CaseInsensitive)) {
            const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
            if (wine.isEmpty())
                return false;
            args.prepend(path);
            return startDetachedProgram(QFile::encodeName(wine).toStdString(), words(args));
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
