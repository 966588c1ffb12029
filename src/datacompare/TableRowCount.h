#pragma once
// The row counts of the tables of a data comparison: SELECT COUNT(*) on a connection of its own,
// at once or on a thread of its own, so that the two tables of a comparison (two servers, often)
// are counted at the same time.

#include "db/KeptConnections.h"

#include <QString>

#include <functional>
#include <future>

// The rows of a table; count -1 and the failure's description when the count fails.
struct TableRowCount {
    qint64 count = -1;
    QString error;
};
TableRowCount CountTableRows(const tServer &server, const QString &database, const QString &qualifiedName);

// The rows of a table counted on a thread of its own: on the run's connection to the database,
// lent to the count (db/KeptConnections.h), while a run keeps its connections on the thread that
// makes the object, else on a connection of its own. The count starts when the object is made;
// the destructor waits for it. When no thread can be started the count is taken as the object is
// made (RunAside).
class PendingRowCount {
public:
    PendingRowCount(const tServer &server, const QString &database, const QString &qualifiedName);
    ~PendingRowCount();
    PendingRowCount(const PendingRowCount &) = delete;
    PendingRowCount &operator=(const PendingRowCount &) = delete;

    // The count, once it is done; `idle` (when given) runs every few milliseconds until then.
    // Once only.
    TableRowCount Take(const std::function<void()> &idle = {});

private:
    tHeldConnection m_connection; // outlives the count: declared before it
    std::future<TableRowCount> m_count;
};

// Test seam: while set, the thread of each PendingRowCount made afterwards calls `hold` before it
// counts, so a test can keep a count pending until it has seen what it waits for (the caller's
// idle work). Empty (the program never sets it) means no hold. Each count keeps the hold it was
// made with; set and reset it on the thread that makes the counts.
void SetPendingCountHoldForTests(std::function<void()> hold);
