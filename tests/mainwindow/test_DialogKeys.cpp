// Enter and Esc in the dialogs: Enter on a focused push button presses that button, elsewhere it
// presses the dialog's main button, and Esc closes the dialog; with a window on top of a dialog,
// real message boxes and the help viewer take their own keys, driven with key events, and the
// dialog behind runs nothing and keeps its place.

#include "core/frmAbout.h"
#include "core/frmAddServer.h"
#include "core/frmAttachDb.h"
#include "core/frmDeleteServer.h"
#include "core/frmErrorReport.h"
#include "core/frmExecSp.h"
#include "core/frmOptions.h"
#include "core/frmOptionsDebug.h"
#include "core/frmSearchForObject.h"
#include "core/frmTimeout.h"
#include "core/frmTip.h"
#include "datacompare/frmCompareData.h"
#include "datacompare/frmCompareDataOptions.h"
#include "datacompare/frmIgnoreColumns.h"
#include "mainwindow/frmDebugCreateObjects.h"
#include "platform/MsgBox.h"
#include "saved/frmDataAnalyze.h"
#include "saved/frmExport.h"
#include "saved/frmReport.h"
#include "saved/frmSaveCompRun.h"
#include "saved/frmSaveComparison.h"
#include "saved/modSavedProcess.h"
#include "schemacompare/StripCommentsWindow.h"
#include "schemacompare/frmColorSchema.h"
#include "schemacompare/frmCompareAll.h"
#include "schemacompare/frmListObjects.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"
#include "widgets/modHelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One dialog: how it opens, what it does that shows a message box, and whether it stays open
// once that box is closed (Timeout and Options close after their message).
struct DialogCase {
    const char *name;
    std::function<std::unique_ptr<QDialog>()> open;
    std::function<void(QDialog *)> provoke;
    QString box;
    bool staysOpen;
};

class DialogKeys : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("keys"));
        ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
                                            "CREATE TABLE dbo.Orders (OrderID int NOT NULL)")));
        server.strName = fx->serverName();
        server.strVersion = QStringLiteral("9.00.3042");
        server.lngNumVersion = 9;
        glngCommandTimeout = 30;
        glngMaxRowsInDiffTable = 100;
        glngCacheSize = 5;
    }

    template <class D> static std::unique_ptr<QDialog> shown(std::unique_ptr<D> dlg) {
        dlg->show();
        QApplication::processEvents(); // the first activation
        qbltest::ActivateWindow(dlg.get());
        return dlg;
    }

    QList<DialogCase> cases() {
        const tServer s = server;
        return {
            {"Timeout", [] { return shown(std::make_unique<frmTimeout>()); },
             [](QDialog *d) {
                 auto *t = static_cast<frmTimeout *>(d);
                 t->txtTimeout->setText(QStringLiteral("abc"));
                 t->cmdOK->click();
             },
             QStringLiteral("Changes Not Saved: Entered value is not valid. Timeout is not changed."), false},
            {"Options", [] { return shown(std::make_unique<frmOptions>()); },
             [](QDialog *d) {
                 auto *o = static_cast<frmOptions *>(d);
                 o->txtMaxRows->setText(QStringLiteral("3"));
                 o->cmdOK->click();
             },
             QStringLiteral("Quorbel: Maximum number of rows displayed in differences table cannot be smaller than "
                            "10.\n\nProgram will reset this value to 10."),
             false},
            {"Add Server", [] { return shown(std::make_unique<frmAddServer>()); },
             [](QDialog *d) { static_cast<frmAddServer *>(d)->cmdOK->click(); },
             QStringLiteral("Quorbel: Please enter server name."), true},
            {"About", [] { return shown(std::make_unique<frmAbout>()); }, [](QDialog *) { frmAbout::StartSysInfo(); },
             QStringLiteral("Quorbel: System Information Is Unavailable At This Time"), true},
            {"Tip", [] { return shown(std::make_unique<frmTip>()); },
             [](QDialog *) { MsgBox(QStringLiteral("A box on the tip.")); },
             QStringLiteral("Quorbel: A box on the tip."), true},
            {"Execute Stored Procedure", [] { return shown(std::make_unique<frmExecSp>()); },
             [](QDialog *d) { static_cast<frmExecSp *>(d)->cmd_get->click(); }, QString(), true},
            {"Create Objects",
             [s] {
                 return shown(std::make_unique<frmDebugCreateObjects>(s, 50, QStringLiteral("Shop"),
                                                                      QStringLiteral("Orders"), 0));
             },
             [](QDialog *d) {
                 auto *c = static_cast<frmDebugCreateObjects *>(d);
                 c->fedObjectsCount->clear();
                 c->cmdOK->click();
             },
             QStringLiteral("Quorbel: Please enter number of objects to be created."), true},
        };
    }

    std::unique_ptr<qbltest::EngineFixture> fx;
    tServer server;
    ErrorReportRecorder reports; // Create Objects without an object id may report; not the point here
};

// Sends a key to the widget that has the focus inside `window` (the window itself if none).
void pressIn(QWidget *window, Qt::Key key) {
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key);
}

} // namespace

TEST_F(DialogKeys, EnterAndEscOnAMessageBoxCloseTheBoxOnly) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        for (const DialogCase &c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Return ? " / Enter" : " / Esc"));
            std::unique_ptr<QDialog> dlg = c.open();
            int boxes = 0;
            bool onTheDialog = false;
            qbltest::UseRealMsgBoxes([&](QMessageBox *box) {
                ++boxes;
                onTheDialog = box->parentWidget() == dlg.get();
                pressIn(box, key);
            });
            const qsizetype before = qbltest::ShownMsgBoxes().size();
            c.provoke(dlg.get());
            QApplication::processEvents();
            EXPECT_EQ(1, boxes) << "one box, closed by its key, and no second one";
            EXPECT_TRUE(onTheDialog) << "the box belongs to the dialog it was opened from";
            if (!c.box.isEmpty() && qbltest::ShownMsgBoxes().size() > before) {
                EXPECT_EQ(c.box.toStdString(), qbltest::ShownMsgBoxes().at(before).toStdString());
            }
            EXPECT_EQ(c.staysOpen, dlg->isVisible()) << "the dialog behind saw no key";
            dlg->hide();
        }
    }
}

namespace {

// The help viewer, when it is open.
QWidget *helpViewer() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmHelp") && w->isVisible())
            return w;
    return nullptr;
}

// A dialog with a Help button, and the box a user has typed into before asking for help.
struct HelpCase {
    const char *name;
    std::function<std::unique_ptr<QDialog>()> open;
    std::function<QLineEdit *(QDialog *)> typed;
};

template <class D> std::unique_ptr<QDialog> shownDialog(std::unique_ptr<D> dlg) {
    dlg->show();
    QApplication::processEvents();
    qbltest::ActivateWindow(dlg.get());
    return dlg;
}

} // namespace

// Enter and Esc pressed in the help viewer belong to the viewer: Enter in Add Server's help used to
// run the connection test, and Esc closed Add Server with what had been typed.
TEST_F(DialogKeys, EnterAndEscInTheHelpViewerLeaveTheDialogAlone) {
    const HelpCase cases[] = {
        {"Add Server", [] { return shownDialog(std::make_unique<frmAddServer>()); },
         [](QDialog *d) { return static_cast<frmAddServer *>(d)->txtServer; }},
        {"Save Comparison", [] { return shownDialog(std::make_unique<frmSaveComparison>(nullptr, tSavedProcess{})); },
         [](QDialog *d) { return static_cast<frmSaveComparison *>(d)->txtProcessName; }},
        {"Saved Comparisons", [] { return shownDialog(std::make_unique<frmSaveCompRun>(nullptr)); },
         [](QDialog *) { return static_cast<QLineEdit *>(nullptr); }},
    };
    for (const HelpCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dlg = c.open();
        const qsizetype boxesBefore = qbltest::ShownMsgBoxes().size();
        QLineEdit *box = c.typed(dlg.get());
        if (box)
            box->setText(QStringLiteral("typed by the user"));
        QPushButton *help = dlg->findChild<QPushButton *>(QStringLiteral("cmdHelp"));
        ASSERT_NE(nullptr, help);
        help->click();
        QApplication::processEvents();
        QWidget *viewer = helpViewer();
        ASSERT_NE(nullptr, viewer) << "Help opens the viewer";
        qbltest::ActivateWindow(viewer);

        pressIn(viewer, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(dlg->isVisible()) << "Enter in the help ran nothing of the dialog";
        EXPECT_EQ(viewer, helpViewer()) << "the viewer stays open on Enter";

        pressIn(viewer, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(nullptr, helpViewer()) << "Esc closes the viewer";
        EXPECT_TRUE(dlg->isVisible()) << "Esc in the help left the dialog open";
        if (box) {
            EXPECT_EQ("typed by the user", box->text().toStdString());
        }
        EXPECT_EQ(boxesBefore, qbltest::ShownMsgBoxes().size()) << "no box: the dialog's OK never ran";
        dlg->hide();
    }
}

// The "Done!" box at the end of Create Objects closes with Enter and with Esc.
TEST_F(DialogKeys, CreateObjectsDoneBoxClosesByKey) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Esc");
        const int objectId =
            qbltest::FirstColumn(fx->query(QStringLiteral("Shop"), QStringLiteral("SELECT object_id('dbo.Orders')")))
                .value(0)
                .toInt();
        auto dlg = std::make_unique<frmDebugCreateObjects>(server, 50, QStringLiteral("Shop"), QStringLiteral("Orders"),
                                                           objectId);
        dlg->show();
        QApplication::processEvents();
        qbltest::ActivateWindow(dlg.get());
        QStringList seen;
        qbltest::UseRealMsgBoxes([&](QMessageBox *box) {
            seen << box->text();
            if (box->text().startsWith(QLatin1String("This drops and creates")))
                box->button(QMessageBox::Yes)->click(); // the question before the run
            else
                pressIn(box, key); // a box its key leaves open fails in the harness, which closes it
        });
        dlg->fedObjectsCount->setText(QStringLiteral("1"));
        dlg->cmdOK->click();
        QApplication::processEvents();
        ASSERT_FALSE(seen.isEmpty()) << "a box was shown";
        EXPECT_EQ("Done!", seen.last().toStdString()) << seen.join(QLatin1String(" | ")).toStdString();
        dlg->hide();
    }
}

namespace {

// A dialog and the button Enter must press in it.
struct EnterCase {
    const char *name;
    std::function<std::unique_ptr<QDialog>()> make;
    const char *mainButton;
};

// The controls of `dlg` a user can put the focus on and press Enter in, apart from the push
// buttons (a focused button takes Enter itself) and the boxes that take Enter as a line break.
QList<QWidget *> enterTargets(QDialog *dlg) {
    QList<QWidget *> out;
    for (QWidget *w : dlg->findChildren<QWidget *>()) {
        if (w->window() != dlg || !w->isVisibleTo(dlg) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (qobject_cast<QAbstractButton *>(w) && !qobject_cast<QCheckBox *>(w) && !qobject_cast<QRadioButton *>(w))
            continue;
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && !plain->isReadOnly())
            continue;
        if (auto *rich = qobject_cast<QTextEdit *>(w); rich && !rich->isReadOnly())
            continue;
        out << w;
    }
    return out;
}

QString describe(const QWidget *w) {
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

// The dialogs whose Enter presses a main button, and that button.
std::vector<EnterCase> mainButtonCases(const tServer &s) {
    return {
        {"Export", [] { return std::make_unique<frmExport>(); }, "cmdOK"},
        {"Compare All", [] { return std::make_unique<frmCompareAll>(); }, "cmdCompare"},
        {"Timeout", [] { return std::make_unique<frmTimeout>(); }, "cmdOK"},
        {"Options", [] { return std::make_unique<frmOptions>(); }, "cmdOK"},
        {"Debug Options", [] { return std::make_unique<frmOptionsDebug>(nullptr); }, "cmdOK"},
        {"Add Server", [] { return std::make_unique<frmAddServer>(); }, "cmdOK"},
        {"Remove Server", [] { return std::make_unique<frmDeleteServer>(); }, "cmdRemove"},
        {"About", [] { return std::make_unique<frmAbout>(); }, "cmdOK"},
        {"Tip", [] { return std::make_unique<frmTip>(); }, "cmdOK"},
        {"Attach Database", [] { return std::make_unique<frmAttachDb>(); }, "cmdOK"},
        {"Find Object", [] { return std::make_unique<frmSearchForObject>(); }, "cmdFind"},
        {"Find Object (all types)", [] { return std::make_unique<frmSearchForObject_Gen>(); }, "cmdFind"},
        {"Execute Stored Procedure", [] { return std::make_unique<frmExecSp>(); }, "cmdOK"},
        {"Create Objects",
         [s] {
             return std::make_unique<frmDebugCreateObjects>(s, 50, QStringLiteral("Shop"), QStringLiteral("Orders"), 0);
         },
         "cmdOK"},
        {"Data Comparison Options", [] { return std::make_unique<frmCompareDataOptions>(); }, "cmdOK"},
        {"Ignore Columns", [] { return std::make_unique<frmIgnoreColumnsAdd>(); }, "cmdOK"},
        {"List Objects", [] { return std::make_unique<frmListObjects>(); }, "cmdOK"},
        {"Save Comparison", [] { return std::make_unique<frmSaveComparison>(nullptr, tSavedProcess{}); }, "cmdOK"},
        {"Saved Comparisons", [] { return std::make_unique<frmSaveCompRun>(nullptr); }, "cmdOK"},
    };
}

} // namespace

// Enter presses each dialog's main button from every control the focus can be on, and Esc closes
// the dialog. The main button's press is counted and its click held back, so that no dialog runs
// its work here.
TEST_F(DialogKeys, EnterPressesTheMainButtonAndEscCloses) {
    for (const EnterCase &c : mainButtonCases(server)) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dlg = c.make();
        dlg->show();
        QApplication::processEvents(); // the first activation
        qbltest::ActivateWindow(dlg.get());
        auto *main = dlg->findChild<QAbstractButton *>(QLatin1String(c.mainButton));
        ASSERT_NE(nullptr, main);
        int presses = 0;
        const QMetaObject::Connection counting =
            QObject::connect(main, &QAbstractButton::pressed, main, [&presses, main] {
                ++presses;
                main->blockSignals(true); // no click: the dialog's work is not the point here
            });
        QList<QWidget *> targets = enterTargets(dlg.get());
        if (targets.isEmpty())
            targets << dlg.get(); // a dialog of buttons only
        for (QWidget *target : targets) {
            target->setFocus();
            const int before = presses;
            QTest::keyClick(target, Qt::Key_Return);
            main->blockSignals(false);
            EXPECT_EQ(before + 1, presses) << "Enter in " << describe(target).toStdString();
            EXPECT_TRUE(dlg->isVisible());
        }
        QObject::disconnect(counting); // Esc may press the main button (About's OK is also its Cancel)
        const qsizetype boxes = qbltest::ShownMsgBoxes().size();
        QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg.get(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(dlg->isVisible()) << "Esc closes the dialog";
        EXPECT_EQ(boxes, qbltest::ShownMsgBoxes().size()) << "and asks nothing";
    }
}

namespace {

// The windows without a main button, each shown as a window of the program shows it.
std::vector<EnterCase> windowsWithoutMainButton() {
    return {
        {"Report", [] { return std::make_unique<frmReport>(); }, ""},
        {"Data Analyser", [] { return std::make_unique<frmDataAnalyze>(); }, ""},
        {"Data Differences", [] { return std::make_unique<frmCompareData>(); }, ""},
        {"Ignored Columns", [] { return std::make_unique<frmIgnoreColumnsView>(); }, ""},
        {"Error Report", [] { return std::make_unique<frmErrorReport>(); }, ""},
        {"Color Schema", [] { return std::make_unique<frmColorSchema>(); }, ""},
        {"Strip Comments", [] { return std::make_unique<frmSpare>(); }, ""},
    };
}

// The push buttons of `dlg` a user can put the focus on.
QList<QPushButton *> focusableButtons(QDialog *dlg) {
    QList<QPushButton *> out;
    for (QPushButton *b : dlg->findChildren<QPushButton *>())
        if (b->window() == dlg && b->isVisibleTo(dlg) && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus))
            out << b;
    return out;
}

} // namespace

// Enter on a push button that has the focus presses that button and no other, in every dialog and
// window: Enter on a focused Cancel used to run OK in Options, Export, Compare All and Add Server,
// and Enter on Tip of the Day's Next Tip closed the dialog. Each press is recorded and its click
// held back, so that no window runs its work here.
TEST_F(DialogKeys, EnterOnAFocusedButtonPressesThatButton) {
    std::vector<EnterCase> cases = mainButtonCases(server);
    for (EnterCase &c : windowsWithoutMainButton())
        cases.push_back(std::move(c));
    for (const EnterCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dlg = shownDialog(c.make());
        const QList<QPushButton *> buttons = focusableButtons(dlg.get());
        ASSERT_FALSE(buttons.isEmpty());
        QStringList pressed;
        QList<QMetaObject::Connection> recording;
        for (QPushButton *b : dlg->findChildren<QPushButton *>())
            recording << QObject::connect(b, &QAbstractButton::pressed, b, [&pressed, b] {
                pressed << describe(b);
                b->blockSignals(true); // no click
            });
        for (QPushButton *b : buttons) {
            b->setFocus();
            ASSERT_TRUE(b->hasFocus()) << describe(b).toStdString();
            pressed.clear();
            QTest::keyClick(b, Qt::Key_Return);
            for (QPushButton *any : dlg->findChildren<QPushButton *>())
                any->blockSignals(false);
            EXPECT_EQ(describe(b).toStdString(), pressed.join(QLatin1String(", ")).toStdString()) << "Enter on it";
            EXPECT_TRUE(dlg->isVisible());
        }
        for (const QMetaObject::Connection &r : recording)
            QObject::disconnect(r);
        dlg->hide();
    }
}
