// A database file and its write-ahead log: a connection that only read leaves the file as it
// found it, even when the log holds pages another connection wrote and did not copy back; a
// connection that wrote copies the log into the file when it goes, so that the file alone holds
// the whole database.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace qbl::engine;
using qbltest::EngineFixture;

namespace {

// COUNT(*) FROM `from` (a table, with a WHERE clause or not) read in a copy of the file alone,
// without its log; -1 when the query fails (no such table).
int RowsInFileAlone(const QString &file, const QString &from) {
    QTemporaryDir dir;
    const QString copy = dir.path() + QStringLiteral("/copy.mdf");
    if (!QFile::copy(file, copy))
        return -2;
    sqlite3 *db = nullptr;
    sqlite3_open(copy.toUtf8().constData(), &db);
    sqlite3_stmt *st = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + from.toUtf8()).constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

QByteArray Bytes(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DatabaseFiles, ReadersLeaveTheFileAndWritersCopyTheLogBack) {
    EngineFixture fx(QStringLiteral("walfiles"));
    ASSERT_TRUE(
        fx.load(QStringLiteral("CREATE DATABASE W\nGO\nUSE W\nGO\n"
                               "CREATE TABLE T (Id int NOT NULL PRIMARY KEY)\nINSERT INTO T VALUES (1)\nGO\n")));
    const QString file = instancesRoot() + QStringLiteral("/walfiles/W.mdf");
    ASSERT_EQ(RowsInFileAlone(file, QStringLiteral("sqlite_schema WHERE name = 'probe'")), 0);

    // Another connection writes and leaves its pages in the log (the engine's pooled connection
    // keeps the file open, so closing this one copies nothing back).
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_autocheckpoint=0; CREATE TABLE probe(x); INSERT INTO probe VALUES (1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    const QByteArray before = Bytes(file);
    ASSERT_FALSE(before.isEmpty());

    {
        auto s = fx.connect(QStringLiteral("W"));
        ASSERT_TRUE(s);
        ExecResult out;
        Error err;
        ASSERT_TRUE(s->execute(QStringLiteral("SELECT Id FROM T"), out, err)) << qPrintable(err.message);
    }
    EXPECT_EQ(Bytes(file), before) << "a connection that only read wrote the file";

    {
        auto s = fx.connect(QStringLiteral("W"));
        ASSERT_TRUE(s);
        ExecResult out;
        Error err;
        ASSERT_TRUE(s->execute(QStringLiteral("INSERT INTO T VALUES (2)"), out, err)) << qPrintable(err.message);
    }
    EXPECT_EQ(RowsInFileAlone(file, QStringLiteral("probe")), 1) << "the log was not copied into the file";
    EXPECT_EQ(fx.query(QStringLiteral("W"), QStringLiteral("SELECT COUNT(*) FROM T")).rows.value(0).value(0).toInt(),
              2);
}

} // namespace
