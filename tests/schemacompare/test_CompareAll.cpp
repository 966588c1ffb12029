// The compare-all run of definitions on two embedded databases: the verdicts per object, the
// pairing of repeated names by schema, selective runs, cancel, and the demo databases.

#include "schemacompare/modCompareAll.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "state/RunOutcome.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include "TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// A view that draws nothing and records what the run showed; hooks may ask for a cancel.
struct RecordingView : CompareAllView {
    bool ticked[7] = {};
    QStringList lines;
    QStringList names;
    int runningOn = 0, runningOff = 0, finished = 0, prepared = 0;
    std::function<void(const QString &)> onName;
    std::function<void(const QString &)> onLine;

    bool IsTypeTicked(int index) const override { return ticked[index]; }
    void PrepareProgress() override { ++prepared; }
    void SetRunning(bool on) override { ++(on ? runningOn : runningOff); }
    void SetProgressLine(int k, const QString &caption) override {
        lines << QString::number(k) + ":" + caption;
        if (onLine)
            onLine(caption);
    }
    void SetCurrentName(const QString &name) override {
        if (name.isEmpty())
            return;
        names << name;
        if (onName)
            onName(name);
    }
    void SetElapsed(const QString &) override {}
    void Yield() override {}
    void Finish() override { ++finished; }
};

struct Options {
    bool ws = gblnIgnoreWhitespace, cs = gblnCaseSensitive, com = gblnIgnoreComments, seq = gblnIgnoreColSeq,
         con = gblnAnalyzeConstraints, idx = gblnIgnoreIndexes;
    tServer s0 = gudtCurServer[0], s1 = gudtCurServer[1];
    QString report = gstrReportText;
    Options() {
        gblnIgnoreWhitespace = true;
        gblnCaseSensitive = false;
        gblnIgnoreComments = false;
        gblnIgnoreColSeq = false;
        gblnAnalyzeConstraints = false;
        gblnIgnoreIndexes = true;
        gstrReportText.clear();
        gstrIgnoredColsStructIni = QDir(qbltest::TestHome()).filePath("ignore_struct.ini");
        QFile::remove(gstrIgnoredColsStructIni); // no columns ignored by an earlier run
    }
    ~Options() {
        gblnIgnoreWhitespace = ws;
        gblnCaseSensitive = cs;
        gblnIgnoreComments = com;
        gblnIgnoreColSeq = seq;
        gblnAnalyzeConstraints = con;
        gblnIgnoreIndexes = idx;
        gudtCurServer[0] = s0;
        gudtCurServer[1] = s1;
        gstrReportText = report;
        gblnCancelCompareAll = false;
    }
};

void UseServer(const qbltest::EngineFixture &fx) {
    for (int i = 0; i < 2; ++i) {
        gudtCurServer[i] = tServer();
        gudtCurServer[i].strName = fx.serverName();
        gudtCurServer[i].lngNumVersion = 9;
    }
}

// Two databases with one object of every verdict. dup exists in the schemas dbo and s on both
// sides with two different texts, so pairing by bare name would call both different.
const char *kScript = R"(CREATE DATABASE Src
GO
CREATE DATABASE Tgt
GO
USE Src
GO
CREATE SCHEMA s
GO
CREATE PROCEDURE p_same AS SELECT 1
GO
CREATE PROCEDURE p_diff AS SELECT 1
GO
CREATE PROCEDURE p_src AS SELECT 1
GO
CREATE PROCEDURE p_case AS SELECT 1
GO
CREATE PROCEDURE p_comm AS SELECT 1 -- old note
GO
CREATE PROCEDURE dbo.dup AS SELECT 'dbo'
GO
CREATE PROCEDURE s.dup AS SELECT 's'
GO
CREATE TABLE t_same (a int NOT NULL, b int NULL)
GO
CREATE TABLE t_order (a int NOT NULL, b int NULL)
GO
CREATE FUNCTION f1() RETURNS int AS BEGIN RETURN 1 END
GO
USE Tgt
GO
CREATE SCHEMA s
GO
CREATE PROCEDURE p_same AS   select   1
GO
CREATE PROCEDURE p_diff AS SELECT 2
GO
CREATE PROCEDURE p_tgt AS SELECT 1
GO
CREATE PROCEDURE P_CASE AS SELECT 1
GO
CREATE PROCEDURE p_comm AS SELECT 1 -- new note
GO
CREATE PROCEDURE s.dup AS SELECT 's'
GO
CREATE PROCEDURE dbo.dup AS SELECT 'dbo'
GO
CREATE TABLE t_same (a int NOT NULL, b int NULL)
GO
CREATE TABLE t_order (b int NULL, a int NOT NULL)
GO
)";

// Foreign keys and clustered keys: fk_a and fk_b stand on one side each, pk_c2 keys another column.
const char *kKeysScript = "CREATE DATABASE Src\nGO\nCREATE DATABASE Tgt\nGO\nUSE Src\nGO\n"
                          "CREATE TABLE c1 (id int NOT NULL CONSTRAINT pk_c1 PRIMARY KEY CLUSTERED)\nGO\n"
                          "CREATE TABLE c2 (id int NOT NULL, x int NOT NULL, CONSTRAINT pk_c2 PRIMARY KEY CLUSTERED "
                          "(id))\nGO\n"
                          "ALTER TABLE c2 ADD CONSTRAINT fk_a FOREIGN KEY (id) REFERENCES c1 (id)\nGO\n"
                          "USE Tgt\nGO\n"
                          "CREATE TABLE c1 (id int NOT NULL CONSTRAINT pk_c1 PRIMARY KEY CLUSTERED)\nGO\n"
                          "CREATE TABLE c2 (id int NOT NULL, x int NOT NULL, CONSTRAINT pk_c2 PRIMARY KEY CLUSTERED "
                          "(x))\nGO\n"
                          "ALTER TABLE c2 ADD CONSTRAINT fk_b FOREIGN KEY (x) REFERENCES c1 (id)\nGO\n";

// Views whose names differ in case only (v1, V1) and views that differ (v2), for a server
// without schemas.
const char *kViewsScript = "CREATE DATABASE Src\nGO\nCREATE DATABASE Tgt\nGO\nUSE Src\nGO\n"
                           "CREATE VIEW v1 AS SELECT 1 AS a\nGO\nCREATE VIEW v2 AS SELECT 2 AS a\nGO\n"
                           "USE Tgt\nGO\nCREATE VIEW V1 AS SELECT 1 AS a\nGO\nCREATE VIEW v2 AS SELECT 3 AS a\nGO\n";

struct Fixture {
    Options options;
    qbltest::EngineFixture fx;
    explicit Fixture(const char *script = kScript, const QString &name = "compareall",
                     qbl::engine::VersionMode mode = qbl::engine::VersionMode::Sql2005Sp2)
        : fx(name, mode) {
        EXPECT_TRUE(fx.load(QString::fromUtf8(script)));
        UseServer(fx);
    }
};

tCompareAllRequest Request() {
    tCompareAllRequest r;
    r.sourceDb = "Src";
    r.targetDb = "Tgt";
    return r;
}

// The report without its elapsed-time line, with "\n" for CR LF.
QString Body(const QString &report) {
    QString text = report;
    const qsizetype at = text.lastIndexOf("\r\n\r\nTime Elapsed: ");
    EXPECT_GE(at, 0);
    EXPECT_TRUE(QRegularExpression("\\d\\d:\\d\\d:\\d\\d$").match(text).hasMatch());
    text.truncate(at);
    return text.replace("\r\n", "\n");
}

} // namespace

TEST(CompareAll, EveryVerdictAndTheReport) {
    Fixture f;
    RecordingView view;
    view.ticked[0] = view.ticked[1] = view.ticked[2] = view.ticked[3] = true;
    QString types;
    ASSERT_TRUE(CompareAll_Structure(view, types, Request()));
    EXPECT_EQ(types, "1,1,1,1,0,0,0");
    const QString server = f.fx.serverName();
    EXPECT_EQ(Body(gstrReportText),
              "Comparison of databases\n\nSource database " + server + ".Src\nTarget database " + server +
                  ".Tgt\n"
                  "\n\nComparison of tables\nThere are 2 tables in Source database.\n"
                  "There are 2 tables in Target database.\n"
                  "List of tables which differ:\n\tt_order\n\t(1 table)\n"
                  "One table [t_same] has identical structure in both databases."
                  "\n\nComparison of procedures\nThere are 7 procedures in Source database.\n"
                  "There are 7 procedures in Target database.\n"
                  "List of procedures which differ:\n\tp_comm\n\tp_diff\n\t(2 procedures)\n"
                  "List of procedures which exist in Source database but not in Target database:\n\tp_src\n"
                  "\t(1 procedure)\n"
                  "List of procedures which exist in Target database but not in Source database:\n\tp_tgt\n"
                  "\t(1 procedure)\n"
                  "All 4 remaining procedures are identical:\n\tdbo.dup\n\ts.dup\n\tp_case\n\tp_same"
                  "\n\nComparison of functions\nThere is 1 function in Source database.\n"
                  "There are no functions in Target database.\n"
                  "\n\nComparison of views\nThere are no views in Source database.\n"
                  "There are no views in Target database.");
    EXPECT_EQ(view.lines, (QStringList{"0:Comparing tables...", "0:Comparing tables... Finished",
                                       "1:Comparing procedures...", "1:Comparing procedures... Finished",
                                       "2:Comparing functions...", "2:Comparing functions... Finished",
                                       "3:Comparing views...", "3:Comparing views... Finished"}));
    EXPECT_EQ(view.prepared, 1);
    EXPECT_EQ(view.runningOn, 1);
    EXPECT_EQ(view.runningOff, 1);
    EXPECT_EQ(view.finished, 1);
}

namespace {

// The databases of a run: their script and the server's version.
struct Databases {
    const char *script;
    qbl::engine::VersionMode mode;
};
const Databases kVerdicts{kScript, qbl::engine::VersionMode::Sql2005Sp2};
const Databases kKeys{kKeysScript, qbl::engine::VersionMode::Sql2005Sp2};
const Databases kViewsWithoutSchemas{kViewsScript, qbl::engine::VersionMode::Sql2000};
// sales.X stands in the source only and dbo.X in the target only; dupname is in two schemas of
// the source.
const Databases kOneSided{"CREATE DATABASE Src\nGO\nCREATE DATABASE Tgt\nGO\nUSE Src\nGO\nCREATE SCHEMA sales\nGO\n"
                          "CREATE PROCEDURE sales.X AS SELECT 1\nGO\nCREATE TABLE sales.dupname (a int NULL)\nGO\n"
                          "CREATE TABLE dupname (a int NULL)\nGO\nUSE Tgt\nGO\nCREATE PROCEDURE X AS SELECT 1\nGO\n"
                          "CREATE TABLE dupname (a int NULL)\nGO\n",
                          qbl::engine::VersionMode::Sql2005Sp2};

// Tables that differ only in a column's collation (t_coll) and tables whose collations are both
// the database's, once stated and once not (t_same).
const char *kCollationsScript =
    "CREATE DATABASE Src\nGO\nCREATE DATABASE Tgt\nGO\nUSE Src\nGO\n"
    "CREATE TABLE t_coll (a varchar(10) COLLATE Latin1_General_CS_AS NULL, b int NULL)\nGO\n"
    "CREATE TABLE t_same (a varchar(10) COLLATE SQL_Latin1_General_CP1_CI_AS NULL)\nGO\n"
    "USE Tgt\nGO\nCREATE TABLE t_coll (a varchar(10) NULL, b int NULL)\nGO\n"
    "CREATE TABLE t_same (a varchar(10) NULL)\nGO\n";
const Databases kCollations2000{kCollationsScript, qbl::engine::VersionMode::Sql2000};
const Databases kCollations2005{kCollationsScript, qbl::engine::VersionMode::Sql2005Sp2};

// One run of the compare-all and the report it must write.
struct ReportCase {
    const char *name;
    Databases databases;
    std::vector<int> ticked; // the object types ticked in the window
    // Sets the options, ignored columns and request of the run (the fixture's server given).
    std::function<void(const QString &server, tCompareAllRequest &request)> arrange;
    QString types;                    // the compared types the run reports back
    QStringList inOrder;              // pieces the report holds, in this order
    bool lastEndsTheReport;           // the last piece is the end of the report
    std::optional<QStringList> names; // the names the run went through, when checked
};

} // namespace

TEST(CompareAll, ReportsOfTheRuns) {
    const ReportCase cases[] = {
        {"ignoring comments and column order",
         kVerdicts,
         {0, 1},
         [](const QString &, tCompareAllRequest &) {
             gblnIgnoreComments = true; // p_comm differs only in its comment
             gblnIgnoreColSeq = true;   // t_order differs only in its column order
         },
         "1,1,0,0,0,0,0",
         {"The structure of all tables in both databases is identical.",
          "List of procedures which differ:\n\tp_diff\n\t(1 procedure)", "All 5 remaining procedures are identical:"},
         false,
         std::nullopt},
        {"exact comparison: white space and the case of names count",
         kVerdicts,
         {0, 1},
         [](const QString &, tCompareAllRequest &) {
             gblnIgnoreComments = true;
             gblnIgnoreColSeq = true;
             gblnIgnoreWhitespace = false;
         },
         "1,1,0,0,0,0,0",
         {"List of procedures which differ:\n\tp_case\n\tp_diff\n\tp_same\n"},
         false,
         std::nullopt},
        {"a column ignored on one side marks the table",
         kVerdicts,
         {0},
         [](const QString &server, tCompareAllRequest &) {
             // Without b on the source side, t_same differs, and carries the suffix.
             SaveIgnoredColumns(icmStructureComparison, server + ".Src.t_same", {"b"}, 1);
         },
         "1,0,0,0,0,0,0",
         {"\tt_same (some columns ignored during comparison)\n"},
         false,
         std::nullopt},
        {"ignored columns are named in the closing sentence",
         kVerdicts,
         {0},
         [](const QString &server, tCompareAllRequest &) {
             SaveIgnoredColumns(icmStructureComparison, server + ".Src.t_same", {"b"}, 1);
             SaveIgnoredColumns(icmStructureComparison, server + ".Tgt.t_same", {"b"}, 1);
             gblnIgnoreColSeq = true;
         },
         "1,0,0,0,0,0,0",
         {"The structure of all tables in both databases is identical. (Some columns were ignored during "
          "comparison.)"},
         true,
         std::nullopt},
        {"a selective run compares the picked listed names only",
         kVerdicts,
         {1},
         [](const QString &, tCompareAllRequest &r) {
             r.selective = true;
             r.sourceSelectedCount = 2;
             r.targetSelectedCount = 1;
             r.sourceNames = {"s.dup", "p_diff"};
             r.targetNames = {"p_tgt"};
         },
         "0,1,0,0,0,0,0",
         {"\n\nSelective comparison of procedures\n\n2 objects selected in Source database\n"
          "1 objects selected in Target database\n\n"
          "List of procedures which differ:\n\tp_diff\n\t(1 procedure)\n"
          "List of procedures which exist in Target database but not in Source database:\n"
          "\tp_tgt\n\t(1 procedure)\n"
          "One procedure [s.dup] has identical structure in both databases."},
         false,
         QStringList{"s.dup", "p_diff", "s.dup", "p_diff", "p_tgt"}},
        {"a detailed run lists the differing lines after the summary",
         kVerdicts,
         {1},
         [](const QString &, tCompareAllRequest &r) { r.detailed = true; },
         "0,1,0,0,0,0,0",
         {"All 4 remaining procedures are identical:",
          "\n===========================================\n\n"
          "Detailed list of differences between compared procedures\n",
          "\n1. p_comm\n", "\n2. p_diff\n"},
         false,
         std::nullopt},
        {"relationships, and constraints while they are analysed",
         kKeys,
         {5, 6},
         [](const QString &, tCompareAllRequest &) { gblnAnalyzeConstraints = true; },
         "0,0,0,0,0,1,1",
         {"\n\nComparison of relationships\nThere is 1 relationship in Source database.\n"
          "There is 1 relationship in Target database.\n"
          "List of relationships which exist in Source database but not in Target database:\n"
          "\tfk_a\n\t(1 relationship)\n"
          "List of relationships which exist in Target database but not in Source database:\n"
          "\tfk_b\n\t(1 relationship)\n"
          "There are no relationships which are identical in both databases."
          "\n\nComparison of constraints\nThere are 2 constraints in Source database.\n"
          "There are 2 constraints in Target database.\n"
          "List of constraints which differ:\n\tpk_c2\n\t(1 constraint)\n"
          "One constraint [pk_c1] has identical structure in both databases."},
         true,
         std::nullopt},
        {"objects of a schema other than dbo are listed with their schema",
         kOneSided,
         {0, 1},
         [](const QString &, tCompareAllRequest &) {},
         "1,1,0,0,0,0,0",
         {"List of tables which exist in Source database but not in Target database:\n\tsales.dupname\n\t(1 table)\n",
          "One table [dbo.dupname] has identical structure in both databases.",
          "List of procedures which exist in Source database but not in Target database:\n\tsales.X\n"
          "\t(1 procedure)\nList of procedures which exist in Target database but not in Source database:\n\tX\n"
          "\t(1 procedure)\n"},
         false,
         std::nullopt},
        {"a server without schemas pairs objects by owner and name, their case aside",
         kViewsWithoutSchemas,
         {3},
         [](const QString &, tCompareAllRequest &) {
             for (tServer &s : gudtCurServer)
                 s.lngNumVersion = 8;
         },
         "0,0,0,1,0,0,0",
         {"List of views which differ:\n\tv2\n\t(1 view)\n"
          "One view [v1] has identical structure in both databases."},
         true,
         std::nullopt},
        {"a column's own collation tells two tables apart (2000)",
         kCollations2000,
         {0},
         [](const QString &, tCompareAllRequest &) {
             for (tServer &s : gudtCurServer)
                 s.lngNumVersion = 8;
         },
         "1,0,0,0,0,0,0",
         {"List of tables which differ:\n\tt_coll\n\t(1 table)\n"
          "One table [t_same] has identical structure in both databases."},
         true,
         std::nullopt},
        {"a column's own collation tells two tables apart (2005)",
         kCollations2005,
         {0},
         [](const QString &, tCompareAllRequest &) {},
         "1,0,0,0,0,0,0",
         {"List of tables which differ:\n\tt_coll\n\t(1 table)\n"
          "One table [t_same] has identical structure in both databases."},
         true,
         std::nullopt},
    };
    for (const ReportCase &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.databases.script, "compareall", c.databases.mode);
        RecordingView view;
        for (int t : c.ticked)
            view.ticked[t] = true;
        tCompareAllRequest request = Request();
        c.arrange(f.fx.serverName(), request);
        QString types;
        ASSERT_TRUE(CompareAll_Structure(view, types, request));
        EXPECT_EQ(types, c.types);
        const QString body = Body(gstrReportText);
        qsizetype from = 0;
        for (const QString &piece : c.inOrder) {
            const qsizetype at = body.indexOf(piece, from);
            EXPECT_GE(at, 0) << "missing or out of order: " << piece.toStdString() << "\nin:\n" << body.toStdString();
            from = at < 0 ? from : at + piece.size();
        }
        if (c.lastEndsTheReport) {
            EXPECT_TRUE(body.endsWith(c.inOrder.last())) << body.toStdString();
        }
        if (c.names) {
            EXPECT_EQ(view.names, *c.names);
        }
    }
}

namespace {

// Namesakes of two owners (2000) or schemas (2005): T and P of own differ between the databases,
// dbo's are the same. own.Id and own.J differ only in their identity's seed and increment; Id has
// a dbo namesake with one identity on both sides, J has none. Ix has an index on one side only
// and no constraint, default or trigger; Iy is the same pair with a trigger on both sides.
const char *kOwnersScript = R"(CREATE DATABASE Src
GO
CREATE DATABASE Tgt
GO
EXEC sp_addlogin N'l'
GO
USE Src
GO
EXEC sp_adduser N'l', N'own'
GO
CREATE TABLE dbo.T (a int NULL)
GO
CREATE TABLE own.T (a int NULL)
GO
CREATE PROCEDURE dbo.P AS SELECT 1
GO
CREATE PROCEDURE own.P AS SELECT 1
GO
CREATE TABLE own.Id (a int IDENTITY(1,1) NOT NULL)
GO
CREATE TABLE dbo.Id (a int IDENTITY(5,5) NOT NULL)
GO
CREATE TABLE own.J (a int IDENTITY(1,1) NOT NULL)
GO
CREATE TABLE Ix (a int NULL, b int NULL)
GO
CREATE INDEX IX_a ON Ix (a)
GO
CREATE TABLE Iy (a int NULL, b int NULL)
GO
CREATE INDEX IY_a ON Iy (a)
GO
CREATE TRIGGER trIy ON Iy FOR INSERT AS SET NOCOUNT ON
GO
USE Tgt
GO
EXEC sp_adduser N'l', N'own'
GO
CREATE TABLE dbo.T (a int NULL)
GO
CREATE TABLE own.T (a int NULL, extra int NULL)
GO
CREATE PROCEDURE dbo.P AS SELECT 1
GO
CREATE PROCEDURE own.P AS SELECT 2
GO
CREATE TABLE own.Id (a int IDENTITY(1000,7) NOT NULL)
GO
CREATE TABLE dbo.Id (a int IDENTITY(5,5) NOT NULL)
GO
CREATE TABLE own.J (a int IDENTITY(1000,7) NOT NULL)
GO
CREATE TABLE Ix (a int NULL, b int NULL)
GO
CREATE TABLE Iy (a int NULL, b int NULL)
GO
CREATE TRIGGER trIy ON Iy FOR INSERT AS SET NOCOUNT ON
GO
)";

// The names a report lists under a heading, up to the count line that ends the list.
QStringList ListedUnder(const QString &body, const QString &heading) {
    const qsizetype at = body.indexOf(heading);
    if (at < 0)
        return {};
    QStringList names;
    for (const QString &line : body.mid(at + heading.size()).split(u'\n').mid(1)) {
        if (!line.startsWith(u'\t') || line.startsWith(QStringLiteral("\t(")))
            break;
        names << line.mid(1);
    }
    names.sort();
    return names;
}

// The names of the closing sentence "All N remaining tables have identical structures:" (or "are
// identical:") or "One table [x] has identical structure in both databases.".
QStringList IdenticalOnes(const QString &body, const QString &type) {
    const QRegularExpression one("One " + type + " \\[(.*)\\] has identical structure");
    if (const auto m = one.match(body); m.hasMatch())
        return {m.captured(1)};
    const auto all =
        QRegularExpression("All \\d+ remaining " + type + "s (are identical|have identical structures):").match(body);
    return all.hasMatch() ? ListedUnder(body, all.captured()) : QStringList();
}

} // namespace

// Namesakes of two owners (2000) or schemas (2005) are each compared with their own partner and
// named with their owner; a table's identity is its own, not a namesake's; a table's indexes are
// compared whether or not it has a constraint or trigger.
TEST(CompareAll, OwnersIdentitiesAndIndexesOfTables) {
    using qbl::engine::VersionMode;
    for (const VersionMode mode : {VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2}) {
        const bool v9 = mode != VersionMode::Sql2000;
        SCOPED_TRACE(v9 ? (mode == VersionMode::Sql2005Rtm ? "2005 RTM" : "2005 SP2") : "2000");
        for (const bool indexes : {false, true}) {
            SCOPED_TRACE(indexes ? "indexes compared" : "indexes ignored");
            Fixture f(kOwnersScript, "compareallowners", mode);
            for (tServer &s : gudtCurServer) {
                s.strVersion = v9 ? (mode == VersionMode::Sql2005Rtm ? "9.00.1399.06" : "9.00.3042.00") : "8.00.2039";
                s.lngNumVersion = v9 ? 9 : 8;
            }
            gblnIgnoreIndexes = !indexes;
            RecordingView view;
            view.ticked[0] = view.ticked[1] = true;
            QString types;
            ASSERT_TRUE(CompareAll_Structure(view, types, Request()));
            const QString body = Body(gstrReportText);
            // On 2000 a name that repeats is shown with its owner; on 2005 every schema but dbo.
            const QString j = v9 ? "own.J" : "J";
            QStringList differ{"own.Id", "own.T", j};
            QStringList same{"dbo.Id", "dbo.T"};
            (indexes ? differ : same) << "Ix"
                                      << "Iy";
            differ.sort();
            same.sort();
            EXPECT_EQ(ListedUnder(body, "List of tables which differ:"), differ) << body.toStdString();
            EXPECT_EQ(IdenticalOnes(body, "table"), same) << body.toStdString();
            EXPECT_EQ(ListedUnder(body, "List of procedures which differ:"), QStringList{"own.P"})
                << body.toStdString();
            EXPECT_EQ(IdenticalOnes(body, "procedure"), QStringList{"dbo.P"}) << body.toStdString();
            EXPECT_FALSE(body.contains("exist in")) << body.toStdString();
        }
    }
}

TEST(CompareAll, SelectionOfListedNames) {
    tCompareAllRequest r = Request();
    r.selective = true;
    r.sourceNames = {"s.dup", "p_diff"};
    r.targetNames = {"p_tgt"};
    CompareAllSelection listed(r);
    EXPECT_TRUE(listed.Proceed("p_tgt"));
    EXPECT_FALSE(listed.Proceed("P_TGT"));
    // Selective with nothing picked compares nothing.
    r.sourceNames.clear();
    r.targetNames.clear();
    EXPECT_FALSE(CompareAllSelection(r).Proceed("p_diff"));
    // Not selective: every named object.
    EXPECT_TRUE(CompareAllSelection(Request()).Proceed("anything"));
    EXPECT_FALSE(CompareAllSelection(Request()).Proceed(""));
}

// Picks that neither list holds are missing; the run then counts as refused when it compared some
// of the picks and as having compared nothing when none was there.
TEST(CompareAll, MissingPicksDecideTheRunsOutcome) {
    tCompareAllRequest r = Request();
    r.selective = true;
    r.sourceNames = {"p_src", "gone_a"};
    r.targetNames = {"p_tgt", "gone_a", "gone_b"};
    const CompareAllSelection picks(r);
    EXPECT_EQ(picks.PickedCount(), 4);
    auto listed = [](const QString &name) {
        tCompareObject o;
        o.listedName = name;
        return o;
    };
    EXPECT_EQ(picks.Missing({listed("p_src"), listed("other")}, {listed("p_tgt")}), (QStringList{"gone_a", "gone_b"}));
    EXPECT_EQ(picks.Missing({}, {listed("P_SRC")}), (QStringList{"p_src", "gone_a", "p_tgt", "gone_b"}));
    EXPECT_TRUE(CompareAllSelection(Request()).Missing({}, {}).isEmpty()) << "not selective: nothing is missing";

    const struct {
        QStringList missing;
        bool different;
        int exitCode;
    } cases[] = {
        {{}, false, kRunNoDifferences},
        {{}, true, kRunDifferences},
        {{"gone_a"}, false, kRunRefused},
        {{"p_src", "gone_a", "p_tgt", "gone_b"}, false, kRunFailed},
    };
    for (const auto &c : cases) {
        ResetRunOutcome();
        NoteCompareAllOutcome(c.different, c.missing, picks.PickedCount());
        EXPECT_EQ(RunExitCodeOf(CurrentRunOutcome()), c.exitCode) << c.missing.join(",").toStdString();
        for (const QString &name : c.missing) {
            EXPECT_TRUE(CurrentRunOutcome().firstProblem.contains("'" + name + "'"))
                << CurrentRunOutcome().firstProblem.toStdString();
        }
    }
    ResetRunOutcome();
}

TEST(CompareAll, CancelDuringAListLoadEndsWithoutAReport) {
    Fixture f;
    gstrReportText = "untouched";
    RecordingView view;
    view.ticked[0] = view.ticked[1] = true;
    view.onLine = [](const QString &caption) {
        if (caption == "Comparing procedures...")
            gblnCancelCompareAll = true; // pressed while the lists load
    };
    QString types = "old";
    EXPECT_FALSE(CompareAll_Structure(view, types, Request()));
    EXPECT_EQ(types, "");
    EXPECT_EQ(gstrReportText, "untouched");
    EXPECT_FALSE(view.names.contains("p_case")); // no procedure was compared
    EXPECT_EQ(view.runningOff, 1);
    EXPECT_EQ(view.finished, 1);
}

TEST(CompareAll, CancelDuringAPassStopsAtTheNextObject) {
    Fixture f;
    RecordingView view;
    view.ticked[1] = true;
    view.onName = [](const QString &name) {
        if (name == "p_case")
            gblnCancelCompareAll = true;
    };
    QString types;
    EXPECT_FALSE(CompareAll_Structure(view, types, Request()));
    EXPECT_EQ(view.names.last(), "p_case");
    EXPECT_TRUE(gstrReportText.isEmpty());
    EXPECT_EQ(view.finished, 1);
    // The next run starts afresh.
    view.onName = nullptr;
    EXPECT_TRUE(CompareAll_Structure(view, types, Request()));
}

TEST(CompareAll, DemoDatabases) {
    Options options;
    const QString demo = QStringLiteral(QBL_SOURCE_DIR "/resources/demo/");
    qbltest::EngineFixture fx("demo");
    ASSERT_TRUE(fx.loadFile(demo + "Shop.sql"));
    ASSERT_TRUE(fx.loadFile(demo + "ShopNext.sql"));
    UseServer(fx);
    gblnIgnoreColSeq = true;
    RecordingView view;
    for (bool &t : view.ticked)
        t = true;
    tCompareAllRequest r;
    r.sourceDb = "Shop";
    r.targetDb = "ShopNext";
    QString types;
    ASSERT_TRUE(CompareAll_Structure(view, types, r));
    EXPECT_EQ(types, "1,1,1,1,1,1,0"); // constraints only with AnalyzeConstraints
    const QString body = Body(gstrReportText);
    EXPECT_TRUE(body.contains("GetCustomerOrders")) << body.toStdString();
    for (const char *section : {"Comparison of tables", "Comparison of procedures", "Comparison of functions",
                                "Comparison of views", "Comparison of triggers", "Comparison of relationships"})
        EXPECT_TRUE(body.contains(section)) << section;
    // The two Orders tables (dbo and Archive) are each paired with their own namesake.
    EXPECT_FALSE(body.contains("exist in Source database but not in Target database:\n\tArchive.Orders"))
        << body.toStdString();
}

// Without the schemas of one side no object could be paired with its partner: the type is
// reported as not compared instead of calling every object one-sided, and the run fails.
TEST(CompareAll, UnreadableSchemasLeaveTheTypeNotCompared) {
    Options options;
    qbltest::EngineFixture fx("compareallnoschema", qbl::engine::VersionMode::Sql2000);
    ASSERT_TRUE(fx.load("CREATE DATABASE Src\nGO\nCREATE DATABASE Tgt\nGO\nUSE Src\nGO\n"
                        "CREATE VIEW v1 AS SELECT 1 AS a\nGO\nUSE Tgt\nGO\nCREATE VIEW v1 AS SELECT 1 AS a\nGO\n"));
    qbl::engine::Error err;
    ASSERT_FALSE(fx.tryExec("Src", "SELECT [id], SCHEMA_NAME([uid]) FROM sysobjects", &err))
        << "this server answers the schema query, so it cannot show the failure";
    UseServer(fx); // claims schemas the server does not have
    const bool noMessages = gblnNoErrMsg;
    gblnNoErrMsg = true;
    ResetRunOutcome();
    RecordingView view;
    view.ticked[3] = true;
    QString types;
    EXPECT_TRUE(CompareAll_Structure(view, types, Request()));
    gblnNoErrMsg = noMessages;
    EXPECT_TRUE(gstrReportText.contains(
        QStringLiteral("\r\n\r\nComparison of views\r\nThe views were not compared: the list of views in the "
                       "Source database could not be read (")))
        << gstrReportText.toStdString();
    EXPECT_FALSE(gstrReportText.contains(QStringLiteral("exist in"))) << gstrReportText.toStdString();
    EXPECT_EQ(RunExitCodeOf(CurrentRunOutcome()), kRunFailed);
    EXPECT_EQ(view.finished, 1);
}
