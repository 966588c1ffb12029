// Compare (F7): the verdict, the colours in both panes and the report.

#include "controls/ScriptPane.h"
#include "db/CatalogQuery.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/TableScript.h"
#include "platform/MsgBox.h"
#include "schemacompare/modCompareSelected.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include "TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct OptionsGuard {
    bool cs = gblnCaseSensitive, ws = gblnIgnoreWhitespace, seq = gblnIgnoreColSeq, idx = gblnIgnoreIndexes;
    tServer s0 = gudtCurServer[0], s1 = gudtCurServer[1];
    OptionsGuard() {
        gblnCaseSensitive = false;
        gblnIgnoreWhitespace = true;
        gblnIgnoreColSeq = true;
        gudtCurServer[0].strName = "SRV1";
        gudtCurServer[1].strName = "SRV2";
    }
    ~OptionsGuard() {
        gblnCaseSensitive = cs;
        gblnIgnoreWhitespace = ws;
        gblnIgnoreColSeq = seq;
        gblnIgnoreIndexes = idx;
        gudtCurServer[0] = s0;
        gudtCurServer[1] = s1;
    }
};

// The main window as the comparison sees it: two panes and what is selected.
struct Host {
    ScriptPane src;
    ScriptPane tgt;
    std::atomic<bool> busy = false;
    bool busyWhileReporting = false;
    tSelectedObjectsInfo info;
    QStringList reports;
    tCompareSelHost host;

    Host(int type, const QString &obj1, const QString &obj2, int id1 = 0, int id2 = 0) {
        info = MakeSelectedObjectsInfo(type, "db1", "db2", obj1, obj2, id1, id2);
        host.sourcePane = &src;
        host.targetPane = &tgt;
        host.busy = &busy;
        host.getSelectedObjectsInfo = [this] { return info; };
        host.showReport = [this](const QString &report, const tSelectedObjectsInfo &) {
            reports << report;
            busyWhileReporting = busy;
        };
    }
    QString run(const QString &a, const QString &b) {
        src.setText(a);
        tgt.setText(b);
        CompareSelProcs(host, false, QString(), QString());
        EXPECT_FALSE(busy);
        return reports.isEmpty() ? QString() : reports.last();
    }
};

QString Report(const QString &type, const QString &verdict, const QString &notes = QString(),
               const QString &src = "SRV1.db1.x", const QString &tgt = "SRV2.db2.x") {
    return "Source: " + src + "\r\nTarget: " + tgt + "\r\n\r\nThe selected " + type + " are " + verdict + notes;
}

const QString kColSeqNote = "\r\n\r\nPlease note that option 'Ignore Columns Order' is set ON.";
const QString kIgnoredNote = "\r\n\r\nPlease note that some columns were ignored during comparison.";

} // namespace

TEST(CompareSelProcs, VerdictsAndReportTexts) {
    OptionsGuard g;
    struct Case {
        int type;
        bool ignoreWhitespace, ignoreColSeq;
        QString a, b, report;
    };
    const Case cases[] = {
        // Views differing only in blanks and line breaks.
        {otView, true, true, "CREATE VIEW v AS\r\nSELECT  a\r\nFROM t", "CREATE VIEW v AS SELECT a\r\n\r\nFROM t",
         Report("views", "identical.", kColSeqNote)},
        {otView, true, false, "CREATE VIEW v AS\r\nSELECT  a", "create view v as select a",
         Report("views", "identical.")},
        {otView, false, false, "SELECT  a", "SELECT a", Report("views", "different.")},
        {otProcedure, true, true, "A\r\nB", "A\r\nC", Report("procedures", "different.")},
        // Reordered statements are a difference in a procedure, whatever the column-order option.
        {otProcedure, true, true, "DELETE FROM t\r\nINSERT INTO t VALUES (1)",
         "INSERT INTO t VALUES (1)\r\nDELETE FROM t", Report("procedures", "different.")},
        // Reordered column lines are none in a table.
        {otTable, true, true, "[a] [int] NULL,\r\n[b] [int] NULL", "[b] [int] NULL\r\n[a] [int] NULL,",
         Report("tables", "identical.", kColSeqNote)},
        {otTable, true, false, "[a] [int] NULL\r\n[b] [int] NULL", "[b] [int] NULL\r\n[a] [int] NULL",
         Report("tables", "different.")},
        {otTable, true, true, "[a] [int] NULL,\r\n[b] [int] NULL", "[b] [int] NULL,\r\n[a] [int] NULL",
         Report("tables", "different.")},
    };
    for (const Case &c : cases) {
        gblnIgnoreWhitespace = c.ignoreWhitespace;
        gblnIgnoreColSeq = c.ignoreColSeq;
        Host h(c.type, "x", "x");
        EXPECT_EQ(h.run(c.a, c.b), c.report) << c.a.toStdString() << " | " << c.b.toStdString();
        EXPECT_TRUE(h.busyWhileReporting);
        const bool identical = c.report.contains("identical.");
        // Identical objects leave the panes uncoloured; different ones are marked line by line.
        EXPECT_EQ(h.src.backColourAt(0) != -1, !identical);
        EXPECT_EQ(h.tgt.backColourAt(0) != -1, !identical);
    }
}

TEST(CompareSelProcs, MarksTheDifferingLinesOfBothPanes) {
    OptionsGuard g;
    Host h(otProcedure, "p", "p");
    const QString a = "CREATE PROC p AS\r\nSELECT 1\r\nSELECT 2\r\nRETURN";
    const QString b = "CREATE PROC p AS\r\nSELECT 1\r\nPRINT 'x'\r\nSELECT 2\r\nRETURN 0";
    h.run(a, b);
    // Source lines: same, same, same, changed; target: same, same, inserted, same, changed.
    const int srcStarts[] = {0, 17, 26, 35};
    const qint64 srcColours[] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xC0FFC0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.src.backColourAt(srcStarts[i]), srcColours[i]) << i;
    const QVector<int> tgtStarts = h.tgt.lineStarts();
    const qint64 tgtColours[] = {0xFFFFFF, 0xFFFFFF, 0xD9C37A, 0xFFFFFF, 0xC0FFC0};
    ASSERT_EQ(tgtStarts.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(h.tgt.backColourAt(tgtStarts[i]), tgtColours[i]) << i;
}

TEST(CompareSelProcs, EmptySourcePane) {
    OptionsGuard g;
    Host h(otProcedure, "", "p");
    const QString report = h.run(QString(), "CREATE PROC p AS\r\nSELECT 1\r\nRETURN");
    EXPECT_EQ(report, Report("procedures", "different.", QString(), "SRV1.db1", "SRV2.db2.p"));
    for (int pos : h.tgt.lineStarts())
        EXPECT_EQ(h.tgt.backColourAt(pos), 0xD9C37A);
}

TEST(CompareSelProcs, BothEmptyRefuses) {
    OptionsGuard g;
    Host h(otProcedure, "", "");
    qbltest::ExpectMsgBox("Cannot compare - the list of objects is empty.", vbOK, "Cannot Compare", vbInformation);
    h.run("   ", QString());
    EXPECT_TRUE(h.reports.isEmpty());
}

TEST(CompareSelProcs, HighlightedSectionsAreComparedAlone) {
    OptionsGuard g;
    Host h(otProcedure, "p", "p");
    h.src.setText("SELECT 1\r\nSELECT 2");
    h.tgt.setText("SELECT 1\r\nSELECT 3");
    CompareSelProcs(h.host, true, "SELECT 1", "select   1");
    ASSERT_EQ(h.reports.size(), 1);
    EXPECT_EQ(h.reports[0], Report("procedures", "identical.", kColSeqNote, "SRV1.db1.p", "SRV2.db2.p"));
    EXPECT_EQ(h.src.backColourAt(0), -1);

    // Sections of a table: the ordering rule runs on the sections, not on the whole panes.
    Host t(otTable, "t", "t");
    t.src.setText("[a] [int] NULL\r\n[b] [int] NULL\r\n[c] [int] NULL");
    t.tgt.setText("[b] [int] NULL\r\n[a] [int] NULL\r\n[d] [int] NULL");
    CompareSelProcs(t.host, true, "[a] [int] NULL\n[b] [int] NULL", "[b] [int] NULL\n[a] [int] NULL");
    ASSERT_EQ(t.reports.size(), 1);
    EXPECT_TRUE(t.reports[0].contains("are identical."));
}

TEST(CompareSelProcs, EncodedTypes) {
    EXPECT_EQ(EncObjTypesOfType(50), "1,0,0,0,0,0,0");
    EXPECT_EQ(EncObjTypesOfType(10), "0,1,0,0,0,0,0");
    EXPECT_EQ(EncObjTypesOfType(40), "0,0,0,0,1,0,0");
    EXPECT_EQ(EncObjTypesOfType(80), "0,0,0,0,0,0,1");
    EXPECT_EQ(EncObjTypesOfType(0), "0,0,0,0,0,0,0");
    EXPECT_EQ(EncObjTypesOfType(70), "");
}

// Tables on a real catalog: a column ignored on both sides, and a namesake in another schema.
TEST(CompareSelProcs, TablesWithIgnoredColumnsAreRebuiltByTheirId) {
    OptionsGuard g;
    gblnIgnoreIndexes = true;
    qbltest::EngineFixture fx("cmp", qbl::engine::VersionMode::Sql2005Sp2);
    ASSERT_TRUE(fx.load("CREATE DATABASE Shop1\nGO\nCREATE DATABASE Shop2\nGO\n"
                        "USE Shop1\nGO\nCREATE SCHEMA sales\nGO\n"
                        "CREATE TABLE dbo.Orders (OrderID int NOT NULL, Notes nvarchar(50) NULL, Amount int NULL)\nGO\n"
                        "CREATE TABLE sales.Orders (X int NULL)\nGO\n"
                        "USE Shop2\nGO\n"
                        "CREATE TABLE dbo.Orders (OrderID int NOT NULL, Amount int NULL, Notes ntext NULL)\nGO\n"));
    const auto ids1 =
        qbltest::FirstColumn(fx.query("Shop1", "SELECT id FROM sysobjects WHERE name = 'Orders' ORDER BY id"));
    const auto ids2 = qbltest::FirstColumn(fx.query("Shop2", "SELECT id FROM sysobjects WHERE name = 'Orders'"));
    ASSERT_EQ(ids1.size(), 2);
    ASSERT_EQ(ids2.size(), 1);
    for (tServer &s : gudtCurServer) {
        s = tServer();
        s.strName = fx.serverName();
        s.lngNumVersion = 9;
    }
    gstrIgnoredColsStructIni = QDir(qbltest::TestHome()).filePath("ignore_struct.ini");

    Host h(otTable, "dbo.Orders", "Orders", ids1[0].toInt(), ids2[0].toInt());
    h.info =
        MakeSelectedObjectsInfo(otTable, "Shop1", "Shop2", "dbo.Orders", "Orders", ids1[0].toInt(), ids2[0].toInt());
    int ignored = 0;
    const QString full1 =
        GetTableScript(gudtCurServer[0], "dbo.Orders", "Shop1", false, ignored, ids1[0].toInt(), "", false, "");
    const QString full2 =
        GetTableScript(gudtCurServer[1], "Orders", "Shop2", false, ignored, ids2[0].toInt(), "", false, "");
    ASSERT_TRUE(full1.contains("[Notes] [nvarchar]"));

    // Without ignored columns the tables differ (Notes has another type).
    gblnIgnoreColSeq = true;
    EXPECT_TRUE(h.run(full1, full2).contains("are different."));

    SaveIgnoredColumns(icmStructureComparison, h.info.strFullName1, {"Notes"}, 1);
    SaveIgnoredColumns(icmStructureComparison, h.info.strFullName2, {"NOTES"}, 1);
    h.reports.clear();
    EXPECT_EQ(h.run(full1, full2),
              Report("tables", "identical.", kIgnoredNote + kColSeqNote, h.info.strFullName1, h.info.strFullName2));
    // The panes keep the full scripts.
    EXPECT_TRUE(h.src.text().contains("Notes"));
    EXPECT_EQ(h.src.backColourAt(0), -1);

    // Highlighted sections are compared as given, without a rebuilt whole table.
    h.reports.clear();
    CompareSelProcs(h.host, true, "[Notes] [nvarchar] (50) NULL", "[Notes] [ntext] NULL");
    ASSERT_EQ(h.reports.size(), 1);
    EXPECT_TRUE(h.reports[0].contains("are different."));
    EXPECT_FALSE(h.reports[0].contains("ignored"));

    // A file of ignored columns that is there but cannot be read gives no verdict (never the one
    // of the tables with all their columns), and neither does the script of a table without them.
    ASSERT_TRUE(QFile::remove(gstrIgnoredColsStructIni));
    ASSERT_EQ(::mkfifo(QFile::encodeName(gstrIgnoredColsStructIni).constData(), 0600), 0);
    const QString why = "the file " + gstrIgnoredColsStructIni + " cannot be read: it is not a regular file";
    h.reports.clear();
    qbltest::ExpectMsgBox("Cannot compare - the ignored columns of a table could not be read (" + why +
                              "), so the objects were not compared.",
                          vbOK, "Cannot Compare", vbExclamation);
    h.run(full1, full2);
    EXPECT_TRUE(h.reports.isEmpty());
    try {
        GetTableScript(gudtCurServer[0], "dbo.Orders", "Shop1", true, ignored, ids1[0].toInt(), "", false, "");
        ADD_FAILURE() << "a script without the ignored columns was made";
    } catch (const tCatalogReadFailed &e) {
        EXPECT_TRUE(e.description.contains(why)) << e.description.toStdString();
    }
}

// Two tables that differ only in a column's collation differ; a collation stated that is the
// database's own is none, in both versions.
TEST(CompareSelProcs, ColumnCollationIsPartOfTheComparedTable) {
    for (const auto mode : {qbl::engine::VersionMode::Sql2000, qbl::engine::VersionMode::Sql2005Sp2}) {
        OptionsGuard g;
        qbltest::EngineFixture fx("cmpcoll", mode);
        ASSERT_TRUE(fx.load("CREATE DATABASE Shop1\nGO\nCREATE DATABASE Shop2\nGO\nUSE Shop1\nGO\n"
                            "CREATE TABLE t (a varchar(10) COLLATE Latin1_General_CS_AS NULL, b int NULL)\nGO\n"
                            "CREATE TABLE u (a varchar(10) COLLATE SQL_Latin1_General_CP1_CI_AS NULL)\nGO\n"
                            "USE Shop2\nGO\nCREATE TABLE t (a varchar(10) NULL, b int NULL)\nGO\n"
                            "CREATE TABLE u (a varchar(10) NULL)\nGO\n"));
        tServer server;
        server.strName = fx.serverName();
        server.lngNumVersion = mode == qbl::engine::VersionMode::Sql2000 ? 8 : 9;
        // the pane's text of a table, as the object list shows it
        const auto pane = [&](int side, const QString &table) {
            const QString database = side == 0 ? "Shop1" : "Shop2";
            const int id =
                qbltest::FirstColumn(fx.query(database, "SELECT object_id('" + table + "')")).value(0).toInt();
            int ignored = 0;
            return GetTableScript(server, table, database, false, ignored, id, "", false, "");
        };
        const QString source = pane(0, "t");
        EXPECT_EQ(source, "[a] [varchar] (10) COLLATE Latin1_General_CS_AS NULL\r\n[b] [int] NULL");
        EXPECT_EQ(pane(1, "t"), "[a] [varchar] (10) NULL\r\n[b] [int] NULL");
        Host h(otTable, "x", "x");
        EXPECT_EQ(h.run(source, pane(1, "t")), Report("tables", "different."));
        Host same(otTable, "x", "x");
        EXPECT_EQ(same.run(pane(0, "u"), pane(1, "u")), Report("tables", "identical.", kColSeqNote));
    }
}

// Compare (F7) of tables as the main window reads its panes (the list's text and the id): a table
// of another owner (2000) or schema (2005) shows its own identity, whether a dbo namesake exists
// or not, and a table's indexes show without a constraint or trigger on it.
TEST(CompareSelProcs, TableShowsItsOwnIdentityAndIndexes) {
    using qbl::engine::VersionMode;
    for (const VersionMode mode : {VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2}) {
        const bool v9 = mode != VersionMode::Sql2000;
        SCOPED_TRACE(v9 ? (mode == VersionMode::Sql2005Rtm ? "2005 RTM" : "2005 SP2") : "2000");
        OptionsGuard g;
        gblnIgnoreIndexes = false;
        qbltest::EngineFixture fx("cmpident", mode);
        ASSERT_TRUE(fx.load("CREATE DATABASE Shop1\nGO\nCREATE DATABASE Shop2\nGO\nEXEC sp_addlogin N'l'\nGO\n"
                            "USE Shop1\nGO\nEXEC sp_adduser N'l', N'own'\nGO\n"
                            "CREATE TABLE own.Id (a int IDENTITY(1,1) NOT NULL)\nGO\n"
                            "CREATE TABLE dbo.Id (a int IDENTITY(5,5) NOT NULL)\nGO\n"
                            "CREATE TABLE own.J (a int IDENTITY(1,1) NOT NULL)\nGO\n"
                            "CREATE TABLE Ix (a int NULL)\nGO\nCREATE INDEX IX_a ON Ix (a)\nGO\n"
                            "USE Shop2\nGO\nEXEC sp_adduser N'l', N'own'\nGO\n"
                            "CREATE TABLE own.Id (a int IDENTITY(1000,7) NOT NULL)\nGO\n"
                            "CREATE TABLE dbo.Id (a int IDENTITY(5,5) NOT NULL)\nGO\n"
                            "CREATE TABLE own.J (a int IDENTITY(1000,7) NOT NULL)\nGO\n"
                            "CREATE TABLE Ix (a int NULL)\nGO\n"));
        tServer server;
        server.strName = fx.serverName();
        server.strVersion = v9 ? (mode == VersionMode::Sql2005Rtm ? "9.00.1399.06" : "9.00.3042.00") : "8.00.2039";
        server.lngNumVersion = v9 ? 9 : 8;
        // the pane's text of a table: the list shows a name that repeats as "schema.name" on 2005
        const auto pane = [&](int side, const QString &qualified) {
            const QString database = side == 0 ? "Shop1" : "Shop2";
            const int id =
                qbltest::FirstColumn(fx.query(database, "SELECT object_id('" + qualified + "')")).value(0).toInt();
            const QString listed = v9 && qualified == "own.Id" ? qualified : qualified.section(u'.', -1);
            return ReadObjectScript(server, otTable, database, listed, id, true);
        };
        const struct {
            QString table, source, target;
        } cases[] = {
            {"own.Id", "[a] [int] IDENTITY(1,1) NOT NULL", "[a] [int] IDENTITY(1000,7) NOT NULL"},
            {"own.J", "[a] [int] IDENTITY(1,1) NOT NULL", "[a] [int] IDENTITY(1000,7) NOT NULL"},
            {"dbo.Id", "[a] [int] IDENTITY(5,5) NOT NULL", "[a] [int] IDENTITY(5,5) NOT NULL"},
            {"Ix", "[a] [int] NULL\r\n\r\nINDEX [IX_a] ([a])\r\n", "[a] [int] NULL"},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.table.toStdString());
            const QString source = pane(0, c.table);
            const QString target = pane(1, c.table);
            EXPECT_EQ(source, c.source);
            EXPECT_EQ(target, c.target);
            Host h(otTable, "x", "x");
            EXPECT_EQ(h.run(source, target), c.source == c.target ? Report("tables", "identical.", kColSeqNote)
                                                                  : Report("tables", "different."));
        }
    }
}

// The demo databases: the newer GetCustomerOrders sorts its rows; only that line is coloured.
TEST(CompareSelProcs, ChangedProcedureOfTheDemoDatabases) {
    OptionsGuard g;
    const QString demo = QStringLiteral(QBL_SOURCE_DIR "/resources/demo/");
    qbltest::EngineFixture fx("demo", qbl::engine::VersionMode::Sql2005Sp2);
    ASSERT_TRUE(fx.loadFile(demo + "Shop.sql"));
    ASSERT_TRUE(fx.loadFile(demo + "ShopNext.sql"));
    for (tServer &s : gudtCurServer) {
        s = tServer();
        s.strName = fx.serverName();
        s.lngNumVersion = 9;
    }
    Host h(otProcedure, "GetCustomerOrders", "GetCustomerOrders");
    h.info = MakeSelectedObjectsInfo(otProcedure, "Shop", "ShopNext", "GetCustomerOrders", "GetCustomerOrders", 0, 0);
    const QString a = GetObjectText(gudtCurServer[0], "GetCustomerOrders", "Shop", otProcedure);
    const QString b = GetObjectText(gudtCurServer[1], "GetCustomerOrders", "ShopNext", otProcedure);
    ASSERT_TRUE(b.contains("ORDER BY [OrderDate] DESC"));
    EXPECT_EQ(h.run(a, b), Report("procedures", "different.", QString(), "embedded:demo.Shop.GetCustomerOrders",
                                  "embedded:demo.ShopNext.GetCustomerOrders"));
    for (int pos : h.src.lineStarts())
        EXPECT_EQ(h.src.backColourAt(pos), 0xFFFFFF) << pos;
    const QVector<int> starts = h.tgt.lineStarts();
    int inserted = 0;
    for (int i = 0; i < starts.size(); ++i) {
        const int end = i + 1 < starts.size() ? starts[i + 1] - 1 : h.tgt.textLength();
        const QString line = h.tgt.text().mid(starts[i], end - starts[i]);
        const qint64 colour = h.tgt.backColourAt(starts[i]);
        if (line.isEmpty())
            continue;
        if (line == "ORDER BY [OrderDate] DESC") {
            EXPECT_EQ(colour, 0xD9C37A);
            ++inserted;
        } else {
            EXPECT_EQ(colour, 0xFFFFFF) << line.toStdString();
        }
    }
    EXPECT_EQ(inserted, 1);
}
