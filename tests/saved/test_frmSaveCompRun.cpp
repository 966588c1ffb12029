// The run dialog: choosing a process, the selection message, deleting with its list files, and
// the properties shown on a right click.

#include "SavedTestUtil.h"

#include "platform/MsgBox.h"
#include "saved/frmSaveCompRun.h"
#include "saved/modSavedProcess.h"
#include "state/Globals.h"
#include "support/Harness.h"

#include <QFile>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class RunDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Sets up the store before the saves below, so both processes land where the dialog reads
        // them.
        UseTempSavedStore();
        // Saves Daily first and then Weekly, so the tests find Daily at row 0 and Weekly at row 1,
        // and Weekly gets id 2.
        for (const QString name : {"Daily", "Weekly"}) {
            tSavedProcess p;
            p.strName = name;
            p.CompType = 0;
            p.CompSubType = 50;
            p.ServerName1 = "S1";
            p.ServerName2 = "S2";
            p.DbName1 = p.DbName2 = "D";
            p.SelCompCountSource = p.SelCompCountTarget = 1;
            p.SourceList = p.TargetList = QStringList{"T"};
            ASSERT_TRUE(SaveComparisonProcess(p).ok);
        }
    }
};

// Must be called before the dialog opens, since the steps run on the next modal widget;
// qobject_cast gives null if that widget is not a frmSaveCompRun.
void Drive(const std::function<void(frmSaveCompRun *)> &steps) {
    qbltest::OnNextModal([steps](QWidget *w) { steps(qobject_cast<frmSaveCompRun *>(w)); });
}

} // namespace

TEST_F(RunDialog, RunNeedsASelectionAndReturnsTheChosenName) {
    Drive([](frmSaveCompRun *d) {
        // OK with no row selected shows the selection message and leaves the dialog open for the
        // next steps.
        qbltest::ClickButton(d, "cmdOK");
        d->lstComps->setCurrentRow(1);
        qbltest::ClickButton(d, "cmdOK");
    });
    // Expectations are queued before the dialog runs and are matched in the order the boxes
    // appear.
    qbltest::ExpectMsgBox("Please select the comparison process to be run.", vbOK, "Quorbel", vbInformation);
    EXPECT_EQ(RunSavedComparisonDialog(nullptr), "Weekly");

    Drive([](frmSaveCompRun *d) {
        d->lstComps->setCurrentRow(0);
        qbltest::ClickButton(d, "cmdCancel");
    });
    // Cancel returns an empty name even while a row is selected.
    EXPECT_EQ(RunSavedComparisonDialog(nullptr), "");
}

TEST_F(RunDialog, DeleteAsksAndRemovesTheProcessAndItsLists) {
    // Read before the dialog deletes Daily, so Daily's list-file paths can still be built
    // afterwards.
    const qint32 id = GetSavedProcessId("Daily");
    QStringList after;
    Drive([&](frmSaveCompRun *d) {
        qbltest::ClickButton(d, "cmdDelete");
        d->lstComps->setCurrentRow(0);
        // The three Delete clicks meet the boxes queued below in order: no selection, then No,
        // then Yes.
        qbltest::ClickButton(d, "cmdDelete"); // answered No
        EXPECT_EQ(d->lstComps->count(), 2);
        qbltest::ClickButton(d, "cmdDelete");
        // Collected while the dialog is still open, so this shows the list right after the
        // deletion.
        for (int i = 0; i < d->lstComps->count(); ++i)
            after << d->lstComps->item(i)->text();
        qbltest::ClickButton(d, "cmdCancel");
    });
    qbltest::ExpectMsgBox("Please select the comparison process to be deleted.", vbOK);
    const QString confirm = "Are you sure you want to remove comparison process 'Daily' ?";
    qbltest::ExpectMsgBox(confirm, vbNo, "Confirm Process Deletion", vbYesNo | vbQuestion);
    qbltest::ExpectMsgBox(confirm, vbYes, "Confirm Process Deletion", vbYesNo | vbQuestion);
    EXPECT_EQ(RunSavedComparisonDialog(nullptr), "");
    EXPECT_EQ(after, QStringList{"Weekly"});
    EXPECT_EQ(SavedProcessNames(), QStringList{"Weekly"});
    // Both of Daily's list files are removed, while Weekly's file stays in place.
    EXPECT_FALSE(QFile::exists(GetObjectListFileName(id, gstrDataFolder, true)));
    EXPECT_FALSE(QFile::exists(GetObjectListFileName(id, gstrDataFolder, false)));
    EXPECT_TRUE(QFile::exists(GetObjectListFileName(GetSavedProcessId("Weekly"), gstrDataFolder, true)));
}

TEST_F(RunDialog, RightClickShowsThePropertiesOfTheSelectedProcess) {
    Drive([](frmSaveCompRun *d) {
        d->lstComps->setCurrentRow(1);
        // The click lands over row 0 while row 1 is current, so the properties must come from the
        // current row, Weekly.
        const QPoint overFirst = d->lstComps->visualItemRect(d->lstComps->item(0)).center();
        QTest::mouseClick(d->lstComps->viewport(), Qt::RightButton, {}, overFirst);
        EXPECT_EQ(d->lstComps->currentRow(), 1);
        qbltest::ClickButton(d, "cmdCancel");
    });
    qbltest::ExpectMsgBox(SavedProcessPropertiesText("Weekly"), vbOK, "Properties", vbInformation);
    RunSavedComparisonDialog(nullptr);
    EXPECT_TRUE(SavedProcessPropertiesText("Weekly").startsWith("Comparison Process Name: Weekly\r\n"
                                                                "Comparison Process Id: 2\r\n"));
}
