// The developer menu's tools on a main window connected to a fixture server.

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/OptionSettings.h"
#include "core/ServerList.h"
#include "core/frmExecSp.h"
#include "core/frmOptionsDebug.h"
#include "core/modDebug.h"
#include "datacompare/frmCompareDataOptions.h"
#include "mainwindow/DeveloperMenu.h"
#include "mainwindow/frmDebugCreateObjects.h"
#include "mainwindow/frmMain.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/MainWindowFixture.h"
#include "util/modRegistry.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The fixture script makes one database with one table whose primary key and default constraint
// are both named, so the tests can look for PK_Items and DF_Items_Name in what the tools report;
// each GO ends a batch.
const char *kFixture = R"(CREATE DATABASE Alpha
GO
USE Alpha
GO
CREATE TABLE dbo.Items (ItemID int NOT NULL CONSTRAINT PK_Items PRIMARY KEY CLUSTERED, Name nvarchar(40) NULL CONSTRAINT DF_Items_Name DEFAULT ('none'))
GO
)";

// Each test gets a fresh engine fixture and error recorder, and the window is only made by open(),
// so every test chooses whether it starts connected.
class DeveloperMenuTest : public ::testing::Test {
protected:
    // The fixture must load before anything else, and ASSERT_TRUE stops SetUp if the script fails;
    // the registry value and globals after it are set before any window opens, with debug mode on
    // for the developer tools.
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("devmenu"));
        ASSERT_TRUE(fx->load(QString::fromUtf8(kFixture)));
        SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("ShowTipOfDay"), 0);
        gblnShowOwners = false;
        gblnDebugMode = true;
        gblnAnalyzeConstraints = false;
        frmMain::SetMDACVersionOverride(0);
    }
    // The window is destroyed before the loop, so anything reported while it closes is still
    // caught; every recorded error report fails the test.
    void TearDown() override {
        window.reset();
        gblnDebugMode = false;
        for (const ErrorReport &r : recorder.reports())
            ADD_FAILURE() << "error report " << r.strProcName.toStdString() << ": " << r.strErrDesc.toStdString();
    }

    // The fixture server is stored with database Alpha before the window opens; with connect false
    // the window only activates, so panel 0 has no database, as the first test checks.
    frmMain &open(bool connect) {
        qbltest::StoreServer(fx->serverName(), QStringLiteral("Alpha"));
        window = qbltest::OpenMainWindow(connect ? qbltest::WindowStart::Connected : qbltest::WindowStart::Activated);
        return *window;
    }

    std::unique_ptr<qbltest::EngineFixture> fx;
    ErrorReportRecorder recorder;
    std::unique_ptr<frmMain> window;
};

} // namespace

// Unconnected, both tools refuse with the same prompt; the second expectation checks only its text
// and button.
TEST_F(DeveloperMenuTest, ToolsOfTheSourceObjectRefuseWithoutASourceDatabase) {
    frmMain &w = open(false);
    ASSERT_EQ("", w.PanelDatabase(0));
    qbltest::ExpectMsgBox(QStringLiteral("Please connect to the server first."), vbOK, QStringLiteral("Quorbel"),
                          vbExclamation);
    DeveloperMenu::GetObjSchemaById(&w);
    qbltest::ExpectMsgBox(QStringLiteral("Please connect to the server first."), vbOK);
    DeveloperMenu::ExecuteStoredProcedure(&w); // no window opens
}

TEST_F(DeveloperMenuTest, MessageBoxToolsShowWhatTheCatalogReturns) {
    frmMain &w = open(true);
    ASSERT_EQ("Alpha", w.PanelDatabase(0));
    // After connecting, the selected source object is Items, and column 2 of its row holds the
    // object id that the schema tool is expected to print.
    ASSERT_EQ("Items", w.Panel(0).pvlSqlObj->CellText(w.Panel(0).pvlSqlObj->SelectedIndex(), 0));
    const int id = w.Panel(0).pvlSqlObj->CellText(w.Panel(0).pvlSqlObj->SelectedIndex(), 2).toInt();
    const QString version = GetServerVersion(gudtCurServer[0]);
    ASSERT_NE("", version);

    qbltest::ExpectMsgBox(QStringLiteral("CONSTRAINT [PK_Items] PRIMARY KEY CLUSTERED ([ItemID])\n"), vbOK,
                          QStringLiteral("Quorbel"), vbOKOnly);
    DeveloperMenu::GetTableIndexes(&w);

    // GetServerVersion shows two boxes in order: the source's version, then both servers'
    // connection entries; the expected text is built with CRLF and turned into LF to match the
    // prompt.
    qbltest::ExpectMsgBox(version, vbOK, QStringLiteral("Quorbel"), vbOKOnly);
    qbltest::ExpectMsgBox(QString(QStringLiteral("Server 1\r\n") + FormatConnectionEntry(gudtCurServer[0]) +
                                  QStringLiteral("\r\n\r\nServer 2\r\n") + FormatConnectionEntry(gudtCurServer[1]))
                              .replace("\r\n", "\n"),
                          vbOK);
    DeveloperMenu::GetServerVersion(&w);

    // GetObjSchemaById also shows two boxes: the server's version and numeric version with the
    // selected object's name and id, then the object's schema.
    const tServer &source = gudtCurServer[0];
    qbltest::ExpectMsgBox(QStringLiteral("Server ver: %1, NumVersion = %2\n\nObject Name: Items\n\nObject Id: %3")
                              .arg(source.strVersion)
                              .arg(source.lngNumVersion)
                              .arg(id),
                          vbOK);
    qbltest::ExpectMsgBox(QStringLiteral("lstrSchema: dbo"), vbOK);
    DeveloperMenu::GetObjSchemaById(&w);
}

TEST_F(DeveloperMenuTest, DialogToolsOpenTheirWindows) {
    frmMain &w = open(true);
    // The page width of 25000 should appear in the debug options as 25,000, with a thousands
    // separator.
    w.Panel(0).txtTXProc->setPageWidth(25000);
    // Each handler is registered before the call that opens its modal window and rejects it, so
    // the call returns.
    qbltest::OnNextModal([](QWidget *m) {
        auto *dlg = qobject_cast<frmOptionsDebug *>(m);
        ASSERT_NE(nullptr, dlg);
        EXPECT_EQ("25,000", dlg->txtGen[0]->text()) << "the source pane's page size";
        dlg->reject();
    });
    DeveloperMenu::DebugOptions(&w);
    qbltest::OnNextModal([](QWidget *m) {
        EXPECT_NE(nullptr, qobject_cast<frmCompareDataOptions *>(m));
        qobject_cast<QDialog *>(m)->reject();
    });
    DeveloperMenu::DataComparisonOptions(&w);
}

TEST_F(DeveloperMenuTest, CreateObjectsOpensTheCloneWindowForTheSelectedSourceObject) {
    frmMain &w = open(true);
    qbltest::OnNextModal([this](QWidget *m) {
        auto *dlg = qobject_cast<frmDebugCreateObjects *>(m);
        ASSERT_NE(nullptr, dlg);
        // lblGen[2] names the selected object together with its database and the fixture's server.
        EXPECT_EQ(QStringLiteral("Items (Database: Alpha, Server: %1)").arg(fx->serverName()), dlg->lblGen[2]->text());
        dlg->reject();
    });
    DeveloperMenu::CreateObjects(&w);
}

TEST_F(DeveloperMenuTest, GetTableConstrainsShowsTheDefaultsOfTheSourceTable) {
    frmMain &w = open(true);
    QStringList prompts;
    // Every prompt is collected rather than matched exactly: exactly one box must appear, and it
    // only has to mention the default constraint.
    SetMsgBoxHandler([&prompts](const QString &prompt, int, const QString &) {
        prompts << prompt;
        return int(vbOK);
    });
    DeveloperMenu::GetTableConstrains(&w);
    ASSERT_EQ(1, prompts.size());
    EXPECT_TRUE(prompts.first().contains("DF_Items_Name")) << prompts.first().toStdString();
}
