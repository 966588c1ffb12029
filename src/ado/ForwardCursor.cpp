// The forward-only cursor and the row source over rows already read.

#include "ado/ForwardCursor.h"
#include "ado/AdoInternal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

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

// The text ValueText gives a double, written into `out` (at least 32 bytes) when it can be made
// without a string: a whole number below 1e15 as an integer, any other finite number with 15
// significant digits as QString::number's 'g' format writes it. That format rounds a value that
// lies exactly halfway away from zero where std::to_chars rounds it to even: such a value (16
// significant digits, the last a 5) is left to QString::number. Returns the length, or -1.
int FormatDouble(double d, char *out) {
    if (!std::isfinite(d))
        return -1;
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return int(std::to_chars(out, out + 32, static_cast<qint64>(d)).ptr - out);
    char digits[32];
    const std::to_chars_result sixteen =
        std::to_chars(digits, digits + sizeof digits, d, std::chars_format::scientific, 15);
    const char *exponent = std::find(digits, sixteen.ptr, 'e');
    if (sixteen.ec != std::errc() || exponent == digits || exponent[-1] == '5')
        return -1;
    const std::to_chars_result r = std::to_chars(out, out + 32, d, std::chars_format::general, 15);
    return r.ec == std::errc() ? int(r.ptr - out) : -1;
}

const QVector<ColumnInfo> &NoColumns() {
    static const QVector<ColumnInfo> none;
    return none;
}

} // namespace

bool IsStoredDateTimeText(const char *p, int n) { return qbl::engine::isStoredDateTimeText(p, n); }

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
ForwardCursor::ForwardCursor(ForwardCursor &&other) noexcept { *this = std::move(other); }

ForwardCursor &ForwardCursor::operator=(ForwardCursor &&other) noexcept {
    if (this == &other)
        return *this;
    // The source goes before its connection (a read-ahead one stops its thread first).
    Close();
    m_connection = std::move(other.m_connection);
    m_source = std::move(other.m_source);
    m_row = std::move(other.m_row);
    m_rowRead = other.m_rowRead;
    m_stored = std::move(other.m_stored);
    m_storedRead = false; // read again: it may point into the other cursor
    m_onRow = other.m_onRow;
    m_position = other.m_position;
    m_eof = other.m_eof;
    m_readAhead = other.m_readAhead;
    other.Close();
    return *this;
}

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
    if (m_readAhead)
        source = ReadAheadRowSource(std::move(source));
    m_connection = impl;
    m_source = std::move(source);
    m_row.clear();
    m_rowRead = m_onRow = m_storedRead = false;
    m_position = 0;
    m_eof = false;
}

void ForwardCursor::Close() {
    m_source.reset();
    m_connection.reset();
    m_row.clear();
    m_rowRead = m_onRow = m_storedRead = false;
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
    m_rowRead = m_onRow = m_storedRead = false;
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

const std::vector<StoredValue> &ForwardCursor::StoredRow() const {
    if (!m_storedRead) {
        m_storedRow = m_onRow ? m_source->heldStoredRow() : nullptr;
        if (!m_storedRow) {
            if (m_onRow)
                m_source->storedRow(m_stored);
            else
                m_stored.clear();
            m_storedRow = &m_stored;
        }
        m_storedRead = true;
    }
    return *m_storedRow;
}

StoredValue ForwardCursor::Stored(int col) const {
    const std::vector<StoredValue> &row = StoredRow();
    return col >= 0 && size_t(col) < row.size() ? row[size_t(col)] : StoredValue{};
}

ValueTextView ForwardCursor::TextAt(int col) const {
    ValueTextView view;
    if (!m_onRow || col < 0 || col >= FieldCount()) {
        view.null = true;
        return view;
    }
    const StoredValue v = Stored(col);
    int length = -1;
    switch (v.storage) {
    case StoredValue::Null:
        view.null = true;
        return view;
    case StoredValue::Integer:
        if (v.form == StoredValue::Bit) {
            view.utf8 = v.integer ? QByteArrayView("True") : QByteArrayView("False");
            return view;
        }
        if (v.form == StoredValue::AsStored || v.form == StoredValue::Whole)
            length = int(std::to_chars(m_digits, m_digits + sizeof m_digits, v.integer).ptr - m_digits);
        else if (v.form == StoredValue::Float)
            length = FormatDouble(double(v.integer), m_digits);
        break;
    case StoredValue::Real:
        if (v.form == StoredValue::AsStored || v.form == StoredValue::Float)
            length = FormatDouble(
                v.form == StoredValue::Float && v.scale == 24 ? qbl::engine::shownReal(v.real) : v.real, m_digits);
        break;
    case StoredValue::Text:
        if (v.form == StoredValue::AsStored || v.form == StoredValue::Character) {
            view.utf8 = QByteArrayView(v.data, v.size);
            return view;
        }
        break;
    default:
        break;
    }
    if (length >= 0) {
        view.utf8 = QByteArrayView(m_digits, length);
        return view;
    }
    const QVariant value = Value(col);
    view.null = IsNull(value);
    view.isString = !view.null;
    if (view.isString)
        view.string = ValueText(value);
    return view;
}

} // namespace ado
