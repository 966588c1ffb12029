#include "platform/RegistryStore.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

const QString kKey = "Software\\QBL";

TEST(modRegistry, TextAndNumberValuesRoundTrip) {
    EXPECT_EQ(SetValueString(HKEY_CURRENT_USER, kKey, "VerNum", "1.3"), "Success");
    EXPECT_EQ(SetValueLong(HKEY_CURRENT_USER, kKey, "Timeout", 30), "Success");
    EXPECT_EQ(SetValueLong(HKEY_CURRENT_USER, kKey, "Negative", -5), "Success");
    EXPECT_EQ(SetValueString(HKEY_CURRENT_USER, kKey, "Empty", ""), "Success");
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kKey, "VerNum", "x"), "1.3");
    EXPECT_EQ(QueryValueLong(HKEY_CURRENT_USER, kKey, "Timeout", 0), 30);
    EXPECT_EQ(QueryValueLong(HKEY_CURRENT_USER, kKey, "Negative", 0), -5);
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kKey, "Empty", "default"), ""); // not the default
    EXPECT_EQ(QueryValueLong(HKEY_CURRENT_USER, "software\\qbl", "TIMEOUT", 0), 30);
}

TEST(modRegistry, EveryFailedReadGivesTheDefault) {
    SetValueString(HKEY_CURRENT_USER, kKey, "Text1", "1");
    SetValueLong(HKEY_CURRENT_USER, kKey, "Number", 7);
    RegWriteValue(kKey, "Expand", RegValue::Text("x", kRegExpandSz));
    RegWriteValue(kKey, "Wide", RegValue::Raw(kRegDword, QByteArray(8, '\1')));
    struct Case {
        const char *name;
        QString key, value;
    };
    for (const Case &c : {Case{"text as number", kKey, "Text1"}, Case{"missing value", kKey, "Nope"},
                          Case{"missing key", "Software\\None", "Number"}, Case{"expandable text", kKey, "Expand"},
                          Case{"8-byte number", kKey, "Wide"}})
        EXPECT_EQ(QueryValueLong(HKEY_CURRENT_USER, c.key, c.value, -99), -99) << c.name;
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kKey, "Number", "def"), "def");
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kKey, "Expand", "def"), "def");
    EXPECT_EQ(QueryValueString(HKEY_LOCAL_MACHINE, kKey, "Text1", "def"), "def");
    EXPECT_EQ(QueryValueLong(HKEY_LOCAL_MACHINE, kKey, "Number", 3), 3);
}

TEST(modRegistry, TextIsCutAtItsFirstNull) {
    SetValueString(HKEY_CURRENT_USER, kKey, "Nul", QString("ab") + QChar(0) + "cd");
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kKey, "Nul", "x"), "ab");
}

TEST(modRegistry, WritesCreateTheWholePathAndReplaceAnyType) {
    EXPECT_EQ(SetValueLong(HKEY_CURRENT_USER, "Software\\QBL\\Servers\\Server1", "SQLAuth", 1), "Success");
    EXPECT_TRUE(RegKeyExists("Software\\QBL\\Servers"));
    EXPECT_EQ(SetValueString(HKEY_CURRENT_USER, "Software\\QBL\\Servers\\Server1", "SQLAuth", "now text"), "Success");
    EXPECT_EQ(QueryValueLong(HKEY_CURRENT_USER, "Software\\QBL\\Servers\\Server1", "SQLAuth", -1), -1);
    CreateNewKey(HKEY_CURRENT_USER, "Software\\QBL\\TXText");
    EXPECT_TRUE(RegKeyExists("Software\\QBL\\TXText"));
    EXPECT_TRUE(RegValueNames("Software\\QBL\\TXText").isEmpty());
    EXPECT_EQ(SetValueLong(HKEY_LOCAL_MACHINE, kKey, "X", 1), "No! Failed to save Value");
}

TEST(modRegistry, DeleteKey) {
    SetValueLong(HKEY_CURRENT_USER, "Software\\QBL\\Servers\\Server2", "SQLAuth", 0);
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, "Software\\QBL\\Servers"), "No! Key to Delete Or Key Not Found");
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, "Software\\QBL\\Servers\\Server2"), "Success");
    EXPECT_EQ(QueryValueLong(HKEY_CURRENT_USER, "Software\\QBL\\Servers\\Server2", "SQLAuth", 5), 5);
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, "Software\\QBL\\Servers\\Server2"),
              "No! Key to Delete Or Key Not Found");
}

TEST(modRegistry, UnwritableStoreGivesTheFailureStatus) {
    QFile blocker(qbltest::TestHome() + "/.config/quorbel");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_EQ(SetValueString(HKEY_CURRENT_USER, kKey, "A", "x"), "No! Failed to save Value");
    EXPECT_EQ(SetValueLong(HKEY_CURRENT_USER, kKey, "B", 1), "No! Failed to save Value");
    EXPECT_EQ(QueryValueString(HKEY_CURRENT_USER, kKey, "A", "def"), "def");
}

} // namespace
