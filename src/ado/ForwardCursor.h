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
//
// Read-ahead (SetReadAhead(true) before Open): a thread of the cursor's own reads the next rows
// while the caller works on the current one, so that two cursors on two connections read their
// servers at the same time. Rows are handed over in blocks (a few hundred rows, about 1 MB of
// text) through a queue of two, so memory stays flat. Every member keeps its contract, on a copy
// of the current row: its stored values (text and binary bytes included) for the embedded
// server, its values for ODBC. A reading error is thrown by the MoveNext that reaches the row it
// occurred at. Close, the destructor and a move-assignment stop the thread and wait for the row
// it is reading before the statement goes. While the cursor is open the thread is the only user
// of the connection: the rule above, that the connection serves no other command, becomes a
// must. Two read-ahead cursors on two connections run in parallel; the embedded server keeps
// no state shared between connections that stepping a query touches unguarded (its handle pool
// and registries are locked; SQLite is built thread-safe, each connection used by one thread
// at a time). Reading ahead pays where fetching a row waits on a server (ODBC over a network);
// the embedded server's rows cost less to step than to hand from one thread to another.

#include "ado/Connection.h"
#include "ado/Recordset.h"
#include "engine/Engine.h"

#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

namespace ado {

class RowSource;

// A value of a forward cursor's current row as the provider keeps it, before it is read in the
// forms of Recordset.h: the storage class, its bytes and how its column reads them (see
// engine/Engine.h). Text and Blob point into the cursor and stay valid until it moves. Providers
// without stored forms give Unknown.
using StoredValue = qbl::engine::StoredValue;

// Whether the n bytes at p are a datetime as a provider keeps it in a Text StoredValue,
// "yyyy-MM-dd HH:mm:ss.zzz", of a real day and time: how a datetime column's stored text is told
// from other text without knowing which provider gave it.
bool IsStoredDateTimeText(const char *p, int n);

// The text form of one value (ValueText's), as ForwardCursor::TextAt hands it: UTF-8 bytes when
// the value could be turned into text straight from the form the provider keeps it in, else a
// string.
struct ValueTextView {
    bool null = false;     // a null value (no text)
    bool isString = false; // the text is `string`, not `utf8`
    QByteArrayView utf8;   // valid until the cursor moves or TextAt is called again
    QString string;
};

// The read-ahead threads of open cursors, running or waiting to hand over rows (for tests).
int ReadAheadThreadCount();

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
    // Whether the next Open reads ahead (see above); off until set, kept over Close.
    void SetReadAhead(bool on) { m_readAhead = on; }
    bool ReadAhead() const { return m_readAhead; }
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
    // The values of the current row as the provider stores them, one per column (FieldCount()),
    // read once per row without reading any value; empty before the first row and after the end.
    // All Unknown for providers that keep no stored form.
    const std::vector<StoredValue> &StoredRow() const;
    // Value col of the current row as stored (Unknown before the first row, after the end and
    // beyond the columns).
    StoredValue Stored(int col) const;
    // 1-based number of the current row; 0 before the first.
    qint64 Position() const { return m_position; }
    bool Eof() const { return m_eof; }

private:
    std::shared_ptr<ConnectionImpl> m_connection; // declared first: outlives the source
    std::unique_ptr<RowSource> m_source;
    mutable QVector<QVariant> m_row; // the current row once read
    mutable bool m_rowRead = false;
    mutable std::vector<StoredValue> m_stored;                     // the current row as stored once read
    mutable const std::vector<StoredValue> *m_storedRow = nullptr; // m_stored, or the source's own
    mutable bool m_storedRead = false;
    mutable char m_digits[32] = {}; // the text TextAt made of a number
    bool m_onRow = false;           // standing on a row (MoveNext returned true)
    qint64 m_position = 0;
    bool m_eof = false;
    bool m_readAhead = false;
};

} // namespace ado
