// Marking the differing lines of two panes and colouring them.

#include "controls/ScriptPane.h"
#include "platform/MsgBox.h"
#include "schemacompare/modMarkDifferences.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

tCompLines Lines(const QString &letters) {
    tCompLines l;
    for (const QString &s : letters.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        l.push_back(tCompLine{s, 0, 0, 0});
    return l;
}

QString Marks(const tCompLines &l) {
    QStringList m;
    for (const tCompLine &x : l)
        m << QString::number(x.lngMark);
    return m.join(QLatin1Char(' '));
}

QString Others(int n, const QString &prefix) {
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << prefix + QString::number(i);
    return l.join(QLatin1Char(' '));
}

QString Repeat(const QString &mark, int n) {
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << mark;
    return l.join(QLatin1Char(' '));
}

} // namespace

TEST(MarkDifferences, Cases) {
    struct Case {
        QString source, target, sourceMarks, targetMarks;
    };
    const Case cases[] = {
        {"A B C", "A X B C", "10 10 10", "10 30 10 10"},
        {"A X B", "A B", "10 40 10", "10 10"},
        {"A B C", "A Y C", "10 20 10", "10 20 10"},
        {"A B C", "A C B", "10 10 40", "10 30 10"},
        {"A B", "B A", "10 40", "30 10"},
        {"A", "A B C", "10", "10 30 30"},
        {"A Z", "A " + Others(20, "o") + " Z", "10 10", "10 " + Repeat("30", 20) + " 10"},
        {"A Z", "A " + Others(21, "o") + " Z", "10 20", "10 20 " + Repeat("30", 21)},
        {"", "A B C", "", "30 30 30"},
        {"A B C", "", "40 40 40", ""},
        {"A B C", "A B C D E", "10 10 10", "10 10 10 30 30"},
        // A gap longer than the look-ahead puts the walk out of step for the rest.
        {Others(5, "a") + " " + Others(10, "b"), Others(5, "a") + " " + Others(25, "new") + " " + Others(10, "b"),
         Repeat("10", 5) + " " + Repeat("20", 10), Repeat("10", 5) + " " + Repeat("20", 10) + " " + Repeat("30", 25)},
    };
    for (const Case &c : cases) {
        tCompLines a = Lines(c.source);
        tCompLines b = Lines(c.target);
        ComputeLineMarks(a, b);
        EXPECT_EQ(Marks(a), c.sourceMarks) << c.source.toStdString() << " / " << c.target.toStdString();
        EXPECT_EQ(Marks(b), c.targetMarks) << c.source.toStdString() << " / " << c.target.toStdString();
    }
}

TEST(MarkDifferences, Helpers) {
    EXPECT_EQ(GetDiffMarkColour(0), 0x00FFFFu);
    EXPECT_EQ(GetDiffMarkColour(10), 0xFFFFFFu);
    EXPECT_EQ(GetDiffMarkColour(20), 0xC0FFC0u);
    EXPECT_EQ(GetDiffMarkColour(30), 0xD9C37Au);
    EXPECT_EQ(GetDiffMarkColour(40), 0xC0C0FFu);
    EXPECT_EQ(GetDiffMarkColour(15), 0u);
    EXPECT_EQ(GetDiffMarkColour(-10), 0u);
    EXPECT_EQ(GetDiffMarkColour(50), 0u);

    tCompLines l = Lines("a b c d");
    MarkLineRange(l, 3, 2, 30);
    EXPECT_EQ(Marks(l), "0 0 0 0");
    l[1].lngMark = 10;
    MarkTrailingLines(l, 4, 40);
    EXPECT_EQ(Marks(l), "0 10 40 40");
    int found = -5;
    EXPECT_TRUE(FindLineAhead(Lines("c"), l, 1, 4, 1, 1, found));
    EXPECT_EQ(found, 2);
    EXPECT_FALSE(FindLineAhead(Lines("z"), l, 1, 4, 1, 1, found));
    EXPECT_EQ(found, 2); // untouched when not found
    EXPECT_EQ(LineAheadAt(Lines("c"), l, 1, 4, 1, 1), 2);
    EXPECT_EQ(LineAheadAt(Lines("c"), l, 1, 4, 1, 4), -1); // only ahead of jb
    EXPECT_EQ(LineAheadAt(Lines("z"), l, 1, 4, 1, 1), -1);
}

TEST(MarkDifferences, ColoursBothPanesLineByLine) {
    ScriptPane src;
    ScriptPane tgt;
    src.setText("A\r\nB\r\nC");
    tgt.setText("A\r\nX\r\nB\r\nC\r\n");
    tCompLines l1, l2;
    int error = -1;
    Mark_Differences(src, tgt, l1, l2, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Marks(l1), "10 10 10");
    EXPECT_EQ(Marks(l2), "10 30 10 10 30"); // the empty last line is only in the target
    EXPECT_EQ(src.backColourAt(0), 0xFFFFFF);
    EXPECT_EQ(src.backColourAt(1), -1); // line breaks keep no colour
    EXPECT_EQ(tgt.backColourAt(2), 0xD9C37A);
    EXPECT_EQ(tgt.backColourAt(4), 0xFFFFFF);
    // Position reads back per line.
    EXPECT_EQ(l2[1].lngStartPos, 2);
    EXPECT_EQ(l2[1].lngEndPos, 3);
}

TEST(MarkDifferences, ChangedLinesAreGreenAndEqualPanesAreLeftAlone) {
    ScriptPane src;
    ScriptPane tgt;
    src.setText("SELECT 1\nFROM a");
    tgt.setText("SELECT 2\nFROM a");
    tCompLines l1, l2;
    int error = 0;
    Mark_Differences(src, tgt, l1, l2, error);
    EXPECT_EQ(src.backColourAt(3), 0xC0FFC0);
    EXPECT_EQ(tgt.backColourAt(7), 0xC0FFC0);
    EXPECT_EQ(tgt.backColourAt(9), 0xFFFFFF);

    ScriptPane same1, same2;
    same1.setText("x\ny");
    same2.setText("x\ny");
    tCompLines e1, e2;
    Mark_Differences(same1, same2, e1, e2, error);
    EXPECT_TRUE(e1.isEmpty());
    EXPECT_EQ(same1.backColourAt(0), -1);
    EXPECT_EQ(same2.backColourAt(0), -1);
}

TEST(MarkDifferences, ResultHoldsTheMarksOfBothSides) {
    ScriptPane src;
    ScriptPane tgt;
    src.setText("A\nB\nD");
    tgt.setText("A\nC\nD");
    const tMarkedLines marked = MarkDifferences(src, tgt);
    EXPECT_EQ(marked.error, 0);
    EXPECT_EQ(Marks(marked.source), "10 20 10");
    EXPECT_EQ(Marks(marked.target), "10 20 10");
    ScriptPane same;
    same.setText("A\nB\nD");
    const tMarkedLines none = MarkDifferences(src, same);
    EXPECT_TRUE(none.source.isEmpty());
    EXPECT_TRUE(none.target.isEmpty());
}

TEST(MarkDifferences, EmptySourcePaneColoursOnlyTheTarget) {
    ScriptPane src;
    ScriptPane tgt;
    tgt.setText("a\nb\nc");
    tCompLines l1, l2;
    int error = 0;
    Mark_Differences(src, tgt, l1, l2, error);
    EXPECT_EQ(Marks(l2), "30 30 30");
    for (int pos : {0, 2, 4})
        EXPECT_EQ(tgt.backColourAt(pos), 0xD9C37A);
    EXPECT_EQ(src.text(), QString());
}
