// The trace logs append a line per call, and refuse what stands in a log's place when it is not a
// regular file: a symbolic link is never followed, a FIFO is never waited on; a full disk costs
// the line and says so.

#include "state/RunOutcome.h"
#include "state/TraceLog.h"
#include "support/Harness.h"
#include "support/WriteFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(TraceLog, LinesAreAppended) {
    EXPECT_TRUE(WriteDataCompLog("one"));
    EXPECT_TRUE(WriteDataCompLog(""));
    const QByteArray log = readAll(TraceLogFolder() + "LogDataComp.txt");
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d     one\r\n\\d\\d:\\d\\d:\\d\\d     \r\n$")
                    .match(QString::fromUtf8(log))
                    .hasMatch())
        << log.constData();
}

QStringList &warnings() {
    static QStringList list;
    return list;
}

// A line the disk cannot take is lost; the warning names the log and says why.
TEST(TraceLog, AFullDiskLosesTheLineAndSaysSo) {
    ASSERT_TRUE(WriteDataCompLog("before"));
    const QString path = TraceLogFolder() + "LogDataComp.txt";
    const QByteArray before = readAll(path);
    warnings().clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { warnings() << text; });
    bool written = true;
    {
        const qbltest::FileSizeLimit full(rlim_t(before.size()) + 4);
        written = WriteDataCompLog("a line longer than what is left");
    }
    qInstallMessageHandler(previous);
    EXPECT_FALSE(written);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().at(0).contains("the trace file " + path + " could not be written (File too large)"))
        << warnings().at(0).toStdString();
}

// Each log refuses a link planted in its place (its target stays as it was) and a FIFO, with a
// reader or without one (an open for writing would wait for a reader for ever).
TEST(TraceLog, ALinkOrAFifoInALogsPlaceIsRefused) {
    const struct {
        const char *file;
        std::function<bool()> write;
    } logs[] = {
        {"LogDataComp.txt", [] { return WriteDataCompLog("line"); }},
        {"LogUnattended.txt", [] { return WriteUnattendedLog("line"); }},
        {"LogQt.txt", [] { return AppendToTraceFile("LogQt.txt", "line\r\n"); }},
    };
    const QString elsewhere = qbltest::TestHome() + "/victim.txt";
    for (const auto &log : logs) {
        SCOPED_TRACE(log.file);
        const QString path = TraceLogFolder() + log.file;
        QFile victim(elsewhere);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly | QIODevice::Truncate));
        victim.write("keep");
        victim.close();
        ASSERT_TRUE(QFile::link(elsewhere, path));
        EXPECT_FALSE(log.write());
        EXPECT_EQ(readAll(elsewhere), QByteArray("keep"));
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        ASSERT_TRUE(QFile::remove(path));

        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        EXPECT_FALSE(log.write()) << "no reader";
        const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        EXPECT_FALSE(log.write()) << "with a reader";
        char buffer[16];
        EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "nothing was written into the FIFO";
        ::close(reader);
        ASSERT_TRUE(QFile::remove(path));

        EXPECT_TRUE(log.write()) << "a regular file again";
    }
}

} // namespace
