#pragma once
// Fault hook of the TDS test endpoint: the connection is closed in place of the answer to a
// chosen request, as a server or network that goes away while a query runs. A cut is armed for
// the n-th request whose text holds a given piece (on a connection whose current database is a
// given one, or on any), counted over all connections of the endpoint; it fires once.
//
//   srv.endpoint().cutAtStatement({.containing = "syscomments", .database = "ShopNext"});
//
// Thread-safe: connections ask it from their own threads.

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QVector>

namespace qbltest::tds {

struct StatementCut {
    QString containing;  // a piece of the request's SQL text (as written, case counts)
    QString database;    // only requests on a connection in this database ("" any)
    int occurrence = 1;  // the n-th matching request is cut
    int answerBytes = 0; // bytes of its answer sent before the close (0: none at all)
};

class StatementCuts {
public:
    void arm(const StatementCut &cut);
    // Whether the request (its message bytes, the SQL text in them as UTF-16) is cut on a
    // connection in `database`; answerBytes then receives how much of the answer goes out first.
    bool take(const QByteArray &request, const QString &database, int &answerBytes);
    int fired() const; // cuts that have fired so far
    void clear();      // disarms the cuts that have not fired

private:
    struct Armed {
        StatementCut cut;
        QByteArray needle; // the piece as UTF-16LE bytes
        int seen = 0;
    };
    mutable QMutex m_mutex;
    QVector<Armed> m_armed;
    int m_fired = 0;
};

} // namespace qbltest::tds
