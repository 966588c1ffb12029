// The data viewer: a complete load, Stop and Exit part-way, a full grid, an empty table, and the
// export of a stopped load.

#include "ExportTestUtil.h"
#include "SavedTestUtil.h"

#include "controls/DataGrid.h"
#include "platform/MsgBox.h"
#include "saved/frmDataView.h"
#include "saved/frmExport.h"
#include "state/Globals.h"
#include "support/Harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

const QStringList kRows = {"1, N'Ann', N'Zürich'", "2, NULL, N'a,b'", "3, N'Cy', N'<x>'", "4, N'Di', N'Oslo'",
                           "5, N'Ed', N'Rome'"};

QStringList GridRows(const DataGrid &grid) {
    QStringList out;
    for (int r = 0; r < grid.Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.Cols(); ++c)
            cells << grid.TextMatrix(r, c);
        out << cells.join('|');
    }
    return out;
}

// Shows the viewer of D.dbo.T; `whenLoaded` runs once the load has ended (unless it closed).
void ShowViewer(frmDataView &viewer, const std::function<void(frmDataView *)> &whenLoaded) {
    if (whenLoaded)
        qbltest::OnNextModal(
            [&](QWidget *) { WhenTrue([&] { return viewer.activated(); }, [&] { whenLoaded(&viewer); }); });
    viewer.ShowUp("[dbo].[T]", "T", "D", 0, 0);
}

TEST(frmDataView, LoadsEveryRowStriped) {
    qbltest::EngineFixture fx("view");
    MakeSourceTable(fx, kRows);
    frmDataView viewer;
    ShowViewer(viewer, [](frmDataView *v) {
        EXPECT_EQ(glngGridRefreshRate, 1);
        EXPECT_TRUE(v->cmdExport->isVisible());
        EXPECT_FALSE(v->cmdStop->isVisible());
        EXPECT_TRUE(v->lblTableName0->isVisible());
        EXPECT_FALSE(v->lblCurRec->isVisible());
        v->cmdExit->click();
    });
    EXPECT_EQ(GridRows(*viewer.VSFlexGrid1), (QStringList{"Row|Id|Name|City", "1|1|Ann|Zürich", "2|2|Null|a,b",
                                                          "3|3|Cy|<x>", "4|4|Di|Oslo", "5|5|Ed|Rome"}));
    EXPECT_EQ(viewer.VSFlexGrid1->CellBackColor(2, 1), QColor(0, 255, 255));
    EXPECT_EQ(viewer.VSFlexGrid1->CellBackColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(viewer.lblStats->text(), "Number of records: 5");
    EXPECT_EQ(viewer.lblTableName0->text(), "Table: T (Database: D, Server: embedded:view)");
    EXPECT_EQ(glngGridRefreshRate, 0);
}

// Enter on the focused Exit closes the viewer, as a click does (the focus is there after the load).
TEST(frmDataView, EnterOnTheFocusedExitCloses) {
    qbltest::EngineFixture fx("view");
    MakeSourceTable(fx, kRows);
    frmDataView viewer;
    bool closed = false;
    ShowViewer(viewer, [&](frmDataView *v) {
        v->cmdExit->setFocus();
        QTest::keyClick(v->cmdExit, Qt::Key_Return);
        closed = !v->isVisible();
        if (!closed)
            v->cmdExit->click();
    });
    EXPECT_TRUE(closed);
}

// Stop at record 3 keeps records 1 and 2, the labels of the load, and the page says so.
TEST(frmDataView, StopKeepsTheRowsReadAndExportSaysHowMany) {
    qbltest::EngineFixture fx("view");
    MakeSourceTable(fx, kRows);
    frmDataView viewer;
    viewer.onRecordRead = [&](int r) {
        if (r == 3)
            viewer.cmdStop->click();
    };
    const QString path = qbltest::TestHome() + "/v.htm";
    ShowViewer(viewer, [&](frmDataView *v) {
        EXPECT_TRUE(v->cmdExport->isVisible());
        EXPECT_FALSE(v->cmdStop->isVisible());
        EXPECT_TRUE(v->lblCurRec->isVisible());
        EXPECT_EQ(v->lblCurRec->text(), "3");
        EXPECT_FALSE(v->lblTableName0->isVisible());
        qbltest::ExpectFileDialog(path);
        qbltest::ExpectMsgBox("HTML code was generated and saved in file \r\n\r\n'" + path +
                                  "'\r\n\r\nDo you want to view that file in your browser now?\r\n",
                              vbNo);
        qbltest::OnNextModal([](QWidget *w) { qbltest::ClickButton(w, "cmdOK"); });
        v->cmdExport->click();
        v->cmdExit->click();
    });
    EXPECT_EQ(viewer.VSFlexGrid1->Rows(), 3);
    const QString page = QString::fromUtf8(ReadFileBytes(path));
    EXPECT_TRUE(page.contains("<br> Number of records: 5<br> Number of records loaded: 2<p>"));
    EXPECT_EQ(page.count("<TR>"), 3);
    EXPECT_TRUE(page.contains("&nbsp a,b &nbsp"));
}

// Exit, or the window closed by its close box, while the rows are read: the load ends before the
// next record and the window closes.
TEST(frmDataView, ExitDuringLoadClosesBeforeTheNextRecord) {
    qbltest::EngineFixture fx("view");
    MakeSourceTable(fx, kRows);
    const struct {
        const char *name;
        std::function<void(frmDataView &)> act;
    } cases[] = {
        {"Exit", [](frmDataView &v) { v.cmdExit->click(); }},
        {"close box", [](frmDataView &v) { v.windowHandle()->close(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        frmDataView viewer;
        viewer.onRecordRead = [&](int r) {
            if (r == 4)
                c.act(viewer);
        };
        ShowViewer(viewer, nullptr);
        EXPECT_FALSE(viewer.isVisible());
        EXPECT_FALSE(viewer.running());
        EXPECT_EQ(viewer.VSFlexGrid1->Rows(), 4);
        EXPECT_EQ(viewer.VSFlexGrid1->TextMatrix(3, 2), "Cy");
    }
}

TEST(frmDataView, FullGridShowsTheLimitAndStaysUsable) {
    qbltest::EngineFixture fx("view");
    MakeSourceTable(fx, kRows);
    frmDataView viewer;
    viewer.VSFlexGrid1->SetMaxRows(3);
    qbltest::ExpectMsgBox("Only first 2 records can be displayed.", vbOK);
    ShowViewer(viewer, [](frmDataView *v) {
        EXPECT_TRUE(v->cmdExport->isVisible());
        v->cmdExit->click();
    });
    EXPECT_EQ(viewer.VSFlexGrid1->Rows(), 3);
}

TEST(frmDataView, EmptyTableShowsNoWindow) {
    qbltest::EngineFixture fx("view");
    MakeSourceTable(fx, {});
    qbltest::ExpectMsgBox("Table T (Database: D, Server: embedded:view) doesn't contain any data.", vbOK, "View Data",
                          vbInformation);
    frmDataView viewer;
    viewer.ShowUp("[dbo].[T]", "T", "D", 0, 0);
    EXPECT_FALSE(viewer.activated());
}

} // namespace
