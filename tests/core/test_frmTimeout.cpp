#include "CoreTestUtil.h"
#include "core/frmTimeout.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kInvalid = QStringLiteral("Entered value is not valid. Timeout is not changed.");

int storedTimeout() {
    return QueryValueLong(HKEY_CURRENT_USER, QStringLiteral("Software\\QBL"), QStringLiteral("Timeout"), -99);
}

} // namespace

TEST(frmTimeout, OpensWithTheCurrentTimeoutSelectedAndFocused) {
    glngCommandTimeout = 45;
    bool checked = false;
    qbltest::OnNextModal([&checked](QWidget *w) {
        auto *dlg = qobject_cast<frmTimeout *>(w);
        ASSERT_NE(nullptr, dlg);
        EXPECT_EQ("Set Timeout", dlg->windowTitle());
        EXPECT_EQ("45", dlg->txtTimeout->text());
        EXPECT_EQ("45", dlg->txtTimeout->selectedText());
        EXPECT_TRUE(dlg->lblInfo->text().endsWith("QBL will wait indefinitely until the execution is complete."));
        EXPECT_EQ(dlg->txtTimeout, QApplication::focusWidget()) << "the first activation focuses the box";
        checked = true;
        QTest::keyClick(dlg->txtTimeout, Qt::Key_Escape);
    });
    frmTimeout::ShowUp();
    EXPECT_TRUE(checked);
    EXPECT_EQ(45, glngCommandTimeout);
    EXPECT_EQ(-99, storedTimeout()) << "Cancel stores nothing";
}

TEST(frmTimeout, TypingLetsOnlyDigitsInAndEnterSaves) {
    glngCommandTimeout = 30;
    qbltest::OnNextModal([](QWidget *w) {
        auto *dlg = static_cast<frmTimeout *>(w);
        dlg->txtTimeout->clear();
        QTest::keyClicks(dlg->txtTimeout, QStringLiteral("1a2-.5 "));
        EXPECT_EQ("125", dlg->txtTimeout->text());
        QTest::keyClick(dlg->txtTimeout, Qt::Key_Return);
    });
    frmTimeout::ShowUp();
    EXPECT_EQ(125, glngCommandTimeout);
    EXPECT_EQ(125, storedTimeout());
}

TEST(frmTimeout, OkAcceptsWholeNumbersFromZeroAndRefusesTheRest) {
    struct Case {
        const char *text;
        int expected; // -1: refused
    };
    const Case cases[] = {
        {"0", 0},
        {"007", 7},
        {" 45 ", 45},
        {"2.5", 2},
        {"3.5", 4},
        {"2147483647", 2147483647},
        {"", -1},
        {"   ", -1},
        {"12a", -1},
        {"-5", -1},
        {"abc", -1},
        {"2147483648", -1},
        {"99999999999", -1},
        {"1e20", -1},
    };
    for (const Case &c : cases) {
        glngCommandTimeout = 30;
        SetValueLong(HKEY_CURRENT_USER, QStringLiteral("Software\\QBL"), QStringLiteral("Timeout"), 30);
        frmTimeout dlg;
        dlg.show();
        QApplication::processEvents();
        dlg.txtTimeout->setText(QString::fromLatin1(c.text)); // as pasted: not filtered
        if (c.expected < 0)
            qbltest::ExpectMsgBox(kInvalid, vbOK, QStringLiteral("Changes Not Saved"), vbExclamation);
        dlg.cmdOK->click();
        EXPECT_FALSE(dlg.isVisible()) << c.text << ": the dialog closes either way";
        const int expected = c.expected < 0 ? 30 : c.expected;
        EXPECT_EQ(expected, glngCommandTimeout) << c.text;
        EXPECT_EQ(expected, storedTimeout()) << c.text;
    }
}
