#include "mainwindow/frmMainLayout.h"

#include <gtest/gtest.h>

namespace {

LayoutMetrics designMetrics() {
    MainLayout l = DesignLayout();
    SizeControlsY(l, false);
    return SaveLayoutMetrics(l, kDesignClientWidth, kDesignClientHeight);
}

} // namespace

TEST(frmMainLayout, RoundsHalvesToEven) {
    const int cases[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 2}, {7, 4}, {15, 8}, {45, 22}, {30, 15}, {-3, -2}};
    for (const auto &c : cases)
        EXPECT_EQ(c[1], HalfToEven(c[0])) << c[0];
    EXPECT_EQ(230, DivideToEven(5295, 23));
    EXPECT_EQ(2, DivideToEven(5, 2));
    EXPECT_EQ(4, DivideToEven(7, 2));
}

TEST(frmMainLayout, MetricsOfTheDesignedWindow) {
    const LayoutMetrics m = designMetrics();
    EXPECT_EQ(5295, m.mlngPaneWidth);
    EXPECT_EQ(6210, m.mlngRightPanelLeft);
    EXPECT_EQ(11700, m.mlngMinWidth);
    EXPECT_EQ(7860, m.mlngMinHeight);
    EXPECT_EQ(5850, m.mlngDivisionX);
    EXPECT_EQ(9270, m.mlngRightDbListLeft);
    EXPECT_EQ(8220, m.mlngRightCopyToFileLeft);
    EXPECT_EQ(9870, m.mlngRightViewDataLeft);
    EXPECT_EQ(2925, m.mlngPaneHeight);
    EXPECT_EQ(6915, m.mlngButtonRowTop);
    EXPECT_EQ(7380, m.mlngDivisionBottom);
}

TEST(frmMainLayout, HorizontalArrangementByExtraWidth) {
    const LayoutMetrics m = designMetrics();
    struct Case {
        int extra;      // W - minimum
        int panelShift; // H
    };
    const Case cases[] = {{0, 0}, {15, 8}, {45, 22}, {30, 15}, {3000, 1500}};
    for (const Case &c : cases) {
        MainLayout l = DesignLayout();
        SizeControlsY(l, false);
        const MainLayout before = l;
        ASSERT_TRUE(LayoutHorizontal(l, m, m.mlngMinWidth + c.extra));
        const int H = c.panelShift;
        const int P = 5295 + H;
        EXPECT_EQ(5850 + H, l.divisionX1) << c.extra;
        EXPECT_EQ(5850 + H, l.divisionX2);
        for (const TwipRect *r : {&l.txtTXProc[1], &l.pvlSqlObj[1], &l.cmbServer[1], &l.lblServer[1], &l.lblOwner[1],
                                  &l.cmdDbInfo[1], &l.cmdCopyClip[1]})
            EXPECT_EQ(6210 + H, r->left) << c.extra;
        EXPECT_EQ(6780 + H, l.cmbOwners[1].left);
        EXPECT_EQ(6780 + H, l.lblDbInfo[1].left);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(P, l.txtTXProc[i].width);
            EXPECT_EQ(P, l.pvlSqlObj[i].width);
        }
        EXPECT_EQ(DivideToEven(P, 23), l.objColumn0Width);
        EXPECT_EQ(9270 + c.extra, l.pvlDb[1].left) << "the target database list keeps its distance to the right edge";
        EXPECT_EQ(9270 + c.extra, l.lblDb[1].left);
        EXPECT_EQ(8220 + H, l.cmdCopyToFile[1].left);
        EXPECT_EQ(9870 + H, l.cmdViewData[1].left);
        // Find buttons flush with their panes' right edges, analyze buttons 510 to the left.
        EXPECT_EQ(180 + P, l.cmdFind[0].left + l.cmdFind[0].width);
        EXPECT_EQ(6210 + H + P, l.cmdFind[1].left + l.cmdFind[1].width);
        EXPECT_EQ(l.cmdFind[0].left - 510, l.cmdAnalyzeData[0].left);
        EXPECT_EQ(l.cmdFind[1].left - 510, l.cmdAnalyzeData[1].left);
        // The source panel does not move, and nothing moves vertically.
        EXPECT_EQ(before.pvlDb[0], l.pvlDb[0]);
        EXPECT_EQ(before.cmbServer[0], l.cmbServer[0]);
        EXPECT_EQ(before.cmdCopyToFile[0], l.cmdCopyToFile[0]);
        EXPECT_EQ(before.txtTXProc[0].left, l.txtTXProc[0].left);
        EXPECT_EQ(before.txtTXProc[1].height, l.txtTXProc[1].height);
    }
}

TEST(frmMainLayout, AtTheMinimumWidthEverythingStandsAtItsStartUpPlace) {
    const LayoutMetrics m = designMetrics();
    MainLayout l = DesignLayout();
    SizeControlsY(l, false);
    const MainLayout design = l;
    ASSERT_TRUE(LayoutHorizontal(l, m, m.mlngMinWidth));
    EXPECT_EQ(design.txtTXProc, l.txtTXProc);
    EXPECT_EQ(design.pvlSqlObj, l.pvlSqlObj);
    EXPECT_EQ(design.pvlDb, l.pvlDb);
    EXPECT_EQ(design.cmdCopyToFile, l.cmdCopyToFile);
    EXPECT_EQ(5010, l.cmdFind[0].left);
    EXPECT_EQ(11040, l.cmdFind[1].left);
    EXPECT_EQ(4500, l.cmdAnalyzeData[0].left);
    EXPECT_EQ(10530, l.cmdAnalyzeData[1].left);
    EXPECT_EQ(230, l.objColumn0Width);
}

TEST(frmMainLayout, BelowTheMinimumNothingChanges) {
    const LayoutMetrics m = designMetrics();
    MainLayout l = DesignLayout();
    ASSERT_TRUE(LayoutHorizontal(l, m, m.mlngMinWidth + 600));
    ASSERT_TRUE(LayoutVertical(l, m, m.mlngMinHeight + 600));
    const MainLayout grown = l;
    EXPECT_FALSE(LayoutHorizontal(l, m, m.mlngMinWidth - 15));
    EXPECT_FALSE(LayoutVertical(l, m, m.mlngMinHeight - 15));
    EXPECT_EQ(grown, l) << "a dimension below its minimum keeps the last arrangement";
}

TEST(frmMainLayout, VerticalArrangementByExtraHeight) {
    const LayoutMetrics m = designMetrics();
    for (int F : {0, 15, 1500}) {
        MainLayout l = DesignLayout();
        const MainLayout before = l;
        ASSERT_TRUE(LayoutVertical(l, m, m.mlngMinHeight + F));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(6915 + F, l.cmdCopyClip[i].top);
            EXPECT_EQ(6915 + F, l.cmdCopyToFile[i].top);
            EXPECT_EQ(6915 + F, l.cmdViewData[i].top);
            EXPECT_EQ(2925 + F, l.txtTXProc[i].height);
            EXPECT_EQ(3750, l.txtTXProc[i].top);
            EXPECT_EQ(before.pvlSqlObj[i], l.pvlSqlObj[i]) << "object lists keep their height";
        }
        EXPECT_EQ(7380 + F, l.divisionY2);
        EXPECT_EQ(750, l.divisionY1);
    }
}

TEST(frmMainLayout, OwnerDependentValues) {
    for (bool owners : {false, true}) {
        MainLayout l = DesignLayout();
        SizeControlsY(l, owners);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(owners ? 2775 : 2295, l.cmbServer[i].width);
            EXPECT_EQ(owners ? 1770 : 1590, l.cmdDbInfo[i].top);
            EXPECT_EQ(owners ? 1890 : 1710, l.lblDbInfo[i].top);
            EXPECT_EQ(2310, l.pvlSqlObj[i].top);
            EXPECT_EQ(3750, l.txtTXProc[i].top);
            EXPECT_EQ(2925, l.txtTXProc[i].height);
        }
        // The owners option changes none of the recorded metrics.
        const LayoutMetrics m = SaveLayoutMetrics(l, kDesignClientWidth, kDesignClientHeight);
        EXPECT_EQ(5295, m.mlngPaneWidth);
        EXPECT_EQ(6915, m.mlngButtonRowTop);
    }
}

TEST(frmMainLayout, CompactArrangementKeepsItsValues) {
    MainLayout l = DesignLayout();
    SizeControls640x480(l);
    SizeControlsYCompact(l, false);
    EXPECT_EQ(4800, l.divisionX1);
    EXPECT_EQ(5040, l.txtTXProc[1].left);
    EXPECT_EQ(5610, l.cmbOwners[1].left);
    EXPECT_EQ(2400, l.pvlDb[0].left);
    EXPECT_EQ(7225, l.pvlDb[1].left);
    EXPECT_EQ(2010, l.cmdCopyToFile[0].left);
    EXPECT_EQ(6870, l.cmdCopyToFile[1].left);
    EXPECT_EQ(3420, l.cmdViewData[0].left);
    EXPECT_EQ(8280, l.cmdViewData[1].left);
    EXPECT_EQ(1995, l.objColumn1Width);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(2115, l.cmbServer[i].width);
        EXPECT_EQ(4395, l.txtTXProc[i].width);
        EXPECT_EQ(1425, l.txtTXProc[i].height);
        EXPECT_EQ(3495, l.txtTXProc[i].top);
        EXPECT_EQ(2220, l.pvlSqlObj[i].top);
        EXPECT_EQ(5070, l.cmdCopyClip[i].top);
        // Nothing overlaps: list, find button, pane and button row follow each other, and the
        // find buttons end flush with their panes.
        EXPECT_LE(l.pvlSqlObj[i].top + l.pvlSqlObj[i].height, l.cmdFind[i].top);
        EXPECT_LE(l.cmdFind[i].top + l.cmdFind[i].height, l.txtTXProc[i].top);
        EXPECT_EQ(l.txtTXProc[i].left + l.txtTXProc[i].width, l.cmdFind[i].left + l.cmdFind[i].width);
        EXPECT_EQ(l.cmdFind[i].top, l.cmdAnalyzeData[i].top);
        EXPECT_LE(l.txtTXProc[i].top + l.txtTXProc[i].height, l.cmdCopyClip[i].top);
    }
    EXPECT_LT(l.cmdFind[0].left + l.cmdFind[0].width, l.divisionX1);
    EXPECT_GT(l.cmdAnalyzeData[1].left, l.divisionX1);
    EXPECT_EQ(5070 + 405, l.divisionY2);
    const LayoutMetrics m = SaveLayoutMetrics(l, 9630, 6585);
    EXPECT_EQ(4395, m.mlngPaneWidth);
    EXPECT_EQ(5070, m.mlngButtonRowTop);
}

TEST(frmMainLayout, ResizeDecisions) {
    const LayoutMetrics m = designMetrics();
    const int W = m.mlngMinWidth, V = m.mlngMinHeight;
    struct Case {
        bool initialized, tagOff;
        int state, prev, w, v;
        ResizeAction action;
    };
    const Case cases[] = {
        {false, false, 0, 0, W + 100, V, ResizeAction::Nothing},    // before the first activation
        {true, true, 0, 0, W + 100, V, ResizeAction::Nothing},      // while restoring
        {true, false, 1, 0, W, V, ResizeAction::Nothing},           // minimised
        {true, false, 0, 2, W - 15, V, ResizeAction::Restore},      // restored from maximised, too narrow
        {true, false, 0, 2, W, V - 15, ResizeAction::Restore},      // ... too low
        {true, false, 0, 2, W, V, ResizeAction::Arrange},           // ... at the minimum
        {true, false, 0, 0, W - 15, V - 15, ResizeAction::Arrange}, // dragged small: not enlarged
        {true, false, 2, 0, W + 900, V + 900, ResizeAction::Arrange},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.action, DecideResize(c.initialized, c.tagOff, c.state, c.prev, c.w, c.v, m));
}
