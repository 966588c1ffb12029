// The clone window of the developer menu on a fixture database.

#include "controls/ScriptPane.h"
#include "core/CatalogNoticeBoxes.h"
#include "mainwindow/frmDebugCreateObjects.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kAborting = QStringLiteral("Error occured - aborting.");

class CloneTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCatalogNotices(); // the statements' notices become message boxes
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("clone"));
        ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
                                            "CREATE TABLE dbo.Orders (OrderID int NOT NULL, Note nvarchar(20) NULL)")));
        server.strName = fx->serverName();
        server.strVersion = QStringLiteral("9.00.3042");
        server.lngNumVersion = 9;
        const QStringList ids =
            qbltest::FirstColumn(fx->query(QStringLiteral("Shop"), QStringLiteral("SELECT object_id('dbo.Orders')")));
        ASSERT_EQ(1, ids.size());
        orderId = ids.first().toInt();
    }
    void TearDown() override {
        for (const ErrorReport &r : recorder.reports().mid(expectedReports))
            ADD_FAILURE() << "error report " << r.strProcName.toStdString() << ": " << r.strErrDesc.toStdString();
    }

    std::unique_ptr<frmDebugCreateObjects> openWindow() {
        auto dlg = std::make_unique<frmDebugCreateObjects>(server, 50, QStringLiteral("Shop"), QStringLiteral("Orders"),
                                                           orderId);
        dlg->show();
        QApplication::processEvents(); // the first activation
        return dlg;
    }

    QStringList tables() {
        return qbltest::FirstColumn(fx->query(
            QStringLiteral("Shop"), QStringLiteral("SELECT name FROM sysobjects WHERE xtype = 'U' ORDER BY name")));
    }

    QString question(int count, const QString &last) {
        return QStringLiteral("This drops and creates %1 objects (Orders_0001%2) in the database Shop on the server "
                              "embedded:clone.\n\nExisting objects of these names are dropped first. Do you want to "
                              "continue?")
            .arg(count)
            .arg(last.isEmpty() ? QString() : QStringLiteral(" to ") + last);
    }

    void expectQuestion(int count, const QString &last, int answer) {
        qbltest::ExpectMsgBox(question(count, last), answer, QStringLiteral("Create Objects"),
                              vbYesNo | vbQuestion | vbDefaultButton2);
    }

    std::unique_ptr<qbltest::EngineFixture> fx;
    tServer server;
    int orderId = 0;
    ErrorReportRecorder recorder;
    int expectedReports = 0; // reports a test checks itself
};

} // namespace

TEST(frmDebugCreateObjectsNames, CloneNamesFollowSeparatorAndFormat) {
    struct Case {
        const char *separator, *format;
        int i;
        const char *expected;
    };
    const Case cases[] = {
        {"_", "0000", 1, "Orders_0001"}, {"_", "0000", 12345, "Orders_12345"},
        {"_", "", 7, "Orders_7"},        {"_", "   ", 7, "Orders_7"},
        {"", "00", 3, "Orders03"},       {"-", "#,##0", 1234, "Orders-1,234"},
        {"_", " 000 ", 5, "Orders_005"}, {"_", "v0", 2, "Orders_v2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected,
                  frmDebugCreateObjects::BuildCloneName(QStringLiteral("Orders"), c.separator, c.format, c.i))
            << c.separator << "|" << c.format << "|" << c.i;
}

TEST_F(CloneTest, OpensWithTheObjectsScriptAndTheFirstClonesScript) {
    auto dlg = openWindow();
    EXPECT_EQ("Create Objects", dlg->windowTitle());
    EXPECT_EQ(QStringLiteral("Object Id: %1").arg(orderId), dlg->lblGen[0]->text());
    EXPECT_EQ("Orders (Database: Shop, Server: embedded:clone)", dlg->lblGen[2]->text());
    EXPECT_EQ("", dlg->lblGen[5]->text());
    EXPECT_EQ("_", dlg->fedSeparator->text());
    EXPECT_EQ("0000", dlg->fedFormat->text());
    EXPECT_TRUE(dlg->txtTXProc->text().contains("OrderID"));
    EXPECT_TRUE(dlg->txtCreate->text().contains("Orders_0001"));
    EXPECT_TRUE(dlg->txtCreate->text().contains("USE [Shop]")) << "the first clone's script has its header";
}

TEST_F(CloneTest, CountsOutsideOneToTenThousandAreRefused) {
    auto dlg = openWindow();
    struct Case {
        const char *text;
        const char *refusal; // nullptr: valid
        int count;
        const char *shown;
    };
    const Case cases[] = {
        {"", "Please enter number of objects to be created.", 0, ""},
        {"abc", "Please enter numeric value.", 0, "abc"},
        {"0", "Please enter positive value.", 0, "0"},
        {"10001", "Maximim number of objects cannot exceed 10,000.", 0, "10001"},
        {"99999999999", "Maximim number of objects cannot exceed 10,000.", 0, "99999999999"},
        {"10000", nullptr, 10000, "10,000"},
        {"1,000", nullptr, 1000, "1,000"},
        {"0005", nullptr, 5, "5"},
    };
    for (const Case &c : cases) {
        dlg->fedObjectsCount->setText(QString::fromLatin1(c.text));
        if (c.refusal)
            qbltest::ExpectMsgBox(QString::fromLatin1(c.refusal), vbOK, QStringLiteral("Quorbel"), vbInformation);
        const auto check = dlg->ValidateObjectsCount();
        EXPECT_EQ(c.refusal == nullptr, check.valid) << c.text;
        EXPECT_EQ(c.count, check.count) << c.text;
        EXPECT_EQ(c.shown, dlg->fedObjectsCount->text()) << c.text;
    }
}

TEST_F(CloneTest, OnlyFiveDigitsCanBeTypedButAGroupedCountIsKept) {
    auto dlg = openWindow();
    dlg->fedObjectsCount->clear();
    QTest::keyClicks(dlg->fedObjectsCount, QStringLiteral("1a2,3456789"));
    EXPECT_EQ("12345", dlg->fedObjectsCount->text());
    dlg->fedObjectsCount->setText(QStringLiteral("10000"));
    ASSERT_TRUE(dlg->ValidateObjectsCount().valid);
    EXPECT_EQ("10,000", dlg->fedObjectsCount->text());
    EXPECT_EQ(10000, dlg->ValidateObjectsCount().count) << "the count shown after a run reads the same again";
}

TEST_F(CloneTest, ARunAsksNamingServerAndDatabaseThenClones) {
    auto dlg = openWindow();
    dlg->fedObjectsCount->setText(QStringLiteral("3"));
    expectQuestion(3, QStringLiteral("Orders_0003"), vbNo);
    dlg->cmdOK->click();
    EXPECT_EQ(QStringList{"Orders"}, tables()) << "No: nothing dropped or created";

    expectQuestion(3, QStringLiteral("Orders_0003"), vbYes);
    qbltest::ExpectMsgBox(QStringLiteral("Done!"), vbOK, QStringLiteral("Quorbel"), vbOKOnly);
    dlg->cmdOK->click();
    EXPECT_EQ(QStringList({"Orders", "Orders_0001", "Orders_0002", "Orders_0003"}), tables());
    EXPECT_EQ("Processing 3 of 3 ...", dlg->lblGen[5]->text());
    EXPECT_TRUE(dlg->txtSqlExec->text().contains("Orders_0003"));
    EXPECT_FALSE(dlg->IsBusy());
    EXPECT_TRUE(dlg->cmdOK->isEnabled());
}

TEST_F(CloneTest, AFailingStatementStopsTheRunAndKeepsEarlierClones) {
    ASSERT_TRUE(fx->load(QStringLiteral("USE Shop\nGO\nCREATE VIEW dbo.Orders_0002 AS SELECT 1 AS x")));
    auto dlg = openWindow();
    dlg->fedObjectsCount->setText(QStringLiteral("3"));
    expectQuestion(3, QStringLiteral("Orders_0003"), vbYes);
    qbltest::ExpectMsgBox(kAborting, vbOK);
    dlg->cmdOK->click();
    ASSERT_EQ(1, recorder.reports().size()) << "the server's refusal is reported";
    EXPECT_TRUE(recorder.reports().first().strErrDesc.contains("Orders_0002"));
    expectedReports = 1;
    EXPECT_EQ(QStringList({"Orders", "Orders_0001"}), tables());
    EXPECT_FALSE(dlg->IsBusy());
}

TEST_F(CloneTest, ARunningCloneRefusesToCloseAndStops) {
    auto dlg = openWindow();
    dlg->fedObjectsCount->setText(QStringLiteral("3"));
    expectQuestion(3, QStringLiteral("Orders_0003"), vbYes);
    bool refused = false;
    // At the run's first yield: a close request, then Stop.
    QTimer::singleShot(0, dlg.get(), [&] {
        EXPECT_TRUE(dlg->IsBusy());
        EXPECT_TRUE(dlg->cmdStop->isEnabled());
        dlg->close();
        QTest::keyClick(dlg->fedSeparator, Qt::Key_Escape);
        refused = dlg->isVisible();
        dlg->cmdStop->click();
    });
    dlg->cmdOK->click(); // no "Done!" expected
    EXPECT_TRUE(refused) << "neither the close box nor Esc closes the window while it runs";
    EXPECT_EQ(QStringList{"Orders"}, tables()) << "stopped before the first clone";
    EXPECT_EQ("Stopped: 0 of 3 objects created.", dlg->lblGen[5]->text());
    EXPECT_FALSE(dlg->cmdStop->isEnabled());
    dlg->close();
    EXPECT_FALSE(dlg->isVisible()) << "closes once the run has ended";
}

TEST_F(CloneTest, TestRunsTheSetUpStatementsOnly) {
    auto dlg = openWindow();
    EXPECT_TRUE(dlg->btnTest_Click());
    EXPECT_EQ(QStringList{"Orders"}, tables());
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty());
}
