// The panes' line model, set-up and clipboard.

#include "controls/ScriptPane.h"
#include "schemacompare/PaneLines.h"
#include "state/Globals.h"
#include "util/modRegistry.h"

#include "TestPrinters.h"
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

TEST(TxText, ConvertsPaneToLines) {
    ScriptPane p;
    p.setText("ab\r\ncd");
    tCompLines lines;
    int error = -7;
    ASSERT_EQ(TXText_ConvTextToArray(p, lines, error), 2);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(lines[0].strText, "ab");
    EXPECT_EQ(lines[0].lngStartPos, 0);
    EXPECT_EQ(lines[0].lngEndPos, 2);
    EXPECT_EQ(lines[1].strText, "cd");
    EXPECT_EQ(lines[1].lngStartPos, 3);
    EXPECT_EQ(lines[1].lngEndPos, 5);

    p.setText("x\n");
    ASSERT_EQ(TXText_ConvTextToArray(p, lines, error), 2);
    EXPECT_EQ(lines[1].strText, QString());
    EXPECT_EQ(lines[1].lngStartPos, 2);
    EXPECT_EQ(lines[1].lngEndPos, 2);

    p.setText(QString());
    EXPECT_EQ(TXText_ConvTextToArray(p, lines, error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(TxText, TextsCutAsThePaneCutsThem) {
    const QString t = QStringLiteral("a\r\nbb\rc\n\nd");
    ScriptPane p;
    p.setText(t);
    tCompLines fromPane, fromText;
    int error = 0;
    TXText_ConvTextToArray(p, fromPane, error);
    ASSERT_EQ(TextToCompLines(t, fromText), fromPane.size());
    for (int i = 0; i < fromPane.size(); ++i) {
        EXPECT_EQ(fromText[i].strText, fromPane[i].strText);
        EXPECT_EQ(fromText[i].lngStartPos, fromPane[i].lngStartPos);
        EXPECT_EQ(fromText[i].lngEndPos, fromPane[i].lngEndPos);
    }
    EXPECT_EQ(TextToCompLines(QString(), fromText), 0);
}

TEST(TxText, ArrayToText) {
    tCompLines l{{"a", 0, 0, 1}, {"b", 0, 2, 3}};
    int error = -1;
    EXPECT_EQ(TXText_ConvArrayToText(l, 2, error), "a\r\nb\r\n");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(TXText_ConvArrayToText(l, 0, error), QString());
    EXPECT_EQ(TXText_ConvArrayToText(l, 1, error), "a\r\n");
}

TEST(TxText, InitialisePageSizeFromRegistry) {
    const QString key = QStringLiteral("Software\\QBL\\TXText");
    struct Case {
        qint32 width, height; // -1: not stored
        int expectWidth, expectHeight;
    };
    const Case cases[] = {{-1, -1, 20000, 15840}, {15000, 10000, 20000, 15840}, {25000, 16000, 25000, 16000}};
    for (const Case &c : cases) {
        DeleteRegistryKey(HKEY_CURRENT_USER, key);
        if (c.width >= 0)
            SetValueLong(HKEY_CURRENT_USER, key, QStringLiteral("PageWidth"), c.width);
        if (c.height >= 0)
            SetValueLong(HKEY_CURRENT_USER, key, QStringLiteral("PageHeight"), c.height);
        ScriptPane p;
        p.setText("old text");
        InitializeTXTextControl(p);
        EXPECT_EQ(p.text(), QString());
        int w = 0, h = 0;
        GetTxPageSize(p, w, h);
        EXPECT_EQ(w, c.expectWidth);
        EXPECT_EQ(h, c.expectHeight);
        EXPECT_DOUBLE_EQ(p.fontSize(), 8.25);
    }
}

TEST(TxText, EditableOnlyInDebugMode) {
    const bool saved = gblnDebugMode;
    ScriptPane p;
    gblnDebugMode = false;
    InitializeTXTextControl(p);
    EXPECT_TRUE(p.isReadOnly());
    gblnDebugMode = true;
    InitializeTXTextControl(p);
    EXPECT_FALSE(p.isReadOnly());
    gblnDebugMode = saved;
}

TEST(TxText, CopyToClipboard) {
    QClipboard *cb = QGuiApplication::clipboard();
    ScriptPane p;
    p.setText("one\ntwo");
    CopyTxTextToClipboard(p);
    EXPECT_EQ(cb->text(), "one\r\ntwo\r\n");
    p.setText(QString());
    CopyTxTextToClipboard(p);
    EXPECT_EQ(cb->text(), QString());
}

TEST(TxText, ColourRangeThroughTheSelection) {
    ScriptPane p;
    p.setText("abcdef");
    ColourTxRange(p, 0xC0C0FF, 2, 4);
    EXPECT_EQ(p.backColourAt(1), -1);
    EXPECT_EQ(p.backColourAt(2), 0xC0C0FF);
    EXPECT_EQ(p.backColourAt(3), 0xC0C0FF);
    EXPECT_EQ(p.backColourAt(4), -1);
    EXPECT_FALSE(p.hideSelection()); // restored after the colour was written
}
