// The row counts of the tables of a data comparison.

#include "datacompare/TableRowCount.h"

#include "ado/Ado.h"
#include "db/Gateway.h"
#include "state/Globals.h"

#include <chrono>

namespace {

// Counts on a connection of its own; safe on any thread (it reads no shared state).
TableRowCount CountRows(const QString &connectionString, int commandTimeout, const QString &qualifiedName) {
    TableRowCount out;
    try {
        ado::Connection cn = ado::Connection::New();
        cn.SetCommandTimeout(commandTimeout);
        cn.Open(connectionString);
        ado::Recordset rs = cn.Execute(QStringLiteral("SELECT COUNT(*) AS RecsCount FROM ") + qualifiedName);
        out.count = rs.Value(0).toLongLong();
    } catch (const ado::Error &e) {
        out.count = -1;
        out.error = e.description;
    }
    return out;
}

std::function<void()> &PendingCountHold() {
    static std::function<void()> hold;
    return hold;
}

} // namespace

TableRowCount CountTableRows(const tServer &server, const QString &database, const QString &qualifiedName) {
    return CountRows(BuildAdoConnectionString(server, database, true), glngCommandTimeout, qualifiedName);
}

PendingRowCount::PendingRowCount(const tServer &server, const QString &database, const QString &qualifiedName)
    : m_count(std::async(std::launch::async,
                         [hold = PendingCountHold(), cs = BuildAdoConnectionString(server, database, true),
                          timeout = int(glngCommandTimeout), qualifiedName] {
                             if (hold)
                                 hold();
                             return CountRows(cs, timeout, qualifiedName);
                         })) {}

PendingRowCount::~PendingRowCount() {
    if (m_count.valid())
        m_count.wait();
}

void SetPendingCountHoldForTests(std::function<void()> hold) { PendingCountHold() = std::move(hold); }

TableRowCount PendingRowCount::Take(const std::function<void()> &idle) {
    if (idle)
        while (m_count.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            idle();
    return m_count.get();
}
