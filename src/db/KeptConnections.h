#pragma once
// The connections of a run. Without it every gateway command logs in on a connection of its own
// (and, over TDS, probes the server first); while a tKeptConnections lives on a thread, the
// gateway's commands on that thread share one open connection per server entry, database and
// cursor location instead, opened at the first command that needs it, and each server is probed
// once (ado::PreLoginProbeMemo). The connections end with the run:
//
//   {
//       tKeptConnections kept;   // the run
//       ...catalog reads through the gateway...
//   }                            // every kept connection is closed here
//
// A command that fails closes its connection (the server may have ended it; what it left on it is
// unknown): the next command for that database logs in anew. A connection whose database is no
// longer the one it was opened in is not handed out again. Only commands that leave the session
// as they found it run on a kept connection (SessionNeutral); the others run on one of their own,
// so no SET, USE, transaction or temporary object of one read is seen by the next. Each command's
// results are read whole before it returns, so none is left open on a kept connection.
//
// A use that holds a connection for a while (rows streamed while other things are read, a count
// on another thread) borrows the run's connection instead (Lend, GiveBack; tHeldConnection): while
// it is lent, the run's commands to that database open another, and no command runs on it.
//
// Not shared between threads: a run on another thread keeps its own.

#include "ado/Connection.h"
#include "ado/PreLoginProbe.h"
#include "state/ServerEntry.h"

#include <QString>
#include <deque>
#include <exception>
#include <vector>

class tKeptConnections {
public:
    tKeptConnections();
    ~tKeptConnections(); // closes every connection it keeps
    tKeptConnections(const tKeptConnections &) = delete;
    tKeptConnections &operator=(const tKeptConnections &) = delete;

    // The one the gateway uses on this thread: the outermost that lives on it, nullptr when none.
    static tKeptConnections *Current();

    // The open connection to `database` of the server entry with the cursor location, opened now
    // when there is none (or the one there was closed); throws what the open throws.
    ado::Connection Take(const tServer &server, const QString &database, int cursorLocation);
    // Opens, at the same time on threads of their own, those of the connections to these
    // databases (with the cursor location) that are not open: a server slow to log in costs the
    // run one wait, not one per connection (where no thread can be started, one after the other).
    // An open that fails is kept, and the next Take of that connection throws it (it is not tried
    // a second time there).
    struct Target {
        const tServer *server;
        QString database;
    };
    void OpenAtOnce(const std::vector<Target> &targets, int cursorLocation);

    // `connection` is done with: a command on it failed (the server may have ended it; what it
    // left on it is unknown), or it ran a command that may have changed its session. It is closed,
    // so that the next Take opens another. A connection that is not kept here is left alone.
    void Retire(const ado::Connection &connection);
    // When `connection` is a kept one that is closed now (retired, or closed by its user), it is
    // replaced by the connection kept in its place, opened now when there is none; true when it
    // was replaced. Throws what the open throws.
    bool Renew(ado::Connection &connection);

    // Whether `connection` is the one kept for its database now.
    bool Keeps(const ado::Connection &connection);

    // The open connection to `database` (as Take opens it), handed over to one use until
    // GiveBack: the run keeps none to that database meanwhile. Throws what the open throws.
    ado::Connection Lend(const tServer &server, const QString &database, int cursorLocation);
    // `connection`, lent by Lend, is done with. The run keeps it again when `healthy` (its use read
    // all it asked for and failed nowhere), it is still open in its database and the run has not
    // opened another to it meanwhile; otherwise it is closed.
    void GiveBack(const ado::Connection &connection, bool healthy);

private:
    struct Lent {
        ado::Connection connection;
        QString openedIn;
    };
    struct Entry {
        QString key; // the connection string and the cursor location
        tServer server;
        QString database;
        int cursorLocation = 0;
        QString openedIn; // the database the connection was in when it opened
        ado::Connection connection;
        std::vector<ado::Connection> retired; // closed ones it replaced, to know them by (Renew)
        std::exception_ptr failedOpen;        // of OpenAtOnce, for the next Take
        std::vector<Lent> lent;               // handed over by Lend, not given back yet
    };
    Entry &entryFor(const tServer &server, const QString &database, int cursorLocation);
    Entry *find(const ado::Connection &connection);
    // Opens a connection as the entry names it; throws what the open throws.
    static ado::Connection OpenFor(const Entry &entry);
    // Makes `connection` the entry's, retiring the one it had.
    static void Install(Entry &entry, const ado::Connection &connection);

    std::deque<Entry> m_entries; // a deque: an entry stays where it is while others are added
    ado::PreLoginProbeMemo m_probes;
};

// A connection one use holds for a while: the run's connection to the database, lent (see above),
// when a run keeps its connections on the opening thread, else one of its own. It ends (given back
// to the run, or closed) with End or with the object, before the run ends. Open and End on the
// thread of the run; in between the connection may be used on another thread.
class tHeldConnection {
public:
    tHeldConnection() = default;
    ~tHeldConnection(); // End(false)
    tHeldConnection(const tHeldConnection &) = delete;
    tHeldConnection &operator=(const tHeldConnection &) = delete;

    // Opens the connection (the command timeout in seconds for what runs on it); throws what the
    // open throws.
    void Open(const tServer &server, const QString &database, int commandTimeout);
    const ado::Connection &connection() const { return m_connection; }
    // Done with: `healthy` when its use read all it asked for and failed nowhere, so that the run
    // may use it again.
    void End(bool healthy);

private:
    ado::Connection m_connection;
    tKeptConnections *m_kept = nullptr;
};

// Whether a command leaves the session as it found it, so that it may run on a kept connection: a
// stored procedure (its SET and USE end with it, and so do its temporary tables), or a text whose
// code (comments, string literals and quoted names aside) has no SET, USE, transaction statement,
// temporary object (#name), cursor or change of user.
bool SessionNeutral(int cmdType, const QString &text);
