// Over the SQL Server path (ODBC, FreeTDS, the TDS endpoint) a table's owner or schema is read
// before its rows. When the connection drops while it is read, View Data, Analyze Data and
// Compare Data (F9) fail with the reason: the table is never read as empty, nor under its bare
// name.

#include "controls/PvListBox.h"
#include "core/ServerList.h"
#include "mainwindow/frmMain.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "support/MainWindowFixture.h"
#include "support/SavedGlobals.h"
#include "support/tds/TdsServerEntries.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class TdsOwnerLookup : public qbltest::GlobalsTest {};

} // namespace

TEST_F(TdsOwnerLookup, ALookupCutOffFailsViewAnalyzeAndCompareWithTheReason) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    qbltest::tds::TdsServer srv(QStringLiteral("tdsowner"));
    std::string why;
    const std::optional<qbltest::tds::ServerEntries> entries = qbltest::tds::StartDemo(srv, &why);
    ASSERT_TRUE(entries) << why;
    qbltest::PrepareComparisonSettings();
    gblnSchemaSupport = true; // as the program's start-up sets it
    SaveServer(entries->odbc);
    LoadServers();
    const std::unique_ptr<frmMain> window = qbltest::OpenMainWindow();
    frmMain &w = *window;
    ASSERT_TRUE(qbltest::PickRow(w.Panel(0).pvlDb, QStringLiteral("Shop")));
    ASSERT_TRUE(qbltest::PickRow(w.Panel(1).pvlDb, QStringLiteral("ShopNext")));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(qbltest::PickRow(w.Panel(i).pvlSqlObj, QStringLiteral("dbo.Orders")));
    const QString ordersId = qbltest::FirstColumn(srv.engine().query(QStringLiteral("Shop"),
                                                                     QStringLiteral("SELECT OBJECT_ID('dbo.Orders')")))
                                 .value(0);
    // The lookup of the source table's schema by its id, as a 2005 SP2 server is asked.
    const QString lookup =
        QStringLiteral("OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = ") + ordersId;
    QStringList boxes; // answered Yes to comparing tables of different structures
    qbltest::ShowAndAnswerBoxesYes(w, boxes);
    const struct {
        const char *command;
        std::function<void()> run;
        int occurrence;      // the lookup cut: a data comparison reads the schema for its settings first
        const char *failure; // how the box that says why begins
    } cases[] = {
        {"View Data", [&] { w.cmdViewData_Click(0); }, 1, "Cannot view - the owner or schema of table dbo.Orders"},
        {"Analyze Data", [&] { w.cmdAnalyzeData_Click(0); }, 1,
         "Cannot analyze - the owner or schema of table dbo.Orders"},
        {"Compare Data", [&] { w.actCompData->trigger(); }, 2,
         "Error while attempting to read the owner or schema of table dbo.Orders"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        boxes.clear();
        const int fired = srv.endpoint().statementCutsFired();
        srv.endpoint().cutAtStatement(
            {.containing = lookup, .database = QStringLiteral("Shop"), .occurrence = c.occurrence});
        qbltest::ActivateWindow(&w);
        c.run();
        QApplication::processEvents();
        srv.endpoint().clearStatementCuts();
        EXPECT_EQ(srv.endpoint().statementCutsFired(), fired + 1);
        const QString shown = boxes.join(u'|');
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.failure))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("doesn't contain any data"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("identical"))) << shown.toStdString();
    }
}
