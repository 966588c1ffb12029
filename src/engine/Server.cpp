// Instances, databases, logins, the handle pool and connect().

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/internal/EngineImpl.h"
#include "engine/internal/Messages.h"
#include "engine/internal/ReadAheadVfs.h"
#include "engine/internal/SessionImpl.h"
#include "engine/internal/SqliteMemory.h"
#include "engine/internal/SqliteUtil.h"
#include "engine/internal/TableStorage.h"

namespace qbl::engine {

Error makeError(int number, const QString &message, int severity, int state) {
    Error e;
    e.number = number;
    e.message = message;
    e.severity = severity;
    e.state = state;
    return e;
}

QString instancesRoot() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/quorbel/servers");
}

static bool validInstanceName(const QString &name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$"));
    return re.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

QString instanceDir(const QString &name) { return instancesRoot() + u'/' + name; }
QString masterFile(const QString &instance) { return instanceDir(instance) + QStringLiteral("/master.mdf"); }

bool instanceExists(const QString &name) { return validInstanceName(name) && QFileInfo::exists(masterFile(name)); }

bool endedByError(const ExecResult &out, const Error &err) {
    if (out.statementErrors.isEmpty())
        return true;
    const Error &first = out.statementErrors.front().error;
    return first.number != err.number || first.line != err.line || first.state != err.state ||
           first.procedure != err.procedure || first.message != err.message;
}

QString versionText(VersionMode mode) {
    switch (mode) {
    case VersionMode::Sql2000:
        return QStringLiteral("8.00.2039");
    case VersionMode::Sql2005Rtm:
        return QStringLiteral("9.00.1399.06");
    case VersionMode::Sql2005Sp2:
        return QStringLiteral("9.00.3042.00");
    }
    return QString();
}

static QString lookUpOsLogin() {
    QString user;
    if (struct passwd *pw = getpwuid(getuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
    if (user.isEmpty())
        user = qEnvironmentVariable("USER", QStringLiteral("user"));
    QString host = QSysInfo::machineHostName().section(u'.', 0, 0).toUpper();
    return host + u'\\' + user;
}

QString currentOsLogin() {
    // the account and host name do not change while the program runs; every connect asks
    static const QString login = lookUpOsLogin();
    return login;
}

// ---------------------------------------------------------------------------------------------
// handle pool

namespace {
QMutex g_poolMutex;
QMultiHash<QString, std::shared_ptr<Handle>> g_pool;

QMutex g_nativeMutex;
QHash<QString, NativeProcedure> g_native;

QMutex g_identityMutex;
QHash<QString, QHash<qint64, qint64>> g_identityTaken; // file -> table id -> last value taken
} // namespace

// Removes a database file with its write-ahead log and the log's index.
static void removeDatabaseFile(const QString &file) {
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

void keepIdentityTaken(const QString &file, qint64 tableId, qint64 current) {
    QMutexLocker lock(&g_identityMutex);
    g_identityTaken[file][tableId] = current;
}

std::optional<qint64> identityTaken(const QString &file, qint64 tableId) {
    QMutexLocker lock(&g_identityMutex);
    auto f = g_identityTaken.constFind(file);
    if (f == g_identityTaken.cend())
        return std::nullopt;
    auto t = f->constFind(tableId);
    return t == f->cend() ? std::nullopt : std::optional<qint64>(*t);
}

void forgetIdentityTaken(const QString &file, qint64 tableId) {
    QMutexLocker lock(&g_identityMutex);
    auto f = g_identityTaken.find(file);
    if (f != g_identityTaken.end())
        f->remove(tableId);
}

std::shared_ptr<Handle> acquireHandle(const QString &file, bool create, Error &err) {
    {
        QMutexLocker lock(&g_poolMutex);
        auto it = g_pool.find(file);
        if (it != g_pool.end()) {
            auto h = it.value();
            g_pool.erase(it);
            h->changesAtAcquire = sqlite3_total_changes64(h->db);
            return h;
        }
    }
    if (!create && !QFileInfo::exists(file)) {
        err = makeError(Msg::FileNotFound, {file});
        return nullptr;
    }
    useSqliteMemory(); // before the process's first database, or it changes nothing
    sqlite3 *db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, flags, readAheadVfsName());
    if (rc != SQLITE_OK) {
        QString m = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        if (db)
            sqlite3_close(db);
        err = makeError(Msg::FileNotOpened, {file, m});
        return nullptr;
    }
    sqlite3_busy_timeout(db, kLockWaitMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_extended_result_codes(db, 1);
    // a write-ahead log that is synced at each checkpoint: a crash of the program or of the
    // system loses at most the last transactions and never damages the file
    execSql(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    execSql(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    // The page cache stays at SQLite's default 2 MB: a file's pages stay in the system's file
    // cache anyway, while a larger cache is filled with fresh memory on every long scan (a COUNT(*)
    // or a full read of a 100 MB table took three to five times longer with a 32 MB cache, and
    // kept 32 MB per pooled handle).
    auto h = std::make_shared<Handle>();
    h->db = db;
    h->file = file;
    h->memo.watch(db);
    registerFunctions(h.get());
    registerPlusChain(h.get());
    upgradeUniqueidentifierOrder(db); // a file of an earlier Quorbel
    if (isEngineDatabase(db)) {
        execSql(db, indexColumnsTableSql()); // ... which has no table of index columns
        refreshCatalogViews(db);             // ... or views without the columns added since
    }
    h->changesAtAcquire = sqlite3_total_changes64(db);
    return h;
}

void releaseHandle(std::shared_ptr<Handle> h) {
    if (!h)
        return;
    h->session = nullptr;
    sqlite3_busy_timeout(h->db, kLockWaitMs); // the session's own wait goes with it
    if (!sqlite3_get_autocommit(h->db))
        execSql(h->db, QStringLiteral("ROLLBACK"));
    for (const QString &a : h->attached)
        execSql(h->db, QStringLiteral("DETACH DATABASE %1").arg(quoteId(a)));
    h->attached.clear();
    // What this handle wrote goes from the log into the file now, as far as no reader holds it
    // back (without waiting), so that a file nobody uses holds all of its database. A handle
    // that only read writes nothing: a log left full by a process that ended without closing is
    // read where it stands (SQLite checks it when the file is first opened) rather than copied
    // into the file again by every reader of a new process, which cost a comparison's reader the
    // copy of a whole table and a wait for the disk.
    if (sqlite3_total_changes64(h->db) != h->changesAtAcquire)
        sqlite3_wal_checkpoint_v2(h->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    QMutexLocker lock(&g_poolMutex);
    if (g_pool.count(h->file) >= 4)
        return;
    // keep the pool small: many instances come and go in one test program
    while (g_pool.size() >= 48)
        g_pool.erase(g_pool.begin());
    g_pool.insert(h->file, std::move(h));
}

void purgeHandles(const QString &file) {
    QMutexLocker lock(&g_poolMutex);
    g_pool.remove(file);
}

// ---------------------------------------------------------------------------------------------
// instances

static QString dbFileName(const QString &dir, const QString &name) {
    QString base = name;
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    if (base.isEmpty() || base.startsWith(u'.'))
        base.prepend(u'd');
    QString f = dir + u'/' + base + QStringLiteral(".mdf");
    int n = 1;
    while (QFileInfo::exists(f))
        f = dir + u'/' + base + QStringLiteral("_%1.mdf").arg(++n);
    return f;
}

static int cmptLevel(VersionMode m) { return isV9(m) ? 90 : 80; }

bool createInstance(const QString &name, VersionMode mode, Error &err) {
    if (!validInstanceName(name)) {
        err = makeError(Msg::InvalidInstanceName, {name});
        return false;
    }
    QString dir = instanceDir(name);
    if (QFileInfo::exists(masterFile(name))) {
        err = makeError(Msg::InstanceExists, {name});
        return false;
    }
    if (!QDir().mkpath(dir)) {
        err =
            makeError(5123, QStringLiteral("CREATE FILE encountered operating system error 5(Access is denied.) while "
                                           "attempting to open or create the physical file '%1'.")
                                .arg(dir));
        return false;
    }
    QString mf = masterFile(name);
    auto h = acquireHandle(mf, true, err);
    if (!h)
        return false;
    if (!initDatabaseFile(h->db, mode, true, err)) {
        h.reset();
        removeDatabaseFile(mf);
        return false;
    }
    Stmt meta(h->db, QStringLiteral("INSERT INTO qbl_meta VALUES('version_mode', ?)"));
    meta.bind(1, int(mode));
    meta.step();
    Stmt db(h->db, QStringLiteral("INSERT INTO sysdatabases(name, dbid, crdate, cmptlevel, filename, status) "
                                  "VALUES('master', 1, ?, ?, ?, 8)"));
    db.bind(1, nowText()).bind(2, cmptLevel(mode)).bind(3, mf);
    db.step();
    // the other system databases, so that database lists look like a server's
    const char *system[] = {"tempdb", "model", "msdb"};
    for (int k = 0; k < 3; ++k) {
        QString name = QString::fromLatin1(system[k]);
        QString file = dir + u'/' + name + QStringLiteral(".mdf");
        auto sh = acquireHandle(file, true, err);
        if (!sh || !initDatabaseFile(sh->db, mode, false, err)) {
            sh.reset();
            h.reset();
            QDir(dir).removeRecursively();
            return false;
        }
        sh.reset();
        Stmt sys(
            h->db,
            QStringLiteral(
                "INSERT INTO sysdatabases(name, dbid, crdate, cmptlevel, filename, status) VALUES(?, ?, ?, ?, ?, 0)"));
        sys.bind(1, name).bind(2, k + 2).bind(3, nowText()).bind(4, cmptLevel(mode)).bind(5, file);
        sys.step();
    }
    releaseHandle(h);
    return true;
}

bool dropInstance(const QString &name) {
    forgetInstanceMode(masterFile(name));
    if (!validInstanceName(name))
        return false;
    QDir dir(instanceDir(name));
    if (!dir.exists())
        return true;
    {
        QMutexLocker lock(&g_poolMutex);
        for (auto it = g_pool.begin(); it != g_pool.end();) {
            if (it.key().startsWith(dir.absolutePath() + u'/'))
                it = g_pool.erase(it);
            else
                ++it;
        }
    }
    return dir.removeRecursively();
}

static std::optional<DbEntry> readDb(Stmt &st) {
    if (!st.step())
        return std::nullopt;
    DbEntry e;
    e.name = st.text(0);
    e.dbid = st.i(1);
    e.file = st.text(2);
    e.status = st.i(3);
    return e;
}

std::optional<DbEntry> findDatabase(sqlite3 *master, const QString &name) {
    Stmt st(master, QStringLiteral("SELECT name, dbid, filename, status FROM sysdatabases WHERE name = ?"));
    st.bind(1, name);
    return readDb(st);
}

static std::optional<DbEntry> findDatabaseCached(Handle *master, const QString &name) {
    Stmt st(&master->statements, master->db,
            QStringLiteral("SELECT name, dbid, filename, status FROM sysdatabases WHERE name = ?"));
    if (!st.ok())
        return std::nullopt;
    st.bind(1, name);
    return readDb(st);
}

std::optional<DbEntry> findDatabaseById(sqlite3 *master, int dbid) {
    Stmt st(master, QStringLiteral("SELECT name, dbid, filename, status FROM sysdatabases WHERE dbid = ?"));
    st.bind(1, dbid);
    return readDb(st);
}

// The failure of a change to master's tables.
static Error masterReadOnly() { return makeError(Msg::ReadOnlyDatabase, {QStringLiteral("master")}); }

// Runs fn with a handle on master: the session's own when it is in master, else a pooled one.
template <typename F> static bool withMaster(SessionImpl &s, Error &err, F fn) {
    if (s.dbid() == 1)
        return fn(s.db());
    // a read of master in the batch (master.dbo.syslogins) holds it until the batch's own
    // transaction ends: that ends now, as a read of another database ends it (see attachForQuery)
    if (s.handle()->attached.contains(QStringLiteral("qbl_db1")) && !sqlite3_get_autocommit(s.db())) {
        if (s.tranCount() > 0) {
            err = masterReadOnly();
            return false;
        }
        execSql(s.db(), QStringLiteral("COMMIT"));
        execSql(s.db(), QStringLiteral("BEGIN"));
    }
    auto h = acquireHandle(masterFile(s.instance()), false, err);
    if (!h)
        return false;
    bool ok = fn(h->db);
    releaseHandle(h);
    return ok;
}

// Whether two paths name one file, through symbolic or hard links too (false when either is missing).
static bool sameFile(const QString &a, const QString &b) {
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether a database of the instance is stored in file (under whatever path it was attached).
static bool fileInUse(sqlite3 *master, const QString &file) {
    Stmt st(master, QStringLiteral("SELECT filename FROM sysdatabases"));
    while (st.step())
        if (sameFile(st.text(0), file))
            return true;
    return false;
}

static bool validDbName(const QString &name, Error &err) {
    if (name.trimmed().isEmpty() || name.size() > 128) {
        err = makeError(Msg::SyntaxNear, {name});
        return false;
    }
    return true;
}

// Adds the row of a database file to master's sysdatabases, with the next free dbid.
static bool registerDatabase(sqlite3 *master, SessionImpl &s, const QString &name, const QString &file, Error &err) {
    Stmt st(master, QStringLiteral("INSERT INTO sysdatabases(name, dbid, crdate, cmptlevel, filename, status) "
                                   "VALUES(?, (SELECT MAX(dbid) + 1 FROM sysdatabases), ?, ?, ?, 0)"));
    st.bind(1, name).bind(2, nowText()).bind(3, cmptLevel(s.mode())).bind(4, file);
    st.step();
    if (st.rc() != SQLITE_DONE) {
        err = masterReadOnly();
        return false;
    }
    return true;
}
bool createDatabase(SessionImpl &s, const QString &name, Error &err) {
    if (!validDbName(name, err))
        return false;
    return withMaster(s, err, [&](sqlite3 *m) {
        if (findDatabase(m, name)) {
            err = makeError(Msg::DatabaseExists, {name});
            return false;
        }
        QString file = dbFileName(instanceDir(s.instance()), name);
        auto h = acquireHandle(file, true, err);
        if (!h)
            return false;
        bool ok = initDatabaseFile(h->db, s.mode(), false, err);
        h.reset();
        if (!ok) {
            removeDatabaseFile(file);
            return false;
        }
        QFile log(file.left(file.size() - 4) + QStringLiteral("_log.ldf"));
        if (log.open(QIODevice::WriteOnly))
            log.write("quorbel-engine log\n");
        if (!registerDatabase(m, s, name, file, err)) {
            removeDatabaseFile(file);
            return false;
        }
        return true;
    });
}

bool dropDatabase(SessionImpl &s, const QString &name, Error &err) {
    return withMaster(s, err, [&](sqlite3 *m) {
        auto e = findDatabase(m, name);
        if (!e) {
            err = makeError(Msg::DropMissingOrNoPermission, {QStringLiteral("database"), name});
            return false;
        }
        if (e->dbid <= 4 || e->dbid == s.dbid()) {
            err = makeError(3702,
                            QStringLiteral("Cannot drop database \"%1\" because it is currently in use.").arg(e->name));
            return false;
        }
        Stmt st(m, QStringLiteral("DELETE FROM sysdatabases WHERE dbid = ?"));
        st.bind(1, e->dbid);
        st.step();
        if (st.rc() != SQLITE_DONE) {
            err = masterReadOnly();
            return false;
        }
        purgeHandles(e->file);
        if (QFileInfo(e->file).absolutePath() == QFileInfo(instanceDir(s.instance())).absoluteFilePath()) {
            removeDatabaseFile(e->file);
            QFile::remove(e->file.left(e->file.size() - 4) + QStringLiteral("_log.ldf"));
        }
        return true;
    });
}

bool setDatabaseOffline(SessionImpl &s, const QString &name, bool offline, Error &err) {
    return withMaster(s, err, [&](sqlite3 *m) {
        auto e = findDatabase(m, name);
        if (!e) {
            err = makeError(
                5011,
                QStringLiteral("User does not have permission to alter database '%1', the database does not exist, "
                               "or the database is not in a state that allows access checks.")
                    .arg(name));
            return false;
        }
        if (e->dbid == 1) {
            err = makeError(5058, QStringLiteral("Option 'OFFLINE' cannot be set in database 'master'."));
            return false;
        }
        Stmt st(m, QStringLiteral("UPDATE sysdatabases SET status = ? WHERE dbid = ?"));
        st.bind(1, offline ? (e->status | 512) : (e->status & ~512)).bind(2, e->dbid);
        st.step();
        if (st.rc() != SQLITE_DONE) {
            err = masterReadOnly();
            return false;
        }
        purgeHandles(e->file);
        return true;
    });
}

bool attachDatabase(SessionImpl &s, const QString &name, const QString &fileIn, const QString &log, Error &err) {
    if (!validDbName(name, err))
        return false;
    QString file = QFileInfo(fileIn).absoluteFilePath();
    return withMaster(s, err, [&](sqlite3 *m) {
        if (findDatabase(m, name)) {
            err = makeError(Msg::DatabaseExists, {name});
            return false;
        }
        auto fileMissing = [&](const QString &f) {
            err = makeError(Msg::FileNotFound, {f});
            return false;
        };
        if (!QFileInfo(file).isFile())
            return fileMissing(fileIn);
        if (!log.isEmpty() && !QFileInfo(log).isFile())
            return fileMissing(log);
        if (fileInUse(m, file)) {
            err = makeError(Msg::FileInUse, {fileIn});
            return false;
        }
        // Check the file is one of ours before touching it.
        QFile raw(file);
        QByteArray head;
        if (raw.open(QIODevice::ReadOnly))
            head = raw.read(16);
        raw.close();
        auto notOurs = [&]() {
            err = makeError(Msg::NotADatabaseFile, {fileIn});
            return false;
        };
        if (!head.startsWith("SQLite format 3"))
            return notOurs();
        useSqliteMemory();
        sqlite3 *probe = nullptr;
        bool ours = false;
        if (sqlite3_open_v2(file.toUtf8().constData(), &probe, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
            ours = isEngineDatabase(probe);
        sqlite3_close(probe);
        if (!ours)
            return notOurs();
        auto h = acquireHandle(file, false, err);
        if (!h)
            return false;
        Error viewErr;
        execSql(h->db, QStringLiteral("BEGIN"));
        bool ok = createCatalogViews(h->db, false, viewErr);
        execSql(h->db, ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        releaseHandle(h);
        if (!ok) {
            err = makeError(
                3415, QStringLiteral("Database '%1' cannot be upgraded because it is read-only or has read-only files.")
                          .arg(name));
            return false;
        }
        return registerDatabase(m, s, name, file, err);
    });
}

bool detachDatabase(SessionImpl &s, const QString &name, Error &err) {
    return withMaster(s, err, [&](sqlite3 *m) {
        auto e = findDatabase(m, name);
        if (!e) {
            err = makeError(15010, QStringLiteral("The database '%1' does not exist. Supply a valid database name. "
                                                  "To see available databases, use sys.databases.")
                                       .arg(name));
            return false;
        }
        if (e->dbid <= 4 || e->dbid == s.dbid()) {
            err = makeError(
                3703, QStringLiteral("Cannot detach the database '%1' because it is currently in use.").arg(e->name));
            return false;
        }
        Stmt st(m, QStringLiteral("DELETE FROM sysdatabases WHERE dbid = ?"));
        st.bind(1, e->dbid);
        st.step();
        purgeHandles(e->file);
        return st.rc() == SQLITE_DONE;
    });
}

// ---------------------------------------------------------------------------------------------
// logins: PBKDF2-HMAC-SHA256 with a random salt per login

static QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray out = u;
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < out.size(); ++k)
            out[k] = char(out[k] ^ u[k]);
    }
    return out;
}

static bool constantTimeEqual(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    unsigned char d = 0;
    for (int i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

bool addSqlLogin(SessionImpl &s, const QString &name, const QString &password, const QString &defaultDb, Error &err) {
    if (name.trimmed().isEmpty()) {
        err = makeError(15007, QStringLiteral("'%1' is not a valid login or you do not have permission.").arg(name));
        return false;
    }
    return withMaster(s, err, [&](sqlite3 *m) {
        QByteArray salt(16, '\0');
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), 4);
        const int iterations = 4096;
        QByteArray hash = pbkdf2(password.toUtf8(), salt, iterations);
        Stmt st(m, QStringLiteral(
                       "INSERT INTO qbl_logins(name, salt, hash, iterations, default_db) VALUES(?, ?, ?, ?, ?)"));
        st.bind(1, name)
            .bindBlob(2, salt)
            .bindBlob(3, hash)
            .bind(4, iterations)
            .bind(5, defaultDb.isEmpty() ? QStringLiteral("master") : defaultDb);
        st.step();
        if (st.rc() != SQLITE_DONE) {
            if ((st.rc() & 0xff) == SQLITE_CONSTRAINT)
                err = makeError(15025, QStringLiteral("The server principal '%1' already exists.").arg(name));
            else
                err = masterReadOnly();
            return false;
        }
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// connect

namespace {
QMutex g_modeMutex;
QHash<QString, VersionMode> g_modes; // master file → version; an instance keeps its version for life
} // namespace

void forgetInstanceMode(const QString &masterPath) {
    QMutexLocker lock(&g_modeMutex);
    g_modes.remove(masterPath);
}

std::unique_ptr<Session> connect(const QString &name, const QString &database, const Login &login, Error &err) {
    err = Error();
    if (!instanceExists(name)) {
        err = makeError(Msg::ServerNotFound, {});
        return nullptr;
    }
    auto master = acquireHandle(masterFile(name), false, err);
    if (!master)
        return nullptr;
    VersionMode mode = VersionMode::Sql2005Sp2;
    bool known = false;
    {
        QMutexLocker lock(&g_modeMutex);
        auto it = g_modes.constFind(master->file);
        if (it != g_modes.constEnd()) {
            mode = it.value();
            known = true;
        }
    }
    if (!known) {
        Stmt st(&master->statements, master->db,
                QStringLiteral("SELECT value FROM qbl_meta WHERE key = 'version_mode'"));
        if (!st.step()) {
            st.finalize();
            releaseHandle(master);
            err = makeError(Msg::ServerNotFound, {});
            return nullptr;
        }
        mode = VersionMode(st.i(0));
        st.finalize();
        QMutexLocker lock(&g_modeMutex);
        g_modes.insert(master->file, mode);
    }
    QString loginName;
    QString defaultDb = QStringLiteral("master");
    bool isDbo = true;
    if (login.integrated) {
        loginName = currentOsLogin();
    } else {
        Stmt st(master->db,
                QStringLiteral("SELECT name, salt, hash, iterations, default_db FROM qbl_logins WHERE name = ?"));
        st.bind(1, login.name);
        bool ok = false;
        if (st.step()) {
            QByteArray h = pbkdf2(login.password.toUtf8(), st.blob(1), st.i(3));
            ok = constantTimeEqual(h, st.blob(2));
            loginName = st.text(0);
            defaultDb = st.text(4);
        }
        if (!ok) {
            releaseHandle(master);
            err = makeError(18456, QStringLiteral("Login failed for user '%1'.").arg(login.name), 14, 1);
            return nullptr;
        }
        isDbo = false;
    }
    const bool explicitDb = !database.isEmpty();
    QString want = explicitDb ? database : defaultDb;
    auto entry = findDatabaseCached(master.get(), want);
    auto cannotOpen = [&]() { err = makeError(Msg::LoginDatabaseNotOpened, {want}, isV9(mode)); };
    if (!entry) {
        releaseHandle(master);
        cannotOpen();
        return nullptr;
    }
    if (entry->offline()) {
        releaseHandle(master);
        err = makeError(Msg::DatabaseOffline, {entry->name});
        return nullptr;
    }
    auto s = std::make_unique<SessionImpl>(name, mode, loginName, isDbo);
    if (entry->dbid == 1) {
        s->attachHandle(master, *entry);
    } else {
        releaseHandle(master);
        auto h = acquireHandle(entry->file, false, err);
        if (!h) {
            cannotOpen();
            return nullptr;
        }
        if (!h->verified && !isEngineDatabase(h->db)) {
            releaseHandle(h);
            err = makeError(Msg::NotADatabaseFile, {entry->file});
            return nullptr;
        }
        h->verified = true;
        s->attachHandle(h, *entry);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// native procedures

static QString nativeKey(const QString &instance, const QString &database, const QString &name) {
    QString n = name;
    // "dbo.name" and "[dbo].[name]" reach the same procedure
    n.remove(u'[').remove(u']');
    if (n.startsWith(QStringLiteral("dbo."), Qt::CaseInsensitive))
        n = n.mid(4);
    return instance.toLower() + u'\x1f' + database.toLower() + u'\x1f' + n.toLower();
}

void registerNativeProcedure(const QString &instance, const QString &database, const QString &name,
                             NativeProcedure procedure) {
    QMutexLocker lock(&g_nativeMutex);
    g_native.insert(nativeKey(instance, database, name), std::move(procedure));
}

const NativeProcedure *findNativeProcedure(const QString &instance, const QString &database, const QString &name) {
    QMutexLocker lock(&g_nativeMutex);
    auto it = g_native.constFind(nativeKey(instance, database, name));
    return it == g_native.constEnd() ? nullptr : &it.value();
}

// ---------------------------------------------------------------------------------------------
// fault injection (tests)

namespace {
struct Fault {
    int skip;
    Error error;
};
QMutex g_faultMutex;
QHash<QString, Fault> g_faults;
} // namespace

void injectFault(const QString &instance, int skipBatches, const Error &error) {
    QMutexLocker lock(&g_faultMutex);
    g_faults.insert(instance.toLower(), Fault{qMax(0, skipBatches), error});
}

void clearFaults() {
    QMutexLocker lock(&g_faultMutex);
    g_faults.clear();
}

bool takeFault(const QString &instance, Error &err) {
    QMutexLocker lock(&g_faultMutex);
    if (g_faults.isEmpty())
        return false;
    auto it = g_faults.find(instance.toLower());
    if (it == g_faults.end())
        return false;
    if (it->skip > 0) {
        --it->skip;
        return false;
    }
    err = it->error;
    g_faults.erase(it);
    return true;
}

// ---------------------------------------------------------------------------------------------
// scripts

QVector<ScriptBatch> splitScript(const QString &script) {
    QVector<ScriptBatch> out;
    static const QRegularExpression goLine(QStringLiteral("^\\s*GO\\s*(--.*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString cur;
    int curStart = 1;
    int line = 1;
    int pos = 0;
    // Inside a block comment (they nest), a string literal or a quoted name a "GO" line is text.
    int commentDepth = 0;
    QChar closer; // the quote or bracket an open literal or name waits for
    auto flush = [&]() {
        if (!cur.trimmed().isEmpty())
            out.push_back({cur, curStart});
        cur.clear();
    };
    while (pos <= script.size()) {
        int nl = script.indexOf(u'\n', pos);
        QString l = nl < 0 ? script.mid(pos) : script.mid(pos, nl - pos + 1);
        if (nl < 0 && l.isEmpty())
            break;
        QString bare = l;
        while (bare.endsWith(u'\n') || bare.endsWith(u'\r'))
            bare.chop(1);
        if (commentDepth == 0 && closer.isNull() && goLine.match(bare).hasMatch()) {
            flush();
            curStart = line + 1;
        } else {
            cur += l;
            for (int k = 0; k < bare.size(); ++k) {
                const QChar c = bare[k];
                const QChar next = k + 1 < bare.size() ? bare[k + 1] : QChar();
                if (!closer.isNull()) {
                    if (c == closer) {
                        if (next == closer)
                            ++k; // doubled: part of the literal or name
                        else
                            closer = QChar();
                    }
                } else if (commentDepth > 0) {
                    if (c == u'/' && next == u'*') {
                        ++commentDepth;
                        ++k;
                    } else if (c == u'*' && next == u'/') {
                        --commentDepth;
                        ++k;
                    }
                } else if (c == u'-' && next == u'-') {
                    break; // the rest of the line is a comment
                } else if (c == u'/' && next == u'*') {
                    commentDepth = 1;
                    ++k;
                } else if (c == u'\'' || c == u'"') {
                    closer = c;
                } else if (c == u'[') {
                    closer = u']';
                }
            }
        }
        ++line;
        if (nl < 0)
            break;
        pos = nl + 1;
    }
    flush();
    return out;
}

} // namespace qbl::engine
