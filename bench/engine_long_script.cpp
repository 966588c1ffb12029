// Long and deep scripts on the embedded server: a string built by one "+" expression of 20,000
// and of 100,000 operands, and scripts of nested IF. Time must grow with the script's length,
// not with its square: the ratio is the time per operand at 100,000 over the time per operand
// at 20,000 (1 for linear time, 5 for quadratic). The details give the absolute times.
//
// Ends with: BENCH engine_long_script ratio=<per-operand time at 100,000 / at 20,000> <details>

#include "engine_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace eng = qbl::engine;

namespace {

[[noreturn]] void Fail(const QString &what, const eng::Error &e = eng::Error{}) {
    enginebench::Fail("engine_long_script", what, e);
}

// SET @s = 'ab' + @v + 'ab' + @v ... with n operands; returns the seconds it took (checked).
double PlusChain(eng::Session &s, int n) {
    QString sql = QStringLiteral("DECLARE @v varchar(2), @s varchar(max)\nSET @v = 'cd'\nSET @s = ");
    QString expected;
    for (int k = 0; k < n; ++k) {
        sql += k ? QStringLiteral(" + ") : QString();
        sql += k % 2 ? QStringLiteral("@v") : QStringLiteral("'ab'");
        expected += k % 2 ? QStringLiteral("cd") : QStringLiteral("ab");
    }
    sql += QStringLiteral("\nSELECT @s");
    expected.truncate(8000); // a chain of strings that are not (max) is cut at 8,000 characters
    QElapsedTimer timer;
    timer.start();
    eng::ExecResult r;
    eng::Error e;
    if (!s.execute(sql, r, e))
        Fail(QStringLiteral("a chain of %1 operands").arg(n), e);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (r.resultSets.isEmpty() || r.resultSets.last().rows.value(0).value(0).toString() != expected)
        Fail(QStringLiteral("a chain of %1 operands came back different").arg(n));
    return seconds;
}

// `depth` nested IF around a SELECT; returns the seconds it took and whether it ran.
double NestedIf(eng::Session &s, int depth, bool *ran) {
    QString sql;
    for (int k = 0; k < depth; ++k)
        sql += QStringLiteral("IF 1 = 1 BEGIN\n");
    sql += QStringLiteral("SELECT 1\n");
    for (int k = 0; k < depth; ++k)
        sql += QStringLiteral("END\n");
    QElapsedTimer timer;
    timer.start();
    eng::ExecResult r;
    eng::Error e;
    *ran = s.execute(sql, r, e);
    if (!*ran && e.number != 191)
        Fail(QStringLiteral("%1 nested IF").arg(depth), e);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    enginebench::Server server("engine_long_script");
    eng::Session *s = server.session.get();

    PlusChain(*s, 1000); // warm-up
    const double small = PlusChain(*s, 20000);
    const double large = PlusChain(*s, 100000);
    const double ratio = (large / 100000) / qMax(small / 20000, 1e-12);

    bool ranShallow = false, ranDeep = true;
    const double shallow = NestedIf(*s, 60, &ranShallow);
    const double deep = NestedIf(*s, 10000, &ranDeep);
    if (!ranShallow || ranDeep)
        Fail(QStringLiteral("60 nested IF must run and 10,000 must stop with error 191"));

    std::printf("engine_long_script: 20,000 operands %.3f s, 100,000 operands %.3f s; 60 nested IF BEGIN %.3f s, "
                "10,000 refused in %.3f s\n",
                small, large, shallow, deep);
    std::printf("BENCH engine_long_script ratio=%.2f s_20000=%.3f s_100000=%.3f s_if60=%.3f s_if10000_refused=%.3f "
                "goal<=2\n",
                ratio, small, large, shallow, deep);
    return 0;
}
