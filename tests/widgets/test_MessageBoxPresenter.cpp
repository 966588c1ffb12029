// The real message boxes: once a box is answered, the window that opened it has the keyboard focus
// again, on the control that had it, so that keys work without a click (a desktop does not always
// hand the focus back by itself).

#include "platform/MsgBox.h"
#include "support/Harness.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A window with two boxes to type into; the second has the focus.
struct Opener {
    explicit Opener(QWidget *window) : window(window) {
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(first = new QLineEdit(window));
        layout->addWidget(second = new QLineEdit(window));
        window->show();
        QApplication::processEvents();
        qbltest::ActivateWindow(window);
        second->setFocus();
    }
    QWidget *window;
    QLineEdit *first = nullptr;
    QLineEdit *second = nullptr;
};

} // namespace

// Answered by a key or a click, from a main window or a modal dialog: the opener is the active
// window again, its focused box takes the typing.
TEST(MessageBoxPresenter, TheOpenerHasTheFocusBackAfterTheBox) {
    const struct {
        const char *name;
        std::function<void(QMessageBox *)> answer;
    } answers[] = {
        {"Esc", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"click No", [](QMessageBox *box) { box->button(QMessageBox::No)->click(); }},
    };
    for (const bool modal : {false, true}) {
        for (const auto &a : answers) {
            SCOPED_TRACE(std::string(a.name) + (modal ? " / modal dialog" : " / window"));
            QDialog window;
            window.setModal(modal);
            Opener opener(&window);
            ASSERT_EQ(&window, QApplication::activeWindow());
            qbltest::UseRealMsgBoxes(a.answer);
            EXPECT_EQ(vbNo, MsgBox(QStringLiteral("HTML code was generated. View it now?"), vbYesNo | vbQuestion));
            QApplication::processEvents();
            EXPECT_EQ(&window, QApplication::activeWindow()) << "the opener is active again";
            ASSERT_EQ(opener.second, QApplication::focusWidget()) << "on the control that had the focus";
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
            EXPECT_EQ("ok", opener.second->text().toStdString());
        }
    }
}

// The opener closed while its box was open (from the box's answer): it is not shown or activated
// again, and the focus stays where the closing left it.
TEST(MessageBoxPresenter, AnOpenerClosedDuringTheBoxStaysClosed) {
    QDialog window;
    Opener opener(&window);
    qbltest::UseRealMsgBoxes([&window](QMessageBox *box) {
        window.close();
        box->accept();
    });
    MsgBox(QStringLiteral("Comparison process saved successfully."), vbInformation);
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_NE(&window, QApplication::activeWindow());
}

// A dialog that closes right after its box (Export after "HTML code was generated", Save
// Comparison after "saved successfully"): the window under it has the focus again.
TEST(MessageBoxPresenter, TheWindowUnderADialogClosedAfterItsBoxHasTheFocus) {
    QDialog below;
    Opener opener(&below);
    QDialog dialog(&below);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] {
        MsgBox(QStringLiteral("HTML code was generated. View it now?"), vbYesNo | vbQuestion);
        dialog.accept();
    });
    qbltest::UseRealMsgBoxes([](QMessageBox *box) { box->button(QMessageBox::No)->click(); });
    qbltest::OnNextModal([ok](QWidget *modal) {
        qbltest::ActivateWindow(modal);
        ok->click();
    });
    dialog.exec();
    QApplication::processEvents();
    EXPECT_EQ(&below, QApplication::activeWindow());
    ASSERT_EQ(opener.second, QApplication::focusWidget());
}

// A window the caller opens right after the box keeps the focus: the opener does not take it back.
TEST(MessageBoxPresenter, AWindowOpenedRightAfterTheBoxKeepsTheFocus) {
    QDialog window;
    Opener opener(&window);
    qbltest::UseRealMsgBoxes([](QMessageBox *box) { box->accept(); });
    MsgBox(QStringLiteral("Please select at least one object type to be compared."), vbInformation);
    QDialog next(&window);
    next.setObjectName(QStringLiteral("next"));
    QWidget *activeInNext = nullptr;
    qbltest::OnNextModal([&](QWidget *modal) {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        activeInNext = QApplication::activeWindow();
        static_cast<QDialog *>(modal)->reject();
    });
    next.exec();
    EXPECT_EQ(&next, activeInNext);
}
