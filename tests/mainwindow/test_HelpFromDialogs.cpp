// Help asked from a modal dialog, driven as the window system delivers input: keys and clicks go to
// the window they are meant for and are dropped when a modal window blocks it. The help viewer must
// take its keys above every open dialog (Esc closes it), and the dialog behind keeps what was typed.

#include "core/frmAddServer.h"
#include "datacompare/frmIgnoreColumns.h"
#include "saved/frmSaveCompRun.h"
#include "saved/frmSaveComparison.h"
#include "saved/modSavedProcess.h"
#include "schemacompare/frmListObjects.h"
#include "support/Harness.h"
#include "widgets/modHelp.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The help viewer, when it is open.
QWidget *helpViewer() {
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("frmHelp") && w->isVisible())
            return w;
    return nullptr;
}

// A key or typed text as the window system delivers it to the window of `w`.
void systemKey(QWidget *w, Qt::Key key) { QTest::keyClick(w->window()->windowHandle(), key); }
void systemKeys(QWidget *w, const QString &text) {
    for (const QChar c : text)
        QTest::keyClick(w->window()->windowHandle(), c.toLatin1());
}
// A left click in the middle of `w`, as the window system delivers it.
void systemClick(QWidget *w) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      w->mapTo(w->window(), w->rect().center()));
}

// How the user asks for help in the dialog.
enum class Ask { F1, Button };

// In the modal dialog on screen: types into `box` (if any), asks for help, checks that the viewer
// shows and closes with Esc, and that the dialog still holds the text.
void helpRoundTrip(QWidget *dialog, QLineEdit *box, Ask ask) {
    qbltest::ActivateWindow(dialog);
    if (box) {
        box->setFocus();
        systemKeys(dialog, QStringLiteral("abc"));
        ASSERT_EQ("abc", box->text().toStdString()) << "the dialog takes typing";
    }
    if (ask == Ask::F1)
        systemKey(dialog, Qt::Key_F1);
    else
        systemClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdHelp")));
    QApplication::processEvents();
    QWidget *viewer = helpViewer();
    ASSERT_NE(nullptr, viewer) << "help opened";
    qbltest::ActivateWindow(viewer);
    systemKey(viewer, Qt::Key_End); // scrolling the page is the viewer's too
    systemKey(viewer, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(nullptr, helpViewer()) << "Esc reached the viewer and closed it";
    EXPECT_TRUE(dialog->isVisible()) << "the dialog behind stays open";
    if (box) {
        EXPECT_EQ("abc", box->text().toStdString()) << "what was typed is kept";
    }
}

struct HelpDialog {
    const char *name;
    std::function<std::unique_ptr<QDialog>()> make;
    std::function<QLineEdit *(QDialog *)> box; // a box the user types into, or none
};

const HelpDialog kDialogs[] = {
    {"Add Server", [] { return std::make_unique<frmAddServer>(); },
     [](QDialog *d) { return static_cast<frmAddServer *>(d)->txtServer; }},
    {"Save Comparison", [] { return std::make_unique<frmSaveComparison>(nullptr, tSavedProcess{}); },
     [](QDialog *d) { return static_cast<frmSaveComparison *>(d)->txtProcessName; }},
    {"Run Saved Comparison", [] { return std::make_unique<frmSaveCompRun>(nullptr); },
     [](QDialog *) { return static_cast<QLineEdit *>(nullptr); }},
    {"List Objects", [] { return std::make_unique<frmListObjects>(); },
     [](QDialog *) { return static_cast<QLineEdit *>(nullptr); }},
    {"Ignore Columns", [] { return std::make_unique<frmIgnoreColumnsAdd>(); },
     [](QDialog *) { return static_cast<QLineEdit *>(nullptr); }},
};

} // namespace

// From each dialog with a Help button, by F1 and by the button, with the viewer closed and with
// the viewer already open from the main window (where it used to stay blocked by the dialog).
TEST(HelpFromDialogs, ViewerTakesKeysAboveTheModalDialog) {
    QMainWindow main;
    main.show();
    for (const bool openBefore : {false, true}) {
        for (const HelpDialog &c : kDialogs) {
            for (const Ask ask : {Ask::F1, Ask::Button}) {
                SCOPED_TRACE(std::string(c.name) + (ask == Ask::F1 ? " / F1" : " / button") +
                             (openBefore ? " / viewer open from the main window" : ""));
                if (openBefore)
                    ASSERT_TRUE(ShowHelpContext(&main, kHelpMainWindow));
                std::unique_ptr<QDialog> dlg = c.make();
                qbltest::OnNextModal([&](QWidget *modal) {
                    helpRoundTrip(modal, c.box(dlg.get()), ask);
                    static_cast<QDialog *>(modal)->reject();
                });
                dlg->exec();
                qbltest::CheckModalActionsTaken();
            }
        }
    }
}

// The picker opened from a modal window (the analyser): help from the picker is usable, and once
// the picker has closed no viewer is left behind blocked; help from the window behind works again.
TEST(HelpFromDialogs, ViewerOfAPickerOnAModalWindow) {
    QDialog analyser;
    qbltest::OnNextModal([&](QWidget *) {
        frmIgnoreColumnsAdd picker(&analyser);
        qbltest::OnNextModal([](QWidget *modal) {
            qbltest::ActivateWindow(modal);
            systemKey(modal, Qt::Key_F1);
            QApplication::processEvents();
            ASSERT_NE(nullptr, helpViewer());
            static_cast<QDialog *>(modal)->reject(); // the picker closes with its help open
        });
        picker.exec();
        QApplication::processEvents();
        QWidget *left = helpViewer();
        if (left) {
            systemKey(left, Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_EQ(nullptr, helpViewer()) << "a viewer left open still takes its keys";
        }
        ASSERT_TRUE(ShowHelpContext(&analyser, kHelpIgnoredColumns));
        QWidget *viewer = helpViewer();
        ASSERT_NE(nullptr, viewer);
        qbltest::ActivateWindow(viewer);
        systemKey(viewer, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(nullptr, helpViewer());
        analyser.reject();
    });
    analyser.exec();
}
