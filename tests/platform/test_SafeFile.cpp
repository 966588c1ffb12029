// The piecewise safe writer: pieces reach the target only through a complete, checked commit; a
// piece the disk cannot take, a give-up or a writer dropped without commit keep the old file.

#include "platform/SafeFile.h"
#include "support/Harness.h"
#include "support/WriteFailure.h"

#include <QFile>
#include <gtest/gtest.h>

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
