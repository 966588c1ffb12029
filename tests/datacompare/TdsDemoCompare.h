#pragma once
// The data-comparison tests over the SQL Server path: the demo databases Shop and ShopNext (and a
// script of the test's) behind a TDS endpoint, both current servers reaching it through ODBC and
// FreeTDS, and requests between the two databases.

#include "CompareFixture.h"
#include "datacompare/TableRowCount.h"
#include "support/tds/TdsServerEntries.h"

#include <string>

namespace dctest {

// The fixture: the demo and the test's script (`extra`) in the embedded instance `instance`
// behind its endpoint, both current servers its SQL Server path entry. Skipped without FreeTDS.
class TdsDemoTest : public CompareTest {
protected:
    explicit TdsDemoTest(const QString &instance, const QString &extra = QString()) : srv(instance), m_extra(extra) {}
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        CompareTest::SetUp();
        std::string why;
        const std::optional<qbltest::tds::ServerEntries> entries = qbltest::tds::StartDemo(srv, &why, m_extra);
        ASSERT_TRUE(entries) << why;
        gudtCurServer[0] = gudtCurServer[1] = entries->odbc;
    }

    qbltest::tds::TdsServer srv;

private:
    QString m_extra;
};

// A tracked request comparing dbo.`table` of Shop (source) with that of ShopNext (target) on the
// current servers by the column `key`, both sides sorted by it, the counts read from the tables.
inline CompareRequest ShopRequest(const QString &table, const QString &key, CompareMethod method) {
    CompareRequest rq;
    rq.source.server = &gudtCurServer[0];
    rq.target.server = &gudtCurServer[1];
    rq.source.database = QStringLiteral("Shop");
    rq.target.database = QStringLiteral("ShopNext");
    rq.source.table = rq.target.table = table;
    rq.source.qualifiedName = rq.target.qualifiedName = QStringLiteral("[dbo].[%1]").arg(table);
    for (CompareSide *side : {&rq.source, &rq.target}) {
        side->count = CountTableRows(*side->server, side->database, side->qualifiedName).count;
        side->keys[0] = key;
        side->sortClause = QStringLiteral(" ORDER BY [%1] ").arg(key);
    }
    rq.method = method;
    rq.tracked = true;
    return rq;
}

} // namespace dctest
