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
    if (text.contains(QLatin1Char(',')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    else if (text.startsWith(QLatin1String("-.")))
        text.insert(1, QLatin1Char('0'));
    return text;
}

QString DateTimeText(const QDate &date, const QTime &time) {
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    char16_t buf[23];
    auto put = [&buf](int at, int value, int digits) {
        for (int k = digits - 1; k >= 0; --k, value /= 10)
            buf[at + k] = char16_t(u'0' + value % 10);
    };
    put(0, y, 4);
    buf[4] = u'-';
    put(5, m, 2);
    buf[7] = u'-';
    put(8, d, 2);
    buf[10] = u' ';
    put(11, time.hour(), 2);
    buf[13] = u':';
    put(14, time.minute(), 2);
    buf[16] = u':';
    put(17, time.second(), 2);
    buf[19] = u'.';
    put(20, time.msec(), 3);
    return QString(reinterpret_cast<const QChar *>(buf), 23);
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
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return DateTimeText(dt.date(), dt.time());
    }
    case QMetaType::QDate:
        return DateTimeText(value.toDate(), QTime(0, 0));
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
