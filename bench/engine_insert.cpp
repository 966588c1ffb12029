// Loading data through the embedded server: a script of single-row INSERT statements (the form
// generated data scripts take), run through the engine inside BEGIN TRAN ... COMMIT and in
// autocommit, against the floor of SQLite itself executing the same INSERT statements, as
// text, in one transaction. The ratio is the engine's time in a transaction over that floor
// (aim: at most 5); the details give the autocommit rate (aim: at least 20,000 rows/s), and the
// same figures from processor time, which a loaded machine disturbs less than wall time. Each
// figure is the shortest of kRuns runs, the floor and the two loads taking turns: a core here runs
// at one of two speeds from one second to the next, and a single run could set a slow load against
// a fast floor.
//
// Ends with: BENCH engine_insert ratio=<engine in a transaction / sqlite3> <details>

#include "engine_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <sqlite3.h>
#include <time.h>

namespace eng = qbl::engine;

namespace {

constexpr const char *kBench = "engine_insert";
const int kRows = enginebench::EnvCount("QBL_BENCH_INSERT_ROWS", 20000);
constexpr int kBatchRows = 1000; // statements per batch, as a script with GO every so often
const int kRuns = enginebench::EnvCount("QBL_BENCH_INSERT_RUNS", 5);

[[noreturn]] void Fail(const QString &what, const eng::Error &e = eng::Error{}) { enginebench::Fail(kBench, what, e); }

// The INSERT statement of row k into table `table`.
QString InsertStatement(const QString &table, int k) {
    return QStringLiteral("INSERT INTO %1 (OrderID, CustomerID, OrderDate, Freight, ShipName) VALUES (%2, 'C%3', "
                          "'1997-%4-%5', %6.%7, N'Ship %2')\n")
        .arg(table)
        .arg(k)
        .arg(k % 90000, 5, 10, QLatin1Char('0'))
        .arg(1 + k % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + k % 28, 2, 10, QLatin1Char('0'))
        .arg(k % 500)
        .arg(k % 100, 2, 10, QLatin1Char('0'));
}

void Exec(eng::Session &s, const QString &sql, const QString &what) { enginebench::Exec(kBench, s, sql, what); }

// The processor time this process has used, in seconds.
double CpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Wall and processor seconds of a load, from its start.
struct Timing {
    QElapsedTimer timer;
    double cpuStart = CpuNow();
    double wall = 0, cpu = 0;
    Timing() { timer.start(); }
    void stop() {
        wall = timer.nsecsElapsed() / 1e9;
        cpu = CpuNow() - cpuStart;
    }
    // Keeps the shorter wall and the shorter processor time of this and `t` (each on its own);
    // the first run (`run` 0) takes t whole.
    void keepShortest(const Timing &t, int run) {
        wall = run == 0 ? t.wall : qMin(wall, t.wall);
        cpu = run == 0 ? t.cpu : qMin(cpu, t.cpu);
    }
};

// Runs the rows' INSERT statements through the engine, in batches; returns the seconds.
Timing EngineLoad(eng::Session &s, const QString &table, bool transaction) {
    Exec(s,
         QStringLiteral("CREATE TABLE %1 (OrderID int NOT NULL PRIMARY KEY, CustomerID nchar(6) NOT NULL, "
                        "OrderDate datetime NULL, Freight money NULL, ShipName nvarchar(40) NULL)")
             .arg(table),
         QStringLiteral("creating the table"));
    Timing timing;
    if (transaction)
        Exec(s, QStringLiteral("BEGIN TRAN"), QStringLiteral("BEGIN TRAN"));
    for (int b = 0; b < kRows; b += kBatchRows) {
        QString batch;
        for (int k = b; k < qMin(b + kBatchRows, kRows); ++k)
            batch += InsertStatement(table, k);
        Exec(s, batch, QStringLiteral("an INSERT batch"));
    }
    if (transaction)
        Exec(s, QStringLiteral("COMMIT"), QStringLiteral("COMMIT"));
    timing.stop();
    eng::ExecResult r;
    eng::Error e;
    if (!s.execute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), r, e) ||
        r.resultSets.value(0).rows.value(0).value(0).toLongLong() != kRows)
        Fail(QStringLiteral("the rows of %1 did not all arrive").arg(table), e);
    return timing;
}

// The floor: SQLite executing the statements' text in one transaction on a file with the
// engine's settings, into a table laid out as the engine lays it out (an int clustered primary
// key is the rowid); returns the seconds.
Timing SqliteLoad(const QString &file) {
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK)
        Fail(QStringLiteral("opening the SQLite file"));
    auto exec = [&](const QString &sql) {
        char *msg = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            eng::Error e;
            e.message = QString::fromUtf8(msg ? msg : "");
            sqlite3_free(msg);
            Fail(QStringLiteral("SQLite: %1").arg(sql.left(60)), e);
        }
    };
    exec(QStringLiteral("PRAGMA synchronous=OFF"));
    exec(QStringLiteral("CREATE TABLE Orders (OrderID INTEGER NOT NULL PRIMARY KEY, CustomerID nchar(6) NOT NULL, "
                        "OrderDate datetime NULL, Freight money NULL, ShipName nvarchar(40) NULL)"));
    Timing timing;
    exec(QStringLiteral("BEGIN"));
    for (int k = 0; k < kRows; ++k)
        exec(InsertStatement(QStringLiteral("Orders"), k).replace(QStringLiteral("N'"), QStringLiteral("'")));
    exec(QStringLiteral("COMMIT"));
    timing.stop();
    sqlite3_close(db);
    return timing;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    enginebench::Server server(kBench);
    server.useNewDatabase(kBench, QStringLiteral("Load"));
    eng::Session &s = *server.session;

    Timing floor, inTransaction, autocommit;
    for (int run = 0; run < kRuns; ++run) {
        const QString n = QString::number(run);
        floor.keepShortest(SqliteLoad(server.home.filePath(QStringLiteral("floor%1.sqlite").arg(n))), run);
        inTransaction.keepShortest(EngineLoad(s, QStringLiteral("OrdersTx") + n, true), run);
        autocommit.keepShortest(EngineLoad(s, QStringLiteral("OrdersAuto") + n, false), run);
    }
    const double ratio = inTransaction.wall / qMax(floor.wall, 1e-9);
    const double cpuRatio = inTransaction.cpu / qMax(floor.cpu, 1e-9);
    const double autocommitRate = kRows / qMax(autocommit.wall, 1e-9);

    std::printf("engine_insert: %d single-row INSERT statements, shortest of %d runs: sqlite3 %.3f s, engine in a "
                "transaction %.3f s "
                "(%.0f rows/s), engine in autocommit %.3f s (%.0f rows/s); processor time %.3f s, %.3f s, %.3f s\n",
                kRows, kRuns, floor.wall, inTransaction.wall, kRows / qMax(inTransaction.wall, 1e-9), autocommit.wall,
                autocommitRate, floor.cpu, inTransaction.cpu, autocommit.cpu);
    std::printf("BENCH engine_insert ratio=%.2f rows=%d sqlite_s=%.3f engine_tran_s=%.3f engine_autocommit_s=%.3f "
                "autocommit_rows_per_s=%.0f cpu_ratio=%.2f autocommit_cpu_rows_per_s=%.0f runs=%d goal<=5 "
                "goal_autocommit_rows_per_s>=20000\n",
                ratio, kRows, floor.wall, inTransaction.wall, autocommit.wall, autocommitRate, cpuRatio,
                kRows / qMax(autocommit.cpu, 1e-9), kRuns);
    return 0;
}
