#include "platform/SafeFile.h"

#include "platform/RegularFileOpen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// QBL_LOCK_WAIT_MS sets the wait of a program from its start (a scheduler's, a test's).
int initialLockWaitMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QBL_LOCK_WAIT_MS", &ok);
    return ok && ms >= 0 ? ms : 5000;
}

std::atomic<int> lockWaitMs{initialLockWaitMs()};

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

// The file a write at a path replaces, or why a link in the path's place is not followed.
struct ReplacedFile {
    QString file;    // the path itself, or the regular file a link leads to
    QString refusal; // "" unless a symbolic link stands at the path and is not followed
};

// A symbolic link is followed only to a regular file that is there, never to make one (a link that
// leads nowhere) nor to replace what is no file; only when its path is not marked (RefuseLinkAt);
// and only when the link is the user's own or its folder's owner's, never one that another user
// planted in a folder others may write to.
ReplacedFile replacedFile(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return {path, QString()};
    if (refusesLink(path))
        return {path, QStringLiteral("a symbolic link stands in its place")};
    struct stat folder {};
    const bool own = link.st_uid == ::geteuid() ||
                     (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0 &&
                      folder.st_uid == link.st_uid);
    if (!own)
        return {path, QStringLiteral("a symbolic link of another user stands in its place")};
    struct stat target {};
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || ::stat(QFile::encodeName(real).constData(), &target) != 0 || !S_ISREG(target.st_mode))
        return {path, QStringLiteral("a symbolic link stands in its place that leads to no regular file")};
    return {real, QString()};
}

FileWriteResult failure(const QString &path, const QString &why) {
    return FileWriteResult{false,
                           QStringLiteral("The file %1 could not be written (%2); its previous contents were kept.")
                               .arg(QDir::toNativeSeparators(path), why)};
}

QString notMade(const QString &path, const QString &why) {
    return QStringLiteral("The file %1 could not be made (%2).").arg(QDir::toNativeSeparators(path), why);
}

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The new files of the writers under way, so that a stop can remove them.
struct LiveTemporaries {
    std::recursive_mutex mutex; // a stop may come from a thread that holds it (memory run out there)
    std::set<QByteArray> paths;
    bool abandoned = false; // after AbandonSafeWrites: no new file is made
};

LiveTemporaries &liveTemporaries() {
    static LiveTemporaries live;
    return live;
}

// How long a new file left unlocked must have stood unchanged before it counts as left behind
// (its writer locks it within moments of making it).
constexpr int kStaleTemporarySeconds = 60;

// True when the file at `path` is a new file whose writer is gone: a regular file of this user,
// unchanged for `minAgeSeconds`, that nobody holds locked.
bool isAbandonedTemporary(const QByteArray &path, int minAgeSeconds = kStaleTemporarySeconds) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_mtime > ::time(nullptr) - minAgeSeconds)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unlocked;
}

// True for mkstemp's six letters or digits.
bool isMkstempSuffix(const char *text) {
    for (int i = 0; i < 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])))
            return false;
    return text[6] == '\0';
}

// Removes the new files of `target` that writers killed on the way left behind (".<name>.new-"
// and mkstemp's six letters or digits). One pass over the folder's names, looking only at those.
void removeAbandonedTemporaries(const QString &target) {
    const QFileInfo fi(target);
    const QByteArray folder = QFile::encodeName(fi.absolutePath());
    const QByteArray prefix = "." + QFile::encodeName(fi.fileName()) + ".new-";
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> found;
    while (const dirent *entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0 &&
            isMkstempSuffix(entry->d_name + prefix.size()))
            found << folder + '/' + entry->d_name;
    ::closedir(dir);
    for (const QByteArray &path : found)
        if (isAbandonedTemporary(path))
            ::unlink(path.constData());
}

} // namespace

bool IsAbandonedTemporary(const QString &path, bool writersLocked) {
    return isAbandonedTemporary(QFile::encodeName(path), writersLocked ? 0 : kStaleTemporarySeconds);
}

int AbandonSafeWrites() {
    LiveTemporaries &live = liveTemporaries();
    const std::lock_guard<std::recursive_mutex> locker(live.mutex);
    live.abandoned = true;
    int removed = 0;
    for (const QByteArray &path : live.paths)
        removed += ::unlink(path.constData()) == 0 ? 1 : 0;
    live.paths.clear();
    return removed;
}

void RefuseLinkAt(const QString &path) {
    const QMutexLocker locker(&linkRefusedMutex());
    linkRefused().insert(QFileInfo(path).absoluteFilePath());
}

bool LinkRefusedAt(const QString &path) { return refusesLink(path); }

QString FreeFileName(const QString &stem, const QString &suffix) {
    QString path = stem + suffix;
    struct stat st {};
    for (int n = 2; ::lstat(QFile::encodeName(path).constData(), &st) == 0; ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + suffix;
    return path;
}

NewFile CreateNewFile(const QString &stem, const QString &suffix, mode_t mode) {
    NewFile made;
    // A name taken between the look and the making (another program's file, a link planted meanwhile)
    // sends it on to the next free one.
    for (int tries = 0; tries < 100; ++tries) {
        const QString path = FreeFileName(stem, suffix);
        made.file = RegularFile::Open(path, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (made.file.isOpen()) {
            made.path = path;
            return made;
        }
        if (!made.file.isTaken()) {
            made.error = notMade(path, made.file.error());
            return made;
        }
    }
    made.error = notMade(stem + suffix, QStringLiteral("every name of its kind is taken"));
    return made;
}

SafeFileWriter::SafeFileWriter(const QString &path, bool ownerOnly) {
    const ReplacedFile replaced = replacedFile(path);
    m_target = replaced.file;
    if (!replaced.refusal.isEmpty()) {
        m_error = failure(path, replaced.refusal).error;
        return;
    }
    const QFileInfo fi(m_target);
    mode_t mode = 0666 & ~processUmask();
    struct stat old {};
    if (::lstat(QFile::encodeName(m_target).constData(), &old) == 0) {
        // Only a regular file is replaced: a FIFO, a device or a socket is no file of ours to write over.
        if (!S_ISREG(old.st_mode)) {
            m_error = failure(m_target, S_ISDIR(old.st_mode) ? QStringLiteral("it is a folder")
                                                             : QStringLiteral("it is not a regular file"))
                          .error;
            return;
        }
        mode = old.st_mode & 07777;
    }
    if (ownerOnly)
        mode = S_IRUSR | S_IWUSR;
    removeAbandonedTemporaries(m_target);
    if (!MakeTemporary(fi))
        return;
    if (::fchmod(m_fd, mode) != 0)
        Fail(m_target, errno);
}

bool SafeFileWriter::MakeTemporary(const QFileInfo &target) {
    LiveTemporaries &live = liveTemporaries();
    const std::lock_guard<std::recursive_mutex> locker(live.mutex);
    if (live.abandoned) {
        m_error = failure(m_target, QStringLiteral("the program is stopping")).error;
        return false;
    }
    m_temp = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) + ".new-XXXXXX";
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC); // no program started meanwhile holds it (or its lock)
    if (m_fd < 0) {
        m_temp.clear();
        Fail(m_target, errno);
        return false;
    }
    // Held while this writer lives: a file nobody holds is one a killed writer left behind.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    live.paths.insert(m_temp);
    return true;
}

int SafeFileWriter::RenameTemporary() {
    LiveTemporaries &live = liveTemporaries();
    const std::lock_guard<std::recursive_mutex> locker(live.mutex);
    // After a stop the new file is gone and the rename fails.
    const int err = ::rename(m_temp.constData(), QFile::encodeName(m_target).constData()) == 0 ? 0 : errno;
    if (err == 0)
        live.paths.erase(m_temp);
    return err;
}

void SafeFileWriter::RemoveTemporary() {
    LiveTemporaries &live = liveTemporaries();
    const std::lock_guard<std::recursive_mutex> locker(live.mutex);
    if (live.paths.erase(m_temp) > 0)
        ::unlink(m_temp.constData());
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

QString SafeFileWriter::TemporaryPath() const { return ok() ? QFile::decodeName(m_temp) : QString(); }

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
        // Changed just now: between the close (which lets go of its lock) and the rename, the new
        // file never looks like one a killed writer left behind.
        ::futimens(m_fd, nullptr);
        // A write the system took in may still fail on its way to the disk: fsync and close say so.
        if (::fsync(m_fd) != 0)
            Fail(m_target, errno);
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            Fail(m_target, errno);
        if (m_error.isEmpty()) {
            if (const int err = RenameTemporary())
                Fail(m_target, err);
        }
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
        RemoveTemporary();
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
// The hidden lock file ".<name><suffix>" beside the store at `filePath`, in the real folder of the
// store (its folder's links resolved): every program that opens the store meets the same lock file,
// whatever its own data folder or environment. The store's own name is kept as given: a link in its
// place is no other store.
QString lockFileOf(const QString &filePath, const QString &suffix) {
    const QFileInfo fi(filePath);
    const QString folder = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? fi.absolutePath() : folder) + QStringLiteral("/.") + fi.fileName() + suffix;
}

// flock(2) on `fd`, tried until `deadline`: between tries the wait grows from 1 to 10 ms. False
// with errno set (EWOULDBLOCK when the time ran out).
bool flockBefore(int fd, int operation, const QDeadlineTimer &deadline) {
    int pause = 1;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || deadline.hasExpired())
            return false;
        QThread::msleep(ulong(std::min<qint64>(pause, std::max<qint64>(1, deadline.remainingTime()))));
        pause = std::min(pause * 2, 10);
    }
}

// A lock file opened and locked, or why not.
struct LockAttempt {
    int fd = -1;
    bool timedOut = false; // another program held the lock past the wait
    QString error;         // names the lock file
};

// Opens (making it when missing) and locks the lock file `suffix` of the store at `filePath`,
// waiting until `deadline` for another holder.
LockAttempt lockStore(const QString &filePath, const QString &suffix, int operation, const QDeadlineTimer &deadline) {
    LockAttempt a;
    const QString lockPath = lockFileOf(filePath, suffix);
    // Only a regular file of its own: a link or a FIFO planted in its place is refused at once.
    RegularFile lockFile = RegularFile::Open(lockPath, O_RDWR | O_CREAT, 0600);
    if (!lockFile.isOpen()) {
        a.error = QStringLiteral("its lock file %1 cannot be opened: %2")
                      .arg(QDir::toNativeSeparators(lockPath), lockFile.error());
        return a;
    }
    const int fd = lockFile.release();
    if (flockBefore(fd, operation, deadline)) {
        a.fd = fd;
        return a;
    }
    const int err = errno;
    ::close(fd);
    a.timedOut = err == EWOULDBLOCK;
    a.error = a.timedOut ? QStringLiteral("another program has held its lock %1 for more than %2 seconds")
                               .arg(QDir::toNativeSeparators(lockPath))
                               .arg(SettingsLockWaitMs() / 1000.0)
                         : QStringLiteral("its lock file %1 cannot be locked: %2")
                               .arg(QDir::toNativeSeparators(lockPath), systemError(err));
    return a;
}
} // namespace

StoreLock::StoreLock(const QString &filePath, Mode mode) {
    // Both waits together take at most SettingsLockWaitMs().
    const QDeadlineTimer deadline(SettingsLockWaitMs());
    // Everybody first takes the turnstile, alone and briefly: a writer holds it until it has the
    // store, so readers that come after it wait behind it instead of keeping it out for ever.
    LockAttempt a = lockStore(filePath, QStringLiteral(".turn"), LOCK_EX, deadline);
    if (a.fd >= 0) {
        const int turn = a.fd;
        a = lockStore(filePath, QStringLiteral(".flock"), mode == Shared ? LOCK_SH : LOCK_EX, deadline);
        ::close(turn);
    }
    fd_ = a.fd;
    timedOut_ = a.timedOut;
    // A reader that may not make the lock files (a folder it cannot write) reads without them; a
    // lock held by another program past the wait fails readers and writers alike.
    locked_ = fd_ >= 0 || (mode == Shared && !timedOut_);
    if (fd_ < 0)
        error_ =
            QStringLiteral("The file %1 could not be locked: %2.").arg(QDir::toNativeSeparators(filePath), a.error);
}

StoreLock::~StoreLock() {
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

int SettingsLockWaitMs() { return lockWaitMs.load(); }

void SetSettingsLockWaitMs(int ms) { lockWaitMs.store(ms < 0 ? 0 : ms); }

SettingsFileLock::SettingsFileLock(const QString &filePath) {
    // Beside the file a write replaces; beside the path itself when a link there is not followed.
    const ReplacedFile replaced = replacedFile(filePath);
    const QString file = QDir::toNativeSeparators(replaced.refusal.isEmpty() ? replaced.file : filePath);
    const QString lockPath = file + QStringLiteral(".lock");
    // QLockFile reads what it finds at the lock's place, following a link and waiting on a FIFO:
    // only a regular file there is left to it.
    struct stat st {};
    if (::lstat(QFile::encodeName(lockPath).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error_ = QStringLiteral("The file %1 could not be locked for writing: its lock file %2 is not a regular file.")
                     .arg(file, lockPath);
        return;
    }
    auto lock = std::make_unique<QLockFile>(lockPath);
    if (lock->tryLock(SettingsLockWaitMs())) {
        lock_ = std::move(lock);
        return;
    }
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
