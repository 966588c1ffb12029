#include "saved/modDataAnalyze.h"

#include "util/modControlHelpers.h"

#include <algorithm>
#include <vector>

void ValueCounter::Clear() {
    m_values.clear();
    m_index.clear();
}

void ValueCounter::Reserve(int distinct) { m_index.reserve(qsizetype(std::max(distinct, 0))); }

void ValueCounter::Add(const QString &value) {
    const qsizetype known = m_index.size();
    int &at = m_index[value]; // one lookup: finds the value or inserts it
    if (m_index.size() == known) {
        ++m_values[at].lngCount;
        return;
    }
    at = int(m_values.size());
    tDbObject entry;
    entry.strName = value;
    entry.lngId = at;
    entry.lngCount = 1;
    m_values.push_back(std::move(entry));
}

QVector<tDbObject> OrderByCount(const QVector<tDbObject> &values, bool mostFrequent, int limit) {
    // Positions are ordered, not the records: ties go by first appearance (lngId is the position).
    std::vector<int> order(size_t(values.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    auto before = [&values, mostFrequent](int a, int b) {
        const int ca = values[a].lngCount, cb = values[b].lngCount;
        if (ca != cb)
            return mostFrequent ? ca > cb : ca < cb;
        return a < b;
    };
    const size_t wanted = limit < 0 ? order.size() : std::min(order.size(), size_t(limit));
    std::partial_sort(order.begin(), order.begin() + qsizetype(wanted), order.end(), before);
    QVector<tDbObject> ordered;
    ordered.reserve(qsizetype(wanted));
    for (size_t i = 0; i < wanted; ++i)
        ordered.push_back(values[order[i]]);
    return ordered;
}

int RecordsToAnalyze(const QString &text, int recordsCount) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return recordsCount;
    const int n = StrToLng(trimmed);
    return n >= 1 && n < recordsCount ? n : recordsCount;
}

QString AnalyzeColumnSql(const QString &column, const QString &extTableName, int rowsToAnalyze, int recordsCount) {
    QString name = column;
    name.replace(QLatin1Char(']'), QStringLiteral("]]"));
    const QString top =
        rowsToAnalyze < recordsCount ? QStringLiteral("TOP ") + QString::number(rowsToAnalyze) + QLatin1Char(' ') : "";
    return QStringLiteral("SELECT ") + top + QLatin1Char('[') + name + QStringLiteral("] FROM ") + extTableName;
}

int CountColumnValues(RowSource &rows, int rowsToRead, ValueCounter &counter,
                      const std::function<bool(int r)> &beforeRow) {
    int counted = 0;
    for (int r = 1; r <= rowsToRead; ++r) {
        if (!rows.Next())
            break;
        if (beforeRow && !beforeRow(r))
            break;
        counter.Add(rows.FieldText(0));
        ++counted;
    }
    return counted;
}
