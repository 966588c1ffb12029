// Object-text lookups on the embedded server: 5,000 procedures, each one's text fetched with the
// program's object-text query on a connection of its own, against the floor of the same lookups
// through the sqlite3 C API on one prepared statement over a plain table holding the same texts.
// Also shows whether the time per lookup grows with the number of objects (1,000 vs 5,000).
// Each figure is the shortest of three runs: on a shared host a core runs at one of two speeds
// (about 1.5x apart) from one second to the next.
//
// Ends with: BENCH engine_objtext ratio=<engine time / floor time> <details>

#include "engine_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace eng = qbl::engine;

namespace {

const int kSmall = 1000;
const int kTotal = 5000;

QString ProcName(int i) { return QStringLiteral("usp_Object_%1").arg(i, 5, 10, QLatin1Char('0')); }

// A procedure text of a few hundred characters that differs from object to object.
QString ProcText(int i) {
    QString t = QStringLiteral("CREATE PROCEDURE [dbo].[%1]\r\n    @Id int,\r\n    @Name nvarchar(40) = NULL\r\nAS\r\n"
                               "SET NOCOUNT ON\r\n")
                    .arg(ProcName(i));
    for (int k = 0; k <= i % 7; ++k)
        t += QStringLiteral("SELECT [Col%1], [Other%2] FROM [dbo].[Table%3] WHERE [Id] = @Id -- step %1\r\n")
                 .arg(k)
                 .arg(i % 13)
                 .arg(i % 101);
    return t + QStringLiteral("RETURN 0\r\n");
}

QString TextQuery(const QString &name) {
    return QStringLiteral(
               "SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id WHERE so.name = '") +
           name + QStringLiteral("' ORDER BY sc.colid");
}

// Names, texts and queries made once, so that the timed loops measure lookups only.
struct Objects {
    std::vector<QString> names, texts, queries;
    std::vector<QByteArray> names8, texts8;
    Objects() {
        for (int i = 0; i < kTotal; ++i) {
            names.push_back(ProcName(i));
            texts.push_back(ProcText(i));
            queries.push_back(TextQuery(names.back()));
            names8.push_back(names.back().toUtf8());
            texts8.push_back(texts.back().toUtf8());
        }
    }
};

[[noreturn]] void Fail(const QString &what, const eng::Error &e = eng::Error{}) {
    enginebench::Fail("engine_objtext", what, e);
}

void CreateProcedures(eng::Session &s, int from, int to) {
    for (int i = from; i < to; ++i) {
        eng::ExecResult r;
        eng::Error e;
        if (!s.execute(ProcText(i), r, e))
            Fail(QStringLiteral("creating %1").arg(ProcName(i)), e);
    }
}

// Fetches the texts of the first n procedures, each through a connection of its own; returns
// the elapsed nanoseconds. Every text is checked.
qint64 EngineLookups(const Objects &o, int n) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        eng::Error e;
        std::unique_ptr<eng::Session> s =
            eng::connect(QStringLiteral("bench"), QStringLiteral("Bench"), eng::Login{}, e);
        if (!s)
            Fail(QStringLiteral("connecting"), e);
        eng::ExecResult r;
        if (!s->execute(o.queries[i], r, e))
            Fail(QStringLiteral("reading %1").arg(o.names[i]), e);
        QString text;
        if (!r.resultSets.isEmpty())
            for (const auto &row : r.resultSets.first().rows)
                text += row.value(0).toString();
        if (text != o.texts[i])
            Fail(QStringLiteral("the text of %1 came back different").arg(o.names[i]));
    }
    return timer.nsecsElapsed();
}

// The floor: the same lookups on one prepared statement over a plain SQLite table, in a file of
// its own for each run (`run`).
qint64 FloorLookups(const Objects &o, const QString &dir, int n, int run) {
    sqlite3 *db = nullptr;
    const QByteArray path = (dir + QStringLiteral("/floor%1.sqlite").arg(run)).toUtf8();
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
        Fail(QStringLiteral("opening the floor database"));
    sqlite3_exec(db,
                 "CREATE TABLE comments (name TEXT NOT NULL, colid INTEGER NOT NULL, text TEXT);"
                 "CREATE INDEX comments_name ON comments (name, colid);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO comments (name, colid, text) VALUES (?, 1, ?)", -1, &ins, nullptr);
    for (int i = 0; i < kTotal; ++i) {
        sqlite3_bind_text(ins, 1, o.names8[i].constData(), int(o.names8[i].size()), SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, o.texts8[i].constData(), int(o.texts8[i].size()), SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(db, "SELECT text FROM comments WHERE name = ? ORDER BY colid", -1, &q, nullptr);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        sqlite3_bind_text(q, 1, o.names8[i].constData(), int(o.names8[i].size()), SQLITE_STATIC);
        QByteArray text;
        while (sqlite3_step(q) == SQLITE_ROW)
            text.append(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)), sqlite3_column_bytes(q, 0));
        sqlite3_reset(q);
        if (text != o.texts8[i])
            Fail(QStringLiteral("the floor text of %1 came back different").arg(o.names[i]));
    }
    const qint64 ns = timer.nsecsElapsed();
    sqlite3_finalize(q);
    sqlite3_close(db);
    return ns;
}

const int kRuns = 3;

// The shortest of kRuns runs of `run` (given the run's number).
template <typename Run> qint64 Shortest(Run run) {
    qint64 best = run(0);
    for (int k = 1; k < kRuns; ++k)
        best = std::min(best, run(k));
    return best;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    enginebench::Server server("engine_objtext");
    server.useNewDatabase("engine_objtext", QStringLiteral("Bench"));
    eng::Session *setup = server.session.get();

    const Objects objects;
    CreateProcedures(*setup, 0, kSmall);
    EngineLookups(objects, 50); // warm-up
    const qint64 small = Shortest([&](int) { return EngineLookups(objects, kSmall); });

    CreateProcedures(*setup, kSmall, kTotal);
    const qint64 engine = Shortest([&](int) { return EngineLookups(objects, kTotal); });
    const qint64 floor = Shortest([&](int run) { return FloorLookups(objects, server.home.path(), kTotal, run); });

    const double perLookupSmall = double(small) / kSmall / 1000.0; // microseconds
    const double perLookup = double(engine) / kTotal / 1000.0;
    const double perFloor = double(floor) / kTotal / 1000.0;
    const double ratio = double(engine) / double(qMax<qint64>(floor, 1));
    const double growth = perLookup / qMax(perLookupSmall, 1e-9);
    std::printf("engine_objtext: %d lookups, each on its own connection: %.1f us per lookup "
                "(%.1f us at %d objects); floor %.2f us per lookup\n",
                kTotal, perLookup, perLookupSmall, kSmall, perFloor);
    std::printf("BENCH engine_objtext ratio=%.1f n=%d engine_us=%.1f floor_us=%.2f us_at_1000=%.1f us_at_5000=%.1f "
                "growth_1000_to_5000=%.2f runs=%d goal<=20\n",
                ratio, kTotal, perLookup, perFloor, perLookupSmall, perLookup, growth, kRuns);
    return 0;
}
