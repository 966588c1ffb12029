// Connect (F5) on a server reached over the SQL Server path (ODBC, FreeTDS, the TDS endpoint):
// the database list opens every database to see that it can be read. Databases whose names hold
// letters unixODBC reads as ";", "{" or "}" (it reads the connection string by the low byte of
// each UTF-16 code unit) are opened as themselves and listed, and no library their names name is
// loaded; with FreeTDS registered by its bare file name, as Debian registers it, a database named
// to end a value of the driver's connection string is opened as itself and writes no trace file.

#include "controls/PvListBox.h"
#include "core/OptionSettings.h"
#include "core/ServerList.h"
#include "state/Globals.h"
#include "support/MainWindowFixture.h"
#include "support/SavedGlobals.h"
#include "support/tds/FreeTdsByBareName.h"
#include "support/tds/TdsServerEntries.h"
#include "support/tds/WorkingFolder.h"
#include "util/modRegistry.h"

#include <gtest/gtest.h>

namespace {

class TdsDatabaseList : public qbltest::GlobalsTest {};

// The databases the source panel lists when the window connects to srv, the only stored server,
// opening each database before it is listed.
QStringList ListedOnConnect(qbltest::tds::TdsServer &srv) {
    SaveServer(qbltest::tds::EntriesOf(srv).odbc);
    LoadServers();
    gblnFilterOfflineDbs = true;
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("ShowTipOfDay"), 0);
    const std::unique_ptr<frmMain> window = qbltest::OpenMainWindow();
    PvListBox *list = window->Panel(0).pvlDb;
    QStringList names;
    for (int r = 0; r < list->Count(); ++r)
        names << list->CellText(r, 0);
    return names;
}

} // namespace

TEST_F(TdsDatabaseList, DatabasesAreOpenedAsNamedAndNoNameLoadsALibrary) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    qbltest::tds::WorkingFolder work; // where the library would leave its mark
    ASSERT_TRUE(work.isValid());
    const QString lib = qbltest::tds::LoadMarkerLibrary();
    const QStringList odd = {QStringLiteral("Sales\u013BDRIVER=") + lib,
                             QStringLiteral("\u017BSales\u017DDRIVER=") + lib, QStringLiteral("\u65E5\u672C\u8A9E")};
    qbltest::tds::TdsServer srv(QStringLiteral("tdsdblist"));
    QString script = QStringLiteral("CREATE DATABASE Alpha\nGO\nCREATE DATABASE Beta\nGO\n");
    for (const QString &name : odd)
        script += QStringLiteral("CREATE DATABASE [%1]\nGO\n").arg(name);
    ASSERT_TRUE(srv.engine().load(script)) << srv.engine().lastError().message.toStdString();
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    const QStringList listed = ListedOnConnect(srv);
    for (const QString &name : QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")} + odd)
        EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " missing from " << listed.join(u',').toStdString();
    EXPECT_EQ(work.files().toStdString(), "");
}

TEST_F(TdsDatabaseList, ADatabaseNamedToEndADriverValueIsOpenedAsNamed) {
    if (!qbltest::tds::FreeTdsInstalled())
        GTEST_SKIP() << "FreeTDS ODBC driver not installed";
    qbltest::tds::WorkingFolder work; // where FreeTDS would write its trace
    ASSERT_TRUE(work.isValid());
    qbltest::tds::FreeTdsByBareName bare;
    ASSERT_TRUE(bare.isValid());
    const QString name = QStringLiteral("0x};DumpFile=unatt.log;y={");
    qbltest::tds::TdsServer srv(QStringLiteral("tdsdbbare"));
    ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE Alpha\nGO\nCREATE DATABASE [%1]").arg(name)))
        << srv.engine().lastError().message.toStdString();
    ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    const QStringList listed = ListedOnConnect(srv);
    for (const QString &db : {QStringLiteral("Alpha"), name})
        EXPECT_TRUE(listed.contains(db)) << db.toStdString() << " missing from " << listed.join(u',').toStdString();
    EXPECT_EQ(work.files().toStdString(), "");
}
