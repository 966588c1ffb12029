// The demo databases: every object of every type lists and shows its script, and the namesakes of
// the two schemas are told apart.

#include "CatalogFixture.h"
#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/Owners.h"
#include "state/ErrorReport.h"
#include "support/Harness.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString DemoScript(const QString &name) {
    const QDir dir(QStringLiteral(QBL_SOURCE_DIR "/resources/demo"));
    QFile f(dir.filePath(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class Demo : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("demo"), qbl::engine::VersionMode::Sql2005Sp2);
        for (const char *script : {"Shop.sql", "ShopNext.sql"}) {
            const QString text = DemoScript(QString::fromUtf8(script));
            ASSERT_FALSE(text.isEmpty()) << script;
            ASSERT_TRUE(fx->load(text)) << script;
        }
        srv.strName = fx->serverName();
        srv.strVersion = QStringLiteral("9.00.3042.00");
        srv.lngNumVersion = 9;
        gblnNoErrMsg = false;
        gblnIgnoreIndexes = false;
        gblnIgnoreSysObjects = true;
        gblnSchemaSupport = true;
        gblnShowOwners = true;
        glngCursorLocation = 3;
    }
    QStringList names() const {
        QStringList l;
        for (int i = 0; i < list.Count(); ++i)
            l << list.CellText(i, 0);
        return l;
    }
    std::unique_ptr<qbltest::EngineFixture> fx;
    tServer srv;
    PvListBox list;
    ScriptPane pane;
};

} // namespace

TEST_F(Demo, EveryObjectListsAndShowsItsScript) {
    ErrorReportRecorder recorder;
    int objects = 0;
    for (const QString &db : {QStringLiteral("Shop"), QStringLiteral("ShopNext")}) {
        for (int type : {otTable, otProcedure, otFunction, otView, otTrigger, otRelationship, otConstraint}) {
            LoadObjects(srv, &list, &pane, type, db, true, QString());
            for (int row = 0; row < list.Count(); ++row) {
                SCOPED_TRACE((db + u' ' + GetObjectTypeName(type, true) + u' ' + list.CellText(row, 0)).toStdString());
                pane.setText(QStringLiteral("<<before>>"));
                list.SetSelectedIndex(row);
                UpdateProcedureTextBox(srv, &pane, &list, type, db, QString(), 0);
                EXPECT_NE(pane.text(), QStringLiteral("<<before>>"));
                EXPECT_NE(pane.text(), QStringLiteral("<<Nothing to show>>"));
                ++objects;
            }
        }
    }
    EXPECT_GT(objects, 30);
    EXPECT_TRUE(recorder.reports().isEmpty());
}

TEST_F(Demo, NamesakesOfTwoSchemas) {
    LoadObjects(srv, &list, &pane, otTable, QStringLiteral("Shop"), false, QString());
    EXPECT_EQ(names(),
              (QStringList{"Customers", "Order Details", "dbo.Orders", "Archive.Orders", "Products", "Shippers"}));
    list.SetSelectedIndex(names().indexOf(QStringLiteral("Archive.Orders")));
    UpdateProcedureTextBox(srv, &pane, &list, otTable, QStringLiteral("Shop"), QString(), 0);
    EXPECT_EQ(pane.text(),
              QStringLiteral("[OrderID] [int] NOT NULL\n[CustomerID] [nchar] (5) NULL\n[OrderDate] [datetime] NULL\n"
                             "[Freight] [decimal](10,2) NULL\n\n"
                             "CONSTRAINT [PK_Archive_Orders] PRIMARY KEY CLUSTERED ([OrderID])\n"));
    list.SetSelectedIndex(names().indexOf(QStringLiteral("Order Details")));
    UpdateProcedureTextBox(srv, &pane, &list, otTable, QStringLiteral("Shop"), QString(), 0);
    EXPECT_EQ(pane.text(),
              QStringLiteral("[OrderID] [int] NOT NULL\n[ProductID] [int] NOT NULL\n[Quantity] [smallint] NOT NULL\n"
                             "[UnitPrice] [money] NOT NULL\n\n"
                             "CONSTRAINT [PK_Order_Details] PRIMARY KEY CLUSTERED ([OrderID], [ProductID])\n"));

    QComboBox types;
    QComboBox owners;
    FillObjectTypeCombo(&types);
    LoadOwners(srv, QStringLiteral("Shop"), &types, &owners);
    QStringList items;
    for (int i = 1; i < owners.count(); ++i)
        items << owners.itemText(i);
    items.sort();
    EXPECT_EQ(owners.itemText(0), QStringLiteral("All Owners"));
    EXPECT_EQ(items, (QStringList{"Archive", "dbo", "sys"}));
}
