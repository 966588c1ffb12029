#pragma once
// A static, fully materialised recordset in the manner of ADO. Every row is read when the
// recordset opens; values are QVariant:
//   Null                    an invalid QVariant (use ado::IsNull)
//   integer types           qint64; bit: bool
//   float, real             double
//   character types         QString
//   binary types            QByteArray
//   datetime types          QDateTime
//   decimal, numeric, money QString in plain decimal notation with the column's scale ("12.50")
//
// A Recordset variable is a reference, as in VB: copies refer to the same recordset, and a
// default-constructed one is Nothing. Clone() makes a second recordset over the same rows with a
// position and filter of its own. Delete() marks the current row deleted (it is never sent
// anywhere): navigation, RecordCount, Find and Filter skip it from then on, in every clone.
// Failures throw ado::Error with ADO's numbers: 3704 on a closed recordset, 3021 without a
// current record, 3265 for an unknown field, 0x80040E23 when reading a deleted row.

#include "ado/AdoTypes.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace ado {

class Connection;
class Command;
struct RecordsetImpl;
struct RowStore;

// Null test for values of this layer (an invalid QVariant, or a null value of any type).
bool IsNull(const QVariant &value);

// A value as one locale-free, lossless text: numbers in C notation ("12.5", "-3"), booleans
// "True"/"False", dates "yyyy-MM-dd hh:mm:ss" (with ".zzz" when there are milliseconds),
// binary data as "0x" and upper-case hex digits, texts as they are; Null gives "".
// Find and Filter compare against this form.
QString ValueText(const QVariant &value);

// The description of one column.
struct ColumnInfo {
    QString name;
    DataTypeEnum type = adVarWChar;
    long definedSize = 0; // characters for text types, bytes for binary ones, value size otherwise
    int precision = 0;
    int numericScale = 0;
    bool nullable = true;
    QString sqlTypeName; // the server's type name ("nvarchar", "int", ...), "" when unknown
};

// The ADO type of a SQL Server type name ("int" -> adInteger, "nvarchar" -> adVarWChar, ...).
DataTypeEnum TypeFromSqlName(const QString &sqlTypeName);

// One field of the current row. A Field stays tied to its recordset and reads the row that is
// current when Value() is called.
class Field {
public:
    Field() = default;
    QString Name() const;
    QVariant Value() const; // throws 3021 / 0x80040E23 without a current live row
    bool IsNull() const { return ado::IsNull(Value()); }
    DataTypeEnum Type() const;
    long DefinedSize() const;
    long ActualSize() const; // size of the current value (characters or bytes)
    int Precision() const;
    int NumericScale() const;
    int Index() const { return m_index; }

private:
    friend class Recordset;
    friend class FieldList;
    Field(std::shared_ptr<RecordsetImpl> rs, int index) : m_rs(std::move(rs)), m_index(index) {}
    std::shared_ptr<RecordsetImpl> m_rs;
    int m_index = -1;
};

// The fields of a recordset, by position (from 0) or by name (without regard to case).
class FieldList {
public:
    int Count() const;
    Field Item(int index) const;
    Field Item(const QString &name) const;
    Field operator()(int index) const { return Item(index); }
    Field operator()(const QString &name) const { return Item(name); }

private:
    friend class Recordset;
    explicit FieldList(std::shared_ptr<RecordsetImpl> rs) : m_rs(std::move(rs)) {}
    std::shared_ptr<RecordsetImpl> m_rs;
};

using Bookmark = qint64;

class Recordset {
public:
    Recordset() = default; // Nothing

    // A new, closed recordset (VB: Set rs = New ADODB.Recordset).
    static Recordset New();
    // An open recordset over the given columns and rows (each row one value per column).
    static Recordset FromData(const QVector<ColumnInfo> &columns, QVector<QVector<QVariant>> rows);

    bool IsNothing() const { return !d; }
    void Release() { d.reset(); } // VB: Set rs = Nothing
    bool SameAs(const Recordset &other) const { return d == other.d; }

    // Opens the first result of the command that has columns; a command that gives none leaves
    // the recordset closed. Options -1 means unspecified.
    void Open(Command &source, int cursorType = adOpenStatic, int lockType = adLockBatchOptimistic,
              int options = adOptionUnspecified);
    void Open(const QString &sql, const Connection &connection, int cursorType = adOpenStatic,
              int lockType = adLockBatchOptimistic, int options = adCmdText);
    void Close();
    int State() const; // adStateOpen or adStateClosed (Nothing reads as closed)

    int CursorLocation() const;
    void SetCursorLocation(int location);
    int CacheSize() const;
    void SetCacheSize(int size);
    int MarshalOptions() const;
    void SetMarshalOptions(int options);
    // The connection the recordset still holds (server-side cursor location), or Nothing.
    Connection ActiveConnection() const;
    void SetActiveConnection(const Connection &connection); // a Nothing connection detaches

    bool Bof() const;
    bool Eof() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    long RecordCount() const;

    FieldList GetFields() const;
    Field Fields(int index) const { return GetFields().Item(index); }
    Field Fields(const QString &name) const { return GetFields().Item(name); }
    int FieldCount() const { return GetFields().Count(); }
    // Value of a field of the current row, shorthand for Fields(x).Value().
    QVariant Value(int index) const { return Fields(index).Value(); }
    QVariant Value(const QString &name) const { return Fields(name).Value(); }

    // Searches for the first row meeting a one-column criterion ("name = 'x'", "id > 5",
    // "d = #2006-01-31#", "name LIKE 'ab*'"), starting at the current row (after skipping
    // skipRecords rows). Text compares without regard to case, numbers by value. Without a match
    // the recordset stands at EOF (forward) or BOF (backward).
    void Find(const QString &criteria, long skipRecords = 0, int searchDirection = adSearchForward);

    // Criteria joined with AND / OR ("a = 'x' AND b = 'y'"); "" clears the filter. Moves to the
    // first row that passes; when none does, BOF and EOF are both True.
    QString Filter() const;
    void SetFilter(const QString &criteria);

    // A second recordset over the same rows, positioned on the first row, without a filter.
    Recordset Clone() const;

    Bookmark GetBookmark() const;
    void SetBookmark(Bookmark bookmark);

    // Marks the current row deleted; the position stays on it until the next move.
    void Delete(int affectRecords = adAffectCurrent);

    // The next result with columns of the command this recordset came from, as a new open
    // recordset; Nothing when there is none (also for a recordset that came from no command).
    // This recordset stays as it is, but gives up the later results: a second call on it gives
    // Nothing. With deferred batch errors each error of the command is raised (once) by the call
    // that reaches its place among the results; what follows it stays with this recordset, so
    // calling again goes on past the error.
    Recordset NextRecordset();

    // Internal: used by the providers and the Command.
    static Recordset FromStore(std::shared_ptr<RowStore> store);
    void AttachStore(std::shared_ptr<RowStore> store);
    const std::shared_ptr<RecordsetImpl> &impl() const { return d; }

private:
    RecordsetImpl &checkOpen() const;
    std::shared_ptr<RecordsetImpl> d;
};

} // namespace ado
