#pragma once
// Public face of the embedded SQL Server stand-in. The data-access layer (src/ado) reaches the
// engine only through this header; the headers in engine/internal/ are private to the engine
// and its own tests.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace qbl::engine {

// What an instance answers as: 8.00.2039 (2000), 9.00.1399 (2005 RTM), 9.00.3042 (2005 SP2).
enum class VersionMode { Sql2000, Sql2005Rtm, Sql2005Sp2 };

// An error as SQL Server reports it.
struct Error {
    int number = 0; // 208 unknown object, 207 unknown column, 102/156 syntax, 18456 login, 4060/911 database ...
    int severity = 16;
    int state = 1;
    int line = 1;      // line of the batch the failing statement starts on
    QString procedure; // procedure the error arose in, "" for the batch itself
    QString message;
};

// One column of a result set, described as SQL Server describes it.
struct ColumnInfo {
    QString name;
    QString typeName;  // SQL Server type name: int, nvarchar, decimal, datetime, ...
    int maxLength = 0; // bytes, as in syscolumns.length; -1 for (max)
    int precision = 0;
    int scale = 0;
    bool nullable = true;
};

// Values are QVariant: a null QVariant is NULL; integers qint64 (bit: bool), float/real double,
// character types QString, binary types QByteArray, datetime QDateTime, and decimal, numeric,
// money and smallmoney a QString in plain decimal notation with the column's scale ("12.50").
struct ResultSet {
    QVector<ColumnInfo> columns;
    QVector<QVector<QVariant>> rows;
};

struct Parameter {
    enum Direction { Input, Output, InputOutput, ReturnValue };
    QString name; // "@name"; empty: bound by position (to "?" markers or to the procedure's list)
    Direction direction = Input;
    QString typeName; // SQL Server type name; empty: taken from the value
    int size = 0;
    int precision = 0;
    int scale = 0;
    QVariant value; // in and out
};

struct ExecResult {
    QVector<ResultSet> resultSets;
    long long recordsAffected = -1; // rows touched by the last INSERT/UPDATE/DELETE, -1 when none ran
    std::optional<int> returnValue; // RETURN value of a called procedure
    QStringList messages;           // PRINT and informational messages
};

// A value of a result as the engine keeps it, before it is read as its column's type: the
// storage class and its bytes. Text and Blob point into the cursor and stay valid until the
// cursor moves or value() is called for the same column.
struct StoredValue {
    enum Class { Unknown, Null, Integer, Real, Text, Blob };
    Class storage = Unknown;    // Unknown: the cursor cannot show the stored form
    qint64 integer = 0;         // Integer
    double real = 0;            // Real
    const char *data = nullptr; // Text (UTF-8) and Blob
    int size = 0;               // bytes at data
};

// One value of a cursor's current row already in the form value() reads it, for readers that turn
// many values into text themselves: no QVariant and no copy. Unread when the column's type needs a
// conversion that only RowCursor::value() makes.
struct ReadyValue {
    enum Type { Unread, Null, Integer, Boolean, Real, Text };
    Type type = Unread;
    qint64 integer = 0;         // Integer; Boolean: 0 or 1
    double real = 0;            // Real
    const char *text = nullptr; // Text: UTF-8, valid until the cursor moves
    int bytes = 0;              // Text: its length in bytes
};

// A forward-only reader over the rows of one result, stepped on demand, so that a large result
// never has to be held in memory. It reads from its session's connection and must be destroyed
// before that session.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    virtual const QVector<ColumnInfo> &columns() const = 0;
    // Moves to the next row and fills `row` (one value per column, forms as in ResultSet).
    // False at the end, and on a failure, which fills `err` (err.number != 0).
    virtual bool next(QVector<QVariant> &row, Error &err) = 0;
    // Moves to the next row like next() but reads no value yet: value() reads the ones wanted, so
    // a reader that looks at few values, or compares rows with sameStored(), pays for no others.
    virtual bool step(Error &err);
    // Value col of the row step() moved to (forms as in ResultSet).
    virtual QVariant value(int col) const;
    // Value col of the row step() moved to as ready to read: the same value value() reads, or Unread
    // (always, in this default).
    virtual ReadyValue ready(int col) const;
    // True when value col of this cursor's current row and value otherCol of the other cursor's
    // current row (both reached by step()) are stored alike and read as the same type, so they
    // read as the same value. False says nothing about the values.
    virtual bool sameStored(int col, const RowCursor &other, int otherCol) const;
    // Value col of the row step() moved to as stored (Unknown when this cursor does not keep
    // stored values, or col is out of range). How a stored value reads as its column's type:
    // integer types and bit from Integer, float and real from Real or Integer, decimal and money
    // from Real or Integer (or an exact text in a Blob), character types from Text, datetime from
    // Text "yyyy-MM-dd HH:mm:ss.zzz", binary types from Blob.
    virtual StoredValue stored(int col) const;

private:
    QVector<QVariant> m_stepped; // the row step() read through next()
};

// One connection to one instance. Not thread-safe; one per connection.
class Session {
public:
    virtual ~Session() = default;
    // Runs one batch (no GO separators). Statements that ran before an error stay done; on an
    // error that ends the batch it returns false, fills err and keeps the result sets produced so far.
    virtual bool execute(const QString &batch, ExecResult &out, Error &err) = 0;
    // As above; "?" markers outside literals take the parameters in order.
    virtual bool execute(const QString &batch, QVector<Parameter> &params, ExecResult &out, Error &err) = 0;
    // Calls a stored procedure (system, T-SQL or native); output parameters and the RETURN value
    // come back in params and out.returnValue.
    virtual bool callProcedure(const QString &name, QVector<Parameter> &params, ExecResult &out, Error &err) = 0;
    virtual QString currentDatabase() const = 0;
    virtual void setCommandTimeout(int seconds) = 0; // 0: no limit; a statement running longer fails
    // Runs one batch like execute, but its first result with columns is not read: its rows come
    // through the returned cursor as they are stepped (the other results land in `out` as usual).
    // nullptr when the batch fails (err filled) or gives no result with columns. The command
    // timeout covers the batch, not the stepping.
    virtual std::unique_ptr<RowCursor> openCursor(const QString &batch, ExecResult &out, Error &err);
};

struct Login {
    bool integrated = true; // Windows authentication: the current user
    QString name;           // SQL login when not integrated
    QString password;
};

// The folder that holds the instances: $XDG_DATA_HOME/quorbel/servers.
QString instancesRoot();
bool instanceExists(const QString &name);
bool createInstance(const QString &name, VersionMode mode, Error &err);

// Opens a session on instance `name` ("demo" for the server "embedded:demo"). An empty database
// means the login's default database. Fails with the server's error (no instance, login failed,
// database offline or unknown).
std::unique_ptr<Session> connect(const QString &name, const QString &database, const Login &login, Error &err);

// Lets tests add procedures written in C++ to a database of an instance, with parameters and a
// RETURN value. The procedure fills out (result sets) and may fail with err.
using NativeProcedure =
    std::function<bool(Session &session, QVector<Parameter> &params, ExecResult &out, int &returnValue, Error &err)>;
void registerNativeProcedure(const QString &instance, const QString &database, const QString &name,
                             NativeProcedure procedure);

// Test hook: after `skipBatches` more batches or procedure calls on instance `instance`, the next
// one fails with `error` (once). clearFaults() removes every pending fault.
void injectFault(const QString &instance, int skipBatches, const Error &error);
void clearFaults();

// Removes an instance folder with all its databases (tests, tools). False when it cannot.
bool dropInstance(const QString &name);

// One batch of a script: the text between lines that hold only "GO" (any case, blanks around),
// and the script line its first line is on (1-based), so an error's line maps back to the file.
struct ScriptBatch {
    QString text;
    int firstLine = 1;
};
QVector<ScriptBatch> splitScript(const QString &script);

// The version text an instance answers with ("8.00.2039", "9.00.1399.06", "9.00.3042.00").
QString versionText(VersionMode mode);

} // namespace qbl::engine
