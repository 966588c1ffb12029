// Opening a file that must be a regular file: links, FIFOs and folders in its place are refused
// at once, for reading and for writing, and what is refused stays as it was.

#include "platform/RegularFileOpen.h"
#include "support/Harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString at(const QString &name) { return qbltest::TestHome() + "/" + name; }

void plantFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(RegularFileOpen, ARegularFileOpensAndBlocksAsUsual) {
    plantFile(at("plain.txt"), "abc");
    RegularFile appended = RegularFile::Open(at("plain.txt"), O_WRONLY | O_APPEND);
    ASSERT_TRUE(appended.isOpen()) << appended.error().toStdString();
    EXPECT_EQ(::fcntl(appended.fd(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(::write(appended.fd(), "d", 1), 1);
    appended = RegularFile();
    RegularFile created = RegularFile::Open(at("new.txt"), O_WRONLY | O_CREAT, 0600);
    EXPECT_TRUE(created.isOpen()) << created.error().toStdString();
    QFile read;
    ASSERT_TRUE(read.open(RegularFile::Open(at("plain.txt"), O_RDONLY).release(), QIODevice::ReadOnly,
                          QFileDevice::AutoCloseHandle));
    EXPECT_EQ(read.readAll(), QByteArray("abcd"));
}

TEST(RegularFileOpen, WhatIsNoRegularFileIsRefusedAtOnce) {
    plantFile(at("target.txt"), "keep");
    ASSERT_TRUE(QFile::link(at("target.txt"), at("link.txt")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(at("folder")));
    const struct {
        const char *name;
        int flags;
        const char *why;
    } cases[] = {
        {"link.txt", O_RDONLY, "a symbolic link stands in its place"},
        {"link.txt", O_WRONLY | O_APPEND | O_CREAT, "a symbolic link stands in its place"},
        {"fifo", O_RDONLY, "it is not a regular file"},
        {"fifo", O_WRONLY | O_APPEND | O_CREAT, "it is not a regular file"},
        {"folder", O_RDONLY, "it is not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.flags == O_RDONLY ? " read" : " write"));
        const RegularFile f = RegularFile::Open(at(c.name), c.flags);
        EXPECT_FALSE(f.isOpen());
        EXPECT_EQ(f.error(), c.why);
    }
    QFile target(at("target.txt"));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("keep"));
    EXPECT_TRUE(QFileInfo(at("link.txt")).isSymLink());

    const RegularFile missing = RegularFile::Open(at("missing.txt"), O_RDONLY);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.error().isEmpty());
}

// The whole file, however long, and an empty one as no bytes at all but read; nothing, and why,
// for what is missing or refused, with only the missing file called missing.
TEST(RegularFileOpen, ReadRegularFileReadsTheWholeFileOrSaysWhy) {
    QByteArray big;
    for (int i = 0; big.size() < 200000; ++i)
        big += QByteArray::number(i) + ',';
    plantFile(at("big.txt"), big);
    plantFile(at("empty.txt"), QByteArray());
    plantFile(at("target.txt"), "keep");
    ASSERT_TRUE(QFile::link(at("target.txt"), at("link.txt")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(at("folder")));

    const RegularFileRead whole = ReadRegularFile(at("big.txt"));
    ASSERT_TRUE(whole.bytes.has_value()) << whole.error.toStdString();
    EXPECT_EQ(*whole.bytes, big);
    EXPECT_FALSE(whole.missing);
    const RegularFileRead empty = ReadRegularFile(at("empty.txt"));
    ASSERT_TRUE(empty.bytes.has_value()) << empty.error.toStdString();
    EXPECT_TRUE(empty.bytes->isEmpty());

    const struct {
        const char *name;
        bool missing;
        const char *why; // nullptr: the system's words
    } refused[] = {
        {"missing.txt", true, nullptr},
        {"link.txt", false, "a symbolic link stands in its place"},
        {"fifo", false, "it is not a regular file"},
        {"folder", false, "it is not a regular file"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const RegularFileRead r = ReadRegularFile(at(c.name));
        EXPECT_FALSE(r.bytes.has_value());
        EXPECT_EQ(r.missing, c.missing);
        if (c.why)
            EXPECT_EQ(r.error, c.why);
        else
            EXPECT_FALSE(r.error.isEmpty());
    }
}

// A bound on the size: a file larger than it gives no bytes and says so, one as large is read.
TEST(RegularFileOpen, ReadRegularFileRefusesAFileLargerThanItsBound) {
    plantFile(at("ten.txt"), "0123456789");
    EXPECT_EQ(ReadRegularFile(at("ten.txt"), 10).bytes.value_or("<none>"), QByteArray("0123456789"));
    const RegularFileRead over = ReadRegularFile(at("ten.txt"), 9);
    EXPECT_FALSE(over.bytes.has_value());
    EXPECT_FALSE(over.missing);
    EXPECT_EQ(over.error, "it is larger than 9 bytes");
}

} // namespace
