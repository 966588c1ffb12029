// Compare Data (F9) on the demo's Orders tables: the comparison runs with the stored settings
// and shows the result grid with the differing pair and the target-only row in their colours.
// Shift held while clicking Compare Data opens the options dialog, wherever the focus is.

#include "controls/DataGrid.h"
#include "controls/PvButton.h"
#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/OptionSettings.h"
#include "datacompare/CompareAllData.h"
#include "datacompare/RecordCompare.h"
#include "datacompare/TableCompSettings.h"
#include "datacompare/frmCompareData.h"
#include "datacompare/frmCompareDataOptions.h"
#include "datacompare/frmCompareStatus.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainMenus.h"
#include "platform/MsgBox.h"
#include "schemacompare/frmCompareAll.h"
#include "state/Globals.h"
#include "state/TraceLog.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/MainWindowFixture.h"
#include "support/OwnerNamesakes.h"
#include "support/SavedGlobals.h"
#include "util/modRegistry.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Compare Data asks before comparing tables whose scripts differ; the answer is Yes.
void ExpectStructureQuestion(frmMain &w) {
    if (w.Panel(0).txtTXProc->text() != w.Panel(1).txtTXProc->text())
        qbltest::ExpectMsgBox(
            QStringLiteral("Compared tables have different structures.\n\nDo you still want to compare them?"), vbYes);
}

// Runs `read` on the data comparison's result window when it comes up (the progress window passes
// first), then closes the result window.
void OnResultWindow(const std::function<void(frmCompareData &)> &read) {
    qbltest::OnNextModal([read](QWidget *modal) {
        if (auto *result = qobject_cast<frmCompareData *>(modal)) {
            read(*result);
            qbltest::ClickButton(result, QStringLiteral("cmdExit"));
        } else {
            OnResultWindow(read);
        }
    });
}

} // namespace

TEST(MainWindowCompareData, F9ShowsTheDemoOrdersDifferences) {
    qbltest::EngineFixture fx(QStringLiteral("demo"));
    const std::unique_ptr<frmMain> window = qbltest::OpenOnDemoOrders(fx);
    ASSERT_TRUE(window);
    frmMain &w = *window;
    TableCompSettings sorted;
    sorted.sortKeys[0] = QStringLiteral("OrderID");
    SaveTableCompSettings(true, QStringLiteral("Shop"), QStringLiteral("dbo.Orders"), sorted);
    SaveTableCompSettings(false, QStringLiteral("ShopNext"), QStringLiteral("dbo.Orders"), sorted);

    QStringList rows;
    QList<QColor> colours;
    OnResultWindow([&](frmCompareData &result) {
        DataGrid *g = result.VSFlexGrid1;
        for (int r = 1; r < g->Rows(); ++r) {
            rows << g->TextMatrix(r, 0) + QLatin1Char('|') + g->TextMatrix(r, 5);
            colours << g->CellBackColor(r, 0);
        }
        EXPECT_EQ(g->CellForeColor(1, 5), QColor(kColorDiffCell));
        EXPECT_EQ(result.lblStats[3]->text(), QStringLiteral("4"));
        EXPECT_EQ(result.lblStats[4]->text(), QStringLiteral("5"));
        EXPECT_EQ(result.lblStats[5]->text(), QStringLiteral("2"));
        EXPECT_EQ(result.lblGen[11]->text(), QStringLiteral("Comparison method: Record by Record"));
    });
    ExpectStructureQuestion(w);
    w.actCompData->trigger(); // F9
    EXPECT_EQ(rows, (QStringList{"1|69.53", "1|72.10", "5|45.00"}));
    EXPECT_EQ(colours,
              (QList<QColor>{QColor(kColorSourceOfPair), QColor(kColorTargetOfPair), QColor(kColorTargetOnly)}));
}

// The click comes as the window system delivers it, with the focus in the table list (as after
// picking a table): Shift held asks for the options dialog, a plain click runs with the stored
// settings (the dialog is switched off in the options).
TEST(MainWindowCompareData, ShiftClickOpensTheOptionsWithTheFocusInAList) {
    qbltest::EngineFixture fx(QStringLiteral("demo"));
    const std::unique_ptr<frmMain> window = qbltest::OpenOnDemoOrders(fx);
    ASSERT_TRUE(window);
    frmMain &w = *window;
    SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), 0);
    w.show(); // clicked on screen
    QApplication::processEvents();
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers()}) {
        const bool shift = mods != Qt::NoModifier;
        SCOPED_TRACE(shift ? "Shift+click" : "click");
        qbltest::ActivateWindow(&w);
        w.Panel(0).pvlSqlObj->setFocus();
        ASSERT_EQ(w.Panel(0).pvlSqlObj, QApplication::focusWidget());
        QStringList opened;
        std::function<void(QWidget *)> drive = [&](QWidget *modal) {
            opened << modal->objectName();
            if (qobject_cast<frmCompareDataOptions *>(modal))
                qbltest::ClickButton(modal, QStringLiteral("cmdCancel"));
            else if (qobject_cast<frmCompareData *>(modal))
                qbltest::ClickButton(modal, QStringLiteral("cmdExit"));
            else
                qbltest::OnNextModal(drive); // the progress window passes
        };
        qbltest::OnNextModal(drive);
        ExpectStructureQuestion(w);
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, mods,
                          w.cmdCompData->mapTo(&w, w.cmdCompData->rect().center()));
        qbltest::CheckModalActionsTaken();
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(shift, opened.first() == QLatin1String("frmCompareDataOptions")) << opened.join(',').toStdString();
    }
}

namespace {

// How many data comparisons the trace log says have started.
qsizetype StartedDataComparisons() {
    QFile log(TraceLogFolder() + QStringLiteral("LogDataComp.txt"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).count(QLatin1String("Starting DataCompare"))
                                         : 0;
}

} // namespace

// The progress window closed by its close box stops the run as Stop does; while the run winds down
// the main window takes keys again, and neither F9 nor the menu's Compare Data in All Tables starts
// a second run inside the first (which then went on unstopped, and both result windows came up).
// Once the run has returned F9 works again.
TEST(MainWindowCompareData, ClosedProgressWindowStopsTheRunAndF9AndTheMenuWaitForIt) {
    RegisterCompareAllDataRun();
    qbltest::EngineFixture fx(QStringLiteral("demo"));
    const std::unique_ptr<frmMain> window = qbltest::OpenOnDemoOrders(fx);
    ASSERT_TRUE(window);
    frmMain &w = *window;
    // The structure question, if the tables ask it, is answered Yes for every run that starts.
    QStringList boxes;
    qbltest::ShowAndAnswerBoxesYes(w, boxes);
    const qsizetype before = StartedDataComparisons();
    bool closed = false;
    qbltest::OnNextModal([&](QWidget *modal) {
        ASSERT_NE(nullptr, qobject_cast<frmCompareStatus *>(modal)) << modal->objectName().toStdString();
        modal->windowHandle()->close(); // the close box
        closed = true;
        EXPECT_FALSE(modal->isVisible());
        qbltest::ActivateWindow(&w);
        QTest::keyClick(w.windowHandle(), Qt::Key_F9);
        QApplication::processEvents();
        EXPECT_EQ(before + 1, StartedDataComparisons()) << "F9 started a second run inside the first";
        w.Menus()->Action(QStringLiteral("&Data Comparisons|Compare Data in &All Tables"))->trigger();
        QApplication::processEvents();
        EXPECT_EQ(before + 1, StartedDataComparisons()) << "the menu started a second run inside the first";
    });
    w.actCompData->trigger(); // F9
    qbltest::CheckModalActionsTaken();
    EXPECT_TRUE(closed);
    EXPECT_EQ(before + 1, StartedDataComparisons());
    EXPECT_TRUE(boxes.contains(QStringLiteral("Operation cancelled by the user."))) << boxes.join('|').toStdString();

    // After the stopped run: F9 runs again, to its result window.
    bool result = false;
    std::function<void(QWidget *)> drive = [&](QWidget *modal) {
        if (auto *r = qobject_cast<frmCompareData *>(modal)) {
            result = true;
            qbltest::ClickButton(r, QStringLiteral("cmdExit"));
        } else {
            qbltest::OnNextModal(drive); // the progress window passes
        }
    };
    qbltest::OnNextModal(drive);
    qbltest::ActivateWindow(&w);
    QTest::keyClick(w.windowHandle(), Qt::Key_F9);
    qbltest::CheckModalActionsTaken();
    EXPECT_TRUE(result);
    EXPECT_EQ(before + 2, StartedDataComparisons());
    SetCompareAllDataRunner(nullptr);
}

// Tables of one name under two owners (2000) or schemas (2005): F9 with either one picked on both
// sides compares the rows of the picked tables, never their namesakes. Object names are qualified
// as the program's start-up has them.
TEST(MainWindowCompareData, F9ReadsThePickedTableOfEachOwner) {
    const qbltest::SavedGlobals saved;
    for (const auto mode : {qbl::engine::VersionMode::Sql2000, qbl::engine::VersionMode::Sql2005Sp2}) {
        SCOPED_TRACE(int(mode));
        qbltest::EngineFixture fx(QStringLiteral("owners"), mode);
        ASSERT_TRUE(qbltest::LoadOwnerNamesakes(fx));
        qbltest::PrepareComparisonSettings();
        gblnSchemaSupport = true;
        qbltest::StoreServer(fx.serverName());
        const std::unique_ptr<frmMain> window = qbltest::OpenMainWindow();
        frmMain &w = *window;
        ASSERT_TRUE(qbltest::PickRow(w.Panel(0).pvlDb, QStringLiteral("Src")));
        ASSERT_TRUE(qbltest::PickRow(w.Panel(1).pvlDb, QStringLiteral("Tgt")));
        const bool v2000 = mode == qbl::engine::VersionMode::Sql2000;
        for (const QString &owner : {QStringLiteral("own"), QStringLiteral("dbo")}) {
            SCOPED_TRACE(owner.toStdString());
            const QString listed = v2000 ? QStringLiteral("T") : owner + QStringLiteral(".T");
            ASSERT_TRUE(
                qbltest::PickRow(w.Panel(0).pvlSqlObj, listed, qbltest::NamesakeId(fx, QStringLiteral("Src"), owner)));
            ASSERT_TRUE(
                qbltest::PickRow(w.Panel(1).pvlSqlObj, listed, qbltest::NamesakeId(fx, QStringLiteral("Tgt"), owner)));
            QStringList rows;
            if (owner == u"own")
                OnResultWindow([&rows](frmCompareData &result) {
                    DataGrid *g = result.VSFlexGrid1;
                    for (int r = 1; r < g->Rows(); ++r)
                        rows << g->TextMatrix(r, 1) + u'|' + g->TextMatrix(r, 2);
                });
            else
                qbltest::ExpectMsgBox(QStringLiteral("Data stored in both tables is identical."), vbOK);
            w.actCompData->trigger(); // F9
            qbltest::CheckModalActionsTaken();
            EXPECT_EQ(rows, (owner == u"own" ? QStringList{"2|Src-row", "2|Tgt-row"} : QStringList()));
        }
    }
}
