// The row counts of the tables of a data comparison.

#include "datacompare/TableRowCount.h"

#include "ado/Ado.h"
#include "db/Gateway.h"
#include "db/KeptConnections.h"
#include "state/Globals.h"
#include "util/RunAside.h"

#include <chrono>

namespace {

// Counts on `cn`, which is open; safe on any thread (it reads no shared state).
TableRowCount CountOn(ado::Connection cn, const QString &qualifiedName) {
    TableRowCount out;
    try {
        ado::Recordset rs = cn.Execute(QStringLiteral("SELECT COUNT(*) AS RecsCount FROM ") + qualifiedName);
        out.count = rs.Value(0).toLongLong();
    } catch (const ado::Error &e) {
        out.count = -1;
        out.error = e.description;
    }
    return out;
}

// Counts on a connection of its own; safe on any thread.
TableRowCount CountRows(const QString &connectionString, int commandTimeout, const QString &qualifiedName) {
    try {
        ado::Connection cn = ado::Connection::New();
        cn.SetCommandTimeout(commandTimeout);
        cn.Open(connectionString);
        return CountOn(cn, qualifiedName);
    } catch (const ado::Error &e) {
        return {-1, e.description};
    }
}

std::function<void()> &PendingCountHold() {
    static std::function<void()> hold;
    return hold;
}

} // namespace

TableRowCount CountTableRows(const tServer &server, const QString &database, const QString &qualifiedName) {
    return CountRows(BuildAdoConnectionString(server, database, true), glngCommandTimeout, qualifiedName);
}

PendingRowCount::PendingRowCount(const tServer &server, const QString &database, const QString &qualifiedName) {
    const std::function<void()> hold = PendingCountHold();
    if (!tKeptConnections::Current()) {
        // a connection of its own, opened on the count's thread: both sides log in at once
        m_count = RunAside([hold, cs = BuildAdoConnectionString(server, database, true),
                            timeout = int(glngCommandTimeout), qualifiedName] {
            if (hold)
                hold();
            return CountRows(cs, timeout, qualifiedName);
        });
        return;
    }
    try {
        m_connection.Open(server, database, glngCommandTimeout);
    } catch (const ado::Error &e) {
        std::promise<TableRowCount> failed;
        failed.set_value({-1, e.description});
        m_count = failed.get_future();
        return;
    }
    m_count = RunAside([hold, cn = m_connection.connection(), qualifiedName] {
        if (hold)
            hold();
        return CountOn(cn, qualifiedName);
    });
}

PendingRowCount::~PendingRowCount() {
    if (m_count.valid())
        m_count.wait();
}

void SetPendingCountHoldForTests(std::function<void()> hold) { PendingCountHold() = std::move(hold); }

TableRowCount PendingRowCount::Take(const std::function<void()> &idle) {
    if (idle)
        while (m_count.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            idle();
    const TableRowCount out = m_count.get();
    m_connection.End(out.count >= 0);
    return out;
}
