#pragma once
// Shared by the data-viewer, analyser and CSV-export benchmarks: a table of N rows and 10 columns
// (N from QBL_BENCH_ROWS, default 1,000,000) on the embedded server, the same rows in a plain
// SQLite file, and the floor they are measured against: the sqlite3 shell writing those rows as
// CSV (`sqlite3 -csv file "SELECT * FROM T" > out.csv`).
//
// Column Id is unique and column Ten holds 10 distinct values.

#include "engine/Engine.h"
#include "state/Globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace savedbench {

namespace eng = qbl::engine;

inline int Rows() {
    const int n = qEnvironmentVariableIntValue("QBL_BENCH_ROWS");
    return n > 0 ? n : 1000000;
}

[[noreturn]] inline void Fail(const char *bench, const QString &what) {
    std::fprintf(stderr, "%s: %s\n", bench, qPrintable(what));
    std::printf("BENCH %s ratio=nan failed: %s\n", bench, qPrintable(what));
    std::exit(1);
}

// Row i as a VALUES list (T-SQL literals; the floor strips the N prefixes).
inline QString RowLiterals(int i) {
    return QStringLiteral("(%1, %2, %3, N'Name %1', N'City %4', %5.5, N'code%6', %7, N'Text of row %1', %8)")
        .arg(i)
        .arg(i % 10)
        .arg(i % 1000)
        .arg(i % 97)
        .arg(i % 500)
        .arg(i % 50)
        .arg(qint64(i) * 7)
        .arg(i % 2);
}

inline const char *kCreate = "CREATE TABLE T (Id int NOT NULL, Ten int NOT NULL, Thousand int NOT NULL, "
                             "Name nvarchar(40) NULL, City nvarchar(40) NULL, Amount float NULL, "
                             "Code nvarchar(20) NULL, Big bigint NULL, Note nvarchar(60) NULL, Flag int NULL)";

// Loads the rows into the embedded instance "bench" (database Bench) and into floor.sqlite in the
// folder; makes the instance the current source server. Returns the folder.
inline QString Prepare(const char *bench, QTemporaryDir &tmp) {
    const QString keep = qEnvironmentVariable("QBL_BENCH_DIR");
    const QString home = keep.isEmpty() ? tmp.path() : keep;
    qputenv("XDG_DATA_HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    gudtCurServer[0] = tServer();
    gudtCurServer[0].strName = QStringLiteral("embedded:bench");
    gudtCurServer[0].lngNumVersion = 9;
    if (!keep.isEmpty() && eng::instanceExists(QStringLiteral("bench")) && QFile::exists(home + "/floor.sqlite"))
        return home;
    const int rows = Rows();
    eng::Error e;
    if (!eng::createInstance(QStringLiteral("bench"), eng::VersionMode::Sql2005Sp2, e))
        Fail(bench, QStringLiteral("creating the instance: ") + e.message);
    auto s = eng::connect(QStringLiteral("bench"), QStringLiteral("master"), eng::Login{}, e);
    eng::ExecResult r;
    if (!s || !s->execute(QStringLiteral("CREATE DATABASE [Bench]"), r, e) ||
        !s->execute(QStringLiteral("USE [Bench]"), r, e) || !s->execute(QString::fromLatin1(kCreate), r, e))
        Fail(bench, QStringLiteral("creating the table: ") + e.message);
    sqlite3 *db = nullptr;
    if (sqlite3_open((home + QStringLiteral("/floor.sqlite")).toUtf8().constData(), &db) != SQLITE_OK)
        Fail(bench, QStringLiteral("opening the floor database"));
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    const int batchSize = 500;
    for (int i = 0; i < rows; i += batchSize) {
        QString batch, floorBatch;
        for (int k = i; k < i + batchSize && k < rows; ++k) {
            batch += QStringLiteral("INSERT INTO [T] VALUES ") + RowLiterals(k) + QLatin1Char('\n');
            floorBatch += QStringLiteral("INSERT INTO T VALUES ") +
                          RowLiterals(k).replace(QStringLiteral("N'"), QStringLiteral("'")) + QLatin1Char(';');
        }
        if (!s->execute(batch, r, e))
            Fail(bench, QStringLiteral("loading rows: ") + e.message);
        if (sqlite3_exec(db, floorBatch.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(bench, QStringLiteral("loading the floor"));
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return home;
}

// The floor: nanoseconds the sqlite3 shell takes to write the rows as CSV (best of two).
inline qint64 FloorCsvNs(const char *bench, const QString &home) {
    qint64 best = 0;
    for (int k = 0; k < 2; ++k) {
        QProcess shell;
        shell.setStandardOutputFile(home + QStringLiteral("/floor.csv"));
        QElapsedTimer t;
        t.start();
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), home + QStringLiteral("/floor.sqlite"),
                                                QStringLiteral("SELECT * FROM T")});
        if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
            Fail(bench, QStringLiteral("running sqlite3 -csv"));
        const qint64 ns = t.nsecsElapsed();
        best = k == 0 ? ns : qMin(best, ns);
    }
    return best;
}

// Resident memory of the process in bytes (from /proc/self/statm).
inline qint64 ResidentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

} // namespace savedbench
