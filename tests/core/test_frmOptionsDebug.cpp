#include "CoreTestUtil.h"
#include "controls/ScriptPane.h"
#include "core/OptionSettings.h"
#include "core/frmOptionsDebug.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

int stored(const QString &key, const QString &name) { return QueryValueLong(HKEY_CURRENT_USER, key, name, -99); }

} // namespace

class frmOptionsDebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        coretest::ResetCoreGlobals();
        gblnDebugMode = true;
        glngGridRefreshRate = 40;
        pane.setPageWidth(20000);
        pane.setPageHeight(15840);
    }
    void TearDown() override { glngGridRefreshRate = 0; }

    void open(frmOptionsDebug &dlg) {
        dlg.show();
        QApplication::processEvents();
    }

    ScriptPane pane;
};

TEST_F(frmOptionsDebugTest, ShowsThePanesPageSizeGroupedAndOpensOnItsTab) {
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, QStringLiteral("FilterOfflineDbs"), 0);
    frmOptionsDebug dlg(&pane);
    EXPECT_EQ("Options - Debugging", dlg.windowTitle());
    EXPECT_EQ(5, dlg.tabOptions->count());
    EXPECT_EQ(4, dlg.tabOptions->currentIndex());
    EXPECT_EQ("20,000", dlg.txtGen[0]->text());
    EXPECT_EQ("20,000", dlg.txtGen[1]->text());
    EXPECT_EQ("15,840", dlg.txtGen[3]->text());
    EXPECT_EQ("40", dlg.txtRefresh->text());
    EXPECT_FALSE(dlg.chkFilterOfflineDbs->isChecked());
}

TEST_F(frmOptionsDebugTest, OkStoresTheFilterAndThePageSizeOnly) {
    frmOptionsDebug dlg(&pane);
    open(dlg);
    dlg.txtRefresh->setText(QStringLiteral("7"));
    dlg.optGrid[0]->setChecked(true);
    dlg.chkShowOwners->setChecked(true);
    dlg.chkFilterOfflineDbs->setChecked(false);
    dlg.cmdOK->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(20000, stored(kRegKeyTXText, "PageWidth")) << "the grouped text reads back as the same number";
    EXPECT_EQ(15840, stored(kRegKeyTXText, "PageHeight"));
    EXPECT_EQ(0, stored(kRegKeyServers, "FilterOfflineDbs"));
    EXPECT_FALSE(gblnFilterOfflineDbs);
    EXPECT_EQ(40, glngGridRefreshRate) << "the refresh rate is shown only";
    EXPECT_EQ(-99, stored(kRegKeyServers, "ShowOwners"));
    EXPECT_EQ(20000, pane.pageWidth()) << "the pane itself is not changed";
}

TEST_F(frmOptionsDebugTest, PageSizeTextsThatAreNoNumberStoreZeroAndHugeOnesAreRefused) {
    frmOptionsDebug dlg(&pane);
    open(dlg);
    dlg.txtGen[1]->setText(QStringLiteral("wide"));
    dlg.txtGen[3]->setText(QStringLiteral(" 12000 "));
    dlg.cmdApply->click();
    EXPECT_EQ(0, stored(kRegKeyTXText, "PageWidth"));
    EXPECT_EQ(12000, stored(kRegKeyTXText, "PageHeight"));

    for (const char *huge : {"99999999999", "-3000000000", "99,999,999,999"}) {
        dlg.txtGen[1]->setText(QString::fromLatin1(huge));
        qbltest::ExpectMsgBox(QStringLiteral("Entered value is not valid. Page size is not changed."), vbOK,
                              QStringLiteral("Changes Not Saved"), vbExclamation);
        dlg.cmdOK->click();
        EXPECT_TRUE(dlg.isVisible()) << huge;
        EXPECT_EQ(0, stored(kRegKeyTXText, "PageWidth")) << huge << ": nothing saved";
    }
}
