#pragma once
// The main window opened as the program opens it, for the tests of the window and its commands.
//
//   qbltest::StoreServer(fx.serverName());                 // support/DemoServer.h
//   std::unique_ptr<frmMain> window = qbltest::OpenMainWindow();
//   ASSERT_TRUE(qbltest::PickRow(window->Panel(1).pvlDb, "ShopNext"));
//
//   const std::unique_ptr<frmMain> window = qbltest::OpenOnDemoOrders(fx); // all of it in one call
//   ASSERT_TRUE(window);

#include "mainwindow/frmMain.h"
#include "support/EngineFixture.h"

#include <QString>

#include <memory>

class PvListBox;

namespace qbltest {

// Whether OpenMainWindow presses Connect after the first activation.
enum class WindowStart { Activated, Connected };

// A new main window after its first activation (the tip of the day and a saved run as the
// settings ask), with both panels loaded from the stored servers when `start` is Connected.
std::unique_ptr<frmMain> OpenMainWindow(WindowStart start = WindowStart::Connected);

// The settings the tests of the window's comparisons run under: no tip of the day and no options
// dialog before a data comparison; the table settings and ignored-columns files in the test's home;
// at most 5,000 rows in a differences table, no owners shown, no target picked by itself.
void PrepareComparisonSettings();

// The main window on the demo's Orders tables, as the tests of its comparisons and dialogs open
// it: the demo databases loaded into `fx` and `fx` stored as the server; PrepareComparisonSettings;
// then the window connected with Shop on the left, ShopNext on the right and dbo.Orders picked on
// both sides. Nothing (after a failed expectation) when a step fails.
std::unique_ptr<frmMain> OpenOnDemoOrders(EngineFixture &fx);

// The window shown and made the active window, with real message boxes for the rest of the test
// (UseRealMsgBoxes): each box's text is added to `texts` and the box is answered Yes, or OK where
// it has no Yes.
void ShowAndAnswerBoxesYes(frmMain &window, QStringList &texts);

// Selects the first row whose first column is `name` (and, with an id of 1 or more, whose third
// column, the object's id, is `id`); false when there is none.
bool PickRow(PvListBox *list, const QString &name, int id = 0);

} // namespace qbltest
