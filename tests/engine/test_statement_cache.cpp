// The cache of prepared statements a connection keeps: a statement is lent to one user at a
// time, so a second user of the same text (a function called from the first one's query) gets a
// statement of its own and neither resets nor unbinds the first one's; and making room for new
// statements never finalizes one that is lent.

#include <gtest/gtest.h>

#include "engine/internal/SqliteUtil.h"

using namespace qbl::engine;

namespace {

class StatementCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_EQ(execSql(db, QStringLiteral("CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT);"
                                             "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three')")),
                  SQLITE_OK);
    }
    void TearDown() override {
        cache.clear();
        sqlite3_close(db);
    }
    sqlite3 *db = nullptr;
    StatementCache cache;
    const QString lookup = QStringLiteral("SELECT v FROM t WHERE k = ?");
};

TEST_F(StatementCacheTest, ASecondUserOfALentStatementGetsItsOwn) {
    Stmt outer(&cache, db, lookup);
    outer.bind(1, 2); // bound, not yet stepped: not busy for SQLite, but lent
    {
        Stmt inner(&cache, db, lookup);
        ASSERT_TRUE(inner.ok());
        EXPECT_NE(inner.get(), outer.get());
        inner.bind(1, 3);
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(inner.text(0), QStringLiteral("three"));
    }
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.text(0), QStringLiteral("two"));
    EXPECT_EQ(cache.size(), 1);
}

TEST_F(StatementCacheTest, AReturnedStatementIsLentAgainResetAndUnbound) {
    sqlite3_stmt *first = nullptr;
    {
        Stmt st(&cache, db, lookup);
        st.bind(1, 1);
        ASSERT_TRUE(st.step()); // left on a row: giving it back resets it
        first = st.get();
    }
    Stmt again(&cache, db, lookup);
    EXPECT_EQ(again.get(), first);
    EXPECT_FALSE(again.step()) << "the old value must be unbound (k = NULL finds nothing)";
    EXPECT_EQ(again.rc(), SQLITE_DONE);
}

TEST_F(StatementCacheTest, MakingRoomKeepsTheLentStatement) {
    Stmt held(&cache, db, lookup);
    for (int k = 0; k < 600; ++k)
        Stmt(&cache, db, QStringLiteral("SELECT %1").arg(k)).step();
    EXPECT_LT(cache.size(), 600);
    held.bind(1, 1);
    ASSERT_TRUE(held.step());
    EXPECT_EQ(held.text(0), QStringLiteral("one"));
}

TEST_F(StatementCacheTest, TextThatDoesNotPrepareFailsWithSQLitesMessage) {
    Stmt st(&cache, db, QStringLiteral("SELECT nothere FROM t"));
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(QStringLiteral("nothere"))) << qPrintable(st.error());
    EXPECT_EQ(cache.size(), 0);
}

} // namespace
