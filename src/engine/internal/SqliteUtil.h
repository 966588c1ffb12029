#pragma once
// Small RAII helpers over the sqlite3 C API.

#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace qbl::engine {

class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3 *db, const QString &sql) { prepare(db, sql); }
    ~Stmt() { finalize(); }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    Stmt(Stmt &&o) noexcept : m_st(o.m_st), m_rc(o.m_rc), m_err(std::move(o.m_err)) { o.m_st = nullptr; }

    bool prepare(sqlite3 *db, const QString &sql) {
        finalize();
        QByteArray u = sql.toUtf8();
        m_rc = sqlite3_prepare_v2(db, u.constData(), int(u.size()), &m_st, nullptr);
        if (m_rc != SQLITE_OK)
            m_err = QString::fromUtf8(sqlite3_errmsg(db));
        return m_rc == SQLITE_OK;
    }
    void finalize() {
        if (m_st)
            sqlite3_finalize(m_st);
        m_st = nullptr;
    }
    bool ok() const { return m_st != nullptr; }
    sqlite3_stmt *get() const { return m_st; }
    QString error() const { return m_err; }

    Stmt &bind(int i, const QString &s) {
        QByteArray u = s.toUtf8();
        sqlite3_bind_text(m_st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt &bind(int i, qint64 v) {
        sqlite3_bind_int64(m_st, i, v);
        return *this;
    }
    Stmt &bind(int i, int v) { return bind(i, qint64(v)); }
    Stmt &bindNull(int i) {
        sqlite3_bind_null(m_st, i);
        return *this;
    }
    Stmt &bindBlob(int i, const QByteArray &b) {
        sqlite3_bind_blob(m_st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW → true; done or error → false (check rc()).
    bool step() {
        m_rc = sqlite3_step(m_st);
        return m_rc == SQLITE_ROW;
    }
    int rc() const { return m_rc; }
    void reset() {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    qint64 i64(int c) const { return sqlite3_column_int64(m_st, c); }
    int i(int c) const { return sqlite3_column_int(m_st, c); }
    bool isNull(int c) const { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    QString text(int c) const {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_st, c)) : QString();
    }
    QByteArray blob(int c) const {
        const void *p = sqlite3_column_blob(m_st, c);
        return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_st, c));
    }

private:
    sqlite3_stmt *m_st = nullptr;
    int m_rc = SQLITE_OK;
    QString m_err;
};

// Runs SQL without results; on failure fills msg (when given) and returns the SQLite code.
inline int execSql(sqlite3 *db, const QString &sql, QString *msg = nullptr) {
    char *e = nullptr;
    int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &e);
    if (rc != SQLITE_OK && msg)
        *msg = QString::fromUtf8(e ? e : sqlite3_errmsg(db));
    sqlite3_free(e);
    return rc;
}

// "name" as a double-quoted SQLite identifier.
inline QString quoteId(const QString &name) {
    if (!name.contains(QLatin1Char('"'))) {
        QString q;
        q.reserve(name.size() + 2);
        q.append(QLatin1Char('"')).append(name).append(QLatin1Char('"'));
        return q;
    }
    QString s = name;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// 'text' as an SQL literal.
inline QString quoteLit(const QString &text) {
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace qbl::engine
