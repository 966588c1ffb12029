#pragma once
// Errors of the data-access layer. Every failure is thrown as ado::Error, an AppError whose
// number is the one ADO reports (an OLE DB HRESULT such as 0x80040E37, or an ADO error such as
// 3704) and whose description is the server's or the layer's message text. Both providers map
// their native errors onto these numbers; the native number and SQLSTATE are kept as well.

#include "platform/AppError.h"

#include <QString>

namespace ado {

// OLE DB results the program branches on (as signed 32-bit numbers, the way they are shown).
constexpr qint32 adErrGeneral = qint32(0x80004005u);           // login failed, server not found, general
constexpr qint32 adErrInvalidObjectName = qint32(0x80040E37u); // unknown table or view
constexpr qint32 adErrCommandFailed = qint32(0x80040E14u); // syntax error, unknown column, other errors in the command
constexpr qint32 adErrDeletedRow = qint32(0x80040E23u);    // the row was deleted
constexpr qint32 adErrTimeout = qint32(0x80040E31u);       // command timeout expired
constexpr qint32 adErrIntegrity = qint32(0x80040E2Fu);     // constraint violation
constexpr qint32 adErrConversion = qint32(0x80040E07u);    // value cannot be converted
constexpr qint32 adErrTruncated = qint32(0x80040E57u);     // string or binary data would be truncated

// ADO's own errors.
constexpr qint32 adErrInvalidArgument = 3001; // arguments of the wrong type or out of range
constexpr qint32 adErrNoCurrentRecord = 3021; // BOF or EOF is True, or the current record was deleted
constexpr qint32 adErrFeatureNotAvailable = 3251;
constexpr qint32 adErrItemNotFound = 3265; // no field or parameter of that name or position
constexpr qint32 adErrObjectClosed = 3704; // operation on a closed object
constexpr qint32 adErrObjectOpen = 3705;   // operation on an open object
constexpr qint32 adErrProviderNotFound = 3706;
constexpr qint32 adErrInvalidConnection = 3709;

struct Error : AppError {
    Error(qint32 number, const QString &description, const QString &sqlState = QString(), int nativeError = 0)
        : AppError(number, description), sqlState(sqlState), nativeError(nativeError) {}
    QString sqlState;    // SQLSTATE when the ODBC provider raised it, else ""
    int nativeError = 0; // the server's error number (208, 207, 18456, ...), 0 when none
    // Where the server placed the error, when it says: severity (level), state, the line of the
    // batch and the procedure it arose in. Without word from the server: 16, 1, 1 and "".
    int severity = 16;
    int state = 1;
    int line = 1;
    QString procedure;
};

[[noreturn]] void Raise(qint32 number, const QString &description = QString());

// The standard description of an ADO error number ("Operation is not allowed when the object is
// closed." for 3704, ...).
QString DefaultDescription(qint32 number);

// The ADO number for a SQL Server error number (208 -> 0x80040E37, 18456 -> 0x80004005, ...).
// A negative number is taken as an HRESULT already and passed on unchanged.
qint32 MapServerError(int serverErrorNumber);

// The ADO number for an ODBC diagnostic (SQLSTATE and native error).
qint32 MapOdbcError(const QString &sqlState, int nativeError);

} // namespace ado
