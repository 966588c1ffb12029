#pragma once
// The main window opened as the program opens it, for the tests of the window and its commands.
//
//   qbltest::StoreServer(fx.serverName());                 // support/DemoServer.h
//   std::unique_ptr<frmMain> window = qbltest::OpenMainWindow();
//   ASSERT_TRUE(qbltest::PickRow(window->Panel(1).pvlDb, "ShopNext"));

#include "mainwindow/frmMain.h"

#include <QString>

#include <memory>

class PvListBox;

namespace qbltest {

// Whether OpenMainWindow presses Connect after the first activation.
enum class WindowStart { Activated, Connected };

// A new main window after its first activation (the tip of the day and a saved run as the
// settings ask), with both panels loaded from the stored servers when `start` is Connected.
std::unique_ptr<frmMain> OpenMainWindow(WindowStart start = WindowStart::Connected);

// Selects the first row whose first column is `name`; false when there is none.
bool PickRow(PvListBox *list, const QString &name);

} // namespace qbltest
