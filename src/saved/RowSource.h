#pragma once
// A forward-only reader of the rows of one query, as the data viewer and the data analyser read
// a table: field names, then row after row, each value as the text the windows show ("Null" for
// a null value). The windows depend only on this interface, so the reader behind it can be
// swapped (today a static recordset of the data-access layer).

#include "core/Globals.h"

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
};

// The text a viewer shows for a value: "Null" for a null, else the value's plain text form
// (numbers in C notation, dates "yyyy-MM-dd hh:mm:ss", binary data "0x..." in hex).
QString ValueDisplayText(const QVariant &value);

// Runs a text query in the database and hands back a reader over its rows; nullptr when the
// query failed (the data-access layer has shown its message) or returned no result.
std::unique_ptr<RowSource> OpenRowSource(tServer &server, const QString &database, const QString &sql);
