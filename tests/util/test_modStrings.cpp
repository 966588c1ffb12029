#include "platform/MsgBox.h"
#include "support/Harness.h"
#include "util/modStrings.h"

#include <gtest/gtest.h>

namespace {

TEST(modStrings, CountDelimitedWordsAndOccurrences) {
    EXPECT_EQ(CountDelimitedWords("", ","), 1);
    EXPECT_EQ(CountDelimitedWords("a,,b", ","), 3);
    EXPECT_EQ(CountDelimitedWords("a,b,", ","), 3);
    EXPECT_EQ(CountDelimitedWords("a::b", "::"), 2);
    EXPECT_EQ(CountDelimitedWords("a,b", ""), 1); // no delimiter: one word
    EXPECT_EQ(CountOccurrences("aaa", "aa"), 2);
    EXPECT_EQ(CountOccurrences("---", "--"), 2);
    EXPECT_EQ(CountOccurrences("abc", "x"), 0);
    EXPECT_EQ(CountOccurrences("aA", "a"), 1); // binary comparison
}

TEST(modStrings, GetDelimitedWord) {
    const std::tuple<const char *, int, const char *> cases[] = {
        {",a", 1, ""},     {",a", 2, "a"}, {"a,b", 2, "b"}, {"a,,b", 2, ""},          {"a,,b", 3, "b"},
        {"abc", 1, "abc"}, {"a,b", 3, ""}, {"a,b", 0, ""},  {"srv.db.obj", 3, "obj"},
    };
    for (const auto &[text, n, expected] : cases) {
        const QString delim = QString(text).contains('.') ? "." : ",";
        EXPECT_EQ(GetDelimitedWord(text, n, delim), expected) << text << " #" << n;
    }
}

TEST(modStrings, StringToArrayIsOneBased) {
    QStringList arr{"old"};
    EXPECT_EQ(StringToArray("a,,b", arr, ","), 3);
    EXPECT_EQ(arr, (QStringList{"", "a", "", "b"}));
    EXPECT_EQ(StringToArray("", arr, ","), 1);
    EXPECT_EQ(arr, (QStringList{"", ""}));
}

TEST(modStrings, FirstAndLastWord) {
    QString rest = "junk";
    EXPECT_EQ(GetFirstWord("  9.00.1399  ", rest, "."), "9");
    EXPECT_EQ(rest, "00.1399");
    EXPECT_EQ(GetFirstWord("abc", rest, "."), "abc");
    EXPECT_EQ(rest, "");
    EXPECT_EQ(GetLastWord("dbo.Orders", rest, "."), "Orders");
    EXPECT_EQ(rest, "dbo.");
    EXPECT_EQ(GetLastWord(" a . b ", rest, "."), " b");
    EXPECT_EQ(rest, "a .");
    EXPECT_EQ(GetLastWord(" Orders ", rest, "."), "Orders");
    EXPECT_EQ(rest, "");
    EXPECT_EQ(GetLastWord("a::b", rest, "::"), "a::b"); // a longer delimiter never matches
    EXPECT_EQ(rest, "");
}

TEST(modStrings, ReplaceString) {
    EXPECT_EQ(ReplaceString("aXbx", "x", "yy"), "ayybyy");
    EXPECT_EQ(ReplaceString("aa", "a", "aa"), "aaaa"); // no loop
    EXPECT_EQ(ReplaceString("abc", "", "z"), "abc");
    EXPECT_EQ(ReplaceString("aXbx", "x", "-", true), "aXb-");
}

TEST(modStrings, TrimBlanksAndBreaks) {
    EXPECT_EQ(TrimBlanksAndBreaks(" "), " ");
    EXPECT_EQ(TrimBlanksAndBreaks(""), "");
    EXPECT_EQ(TrimBlanksAndBreaks("\r\n ab \t"), "ab");
    EXPECT_EQ(TrimBlanksAndBreaks("\n\n"), "");
    EXPECT_EQ(TrimBlanksAndBreaks(" a\r\nb "), "a\r\nb");
    EXPECT_EQ(TrimBlanks("\t a \t"), "\t a \t");
    EXPECT_EQ(TrimBlanks("  a  "), "a");
}

TEST(modStrings, QuickSortStringArray) {
    QStringList a{"b", "A", "a", "B"};
    QuickSortStringArray(a, 0, 3);
    EXPECT_EQ(a, (QStringList{"A", "B", "a", "b"}));
    QStringList part{"z", "d", "c", "b", "a"};
    QuickSortStringArray(part, 1, 3);
    EXPECT_EQ(part, (QStringList{"z", "b", "c", "d", "a"}));
    // many equal and reversed elements
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QString::number((3000 - i) % 17);
    QStringList expected = many;
    std::sort(expected.begin(), expected.end());
    QuickSortStringArray(many, 0, qint32(many.size()) - 1);
    EXPECT_EQ(many, expected);
}

TEST(modStrings, QuickSortOutsideTheArrayReportsAndLeavesItAlone) {
    qbltest::ExpectMsgBox("Error: 9. Subscript out of range", vbOK, "QuickSortStringArray", vbOKOnly);
    QStringList a{"b", "a"};
    QuickSortStringArray(a, 0, 5);
    EXPECT_EQ(a, (QStringList{"b", "a"}));
}

TEST(modStrings, SmallEditFunctions) {
    EXPECT_EQ(RemoveFirstChar("abc"), "bc");
    EXPECT_EQ(RemoveLastChars("abc", 2), "a");
    EXPECT_EQ(RemoveLastChars("abc", 3), "");
    EXPECT_EQ(AddBackslash("/tmp"), "/tmp/");
    EXPECT_EQ(AddBackslash("/tmp/"), "/tmp/");
    EXPECT_EQ(AddBackslash("C:\\x\\"), "C:\\x\\");
    EXPECT_EQ(AddCrLf("a\r\n"), "a\r\n");
    EXPECT_EQ(AddCrLf("a\n"), "a\n\r\n");
    EXPECT_EQ(AddCrLf(""), "\r\n");
}

TEST(modStrings, AddBracketsQuotesBareNames) {
    const std::pair<const char *, const char *> cases[] = {
        {"dbo", "[dbo]"},
        {"[dbo", "[dbo]"},
        {"[dbo]", "[dbo]"},
        {"", "[]"},
        {"a]b", "[a]]b]"},
        {"x]", "[x]]]"},
        {"x] ; DROP TABLE y; --", "[x]] ; DROP TABLE y; --]"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(AddBrackets(in), out) << in;
}

TEST(modStrings, DoubleQuotes) {
    EXPECT_EQ(DoubleQuotes("O'Brien"), "O''Brien");
    EXPECT_EQ(DoubleQuotes("'';"), "'''';");
    EXPECT_EQ(DoubleQuotes("   "), "");
    EXPECT_EQ(DoubleQuotes(" a "), " a ");
}

TEST(modStrings, NullToDefault) {
    EXPECT_EQ(NullToDefault(QVariant(), "d"), QVariant("d"));
    EXPECT_EQ(NullToDefault(QVariant(QMetaType(QMetaType::Int)), 7), QVariant(7));
    EXPECT_EQ(NullToDefault(QString(""), "d"), QVariant("d"));
    EXPECT_EQ(NullToDefault(0, "d"), QVariant(0));
    EXPECT_EQ(NullToDefault(" ", "d"), QVariant(" "));
}

} // namespace
