/*
 * Maps T-SQL type names to type descriptors and to the declared types of SQLite columns, and back
 * again. It also parses and formats datetime literals, reads SQLite values into QVariants shaped
 * by a column's type, and converts values for storing and assigning with errors in the server's
 * style. typeFromDecl turns a column's declared text into a TypeDesc, columnReader turns that into
 * a ColumnReader, and readColumnValue or readStoredValue uses the reader on each value. On the
 * write side, convertForAssignment prepares a value and hands it to convertForColumn, which
 * dispatches to one converter per family of types. Each thread keeps its own ConversionSettings,
 * holding the date order and whether truncation fails, which the datetime parser and the string
 * and binary converters read.
 */
#include "engine/internal/SqlTypes.h"

#include "engine/internal/ExactNumber.h"
#include "engine/internal/Messages.h"
#include "engine/internal/SqliteUtil.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <string_view>

namespace qbl::engine {

using namespace std::string_view_literals;

namespace {
// Whether name is one of the words. They are std::u16string_view literals, whose length the
// compiler knows: the kinds below are asked for at every value, and comparing with a plain u""
// literal measured it each time.
bool namedAmong(const QString &name, std::initializer_list<std::u16string_view> words) {
    // The comparison is case-sensitive, so callers must pass lower-case names, as builtinType and
    // parseDecl produce; an empty list or a name matching no word gives false.
    for (const std::u16string_view w : words)
        if (name == QStringView(w.data(), qsizetype(w.size())))
            return true;
    return false;
}
} // namespace

// sysname counts as a character type and as Unicode; isUnicode and isFixedChar pick subsets of
// these names, and convertToString pads only the fixed pair with blanks.
bool TypeDesc::isChar() const {
    return namedAmong(name, {u"char"sv, u"varchar"sv, u"nchar"sv, u"nvarchar"sv, u"text"sv, u"ntext"sv, u"sysname"sv});
}
bool TypeDesc::isUnicode() const { return namedAmong(name, {u"nchar"sv, u"nvarchar"sv, u"ntext"sv, u"sysname"sv}); }
bool TypeDesc::isFixedChar() const { return namedAmong(name, {u"char"sv, u"nchar"sv}); }
// timestamp and image are binary here too; convertToBinary and convertForAssignment skip their
// length checks.
bool TypeDesc::isBinary() const {
    return namedAmong(name, {u"binary"sv, u"varbinary"sv, u"image"sv, u"timestamp"sv});
}
// The money types are exact numerics as well; fitsMoney and numberText tell them apart by name.
bool TypeDesc::isExactNumeric() const {
    return namedAmong(name, {u"decimal"sv, u"numeric"sv, u"money"sv, u"smallmoney"sv});
}
// bit is counted as an integer, so columnReader and convertForColumn test for bit first to give it
// its own handling.
bool TypeDesc::isInteger() const {
    return namedAmong(name, {u"bigint"sv, u"int"sv, u"smallint"sv, u"tinyint"sv, u"bit"sv});
}
bool TypeDesc::isDateTime() const { return namedAmong(name, {u"datetime"sv, u"smalldatetime"sv}); }
bool TypeDesc::isFloat() const { return namedAmong(name, {u"float"sv, u"real"sv}); }

// The T-SQL spelling of the type. length holds bytes, so the n-types halve it: nvarchar with
// length 100 prints as nvarchar(100/2) = nvarchar(50). A max type prints as varchar(max), decimal
// prints as decimal(18,2), and every other name prints bare.
QString TypeDesc::sqlText() const {
    if (isMax)
        return name + QStringLiteral("(max)");
    if (name == u"char" || name == u"varchar" || name == u"binary" || name == u"varbinary")
        return QStringLiteral("%1(%2)").arg(name).arg(length);
    if (name == u"nchar" || name == u"nvarchar")
        return QStringLiteral("%1(%2)").arg(name).arg(length / 2);
    if (name == u"decimal" || name == u"numeric")
        return QStringLiteral("%1(%2,%3)").arg(name).arg(prec).arg(scale);
    return name;
}

// parseDecl reverses this form: "(-1)" marks max, and the five-character suffixes _real, _blob and
// _text are chopped off again, so nvarchar(max) becomes "nvarchar(-1)" and reads back with isMax
// set.
QString TypeDesc::sqliteDecl() const {
    // The declared type keeps the T-SQL name; SQLite derives the storage affinity from it
    // (char types TEXT, int types INTEGER, float/real REAL, the rest NUMERIC).
    if (isMax)
        return name + QStringLiteral("(-1)");
    // sysname is written with half its byte length (256 gives sysname(128)), but parseDecl reads
    // any sysname declaration back as nvarchar(128).
    if (name == u"nchar" || name == u"nvarchar" || name == u"sysname")
        return QStringLiteral("%1(%2)").arg(name).arg(length / 2);
    if (name == u"char" || name == u"varchar" || name == u"binary" || name == u"varbinary")
        return QStringLiteral("%1(%2)").arg(name).arg(length);
    // exact numerics keep REAL affinity (31.0000 must not turn into the integer 31, which would
    // divide as an integer); values beyond a double's digits are stored as their exact text in a blob
    if (name == u"decimal" || name == u"numeric")
        return QStringLiteral("%1_real(%2,%3)").arg(name).arg(prec).arg(scale);
    if (name == u"money" || name == u"smallmoney")
        return name + QStringLiteral("_real");
    // Only float carries its precision; real is written as its bare name.
    if (name == u"float")
        return QStringLiteral("float(%1)").arg(prec);
    if (name == u"timestamp" || name == u"image")
        return name + QStringLiteral("_blob");
    // datetimes are text that a string literal must not be turned into a number against
    if (name == u"uniqueidentifier" || name == u"sql_variant" || name == u"xml" || isDateTime())
        return name + QStringLiteral("_text");
    return name;
}

// The table is built once and shared. builtinType takes the first row whose name matches and
// copies that row's xtype, length, prec and scale as defaults, which the size arguments then
// override for the sized types.
const QVector<BuiltinTypeRow> &builtinTypeRows() {
    static const QVector<BuiltinTypeRow> rows = {
        {"image", 34, 34, 16, 2147483647, 0, false, false},
        {"text", 35, 35, 16, 2147483647, 0, false, false},
        {"uniqueidentifier", 36, 36, 16, 0, 0, false, false},
        {"tinyint", 48, 48, 1, 3, 0, false, false},
        {"smallint", 52, 52, 2, 5, 0, false, false},
        {"int", 56, 56, 4, 10, 0, false, false},
        {"smalldatetime", 58, 58, 4, 16, 0, false, false},
        {"real", 59, 59, 4, 24, 0, false, false},
        {"money", 60, 60, 8, 19, 4, false, false},
        {"datetime", 61, 61, 8, 23, 3, false, false},
        {"float", 62, 62, 8, 53, 0, false, false},
        {"sql_variant", 98, 98, 8016, 0, 0, false, false},
        {"ntext", 99, 99, 16, 1073741823, 0, false, false},
        {"bit", 104, 104, 1, 1, 0, false, false},
        {"decimal", 106, 106, 17, 38, 38, false, false},
        {"numeric", 108, 108, 17, 38, 38, false, false},
        {"smallmoney", 122, 122, 4, 10, 4, false, false},
        {"bigint", 127, 127, 8, 19, 0, false, false},
        {"varbinary", 165, 165, 8000, 8000, 0, true, false},
        {"varchar", 167, 167, 8000, 8000, 0, true, false},
        {"binary", 173, 173, 8000, 8000, 0, false, false},
        {"char", 175, 175, 8000, 8000, 0, false, false},
        {"timestamp", 189, 189, 8, 0, 0, false, false},
        {"nvarchar", 231, 231, 8000, 4000, 0, true, false},
        {"nchar", 239, 239, 8000, 4000, 0, false, false},
        {"xml", 241, 241, -1, 0, 0, false, true},
        {"sysname", 231, 256, 256, 128, 0, true, false},
    };
    return rows;
}

// The length of a decimal grows in steps with its precision: 1-9 gives 5, 10-19 gives 9, 20-28
// gives 13 and 29-38 gives 17, so decimal(18,2) has length 9.
static int decimalLength(int p) {
    if (p <= 9)
        return 5;
    if (p <= 19)
        return 9;
    if (p <= 28)
        return 13;
    return 17;
}

// A name not in the table, or a v9-only name when v9 is false, returns nullopt and leaves *error
// untouched; error is written only for bad arguments. a1 and a2 are read only when argc covers
// them. For example, nvarchar(50) gives length 100 and prec 50, and varchar with no size gives
// length 1.
std::optional<TypeDesc> builtinType(const QString &nameIn, int argc, int a1, int a2, bool max, bool v9,
                                    QString *error) {
    // Synonyms are folded into the table's names before the lookup, so "INTEGER" is found as int
    // and "rowversion" as timestamp.
    QString name = nameIn.toLower();
    if (name == u"integer")
        name = QStringLiteral("int");
    if (name == u"dec")
        name = QStringLiteral("decimal");
    if (name == u"rowversion")
        name = QStringLiteral("timestamp");
    if (name == u"character")
        name = QStringLiteral("char");
    // The lookup is linear over the table.
    const BuiltinTypeRow *row = nullptr;
    for (const auto &r : builtinTypeRows())
        if (name == QLatin1String(r.name)) {
            row = &r;
            break;
        }
    if (!row || (row->v9only && !v9))
        return std::nullopt;
    TypeDesc t;
    t.name = name;
    t.xtype = row->xtype;
    t.length = row->length;
    t.prec = row->prec;
    t.scale = row->scale;
    // Every argument error passes through this lambda; it writes the message only when the caller
    // asked for one.
    auto fail = [&](const QString &m) -> std::optional<TypeDesc> {
        if (error)
            *error = m;
        return std::nullopt;
    };
    const bool charLike = name == u"char" || name == u"varchar" || name == u"binary" || name == u"varbinary";
    const bool ncharLike = name == u"nchar" || name == u"nvarchar";
    if (charLike || ncharLike) {
        if (max) {
            // (max) is accepted only for varchar, nvarchar and varbinary under v9; char(max),
            // nchar(max) and binary(max) give a syntax error near "max".
            if (!v9 || name == u"char" || name == u"nchar" || name == u"binary")
                return fail(message(Msg::SyntaxNear, {QStringLiteral("max")}).text);
            t.isMax = true;
            // A length and precision of -1 mark max; columnType also reads a negative maxLength as
            // max.
            t.length = -1;
            t.prec = -1;
            return t;
        }
        // A character or binary type given no size is one character long.
        int n = argc >= 1 ? a1 : 1;
        // The limit counts characters: nchar(4001) and varchar(8001) both fail.
        int limit = ncharLike ? 4000 : 8000;
        if (n < 1 || n > limit)
            return fail(QStringLiteral(
                            "The size (%1) given to the type '%2' exceeds the maximum allowed for any data type (%3).")
                            .arg(n)
                            .arg(name)
                            .arg(limit));
        t.prec = n;
        // length is counted in bytes, two for each character of an n-type, so nchar(10) has length
        // 20.
        t.length = ncharLike ? 2 * n : n;
        if (name == u"binary" || name == u"varbinary")
            t.prec = n;
        return t;
    }
    // (max) on any type other than the sized ones is a syntax error.
    if (max)
        return fail(message(Msg::SyntaxNear, {QStringLiteral("max")}).text);
    if (name == u"decimal" || name == u"numeric") {
        // decimal without arguments is decimal(18,0). The scale must lie between 0 and the
        // precision, so decimal(5,6) fails and decimal(5,5) is accepted.
        int p = argc >= 1 ? a1 : 18;
        int s = argc >= 2 ? a2 : 0;
        if (p < 1 || p > 38)
            return fail(QStringLiteral("Column or parameter #1: Specified column precision %1 is greater than the "
                                       "maximum precision of 38.")
                            .arg(p));
        if (s < 0 || s > p)
            return fail(
                QStringLiteral("The scale (%1) for column must be within the range %2 to %3.").arg(s).arg(0).arg(p));
        t.prec = p;
        t.scale = s;
        t.length = decimalLength(p);
        return t;
    }
    if (name == u"float") {
        // float(1) to float(24) becomes real with precision 24; float(25) to float(53) keeps the
        // float row's values, so its prec stays at that row's value and not at n.
        int n = argc >= 1 ? a1 : 53;
        if (n < 1 || n > 53)
            return fail(QStringLiteral("Invalid floating point precision %1.").arg(n));
        if (n <= 24) {
            t.name = QStringLiteral("real");
            t.xtype = 59;
            t.length = 4;
            t.prec = 24;
        }
        return t;
    }
    // Types without sizes take no arguments, so int(4) is a syntax error near "(".
    if (argc > 0)
        return fail(message(Msg::SyntaxNear, {QStringLiteral("(")}).text);
    return t;
}

// Declared ahead so that the caching wrapper below can call it.
static TypeDesc parseDecl(const char *decl);

// A null declaration gives an empty TypeDesc. Results are kept per thread keyed by the raw
// declaration text, unknown declarations included; once 4096 entries are stored, new declarations
// are parsed every time but no longer added.
TypeDesc typeFromDecl(const char *decl) {
    if (!decl)
        return TypeDesc();
    // declared types repeat a lot: remember what they parse to
    thread_local QHash<QByteArray, TypeDesc> cache;
    QByteArray key(decl);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    TypeDesc t = parseDecl(decl);
    if (cache.size() < 4096)
        cache.insert(key, t);
    return t;
}

static TypeDesc parseDecl(const char *decl) {
    TypeDesc t;
    QString d = QString::fromUtf8(decl).trimmed().toLower();
    // The pattern is anchored only at the start, so text after the closing parenthesis is ignored.
    // The first argument may be -1, and a suffixed name such as "decimal_real(10,2)" captures
    // decimal_real, 10 and 2.
    static const QRegularExpression re(QStringLiteral("^([a-z_]+)\\s*(?:\\(\\s*(-?\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"));
    auto m = re.match(d);
    if (!m.hasMatch())
        return t;
    QString name = m.captured(1);
    // The suffixes added by sqliteDecl are all five characters long, so chopping 5 characters
    // restores the T-SQL name.
    if (name.endsWith(u"_blob") || name.endsWith(u"_text") || name.endsWith(u"_real"))
        name.chop(5);
    // argc counts the captured arguments: none, one, or two.
    int argc = m.captured(2).isEmpty() ? 0 : (m.captured(3).isEmpty() ? 1 : 2);
    int a1 = m.captured(2).toInt();
    int a2 = m.captured(3).toInt();
    // A single argument of -1 is the (max) that sqliteDecl writes.
    bool max = argc == 1 && a1 == -1;
    // sysname is rebuilt as nvarchar(128), ignoring any arguments, so the descriptor comes back
    // with the name nvarchar.
    if (name == u"sysname") {
        auto b = builtinType(QStringLiteral("nvarchar"), 1, 128, 0, false, true, nullptr);
        if (b)
            return *b;
        return t;
    }
    // For max, argc is passed as 0 so no size is checked, and v9 is passed as true so (max) is
    // accepted. Any failure leaves the empty TypeDesc.
    auto b = builtinType(name, max ? 0 : argc, a1, a2, max, true, nullptr);
    if (b)
        t = *b;
    return t;
}

// Month number of an English month name or its three-letter abbreviation; 0 for other words.
static int monthFromName(const QString &w) {
    static const char *names[] = {"january", "february", "march",     "april",   "may",      "june",
                                  "july",    "august",   "september", "october", "november", "december"};
    const QString l = w.toLower();
    if (l.size() < 3)
        return 0;
    for (int k = 0; k < 12; ++k)
        if (QLatin1String(names[k]).startsWith(l))
            return k + 1;
    return 0;
}

// A year written with two digits takes the century of the 2049 cut-off (two-digit year cutoff).
static int expandYear(const QString &digits) {
    const int y = digits.toInt();
    if (digits.size() > 2)
        return y;
    return y <= 49 ? 2000 + y : 1900 + y;
}

// The time of day in "hh:mi[:ss[.fff | :mmm]] [AM|PM]" or "hh AM". Milliseconds may carry a
// fraction (seven digits of a fraction of a second).
struct TimeOfDay {
    // ms is a double because a fraction written after a dot keeps digits below a millisecond until
    // parseDateTimeParts rounds them to ticks.
    int h = 0, mi = 0, s = 0;
    double ms = 0;
};
// Empty text is accepted and leaves t at midnight. Either minutes or AM/PM must be present, so
// "10" alone fails while "10PM" passes. With a dot the fraction is part of a second (".5" gives
// 500 ms, ".1234567" gives 123.4567 ms); with a colon it counts milliseconds (":5" gives 5 ms).
// 12AM is hour 0, 12PM is 12 and 1PM is 13, while an hour of 0 or 13 written with AM/PM fails.
static bool parseTimeOfDay(const QString &text, TimeOfDay &t) {
    if (text.isEmpty())
        return true;
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2})(?::(\\d{1,2})(?::(\\d{1,2})(?:([.:])(\\d{1,9}))?)?)?\\s*([AaPp][Mm])?$"));
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(6).isEmpty()))
        return false;
    t.h = m.captured(1).toInt();
    t.mi = m.captured(2).toInt();
    t.s = m.captured(3).toInt();
    const QString frac = m.captured(5);
    if (!frac.isEmpty())
        t.ms = m.captured(4) == u":" ? frac.toDouble() : QString(QStringLiteral("0.") + frac).toDouble() * 1000.0;
    const QString ampm = m.captured(6).toLower();
    if (!ampm.isEmpty()) {
        if (t.h < 1 || t.h > 12)
            return false;
        if (t.h == 12)
            t.h = 0;
        if (ampm == u"pm")
            t.h += 12;
    }
    return t.h < 24 && t.mi < 60 && t.s < 60 && t.ms < 1000;
}

namespace {
// Each thread starts with default-constructed settings until setConversionSettings replaces them.
thread_local ConversionSettings t_settings;
} // namespace

const ConversionSettings &conversionSettings() { return t_settings; }
void setConversionSettings(const ConversionSettings &settings) { t_settings = settings; }
// Only the two fields this file reads are compared.
bool sameConversionSettings(const ConversionSettings &settings) {
    return t_settings.truncationFails == settings.truncationFails && t_settings.dateOrder == settings.dateOrder;
}

// Year, month and day of three numbers written with separators ("15/12/2026", "2026.15.12",
// "03/02/01"): a number of three or four digits is the year wherever it stands, and month and
// day follow in the order SET DATEFORMAT gives them; three short numbers all take that order.
// False when more than one number is long.
static bool numericDateParts(const QString (&parts)[3], const QString &order, int &y, int &mo, int &d) {
    // order must contain each of 'y', 'm' and 'd'. With order "dmy", "03/02/01" gives d 3, mo 2
    // and y 2001. In "2026.15.12" the year is at position 0 and the other two keep their written
    // order as 15 then 12, so a day-first order gives d 15 and mo 12. Two long parts, such as
    // "2026/12/2026", return false.
    int yearAt = -1;
    for (int k = 0; k < 3; ++k)
        if (parts[k].size() > 2) {
            if (yearAt >= 0)
                return false;
            yearAt = k;
        }
    if (yearAt < 0) {
        mo = parts[order.indexOf(u'm')].toInt();
        d = parts[order.indexOf(u'd')].toInt();
        y = expandYear(parts[order.indexOf(u'y')]);
        return true;
    }
    // first and second are the two short parts in the order they are written.
    const QString first = parts[yearAt == 0 ? 1 : 0], second = parts[yearAt == 2 ? 1 : 2];
    const bool dayFirst = order.indexOf(u'd') < order.indexOf(u'm');
    y = parts[yearAt].toInt();
    mo = (dayFirst ? second : first).toInt();
    d = (dayFirst ? first : second).toInt();
    return true;
}

// The date and time of a literal in the forms SQL Server takes under us_english, numeric dates
// in the order of SET DATEFORMAT (conversionSettings()), rounded to datetime's 1/300 s; false when it is
// none of them or lies outside the datetime range. The unseparated "yyyymmdd", ISO 8601's
// "yyyy-mm-ddThh:mi:ss", dates with the month's name and the stored form (see storedDateTimeText)
// read alike under every order.
static bool parseDateTimeParts(const QString &in, QDate &date, QTime &time) {
    const QString s = in.trimmed();
    // An optional time follows the date after blanks or a T and must begin with a digit;
    // parseTimeOfDay judges the rest.
    static const QString timeRe = QStringLiteral("(?:(?:\\s+|T)(\\d.*))?$");
    static const QRegularExpression unseparated(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})") + timeRe);
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})T(\\d.*)$"));
    // the form datetimes are stored and handed on in, "yyyy-mm-dd hh:mi:ss.mmm"
    static const QRegularExpression stored(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}:\\d{2}:\\d{2}\\.\\d{3})$"));
    // The backreference makes both separators equal, so "2026-12/15" is not a numeric date.
    static const QRegularExpression numeric(QStringLiteral("^(\\d{1,4})([-/.])(\\d{1,4})\\2(\\d{1,4})") + timeRe);
    static const QRegularExpression monFirst(QStringLiteral("^([A-Za-z]{3,9})\\.?\\s*(\\d{1,2}),?\\s+(\\d{4}|\\d{2})") +
                                             timeRe);
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})\\s*([A-Za-z]{3,9})\\.?,?\\s*(\\d{4}|\\d{2})") +
                                             timeRe);
    // These defaults serve the case where the text is a time alone.
    int y = 1900, mo = 1, d = 1;
    QString timeText;
    // In ASCII text the first three forms show by their fifth character ("yyyy-" or "yyyymmdd"),
    // which spares every value two or three matches that cannot succeed; \d matches the digits
    // of other scripts too, so other text is matched against every form.
    const bool ascii = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // For example, "20261215" has '1' as its fifth character and tries only the unseparated form,
    // "2026-12-15 ..." tries the stored and ISO forms, and "12/15/2026" goes straight to the
    // numeric form. A dashed date without a T, such as "2026-12-15 10:00", misses the ISO form and
    // follows SET DATEFORMAT in the numeric form.
    const QChar fifth = s.size() > 4 ? s.at(4) : QChar();
    const bool dashed = !ascii || fifth == u'-', unbroken = !ascii || (fifth >= u'0' && fifth <= u'9');
    QRegularExpressionMatch m;
    // The stored form is tried first, since values read back from rows take that shape.
    if ((dashed && (m = stored.match(s)).hasMatch()) || (unbroken && (m = unseparated.match(s)).hasMatch()) ||
        (dashed && (m = iso.match(s)).hasMatch())) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
        timeText = m.captured(4);
    } else if ((m = numeric.match(s)).hasMatch()) {
        const QString parts[3] = {m.captured(1), m.captured(3), m.captured(4)};
        if (!numericDateParts(parts, t_settings.dateOrder, y, mo, d))
            return false;
        timeText = m.captured(5);
    } else if ((m = monFirst.match(s)).hasMatch() && monthFromName(m.captured(1))) {
        mo = monthFromName(m.captured(1));
        d = m.captured(2).toInt();
        y = expandYear(m.captured(3));
        timeText = m.captured(4);
    } else if ((m = dayFirst.match(s)).hasMatch() && monthFromName(m.captured(2))) {
        d = m.captured(1).toInt();
        mo = monthFromName(m.captured(2));
        y = expandYear(m.captured(3));
        timeText = m.captured(4);
    } else {
        timeText = s; // a time alone is on 1 January 1900
        if (timeText.isEmpty())
            return false;
    }
    TimeOfDay tod;
    if (!parseTimeOfDay(timeText.trimmed(), tod))
        return false;
    // QDate rejects days that do not exist, such as 30 February; the year must also lie between
    // 1753 and 9999.
    const QDate day(y, mo, d);
    if (!day.isValid() || y < 1753 || y > 9999)
        return false;
    // datetime counts in three-hundredths of a second: .001 -> .000, .002 -> .003, .999 -> next second
    const qint64 ticks = qRound64(tod.ms * 0.3);
    const qint64 ms = qRound64(double(ticks) / 0.3);
    // Adding the rounded milliseconds in UTC can carry over into the next day or year, so the date
    // is read back from the sum; 9999-12-31 23:59:59.999 carries into year 10000 and fails.
    const QDateTime dt = QDateTime(day, QTime(tod.h, tod.mi, tod.s), QTimeZone::utc()).addMSecs(ms);
    date = dt.date();
    time = dt.time();
    return date.year() <= 9999;
}

// The result has the same 23-character layout as storedDateTimeText, "yyyy-MM-dd HH:mm:ss.zzz".
std::optional<QString> parseDateTimeText(const QString &in) {
    QDate date;
    QTime time;
    if (!parseDateTimeParts(in, date, time))
        return std::nullopt;
    return QStringLiteral("%1 %2").arg(date.toString(QStringLiteral("yyyy-MM-dd")),
                                       time.toString(QStringLiteral("HH:mm:ss.zzz")));
}

// An invalid value, or a year outside 1 to 9999 that four digits cannot hold, goes through
// QDateTime::toString instead of the hand-written path.
QString storedDateTimeText(const QDateTime &d) {
    const QDate day = d.date();
    if (!d.isValid() || day.year() < 1 || day.year() > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // written out by hand: every datetime a row stores passes here, and QDateTime::toString reads
    // its format and asks the locale each time
    const QTime time = d.time();
    // 4+1+2+1+2+1+2+1+2+1+2+1+3 = 23 characters, filled in place.
    QString text(23, Qt::Uninitialized);
    QChar *out = text.data();
    // digits writes the value right to left inside its width and pads with zeros, so month 3
    // becomes "03"; then it moves out past the field.
    const auto digits = [&out](int value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10)
            out[k] = QChar(u'0' + value % 10);
        out += width;
    };
    const auto put = [&out](char16_t c) { *out++ = QChar(c); };
    // The comma operator runs these calls left to right, which is the order the fields must be
    // written in.
    digits(day.year(), 4), put(u'-'), digits(day.month(), 2), put(u'-'), digits(day.day(), 2), put(u' ');
    digits(time.hour(), 2), put(u':'), digits(time.minute(), 2), put(u':'), digits(time.second(), 2);
    put(u'.'), digits(time.msec(), 3);
    return text;
}

// Uses the same rounding as parseDateTimeParts: 998 ms is 299 ticks, which is 997 ms, so the value
// moves back by 1 ms.
QDateTime roundedToTicks(const QDateTime &d) {
    const QTime t = d.time();
    const int ms = t.msec();
    const qint64 ticks = qRound64(ms * 0.3);
    return d.addMSecs(qRound64(double(ticks) / 0.3) - ms);
}

// 1900-01-01 00:00 UTC is day zero for the numeric forms of a datetime.
static const QDateTime &dayZero() {
    static const QDateTime base(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc());
    return base;
}

// The whole part counts days and the fraction becomes 1/300 s ticks: 1.5 gives 1900-01-02 12:00,
// and -0.25 gives 1899-12-31 18:00 because floor takes whole to -1. Infinite, NaN or over four
// million days gives an invalid QDateTime, which inDateTimeRange rejects.
QDateTime dateTimeFromDays(double days) {
    const double whole = std::floor(days);
    if (!std::isfinite(days) || std::fabs(whole) > 4.0e6)
        return QDateTime();
    const qint64 ticks = qRound64((days - whole) * 86400.0 * 300.0);
    return dayZero().addDays(qint64(whole)).addMSecs(qRound64(double(ticks) / 0.3));
}

// The inverse of dateTimeFromDays after rounding to ticks: 1900-01-02 12:00 is 1 + 12,960,000 /
// 25,920,000 = 1.5.
double daysFromDateTime(const QDateTime &d) {
    const QDateTime rounded = roundedToTicks(d);
    const qint64 days = dayZero().date().daysTo(rounded.date());
    const qint64 ticks = qRound64(rounded.time().msecsSinceStartOfDay() * 0.3);
    return double(days) + double(ticks) / (86400.0 * 300.0);
}

// smalldatetime reaches from 1900-01-01 up to but not including 2079-06-06 23:59:30; datetime
// checks only that the year is from 1753 to 9999.
bool inDateTimeRange(const QDateTime &d, bool small) {
    if (!d.isValid())
        return false;
    if (small)
        return d.date() >= QDate(1900, 1, 1) && d < QDateTime(QDate(2079, 6, 6), QTime(23, 59, 30), QTimeZone::utc());
    return d.date().year() >= 1753 && d.date().year() <= 9999;
}

// The form values are stored in, "yyyy-MM-dd HH:mm:ss" with up to three decimals of seconds,
// read without a regex. False for any other text (the general parser decides those).
static bool parseStoredDateTime(const char *p, int n, QDate &date, QTime &time) {
    // A length of 19 has no fraction and 21 to 23 have one to three decimals; 20 ("...ss." with no
    // digits) is refused.
    if (n != 19 && (n < 21 || n > 23))
        return false;
    static const char shape[] = "dddd-dd-dd dd:dd:dd.ddd";
    // n is at most 23, so k stays within shape; each position must be a digit where shape has 'd'
    // and the same character elsewhere.
    for (int k = 0; k < n; ++k) {
        const char c = p[k];
        if (shape[k] == 'd' ? (c < '0' || c > '9') : c != shape[k])
            return false;
    }
    auto num = [p](int at, int width) {
        int v = 0;
        for (int k = 0; k < width; ++k)
            v = v * 10 + (p[at + k] - '0');
        return v;
    };
    // Missing decimals count as zeros on the right, so ".5" is 500 ms.
    int ms = 0;
    for (int k = 20; k < 23; ++k)
        ms = ms * 10 + (k < n ? p[k] - '0' : 0);
    const int y = num(0, 4);
    date = QDate(y, num(5, 2), num(8, 2));
    time = QTime(num(11, 2), num(14, 2), num(17, 2), ms);
    // QDate and QTime reject values like 30 February or hour 24; four digits cannot pass 9999, so
    // only the lower year bound is checked.
    return date.isValid() && time.isValid() && y >= 1753;
}

// Only the full 23-character form with milliseconds counts, which is the form storedDateTimeText
// writes.
bool isStoredDateTimeText(const char *p, int n) {
    QDate date;
    QTime time;
    return n == 23 && parseStoredDateTime(p, n, date, time);
}

// Integers, text and exact blobs give their own digits and anything else gives its shortest double
// text. The result is exactFixed's text at the requested scale when that reports Ok, and otherwise
// the unformatted text.
QString formatDecimal(const QVariant &v, int scale) {
    QString text;
    if (v.typeId() == QMetaType::QString)
        text = v.toString().trimmed();
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        text = QString::number(v.toLongLong());
    else if (v.typeId() == QMetaType::QByteArray && isExactBlob(v.toByteArray()))
        text = QString::fromLatin1(v.toByteArray());
    else
        text = shortestDecimalText(v.toDouble()); // 2.675 rounds as a decimal, to 2.68
    const DecimalText fixed = exactFixed(text, scale);
    return fixed.status == DecimalText::Ok ? fixed.text : text;
}

// style % 100 picks the layout, and a style of 100 or more, or one of 0, 9, 13, 20 and 21, writes
// four-digit years: style 1 gives "12/15/26" and style 101 gives "12/15/2026". Month abbreviations
// come from the C locale, and unknown styles fall back to the layout of style 0.
QString dateTimeText(const QDateTime &d, int style) {
    const QDate dt = d.date();
    const QTime tm = d.time();
    const bool fourDigits = style >= 100 || style == 0 || style == 9 || style == 13 || style == 20 || style == 21;
    const QString yy =
        fourDigits ? QString::number(dt.year()) : QString::number(dt.year() % 100).rightJustified(2, u'0');
    auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    const QString mm = two(dt.month()), dd = two(dt.day());
    const QString mon = QLocale::c().monthName(dt.month(), QLocale::ShortFormat);
    // A 12-hour clock with midnight and noon shown as 12, the hour padded with a blank (so style 0
    // gives "Dec 15 2026  3:10PM"); with seconds ":ss:mmm" is added before AM or PM.
    auto hhmiAmPm = [&](bool seconds) {
        int h = tm.hour() % 12;
        if (h == 0)
            h = 12;
        QString t = QString::number(h).rightJustified(2, u' ') + u':' + two(tm.minute());
        if (seconds)
            t += u':' + two(tm.second()) + u':' + QString::number(tm.msec()).rightJustified(3, u'0');
        return t + (tm.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    };
    const QString hms = tm.toString(QStringLiteral("HH:mm:ss"));
    // Style 112 falls to case 12 and gives "20261215"; cases 20 and 21 write their own four-digit
    // year.
    switch (style % 100) {
    case 1:
        return mm + u'/' + dd + u'/' + yy;
    case 2:
        return yy + u'.' + mm + u'.' + dd;
    case 3:
        return dd + u'/' + mm + u'/' + yy;
    case 4:
        return dd + u'.' + mm + u'.' + yy;
    case 5:
        return dd + u'-' + mm + u'-' + yy;
    case 6:
        return dd + u' ' + mon + u' ' + yy;
    case 7:
        return mon + u' ' + dd + QStringLiteral(", ") + yy;
    case 8:
        return hms;
    case 9:
        return mon + u' ' + QString::number(dt.day()).rightJustified(2, u' ') + u' ' + yy + u' ' + hhmiAmPm(true);
    case 10:
        return mm + u'-' + dd + u'-' + yy;
    case 11:
        return yy + u'/' + mm + u'/' + dd;
    case 12:
        return yy + mm + dd;
    case 13:
        return dd + u' ' + mon + u' ' + yy + u' ' + hms + u':' + QString::number(tm.msec()).rightJustified(3, u'0');
    case 14:
        return hms + u':' + QString::number(tm.msec()).rightJustified(3, u'0');
    case 20:
        return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case 21:
        return storedDateTimeText(d);
    case 26:
        return d.toString(tm.msec() ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                    : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    default:
        return mon + u' ' + QString::number(dt.day()).rightJustified(2, u' ') + u' ' + yy + u' ' + hhmiAmPm(false);
    }
}

// Wraps the SQL text of a value in a call to qbl_conv with the column's declared type as a quoted
// literal. A datetime going into a character column also passes its own declared type as a third
// argument.
QString columnValueSql(const QString &valueSql, const TypeDesc &column, const TypeDesc &source) {
    const QString decl = quoteLit(column.sqliteDecl());
    if (column.isChar() && source.isDateTime())
        return QStringLiteral("qbl_conv(%1, %2, %3)").arg(valueSql, decl, quoteLit(source.sqliteDecl()));
    return QStringLiteral("qbl_conv(%1, %2)").arg(valueSql, decl);
}

// A real kept as a double is shown by its shortest float digits: 0.1f, held as 0.100000001490116,
// prints as "0.1" and reads back as the double 0.1. Infinities and NaN pass unchanged.
double shownReal(double stored) {
    if (!std::isfinite(stored))
        return stored;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, float(stored));
    double d = stored;
    std::from_chars(buf, r.ptr, d);
    return d;
}

ColumnReader columnReader(const TypeDesc &t) {
    ColumnReader r;
    // kRealScale in scale marks a real column, which readStored and convertStored show through
    // shownReal.
    r.scale = t.name == u"real" ? kRealScale : t.scale;
    // bit is tested before isInteger, which also matches bit.
    if (t.name == u"bit")
        r.form = StoredValue::Bit;
    else if (t.isInteger())
        r.form = StoredValue::Whole;
    else if (t.isExactNumeric())
        r.form = StoredValue::Exact;
    else if (t.isFloat())
        r.form = StoredValue::Float;
    else if (t.isDateTime())
        r.form = StoredValue::DateTime;
    else if (t.isBinary())
        r.form = StoredValue::Binary;
    else if (t.isChar() || t.name == u"uniqueidentifier" || t.name == u"xml" || t.name == u"sql_variant")
        r.form = StoredValue::Character;
    return r; // others, and no declared type, read as stored
}

// A stored value of any storage class as the column's type.
static QVariant convertStored(QVariant v, const ColumnReader &r) {
    if (v.isNull())
        return v;
    switch (r.form) {
    case StoredValue::AsStored:
        return v;
    case StoredValue::Bit:
        return QVariant(v.toLongLong() != 0);
    case StoredValue::Whole:
        // A double in an integer column is cut toward zero by the cast: 12.9 gives 12.
        if (v.typeId() == QMetaType::Double)
            return QVariant(qint64(v.toDouble()));
        if (v.typeId() == QMetaType::QString) {
            bool ok;
            qint64 n = v.toString().toLongLong(&ok);
            return ok ? QVariant(n) : v;
        }
        return v;
    case StoredValue::Exact:
        if (v.typeId() == QMetaType::QByteArray && !isExactBlob(v.toByteArray()))
            return v;
        // formatDecimal writes the number with the column's scale.
        return QVariant(formatDecimal(v, r.scale));
    case StoredValue::Float:
        if (r.scale == kRealScale && v.typeId() == QMetaType::Double)
            return QVariant(shownReal(v.toDouble()));
        if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::LongLong)
            return QVariant(v.toDouble());
        return v;
    case StoredValue::DateTime: {
        QDate date;
        QTime time;
        if (!parseDateTimeParts(v.toString(), date, time))
            return v;
        return QVariant(QDateTime(date, time, Qt::UTC));
    }
    case StoredValue::Binary:
        if (v.typeId() == QMetaType::QByteArray)
            return v;
        // A non-binary value in a binary column becomes the UTF-8 bytes of its text.
        return QVariant(v.toString().toUtf8());
    case StoredValue::Character:
        if (v.typeId() == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(v.toByteArray()));
        if (v.typeId() == QMetaType::QString)
            return v;
        return QVariant(v.toString());
    }
    return v;
}

QVariant readStoredVariant(const QVariant &v, const ColumnReader &r) { return convertStored(v, r); }

void readStoredAt(sqlite3_stmt *st, int col, StoredValue &v) {
    // One value handle and the value accessors on it: the column accessors each check the
    // statement and the connection's error state again. Every connection has no mutex (opened
    // NOMUTEX), so the unprotected value serves them.
    readStoredValue(sqlite3_column_value(st, col), v);
}

// Every field is reset first, so a NULL or a number never keeps the pointer or size of a value
// read earlier. Text and blob pointers point into SQLite's memory and stay valid only until the
// statement moves on. The text is fetched before its byte count is asked for.
void readStoredValue(sqlite3_value *value, StoredValue &v) {
    v.integer = 0;
    v.real = 0;
    v.data = nullptr;
    v.size = 0;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        v.storage = StoredValue::Null;
        break;
    case SQLITE_INTEGER:
        v.storage = StoredValue::Integer;
        v.integer = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        v.storage = StoredValue::Real;
        v.real = sqlite3_value_double(value);
        break;
    case SQLITE_TEXT:
        v.storage = StoredValue::Text;
        v.data = reinterpret_cast<const char *>(sqlite3_value_text(value));
        v.size = sqlite3_value_bytes(value);
        break;
    default:
        v.storage = StoredValue::Blob;
        v.data = static_cast<const char *>(sqlite3_value_blob(value));
        v.size = sqlite3_value_bytes(value);
        break;
    }
}

// Finds out whether the value handles of a row's columns lie at one fixed stride from column 0, so
// that a caller can reach column c at first + c * stride. The result is kept by the address of
// column 0's handle and reused while that address stays the same. When a column breaks the
// pattern, the empty layout is returned, and that result is kept too.
ResultRowLayout ResultRowLayoutCache::of(sqlite3_stmt *st, int n) {
    sqlite3_value *first = n > 0 ? sqlite3_column_value(st, 0) : nullptr;
    if (first == m_learntFirst)
        return m_layout;
    m_learntFirst = first;
    m_layout = ResultRowLayout{};
    if (n < 2) {
        m_layout.first = first;
        return m_layout;
    }
    char *const base = reinterpret_cast<char *>(first);
    // The stride is taken from the first two columns and checked against every later one.
    const std::ptrdiff_t stride = reinterpret_cast<char *>(sqlite3_column_value(st, 1)) - base;
    for (int c = 2; c < n; ++c)
        if (reinterpret_cast<char *>(sqlite3_column_value(st, c)) != base + c * stride)
            return m_layout;
    m_layout.first = first;
    m_layout.stride = stride;
    return m_layout;
}

StoredValue storedAt(sqlite3_stmt *st, int col) {
    StoredValue v;
    readStoredAt(st, col, v);
    return v;
}

// A stored value as the reader's form; the storage classes each type is normally kept in are
// read straight, the others through convertStored.
static QVariant readStored(const StoredValue &v, const ColumnReader &r) {
    switch (v.storage) {
    case StoredValue::Unknown:
    case StoredValue::Null:
        return QVariant();
    case StoredValue::Integer:
        switch (r.form) {
        case StoredValue::Bit:
            return QVariant(v.integer != 0);
        case StoredValue::AsStored:
        case StoredValue::Whole:
            return QVariant(qint64(v.integer));
        case StoredValue::Float:
            return QVariant(double(v.integer));
        default:
            return convertStored(QVariant(qint64(v.integer)), r);
        }
    case StoredValue::Real:
        if (r.form == StoredValue::Float && r.scale == kRealScale)
            return QVariant(shownReal(v.real));
        if (r.form == StoredValue::Float || r.form == StoredValue::AsStored)
            return QVariant(v.real);
        return convertStored(QVariant(v.real), r);
    case StoredValue::Text: {
        // The stored form is parsed without a regex; other text falls through to convertStored and
        // the general parser.
        if (r.form == StoredValue::DateTime) {
            QDate date;
            QTime time;
            if (parseStoredDateTime(v.data, v.size, date, time))
                return QVariant(QDateTime(date, time, Qt::UTC));
        }
        QVariant text(QString::fromUtf8(v.data, v.size));
        if (r.form == StoredValue::Character || r.form == StoredValue::AsStored)
            return text;
        return convertStored(std::move(text), r);
    }
    case StoredValue::Blob:
        return convertStored(QVariant(QByteArray(v.data, v.size)), r);
    }
    return QVariant();
}

// Only the storage class is taken out of the statement, and the reader does the shaping.
QVariant readColumnValue(sqlite3_stmt *st, int col, const ColumnReader &r) { return readStored(storedAt(st, col), r); }

// This overload uses the form and scale that the StoredValue itself carries instead of a column's
// reader.
QVariant readStoredValue(const StoredValue &v) {
    ColumnReader r;
    r.form = v.form;
    r.scale = v.scale;
    return readStored(v, r);
}

// Builds a reader on every call; callers reading many rows can build the reader once and use the
// overload above.
QVariant readColumnValue(sqlite3_stmt *st, int col, const TypeDesc &t) {
    return readColumnValue(st, col, columnReader(t));
}

// A null or invalid variant binds NULL and a bool binds 0 or 1. QDateTime binds its stored text,
// and QDate binds the same text at midnight. Any other type binds its toString text.
// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is destroyed at the end
// of each case.
void bindVariant(sqlite3_stmt *st, int idx, const QVariant &v) {
    if (v.isNull() || !v.isValid()) {
        sqlite3_bind_null(st, idx);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(st, idx, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        sqlite3_bind_int64(st, idx, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, idx, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime: {
        QByteArray b = storedDateTimeText(v.toDateTime()).toUtf8();
        sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDate: {
        QByteArray b = (v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000")).toUtf8();
        sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        QByteArray b = v.toString().toUtf8();
        sqlite3_bind_text(st, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// SQLite's storage classes map one to one onto variants: NULL is null, INTEGER is qint64, FLOAT is
// double, BLOB is QByteArray and TEXT is QString.
QVariant valueToVariant(sqlite3_value *v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    }
}

// Bool, Int and LongLong return integers, Double returns a real and bytes return a blob; any other
// type, QDateTime included, returns its toString text, copied because b goes out of scope.
void resultVariant(sqlite3_context *ctx, const QVariant &v) {
    if (v.isNull() || !v.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
        sqlite3_result_int64(ctx, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_result_double(ctx, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        QByteArray b = v.toByteArray();
        sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        QByteArray b = v.toString().toUtf8();
        sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// Six significant digits, with the exponent padded to three digits: 1e20 prints as "1e+20" and
// becomes "1e+020", and 1.5e-07 becomes "1.5e-007".
QString floatText(double d) {
    QString s = QString::number(d, 'g', 6);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0 && e + 2 <= s.size())
        s = s.left(e + 2) + s.mid(e + 2).rightJustified(3, u'0');
    return s;
}

// True when a text that is no datetime still has the shape of one (a day that does not exist).
static bool looksLikeDate(const QString &s) {
    static const QRegularExpression shape(QStringLiteral("^\\s*\\d{1,4}[-/.]\\d{1,2}[-/.]\\d{1,4}"));
    return shape.match(s).hasMatch();
}

// Accepts 1 to 80 bytes of digits and dots, with a minus sign allowed only first and at least one
// digit required: "-.5" passes, while "-" and "12a" do not.
bool isExactBlob(const QByteArray &b) {
    if (b.isEmpty() || b.size() > 80)
        return false;
    int digits = 0;
    for (qsizetype k = 0; k < b.size(); ++k) {
        const char c = b[k];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (!(c == '.' || (k == 0 && c == '-')))
            return false;
    }
    return digits > 0;
}

// Fixed notation with the fewest digits that read back as the same double: 0.1 gives "0.1" and
// 1e20 gives "100000000000000000000"; negative zero is written "0".
QString shortestDecimalText(double d) {
    QString s = QString::number(d, 'f', QLocale::FloatingPointShortest);
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

// Returns canonical decimal text, or an empty string when the value is no finite number. In text a
// leading "$" or "-$" is dropped ("-$5" gives "-5"), as is a plus sign, and scientific notation
// goes through a double ("1.5e3" gives "1500").
QString exactText(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        return std::isfinite(d) ? shortestDecimalText(d) : QString();
    }
    case QMetaType::QByteArray:
        return isExactBlob(v.toByteArray()) ? QString::fromLatin1(v.toByteArray()) : QString();
    default: {
        QString s = v.toString().trimmed();
        if (s.startsWith(u'$'))
            s.remove(0, 1);
        else if (s.startsWith(QStringLiteral("-$")))
            s.remove(1, 1);
        static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
        if (plain.match(s).hasMatch())
            return s.startsWith(u'+') ? s.mid(1) : s;
        static const QRegularExpression sci(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)[eE][+-]?\\d+$"));
        if (sci.match(s).hasMatch())
            return shortestDecimalText(s.toDouble());
        return QString();
    }
    }
}

double decimalValue(const QString &text) {
    // plain decimal text is read by std::from_chars: every number of a script passes here, and
    // QString::toDouble costs some 5,000 instructions a value; both round to the nearest double
    char plain[64];
    const qsizetype n = text.size();
    bool simple = n > 0 && n < qsizetype(sizeof plain);
    for (qsizetype k = 0; simple && k < n; ++k) {
        const char16_t c = text.at(k).unicode();
        simple = (c >= u'0' && c <= u'9') || c == u'.' || (c == u'-' && k == 0);
        plain[k] = char(c);
    }
    double value = 0;
    if (simple) {
        const auto [end, error] = std::from_chars(plain, plain + n, value);
        if (error == std::errc() && end == plain + n)
            return value;
    }
    return text.toDouble();
}

// Counts significant digits, leaving out leading zeros and trailing zeros: "31.0000" has 1
// significant digit after that (6 minus 4 trailing zeros... "3" and "1" make 2) and is stored as
// the double 31, while "1234567890.1234567" has 17 and is stored as its Latin-1 text in a blob. Up
// to 15 digits a double keeps every decimal digit.
QVariant exactStorage(const QString &canon) {
    int significant = 0;
    bool leading = true;
    int trailingZeros = 0;
    for (QChar c : canon) {
        if (!c.isDigit())
            continue;
        if (leading && c == u'0')
            continue;
        leading = false;
        ++significant;
        trailingZeros = c == u'0' ? trailingZeros + 1 : 0;
    }
    if (significant - trailingZeros <= 15)
        return QVariant(decimalValue(canon));
    return QVariant(canon.toLatin1());
}

// Zero and non-finite values return unchanged. Otherwise 17 significant digits are written out in
// full: 0.1 is "1.0000000000000001e-01", which becomes "0.10000000000000001" and, having 17
// digits, is stored as exact text. 1e20 gets four zeros appended to its 17 digits, and 2.5 becomes
// "2.5000000000000000".
QVariant floatAsExact(double d) {
    if (!std::isfinite(d) || d == 0)
        return d;
    // 17 significant digits, "d.dddddddddddddddde+XX", written out as plain decimal text
    const QString sci = QString::number(d, 'e', 16);
    const qsizetype e = sci.indexOf(u'e');
    const int exponent = sci.mid(e + 1).toInt();
    const bool negative = d < 0;
    QString digits = sci.left(e).remove(u'.').remove(u'-');
    if (exponent < 0)
        digits.prepend(QStringLiteral("0.") + QString(-exponent - 1, u'0'));
    else if (exponent >= 16)
        digits += QString(exponent - 16, u'0');
    else
        digits.insert(exponent + 1, u'.');
    if (negative)
        digits.prepend(u'-');
    const DecimalText fixed = exactFixed(digits, 17);
    return fixed.status == DecimalText::Ok ? exactStorage(fixed.text) : QVariant(d);
}

namespace {
// A binary value as an integer type: its last bytes (as many as the type holds) read most
// significant first, shorter values padded with zeros on the left, as the server converts them.
qint64 binaryToInteger(const QByteArray &b, const QString &type) {
    const int width = type == u"tinyint" ? 1 : type == u"smallint" ? 2 : type == u"int" ? 4 : 8;
    quint64 n = 0;
    for (qsizetype k = qMax<qsizetype>(0, b.size() - width); k < b.size(); ++k)
        n = (n << 8) | quint8(b[k]);
    if (width == 2)
        return qint16(n);
    if (width == 4)
        return qint32(n);
    return qint64(n);
}

// Whether decimal text with four decimals is in the range of the type when it is money
// (-922337203685477.5808 to 922337203685477.5807) or smallmoney (-214748.3648 to 214748.3647).
bool fitsMoney(const TypeDesc &t, QString text) {
    if (!t.name.contains(u"money"))
        return true;
    bool ok = false;
    const qint64 units = text.remove(u'.').toLongLong(&ok); // ten-thousandths
    return ok && (t.name == u"money" || (units >= INT32_MIN && units <= INT32_MAX));
}
} // namespace

namespace {
// Fails the conversion of v to t as the server fails to convert a value of type `from`: 245,
// or 241 for text that is no datetime.
bool conversionFailed(const TypeDesc &t, const QVariant &v, Error &err, bool v9, const QString &from) {
    err = from == u"varchar" && t.isDateTime() ? makeError(Msg::DateTimeSyntax, {})
                                               : makeError(Msg::ConversionFailed, {from, v.toString(), t.name}, v9);
    return false;
}

// bit: "true" and "false", and any number (not 0 is 1).
bool convertToBit(const TypeDesc &t, QVariant &v, Error &err, bool v9) {
    if (v.typeId() != QMetaType::QString) {
        v = qint64(v.toDouble() != 0);
        return true;
    }
    const QString s = v.toString().trimmed();
    if (s.compare(u"true", Qt::CaseInsensitive) == 0) {
        v = qint64(1);
    } else if (s.compare(u"false", Qt::CaseInsensitive) == 0) {
        v = qint64(0);
    } else {
        bool ok;
        const double d = s.toDouble(&ok);
        if (!ok)
            return conversionFailed(t, v, err, v9, QStringLiteral("varchar"));
        v = qint64(d != 0);
    }
    return true;
}

// The range of an integer type.
std::pair<qint64, qint64> integerRange(const TypeDesc &t) {
    if (t.name == u"tinyint")
        return {0, 255};
    if (t.name == u"smallint")
        return {-32768, 32767};
    if (t.name == u"int")
        return {-2147483648LL, 2147483647LL};
    return {LLONG_MIN, LLONG_MAX};
}

// tinyint, smallint, int, bigint: text as a whole number ("" is 0), numbers truncated toward
// zero, binary values by their last bytes; beyond the type's range 220 or 8115.
bool convertToInteger(const TypeDesc &t, QVariant &v, Error &err, bool v9) {
    qint64 n;
    if (v.typeId() == QMetaType::QString) {
        bool ok;
        const QString text = v.toString().trimmed();
        n = text.isEmpty() ? 0 : text.toLongLong(&ok); // an empty string is 0
        if (!text.isEmpty() && !ok)
            return conversionFailed(t, v, err, v9, QStringLiteral("varchar"));
    } else if (v.typeId() == QMetaType::Double) {
        n = qint64(std::trunc(v.toDouble()));
    } else if (v.typeId() == QMetaType::QByteArray && isExactBlob(v.toByteArray())) {
        // an exact numeric beyond a double's digits: its integer part, truncated as the server does
        const QByteArray whole = v.toByteArray().split('.').first();
        bool ok = true;
        n = whole == "-" ? 0 : whole.toLongLong(&ok);
        if (!ok) {
            err = makeError(Msg::ArithmeticOverflow, {t.name});
            return false;
        }
    } else if (v.typeId() == QMetaType::QByteArray) {
        v = binaryToInteger(v.toByteArray(), t.name);
        return true;
    } else {
        n = v.toLongLong();
    }
    const auto [lo, hi] = integerRange(t);
    // v still has its incoming type here, so only an integer value put into tinyint or smallint
    // gets error 220 with the value, such as 300 into tinyint. Every other out-of-range value gets
    // the general overflow message.
    if ((n < lo || n > hi) && (t.name == u"tinyint" || t.name == u"smallint") && v.typeId() == QMetaType::LongLong) {
        err.number = 220;
        err.message = QStringLiteral("Arithmetic overflow error for data type %1, value = %2.").arg(t.name).arg(n);
        return false;
    }
    if (n < lo || n > hi) {
        err = makeError(Msg::ArithmeticOverflow, {t.name});
        return false;
    }
    v = n;
    return true;
}

// decimal, numeric, money, smallmoney: the value rounded half away from zero to the type's
// scale, 8114 for text that is no number, 8115 beyond the precision or money's range.
bool convertToExactNumber(const TypeDesc &t, QVariant &v, Error &err, bool v9) {
    const bool isText = v.typeId() == QMetaType::QString;
    if (v.typeId() == QMetaType::QByteArray && !isExactBlob(v.toByteArray()))
        return conversionFailed(t, v, err, v9, QStringLiteral("varbinary"));
    const DecimalText fixed = exactFixed(exactText(v), t.scale);
    const QString typeName = t.name.contains(u"money") ? t.name : QStringLiteral("numeric");
    if (fixed.status == DecimalText::NotNumber) {
        err = makeError(Msg::ConversionError, {QStringLiteral("varchar"), typeName});
        return false;
    }
    if (fixed.status != DecimalText::Ok || fixed.integerDigits > t.prec - t.scale || !fitsMoney(t, fixed.text)) {
        err = makeError(Msg::ArithmeticOverflowFrom,
                        {isText ? QStringLiteral("varchar") : QStringLiteral("expression"), typeName});
        return false;
    }
    v = exactStorage(fixed.text);
    return true;
}

// float and real: text as a number (a leading $ allowed), exact values as doubles; real keeps
// single precision (0.1 is kept as 0.100000001490116) and overflows beyond it.
bool convertToFloat(const TypeDesc &t, QVariant &v, Error &err, bool v9) {
    if (v.typeId() == QMetaType::QString) {
        bool ok;
        QString s = v.toString().trimmed();
        if (s.startsWith(u'$'))
            s.remove(0, 1);
        const double d = s.toDouble(&ok);
        if (!ok) {
            err = makeError(Msg::ConversionError, {QStringLiteral("varchar"), QStringLiteral("float")});
            return false;
        }
        v = d;
    } else if (v.typeId() == QMetaType::QByteArray) {
        if (!isExactBlob(v.toByteArray()))
            return conversionFailed(t, v, err, v9, QStringLiteral("varbinary"));
        v = QString::fromLatin1(v.toByteArray()).toDouble();
    } else {
        v = v.toDouble();
    }
    if (t.name != u"real")
        return true;
    const double d = v.toDouble();
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max())) {
        err = makeError(Msg::ArithmeticOverflow, {QStringLiteral("real")});
        return false;
    }
    v = double(float(d));
    return true;
}

// The datetime a text or a datetime value stands for ("" is day zero); 241 or 242 (out of
// range) for text that is none.
std::optional<QDateTime> dateTimeOfText(const QVariant &v, Error &err) {
    QDate date;
    QTime time;
    const QString text = v.typeId() == QMetaType::QString
                             ? v.toString()
                             : storedDateTimeText(v.toDateTime());
    if (text.trimmed().isEmpty()) {
        date = QDate(1900, 1, 1); // an empty string is day zero
        time = QTime(0, 0);
    } else if (!parseDateTimeParts(text, date, time)) {
        // Text shaped like a date but invalid, such as "2026-02-30", gets 242; any other
        // unreadable text, such as "hello", gets 241.
        if (!looksLikeDate(text)) {
            err = makeError(Msg::DateTimeSyntax, {});
            return std::nullopt;
        }
        err.number = 242;
        err.message = QStringLiteral("The conversion of a char data type to a datetime data type resulted in an "
                                     "out-of-range datetime value.");
        return std::nullopt;
    }
    return QDateTime(date, time, QTimeZone::utc());
}

// datetime and smalldatetime: text as a date and time, numbers as days from 1 January 1900;
// smalldatetime rounds to the minute. Out of the type's range 8115 (296 for text into
// smalldatetime). The stored form is the text yyyy-mm-dd hh:mi:ss.mmm.
bool convertToDateTime(const TypeDesc &t, QVariant &v, Error &err, bool v9) {
    const bool isText = v.typeId() == QMetaType::QString;
    QDateTime dt;
    if (isText || v.typeId() == QMetaType::QDateTime) {
        const std::optional<QDateTime> d = dateTimeOfText(v, err);
        if (!d)
            return false;
        dt = *d;
    } else if (v.typeId() == QMetaType::QByteArray) {
        return conversionFailed(t, v, err, v9, QStringLiteral("varbinary"));
    } else {
        dt = dateTimeFromDays(v.toDouble()); // a number counts days from 1 January 1900
    }
    const bool small = t.name == u"smalldatetime";
    if (small) {
        // to the minute: 29.998 s rounds down, 29.999 s up
        const QTime tm = dt.time();
        dt = dt.addMSecs(-(tm.second() * 1000 + tm.msec()));
        if (tm.second() * 1000 + tm.msec() >= 29999)
            dt = dt.addSecs(60);
    }
    if (!inDateTimeRange(dt, small)) {
        const QByteArray u = isText ? v.toString().toUtf8() : QByteArray();
        // 296 is kept for text into smalldatetime that is not in the 23-character stored form;
        // stored-form text and non-text values get the general overflow error.
        if (isText && small && !isStoredDateTimeText(u.constData(), int(u.size()))) {
            err.number = 296;
            err.message = QStringLiteral("The conversion of char data type to smalldatetime data type resulted in "
                                         "an out-of-range smalldatetime value.");
            return false;
        }
        err = makeError(Msg::ArithmeticOverflow, {t.name});
        return false;
    }
    v = storedDateTimeText(dt);
    return true;
}

// The text of a value that goes into a string or uniqueidentifier: bytes as Latin-1, floats as
// T-SQL writes them, datetimes in style 0 ("Dec 15 2026  3:10PM", as with no style).
QString textOfValue(const QVariant &v) {
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray());
    if (v.typeId() == QMetaType::QDateTime)
        return dateTimeText(v.toDateTime(), 0);
    if (v.typeId() == QMetaType::Double)
        return floatText(v.toDouble());
    return v.toString();
}

// uniqueidentifier: the 36 characters of a GUID (braces allowed) in upper case; 8169 for any
// other text.
bool convertToUniqueidentifier(QVariant &v, Error &err) {
    static const QRegularExpression g(
        QStringLiteral("^\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?$"));
    const QString s = textOfValue(v).trimmed();
    if (!g.match(s).hasMatch()) {
        err.number = 8169;
        err.message = QStringLiteral("Conversion failed when converting from a character string to uniqueidentifier.");
        return false;
    }
    v = QString(s).remove(u'{').remove(u'}').toUpper();
    return true;
}

// char, varchar, nchar, nvarchar, text, ntext: the value's text (code page 1252 for the
// non-Unicode types); longer than the type holds 8152 unless only blanks are cut; char and
// nchar padded with blanks.
bool convertToString(const TypeDesc &t, QVariant &v, Error &err) {
    QString s = textOfValue(v);
    if (!t.isUnicode())
        s = inCodePage(s);
    const int maxChars =
        t.isMax || t.name == u"text" || t.name == u"ntext" ? -1 : (t.isUnicode() ? t.length / 2 : t.length);
    if (maxChars >= 0) {
        QString trimmed = s;
        while (trimmed.size() > maxChars && trimmed.endsWith(u' '))
            trimmed.chop(1);
        if (trimmed.size() > maxChars && !t_settings.truncationFails)
            trimmed.truncate(maxChars); // SET ANSI_WARNINGS OFF: cut without an error
        if (trimmed.size() > maxChars) {
            err = makeError(Msg::Truncation, {});
            return false;
        }
        s = trimmed;
        if (t.isFixedChar() && s.size() < maxChars)
            s += QString(maxChars - s.size(), u' ');
    }
    v = s;
    return true;
}

// binary, varbinary, image, timestamp: bytes, text as its Latin-1 bytes, numbers as four bytes
// most significant first; longer than the type holds 8152; binary padded with zeros.
bool convertToBinary(const TypeDesc &t, QVariant &v, Error &err) {
    QByteArray b;
    if (v.typeId() == QMetaType::QByteArray) {
        b = v.toByteArray();
    } else if (v.typeId() == QMetaType::QString) {
        b = v.toString().toLatin1();
    } else {
        const qint64 n = v.toLongLong();
        for (int k = 3; k >= 0; --k)
            b.append(char((n >> (8 * k)) & 0xff));
    }
    if (!t.isMax && t.name != u"image" && t.name != u"timestamp") {
        if (b.size() > t.length && !t_settings.truncationFails)
            b.truncate(t.length);
        if (b.size() > t.length) {
            err = makeError(Msg::Truncation, {});
            return false;
        }
        if (t.name == u"binary" && b.size() < t.length)
            b.append(QByteArray(t.length - b.size(), '\0'));
    }
    v = b;
    return true;
}
} // namespace

// Null and invalid values pass untouched. The order of tests matters, because bit also counts as
// an integer. Types matched by no test, such as sql_variant and xml, keep the value as it is.
bool convertForColumn(const TypeDesc &t, QVariant &v, Error &err, const QString &columnName, bool v9) {
    Q_UNUSED(columnName);
    if (v.isNull() || !v.isValid())
        return true;
    if (t.name == u"bit")
        return convertToBit(t, v, err, v9);
    if (t.isInteger())
        return convertToInteger(t, v, err, v9);
    if (t.isExactNumeric())
        return convertToExactNumber(t, v, err, v9);
    if (t.isFloat())
        return convertToFloat(t, v, err, v9);
    if (t.isDateTime())
        return convertToDateTime(t, v, err, v9);
    if (t.name == u"uniqueidentifier")
        return convertToUniqueidentifier(v, err);
    if (t.isChar())
        return convertToString(t, v, err);
    if (t.isBinary())
        return convertToBinary(t, v, err);
    return true; // other types keep the value as it is
}

namespace {
// How many characters a character type holds; -1 for (max), text and ntext.
int charLimit(const TypeDesc &t) {
    // A negative length is also read as unlimited, as columnType produces for max.
    if (t.isMax || t.length < 0 || t.name == u"text" || t.name == u"ntext")
        return -1;
    return t.isUnicode() ? t.length / 2 : t.length;
}

// Bool counts as an integer value, since bit values are held as bools.
bool isIntegerValue(const QVariant &v) {
    const int id = v.typeId();
    return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Bool;
}

// A number as CAST writes it into a character type (money with two decimals).
QString numberText(const QVariant &v, const TypeDesc &source) {
    if (source.isExactNumeric())
        return formatDecimal(v, source.name.contains(u"money") ? 2 : source.scale);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isIntegerValue(v))
        return QString::number(v.toLongLong());
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray());
    if (source.isFloat() || v.typeId() == QMetaType::Double)
        return floatText(v.toDouble());
    return v.toString();
}
} // namespace

QString inCodePage(QString text) {
    // the characters of Windows 1252 at 0x80-0x9F (its five unused codes map to themselves)
    static const QString extra = QString::fromUtf16(u"\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030"
                                                    u"\u0160\u2039\u0152\u017D\u2018\u2019\u201C\u201D\u2022"
                                                    u"\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178"
                                                    u"\u0081\u008D\u008F\u0090\u009D");
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && !(u >= 0xA0 && u <= 0xFF) && !extra.contains(c))
            c = u'?';
    }
    return text;
}

// The result begins with a blank so that it can be appended to a column definition; types without
// a collation get an empty string.
QString columnCollation(const TypeDesc &t) {
    // datetimes too: the collation compares a datetime with a literal or parameter as datetimes
    if (t.name == u"uniqueidentifier")
        return QStringLiteral(" COLLATE UNIQUEIDENTIFIER");
    return t.isChar() || t.isDateTime() ? QStringLiteral(" COLLATE NOCASE") : QString();
}

// length keeps the byte count as given, and a negative maxLength is read as max. The name is
// copied without being lowered.
TypeDesc columnType(const ColumnInfo &c) {
    TypeDesc t;
    t.name = c.typeName;
    t.length = c.maxLength;
    t.isMax = c.maxLength < 0;
    t.prec = c.precision;
    t.scale = c.scale;
    return t;
}

// When the source type is named, the type alone decides, so a decimal read back as text still
// counts as a number; without a name the kind of variant decides.
bool isNumberValue(const QVariant &v, const TypeDesc &source) {
    if (!source.name.isEmpty())
        return source.isExactNumeric() || source.isInteger() || source.isFloat();
    return isIntegerValue(v) || v.typeId() == QMetaType::Double ||
           (v.typeId() == QMetaType::QByteArray && isExactBlob(v.toByteArray()));
}

// Text within the limit, or any text for unlimited types, is left unchanged. An integer that is
// too long for a non-Unicode type becomes "*", so 123 into varchar(2) gives "*". Floats fail with
// 232 and the value shown to six decimals. Other failures name numeric for decimal, numeric or an
// untyped non-integer value, and expression otherwise.
bool fitNumberText(QString &text, const TypeDesc &t, const TypeDesc &source, const QVariant &v, Error &err) {
    const int n = charLimit(t);
    if (n < 0 || text.size() <= n)
        return true;
    const bool integer = source.name.isEmpty() ? isIntegerValue(v) : source.isInteger();
    if (integer && !t.isUnicode()) {
        text = QStringLiteral("*");
        return true;
    }
    err.severity = 16;
    err.state = 1;
    if (source.isFloat()) {
        err.number = 232;
        err.message = QStringLiteral("Arithmetic overflow error for type %1, value = %2.")
                          .arg(t.name, QString::number(v.toDouble(), 'f', 6));
        return false;
    }
    const bool numeric = source.name == u"decimal" || source.name == u"numeric" || (source.name.isEmpty() && !integer);
    err = makeError(Msg::ArithmeticOverflowFrom,
                    {numeric ? QStringLiteral("numeric") : QStringLiteral("expression"), t.name});
    return false;
}

// Prepares a value for assignment and then applies convertForColumn's rules. A real source is
// narrowed again to single precision, except into character types. Datetime text going into a
// character type is parsed so that it is written in style 0. Character targets turn numbers into
// text through numberText and fitNumberText, and cut other strings and bytes to the limit without
// error: "abcdef" into varchar(3) gives "abc". Sized binary targets are cut the same way. A number
// read as text returns to its stored form so that it converts as a number.
bool convertForAssignment(const TypeDesc &t, QVariant &v, const TypeDesc &source, Error &err, bool v9) {
    if (v.isNull() || !v.isValid())
        return true;
    const bool number = isNumberValue(v, source);
    if (source.name == u"real" && v.typeId() == QMetaType::Double && !t.isChar())
        v = double(float(v.toDouble())); // read as shown (0.1): its single value again
    if (t.isChar() && source.isDateTime() && v.typeId() == QMetaType::QString) {
        // a datetime read as its stored text ("2026-12-15 15:10:00.000"): the text of no style
        QDate date;
        QTime time;
        if (parseDateTimeParts(v.toString(), date, time))
            v = QDateTime(date, time, QTimeZone::utc());
    }
    if (t.isChar()) {
        const int n = charLimit(t);
        if (v.typeId() == QMetaType::QDateTime)
            v = dateTimeText(v.toDateTime(), 0);
        if (number) {
            QString text = numberText(v, source);
            if (!fitNumberText(text, t, source, v, err))
                return false;
            v = text;
        } else if (n >= 0 && (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)) {
            QString text = v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray()) : v.toString();
            text.truncate(n);
            v = text;
        }
    } else if (t.isBinary() && !t.isMax && t.name != u"image" && t.name != u"timestamp") {
        if (v.typeId() == QMetaType::QByteArray && v.toByteArray().size() > t.length)
            v = v.toByteArray().left(t.length);
        else if (v.typeId() == QMetaType::QString && v.toString().size() > t.length)
            v = v.toString().toLatin1().left(t.length);
    } else if (number && v.typeId() == QMetaType::QString) {
        // an exact numeric read as its text: back to its stored form, so that it converts as a number
        const QString text = exactText(v);
        if (!text.isEmpty())
            v = exactStorage(text);
    }
    return convertForColumn(t, v, err, QString(), v9);
}

} // namespace qbl::engine
