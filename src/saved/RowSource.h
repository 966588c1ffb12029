#pragma once
// A forward-only reader of the rows of one query, as the data viewer and the data analyser read
// a table: field names, then row after row, each value as the text the windows show ("Null" for
// a null value). The rows come from the data-access layer's forward-only cursor, one at a time,
// so a table of any size is read in flat memory.

#include "ado/ForwardCursor.h"
#include "state/Globals.h"

#include <QString>
#include <QVariant>

#include <memory>

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int FieldCount() const = 0;
    virtual QString FieldName(int field) const = 0;
    // Moves to the next row (the first on the first call); false at the end.
    virtual bool Next() = 0;
    // A field of the current row as shown: "Null" for a null value, else its text form.
    virtual QString FieldText(int field) const = 0;
    // The same text, handed over as UTF-8 bytes where the reader has them (valid until the next
    // call or Next()), else as a string; never null. This default hands over FieldText.
    virtual ado::ValueTextView FieldTextView(int field) const;
};

// The text a viewer shows for a value: "Null" for a null, else the value's plain text form
// (numbers in C notation, dates "yyyy-MM-dd hh:mm:ss", binary data "0x..." in hex).
QString ValueDisplayText(const QVariant &value);

// Runs a text query in the database and hands back a reader over its rows; nullptr when the
// connection or the query failed (after the data-access layer's message, unless gblnNoErrMsg is
// set) or the query returned no result. The reader keeps its connection open until destroyed.
std::unique_ptr<RowSource> OpenRowSource(tServer &server, const QString &database, const QString &sql);
