// The compare-all run windows, the object picker and the compare-all commands, on a small pair
// of embedded databases.

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "platform/MsgBox.h"
#include "schemacompare/CompareAllCommands.h"
#include "schemacompare/frmCompareAll.h"
#include "schemacompare/frmListObjects.h"
#include "state/Globals.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

struct Databases {
    bool ws = gblnIgnoreWhitespace, con = gblnAnalyzeConstraints, cs = gblnCaseSensitive;
    tServer s0 = gudtCurServer[0], s1 = gudtCurServer[1];
    qbltest::EngineFixture fx{"caw"};
    Databases() {
        gblnIgnoreWhitespace = true;
        gblnCaseSensitive = false;
        gblnAnalyzeConstraints = false;
        EXPECT_TRUE(fx.load("CREATE DATABASE A\nGO\nCREATE DATABASE B\nGO\n"
                            "USE A\nGO\nCREATE PROCEDURE p1 AS SELECT 1\nGO\nCREATE PROCEDURE p2 AS SELECT 2\nGO\n"
                            "CREATE PROCEDURE Same AS SELECT 3\nGO\n"
                            "USE B\nGO\nCREATE PROCEDURE p1 AS SELECT 1\nGO\nCREATE PROCEDURE p3 AS SELECT 3\nGO\n"
                            "CREATE PROCEDURE same AS SELECT 3\nGO\n"));
        for (tServer &s : gudtCurServer) {
            s = tServer();
            s.strName = fx.serverName();
            s.lngNumVersion = 9;
        }
        gstrReportText.clear();
    }
    ~Databases() {
        gblnIgnoreWhitespace = ws;
        gblnAnalyzeConstraints = con;
        gblnCaseSensitive = cs;
        gudtCurServer[0] = s0;
        gudtCurServer[1] = s1;
        gblnCancelCompareAll = false;
        gstrReportText.clear();
    }
};

// Catches the report of a command instead of showing the report window.
struct ReportCatcher {
    QString text;
    tCompareAllReportKind kind;
    int shown = 0;
    ReportCatcher() {
        SetCompareAllReportShower([this](QWidget *, const QString &, const QString &, const tCompareAllReportKind &k,
                                         const tCompareAllReplay &) {
            text = gstrReportText;
            kind = k;
            ++shown;
        });
    }
    ~ReportCatcher() { SetCompareAllReportShower(nullptr); }
};

} // namespace

TEST(CompareAllWindows, CancelAndCloseRulesWhileRunningAndIdle) {
    gblnCancelCompareAll = false;
    frmCompareAll w;
    w.show();
    w.SetRunning(true);
    w.cmdCancel->click();
    EXPECT_TRUE(gblnCancelCompareAll);
    EXPECT_TRUE(w.isVisible());
    gblnCancelCompareAll = false;
    w.reject(); // Esc
    EXPECT_TRUE(gblnCancelCompareAll);
    EXPECT_TRUE(w.isVisible());
    // Closing the window (its close box) asks the run to stop as Cancel does; the run closes it.
    gblnCancelCompareAll = false;
    QCloseEvent refused;
    QCoreApplication::sendEvent(&w, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(gblnCancelCompareAll);
    gblnCancelCompareAll = false;
    w.windowHandle()->close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(gblnCancelCompareAll);

    gblnCancelCompareAll = false;
    w.SetRunning(false);
    w.cmdCancel->click();
    EXPECT_FALSE(gblnCancelCompareAll);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST(CompareAllWindows, RunningLightTogglesEveryDotOncePerRound) {
    frmCompareAll w;
    for (int i = 0; i < 15; ++i)
        EXPECT_FALSE(w.dot[i]->isHidden());
    for (int i = 0; i < 15; ++i)
        w.tmrStatus_Timer();
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(w.dot[i]->isHidden()) << i;
    w.tmrStatus_Timer();
    EXPECT_FALSE(w.dot[0]->isHidden());
}

TEST(CompareAllWindows, ConstraintsBoxOnlyWithTheOption) {
    gblnAnalyzeConstraints = false;
    {
        frmCompareAll w;
        EXPECT_TRUE(w.chkObjType[6]->isHidden());
    }
    gblnAnalyzeConstraints = true;
    frmCompareAll w;
    EXPECT_FALSE(w.chkObjType[6]->isHidden());
    gblnAnalyzeConstraints = false;
}

TEST(CompareAllWindows, CompareAllDialogRunsTheTickedTypes) {
    Databases s;
    frmCompareAll w;
    qbltest::OnNextModal([&w](QWidget *modal) {
        EXPECT_EQ(modal, &w);
        EXPECT_EQ(w.windowTitle(), "Compare All");
        // Nothing ticked: refused, the window stays.
        qbltest::ExpectMsgBox("Please select at least one object type to be compared.", vbOK, "", vbInformation);
        w.cmdCompare->click();
        EXPECT_TRUE(w.isVisible());
        w.chkObjType[1]->setChecked(true);
        w.cmdCompare->click();
    });
    QString types;
    EXPECT_TRUE(w.ShowUp(1, "A", "B", types));
    EXPECT_EQ(types, "0,1,0,0,0,0,0");
    EXPECT_TRUE(gstrReportText.contains("List of procedures which differ:") == false);
    EXPECT_TRUE(gstrReportText.contains("\tp2\r\n")) << gstrReportText.toStdString();
    EXPECT_TRUE(gstrReportText.contains("One procedure [p1] has identical structure") ||
                gstrReportText.contains("All 2 remaining procedures are identical:"));
    EXPECT_FALSE(w.cmdCompare->isEnabled());
    EXPECT_FALSE(w.tmrStatus->isActive());
    EXPECT_TRUE(w.lblComparing[0]->text().endsWith(" Finished"));
}

TEST(CompareAllWindows, SavedRunWithNothingToCompareEndsFalseWithoutWaiting) {
    Databases s;
    frmCompareAll w;
    qbltest::ExpectMsgBox("Please select at least one object type to be compared.", vbOK);
    // Only constraints, while constraints are not analysed: nothing to compare.
    EXPECT_FALSE(w.RunSavedProc(1, "A", "B", "0,0,0,0,0,0,1", 10, 0));
    EXPECT_TRUE(gstrReportText.isEmpty());
}

TEST(CompareAllWindows, TablesWindowRunsItsTypeAndTheDataRunnerHook) {
    Databases s;
    {
        frmCompareAllTables w;
        EXPECT_TRUE(w.ShowUp(1, "A", "B", 10, false, true));
        EXPECT_TRUE(w.chkObjType[1]->isChecked());
        EXPECT_TRUE(gstrReportText.contains("Comparison of procedures"));
    }
    // The data run is the registered one; without one the window closes with False.
    gstrReportText.clear();
    {
        frmCompareAllTables w;
        EXPECT_FALSE(w.ShowUp(2, "A", "B", 50, false, false));
    }
    tCompareAllRequest seen;
    SetCompareAllDataRunner([&seen](CompareAllView &view, const tCompareAllRequest &r) {
        seen = r;
        view.SetProgressLine(0, "Comparing data in tables...");
        view.Finish();
        return true;
    });
    {
        frmCompareAllTables w;
        w.SetVarsForSelectiveComparison(1, 1, {"t1"}, {"t1"});
        EXPECT_TRUE(w.ShowUp(3, "A", "B", 50, false, false));
        EXPECT_EQ(w.windowTitle(), "Compare Selected Objects");
    }
    SetCompareAllDataRunner(nullptr);
    EXPECT_TRUE(seen.selective);
    EXPECT_EQ(seen.sourceNames, QStringList{"t1"});
    EXPECT_EQ(seen.targetDb, "B");
}

TEST(ObjectPicker, TicksAreCopiedByExactNameAndOkRefusesOneSidedPicks) {
    Databases s;
    frmListObjects picker;
    qbltest::OnNextModal([&picker](QWidget *) {
        PvListBox *src = picker.pvlSqlObj[0];
        PvListBox *tgt = picker.pvlSqlObj[1];
        ASSERT_EQ(src->Count(), 3);
        EXPECT_EQ(picker.lblObjectType->text(), "PROCEDURES");
        // p1 exists on both sides: ticking it ticks its namesake, unticking unticks it.
        const int p1 = 0;
        src->SetChecked(p1, true);
        EXPECT_TRUE(tgt->IsChecked(0));
        src->SetChecked(p1, false);
        EXPECT_FALSE(tgt->IsChecked(0));
        // "Same" and "same" differ in case: no copy.
        for (int row = 0; row < src->Count(); ++row)
            if (src->CellText(row, 0) == "Same")
                src->SetChecked(row, true);
        EXPECT_EQ(qbltest::ShownMsgBoxes().size(), 0);
        qbltest::ExpectMsgBox("Please select at least one object in Target database or click Cancel button.", vbOK, "",
                              vbInformation);
        picker.cmdOK->click();
        EXPECT_TRUE(picker.isVisible());
        EXPECT_FALSE(tgt->IsChecked(2));
        tgt->SetChecked(1, true); // p3 has no namesake in the source
        EXPECT_EQ(src->Count(), 3);
        picker.cmdOK->click();
    });
    const tPickedObjects picked = picker.ShowUp("A", "B", 10);
    EXPECT_TRUE(picked.ok);
    EXPECT_FALSE(picked.selectedAll);
    EXPECT_EQ(picked.names1, QStringList{"Same"});
    EXPECT_EQ(picked.names2, QStringList{"p3"});
    EXPECT_EQ(picked.count1, 1);
}

TEST(ObjectPicker, SelectAllMarksEverythingAndCancelPicksNothing) {
    Databases s;
    {
        frmListObjects picker;
        qbltest::OnNextModal([&picker](QWidget *) {
            qbltest::ExpectMsgBox("Please select at least one object or click Cancel button.", vbOK);
            picker.cmdOK->click();
            picker.cmdSelectAll->click();
            picker.cmdOK->click();
        });
        const tPickedObjects all = picker.ShowUp("A", "B", 10);
        EXPECT_TRUE(all.ok);
        EXPECT_TRUE(all.selectedAll);
        EXPECT_EQ(all.count2, 3);
    }
    frmListObjects picker;
    qbltest::OnNextModal([&picker](QWidget *) {
        picker.cmdSelectAll->click();
        picker.cmdDeselectAll->click();
        EXPECT_EQ(picker.pvlSqlObj[1]->IsChecked(0), false);
        picker.reject(); // Esc
    });
    const tPickedObjects none = picker.ShowUp("A", "B", 10);
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.names1.isEmpty());
}

TEST(CompareAllCommands, CompareByTypeShowsTheReportWithItsKind) {
    Databases s;
    ReportCatcher report;
    MenuCompareAll_Click(nullptr, 1, "A", "B", false, true);
    EXPECT_TRUE(report.text.contains("Comparison of procedures")) << report.text.toStdString();
    // Nothing differs (only one-sided objects), so there is no detailed part.
    EXPECT_FALSE(report.text.contains("Detailed list"));
    EXPECT_EQ(report.kind.subType, 20);
    EXPECT_EQ(report.kind.subSubType, 20);
    EXPECT_EQ(report.kind.encObjTypes, "0,1,0,0,0,0,0");
    EXPECT_TRUE(gstrReportText.isEmpty());

    // A selective replay takes the saved picks without asking.
    tCompareAllReplay replay;
    replay.playing = true;
    replay.count1 = 1;
    replay.names1 = {"p2"};
    MenuCompareAll_Click(nullptr, 1, "A", "B", true, false, replay);
    EXPECT_TRUE(report.text.contains("Selective comparison of procedures")) << report.text.toStdString();
    EXPECT_TRUE(report.text.contains("\tp2\r\n"));
    EXPECT_FALSE(report.text.contains("p3"));
    EXPECT_EQ(report.kind.subType, 30);
    EXPECT_EQ(report.kind.subSubType, 30);
    EXPECT_EQ(report.kind.names1, QStringList{"p2"});
}

TEST(CompareAllCommands, EverythingPickedRunsAsAComparisonOfAllObjects) {
    Databases s;
    ReportCatcher report;
    qbltest::OnNextModal([](QWidget *modal) {
        auto *picker = qobject_cast<frmListObjects *>(modal);
        ASSERT_NE(picker, nullptr);
        picker->cmdSelectAll->click();
        picker->cmdOK->click();
    });
    MenuCompareAll_Click(nullptr, 1, "A", "B", true, true);
    ASSERT_EQ(report.shown, 1);
    EXPECT_TRUE(report.text.contains("\r\nComparison of procedures\r\nThere are 3 procedures in Source database."))
        << report.text.toStdString();
    // The report window still learns that this was a selective run, with the picks.
    EXPECT_EQ(report.kind.subType, 30);
    EXPECT_EQ(report.kind.subSubType, 40);
    EXPECT_EQ(report.kind.count2, 3);

    // Cancel in the picker runs nothing.
    qbltest::OnNextModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    MenuCompareAll_Click(nullptr, 1, "A", "B", true, false);
    EXPECT_EQ(report.shown, 1);
}

TEST(CompareAllCommands, RefusalsRunNothing) {
    qbltest::ExpectMsgBox("Cannot compare - the list of databases is empty.", vbOK, "Cannot Compare", vbInformation);
    MenuCompareAll_Click(nullptr, 1, "", "B", false, false);
    qbltest::ExpectMsgBox("Wrong index value in Sub mnuComparisonAllObjects_Click, Index = 9", vbOK);
    MenuCompareAll_Click(nullptr, 9, "A", "B", false, false);
    qbltest::ExpectMsgBox("Cannot compare - the list of databases is empty.", vbOK, "Cannot Compare", vbInformation);
    CompareAllObjects(nullptr, "A", "");
}

TEST(CompareAllCommands, CompareAllObjectsReplaysTheSavedTypes) {
    Databases s;
    ReportCatcher report;
    tCompareAllReplay replay;
    replay.playing = true;
    replay.encObjTypes = "0,1,0,0,0,0,0";
    CompareAllObjects(nullptr, "A", "B", replay);
    EXPECT_TRUE(report.text.startsWith("Comparison of databases")) << report.text.toStdString();
    EXPECT_TRUE(report.text.contains("Comparison of procedures"));
    EXPECT_FALSE(report.text.contains("Comparison of tables"));
    EXPECT_EQ(report.kind.subType, 10);
    EXPECT_EQ(report.kind.encObjTypes, "0,1,0,0,0,0,0"); // kept, so that saving the replay keeps them
}
