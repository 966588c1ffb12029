#include "CoreTestUtil.h"
#include "core/modDebug.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <gtest/gtest.h>

namespace {

const QString kEmptyEntry = QStringLiteral("\nAddSchema: False\nSchemaCheckPerformed: False\nSQLAuth: False\n"
                                           "RegIndex: 0\nLoginName: \nMRUDb: \nName: \nPassword: \nVersion: ");

} // namespace

TEST(modDebug, FormatsAnEntryWithoutEverShowingItsPassword) {
    EXPECT_EQ(kEmptyEntry, FormatConnectionEntry(tServer{}).replace("\r\n", "\n"));

    tServer entry;
    entry.blnAddSchema = true;
    entry.blnSQLAuth = true;
    entry.lngRegIndex = 3;
    entry.strLoginName = QStringLiteral("sa");
    entry.strMRUDb = QStringLiteral("Shop");
    entry.strName = QStringLiteral("SRV1");
    entry.strVersion = QStringLiteral("9.00.3042");
    entry.strPassword = QStringLiteral("x");
    const QString shortPwd = FormatConnectionEntry(entry);
    entry.strPassword = QString(30, QLatin1Char('s'));
    const QString longPwd = FormatConnectionEntry(entry);
    EXPECT_EQ(shortPwd, longPwd) << "the mask does not tell the password's length";
    EXPECT_FALSE(longPwd.contains(entry.strPassword));
    EXPECT_EQ(QStringLiteral("\nAddSchema: True\nSchemaCheckPerformed: False\nSQLAuth: True\nRegIndex: 3\n"
                             "LoginName: sa\nMRUDb: Shop\nName: SRV1\nPassword: ********\nVersion: 9.00.3042"),
              QString(longPwd).replace("\r\n", "\n"));
}

TEST(modDebug, ShowsBothCurrentEntriesInOneBox) {
    coretest::ResetCoreGlobals();
    gudtCurServer[1].strName = QStringLiteral("TARGET");
    qbltest::ExpectMsgBox(QStringLiteral("Server 1\n") + kEmptyEntry + QStringLiteral("\n\nServer 2\n") +
                              QString(kEmptyEntry).replace("\nName: \n", "\nName: TARGET\n"),
                          vbOK, QStringLiteral("Quorbel"), vbOKOnly);
    ShowConnectionEntriesInfo();
}

TEST(modDebug, ShowsTheSchemaOfAnObjectIdWhenTheLookupSucceeds) {
    qbltest::EngineFixture fx(QStringLiteral("debugboxes"));
    ASSERT_TRUE(fx.load(QStringLiteral("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\nCREATE SCHEMA Sales\nGO\n"
                                       "CREATE TABLE Sales.Orders (id int)")));
    const QStringList ids =
        qbltest::FirstColumn(fx.query(QStringLiteral("Shop"), QStringLiteral("SELECT object_id('Sales.Orders')")));
    ASSERT_EQ(1, ids.size());
    tServer entry;
    entry.strName = fx.serverName();
    entry.strVersion = QStringLiteral("9.00.3042");
    entry.lngNumVersion = 9;
    const int id = ids.first().toInt();
    qbltest::ExpectMsgBox(
        QStringLiteral("Server ver: 9.00.3042, NumVersion = 9\n\nObject Name: Orders\n\nObject Id: ") +
            QString::number(id),
        vbOK);
    qbltest::ExpectMsgBox(QStringLiteral("lstrSchema: Sales"), vbOK);
    Debug_DebugGetObjSchemaById(entry, 50, QStringLiteral("Shop"), QStringLiteral("Orders"), id);

    // No object with that id: only the first box.
    qbltest::ExpectMsgBox(QStringLiteral("Server ver: 9.00.3042, NumVersion = 9\n\nObject Name: Gone\n\nObject Id: 0"),
                          vbOK);
    Debug_DebugGetObjSchemaById(entry, 50, QStringLiteral("Shop"), QStringLiteral("Gone"), 0);
}
