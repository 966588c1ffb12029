#include "platform/RegularFileOpen.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

RegularFile::~RegularFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

RegularFile::RegularFile(RegularFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_missing(other.m_missing), m_taken(other.m_taken),
      m_error(std::move(other.m_error)) {}

RegularFile &RegularFile::operator=(RegularFile &&other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_missing = other.m_missing;
        m_taken = other.m_taken;
        m_error = std::move(other.m_error);
    }
    return *this;
}

int RegularFile::release() { return std::exchange(m_fd, -1); }

bool WriteFully(int fd, const QByteArray &bytes) {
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

bool RegularFile::Write(const QByteArray &bytes) {
    if (m_fd < 0)
        return false;
    if (WriteFully(m_fd, bytes))
        return true;
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

RegularFile RegularFile::Open(const QString &path, int flags, mode_t mode, bool followLinks) {
    RegularFile file;
    const QByteArray native = QFile::encodeName(path);
    const int always = (followLinks ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC;
    int fd;
    do
        fd = ::open(native.constData(), flags | always, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        file.m_missing = err == ENOENT;
        file.m_taken = err == EEXIST;
        struct stat st {};
        if (err == ELOOP && ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            file.m_error = QStringLiteral("a symbolic link stands in its place");
        else if (err == ENXIO) // a FIFO without a reader, or a socket
            file.m_error = QStringLiteral("it is not a regular file");
        else
            file.m_error = QString::fromLocal8Bit(std::strerror(err));
        return file;
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        file.m_error =
            known ? QStringLiteral("it is not a regular file") : QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return file;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    file.m_fd = fd;
    return file;
}

QString CannotReadText(const QString &path, const QString &why) {
    return QStringLiteral("the file %1 cannot be read: %2").arg(QDir::toNativeSeparators(path), why);
}

namespace {
QString tooLarge(qint64 maxBytes) { return QStringLiteral("it is larger than %1 bytes").arg(maxBytes); }
} // namespace

RegularFileRead ReadRegularFile(const QString &path, qint64 maxBytes, bool followLinks) {
    RegularFileRead read;
    const RegularFile file = RegularFile::Open(path, O_RDONLY, 0666, followLinks);
    if (!file.isOpen()) {
        read.missing = file.isMissing();
        read.error = file.error();
        return read;
    }
    struct stat st {};
    if (maxBytes >= 0 && ::fstat(file.fd(), &st) == 0 && st.st_size > maxBytes) {
        read.error = tooLarge(maxBytes);
        return read;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            read.error = QString::fromLocal8Bit(std::strerror(errno));
            return read;
        }
        if (n == 0)
            break;
        if (maxBytes >= 0 && bytes.size() + n > maxBytes) {
            read.error = tooLarge(maxBytes);
            return read;
        }
        bytes.append(buffer, n);
    }
    read.bytes = std::move(bytes);
    return read;
}
