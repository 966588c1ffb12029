// The catalog's notices reach whatever sink is installed, so a run without windows gets them
// as data: the gateway's failure message, and the wait cursor switched on and off in pairs.

#include "CatalogFixture.h"
#include "db/CatalogNotices.h"
#include "db/Gateway.h"
#include "platform/MsgBox.h"
#include "support/Harness.h"

#include <gtest/gtest.h>

namespace {

struct Recorded {
    QStringList texts;
    QList<NoticeKind> kinds;
    int waits = 0;
    int waitsEnded = 0;
    int yields = 0;
};

CatalogNoticeSink RecordingSink(Recorded &r) {
    CatalogNoticeSink sink;
    sink.notify = [&r](const QString &text, NoticeKind kind, const QString &) {
        r.texts << text;
        r.kinds << kind;
    };
    sink.yield = [&r] { ++r.yields; };
    sink.beginWait = [&r] { ++r.waits; };
    sink.endWait = [&r] { ++r.waitsEnded; };
    return sink;
}

} // namespace

TEST(CatalogNotices, AFailedCommandReachesAHeadlessSinkWithoutABox) {
    qbltest::EngineFixture fx("notices", qbl::engine::VersionMode::Sql2005Sp2);
    tServer server;
    server.strName = fx.serverName();
    Recorded r;
    {
        CatalogNoticeScope scope(RecordingSink(r));
        ado::Recordset rs;
        EXPECT_EQ(ExecAdoCmdRSText(server, QStringLiteral("SELECT * FROM [NoSuchTable]"), rs, QStringLiteral("master")),
                  -1);
    }
    ASSERT_EQ(r.texts.size(), 1);
    EXPECT_TRUE(r.texts[0].startsWith(QStringLiteral("Server connection failed.\n\nRun time error: ")));
    EXPECT_TRUE(r.texts[0].endsWith(QStringLiteral("SELECT * FROM [NoSuchTable]")));
    EXPECT_EQ(r.kinds[0], NoticeKind::Exclamation);
    EXPECT_EQ(r.yields, 1);
    EXPECT_EQ(r.waits, 1);
    EXPECT_EQ(r.waitsEnded, 1);

    // The scope put the previous sink back: nothing more is recorded.
    ado::Recordset rs;
    qbltest::ExpectMsgBox(r.texts[0], vbOK);
    ExecAdoCmdRSText(server, QStringLiteral("SELECT * FROM [NoSuchTable]"), rs, QStringLiteral("master"));
    EXPECT_EQ(r.texts.size(), 1);
}
