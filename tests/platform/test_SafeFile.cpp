// The piecewise safe writer: pieces reach the target only through a complete, checked commit; a
// piece the disk cannot take, a give-up or a writer dropped without commit keep the old file; new
// files left behind by killed writers are removed, and a stop removes those under way.

#include "platform/SafeFile.h"
#include "support/Harness.h"
#include "support/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString target() { return qbltest::TestHome() + "/out.txt"; }

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeOld() {
    QFile f(target());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
}

TEST(SafeFileWriter, PiecesReplaceTheFileOnlyAtCommit) {
    writeOld();
    SafeFileWriter writer(target());
    ASSERT_TRUE(writer.ok()) << writer.error().toStdString();
    EXPECT_TRUE(writer.Write("first "));
    EXPECT_TRUE(writer.Write("second"));
    EXPECT_EQ(readAll(target()), QByteArray("old"));
    const FileWriteResult done = writer.Commit();
    EXPECT_TRUE(done.ok) << done.error.toStdString();
    EXPECT_EQ(readAll(target()), QByteArray("first second"));
    EXPECT_EQ(qbltest::FolderEntries(qbltest::TestHome()), QStringList{"out.txt"});
}

// A piece that cannot be written fails that call, every later one and the commit, in words that
// name the file; nothing of the new version is left.
TEST(SafeFileWriter, AFailedPieceFailsTheCommitAndKeepsTheOldFile) {
    writeOld();
    FileWriteResult done;
    {
        const qbltest::FileSizeLimit full(8);
        SafeFileWriter writer(target());
        EXPECT_TRUE(writer.Write("1234"));
        EXPECT_FALSE(writer.Write("5678901234"));
        EXPECT_FALSE(writer.ok());
        EXPECT_FALSE(writer.Write("x"));
        done = writer.Commit();
    }
    EXPECT_FALSE(done.ok);
    EXPECT_TRUE(done.error.contains(target())) << done.error.toStdString();
    EXPECT_TRUE(done.error.contains("previous contents were kept")) << done.error.toStdString();
    EXPECT_EQ(readAll(target()), QByteArray("old"));
    EXPECT_EQ(qbltest::FolderEntries(qbltest::TestHome()), QStringList{"out.txt"});
}

TEST(SafeFileWriter, GivingUpOrDroppingTheWriterKeepsTheOldFile) {
    writeOld();
    {
        SafeFileWriter writer(target());
        writer.Write("new");
        writer.Discard();
        EXPECT_FALSE(writer.ok());
        EXPECT_FALSE(writer.Commit().ok);
    }
    {
        SafeFileWriter dropped(target());
        dropped.Write("new");
    }
    EXPECT_EQ(readAll(target()), QByteArray("old"));
    EXPECT_EQ(qbltest::FolderEntries(qbltest::TestHome()), QStringList{"out.txt"});

    SafeFileWriter intoFolder(qbltest::TestHome());
    EXPECT_FALSE(intoFolder.ok());
    EXPECT_FALSE(intoFolder.Write("x"));
    EXPECT_TRUE(intoFolder.error().contains("it is a folder")) << intoFolder.error().toStdString();
}

} // namespace

namespace {

// The hidden new files beside the target (".out.txt.new-XXXXXX").
QStringList newFilesOfTarget() {
    return qbltest::FolderEntries(qbltest::TestHome()).filter(QRegularExpression("^\\.out\\.txt\\.new-"));
}

// A file planted at `name` in the test's home, last changed `secondsAgo` ago.
void plantAged(const QString &name, int secondsAgo) {
    const QString path = qbltest::TestHome() + "/" + name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("left behind");
    f.close();
    const timespec now{::time(nullptr) - secondsAgo, 0};
    const timespec times[2] = {now, now};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The next write of a file removes the new files that killed writers left beside it, and only
// those: not another writer's file still being written, nor one just made, nor another file's.
TEST(SafeFileWriter, TheNextWriteRemovesNewFilesLeftBehindByKilledWriters) {
    writeOld();
    plantAged(".out.txt.new-Ab12Cd", 3600); // a killed writer's
    plantAged(".out.txt.new-Xy34Zw", 0);    // made a moment ago
    plantAged(".other.txt.new-Ab12Cd", 3600);
    plantAged(".out.txt.new-toolong7", 3600); // not of mkstemp's form
    SafeFileWriter living(target());          // another writer under way, since long ago
    ASSERT_TRUE(living.ok());
    const QString livingFile = newFilesOfTarget().filter(QRegularExpression("^(?!.*(Ab12Cd|Xy34Zw))")).value(0);
    ASSERT_FALSE(livingFile.isEmpty());
    const timespec old{::time(nullptr) - 3600, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(qbltest::TestHome() + "/" + livingFile).constData(), times, 0),
              0);

    EXPECT_TRUE(WriteFileSafely(target(), "new").ok);
    const QStringList left = qbltest::FolderEntries(qbltest::TestHome());
    EXPECT_FALSE(left.contains(".out.txt.new-Ab12Cd")) << left.join(' ').toStdString();
    for (const QString &kept : {QString(".out.txt.new-Xy34Zw"), QString(".other.txt.new-Ab12Cd"),
                                QString(".out.txt.new-toolong7"), livingFile})
        EXPECT_TRUE(left.contains(kept)) << kept.toStdString();
    EXPECT_EQ(readAll(target()), QByteArray("new"));
}

} // namespace

// A stop removes the new files of the writers under way: their targets stay as they were, and no
// writer makes a new file after it. In a child process: the stop lasts for the rest of a program.
TEST(SafeFileWriter, AStopRemovesTheNewFilesUnderWayAndStopsLaterWriters) {
    // Forked: the child writes in this test's home.
    GTEST_FLAG_SET(death_test_style, "fast");
    writeOld();
    const auto stopMidway = [] {
        SafeFileWriter first(target());
        SafeFileWriter second(qbltest::TestHome() + "/second.txt");
        first.Write("half of a");
        second.Write("half of b");
        QStringList wrong;
        if (qbltest::FolderEntries(qbltest::TestHome()).size() != 3)
            wrong << "the new files were not there";
        if (const int removed = AbandonSafeWrites(); removed != 2)
            wrong << QString("%1 new files removed").arg(removed);
        if (first.Commit().ok)
            wrong << "a commit after the stop succeeded";
        const FileWriteResult later = WriteFileSafely(target(), "later");
        if (later.ok || !later.error.contains("the program is stopping"))
            wrong << "a later write: " + later.error;
        if (const QStringList left = qbltest::FolderEntries(qbltest::TestHome()); left != QStringList{"out.txt"})
            wrong << "left: " + left.join(' ');
        if (readAll(target()) != "old")
            wrong << "the target changed";
        std::fprintf(stderr, "%s\n", qPrintable(wrong.join("; ")));
        std::_Exit(wrong.isEmpty() ? 0 : 1);
    };
    EXPECT_EXIT(stopMidway(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(qbltest::FolderEntries(qbltest::TestHome()), QStringList{"out.txt"});
    EXPECT_EQ(readAll(target()), QByteArray("old"));
}

namespace {

// What stands in the place of the file a write is asked to replace.
struct InPlaceCase {
    const char *what;
    void (*place)(const QString &path, const QString &elsewhere);
    bool written;
    const char *why; // in the refusal's words
};

void linkTo(const QString &target, const QString &path) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

void makeFifo(const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }

const InPlaceCase kInPlaceCases[] = {
    {"nothing", [](const QString &, const QString &) {}, true, ""},
    {"a link that leads nowhere",
     [](const QString &path, const QString &elsewhere) { linkTo(elsewhere + "/absent", path); }, false,
     "a symbolic link stands in its place"},
    {"a relative link that leads nowhere",
     [](const QString &path, const QString &) { linkTo("elsewhere/absent", path); }, false,
     "a symbolic link stands in its place"},
    {"a link to a FIFO",
     [](const QString &path, const QString &elsewhere) {
         makeFifo(elsewhere + "/fifo");
         linkTo(elsewhere + "/fifo", path);
     },
     false, "a symbolic link stands in its place"},
    {"a FIFO", [](const QString &path, const QString &) { makeFifo(path); }, false, "it is not a regular file"},
    {"a link to a regular file",
     [](const QString &path, const QString &elsewhere) {
         QFile real(elsewhere + "/real");
         ASSERT_TRUE(real.open(QIODevice::WriteOnly));
         real.write("old");
         real.close();
         linkTo(elsewhere + "/real", path);
     },
     true, ""},
};

// A write never makes a file through a symbolic link and never replaces anything but a regular
// file: a link that leads nowhere or to what is no regular file, and a FIFO in the file's place,
// are refused and left as they were. A link of the user's own to a regular file is followed (a
// settings file kept elsewhere): that file gets the new contents and the link stays.
TEST(WriteFileSafely, NeverMakesAFileThroughALinkNorReplacesWhatIsNoFile) {
    const QString elsewhere = qbltest::TestHome() + "/elsewhere";
    for (const InPlaceCase &c : kInPlaceCases) {
        SCOPED_TRACE(c.what);
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        QFile::remove(target());
        c.place(target(), elsewhere);
        const QStringList before = QDir(elsewhere).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        const QFileInfo placed(target());
        const FileWriteResult written = WriteFileSafely(target(), "new");
        EXPECT_EQ(written.ok, c.written) << written.error.toStdString();
        EXPECT_TRUE(written.error.contains(QLatin1String(c.why))) << written.error.toStdString();
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before)
            << "nothing made beside a link's target";
        if (!c.written) {
            EXPECT_EQ(QFileInfo(target()).isSymLink(), placed.isSymLink());
            EXPECT_FALSE(QFileInfo(target()).isFile() && !placed.isSymLink()) << "left as it was";
        } else {
            EXPECT_EQ(readAll(target()), QByteArray("new"));
            EXPECT_EQ(QFileInfo(target()).isSymLink(), placed.isSymLink()) << "a followed link stays a link";
        }
        EXPECT_TRUE(newFilesOfTarget().isEmpty());
    }
}

// A link planted by another user (in a folder others may write to) is never followed, even to a
// regular file of the user's: that file would be replaced by what was meant for the link's place.
TEST(WriteFileSafely, ALinkOfAnotherUserIsNeverFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    const QString victim = qbltest::TestHome() + "/victim";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    linkTo(victim, target());
    ASSERT_EQ(::lchown(QFile::encodeName(target()).constData(), 65534, 65534), 0);
    const FileWriteResult written = WriteFileSafely(target(), "new");
    EXPECT_FALSE(written.ok);
    EXPECT_TRUE(written.error.contains("symbolic link")) << written.error.toStdString();
    EXPECT_EQ(readAll(victim), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(target()).isSymLink());
}

// The lock of a load-change-save lies beside the file itself when a link that leads nowhere stands
// in its place, never beside the link's target; something planted in the lock file's place that is
// no regular file is refused at once, never read or waited on.
TEST(SettingsFileLock, NeverLocksThroughALinkNorWaitsOnWhatIsInItsPlace) {
    const QString elsewhere = qbltest::TestHome() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    linkTo(elsewhere + "/settings.ini", target());
    {
        const SettingsFileLock lock(target());
        EXPECT_TRUE(lock.locked()) << lock.error().toStdString();
        EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
            << QDir(elsewhere)
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .join(' ')
                   .toStdString();
    }
    const int savedWait = SettingsLockWaitMs();
    SetSettingsLockWaitMs(60000);
    const QString plain = qbltest::TestHome() + "/plain.ini";
    makeFifo(plain + ".lock");
    {
        const SettingsFileLock lock(plain);
        EXPECT_FALSE(lock.locked());
        EXPECT_TRUE(lock.error().contains("plain.ini.lock")) << lock.error().toStdString();
    }
    QFile::remove(plain + ".lock");
    linkTo("/dev/zero", plain + ".lock");
    {
        const SettingsFileLock lock(plain);
        EXPECT_FALSE(lock.locked());
        EXPECT_TRUE(lock.error().contains("plain.ini.lock")) << lock.error().toStdString();
    }
    SetSettingsLockWaitMs(savedWait);
}

} // namespace
