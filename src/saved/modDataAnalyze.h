#pragma once
// The counting core of the data analyser, free of widgets: how many times each distinct value of
// a column occurs, in the order the values first appear, and the values ordered by count.
//
// Values are compared exactly (case and trailing blanks count); the text "Null" read from a column
// and a null value are one value, as both are shown as "Null". A hash index beside the
// first-appearance list makes counting linear; ordering has no size limit.

#include "saved/RowSource.h"
#include "util/modArrays.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringDecoder>
#include <QVector>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

// Memory for IndexAllocator, released with std::free; throws std::bad_alloc.
void *AllocateIndex(size_t bytes);

// Allocates the analyser's hash index: arrays of 2 MiB and more aligned to 2 MiB and marked for
// transparent huge pages, since the index is read at random and a large one would otherwise
// miss the address-translation cache on nearly every value; smaller ones as usual. Throws
// std::bad_alloc.
template <typename T> struct IndexAllocator {
    using value_type = T;
    IndexAllocator() = default;
    template <typename U> IndexAllocator(const IndexAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(AllocateIndex(n * sizeof(T))); }
    void deallocate(T *p, size_t) { std::free(p); }
    friend bool operator==(const IndexAllocator &, const IndexAllocator &) { return true; }
};

// The value table of one column: each distinct value with its number of occurrences, in the order
// the values first appear. A value is kept once, as its bytes (Latin-1 when every character
// fits, else UTF-16) back to back with the others in one buffer, and found again through an
// open-addressing hash index over those bytes: counting costs no allocation per value.
class ValueCounter {
public:
    // Empties the table; the memory stays for the next column.
    void Clear();
    // Room for that many distinct values before the index grows (an estimate; any number works).
    void Reserve(int distinct);
    void Add(const QString &value);
    // The value given as UTF-8 (invalid sequences as QString::fromUtf8 reads them).
    void AddUtf8(QByteArrayView value);
    // The value as a reader hands it over.
    void Add(const ado::ValueTextView &value);
    int Distinct() const { return int(m_entries.size()); }
    // Upper bound of the table: -1 while it is empty.
    int UpperBound() const { return Distinct() - 1; }
    // The table as tDbObject records: strName the value, lngId its position in first-appearance
    // order (from 0), lngCount its number of occurrences.
    QVector<tDbObject> Values() const;
    // The first `limit` records ordered by count (as OrderByCount below), made without the
    // others; a limit below 0 orders them all.
    QVector<tDbObject> Ordered(bool mostFrequent, int limit = -1) const;

private:
    struct Entry {
        size_t offset = 0;      // where its bytes start in m_bytes
        std::uint32_t size = 0; // its length in bytes; kWide set when the bytes are UTF-16
        std::uint32_t count = 0;
    };
    static constexpr std::uint32_t kWide = 0x80000000u;
    // A slot of the index: the value's hash, and its position in m_entries + 1 (0: a free slot).
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0;
    };
    void addKey(const char *bytes, size_t size, bool wide);
    void addUnits(const char16_t *units, qsizetype size);
    void grow();
    tDbObject record(int position) const;

    std::vector<char> m_bytes;                       // the distinct values back to back
    std::vector<Entry> m_entries;                    // in first-appearance order
    std::vector<Slot, IndexAllocator<Slot>> m_slots; // the index (open addressing, linear probing)
    std::vector<char> m_narrow;                      // scratch: a value narrowed to Latin-1
    std::vector<char16_t> m_decoded;                 // scratch: a UTF-8 value decoded
    size_t m_seed = QHashSeed::globalSeed();
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// The first `limit` values ordered by count, highest first when mostFrequent, else lowest first;
// values of equal count keep their first-appearance order. A limit below 0 orders them all.
QVector<tDbObject> OrderByCount(const QVector<tDbObject> &values, bool mostFrequent, int limit = -1);

// The rows to read per column for the text typed into the records box: a whole number n
// (group separators allowed, "1,000" is one thousand) with 1 <= n < recordsCount, else
// recordsCount.
int RecordsToAnalyze(const QString &text, int recordsCount);

// The statement that reads one column: "SELECT TOP n [col] FROM table" when n is below
// recordsCount, else "SELECT [col] FROM table"; every "]" in the column name is doubled. The
// table name is the bracketed, qualified name the caller holds.
QString AnalyzeColumnSql(const QString &column, const QString &extTableName, int rowsToAnalyze, int recordsCount);

// Counts the first `rowsToRead` rows of field 0 of the source into the counter. Before each row r
// (from 1) `beforeRow(r)` is called; when it returns false the reading stops and row r is not
// counted. Returns the number of rows counted.
int CountColumnValues(RowSource &rows, int rowsToRead, ValueCounter &counter,
                      const std::function<bool(int r)> &beforeRow);
