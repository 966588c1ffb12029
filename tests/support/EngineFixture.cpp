#include "support/EngineFixture.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using namespace qbl::engine;

namespace qbltest {

namespace {
QString describe(const Error &e) {
    return QStringLiteral("Msg %1, Level %2, State %3, Line %4: %5")
        .arg(e.number)
        .arg(e.severity)
        .arg(e.state)
        .arg(e.line)
        .arg(e.message);
}

} // namespace

EngineFixture::EngineFixture(const QString &name, VersionMode mode) : m_name(name), m_mode(mode) {
    if (instanceExists(name))
        dropInstance(name);
    Error err;
    if (!createInstance(name, mode, err)) {
        m_lastError = err;
        ADD_FAILURE() << "cannot create engine instance " << name.toStdString() << ": " << describe(err).toStdString();
    }
}

std::unique_ptr<Session> EngineFixture::connect(const QString &database) {
    Error err;
    auto s = qbl::engine::connect(m_name, database, Login{}, err);
    if (!s) {
        m_lastError = err;
        ADD_FAILURE() << "cannot connect to " << m_name.toStdString() << "/" << database.toStdString() << ": "
                      << describe(err).toStdString();
    }
    return s;
}

bool EngineFixture::load(const QString &script, const QString &database) {
    auto s = connect(database);
    if (!s)
        return false;
    for (const ScriptBatch &b : splitScript(script)) {
        ExecResult out;
        Error err;
        if (!s->execute(b.text, out, err)) {
            err.line += b.firstLine - 1;
            m_lastError = err;
            ADD_FAILURE() << "fixture script failed at script line " << err.line << ": " << describe(err).toStdString();
            return false;
        }
    }
    return true;
}

bool EngineFixture::loadFile(const QString &path, const QString &database) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read fixture file " << path.toStdString();
        return false;
    }
    return load(QString::fromUtf8(f.readAll()), database);
}

ResultSet EngineFixture::query(const QString &database, const QString &sql) {
    ExecResult out;
    Error err;
    if (!tryExec(database, sql, &err, &out)) {
        ADD_FAILURE() << "query failed: " << sql.toStdString() << "\n  " << describe(err).toStdString();
        return {};
    }
    return out.resultSets.isEmpty() ? ResultSet{} : out.resultSets.first();
}

bool EngineFixture::tryExec(const QString &database, const QString &sql, Error *errOut, ExecResult *resOut) {
    Error err;
    ExecResult out;
    auto s = qbl::engine::connect(m_name, database, Login{}, err);
    bool ok = s && s->execute(sql, out, err);
    if (!ok)
        m_lastError = err;
    if (errOut)
        *errOut = err;
    if (resOut)
        *resOut = out;
    return ok;
}

QString CellText(const QVariant &v) {
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return v.toString();
}

QStringList FirstColumn(const ResultSet &rs) {
    QStringList l;
    for (const auto &row : rs.rows)
        l << (row.isEmpty() ? QString() : CellText(row.first()));
    return l;
}

QStringList Rows(const ResultSet &rs) {
    QStringList l;
    for (const auto &row : rs.rows) {
        QStringList cells;
        for (const auto &v : row)
            cells << CellText(v);
        l << cells.join(QLatin1Char('|'));
    }
    return l;
}

} // namespace qbltest
