#pragma once
// SQL Server data types as the catalog describes them (systypes codes, syscolumns lengths,
// precision and scale) and the conversions between T-SQL values and SQLite storage.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <optional>

#include "engine/Engine.h"

struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace qbl::engine {

struct TypeDesc {
    QString name;   // base type name, lower case: int, nvarchar, decimal, ...
    int xtype = 0;  // systypes.xtype of the base type
    int length = 0; // syscolumns.length (bytes); -1 for (max)
    int prec = 0;
    int scale = 0;
    bool isMax = false;

    bool isChar() const;    // char, varchar, nchar, nvarchar, text, ntext, sysname
    bool isUnicode() const; // nchar, nvarchar, ntext
    bool isFixedChar() const;
    bool isBinary() const;       // binary, varbinary, image, timestamp
    bool isExactNumeric() const; // decimal, numeric, money, smallmoney
    bool isInteger() const;      // bigint, int, smallint, tinyint, bit
    bool isDateTime() const;
    bool isFloat() const;
    // Declared type for the SQLite column ("nvarchar(50)", "decimal(18,2)", "int").
    QString sqliteDecl() const;
    // As T-SQL writes it: "nvarchar(50)", "decimal(18,2)", "varchar(max)", "int".
    QString sqlText() const;
};

// The text as char and varchar hold it: characters outside their code page (Latin1, Windows
// 1252) become '?'.
QString inCodePage(QString text);

// The collation clause of a SQLite column of the type (" COLLATE NOCASE" for characters and
// datetimes, " COLLATE UNIQUEIDENTIFIER" for uniqueidentifier), "" for the others.
QString columnCollation(const TypeDesc &t);

// The built-in type `name` with optional (n) / (p,s) / (max) arguments. nullopt when unknown.
// argc: how many arguments were given (0, 1, 2); a1/a2 the values; max: "(max)".
std::optional<TypeDesc> builtinType(const QString &name, int argc, int a1, int a2, bool max, bool v9, QString *error);

// Parses a declared SQLite type text ("decimal(18,2)") back into a description. Unknown: empty name.
TypeDesc typeFromDecl(const char *decl);

struct BuiltinTypeRow {
    const char *name;
    int xtype;
    int xusertype;
    int length;
    int prec;
    int scale;
    bool variable;
    bool v9only;
};
// All rows of systypes for the built-in types.
const QVector<BuiltinTypeRow> &builtinTypeRows();

// Normalises a value for storage in a column of the given type (T-SQL implicit conversion).
// Returns false with a SQL Server message when the value does not convert.
// v9: the error texts of SQL Server 2005 (2000's otherwise).
bool convertForColumn(const TypeDesc &t, QVariant &v, Error &err, const QString &columnName, bool v9 = true);

// A value assigned to a variable, a parameter or a function's result, converted from source (its
// type as the expression gives it; empty: judged from the value) as CAST converts: a string too
// long for the type is cut without an error (a column refuses it with 8152), a number too long
// for a character type gives '*' (integers into char and varchar) or an arithmetic overflow, and
// an exact numeric handed as its text takes the target's type (2.7 into int is 2).
bool convertForAssignment(const TypeDesc &t, QVariant &v, const TypeDesc &source, Error &err, bool v9);
// The type a result column describes (name, length, precision and scale).
TypeDesc columnType(const ColumnInfo &c);
// Whether the value is a number: by its type where the expression tells it, else by its form.
bool isNumberValue(const QVariant &v, const TypeDesc &source);
// A number's text for a character type of limited length: true when it fits, or when it is an
// integer's text too long for char or varchar (then text is "*"); false with error 8115 or 232
// (a float) when the type cannot show it. source empty: judged from the value.
bool fitNumberText(QString &text, const TypeDesc &t, const TypeDesc &source, const QVariant &v, Error &err);

// ColumnReader::scale of a real column (its values read through shownReal).
constexpr int kRealScale = 24;

// How the values of one result column are read, decided once per statement from its declared type.
struct ColumnReader {
    StoredValue::Form form = StoredValue::AsStored;
    int scale = 0; // Exact: decimals of the column
};
ColumnReader columnReader(const TypeDesc &t);

// A value in its storage form (as convertForColumn leaves it) read as the reader's type.
QVariant readStoredVariant(const QVariant &v, const ColumnReader &r);
// The value at col of the statement's current row as stored (form and scale left as stored).
StoredValue storedAt(sqlite3_stmt *st, int col);
// The same written into v, whose form and scale it leaves as they are (a cursor reads every value
// of every row so: a value returned would be copied once more).
void readStoredAt(sqlite3_stmt *st, int col, StoredValue &v);
// The same for one value of a result row (form and scale left as they are).
void readStoredValue(sqlite3_value *value, StoredValue &v);

// Where the values of a statement's current row lie. SQLite keeps the values of a result row side
// by side; once a row's values are seen a fixed distance apart, later columns are reached from the
// first one, without the per-column call (it enters the connection and checks its error state
// again each time, about a tenth of a table scan). `first` is null when the values are not so
// laid out; then each column is asked for.
struct ResultRowLayout {
    sqlite3_value *first = nullptr;
    std::ptrdiff_t stride = 0;
    sqlite3_value *at(int col) const {
        return reinterpret_cast<sqlite3_value *>(reinterpret_cast<char *>(first) + col * stride);
    }
};
// The layout of a statement's rows, kept from row to row: the first column is asked for at every
// row, and the layout is learnt again (every column asked for once) whenever it moves, as it does
// between the arms of a UNION ALL.
class ResultRowLayoutCache {
public:
    // The layout of the current row of st, which has n columns.
    ResultRowLayout of(sqlite3_stmt *st, int n);

private:
    sqlite3_value *m_learntFirst = nullptr;
    ResultRowLayout m_layout;
};
// Reads a result value as the declared type (see Engine.h for the QVariant forms).
QVariant readColumnValue(sqlite3_stmt *st, int col, const ColumnReader &r);
QVariant readColumnValue(sqlite3_stmt *st, int col, const TypeDesc &t);
// Binds a QVariant to a statement parameter (1-based).
void bindVariant(sqlite3_stmt *st, int idx, const QVariant &v);
QVariant valueToVariant(sqlite3_value *v);
void resultVariant(sqlite3_context *ctx, const QVariant &v);

// T-SQL datetime text "yyyy-MM-dd HH:mm:ss.zzz" from a literal in the forms SQL Server takes.
// Numeric dates with separators ("1/2/2003", "2003-02-01") read in the session's date order.
std::optional<QString> parseDateTimeText(const QString &s);
// The settings of the session running on this thread that conversions follow (the session sets
// them whenever it starts to run or changes them).
struct ConversionSettings {
    // SET DATEFORMAT: the order of month, day and year in numeric dates as three letters ("mdy",
    // the default, "dmy", "ymd", "ydm", "myd", "dym").
    QString dateOrder = QStringLiteral("mdy");
    // SET ANSI_WARNINGS: a string or binary value too long for its column fails with 8152
    // (OFF: it is cut to the column's length).
    bool truncationFails = true;
};
const ConversionSettings &conversionSettings();
void setConversionSettings(const ConversionSettings &settings);
// Whether this thread's settings already are `settings` (a cursor sets them at every row).
bool sameConversionSettings(const ConversionSettings &settings);
// The datetime as it is stored ("yyyy-MM-dd HH:mm:ss.zzz").
QString storedDateTimeText(const QDateTime &d);
// A datetime moved to datetime's 1/300 s ticks (.001 -> .000, .002 -> .003, .999 -> next second).
QDateTime roundedToTicks(const QDateTime &d);
// A number as a datetime: days (and their fraction) from 1 January 1900, in ticks.
QDateTime dateTimeFromDays(double days);
// A datetime as a number: its days from 1 January 1900 with the time of day as their fraction.
double daysFromDateTime(const QDateTime &d);
// A datetime as CONVERT writes it in a style; style 0 ("Dec 15 2026  3:10PM") is also the text of
// every conversion to a string that names no style (CAST, assignment, a string column).
QString dateTimeText(const QDateTime &d, int style);
// The SQL that turns the value valueSql into what a column of type `column` stores (UPDATE ...
// SET): qbl_conv, told the value's type where the conversion depends on it (a datetime into a
// string takes the text of no style).
QString columnValueSql(const QString &valueSql, const TypeDesc &column, const TypeDesc &source);
// Whether the datetime lies in the range of datetime (1753-9999) or, with small, smalldatetime
// (1900-01-01 to 2079-06-06 23:59).
bool inDateTimeRange(const QDateTime &d, bool small);
// Decimal text with the given scale ("12.50") from a number, rounded half away from zero.
// Doubles count as their shortest exact text (0.1 is 0.1), blobs as the exact text they hold.
QString formatDecimal(const QVariant &v, int scale);

// Exact numbers are kept as a double while it holds every digit (15 significant digits) and as
// their exact text in a blob beyond that. True for such a blob.
bool isExactBlob(const QByteArray &b);
// The value as plain decimal text ("12.5", "-3"), exactly; "" when it is not a number.
QString exactText(const QVariant &v);
// The storage form of canonical decimal text: a double, or the text in a blob (see above).
QVariant exactStorage(const QString &canon);
// Decimal text as the nearest double, as QString::toDouble reads it (0 when it is no number).
double decimalValue(const QString &text);
// A float as CAST and CONVERT turn it into decimal or money: its first 17 significant digits,
// rounded half away from zero to at most 17 decimals (below 5E-18 it is 0), in storage form.
// Floats with more than 38 integral digits stay as they are (their conversion overflows).
QVariant floatAsExact(double d);
// The shortest plain decimal text that reads back as the same double.
QString shortestDecimalText(double d);
// A float as T-SQL turns it into text: six significant digits, "1e+006" beyond.
QString floatText(double d);

} // namespace qbl::engine
