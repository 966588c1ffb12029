// PRELOGIN and LOGIN7 of the TDS test endpoint (see TdsLogin.h).

#include "support/tds/TdsLogin.h"

#include <QStringList>

namespace qbltest::tds {

PreLogin ParsePreLogin(const QByteArray &message) {
    PreLogin out;
    Reader r(message);
    for (int guard = 0; guard < 64; ++guard) {
        const quint8 token = r.u8();
        if (!r.ok)
            return out;
        if (token == 0xFF) {
            out.ok = true;
            return out;
        }
        const quint16 offset = r.u16be();
        const quint16 length = r.u16be();
        if (!r.ok || offset + length > message.size())
            return out;
        if (token == 1 && length >= 1)
            out.encryption = quint8(message[offset]);
    }
    return out;
}

int MajorVersion(const QString &productVersion) { return productVersion.section(QLatin1Char('.'), 0, 0).toInt(); }

QByteArray PreLoginAnswer(quint8 encryption, const QString &productVersion) {
    // VERSION (6), ENCRYPTION (1), INSTOPT (1), THREADID (0), MARS (1, from 2005 on), terminator
    const QStringList parts = productVersion.split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    const int build = parts.value(2).toInt();
    const bool mars = major >= 9;
    const int optionCount = mars ? 5 : 4;
    const int start = optionCount * 5 + 1;
    Writer w;
    auto option = [&](unsigned token, int offset, int length) {
        w.u8(token);
        w.u16be(unsigned(offset));
        w.u16be(unsigned(length));
    };
    option(0, start, 6);
    option(1, start + 6, 1);
    option(2, start + 7, 1);
    option(3, start + 8, 0);
    if (mars)
        option(4, start + 8, 1);
    w.u8(0xFF);
    w.u8(unsigned(major));
    w.u8(unsigned(minor));
    w.u16be(unsigned(build));
    w.u16(0);
    w.u8(encryption);
    w.u8(0); // INSTOPT: the instance matched
    if (mars)
        w.u8(0); // MARS off
    return w.bytes;
}

Version ServerVersion(const QString &productVersion, Version asked) {
    return MajorVersion(productVersion) < 9 ? Version::V71 : asked;
}

namespace {

QString Field(const QByteArray &m, int at, bool password = false) {
    Reader r(m, at);
    const quint16 offset = r.u16();
    const quint16 chars = r.u16();
    if (!r.ok || offset + chars * 2 > m.size())
        return QString();
    QByteArray bytes = m.mid(offset, chars * 2);
    if (password) {
        // each byte: XOR 0xA5, then swap the nibbles
        for (char &c : bytes) {
            const unsigned char x = static_cast<unsigned char>(c) ^ 0xA5;
            c = char(((x << 4) & 0xF0) | (x >> 4));
        }
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
}

} // namespace

Login7 ParseLogin7(const QByteArray &m) {
    Login7 out;
    if (m.size() < 94)
        return out;
    Reader r(m);
    r.u32(); // length
    out.tdsVersion = r.u32();
    out.packetSize = int(r.u32());
    out.hostName = Field(m, 36);
    out.user = Field(m, 40);
    out.password = Field(m, 44, true);
    out.appName = Field(m, 48);
    out.database = Field(m, 68);
    out.ok = r.ok;
    return out;
}

bool ClientVersion(const Login7 &login, Version &v) {
    if (login.tdsVersion >= 0x72000000u) {
        v = Version::V72;
        return true;
    }
    if (login.tdsVersion >= 0x71000000u) {
        v = Version::V71;
        return true;
    }
    return false;
}

QByteArray LoginAccepted(const QString &database, const QString &productVersion, int packetSize, Version v,
                         const QString &serverName) {
    Writer w;
    WriteDatabaseChange(w, database, QStringLiteral("master"), 2, serverName, v);
    WriteCollationChange(w);
    WriteEnvChange(w, 2, QStringLiteral("us_english"), QString());
    qbl::engine::Error info;
    info.number = 5703;
    info.severity = 0;
    info.message = QStringLiteral("Changed language setting to us_english.");
    WriteMessage(w, false, info, serverName, v);
    const QStringList parts = productVersion.split(QLatin1Char('.'));
    const int build = parts.value(2).toInt();
    QByteArray version;
    version.append(char(parts.value(0).toInt()));
    version.append(char(parts.value(1).toInt()));
    version.append(char(build >> 8));
    version.append(char(build & 0xFF));
    WriteLoginAck(w, v, QStringLiteral("Quorbel TDS test endpoint"), version);
    WriteEnvChange(w, 4, QString::number(packetSize), QString::number(packetSize));
    WriteDone(w, kDone, kDoneFinal, 0, v);
    return w.bytes;
}

QByteArray LoginRefused(const qbl::engine::Error &e, Version v, const QString &serverName) {
    Writer w;
    WriteMessage(w, true, e, serverName, v);
    WriteDone(w, kDone, kDoneError, 0, v);
    return w.bytes;
}

} // namespace qbltest::tds
