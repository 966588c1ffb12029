#include "CoreTestUtil.h"
#include "core/Startup.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "state/TraceLog.h"
#include "support/Harness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class Logs : public ::testing::Test {
protected:
    void SetUp() override {
        coretest::ResetCoreGlobals();
        ASSERT_TRUE(appDir.isValid());
        SetProgramFolderOverride(appDir.path());
        InitPaths();
    }
    void TearDown() override { coretest::ResetCoreGlobals(); }

    QString dataLog() const {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quorbel/LogDataComp.txt");
    }

    QTemporaryDir appDir;
};

// The logs go to the data folder even when the program folder could take them (a build tree, a
// program run as root): never among the binaries.
TEST_F(Logs, DataCompLogAppendsTimedLinesInTheDataFolder) {
    WriteDataCompLog(QStringLiteral("Begin compare"));
    WriteDataCompLog(QString());
    const QByteArray text = ReadAll(dataLog());
    const QRegularExpression re(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d     Begin compare\r\n"
                                               "([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d     \r\n$"));
    EXPECT_TRUE(re.match(QString::fromUtf8(text)).hasMatch()) << text.toStdString();
    EXPECT_EQ(TraceLogFolder(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quorbel/"));
    EXPECT_TRUE(QDir(appDir.path()).entryList(QDir::Files).isEmpty());
}

// Collects the program's own warnings (Qt's are passed over) while it lives.
class WarningsSeen {
public:
    WarningsSeen() { previous_ = qInstallMessageHandler(collect); }
    ~WarningsSeen() {
        qInstallMessageHandler(previous_);
        lines().clear();
    }
    static QStringList &lines() {
        static QStringList seen;
        return seen;
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg && text.startsWith(QStringLiteral("Quorbel: ")))
            lines() << text;
    }
    QtMessageHandler previous_;
};

TEST_F(Logs, UnwritableLogCostsTheLineOnly) {
    QFile blocker(appDir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    SetProgramFolderOverride(blocker.fileName() + QStringLiteral("/app"));
    qputenv("XDG_DATA_HOME", (blocker.fileName() + QStringLiteral("/data")).toUtf8());
    InitPaths();
    WarningsSeen warnings;
    const bool written = WriteDataCompLog(QStringLiteral("lost")); // no exception, no message box
    DeleteErrorLog();
    qputenv("XDG_DATA_HOME", savedData);
    EXPECT_FALSE(written);
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty());
    EXPECT_FALSE(QFile::exists(dataLog()));
    ASSERT_EQ(warnings.lines().size(), 1);
    EXPECT_TRUE(warnings.lines()[0].contains(QStringLiteral("LogDataComp.txt could not be written")))
        << warnings.lines()[0].toStdString();
}

// A file that opens but takes no line (a full disk), or a folder standing where the file would
// be: the writer says so once per file and cause, and every such line reports false.
TEST_F(Logs, FailedTraceWritesAreReportedOnce) {
    struct Case {
        const char *name;
        const char *file;
        std::function<bool(const QString &path)> block;
        std::function<bool()> write;
    };
    const std::vector<Case> cases{
        {"full disk", "LogDataComp.txt", [](const QString &p) { return QFile::link(QStringLiteral("/dev/full"), p); },
         [] { return WriteDataCompLog(QStringLiteral("line")); }},
        {"folder in the way", "LogDataComp.txt", [](const QString &p) { return QDir().mkpath(p); },
         [] { return WriteDataCompLog(QStringLiteral("line")); }},
        {"unattended log, full disk", "LogUnattended.txt",
         [](const QString &p) { return QFile::link(QStringLiteral("/dev/full"), p); },
         [] { return WriteUnattendedLog(QStringLiteral("line")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TraceLogFolder() + QString::fromLatin1(c.file);
        QFile::remove(path);
        QDir(path).removeRecursively();
        ASSERT_TRUE(c.block(path));
        WarningsSeen warnings;
        const bool first = c.write();
        const bool second = c.write();
        EXPECT_FALSE(first);
        EXPECT_FALSE(second);
        ASSERT_EQ(warnings.lines().size(), 1) << warnings.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(
            warnings.lines()[0].contains(QDir::toNativeSeparators(path) + QStringLiteral(" could not be written")))
            << warnings.lines()[0].toStdString();
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
}

TEST_F(Logs, UnattendedLogAppendsToItsFile) {
    WriteUnattendedLog(QStringLiteral("Running saved comparison process 7\nnext"));
    const QByteArray text = ReadAll(TraceLogFolder() + QStringLiteral("LogUnattended.txt"));
    const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Running saved comparison process 7 \\| next\r\n$"));
    EXPECT_TRUE(re.match(QString::fromUtf8(text)).hasMatch()) << text.toStdString();
}

// Qt's messages of an unattended run go to LogQt.txt, without the platform plugin's notes of what
// it does not support (seven per run, of no use to the reader).
TEST_F(Logs, QtLogLeavesOutKnownPlatformNoise) {
    const QtMessageHandler before = qInstallMessageHandler(nullptr);
    RouteQtMessagesToTraceLog();
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("This plugin does not support raise()");
    qWarning("QSqlDatabase: driver not loaded");
    qCritical("This plugin does not support propagateSizeHints()");
    qInstallMessageHandler(before);
    const QString text = QString::fromUtf8(ReadAll(TraceLogFolder() + QStringLiteral("LogQt.txt")));
    EXPECT_FALSE(text.contains(QStringLiteral("warning: This plugin"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("warning: QSqlDatabase: driver not loaded"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("critical: This plugin does not support"))) << "only warnings are noise";
    EXPECT_FALSE(IsQtPlatformNoise(QtWarningMsg, QStringLiteral("This plugin does not support x\nand more")));
}

TEST_F(Logs, ErrorLogWritesNothingAndDeleteRemovesAStrayFile) {
    WriteErrorLog(QStringLiteral("Begin LoadOwners"));
    EXPECT_FALSE(QFile::exists(TraceLogFolder() + QStringLiteral("ErrorLog.txt")));

    DeleteErrorLog(); // nothing there: nothing happens
    QFile stray(TraceLogFolder() + QStringLiteral("ErrorLog.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("old");
    stray.close();
    DeleteErrorLog();
    EXPECT_FALSE(QFile::exists(stray.fileName()));
}

} // namespace
