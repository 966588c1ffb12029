// The database information report of an embedded database of 5,000 objects (2,000 tables with a
// few rows each, 1,500 procedures, 500 functions, 500 views, 500 triggers), against the floor of
// the same list queries and one row count per table sent straight to the engine on one session.
//
// Ends with: BENCH dbinfo ratio=<report time / floor time> <details>

#include "db/DbInfoReport.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "engine/Engine.h"
#include "state/Globals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace eng = qbl::engine;

namespace {

constexpr int kTables = 2000, kProcedures = 1500, kFunctions = 500, kViews = 500, kTriggers = 500;

[[noreturn]] void Fail(const QString &what) {
    std::fprintf(stderr, "dbinfo: %s\n", qPrintable(what));
    std::printf("BENCH dbinfo ratio=nan failed: %s\n", qPrintable(what));
    std::exit(1);
}

std::unique_ptr<eng::Session> Connect(const QString &instance, const QString &db) {
    eng::Error e;
    std::unique_ptr<eng::Session> s = eng::connect(instance, db, eng::Login{}, e);
    if (!s)
        Fail(QStringLiteral("connecting: ") + e.message);
    return s;
}

void Run(eng::Session &s, const QString &batch, eng::ExecResult &r) {
    eng::Error e;
    if (!s.execute(batch, r, e))
        Fail(e.message + QStringLiteral(" in: ") + batch.left(200));
}

void Load(const QString &instance, const QString &db) {
    std::unique_ptr<eng::Session> s = Connect(instance, QStringLiteral("master"));
    eng::ExecResult r;
    Run(*s, QStringLiteral("CREATE DATABASE [%1]").arg(db), r);
    Run(*s, QStringLiteral("USE [%1]").arg(db), r);
    for (int i = 0; i < kTables; ++i) {
        Run(*s, QStringLiteral("CREATE TABLE [dbo].[T%1] ([Id] int NOT NULL, [Name] nvarchar(40) NULL)").arg(i), r);
        Run(*s,
            QStringLiteral("INSERT INTO [dbo].[T%1] ([Id], [Name]) VALUES (1, N'a')\n"
                           "INSERT INTO [dbo].[T%1] ([Id], [Name]) VALUES (2, N'b')")
                .arg(i),
            r);
    }
    for (int i = 0; i < kProcedures; ++i)
        Run(*s, QStringLiteral("CREATE PROCEDURE [dbo].[P%1] AS\nSELECT [Id] FROM [dbo].[T%2]").arg(i).arg(i % kTables),
            r);
    for (int i = 0; i < kFunctions; ++i)
        Run(*s, QStringLiteral("CREATE FUNCTION [dbo].[F%1] (@x int) RETURNS int AS\nBEGIN\nRETURN @x + 1\nEND").arg(i),
            r);
    for (int i = 0; i < kViews; ++i)
        Run(*s, QStringLiteral("CREATE VIEW [dbo].[V%1] AS\nSELECT [Id] FROM [dbo].[T%1]").arg(i), r);
    for (int i = 0; i < kTriggers; ++i)
        Run(*s, QStringLiteral("CREATE TRIGGER [dbo].[TR%1] ON [dbo].[T%1] FOR INSERT AS\nSET NOCOUNT ON").arg(i), r);
}

// The floor: the six list queries and a row count per listed table on one session; returns the
// number of rows counted.
long long Floor(const QString &instance, const QString &db) {
    std::unique_ptr<eng::Session> s = Connect(instance, db);
    long long rows = 0;
    for (const int type : {otTable, otProcedure, otFunction, otView, otTrigger, otRelationship}) {
        eng::ExecResult list;
        Run(*s, BuildObjSQLString(type, gblnIgnoreSysObjects, QString(), QString()), list);
        if (type != otTable || list.resultSets.isEmpty())
            continue;
        for (const QVector<QVariant> &row : list.resultSets.first().rows) {
            eng::ExecResult count;
            Run(*s, QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [") + row.at(0).toString() + u']', count);
            rows += count.resultSets.first().rows.first().first().toLongLong();
        }
    }
    return rows;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        Fail(QStringLiteral("no temporary folder"));
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());

    const QString instance = QStringLiteral("benchdbinfo"), db = QStringLiteral("Inventory");
    eng::Error e;
    if (!eng::createInstance(instance, eng::VersionMode::Sql2005Sp2, e))
        Fail(QStringLiteral("creating the instance: ") + e.message);
    tServer server;
    server.strName = QStringLiteral("embedded:") + instance;
    server.strVersion = QStringLiteral("9.00.3042.00");
    server.lngNumVersion = 9;
    gblnSchemaSupport = true;
    gblnIgnoreSysObjects = true;

    QElapsedTimer timer;
    timer.start();
    Load(instance, db);
    std::fprintf(stderr, "dbinfo: database built in %.1f s\n", timer.elapsed() / 1000.0);

    Floor(instance, db); // warm-up
    timer.restart();
    const long long counted = Floor(instance, db);
    const qint64 floorNs = timer.nsecsElapsed();
    timer.restart();
    const QString report = BuildDbInfoReport(server, db, QDate(2026, 1, 1)).text;
    const qint64 reportNs = timer.nsecsElapsed();

    if (counted != 2LL * kTables)
        Fail(QStringLiteral("the floor counted %1 rows").arg(counted));
    if (report.count(QStringLiteral(" (2 records)\r\n")) != kTables)
        Fail(QStringLiteral("the report misses table counts"));
    if (!report.contains(QStringLiteral("  P1499\r\n")) || !report.contains(QStringLiteral("  TR499\r\n")))
        Fail(QStringLiteral("the report misses objects"));

    const double ratio = double(reportNs) / double(qMax<qint64>(floorNs, 1));
    std::printf("dbinfo: 5,000 objects (2,000 tables): report %.2f s, floor %.2f s\n", reportNs / 1e9, floorNs / 1e9);
    std::printf("BENCH dbinfo ratio=%.2f objects=5000 tables=%d report_s=%.2f floor_s=%.2f goal<=2\n", ratio, kTables,
                reportNs / 1e9, floorNs / 1e9);
    return 0;
}
