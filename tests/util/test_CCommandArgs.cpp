#include "platform/AppError.h"
#include "platform/MsgBox.h"
#include "support/Harness.h"
#include "util/CCommandArgs.h"

#include <gtest/gtest.h>

namespace {

CCommandArgs parsed(const QString &text, const QString &delim = "/") {
    CCommandArgs args;
    args.setDelim(delim);
    args.setTestString(text);
    args.Parse();
    return args;
}

TEST(CCommandArgs, KeysValuesAndLookups) {
    const CCommandArgs args = parsed("ignored /RunSavedComp 12 /x");
    ASSERT_EQ(args.Count(), 2);
    EXPECT_EQ(args.Key(1), "RunSavedComp");
    EXPECT_EQ(args.Value(1), "12");
    EXPECT_EQ(args.Key(2), "x");
    EXPECT_EQ(args.Value(2), "x"); // no value: the key itself
    EXPECT_EQ(args.Item("runsavedcomp"), "12");
    EXPECT_EQ(args.Item(2), "x");
    EXPECT_EQ(args.Item("2"), "x");
    EXPECT_EQ(args.Item(3), "");
    EXPECT_EQ(args.Item("y"), "");
    EXPECT_EQ(args.Item(1.5), "x");   // half to even: 2
    EXPECT_EQ(args.Item("2.5"), "x"); // 2
    EXPECT_EQ(args.Item(0.5), "");    // 0
}

TEST(CCommandArgs, ValuesKeepInnerBlanksAndDuplicatesAnswerFirst) {
    const CCommandArgs args = parsed("/Title   my server  /title second /");
    ASSERT_EQ(args.Count(), 3);
    EXPECT_EQ(args.Item("TITLE"), "my server");
    EXPECT_EQ(args.Key(3), "");
    EXPECT_EQ(args.Value(3), "");
}

TEST(CCommandArgs, SeparatorIsFoundIgnoringCaseAndMayBeLonger) {
    const CCommandArgs args = parsed("--a 1 --B 2", "--");
    ASSERT_EQ(args.Count(), 2);
    EXPECT_EQ(args.Item("b"), "2");
    const CCommandArgs x = parsed("Xa 1 xb 2", "x");
    EXPECT_EQ(x.Count(), 2);
}

TEST(CCommandArgs, NothingToParse) {
    EXPECT_EQ(parsed("abc").Count(), 0);
    CCommandArgs args = parsed("/a 1");
    args.setDelim("");
    args.setTestString("/b 2 /c 3");
    args.Parse(); // empty separator: the list stays
    EXPECT_EQ(args.Count(), 1);
    args.setDelim("/");
    args.setTestString("");
    args.Parse();
    EXPECT_EQ(args.Item("a"), "1");
}

TEST(CCommandArgs, OutOfRangeIndexIsAnError) {
    const CCommandArgs args = parsed("/a 1");
    EXPECT_THROW(args.Key(0), AppError);
    EXPECT_THROW(args.Value(2), AppError);
}

TEST(CCommandArgs, OverflowingIndexIsReportedByItem) {
    qbltest::ExpectMsgBox("Error: 6. Overflow", vbOK, "Item", vbOKOnly);
    EXPECT_EQ(parsed("/a 1").Item("99999999999"), "");
}

} // namespace
