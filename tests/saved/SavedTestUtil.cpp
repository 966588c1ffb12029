/*
 * Prepares the embedded engine and the globals for the window tests, and runs a test's action from
 * the message loop once a condition holds.
 */
#include "SavedTestUtil.h"

#include "state/Globals.h"
#include "support/Harness.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

void MakeSourceTable(qbltest::EngineFixture &fx, const QStringList &rows) {
    QString script = "CREATE DATABASE D\nGO\nUSE D\nGO\n"
                     "CREATE TABLE T (Id int NOT NULL, Name nvarchar(20) NULL, City nvarchar(20) NULL)\nGO\n";
    for (const QString &row : rows)
        script += "INSERT INTO T VALUES (" + row + ")\n";
    ASSERT_TRUE(fx.load(script));
    // Resetting to a default entry first keeps fields from an earlier test from carrying over.
    gudtCurServer[0] = tServer();
    gudtCurServer[0].strName = fx.serverName();
    gudtCurServer[0].lngNumVersion = 9;
    const QString home = qbltest::TestHome() + "/";
    gstrIgnoredColsDataIni = home + "qbl_ignored_cols_data.ini";
    gstrIgnoredColsStructIni = home + "qbl_ignored_cols_struct.ini";
    gstrIgnoredColsDataAnalysisIni = home + "qbl_ignored_cols_dataanalysis.ini";
}

void WhenTrue(const std::function<bool()> &condition, const std::function<void()> &action) {
    // The timer is parented to the application so it outlives this call, and its lambda holds
    // copies of both functions.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, condition, action] {
        if (!condition())
            return;
        // The timer is stopped before the action, so an action that opens a nested loop cannot
        // trigger it again.
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}

void UseTempSavedStore() {
    gstrDataFolder = qbltest::TestHome() + "/data/";
    QDir().mkpath(gstrDataFolder);
    gstrCompsIni = gstrDataFolder + "qbl_comps.ini";
}
