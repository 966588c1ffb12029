// The rows of a data comparison as packed canonical texts, and the key index of a run by key.

#include "datacompare/CompareRows.h"

#include "ado/ForwardCursor.h"

#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

void RowTexts::read(const ado::ForwardCursor &cursor, const QVector<CompareColumn> &columns) {
    const int n = cursor.FieldCount();
    m_text.clear();
    m_ends.resize(size_t(n));
    m_nulls.resize(size_t(n));
    for (int c = 0; c < n; ++c) {
        const CompareColumn column = c < columns.size() ? columns[c] : CompareColumn{};
        m_nulls[size_t(c)] = AppendCellText(cursor, c, column, m_text) ? 1 : 0;
        m_ends[size_t(c)] = std::uint32_t(m_text.size());
    }
}

QStringView RowTexts::text(int c) const {
    const size_t start = c == 0 ? 0 : m_ends[size_t(c) - 1];
    return QStringView(m_text.data() + start, qsizetype(m_ends[size_t(c)] - start));
}

CompareRow RowTexts::toRow() const {
    CompareRow row(size());
    for (int c = 0; c < size(); ++c)
        row[c] = isNull(c) ? CompareCell{} : CompareCell{false, text(c).toString()};
    return row;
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

char16_t WideAt(const char *p, qsizetype k) {
    char16_t u;
    std::memcpy(&u, p + 2 * k, sizeof u);
    return u;
}

} // namespace

QString PackedText::toString() const {
    if (!wide)
        return QString::fromLatin1(data, bytes);
    QString s(bytes / 2, Qt::Uninitialized);
    std::memcpy(s.data(), data, size_t(bytes));
    return s;
}

PackedText PackedText::trimmed() const {
    const int unit = wide ? 2 : 1;
    qsizetype b = 0, e = bytes / unit;
    auto at = [this](qsizetype k) { return wide ? WideAt(data, k) : char16_t(static_cast<unsigned char>(data[k])); };
    while (b < e && at(b) == u' ')
        ++b;
    while (e > b && at(e - 1) == u' ')
        --e;
    return PackedText{data + b * unit, (e - b) * unit, wide};
}

bool PackedText::equals(QStringView text) const {
    if (wide)
        return text.size() * 2 == bytes && std::memcmp(text.utf16(), data, size_t(bytes)) == 0;
    if (text.size() != bytes)
        return false;
    const char16_t *u = text.utf16();
    for (qsizetype k = 0; k < bytes; ++k)
        if (u[k] != char16_t(static_cast<unsigned char>(data[k])))
            return false;
    return true;
}

TargetStore::TargetStore(int columns, qint64 rowsExpected)
    : m_cols(columns), m_expected(qMax<qint64>(rowsExpected, 0)) {
    m_rowStarts.reserve(size_t(m_expected + 1));
    m_ends.reserve(size_t(m_expected * m_cols));
    m_nulls.reserve(size_t(m_expected * m_cols));
    m_used.reserve(size_t(m_expected));
    AdviseHugePages(m_rowStarts);
    AdviseHugePages(m_ends);
    AdviseHugePages(m_nulls);
    m_rowStarts.push_back(0);
}

void TargetStore::append(const RowTexts &row) {
    // After the first rows, room for all of them at their average width.
    if (m_used.size() == kSampleRows && m_expected > qint64(kSampleRows)) {
        m_bytes.reserve(size_t(double(m_bytes.size()) / kSampleRows * double(m_expected) * 1.05));
        AdviseHugePages(m_bytes);
    }
    const size_t rowStart = m_bytes.size();
    for (int c = 0; c < m_cols; ++c) {
        const bool has = c < row.size();
        const QStringView text = has ? row.text(c) : QStringView();
        bool narrow = true;
        for (QChar ch : text)
            narrow = narrow && ch.unicode() < 0x100;
        const size_t at = m_bytes.size();
        if (narrow) {
            m_bytes.resize(at + size_t(text.size()));
            char *d = m_bytes.data() + at;
            for (qsizetype k = 0; k < text.size(); ++k)
                d[k] = char(text[k].unicode());
        } else {
            m_bytes.append(reinterpret_cast<const char *>(text.utf16()), size_t(text.size()) * 2);
        }
        m_ends.push_back(std::uint32_t(m_bytes.size() - rowStart) | (narrow ? 0 : kWide));
        m_nulls.push_back(has ? (row.isNull(c) ? 1 : 0) : 1);
    }
    m_rowStarts.push_back(qint64(m_bytes.size()));
    m_used.push_back(false);
}

PackedText TargetStore::text(qint64 r, int c) const {
    const size_t k = size_t(r * m_cols + c);
    const std::uint32_t start = c == 0 ? 0 : (m_ends[k - 1] & ~kWide);
    const std::uint32_t end = m_ends[k] & ~kWide;
    return PackedText{m_bytes.data() + m_rowStarts[size_t(r)] + start, qsizetype(end - start),
                      (m_ends[k] & kWide) != 0};
}

CompareRow TargetStore::row(qint64 r) const {
    CompareRow out(m_cols);
    for (int c = 0; c < m_cols; ++c)
        out[c] = isNull(r, c) ? CompareCell{} : CompareCell{false, text(r, c).toString()};
    return out;
}

size_t KeyHash(const RowTexts &row, const QVector<int> &keys) {
    size_t h = 0x2545f4914f6cdd1dULL;
    for (int p : keys) {
        const size_t k = row.isNull(p) ? 0x9e3779b97f4a7c15ULL : qHash(TrimBlanksOnly(row.text(p)), 1);
        h ^= k + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

bool SameKeys(const RowTexts &row, const QVector<int> &rowKeys, const TargetStore &store, qint64 r,
              const QVector<int> &storeKeys) {
    for (qsizetype k = 0; k < rowKeys.size(); ++k) {
        const bool a = row.isNull(rowKeys[k]), b = store.isNull(r, storeKeys[k]);
        if (a != b || (!a && !store.text(r, storeKeys[k]).trimmed().equals(TrimBlanksOnly(row.text(rowKeys[k])))))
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
