// The save dialog: the proposed name, storing with the print step, refused names and the
// overwrite question.

#include "SavedTestUtil.h"
#include "platform/MsgBox.h"

#include "saved/SavedComparisonHooks.h"
#include "saved/frmReport.h"
#include "saved/frmSaveComparison.h"
#include "state/Globals.h"
#include "support/Harness.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SaveDialog : public ::testing::Test {
protected:
    void SetUp() override { UseTempSavedStore(); }
};

tSavedProcess OrdersComparison() {
    tSavedProcess p;
    p.CompType = 0;
    p.CompSubType = 40;
    p.CompMethod = 0;
    p.ServerName1 = "SRV1";
    p.ServerName2 = "SRV2";
    p.DbName1 = p.DbName2 = "Sales";
    p.TableName1 = p.TableName2 = "Orders";
    p.ObjId1 = 11;
    p.ObjId2 = 12;
    p.SourceList = {"ignored, count is 0"};
    return p;
}

void Drive(const std::function<void(frmSaveComparison *)> &steps) {
    qbltest::OnNextModal([steps](QWidget *w) { steps(qobject_cast<frmSaveComparison *>(w)); });
}

} // namespace

TEST_F(SaveDialog, ProposesTheTableAndDateAndStoresWithPrinting) {
    const QString proposed = "Orders - " + QLocale::system().toString(QDate::currentDate(), "MMM dd, yyyy");
    QString shown;
    Drive([&](frmSaveComparison *d) {
        shown = d->txtProcessName->text();
        d->optPrint->setChecked(true);
        qbltest::ClickButton(d, "cmdOK");
    });
    qbltest::ExpectMsgBox("Comparison process saved successfully.", vbOK, "Quorbel", vbInformation);
    const SaveComparisonResult r = SaveComparisonDialog(nullptr, OrdersComparison());
    EXPECT_EQ(shown, proposed);
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.name, proposed);
    const tSavedProcess stored = GetSavedProcessDetails(proposed).process;
    EXPECT_EQ(stored.lngId, 1);
    EXPECT_TRUE(stored.Print);
    EXPECT_EQ(stored.ObjId2, 12);
    EXPECT_EQ(stored.TableName1, "Orders");
    EXPECT_FALSE(QFile::exists(GetObjectListFileName(1, gstrDataFolder, true)));
}

TEST_F(SaveDialog, RefusedNamesKeepTheDialogOpen) {
    const struct {
        QString name;
        QString message;
        int style;
    } cases[] = {{"   ", "Please enter a name for comparison process.", vbInformation},
                 {" a]b ", "The name of a comparison process cannot contain \"]\".", vbExclamation}};
    for (const auto &c : cases) {
        bool stayedOpen = false;
        Drive([&](frmSaveComparison *d) {
            d->txtProcessName->setText(c.name);
            qbltest::ClickButton(d, "cmdOK");
            stayedOpen = d->isVisible();
            qbltest::ClickButton(d, "cmdCancel");
        });
        qbltest::ExpectMsgBox(c.message, vbOK, "Quorbel", c.style);
        const SaveComparisonResult r = SaveComparisonDialog(nullptr, OrdersComparison());
        EXPECT_TRUE(stayedOpen) << c.name.toStdString();
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(CountSavedProcesses(), 0);
    }
}

TEST_F(SaveDialog, OverwriteIsAskedAndKeepsTheId) {
    tSavedProcess first = OrdersComparison();
    first.strName = "Other";
    ASSERT_TRUE(SaveComparisonProcess(first).ok);
    first.strName = "Weekly";
    ASSERT_TRUE(SaveComparisonProcess(first).ok);
    const QString question = "Comparison process with name weekly already exists.\n\nDo you want to overwrite it?";

    tSavedProcess changed = OrdersComparison();
    changed.TableName1 = "Invoices";
    QStringList listed;
    Drive([&](frmSaveComparison *d) {
        for (int i = 0; i < d->lstServers->count(); ++i)
            listed << d->lstServers->item(i)->text();
        d->txtProcessName->setText("weekly");
        qbltest::ClickButton(d, "cmdOK"); // answered No: stays open, nothing stored
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(GetSavedProcessDetails("Weekly").process.TableName1, "Orders");
        qbltest::ClickButton(d, "cmdOK");
    });
    // The question that replaces a stored process answers No by default.
    const int style = vbYesNo | vbQuestion | vbDefaultButton2;
    qbltest::ExpectMsgBox(question, vbNo, "Overwrite Comparison Process", style);
    qbltest::ExpectMsgBox(question, vbYes, "Overwrite Comparison Process", style);
    qbltest::ExpectMsgBox("Comparison process saved successfully.", vbOK);
    const SaveComparisonResult r = SaveComparisonDialog(nullptr, changed);
    EXPECT_EQ(listed, (QStringList{"Other", "Weekly"}));
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(CountSavedProcesses(), 2);
    EXPECT_EQ(GetSavedProcessId("Weekly"), 2);
    EXPECT_EQ(GetSavedProcessDetails("Weekly").process.TableName1, "Invoices");
}

// Whatever the table is called, the proposed name is one the dialog stores as it stands.
TEST_F(SaveDialog, ProposesOnlyNamesItTakes) {
    const QString date = QLocale::system().toString(QDate::currentDate(), "MMM dd, yyyy");
    const struct {
        QString table;
        QString proposed;
    } cases[] = {
        {"[Order]s=x", "(Order)s-x - " + date},
        {"", " - " + date},
        {QString(300, 'T'), QString(kMaxProcessNameLength - 3 - date.size(), 'T') + " - " + date},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table.left(20).toStdString());
        tSavedProcess comparison = OrdersComparison();
        comparison.TableName1 = c.table;
        QString shown;
        Drive([&](frmSaveComparison *d) {
            shown = d->txtProcessName->text();
            qbltest::ClickButton(d, "cmdOK");
        });
        qbltest::ExpectMsgBox("Comparison process saved successfully.", vbOK, "Quorbel", vbInformation);
        const SaveComparisonResult r = SaveComparisonDialog(nullptr, comparison);
        EXPECT_EQ(shown, c.proposed);
        EXPECT_TRUE(r.saved);
        EXPECT_TRUE(GetSavedProcessDetails(c.proposed.trimmed()).found);
    }
}

namespace {

// A stored process with an export step and a print step, as a scheduled run has it.
tSavedProcess AllShop() {
    tSavedProcess p = OrdersComparison();
    p.strName = "AllShop";
    p.ExportFilePath = qbltest::TestHome() + "/allshop.csv";
    p.ExportType = 2;
    p.Print = true;
    return p;
}

const QString kReplaceQuestion = "Comparison process with name AllShop already exists.\n\nDo you want to overwrite it?";

} // namespace

// Save from a new report window, which has no export or print step of its own, the name of a
// stored process and Yes: a process of the report's kind (an object's structure) keeps its export
// file and type and its print step (the box shows the stored step as soon as the name is the
// process's); a process of another kind (a table's data) keeps none of them, as its export is no
// export of a report and its print no print of one.
TEST_F(SaveDialog, ReplacingFromANewReportWindowKeepsTheStepsOfAProcessOfItsKind) {
    tSavedProcess sameKind = AllShop();
    sameKind.CompType = 1;
    sameKind.CompSubType = 35;
    sameKind.ExportFilePath = qbltest::TestHome() + "/allshop.txt";
    sameKind.ExportType = 0;
    const struct {
        const char *kind;
        tSavedProcess stored;
        bool kept;
    } cases[] = {{"same kind", sameKind, true}, {"other kind", AllShop(), false}};
    InstallSavedComparisonHooks();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        DeleteSavedProcess("AllShop"); // the case before's
        ASSERT_TRUE(SaveComparisonProcess(c.stored).ok);
        bool boxShown = !c.kept;
        qbltest::OnNextModal([](QWidget *w) {
            auto *report = qobject_cast<frmReport *>(w);
            ASSERT_NE(report, nullptr);
            report->cmdSave->click();
            report->cmdExit->click();
        });
        Drive([&](frmSaveComparison *d) {
            d->txtProcessName->setText("AllShop");
            boxShown = d->optPrint->isChecked();
            qbltest::ClickButton(d, "cmdOK");
        });
        qbltest::ExpectMsgBox(kReplaceQuestion, vbYes);
        qbltest::ExpectMsgBox("Comparison process saved successfully.", vbOK);
        gstrReportText = "Source: SRV1.Sales.Orders";
        frmReport report;
        report.ShowUp("Comparison Report", "SRV1", "SRV2", "Sales", "Sales", "Orders", "Orders", 1, 35, 0,
                      "0,1,0,0,0,0,0", -1, false, QString(), 0, 0, {}, {}, false, 0, 0);
        gstrReportText.clear();
        EXPECT_EQ(boxShown, c.kept);
        const tSavedProcess stored = GetSavedProcessDetails("AllShop").process;
        EXPECT_EQ(stored.lngId, 1);
        EXPECT_EQ(stored.CompSubType, 35) << "the report's comparison was stored";
        EXPECT_EQ(stored.ExportFilePath, c.kept ? c.stored.ExportFilePath : QString());
        EXPECT_EQ(stored.ExportType, c.kept ? c.stored.ExportType : 0);
        EXPECT_EQ(stored.Print, c.kept);
    }
    SetReportSavedServices({});
}

// The data of a table saved under the name its structure comparison was saved under, with Enter
// and Enter: the overwrite question's Enter answers No, and the structure comparison stays whole.
TEST_F(SaveDialog, EnterAndEnterNeverReplaceAStoredComparison) {
    const QString name = "Customers - " + QLocale::system().toString(QDate::currentDate(), "MMM dd, yyyy");
    tSavedProcess structure = AllShop();
    structure.strName = name;
    structure.CompType = 1;
    structure.CompSubType = 35;
    structure.TableName1 = structure.TableName2 = "Customers";
    structure.ExportFilePath = qbltest::TestHome() + "/customers.txt";
    structure.ExportType = 0;
    ASSERT_TRUE(SaveComparisonProcess(structure).ok);
    tSavedProcess data = OrdersComparison();
    data.TableName1 = data.TableName2 = "Customers";

    QStringList answered;
    qbltest::UseRealMsgBoxes([&](QMessageBox *box) {
        answered << box->text();
        QWidget *target = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(target, Qt::Key_Return);
    });
    bool stayedOpen = false;
    QString proposed;
    Drive([&](frmSaveComparison *d) {
        proposed = d->txtProcessName->text();
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Return);
        stayedOpen = d->isVisible();
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
    });
    const SaveComparisonResult r = SaveComparisonDialog(nullptr, data);
    EXPECT_EQ(proposed, name);
    ASSERT_EQ(answered.size(), 1);
    EXPECT_TRUE(answered[0].startsWith("Comparison process with name " + name + " already exists."));
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(r.saved);
    const tSavedProcess stored = GetSavedProcessDetails(name).process;
    EXPECT_EQ(stored.CompType, 1);
    EXPECT_EQ(stored.CompSubType, 35);
    EXPECT_EQ(stored.ExportFilePath, structure.ExportFilePath);
}

// A replayed comparison saved over its process stores the steps it ran with, and the print step as
// the user left the box: unticked here.
TEST_F(SaveDialog, ReplacingFromAReplayStoresTheStepsAsTheUserLeftThem) {
    ASSERT_TRUE(SaveComparisonProcess(AllShop()).ok);
    tSavedProcess replay = AllShop();
    replay.strName.clear();
    replay.ExportFilePath = qbltest::TestHome() + "/allshop.htm";
    replay.ExportType = 1;
    Drive([](frmSaveComparison *d) {
        d->txtProcessName->setText("AllShop");
        d->optPrint->click();
        qbltest::ClickButton(d, "cmdOK");
    });
    qbltest::ExpectMsgBox(kReplaceQuestion, vbYes);
    qbltest::ExpectMsgBox("Comparison process saved successfully.", vbOK);
    EXPECT_TRUE(SaveComparisonDialog(nullptr, replay).saved);
    const tSavedProcess stored = GetSavedProcessDetails("AllShop").process;
    EXPECT_EQ(stored.ExportFilePath, replay.ExportFilePath);
    EXPECT_EQ(stored.ExportType, 1);
    EXPECT_FALSE(stored.Print);
}
