#include "platform/Shell.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace platform {
namespace {

class SystemShell : public Shell {
public:
    void execute(const std::string& verb, const std::string& target, int showCmd) override
    {
        (void)showCmd;
        if (!verb.empty() && verb != "open")
            return;
        QProcess::startDetached(QStringLiteral("xdg-open"), {QFile::decodeName(target.c_str())});
    }
};

}  // namespace

std::unique_ptr<Shell> makeSystemShell()
{
    return std::make_unique<SystemShell>();
}

}  // namespace platform
