#include "platform/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QString>
#include <unistd.h>

namespace platform {

namespace {

// Only characters that are safe in a file name, whatever the display string holds.
QString sanitised(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'-' || c == u'_' || c == u'.';
        out += safe ? c : QChar(u'_');
    }
    return out;
}

QString lockFilePath(const std::string& key)
{
    // Per user (the user id) and per desktop (the display the program shows on).
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    const QString name = sanitised(QString::fromUtf8(key.c_str())) + u'-' + QString::number(::getuid()) +
                         u'-' + sanitised(display) + QStringLiteral(".lock");
    // The user's runtime folder when the session has one (asking QStandardPaths without it
    // only warns and falls back to a folder in /tmp).
    QString folder;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    return QDir(folder).filePath(name);
}

}  // namespace

// A lock file holding the owner's process id. A file left by a process that died is
// recognised by that id and taken over; its age does not matter, the monitor holds the
// lock for days.
struct SingleInstanceGuard::Impl {
    explicit Impl(const QString& path) : lock(path) { lock.setStaleLockTime(0); }
    QLockFile lock;
};

SingleInstanceGuard::SingleInstanceGuard(const std::string& key)
    : impl_(std::make_unique<Impl>(lockFilePath(key)))
{
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::acquire()
{
    return impl_->lock.isLocked() || impl_->lock.tryLock(0);
}

void SingleInstanceGuard::release()
{
    if (impl_->lock.isLocked())
        impl_->lock.unlock();
}

}  // namespace platform
