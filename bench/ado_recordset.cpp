// Reading a table into a Recordset: 200,000 rows of 10 columns from the embedded server through
// the data-access layer (Connection.Execute, then a walk reading every field), against the floor
// of the same rows read with the sqlite3 C API from a plain SQLite table (every value read into
// its C++ type, texts into QString).
//
// Ends with: BENCH ado_recordset ratio=<layer time / floor time> <details>

#include "ado/Ado.h"
#include "engine/Engine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace eng = qbl::engine;

namespace {

const int kRows = 200000;
const int kBatch = 500;

[[noreturn]] void Fail(const QString &what) {
    std::fprintf(stderr, "ado_recordset: %s\n", qPrintable(what));
    std::printf("BENCH ado_recordset ratio=nan failed: %s\n", qPrintable(what));
    std::exit(1);
}

// The values of row i, as T-SQL literals.
QString RowLiterals(int i) {
    const QDateTime when = QDateTime(QDate(2006, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 37);
    return QStringLiteral("(%1, %2, %3, %4.25, N'Name %1', 'code%5', '%6', %7.50, %8, %9)")
        .arg(i)
        .arg(i % 1000)
        .arg(qint64(i) * 100000)
        .arg(i % 977)
        .arg(i % 50)
        .arg(when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
        .arg(i % 10000)
        .arg(i % 2)
        .arg(i % 5 == 0 ? QStringLiteral("NULL") : QStringLiteral("N'Some longer description text %1'").arg(i));
}

void LoadEngine() {
    eng::Error e;
    if (!eng::createInstance(QStringLiteral("bench"), eng::VersionMode::Sql2005Sp2, e))
        Fail(QStringLiteral("creating the instance: ") + e.message);
    auto s = eng::connect(QStringLiteral("bench"), QStringLiteral("master"), eng::Login{}, e);
    if (!s)
        Fail(QStringLiteral("connecting: ") + e.message);
    eng::ExecResult r;
    if (!s->execute(QStringLiteral("CREATE DATABASE [Bench]"), r, e) ||
        !s->execute(QStringLiteral("USE [Bench]"), r, e))
        Fail(QStringLiteral("creating the database: ") + e.message);
    if (!s->execute(
            QStringLiteral("CREATE TABLE [T] ([Id] int NOT NULL PRIMARY KEY, [A] int NOT NULL, [B] bigint NULL, "
                           "[C] float NULL, [D] nvarchar(40) NULL, [E] varchar(20) NULL, [F] datetime NULL, "
                           "[G] decimal(10,2) NULL, [H] bit NULL, [I] nvarchar(100) NULL)"),
            r, e))
        Fail(QStringLiteral("creating the table: ") + e.message);
    for (int i = 0; i < kRows; i += kBatch) {
        QString batch;
        for (int k = i; k < i + kBatch && k < kRows; ++k)
            batch += QStringLiteral("INSERT INTO [T] VALUES ") + RowLiterals(k) + QStringLiteral("\n");
        if (!s->execute(batch, r, e))
            Fail(QStringLiteral("loading rows: ") + e.message);
    }
}

// Reads the table through the layer and walks it; returns nanoseconds and a checksum.
qint64 ReadThroughLayer(quint64 &sum) {
    QElapsedTimer t;
    t.start();
    ado::Connection cn = ado::Connection::New();
    cn.SetCursorLocation(ado::adUseClient);
    cn.Open(QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=embedded:bench;"
                           "Initial Catalog=Bench;Integrated Security=SSPI"));
    ado::Recordset rs = cn.Execute(QStringLiteral("SELECT Id, A, B, C, D, E, F, G, H, I FROM T"));
    rs.SetActiveConnection(ado::Connection());
    cn.Close();
    const int n = rs.FieldCount();
    long rows = 0;
    while (!rs.Eof()) {
        for (int c = 0; c < n; ++c) {
            const QVariant v = rs.Value(c);
            if (ado::IsNull(v))
                continue;
            switch (v.typeId()) {
            case QMetaType::QString:
                sum += quint64(v.toString().size());
                break;
            case QMetaType::QDateTime:
                sum += quint64(v.toDateTime().time().second());
                break;
            case QMetaType::Double:
                sum += quint64(v.toDouble());
                break;
            default:
                sum += quint64(v.toLongLong());
                break;
            }
        }
        ++rows;
        rs.MoveNext();
    }
    if (rows != kRows || rs.RecordCount() != kRows)
        Fail(QStringLiteral("the layer read %1 rows").arg(rows));
    return t.nsecsElapsed();
}

// The engine alone, without the layer: the share of the time the layer itself adds.
qint64 ReadEngineDirect() {
    QElapsedTimer t;
    t.start();
    eng::Error e;
    auto s = eng::connect(QStringLiteral("bench"), QStringLiteral("Bench"), eng::Login{}, e);
    eng::ExecResult r;
    if (!s || !s->execute(QStringLiteral("SELECT Id, A, B, C, D, E, F, G, H, I FROM T"), r, e) ||
        r.resultSets.isEmpty())
        Fail(QStringLiteral("reading through the engine: ") + e.message);
    if (r.resultSets.first().rows.size() != kRows)
        Fail(QStringLiteral("the engine read %1 rows").arg(r.resultSets.first().rows.size()));
    return t.nsecsElapsed();
}

void LoadFloor(sqlite3 *db) {
    sqlite3_exec(db,
                 "CREATE TABLE T (Id INTEGER PRIMARY KEY, A INTEGER, B INTEGER, C REAL, D TEXT, E TEXT, F TEXT, "
                 "G TEXT, H INTEGER, I TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; i += kBatch) {
        QString batch;
        for (int k = i; k < i + kBatch && k < kRows; ++k)
            batch += QStringLiteral("INSERT INTO T VALUES ") +
                     RowLiterals(k).replace(QStringLiteral("N'"), QStringLiteral("'")) + QStringLiteral(";\n");
        char *err = nullptr;
        if (sqlite3_exec(db, batch.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK)
            Fail(QStringLiteral("loading the floor: ") + QString::fromUtf8(err));
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

qint64 ReadFloor(sqlite3 *db, quint64 &sum) {
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, "SELECT Id, A, B, C, D, E, F, G, H, I FROM T", -1, &q, nullptr);
    long rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
        for (int c = 0; c < 10; ++c) {
            switch (sqlite3_column_type(q, c)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                sum += quint64(sqlite3_column_int64(q, c));
                break;
            case SQLITE_FLOAT:
                sum += quint64(sqlite3_column_double(q, c));
                break;
            default: {
                const QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, c)),
                                                    sqlite3_column_bytes(q, c));
                sum += quint64(s.size());
            }
            }
        }
        ++rows;
    }
    sqlite3_finalize(q);
    if (rows != kRows)
        Fail(QStringLiteral("the floor read %1 rows").arg(rows));
    return t.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        Fail(QStringLiteral("no temporary folder"));
    // QBL_BENCH_DIR keeps the loaded data between runs (for profiling); by default all is temporary.
    const QString keep = qEnvironmentVariable("QBL_BENCH_DIR");
    const QString home = keep.isEmpty() ? tmp.path() : keep;
    qputenv("XDG_DATA_HOME", home.toUtf8());
    const bool loaded = !keep.isEmpty() && eng::instanceExists(QStringLiteral("bench"));

    QElapsedTimer load;
    load.start();
    if (!loaded)
        LoadEngine();
    const double loadSeconds = load.elapsed() / 1000.0;
    sqlite3 *db = nullptr;
    if (sqlite3_open((home + QStringLiteral("/floor.sqlite")).toUtf8().constData(), &db) != SQLITE_OK)
        Fail(QStringLiteral("opening the floor database"));
    if (!loaded)
        LoadFloor(db);

    // Best of three runs each, after one warm-up.
    quint64 sumLayer = 0, sumFloor = 0;
    qint64 layer = 0, floor = 0;
    try {
        ReadThroughLayer(sumLayer);
        for (int k = 0; k < 3; ++k) {
            quint64 s = 0;
            const qint64 ns = ReadThroughLayer(s);
            layer = k == 0 ? ns : qMin(layer, ns);
            sumLayer = s;
        }
    } catch (const ado::Error &e) {
        Fail(QStringLiteral("reading through the layer: ") + e.description);
    }
    qint64 engine = 0;
    for (int k = 0; k < 3; ++k)
        engine = k == 0 ? ReadEngineDirect() : qMin(engine, ReadEngineDirect());
    ReadFloor(db, sumFloor);
    for (int k = 0; k < 3; ++k) {
        quint64 s = 0;
        const qint64 ns = ReadFloor(db, s);
        floor = k == 0 ? ns : qMin(floor, ns);
    }
    sqlite3_close(db);

    const double ratio = double(layer) / double(qMax<qint64>(floor, 1));
    std::printf("ado_recordset: %d rows x 10 columns: layer %.1f ms (engine alone %.1f ms), floor %.1f ms "
                "(load %.1f s)\n",
                kRows, layer / 1e6, engine / 1e6, floor / 1e6, loadSeconds);
    std::printf("BENCH ado_recordset ratio=%.2f rows=%d cols=10 layer_ms=%.1f engine_only_ms=%.1f floor_ms=%.1f "
                "layer_over_engine=%.2f goal<=3\n",
                ratio, kRows, layer / 1e6, engine / 1e6, floor / 1e6, double(layer) / double(qMax<qint64>(engine, 1)));
    return 0;
}
