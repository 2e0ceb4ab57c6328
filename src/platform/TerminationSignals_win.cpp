#include "platform/TerminationSignals.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

namespace platform {

// Windows ends a program through its window messages: no signals to take here.
struct TerminationSignals::Impl {};
void blockTerminationSignals() {}
bool startDetachedProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const auto& argument : arguments)
        list << QFile::decodeName(argument.c_str());
    return QProcess::startDetached(QFile::decodeName(program.c_str()), list);
}
TerminationSignals::TerminationSignals(std::function<void(int)>) : impl_(std::make_unique<Impl>()) {}
TerminationSignals::~TerminationSignals() = default;
bool TerminationSignals::active() const
{
    return false;
}

}  // namespace platform
