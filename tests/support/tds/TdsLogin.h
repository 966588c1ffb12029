#pragma once
// How the TDS test endpoint greets a client: the PRELOGIN exchange (version, encryption, MARS),
// the LOGIN7 record (SQL Server authentication, database, packet size, TDS version) and the
// answer to it, checked against the embedded server's own logins: ENVCHANGE, INFO, LOGINACK and
// DONE, or Msg 18456 / 4060 as SQL Server sends them. Test code only.

#include "support/tds/TdsWire.h"

#include <QByteArray>
#include <QString>

namespace qbltest::tds {

// PRELOGIN encryption bytes.
enum Encryption : quint8 { kEncryptOff = 0, kEncryptOn = 1, kEncryptNotSupported = 2, kEncryptRequired = 3 };

struct PreLogin {
    bool ok = false;
    quint8 encryption = kEncryptNotSupported;
};
PreLogin ParsePreLogin(const QByteArray &message);
// The major version of a product version ("8.00.2039" -> 8).
int MajorVersion(const QString &productVersion);
// The server's PRELOGIN answer. From 2005 on it names MARS (off), which a 7.2 client needs to
// stay on 7.2; a 2000 server knows no MARS and leaves the option out.
QByteArray PreLoginAnswer(quint8 encryption, const QString &productVersion);
// The version a server answers a login in: a 2000 server speaks 7.1 whatever the client asks for.
Version ServerVersion(const QString &productVersion, Version asked);

struct Login7 {
    bool ok = false;
    quint32 tdsVersion = 0;
    int packetSize = 4096;
    QString user;
    QString password;
    QString database;
    QString hostName;
    QString appName;
};
Login7 ParseLogin7(const QByteArray &message);

// The version a login asks for, or false for anything before 7.1.
bool ClientVersion(const Login7 &login, Version &v);

// The tokens of a successful login to `database` of a server answering as `productVersion`
// ("9.00.3042.00"), with the packet size the server takes.
QByteArray LoginAccepted(const QString &database, const QString &productVersion, int packetSize, Version v,
                         const QString &serverName);
// The tokens of a refused login: the engine's error and a DONE with the error flag.
QByteArray LoginRefused(const qbl::engine::Error &e, Version v, const QString &serverName);

} // namespace qbltest::tds
