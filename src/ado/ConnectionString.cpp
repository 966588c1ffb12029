#include "ado/ConnectionString.h"

#include "ado/AdoError.h"

namespace ado {

QString QuoteConnectionValue(const QString &value) {
    bool needs = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    for (const QChar c : value) {
        if (c == QLatin1Char(';') || c == QLatin1Char('=') || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
            c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            needs = true;
            break;
        }
    }
    if (!needs)
        return value;
    if (!value.contains(QLatin1Char('"')))
        return QLatin1Char('"') + value + QLatin1Char('"');
    if (!value.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    QString v = value;
    v.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QVector<QPair<QString, QString>> ParseConnectionString(const QString &s) {
    QVector<QPair<QString, QString>> pairs;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto fail = [] { Raise(adErrInvalidArgument); };
    while (i < n) {
        while (i < n && (s[i].isSpace() || s[i] == QLatin1Char(';')))
            ++i;
        if (i >= n)
            break;
        // Key: up to "="; "==" stands for an "=" inside the key.
        QString key;
        bool haveEquals = false;
        while (i < n) {
            if (s[i] == QLatin1Char('=')) {
                if (i + 1 < n && s[i + 1] == QLatin1Char('=')) {
                    key += QLatin1Char('=');
                    i += 2;
                    continue;
                }
                haveEquals = true;
                ++i;
                break;
            }
            if (s[i] == QLatin1Char(';'))
                break;
            key += s[i++];
        }
        key = key.trimmed();
        if (!haveEquals || key.isEmpty())
            fail();
        while (i < n && s[i].isSpace() && s[i] != QLatin1Char(';'))
            ++i;
        QString value;
        if (i < n && (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\''))) {
            const QChar q = s[i++];
            bool closed = false;
            while (i < n) {
                if (s[i] == q) {
                    if (i + 1 < n && s[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                fail();
            while (i < n && s[i].isSpace())
                ++i;
            if (i < n && s[i] != QLatin1Char(';'))
                fail();
        } else {
            const qsizetype start = i;
            while (i < n && s[i] != QLatin1Char(';'))
                ++i;
            value = s.mid(start, i - start).trimmed();
        }
        pairs.append({key, value});
    }
    return pairs;
}

namespace {
bool IsTrue(const QString &v) {
    const QString t = v.trimmed().toLower();
    return t == QLatin1String("sspi") || t == QLatin1String("true") || t == QLatin1String("yes");
}
} // namespace

ConnectionProperties ReadConnectionProperties(const QString &connectionString) {
    ConnectionProperties p;
    for (const auto &[rawKey, value] : ParseConnectionString(connectionString)) {
        const QString key = rawKey.toLower();
        if (key == QLatin1String("provider"))
            p.provider = value;
        else if (key == QLatin1String("data source") || key == QLatin1String("server") ||
                 key == QLatin1String("address") || key == QLatin1String("addr") ||
                 key == QLatin1String("network address"))
            p.dataSource = value;
        else if (key == QLatin1String("initial catalog") || key == QLatin1String("database"))
            p.initialCatalog = value;
        else if (key == QLatin1String("user id") || key == QLatin1String("uid") || key == QLatin1String("user")) {
            p.userId = value;
            p.hasUserId = true;
        } else if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            p.password = value;
        else if (key == QLatin1String("integrated security"))
            p.integratedSecurity = IsTrue(value);
        else if (key == QLatin1String("trusted_connection"))
            p.trustedConnection = IsTrue(value);
        else if (key == QLatin1String("driver"))
            p.driver = value;
        else if (key == QLatin1String("port"))
            p.port = value;
    }
    return p;
}

bool IsEmbeddedDataSource(const QString &dataSource, QString *instanceName) {
    const QString ds = dataSource.trimmed();
    if (!ds.startsWith(QLatin1String("embedded:"), Qt::CaseInsensitive))
        return false;
    if (instanceName)
        *instanceName = ds.mid(9).trimmed();
    return true;
}

QString OdbcQuote(const QString &value) {
    QString v = value;
    v.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString BuildOdbcConnectionString(const ConnectionProperties &p, const QString &driver) {
    // FreeTDS takes every value in braces. A driver named in the string itself may not strip
    // them (SQLite's does not), so there only values that need it are braced.
    const bool braceAll = p.driver.isEmpty();
    auto OdbcQuote = [braceAll](const QString &value) {
        if (braceAll || value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
            value.contains(QLatin1Char('}')) || value.contains(QLatin1Char('=')) ||
            (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace())))
            return ado::OdbcQuote(value);
        return value;
    };
    QString out = QStringLiteral("DRIVER=") + OdbcQuote(p.driver.isEmpty() ? driver : p.driver) + QLatin1Char(';');
    QString ds = p.dataSource.trimmed();
    QString port = p.port.trimmed();
    if (!ds.isEmpty()) {
        if (ds.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
            ds = ds.mid(4).trimmed();
        if (ds.startsWith(QLatin1String("np:"), Qt::CaseInsensitive) ||
            ds.startsWith(QLatin1String("lpc:"), Qt::CaseInsensitive) ||
            ds.startsWith(QLatin1String("admin:"), Qt::CaseInsensitive))
            throw Error(adErrGeneral, QStringLiteral("Named-pipe and shared-memory connections are not supported here; "
                                                     "give the server as host, host\\instance or host,port."));
        const qsizetype comma = ds.lastIndexOf(QLatin1Char(','));
        if (comma >= 0) {
            port = ds.mid(comma + 1).trimmed();
            ds = ds.left(comma).trimmed();
        }
        QString host = ds;
        QString instance;
        const qsizetype slash = ds.indexOf(QLatin1Char('\\'));
        if (slash >= 0) {
            host = ds.left(slash);
            instance = ds.mid(slash);
        }
        if (host == QLatin1String(".") || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0 ||
            host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            host = QStringLiteral("localhost");
        out += QStringLiteral("SERVER=") + OdbcQuote(host + instance) + QLatin1Char(';');
    }
    if (!port.isEmpty())
        out += QStringLiteral("PORT=") + OdbcQuote(port) + QLatin1Char(';');
    if (!p.initialCatalog.isEmpty())
        out += QStringLiteral("DATABASE=") + OdbcQuote(p.initialCatalog) + QLatin1Char(';');
    if (braceAll) {
        // Pin the protocol to TDS 7.x: FreeTDS's "auto" falls back to Sybase's TDS 5.0 after a
        // timeout, which sends the password unencrypted and can hang while disconnecting.
        QString tds = qEnvironmentVariable("QBL_TDS_VERSION").trimmed();
        if (tds.isEmpty())
            tds = QStringLiteral("7.2");
        out += QStringLiteral("TDS_Version=") + OdbcQuote(tds) + QLatin1Char(';');
    }
    if (p.integratedSecurity || p.trustedConnection) {
        out += QStringLiteral("Trusted_Connection=") + OdbcQuote(QStringLiteral("Yes")) + QLatin1Char(';');
    } else if (p.hasUserId || !p.password.isEmpty()) {
        out += QStringLiteral("UID=") + OdbcQuote(p.userId) + QLatin1Char(';');
        out += QStringLiteral("PWD=") + OdbcQuote(p.password) + QLatin1Char(';');
    }
    return out;
}

} // namespace ado
