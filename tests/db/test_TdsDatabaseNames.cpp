// A database whose name holds what ends a value in the driver's connection string, read over the
// SQL Server path (ODBC, FreeTDS, TDS) as a comparison reads it: the object list and a script
// are the embedded provider's, and the name never makes the driver write a file.

#include "db/Gateway.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "state/Globals.h"
#include "support/SavedGlobals.h"
#include "support/tds/TdsServerEntries.h"
#include "support/tds/WorkingFolder.h"

#include <gtest/gtest.h>

using Mode = qbl::engine::VersionMode;
using qbltest::tds::TdsServer;

namespace {

class TdsDatabaseNames : public qbltest::GlobalsTestWithParam<Mode> {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        ASSERT_TRUE(work.isValid());
        srv = std::make_unique<TdsServer>(QStringLiteral("tdsnames"), GetParam());
        ASSERT_TRUE(srv->engine().load(QStringLiteral("CREATE DATABASE [[evil};DumpFile=dump2.log]]]\nGO\n"
                                                      "USE [[evil};DumpFile=dump2.log]]]\nGO\n"
                                                      "CREATE TABLE Orders (id int PRIMARY KEY, note varchar(20))\n"
                                                      "GO\nCREATE VIEW vOrders AS SELECT id FROM Orders")))
            << srv->engine().lastError().message.toStdString();
        ASSERT_TRUE(srv->start()) << srv->endpoint().lastError().toStdString();
        gblnNoErrMsg = true;
        gblnIgnoreSysObjects = true;
    }
    qbltest::tds::WorkingFolder work;
    std::unique_ptr<TdsServer> srv;
};

QString Listing(tServer &server, const QString &db) {
    QString out;
    for (int type : {otTable, otView})
        for (const tDbObject &row : ReadObjectList(server, type, db, QString()))
            out += row.strName + QLatin1Char('\n') + ReadObjectScript(server, type, db, row.strName, row.lngId, true) +
                   QLatin1Char('\n');
    return out;
}

} // namespace

TEST_P(TdsDatabaseNames, AnEvilDatabaseNameIsReadAsOnTheEmbeddedProvider) {
    const QString db = QStringLiteral("[evil};DumpFile=dump2.log]");
    qbltest::tds::ServerEntries entries = qbltest::tds::EntriesOf(*srv);
    const QString expected = Listing(entries.embedded, db);
    ASSERT_TRUE(expected.contains(QLatin1String("vOrders"))) << expected.toStdString();
    EXPECT_EQ(Listing(entries.odbc, db).toStdString(), expected.toStdString());
    ado::Recordset rs;
    ASSERT_EQ(ExecAdoCmdRSText(entries.odbc, QStringLiteral("SELECT DB_NAME()"), rs, db), 0);
    EXPECT_EQ(rs.Value(0).toString(), db);
    EXPECT_EQ(work.files().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, TdsDatabaseNames, ::testing::Values(Mode::Sql2000, Mode::Sql2005Sp2),
                         [](const ::testing::TestParamInfo<Mode> &i) {
                             return i.param == Mode::Sql2000 ? std::string("Sql2000") : std::string("Sql2005");
                         });
