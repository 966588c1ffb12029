// The engine's VFS: a forward scan of a database file takes far fewer reads of the file than it
// reads pages and gives the rows it would give without it, lookups read page by page, and a
// connection never answers from pages it read before another connection changed the file.

#include <gtest/gtest.h>

#include "engine/internal/ReadAheadVfs.h"

#include <QTemporaryDir>

#include <sqlite3.h>

using namespace qbl::engine;

namespace {

// Rows of table t: id 1..kRows, x a text of 200 characters that names its row.
constexpr int kRows = 3000;
const char *const kFill = "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 3000) "
                          "INSERT INTO t SELECT k, printf('%05d', k) || substr(hex(zeroblob(100)), 6) "
                          "FROM n";

sqlite3 *Open(const QString &file, const char *vfs) {
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    return db;
}

void Exec(sqlite3 *db, const char *sql) {
    char *err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << sql;
    sqlite3_free(err);
}

sqlite3_int64 Integer(sqlite3 *db, const char *sql) {
    sqlite3_stmt *st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_int64 v = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
}

ReadAheadStats Stats(sqlite3 *db) {
    ReadAheadStats s;
    EXPECT_EQ(sqlite3_file_control(db, "main", kReadAheadStatsOp, &s), SQLITE_OK);
    return s;
}

// A database file of table t, written without the engine's VFS and closed (its log copied in).
QString MakeFile(const QTemporaryDir &dir) {
    const QString file = dir.path() + QStringLiteral("/t.db");
    sqlite3 *db = Open(file, nullptr);
    Exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, x TEXT NOT NULL)");
    Exec(db, kFill);
    sqlite3_close(db);
    return file;
}

// What a full scan of t gives: the row count, the sum of the ids and a checksum of the texts.
const char *const kScan = "SELECT count(*) * 1000000000 + sum(id) + sum(unicode(substr(x, 5, 1)) * id) FROM t";

TEST(ReadAhead, AScanReadsTheFileInWindowsAndGivesTheSameRows) {
    QTemporaryDir dir;
    const QString file = MakeFile(dir);
    sqlite3 *plain = Open(file, nullptr);
    const sqlite3_int64 expected = Integer(plain, kScan);
    sqlite3_close(plain);
    ASSERT_GT(expected, sqlite3_int64(kRows) * 1000000000);

    sqlite3 *db = Open(file, readAheadVfsName());
    const sqlite3_int64 pages = Integer(db, "PRAGMA page_count");
    ASSERT_GT(pages, 100);
    const ReadAheadStats before = Stats(db);
    EXPECT_EQ(Integer(db, kScan), expected);
    const ReadAheadStats scan = Stats(db);
    const sqlite3_int64 reads = scan.reads - before.reads, systemReads = scan.systemReads - before.systemReads;
    EXPECT_GE(reads, pages - 5) << "the scan did not read the table's pages";
    EXPECT_LT(systemReads * 4, reads) << "a forward scan read the file page by page";
    sqlite3_close(db);
}

TEST(ReadAhead, LookupsReadPageByPage) {
    QTemporaryDir dir;
    const QString file = MakeFile(dir);
    sqlite3 *db = Open(file, readAheadVfsName());
    Exec(db, "PRAGMA cache_size = 10"); // the leaves do not stay in the connection's cache
    ASSERT_EQ(Integer(db, "SELECT count(*) FROM t WHERE id = 1"), 1); // reads the schema and the root
    const ReadAheadStats before = Stats(db);
    // Rows far apart, from the last to the first: no leaf follows the one read before it.
    for (int id = kRows; id > 0; id -= 97) {
        const QByteArray sql = "SELECT length(x) FROM t WHERE id = " + QByteArray::number(id);
        ASSERT_EQ(Integer(db, sql.constData()), 200) << id;
    }
    const ReadAheadStats after = Stats(db);
    EXPECT_GT(after.reads - before.reads, 20);
    EXPECT_EQ(after.systemReads - before.systemReads, after.reads - before.reads);
    sqlite3_close(db);
}

// Reads rows 1 to 150 forward on `reader` (its window then holds the pages that follow them),
// lets `writer` change rows 151 to 600 (their texts keep their length, so they stay on their
// pages) and copy its log into the file, and counts the rows `reader` then reads as changed.
sqlite3_int64 ChangedRowsSeen(sqlite3 *reader, sqlite3 *writer) {
    Exec(reader, "PRAGMA cache_size = 10");
    EXPECT_EQ(Integer(reader, "SELECT count(*) FROM (SELECT x FROM t WHERE id <= 150 ORDER BY id)"), 150);
    EXPECT_GT(Stats(reader).reads, Stats(reader).systemReads) << "no window was read";
    Exec(writer, "UPDATE t SET x = 'changed' || substr(x, 8) WHERE id BETWEEN 151 AND 600");
    Exec(writer, "PRAGMA wal_checkpoint(TRUNCATE)");
    return Integer(reader, "SELECT count(*) FROM t WHERE x LIKE 'changed%'");
}

TEST(ReadAhead, ARowChangedByAnotherConnectionIsReadAsChanged) {
    QTemporaryDir dir;
    const QString file = MakeFile(dir);
    sqlite3 *reader = Open(file, readAheadVfsName());
    sqlite3 *writer = Open(file, nullptr);
    EXPECT_EQ(ChangedRowsSeen(reader, writer), 450);
    sqlite3_close(writer);
    sqlite3_close(reader);
}

TEST(ReadAhead, RowsTheConnectionChangedAreReadAsChanged) {
    QTemporaryDir dir;
    const QString file = MakeFile(dir);
    sqlite3 *db = Open(file, readAheadVfsName());
    EXPECT_EQ(ChangedRowsSeen(db, db), 450);
    sqlite3_close(db);
}

} // namespace
