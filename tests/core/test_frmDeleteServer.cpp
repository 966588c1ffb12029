/*
 * Checks the window that removes one entry from the stored server list. Servers are seeded through
 * SaveServer, and the window lists them in stored order with nothing selected. Remove asks for
 * confirmation in a Yes/No box whose answer the harness supplies. A removal renumbers the
 * remaining registry entries and resets both panels' current server to the first one left, or to
 * an empty name when none is left.
 */
#include "core/ServerList.h"
#include "core/frmDeleteServer.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

void storeServers(const QStringList &names) {
    for (const QString &n : names) {
        tServer s;
        s.strName = n;
        // Each last database is the server name plus _db, so the renumbering test can check that
        // values move along with the name.
        s.strMRUDb = n + QStringLiteral("_db");
        SaveServer(s);
    }
}

// Name of the n-th stored server, or "<missing>" when that key holds none.
QString storedName(int n) {
    return QueryValueString(HKEY_CURRENT_USER, ServerKey(n), QStringLiteral("Name"), QStringLiteral("<missing>"));
}

// The confirmation text, built from the selected server's name.
QString confirmText(const QString &name) {
    return QStringLiteral("Are you sure that you want to remove\n\n") + name +
           QStringLiteral("\n\nfrom the list of servers?");
}

} // namespace

TEST(frmDeleteServer, ListsTheStoredServers) {
    storeServers({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    frmDeleteServer dlg;
    EXPECT_EQ("Remove Server", dlg.windowTitle());
    ASSERT_EQ(3, dlg.lstServers->count());
    EXPECT_EQ("b", dlg.lstServers->item(1)->text());
    EXPECT_TRUE(dlg.lstServers->selectedItems().isEmpty());
}

TEST(frmDeleteServer, RemoveWithNothingSelectedExplains) {
    storeServers({QStringLiteral("a")});
    frmDeleteServer dlg;
    qbltest::ExpectMsgBox(QStringLiteral("Please select the server to be removed from the list."), vbOK,
                          QStringLiteral("Quorbel"), vbInformation);
    dlg.cmdRemove->click();
    EXPECT_FALSE(dlg.removed());
    EXPECT_EQ(1, GetServersCount());
}

TEST(frmDeleteServer, NoKeepsTheServer) {
    storeServers({QStringLiteral("a"), QStringLiteral("b")});
    frmDeleteServer dlg;
    // Item 1 is the second stored server.
    dlg.lstServers->item(1)->setSelected(true);
    qbltest::ExpectMsgBox(confirmText(QStringLiteral("b")), vbNo, QStringLiteral("Confirm Removing Server"),
                          vbYesNo | vbQuestion);
    dlg.cmdRemove->click();
    EXPECT_FALSE(dlg.removed());
    EXPECT_EQ(2, GetServersCount());
    EXPECT_EQ("b", storedName(2));
}

TEST(frmDeleteServer, YesRemovesAndRenumbers) {
    storeServers({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    frmDeleteServer dlg;
    dlg.lstServers->item(1)->setSelected(true);
    // Removing the middle of three moves "three" from key 3 to key 2 together with its MRUDb,
    // leaves key 3 without a name, and makes "one" current in both panels.
    qbltest::ExpectMsgBox(confirmText(QStringLiteral("two")), vbYes, QStringLiteral("Confirm Removing Server"));
    dlg.cmdRemove->click();
    EXPECT_TRUE(dlg.removed());
    EXPECT_EQ(2, GetServersCount());
    EXPECT_EQ("one", storedName(1));
    EXPECT_EQ("three", storedName(2));
    EXPECT_EQ("three_db", QueryValueString(HKEY_CURRENT_USER, ServerKey(2), QStringLiteral("MRUDb"), QString()));
    EXPECT_EQ("<missing>", storedName(3));
    EXPECT_EQ("one", gudtCurServer[0].strName);
    EXPECT_EQ("one", gudtCurServer[1].strName);
}

TEST(frmDeleteServer, RemovingTheOnlyServerEmptiesTheList) {
    storeServers({QStringLiteral("only")});
    frmDeleteServer dlg;
    dlg.lstServers->item(0)->setSelected(true);
    qbltest::ExpectMsgBox(confirmText(QStringLiteral("only")), vbYes);
    dlg.cmdRemove->click();
    EXPECT_TRUE(dlg.removed());
    EXPECT_EQ(0, GetServersCount());
    // With no server left, both current servers have an empty name.
    EXPECT_EQ("", gudtCurServer[0].strName);
    EXPECT_EQ("", gudtCurServer[1].strName);
}
