// The canonical value text of the data comparison.

#include "datacompare/CompareValueText.h"

#include "ado/ForwardCursor.h"
#include "ado/Recordset.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstring>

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
    return {false, CanonicalValueText(value, columnType), IsExactNumericType(columnType)};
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
    const QStringView ta = TrimBlanksOnly(a.text), tb = TrimBlanksOnly(b.text);
    if (ta == tb)
        return true;
    if (!a.exact || !b.exact)
        return false;
    const std::string ua = ta.toUtf8().toStdString(), ub = tb.toUtf8().toStdString();
    std::string sa, sb;
    return ExactNumberText(ua, sa) == ExactNumberText(ub, sb);
}

bool IsExactNumericType(ado::DataTypeEnum t) {
    switch (t) {
    case ado::adTinyInt:
    case ado::adUnsignedTinyInt:
    case ado::adSmallInt:
    case ado::adInteger:
    case ado::adBigInt:
    case ado::adNumeric:
    case ado::adDecimal:
    case ado::adCurrency:
        return true;
    default:
        return false;
    }
}

std::string_view ExactNumberText(std::string_view text, std::string &scratch) {
    // A whole number's plain text (the integer types' text) is in the form already.
    {
        const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
        size_t k = first;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9')
            ++k;
        if (k == text.size() && k > first && (text[first] != '0' || (k == 1 && first == 0)))
            return text;
    }
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        at = 1;
    size_t intBegin = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    const size_t intEnd = at;
    size_t fracBegin = at, fracEnd = at;
    if (at < text.size() && text[at] == '.') {
        fracBegin = ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        fracEnd = at;
    }
    if (at != text.size() || (intEnd == intBegin && fracEnd == fracBegin))
        return text; // not a plain decimal number
    while (intBegin < intEnd && text[intBegin] == '0')
        ++intBegin;
    while (fracEnd > fracBegin && text[fracEnd - 1] == '0')
        --fracEnd;
    const bool zero = intBegin == intEnd && fracBegin == fracEnd;
    scratch.clear();
    if (negative && !zero)
        scratch += '-';
    if (intBegin == intEnd)
        scratch += '0';
    else
        scratch.append(text.substr(intBegin, intEnd - intBegin));
    if (fracEnd > fracBegin) {
        scratch += '.';
        scratch.append(text.substr(fracBegin, fracEnd - fracBegin));
    }
    return scratch;
}

std::string_view TrimBlanksOnly(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    return text.substr(b, e - b);
}

namespace {

template <typename F> void AppendShortest(std::string &out, F value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, size_t(res.ptr - buf));
}

bool IsIntegerType(ado::DataTypeEnum t) {
    return t == ado::adTinyInt || t == ado::adUnsignedTinyInt || t == ado::adSmallInt || t == ado::adInteger ||
           t == ado::adBigInt;
}

bool IsExactType(ado::DataTypeEnum t) { return t == ado::adNumeric || t == ado::adDecimal || t == ado::adCurrency; }

bool IsTextType(ado::DataTypeEnum t) {
    return t == ado::adChar || t == ado::adVarChar || t == ado::adLongVarChar || t == ado::adWChar ||
           t == ado::adVarWChar || t == ado::adLongVarWChar || t == ado::adGUID;
}

bool IsBinaryType(ado::DataTypeEnum t) {
    return t == ado::adBinary || t == ado::adVarBinary || t == ado::adLongVarBinary;
}

// Decimal text with `scale` decimals of a number the server keeps as a double, as the server
// reads it (its shortest plain text, the decimals filled up with zeros). False when that needs
// rounding or the double is too large for its plain text to be that simple.
bool AppendExactReal(std::string &out, double d, int scale) {
    if (!(std::fabs(d) < 1e15) || scale < 0)
        return false;
    if (d == 0)
        d = 0; // no "-0"
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (res.ec != std::errc())
        return false;
    const size_t n = size_t(res.ptr - buf);
    const char *dot = static_cast<const char *>(std::memchr(buf, '.', n));
    const int decimals = dot ? int(buf + n - dot - 1) : 0;
    if (decimals > scale)
        return false;
    out.append(buf, n);
    if (scale > 0 && !dot)
        out += '.';
    out.append(size_t(scale - decimals), '0');
    return true;
}

// Stored text as the value read would give it: the bytes themselves when they are valid UTF-8,
// else what reading them makes of them (invalid sequences replaced).
void AppendUtf8(std::string &out, const char *p, int n) {
    int k = 0;
    while (k < n && static_cast<unsigned char>(p[k]) < 0x80)
        ++k;
    if (k == n || QByteArrayView(p + k, n - k).isValidUtf8()) {
        out.append(p, size_t(n));
        return;
    }
    out += QString::fromUtf8(p, n).toStdString();
}

void AppendHex(std::string &out, const char *p, int n) {
    static const char digits[] = "0123456789ABCDEF";
    const size_t at = out.size();
    out.resize(at + 2 + 2 * size_t(n));
    char *d = out.data() + at;
    *d++ = '0';
    *d++ = 'x';
    for (int k = 0; k < n; ++k) {
        const auto b = static_cast<unsigned char>(p[k]);
        *d++ = digits[b >> 4];
        *d++ = digits[b & 15];
    }
}

} // namespace

bool AppendStoredText(const ado::StoredValue &v, const CompareColumn &column, std::string &out) {
    const ado::DataTypeEnum t = column.type;
    switch (v.storage) {
    case ado::StoredValue::Integer:
        if (IsIntegerType(t))
            AppendShortest(out, v.integer);
        else if (t == ado::adBoolean)
            out += v.integer != 0 ? "True" : "False";
        else if (t == ado::adDouble)
            AppendShortest(out, double(v.integer));
        else if (t == ado::adSingle)
            AppendShortest(out, float(double(v.integer)));
        else if (IsExactType(t)) {
            AppendShortest(out, v.integer);
            if (column.scale > 0) {
                out += '.';
                out.append(size_t(column.scale), '0');
            }
        } else
            return false;
        return true;
    case ado::StoredValue::Real:
        if (t == ado::adDouble)
            AppendShortest(out, v.real);
        else if (t == ado::adSingle)
            AppendShortest(out, float(v.real));
        else if (IsExactType(t))
            return AppendExactReal(out, v.real, column.scale);
        else
            return false;
        return true;
    case ado::StoredValue::Text:
        if (IsTextType(t) || (t == ado::adDBTimeStamp && ado::IsStoredDateTimeText(v.data, v.size))) {
            AppendUtf8(out, v.data, v.size);
            return true;
        }
        return false;
    case ado::StoredValue::Blob:
        if (!IsBinaryType(t))
            return false;
        AppendHex(out, v.data, v.size);
        return true;
    default:
        return false;
    }
}

bool StoredValueHasText(const ado::StoredValue &v, const CompareColumn &column) {
    const ado::DataTypeEnum t = column.type;
    switch (v.storage) {
    case ado::StoredValue::Integer:
        return IsIntegerType(t) || t == ado::adBoolean || t == ado::adDouble || t == ado::adSingle || IsExactType(t);
    case ado::StoredValue::Real:
        return t == ado::adDouble || t == ado::adSingle;
    case ado::StoredValue::Text:
        return IsTextType(t) || (t == ado::adDBTimeStamp && ado::IsStoredDateTimeText(v.data, v.size));
    case ado::StoredValue::Blob:
        return IsBinaryType(t);
    default:
        return false;
    }
}

bool AppendCellText(const ado::ForwardCursor &cursor, int col, const CompareColumn &column, std::string &out) {
    const ado::StoredValue stored = cursor.Stored(col);
    if (stored.storage == ado::StoredValue::Null)
        return true;
    if (AppendStoredText(stored, column, out))
        return false;
    const QVariant value = cursor.Value(col);
    if (ado::IsNull(value))
        return true;
    out += CanonicalValueText(value, column.type).toStdString();
    return false;
}
