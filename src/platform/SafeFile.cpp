#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> lockWaitMs{5000};

mode_t processUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

// The file a write replaces: the target of a symbolic link, else the path itself.
QString replacedFile(const QString &path) {
    const QFileInfo fi(path);
    if (fi.isSymLink()) {
        const QString target = fi.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

FileWriteResult failure(const QString &path, const QString &why) {
    return FileWriteResult{false,
                           QStringLiteral("The file %1 could not be written (%2); its previous contents were kept.")
                               .arg(QDir::toNativeSeparators(path), why)};
}

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

FileWriteResult WriteFileSafely(const QString &path, const QByteArray &bytes, bool ownerOnly) {
    const QString target = replacedFile(path);
    const QFileInfo fi(target);
    const QByteArray nativeTarget = QFile::encodeName(target);
    mode_t mode = 0666 & ~processUmask();
    struct stat old {};
    if (::stat(nativeTarget.constData(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            return failure(target, QStringLiteral("it is a folder"));
        mode = old.st_mode & 07777;
    }
    if (ownerOnly)
        mode = S_IRUSR | S_IWUSR;

    QByteArray temp = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName()) + ".new-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return failure(target, systemError(errno));
    int err = 0;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err == 0 && ::rename(temp.constData(), nativeTarget.constData()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.constData());
        return failure(target, systemError(err));
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(fi.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return FileWriteResult{true, QString()};
}

int SettingsLockWaitMs() { return lockWaitMs.load(); }

void SetSettingsLockWaitMs(int ms) { lockWaitMs.store(ms < 0 ? 0 : ms); }

SettingsFileLock::SettingsFileLock(const QString &filePath) {
    const QString lockPath = replacedFile(filePath) + QStringLiteral(".lock");
    auto lock = std::make_unique<QLockFile>(lockPath);
    if (lock->tryLock(SettingsLockWaitMs())) {
        lock_ = std::move(lock);
        return;
    }
    const QString file = QDir::toNativeSeparators(replacedFile(filePath));
    switch (lock->error()) {
    case QLockFile::LockFailedError:
        error_ = QStringLiteral("The file %1 is being changed by another program (waited %2 seconds); try again.")
                     .arg(file)
                     .arg(SettingsLockWaitMs() / 1000.0);
        break;
    default:
        error_ = QStringLiteral("The file %1 could not be locked for writing (%2 cannot be created).")
                     .arg(file, QDir::toNativeSeparators(lockPath));
        break;
    }
}
