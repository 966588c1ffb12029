#pragma once
// Writing settings and text files so that a failure (a full disk, a removed folder, a file size
// limit) never costs the old contents, making new files that neither follow a link nor replace
// anything, and locking a settings file for a load-change-save so that two programs writing at
// once lose nothing.

#include "platform/RegularFileOpen.h"

#include <QByteArray>
#include <QLockFile>
#include <QString>

#include <memory>

class QFileInfo;

// The outcome of a write: `ok`, else `error` says why in words for the user (it names the file).
struct FileWriteResult {
    bool ok = false;
    QString error;
};

// Replaces the file at `path` with `bytes`: writes them to a new file beside it, checks every
// write, forces them to disk, and only then renames the new file over the old one. On any
// failure the old file (or its absence) stays exactly as it was and no new file is left behind.
// Only a regular file is replaced: a folder, a FIFO or a device at the path is refused. A
// symbolic link of the user's own (or of its folder's owner) that leads to a regular file is
// followed: that file is replaced and the link stays. Any other link is refused, and so is every
// link at a path marked with RefuseLinkAt: a link that leads nowhere (no file is ever made through
// a link), to what is no regular file, or that another user planted; the write fails and the link
// and its target stay as they are. The new file gets mode 0600 when `ownerOnly` is set, else the
// old file's mode (a new file: 0666 less the umask).
FileWriteResult WriteFileSafely(const QString &path, const QByteArray &bytes, bool ownerOnly = false);

// Writes a new version of a file piece by piece with the guarantees of WriteFileSafely: the
// pieces go to a new file beside the target, each write checked in full; Commit() forces them to
// disk, checks that the new file closed cleanly and only then renames it over the target. After a
// failure every later call fails at once with the first failure's words; a failure, Discard() or
// destruction without Commit() removes the new file and leaves the target exactly as it was.
//
// The new file is the hidden ".<name>.new-XXXXXX" beside the target, locked (flock) while its
// writer lives. One left behind by a program that was killed is removed when the target is next
// written: a file of that form, of this user, unlocked and unchanged for a minute.
class SafeFileWriter {
public:
    // Prepares the new file for `path` (links and modes as WriteFileSafely says).
    explicit SafeFileWriter(const QString &path, bool ownerOnly = false);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter &) = delete;
    SafeFileWriter &operator=(const SafeFileWriter &) = delete;

    // False once anything has failed; error() then says why (it names the target).
    bool ok() const { return m_fd >= 0 && m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Appends `bytes` to the new file; false (and ok() false) when they were not all written.
    bool Write(const QByteArray &bytes);
    // Puts the new file in the target's place; on failure the target keeps its old contents.
    FileWriteResult Commit();
    // Gives up: the new file is removed, the target stays as it was.
    void Discard();
    // The new file's path ("" once anything has failed), for a writer that fills it by its name
    // (a printer); Commit() then puts it in the target's place as written.
    QString TemporaryPath() const;

private:
    void Fail(const QString &file, int err);
    // The new file beside `target`, made, locked and listed for a stop; false (after Fail) when
    // it cannot be made or the program is stopping.
    bool MakeTemporary(const QFileInfo &target);
    // Renames the new file over the target (0, else the system's error number) / removes it;
    // either way it leaves the list of files a stop removes.
    int RenameTemporary();
    void RemoveTemporary();

    QString m_target;  // the file replaced (a link's target unless links are refused there)
    QByteArray m_temp; // the new file's path
    int m_fd = -1;
    QString m_error;
};

// Whether the file at `path` is the new file of a SafeFileWriter whose program is gone: a regular
// file of this user that no writer holds locked (flock) and, unless `writersLocked`, unchanged for
// a minute. `writersLocked` is for a caller that holds the lock every writer of that file holds
// (no writer can be at work on it).
bool IsAbandonedTemporary(const QString &path, bool writersLocked = false);

// For a program that stops in the middle of its work (a stop signal): removes the new file of
// every SafeFileWriter of this program still under way, whatever the thread, and makes every
// later writer fail at once; the targets stay as they were. Returns how many files it removed.
// Safe from any thread, also one in the middle of a write, never from a signal handler.
int AbandonSafeWrites();

// Marks a file whose writes must never follow a symbolic link standing in its place (a file in a
// folder another user could have written to once); its reads refuse one too (PrivateProfile).
void RefuseLinkAt(const QString &path);
// Whether the path is so marked.
bool LinkRefusedAt(const QString &path);

// The first of the names `stem + suffix`, `stem-2 + suffix`, `stem-3 + suffix`, ... at which
// nothing stands now (a file, a folder, a symbolic link even one that leads nowhere).
QString FreeFileName(const QString &stem, const QString &suffix);

// What CreateNewFile made.
struct NewFile {
    QString path;     // the file made; "" when none could be made
    RegularFile file; // open for writing (O_WRONLY) when made
    QString error;    // why none could be made, in words for the user that name the file
};
// Makes a new empty regular file under the first free name of FreeFileName(stem, suffix), with
// `mode` less the umask: exclusively (O_CREAT | O_EXCL), so that no symbolic link is followed and
// nothing that stands at a name is replaced; a name taken meanwhile sends it on to the next.
NewFile CreateNewFile(const QString &stem, const QString &suffix, mode_t mode = 0666);

// How long a program waits for another one's lock on a settings file or a store before it gives
// up (milliseconds; 5000, or the environment variable QBL_LOCK_WAIT_MS, unless changed).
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

// A store of several files (a settings file and the files beside it that go with it) changed and
// read as one: holds an advisory lock (flock) on the store's lock file from construction to
// destruction. A writer holds it alone, readers share it. Everybody passes a turnstile first, so
// that a waiting writer is served before the readers that come after it. Nobody waits longer than
// SettingsLockWaitMs() in all (a holder may be stopped or hung): then the lock is not taken,
// timedOut() is set and error() names the lock file. The lock files are the hidden
// ".<name>.flock" and ".<name>.turn" beside the store, in its folder's real place: every program
// that opens the store meets them, whatever its data folder or environment. A link or anything
// but a regular file in their place is refused. Works between programs and between threads of
// one program; not recursive. A reader that cannot make the lock files reads without them
// (locked() is true, error() says why).
class StoreLock {
public:
    enum Mode { Shared, Exclusive };
    StoreLock(const QString &filePath, Mode mode);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    // True when held (or, for a reader, when there was no lock file to take).
    bool locked() const { return locked_; }
    // Another program held the lock for longer than the wait.
    bool timedOut() const { return timedOut_; }
    QString error() const { return error_; }

private:
    int fd_ = -1;
    bool locked_ = false;
    bool timedOut_ = false;
    QString error_;
};
