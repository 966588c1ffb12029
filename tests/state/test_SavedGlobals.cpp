// The tests' globals fixture gives every global of state/Globals.h its value back.

#include "state/Globals.h"
#include "support/SavedGlobals.h"

#include <gtest/gtest.h>

TEST(SavedGlobals, EveryKindOfGlobalComesBack) {
    tServer entry;
    entry.strName = QStringLiteral("before");
    gudtCurServer[1] = entry;
    gudtServers = {tServer(), entry};
    gblnShowOwners = false;
    glngCursorLocation = 2;
    gblnStop = false;
    gstrIgnoredColsDataAnalysisIni = QStringLiteral("a.ini");
    {
        qbltest::SavedGlobals saved;
        gudtCurServer[1].strName = QStringLiteral("changed");
        gudtServers.clear();
        gblnShowOwners = true;
        glngCursorLocation = 3;
        gblnStop = true;
        gstrIgnoredColsDataAnalysisIni = QStringLiteral("b.ini");
    }
    EXPECT_EQ(gudtCurServer[1].strName, QStringLiteral("before"));
    ASSERT_EQ(gudtServers.size(), 2);
    EXPECT_EQ(gudtServers[1].strName, QStringLiteral("before"));
    EXPECT_FALSE(gblnShowOwners);
    EXPECT_EQ(glngCursorLocation, 2);
    EXPECT_FALSE(gblnStop);
    EXPECT_EQ(gstrIgnoredColsDataAnalysisIni, QStringLiteral("a.ini"));
}
