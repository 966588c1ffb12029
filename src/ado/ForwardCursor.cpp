// The forward-only cursor and the row source over rows already read.

#include "ado/ForwardCursor.h"
#include "ado/AdoInternal.h"

namespace ado {

namespace {

class StoreSource final : public RowSource {
public:
    explicit StoreSource(std::shared_ptr<RowStore> store) : m_store(std::move(store)) {}
    const QVector<ColumnInfo> &columns() const override { return m_store->columns; }
    bool fetch(QVector<QVariant> &row) override {
        if (m_next >= m_store->rows.size())
            return false;
        row = m_store->rows[m_next++];
        return true;
    }

private:
    std::shared_ptr<RowStore> m_store;
    qsizetype m_next = 0;
};

const QVector<ColumnInfo> &NoColumns() {
    static const QVector<ColumnInfo> none;
    return none;
}

} // namespace

std::unique_ptr<RowSource> StoreRowSource(std::shared_ptr<RowStore> store) {
    return std::make_unique<StoreSource>(std::move(store));
}

std::unique_ptr<RowSource> ProviderSession::openForward(const QString &text, int commandTimeout) {
    std::vector<std::shared_ptr<RowStore>> results;
    QVector<Parameter> none;
    long long affected = -1;
    execute(text, adCmdText, none, commandTimeout, results, affected);
    for (auto &store : results)
        if (!store->columns.isEmpty())
            return StoreRowSource(store);
    return nullptr;
}

ForwardCursor::ForwardCursor() = default;
ForwardCursor::~ForwardCursor() { Close(); }
ForwardCursor::ForwardCursor(ForwardCursor &&) noexcept = default;
ForwardCursor &ForwardCursor::operator=(ForwardCursor &&) noexcept = default;

void ForwardCursor::Open(const QString &sql, const Connection &connection) {
    if (m_source)
        Raise(adErrObjectOpen);
    const std::shared_ptr<ConnectionImpl> &impl = connection.impl();
    if (!impl || !impl->session)
        Raise(adErrInvalidConnection);
    ProviderSession &session = *impl->session;
    session.infoMessages.clear();
    std::unique_ptr<RowSource> source = session.openForward(sql, impl->commandTimeout);
    impl->infoMessages = std::move(session.infoMessages);
    session.infoMessages.clear();
    if (!source)
        return;
    m_connection = impl;
    m_source = std::move(source);
    m_row.clear();
    m_rowRead = m_onRow = false;
    m_position = 0;
    m_eof = false;
}

void ForwardCursor::Close() {
    m_source.reset();
    m_connection.reset();
    m_row.clear();
    m_rowRead = m_onRow = false;
    m_position = 0;
    m_eof = false;
}

bool ForwardCursor::IsOpen() const { return m_source != nullptr; }

const QVector<ColumnInfo> &ForwardCursor::Columns() const { return m_source ? m_source->columns() : NoColumns(); }

bool ForwardCursor::MoveNext() {
    if (!m_source)
        Raise(adErrObjectClosed);
    if (m_eof)
        return false;
    m_row.clear();
    m_rowRead = m_onRow = false;
    m_onRow = m_source->step();
    if (m_onRow) {
        ++m_position;
        return true;
    }
    m_eof = true;
    return false;
}

const QVector<QVariant> &ForwardCursor::Row() const {
    if (m_onRow && !m_rowRead) {
        const int n = FieldCount();
        m_row.resize(n);
        for (int c = 0; c < n; ++c)
            m_row[c] = m_source->value(c);
        m_rowRead = true;
    }
    return m_row;
}

QVariant ForwardCursor::Value(int col) const {
    if (!m_onRow || col < 0 || col >= FieldCount())
        return QVariant();
    return m_rowRead ? m_row[col] : m_source->value(col);
}

StoredValue ForwardCursor::Stored(int col) const {
    if (!m_onRow || col < 0 || col >= FieldCount())
        return {};
    return m_source->stored(col);
}

bool ForwardCursor::SameStoredValue(int col, const ForwardCursor &other, int otherCol) const {
    return m_onRow && other.m_onRow && m_source->sameStored(col, *other.m_source, otherCol);
}

} // namespace ado
