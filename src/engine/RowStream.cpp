// Row cursors: a query's result read row by row as the caller steps it, for readers of large
// tables that must not hold the whole result in memory.

#include "engine/internal/Executor.h"
#include "engine/internal/SqlTypes.h"
#include "engine/internal/SqliteUtil.h"

#include <algorithm>

namespace qbl::engine {

namespace {

// A cursor over rows already read (a result whose column types only its rows could tell).
class ResultCursor final : public RowCursor {
public:
    explicit ResultCursor(ResultSet rs) : m_rs(std::move(rs)) {}
    const QVector<ColumnInfo> &columns() const override { return m_rs.columns; }
    bool next(QVector<QVariant> &row, Error &) override {
        if (m_next >= m_rs.rows.size())
            return false;
        row = std::move(m_rs.rows[m_next++]);
        return true;
    }

private:
    ResultSet m_rs;
    qsizetype m_next = 0;
};

// A cursor that steps its own prepared statement. It keeps the database handle alive, and steps
// under the conversion settings of the session that opened it.
class StepCursor final : public RowCursor {
public:
    StepCursor(std::shared_ptr<Handle> handle, Stmt stmt, QVector<ColumnInfo> columns, QVector<ColumnReader> readers,
               QString dbName, ConversionSettings conversions)
        : m_handle(std::move(handle)), m_stmt(std::move(stmt)), m_columns(std::move(columns)),
          m_readers(std::move(readers)), m_dbName(std::move(dbName)), m_conversions(std::move(conversions)) {}
    ~StepCursor() override { m_stmt.finalize(); }

    const QVector<ColumnInfo> &columns() const override { return m_columns; }

    bool next(QVector<QVariant> &row, Error &err) override {
        if (!step(err))
            return false;
        const int n = int(m_readers.size());
        row.resize(n);
        for (int c = 0; c < n; ++c)
            row[c] = readColumnValue(m_stmt.get(), c, m_readers[c]);
        return true;
    }

    bool step(Error &err) override {
        if (m_done)
            return false;
        if (!sameConversionSettings(m_conversions))
            setConversionSettings(m_conversions);
        const int rc = sqlite3_step(m_stmt.get());
        if (rc == SQLITE_ROW)
            return true;
        m_done = true;
        if (rc != SQLITE_DONE)
            err = mapSqliteError(m_handle->db, rc, m_dbName);
        return false;
    }

    QVariant value(int col) const override {
        if (m_done || col < 0 || col >= m_readers.size())
            return QVariant();
        return readColumnValue(m_stmt.get(), col, m_readers[col]);
    }

    void storedRow(std::vector<StoredValue> &out) const override {
        const int n = int(m_readers.size());
        out.resize(size_t(n));
        if (m_done) {
            std::fill(out.begin(), out.end(), StoredValue{});
            return;
        }
        const ResultRowLayout layout = m_layout.of(m_stmt.get(), n);
        for (int c = 0; c < n; ++c) {
            StoredValue &v = out[size_t(c)];
            if (layout.first)
                readStoredValue(layout.at(c), v);
            else
                readStoredAt(m_stmt.get(), c, v);
            v.form = m_readers[c].form;
            v.scale = m_readers[c].scale;
        }
    }

private:
    mutable ResultRowLayoutCache m_layout;
    std::shared_ptr<Handle> m_handle;
    Stmt m_stmt;
    QVector<ColumnInfo> m_columns;
    QVector<ColumnReader> m_readers;
    QString m_dbName;
    ConversionSettings m_conversions;
    bool m_done = false;
};

} // namespace

bool RowCursor::step(Error &err) { return next(m_stepped, err); }

QVariant RowCursor::value(int col) const { return m_stepped.value(col); }

void RowCursor::storedRow(std::vector<StoredValue> &out) const { out.assign(size_t(columns().size()), StoredValue{}); }

std::unique_ptr<RowCursor> Session::openCursor(const QString &batch, ExecResult &out, Error &err) {
    if (!execute(batch, out, err) || out.resultSets.isEmpty())
        return nullptr;
    ResultSet first = std::move(out.resultSets.front());
    out.resultSets.removeFirst();
    return std::make_unique<ResultCursor>(std::move(first));
}

std::unique_ptr<RowCursor> SessionImpl::openCursor(const QString &batch, ExecResult &out, Error &err) {
    m_stream.reset();
    m_streamWanted = true;
    const bool ok = runBatch(batch, out, err, {});
    m_streamWanted = false;
    std::unique_ptr<RowCursor> cursor = std::move(m_stream);
    if (!ok)
        return nullptr;
    if (!cursor && !out.resultSets.isEmpty()) {
        ResultSet first = std::move(out.resultSets.front());
        out.resultSets.removeFirst();
        cursor = std::make_unique<ResultCursor>(std::move(first));
    }
    return cursor;
}

bool Executor::openStream(const QString &sql, const QVector<QVariant> &binds, const QVector<bool> &named, int tok,
                          QVector<ColumnInfo> &columns) {
    Stmt stmt;
    if (!stmt.prepare(m_s.db(), sql)) {
        Error e = refineColumnError(mapSqliteError(m_s.db(), sqlite3_errcode(m_s.db()), t(tok).text), m_s.db(), sql,
                                    m_s.mode());
        fail(e.number, e.message, tok);
    }
    const int n = sqlite3_column_count(stmt.get());
    QVector<ColumnReader> readers(n);
    columns.clear();
    for (int c = 0; c < n; ++c) {
        const TypeDesc td = resultColumnType(m_s, stmt.get(), c);
        if (td.name.isEmpty())
            return false;
        ColumnInfo ci;
        ci.name = resultColumnName(stmt.get(), c, sql);
        if (named.size() == n && !named[c])
            ci.name = QString();
        const char *tbl = sqlite3_column_table_name(stmt.get(), c);
        const char *origin = sqlite3_column_origin_name(stmt.get(), c);
        if (tbl && origin) {
            int notNull = 0;
            if (sqlite3_table_column_metadata(m_s.db(), sqlite3_column_database_name(stmt.get(), c), tbl, origin,
                                              nullptr, nullptr, &notNull, nullptr, nullptr) == SQLITE_OK)
                ci.nullable = !notNull;
        }
        ci.typeName = td.name;
        ci.maxLength = td.length;
        ci.precision = td.prec;
        ci.scale = td.scale;
        columns.push_back(ci);
        readers[c] = columnReader(td);
    }
    for (int k = 0; k < binds.size(); ++k)
        bindVariant(stmt.get(), k + 1, binds[k]);
    m_s.m_stream = std::make_unique<StepCursor>(m_s.m_handle, std::move(stmt), columns, std::move(readers), dbName(),
                                                m_s.conversions());
    return true;
}

} // namespace qbl::engine
