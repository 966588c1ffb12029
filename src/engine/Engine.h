#pragma once
// Public face of the embedded SQL Server stand-in. The data-access layer (src/ado) reaches the
// engine only through this header; the headers in engine/internal/ are private to the engine
// and its own tests.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // Where each of `messages` arose, one entry per message: the result sets and statement
    // errors that came before it (a message without an entry came before everything).
    struct MessagePlace {
        int results = 0;
        int errors = 0;
    };
    QVector<MessagePlace> messagePlaces;
    // Appends a message in its place after the results and statement errors so far.
    void addMessage(const QString &text) {
        messagePlaces.push_back({int(resultSets.size()), int(statementErrors.size())});
        messages << text;
    }
    // The errors of statements the batch went on after, in the order they arose, each with the
    // number of result sets that came before it. The call's err is the first of them unless a
    // later error ended the batch.
    struct StatementError {
        Error error;
        int resultsBefore = 0;
    };
    QVector<StatementError> statementErrors;
};

// Whether a call that failed with err was ended by that error, rather than failing only through
// the statement errors it went on after (err is then the first of out.statementErrors).
bool endedByError(const ExecResult &out, const Error &err);

// A value of a cursor's current row as the engine keeps it, before it is read as its column's
// type: the storage class, its bytes, and how the column reads them (`form`; `scale` for Exact).
// Both the readers that turn many values into text themselves and those that compare values
// without reading them work from it. Text and Blob point into the cursor and stay valid until the
// cursor moves.
struct StoredValue {
    enum Class { Unknown, Null, Integer, Real, Text, Blob }; // Unknown: the cursor keeps no stored form
    // How a column's type reads a stored value into the forms of ResultSet:
    //   AsStored   no declared type or one read as stored: Integer, Real, Text, Blob as they are
    //   Bit        Integer as a bool
    //   Whole      integer types: Integer (a Real or Text converted)
    //   Exact      decimal and money: Real or Integer with `scale` decimals, or the exact text a
    //              Blob holds
    //   Float      float and real: Real, or Integer as a double
    //   DateTime   Text "yyyy-MM-dd HH:mm:ss.zzz"
    //   Binary     Blob
    //   Character  character types, uniqueidentifier, xml, sql_variant: Text
    enum Form { AsStored, Bit, Whole, Exact, Float, DateTime, Binary, Character };
    Class storage = Unknown;
    Form form = AsStored;
    int scale = 0;              // Exact: decimals of the column; Float: 24 for real (see shownReal)
    qint64 integer = 0;         // Integer
    double real = 0;            // Real
    const char *data = nullptr; // Text (UTF-8) and Blob
    int size = 0;               // bytes at data

    // True when both are stored alike (class and bytes) and read alike (form and scale), so they
    // read as the same value. False says nothing about the values.
    bool sameAs(const StoredValue &o) const {
        if (storage != o.storage || storage == Unknown || form != o.form || scale != o.scale)
            return false;
        switch (storage) {
        case Null:
            return true;
        case Integer:
            return integer == o.integer;
        case Real:
            return std::memcmp(&real, &o.real, sizeof real) == 0;
        default:
            return size == o.size && (size == 0 || std::memcmp(data, o.data, size_t(size)) == 0);
        }
    }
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
    // Moves to the next row like next() but reads no value yet: value() or storedRow() reads the
    // ones wanted, so a reader that looks at few values, or compares stored forms, pays for no
    // others.
    virtual bool step(Error &err);
    // Value col of the row step() moved to (forms as in ResultSet).
    virtual QVariant value(int col) const;
    // The values of the row step() moved to as stored, one per column, into out (resized to the
    // column count). In this default every value is Unknown: the cursor keeps no stored form.
    virtual void storedRow(std::vector<StoredValue> &out) const;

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
    // Called from another thread while a batch or call runs, as a client's cancel reaches SQL
    // Server: the statement running stops as on a timeout (its work undone; an open transaction
    // rolled back under SET XACT_ABORT ON) and nothing after it runs. In force until set false.
    virtual void setCancelled(bool cancelled) = 0;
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

// One batch of a script: the text between lines that hold only "GO" (any case, blanks around;
// not inside a block comment, a string literal or a quoted name that spans lines), and the script
// line its first line is on (1-based), so an error's line maps back to the file.
struct ScriptBatch {
    QString text;
    int firstLine = 1;
};
QVector<ScriptBatch> splitScript(const QString &script);

// A real (single precision, kept as the double of its value) as clients are handed it: the double
// of the shortest decimal text that reads back as the same single (0.1, not 0.100000001490116).
double shownReal(double stored);

// True when the n bytes at p are a stored datetime, "yyyy-MM-dd HH:mm:ss.zzz", of a real day and time.
bool isStoredDateTimeText(const char *p, int n);

// A stored value read as its form says (forms as in ResultSet): what a cursor's value() gives for
// the value its storedRow() gave, so a reader that copied the stored form reads the same value
// later. Null for Unknown.
QVariant readStoredValue(const StoredValue &v);

// The version text an instance answers with ("8.00.2039", "9.00.1399.06", "9.00.3042.00").
QString versionText(VersionMode mode);

} // namespace qbl::engine
