/*
 * Writes a file through a QTemporaryFile in the target's folder and renames it onto the target at
 * commit. The calls go open, then any number of writes, then commit. failed_ keeps the first
 * error, so later writes and the commit refuse. Until commit succeeds, the temporary file is
 * removed by QTemporaryFile's own destruction.
 */
#include "platform/AtomicFile.h"

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace platform {

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() = default;  // QTemporaryFile removes an uncommitted file

bool AtomicFile::open()
{
    // The temporary file is placed in the target's own folder, so the final move stays within that
    // folder.
    const QString folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(target_))).absolutePath();
    file_ =
        std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral(".tavlin-monitor-XXXXXX.tmp")));
    failed_ = !file_->open();
    return !failed_;
}

bool AtomicFile::write(std::string_view bytes)
{
    if (failed_ || !file_)
        return false;
    // An empty write is skipped. A short write sets failed_ for good.
    if (!bytes.empty() &&
        file_->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        failed_ = true;
    return !failed_;
}

bool AtomicFile::commit()
{
    if (failed_ || !file_ || !file_->flush())
        return false;
    const std::string temporary = QFile::encodeName(file_->fileName()).toStdString();
    file_->close();
    if (file_->error() != QFileDevice::NoError)
        return false;
    // Auto-removal is switched off before the move, because the temporary name is gone once the
    // move succeeds. If the move fails, the file is deleted by hand.
    file_->setAutoRemove(false);
    if (!moveFile(temporary, target_, true)) {
        deleteFile(temporary);
        return false;
    }
    file_.reset();
    return true;
}

bool writeFileAtomically(const std::string& target, std::string_view bytes)
{
    AtomicFile file(target);
    // Short-circuits: a failed open skips the write, and a failed write skips the commit.
    return file.open() && file.write(bytes) && file.commit();
}

}  // namespace platform
