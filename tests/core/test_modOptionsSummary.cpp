// The options summary of the debug-mode hint line.

#include "CoreTestUtil.h"
#include "core/OptionSettings.h"
#include "core/modOptionsSummary.h"
#include "state/Globals.h"
#include "support/SavedGlobals.h"
#include "util/modRegistry.h"

#include <gtest/gtest.h>

namespace {

class OptionsSummary : public qbltest::GlobalsTest {
protected:
    void SetUp() override { coretest::ResetCoreGlobals(); }
    void TearDown() override { coretest::ResetCoreGlobals(); }
};

} // namespace

TEST_F(OptionsSummary, EmptyStoreShowsServerSideCursors) {
    gblnIgnoreSysObjects = true;
    gblnIgnoreColSeq = false;
    EXPECT_EQ(GetOptionsSummary(),
              QStringLiteral(
                  "OPTIONS  Cursor location: Server-side   Ignore System Objects: ON   Ignore Columns Order: OFF"));
}

TEST_F(OptionsSummary, CursorLocationIsReadFromTheStoreNotTheGlobal) {
    // The global says server side; the stored option, saved since, says client side.
    glngCursorLocation = 2;
    gblnIgnoreSysObjects = false;
    gblnIgnoreColSeq = true;
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("CursorConnectionUseServer"), 0);
    EXPECT_EQ(GetOptionsSummary(),
              QStringLiteral(
                  "OPTIONS  Cursor location: Client-side   Ignore System Objects: OFF   Ignore Columns Order: ON"));
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("CursorConnectionUseServer"), 1);
    EXPECT_TRUE(GetOptionsSummary().startsWith(QStringLiteral("OPTIONS  Cursor location: Server-side   ")));
}
