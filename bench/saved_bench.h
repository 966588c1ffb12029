#pragma once
// Shared by the data-viewer, analyser and CSV-export benchmarks: a table of N rows and 10 columns
// on the embedded server, the same rows in a plain SQLite file, and the floor they are measured
// against: the sqlite3 shell writing those rows as CSV (`sqlite3 -csv file "SELECT * FROM T"`).
// Database Bench holds N rows (QBL_BENCH_ROWS, default 1,000,000), database Bench2 holds the
// big size (QBL_BENCH_BIG_ROWS, default 2 N; 0 leaves it out) for the time at twice the rows.
// Each measurement runs in a child process of its own (RunInChild), so that its memory is its own.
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
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace savedbench {

namespace eng = qbl::engine;

inline int Rows() {
    const int n = qEnvironmentVariableIntValue("QBL_BENCH_ROWS");
    return n > 0 ? n : 1000000;
}

// The rows of the big database; 0 when it is left out.
inline int BigRows() {
    bool set = false;
    const int n = qEnvironmentVariableIntValue("QBL_BENCH_BIG_ROWS", &set);
    return set ? qMax(n, 0) : 2 * Rows();
}

[[noreturn]] inline void Fail(const char *bench, const QString &what) {
    std::fprintf(stderr, "%s: %s\n", bench, qPrintable(what));
    std::printf("BENCH %s ratio=nan failed: %s\n", bench, qPrintable(what));
    std::exit(1);
}

inline const char *kCreate = "CREATE TABLE T (Id int NOT NULL, Ten int NOT NULL, Thousand int NOT NULL, "
                             "Name nvarchar(40) NULL, City nvarchar(40) NULL, Amount float NULL, "
                             "Code nvarchar(20) NULL, Big bigint NULL, Note nvarchar(60) NULL, Flag int NULL)";

// Row k of the table as a SELECT list over a counter column k (SQLite).
inline const char *kRowSelect = "k, k % 10, k % 1000, 'Name ' || k, 'City ' || (k % 97), (k % 500) + 0.5, "
                                "'code' || (k % 50), k * 7, 'Text of row ' || k, k % 2";

inline void Raw(const char *bench, sqlite3 *db, const QString &sql) {
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK)
        Fail(bench, sql.left(60) + QStringLiteral(": ") + QString::fromUtf8(err ? err : "?"));
}

// Fills table `table` of the SQLite file with rows 0 .. rows - 1.
inline void FillRows(const char *bench, const QString &file, const QString &table, int rows) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        Fail(bench, QStringLiteral("opening ") + file);
    if (table == QLatin1String("T"))
        Raw(bench, db, QString::fromLatin1(kCreate));
    Raw(bench, db,
        QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < %1) "
                       "INSERT INTO %2 SELECT %3 FROM n")
            .arg(rows - 1)
            .arg(table)
            .arg(QString::fromLatin1(kRowSelect)));
    sqlite3_close(db);
}

// Creates database `dbName` with table T on the instance and fills its storage with `rows` rows;
// writes the same rows to the plain SQLite file `floorFile`.
inline void BuildDatabase(const char *bench, const QString &dbName, int rows, const QString &floorFile) {
    eng::Error e;
    auto s = eng::connect(QStringLiteral("bench"), QStringLiteral("master"), eng::Login{}, e);
    eng::ExecResult r;
    if (!s || !s->execute(QStringLiteral("CREATE DATABASE [") + dbName + QLatin1Char(']'), r, e) ||
        !s->execute(QStringLiteral("USE [") + dbName + QLatin1Char(']'), r, e) ||
        !s->execute(QString::fromLatin1(kCreate), r, e))
        Fail(bench, QStringLiteral("creating the table: ") + e.message);
    s.reset();
    const QString file = eng::instancesRoot() + QStringLiteral("/bench/") + dbName + QStringLiteral(".mdf");
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        Fail(bench, QStringLiteral("opening ") + file);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT 'u' || id FROM sysobjects WHERE name = 'T' AND xtype = 'U'", -1, &st, nullptr);
    QString storage;
    if (st && sqlite3_step(st) == SQLITE_ROW)
        storage = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (storage.isEmpty())
        Fail(bench, QStringLiteral("the table's storage was not found"));
    FillRows(bench, file, QLatin1Char('"') + storage + QLatin1Char('"'), rows);
    FillRows(bench, floorFile, QStringLiteral("T"), rows);
}

// Runs `work` in a child process and hands back the numbers it returned (the parent never opens
// an engine database, so nothing open is carried across the fork). Fails when the child does.
template <typename Result> Result RunInChild(const char *bench, const std::function<Result()> &work) {
    int fds[2];
    if (pipe(fds) != 0)
        Fail(bench, QStringLiteral("pipe"));
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Result r = work();
        const bool ok = write(fds[1], &r, sizeof r) == ssize_t(sizeof r);
        std::fflush(stdout);
        _exit(ok ? 0 : 2);
    }
    close(fds[1]);
    Result r{};
    const bool got = read(fds[0], &r, sizeof r) == ssize_t(sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::exit(1);
    return r;
}

// Makes the instance "bench" with database Bench (Rows() rows) and, when BigRows() > 0, Bench2,
// and the floor files floor.sqlite and floor2.sqlite, in a temporary folder (QBL_BENCH_DIR: a
// kept folder, reused when it already holds them). Returns the folder.
inline QString Prepare(const char *bench, QTemporaryDir &tmp) {
    const QString keep = qEnvironmentVariable("QBL_BENCH_DIR");
    const QString home = keep.isEmpty() ? tmp.path() : keep;
    qputenv("XDG_DATA_HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    if (!keep.isEmpty() && QFile::exists(home + QStringLiteral("/floor.sqlite")))
        return home;
    RunInChild<int>(bench, [&] {
        eng::Error e;
        if (!eng::createInstance(QStringLiteral("bench"), eng::VersionMode::Sql2005Sp2, e))
            Fail(bench, QStringLiteral("creating the instance: ") + e.message);
        BuildDatabase(bench, QStringLiteral("Bench"), Rows(), home + QStringLiteral("/floor.sqlite"));
        if (BigRows() > 0)
            BuildDatabase(bench, QStringLiteral("Bench2"), BigRows(), home + QStringLiteral("/floor2.sqlite"));
        return 0;
    });
    return home;
}

// Makes the instance the current source server (in the process that measures).
inline void UseInstance() {
    gudtCurServer[0] = tServer();
    gudtCurServer[0].strName = QStringLiteral("embedded:bench");
    gudtCurServer[0].lngNumVersion = 9;
}

// The floor: nanoseconds the sqlite3 shell takes to write the rows of `file` (in the folder) as
// CSV to floor.csv (best of two).
inline qint64 FloorCsvNs(const char *bench, const QString &home, const QString &file = QStringLiteral("floor.sqlite")) {
    qint64 best = 0;
    for (int k = 0; k < 2; ++k) {
        QProcess shell;
        shell.setStandardOutputFile(home + QStringLiteral("/floor.csv"));
        QElapsedTimer t;
        t.start();
        shell.start(QStringLiteral("sqlite3"),
                    {QStringLiteral("-csv"), home + QLatin1Char('/') + file, QStringLiteral("SELECT * FROM T")});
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
