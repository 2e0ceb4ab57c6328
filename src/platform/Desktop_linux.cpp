/*
 * Finds the desktop folder and writes launcher files on non-Windows builds. desktopFolder tries
 * xdg-user-dir, then $HOME/Desktop, then $HOME itself. writeShortcut builds the entry text,
 * passing name and description through entryValue and the target through execArgument, writes it
 * through QSaveFile, and then marks it executable.
 */
#ifndef _WIN32
#include "platform/Desktop.h"

#include "platform/Paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace platform {
namespace {

bool isFolder(const QByteArray& path)
{
    // An empty path is rejected first, because QDir with an empty path stands for the current
    // folder.
    return !path.isEmpty() && QDir(QFile::decodeName(path)).exists();
}

QByteArray fromXdgUserDir()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool, {QStringLiteral("DESKTOP")});
    // Waits at most 5 s. A tool that hangs or fails is killed and treated as giving no folder.
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        return {};
    }
    // trimmed() drops the trailing newline the tool prints.
    return process.readAllStandardOutput().trimmed();
}

// A value of the desktop entry format: its own escapes for the backslash and line breaks.
QByteArray entryValue(const QByteArray& text)
{
    QByteArray out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// The program of an Exec key: always quoted, with the characters the quoting rule of the
// freedesktop desktop entries reserve escaped, and '%' doubled (field codes).
QByteArray execArgument(const QByteArray& path)
{
    // The two escapes are applied in turn. Example: "/x$y" is quoted to "/x\$y", and entryValue
    // then doubles the backslash, giving Exec="/x\\$y".
    QByteArray quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return entryValue(quoted);
}

}  // namespace

std::string desktopFolder()
{
    QByteArray folder = fromXdgUserDir();
    if (!isFolder(folder)) {
        const QByteArray home = qgetenv("HOME");
        folder = isFolder(home + "/Desktop") ? home + "/Desktop" : home;
    }
    if (!isFolder(folder))
        return {};
    std::string path = folder.toStdString();
    // isFolder has already rejected an empty value, so back() is safe here.
    if (path.back() != kPathSeparator)
        path += kPathSeparator;
    return path;
}

std::string shortcutFileName(const std::string& name)
{
    return name + ".desktop";
}

bool writeShortcut(const std::string& folder, const std::string& name, const std::string& target,
                   const std::string& description)
{
    const std::string path = joinPath(folder, shortcutFileName(name));
    // QSaveFile keeps an existing launcher intact until commit replaces it.
    QSaveFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Version=1.0\n"
                             "Name=" +
                             entryValue(QByteArray::fromStdString(name)) +
                             "\n"
                             "Comment=" +
                             entryValue(QByteArray::fromStdString(description)) +
                             "\n"
                             "Exec=" +
                             execArgument(QByteArray::fromStdString(target)) +
                             "\n"
                             "Terminal=false\n";
    // A failed write makes commit() return false, and the previous file is kept.
    file.write(entry);
    if (!file.commit())
        return false;
    // File managers start only launchers that are executable.
    QFile::setPermissions(QFile::decodeName(path.c_str()),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther);
    return true;
}

}  // namespace platform
#endif
