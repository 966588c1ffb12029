// Every run the user starts against a server over the SQL Server path (ODBC, FreeTDS, the TDS
// endpoint) logs in at most once to each database it reads, however many catalog reads, counts and
// row streams it makes: the main window's lists (both sides at Connect, a database picked), the
// comparison of the selected objects (F7) with ignored columns, the database information report,
// the list of objects to pick, the data comparison of one table and of all tables.

#include "controls/ScriptPane.h"
#include "core/OptionSettings.h"
#include "core/ServerList.h"
#include "datacompare/CompareAllData.h"
#include "datacompare/modCompareData.h"
#include "db/DbInfoReport.h"
#include "db/ObjectTypes.h"
#include "mainwindow/frmMain.h"
#include "schemacompare/CompareAllView.h"
#include "schemacompare/frmListObjects.h"
#include "schemacompare/modCompareSelected.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "support/Harness.h"
#include "support/MainWindowFixture.h"
#include "support/SavedGlobals.h"
#include "support/tds/TdsServerEntries.h"
#include "util/modRegistry.h"

#include <QDir>
#include <QMap>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Fixture for the login counts: SetUp starts the demo server and prepares the globals and settings
// files, and loginsOf measures one run against the server's record of logins, which lives as long
// as srv.
class TdsRunLogins : public qbltest::GlobalsTest {
protected:
    void SetUp() override {
        // Without the FreeTDS ODBC driver no run can reach the endpoint, so the whole test is
        // skipped rather than failed.
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        std::string why;
        // StartDemo fills `why` when it cannot start the server, and the assertion prints that
        // reason.
        const std::optional<qbltest::tds::ServerEntries> entries = qbltest::tds::StartDemo(srv, &why);
        ASSERT_TRUE(entries) << why;
        odbc = entries->odbc;
        // The entry is saved before LoadServers, so the loaded server list already holds the ODBC
        // entry the runs use.
        SaveServer(odbc); // the main window's server
        LoadServers();
        gblnNoErrMsg = true;
        gblnIgnoreSysObjects = true;
        gblnSchemaSupport = true;
        gblnShowOwners = false;
        gblnAutoSelTargetObj = false;
        glngMaxRowsInDiffTable = 5000;
        const QDir home(qbltest::TestHome());
        // The three settings files are placed in the test's home folder, so the runs read and
        // write them there.
        gstrTablesCompsIni = home.filePath(QStringLiteral("tables_comps.ini"));
        gstrIgnoredColsDataIni = home.filePath(QStringLiteral("ignored_cols_data.ini"));
        gstrIgnoredColsStructIni = home.filePath(QStringLiteral("ignored_cols_struct.ini"));
        SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("ShowTipOfDay"), 0);
        SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), 0);
        frmMain::SetMDACVersionOverride(0);
    }

    // The logins of `run`, counted by database.
    QMap<QString, int> loginsOf(const std::function<void()> &run) {
        // loginDatabases only grows, so the entries after `before` are exactly this run's logins.
        // Example: 3 entries before, then the run adds Shop, ShopNext, Shop; mid(3) gives those
        // three and the map becomes {Shop=2, ShopNext=1}.
        const qsizetype before = srv.endpoint().loginDatabases().size();
        run();
        QMap<QString, int> byDatabase;
        for (const QString &db : srv.endpoint().loginDatabases().mid(before))
            ++byDatabase[db];
        return byDatabase;
    }

    // A QMap iterates in key order, so the text is sorted by database, for example "Shop=2
    // ShopNext=1".
    static QString Text(const QMap<QString, int> &logins) {
        QStringList parts;
        for (auto it = logins.begin(); it != logins.end(); ++it)
            parts << it.key() + QLatin1Char('=') + QString::number(it.value());
        return parts.join(QLatin1Char(' '));
    }

    qbltest::tds::TdsServer srv{QStringLiteral("tdsrunlogins")};
    tServer odbc;
};

// The comparison of dbo.Orders of both databases (F7) with a column ignored, so that both
// tables' scripts are read again from the servers.
void CompareSelectedOrders() {
    const tSelectedObjectsInfo info =
        MakeSelectedObjectsInfo(otTable, QStringLiteral("Shop"), QStringLiteral("ShopNext"),
                                QStringLiteral("dbo.Orders"), QStringLiteral("dbo.Orders"), 0, 0);
    // Both full names get ShipCity ignored for the structure comparison; an ASSERT here returns
    // from this void function at once if saving fails.
    for (const QString &table : {info.strFullName1, info.strFullName2})
        ASSERT_TRUE(SaveIgnoredColumns(icmStructureComparison, table, {QStringLiteral("ShipCity")}, 1));
    // The panes start with two different scripts. The host hands CompareSelProcs the panes, the
    // busy flag, the selection callback and the report callback.
    ScriptPane source, target;
    source.setText(QStringLiteral("CREATE TABLE a (x int)"));
    target.setText(QStringLiteral("CREATE TABLE b (x int)"));
    std::atomic<bool> busy = false;
    tCompareSelHost host;
    host.sourcePane = &source;
    host.targetPane = &target;
    host.busy = &busy;
    host.getSelectedObjectsInfo = [&] { return info; };
    QString report;
    // The callback keeps the report text; if it is never called, report stays empty and the check
    // below fails.
    host.showReport = [&](const QString &text, const tSelectedObjectsInfo &) { report = text; };
    CompareSelProcs(host, false, QString(), QString());
    EXPECT_FALSE(report.isEmpty());
}

} // namespace

TEST_F(TdsRunLogins, EachRunLogsInOncePerDatabase) {
    const std::unique_ptr<frmMain> window = qbltest::OpenMainWindow(qbltest::WindowStart::Activated);
    // Both sides point at the ODBC entry, so every run below goes over the TDS endpoint and its
    // logins are counted.
    gudtCurServer[0] = gudtCurServer[1] = odbc;
    // Each entry pairs a name with a run; the name goes into SCOPED_TRACE so a failure says which
    // run logged in too often.
    const struct {
        const char *run;
        std::function<void()> start;
    } runs[] = {
        {"both sides' lists", [&] { EXPECT_TRUE(window->InitializeDisplay(false)); }},
        {"a database picked", [&] { window->LoadDatabase(gudtCurServer[1], QStringLiteral("ShopNext"), 1); }},
        {"F7 with ignored columns", CompareSelectedOrders},
        {"database information",
         [] {
             const DbInfoReportResult r =
                 BuildDbInfoReport(gudtCurServer[0], QStringLiteral("Shop"), QDate(2026, 1, 2), DbInfoProgress());
             EXPECT_TRUE(r.text.contains(QStringLiteral("Orders"))) << r.text.toStdString();
         }},
        {"objects to pick",
         [] {
             frmListObjects dialog;
             // The zero-delay timer rejects the dialog once ShowUp enters its event loop, so
             // ShowUp returns without a user. Only the reads made before that are counted.
             QTimer::singleShot(0, &dialog, &QDialog::reject);
             dialog.ShowUp(QStringLiteral("Shop"), QStringLiteral("ShopNext"), otTable);
         }},
        {"data of a table",
         [] {
             bool dialog = false;
             const DataCompareResult r = PerformDataComparison({QStringLiteral("Shop"), QStringLiteral("ShopNext"),
                                                                QStringLiteral("Orders"), QStringLiteral("Orders")},
                                                               dialog, true, false);
             EXPECT_FALSE(r.failed) << r.errorText.toStdString();
             // The two Orders tables hold different data, so an identical result would mean the
             // rows were not both read.
             EXPECT_FALSE(r.identical);
         }},
        {"data of all tables",
         [] {
             tCompareAllRequest rq;
             rq.sourceDb = QStringLiteral("Shop");
             rq.targetDb = QStringLiteral("ShopNext");
             // The report global is cleared first, so the check below sees only this run's report.
             gstrReportText.clear();
             QuietCompareAllView view(1); // tables only
             EXPECT_TRUE(CompareAll_Data(view, rq));
             EXPECT_TRUE(gstrReportText.contains(QStringLiteral("Orders"))) << gstrReportText.toStdString();
         }},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.run);
        const QMap<QString, int> logins = loginsOf(r.start);
        // An empty map means no login at all, which would pass the at-most-one check without
        // proving anything.
        EXPECT_FALSE(logins.isEmpty()) << "the run read nothing from the server";
        // The guard is needed because max_element on an empty map returns end(), which must not be
        // dereferenced. QMap iterators yield values, so for {Shop=1, ShopNext=2} most is 2 and the
        // check fails.
        const int most = logins.isEmpty() ? 0 : *std::max_element(logins.begin(), logins.end());
        EXPECT_LE(most, 1) << "logins by database: " << Text(logins).toStdString();
    }
}
