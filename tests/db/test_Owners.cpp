// Owners: of one object, of a database, the owner combo, the owner filter and the control layout.

#include "CatalogFixture.h"
#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/Owners.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "support/Harness.h"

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

class Owners : public CatalogTest {
protected:
    void SetUp() override {
        CatalogTest::SetUp();
        if (GetParam() == Mode::Sql2005Rtm)
            srv.lngNumVersion = 8; // as after its first schema probe
        FillObjectTypeCombo(&types);
        dbs.AddColumn();
        dbs.AddItem(db);
        dbs.SetSelectedIndex(0);
    }
    QStringList names() const {
        QStringList l;
        for (int i = 0; i < objects.Count(); ++i)
            l << objects.CellText(i, 0);
        return l;
    }
    QComboBox types;
    QComboBox owners;
    PvListBox dbs;
    PvListBox objects;
    ScriptPane pane;
};

} // namespace

TEST_P(Owners, OwnerOfOneObject) {
    struct Case {
        const char *name;
        int type;
        const char *owner;
    };
    const Case cases[] = {{"GetOrders", otProcedure, "dbo"},
                          {"abInline", otFunction, "dbo"},
                          {"abTable", otFunction, "dbo"},
                          {"abScalar", otFunction, "dbo"},
                          {"vOrders", otView, "dbo"},
                          {"trCustomers", otTrigger, "dbo"},
                          {"Odd]Name's ü x", otTable, "dbo"},
                          {"FK_Orders_Customers", otRelationship, "dbo"},
                          {"Orders", otProcedure, ""},
                          {"PK_Orders", otConstraint, ""},
                          {"Nope", otTable, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(GetOwner(srv, db, QString::fromUtf8(c.name), c.type), QString::fromUtf8(c.owner)) << c.name;
    if (v9()) {
        EXPECT_EQ(GetOwner(srv, db, QStringLiteral("Regions"), otTable), QStringLiteral("Sales"));
    }
}

TEST_P(Owners, AllOwnersAndTheCombo) {
    QString list;
    const int n = GetAllOwners(srv, db, otTable, list);
    QStringList got = list.split(u',');
    ASSERT_EQ(got.takeLast(), QString()); // every owner is followed by ","
    got.sort();
    // Version 9 owners are the schemas of the objects, user-defined ones included.
    const QStringList expected = v9() ? QStringList{"Sales", "dbo", "sys"} : QStringList{"dbo"};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(n, expected.size());

    LoadOwners(srv, db, &types, &owners);
    QStringList items = Items(owners);
    EXPECT_EQ(items.takeFirst(), QStringLiteral("All Owners"));
    items.sort();
    EXPECT_EQ(items, expected);
    EXPECT_EQ(owners.currentIndex(), 0);
    EXPECT_EQ(owners.property("Tag").toString(), QString());
}

TEST_P(Owners, FailedOwnerQueryLeavesAllOwnersOnly) {
    const QString sql = v9() ? QStringLiteral("SELECT DISTINCT SCHEMA_NAME(so.uid) AS Owner FROM sysobjects so ")
                             : QStringLiteral("SELECT DISTINCT su.name AS Owner "
                                              "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
    qbltest::ExpectMsgBox(ExpectedGatewayFailure(srv, QStringLiteral("NoSuchDb"), sql), vbOK, QString(), vbExclamation);
    LoadOwners(srv, QStringLiteral("NoSuchDb"), &types, &owners);
    EXPECT_EQ(Items(owners), QStringList{"All Owners"});
}

TEST_P(Owners, ShowOwnersOffLeavesTheComboAlone) {
    gblnShowOwners = false;
    owners.addItem(QStringLiteral("kept"));
    LoadOwners(srv, db, &types, &owners);
    EXPECT_EQ(Items(owners), QStringList{"kept"});
}

TEST_P(Owners, FillOwnersCombo) {
    FillOwnersCombo(&owners, QStringLiteral("dbo,guest,"), 2);
    EXPECT_EQ(Items(owners), (QStringList{"All Owners", "dbo", "guest"}));
    FillOwnersCombo(&owners, QString(), 0);
    EXPECT_EQ(Items(owners), QStringList{"All Owners"});
}

TEST_P(Owners, FilterByOwner) {
    FilterObjectListByOwner(&types, srv, &dbs, &objects, &pane, &owners, QStringLiteral("All Owners"));
    const QStringList all = names();
    EXPECT_EQ(all.size(), v9() ? 10 : 8);
    EXPECT_TRUE(pane.text().startsWith(QStringLiteral("[CustomerID] [nchar] (5) NOT NULL")));

    FilterObjectListByOwner(&types, srv, &dbs, &objects, &pane, &owners, QStringLiteral("dbo"));
    QStringList dboNames = all;
    if (v9()) {
        dboNames.removeAll(QStringLiteral("Sales.Orders"));
        dboNames.removeAll(QStringLiteral("Regions"));
    }
    EXPECT_EQ(names(), dboNames); // a repeated name shown qualified stays with its owner
    EXPECT_EQ(objects.Tag(), QString());

    if (v9()) {
        FilterObjectListByOwner(&types, srv, &dbs, &objects, &pane, &owners, QStringLiteral("Sales"));
        EXPECT_EQ(names(), (QStringList{"Sales.Orders", "Regions"}));
        EXPECT_TRUE(pane.text().startsWith(QStringLiteral("[OrderID] [int] IDENTITY(10,2) NOT NULL")));
    }

    FilterObjectListByOwner(&types, srv, &dbs, &objects, &pane, &owners, QStringLiteral("nobody"));
    EXPECT_EQ(objects.Count(), 0);
    EXPECT_EQ(pane.text(), QStringLiteral("<<Nothing to show>>"));
}

TEST_P(Owners, FilterConstraintsByTheirTablesOwner) {
    gblnAnalyzeConstraints = true;
    FillObjectTypeCombo(&types);
    types.setCurrentIndex(types.findData(int(otConstraint)));
    FilterObjectListByOwner(&types, srv, &dbs, &objects, &pane, &owners, QStringLiteral("dbo"));
    EXPECT_EQ(names(), (QStringList{"PK_Customers", "PK_Lines", "PK_Odd]'s", "PK_Orders"}));
}

INSTANTIATE_TEST_SUITE_P(Versions, Owners, ::testing::Values(Mode::Sql2000, Mode::Sql2005Rtm, Mode::Sql2005Sp2),
                         ModeName);

TEST(OwnerControls, PlacesFollowTheOption) {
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
