// The connections of a run (see KeptConnections.h).

#include "db/KeptConnections.h"

#include "ado/AdoTypes.h"
#include "db/Gateway.h"
#include "db/SqlText.h"
#include "util/RunAside.h"

#include <QSet>

#include <algorithm>
#include <future>
#include <utility>

namespace {

thread_local tKeptConnections *t_current = nullptr;

void CloseQuietly(ado::Connection &connection) {
    try {
        if (connection.State() == ado::adStateOpen)
            connection.Close();
    } catch (...) {
    }
}

// Whether the connection is open and still in the database it opened in.
bool StillAsOpened(const ado::Connection &connection, const QString &openedIn) {
    try {
        return connection.State() == ado::adStateOpen &&
               connection.DefaultDatabase().compare(openedIn, Qt::CaseInsensitive) == 0;
    } catch (...) {
        return false;
    }
}

} // namespace

tKeptConnections::tKeptConnections() {
    if (!t_current)
        t_current = this;
}

tKeptConnections::~tKeptConnections() {
    if (t_current == this)
        t_current = nullptr;
    for (Entry &e : m_entries) {
        CloseQuietly(e.connection);
        for (ado::Connection &old : e.retired)
            CloseQuietly(old);
        for (Lent &l : e.lent)
            CloseQuietly(l.connection);
    }
}

tKeptConnections *tKeptConnections::Current() { return t_current; }

tKeptConnections::Entry &tKeptConnections::entryFor(const tServer &server, const QString &database,
                                                    int cursorLocation) {
    const QString key =
        QString::number(cursorLocation) + QLatin1Char('|') + BuildAdoConnectionString(server, database, true);
    for (Entry &e : m_entries)
        if (e.key == key)
            return e;
    Entry &e = m_entries.emplace_back();
    e.key = key;
    e.server = server;
    e.database = database;
    e.cursorLocation = cursorLocation;
    return e;
}

ado::Connection tKeptConnections::Take(const tServer &server, const QString &database, int cursorLocation) {
    Entry &e = entryFor(server, database, cursorLocation);
    if (e.failedOpen)
        std::rethrow_exception(std::exchange(e.failedOpen, nullptr));
    if (!StillAsOpened(e.connection, e.openedIn))
        Install(e, OpenFor(e));
    return e.connection;
}

void tKeptConnections::OpenAtOnce(const std::vector<Target> &targets, int cursorLocation) {
    struct Job {
        Entry *entry;
        ado::Connection connection;
        std::exception_ptr failure;
    };
    std::vector<Job> jobs;
    for (const Target &t : targets) {
        Entry &e = entryFor(*t.server, t.database, cursorLocation);
        const bool listed = std::any_of(jobs.begin(), jobs.end(), [&](const Job &j) { return j.entry == &e; });
        if (!listed && !e.failedOpen && !StillAsOpened(e.connection, e.openedIn))
            jobs.push_back({&e, ado::Connection(), nullptr});
    }
    auto open = [](Job &job) {
        try {
            job.connection = OpenFor(*job.entry);
        } catch (...) {
            job.failure = std::current_exception();
        }
    };
    std::vector<std::future<void>> running;
    for (size_t i = 1; i < jobs.size(); ++i)
        running.push_back(RunAside([&open, &job = jobs[i]] { open(job); }));
    if (!jobs.empty())
        open(jobs[0]);
    for (std::future<void> &r : running)
        r.wait();
    for (Job &job : jobs) {
        if (job.failure)
            job.entry->failedOpen = job.failure;
        else
            Install(*job.entry, job.connection);
    }
}

ado::Connection tKeptConnections::OpenFor(const Entry &e) {
    ado::Connection cn = ado::Connection::New();
    cn.SetConnectionString(BuildAdoConnectionString(e.server, e.database, true));
    cn.SetCursorLocation(e.cursorLocation);
    cn.Open();
    return cn;
}

void tKeptConnections::Install(Entry &e, const ado::Connection &connection) {
    if (!e.connection.IsNothing()) {
        CloseQuietly(e.connection);
        e.retired.push_back(e.connection);
    }
    e.connection = connection;
    e.openedIn = connection.DefaultDatabase();
}

tKeptConnections::Entry *tKeptConnections::find(const ado::Connection &connection) {
    if (connection.IsNothing())
        return nullptr;
    for (Entry &e : m_entries) {
        if (e.connection.SameAs(connection))
            return &e;
        for (const ado::Connection &old : e.retired)
            if (old.SameAs(connection))
                return &e;
    }
    return nullptr;
}

void tKeptConnections::Retire(const ado::Connection &connection) {
    Entry *e = find(connection);
    if (!e || !e->connection.SameAs(connection))
        return;
    CloseQuietly(e->connection);
    e->retired.push_back(e->connection);
    e->connection = ado::Connection();
}

bool tKeptConnections::Renew(ado::Connection &connection) {
    Entry *e = find(connection);
    if (!e || (e->connection.SameAs(connection) && StillAsOpened(connection, e->openedIn)))
        return false;
    if (!StillAsOpened(e->connection, e->openedIn))
        Install(*e, OpenFor(*e));
    connection = e->connection;
    return true;
}

bool tKeptConnections::Keeps(const ado::Connection &connection) {
    const Entry *e = find(connection);
    return e && e->connection.SameAs(connection);
}

ado::Connection tKeptConnections::Lend(const tServer &server, const QString &database, int cursorLocation) {
    Entry &e = entryFor(server, database, cursorLocation);
    if (e.failedOpen)
        std::rethrow_exception(std::exchange(e.failedOpen, nullptr));
    Lent lent;
    if (StillAsOpened(e.connection, e.openedIn)) {
        lent = {e.connection, e.openedIn};
        e.connection = ado::Connection();
    } else {
        lent.connection = OpenFor(e);
        lent.openedIn = lent.connection.DefaultDatabase();
    }
    e.lent.push_back(lent);
    return lent.connection;
}

void tKeptConnections::GiveBack(const ado::Connection &connection, bool healthy) {
    for (Entry &e : m_entries) {
        const auto it =
            std::find_if(e.lent.begin(), e.lent.end(), [&](const Lent &l) { return l.connection.SameAs(connection); });
        if (it == e.lent.end())
            continue;
        Lent lent = *it;
        e.lent.erase(it);
        if (healthy && StillAsOpened(lent.connection, lent.openedIn) && !StillAsOpened(e.connection, e.openedIn))
            Install(e, lent.connection);
        else
            CloseQuietly(lent.connection);
        return;
    }
}

tHeldConnection::~tHeldConnection() { End(false); }

void tHeldConnection::Open(const tServer &server, const QString &database, int commandTimeout) {
    End(false);
    if (tKeptConnections *kept = tKeptConnections::Current()) {
        m_connection = kept->Lend(server, database, GatewayCursorLocation());
        m_connection.SetCommandTimeout(commandTimeout); // the gateway's commands set their own
        m_kept = kept;
        return;
    }
    ado::Connection cn = ado::Connection::New();
    cn.SetCommandTimeout(commandTimeout);
    cn.Open(BuildAdoConnectionString(server, database, true));
    m_connection = cn;
}

void tHeldConnection::End(bool healthy) {
    if (m_connection.IsNothing())
        return;
    if (m_kept)
        m_kept->GiveBack(m_connection, healthy);
    else
        CloseQuietly(m_connection);
    m_connection = ado::Connection();
    m_kept = nullptr;
}

bool SessionNeutral(int cmdType, const QString &text) {
    if (cmdType == ado::adCmdStoredProc)
        return true;
    static const QSet<QString> changing = {
        QStringLiteral("SET"),      QStringLiteral("SETUSER"),       QStringLiteral("USE"),
        QStringLiteral("TRAN"),     QStringLiteral("TRANSACTION"),   QStringLiteral("COMMIT"),
        QStringLiteral("ROLLBACK"), QStringLiteral("SAVE"),          QStringLiteral("CURSOR"),
        QStringLiteral("REVERT"),   QStringLiteral("SP_SETAPPROLE"),
    };
    const QStringList words = CodeWords(text);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString word = words[i].toUpper();
        const bool temporary = word.startsWith(u'#') || word.startsWith(u"[#") || word.startsWith(u"\"#");
        if (changing.contains(word) || temporary)
            return false;
        // EXECUTE AS / EXEC AS: a change of user for the rest of the session
        if ((word == u"EXEC" || word == u"EXECUTE") && i + 1 < words.size() &&
            words[i + 1].compare(u"AS", Qt::CaseInsensitive) == 0)
            return false;
    }
    return true;
}
