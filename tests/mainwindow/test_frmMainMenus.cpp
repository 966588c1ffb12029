// The main window's menu bar and its script panes' pop-up menu: every entry reached by its key and
// its Alt-letters, the commands with logic of their own, the pop-up's enabling and the comparison
// of highlighted sections.

#include "controls/PvButton.h"
#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/OptionSettings.h"
#include "core/ServerList.h"
#include "core/frmDeleteServer.h"
#include "datacompare/CompareAllData.h"
#include "datacompare/frmCompareDataOptions.h"
#include "datacompare/frmIgnoreColumns.h"
#include "db/ObjectTypes.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainMenuCommands.h"
#include "mainwindow/frmMainMenus.h"
#include "mainwindow/frmMainServices.h"
#include "platform/MsgBox.h"
#include "saved/frmReport.h"
#include "schemacompare/frmCompareAll.h"
#include "schemacompare/modCompareSelected.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/MainWindowFixture.h"
#include "util/modRegistry.h"
#include "widgets/modCombo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

const char *kFixture = R"(CREATE DATABASE Alpha
GO
USE Alpha
GO
CREATE TABLE dbo.Items (ItemID int NOT NULL, Name nvarchar(40) NULL)
GO
INSERT INTO dbo.Items (ItemID, Name) VALUES (1, 'one')
GO
CREATE PROCEDURE dbo.GetItems
AS
SELECT ItemID, Name
FROM dbo.Items
GO
CREATE DATABASE Beta
GO
USE Beta
GO
CREATE TABLE dbo.Items (ItemID int NOT NULL, Name nvarchar(60) NULL)
GO
CREATE PROCEDURE dbo.GetItems
AS
SELECT ItemID, Name
FROM dbo.Items
WHERE ItemID > 0
GO
)";

const QString kNotAvailable = QStringLiteral(" is not available yet in this version of Quorbel.");

// The letter after "&" in a caption; a null character when there is none.
QChar MnemonicOf(const QString &caption) {
    const int amp = caption.indexOf(QLatin1Char('&'));
    return amp >= 0 && amp + 1 < caption.size() ? caption.at(amp + 1).toUpper() : QChar();
}

Qt::Key LetterKey(QChar letter) { return Qt::Key(letter.unicode()); }

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("menus"));
        ASSERT_TRUE(fx->load(QString::fromUtf8(kFixture)));
        SetValueLong(HKEY_CURRENT_USER, kRegKeyQBL, QStringLiteral("ShowTipOfDay"), 0);
        gblnShowOwners = false;
        gblnAnalyzeConstraints = false;
        gblnDebugMode = false;
        gblnFilterOfflineDbs = false;
        glngCursorLocation = 2;
        glngCacheSize = 5;
        glngRunSavedComp = 0;
        qbltest::StoreServer(fx->serverName(), QStringLiteral("Alpha"));
        recorder = std::make_unique<ErrorReportRecorder>();
    }

    void TearDown() override {
        window.reset();
        for (const ErrorReport &r : recorder->reports())
            ADD_FAILURE() << "error report " << r.strProcName.toStdString() << ": " << r.strErrDesc.toStdString();
        MainMenus::SetCommandObserver(nullptr);
        MainServices::SetCompareReportOverride(nullptr);
        frmMain::SetPopupRunner(nullptr);
        gblnDebugMode = false;
        gblnShowOwners = false;
        gblnAnalyzeConstraints = false;
        glngCursorLocation = 2;
        glngCacheSize = 5;
    }

    frmMain &open() {
        window = qbltest::OpenMainWindow(qbltest::WindowStart::Activated);
        return *window;
    }

    // Both panels connected, the target on Beta.
    frmMain &openConnected() {
        window = qbltest::OpenMainWindow();
        EXPECT_TRUE(qbltest::PickRow(window->Panel(1).pvlDb, QStringLiteral("Beta")));
        return *window;
    }

    void activate(frmMain &w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // Presses the Alt-letter of the path's menu on the window, then the letter of each further
    // part in the menu that is open.
    void pressMnemonics(frmMain &w, const QString &path) {
        const QStringList parts = path.split(QLatin1Char('|'));
        for (int i = 0; i < parts.size(); ++i) {
            const QChar letter = MnemonicOf(parts[i]);
            ASSERT_FALSE(letter.isNull()) << "no Alt-letter in " << parts[i].toStdString();
            if (i == 0) {
                QTest::keyClick(&w, LetterKey(letter), Qt::AltModifier);
            } else {
                QWidget *menu = QApplication::activePopupWidget();
                ASSERT_NE(nullptr, menu) << "no menu open before " << parts[i].toStdString();
                QTest::keyClick(menu, LetterKey(letter));
            }
        }
    }

    void closeMenus() {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    std::unique_ptr<qbltest::EngineFixture> fx;
    std::unique_ptr<ErrorReportRecorder> recorder;
    std::unique_ptr<frmMain> window;
};

struct EntryCase {
    QString path;
    QKeySequence key;
    QString command;
};

std::vector<EntryCase> ExpectedEntries() {
    const QString s = QStringLiteral("&Structure Comparisons|");
    std::vector<EntryCase> t = {
        {"&File|&Connect to the Server", Qt::Key_F5, "cmdConnect_Click"},
        {"&File|Refresh - &Source", {}, "FileRefresh(0)"},
        {"&File|Refresh - &Target", {}, "FileRefresh(1)"},
        {"&File|&Run Saved Comparison Process", Qt::CTRL | Qt::Key_F5, "RunSavedProcess(0)"},
        {"&File|E&xit", {}, "Exit"},
        {s + "Compare &Selected Objects", Qt::Key_F7, "cmdCompare_Click"},
        {s + "Compare &All Objects", Qt::Key_F8, "cmdCompareAll_Click"},
        {"&Data Comparisons|Compare &Data in Single Pair of Tables", Qt::Key_F9, "cmdCompData_Click"},
        {"&Data Comparisons|Compare Data in &Selected Tables", {}, "DataCompareSelective"},
        {"&Data Comparisons|Compare Data in &All Tables", {}, "DataCompareAll"},
        {"S&QL|Build SQL CREATE Statement - &Source", {}, "SqlCreate(0)"},
        {"S&QL|Build SQL CREATE Statement - &Target", {}, "SqlCreate(1)"},
        {"&Tools|&Add Server", {}, "AddServer"},
        {"&Tools|&Remove Server", {}, "RemoveServer"},
        {"&Tools|Data A&nalyzer|Analyze Data in &Source Table", {}, "cmdAnalyzeData_Click(0)"},
        {"&Tools|Data A&nalyzer|Analyze Data in &Target Table", {}, "cmdAnalyzeData_Click(1)"},
        {"&Tools|&Find Object|In &Source Database", {}, "FindObject(0)"},
        {"&Tools|&Find Object|In &Target Database", {}, "FindObject(1)"},
        {"&Tools|Atta&ch Database", {}, "AttachDatabase"},
        {"&Tools|List All Ignored Columns - &Data Comparisons", {}, "IgnoredColumnsList(1)"},
        {"&Tools|List All Ignored Columns - &Structure Comparisons", {}, "IgnoredColumnsList(2)"},
        {"&Tools|&Timeout", {}, "Timeout"},
        {"&Tools|&Options...", {}, "Options"},
        {"&Help|&Index...", Qt::Key_F1, "cmdHelp_Click"},
        {"&Help|&Tip of the Day...", Qt::CTRL | Qt::Key_F1, "TipOfDay"},
        {"&Help|Technical &Support", {}, "TechnicalSupport"},
        {"&Help|&About...", Qt::SHIFT | Qt::Key_F1, "About"},
        {"De&bug|&Create Objects", {}, "DebugCreateObjects"},
        {"De&bug|Db_GetObj&SchemaById", {}, "DebugGetObjSchemaById"},
        {"De&bug|Te&mp", {}, "DebugTemp"},
        {"De&bug|&Execute Stored Procedure", {}, "DebugExecuteStoredProcedure"},
        {"De&bug|&Attach Database", {}, "DebugAttachDatabase"},
        {"De&bug|Get Table Co&nstrains", {}, "DebugGetTableConstraints"},
        {"De&bug|Get Table &Indexes", {}, "DebugGetTableIndexes"},
        {"De&bug|Create Stored P&rocedures", {}, "DebugCreateProcedures"},
        {"De&bug|&Options", {}, "DebugOptions"},
        {"De&bug|&Data Comparison Options", {}, "DebugDataComparisonOptions"},
        {"De&bug|&Get Server Version", {}, "DebugGetServerVersion"},
        {"De&bug|Strip Commen&ts", {}, "DebugStripComments"},
    };
    // The four compare-by-type menus: the same seven types, all or selected, simple or detailed.
    const char *types[7] = {"&Tables",   "&Procedures",    "&Functions",  "&Views",
                            "T&riggers", "R&elationships", "&Constraints"};
    const struct {
        const char *menu, *verb, *suffix, *command;
    } kinds[4] = {{"&Bulk Comparisons|&Simple|", "Compare All ", "", "bulk,simple"},
                  {"&Bulk Comparisons|&Details|", "Compare All ", " - Details", "bulk,details"},
                  {"S&elective Comparisons|&Simple|", "Compare Selected ", "", "selective,simple"},
                  {"S&elective Comparisons|&Details|", "Compare Selected ", " - Details", "selective,details"}};
    for (const auto &k : kinds)
        for (int i = 0; i < 7; ++i)
            t.push_back({s + k.menu + k.verb + types[i] + k.suffix,
                         {},
                         QStringLiteral("MenuCompareAll_Click(%1,%2)").arg(i).arg(QLatin1String(k.command))});
    return t;
}

} // namespace

// ------------------------------------------------------------------------------ menu bar

TEST_F(MenuTest, EveryEntryIsReachedByItsKeyAndItsAltLetters) {
    gblnDebugMode = true;          // the Debug menu is there
    gblnAnalyzeConstraints = true; // and so are the Constraints entries
    frmMain &w = open();
    activate(w);
    QStringList seen;
    MainMenus::SetCommandObserver([&seen](const QString &command) { seen << command; });
    const std::vector<EntryCase> cases = ExpectedEntries();
    for (const EntryCase &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QAction *action = w.Menus()->Action(c.path);
        ASSERT_NE(nullptr, action);
        EXPECT_TRUE(action->isVisible());
        EXPECT_TRUE(action->isEnabled());
        EXPECT_EQ(c.key, action->shortcut());
        seen.clear();
        pressMnemonics(w, c.path);
        EXPECT_EQ(QStringList{c.command}, seen) << "by Alt-letters";
        closeMenus();
        if (!c.key.isEmpty()) {
            seen.clear();
            QTest::keySequence(&w, c.key);
            EXPECT_EQ(QStringList{c.command}, seen) << "by key";
        }
    }
    // No entry of the menu bar is left out of the table above.
    int entries = 0;
    for (const MainMenuEntry &e : MainMenuTable())
        entries += e.path.endsWith(QLatin1String("|-")) ? 0 : 1;
    EXPECT_EQ(int(cases.size()), entries);
}

TEST_F(MenuTest, MenusAndButtonsNeverShareAnAltLetter) {
    gblnDebugMode = true;
    frmMain &w = open();
    QList<QChar> letters;
    for (QAction *top : w.menuBar()->actions()) {
        const QChar letter = MnemonicOf(top->text());
        ASSERT_FALSE(letter.isNull()) << top->text().toStdString();
        EXPECT_FALSE(letters.contains(letter)) << "two menus on Alt+" << QString(letter).toStdString();
        letters << letter;
    }
    for (QAbstractButton *b : w.findChildren<QAbstractButton *>()) {
        const QChar letter = MnemonicOf(b->text());
        if (!letter.isNull()) {
            EXPECT_FALSE(letters.contains(letter)) << b->objectName().toStdString() << " shares a menu's letter";
        }
    }
}

// Alt+S and Alt+D open their menus, and only them; the buttons that used those letters run on
// Alt+L and Alt+M.
TEST_F(MenuTest, AltSAndAltDEachReachOneCommand) {
    gblnDebugMode = true; // the Debug menu is there too and must not take Alt+D
    frmMain &w = open();
    activate(w);
    QStringList seen;
    MainMenus::SetCommandObserver([&seen](const QString &command) { seen << command; });
    const struct {
        Qt::Key menuKey, itemKey;
        const char *menu, *command;
    } cases[] = {{Qt::Key_S, Qt::Key_S, "&Structure Comparisons", "cmdCompare_Click"},
                 {Qt::Key_D, Qt::Key_D, "&Data Comparisons", "cmdCompData_Click"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        w.Panel(0).txtTXProc->setFocus();
        seen.clear();
        QTest::keyClick(&w, c.menuKey, Qt::AltModifier);
        QWidget *open = QApplication::activePopupWidget();
        EXPECT_EQ(w.Menus()->Menu(QLatin1String(c.menu)), open);
        ASSERT_NE(nullptr, open);
        QTest::keyClick(open, c.itemKey);
        EXPECT_EQ(QStringList{QLatin1String(c.command)}, seen);
        EXPECT_EQ(nullptr, QApplication::activePopupWidget());
        EXPECT_EQ(w.Panel(0).txtTXProc, QApplication::focusWidget()) << "no button took the focus";
    }
    // The buttons run on their own letters (their commands refuse on the empty panels).
    seen.clear();
    for (const Qt::Key key : {Qt::Key_L, Qt::Key_M}) {
        QStringList boxes;
        SetMsgBoxHandler([&boxes](const QString &prompt, int, const QString &title) {
            boxes << title + QStringLiteral(": ") + prompt;
            return int(vbOK);
        });
        activate(w); // as the user comes back to the window after the box
        QTest::keyClick(&w, key, Qt::AltModifier);
        // A button's Alt-letter clicks it after its press animation: wait for the box the click
        // brings (the limit only keeps a button that never clicks from hanging the test).
        QTest::qWaitFor([&boxes] { return !boxes.isEmpty(); }, 60000);
        EXPECT_EQ(QStringList{QStringLiteral("Cannot Compare: Cannot compare - the list of objects is empty.")}, boxes)
            << "Alt+" << char(key);
    }
    EXPECT_TRUE(seen.isEmpty()) << "the buttons run their commands, not a menu entry";
    w.close();
}

TEST_F(MenuTest, DebugMenuOnlyInDebugModeAndConstraintsEntriesFollowTheirOption) {
    frmMain &w = open();
    QMenu *debug = w.Menus()->Menu(QStringLiteral("De&bug"));
    ASSERT_NE(nullptr, debug);
    EXPECT_FALSE(debug->menuAction()->isVisible());
    EXPECT_FALSE(debug->menuAction()->isEnabled());
    const QString constraints[4] = {
        "&Structure Comparisons|&Bulk Comparisons|&Simple|Compare All &Constraints",
        "&Structure Comparisons|&Bulk Comparisons|&Details|Compare All &Constraints - Details",
        "&Structure Comparisons|S&elective Comparisons|&Simple|Compare Selected &Constraints",
        "&Structure Comparisons|S&elective Comparisons|&Details|Compare Selected &Constraints - Details"};
    for (const QString &path : constraints)
        EXPECT_FALSE(w.Menus()->Action(path)->isVisible()) << path.toStdString();
    EXPECT_TRUE(
        w.Menus()->Action("&Structure Comparisons|&Bulk Comparisons|&Simple|Compare All R&elationships")->isVisible());
    gblnAnalyzeConstraints = true;
    w.ConstraintsMenuItems_MaintainVisibility();
    for (const QString &path : constraints)
        EXPECT_TRUE(w.Menus()->Action(path)->isVisible()) << path.toStdString();
}

// The entries run their real commands: on panels with nothing loaded each one refuses in its own
// words (or says that its window is not part of this build).
TEST_F(MenuTest, EntriesRunTheirCommandsAndRefuseOnEmptyPanels) {
    gblnDebugMode = true;
    frmMain &w = open();
    const QString noDbs = QStringLiteral("Cannot compare - the list of databases is empty.");
    const struct {
        const char *path;
        QString prompt;
        const char *title;
    } cases[] = {
        {"&Structure Comparisons|&Bulk Comparisons|&Details|Compare All &Views - Details", noDbs, "Cannot Compare"},
        {"&Structure Comparisons|S&elective Comparisons|&Simple|Compare Selected &Tables", noDbs, "Cannot Compare"},
        {"&Data Comparisons|Compare Data in &Selected Tables", noDbs, "Cannot Compare"},
        {"&Data Comparisons|Compare Data in &All Tables", "Cannot compare - the list of objects is empty.",
         "Cannot Compare"},
        {"S&QL|Build SQL CREATE Statement - &Target",
         "Cannot continue - there is no structure displayed for selected object.", "Cannot Continue"},
        {"&Tools|Data A&nalyzer|Analyze Data in &Target Table", "Cannot analyze - the list of databases is empty.",
         "Cannot Analyze"},
        {"&Tools|&Find Object|In &Source Database", "Cannot search for object - the list of databases is empty.",
         "Cannot Search"},
        {"&Tools|Atta&ch Database", "Please connect to the server first.", "Quorbel"},
        {"De&bug|&Create Objects", "Please connect to the server first.", "Quorbel"},
        {"&File|&Run Saved Comparison Process", "There are no saved processes to run.", "Quorbel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        qbltest::ExpectMsgBox(c.prompt, vbOK, QLatin1String(c.title));
        w.Menus()->Action(QLatin1String(c.path))->trigger();
        EXPECT_FALSE(w.mblnBusy);
        EXPECT_EQ(-1, w.mintPopUpIndex);
    }
    // The entries whose command is a window open it.
    const struct {
        const char *path, *window;
    } windows[] = {
        {"&Tools|List All Ignored Columns - &Structure Comparisons", "frmIgnoreColumnsView"},
        {"&Tools|&Timeout", "frmTimeout"},
        {"&Tools|&Options...", "frmOptions"},
        {"&Help|&Tip of the Day...", "frmTip"},
        {"&Help|&About...", "frmAbout"},
        {"De&bug|Strip Commen&ts", "frmSpare"},
        {"De&bug|&Data Comparison Options", "frmCompareDataOptions"},
    };
    for (const auto &c : windows) {
        QString opened;
        bool canStore = true;
        qbltest::OnNextModal([&opened, &canStore](QWidget *modal) {
            opened = QLatin1String(modal->metaObject()->className());
            if (auto *options = qobject_cast<frmCompareDataOptions *>(modal))
                canStore = options->cmdOK->isEnabled();
            modal->close();
        });
        w.Menus()->Action(QLatin1String(c.path))->trigger();
        EXPECT_EQ(QLatin1String(c.window), opened) << c.path;
        if (opened == QLatin1String("frmCompareDataOptions")) {
            EXPECT_FALSE(canStore) << "without a pair of tables there is nothing to store";
        }
    }
    // While a long action runs, the guarded entries do nothing at all.
    w.mblnBusy = true;
    for (const char *guarded :
         {"&Data Comparisons|Compare Data in &All Tables", "&Tools|Atta&ch Database",
          "&Tools|&Find Object|In &Target Database", "&Tools|List All Ignored Columns - &Data Comparisons"})
        w.Menus()->Action(QLatin1String(guarded))->trigger();
    EXPECT_TRUE(w.mblnBusy);
}

TEST_F(MenuTest, AnalyzeDataEntryRunsTheCommandOnce) {
    frmMain &w = openConnected();
    int analysers = 0;
    qbltest::OnNextModal([&analysers](QWidget *modal) {
        analysers += modal->objectName() == QLatin1String("frmDataAnalyze") ? 1 : 0;
        modal->close();
    });
    w.Menus()->Action(QStringLiteral("&Tools|Data A&nalyzer|Analyze Data in &Source Table"))->trigger();
    EXPECT_EQ(1, analysers) << "the entry's busy flag does not stop its own command";
    EXPECT_FALSE(w.mblnBusy);
}

TEST_F(MenuTest, RefreshTargetAfterThePopUpWasUsedOnTheSource) {
    frmMain &w = openConnected();
    frmMain::SetPopupRunner([](QMenu *) {});
    w.txtTXProc_MouseDown(0, 2); // the pop-up on the source pane, closed without a choice
    w.Panel(1).txtTXProc->setText(QString());
    w.Menus()->Action(QStringLiteral("&File|Refresh - &Target"))->trigger();
    EXPECT_TRUE(w.Panel(1).txtTXProc->text().contains("(60)")) << w.Panel(1).txtTXProc->text().toStdString();
    EXPECT_EQ("Beta", w.PanelDatabase(1));
}

TEST_F(MenuTest, SqlCreateShowsTheStatementOfThePanelsObject) {
    frmMain &w = openConnected();
    QString caption, text;
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *report = qobject_cast<frmReport *>(modal);
        ASSERT_NE(nullptr, report);
        caption = report->windowTitle();
        text = report->txtReport->text();
        report->cmdExit->click();
    });
    w.Menus()->Action(QStringLiteral("S&QL|Build SQL CREATE Statement - &Target"))->trigger();
    EXPECT_EQ("SQL CREATE Statement", caption);
    EXPECT_TRUE(text.contains("CREATE TABLE")) << text.toStdString();
    EXPECT_TRUE(text.contains("(60)")) << "the target's table: " << text.toStdString();
    EXPECT_EQ(-1, w.mintPopUpIndex);
    EXPECT_TRUE(gstrReportText.isEmpty());
}

// ------------------------------------------------------------------------------ Remove Server

TEST_F(MenuTest, RemoveServerWithNoServerStoredOpensNoDialog) {
    RemoveServer(fx->serverName());
    LoadServers();
    ResetCurrentServers();
    window = std::make_unique<frmMain>();
    qbltest::ExpectMsgBox(QStringLiteral("There are no servers stored in the list."), vbOK, QStringLiteral("Quorbel"),
                          vbInformation);
    MenuCommands::RemoveServer(*window); // an unexpected dialog would fail the test
}

TEST_F(MenuTest, RemovingTheCurrentServerLoadsTheRemainingOne) {
    qbltest::StoreServer(QStringLiteral("embedded:gone")); // second entry, current in both panels
    frmMain &w = open();
    gudtCurServer[0].strName = QStringLiteral("embedded:gone");
    gudtCurServer[1] = gudtCurServer[0];
    qbltest::OnNextModal([](QWidget *modal) {
        auto *dialog = qobject_cast<frmDeleteServer *>(modal);
        ASSERT_NE(nullptr, dialog);
        const QList<QListWidgetItem *> hits =
            dialog->lstServers->findItems(QStringLiteral("embedded:gone"), Qt::MatchExactly);
        ASSERT_EQ(1, hits.size());
        hits.first()->setSelected(true);
        qbltest::ExpectMsgBox(
            QStringLiteral("Are you sure that you want to remove\n\nembedded:gone\n\nfrom the list of servers?"),
            vbYes);
        dialog->cmdRemove->click();
    });
    MenuCommands::RemoveServer(w);
    EXPECT_EQ(1, w.Panel(0).cmbServer->count());
    EXPECT_EQ(fx->serverName(), w.Panel(1).cmbServer->currentText());
    EXPECT_EQ(fx->serverName(), gudtCurServer[1].strName);
    EXPECT_EQ("Alpha", w.PanelDatabase(0)) << "the panels were loaded from the remaining server";
    EXPECT_EQ("Alpha", w.PanelDatabase(1));
}

// ------------------------------------------------------------------------------ data of tables

// Hands the report window to `onReport` as soon as it shows. The windows before it (the run and
// its progress) close by themselves, possibly before a scripted modal action could reach them, so
// this watches the top-level windows instead of queuing one action per modal.
namespace {
// The watch ends when the returned timer goes.
std::unique_ptr<QTimer> OnReportWindow(std::function<void(frmReport *)> onReport) {
    auto poll = std::make_unique<QTimer>();
    QTimer *timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, onReport]() {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *report = qobject_cast<frmReport *>(window);
            if (report && report->isVisible()) {
                timer->stop();
                onReport(report);
                return;
            }
        }
    });
    poll->start(20);
    return poll;
}
} // namespace

TEST_F(MenuTest, CompareDataInAllTablesReportsAsADataComparison) {
    RegisterCompareAllDataRun();
    frmMain &w = openConnected();
    tReportComparison shown;
    QString text;
    const auto watch = OnReportWindow([&](frmReport *report) {
        shown = report->comparison();
        text = report->txtReport->text();
        report->cmdExit->click();
    });
    w.Menus()->Action(QStringLiteral("&Data Comparisons|Compare Data in &All Tables"))->trigger();
    EXPECT_TRUE(text.contains("Items")) << text.toStdString();
    EXPECT_EQ(0, shown.lngCompType) << "a data comparison";
    EXPECT_EQ(60, shown.lngCompSubType) << "of all tables";
    EXPECT_EQ("Alpha", shown.strDbName1);
    EXPECT_EQ("Beta", shown.strDbName2);
    EXPECT_TRUE(gstrReportText.isEmpty());
    SetCompareAllDataRunner(nullptr);
}

// ------------------------------------------------------------------------------ pop-up menu

TEST_F(MenuTest, PopUpItemsAreEnabledByThePanesAndTheType) {
    frmMain &w = openConnected();
    struct Case {
        const char *name;
        const char *source, *target;
        int type;
        bool refresh, legend, ignoreColumns, compare;
    };
    const Case cases[] = {
        {"both panes empty", "", "  ", otTable, false, false, false, false},
        {"one pane, procedures", "", "CREATE PROCEDURE p AS SELECT 1", otProcedure, true, true, false, true},
        {"one pane, tables", "CREATE TABLE t (a int)", "", otTable, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ComboSelectByItemData(w.cmbType, c.type);
        w.Panel(0).txtTXProc->setText(QLatin1String(c.source));
        w.Panel(1).txtTXProc->setText(QLatin1String(c.target));
        frmMain::SetPopupRunner([](QMenu *menu) { emit menu->aboutToShow(); });
        w.txtTXProc_MouseDown(1, 2);
        EXPECT_EQ(c.refresh, w.mnuPopUpRefresh->isEnabled());
        EXPECT_EQ(c.legend, w.mnuPopUpShowColorSchema->isEnabled());
        EXPECT_EQ(c.ignoreColumns, w.mnuPopUpIgnoreCols->isEnabled());
        EXPECT_EQ(c.compare, w.mnuPopUpCompareSections->isEnabled());
    }
}

TEST_F(MenuTest, CompareHighlightedSectionsComparesOnlyTheSelections) {
    frmMain &w = openConnected();
    ComboSelectByItemData(w.cmbType, otProcedure);
    const QString source = w.Panel(0).txtTXProc->text();
    const QString target = w.Panel(1).txtTXProc->text();
    ASSERT_NE(source.trimmed(), target.trimmed()) << "the whole procedures differ";
    struct Case {
        const char *name;
        QString sourcePart, targetPart;
        const char *verdict;
    };
    const Case cases[] = {
        {"equal sections of different objects", "SELECT ItemID, Name", "SELECT ItemID, Name", "are identical."},
        {"different sections", "FROM dbo.Items", "WHERE ItemID > 0", "are different."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString report;
        MainServices::SetCompareReportOverride(
            [&report](const QString &text, const tSelectedObjectsInfo &) { report = text; });
        for (int i = 0; i < 2; ++i) {
            const QString part = i == 0 ? c.sourcePart : c.targetPart;
            const int at = w.Panel(i).txtTXProc->text().indexOf(part);
            ASSERT_GE(at, 0);
            w.Panel(i).txtTXProc->setSelStart(at);
            w.Panel(i).txtTXProc->setSelLength(part.size());
        }
        frmMain::SetPopupRunner([&w](QMenu *) { w.mnuPopUpCompareSections->trigger(); });
        w.txtTXProc_MouseDown(1, 2);
        EXPECT_TRUE(report.contains(QLatin1String(c.verdict))) << report.toStdString();
        EXPECT_FALSE(w.mblnBusy);
    }
}

// As a user does it: click into the source pane and highlight with the keyboard, the same in the
// target pane, right-click the target pane and pick the item in the real pop-up menu. Neither the
// focus coming back from the menu nor the right click clears a highlighted section.
TEST_F(MenuTest, CompareHighlightedSectionsWithRealClicksAndKeys) {
    frmMain &w = openConnected();
    activate(w);
    ComboSelectByItemData(w.cmbType, otProcedure);
    QStringList reports;
    MainServices::SetCompareReportOverride(
        [&reports](const QString &text, const tSelectedObjectsInfo &) { reports << text; });
    frmMain::SetPopupRunner(nullptr); // the menu itself
    // Highlights the pane's line `line` (from 0) from its start to its end.
    const auto highlightLine = [](ScriptPane *pane, int line) {
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_EQ(pane, QApplication::focusWidget());
        QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < line; ++i)
            QTest::keyClick(pane, Qt::Key_Down);
        QTest::keyClick(pane, Qt::Key_Home);
        QTest::keyClick(pane, Qt::Key_End, Qt::ShiftModifier);
    };
    const auto pickCompareSections = [&w] {
        QTimer::singleShot(0, &w, [&w] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(nullptr, menu) << "no pop-up menu open";
            menu->setActiveAction(w.mnuPopUpCompareSections);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        ScriptPane *target = w.Panel(1).txtTXProc;
        QTest::mouseClick(target->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    };
    // Equal lines of two different procedures (SELECT ItemID, Name): only the sections count.
    highlightLine(w.Panel(0).txtTXProc, 2);
    highlightLine(w.Panel(1).txtTXProc, 2);
    ASSERT_FALSE(w.Panel(0).txtTXProc->selectedText().isEmpty()) << "leaving the pane kept its section";
    pickCompareSections();
    ASSERT_EQ(reports.size(), 1) << "the sections were not compared";
    EXPECT_TRUE(reports.first().contains(QLatin1String("are identical."))) << reports.first().toStdString();
    EXPECT_FALSE(w.mblnBusy);
}

TEST_F(MenuTest, CompareHighlightedSectionsRefusesWithoutBothSelections) {
    frmMain &w = openConnected();
    activate(w);
    const QString hint = QStringLiteral(
        "\n\nPlease select some section in Source text first, then some section in Target, and then (immediately "
        "after highlighting Target) right click and select 'Compare Highlighted Sections'.");
    const QString title = QStringLiteral("Compare Highlighted Sections");
    MainServices::SetCompareReportOverride(
        [](const QString &text, const tSelectedObjectsInfo &) { ADD_FAILURE() << text.toStdString(); });
    frmMain::SetPopupRunner([&w](QMenu *) { w.mnuPopUpCompareSections->trigger(); });
    // Only the target highlighted: the source is asked for, and gets the focus.
    w.Panel(1).txtTXProc->setSelStart(0);
    w.Panel(1).txtTXProc->setSelLength(6);
    qbltest::ExpectMsgBox("Cannot continue - there is no highlighted section in Source object." + hint, vbOK, title,
                          vbInformation);
    w.txtTXProc_MouseDown(1, 2);
    EXPECT_EQ(w.Panel(0).txtTXProc, QApplication::focusWidget());
    // Only the source highlighted.
    w.Panel(0).txtTXProc->setSelStart(0);
    w.Panel(0).txtTXProc->setSelLength(6);
    w.Panel(1).txtTXProc->setSelLength(0);
    qbltest::ExpectMsgBox("Cannot continue - there is no highlighted section in Target object." + hint, vbOK, title);
    w.txtTXProc_MouseDown(0, 2);
    EXPECT_EQ(w.Panel(1).txtTXProc, QApplication::focusWidget());
    // An empty pane.
    w.Panel(1).txtTXProc->setText(QString());
    qbltest::ExpectMsgBox(QStringLiteral("Cannot continue - there is no structure displayed for selected object."),
                          vbOK, title);
    w.txtTXProc_MouseDown(0, 2);
    w.close();
}

TEST_F(MenuTest, IgnoreColumnsOfTheTargetPaneOpenTheTargetTable) {
    frmMain &w = openConnected();
    QString location;
    qbltest::OnNextModal([&location](QWidget *modal) {
        auto *dialog = qobject_cast<frmIgnoreColumnsAdd *>(modal);
        ASSERT_NE(nullptr, dialog);
        location = dialog->lblTableName->text();
        dialog->close();
    });
    frmMain::SetPopupRunner([&w](QMenu *) { w.mnuPopUpIgnoreCols->trigger(); });
    w.txtTXProc_MouseDown(1, 2);
    EXPECT_EQ("Table: Items (Database: Beta, Server: " + fx->serverName() + ")", location);
    // An empty pane is refused.
    w.Panel(0).txtTXProc->setText(QString());
    qbltest::ExpectMsgBox(QStringLiteral("Cannot continue - there is no structure displayed for selected table."), vbOK,
                          QStringLiteral("Cannot Continue"), vbInformation);
    w.txtTXProc_MouseDown(0, 2);
}

// ------------------------------------------------------------------------------ one run at a time

namespace {

// Records the class of every modal window that shows while it lives and closes each one before
// any work it defers from its show can start.
class ModalRecorder : public QObject {
public:
    ModalRecorder() { qApp->installEventFilter(this); }
    ~ModalRecorder() override { qApp->removeEventFilter(this); }
    QStringList opened;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (window->isWindow() && window->isModal()) {
            opened << QLatin1String(window->metaObject()->className());
            QTimer::singleShot(0, window, [window] { window->close(); });
        }
        return false;
    }
};

} // namespace

// While a run holds the single-run slot (a comparison whose progress window was closed, winding
// down), every menu command that starts a run starts nothing: no window, no message, no report.
// Once the slot is free the same commands start: each opens its first window or says why not.
TEST_F(MenuTest, CommandsThatStartARunWaitForTheRunningOne) {
    frmMain &w = openConnected();
    for (int i = 0; i < 2; ++i) {
        w.Panel(i).txtTXProc->setSelStart(0);
        w.Panel(i).txtTXProc->setSelLength(6);
    }
    bool compared = false;
    MainServices::SetCompareReportOverride(
        [&compared](const QString &, const tSelectedObjectsInfo &) { compared = true; });
    const QString s = QStringLiteral("&Structure Comparisons|");
    struct Case {
        QString path;   // a menu bar entry; empty: the pop-up's Compare Highlighted Sections
        QString window; // the first window it opens when free
        QString box;    // else the message it shows when free ("" for the pop-up's report)
    };
    const Case cases[] = {
        {s + "&Bulk Comparisons|&Simple|Compare All &Tables", "frmCompareAllTables", {}},
        {s + "S&elective Comparisons|&Details|Compare Selected &Procedures - Details", "frmListObjects", {}},
        {"&Data Comparisons|Compare Data in &Selected Tables", "frmListObjects", {}},
        {"&Data Comparisons|Compare Data in &All Tables", "frmCompareAllTables", {}},
        {"S&QL|Build SQL CREATE Statement - &Source", "frmReport", {}},
        {"&File|&Run Saved Comparison Process", {}, "There are no saved processes to run."},
        {{}, {}, {}},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(c.path.isEmpty() || w.Menus()->Action(c.path)) << c.path.toStdString();
    auto trigger = [&w](const Case &c) {
        if (c.path.isEmpty())
            w.mnuPopUpCompareSections->trigger();
        else
            w.Menus()->Action(c.path)->trigger();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.isEmpty() ? std::string("Compare Highlighted Sections") : c.path.toStdString());
        compared = false;
        {
            const frmMain::SingleRun running;
            ASSERT_TRUE(running.held());
            const ModalRecorder recorder;
            const qsizetype boxes = qbltest::ShownMsgBoxes().size();
            trigger(c);
            QApplication::processEvents();
            EXPECT_TRUE(recorder.opened.isEmpty()) << recorder.opened.join(',').toStdString();
            EXPECT_EQ(boxes, qbltest::ShownMsgBoxes().size()) << qbltest::ShownMsgBoxes().join('|').toStdString();
            EXPECT_FALSE(compared);
        }
        const ModalRecorder recorder;
        if (!c.box.isEmpty())
            qbltest::ExpectMsgBox(c.box, vbOK);
        trigger(c);
        QApplication::processEvents();
        EXPECT_EQ(c.window, recorder.opened.value(0)) << recorder.opened.join(',').toStdString();
        EXPECT_EQ(c.path.isEmpty(), compared);
        EXPECT_FALSE(w.mblnBusy);
    }
}
