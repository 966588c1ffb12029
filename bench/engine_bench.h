#pragma once
// Shared by the engine benchmarks: the failure line every benchmark ends with when it cannot
// measure, running a batch that must succeed, and the server they measure on: an instance
// "bench" in a temporary folder of its own (away from the user's servers) with a session on
// master.

#include "engine/Engine.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace enginebench {

namespace eng = qbl::engine;

// Prints why benchmark `bench` could not measure, and its failed BENCH line, then exits.
[[noreturn]] inline void Fail(const char *bench, const QString &what, const eng::Error &e = eng::Error{}) {
    std::fprintf(stderr, "%s: %s: Msg %d: %s\n", bench, qPrintable(what), e.number, qPrintable(e.message));
    std::printf("BENCH %s ratio=nan failed: %s\n", bench, qPrintable(what));
    std::exit(1);
}

// Runs a batch that must succeed (`what` names it in the failure).
inline void Exec(const char *bench, eng::Session &s, const QString &sql, const QString &what) {
    eng::ExecResult r;
    eng::Error e;
    if (!s.execute(sql, r, e))
        Fail(bench, what, e);
}

// The instance "bench" in its own temporary folder and a session on its master database. The
// folder, and with it the instance, goes when the server does.
struct Server {
    QTemporaryDir home;
    std::unique_ptr<eng::Session> session;

    // Creates the instance and connects; fails the benchmark when it cannot.
    explicit Server(const char *bench) {
        if (!home.isValid())
            Fail(bench, QStringLiteral("no temporary folder"));
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        eng::Error e;
        if (!eng::createInstance(QStringLiteral("bench"), eng::VersionMode::Sql2005Sp2, e))
            Fail(bench, QStringLiteral("creating the instance"), e);
        session = eng::connect(QStringLiteral("bench"), QStringLiteral("master"), eng::Login{}, e);
        if (!session)
            Fail(bench, QStringLiteral("connecting to master"), e);
    }
    // Creates database `name` and makes it the session's current one.
    void useNewDatabase(const char *bench, const QString &name) {
        Exec(bench, *session, QStringLiteral("CREATE DATABASE [%1]").arg(name),
             QStringLiteral("creating the database"));
        Exec(bench, *session, QStringLiteral("USE [%1]").arg(name), QStringLiteral("USE"));
    }
};

// A positive count from environment variable `name`, or `fallback` when it is unset or not one.
inline int EnvCount(const char *name, int fallback) {
    const int n = qEnvironmentVariableIntValue(name);
    return n > 0 ? n : fallback;
}

} // namespace enginebench
