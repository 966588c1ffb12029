// Fuzz target: a script run on a fresh embedded server instance, batch by batch.
// Properties: no crash, no sanitizer finding; a failed batch reports an error with a message.
// Each input gets an instance of its own with one small database, so inputs do not depend on
// each other and a kept input replays the same way.

#include "FuzzSupport.h"
#include "engine/Engine.h"

#include <QDir>

using namespace qbl::engine;

namespace {

const QString kInstance = QStringLiteral("fuzz");

const char *const kSetUp = "CREATE DATABASE Fz\n"
                           "GO\n"
                           "USE Fz\n"
                           "GO\n"
                           "CREATE TABLE t (id int PRIMARY KEY, name nvarchar(20) NULL, amount money NULL)\n"
                           "INSERT INTO t VALUES (1, N'one', 1.5)\n"
                           "INSERT INTO t VALUES (2, NULL, NULL)\n"
                           "GO\n"
                           "CREATE VIEW v AS SELECT id, name FROM t\n"
                           "GO\n"
                           "CREATE PROCEDURE p @n int AS SELECT * FROM t WHERE id = @n\n";

std::unique_ptr<Session> freshSession() {
    if (instanceExists(kInstance))
        dropInstance(kInstance);
    Error err;
    FUZZ_CHECK(createInstance(kInstance, VersionMode::Sql2005Sp2, err));
    std::unique_ptr<Session> s = connect(kInstance, QStringLiteral("master"), Login{}, err);
    FUZZ_CHECK(s != nullptr);
    for (const ScriptBatch &b : splitScript(QString::fromLatin1(kSetUp))) {
        ExecResult out;
        FUZZ_CHECK(s->execute(b.text, out, err));
    }
    s->setCommandTimeout(2);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qputenv("XDG_DATA_HOME", (qblfuzz::ScratchFolder() + QStringLiteral("/data")).toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qblfuzz::Input in(data, size);
    const QString script = in.restText();
    std::unique_ptr<Session> session = freshSession();
    for (const ScriptBatch &b : splitScript(script)) {
        ExecResult out;
        Error err;
        if (!session->execute(b.text, out, err))
            FUZZ_CHECK(err.number != 0 && !err.message.isEmpty());
    }
    return 0;
}
