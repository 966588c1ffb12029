#include "platform/MsgBox.h"
#include "support/Harness.h"
#include "widgets/ModalDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A dialog made from the frame, counting what the frame makes it do.
class Probe : public ModalDialog {
public:
    Probe() {
        edit = new QLineEdit(this);
        memo = new QPlainTextEdit(this);
        ok = new QPushButton(QStringLiteral("OK"), this);
        cancel = new QPushButton(QStringLiteral("Cancel"), this);
        SetOkButton(ok);
        SetCancelButton(cancel);
        connect(ok, &QPushButton::clicked, this, [this] {
            if (CanRun())
                ++okRuns;
        });
        connect(cancel, &QPushButton::clicked, this, [this] {
            ++cancelClicks;
            reject();
        });
    }
    void OnFirstActivation() override {
        ++activations;
        activatedDuringHook = IsActivated();
    }
    bool ValidateData() override { return validates; }
    bool WriteData() override {
        ++writes;
        return true;
    }
    void OnCloseRefused() override { ++refusals; }
    using ModalDialog::SaveData;

    QLineEdit *edit;
    QPlainTextEdit *memo;
    QPushButton *ok;
    QPushButton *cancel;
    int okRuns = 0, cancelClicks = 0, activations = 0, writes = 0, refusals = 0;
    bool activatedDuringHook = true;
    bool validates = true;
};

void showAndActivate(Probe &dlg) {
    dlg.show();
    QApplication::processEvents();
}

const QString kAsk = QStringLiteral("Do you wish to save your changes?");

} // namespace

TEST(ModalDialog, FirstActivationRunsOnceAfterShowingThenCommandsMayRun) {
    Probe dlg;
    dlg.ok->click();
    EXPECT_EQ(0, dlg.okRuns) << "no command before the first activation";
    EXPECT_FALSE(dlg.IsActivated());
    showAndActivate(dlg);
    EXPECT_EQ(1, dlg.activations);
    EXPECT_FALSE(dlg.activatedDuringHook) << "the flag is set when the activation has ended";
    dlg.hide();
    showAndActivate(dlg);
    EXPECT_EQ(1, dlg.activations) << "showing again is no first activation";
    dlg.ok->click();
    EXPECT_EQ(1, dlg.okRuns);
    {
        ModalDialog::BusyScope busy(dlg);
        dlg.ok->click();
    }
    EXPECT_EQ(1, dlg.okRuns) << "no command while busy";
    EXPECT_TRUE(dlg.CanRun());
}

TEST(ModalDialog, EnterAndEscReachTheDialogBeforeItsControls) {
    Probe dlg;
    showAndActivate(dlg);
    dlg.memo->setFocus();
    QTest::keyClick(dlg.memo, Qt::Key_Return);
    EXPECT_EQ(0, dlg.okRuns) << "an editable multi-line box keeps its Enter";
    dlg.edit->setFocus();
    QTest::keyClick(dlg.edit, Qt::Key_Return);
    QTest::keyClick(dlg.edit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(2, dlg.okRuns) << "Enter on any other control runs OK";
    QTest::keyClick(dlg.edit, Qt::Key_Escape);
    EXPECT_EQ(1, dlg.cancelClicks);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(QDialog::Rejected, dlg.result());
}

// A focused push button takes Enter (the keypad's too) itself: Enter on Cancel cancels.
TEST(ModalDialog, EnterOnAFocusedButtonPressesThatButton) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        Probe dlg;
        showAndActivate(dlg);
        dlg.cancel->setFocus();
        QTest::keyClick(dlg.cancel, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(0, dlg.okRuns);
        EXPECT_EQ(1, dlg.cancelClicks);
        EXPECT_FALSE(dlg.isVisible());
    }
}

TEST(ModalDialog, WindowsOpenedOnTopTakeTheirOwnEnterAndEsc) {
    Probe dlg;
    showAndActivate(dlg);
    // A window made after the dialog is on screen (as the help viewer is), with a control of its own.
    QDialog onTop(&dlg);
    auto *field = new QLineEdit(&onTop);
    onTop.show();
    QApplication::processEvents();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(0, dlg.okRuns);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(onTop.isVisible()) << "Esc closes the window on top";
    EXPECT_EQ(0, dlg.cancelClicks);
    EXPECT_TRUE(dlg.isVisible());

    // A message box on the dialog: its keys close it, and only it.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QWidget *parentOfBox = nullptr;
        qbltest::UseRealMsgBoxes([&](QMessageBox *box) {
            parentOfBox = box->parentWidget();
            QWidget *target = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(target, key);
        });
        qbltest::ActivateWindow(&dlg);
        MsgBox(QStringLiteral("A message on the dialog."));
        EXPECT_EQ(&dlg, parentOfBox);
        EXPECT_EQ(0, dlg.okRuns);
        EXPECT_EQ(0, dlg.cancelClicks);
        EXPECT_TRUE(dlg.isVisible());
    }
    QTest::keyClick(dlg.edit, Qt::Key_Return);
    EXPECT_EQ(1, dlg.okRuns) << "the dialog's own keys still work";
}

TEST(ModalDialog, RefusesToCloseWhileBusy) {
    Probe dlg;
    showAndActivate(dlg);
    {
        ModalDialog::BusyScope busy(dlg);
        dlg.close();
        dlg.reject();
        QTest::keyClick(dlg.edit, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(3, dlg.refusals);
    }
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
}

TEST(ModalDialog, AsksToSaveUnsavedChangesOnClose) {
    struct Case {
        int answer;
        bool validates;
        bool staysOpen;
        int writes;
        bool stillChanged;
    };
    const Case cases[] = {
        {vbCancel, true, true, 0, true}, // Cancel: stay
        {vbNo, true, false, 0, false},   // No: drop the changes and close
        {vbYes, true, false, 1, false},  // Yes: save and close
        {vbYes, false, true, 0, true},   // Yes, but the checks fail: stay
    };
    for (const Case &c : cases) {
        Probe dlg;
        dlg.validates = c.validates;
        showAndActivate(dlg);
        dlg.SetDataChangedFlag();
        qbltest::ExpectMsgBox(kAsk, c.answer, QStringLiteral("Quorbel"), vbYesNoCancel | vbQuestion);
        dlg.close();
        EXPECT_EQ(c.staysOpen, dlg.isVisible()) << "answer " << c.answer;
        EXPECT_EQ(c.writes, dlg.writes) << "answer " << c.answer;
        EXPECT_EQ(c.stillChanged, dlg.IsDataChanged()) << "answer " << c.answer;
    }
    Probe unchanged;
    showAndActivate(unchanged);
    unchanged.close(); // nothing changed: no question
    EXPECT_FALSE(unchanged.isVisible());
}

TEST(ModalDialog, ShowModalReturnsHowTheDialogClosed) {
    Probe dlg;
    qbltest::OnNextModal([&dlg](QWidget *) { dlg.accept(); });
    EXPECT_EQ(QDialog::Accepted, dlg.ShowModal());
}
