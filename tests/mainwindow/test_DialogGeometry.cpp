// Every dialog the main window opens, on the harness's 1024x768 screen, opened the way the user
// opens it (on the demo databases): centred with its real size, wholly on the screen, every
// caption and every list column wide enough for its text. With QBL_DIALOG_SHOTS set to a folder
// each dialog is also saved there as a PNG, for looking at.

#include "controls/Gauge.h"
#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/OptionSettings.h"
#include "core/OptionsCommand.h"
#include "core/frmExecSp.h"
#include "datacompare/frmCompareData.h"
#include "datacompare/frmIgnoreColumns.h"
#include "mainwindow/DeveloperMenu.h"
#include "mainwindow/frmDebugCreateObjects.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainMenuCommands.h"
#include "mainwindow/frmMainServices.h"
#include "platform/MsgBox.h"
#include "saved/DataDifferencesExport.h"
#include "saved/frmDataAnalyze.h"
#include "saved/modSavedProcess.h"
#include "schemacompare/CompareAllCommands.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/MainWindowFixture.h"
#include "util/modRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace MenuCommands;

namespace {

// How far the window's centre may lie from the screen's: its frame's margins.
constexpr int kCentreTolerance = 20;

QString describe(const QWidget *w) {
    return w->objectName() + QLatin1String(" \"") + w->windowTitle() + QLatin1Char('"');
}

// The checks every dialog passes when it first shows; `name` names its picture.
void checkDialog(QWidget *dlg, const QString &name) {
    SCOPED_TRACE(describe(dlg).toStdString());
    const QRect screen = dlg->screen()->geometry();
    ASSERT_EQ(QSize(1024, 768), screen.size()) << "the harness's screen";
    const QRect frame = dlg->frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << "on the screen: " << frame.x() << "," << frame.y() << " " << frame.width()
                                        << "x" << frame.height();
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), kCentreTolerance) << "centred across";
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), kCentreTolerance) << "centred down";
    for (const QLabel *label : dlg->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(dlg) || label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        EXPECT_GE(label->width(), label->sizeHint().width())
            << "label " << label->objectName().toStdString() << " cut: " << label->text().toStdString();
    }
    for (const QAbstractButton *button : dlg->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(dlg) || button->text().isEmpty() || !button->parentWidget()->inherits("QDialog"))
            continue;
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text().remove(u'&')))
            << "button " << button->objectName().toStdString() << " cut";
    }
    for (const QTreeWidget *list : dlg->findChildren<QTreeWidget *>()) {
        if (!list->isVisibleTo(dlg))
            continue;
        const QFontMetrics fm = list->fontMetrics();
        for (int c = 0; c < list->columnCount(); ++c) {
            if (list->isColumnHidden(c) || list->header()->sectionSize(c) == 0)
                continue;
            int widest = fm.horizontalAdvance(list->headerItem()->text(c));
            for (int r = 0; r < list->topLevelItemCount(); ++r)
                widest = std::max(widest, fm.horizontalAdvance(list->topLevelItem(r)->text(c)));
            EXPECT_GE(list->header()->sectionSize(c), widest)
                << list->objectName().toStdString() << " column " << c << " \""
                << list->headerItem()->text(c).toStdString() << "\" narrower than its texts";
        }
    }
    for (const QHeaderView *header : dlg->findChildren<QHeaderView *>()) {
        if (!header->isVisibleTo(dlg) || header->orientation() != Qt::Horizontal || !header->model())
            continue;
        const QFontMetrics fm = header->fontMetrics();
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c) || header->sectionSize(c) == 0)
                continue;
            const QString caption = header->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(c), fm.horizontalAdvance(caption))
                << header->parentWidget()->objectName().toStdString() << " caption \"" << caption.toStdString()
                << "\" cut";
        }
    }
    const QString shots = qEnvironmentVariable("QBL_DIALOG_SHOTS");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        dlg->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

// Checks the next modal window, then closes it with `close` (or rejects it).
void checkNext(const QString &name, std::function<void(QWidget *)> close = nullptr) {
    qbltest::OnNextModal([name, close](QWidget *w) {
        checkDialog(w, name);
        if (close)
            close(w);
        else
            static_cast<QDialog *>(w)->reject();
    });
}

class DialogGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        window = qbltest::OpenOnDemoOrders(fx);
        ASSERT_TRUE(window);
    }

    qbltest::EngineFixture fx{QStringLiteral("demo")};
    std::unique_ptr<frmMain> window;
    ErrorReportRecorder reports;
};

} // namespace

TEST_F(DialogGeometry, SmallDialogsOfTheMenus) {
    frmMain &w = *window;
    struct Case {
        const char *name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"timeout", [&] { Timeout(w); }},
        {"options", [&] { RunOptionsCommand(&w); }},
        {"add-server", [&] { AddServer(w); }},
        {"remove-server", [&] { RemoveServer(w); }},
        {"about", [&] { About(w); }},
        {"tip", [&] { TipOfDay(w); }},
        {"find-object", [&] { FindObject(w, 0); }},
        {"find-table", [&] { w.cmdFind_Click(1); }},
        {"attach-database", [&] { AttachDatabaseMenu(w); }},
        {"ignored-columns-data", [&] { IgnoredColumnsList(w, 1); }},
        {"ignored-columns-structure", [&] { IgnoredColumnsList(w, 2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        checkNext(QString::fromLatin1(c.name));
        c.open();
        qbltest::CheckModalActionsTaken();
    }
}

TEST_F(DialogGeometry, TheIgnoreColumnsPickWindowShowsItsColumnNames) {
    frmMain &w = *window;
    w.mintPopUpIndex = 0;
    checkNext(QStringLiteral("ignore-columns-pick"), [](QWidget *modal) {
        auto *pick = qobject_cast<frmIgnoreColumnsAdd *>(modal);
        ASSERT_NE(nullptr, pick);
        EXPECT_GT(pick->pvlSqlObj->Count(), 2);
        // Centred at its final size (it used to widen after being centred and open 14 px off
        // centre): off by no more than the frame the window gets when shown (2 px a side here).
        const QRect screen = pick->screen()->geometry(), frame = pick->frameGeometry();
        const int margin = (frame.width() - pick->width()) / 2 + 1;
        EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), margin)
            << frame.x() << " width " << frame.width();
        EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), margin)
            << frame.y() << " height " << frame.height();
        static_cast<QDialog *>(modal)->reject();
    });
    PopUpIgnoreColumns(w);
}

TEST_F(DialogGeometry, DeveloperDialogs) {
    SetValueString(HKEY_CURRENT_USER, QStringLiteral("Software\\QBL\\ExecSp"), QStringLiteral("ConnectionString"),
                   QStringLiteral("Provider=SQLOLEDB.1;Data Source=") + fx.serverName() +
                       QStringLiteral(";Initial Catalog=Shop;Integrated Security=SSPI"));
    checkNext(QStringLiteral("execute-stored-procedure"));
    frmExecSp::ShowUp(window.get());
    checkNext(QStringLiteral("create-objects"));
    frmDebugCreateObjects::ShowUp(gudtCurServer[0], 50, QStringLiteral("Shop"), QStringLiteral("Orders"), 0,
                                  window.get());
}

// The windows of a data comparison: its options, the progress window, the result window and the
// export and save dialogs the result window opens.
TEST_F(DialogGeometry, DataComparisonWindows) {
    frmMain &w = *window;
    InstallDataDifferencesExport(); // as the program does at start-up
    const auto structuresDiffer = [&w] {
        if (w.Panel(0).txtTXProc->text() != w.Panel(1).txtTXProc->text())
            qbltest::ExpectMsgBox(QStringLiteral("Compared tables have different structures.\n\nDo you still want to "
                                                 "compare them?"),
                                  vbYes);
    };
    SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), 1);
    structuresDiffer();
    checkNext(QStringLiteral("data-comparison-options"));
    w.actCompData->trigger();
    qbltest::CheckModalActionsTaken();

    SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), 0);
    bool sawProgress = false, sawResult = false;
    std::function<void(QWidget *)> drive = [&](QWidget *modal) {
        auto *result = qobject_cast<frmCompareData *>(modal);
        if (!result) {
            sawProgress = true;
            checkDialog(modal, QStringLiteral("data-comparison-progress"));
            qbltest::OnNextModal(drive); // the run goes on to its result
            return;
        }
        sawResult = true;
        checkDialog(result, QStringLiteral("data-comparison-result"));
        checkNext(QStringLiteral("data-export"));
        result->cmdExport->click();
        checkNext(QStringLiteral("save-comparison"));
        result->cmdSave->click();
        qbltest::ClickButton(result, QStringLiteral("cmdExit"));
    };
    qbltest::OnNextModal(drive);
    structuresDiffer();
    w.actCompData->trigger();
    qbltest::CheckModalActionsTaken();
    EXPECT_TRUE(sawProgress) << "the progress window was checked while the comparison ran";
    EXPECT_TRUE(sawResult) << "the comparison reached its result window";
}

// The windows that show one table or one database: data viewer, analyser, database information
// and its report, the colour legend, the saved comparisons and the selective object picker.
TEST_F(DialogGeometry, TableAndDatabaseWindows) {
    frmMain &w = *window;
    struct Case {
        const char *name;
        std::function<void()> open;
        std::function<void(QWidget *)> close = nullptr;
    };
    const Case cases[] = {
        {"view-data", [&] { w.cmdViewData_Click(0); },
         [](QWidget *viewer) {
             // Shown first while its rows are read: the progress row keeps the height of a line.
             const QWidget *gauge = viewer->findChild<QWidget *>(QStringLiteral("prbProgress"));
             const QWidget *caption = viewer->findChild<QWidget *>(QStringLiteral("lblCur"));
             ASSERT_TRUE(gauge && caption);
             EXPECT_TRUE(gauge->isVisible()) << "the viewer first shows while it reads";
             EXPECT_LE(gauge->height(), 2 * caption->sizeHint().height());
             EXPECT_LE(caption->height(), 2 * caption->sizeHint().height());
             static_cast<QDialog *>(viewer)->reject();
         }},
        {"analyse-data", [&] { w.cmdAnalyzeData_Click(0); }},
        {"colour-legend", [&] { MainServices::ShowColorSchema(&w); }},
        {"selective-comparison", [&] { CompareByType(w, 0, true, false); }},
        {"debug-data-comparison-options", [&] { DebugDataComparisonOptions(w); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        checkNext(QString::fromLatin1(c.name), c.close);
        c.open();
        qbltest::CheckModalActionsTaken();
    }
    // The information window analyses, then hands over to the report.
    qbltest::OnNextModal([](QWidget *analysing) {
        checkDialog(analysing, QStringLiteral("database-information"));
        checkNext(QStringLiteral("database-report"));
    });
    w.cmdDbInfo_Click(0);
    qbltest::CheckModalActionsTaken();
}

// The compare-all windows: the dialog of Compare All, the run window of a comparison by type and
// the report it hands over to; the saved comparisons and the debugging options.
TEST_F(DialogGeometry, CompareAllAndSavedWindows) {
    frmMain &w = *window;
    checkNext(QStringLiteral("compare-all"));
    CompareAllObjects(&w, QStringLiteral("Shop"), QStringLiteral("ShopNext"));
    qbltest::CheckModalActionsTaken();

    qbltest::OnNextModal([](QWidget *running) {
        checkDialog(running, QStringLiteral("compare-tables-run"));
        checkNext(QStringLiteral("compare-tables-report"));
    });
    CompareByType(w, 0, false, false);
    qbltest::CheckModalActionsTaken();

    gstrDataFolder = qbltest::TestHome() + QStringLiteral("/data/");
    QDir().mkpath(gstrDataFolder);
    gstrCompsIni = gstrDataFolder + QStringLiteral("qbl_comps.ini");
    const tSavedProcess saved =
        qbltest::DemoProcess(fx.serverName(), QStringLiteral("Orders of the shop, every night"), 0, 50)
            .Objects(QStringList{QStringLiteral("dbo.Orders")});
    ASSERT_TRUE(SaveComparisonProcess(saved).ok);
    checkNext(QStringLiteral("saved-comparisons"));
    RunSavedComparison(w);
    qbltest::CheckModalActionsTaken();

    checkNext(QStringLiteral("debug-options"));
    DeveloperMenu::DebugOptions(&w);
    qbltest::CheckModalActionsTaken();
}
