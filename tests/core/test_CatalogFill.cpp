// Filling the object lists, the script pane and the owner and type combos from the catalog reads;
// the owner filter and the places of the owner controls.

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/CatalogFill.h"
#include "db/CatalogFixture.h"
#include "db/ObjectTypes.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "support/Harness.h"
#include "support/SavedGlobals.h"
#include "widgets/modCombo.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace cattest;

namespace {

QStringList Items(const QComboBox &c) {
    QStringList l;
    for (int i = 0; i < c.count(); ++i)
        l << c.itemText(i);
    return l;
}

class CatalogFill : public CatalogTest {
protected:
    void SetUp() override {
        CatalogTest::SetUp();
        FillObjectTypeCombo(&types);
        dbs.AddColumn();
        dbs.AddItem(db);
        dbs.SetSelectedIndex(0);
    }
    QStringList names() const {
        QStringList l;
        for (int i = 0; i < list.Count(); ++i)
            l << list.CellText(i, 0);
        return l;
    }
    PvListBox list;
    ScriptPane pane;
    QComboBox types;
    QComboBox owners;
    PvListBox dbs;
};

} // namespace

TEST_P(CatalogFill, ListColumnsAndCurrentRow) {
    LoadObjects(srv, &list, &pane, otTable, db, false, QString());
    if (v9())
        EXPECT_EQ(names(), (QStringList{"Customers", "Lines", "Log", "NcPk", "Odd]Name's ü x", "dbo.Orders",
                                        "Sales.Orders", "Plain", "Regions", "Ship"}));
    else
        EXPECT_EQ(names(),
                  (QStringList{"Customers", "Lines", "Log", "NcPk", "Odd]Name's ü x", "Orders", "Plain", "Ship"}));
    EXPECT_EQ(list.ColumnCount(), 3);
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(list.Tag(), QString());
    EXPECT_EQ(list.CellText(0, 2).toInt(), objectId(QStringLiteral("Customers")));
    EXPECT_EQ(list.CellText(1, 1), list.CellText(1, 1).toUpper());
    EXPECT_FALSE(list.CellText(1, 1).isEmpty());
    EXPECT_EQ(pane.text(), QString()); // show flag False
}

TEST_P(CatalogFill, ShowsTheFirstObjectsScript) {
    LoadObjects(srv, &list, &pane, otProcedure, db, true, QString());
    EXPECT_EQ(names().first(), QStringLiteral("abProc"));
    EXPECT_EQ(pane.text(), QStringLiteral("CREATE PROCEDURE [abProc]\nAS\nRETURN 0"));
    EXPECT_EQ(pane.textCursor().position(), 0);
    LoadObjects(srv, &list, &pane, otRelationship, db, true, QString());
    EXPECT_EQ(pane.text(), QStringLiteral("TABLE Orders\nCONSTRAINT [FK_Orders_Customers]\nFOREIGN KEY [CustomerID]\n"
                                          "REFERENCES [Customers] [CustomerID]"));
}

// A script left in the pane would be compared as if it belonged to an object of the empty list.
TEST_P(CatalogFill, EmptyResultEmptiesTheListAndThePane) {
    LoadObjects(srv, &list, &pane, otTable, db, false, QString());
    pane.setText(QStringLiteral("previous"));
    LoadObjects(srv, &list, &pane, otView, db, true, QStringLiteral("LIKE 'zz%'"));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(pane.text(), QString());
}

TEST_P(CatalogFill, UnknownTypeGivesBothMessagesAndAnEmptyList) {
    LoadObjects(srv, &list, &pane, otTable, db, false, QString());
    const QString bad =
        QStringLiteral("select name, refdate, id from sysobjects where  and xtype <> 'S'  order by name");
    qbltest::ExpectMsgBox(QStringLiteral("BuildObjSQLString, wrong object type passed"), vbOK);
    qbltest::ExpectMsgBox(ExpectedGatewayFailure(srv, db, bad), vbOK, QString(), vbExclamation);
    LoadObjects(srv, &list, &pane, otIndex, db, true, QString());
    EXPECT_EQ(list.Count(), 0);
}

TEST_P(CatalogFill, ScriptPaneByType) {
    LoadObjects(srv, &list, &pane, otTable, db, false, QString());
    const int row = names().indexOf(QStringLiteral("Log"));
    list.SetSelectedIndex(row);
    UpdateProcedureTextBox(srv, &pane, &list, otTable, db, QString(), 0);
    EXPECT_EQ(pane.text(), QStringLiteral("[LogID] [int] IDENTITY(100,5) NOT NULL\n[Msg] [varchar] (200) NULL\n\n"
                                          "CLUSTERED INDEX [CIX_Log] ([LogID])\n"));
    // A given id with no name: the current row's name, the table found by that id.
    list.SetSelectedIndex(names().indexOf(QStringLiteral("Plain")));
    UpdateProcedureTextBox(srv, &pane, &list, otTable, db, QString(), objectId(QStringLiteral("Log")));
    // The columns and their identity come from the id, whatever the row's name.
    EXPECT_TRUE(pane.text().startsWith(QStringLiteral("[LogID] [int] IDENTITY(100,5) NOT NULL\n[Msg]")));
    // Two selected rows, and an empty list: nothing to show.
    list.SetSelected(0, true);
    list.SetSelected(1, true);
    UpdateProcedureTextBox(srv, &pane, &list, otTable, db, QString(), 0);
    EXPECT_EQ(pane.text(), QStringLiteral("<<Nothing to show>>"));
    pane.setText(QStringLiteral("x"));
    PvListBox empty;
    UpdateProcedureTextBox(srv, &pane, &empty, otTable, db, QString(), 0);
    EXPECT_EQ(pane.text(), QStringLiteral("<<Nothing to show>>"));
    // Unknown type.
    qbltest::ExpectMsgBox(QStringLiteral("SHOULDN't HAPPEN"), vbOK);
    pane.setText(QStringLiteral("kept"));
    UpdateProcedureTextBox(srv, &pane, &list, otIndex, db, QStringLiteral("Log"), 5);
    EXPECT_EQ(pane.text(), QStringLiteral("kept"));
    EXPECT_EQ(list.Tag(), QString());
}

// A script that could not be read leaves no other script in the pane to be compared in its place:
// the pane is emptied and says why; the gateway's message was the only one.
TEST_P(CatalogFill, AFailedScriptReadEmptiesThePane) {
    list.AddColumn();
    list.AddColumn();
    list.AddColumn();
    list.AddItem(QStringLiteral("abProc"));
    list.SetSelectedIndex(0);
    pane.setText(QStringLiteral("kept"));
    const QString sql = QStringLiteral("SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id "
                                       "WHERE so.name = 'abProc' ORDER BY sc.colid");
    qbltest::ExpectMsgBox(ExpectedGatewayFailure(srv, QStringLiteral("NoSuchDb"), sql), vbOK, QString(), vbExclamation);
    ErrorReportRecorder recorder;
    list.SetTag(QStringLiteral("OFF"));
    UpdateProcedureTextBox(srv, &pane, &list, otProcedure, QStringLiteral("NoSuchDb"), QString(), 0);
    EXPECT_TRUE(recorder.reports().isEmpty());
    EXPECT_EQ(pane.text(), QString());
    EXPECT_FALSE(pane.unreadReason().isEmpty());
    EXPECT_EQ(list.Tag(), QString()); // the final steps ran
    pane.setText(QStringLiteral("read"));
    EXPECT_TRUE(pane.unreadReason().isEmpty());
}

TEST_P(CatalogFill, RepeatedNamesShowTheirOwnScripts) {
    if (!v9())
        GTEST_SKIP() << "repeated names are qualified from version 9 on";
    LoadObjects(srv, &list, &pane, otProcedure, db, false, QString());
    const int sales = names().indexOf(QStringLiteral("Sales.GetOrders"));
    ASSERT_GE(sales, 0);
    ASSERT_GE(names().indexOf(QStringLiteral("dbo.GetOrders")), 0);
    list.SetSelectedIndex(sales);
    UpdateProcedureTextBox(srv, &pane, &list, otProcedure, db, QString(), 0);
    EXPECT_EQ(pane.text(),
              QStringLiteral("CREATE PROCEDURE [Sales].[GetOrders]\nAS\nSELECT [OrderID] FROM [Sales].[Orders]"));
}

TEST_P(CatalogFill, OwnerCombo) {
    LoadOwners(srv, db, &types, &owners);
    QStringList items = Items(owners);
    EXPECT_EQ(items.takeFirst(), QStringLiteral("All Owners"));
    items.sort();
    EXPECT_EQ(items, (v9() ? QStringList{"Sales", "dbo", "sys"} : QStringList{"dbo"}));
    EXPECT_EQ(owners.currentIndex(), 0);
    EXPECT_EQ(owners.property("Tag").toString(), QString());
}

TEST_P(CatalogFill, FailedOwnerQueryLeavesAllOwnersOnly) {
    const QString sql = v9() ? QStringLiteral("SELECT DISTINCT SCHEMA_NAME(so.uid) AS Owner FROM sysobjects so ")
                             : QStringLiteral("SELECT DISTINCT su.name AS Owner "
                                              "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
    qbltest::ExpectMsgBox(ExpectedGatewayFailure(srv, QStringLiteral("NoSuchDb"), sql), vbOK, QString(), vbExclamation);
    LoadOwners(srv, QStringLiteral("NoSuchDb"), &types, &owners);
    EXPECT_EQ(Items(owners), QStringList{"All Owners"});
}

TEST_P(CatalogFill, ShowOwnersOffLeavesTheComboAlone) {
    gblnShowOwners = false;
    owners.addItem(QStringLiteral("kept"));
    LoadOwners(srv, db, &types, &owners);
    EXPECT_EQ(Items(owners), QStringList{"kept"});
}

TEST_P(CatalogFill, FillOwnersCombo) {
    FillOwnersCombo(&owners, QStringLiteral("dbo,guest,"), 2);
    EXPECT_EQ(Items(owners), (QStringList{"All Owners", "dbo", "guest"}));
    FillOwnersCombo(&owners, QString(), 0);
    EXPECT_EQ(Items(owners), QStringList{"All Owners"});
}

TEST_P(CatalogFill, FilterByOwner) {
    FilterObjectListByOwner(&types, srv, &dbs, &list, &pane, &owners, QStringLiteral("All Owners"));
    const QStringList all = names();
    EXPECT_EQ(all.size(), v9() ? 10 : 8);
    EXPECT_TRUE(pane.text().startsWith(QStringLiteral("[CustomerID] [nchar] (5) NOT NULL")));

    FilterObjectListByOwner(&types, srv, &dbs, &list, &pane, &owners, QStringLiteral("dbo"));
    QStringList dboNames = all;
    if (v9()) {
        dboNames.removeAll(QStringLiteral("Sales.Orders"));
        dboNames.removeAll(QStringLiteral("Regions"));
    }
    EXPECT_EQ(names(), dboNames); // a repeated name shown qualified stays with its owner
    EXPECT_EQ(list.Tag(), QString());

    if (v9()) {
        FilterObjectListByOwner(&types, srv, &dbs, &list, &pane, &owners, QStringLiteral("Sales"));
        EXPECT_EQ(names(), (QStringList{"Sales.Orders", "Regions"}));
        EXPECT_TRUE(pane.text().startsWith(QStringLiteral("[OrderID] [int] IDENTITY(10,2) NOT NULL")));
    }

    FilterObjectListByOwner(&types, srv, &dbs, &list, &pane, &owners, QStringLiteral("nobody"));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(pane.text(), QStringLiteral("<<Nothing to show>>"));
}

TEST_P(CatalogFill, FilterConstraintsByTheirTablesOwner) {
    gblnAnalyzeConstraints = true;
    FillObjectTypeCombo(&types);
    types.setCurrentIndex(types.findData(int(otConstraint)));
    FilterObjectListByOwner(&types, srv, &dbs, &list, &pane, &owners, QStringLiteral("dbo"));
    EXPECT_EQ(names(), (QStringList{"PK_Customers", "PK_Lines", "PK_Odd]'s", "PK_Orders"}));
}

INSTANTIATE_TEST_SUITE_P(Versions, CatalogFill, ::testing::Values(Mode::Sql2000, Mode::Sql2005Rtm, Mode::Sql2005Sp2),
                         ModeName);

TEST(OwnerControls, PlacesFollowTheOption) {
    qbltest::SavedGlobals saved;
    QWidget form;
    OwnerPanelControls panels[2];
    for (auto &p : panels) {
        p.cmbOwners = new QComboBox(&form);
        p.lblGen = new QLabel(QStringLiteral("Owner"), &form);
        p.cmdDbInfo = new QPushButton(&form);
        p.lblDbInfo = new QLabel(&form);
        p.cmbServer = new QComboBox(&form);
    }
    form.show();
    gblnShowOwners = true;
    ArrangeOwnerControls(panels[0], panels[1]);
    for (const auto &p : panels) {
        EXPECT_TRUE(p.cmbOwners->isVisible());
        EXPECT_TRUE(p.lblGen->isVisible());
        EXPECT_EQ(p.cmdDbInfo->y(), 1770 / 15);
        EXPECT_EQ(p.lblDbInfo->y(), 1890 / 15);
        EXPECT_EQ(p.cmbServer->width(), 2775 / 15);
    }
    gblnShowOwners = false;
    ArrangeOwnerControls(panels[0], panels[1]);
    for (const auto &p : panels) {
        EXPECT_FALSE(p.cmbOwners->isVisible());
        EXPECT_FALSE(p.lblGen->isVisible());
        EXPECT_EQ(p.cmdDbInfo->y(), 1590 / 15);
        EXPECT_EQ(p.lblDbInfo->y(), 1710 / 15);
        EXPECT_EQ(p.cmbServer->width(), 2295 / 15);
    }
}

namespace {

// A combo whose change handler counts the runs that did work, as the main window's does.
struct TypeCombo {
    QComboBox combo;
    std::atomic<bool> busy = false;
    int handled = 0;
    int raised = 0;
    TypeCombo() {
        QObject::connect(&combo, &QComboBox::currentIndexChanged, [this](int) {
            ++raised;
            if (ComboTag(&combo) == QStringLiteral("OFF") || busy)
                return;
            ++handled;
        });
    }
};

} // namespace

TEST(ObjectTypeCombo, FillInDisplayOrderWithoutRunningTheHandler) {
    qbltest::SavedGlobals saved;
    TypeCombo t;
    gblnAnalyzeConstraints = false;
    FillObjectTypeCombo(&t.combo);
    ASSERT_EQ(t.combo.count(), 6);
    const int codes[] = {50, 10, 20, 30, 40, 60};
    const char *texts[] = {"Tables", "Procedures", "Functions", "Views", "Triggers", "Relationships"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.combo.itemData(i).toInt(), codes[i]);
        EXPECT_EQ(t.combo.itemText(i), QString::fromUtf8(texts[i]));
    }
    EXPECT_EQ(t.combo.currentIndex(), 0);
    EXPECT_EQ(t.handled, 0);
    EXPECT_EQ(ComboTag(&t.combo), QString());

    gblnAnalyzeConstraints = true;
    FillObjectTypeCombo(&t.combo);
    ASSERT_EQ(t.combo.count(), 7);
    EXPECT_EQ(t.combo.itemText(6), QStringLiteral("Constraints"));
    EXPECT_EQ(t.combo.itemData(6).toInt(), 80);
    EXPECT_EQ(t.handled, 0);
}

TEST(ObjectTypeCombo, SelectObjectType) {
    TypeCombo t;
    FillObjectTypeCombo(&t.combo);
    const int raisedAfterFill = t.raised;

    // Already selected: nothing happens.
    t.busy = true;
    EXPECT_TRUE(SelectObjectType(&t.combo, 50, t.busy, true));
    EXPECT_EQ(t.raised, raisedAfterFill);
    EXPECT_TRUE(t.busy);

    // Let the handler run: busy cleared during the selection and put back.
    EXPECT_TRUE(SelectObjectType(&t.combo, 30, t.busy, true));
    EXPECT_EQ(t.combo.currentIndex(), 3);
    EXPECT_EQ(t.handled, 1);
    EXPECT_TRUE(t.busy);

    // Without letting it run, a busy caller's handler does nothing.
    EXPECT_TRUE(SelectObjectType(&t.combo, 10, t.busy, false));
    EXPECT_EQ(t.combo.currentIndex(), 1);
    EXPECT_EQ(t.handled, 1);
    EXPECT_EQ(t.raised, raisedAfterFill + 2);
}

TEST(ObjectTypeCombo, SelectOnAnEmptyComboIsReported) {
    QComboBox empty;
    std::atomic<bool> busy = false;
    ErrorReportRecorder recorder;
    EXPECT_FALSE(SelectObjectType(&empty, 10, busy, true));
    ASSERT_EQ(recorder.reports().size(), 1);
    EXPECT_EQ(recorder.reports().first().strModuleName, QStringLiteral("modObjectTypes"));
    EXPECT_EQ(recorder.reports().first().strProcName, QStringLiteral("SelectObjectType"));
}
