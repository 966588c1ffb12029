#pragma once
// Engine fixtures for tests: a fresh embedded server instance in the test's own XDG_DATA_HOME,
// loaded from T-SQL script text or files (batches separated by lines holding only "GO").
//
//   qbltest::EngineFixture fx("shop", qbl::engine::VersionMode::Sql2005Sp2);
//   ASSERT_TRUE(fx.load("CREATE DATABASE Shop\nGO\nUSE Shop\nGO\nCREATE TABLE t (id int)"));
//   QString server = fx.serverName();            // "embedded:shop", for connection strings
//   auto rs = fx.query("Shop", "SELECT name FROM sysobjects WHERE xtype = 'U'");
//
// Every failure inside a helper is also reported to GoogleTest (ADD_FAILURE) with the
// server's error, so a broken fixture script shows its message and line.

#include "engine/Engine.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace qbltest {

class EngineFixture {
public:
    // Creates the instance NAME (removing an earlier one of that name) in the given version mode.
    explicit EngineFixture(const QString &name = QStringLiteral("test"),
                           qbl::engine::VersionMode mode = qbl::engine::VersionMode::Sql2005Sp2);

    QString instance() const { return m_name; }
    QString serverName() const { return QStringLiteral("embedded:") + m_name; } // "embedded:NAME"
    qbl::engine::VersionMode mode() const { return m_mode; }

    // Runs a script (GO-separated batches) on one connection, starting in `database`
    // (USE inside the script switches it). Returns false at the first failing batch.
    bool load(const QString &script, const QString &database = QStringLiteral("master"));
    bool loadFile(const QString &path, const QString &database = QStringLiteral("master"));

    // A new session (Windows authentication) on `database` ("" = the login's default).
    std::unique_ptr<qbl::engine::Session> connect(const QString &database = QString());

    // Runs one batch and returns its first result set (empty on error; the error is reported).
    qbl::engine::ResultSet query(const QString &database, const QString &sql);
    // Runs one batch; on error returns false and fills err without reporting it.
    bool tryExec(const QString &database, const QString &sql, qbl::engine::Error *err = nullptr,
                 qbl::engine::ExecResult *out = nullptr);

    // The last error a helper met.
    const qbl::engine::Error &lastError() const { return m_lastError; }

private:
    QString m_name;
    qbl::engine::VersionMode m_mode;
    qbl::engine::Error m_lastError;
};

// A cell as text: NULL for Null, 1/0 for bit, ISO text for datetime, 0x... for binary.
QString CellText(const QVariant &v);
// The first column of every row of a result set, as text (NULL as "NULL").
QStringList FirstColumn(const qbl::engine::ResultSet &rs);
// Every row, columns joined by "|" (NULL as "NULL"), for compact expectations.
QStringList Rows(const qbl::engine::ResultSet &rs);

} // namespace qbltest
