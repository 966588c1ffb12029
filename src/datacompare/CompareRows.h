#pragma once
// The rows of a data comparison as their canonical texts (CompareValueText.h) in UTF-8, packed
// so that a run reads a row without an allocation per value: the current row of a cursor (RowTexts), the
// target rows of a run by key (TargetStore) and their index by key texts (KeyIndex).

#include "datacompare/CompareValueText.h"

#include <QStringView>
#include <QVector>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ado {
class ForwardCursor;
}

using CompareRow = QVector<CompareCell>;

// The canonical texts of one row as UTF-8, refilled for every row (its buffers are kept).
class RowTexts {
public:
    // Reads the current row of the cursor, one text per column of `columns`.
    void read(const ado::ForwardCursor &cursor, const QVector<CompareColumn> &columns);
    int size() const { return int(m_ends.size()); }
    bool isNull(int c) const { return (m_ends[size_t(c)] & kNull) != 0; }
    std::string_view text(int c) const;
    CompareRow toRow() const;
    // Every text one after the other, and the end of each within them (with kNull for a Null).
    const std::string &bytes() const { return m_text; }
    const std::vector<std::uint32_t> &ends() const { return m_ends; }

    static constexpr std::uint32_t kNull = 0x80000000u; // in an end: the value is Null

private:
    std::string m_text;
    std::vector<std::uint32_t> m_ends;
};

// The target rows of a run by key, packed to keep its memory small: one arena of UTF-8 texts, a
// start per row, the end of each cell within its row (with a Null flag), and a used (matched)
// flag per row.
class TargetStore {
public:
    // rowsExpected: the table's row count, to size the store once.
    TargetStore(int columns, qint64 rowsExpected);
    // Adds a row; cells beyond its columns are Null.
    void append(const RowTexts &row);
    qint64 rows() const { return qint64(m_used.size()); }
    int columns() const { return m_cols; }
    bool isNull(qint64 r, int c) const { return (m_ends[size_t(r * m_cols + c)] & RowTexts::kNull) != 0; }
    std::string_view text(qint64 r, int c) const;
    CompareRow row(qint64 r) const;
    bool used(qint64 r) const { return m_used[size_t(r)]; }
    void markUsed(qint64 r) { m_used[size_t(r)] = true; }

private:
    static constexpr size_t kSampleRows = 1024;
    int m_cols;
    qint64 m_expected;
    std::string m_bytes;
    std::vector<qint64> m_rowStarts;
    std::vector<std::uint32_t> m_ends;
    std::vector<bool> m_used;
};

// The hash of the key texts of a row: each key's text without the blanks around it, Null apart
// from every text.
size_t KeyHash(const RowTexts &row, const QVector<int> &keys);
// True when a row and target row r of the store have the same key texts (as KeyHash sees them).
bool SameKeys(const RowTexts &row, const QVector<int> &rowKeys, const TargetStore &store, qint64 r,
              const QVector<int> &storeKeys);

// The target rows by key: each key's first remaining row in target order, and for every row the
// next one with the same key. A match takes the first remaining row and moves the key on. The
// index keeps row numbers only (fewer than 2^32 - 1); the caller's `sameKey(row)` tells whether
// a row has the wanted key texts.
class KeyIndex {
public:
    explicit KeyIndex(qint64 rowsExpected);
    // Adds row r (rows come in order, from 0) under its key hash; sameKey(s) is true when row s
    // has row r's key texts.
    template <typename SameKey> void add(size_t hash, qint64 r, const SameKey &sameKey) {
        m_next.push_back(kNone);
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        Slot &slot = find(hash, sameKey);
        const auto row = std::uint32_t(r);
        if (slot.tail == kNone) {
            slot = Slot{Check(hash), row, row};
            ++m_used;
            return;
        }
        if (slot.head == kNone)
            slot.head = row;
        else
            m_next[slot.tail] = row;
        slot.tail = row;
    }
    // The first remaining row with the key, now taken; -1 when none is left.
    template <typename SameKey> qint64 take(size_t hash, const SameKey &sameKey) {
        Slot &slot = find(hash, sameKey);
        if (slot.tail == kNone || slot.head == kNone)
            return -1;
        const std::uint32_t r = slot.head;
        slot.head = m_next[r];
        return qint64(r);
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t check = 0;    // the hash's low bits; the slot's place comes from them
        std::uint32_t head = kNone; // kNone once every row of the key is taken
        std::uint32_t tail = kNone; // kNone: the slot is free
    };
    static std::uint32_t Check(size_t hash) { return std::uint32_t(hash); }
    // The slot of the key (its rows' texts are compared through their last row), or the free
    // slot where it goes.
    template <typename SameKey> Slot &find(size_t hash, const SameKey &sameKey) {
        const size_t mask = m_slots.size() - 1;
        const std::uint32_t check = Check(hash);
        for (size_t i = check & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.tail == kNone || (slot.check == check && sameKey(qint64(slot.tail))))
                return slot;
        }
    }
    void grow();

    std::vector<Slot> m_slots; // open addressing, a power of two in size, at most half full
    size_t m_used = 0;
    std::vector<std::uint32_t> m_next;
};
