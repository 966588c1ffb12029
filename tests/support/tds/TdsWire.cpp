// The TDS endpoint's wire format: frame, tokens and typed values (see TdsWire.h).

#include "support/tds/TdsWire.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <cstring>

using qbl::engine::ColumnInfo;

namespace qbltest::tds {

// ---------------------------------------------------------------------------------------------
// bytes

void Writer::u16(unsigned v) {
    u8(v);
    u8(v >> 8);
}

void Writer::u16be(unsigned v) {
    u8(v >> 8);
    u8(v);
}

void Writer::u32(quint32 v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
}

void Writer::u64(quint64 v) {
    u32(quint32(v & 0xFFFFFFFFu));
    u32(quint32(v >> 32));
}

void Writer::ucs2(const QString &s) {
    for (QChar c : s)
        u16(c.unicode());
}

void Writer::bVarchar(const QString &s) {
    const QString t = s.left(255);
    u8(unsigned(t.size()));
    ucs2(t);
}

void Writer::usVarchar(const QString &s) {
    const QString t = s.left(65535);
    u16(unsigned(t.size()));
    ucs2(t);
}

quint8 Reader::u8() {
    if (m_pos + 1 > m_b.size()) {
        ok = false;
        return 0;
    }
    return quint8(m_b[m_pos++]);
}

quint16 Reader::u16() {
    const quint16 lo = u8();
    return quint16(lo | (u8() << 8));
}

quint16 Reader::u16be() {
    const quint16 hi = u8();
    return quint16((hi << 8) | u8());
}

quint32 Reader::u32() {
    const quint32 lo = u16();
    return lo | (quint32(u16()) << 16);
}

quint64 Reader::u64() {
    const quint64 lo = u32();
    return lo | (quint64(u32()) << 32);
}

QByteArray Reader::bytes(qint64 n) {
    if (n < 0 || m_pos + n > m_b.size()) {
        ok = false;
        m_pos = int(m_b.size());
        return QByteArray();
    }
    QByteArray out = m_b.mid(m_pos, n);
    m_pos += int(n);
    return out;
}

QString Reader::ucs2(qint64 chars) {
    const QByteArray b = bytes(chars * 2);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
}

QByteArray Frame(quint8 type, const QByteArray &message, int packetSize, int spid) {
    const int room = qMax(packetSize, 512) - kHeaderSize;
    QByteArray out;
    int id = 1;
    qsizetype pos = 0;
    do {
        const qsizetype n = qMin<qsizetype>(room, message.size() - pos);
        const bool last = pos + n >= message.size();
        Writer h;
        h.u8(type);
        h.u8(last ? 1 : 0);
        h.u16be(unsigned(n + kHeaderSize));
        h.u16be(unsigned(spid));
        h.u8(unsigned(id++));
        h.u8(0);
        out += h.bytes;
        out += message.mid(pos, n);
        pos += n;
    } while (pos < message.size());
    return out;
}

// ---------------------------------------------------------------------------------------------
// code page 1252

namespace {
// 0x80..0x9F of code page 1252; 0 where the code page leaves the byte undefined (it reads as itself).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

QByteArray Collation() { return QByteArray("\x09\x04\xD0\x00\x34", 5); }

QByteArray ToCp1252(const QString &s) {
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(char(c));
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == c || (kCp1252High[k] == 0 && c == 0x80 + k))
                mapped = char(0x80 + k);
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i; // one character, one question mark
        out.append(mapped);
    }
    return out;
}

QString FromCp1252(const QByteArray &b) {
    QString out;
    out.reserve(b.size());
    for (char ch : b) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80])
            out.append(QChar(kCp1252High[c - 0x80]));
        else
            out.append(QChar(char16_t(c)));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// types

namespace {

enum TypeCode : quint8 {
    kImage = 0x22,
    kText = 0x23,
    kGuid = 0x24,
    kIntN = 0x26,
    kNText = 0x63,
    kVariant = 0x62,
    kBitN = 0x68,
    kDecimalN = 0x6A,
    kNumericN = 0x6C,
    kFltN = 0x6D,
    kMoneyN = 0x6E,
    kDateTimeN = 0x6F,
    kBigVarBinary = 0xA5,
    kBigVarChar = 0xA7,
    kBigBinary = 0xAD,
    kBigChar = 0xAF,
    kNVarChar = 0xE7,
    kNChar = 0xEF,
    // fixed-length codes a client may send for parameters
    kInt1 = 0x30,
    kBit = 0x32,
    kInt2 = 0x34,
    kInt4 = 0x38,
    kDateTime4 = 0x3A,
    kFlt4 = 0x3B,
    kMoney = 0x3C,
    kDateTime = 0x3D,
    kFlt8 = 0x3E,
    kMoney4 = 0x7A,
    kInt8 = 0x7F,
};

bool IsLongType(quint8 t) { return t == kImage || t == kText || t == kNText; }
bool IsShortLenType(quint8 t) {
    return t == kBigVarBinary || t == kBigVarChar || t == kBigBinary || t == kBigChar || t == kNVarChar || t == kNChar;
}
bool IsCollated(quint8 t) {
    return t == kBigVarChar || t == kBigChar || t == kNVarChar || t == kNChar || t == kText || t == kNText;
}
bool IsUnicode(quint8 t) { return t == kNVarChar || t == kNChar || t == kNText; }
bool IsCharType(quint8 t) { return t == kBigVarChar || t == kBigChar || t == kText; }
int FixedSize(quint8 t) {
    switch (t) {
    case kInt1:
    case kBit:
        return 1;
    case kInt2:
        return 2;
    case kInt4:
    case kDateTime4:
    case kFlt4:
    case kMoney4:
        return 4;
    case kMoney:
    case kDateTime:
    case kFlt8:
    case kInt8:
        return 8;
    default:
        return -1;
    }
}

int DecimalBytes(int precision) {
    if (precision <= 9)
        return 5;
    if (precision <= 19)
        return 9;
    if (precision <= 28)
        return 13;
    return 17;
}

// The bytes a character or binary value takes on the wire.
QByteArray ValueBytes(quint8 type, const QVariant &v) {
    if (IsUnicode(type) || type == kNVarChar) {
        const QString s = v.toString();
        return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    }
    if (IsCharType(type))
        return ToCp1252(v.toString());
    return v.toByteArray();
}

// Decimals of a plain decimal text ("-12.50" has 2).
int DecimalsOf(const QString &s) {
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : int(s.size() - dot - 1);
}

int DigitsOf(const QString &s) {
    int n = 0;
    for (QChar c : s)
        n += c.isDigit() ? 1 : 0;
    return n;
}

// A plain decimal text as an integer of units of 10^-scale (sign apart); false when it does not fit.
bool ScaledInteger(const QString &text, int scale, unsigned __int128 &magnitude, bool &negative) {
    QString s = text.trimmed();
    negative = s.startsWith(QLatin1Char('-'));
    if (negative || s.startsWith(QLatin1Char('+')))
        s = s.mid(1);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    frac = frac.left(scale).leftJustified(scale, QLatin1Char('0'));
    magnitude = 0;
    for (QChar c : whole + frac) {
        if (!c.isDigit())
            return false;
        magnitude = magnitude * 10 + unsigned(c.digitValue());
    }
    return true;
}

QString ScaledText(unsigned __int128 magnitude, bool negative, int scale) {
    QString digits;
    do {
        digits.prepend(QChar(u'0' + char16_t(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude);
    if (scale > 0) {
        digits = digits.rightJustified(scale + 1, QLatin1Char('0'));
        digits.insert(digits.size() - scale, QLatin1Char('.'));
    }
    return negative && digits.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? QLatin1Char('-') + digits
                                                                                    : digits;
}

const QDate kBase(1900, 1, 1);

QDateTime AsDateTime(const QVariant &v) {
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    QDateTime dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!dt.isValid())
        dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return dt;
}

QByteArray GuidBytes(const QString &text) {
    QString hex = text;
    hex.remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    if (b.size() != 16)
        return QByteArray(16, '\0');
    QByteArray out = b;
    const int order[8] = {3, 2, 1, 0, 5, 4, 7, 6};
    for (int i = 0; i < 8; ++i)
        out[i] = b[order[i]];
    return out;
}

QString GuidText(const QByteArray &b) {
    QByteArray o = b;
    const int order[8] = {3, 2, 1, 0, 5, 4, 7, 6};
    for (int i = 0; i < 8; ++i)
        o[i] = b[order[i]];
    const QString h = QString::fromLatin1(o.toHex().toUpper());
    return h.left(8) + u'-' + h.mid(8, 4) + u'-' + h.mid(12, 4) + u'-' + h.mid(16, 4) + u'-' + h.mid(20);
}

WireType Fixed(quint8 type, int size, const QString &name) {
    WireType t;
    t.type = type;
    t.size = size;
    t.name = name;
    return t;
}

// A character or binary type: its declared bytes, widened to fit `longest`; (max) or the long
// types when 8,000 bytes do not hold it.
WireType Sized(quint8 shortType, quint8 longType, int declared, qsizetype longest, Version v, const QString &name) {
    WireType t;
    t.name = name;
    const bool max = declared < 0 || declared > 8000 || longest > 8000;
    if (max) {
        if (v == Version::V72 && shortType != kBigChar && shortType != kNChar && shortType != kBigBinary) {
            t.type = shortType;
            t.plp = true;
            t.size = 0xFFFF;
        } else {
            t.type = longType;
            t.size = 0x7FFFFFFF;
        }
        return t;
    }
    t.type = shortType;
    t.size = int(qMax<qsizetype>(qMax(declared, 1), longest));
    return t;
}

// The SQL Server type name of a received type.
QString TypeName(const WireType &t) {
    switch (t.type) {
    case kInt1:
        return QStringLiteral("tinyint");
    case kInt2:
        return QStringLiteral("smallint");
    case kInt4:
        return QStringLiteral("int");
    case kInt8:
        return QStringLiteral("bigint");
    case kIntN:
        return t.size == 1   ? QStringLiteral("tinyint")
               : t.size == 2 ? QStringLiteral("smallint")
               : t.size == 4 ? QStringLiteral("int")
                             : QStringLiteral("bigint");
    case kBit:
    case kBitN:
        return QStringLiteral("bit");
    case kFlt4:
        return QStringLiteral("real");
    case kFlt8:
        return QStringLiteral("float");
    case kFltN:
        return t.size == 4 ? QStringLiteral("real") : QStringLiteral("float");
    case kMoney4:
        return QStringLiteral("smallmoney");
    case kMoney:
        return QStringLiteral("money");
    case kMoneyN:
        return t.size == 4 ? QStringLiteral("smallmoney") : QStringLiteral("money");
    case kDateTime4:
        return QStringLiteral("smalldatetime");
    case kDateTime:
        return QStringLiteral("datetime");
    case kDateTimeN:
        return t.size == 4 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime");
    case kDecimalN:
        return QStringLiteral("decimal");
    case kNumericN:
        return QStringLiteral("numeric");
    case kGuid:
        return QStringLiteral("uniqueidentifier");
    case kBigVarChar:
        return QStringLiteral("varchar");
    case kBigChar:
        return QStringLiteral("char");
    case kNVarChar:
        return QStringLiteral("nvarchar");
    case kNChar:
        return QStringLiteral("nchar");
    case kBigVarBinary:
        return QStringLiteral("varbinary");
    case kBigBinary:
        return QStringLiteral("binary");
    case kText:
        return QStringLiteral("text");
    case kNText:
        return QStringLiteral("ntext");
    case kImage:
        return QStringLiteral("image");
    case kVariant:
        return QStringLiteral("sql_variant");
    default:
        return QString();
    }
}

} // namespace

WireType WireTypeFor(const ColumnInfo &c, Version v, const QVector<QVector<QVariant>> &rows, int col) {
    const QString n = c.typeName.toLower();
    auto longest = [&](quint8 type) {
        qsizetype m = 0;
        for (const auto &row : rows)
            if (col < row.size() && !row[col].isNull())
                m = qMax(m, ValueBytes(type, row[col]).size());
        return m;
    };
    if (n == u"int")
        return Fixed(kIntN, 4, n);
    if (n == u"bigint")
        return Fixed(kIntN, 8, n);
    if (n == u"smallint")
        return Fixed(kIntN, 2, n);
    if (n == u"tinyint")
        return Fixed(kIntN, 1, n);
    if (n == u"bit")
        return Fixed(kBitN, 1, n);
    if (n == u"float")
        return Fixed(kFltN, 8, n);
    if (n == u"real")
        return Fixed(kFltN, 4, n);
    if (n == u"money")
        return Fixed(kMoneyN, 8, n);
    if (n == u"smallmoney")
        return Fixed(kMoneyN, 4, n);
    if (n == u"datetime")
        return Fixed(kDateTimeN, 8, n);
    if (n == u"smalldatetime")
        return Fixed(kDateTimeN, 4, n);
    if (n == u"uniqueidentifier")
        return Fixed(kGuid, 16, n);
    if (n == u"sql_variant")
        return Fixed(kVariant, 8016, n);
    if (n == u"decimal" || n == u"numeric") {
        WireType t = Fixed(n == u"decimal" ? kDecimalN : kNumericN, 0, n);
        int precision = c.precision > 0 ? c.precision : 38;
        int scale = qBound(0, c.scale, precision);
        for (const auto &row : rows) {
            if (col >= row.size() || row[col].isNull())
                continue;
            const QString s = row[col].toString();
            if (c.precision <= 0)
                scale = qMax(scale, DecimalsOf(s));
            if (DigitsOf(s) - DecimalsOf(s) + scale > precision)
                precision = 38;
        }
        t.precision = qMin(precision, 38);
        t.scale = qMin(scale, t.precision);
        t.size = DecimalBytes(t.precision);
        return t;
    }
    if (n == u"char")
        return Sized(kBigChar, kText, c.maxLength, longest(kBigChar), v, n);
    if (n == u"varchar")
        return Sized(kBigVarChar, kText, c.maxLength, longest(kBigVarChar), v, n);
    if (n == u"nchar")
        return Sized(kNChar, kNText, c.maxLength, longest(kNChar), v, n);
    if (n == u"binary")
        return Sized(kBigBinary, kImage, c.maxLength, longest(kBigBinary), v, n);
    if (n == u"varbinary")
        return Sized(kBigVarBinary, kImage, c.maxLength, longest(kBigVarBinary), v, n);
    if (n == u"timestamp" || n == u"rowversion")
        return Sized(kBigBinary, kImage, 8, longest(kBigBinary), v, n);
    if (n == u"text")
        return Fixed(kText, 0x7FFFFFFF, n);
    if (n == u"ntext")
        return Fixed(kNText, 0x7FFFFFFF, n);
    if (n == u"image")
        return Fixed(kImage, 0x7FFFFFFF, n);
    // nvarchar, sysname, xml and anything the engine leaves untyped: Unicode text
    return Sized(kNVarChar, kNText, n == u"xml" ? -1 : c.maxLength, longest(kNVarChar), v, n);
}

WireType WireTypeForValue(const QVariant &value, Version v) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Fixed(kBitN, 1, QStringLiteral("bit"));
    case QMetaType::Int:
    case QMetaType::UInt:
        return Fixed(kIntN, 4, QStringLiteral("int"));
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Fixed(kIntN, 8, QStringLiteral("bigint"));
    case QMetaType::Double:
    case QMetaType::Float:
        return Fixed(kFltN, 8, QStringLiteral("float"));
    case QMetaType::QDateTime:
        return Fixed(kDateTimeN, 8, QStringLiteral("datetime"));
    case QMetaType::QByteArray:
        return Sized(kBigVarBinary, kImage, 8000, value.toByteArray().size(), v, QStringLiteral("varbinary"));
    default:
        return Sized(kNVarChar, kNText, 8000, value.toString().size() * 2, v, QStringLiteral("nvarchar"));
    }
}

void WriteTypeInfo(Writer &w, const WireType &t, Version v) {
    w.u8(t.type);
    if (t.type == kDecimalN || t.type == kNumericN) {
        w.u8(unsigned(t.size));
        w.u8(unsigned(t.precision));
        w.u8(unsigned(t.scale));
    } else if (IsShortLenType(t.type)) {
        w.u16(t.plp ? 0xFFFF : unsigned(t.size));
    } else if (IsLongType(t.type) || t.type == kVariant) {
        w.u32(quint32(t.size));
    } else if (FixedSize(t.type) < 0) {
        w.u8(unsigned(t.size));
    }
    if (IsCollated(t.type))
        w.raw(Collation());
    if (IsLongType(t.type)) {
        if (v == Version::V72)
            w.u8(1);
        w.usVarchar(QStringLiteral("t"));
    }
}

namespace {

void WriteExact(Writer &w, const WireType &t, const QVariant &value) {
    unsigned __int128 mag = 0;
    bool negative = false;
    ScaledInteger(value.toString(), t.scale, mag, negative);
    w.u8(unsigned(t.size));
    w.u8(negative ? 0 : 1);
    for (int i = 0; i < t.size - 1; ++i) {
        w.u8(unsigned(mag & 0xFF));
        mag >>= 8;
    }
}

void WriteMoney(Writer &w, const WireType &t, const QVariant &value) {
    unsigned __int128 mag = 0;
    bool negative = false;
    ScaledInteger(value.toString(), 4, mag, negative);
    // two's complement of the 64-bit count of ten-thousandths, written high half first
    const quint64 units = negative ? quint64(0) - quint64(mag) : quint64(mag);
    w.u8(unsigned(t.size));
    if (t.size == 4) {
        w.u32(quint32(units));
    } else {
        w.u32(quint32(units >> 32));
        w.u32(quint32(units & 0xFFFFFFFFu));
    }
}

void WriteDateTime(Writer &w, const WireType &t, const QVariant &value) {
    const QDateTime dt = AsDateTime(value);
    const qint64 days = kBase.daysTo(dt.date());
    const qint64 ms = dt.time().msecsSinceStartOfDay();
    w.u8(unsigned(t.size));
    if (t.size == 4) {
        w.u16(unsigned(days));
        w.u16(unsigned(ms / 60000));
    } else {
        w.u32(quint32(qint32(days)));
        w.u32(quint32(std::llround(double(ms) * 0.3)));
    }
}

void WriteLong(Writer &w, const WireType &t, const QByteArray &data) {
    if (t.plp) {
        w.u64(quint64(data.size()));
        if (!data.isEmpty()) {
            w.u32(quint32(data.size()));
            w.raw(data);
        }
        w.u32(0);
        return;
    }
    w.u8(16);
    w.raw(QByteArray("dummy textptr\0\0\0", 16));
    w.raw(QByteArray(8, '\0'));
    w.u32(quint32(data.size()));
    w.raw(data);
}

void WriteVariant(Writer &w, const QVariant &value) {
    Writer body;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        body.u8(kInt8);
        body.u8(0);
        body.u64(quint64(value.toLongLong()));
        break;
    case QMetaType::Double:
        body.u8(kFlt8);
        body.u8(0);
        {
            const double d = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            body.u64(bits);
        }
        break;
    default: {
        const QString s = value.toString();
        body.u8(kNVarChar);
        body.u8(7);
        body.raw(Collation());
        body.u16(8000);
        body.ucs2(s);
        break;
    }
    }
    w.u32(quint32(body.bytes.size()));
    w.raw(body.bytes);
}

void WriteNull(Writer &w, const WireType &t) {
    if (t.plp)
        w.u64(~quint64(0));
    else if (IsShortLenType(t.type))
        w.u16(0xFFFF);
    else if (t.type == kVariant)
        w.u32(0);
    else
        w.u8(0); // the length byte of the N types, the text pointer length of the long types
}

} // namespace

void WriteValue(Writer &w, const WireType &t, const QVariant &value) {
    if (value.isNull() || !value.isValid()) {
        WriteNull(w, t);
        return;
    }
    switch (t.type) {
    case kIntN: {
        w.u8(unsigned(t.size));
        const quint64 x = quint64(value.toLongLong());
        for (int i = 0; i < t.size; ++i)
            w.u8(unsigned(x >> (8 * i)));
        return;
    }
    case kBitN:
        w.u8(1);
        w.u8(value.toBool() ? 1 : 0);
        return;
    case kFltN: {
        w.u8(unsigned(t.size));
        if (t.size == 4) {
            const float f = float(value.toDouble());
            quint32 bits;
            std::memcpy(&bits, &f, sizeof bits);
            w.u32(bits);
        } else {
            const double d = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            w.u64(bits);
        }
        return;
    }
    case kMoneyN:
        WriteMoney(w, t, value);
        return;
    case kDateTimeN:
        WriteDateTime(w, t, value);
        return;
    case kDecimalN:
    case kNumericN:
        WriteExact(w, t, value);
        return;
    case kGuid:
        w.u8(16);
        w.raw(GuidBytes(value.toString()));
        return;
    case kVariant:
        WriteVariant(w, value);
        return;
    default:
        break;
    }
    const QByteArray data = ValueBytes(t.type, value);
    if (t.plp || IsLongType(t.type)) {
        WriteLong(w, t, data);
        return;
    }
    w.u16(unsigned(data.size()));
    w.raw(data);
}

WireType ReadTypeInfo(Reader &r, Version v) {
    WireType t;
    t.type = r.u8();
    const int fixed = FixedSize(t.type);
    if (fixed > 0) {
        t.size = fixed;
    } else if (t.type == kDecimalN || t.type == kNumericN) {
        t.size = r.u8();
        t.precision = r.u8();
        t.scale = r.u8();
    } else if (IsShortLenType(t.type)) {
        t.size = r.u16();
        t.plp = t.size == 0xFFFF && v == Version::V72;
    } else if (IsLongType(t.type) || t.type == kVariant) {
        t.size = int(r.u32());
    } else {
        t.size = r.u8();
    }
    if (IsCollated(t.type))
        r.bytes(5);
    t.name = TypeName(t);
    return t;
}

namespace {

QVariant ReadFixed(Reader &r, quint8 type, int size) {
    switch (type) {
    case kInt1:
        return QVariant(qint64(r.u8()));
    case kInt2:
        return QVariant(qint64(qint16(r.u16())));
    case kInt4:
        return QVariant(qint64(qint32(r.u32())));
    case kInt8:
        return QVariant(qint64(r.u64()));
    case kBit:
        return QVariant(r.u8() != 0);
    case kFlt4: {
        const quint32 bits = r.u32();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return QVariant(double(f));
    }
    case kFlt8: {
        const quint64 bits = r.u64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return QVariant(d);
    }
    case kMoney4: {
        const qint32 units = qint32(r.u32());
        return ScaledText(unsigned(units < 0 ? -qint64(units) : units), units < 0, 4);
    }
    case kMoney: {
        const quint64 hi = r.u32();
        const quint64 units = (hi << 32) | r.u32();
        const bool negative = (units >> 63) != 0;
        return ScaledText(negative ? quint64(0) - units : units, negative, 4);
    }
    case kDateTime4: {
        const int days = r.u16();
        const int minutes = r.u16();
        return QDateTime(kBase.addDays(days), QTime(0, 0).addSecs(minutes * 60), Qt::UTC);
    }
    case kDateTime: {
        const qint32 days = qint32(r.u32());
        const quint32 ticks = r.u32();
        const int ms = int(std::llround(double(ticks) * 10.0 / 3.0));
        return QDateTime(kBase.addDays(days), QTime(0, 0).addMSecs(ms), Qt::UTC);
    }
    default:
        r.bytes(size);
        return QVariant();
    }
}

quint8 FixedOf(quint8 type, int size) {
    switch (type) {
    case kIntN:
        return size == 1 ? kInt1 : size == 2 ? kInt2 : size == 4 ? kInt4 : kInt8;
    case kBitN:
        return kBit;
    case kFltN:
        return size == 4 ? kFlt4 : kFlt8;
    case kMoneyN:
        return size == 4 ? kMoney4 : kMoney;
    case kDateTimeN:
        return size == 4 ? kDateTime4 : kDateTime;
    default:
        return type;
    }
}

QByteArray ReadPlp(Reader &r, bool &null) {
    const quint64 total = r.u64();
    null = total == ~quint64(0);
    QByteArray out;
    if (null)
        return out;
    while (r.ok) {
        const quint32 chunk = r.u32();
        if (chunk == 0)
            break;
        out += r.bytes(chunk);
    }
    return out;
}

} // namespace

QVariant ReadValue(Reader &r, const WireType &t) {
    if (FixedSize(t.type) > 0)
        return ReadFixed(r, t.type, t.size);
    QByteArray data;
    bool null = false;
    if (t.plp) {
        data = ReadPlp(r, null);
    } else if (IsShortLenType(t.type)) {
        const quint16 n = r.u16();
        null = n == 0xFFFF;
        if (!null)
            data = r.bytes(n);
    } else if (IsLongType(t.type) || t.type == kVariant) {
        const quint32 n = r.u32();
        null = n == 0xFFFFFFFFu || (t.type == kVariant && n == 0);
        if (!null)
            data = r.bytes(n);
    } else {
        const quint8 n = r.u8();
        null = n == 0;
        if (!null)
            data = r.bytes(n);
    }
    if (null || !r.ok)
        return QVariant();
    if (t.type == kDecimalN || t.type == kNumericN) {
        unsigned __int128 mag = 0;
        for (qsizetype i = data.size() - 1; i >= 1; --i)
            mag = (mag << 8) | static_cast<unsigned char>(data[i]);
        return ScaledText(mag, !data.isEmpty() && data[0] == 0, t.scale);
    }
    if (t.type == kGuid)
        return GuidText(data);
    if (IsUnicode(t.type))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData()), data.size() / 2);
    if (IsCharType(t.type))
        return FromCp1252(data);
    if (t.type == kBigVarBinary || t.type == kBigBinary || t.type == kImage)
        return data;
    Reader inner(data);
    return ReadFixed(inner, FixedOf(t.type, int(data.size())), int(data.size()));
}

// ---------------------------------------------------------------------------------------------
// tokens

void WriteDone(Writer &w, quint8 token, quint16 status, qint64 count, Version v) {
    w.u8(token);
    w.u16(status);
    w.u16(token == kDoneInProc || token == kDoneProc ? 0xE0 : 0xC1);
    if (v == Version::V72)
        w.u64(quint64(qMax<qint64>(count, 0)));
    else
        w.u32(quint32(qMax<qint64>(count, 0)));
    w.mark();
}

void WriteMessage(Writer &w, bool isError, const qbl::engine::Error &e, const QString &server, Version v) {
    Writer body;
    body.u32(quint32(e.number));
    body.u8(unsigned(e.state));
    body.u8(unsigned(e.severity));
    body.usVarchar(e.message);
    body.bVarchar(server);
    body.bVarchar(e.procedure);
    if (v == Version::V72)
        body.u32(quint32(e.line));
    else
        body.u16(unsigned(e.line));
    w.u8(isError ? 0xAA : 0xAB);
    w.u16(unsigned(body.bytes.size()));
    w.raw(body.bytes);
}

void WriteEnvChange(Writer &w, quint8 type, const QString &newValue, const QString &oldValue) {
    Writer body;
    body.u8(type);
    body.bVarchar(newValue);
    body.bVarchar(oldValue);
    w.u8(0xE3);
    w.u16(unsigned(body.bytes.size()));
    w.raw(body.bytes);
}

void WriteDatabaseChange(Writer &w, const QString &database, const QString &oldDatabase, int state,
                         const QString &server, Version v) {
    WriteEnvChange(w, 1, database, oldDatabase);
    qbl::engine::Error info;
    info.number = 5701;
    info.severity = 0;
    info.state = state;
    info.message = QStringLiteral("Changed database context to '%1'.").arg(database);
    WriteMessage(w, false, info, server, v);
}

void WriteCollationChange(Writer &w) {
    w.u8(0xE3);
    w.u16(1 + 1 + 5 + 1);
    w.u8(7);
    w.u8(5);
    w.raw(Collation());
    w.u8(0);
}

void WriteLoginAck(Writer &w, Version v, const QString &program, const QByteArray &programVersion) {
    Writer body;
    body.u8(1);
    if (v == Version::V72)
        body.raw(QByteArray("\x72\x09\x00\x02", 4));
    else
        body.raw(QByteArray("\x71\x00\x00\x01", 4));
    body.bVarchar(program);
    body.raw(programVersion.left(4).leftJustified(4, '\0'));
    w.u8(0xAD);
    w.u16(unsigned(body.bytes.size()));
    w.raw(body.bytes);
}

void WriteColumns(Writer &w, const QVector<ColumnInfo> &cols, const QVector<WireType> &types, Version v) {
    w.u8(0x81);
    w.u16(unsigned(cols.size()));
    for (int i = 0; i < cols.size(); ++i) {
        if (v == Version::V72)
            w.u32(0);
        else
            w.u16(0);
        w.u16(cols[i].nullable ? 0x0001 : 0x0000);
        WriteTypeInfo(w, types[i], v);
        w.bVarchar(cols[i].name);
    }
}

void WriteRow(Writer &w, const QVector<WireType> &types, const QVector<QVariant> &row) {
    w.u8(0xD1);
    for (int i = 0; i < types.size(); ++i)
        WriteValue(w, types[i], i < row.size() ? row[i] : QVariant());
}

void WriteResultSet(Writer &w, const qbl::engine::ResultSet &rs, Version v) {
    QVector<WireType> types;
    for (int i = 0; i < rs.columns.size(); ++i)
        types << WireTypeFor(rs.columns[i], v, rs.rows, i);
    WriteColumns(w, rs.columns, types, v);
    w.mark();
    for (const auto &row : rs.rows) {
        WriteRow(w, types, row);
        w.mark();
    }
}

void WriteReturnStatus(Writer &w, int status) {
    w.u8(0x79);
    w.u32(quint32(status));
}

void WriteReturnValue(Writer &w, int ordinal, const QString &name, const WireType &t, const QVariant &value,
                      Version v) {
    w.u8(0xAC);
    w.u16(unsigned(ordinal));
    w.bVarchar(name);
    w.u8(1);
    if (v == Version::V72)
        w.u32(0);
    else
        w.u16(0);
    w.u16(0x0001);
    WriteTypeInfo(w, t, v);
    WriteValue(w, t, value);
}

} // namespace qbltest::tds
