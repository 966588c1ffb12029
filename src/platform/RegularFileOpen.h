#pragma once
// Opening a file that must be a plain file of its own: a symbolic link standing in its place is
// never followed, and a FIFO, socket or device there is refused at once instead of being waited
// on (a FIFO without a reader would hold an open for writing for ever). For files in folders that
// someone else may have planted things in: the trace logs, settings stores.

#include <QByteArray>
#include <QString>

#include <optional>

#include <fcntl.h>

// Writes all of `bytes` to the descriptor, again after an interruption or a short write. False, with
// errno set (ENOSPC for a write that made no progress), when they could not all be written.
bool WriteFully(int fd, const QByteArray &bytes);

// An open descriptor of a regular file, closed with the object (move-only).
class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile &&other) noexcept;
    RegularFile &operator=(RegularFile &&other) noexcept;
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    // Opens `path` with `flags` (O_RDONLY, or O_WRONLY / O_RDWR with O_APPEND, O_CREAT, ...;
    // O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC are added) and `mode` for a file it creates. The open
    // never waits; once the file is known to be a regular file the descriptor blocks as usual.
    // On failure isOpen() is false and error() says why in words for the user, without the path:
    // "a symbolic link stands in its place", "it is not a regular file", or the system's reason.
    // With `followLinks` a symbolic link is followed (no O_NOFOLLOW), and what it leads to must be
    // a regular file.
    static RegularFile Open(const QString &path, int flags, mode_t mode = 0666, bool followLinks = false);

    bool isOpen() const { return m_fd >= 0; }
    // Whether the open failed because there is nothing at the path.
    bool isMissing() const { return m_missing; }
    // Whether an open that makes the file (O_CREAT | O_EXCL) failed because something stands at the
    // path: a file, a folder, a symbolic link (even one that leads nowhere).
    bool isTaken() const { return m_taken; }
    int fd() const { return m_fd; }
    QString error() const { return m_error; }
    // Appends all of `bytes` (WriteFully); false, with error() saying why, when they were not all
    // written.
    bool Write(const QByteArray &bytes);
    // Hands the descriptor over to the caller, who closes it; the object is left closed.
    int release();

private:
    int m_fd = -1;
    bool m_missing = false;
    bool m_taken = false;
    QString m_error;
};

// What ReadRegularFile found at a path.
struct RegularFileRead {
    std::optional<QByteArray> bytes; // the whole file; nothing when it could not be opened or read
    bool missing = false;            // there is nothing at the path
    QString error;                   // why there are no bytes, in RegularFile::error()'s words
};

// The whole of the regular file at `path`, opened as RegularFile::Open(path, O_RDONLY) opens it:
// a symbolic link, a FIFO, a device or a folder in its place gives no bytes, at once. With
// `maxBytes` of 0 or more a file larger than that gives none either (error: "it is larger than
// N bytes"), whether it was so at the open or grew while it was read. With `followLinks` a link is
// followed to the regular file it leads to.
RegularFileRead ReadRegularFile(const QString &path, qint64 maxBytes = -1, bool followLinks = false);

// The words that say a file of the program's own cannot be read, naming it: "the file PATH cannot
// be read: WHY" (WHY as RegularFile::error() gives it).
QString CannotReadText(const QString &path, const QString &why);
