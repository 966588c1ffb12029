#include "saved/modDataAnalyze.h"

#include "util/modControlHelpers.h"

#include <algorithm>

void ValueCounter::Clear() {
    m_values.clear();
    m_index.clear();
}

void ValueCounter::Add(const QString &value) {
    const auto found = m_index.constFind(value);
    if (found != m_index.constEnd()) {
        ++m_values[*found].lngCount;
        return;
    }
    tDbObject entry;
    entry.strName = value;
    entry.lngId = int(m_values.size());
    entry.lngCount = 1;
    m_index.insert(value, entry.lngId);
    m_values.push_back(std::move(entry));
}

QVector<tDbObject> OrderByCount(QVector<tDbObject> values, bool mostFrequent) {
    std::stable_sort(values.begin(), values.end(), [mostFrequent](const tDbObject &a, const tDbObject &b) {
        return mostFrequent ? a.lngCount > b.lngCount : a.lngCount < b.lngCount;
    });
    return values;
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
