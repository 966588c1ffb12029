#include "platform/SafeFile.h"

#include "platform/RegularFileOpen.h"
#include "platform/UserFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

QSet<QString> &linkRefused() {
    static QSet<QString> paths;
    return paths;
}

QMutex &linkRefusedMutex() {
    static QMutex mutex;
    return mutex;
}

bool refusesLink(const QString &path) {
    const QMutexLocker locker(&linkRefusedMutex());
    return linkRefused().contains(QFileInfo(path).absoluteFilePath());
}

// The file a write replaces: the target of a symbolic link, else the path itself.
QString replacedFile(const QString &path) {
    const QFileInfo fi(path);
    if (fi.isSymLink() && !refusesLink(path)) {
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

} // namespace

void RefuseLinkAt(const QString &path) {
    const QMutexLocker locker(&linkRefusedMutex());
    linkRefused().insert(QFileInfo(path).absoluteFilePath());
}

SafeFileWriter::SafeFileWriter(const QString &path, bool ownerOnly) {
    if (QFileInfo(path).isSymLink() && refusesLink(path)) {
        m_error = failure(path, QStringLiteral("a symbolic link stands in its place")).error;
        return;
    }
    m_target = replacedFile(path);
    const QFileInfo fi(m_target);
    mode_t mode = 0666 & ~processUmask();
    struct stat old {};
    if (::stat(QFile::encodeName(m_target).constData(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            m_error = failure(m_target, QStringLiteral("it is a folder")).error;
            return;
        }
        mode = old.st_mode & 07777;
    }
    if (ownerOnly)
        mode = S_IRUSR | S_IWUSR;
    m_temp = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName()) + ".new-XXXXXX";
    m_fd = ::mkstemp(m_temp.data());
    if (m_fd < 0) {
        m_temp.clear();
        Fail(m_target, errno);
        return;
    }
    if (::fchmod(m_fd, mode) != 0)
        Fail(m_target, errno);
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

void SafeFileWriter::Fail(const QString &file, int err) {
    if (m_error.isEmpty())
        m_error = failure(file, systemError(err)).error;
}

bool SafeFileWriter::Write(const QByteArray &bytes) {
    if (!ok())
        return false;
    if (!WriteFully(m_fd, bytes))
        Fail(m_target, errno);
    return ok();
}

FileWriteResult SafeFileWriter::Commit() {
    if (ok()) {
        // A write the system took in may still fail on its way to the disk: fsync and close say so.
        if (::fsync(m_fd) != 0)
            Fail(m_target, errno);
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            Fail(m_target, errno);
        if (m_error.isEmpty() && ::rename(m_temp.constData(), QFile::encodeName(m_target).constData()) != 0)
            Fail(m_target, errno);
    }
    if (!m_error.isEmpty()) {
        Discard();
        return FileWriteResult{false, m_error};
    }
    m_temp.clear();
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return FileWriteResult{true, QString()};
}

void SafeFileWriter::Discard() {
    const bool started = m_fd >= 0 || !m_temp.isEmpty();
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
    if (started && m_error.isEmpty())
        m_error = failure(m_target, QStringLiteral("the writing was given up")).error;
}

FileWriteResult WriteFileSafely(const QString &path, const QByteArray &bytes, bool ownerOnly) {
    SafeFileWriter writer(path, ownerOnly);
    writer.Write(bytes);
    return writer.Commit();
}

namespace {
// The lock file "<key><suffix>" of the store at `filePath` in the "locks" folder of the data folder
// (made when missing); the key is the SHA-1 of the store's path (its folder's real path and its
// name), so that every program of the user opening the store meets the same lock files.
QString lockFileOf(const QString &filePath, const QString &suffix) {
    const QFileInfo fi(replacedFile(filePath));
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    const QString store = (folder.isEmpty() ? fi.absolutePath() : folder) + QLatin1Char('/') + fi.fileName();
    const QString locks = AppDataFolder() + QStringLiteral("/locks");
    QDir().mkpath(locks);
    return locks + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(store.toUtf8(), QCryptographicHash::Sha1).toHex()) + suffix;
}

// Opens (making it when missing) and locks the lock file `suffix` of the store at `filePath`; the
// descriptor, or -1 with errno set.
int lockStore(const QString &filePath, const QString &suffix, int operation) {
    const QByteArray path = QFile::encodeName(lockFileOf(filePath, suffix));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}
} // namespace

StoreLock::StoreLock(const QString &filePath, Mode mode) {
    // Everybody first takes the turnstile, alone and briefly: a writer holds it until it has the
    // store, so readers that come after it wait behind it instead of keeping it out for ever.
    const int turn = lockStore(filePath, QStringLiteral(".turn"), LOCK_EX);
    if (turn >= 0) {
        fd_ = lockStore(filePath, QStringLiteral(".flock"), mode == Shared ? LOCK_SH : LOCK_EX);
        if (fd_ < 0)
            error_ = systemError(errno);
        ::close(turn);
    } else {
        error_ = systemError(errno);
    }
    // A reader that may not make the lock files (a folder it cannot write) reads without them.
    locked_ = fd_ >= 0 || mode == Shared;
    if (fd_ < 0)
        error_ =
            QStringLiteral("The file %1 could not be locked (%2).").arg(QDir::toNativeSeparators(filePath), error_);
}

StoreLock::~StoreLock() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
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
