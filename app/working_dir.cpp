#include "working_dir.h"

#include "errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

namespace heliodex {

namespace {

QString temp_folder(const QString& folder) { return folder.isEmpty() ? QDir::tempPath() : folder; }

// Whether `dir` holds the marker a viewer writes: a small regular file that
// begins with its title line.
bool has_marker(const QString& dir) {
    const QFileInfo marker(QDir(dir).filePath(QString::fromLatin1(WORKING_DIR_MARKER)));
    if (marker.isSymLink() || !marker.isFile() || marker.size() > 4096) return false;
    QFile f(marker.filePath());
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.readLine(256).trimmed() == WORKING_DIR_MARKER_TITLE;
}

// Empties `dir` but for its lock (held by the caller), the marker last: a
// removal that stops half-way leaves a directory the next start finds again.
bool remove_all_but_lock(const QString& dir) {
    bool removed = true;
    const QString marker = QString::fromLatin1(WORKING_DIR_MARKER);
    const QString lock = QString::fromLatin1(WORKING_DIR_LOCK);
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == marker || entry.fileName() == lock) continue;
        // A link goes as a file: what it points at is never followed.
        if (entry.isDir() && !entry.isSymLink()) {
            removed &= QDir(entry.filePath()).removeRecursively();
        } else {
            removed &= QFile::remove(entry.filePath());
        }
    }
    return removed && QFile::remove(QDir(dir).filePath(marker));
}

}  // namespace

WorkingDir::WorkingDir() : dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("solpak_XXXXXX"))) {
    if (!dir_.isValid()) {
        // The system's reason comes in its own language: the folder is named instead.
        throw FileError("Nie można utworzyć folderu roboczego w " +
                        QDir::toNativeSeparators(QDir::tempPath()).toStdString() + ".");
    }
    // The lock first: a marked directory without its lock would look left behind.
    lock_ = std::make_unique<QLockFile>(QDir(dir_.path()).filePath(QString::fromLatin1(WORKING_DIR_LOCK)));
    if (!lock_->tryLock(0)) {
        lock_.reset();
        return;
    }
    QSaveFile marker(QDir(dir_.path()).filePath(QString::fromLatin1(WORKING_DIR_MARKER)));
    if (!marker.open(QIODevice::WriteOnly)) return;
    const QByteArray text = QByteArray(WORKING_DIR_MARKER_TITLE) + "\npid: " +
                            QByteArray::number(QCoreApplication::applicationPid()) + "\nmade: " +
                            QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1() + "\n";
    marked_ = marker.write(text) == text.size() && marker.commit();
}

WorkingDir::~WorkingDir() = default;

int remove_stale_working_dirs(const QString& folder) {
    int removed = 0;
    const QFileInfoList candidates = QDir(temp_folder(folder))
                                         .entryInfoList({QStringLiteral("solpak_*")},
                                                        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& candidate : candidates) {
        if (candidate.isSymLink() || !has_marker(candidate.filePath())) continue;
        // A live viewer holds the lock; the lock of one that ended can be taken.
        QLockFile lock(QDir(candidate.filePath()).filePath(QString::fromLatin1(WORKING_DIR_LOCK)));
        if (!lock.tryLock(0)) continue;
        const bool emptied = remove_all_but_lock(candidate.filePath());
        lock.unlock();
        if (emptied && QDir(temp_folder(folder)).rmdir(candidate.fileName())) ++removed;
    }
    return removed;
}

}  // namespace heliodex
