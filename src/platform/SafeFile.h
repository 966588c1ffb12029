#pragma once
// Writing settings and text files so that a failure (a full disk, a removed folder, a file size
// limit) never costs the old contents, and locking a settings file for a load-change-save so
// that two programs writing at once lose nothing.

#include <QByteArray>
#include <QLockFile>
#include <QString>

#include <memory>

// The outcome of a write: `ok`, else `error` says why in words for the user (it names the file).
struct FileWriteResult {
    bool ok = false;
    QString error;
};

// Replaces the file at `path` with `bytes`: writes them to a new file beside it, checks every
// write, forces them to disk, and only then renames the new file over the old one. On any
// failure the old file (or its absence) stays exactly as it was and no new file is left behind.
// A symbolic link is followed: its target is replaced. The new file gets mode 0600 when
// `ownerOnly` is set, else the old file's mode (a new file: 0666 less the umask).
FileWriteResult WriteFileSafely(const QString &path, const QByteArray &bytes, bool ownerOnly = false);

// How long a program waits for another one's lock on a settings file before it gives up
// (milliseconds; 5000 unless changed).
int SettingsLockWaitMs();
void SetSettingsLockWaitMs(int ms);

// Holds "<file>.lock" beside a settings file from construction to destruction, so that a
// load-change-save of the file by this program cannot interleave with one by another program.
// Waits at most SettingsLockWaitMs() for another holder; a lock left by a program that has
// died is taken over. Not recursive: one holder per file in a process.
class SettingsFileLock {
public:
    explicit SettingsFileLock(const QString &filePath);
    SettingsFileLock(const SettingsFileLock &) = delete;
    SettingsFileLock &operator=(const SettingsFileLock &) = delete;

    bool locked() const { return lock_ != nullptr; }
    // Why the lock could not be taken ("" when locked()).
    QString error() const { return error_; }

private:
    std::unique_ptr<QLockFile> lock_;
    QString error_;
};
