// The canonical value text of the data comparison.

#include "datacompare/CompareValueText.h"

#include "ado/Recordset.h"

#include <QDateTime>

#include <charconv>
#include <cmath>

namespace {

template <typename F> QString ShortestText(F value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, qsizetype(res.ptr - buf));
}

// Exact decimal text as providers hand it over ("12.50"); a missing leading zero is added and
// a comma (a driver's locale) is read as the decimal point.
QString DecimalText(QString text) {
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    else if (text.startsWith(QLatin1String("-.")))
        text.insert(1, QLatin1Char('0'));
    return text;
}

} // namespace

QString CanonicalValueText(const QVariant &value, ado::DataTypeEnum columnType) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        if (columnType == ado::adSingle)
            return ShortestText(float(value.toDouble()));
        return ShortestText(value.toDouble());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd 00:00:00.000"));
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex().toUpper());
    case QMetaType::QString:
        if (columnType == ado::adNumeric || columnType == ado::adDecimal || columnType == ado::adCurrency)
            return DecimalText(value.toString());
        return value.toString();
    default:
        return value.toString();
    }
}

CompareCell ToCompareCell(const QVariant &value, ado::DataTypeEnum columnType) {
    if (ado::IsNull(value))
        return {};
    return {false, CanonicalValueText(value, columnType)};
}

QStringView TrimBlanksOnly(QStringView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

bool CellsEqual(const CompareCell &a, const CompareCell &b) {
    if (a.isNull || b.isNull)
        return a.isNull == b.isNull;
    return TrimBlanksOnly(a.text) == TrimBlanksOnly(b.text);
}
