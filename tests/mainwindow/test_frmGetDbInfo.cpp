// The "Analyzing Database" window: Cancel, Esc and closing the window (its close box) while the
// database information is read all stop the run; the report is then left empty.

#include "core/CatalogNoticeBoxes.h"
#include "mainwindow/frmGetDbInfo.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

TEST(frmGetDbInfo, CancelEscOrCloseWhileRunningStopsTheRun) {
    InstallCatalogNotices(); // the run yields to the window as in the program
    qbltest::EngineFixture fx(QStringLiteral("dbinfo"));
    ASSERT_TRUE(qbltest::LoadDemoDatabases(fx));
    const tServer saved = gudtCurServer[0];
    gudtCurServer[0] = tServer();
    gudtCurServer[0].strName = fx.serverName();
    gudtCurServer[0].lngNumVersion = 9;

    {
        gstrReportText.clear();
        frmGetDbInfo whole;
        whole.ShowUp(0, QStringLiteral("Shop"));
        ASSERT_FALSE(gstrReportText.isEmpty()) << "a run left alone writes the report";
    }
    const struct {
        const char *name;
        std::function<void(QWidget *)> act;
    } cases[] = {
        {"Cancel", [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click(); }},
        {"Esc", [](QWidget *w) { QTest::keyClick(w->windowHandle(), Qt::Key_Escape); }},
        {"close box", [](QWidget *w) { w->windowHandle()->close(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gstrReportText.clear();
        frmGetDbInfo window;
        bool acted = false;
        // Acts once the first object type is being read, from within the run's yields.
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const QLabel *first = window.lblComparing[0];
            if (window.isVisible() && first->isVisible() && !acted) {
                acted = true;
                poll.stop();
                qbltest::ActivateWindow(&window);
                c.act(&window);
            }
        });
        poll.start();
        window.ShowUp(0, QStringLiteral("Shop"));
        EXPECT_TRUE(acted);
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(gstrReportText.isEmpty()) << "the run stopped before its report";
    }
    gudtCurServer[0] = saved;
}
