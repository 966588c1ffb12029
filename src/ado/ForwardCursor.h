#pragma once
// A forward-only, read-only cursor: the rows of one query read one at a time as the caller moves
// on, so that a table of any size can be walked in flat memory (the static Recordset holds every
// row). The embedded provider steps the statement; ODBC fetches in blocks.
//
//   ado::ForwardCursor cur;
//   cur.Open(sql, connection);           // throws ado::Error
//   while (cur.MoveNext()) use(cur.Row());
//
// The connection serves no other command while the cursor is open; the cursor keeps it open
// until the cursor is closed or destroyed. Values have the forms of Recordset.h.

#include "ado/Connection.h"
#include "ado/Recordset.h"

#include <QVariant>
#include <QVector>

#include <memory>

namespace ado {

class RowSource;

// A value of a forward cursor's current row as the embedded server keeps it, before it is read
// in the forms of Recordset.h: the storage class and its bytes (see StoredValue in engine/Engine.h for how
// each column type reads them). Text and Blob point into the cursor and stay valid until it moves
// or the same value is read. Providers without stored forms give Unknown.
struct StoredValue {
    enum Class { Unknown, Null, Integer, Real, Text, Blob };
    Class storage = Unknown;
    qint64 integer = 0;         // Integer
    double real = 0;            // Real
    const char *data = nullptr; // Text (UTF-8) and Blob
    int size = 0;               // bytes at data
};

// The text form of one value (ValueText's), as ForwardCursor::TextAt hands it: UTF-8 bytes when
// the value could be turned into text straight from the form the provider keeps it in, else a
// string.
struct ValueTextView {
    bool null = false;     // a null value (no text)
    bool isString = false; // the text is `string`, not `utf8`
    QByteArrayView utf8;   // valid until the cursor moves or TextAt is called again
    QString string;
};

class ForwardCursor {
public:
    ForwardCursor();
    ~ForwardCursor();
    ForwardCursor(ForwardCursor &&) noexcept;
    ForwardCursor &operator=(ForwardCursor &&) noexcept;

    // Runs the text command on the open connection and stands before its first row. A command
    // without a result with columns leaves the cursor closed. Throws ado::Error (3705 when the
    // cursor is already open).
    void Open(const QString &sql, const Connection &connection);
    void Close();
    bool IsOpen() const;

    // The columns of the result (empty while closed).
    const QVector<ColumnInfo> &Columns() const;
    int FieldCount() const { return int(Columns().size()); }

    // Moves to the next row; false at the end (and from then on). Throws ado::Error when reading
    // fails, and 3704 while closed.
    bool MoveNext();
    // The current row, one value per column; empty before the first row and after the end.
    // The values are read when first asked for.
    const QVector<QVariant> &Row() const;
    // Value col of the current row (Null before the first row, after the end and beyond the
    // columns); reads that one value only.
    QVariant Value(int col) const;
    // The text form of value col of the current row, as ValueText(Value(col)) gives it, but
    // without a QVariant or a string for the values the provider hands over as stored (numbers
    // and text of the embedded server). Null before the first row, after the end and beyond
    // the columns.
    ValueTextView TextAt(int col) const;
    // True when value col of the current row and value otherCol of the other cursor's current
    // row are known to be the same value without reading them (both rows stored alike by the
    // embedded server); false says nothing about the values.
    bool SameStoredValue(int col, const ForwardCursor &other, int otherCol) const;
    // Value col of the current row as the embedded server stores it, without reading it (Unknown
    // before the first row, after the end, beyond the columns and for other providers).
    StoredValue Stored(int col) const;
    // 1-based number of the current row; 0 before the first.
    qint64 Position() const { return m_position; }
    bool Eof() const { return m_eof; }

private:
    std::shared_ptr<ConnectionImpl> m_connection; // declared first: outlives the source
    std::unique_ptr<RowSource> m_source;
    mutable QVector<QVariant> m_row; // the current row once read
    mutable bool m_rowRead = false;
    mutable char m_digits[32] = {}; // the text TextAt made of a number
    bool m_onRow = false;           // standing on a row (MoveNext returned true)
    qint64 m_position = 0;
    bool m_eof = false;
};

} // namespace ado
