#include "controls/MStatusBar.h"
#include "platform/MsgBox.h"
#include "support/Harness.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <gtest/gtest.h>

TEST(MStatusBar, CreateWritesPartZeroAndSimpleText) {
    QMainWindow w;
    StatusBarHandle h = 0;
    CreateStatusBar(h, &w, QStringLiteral("   Connect to the server (F5)"));
    ASSERT_NE(0u, h);
    EXPECT_EQ(w.statusBar(), StatusBarFromHandle(h));
    EXPECT_EQ("   Connect to the server (F5)", GetStatusText(h, 0));
    EXPECT_EQ("", GetStatusText(h, 1));
    EXPECT_EQ("Is simple mode", GetStatusText(h, 255));
    EXPECT_EQ(0x50000103, GetStatusBarStyle());
    EXPECT_EQ(0, GetStatusTextType());
    EXPECT_EQ(100, StatusBarFromHandle(h)->part(1)->maximumWidth());
}

TEST(MStatusBar, CreationWithoutFormFails) {
    qbltest::ExpectMsgBox(QStringLiteral("Uh oh..."), vbOK, QStringLiteral("Quorbel"), vbOKOnly);
    StatusBarHandle h = 99;
    CreateStatusBar(h, nullptr, QStringLiteral("x"));
    EXPECT_EQ(0u, h);
    EXPECT_FALSE(SetStatusText(h, 0, 0, QStringLiteral("lost")));
    EXPECT_EQ("", GetStatusText(h, 0));
    DestroyStatusBar(h);
    EXPECT_EQ(0u, h);
}

TEST(MStatusBar, InvalidatesOnlyWhenDrawingTypeChanges) {
    QMainWindow w;
    StatusBarHandle h = 0;
    CreateStatusBar(h, &w, QString());
    MStatusBarWidget *bar = StatusBarFromHandle(h);
    const int before = bar->invalidations();
    EXPECT_TRUE(SetStatusText(h, 0, 0, QStringLiteral("a")));
    EXPECT_EQ(before, bar->invalidations());
    EXPECT_TRUE(SetStatusText(h, 0, SBT_POPOUT, QStringLiteral("b")));
    EXPECT_EQ(before + 1, bar->invalidations());
    EXPECT_TRUE(SetStatusText(h, 0, SBT_POPOUT, QStringLiteral("c")));
    EXPECT_EQ(before + 1, bar->invalidations());
    EXPECT_EQ("c", GetStatusText(h, 0));
    EXPECT_FALSE(SetStatusText(h, 3, 0, QStringLiteral("no such part")));
}

TEST(MStatusBar, PartTypeNumbersAndNames) {
    QMainWindow w;
    StatusBarHandle h = 0;
    CreateStatusBar(h, &w, QString());
    struct Case {
        int type;
        const char *number;
        const char *name;
    };
    const Case cases[] = {
        {0, "0", "SBT_SUNKEN"}, {256, "256", "SBT_NOBORDERS"}, {512, "512", "SBT_POPOUT"}, {768, "768", ""}};
    for (const Case &c : cases) {
        SetStatusText(h, 1, c.type, QStringLiteral("t"));
        EXPECT_EQ(c.number, GetStatusPartType(1, false, h));
        EXPECT_EQ(c.name, GetStatusPartType(1, true, h));
    }
}

TEST(MStatusBar, DestroyTwiceIsHarmless) {
    QMainWindow w;
    StatusBarHandle h = 0;
    CreateStatusBar(h, &w, QString());
    QPointer<QStatusBar> bar = StatusBarFromHandle(h);
    StatusBarHandle copy = h;
    DestroyStatusBar(h);
    EXPECT_EQ(0u, h);
    EXPECT_TRUE(bar.isNull());
    DestroyStatusBar(copy);
    EXPECT_NE(0u, copy) << "a handle that names no bar is left unchanged";
    EXPECT_FALSE(SetStatusText(copy, 0, 0, QStringLiteral("gone")));
}

TEST(MStatusBar, NarrowFormDoesNotBreak) {
    QMainWindow w;
    w.resize(60, 40);
    StatusBarHandle h = 0;
    CreateStatusBar(h, &w, QStringLiteral("x"));
    w.show();
    EXPECT_TRUE(SetStatusText(h, 0, 0, QStringLiteral("a long hint that does not fit")));
    EXPECT_EQ("a long hint that does not fit", GetStatusText(h, 0));
}
