// The object search windows on an embedded server: prefixes with quotes and wildcards, the
// refusals, what Cancel and OK hand back, schema-qualified hits and the window with a type combo.

#include "controls/PvListBox.h"
#include "core/CatalogNoticeBoxes.h"
#include "core/frmSearchForObject.h"
#include "db/ObjectTypes.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

namespace {

const char *kDb = R"sql(CREATE DATABASE [Find]
GO
USE [Find]
GO
CREATE SCHEMA [sales] AUTHORIZATION [dbo]
GO
CREATE TABLE [Orders] ([a] int)
GO
CREATE TABLE [sales].[Orders] ([a] int)
GO
CREATE TABLE [o'brien] ([a] int)
GO
CREATE TABLE [Other] ([a] int)
GO
CREATE TABLE [ab_x] ([a] int)
GO
CREATE TABLE [abcx] ([a] int)
GO
CREATE VIEW [OrdersView] AS SELECT [a] FROM [Orders]
GO
)sql";

class SearchWindows : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCatalogNotices();
        ASSERT_TRUE(fx.load(QString::fromUtf8(kDb)));
        gudtCurServer[1] = tServer{};
        gudtCurServer[1].strName = fx.serverName();
        gudtCurServer[1].strVersion = QStringLiteral("9.00.3042.00");
        gudtCurServer[1].lngNumVersion = 9;
        gblnSchemaSupport = true;
        gblnIgnoreSysObjects = true;
        gblnAnalyzeConstraints = false;
        gblnNoErrMsg = false;
        glngCursorLocation = 3;
    }
    // Types the text and searches; the hits as shown.
    static QStringList search(frmSearchForObject *w, const QString &text) {
        w->txtFind->setText(text);
        w->cmdFind->click();
        QStringList hits;
        for (int i = 0; i < w->pvlSqlObj->Count(); ++i)
            hits << w->pvlSqlObj->CellText(i, 0);
        return hits;
    }
    qbltest::EngineFixture fx{QStringLiteral("find")};
};

} // namespace

TEST_F(SearchWindows, PrefixesWithQuotesAndWildcards) {
    const struct {
        const char *typed;
        QStringList hits;
    } cases[] = {
        {"o'b", {"o'brien"}},      {"  ord ", {"dbo.Orders", "sales.Orders"}},
        {"ab_", {"ab_x", "abcx"}}, // _ stands for any one character
        {"%x", {"ab_x", "abcx"}},  {"zz", {}},
    };
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *w = static_cast<frmSearchForObject *>(modal);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Find Table"));
        EXPECT_EQ(w->lblGen->text(),
                  QStringLiteral("Type the first letters of the name of the table you want to search for and click "
                                 "button 'Search'."));
        for (const auto &c : cases)
            EXPECT_EQ(search(w, QString::fromUtf8(c.typed)), c.hits) << c.typed;
        // A schema-qualified hit comes back as its bare name with its own id.
        search(w, QStringLiteral("ord"));
        w->pvlSqlObj->SetSelectedIndex(1);
        w->cmdOK->click();
    });
    frmSearchForObject window;
    QString name;
    int id = 0;
    EXPECT_TRUE(window.ShowUp(otTable, 1, QStringLiteral("Find"), name, id));
    EXPECT_EQ(name, QStringLiteral("Orders"));
    const auto rs = fx.query(QStringLiteral("Find"), QStringLiteral("SELECT object_id('sales.Orders')"));
    EXPECT_EQ(id, rs.rows.value(0).value(0).toInt());
}

TEST_F(SearchWindows, BlankTextAsksAndCancelAndEmptyOkHandBackNoObject) {
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *w = static_cast<frmSearchForObject *>(modal);
        qbltest::ExpectMsgBox(QStringLiteral("Type the first letters of the name of the view you want to search for."),
                              vbOK, QString(), vbExclamation);
        w->txtFind->setText(QStringLiteral("   "));
        QTest::keyClick(w->txtFind, Qt::Key_Return);
        EXPECT_EQ(w->pvlSqlObj->Count(), 0);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(search(w, QStringLiteral("Orders")), QStringList{"OrdersView"});
        w->cmdCancel->click();
    });
    frmSearchForObject window;
    QString name = QStringLiteral("x");
    int id = 5;
    EXPECT_TRUE(window.ShowUp(otView, 1, QStringLiteral("Find"), name, id)); // a search ran
    EXPECT_EQ(name, QString());
    EXPECT_EQ(id, -1);

    qbltest::OnNextModal([&](QWidget *modal) {
        auto *w = static_cast<frmSearchForObject *>(modal);
        EXPECT_EQ(search(w, QStringLiteral("nothing")), QStringList{});
        w->cmdOK->click(); // an empty list closes the window
    });
    frmSearchForObject again;
    EXPECT_TRUE(again.ShowUp(otView, 1, QStringLiteral("Find"), name, id));
    EXPECT_EQ(id, -1);
}

TEST_F(SearchWindows, GeneralWindowSearchesTheChosenTypeAndHandsItBack) {
    qbltest::OnNextModal([&](QWidget *modal) {
        auto *w = static_cast<frmSearchForObject_Gen *>(modal);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Find Object"));
        EXPECT_EQ(w->lblServer1->text(), fx.serverName());
        EXPECT_EQ(w->lblDb1->text(), QStringLiteral("Find"));
        EXPECT_EQ(w->cmbType->currentData().toInt(), int(otTable));
        EXPECT_EQ(w->lblGen->text(), QStringLiteral("Type the first letters of the name of the table you want to "
                                                    "search for and click button 'Search'."));
        w->cmbType->setCurrentIndex(w->cmbType->findData(int(otProcedure)));
        EXPECT_EQ(w->lblGen->text(), QStringLiteral("Type the first letters of the name of the procedure you want "
                                                    "to search for and click button 'Search'."))
            << "the prompt names the chosen type";
        qbltest::ExpectMsgBox(
            QStringLiteral("Type the first letters of the name of the procedure you want to search for."), vbOK);
        search(w, QStringLiteral(" "));
        w->cmbType->setCurrentIndex(w->cmbType->findData(int(otView)));
        EXPECT_EQ(search(w, QStringLiteral("ord")), QStringList{"OrdersView"});
        EXPECT_TRUE(w->lblGen->text().contains(QStringLiteral("name of the view ")));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Find Object"));
        w->cmdOK->click();
    });
    frmSearchForObject_Gen window;
    QString name;
    int id = 0;
    int type = 0;
    EXPECT_TRUE(window.ShowUp(otTable, 1, QStringLiteral("Find"), name, id, type));
    EXPECT_EQ(name, QStringLiteral("OrdersView"));
    EXPECT_EQ(type, int(otView));
    EXPECT_GT(id, 0);
}

// Enter in the hit list, like a double-click on a hit, opens the chosen object: it used to search
// again for the text in the box and lose the choice. Enter in the box still searches.
TEST_F(SearchWindows, EnterInTheHitListOpensTheChosenObject) {
    const auto enter = [](frmSearchForObject *w) { QTest::keyClick(w->pvlSqlObj, Qt::Key_Return); };
    // As the platform delivers a double-click: press, release, the double-click, release.
    const auto doubleClick = [](frmSearchForObject *w) {
        QWidget *viewport = w->pvlSqlObj->viewport();
        const QPoint at = w->pvlSqlObj->visualItemRect(w->pvlSqlObj->topLevelItem(1)).center();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &twice);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    };
    const struct {
        const char *way;
        std::function<void(frmSearchForObject *)> choose;
    } choices[] = {{"Enter", enter}, {"double-click", doubleClick}};
    const auto rs = fx.query(QStringLiteral("Find"), QStringLiteral("SELECT object_id('sales.Orders')"));
    for (const auto &[way, choose] : choices) {
        SCOPED_TRACE(way);
        bool closed = false;
        qbltest::OnNextModal([&](QWidget *modal) {
            auto *w = static_cast<frmSearchForObject *>(modal);
            w->txtFind->setText(QStringLiteral("ord"));
            QTest::keyClick(w->txtFind, Qt::Key_Return);
            ASSERT_EQ(w->pvlSqlObj->Count(), 2);
            w->txtFind->setText(QStringLiteral("o'b")); // what a second search would list instead
            w->pvlSqlObj->setFocus();
            w->pvlSqlObj->SetSelectedIndex(1);
            choose(w);
            closed = !w->isVisible();
            if (!closed)
                w->cmdCancel->click();
        });
        frmSearchForObject window;
        QString name;
        int id = 0;
        EXPECT_TRUE(window.ShowUp(otTable, 1, QStringLiteral("Find"), name, id));
        EXPECT_TRUE(closed);
        EXPECT_EQ(name, QStringLiteral("Orders"));
        EXPECT_EQ(id, rs.rows.value(0).value(0).toInt());
    }
}
