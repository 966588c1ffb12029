#include "CoreTestUtil.h"
#include "core/OptionSettings.h"
#include "state/Globals.h"
#include "support/SavedGlobals.h"
#include "util/modRegistry.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class Settings : public qbltest::GlobalsTest {
protected:
    void SetUp() override { coretest::ResetCoreGlobals(); }
    void TearDown() override { coretest::ResetCoreGlobals(); }
};

TEST_F(Settings, EmptyStoreLoadsEveryDefault) {
    LoadOptions();
    EXPECT_EQ(glngCommandTimeout, 30);
    EXPECT_EQ(glngMaxRowsInDiffTable, 5000);
    EXPECT_EQ(glngCacheSize, 5);
    EXPECT_EQ(glngCursorLocation, 2);
    EXPECT_TRUE(gblnIgnoreWhitespace);
    EXPECT_TRUE(gblnIgnoreComments);
    EXPECT_TRUE(gblnIgnoreColSeq);
    EXPECT_TRUE(gblnIgnoreSysObjects);
    EXPECT_FALSE(gblnCaseSensitive);
    EXPECT_FALSE(gblnIgnoreIndexes);
    EXPECT_FALSE(gblnShowOwners);
    EXPECT_FALSE(gblnAutoSelTargetObj);
    EXPECT_FALSE(gblnAnalyzeConstraints);
    EXPECT_TRUE(gblnFilterOfflineDbs);
    EXPECT_FALSE(gblnShowSecToolbar);
    EXPECT_FALSE(gblnServersLoaded);
    EXPECT_TRUE(gudtServers.isEmpty());
    EXPECT_FALSE(GetAutoConnect());
    EXPECT_TRUE(GetPreserveDbSel());
    EXPECT_TRUE(GetShowDataCompOpt());
    EXPECT_TRUE(GetPromptToSave());
    EXPECT_TRUE(GetShowTipOfDay());
}

struct FlagCase {
    const char *key;
    const char *value;
    bool defaultOn;
    std::function<bool()> reader;
};

// Every flag under its own key and value name: the default when missing, on only for 1.
TEST_F(Settings, FlagsReadTheirOwnValueAndAreOnOnlyForOne) {
    gblnDebugMode = true; // FilterOfflineDbs reads the store only in debug mode
    const std::vector<FlagCase> cases = {
        {"Software\\QBL\\Comparisons", "ShowDataCompOpt", true, GetShowDataCompOpt},
        {"Software\\QBL\\Comparisons", "PromptToSave", true, GetPromptToSave},
        {"Software\\QBL", "PreserveDbSel", true, GetPreserveDbSel},
        {"Software\\QBL\\Servers", "ShowOwners", false, GetShowOwners},
        {"Software\\QBL\\Servers", "FilterOfflineDbs", true, GetFilterOfflineDbs},
        {"Software\\QBL\\Comparisons", "CaseSensitive", false, GetCaseSensitive},
        {"Software\\QBL\\Comparisons", "IgnoreWhitespace", true, GetIgnoreWhitespace},
        {"Software\\QBL\\Comparisons", "IgnoreComments", true, GetIgnoreComments},
        {"Software\\QBL\\Comparisons", "IgnoreIndexes", false, GetIgnoreIndexes},
        {"Software\\QBL\\Comparisons", "IgnoreColSeq", true, GetIgnoreColSeq},
        {"Software\\QBL", "AutoSelTargetObj", false, GetAutoSelTargetObj},
        {"Software\\QBL", "AnalyzeConstraints", false, GetAnalyzeConstraints},
        {"Software\\QBL\\Comparisons", "IgnoreSysObjects", true, GetIgnoreSysObjects},
        {"Software\\QBL\\Servers", "AutoConnect", false, GetAutoConnect},
        {"Software\\QBL\\Servers", "CursorConnectionUseServer", true, GetCursorConnectionUseServer},
        {"Software\\QBL", "ShowTipOfDay", true, GetShowTipOfDay},
    };
    for (const FlagCase &c : cases) {
        SCOPED_TRACE(c.value);
        const QString key = QString::fromLatin1(c.key), name = QString::fromLatin1(c.value);
        EXPECT_EQ(c.reader(), c.defaultOn) << "missing";
        SetValueLong(HKEY_CURRENT_USER, key, name, 1);
        EXPECT_TRUE(c.reader()) << "stored 1";
        SetValueLong(HKEY_CURRENT_USER, key, name, 0);
        EXPECT_FALSE(c.reader()) << "stored 0";
        SetValueLong(HKEY_CURRENT_USER, key, name, 2);
        EXPECT_FALSE(c.reader()) << "stored 2 is off";
        SetValueString(HKEY_CURRENT_USER, key, name, QStringLiteral("1"));
        EXPECT_EQ(c.reader(), c.defaultOn) << "text value reads as the default";
    }
}

TEST_F(Settings, LoadOptionsFeedsTheGlobalsFromTheStore) {
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("Timeout"), 0);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("MaxRowsInDiffTable"), 12);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("CacheSize"), -7); // used as stored
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("CursorConnectionUseServer"), 0);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("CaseSensitive"), 1);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("IgnoreWhitespace"), 0);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("AnalyzeConstraints"), 1);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("ShowOwners"), 1);
    LoadOptions();
    EXPECT_EQ(glngCommandTimeout, 0);
    EXPECT_EQ(glngMaxRowsInDiffTable, 12);
    EXPECT_EQ(glngCacheSize, -7);
    EXPECT_EQ(glngCursorLocation, 3);
    EXPECT_TRUE(gblnCaseSensitive);
    EXPECT_FALSE(gblnIgnoreWhitespace);
    EXPECT_TRUE(gblnAnalyzeConstraints);
    EXPECT_TRUE(gblnShowOwners);
}

TEST_F(Settings, NumberStoredAsTextReadsAsDefault) {
    SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("Timeout"), QStringLiteral("45"));
    SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("CacheSize"), QStringLiteral("9"));
    LoadOptions();
    EXPECT_EQ(glngCommandTimeout, 30);
    EXPECT_EQ(glngCacheSize, 5);
}

TEST_F(Settings, FilterOfflineDbsOffTakesEffectOnlyInDebugMode) {
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("FilterOfflineDbs"), 0);
    gblnDebugMode = false;
    LoadOptions();
    EXPECT_TRUE(gblnFilterOfflineDbs);
    gblnDebugMode = true;
    LoadOptions();
    EXPECT_FALSE(gblnFilterOfflineDbs);
}

TEST_F(Settings, ReadersDoNotCache) {
    EXPECT_EQ(GetMaxRowsInDiffTable(), 5000);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("MaxRowsInDiffTable"), 250);
    EXPECT_EQ(GetMaxRowsInDiffTable(), 250);
}

TEST_F(Settings, WebAddressIsASettingWithoutABuiltInAddress) {
    EXPECT_EQ(GetWebAddress(), QString());
    SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("WebAddress"),
                   QStringLiteral(" https://support.example.org/qbl/ "));
    EXPECT_EQ(GetWebAddress(), QStringLiteral("https://support.example.org/qbl"));
    SetValueString(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("WebAddress"), QString());
    EXPECT_EQ(GetWebAddress(), QString());
}

} // namespace
