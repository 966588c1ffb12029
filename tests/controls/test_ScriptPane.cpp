// The script pane: line model, selection, colours per character range, page settings.

#include "controls/ScriptPane.h"

#include <QElapsedTimer>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ScriptPane, LineBreaksOfEveryFormBecomeOneCharacter) {
    ScriptPane p;
    p.setText(QStringLiteral("ab\r\ncd\ref\ngh"));
    EXPECT_EQ(p.text(), QStringLiteral("ab\ncd\nef\ngh"));
    EXPECT_EQ(p.textLength(), 11);
    EXPECT_EQ(p.lineCount(), 4);
    EXPECT_EQ(p.lineStart(0), 0);
    EXPECT_EQ(p.lineStart(1), 3);
    EXPECT_EQ(p.lineStart(3), 9);
    EXPECT_EQ(p.lineStart(4), -1);
    EXPECT_EQ(p.lineStart(-1), -1);
    EXPECT_EQ(p.lineStarts(), (QVector<int>{0, 3, 6, 9}));
}

TEST(ScriptPane, EmptyPaneAndTrailingBreak) {
    ScriptPane p;
    EXPECT_EQ(p.text(), QString());
    EXPECT_EQ(p.lineCount(), 1);
    EXPECT_EQ(p.textLength(), 0);
    p.setText(QStringLiteral("x\r\n"));
    EXPECT_EQ(p.lineCount(), 2);
    EXPECT_EQ(p.lineStart(1), 2);
    EXPECT_EQ(p.text(), QStringLiteral("x\n"));
}

TEST(ScriptPane, KeepsNonBreakingSpaceAndTabs) {
    ScriptPane p;
    const QString t = QStringLiteral("a") + QChar(0x00A0) + QStringLiteral("b\tc");
    p.setText(t);
    EXPECT_EQ(p.text(), t);
}

TEST(ScriptPane, SelectionAcrossLinesReadsWithLineFeeds) {
    ScriptPane p;
    p.setText(QStringLiteral("abc\r\ndef"));
    p.setSelStart(1);
    p.setSelLength(4);
    EXPECT_EQ(p.selStart(), 1);
    EXPECT_EQ(p.selLength(), 4);
    EXPECT_EQ(p.selectedText(), QStringLiteral("bc\nd"));
    p.setSelLength(0);
    EXPECT_EQ(p.selectedText(), QString());
    p.setSelStart(100); // clipped to the end
    EXPECT_EQ(p.selStart(), 7);
}

TEST(ScriptPane, ColoursCharacterRangesAndNewTextDropsThem) {
    ScriptPane p;
    p.setText(QStringLiteral("ab\ncd"));
    p.colourRange(0, 2, 0xC0FFC0);
    p.colourRange(3, 5, 0xD9C37A);
    EXPECT_EQ(p.backColourAt(0), 0xC0FFC0);
    EXPECT_EQ(p.backColourAt(1), 0xC0FFC0);
    EXPECT_EQ(p.backColourAt(2), -1); // the line break stays uncoloured
    EXPECT_EQ(p.backColourAt(3), 0xD9C37A);
    EXPECT_EQ(p.backColourAt(4), 0xD9C37A);
    // Red and blue are not swapped: 0x00BBGGRR.
    const QColor c = ScriptPane::colourFromBgr(0xD9C37A);
    EXPECT_EQ(c.red(), 0x7A);
    EXPECT_EQ(c.green(), 0xC3);
    EXPECT_EQ(c.blue(), 0xD9);
    // Clearing the colours keeps the text.
    p.clearColours();
    EXPECT_EQ(p.text(), QStringLiteral("ab\ncd"));
    for (int pos = 0; pos < 5; ++pos)
        EXPECT_EQ(p.backColourAt(pos), -1) << pos;
    p.colourRange(0, 5, 0xC0FFC0);
    int replaced = 0;
    QObject::connect(&p, &ScriptPane::textReplaced, [&] { ++replaced; });
    p.setText(QStringLiteral("ab\ncd"));
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(p.backColourAt(0), -1);
    EXPECT_EQ(p.backColourAt(3), -1);
}

TEST(ScriptPane, SelectionColourAndClippedRanges) {
    ScriptPane p;
    p.setText(QStringLiteral("hello"));
    p.setSelStart(1);
    p.setSelLength(2);
    p.setSelBackColour(0x0000FF);
    EXPECT_EQ(p.backColourAt(0), -1);
    EXPECT_EQ(p.backColourAt(1), 0x0000FF);
    EXPECT_EQ(p.backColourAt(2), 0x0000FF);
    EXPECT_EQ(p.backColourAt(3), -1);
    p.colourRange(3, 1000, 0x00FF00); // clipped
    p.colourRange(2, 1, 0xFFFFFF);    // reversed: nothing
    EXPECT_EQ(p.backColourAt(4), 0x00FF00);
    EXPECT_EQ(p.backColourAt(2), 0x0000FF);
    EXPECT_EQ(p.selStart(), 1); // colouring leaves the selection alone
    EXPECT_EQ(p.selLength(), 2);
}

TEST(ScriptPane, EditModeAndSettings) {
    ScriptPane p;
    p.setEditMode(1);
    EXPECT_TRUE(p.isReadOnly());
    EXPECT_TRUE(p.textInteractionFlags() & Qt::TextSelectableByKeyboard);
    p.setEditMode(0);
    EXPECT_FALSE(p.isReadOnly());
    p.setFontSize(8.25);
    EXPECT_DOUBLE_EQ(p.fontSize(), 8.25);
    p.setPageWidth(20000);
    p.setPageHeight(15840);
    EXPECT_EQ(p.pageWidth(), 20000);
    EXPECT_EQ(p.pageHeight(), 15840);
    EXPECT_EQ(p.lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST(ScriptPane, PageCountGrowsWithText) {
    QTemporaryDir dir;
    QPdfWriter pdf(dir.filePath(QStringLiteral("x.pdf")));
    ScriptPane p;
    p.setText(QStringLiteral("one line"));
    EXPECT_EQ(p.pageCount(&pdf), 1);
    QString many;
    for (int i = 0; i < 400; ++i)
        many += QStringLiteral("line %1\n").arg(i);
    p.setText(many);
    EXPECT_GT(p.pageCount(&pdf), 2);
}

TEST(ScriptPane, ColouringManyLinesIsCorrectEverywhere) {
    ScriptPane p;
    QString t;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        t += QStringLiteral("    SELECT col%1, other FROM t%1 WHERE x = %1\n").arg(i);
    p.setText(t);
    const QVector<int> starts = p.lineStarts();
    ASSERT_EQ(starts.size(), n + 1);
    QVector<PaneColourRange> ranges;
    for (int i = 0; i < n; ++i)
        ranges.push_back({starts[i], starts[i + 1] - 1, i % 3 == 0 ? 0xC0FFC0u : 0xFFFFFFu});
    QElapsedTimer tm;
    tm.start();
    p.colourRanges(ranges);
    const qint64 ms = tm.elapsed();
    RecordProperty("colour_ms", int(ms));
    for (int i : {0, 1, 2, 3, 9999, 19998, 19999}) {
        EXPECT_EQ(p.backColourAt(starts[i]), i % 3 == 0 ? 0xC0FFC0 : 0xFFFFFF) << i;
        EXPECT_EQ(p.backColourAt(starts[i + 1] - 1), -1) << i;
    }
}
