// quorbel-setup run as separate programs, several at once, the way a set-up script may start it:
// every entry it reports added must be in the stored list afterwards.

#include "core/ServerList.h"
#include "state/Globals.h"
#include "support/Harness.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

QString Tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quorbel-setup"); }

QStringList StoredNames() {
    QStringList names;
    const int n = GetServersCount();
    for (int i = 1; i <= n && i < gudtServers.size(); ++i)
        names << gudtServers[i].strName;
    return names;
}

TEST(QuorbelSetup, AddsAServerOnceAndRefusesBadArguments) {
    ASSERT_TRUE(QFile::exists(Tool())) << Tool().toStdString() << " is missing: build the quorbel-setup target";
    QProcess p;
    p.start(Tool(), {"--add-server", "alpha"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    p.start(Tool(), {"--add-server", "ALPHA"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().contains("already in the list"));
    p.start(Tool(), {"--add-server"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_EQ(StoredNames(), QStringList{"alpha"});
}

TEST(QuorbelSetup, ProgramsRunningSideBySideLoseNoEntry) {
    ASSERT_TRUE(QFile::exists(Tool())) << Tool().toStdString() << " is missing: build the quorbel-setup target";
    constexpr int kRounds = 12;
    QStringList reported;
    for (int round = 0; round < kRounds; ++round) {
        std::array<std::unique_ptr<QProcess>, 2> runs;
        for (int side = 0; side < 2; ++side) {
            runs[side] = std::make_unique<QProcess>();
            runs[side]->start(Tool(), {"--add-server", QStringLiteral("server-%1-%2").arg(side).arg(round)});
        }
        for (int side = 0; side < 2; ++side) {
            QProcess &p = *runs[side];
            ASSERT_TRUE(p.waitForFinished(60000));
            const QString name = p.arguments().at(1);
            if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
                reported << name;
            else // a clear refusal is allowed, a silent loss is not
                EXPECT_TRUE(p.readAllStandardError().contains("could not store server")) << name.toStdString();
        }
    }
    EXPECT_EQ(reported.size(), 2 * kRounds); // the lock waits long enough for one short add
    QStringList stored = StoredNames();
    stored.sort();
    reported.sort();
    EXPECT_EQ(stored, reported);
}

} // namespace
