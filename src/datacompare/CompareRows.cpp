// The rows of a data comparison as packed canonical texts, and the key index of a run by key.

#include "datacompare/CompareRows.h"

#include "ado/ForwardCursor.h"

#include <QHashFunctions>

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

void RowTexts::read(const ado::ForwardCursor &cursor, const QVector<CompareColumn> &columns) {
    const int n = cursor.FieldCount();
    m_text.clear();
    m_ends.resize(size_t(n));
    for (int c = 0; c < n; ++c) {
        const CompareColumn column = c < columns.size() ? columns[c] : CompareColumn{};
        const bool null = AppendCellText(cursor, c, column, m_text);
        m_ends[size_t(c)] = std::uint32_t(m_text.size()) | (null ? kNull : 0);
    }
}

std::string_view RowTexts::text(int c) const {
    const std::uint32_t start = c == 0 ? 0 : m_ends[size_t(c) - 1] & ~kNull;
    return std::string_view(m_text).substr(start, (m_ends[size_t(c)] & ~kNull) - start);
}

namespace {

// Asks the system to back a large block with huge pages: touching hundreds of megabytes for the
// first time page by page costs more than filling them.
void AdviseHugePages(const void *data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    const std::uintptr_t huge = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

template <typename Container> void AdviseHugePages(const Container &c) {
    AdviseHugePages(c.data(), c.capacity() * sizeof(*c.data()));
}

CompareCell CellOf(bool null, std::string_view text) {
    return null ? CompareCell{} : CompareCell{false, QString::fromUtf8(text.data(), qsizetype(text.size()))};
}

} // namespace

CompareRow RowTexts::toRow() const {
    CompareRow row(size());
    for (int c = 0; c < size(); ++c)
        row[c] = CellOf(isNull(c), text(c));
    return row;
}

TargetStore::TargetStore(int columns, qint64 rowsExpected)
    : m_cols(columns), m_expected(qMax<qint64>(rowsExpected, 0)) {
    m_rowStarts.reserve(size_t(m_expected + 1));
    m_ends.reserve(size_t(m_expected * m_cols));
    m_used.reserve(size_t(m_expected));
    AdviseHugePages(m_rowStarts);
    AdviseHugePages(m_ends);
    m_rowStarts.push_back(0);
}

void TargetStore::append(const RowTexts &row) {
    // After the first rows, room for all of them at their average width.
    if (m_used.size() == kSampleRows && m_expected > qint64(kSampleRows)) {
        m_bytes.reserve(size_t(double(m_bytes.size()) / kSampleRows * double(m_expected) * 1.05));
        AdviseHugePages(m_bytes);
    }
    const int n = qMin(row.size(), m_cols);
    m_bytes += row.bytes();
    m_ends.insert(m_ends.end(), row.ends().begin(), row.ends().begin() + n);
    const std::uint32_t last = n == 0 ? 0 : (row.ends()[size_t(n) - 1] & ~RowTexts::kNull);
    m_ends.insert(m_ends.end(), size_t(m_cols - n), last | RowTexts::kNull);
    m_rowStarts.push_back(qint64(m_bytes.size()));
    m_used.push_back(false);
}

std::string_view TargetStore::text(qint64 r, int c) const {
    const size_t k = size_t(r * m_cols + c);
    const std::uint32_t start = c == 0 ? 0 : (m_ends[k - 1] & ~RowTexts::kNull);
    const std::uint32_t end = m_ends[k] & ~RowTexts::kNull;
    return std::string_view(m_bytes.data() + m_rowStarts[size_t(r)] + start, end - start);
}

CompareRow TargetStore::row(qint64 r) const {
    CompareRow out(m_cols);
    for (int c = 0; c < m_cols; ++c)
        out[c] = CellOf(isNull(r, c), text(r, c));
    return out;
}

size_t KeyHash(const RowTexts &row, const QVector<int> &keys) {
    size_t h = 0x2545f4914f6cdd1dULL;
    for (int p : keys) {
        const std::string_view key = TrimBlanksOnly(row.text(p));
        const size_t k = row.isNull(p) ? 0x9e3779b97f4a7c15ULL : qHashBits(key.data(), key.size(), 1);
        h ^= k + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

bool SameKeys(const RowTexts &row, const QVector<int> &rowKeys, const TargetStore &store, qint64 r,
              const QVector<int> &storeKeys) {
    for (qsizetype k = 0; k < rowKeys.size(); ++k) {
        const bool a = row.isNull(rowKeys[k]), b = store.isNull(r, storeKeys[k]);
        if (a != b || (!a && TrimBlanksOnly(store.text(r, storeKeys[k])) != TrimBlanksOnly(row.text(rowKeys[k]))))
            return false;
    }
    return true;
}

KeyIndex::KeyIndex(qint64 rowsExpected) {
    const size_t n = size_t(qMax<qint64>(rowsExpected, 0));
    size_t size = 16;
    while (size < n * 2)
        size *= 2;
    m_slots.reserve(size);
    m_next.reserve(n);
    AdviseHugePages(m_slots);
    AdviseHugePages(m_next);
    m_slots.resize(size);
}

void KeyIndex::grow() {
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.tail == kNone)
            continue;
        size_t i = slot.check & mask;
        while (m_slots[i].tail != kNone)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}
