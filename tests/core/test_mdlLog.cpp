#include "CoreTestUtil.h"
#include "core/Startup.h"
#include "state/Globals.h"
#include "state/TraceLog.h"
#include "support/Harness.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST_F(Logs, DataCompLogAppendsTimedLinesInTheProgramFolder) {
    WriteDataCompLog(QStringLiteral("Begin compare"));
    WriteDataCompLog(QString());
    const QByteArray text = ReadAll(gstrAppPath + QStringLiteral("LogDataComp.txt"));
    const QRegularExpression re(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d     Begin compare\r\n"
                                               "([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d     \r\n$"));
    EXPECT_TRUE(re.match(QString::fromUtf8(text)).hasMatch()) << text.toStdString();
    EXPECT_FALSE(QFile::exists(dataLog()));
}

TEST_F(Logs, ReadOnlyProgramFolderSendsTheLogToTheDataFolder) {
    // A program folder that cannot hold files (here: a path below an ordinary file).
    QFile blocker(appDir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetProgramFolderOverride(blocker.fileName() + QStringLiteral("/app"));
    InitPaths();
    WriteDataCompLog(QStringLiteral("line"));
    EXPECT_TRUE(ReadAll(dataLog()).endsWith("     line\r\n"));
}

TEST_F(Logs, UnwritableLogCostsTheLineOnly) {
    QFile blocker(appDir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    SetProgramFolderOverride(blocker.fileName() + QStringLiteral("/app"));
    qputenv("XDG_DATA_HOME", (blocker.fileName() + QStringLiteral("/data")).toUtf8());
    InitPaths();
    WriteDataCompLog(QStringLiteral("lost")); // no exception, no message box
    DeleteErrorLog();
    qputenv("XDG_DATA_HOME", savedData);
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty());
    EXPECT_FALSE(QFile::exists(dataLog()));
}

TEST_F(Logs, ErrorLogWritesNothingAndDeleteRemovesAStrayFile) {
    WriteErrorLog(QStringLiteral("Begin LoadOwners"));
    EXPECT_TRUE(QDir(appDir.path()).entryList(QDir::Files).isEmpty());

    DeleteErrorLog(); // nothing there: nothing happens
    QFile stray(gstrAppPath + QStringLiteral("ErrorLog.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("old");
    stray.close();
    DeleteErrorLog();
    EXPECT_FALSE(QFile::exists(stray.fileName()));
}

} // namespace
