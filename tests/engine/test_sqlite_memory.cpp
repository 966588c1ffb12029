// SQLite's allocator: small blocks a thread frees come back to it, blocks of any size keep their
// contents when they grow or shrink, a thread keeps no more than its bound, a block freed on
// another thread joins that thread's blocks and goes back when that thread ends, and SQLite
// runs on it.

#include <gtest/gtest.h>

#include "engine/internal/SqliteMemory.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace qbl::engine;

namespace {

// Before anything in this program uses SQLite.
const bool g_installed = useSqliteMemory();

} // namespace

TEST(SqliteMemory, InstalledBeforeFirstUseAndOnlyThen) {
    ASSERT_TRUE(g_installed);
    EXPECT_TRUE(useSqliteMemory()) << "later calls give the first answer";
}

TEST(SqliteMemory, SmallBlocksFreedAreHandedOutAgain) {
    struct Case {
        int bytes;
        bool kept;
    } cases[] = {
        {1, true},         {16, true}, {17, true}, {100, true}, {kSmallBlockBytes, true}, {kSmallBlockBytes + 1, false},
        {64 * 1024, false}};
    for (const Case &c : cases) {
        void *p = sqlite3_malloc(c.bytes);
        ASSERT_NE(p, nullptr) << c.bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << c.bytes;
        EXPECT_GE(sqlite3_msize(p), sqlite3_uint64(c.bytes)) << c.bytes;
        std::memset(p, 0x5a, size_t(c.bytes));
        const KeptBlocks before = keptSqliteBlocks();
        sqlite3_free(p);
        const KeptBlocks after = keptSqliteBlocks();
        EXPECT_EQ(after.blocks, before.blocks + (c.kept ? 1 : 0)) << c.bytes;
        if (c.kept) {
            EXPECT_EQ(sqlite3_malloc(c.bytes), p) << c.bytes << ": the block freed last comes back first";
            sqlite3_free(p);
        }
    }
}

TEST(SqliteMemory, ReallocKeepsTheContents) {
    // small to small, small to large, large to large, large to small
    const int sizes[] = {10, 300, 5000, 70000, 40, 8};
    unsigned char *p = static_cast<unsigned char *>(sqlite3_malloc(sizes[0]));
    for (int i = 0; i < sizes[0]; ++i)
        p[i] = static_cast<unsigned char>(i);
    int filled = sizes[0];
    for (size_t k = 1; k < std::size(sizes); ++k) {
        p = static_cast<unsigned char *>(sqlite3_realloc(p, sizes[k]));
        ASSERT_NE(p, nullptr);
        const int kept = filled < sizes[k] ? filled : sizes[k];
        for (int i = 0; i < kept; ++i)
            ASSERT_EQ(p[i], static_cast<unsigned char>(i)) << "to " << sizes[k] << " at " << i;
        for (int i = kept; i < sizes[k]; ++i)
            p[i] = static_cast<unsigned char>(i);
        filled = sizes[k];
    }
    sqlite3_free(p);
}

TEST(SqliteMemory, AThreadKeepsNoMoreThanItsBound) {
    std::vector<void *> blocks;
    const size_t count = kKeptBytesPerThread / 256 + 100;
    for (size_t i = 0; i < count; ++i)
        blocks.push_back(sqlite3_malloc(256));
    for (void *b : blocks)
        sqlite3_free(b);
    EXPECT_LE(keptSqliteBlocks().bytes, kKeptBytesPerThread);
    EXPECT_GE(keptSqliteBlocks().bytes, kKeptBytesPerThread - 256);
}

TEST(SqliteMemory, BlocksFreedOnAnotherThreadStayThereAndGoBackWhenItEnds) {
    std::vector<void *> blocks;
    for (int i = 0; i < 50; ++i)
        blocks.push_back(sqlite3_malloc(48));
    const KeptBlocks here = keptSqliteBlocks();
    KeptBlocks there, reused;
    std::thread t([&] {
        const KeptBlocks start = keptSqliteBlocks();
        for (void *b : blocks)
            sqlite3_free(b);
        there = keptSqliteBlocks();
        there.blocks -= start.blocks;
        void *again = sqlite3_malloc(40);
        reused.blocks = again == blocks.back() ? 1 : 0;
        sqlite3_free(again);
    });
    t.join();
    EXPECT_EQ(there.blocks, 50u);
    EXPECT_EQ(reused.blocks, 1u) << "a 40-byte block takes a kept 48-byte one";
    EXPECT_EQ(keptSqliteBlocks().blocks, here.blocks) << "this thread keeps none of them";
    // The thread's blocks went back to the C library when it ended: a leak checker would say so
    // otherwise.
}

TEST(SqliteMemory, SqliteRunsOnIt) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    char *err = nullptr;
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO t SELECT i, printf('%0*d', i % 700, i) FROM n;",
                           nullptr, nullptr, &err),
              SQLITE_OK)
        << (err ? err : "");
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), sum(length(v)), max(v) FROM t", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2000);
    sqlite3_int64 expected = 0;
    for (int i = 1; i <= 2000; ++i) {
        const int digits = int(std::to_string(i).size());
        expected += i % 700 > digits ? i % 700 : digits;
    }
    EXPECT_EQ(sqlite3_column_int64(st, 1), expected);
    sqlite3_finalize(st);
    sqlite3_close(db);
}
