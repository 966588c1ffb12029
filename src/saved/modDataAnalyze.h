#pragma once
// The counting core of the data analyser, free of widgets: how many times each distinct value of
// a column occurs, in the order the values first appear, and the values ordered by count.
//
// Values are compared exactly (case and trailing blanks count); the text "Null" read from a column
// and a null value are one value, as both are shown as "Null". A hash index beside the
// first-appearance list makes counting linear; ordering has no size limit.

#include "saved/RowSource.h"
#include "util/modArrays.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>

// The value table of one column: tDbObject records with strName the value, lngId its position in
// first-appearance order (from 0) and lngCount its number of occurrences.
class ValueCounter {
public:
    void Clear();
    // Room for that many distinct values before the index grows (an estimate; any number works).
    void Reserve(int distinct);
    void Add(const QString &value);
    const QVector<tDbObject> &Values() const { return m_values; }
    // Upper bound of the table: -1 while it is empty.
    int UpperBound() const { return int(m_values.size()) - 1; }

private:
    QVector<tDbObject> m_values;
    QHash<QString, int> m_index; // value -> position in m_values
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
