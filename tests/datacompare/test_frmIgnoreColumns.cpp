// The ignored-columns windows offscreen: the pick window's ticks, OK and Cancel, and the viewer's
// grid, count and copy buttons.

#include "CompareFixture.h"
#include "controls/DataGrid.h"
#include "controls/PvListBox.h"
#include "datacompare/frmIgnoreColumns.h"
#include "platform/MsgBox.h"
#include "support/Harness.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>

namespace {

using dctest::CompareTest;

class IgnoreWindows : public CompareTest {
protected:
    void SetUp() override {
        CompareTest::SetUp();
        gstrIgnoredColsStructIni = qbltest::TestHome() + QStringLiteral("/qbl_ignored_cols_struct.ini");
        exec(QStringLiteral("Src"), QStringLiteral("CREATE TABLE T (id int, Name nvarchar(20) NULL, v int NULL)\n"));
    }
    IgnoreColumnsAddResult pick(std::function<void(frmIgnoreColumnsAdd *)> drive) {
        qbltest::OnNextModal([drive](QWidget *w) { drive(qobject_cast<frmIgnoreColumnsAdd *>(w)); });
        return frmIgnoreColumnsAdd::ShowUp(icmStructureComparison, 0, QStringLiteral("S"), QStringLiteral("Src"),
                                           QStringLiteral("T"), 0);
    }
    QStringList stored() {
        QStringList cols;
        int mode = icmStructureComparison;
        ReadIgnoredColumns(mode, QStringLiteral("S.Src.T"), cols);
        return cols;
    }
};

} // namespace

TEST_F(IgnoreWindows, PickWindowTicksStoresAndCancels) {
    SaveIgnoredColumns(icmStructureComparison, QStringLiteral("S.Src.T"), {"v", "name"}, 2);
    IgnoreColumnsAddResult r = pick([](frmIgnoreColumnsAdd *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Ignore Columns - Structure Comparison"));
        EXPECT_EQ(w->lblTableName->text(), QStringLiteral("Table: T (Database: Src, Server: S)"));
        EXPECT_TRUE(w->pvlSqlObj->IsChecked(0));
        EXPECT_TRUE(w->pvlSqlObj->IsChecked(1)) << "a name differing in case does not untick";
        EXPECT_FALSE(w->pvlSqlObj->IsChecked(2));
        w->pvlSqlObj->SetChecked(0, false);
        qbltest::ClickButton(w, QStringLiteral("cmdCancel"));
    });
    EXPECT_FALSE(r.dataSaved);
    EXPECT_EQ(stored(), (QStringList{"v", "name"}));

    r = pick([](frmIgnoreColumnsAdd *w) {
        for (int i = 0; i < 3; ++i)
            w->pvlSqlObj->SetChecked(i, false);
        qbltest::ExpectMsgBox(QStringLiteral("Please select at least one column or click Cancel button."), vbOK);
        qbltest::ClickButton(w, QStringLiteral("cmdOK"));
        w->pvlSqlObj->SetChecked(2, true);
        qbltest::ClickButton(w, QStringLiteral("cmdOK"));
    });
    EXPECT_TRUE(r.dataSaved);
    EXPECT_EQ(r.ignoredCount, 2);
    EXPECT_EQ(stored(), (QStringList{"id", "Name"}));

    r = pick([](frmIgnoreColumnsAdd *w) {
        emit w->lblGen[2]->linkActivated(QString());
        qbltest::ClickButton(w, QStringLiteral("cmdOK"));
    });
    EXPECT_TRUE(r.dataSaved);
    EXPECT_EQ(r.ignoredCount, 0);
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(IgnoreWindows, ViewerListsCountsAndCopies) {
    qbltest::OnNextModal([](QWidget *w) {
        auto *v = qobject_cast<frmIgnoreColumnsView *>(w);
        EXPECT_EQ(v->vsfGrid->Rows(), 1);
        EXPECT_EQ(v->lblCount->text(), QStringLiteral("Number of columns listed: 0"));
        qbltest::ExpectMsgBox(QStringLiteral("There is nothing to copy to the Clipboard."), vbOK);
        qbltest::ClickButton(v, QStringLiteral("cmdCopyClip"));
        qbltest::ExpectMsgBox(QStringLiteral("There is nothing to copy to file."), vbOK);
        qbltest::ClickButton(v, QStringLiteral("cmdCopyToFile"));
        qbltest::ClickButton(v, QStringLiteral("cmdExit"));
    });
    frmIgnoreColumnsView::ShowUp(icmDataComparison);

    SaveIgnoredColumns(icmDataComparison, QStringLiteral("S1.Db.T1"), {"a", "b"}, 2);
    SaveIgnoredColumns(icmDataComparison, QStringLiteral("S2.Db.T2"), {"c"}, 1);
    qbltest::OnNextModal([](QWidget *w) {
        auto *v = qobject_cast<frmIgnoreColumnsView *>(w);
        EXPECT_EQ(v->windowTitle(), QStringLiteral("Ignore Columns - Data Comparison"));
        EXPECT_EQ(v->vsfGrid->Rows(), 4);
        EXPECT_EQ(v->vsfGrid->TextMatrix(0, 3), QStringLiteral("Column"));
        EXPECT_EQ(v->vsfGrid->TextMatrix(3, 0), QStringLiteral("S2"));
        EXPECT_EQ(v->vsfGrid->TextMatrix(2, 3), QStringLiteral("b"));
        EXPECT_EQ(v->lblCount->text(), QStringLiteral("Number of columns listed: 3"));
        qbltest::ClickButton(v, QStringLiteral("cmdCopyClip"));
        qbltest::ClickButton(v, QStringLiteral("cmdExit"));
    });
    frmIgnoreColumnsView::ShowUp(icmDataComparison);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("S1, Db, T1, a\r\nS1, Db, T1, b\r\nS2, Db, T2, c\r\n"));
}
