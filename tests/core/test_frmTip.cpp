#include "core/frmTip.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Software\\QBL");

// Writes TipOfDay.txt into a fresh program folder: six heading lines, then the tips.
void writeTips(const QStringList &tips, const QByteArray &lineEnd = "\r\n") {
    gstrAppPath = qbltest::TestHome() + QStringLiteral("/app/");
    QDir().mkpath(gstrAppPath);
    QFile f(gstrAppPath + QStringLiteral("TipOfDay.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int i = 0; i < 6; ++i)
        f.write("heading line" + lineEnd);
    for (const QString &t : tips)
        f.write(t.toUtf8() + lineEnd);
}

int stored(const QString &name) { return QueryValueLong(HKEY_CURRENT_USER, kKey, name, -99); }

} // namespace

TEST(frmTip, FirstRunShowsTipOneAndStoresIt) {
    writeTips({QStringLiteral("First tip."), QStringLiteral("Second tip."), QStringLiteral("Third tip.")});
    {
        frmTip dlg;
        EXPECT_EQ("First tip.", dlg.lblTipText->text());
        EXPECT_EQ("Tip number 1/3", dlg.lblTipNum->text());
        EXPECT_TRUE(dlg.chkLoadTipsAtStartup->isChecked());
        dlg.cmdOK->click();
    }
    EXPECT_EQ(1, stored(QStringLiteral("DisplayedTipNum")));
    EXPECT_EQ(1, stored(QStringLiteral("ShowTipOfDay")));
}

TEST(frmTip, StartsAfterTheStoredTipAndWraps) {
    writeTips({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    struct Case {
        int storedNum;
        int shown;
    };
    // A stored number at or beyond the count (a shorter file) wraps to 1; a damaged negative one too.
    const Case cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {10, 1}, {-5, 1}};
    for (const Case &c : cases) {
        SetValueLong(HKEY_CURRENT_USER, kKey, QStringLiteral("DisplayedTipNum"), c.storedNum);
        frmTip dlg;
        EXPECT_EQ(c.shown, dlg.currentTip()) << "stored " << c.storedNum;
        dlg.reject();
        EXPECT_EQ(c.shown, stored(QStringLiteral("DisplayedTipNum")));
    }
}

TEST(frmTip, NextTipWrapsToTheFirst) {
    writeTips({QStringLiteral("A"), QStringLiteral("B")});
    frmTip dlg;
    EXPECT_EQ("A", dlg.lblTipText->text());
    dlg.cmdNextTip->click();
    EXPECT_EQ("B", dlg.lblTipText->text());
    EXPECT_EQ("Tip number 2/2", dlg.lblTipNum->text());
    dlg.cmdNextTip->click();
    EXPECT_EQ("A", dlg.lblTipText->text());
    EXPECT_EQ("Tip number 1/2", dlg.lblTipNum->text());
}

TEST(frmTip, UncheckedBoxSwitchesStartUpDisplayOff) {
    writeTips({QStringLiteral("A")});
    SetValueLong(HKEY_CURRENT_USER, kKey, QStringLiteral("ShowTipOfDay"), 0);
    frmTip dlg;
    EXPECT_TRUE(dlg.chkLoadTipsAtStartup->isChecked()) << "the box is always checked when the dialog opens";
    dlg.chkLoadTipsAtStartup->setChecked(false);
    dlg.reject(); // Esc closes too and stores the same way
    EXPECT_EQ(0, stored(QStringLiteral("ShowTipOfDay")));
}

TEST(frmTip, FileOfSixLinesOrFewerGivesEmptyLabels) {
    writeTips({});
    frmTip dlg;
    EXPECT_EQ(0, dlg.tipCount());
    EXPECT_EQ("", dlg.lblTipText->text());
    EXPECT_EQ("", dlg.lblTipNum->text());
    dlg.accept();
    EXPECT_EQ(1, stored(QStringLiteral("DisplayedTipNum")));
}

TEST(frmTip, MissingFileShowsTheNotFoundText) {
    gstrAppPath = qbltest::TestHome() + QStringLiteral("/nowhere/");
    SetValueLong(HKEY_CURRENT_USER, kKey, QStringLiteral("DisplayedTipNum"), 4);
    frmTip dlg;
    EXPECT_TRUE(dlg.lblTipText->text().startsWith("That the TipOfDay.txt file was not found? "));
    EXPECT_TRUE(dlg.lblTipText->text().endsWith("Optionally, reinstall this program."));
    EXPECT_EQ("Error", dlg.lblTipNum->text());
    EXPECT_FALSE(dlg.LoadTips(QString()));
    dlg.accept();
    EXPECT_EQ(4, stored(QStringLiteral("DisplayedTipNum"))) << "the current number is stored unchanged";
}

TEST(frmTip, ParagraphMarksAndLineEnds) {
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"One.     Two.", "One.\r\n\r\nTwo."},
        {"One.      Two.", "One.\r\n\r\n Two."},
        {"One.          Two.", "One.\r\n\r\n\r\n\r\nTwo."},
        {"No mark    here.", "No mark    here."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QString::fromLatin1(c.out), frmTip::FormatTipParagraphs(QString::fromLatin1(c.in))) << c.in;

    // Files with CR, CR LF or LF line ends read the same tips; an empty line is an (empty) tip.
    for (const QByteArray &end : {QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n")}) {
        writeTips({QStringLiteral("A"), QString(), QStringLiteral("B     C")}, end);
        frmTip dlg;
        EXPECT_EQ(3, dlg.tipCount());
        dlg.cmdNextTip->click();
        dlg.cmdNextTip->click();
        EXPECT_EQ("B\n\nC", dlg.lblTipText->text());
    }
}

TEST(frmTip, ProgramTipsFileReads) {
    // The tips that ship with the program: at least a few, none empty.
    const QString resources = QStringLiteral(QBL_SOURCE_DIR "/resources/");
    ASSERT_TRUE(QFile::exists(resources + QStringLiteral("TipOfDay.txt")));
    gstrAppPath = resources;
    frmTip dlg;
    EXPECT_GE(dlg.tipCount(), 5);
    EXPECT_EQ(QStringLiteral("Tip number 1/%1").arg(dlg.tipCount()), dlg.lblTipNum->text());
}
