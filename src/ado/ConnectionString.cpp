#include "ado/ConnectionString.h"

#include "ado/AdoError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <dlfcn.h>
#include <link.h>
#include <odbcinst.h>
#include <unistd.h>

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

std::optional<QString> FreeTdsValue(const QString &value) {
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')))
        return value;
    if (!value.contains(QLatin1Char('}')))
        return QLatin1Char('{') + value + QLatin1Char('}');
    return std::nullopt;
}

namespace {

// unixODBC (2.3.11 and later) reads a UTF-16 connection string for itself, to find the library
// to load (DRIVER, DSN, FILEDSN) and its own DMEnvAttr/DMConnAttr/DMStmtAttr, by the low byte of
// each code unit, up to the first that is zero. To it a letter such as U+013B, U+017B, U+017D or
// U+013D is ";", "{", "}" or "=", so a value could name another library or attribute.
bool DriverManagerMisreads(const QString &value) {
    for (const QChar c : value) {
        const char low = char(c.unicode() & 0xFF);
        if (c.unicode() > 0x7F && (low == 0 || low == ';' || low == '{' || low == '}' || low == '='))
            return true;
    }
    return false;
}

// FreeTDS is given the string as it is (through its UTF-16 entry point) and reads every letter
// right. Right after DRIVER its string holds an attribute that no driver reads, whose name is
// U+0100: the driver manager's reading ends there, before any value.
const QString kDriverManagerStop = QString(QChar(0x100)) + QStringLiteral("=;");

// Why a value cannot be given to a driver exactly.
enum class Unsendable {
    None,
    NoFreeTdsForm,         // FreeTDS has no form that it reads back exactly (FreeTdsValue)
    DriverManagerMisreads, // a letter the driver manager reads as ";", "{", "}", "=" or the end
    EndsValue,             // a "}": a driver whose quoting is not known may end the value there
};

// The refusal of a value, naming its field (never the value).
Error RefusedValue(const QString &field, Unsendable why) {
    QString text;
    switch (why) {
    case Unsendable::NoFreeTdsForm:
        text = QStringLiteral("The %1 cannot be passed to the SQL Server driver (FreeTDS): it holds \"}\" together "
                              "with \";\" or a leading \"{\".");
        break;
    case Unsendable::DriverManagerMisreads:
        text = QStringLiteral("The %1 cannot be passed to the ODBC driver manager: it holds a letter that it reads "
                              "as \";\", \"{\", \"}\", \"=\" or the end.");
        break;
    default:
        text = QStringLiteral("The %1 cannot be passed to the ODBC driver: it holds \"}\", where the driver may end "
                              "the value.");
        break;
    }
    return Error(adErrGeneral, text.arg(field) + QStringLiteral(" Nothing was sent to the server."));
}

// The connection-string writer of one driver: FreeTDS's forms, or the ODBC rule for a value that
// cannot end early (see BuildOdbcConnect).
class OdbcWriter {
public:
    explicit OdbcWriter(bool freeTds) : m_freeTds(freeTds) {}

    // Appends KEY=value, unless the driver cannot be given the value exactly: then nothing is
    // appended and the answer says why.
    Unsendable add(const QString &key, const QString &value) {
        QString text;
        if (m_freeTds) {
            const std::optional<QString> v = FreeTdsValue(value);
            if (!v)
                return Unsendable::NoFreeTdsForm;
            text = *v;
        } else {
            if (DriverManagerMisreads(value))
                return Unsendable::DriverManagerMisreads;
            if (value.contains(QLatin1Char('}')))
                return Unsendable::EndsValue;
            const bool needs = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('{')) ||
                               value.contains(QLatin1Char('=')) ||
                               (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
            text = needs ? OdbcQuote(value) : value;
        }
        out += key + QLatin1Char('=') + text + QLatin1Char(';');
        return Unsendable::None;
    }
    // As add; a value the driver cannot take is refused, naming the field (never the value).
    void require(const QString &key, const QString &value, const QString &field) {
        const Unsendable why = add(key, value);
        if (why != Unsendable::None)
            throw RefusedValue(field, why);
    }
    // Ends the part of the string the driver manager reads (FreeTDS only; see kDriverManagerStop).
    void endDriverManagerPart() {
        if (m_freeTds)
            out += kDriverManagerStop;
    }

    QString out;

private:
    bool m_freeTds;
};

// The driver name is the one value the driver manager reads; by the low byte it reads ASCII only
// as written.
void RequireAscii(const QString &driverName) {
    for (const QChar c : driverName)
        if (c.unicode() > 0x7F)
            throw Error(adErrGeneral, QStringLiteral("The driver name cannot be passed to the ODBC driver manager: "
                                                     "it holds a character other than ASCII."));
}

// The host (with its \instance) and the port of a Data Source, local names as "localhost".
struct ServerAddress {
    QString server;
    QString port;
    QString host;
    bool instance = false;
};
ServerAddress ReadServerAddress(QString ds, QString port) {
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
    return {host + instance, port, host, !instance.isEmpty()};
}

} // namespace

QString OdbcDriverLibrary(const QString &driverName) {
    const QByteArray name = driverName.toLatin1();
    static QMutex mutex; // odbcinst keeps the file's path in a buffer of its own
    QMutexLocker lock(&mutex);
    for (const char *key : {"Driver64", "Driver"}) {
        char library[4096] = {};
        SQLGetPrivateProfileString(name.constData(), key, "", library, int(sizeof library), "ODBCINST.INI");
        if (library[0] != '\0')
            return QString::fromLocal8Bit(library);
    }
    return driverName;
}

namespace {

// The text FreeTDS's ODBC driver puts before each of its messages: a library that holds it is
// FreeTDS's driver.
constexpr char kFreeTdsMark[] = "[FreeTDS][SQL Server]";
constexpr qint64 kMaxDriverLibrary = qint64(256) << 20;

bool HoldsFreeTdsMark(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray mark(kFreeTdsMark);
    QByteArray tail;
    while (!f.atEnd()) {
        const QByteArray block = tail + f.read(1 << 20);
        if (block.contains(mark))
            return true;
        tail = block.right(mark.size() - 1);
    }
    return false;
}

// The folder of drivers of the driver manager: unixODBC built with one, as Debian's is (the folder
// "odbc" beside its own library, /usr/lib/<multiarch>/odbc), sets libltdl's search path to it
// before it loads a driver. "" when the driver manager's library is not loaded.
QString DriverManagerFolder() {
    static const QString folder = [] {
        QString library;
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *found) {
                const QString name = QFile::decodeName(info->dlpi_name);
                if (!QFileInfo(name).fileName().startsWith(QLatin1String("libodbc.so")))
                    return 0;
                *static_cast<QString *>(found) = name;
                return 1;
            },
            &library);
        const QString path = QFileInfo(library).canonicalFilePath();
        return path.isEmpty() ? QString() : QFileInfo(path).path() + QStringLiteral("/odbc");
    }();
    return folder;
}

// The file the dynamic loader opens for a bare file name (from its cache and its default
// folders), asked of the loader itself: the library is loaded (as the driver manager is about to
// load it) and let go. "" when the loader does not find it.
QString LoaderPath(const QString &name) {
    void *handle = dlopen(QFile::encodeName(name).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return QString();
    link_map *map = nullptr;
    QString path;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = QFile::decodeName(map->l_name);
    dlclose(handle);
    return path;
}

} // namespace

QString DriverLibraryPath(const QString &library) {
    if (library.startsWith(QLatin1Char('/')))
        return library;
    if (library.isEmpty() || library.contains(QLatin1Char('/')))
        return QString(); // a path from the current folder: not identified
    QStringList folders{DriverManagerFolder()};
    for (const char *variable : {"LTDL_LIBRARY_PATH", "LD_LIBRARY_PATH"})
        folders += qEnvironmentVariable(variable).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + library;
        if (!folder.isEmpty() && ::access(QFile::encodeName(path).constData(), R_OK) == 0)
            return path;
    }
    return LoaderPath(library);
}

bool IsFreeTdsDriver(const QString &driverName) {
    const QString library = DriverLibraryPath(OdbcDriverLibrary(driverName));
    if (library.isEmpty())
        return false;
    const QFileInfo file(library);
    const QString path = file.canonicalFilePath();
    const QFileInfo target(path);
    if (path.isEmpty() || !target.isFile() || target.size() > kMaxDriverLibrary)
        return false;
    // Looked at once per file as it is (a replaced library is looked at again).
    static QMutex mutex;
    static QHash<QString, bool> seen;
    const QString key = path + u'|' + QString::number(target.size()) + u'|' +
                        QString::number(target.lastModified().toMSecsSinceEpoch());
    {
        QMutexLocker lock(&mutex);
        const auto it = seen.constFind(key);
        if (it != seen.constEnd())
            return *it;
    }
    const bool freeTds = HoldsFreeTdsMark(path);
    QMutexLocker lock(&mutex);
    seen.insert(key, freeTds);
    return freeTds;
}

OdbcConnectRequest BuildOdbcConnect(const ConnectionProperties &p, const QString &driver, const QString &tdsVersion) {
    const QString driverName = p.driver.isEmpty() ? driver : p.driver;
    RequireAscii(driverName);
    const bool freeTds = IsFreeTdsDriver(driverName);
    OdbcWriter w(freeTds);
    OdbcConnectRequest request;
    w.require(QStringLiteral("DRIVER"), driverName, QStringLiteral("driver name"));
    w.endDriverManagerPart();
    QString port = p.port.trimmed();
    const QString ds = p.dataSource.trimmed();
    ServerAddress address;
    if (!ds.isEmpty()) {
        address = ReadServerAddress(ds, port);
        w.require(QStringLiteral("SERVER"), address.server, QStringLiteral("server name"));
        port = address.port;
    }
    if (!port.isEmpty())
        w.require(QStringLiteral("PORT"), port, QStringLiteral("port"));
    if (freeTds && !ds.isEmpty() && (!address.instance || !port.isEmpty())) {
        request.probeHost = address.host;
        request.probePort = port.isEmpty() ? 1433 : port.toInt();
    }
    if (!p.initialCatalog.isEmpty() && w.add(QStringLiteral("DATABASE"), p.initialCatalog) != Unsendable::None) {
        if (!freeTds)
            w.require(QStringLiteral("DATABASE"), p.initialCatalog, QStringLiteral("database name"));
        request.useDatabase = p.initialCatalog;
    }
    if (freeTds) {
        // Pin the protocol to TDS 7.x: FreeTDS's "auto" falls back to Sybase's TDS 5.0 after a
        // timeout, which sends the password unencrypted and can hang while disconnecting.
        QString tds = tdsVersion.trimmed();
        if (tds.isEmpty())
            tds = qEnvironmentVariable("QBL_TDS_VERSION").trimmed();
        if (tds.isEmpty())
            tds = QStringLiteral("7.2");
        w.require(QStringLiteral("TDS_Version"), tds, QStringLiteral("TDS version"));
        // A server sends at most TEXTSIZE bytes of a text, image or (max) value, 4,096 unless the
        // client sets it: the largest, as the server's own drivers do.
        w.add(QStringLiteral("TextSize"), QStringLiteral("2147483647"));
    }
    if (p.integratedSecurity || p.trustedConnection) {
        w.add(QStringLiteral("Trusted_Connection"), QStringLiteral("Yes"));
    } else if (p.hasUserId || !p.password.isEmpty()) {
        w.require(QStringLiteral("UID"), p.userId, QStringLiteral("user name"));
        w.require(QStringLiteral("PWD"), p.password, QStringLiteral("password"));
    }
    request.connectionString = w.out;
    return request;
}

} // namespace ado
