// The piecewise safe writer: pieces reach the target only through a complete, checked commit; a
// piece the disk cannot take, a give-up or a writer dropped without commit keep the old file; new
// files left behind by killed writers are removed, and a stop removes those under way.

#include "platform/SafeFile.h"
#include "support/Harness.h"
#include "support/WriteFailure.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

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
