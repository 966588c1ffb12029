#pragma once
// Private to the data-access layer: the row store shared by a recordset and its clones, the
// recordset and connection state, and the interface both providers implement.

#include "ado/AdoError.h"
#include "ado/Command.h"
#include "ado/Connection.h"
#include "ado/ConnectionString.h"
#include "ado/ForwardCursor.h"
#include "ado/Recordset.h"
#include "engine/Engine.h"

#include <QHash>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ado {

// The rows of one result, shared by a recordset and its clones.
struct RowStore {
    QVector<ColumnInfo> columns;
    QVector<QVector<QVariant>> rows;
    std::vector<unsigned char> deleted; // one flag per row, filled lazily on the first Delete
    qint64 deletedCount = 0;
    QHash<QString, int> nameIndex; // lower-case name -> first position

    void buildIndex();
    bool isDeleted(qint64 row) const { return deletedCount > 0 && deleted[size_t(row)] != 0; }
    void markDeleted(qint64 row);
};

// A compiled criterion of Find or Filter.
struct Criterion;
using CriterionPtr = std::shared_ptr<const Criterion>;
CriterionPtr ParseCriterion(const QString &text, const RowStore &store, bool allowAndOr);
bool Matches(const Criterion &criterion, const QVector<QVariant> &row);

// What a command gave after the point a recordset stands at, for NextRecordset, in the server's
// order: results with columns and, when the connection defers batch errors, the errors among them.
struct PendingResults {
    struct Item {
        std::shared_ptr<RowStore> store; // null for an error
        std::optional<Error> error;
    };
    std::deque<Item> items;
};

// An error of a statement the command went on after, placed after the first `resultsBefore`
// entries of the command's results.
struct StatementError {
    size_t resultsBefore = 0;
    Error error;
};

struct RecordsetImpl {
    bool open = false;
    std::shared_ptr<RowStore> store;
    qint64 pos = -1; // physical row; -1 before the first
    bool bof = true;
    bool eof = true;
    QString filterText;
    CriterionPtr filter;
    int cursorLocation = adUseServer;
    int cacheSize = 1;
    int marshalOptions = adMarshalAll;
    std::shared_ptr<ConnectionImpl> activeConnection;
    std::shared_ptr<PendingResults> pending; // null: no further results

    qint64 rowCount() const { return store ? store->rows.size() : 0; }
    bool visible(qint64 row) const;
    qint64 nextVisible(qint64 from) const; // first visible row >= from, or rowCount()
    qint64 prevVisible(qint64 from) const; // last visible row <= from, or -1
    void moveToFirst();                    // first visible row, or BOF and EOF when there is none
    const QVariant &currentValue(int column) const;
};

// The rows of one result as a provider reads them forward, for ForwardCursor. Errors are thrown
// as ado::Error.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const QVector<ColumnInfo> &columns() const = 0;
    // Reads the next row into `row`; false at the end.
    virtual bool fetch(QVector<QVariant> &row) = 0;
    // Moves to the next row without reading its values yet (value() reads them); false at the end.
    // This default reads the row whole.
    virtual bool step() { return fetch(m_stepped); }
    // Value col of the row step() moved to.
    virtual QVariant value(int col) const { return m_stepped.value(col); }
    // The values of the row step() moved to as stored, one per column, into out (resized to the
    // column count); all Unknown when the provider keeps no stored form (this default).
    virtual void storedRow(std::vector<StoredValue> &out) const { out.assign(columns().size(), StoredValue{}); }
    // The stored values of the row step() moved to when the source holds them as a row already
    // (valid until it moves), so that the cursor need not copy them; nullptr otherwise (this
    // default): storedRow() then reads them.
    virtual const std::vector<StoredValue> *heldStoredRow() const { return nullptr; }

private:
    QVector<QVariant> m_stepped;
};

// A row source over rows already read.
std::unique_ptr<RowSource> StoreRowSource(std::shared_ptr<RowStore> store);
// A row source that reads `source` ahead on a thread of its own (ReadAhead.cpp); from now on only
// that thread uses `source` and its connection, until the returned source is destroyed. When no
// thread can be started (the process limit reached, no memory for a stack) it is `source` itself,
// read as its rows are asked for.
std::unique_ptr<RowSource> ReadAheadRowSource(std::unique_ptr<RowSource> source);

// The level from which SQL Server ends the connection along with the command.
constexpr int kConnectionEndingLevel = 20;
// The error every command of a connection the server ended after an error at
// kConnectionEndingLevel or above fails with, as on a lost connection (SQLSTATE 08S01).
Error ConnectionEndedError();

// One open session of a provider. Errors are thrown as ado::Error.
class ProviderSession {
public:
    virtual ~ProviderSession() = default;
    // Runs a command. Results with columns are appended to `results`; output parameters and the
    // return value are written into `params`. An error the command went on after (a statement
    // failed, the next ran) is appended to statementErrors in its place among the results; an
    // error that ended the command is thrown, after the results and errors that came before it.
    virtual void execute(const QString &text, int commandType, QVector<Parameter> &params, int commandTimeout,
                         std::vector<std::shared_ptr<RowStore>> &results, long long &recordsAffected) = 0;
    virtual QString currentDatabase() const = 0;
    // Runs a text command and hands back its first result with columns as a forward row source
    // (nullptr when there is none). The session serves no other command while the source lives.
    // This default reads the result whole; the providers override it to read as they go.
    virtual std::unique_ptr<RowSource> openForward(const QString &text, int commandTimeout);

    // Informational messages (PRINT and the like) of the command running now, in order; the
    // provider appends to it during execute, also when the command fails.
    QStringList infoMessages;
    // The statement errors of the command running now, in order (see execute).
    std::vector<StatementError> statementErrors;
};

std::unique_ptr<ProviderSession> OpenEmbeddedSession(const QString &instance, const ConnectionProperties &props);
std::unique_ptr<ProviderSession> OpenOdbcSession(const ConnectionProperties &props, int loginTimeout);

struct ConnectionImpl {
    QString connectionString;
    int cursorLocation = adUseServer;
    int connectionTimeout = 15;
    int commandTimeout = 30;
    std::unique_ptr<ProviderSession> session;
    bool deferBatchErrors = false;
    QStringList infoMessages; // of the last command

    ~ConnectionImpl();
    void close();
};

// Runs a command's text on a connection and returns the first result with columns as a
// recordset (closed when there is none).
Recordset RunCommand(const std::shared_ptr<ConnectionImpl> &connection, const QString &text, int commandType,
                     QVector<Parameter> &params, int commandTimeout, long long *recordsAffected);

// Counts "?" markers outside string literals, quoted names and comments.
int CountParameterMarkers(const QString &sql);

} // namespace ado
