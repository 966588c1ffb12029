// The T-SQL built-in functions as SQLite functions, the default collation and LIKE.

#include <QDateTime>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>
#include <cmath>

#include "engine/internal/EngineImpl.h"
#include "engine/internal/SessionImpl.h"
#include "engine/internal/SqlTypes.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {

SessionImpl *sessionOf(sqlite3_context *ctx) {
    auto *h = static_cast<Handle *>(sqlite3_user_data(ctx));
    return h ? h->session : nullptr;
}

QString argText(sqlite3_value **argv, int i) {
    const unsigned char *p = sqlite3_value_text(argv[i]);
    return p ? QString::fromUtf8(reinterpret_cast<const char *>(p), sqlite3_value_bytes(argv[i])) : QString();
}

bool argNull(sqlite3_value **argv, int i) { return sqlite3_value_type(argv[i]) == SQLITE_NULL; }

void resultText(sqlite3_context *ctx, const QString &s) {
    QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// ---- collation: case-insensitive, trailing blanks ignored (a default SQL Server collation)
int ciCompare(void *, int n1, const void *p1, int n2, const void *p2) {
    auto *a = static_cast<const unsigned char *>(p1);
    auto *b = static_cast<const unsigned char *>(p2);
    while (n1 > 0 && a[n1 - 1] == ' ')
        --n1;
    while (n2 > 0 && b[n2 - 1] == ' ')
        --n2;
    int n = n1 < n2 ? n1 : n2;
    for (int i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 0x80 || y >= 0x80) {
            QString sa = QString::fromUtf8(reinterpret_cast<const char *>(a), n1);
            QString sb = QString::fromUtf8(reinterpret_cast<const char *>(b), n2);
            int c = QString::compare(sa.toCaseFolded(), sb.toCaseFolded(), Qt::CaseSensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (x >= 'A' && x <= 'Z')
            x = x + 32;
        if (y >= 'A' && y <= 'Z')
            y = y + 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

// ---- LIKE with T-SQL patterns: % _ [abc] [a-z] [^x], case-insensitive
bool likeMatch(const QString &pat, int pi, const QString &s, int si, QChar esc) {
    while (pi < pat.size()) {
        QChar p = pat[pi];
        if (!esc.isNull() && p == esc && pi + 1 < pat.size()) {
            if (si >= s.size() || pat[pi + 1].toCaseFolded() != s[si].toCaseFolded())
                return false;
            pi += 2;
            ++si;
            continue;
        }
        if (p == u'%') {
            while (pi < pat.size() && pat[pi] == u'%')
                ++pi;
            if (pi == pat.size())
                return true;
            for (int k = si; k <= s.size(); ++k)
                if (likeMatch(pat, pi, s, k, esc))
                    return true;
            return false;
        }
        if (si >= s.size())
            return false;
        if (p == u'_') {
            ++pi;
            ++si;
            continue;
        }
        if (p == u'[') {
            int close = pat.indexOf(u']', pi + 2);
            if (close > 0) {
                QString set = pat.mid(pi + 1, close - pi - 1);
                bool neg = set.startsWith(u'^');
                if (neg)
                    set.remove(0, 1);
                QChar c = s[si].toCaseFolded();
                bool in = false;
                for (int k = 0; k < set.size(); ++k) {
                    if (k + 2 < set.size() && set[k + 1] == u'-') {
                        QChar lo = set[k].toCaseFolded(), hi = set[k + 2].toCaseFolded();
                        if (c >= lo && c <= hi)
                            in = true;
                        k += 2;
                    } else if (set[k].toCaseFolded() == c) {
                        in = true;
                    }
                }
                if (in == neg)
                    return false;
                pi = close + 1;
                ++si;
                continue;
            }
        }
        if (p.toCaseFolded() != s[si].toCaseFolded())
            return false;
        ++pi;
        ++si;
    }
    return si == s.size();
}

void fnLike(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString pat = argText(argv, 0);
    QString s = argText(argv, 1);
    QChar esc;
    if (argc == 3 && !argNull(argv, 2)) {
        QString e = argText(argv, 2);
        if (!e.isEmpty())
            esc = e[0];
    }
    // trailing blanks of the value do not stop a match that ends in %... T-SQL keeps them significant
    sqlite3_result_int(ctx, likeMatch(pat, 0, s, 0, esc) ? 1 : 0);
}

// ---- catalog functions
std::optional<ObjInfo> resolveArg(sqlite3_context *ctx, sqlite3_value **argv, int i) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, i))
        return std::nullopt;
    QStringList parts = splitObjectName(argText(argv, i).trimmed());
    QString prefix;
    auto o = s->resolveObject(parts, &prefix);
    if (!o || !prefix.isEmpty())
        return std::nullopt;
    return o;
}

void fnObjectId(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    auto o = resolveArg(ctx, argv, 0);
    if (!o ||
        (argc > 1 && !argNull(argv, 1) && argText(argv, 1).trimmed().compare(o->xtype, Qt::CaseInsensitive) != 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, o->id);
}

void fnObjectName(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0))
        return sqlite3_result_null(ctx);
    auto o = s->catalog().objectById(sqlite3_value_int64(argv[0]));
    if (!o)
        return sqlite3_result_null(ctx);
    resultText(ctx, o->name);
}

void fnObjectSchemaName(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0))
        return sqlite3_result_null(ctx);
    Catalog c = s->catalog();
    auto o = c.objectById(sqlite3_value_int64(argv[0]));
    if (!o)
        return sqlite3_result_null(ctx);
    resultText(ctx, c.schemaName(o->uid));
}

void fnObjectProperty(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    Catalog c = s->catalog();
    auto o = c.objectById(sqlite3_value_int64(argv[0]));
    if (!o)
        return sqlite3_result_null(ctx);
    const QString p = argText(argv, 1).trimmed().toLower();
    const QString &x = o->xtype;
    auto r = [&](bool b) { sqlite3_result_int(ctx, b ? 1 : 0); };
    if (p == u"isprocedure")
        return r(x == u"P");
    if (p == u"isinlinefunction")
        return r(x == u"IF");
    if (p == u"isscalarfunction")
        return r(x == u"FN");
    if (p == u"istablefunction")
        return r(x == u"TF");
    if (p == u"isview")
        return r(x == u"V");
    if (p == u"istrigger")
        return r(x == u"TR");
    if (p == u"isusertable")
        return r(x == u"U");
    if (p == u"istable")
        return r(x == u"U" || x == u"S");
    if (p == u"issystemtable")
        return r(x == u"S");
    if (p == u"isprimarykey")
        return r(x == u"PK");
    if (p == u"isforeignkey")
        return r(x == u"F");
    if (p == u"isdefaultcnst")
        return r(x == u"D");
    if (p == u"ischeckcnst")
        return r(x == u"C");
    if (p == u"isuniquecnst")
        return r(x == u"UQ");
    if (p == u"isconstraint")
        return r(x == u"PK" || x == u"F" || x == u"D" || x == u"C" || x == u"UQ");
    if (p == u"ismsshipped")
        return r(x == u"S");
    if (p == u"ownerid" || p == u"schemaid")
        return sqlite3_result_int(ctx, o->uid);
    if (p == u"isindexed" || p == u"tablehasclustindex" || p == u"tablehasprimarykey" || p == u"tablehasidentity") {
        if (x != u"U" && x != u"V")
            return sqlite3_result_null(ctx);
        QString sql;
        if (p == u"isindexed")
            sql = QStringLiteral(
                "SELECT 1 FROM sysindexes WHERE id = ? AND indid BETWEEN 1 AND 250 AND (status & 96) = 0");
        else if (p == u"tablehasclustindex")
            sql = QStringLiteral("SELECT 1 FROM sysindexes WHERE id = ? AND indid = 1");
        else if (p == u"tablehasprimarykey")
            sql = QStringLiteral("SELECT 1 FROM sysobjects WHERE parent_obj = ? AND xtype = 'PK'");
        else
            sql = QStringLiteral("SELECT 1 FROM syscolumns WHERE id = ? AND (status & 128) <> 0");
        Stmt st(s->db(), sql);
        st.bind(1, o->id);
        return r(st.step());
    }
    sqlite3_result_null(ctx);
}

void fnIndexProperty(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0) || argNull(argv, 1) || argNull(argv, 2))
        return sqlite3_result_null(ctx);
    Stmt st(s->db(), QStringLiteral("SELECT status, indid, OrigFillFactor FROM sysindexes WHERE id = ? AND name = ? "
                                    "AND indid BETWEEN 1 AND 254"));
    st.bind(1, qint64(sqlite3_value_int64(argv[0]))).bind(2, argText(argv, 1));
    if (!st.step())
        return sqlite3_result_null(ctx);
    int status = st.i(0);
    int indid = st.i(1);
    const QString p = argText(argv, 2).trimmed().toLower();
    auto r = [&](bool b) { sqlite3_result_int(ctx, b ? 1 : 0); };
    if (p == u"isstatistics")
        return r(status & 64);
    if (p == u"isautostatistics")
        return r((status & 64) && (status & 0x800000));
    if (p == u"ishypothetical")
        return r(status & 32);
    if (p == u"isclustered")
        return r(indid == 1);
    if (p == u"isunique")
        return r(status & 2);
    if (p == u"ispadindex" || p == u"isfulltextkey" || p == u"isrowlockdisallowed" || p == u"ispagelockdisallowed")
        return r(false);
    if (p == u"indexid")
        return sqlite3_result_int(ctx, indid);
    if (p == u"indexfillfactor")
        return sqlite3_result_int(ctx, st.i(2));
    sqlite3_result_null(ctx);
}

void identInfo(sqlite3_context *ctx, sqlite3_value **argv, int which) {
    auto o = resolveArg(ctx, argv, 0);
    SessionImpl *s = sessionOf(ctx);
    if (!o || !s || (o->xtype != u"U" && o->xtype != u"V"))
        return sqlite3_result_null(ctx);
    Stmt st(s->db(), QStringLiteral("SELECT seed, incr, current, used FROM qbl_identity WHERE id = ?"));
    st.bind(1, o->id);
    if (!st.step())
        return sqlite3_result_null(ctx);
    if (which == 2) {
        sqlite3_result_int64(ctx, st.i(3) ? st.i64(2) : st.i64(0));
        return;
    }
    sqlite3_result_int64(ctx, st.i64(which));
}
void fnIdentSeed(sqlite3_context *ctx, int, sqlite3_value **argv) { identInfo(ctx, argv, 0); }
void fnIdentIncr(sqlite3_context *ctx, int, sqlite3_value **argv) { identInfo(ctx, argv, 1); }
void fnIdentCurrent(sqlite3_context *ctx, int, sqlite3_value **argv) { identInfo(ctx, argv, 2); }

void fnUserName(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    if (argc == 0 || argNull(argv, 0)) {
        if (argc == 1)
            return sqlite3_result_null(ctx);
        return resultText(ctx, QStringLiteral("dbo"));
    }
    QString n = s->catalog().userName(int(sqlite3_value_int64(argv[0])));
    if (n.isEmpty())
        return sqlite3_result_null(ctx);
    resultText(ctx, n);
}

void fnUserId(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    if (argc == 0)
        return sqlite3_result_int(ctx, 1);
    auto id = s->catalog().userId(argText(argv, 0));
    if (!id)
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, *id);
}

void fnSchemaName(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    int id = argc == 0 ? s->defaultSchema() : int(sqlite3_value_int64(argv[0]));
    QString n = s->catalog().schemaName(id);
    if (n.isEmpty())
        return sqlite3_result_null(ctx);
    resultText(ctx, n);
}

void fnSchemaId(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    if (argc == 0)
        return sqlite3_result_int(ctx, s->defaultSchema());
    auto id = s->catalog().schemaId(argText(argv, 0));
    if (!id)
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, *id);
}

void fnSuserName(sqlite3_context *ctx, int, sqlite3_value **) {
    SessionImpl *s = sessionOf(ctx);
    resultText(ctx, s ? s->loginName() : QString());
}

void fnDbName(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    if (argc == 0 || (!argNull(argv, 0) && sqlite3_value_int(argv[0]) == s->dbid()))
        return resultText(ctx, s->currentDatabase());
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    Error err;
    auto h = acquireHandle(masterFile(s->instance()), false, err);
    if (!h)
        return sqlite3_result_null(ctx);
    auto e = findDatabaseById(h->db, sqlite3_value_int(argv[0]));
    releaseHandle(h);
    if (!e)
        return sqlite3_result_null(ctx);
    resultText(ctx, e->name);
}

void fnDbId(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    if (argc == 0)
        return sqlite3_result_int(ctx, s->dbid());
    auto e = s->lookupDatabase(argText(argv, 0));
    if (!e)
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, e->dbid);
}

void fnServerProperty(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0))
        return sqlite3_result_null(ctx);
    const QString p = argText(argv, 0).trimmed().toLower();
    if (p == u"productversion")
        return resultText(ctx, versionText(s->mode()));
    if (p == u"productlevel")
        return resultText(ctx,
                          s->mode() == VersionMode::Sql2000
                              ? QStringLiteral("SP4")
                              : (s->mode() == VersionMode::Sql2005Rtm ? QStringLiteral("RTM") : QStringLiteral("SP2")));
    if (p == u"edition")
        return resultText(ctx, QStringLiteral("Developer Edition"));
    if (p == u"engineedition")
        return sqlite3_result_int(ctx, 3);
    if (p == u"machinename")
        return resultText(ctx, QSysInfo::machineHostName().section(u'.', 0, 0).toUpper());
    if (p == u"servername")
        return resultText(ctx, QSysInfo::machineHostName().section(u'.', 0, 0).toUpper() + u'\\' + s->instance());
    if (p == u"instancename")
        return resultText(ctx, s->instance());
    if (p == u"collation")
        return resultText(ctx, QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
    if (p == u"isintegratedsecurityonly" || p == u"isclustered" || p == u"isfulltextinstalled" || p == u"issingleuser")
        return sqlite3_result_int(ctx, 0);
    sqlite3_result_null(ctx);
}

void fnColName(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    Stmt st(s->db(), QStringLiteral("SELECT name FROM syscolumns WHERE id = ? AND colid = ? AND number = 0"));
    st.bind(1, qint64(sqlite3_value_int64(argv[0]))).bind(2, qint64(sqlite3_value_int64(argv[1])));
    if (!st.step())
        return sqlite3_result_null(ctx);
    resultText(ctx, st.text(0));
}

void fnColLength(sqlite3_context *ctx, int, sqlite3_value **argv) {
    auto o = resolveArg(ctx, argv, 0);
    SessionImpl *s = sessionOf(ctx);
    if (!o || !s || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    Stmt st(s->db(), QStringLiteral("SELECT length FROM syscolumns WHERE id = ? AND name = ? AND number = 0"));
    st.bind(1, o->id).bind(2, argText(argv, 1));
    if (!st.step())
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, st.i(0));
}

void fnColumnProperty(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0) || argNull(argv, 1) || argNull(argv, 2))
        return sqlite3_result_null(ctx);
    Stmt st(s->db(), QStringLiteral("SELECT isnullable, status, iscomputed, prec, scale, colid FROM syscolumns WHERE "
                                    "id = ? AND name = ? AND number = 0"));
    st.bind(1, qint64(sqlite3_value_int64(argv[0]))).bind(2, argText(argv, 1));
    if (!st.step())
        return sqlite3_result_null(ctx);
    const QString p = argText(argv, 2).trimmed().toLower();
    if (p == u"allowsnull")
        return sqlite3_result_int(ctx, st.i(0));
    if (p == u"isidentity")
        return sqlite3_result_int(ctx, (st.i(1) & 128) ? 1 : 0);
    if (p == u"iscomputed")
        return sqlite3_result_int(ctx, st.i(2));
    if (p == u"precision")
        return sqlite3_result_int(ctx, st.i(3));
    if (p == u"scale")
        return sqlite3_result_int(ctx, st.i(4));
    if (p == u"columnid")
        return sqlite3_result_int(ctx, st.i(5));
    sqlite3_result_null(ctx);
}

// ---- scalar helpers
QString nowString(bool utc) {
    QDateTime d = utc ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime();
    return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
void fnGetDate(sqlite3_context *ctx, int, sqlite3_value **) { resultText(ctx, nowString(false)); }
void fnGetUtcDate(sqlite3_context *ctx, int, sqlite3_value **) { resultText(ctx, nowString(true)); }

void fnIsNull(sqlite3_context *ctx, int, sqlite3_value **argv) {
    sqlite3_result_value(ctx, argNull(argv, 0) ? argv[1] : argv[0]);
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    QString s = argText(argv, 0);
    int n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    sqlite3_result_int(ctx, n);
}

void fnDataLength(sqlite3_context *ctx, int, sqlite3_value **argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
        return sqlite3_result_int(ctx, 4);
    case SQLITE_FLOAT:
        return sqlite3_result_int(ctx, 8);
    case SQLITE_BLOB:
        return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
    default:
        return sqlite3_result_int(ctx, int(argText(argv, 0).toUtf8().size()));
    }
}

void fnCharIndex(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    int start = argc > 2 && !argNull(argv, 2) ? qMax(1, sqlite3_value_int(argv[2])) : 1;
    int pos = argText(argv, 1).indexOf(argText(argv, 0), start - 1, Qt::CaseInsensitive);
    sqlite3_result_int(ctx, pos + 1);
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    int n = sqlite3_value_int(argv[1]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv, 0).left(n));
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    int n = sqlite3_value_int(argv[1]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv, 0).right(n));
}

void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv, 0).toUpper());
}

void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv, 0).toLower());
}

void fnReplicate(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    int n = sqlite3_value_int(argv[1]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv, 0).repeated(qMin(n, 8000)));
}

void fnSpace(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    int n = sqlite3_value_int(argv[0]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    resultText(ctx, QString(qMin(n, 8000), u' '));
}

void fnReverse(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    QString s = argText(argv, 0);
    std::reverse(s.begin(), s.end());
    resultText(ctx, s);
}

void fnQuoteName(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    QString s = argText(argv, 0);
    if (s.size() > 128)
        return sqlite3_result_null(ctx);
    QString q = argc > 1 && !argNull(argv, 1) ? argText(argv, 1) : QStringLiteral("[");
    if (q == u"'")
        return resultText(ctx, u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'');
    if (q == u"\"")
        return resultText(ctx, u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"');
    if (q == u"[" || q == u"]")
        return resultText(ctx, u'[' + QString(s).replace(u']', QStringLiteral("]]")) + u']');
    sqlite3_result_null(ctx);
}

void fnNewId(sqlite3_context *ctx, int, sqlite3_value **) {
    resultText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void fnFloor(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    sqlite3_result_double(ctx, std::floor(sqlite3_value_double(argv[0])));
}

void fnCeiling(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    sqlite3_result_double(ctx, std::ceil(sqlite3_value_double(argv[0])));
}

void fnPower(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

void fnSqrt(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, std::sqrt(sqlite3_value_double(argv[0])));
}

void fnSign(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    double d = sqlite3_value_double(argv[0]);
    sqlite3_result_int(ctx, d > 0 ? 1 : (d < 0 ? -1 : 0));
}

QDateTime dateArg(sqlite3_value **argv, int i, bool *ok) {
    *ok = false;
    if (argNull(argv, i))
        return {};
    auto t = parseDateTimeText(argText(argv, i));
    if (!t)
        return {};
    *ok = true;
    QDateTime d = QDateTime::fromString(*t, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    d.setTimeZone(QTimeZone::utc());
    return d;
}

QString datePartName(const QString &p) {
    QString s = p.toLower();
    if (s == u"yy" || s == u"yyyy")
        return QStringLiteral("year");
    if (s == u"qq" || s == u"q")
        return QStringLiteral("quarter");
    if (s == u"mm" || s == u"m")
        return QStringLiteral("month");
    if (s == u"dy" || s == u"y")
        return QStringLiteral("dayofyear");
    if (s == u"dd" || s == u"d")
        return QStringLiteral("day");
    if (s == u"wk" || s == u"ww")
        return QStringLiteral("week");
    if (s == u"dw")
        return QStringLiteral("weekday");
    if (s == u"hh")
        return QStringLiteral("hour");
    if (s == u"mi" || s == u"n")
        return QStringLiteral("minute");
    if (s == u"ss" || s == u"s")
        return QStringLiteral("second");
    if (s == u"ms")
        return QStringLiteral("millisecond");
    return s;
}

void fnDatePart(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok;
    QDateTime d = dateArg(argv, 1, &ok);
    if (!ok)
        return sqlite3_result_null(ctx);
    QString p = datePartName(argText(argv, 0));
    int v = 0;
    if (p == u"year")
        v = d.date().year();
    else if (p == u"quarter")
        v = (d.date().month() - 1) / 3 + 1;
    else if (p == u"month")
        v = d.date().month();
    else if (p == u"dayofyear")
        v = d.date().dayOfYear();
    else if (p == u"day")
        v = d.date().day();
    else if (p == u"weekday")
        v = d.date().dayOfWeek() % 7 + 1;
    else if (p == u"hour")
        v = d.time().hour();
    else if (p == u"minute")
        v = d.time().minute();
    else if (p == u"second")
        v = d.time().second();
    else if (p == u"millisecond")
        v = d.time().msec();
    else
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, v);
}

void fnYear(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok;
    QDateTime d = dateArg(argv, 0, &ok);
    ok ? sqlite3_result_int(ctx, d.date().year()) : sqlite3_result_null(ctx);
}
void fnMonth(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok;
    QDateTime d = dateArg(argv, 0, &ok);
    ok ? sqlite3_result_int(ctx, d.date().month()) : sqlite3_result_null(ctx);
}
void fnDay(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok;
    QDateTime d = dateArg(argv, 0, &ok);
    ok ? sqlite3_result_int(ctx, d.date().day()) : sqlite3_result_null(ctx);
}

void fnDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok;
    QDateTime d = dateArg(argv, 2, &ok);
    if (!ok || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    qint64 n = sqlite3_value_int64(argv[1]);
    QString p = datePartName(argText(argv, 0));
    if (p == u"year")
        d = d.addYears(int(n));
    else if (p == u"quarter")
        d = d.addMonths(int(n * 3));
    else if (p == u"month")
        d = d.addMonths(int(n));
    else if (p == u"day" || p == u"dayofyear" || p == u"weekday")
        d = d.addDays(n);
    else if (p == u"week")
        d = d.addDays(n * 7);
    else if (p == u"hour")
        d = d.addSecs(n * 3600);
    else if (p == u"minute")
        d = d.addSecs(n * 60);
    else if (p == u"second")
        d = d.addSecs(n);
    else if (p == u"millisecond")
        d = d.addMSecs(n);
    else
        return sqlite3_result_null(ctx);
    resultText(ctx, d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok1, ok2;
    QDateTime a = dateArg(argv, 1, &ok1);
    QDateTime b = dateArg(argv, 2, &ok2);
    if (!ok1 || !ok2)
        return sqlite3_result_null(ctx);
    QString p = datePartName(argText(argv, 0));
    qint64 v;
    if (p == u"year")
        v = b.date().year() - a.date().year();
    else if (p == u"quarter")
        v = (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
    else if (p == u"month")
        v = (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month());
    else if (p == u"day" || p == u"dayofyear")
        v = a.date().daysTo(b.date());
    else if (p == u"week")
        v = (a.date().daysTo(b.date()) + (a.date().dayOfWeek() % 7)) / 7;
    else if (p == u"hour")
        v = a.secsTo(b) / 3600;
    else if (p == u"minute")
        v = a.secsTo(b) / 60;
    else if (p == u"second")
        v = a.secsTo(b);
    else if (p == u"millisecond")
        v = a.msecsTo(b);
    else
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, v);
}

// T-SQL "+": numbers add, strings concatenate (NULL yields NULL).
void fnPlus(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    int t0 = sqlite3_value_type(argv[0]), t1 = sqlite3_value_type(argv[1]);
    if (t0 == SQLITE_TEXT && t1 == SQLITE_TEXT)
        return resultText(ctx, argText(argv, 0) + argText(argv, 1));
    if (t0 == SQLITE_BLOB && t1 == SQLITE_BLOB) {
        QByteArray b = valueToVariant(argv[0]).toByteArray() + valueToVariant(argv[1]).toByteArray();
        return sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    int n0 = sqlite3_value_numeric_type(argv[0]), n1 = sqlite3_value_numeric_type(argv[1]);
    if (n0 == SQLITE_TEXT || n1 == SQLITE_TEXT || n0 == SQLITE_BLOB || n1 == SQLITE_BLOB) {
        QString bad = n0 == SQLITE_TEXT ? argText(argv, 0) : argText(argv, 1);
        QByteArray m = QStringLiteral("Conversion failed when converting the varchar value '%1' to data type int.")
                           .arg(bad)
                           .toUtf8();
        return sqlite3_result_error(ctx, m.constData(), int(m.size()));
    }
    if (n0 == SQLITE_INTEGER && n1 == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) + sqlite3_value_int64(argv[1]));
    sqlite3_result_double(ctx, sqlite3_value_double(argv[0]) + sqlite3_value_double(argv[1]));
}

void fnNonZero(sqlite3_context *ctx, int, sqlite3_value **argv) {
    int nt = sqlite3_value_numeric_type(argv[0]);
    if ((nt == SQLITE_INTEGER && sqlite3_value_int64(argv[0]) == 0) ||
        (nt == SQLITE_FLOAT && sqlite3_value_double(argv[0]) == 0.0))
        return sqlite3_result_error(ctx, "Divide by zero error encountered.", -1);
    sqlite3_result_value(ctx, argv[0]);
}

// qbl_conv(value, 'declared type'): the value as a column of that type stores it (UPDATE ... SET)
void fnConv(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    const char *decl = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    TypeDesc t = typeFromDecl(decl);
    QVariant v = valueToVariant(argv[0]);
    Error err;
    if (!t.name.isEmpty() && !convertForColumn(t, v, err, QString())) {
        QByteArray m = QStringLiteral("qbl:%1:%2").arg(err.number).arg(err.message).toUtf8();
        return sqlite3_result_error(ctx, m.constData(), int(m.size()));
    }
    resultVariant(ctx, v);
}

void fnStr(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    int len = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
    int dec = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    QString s = QString::number(sqlite3_value_double(argv[0]), 'f', dec);
    if (s.size() > len)
        s = QString(len, u'*');
    resultText(ctx, s.rightJustified(len, u' '));
}

struct FnDef {
    const char *name;
    int argc;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
    bool deterministic;
};

} // namespace

void registerFunctions(Handle *h) {
    sqlite3 *db = h->db;
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, ciCompare, nullptr);
    static const FnDef defs[] = {
        {"like", 2, fnLike, true},
        {"like", 3, fnLike, true},
        {"object_id", 1, fnObjectId, false},
        {"object_id", 2, fnObjectId, false},
        {"object_name", 1, fnObjectName, false},
        {"object_schema_name", 1, fnObjectSchemaName, false},
        {"objectproperty", 2, fnObjectProperty, false},
        {"indexproperty", 3, fnIndexProperty, false},
        {"ident_seed", 1, fnIdentSeed, false},
        {"ident_incr", 1, fnIdentIncr, false},
        {"ident_current", 1, fnIdentCurrent, false},
        {"user_name", 0, fnUserName, false},
        {"user_name", 1, fnUserName, false},
        {"user_id", 0, fnUserId, false},
        {"user_id", 1, fnUserId, false},
        {"schema_name", 0, fnSchemaName, false},
        {"schema_name", 1, fnSchemaName, false},
        {"schema_id", 0, fnSchemaId, false},
        {"schema_id", 1, fnSchemaId, false},
        {"suser_sname", 0, fnSuserName, false},
        {"suser_name", 0, fnSuserName, false},
        {"db_name", 0, fnDbName, false},
        {"db_name", 1, fnDbName, false},
        {"db_id", 0, fnDbId, false},
        {"db_id", 1, fnDbId, false},
        {"serverproperty", 1, fnServerProperty, false},
        {"col_name", 2, fnColName, false},
        {"col_length", 2, fnColLength, false},
        {"columnproperty", 3, fnColumnProperty, false},
        {"getdate", 0, fnGetDate, false},
        {"getutcdate", 0, fnGetUtcDate, false},
        {"qbl_isnull", 2, fnIsNull, true},
        {"len", 1, fnLen, true},
        {"datalength", 1, fnDataLength, true},
        {"charindex", 2, fnCharIndex, true},
        {"charindex", 3, fnCharIndex, true},
        {"qbl_left", 2, fnLeft, true},
        {"qbl_right", 2, fnRight, true},
        {"upper", 1, fnUpper, true},
        {"lower", 1, fnLower, true},
        {"replicate", 2, fnReplicate, true},
        {"space", 1, fnSpace, true},
        {"reverse", 1, fnReverse, true},
        {"quotename", 1, fnQuoteName, true},
        {"quotename", 2, fnQuoteName, true},
        {"newid", 0, fnNewId, false},
        {"floor", 1, fnFloor, true},
        {"ceiling", 1, fnCeiling, true},
        {"power", 2, fnPower, true},
        {"sqrt", 1, fnSqrt, true},
        {"sign", 1, fnSign, true},
        {"datepart", 2, fnDatePart, true},
        {"dateadd", 3, fnDateAdd, true},
        {"datediff", 3, fnDateDiff, true},
        {"year", 1, fnYear, true},
        {"month", 1, fnMonth, true},
        {"day", 1, fnDay, true},
        {"qbl_plus", 2, fnPlus, true},
        {"qbl_nz", 1, fnNonZero, true},
        {"qbl_conv", 2, fnConv, true},
        {"str", 1, fnStr, true},
        {"str", 2, fnStr, true},
        {"str", 3, fnStr, true},
    };
    for (const FnDef &d : defs)
        sqlite3_create_function_v2(db, d.name, d.argc, SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0), h,
                                   d.fn, nullptr, nullptr, nullptr);
}

} // namespace qbl::engine
