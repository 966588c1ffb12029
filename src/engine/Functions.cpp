// The T-SQL built-in functions as SQLite functions, the default collation and LIKE.

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "engine/internal/EngineImpl.h"
#include "engine/internal/ExactNumber.h"
#include "engine/internal/Messages.h"
#include "engine/internal/SessionImpl.h"
#include "engine/internal/SqlTypes.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {

// err as the error of the function's call.
void resultError(sqlite3_context *ctx, const Error &err) {
    // functionErrorText turns the Error into the message bytes; SQLite copies the message it is
    // given, so the local byte array may go away when this returns.
    const QByteArray m = functionErrorText(err);
    sqlite3_result_error(ctx, m.constData(), int(m.size()));
}

SessionImpl *sessionOf(sqlite3_context *ctx) {
    // The user data is the Handle that registerFunctions passed when it registered each function;
    // a handle without a session gives nullptr, and most callers then answer NULL.
    auto *h = static_cast<Handle *>(sqlite3_user_data(ctx));
    return h ? h->session : nullptr;
}

// A statement for sql on the function's connection, borrowed from the handle's cache: catalog
// queries call these functions once per row, where preparing a lookup each time costs more than
// the lookup itself. A fresh statement when the cached one is running (a nested call).
Stmt lookup(sqlite3_context *ctx, const QString &sql) {
    // Uses the handle without a null check: every function registered in this file is registered
    // with a Handle as its user data.
    auto *h = static_cast<Handle *>(sqlite3_user_data(ctx));
    return Stmt(&h->statements, h->db, sql);
}

QString argText(sqlite3_value **argv, int i) {
    // sqlite3_value_text converts numbers to their text first, and the byte count is read after
    // that call, so it measures the UTF-8 form. An SQL NULL gives a null pointer and so a null
    // QString.
    const unsigned char *p = sqlite3_value_text(argv[i]);
    return p ? QString::fromUtf8(reinterpret_cast<const char *>(p), sqlite3_value_bytes(argv[i])) : QString();
}

// Checks the value's storage class only, so an empty string or a zero is not NULL here.
bool argNull(sqlite3_value **argv, int i) { return sqlite3_value_type(argv[i]) == SQLITE_NULL; }

void resultText(sqlite3_context *ctx, const QString &s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the local array b is destroyed at the
    // end of this function.
    QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

// True for the text datetimes are stored as: "yyyy-mm-dd hh:mi:ss.mmm".
bool isStoredDateTime(const unsigned char *p, int n) {
    // Only the length, the separator positions and the first digit are tested. "1997-01-01
    // 00:00:00.000" (23 bytes) passes; "1997-01-01" (10 bytes) and a 36-character GUID do not.
    return n == 23 && p[4] == '-' && p[7] == '-' && p[10] == ' ' && p[13] == ':' && p[16] == ':' && p[19] == '.' &&
           p[0] >= '0' && p[0] <= '9';
}

// The stored form of a datetime literal ("19970101" -> "1997-01-01 00:00:00.000"); empty when
// the text is no datetime. The last answer is remembered: a scan compares one literal many times.
QByteArray literalAsStoredDateTime(const unsigned char *p, int n) {
    // A one-entry cache per thread, so threads never share or overwrite each other's entry. The
    // date order is part of the key because SET DATEFORMAT changes what a numeric literal such as
    // "01/02/1997" means.
    thread_local QByteArray lastIn, lastOut;
    thread_local QString lastOrder;
    const QString &order = conversionSettings().dateOrder; // SET DATEFORMAT orders numeric dates
    QByteArray in(reinterpret_cast<const char *>(p), n);
    // A hit returns the earlier answer without parsing; a miss below replaces the cached input,
    // order and answer together.
    if (in == lastIn && lastOrder == order)
        return lastOut;
    lastIn = in;
    lastOrder = order;
    // A text that does not parse leaves an empty byte array, which callers read as "not a
    // datetime" and then fall back to comparing text.
    auto d = parseDateTimeText(QString::fromUtf8(in));
    lastOut = d ? d->toUtf8() : QByteArray();
    return lastOut;
}

// ---- collation: case-insensitive, accent-sensitive, trailing blanks ignored (a default SQL
// Server collation, Latin1_General CI_AS).

// The rank of an accent among the letters that share a base letter (none first, then acute,
// grave, circumflex, ring, diaeresis, tilde, cedilla ... as the server orders é è ê ë).
int accentRank(char16_t mark) {
    // A mark found in the table ranks by its position plus one, so the first listed mark ranks 1
    // and the last 13; a mark not listed ranks 32 plus its low byte, after every listed one.
    static const char16_t order[] = {0x0301, 0x0300, 0x0306, 0x0302, 0x030C, 0x030A, 0x0308,
                                     0x030B, 0x0303, 0x0307, 0x0327, 0x0328, 0x0304};
    for (int k = 0; k < int(std::size(order)); ++k)
        if (order[k] == mark)
            return k + 1;
    return 32 + (mark & 0xff);
}

// Latin letters up to U+024F (Latin-1 and Latin Extended) as a base letter and an accent rank.
constexpr char16_t kLatinEnd = 0x250;
// One entry of the lookup table: base is the first code unit of the letter's canonical
// decomposition, accent the rank of the mark that follows it, 0 when the letter decomposes to
// itself.
struct LatinLetter {
    char16_t base;
    int accent;
};
std::vector<LatinLetter> latinLetters() {
    // One entry for each code unit from 0 up to kLatinEnd - 1, indexed directly by the code unit.
    std::vector<LatinLetter> table(kLatinEnd);
    for (char16_t u = 0; u < kLatinEnd; ++u) {
        // Form D splits a precomposed letter into its base letter followed by combining marks, so
        // "é" becomes "e" and a combining acute.
        const QString d = QString(QChar(u)).normalized(QString::NormalizationForm_D);
        // Only the first combining mark is ranked; a letter with two marks keys the same as one
        // with only the first of them.
        table[u] = {d.at(0).unicode(), d.size() > 1 ? accentRank(d.at(1).unicode()) : 0};
    }
    return table;
}

// The sort keys of a string: its letters case-folded without accents (æ as ae, ß as ss, ø as o
// with a stroke), and per letter the rank of its accent.
void latinSortKeys(const QString &s, QString &letters, QVector<int> &accents) {
    // 14 is one past the 13 ranks of the accent table, so a stroke sorts after every listed accent
    // and before any unlisted mark, which ranks 32 or more.
    constexpr int kStroke = 14;
    // Walks UTF-16 code units; each letter appended adds exactly as many entries to accents as
    // characters to letters, which keeps the two keys aligned.
    for (QChar c : s) {
        // Case folding comes first, so "É" and "é" produce the same letters and the same accent
        // rank.
        c = c.toCaseFolded();
        const char16_t u = c.unicode();
        // ASCII is its own base with no accent; this skips the table for the common case.
        if (u < 0x80) {
            letters += c;
            accents << 0;
            continue;
        }
        // The four expanded letters count as two plain letters each, with two zero accents so the
        // accent list stays as long as the letter string.
        const char *expansion = u == 0xE6 ? "ae" : u == 0xDF ? "ss" : u == 0xFE ? "th" : u == 0x153 ? "oe" : nullptr;
        if (expansion) {
            letters += QLatin1String(expansion);
            accents << 0 << 0;
        } else if (u == 0xF8 || u == 0xF0) { // ø, ð: o and d with a stroke
            letters += QChar(u == 0xF8 ? u'o' : u'd');
            accents << kStroke;
        } else if (u < kLatinEnd) {
            // Built once, on the first non-ASCII letter below U+0250 met by any call; C++ makes
            // that first initialization thread-safe.
            static const std::vector<LatinLetter> table = latinLetters();
            letters += QChar(table[u].base);
            accents << table[u].accent;
        } else {
            // Characters above the table, and surrogate halves, are kept case-folded with no
            // accent.
            letters += c;
            accents << 0;
        }
    }
}

// Two strings as the collation orders them: by their letters first, then by their accents.
int latinCompare(const QString &a, const QString &b) {
    // Each string is keyed separately; the letter keys are already case-folded, so the
    // case-sensitive comparison below is enough.
    QString la, lb;
    QVector<int> aa, ab;
    latinSortKeys(a, la, aa);
    latinSortKeys(b, lb, ab);
    // The letters decide first: "resume" and "résumé" share the letters "resume" and tie here.
    int c = QString::compare(la, lb, Qt::CaseSensitive);
    // On a tie the accent ranks compare element by element: "e" gives [0] and "é" gives [1], so
    // the unaccented form sorts first (-1).
    if (c == 0)
        c = std::lexicographical_compare(aa.cbegin(), aa.cend(), ab.cbegin(), ab.cend())   ? -1
            : std::lexicographical_compare(ab.cbegin(), ab.cend(), aa.cbegin(), aa.cend()) ? 1
                                                                                           : 0;
    // SQLite needs only the sign of a collation result; this reduces it to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A stored datetime compared with a string literal compares as a datetime, as T-SQL converts the
// literal to the column's type.
int ciCompare(void *, int n1, const void *p1, int n2, const void *p2) {
    // The NOCASE collation callback: n1 and n2 are byte lengths of UTF-8 texts that need not be
    // NUL-terminated.
    auto *a = static_cast<const unsigned char *>(p1);
    auto *b = static_cast<const unsigned char *>(p2);
    // The datetime comparison applies only when exactly one side is in the stored form; two stored
    // datetimes already order correctly as text.
    const bool dateA = isStoredDateTime(a, n1), dateB = isStoredDateTime(b, n2);
    if (dateA != dateB) {
        // The other side is parsed as a datetime literal; stored forms are fixed-width and
        // zero-padded, so comparing their 23 bytes orders them by time. A stored "1997-01-01
        // 00:00:00.000" equals the literal "19970101".
        const QByteArray other = dateA ? literalAsStoredDateTime(b, n2) : literalAsStoredDateTime(a, n1);
        // A literal that does not parse as a datetime falls through to the ordinary text
        // comparison below.
        if (!other.isEmpty()) {
            const int c = dateA ? memcmp(a, other.constData(), 23) : memcmp(other.constData(), b, 23);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
    // Trailing blanks are dropped from both sides before comparing, so "abc  " equals "abc".
    while (n1 > 0 && a[n1 - 1] == ' ')
        --n1;
    while (n2 > 0 && b[n2 - 1] == ' ')
        --n2;
    // Only the common prefix is compared byte by byte; the lengths settle the rest at the end.
    int n = n1 < n2 ? n1 : n2;
    for (int i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        // At the first non-ASCII byte met before any difference, the whole trimmed texts go to
        // latinCompare, which handles accents and case of non-ASCII letters.
        if (x >= 0x80 || y >= 0x80) {
            return latinCompare(QString::fromUtf8(reinterpret_cast<const char *>(a), n1),
                                QString::fromUtf8(reinterpret_cast<const char *>(b), n2));
        }
        // ASCII capitals fold to lower case by adding 32, so "A" (65) compares as "a" (97).
        if (x >= 'A' && x <= 'Z')
            x = x + 32;
        if (y >= 'A' && y <= 'Z')
            y = y + 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Equal prefixes: the shorter text sorts first, so "ab" comes before "abc".
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

// uniqueidentifier: the server orders by the value's bytes 10-15, then 8-9, 6-7, 4-5 and 0-3, the
// first three groups of the text being the bytes in reverse ("33221100-5544-7766-8899-AABBCCDDEEFF"
// for bytes 00 to FF). The text offsets of its bytes in that order:
const int kGuidOrder[] = {24, 26, 28, 30, 32, 34, 19, 21, 16, 14, 11, 9, 6, 4, 2, 0};

// Checks the length of 36 and the four hyphens only; the other characters are not checked to be
// hex digits.
bool isGuidText(const unsigned char *p, int n) {
    return n == 36 && p[8] == '-' && p[13] == '-' && p[18] == '-' && p[23] == '-';
}

// The collation of uniqueidentifier columns: values in the server's order, anything else as text.
int guidCompare(void *, int n1, const void *p1, int n2, const void *p2) {
    auto *a = static_cast<const unsigned char *>(p1);
    auto *b = static_cast<const unsigned char *>(p2);
    // If either side is not in GUID text form, both compare with the NOCASE collation.
    if (!isGuidText(a, n1) || !isGuidText(b, n2))
        return ciCompare(nullptr, n1, p1, n2, p2);
    // Each offset in kGuidOrder starts one byte's two hex digits; the first pair compared is at
    // text offsets 24 and 25, byte 10 of the value.
    for (int at : kGuidOrder)
        for (int k = at; k < at + 2; ++k) {
            // Upper-casing makes "a" and "A" the same digit, so a GUID written in either case
            // compares equal to itself.
            const int x = std::toupper(a[k]), y = std::toupper(b[k]);
            if (x != y)
                return x < y ? -1 : 1;
        }
    return 0;
}

// ---- LIKE with T-SQL patterns: % _ [abc] [a-z] [^x], case-insensitive

// The mark qbl_blanks puts after a Unicode value's trailing blanks (a noncharacter, never data).
const QChar kKeepBlanks(u'\uFFFF');

// Recursive matcher: true when pat from index pi matches all of s from index si. Each branch
// either consumes a pattern token with one subject character or returns.
bool likeMatch(const QString &pat, int pi, const QString &s, int si, QChar esc) {
    while (pi < pat.size()) {
        QChar p = pat[pi];
        // With an escape character set, escape plus the next character matches that character
        // literally, case-insensitively; an escape as the last pattern character is taken as an
        // ordinary character.
        if (!esc.isNull() && p == esc && pi + 1 < pat.size()) {
            if (si >= s.size() || pat[pi + 1].toCaseFolded() != s[si].toCaseFolded())
                return false;
            pi += 2;
            ++si;
            continue;
        }
        // A run of % collapses to one; a trailing % matches any rest, otherwise each split point
        // from si through the end (k <= size) is tried recursively, which backtracks on patterns
        // with several %.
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
        // Every token below needs one subject character, so an exhausted subject fails here.
        if (si >= s.size())
            return false;
        if (p == u'_') {
            ++pi;
            ++si;
            continue;
        }
        // The search for "]" starts two past "[", so "[]a]" is the set of "]" and "a". With no
        // closing bracket the "[" falls through and matches itself literally.
        if (p == u'[') {
            int close = pat.indexOf(u']', pi + 2);
            if (close > 0) {
                QString set = pat.mid(pi + 1, close - pi - 1);
                bool neg = set.startsWith(u'^');
                // A leading ^ negates the set; "[^x]" matches any one character except x.
                if (neg)
                    set.remove(0, 1);
                QChar c = s[si].toCaseFolded();
                bool in = false;
                for (int k = 0; k < set.size(); ++k) {
                    // A range needs a character on each side of the hyphen: in "[a-c]" a subject
                    // "B" folds to "b" and lies between "a" and "c". A hyphen at the end of the
                    // set is a literal member.
                    if (k + 2 < set.size() && set[k + 1] == u'-') {
                        QChar lo = set[k].toCaseFolded(), hi = set[k + 2].toCaseFolded();
                        if (c >= lo && c <= hi)
                            in = true;
                        // Skips past the range's hyphen and end character, so they are not tested
                        // again as single members.
                        k += 2;
                    } else if (set[k].toCaseFolded() == c) {
                        in = true;
                    }
                }
                // in == neg fails both ways: a character inside a negated set, or outside a plain
                // one.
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
    // The pattern is used up: a match only if the subject is used up too, so "ab" does not match
    // "a".
    return si == s.size();
}

// Registered as like, so SQLite's LIKE operator calls it with the pattern first and the value
// second, and a third argument when ESCAPE is given.
void fnLike(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1)) {
        sqlite3_result_null(ctx);
        return;
    }
    QString pat = argText(argv, 0);
    QString s = argText(argv, 1);
    QChar esc;
    // Only the first character of the ESCAPE text counts; a NULL or empty escape leaves none.
    if (argc == 3 && !argNull(argv, 2)) {
        QString e = argText(argv, 2);
        if (!e.isEmpty())
            esc = e[0];
    }
    // trailing blanks of the value are not significant (a char(6) 'apple' is LIKE 'apple'), unless
    // the value is Unicode (qbl_blanks marked it); those of the pattern are
    if (s.endsWith(kKeepBlanks)) {
        // The mark alone is removed; the blanks before it stay and must match the pattern.
        s.chop(1);
    } else {
        // Only the value's trailing blanks go; the pattern keeps its own, so "apple" LIKE "apple "
        // is false while "apple " LIKE "apple" is true.
        qsizetype n = s.size();
        while (n > 0 && s[n - 1] == u' ')
            --n;
        s.truncate(n);
    }
    sqlite3_result_int(ctx, likeMatch(pat, 0, s, 0, esc) ? 1 : 0);
}

// qbl_blanks(v): the value of a LIKE over Unicode, whose trailing blanks count; a text ending in
// a blank carries kKeepBlanks for like() to take off.
void fnKeepBlanks(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // Numbers, blobs and NULL pass through unchanged; only text can carry the mark.
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT)
        return sqlite3_result_value(ctx, argv[0]);
    const QString s = argText(argv, 0);
    // Only text ending in a blank gets the mark: "ab " becomes "ab " followed by U+FFFF, and
    // like() then takes the mark off and keeps the blank.
    if (!s.endsWith(u' '))
        return sqlite3_result_value(ctx, argv[0]);
    resultText(ctx, s + kKeepBlanks);
}

// ---- catalog functions
std::optional<ObjInfo> resolveArg(sqlite3_context *ctx, sqlite3_value **argv, int i) {
    // No session or a NULL name gives no object, and the callers answer NULL.
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, i))
        return std::nullopt;
    // The name is trimmed and split into its parts before the session resolves it.
    QStringList parts = splitObjectName(argText(argv, i).trimmed());
    QString prefix;
    auto o = s->resolveObject(parts, &prefix);
    // A name resolveObject does not find, or one that leaves a non-empty prefix, counts as not
    // found.
    if (!o || !prefix.isEmpty())
        return std::nullopt;
    return o;
}

// OBJECT_ID(name[, type]): the id of a temporary table from the session, otherwise of a catalog
// object, optionally only when its type matches.
void fnObjectId(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (!argNull(argv, 0)) {
        // a #table ("tempdb..#name") lives in the session, under a negative id
        const QStringList parts = splitObjectName(argText(argv, 0).trimmed());
        // A last part starting with "#" is looked up in the session's temporary tables, not in the
        // catalog.
        if (!parts.isEmpty() && parts.last().startsWith(u'#')) {
            auto *h = static_cast<Handle *>(sqlite3_user_data(ctx));
            const LocalTable *lt = h->session ? h->session->localTable(parts.last()) : nullptr;
            // The id is -1 minus the number after the last underscore of the SQLite table name, so
            // a name ending "_5" gives -6.
            if (lt)
                sqlite3_result_int64(ctx, -1 - lt->sqliteName.section(u'_', -1).toLongLong());
            else
                sqlite3_result_null(ctx);
            return;
        }
    }
    auto o = resolveArg(ctx, argv, 0);
    // The optional type is trimmed and compared without case with the object's xtype:
    // OBJECT_ID('t', 'U') is NULL when t is a view.
    if (!o ||
        (argc > 1 && !argNull(argv, 1) && argText(argv, 1).trimmed().compare(o->xtype, Qt::CaseInsensitive) != 0)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, o->id);
}

// The object with that id in the current database.
std::optional<ObjInfo> objectById(sqlite3_context *ctx, qint64 id) {
    // One indexed lookup through the cached statement; no row gives nullopt.
    Stmt st = lookup(ctx, QStringLiteral("SELECT id, name, xtype, uid, parent_obj FROM sysobjects WHERE id = ?"));
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    // The columns fill ObjInfo in order: id, name, xtype, uid, parent object. xtype is trimmed so
    // comparisons with codes such as "U" or "PK" match.
    return ObjInfo{st.i64(0), st.text(1), st.text(2).trimmed(), st.i(3), st.i64(4)};
}

void fnObjectName(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // The argument is read as a 64-bit integer, so a text holding a number works too.
    auto o = objectById(ctx, sqlite3_value_int64(argv[0]));
    if (!o)
        return sqlite3_result_null(ctx);
    resultText(ctx, o->name);
}

void fnObjectSchemaName(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0))
        return sqlite3_result_null(ctx);
    auto o = objectById(ctx, sqlite3_value_int64(argv[0]));
    if (!o)
        return sqlite3_result_null(ctx);
    // The schema is named from the object's uid through the session's catalog.
    resultText(ctx, s->catalog().schemaName(o->uid));
}

void fnObjectProperty(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    auto o = objectById(ctx, sqlite3_value_int64(argv[0]));
    if (!o)
        return sqlite3_result_null(ctx);
    // Property names match whatever their case and surrounding blanks.
    const QString p = argText(argv, 1).trimmed().toLower();
    const QString &x = o->xtype;
    // Maps a test to 1 or 0; each property below is answered from the object's type code alone,
    // unless it needs a further lookup.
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
    // Asked only of foreign keys (anything else is NULL). The status is read again from
    // sysobjects; a missing row counts as status 0, and deleteAction/updateAction decide the
    // action from it.
    if (p == u"cnstisdeletecascade" || p == u"cnstisupdatecascade") {
        if (x != u"F")
            return sqlite3_result_null(ctx);
        Stmt st = lookup(ctx, QStringLiteral("SELECT status FROM sysobjects WHERE id = ?"));
        st.bind(1, o->id);
        const int status = st.step() ? st.i(0) : 0;
        return r((p == u"cnstisdeletecascade" ? deleteAction(status) : updateAction(status)) == kCascade);
    }
    // Asked only of foreign keys and check constraints; true when the not-for-replication flag is
    // set in the status.
    if (p == u"cnstisnotrepl") {
        if (x != u"F" && x != u"C")
            return sqlite3_result_null(ctx);
        Stmt st = lookup(ctx, QStringLiteral("SELECT status FROM sysobjects WHERE id = ?"));
        st.bind(1, o->id);
        return r(st.step() && (st.i(0) & kStatusConstraintNotForRepl));
    }
    if (p == u"ownerid" || p == u"schemaid")
        return sqlite3_result_int(ctx, o->uid);
    if (p == u"execisansinullson" || p == u"execisquotedidenton") {
        // the settings a module keeps from when it was made
        static const QSet<QString> modules = {QStringLiteral("P"),  QStringLiteral("FN"), QStringLiteral("IF"),
                                              QStringLiteral("TF"), QStringLiteral("TR"), QStringLiteral("V")};
        // Objects that are not modules keep no such settings and answer NULL.
        if (!modules.contains(x))
            return sqlite3_result_null(ctx);
        Stmt st = lookup(ctx, QStringLiteral("SELECT status FROM sysobjects WHERE id = ?"));
        st.bind(1, o->id);
        const int status = st.step() ? st.i(0) : 0;
        // The answer is the module's stored flag for the property asked.
        return r(status & (p == u"execisansinullson" ? kStatusAnsiNulls : kStatusQuotedIdent));
    }
    if (p == u"isindexed" || p == u"tablehasclustindex" || p == u"tablehasprimarykey" || p == u"tablehasidentity" ||
        p == u"tablehasrowguidcol") {
        // Asked only of tables and views; each query below answers 1 when at least one row matches
        // and 0 otherwise.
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
        else if (p == u"tablehasrowguidcol")
            sql = QStringLiteral("SELECT 1 FROM syscolumns WHERE id = ? AND number = 0 AND (colstat & %1) <> 0")
                      .arg(kColstatRowGuidCol);
        else
            sql = QStringLiteral("SELECT 1 FROM syscolumns WHERE id = ? AND (status & 128) <> 0");
        Stmt st = lookup(ctx, sql);
        st.bind(1, o->id);
        return r(st.step());
    }
    // Properties not handled above are passed to moduleProperty; when it has no answer either, the
    // result is NULL.
    if (const std::optional<int> v = moduleProperty(*s, *o, p))
        return sqlite3_result_int(ctx, *v);
    sqlite3_result_null(ctx);
}

void fnIndexProperty(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0) || argNull(argv, 1) || argNull(argv, 2))
        return sqlite3_result_null(ctx);
    // The index is found by table id and index name, only among index ids 1 to 254; no row gives
    // NULL.
    Stmt st =
        lookup(ctx, QStringLiteral("SELECT status, indid, OrigFillFactor FROM sysindexes WHERE id = ? AND name = ? "
                                   "AND indid BETWEEN 1 AND 254"));
    // Table id and name bind in one chain; the name compares with the collation of
    // sysindexes.name.
    st.bind(1, qint64(sqlite3_value_int64(argv[0]))).bind(2, argText(argv, 1));
    if (!st.step())
        return sqlite3_result_null(ctx);
    int status = st.i(0);
    int indid = st.i(1);
    const QString p = argText(argv, 2).trimmed().toLower();
    auto r = [&](bool b) { sqlite3_result_int(ctx, b ? 1 : 0); };
    // The statistics, uniqueness and hypothetical properties test flag bits of the index status;
    // isclustered depends on the index id only (1).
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
    // These four properties answer 0 for every index found.
    if (p == u"ispadindex" || p == u"isfulltextkey" || p == u"isrowlockdisallowed" || p == u"ispagelockdisallowed")
        return r(false);
    if (p == u"indexid")
        return sqlite3_result_int(ctx, indid);
    // The fill factor is the OrigFillFactor column read with the index.
    if (p == u"indexfillfactor")
        return sqlite3_result_int(ctx, st.i(2));
    sqlite3_result_null(ctx);
}

// INDEXKEY_PROPERTY(table id, index id, key number, 'ColumnId' | 'IsDescending').
void fnIndexKeyProperty(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0) || argNull(argv, 1) || argNull(argv, 2) || argNull(argv, 3))
        return sqlite3_result_null(ctx);
    // The LEFT JOIN keeps keys that have no row in qbl_index_columns; COALESCE makes them
    // ascending (0).
    Stmt st =
        lookup(ctx, QStringLiteral("SELECT k.colid, COALESCE(x.is_descending, 0) FROM sysindexkeys k LEFT JOIN "
                                   "qbl_index_columns x ON x.id = k.id AND x.indid = k.indid AND x.colid = k.colid "
                                   "WHERE k.id = ? AND k.indid = ? AND k.keyno = ?"));
    st.bind(1, qint64(sqlite3_value_int64(argv[0])))
        .bind(2, qint64(sqlite3_value_int64(argv[1])))
        .bind(3, qint64(sqlite3_value_int64(argv[2])));
    if (!st.step())
        return sqlite3_result_null(ctx);
    const QString p = argText(argv, 3).trimmed().toLower();
    if (p == u"columnid")
        return sqlite3_result_int(ctx, st.i(0));
    if (p == u"isdescending")
        return sqlite3_result_int(ctx, st.i(1));
    sqlite3_result_null(ctx);
}

// TYPE_NAME(xusertype): the name of a system or user-defined type of the current database.
void fnTypeName(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // Looks up the type by its xusertype; no type with that id gives NULL.
    Stmt st = lookup(ctx, QStringLiteral("SELECT name FROM systypes WHERE xusertype = ?"));
    st.bind(1, qint64(sqlite3_value_int64(argv[0])));
    st.step() ? resultText(ctx, st.text(0)) : sqlite3_result_null(ctx);
}

// which picks the answer: 0 the seed, 1 the increment, 2 the current value. Only tables and views
// that have a row in qbl_identity answer.
void identInfo(sqlite3_context *ctx, sqlite3_value **argv, int which) {
    auto o = resolveArg(ctx, argv, 0);
    SessionImpl *s = sessionOf(ctx);
    if (!o || !s || (o->xtype != u"U" && o->xtype != u"V"))
        return sqlite3_result_null(ctx);
    Stmt st = lookup(ctx, QStringLiteral("SELECT seed, incr, current, used FROM qbl_identity WHERE id = ?"));
    st.bind(1, o->id);
    if (!st.step())
        return sqlite3_result_null(ctx);
    if (which == 2) {
        // Before the first value is used the current value is the seed: a fresh table with seed 1
        // answers 1.
        sqlite3_result_int64(ctx, st.i(3) ? st.i64(2) : st.i64(0));
        return;
    }
    // For 0 and 1 the column index equals which: seed or incr.
    sqlite3_result_int64(ctx, st.i64(which));
}
void fnIdentSeed(sqlite3_context *ctx, int, sqlite3_value **argv) { identInfo(ctx, argv, 0); }
void fnIdentIncr(sqlite3_context *ctx, int, sqlite3_value **argv) { identInfo(ctx, argv, 1); }
void fnIdentCurrent(sqlite3_context *ctx, int, sqlite3_value **argv) { identInfo(ctx, argv, 2); }

// USER_NAME(): no argument answers "dbo"; a NULL argument answers NULL; an id names its user, NULL
// when the catalog has none.
void fnUserName(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    if (argc == 0 || argNull(argv, 0)) {
        if (argc == 1)
            return sqlite3_result_null(ctx);
        return resultText(ctx, QStringLiteral("dbo"));
    }
    // The id is cut to int before the catalog looks it up.
    QString n = s->catalog().userName(int(sqlite3_value_int64(argv[0])));
    if (n.isEmpty())
        return sqlite3_result_null(ctx);
    resultText(ctx, n);
}

void fnUserId(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    // USER_ID() without an argument answers 1.
    if (argc == 0)
        return sqlite3_result_int(ctx, 1);
    // A name the catalog does not know gives NULL.
    auto id = s->catalog().userId(argText(argv, 0));
    if (!id)
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, *id);
}

void fnSchemaName(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    // Without an argument the session's default schema is named.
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
    // The schema is found by name; an unknown name gives NULL.
    auto id = s->catalog().schemaId(argText(argv, 0));
    if (!id)
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, *id);
}

void fnSuserName(sqlite3_context *ctx, int, sqlite3_value **) {
    SessionImpl *s = sessionOf(ctx);
    // Without a session this answers an empty text, not NULL.
    resultText(ctx, s ? s->loginName() : QString());
}

void fnDbName(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s)
        return sqlite3_result_null(ctx);
    // No argument, or the current database's own id, answers from the session without opening the
    // master file.
    if (argc == 0 || (!argNull(argv, 0) && sqlite3_value_int(argv[0]) == s->dbid()))
        return resultText(ctx, s->currentDatabase());
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    Error err;
    // Other ids are looked up in the instance's master file through a handle acquired here.
    auto h = acquireHandle(masterFile(s->instance()), false, err);
    if (!h)
        return sqlite3_result_null(ctx);
    auto e = findDatabaseById(h->db, sqlite3_value_int(argv[0]));
    // The handle is released before the result is checked, so every path that acquired it releases
    // it.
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
    // The name is resolved by the session; an unknown database gives NULL.
    auto e = s->lookupDatabase(argText(argv, 0));
    if (!e)
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, e->dbid);
}

void fnServerProperty(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // Property names match without case or surrounding blanks; an unknown property gives NULL.
    const QString p = argText(argv, 0).trimmed().toLower();
    if (p == u"productversion")
        return resultText(ctx, versionText(s->mode()));
    // The product level follows the session's version mode: one value for Sql2000, one for
    // Sql2005Rtm, and a third for any other mode.
    if (p == u"productlevel")
        return resultText(ctx,
                          s->mode() == VersionMode::Sql2000
                              ? QStringLiteral("SP4")
                              : (s->mode() == VersionMode::Sql2005Rtm ? QStringLiteral("RTM") : QStringLiteral("SP2")));
    if (p == u"edition")
        return resultText(ctx, QStringLiteral("Developer Edition"));
    if (p == u"engineedition")
        return sqlite3_result_int(ctx, 3);
    // The host name's first dot-separated label, upper-cased.
    if (p == u"machinename")
        return resultText(ctx, QSysInfo::machineHostName().section(u'.', 0, 0).toUpper());
    // The same host label, a backslash, and the session's instance name.
    if (p == u"servername")
        return resultText(ctx, QSysInfo::machineHostName().section(u'.', 0, 0).toUpper() + u'\\' + s->instance());
    if (p == u"instancename")
        return resultText(ctx, s->instance());
    if (p == u"collation")
        return resultText(ctx, QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
    // These properties answer 0.
    if (p == u"isintegratedsecurityonly" || p == u"isclustered" || p == u"isfulltextinstalled" || p == u"issingleuser")
        return sqlite3_result_int(ctx, 0);
    sqlite3_result_null(ctx);
}

void fnColName(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    // Column by table id and column id, only among rows with number 0.
    Stmt st = lookup(ctx, QStringLiteral("SELECT name FROM syscolumns WHERE id = ? AND colid = ? AND number = 0"));
    st.bind(1, qint64(sqlite3_value_int64(argv[0]))).bind(2, qint64(sqlite3_value_int64(argv[1])));
    if (!st.step())
        return sqlite3_result_null(ctx);
    resultText(ctx, st.text(0));
}

void fnColLength(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // The table is resolved by name like OBJECT_ID; the column is then found by name in it.
    auto o = resolveArg(ctx, argv, 0);
    SessionImpl *s = sessionOf(ctx);
    if (!o || !s || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    Stmt st = lookup(ctx, QStringLiteral("SELECT length FROM syscolumns WHERE id = ? AND name = ? AND number = 0"));
    st.bind(1, o->id).bind(2, argText(argv, 1));
    if (!st.step())
        return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, st.i(0));
}

void fnColumnProperty(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    if (!s || argNull(argv, 0) || argNull(argv, 1) || argNull(argv, 2))
        return sqlite3_result_null(ctx);
    // One row holds every column property; a table or column that does not exist gives NULL for
    // all of them.
    Stmt st = lookup(ctx, QStringLiteral("SELECT isnullable, status, iscomputed, prec, scale, colid, colstat FROM "
                                         "syscolumns WHERE id = ? AND name = ? AND number = 0"));
    st.bind(1, qint64(sqlite3_value_int64(argv[0]))).bind(2, argText(argv, 1));
    if (!st.step())
        return sqlite3_result_null(ctx);
    const QString p = argText(argv, 2).trimmed().toLower();
    if (p == u"allowsnull")
        return sqlite3_result_int(ctx, st.i(0));
    // isidentity tests bit 128 of the column status.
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
    if (p == u"isrowguidcol")
        return sqlite3_result_int(ctx, (st.i(6) & kColstatRowGuidCol) ? 1 : 0);
    // Needs both the identity bit of the status and the not-for-replication bit of colstat, so a
    // non-identity column answers 0.
    if (p == u"isidnotforrepl")
        return sqlite3_result_int(ctx, (st.i(1) & 128) && (st.i(6) & kColstatIdNotForRepl) ? 1 : 0);
    sqlite3_result_null(ctx);
}

// ---- scalar helpers
QString nowString(bool utc) {
    // Local time for GETDATE, UTC for GETUTCDATE, written in the stored datetime form by
    // storedDateTimeText.
    QDateTime d = utc ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime();
    return storedDateTimeText(d);
}
void fnGetDate(sqlite3_context *ctx, int, sqlite3_value **) { resultText(ctx, nowString(false)); }
void fnGetUtcDate(sqlite3_context *ctx, int, sqlite3_value **) { resultText(ctx, nowString(true)); }

void fnIsNull(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // The chosen argument is returned as it is, keeping its type: ISNULL(NULL, 5) is 5.
    sqlite3_result_value(ctx, argNull(argv, 0) ? argv[1] : argv[0]);
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    QString s = argText(argv, 0);
    // Counts UTF-16 code units after dropping trailing blanks only: "ab  " is 2 and "  ab" is 4.
    int n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    sqlite3_result_int(ctx, n);
}

// DATALENGTH: bytes of the value; text counts one byte a character (two when the caller
// knows the value is Unicode: datalength(x, 1)).
void fnDataLength(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    // The size depends on the storage class, not on the declared type of the value.
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        return sqlite3_result_null(ctx);
    case SQLITE_INTEGER:
        // Every integer counts 4 bytes and every float 8, whatever the value.
        return sqlite3_result_int(ctx, 4);
    case SQLITE_FLOAT:
        return sqlite3_result_int(ctx, 8);
    case SQLITE_BLOB:
        return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
    default: {
        const auto *p = sqlite3_value_text(argv[0]);
        // Text in the stored datetime form counts 8 bytes, as a datetime does.
        if (isStoredDateTime(p, sqlite3_value_bytes(argv[0])))
            return sqlite3_result_int(ctx, 8);
        const bool unicode = argc > 1 && sqlite3_value_int(argv[1]) != 0;
        // Counts UTF-16 code units, doubled when the second argument is non-zero: "abc" is 3, or 6
        // with the flag.
        return sqlite3_result_int(ctx, int(argText(argv, 0).size()) * (unicode ? 2 : 1));
    }
    }
}

void fnCharIndex(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    // A start below 1, or none, searches from the first character.
    int start = argc > 2 && !argNull(argv, 2) ? qMax(1, sqlite3_value_int(argv[2])) : 1;
    // The arguments come as (what to find, where to search); a miss gives -1 and so a result of 0.
    // CHARINDEX('b', 'abc') finds index 1 and answers 2.
    int pos = argText(argv, 1).indexOf(argText(argv, 0), start - 1, Qt::CaseInsensitive);
    sqlite3_result_int(ctx, pos + 1);
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    // A negative count gives NULL; a count beyond the length gives the whole text.
    int n = sqlite3_value_int(argv[1]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv, 0).left(n));
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    // Same rules as LEFT, taking characters from the end.
    int n = sqlite3_value_int(argv[1]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv, 0).right(n));
}

void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // Case mapping of the whole text, non-ASCII letters included.
    resultText(ctx, argText(argv, 0).toUpper());
}

void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv, 0).toLower());
}

// REPLICATE(text, n[, max]): cut at 8000 characters unless the text is of a (max) type.
void fnReplicate(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    // A negative count gives NULL; 0 gives an empty text.
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    const QString text = argText(argv, 0);
    const bool unlimited = argc > 2 && sqlite3_value_int(argv[2]) != 0;
    // Without the 8000 limit, a result over 268,435,456 characters fails with SQLite's too-big
    // error.
    if (unlimited && text.size() * n > 256 * 1024 * 1024)
        return sqlite3_result_error_toobig(ctx);
    // The repeat count is capped at 8000 first, then the text cut: "ab" repeated 5000 times is
    // 10000 characters, cut to 8000.
    QString out = text.repeated(qsizetype(unlimited ? n : qMin<qint64>(n, 8000)));
    if (!unlimited && out.size() > 8000)
        out.truncate(8000);
    resultText(ctx, out);
}

// SUBSTRING(text, start, length): positions before the first character count toward the
// length (SUBSTRING('abcdef', -1, 3) is 'a'); a negative length fails.
void fnSubstring(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1) || argNull(argv, 2))
        return sqlite3_result_null(ctx);
    // Start and length are read as 64-bit integers; a negative length fails with an error, not
    // NULL.
    const qint64 start = sqlite3_value_int64(argv[1]), length = sqlite3_value_int64(argv[2]);
    if (length < 0)
        return resultError(ctx, makeError(Msg::SubstringLengthInvalid, {}));
    // SUBSTRING('abcdef', -1, 3): from is 1 and to is 2, so one character, "a".
    const qint64 from = qMax<qint64>(start, 1), to = start + length; // [from, to) in 1-based positions
    // Blobs are sliced by bytes, texts by UTF-16 code units, with the same bounds.
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        const QByteArray b = valueToVariant(argv[0]).toByteArray();
        // An empty range or a start past the end gives an empty blob, not NULL.
        if (to <= from || from > b.size())
            return sqlite3_result_blob(ctx, "", 0, SQLITE_TRANSIENT);
        const QByteArray part = b.mid(from - 1, qMin<qint64>(to - from, b.size()));
        return sqlite3_result_blob(ctx, part.constData(), int(part.size()), SQLITE_TRANSIENT);
    }
    const QString text = argText(argv, 0);
    // An empty range or a start past the end gives an empty text, not NULL.
    if (to <= from || from > text.size())
        return resultText(ctx, QString());
    resultText(ctx, text.mid(from - 1, qMin<qint64>(to - from, text.size())));
}

// REPLACE(text, find, with): the search ignores case, as the server's default collation does.
void fnReplace(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1) || argNull(argv, 2))
        return sqlite3_result_null(ctx);
    const QString find = argText(argv, 1);
    QString text = argText(argv, 0);
    // An empty search text leaves the text as it is; otherwise every match is replaced whatever
    // its case.
    if (!find.isEmpty())
        text.replace(find, argText(argv, 2), Qt::CaseInsensitive);
    resultText(ctx, text);
}

void fnSpace(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // A negative count gives NULL; more than 8000 blanks are cut to 8000.
    int n = sqlite3_value_int(argv[0]);
    if (n < 0)
        return sqlite3_result_null(ctx);
    resultText(ctx, QString(qMin(n, 8000), u' '));
}

void fnReverse(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    QString s = argText(argv, 0);
    // Reverses the UTF-16 code units in place.
    std::reverse(s.begin(), s.end());
    resultText(ctx, s);
}

void fnQuoteName(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    QString s = argText(argv, 0);
    // Names longer than 128 characters give NULL.
    if (s.size() > 128)
        return sqlite3_result_null(ctx);
    // The quote is "[" when none or NULL is given; a doubled closing quote escapes one inside the
    // name: QUOTENAME('a]b') is "[a]]b]". Any other quote character gives NULL.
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
    // Upper-case text without braces, 36 characters with hyphens at 8, 13, 18 and 23, the form
    // guidCompare recognises.
    resultText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void fnFloor(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // Integers, and texts that hold an integer, come back as the same integer; other numbers are
    // floored as doubles.
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    sqlite3_result_double(ctx, std::floor(sqlite3_value_double(argv[0])));
}

void fnCeiling(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // As FLOOR, rounding doubles up.
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
    sqlite3_result_double(ctx, std::ceil(sqlite3_value_double(argv[0])));
}

void fnPower(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    // Both operands are read as doubles, so the result is a float even for integers: POWER(2, 3)
    // is 8.0.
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
    // The value is read as a double; the sign comes back as an integer -1, 0 or 1.
    double d = sqlite3_value_double(argv[0]);
    sqlite3_result_int(ctx, d > 0 ? 1 : (d < 0 ? -1 : 0));
}

// A datetime argument: a datetime or its text, or a number of days from 1 January 1900.
QDateTime dateArg(sqlite3_value **argv, int i, bool *ok) {
    *ok = false;
    // ok is false until a value is read; NULL gives an invalid datetime with ok false.
    if (argNull(argv, i))
        return {};
    const int type = sqlite3_value_type(argv[i]);
    // Numbers are days from 1 January 1900 (1.5 is 2 January at noon); ok only when the result is
    // inside the datetime range.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        const QDateTime d = dateTimeFromDays(sqlite3_value_double(argv[i]));
        *ok = inDateTimeRange(d, false);
        return d;
    }
    // Text is parsed into the stored form, then read back with a fixed format; text that does not
    // parse leaves ok false.
    auto t = parseDateTimeText(argText(argv, i));
    if (!t)
        return {};
    *ok = true;
    QDateTime d = QDateTime::fromString(*t, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // Marked as UTC so that adding and measuring time never meets a daylight-saving gap of the
    // local zone.
    d.setTimeZone(QTimeZone::utc());
    return d;
}

QString datePartName(const QString &p) {
    // Abbreviations map to one full name; anything else comes back lower-cased, so "Year" or
    // "hour" pass as they are and an unknown part stays unknown.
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

// The number DATEPART gives for a part of a datetime; nullopt for an unknown part.
// dateFirst: the first day of the week (SET DATEFIRST; 1 Monday ... 7 Sunday), which weekday and
// week count from.
std::optional<int> datePartValue(const QString &part, const QDateTime &d, int dateFirst) {
    // The part name is normalised first, so "yy", "yyyy" and "year" answer alike.
    const QString p = datePartName(part);
    if (p == u"year")
        return d.date().year();
    if (p == u"quarter")
        return (d.date().month() - 1) / 3 + 1;
    if (p == u"month")
        return d.date().month();
    if (p == u"dayofyear")
        return d.date().dayOfYear();
    if (p == u"day")
        return d.date().day();
    if (p == u"week")
        return (d.date().dayOfYear() - 1 + (QDate(d.date().year(), 1, 1).dayOfWeek() - dateFirst + 7) % 7) / 7 + 1;
    // Qt numbers Monday 1 to Sunday 7; with dateFirst 7, Sunday gives (7 - 7 + 7) % 7 + 1 = 1 and
    // Monday 2.
    if (p == u"weekday")
        return (d.date().dayOfWeek() - dateFirst + 7) % 7 + 1;
    if (p == u"hour")
        return d.time().hour();
    if (p == u"minute")
        return d.time().minute();
    if (p == u"second")
        return d.time().second();
    if (p == u"millisecond")
        return d.time().msec();
    return std::nullopt;
}

void fnDatePart(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok;
    // The date is the second argument, after the part name.
    QDateTime d = dateArg(argv, 1, &ok);
    const SessionImpl *s = sessionOf(ctx);
    // Without a session the week starts on Sunday (7); a bad date or an unknown part gives NULL.
    const auto v = ok ? datePartValue(argText(argv, 0), d, s ? s->dateFirst() : 7) : std::nullopt;
    v ? sqlite3_result_int(ctx, *v) : sqlite3_result_null(ctx);
}

void fnYear(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok;
    // Invalid or NULL dates give NULL; YEAR, MONTH and DAY each read one field of the date.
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

// DATENAME: month and weekday by their English names, every other part as DATEPART's number.
void fnDateName(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok;
    QDateTime d = dateArg(argv, 1, &ok);
    if (!ok)
        return sqlite3_result_null(ctx);
    const QString p = datePartName(argText(argv, 0));
    static const char *months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    static const char *days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Month names are indexed by month - 1, and weekday names by Qt's Monday-first numbering - 1,
    // regardless of DATEFIRST.
    if (p == u"month")
        return resultText(ctx, QLatin1String(months[d.date().month() - 1]));
    if (p == u"weekday")
        return resultText(ctx, QLatin1String(days[d.date().dayOfWeek() - 1]));
    const SessionImpl *s = sessionOf(ctx);
    // Other parts answer DATEPART's number as text, or NULL for an unknown part.
    const auto v = datePartValue(p, d, s ? s->dateFirst() : 7);
    v ? resultText(ctx, QString::number(*v)) : sqlite3_result_null(ctx);
}

void fnDateAdd(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok;
    // The datetime is the third argument; an invalid one or a NULL count gives NULL.
    QDateTime d = dateArg(argv, 2, &ok);
    if (!ok || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    // The count is a 64-bit integer; years, quarters and months pass it to Qt as int.
    qint64 n = sqlite3_value_int64(argv[1]);
    // Day, day of year and weekday all add whole days; weeks add seven days each.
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
        d = roundedToTicks(d.addMSecs(n));
    else
        return sqlite3_result_null(ctx);
    // A result outside the datetime range fails with an error rather than answering NULL.
    if (!inDateTimeRange(d, false))
        return resultError(ctx, makeError(Msg::DateTimeAddOverflow, {}));
    // The result is text in the stored datetime form.
    resultText(ctx, storedDateTimeText(d));
}

void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **argv) {
    bool ok1, ok2;
    // Both datetimes must read; either one invalid or NULL gives NULL.
    QDateTime a = dateArg(argv, 1, &ok1);
    QDateTime b = dateArg(argv, 2, &ok2);
    if (!ok1 || !ok2)
        return sqlite3_result_null(ctx);
    QString p = datePartName(argText(argv, 0));
    // every unit counts the boundaries crossed: 10:59 to 11:00 is one hour
    const QDate zero(1900, 1, 1);
    // Hours since 1 January 1900 midnight; minutes and seconds build on it, so DATEDIFF(minute,
    // '10:59:59', '11:00:00') is 1.
    auto hours = [&](const QDateTime &x) { return zero.daysTo(x.date()) * 24 + x.time().hour(); };
    auto minutes = [&](const QDateTime &x) { return hours(x) * 60 + x.time().minute(); };
    auto seconds = [&](const QDateTime &x) { return minutes(x) * 60 + x.time().second(); };
    // weeks start on Sunday whatever DATEFIRST says; 31 December 1899 was a Sunday
    auto weeks = [&](const QDateTime &x) {
        // d counts days from 31 December 1899, a Sunday, so d / 7 is the number of Sundays passed.
        // The negative branch rounds down: d = -1 gives -1. Saturday 6 January 1900 gives 0 and
        // Sunday 7 January 1.
        const qint64 d = zero.daysTo(x.date()) + 1;
        return d >= 0 ? d / 7 : -((6 - d) / 7);
    };
    qint64 v;
    // Only the year numbers differ: DATEDIFF(year, '1999-12-31', '2000-01-01') is 1.
    if (p == u"year")
        v = b.date().year() - a.date().year();
    else if (p == u"quarter")
        v = (b.date().year() * 4 + (b.date().month() - 1) / 3) - (a.date().year() * 4 + (a.date().month() - 1) / 3);
    else if (p == u"month")
        v = (b.date().year() * 12 + b.date().month()) - (a.date().year() * 12 + a.date().month());
    else if (p == u"day" || p == u"dayofyear")
        v = a.date().daysTo(b.date());
    else if (p == u"week")
        v = weeks(b) - weeks(a);
    else if (p == u"hour")
        v = hours(b) - hours(a);
    else if (p == u"minute")
        v = minutes(b) - minutes(a);
    else if (p == u"second")
        v = seconds(b) - seconds(a);
    else if (p == u"millisecond")
        v = (seconds(b) - seconds(a)) * 1000 + b.time().msec() - a.time().msec();
    else
        return sqlite3_result_null(ctx);
    // A difference beyond int's range fails with an error rather than wrapping.
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        return resultError(ctx, makeError(Msg::DateTimeDiffOverflow, {}));
    sqlite3_result_int64(ctx, v);
}

// True for an exact number beyond a double's digits, kept as its text in a blob.
bool isExactArg(sqlite3_value *v) {
    // A blob counts as an exact number only when isExactBlob accepts its bytes; other blobs stay
    // binary values.
    return sqlite3_value_type(v) == SQLITE_BLOB &&
           isExactBlob(
               QByteArray::fromRawData(static_cast<const char *>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
}

// These error texts are built once, when the program's statics are initialised, and reused by
// every call.
const QByteArray kNumericOverflow = functionErrorText(makeError(Msg::ArithmeticOverflow, {QStringLiteral("numeric")}));
const QByteArray kBigintOverflow = functionErrorText(makeError(Msg::ArithmeticOverflow, {QStringLiteral("bigint")}));
const QByteArray kDivideByZero = functionErrorText(makeError(Msg::DivideByZero, {}));

// An overflow or a division by zero: the error, or NULL under SET ANSI_WARNINGS OFF with
// ARITHABORT OFF.
void arithmeticError(sqlite3_context *ctx, const QByteArray &message) {
    const SessionImpl *s = sessionOf(ctx);
    // The session decides whether the error turns into NULL; without a session the error is
    // raised.
    if (s && s->arithmeticErrorsGiveNull())
        return sqlite3_result_null(ctx);
    sqlite3_result_error(ctx, message.constData(), int(message.size()));
}

// Two integers: 64-bit arithmetic that overflows as bigint does.
void integerResult(sqlite3_context *ctx, qint64 a, qint64 b, char op) {
    // op is '+', '*' or '/'; any op other than '+' or '*' takes the division branch. Subtraction
    // reaches '+' through a negated operand.
    qint64 r = 0;
    bool overflow = false;
    if (op == '+')
        overflow = __builtin_add_overflow(a, b, &r);
    else if (op == '*')
        overflow = __builtin_mul_overflow(a, b, &r);
    else if (b == 0)
        return arithmeticError(ctx, kDivideByZero);
    else if (a == std::numeric_limits<qint64>::min() && b == -1)
        overflow = true;
    else
        r = a / b; // truncates toward zero, as T-SQL divides integers
    if (overflow)
        return arithmeticError(ctx, kBigintOverflow);
    sqlite3_result_int64(ctx, r);
}

// a op b (op one of + * /) as doubles.
void doubleResult(sqlite3_context *ctx, double a, double b, char op) {
    // Division by 0.0 fails like integer division, even for 0.0 / 0.0.
    if (op == '/' && b == 0)
        return arithmeticError(ctx, kDivideByZero);
    const double r = op == '+' ? a + b : op == '*' ? a * b : a / b;
    // A result that is infinite or NaN, such as 1e308 * 10, fails as a float overflow.
    if (!std::isfinite(r))
        return arithmeticError(ctx, functionErrorText(makeError(Msg::ArithmeticOverflow, {QStringLiteral("float")})));
    sqlite3_result_double(ctx, r);
}

// The exact result r as the result of ctx, or its error; false when r is NotExact (nothing set).
bool exactOutcome(sqlite3_context *ctx, const ExactResult &r) {
    // Ok, Overflow and DivideByZero each set the result or error and return true; NotExact sets
    // nothing and returns false.
    switch (r.status) {
    case ExactResult::Ok:
        resultVariant(ctx, r.value);
        return true;
    case ExactResult::Overflow:
        arithmeticError(ctx, kNumericOverflow);
        return true;
    case ExactResult::DivideByZero:
        arithmeticError(ctx, kDivideByZero);
        return true;
    case ExactResult::NotExact:
        break;
    }
    return false;
}

// The numbers a op b (op one of + * /): integers as 64-bit integers, doubles as doubles, and
// with an operand beyond a double's digits exactly while the result has at most 38 digits. Text operands
// take the number they hold, or fail to convert as the server's do.
void numericResult(sqlite3_context *ctx, sqlite3_value **argv, char op) {
    int kind[2];
    for (int k = 0; k < 2; ++k) {
        // An exact blob counts as FLOAT so the text check below lets it through; otherwise
        // numeric_type turns text that holds a number into INTEGER or FLOAT.
        kind[k] = isExactArg(argv[k]) ? SQLITE_FLOAT : sqlite3_value_numeric_type(argv[k]);
        // A text that holds no number, or a plain blob, fails as a varchar-to-int conversion
        // naming the value; the version mode picks the message form.
        if (kind[k] == SQLITE_TEXT || kind[k] == SQLITE_BLOB) {
            const SessionImpl *s = sessionOf(ctx);
            return resultError(ctx, makeError(Msg::ConversionFailed,
                                              {QStringLiteral("varchar"), argText(argv, k), QStringLiteral("int")},
                                              !s || isV9(s->mode())));
        }
    }
    // Two integers take the 64-bit path and fail where bigint overflows.
    if (kind[0] == SQLITE_INTEGER && kind[1] == SQLITE_INTEGER)
        return integerResult(ctx, sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), op);
    // Doubles stay IEEE doubles (float 0.1 + 0.2 is not 0.3); decimal values held in doubles are
    // rounded to their result type's scale when read. Only a value beyond a double's digits,
    // kept exactly, needs the exact arithmetic.
    if (!isExactArg(argv[0]) && !isExactArg(argv[1]))
        return doubleResult(ctx, sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1]), op);
    // With an exact operand the exact arithmetic is tried; a NotExact answer falls back to
    // doubles.
    if (!exactOutcome(ctx, exactArithmetic(valueToVariant(argv[0]), valueToVariant(argv[1]), op)))
        doubleResult(ctx, valueToVariant(argv[0]).toDouble(), valueToVariant(argv[1]).toDouble(), op);
}

// A string joined with NULL under SET CONCAT_NULL_YIELDS_NULL OFF: the string (a datetime's
// text is no string here); false when the sum is NULL.
bool joinedWithNull(sqlite3_context *ctx, sqlite3_value **argv) {
    // k points at the non-NULL operand when the first is NULL; when both are NULL it points at a
    // NULL and the answer is false.
    const int k = argNull(argv, 0) ? 1 : 0;
    // Only a real string survives a NULL: numbers, blobs and datetime texts still give NULL.
    if (argNull(argv, k) || sqlite3_value_type(argv[k]) != SQLITE_TEXT ||
        isStoredDateTime(sqlite3_value_text(argv[k]), sqlite3_value_bytes(argv[k])))
        return false;
    const SessionImpl *s = sessionOf(ctx);
    // The string is returned only when the session has CONCAT_NULL_YIELDS_NULL off.
    if (!s || s->concatNullYieldsNull())
        return false;
    sqlite3_result_value(ctx, argv[k]);
    return true;
}

// T-SQL "+": numbers add, strings concatenate (NULL yields NULL unless CONCAT_NULL_YIELDS_NULL
// is OFF). "a - b" is written a + -b.
void fnPlus(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return joinedWithNull(ctx, argv) ? void() : sqlite3_result_null(ctx);
    int t0 = sqlite3_value_type(argv[0]), t1 = sqlite3_value_type(argv[1]);
    // Two texts concatenate: '1' + '2' is '12', not 3.
    if (t0 == SQLITE_TEXT && t1 == SQLITE_TEXT)
        return resultText(ctx, argText(argv, 0) + argText(argv, 1));
    // Two blobs concatenate as binary values, unless both are exact numbers, which add.
    if (t0 == SQLITE_BLOB && t1 == SQLITE_BLOB && !(isExactArg(argv[0]) && isExactArg(argv[1]))) {
        QByteArray b = valueToVariant(argv[0]).toByteArray() + valueToVariant(argv[1]).toByteArray();
        return sqlite3_result_blob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    // a datetime and a number: the number counts days
    if ((t0 == SQLITE_TEXT) != (t1 == SQLITE_TEXT)) {
        // ti is the text operand; the other operand counts days when the text is a stored
        // datetime.
        const int ti = t0 == SQLITE_TEXT ? 0 : 1;
        if (isStoredDateTime(sqlite3_value_text(argv[ti]), sqlite3_value_bytes(argv[ti]))) {
            QVariant days = valueToVariant(argv[1 - ti]);
            // An exact number arrives as bytes; its text is read as a double number of days.
            if (days.typeId() == QMetaType::QByteArray)
                days = QString::fromLatin1(days.toByteArray()).toDouble();
            bool ok;
            const QDateTime d = dateArg(argv, ti, &ok);
            // Days become ticks of 1/300 second, rounded, then milliseconds: 0.5 days is
            // 12,960,000 ticks and 43,200,000 ms, twelve hours.
            const qint64 ticks = qRound64(days.toDouble() * 86400.0 * 300.0);
            return resultText(
                ctx, d.addMSecs(qRound64(double(ticks) / 0.3)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        }
    }
    // Every other mix, numbers and numeric texts, is numeric addition.
    numericResult(ctx, argv, '+');
}

void fnTimes(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    // With no NULL operand, numericResult applies the same integer, double and exact rules as
    // addition.
    numericResult(ctx, argv, '*');
}

const QByteArray kIntOverflow = functionErrorText(makeError(Msg::ArithmeticOverflow, {QStringLiteral("int")}));

// True when v is an integer beyond int's range.
bool beyondInt(sqlite3_value *v) {
    // Only values stored as integers are tested; doubles and text count as in range.
    if (sqlite3_value_type(v) != SQLITE_INTEGER)
        return false;
    const qint64 n = sqlite3_value_int64(v);
    return n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max();
}

// qbl_int(x): the value of int arithmetic, which fails with 8115 beyond int's range.
void fnInt(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (beyondInt(argv[0]))
        return arithmeticError(ctx, kIntOverflow);
    // In range, or not an integer, the value passes through unchanged, NULL included.
    sqlite3_result_value(ctx, argv[0]);
}

// qbl_inttimes(a, b): a * b of two ints, which fails with 8115 beyond int's range.
void fnIntTimes(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    // Anything but two integers falls back to the general multiplication.
    if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER || sqlite3_value_type(argv[1]) != SQLITE_INTEGER)
        return numericResult(ctx, argv, '*');
    qint64 r = 0;
    // Fails on a 64-bit overflow or a product beyond int: 65536 * 65536 = 4,294,967,296 exceeds
    // 2,147,483,647.
    if (__builtin_mul_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &r) ||
        r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max())
        return arithmeticError(ctx, kIntOverflow);
    sqlite3_result_int64(ctx, r);
}

void fnDivide(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // NULL operands give NULL before any division-by-zero check.
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    numericResult(ctx, argv, '/');
}

// qbl_quotient(scale, a, b): a / b of two exact numbers whose quotient is a decimal of that
// scale, cut there as the server cuts it (2 / 3.0 is 0.666666, and times 3 then 1.999998).
void fnQuotient(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 1) || argNull(argv, 2))
        return sqlite3_result_null(ctx);
    // The scale comes from the first argument; the exact quotient is cut at that scale.
    const ExactResult r = exactQuotient(valueToVariant(argv[1]), valueToVariant(argv[2]), sqlite3_value_int(argv[0]));
    if (!exactOutcome(ctx, r))
        numericResult(ctx, argv + 1, '/'); // text to convert, or digits beyond 38: as any division
}

// The exact result r, or r's error.
void exactResultOf(sqlite3_context *ctx, const ExactResult &r) {
    // Every status other than Ok is reported as a numeric overflow here.
    if (r.status == ExactResult::Ok)
        return resultVariant(ctx, r.value);
    arithmeticError(ctx, kNumericOverflow);
}

// ABS: integers overflow as bigint, exact values stay exact.
void fnAbs(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    if (isExactArg(argv[0])) {
        const QVariant v = valueToVariant(argv[0]);
        // A negative exact value starts with "-" in its text and is negated; a positive one is
        // returned unchanged.
        return v.toByteArray().startsWith('-') ? exactResultOf(ctx, exactNegate(v)) : resultVariant(ctx, v);
    }
    switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_INTEGER: {
        const qint64 n = sqlite3_value_int64(argv[0]);
        // The smallest bigint has no positive counterpart, so its ABS fails as a bigint overflow.
        if (n == std::numeric_limits<qint64>::min())
            return arithmeticError(ctx, kBigintOverflow);
        return sqlite3_result_int64(ctx, n < 0 ? -n : n);
    }
    case SQLITE_FLOAT:
        return sqlite3_result_double(ctx, std::fabs(sqlite3_value_double(argv[0])));
    default:
        // Text that holds no number, and plain blobs, are not valid operands of ABS.
        return resultError(ctx, makeError(Msg::OperandTypeInvalid, {QStringLiteral("varchar"), QStringLiteral("abs")}));
    }
}

// ROUND(x, places[, truncate]): decimal rounding, half away from zero, of the value's exact
// digits (2.675 rounds to 2.68); values beyond 38 digits round as doubles.
void fnRound(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    const int places = sqlite3_value_int(argv[1]);
    // The third argument truncates instead of rounding when it is given and non-zero.
    const bool truncate = argc > 2 && !argNull(argv, 2) && sqlite3_value_int(argv[2]) != 0;
    const int kind = isExactArg(argv[0]) ? SQLITE_FLOAT : sqlite3_value_numeric_type(argv[0]);
    // A text holding no number, or a plain blob, fails with an error naming round.
    if (kind == SQLITE_TEXT || kind == SQLITE_BLOB)
        return resultError(
            ctx, makeError(Msg::OperandTypeInvalidForFunction, {QStringLiteral("varchar"), QStringLiteral("round")}));
    const QVariant v = valueToVariant(argv[0]);
    // Integers with places of 0 or more are already rounded: ROUND(17, 1) is 17.
    if (kind == SQLITE_INTEGER && places >= 0)
        return sqlite3_result_value(ctx, argv[0]);
    // a double holds its decimal, money or float value to 15 significant digits (money 24.50 *
    // 1.19 is 29.154999999999998 in binary, 29.1550 to the server): rounding starts from those
    QVariant digits = v;
    // A double's 15 significant digits become the text to round: 29.154999999999998 becomes
    // "29.155", which rounds to 29.16 at 2 places. Texts in exponent form stay doubles.
    if (v.typeId() == QMetaType::Double)
        if (const QString text = QString::number(v.toDouble(), 'g', 15); !text.contains(u'e'))
            digits = text.toLatin1();
    const ExactResult r = exactRound(digits, places, truncate);
    if (r.status != ExactResult::NotExact) {
        // An integer with negative places keeps an integer result: ROUND(1234, -2) is 1200.
        if (r.status == ExactResult::Ok && kind == SQLITE_INTEGER)
            return sqlite3_result_int64(ctx, qint64(r.value.toDouble()));
        return exactResultOf(ctx, r);
    }
    // The double fallback scales, rounds half away from zero or truncates, and scales back: 2.5 at
    // 0 places gives 3.
    const double scale = std::pow(10.0, places), d = v.toDouble() * scale;
    sqlite3_result_double(ctx, (truncate ? std::trunc(d) : std::round(d)) / scale);
}

// Unary minus: numbers negate, exact ones exactly. A datetime turns into its days since
// 1 January 1900, negated, so that d1 - d2 (written d1 + -d2) is the datetime of the
// difference, as the server answers it.
void fnNegate(sqlite3_context *ctx, int, sqlite3_value **argv) {
    sqlite3_value *v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return sqlite3_result_null(ctx);
    // An exact blob negates exactly; a blob that is no exact number fails as a varbinary operand.
    case SQLITE_BLOB: {
        const ExactResult r = exactNegate(valueToVariant(v));
        if (r.status == ExactResult::Ok)
            return resultVariant(ctx, r.value);
        return resultError(ctx,
                           makeError(Msg::OperandTypeInvalid, {QStringLiteral("varbinary"), QStringLiteral("minus")}));
    }
    case SQLITE_TEXT:
        if (isStoredDateTime(sqlite3_value_text(v), sqlite3_value_bytes(v))) {
            bool ok;
            const QDateTime d = dateArg(argv, 0, &ok);
            // The distance from 1900-01-01 midnight in days, negated: "1900-01-02 12:00:00.000"
            // gives -1.5.
            const QDateTime base(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc());
            return sqlite3_result_double(ctx, -double(base.msecsTo(d)) / 86400000.0);
        }
        // Text that holds no number fails; a numeric text falls through to the number negation
        // below.
        if (sqlite3_value_numeric_type(v) == SQLITE_TEXT)
            return resultError(
                ctx, makeError(Msg::OperandTypeInvalid, {QStringLiteral("varchar"), QStringLiteral("minus")}));
        break;
    default:
        break;
    }
    if (sqlite3_value_numeric_type(v) == SQLITE_INTEGER) {
        const qint64 n = sqlite3_value_int64(v);
        // The smallest bigint cannot be negated, so it fails as a bigint overflow.
        if (n == std::numeric_limits<qint64>::min())
            return arithmeticError(ctx, kBigintOverflow);
        return sqlite3_result_int64(ctx, -n);
    }
    sqlite3_result_double(ctx, -sqlite3_value_double(v));
}

// qbl_numkey(x): a number as a blob whose bytes order as the values do (exactSortKey), for
// comparisons and sorts of decimals with more digits than a double holds; others as they are.
void fnNumberKey(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // exactSortKey gives an empty key for values it does not encode, which pass through unchanged.
    const QByteArray key = exactSortKey(valueToVariant(argv[0]));
    if (key.isEmpty())
        return sqlite3_result_value(ctx, argv[0]);
    sqlite3_result_blob(ctx, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

// qbl_numvalue(key): the number a qbl_numkey key stands for (MIN and MAX over keys).
void fnNumberFromKey(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // Non-blobs pass through; so does a blob that exactFromSortKey cannot decode.
    if (sqlite3_value_type(argv[0]) != SQLITE_BLOB)
        return sqlite3_result_value(ctx, argv[0]);
    const QVariant v = exactFromSortKey(valueToVariant(argv[0]).toByteArray());
    if (v.isNull())
        return sqlite3_result_value(ctx, argv[0]);
    resultVariant(ctx, v);
}

void fnNonZero(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // The numeric type converts a text such as '0' first, so that text counts as zero too.
    int nt = sqlite3_value_numeric_type(argv[0]);
    if ((nt == SQLITE_INTEGER && sqlite3_value_int64(argv[0]) == 0) ||
        (nt == SQLITE_FLOAT && sqlite3_value_double(argv[0]) == 0.0))
        return arithmeticError(ctx, kDivideByZero);
    // A non-zero value, or one that is no number at all, passes through unchanged.
    sqlite3_result_value(ctx, argv[0]);
}

// qbl_conv(value, 'declared type'): the value as a column of that type stores it (UPDATE ... SET)
void fnConv(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // The declared type arrives as text and is parsed by typeFromDecl; an empty type name skips
    // the conversion.
    const char *decl = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    TypeDesc t = typeFromDecl(decl);
    QVariant v = valueToVariant(argv[0]);
    // When the third argument names a datetime type, the value is read as a datetime first, so the
    // conversion sees a datetime rather than its text.
    if (argc > 2 && typeFromDecl(reinterpret_cast<const char *>(sqlite3_value_text(argv[2]))).isDateTime()) {
        bool ok;
        const QDateTime d = dateArg(argv, 0, &ok); // a datetime into a string: the text of no style
        if (ok)
            v = d;
    }
    Error err;
    const SessionImpl *s = sessionOf(ctx);
    // The version mode, taken as the later form without a session, goes to convertForColumn along
    // with the type.
    if (!t.name.isEmpty() && !convertForColumn(t, v, err, QString(), !s || isV9(s->mode()))) {
        return resultError(ctx, err);
    }
    resultVariant(ctx, v);
}

// Money as CONVERT writes it in a style: two decimals (0), two decimals and a comma every three
// digits before the point (1: 1,234.57), four decimals (2).
QString moneyText(const QVariant &v, int style) {
    // Four decimals for style 2, two for the others; only style 1 adds separators.
    QString text = formatDecimal(v, style == 2 ? 4 : 2);
    if (style != 1)
        return text;
    const qsizetype point = text.indexOf(u'.');
    const qsizetype first = text.startsWith(u'-') ? 1 : 0;
    // Commas go every three digits left of the point, never before a sign: "1234.57" becomes
    // "1,234.57" and "-1234.57" becomes "-1,234.57".
    for (qsizetype at = (point < 0 ? text.size() : point) - 3; at > first; at -= 3)
        text.insert(at, u',');
    return text;
}

// The text CAST/CONVERT gives for a value of the source type (empty type: judged from the value).
QString convertToText(const QVariant &v, const TypeDesc &source, int style) {
    if (v.typeId() == QMetaType::QString) {
        const QByteArray u = v.toString().toUtf8();
        // Text is reformatted in the style only when the source is a datetime type, or when no
        // source is given and the text is in the stored datetime form.
        if (source.isDateTime() ||
            (source.name.isEmpty() &&
             isStoredDateTime(reinterpret_cast<const unsigned char *>(u.constData()), int(u.size())))) {
            auto d = parseDateTimeText(v.toString());
            if (d)
                return dateTimeText(QDateTime::fromString(*d, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), style);
        }
        // Other texts, and datetime texts that do not parse, are returned unchanged.
        return v.toString();
    }
    if (source.isExactNumeric())
        return source.name.contains(u"money") ? moneyText(v, style) : formatDecimal(v, source.scale);
    // An exact blob's bytes are its digits, taken as Latin-1 text.
    if (v.typeId() == QMetaType::QByteArray && isExactBlob(v.toByteArray()))
        return QString::fromLatin1(v.toByteArray());
    // Doubles are printed by floatText, blobs that are no number as Latin-1 text, anything else by
    // QVariant.
    if (v.typeId() == QMetaType::Double)
        return floatText(v.toDouble());
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray());
    return v.toString();
}

// The value at argv[0] converted from source to target in a style, as the result of ctx.
void convertValue(sqlite3_context *ctx, sqlite3_value **argv, const TypeDesc &target, int style,
                  const TypeDesc &source);

// qbl_convert(value, 'target type', style[, 'source type']): CAST and CONVERT. Text targets are
// cut to their length without an error, as T-SQL does; day-first styles read dd/mm/yyyy.
void fnConvert(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // The target's declared type is parsed from the second argument.
    const TypeDesc target = typeFromDecl(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])));
    // The style defaults to 0 when the call has no third argument.
    const int style = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    // An empty source type makes the conversion judge the value itself.
    const TypeDesc source =
        argc > 3 ? typeFromDecl(reinterpret_cast<const char *>(sqlite3_value_text(argv[3]))) : TypeDesc();
    convertValue(ctx, argv, target, style, source);
}

// qbl_as('target type', 'source type', value): the implicit conversion of a value to the type
// of higher precedence (comparisons, ISNULL's second argument).
void fnAs(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // Here the value is the third argument, after both types, so argv + 2 is passed to
    // convertValue.
    if (argNull(argv, 2))
        return sqlite3_result_null(ctx);
    const TypeDesc target = typeFromDecl(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
    const TypeDesc source = typeFromDecl(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])));
    convertValue(ctx, argv + 2, target, 0, source);
}

void convertValue(sqlite3_context *ctx, sqlite3_value **argv, const TypeDesc &target, int style,
                  const TypeDesc &source) {
    // Everything below works on the value as a QVariant; argv[0] is read again only to read a
    // datetime.
    QVariant v = valueToVariant(argv[0]);
    if (target.isChar()) {
        QString text = convertToText(v, source, style);
        // max, text and ntext targets are never cut.
        const bool unlimited = target.isMax || target.name == u"text" || target.name == u"ntext";
        // Unicode targets hold length / 2 characters, others length; -1 marks no limit.
        const int n = unlimited ? -1 : (target.isUnicode() ? target.length / 2 : target.length);
        Error err;
        // A number too large for the text target can fail here, before the text is cut.
        if (isNumberValue(v, source) && !fitNumberText(text, target, source, v, err))
            return resultError(ctx, err);
        // Other texts are cut without an error: "abcdef" into varchar(3) is "abc".
        if (n >= 0 && text.size() > n)
            text = text.left(n);
        // Non-Unicode targets keep only what their code page holds, as inCodePage maps it.
        if (!target.isUnicode())
            text = inCodePage(text);
        // Fixed-length targets pad with blanks: "ab" into char(5) is "ab" and three blanks.
        if (target.isFixedChar() && n >= 0 && text.size() < n)
            text += QString(n - text.size(), u' ');
        return resultText(ctx, text);
    }
    if (target.isDateTime() && v.typeId() == QMetaType::QString) {
        // style % 100 makes 103 and 3 the same day-first style.
        const int st = style % 100;
        // The separator is captured once and must repeat (\2): "25/12/1999" matches but
        // "25/12-1999" does not.
        static const QRegularExpression dmy(QStringLiteral("^\\s*(\\d{1,2})([-/.])(\\d{1,2})\\2(\\d{2,4})(.*)$"));
        auto m = dmy.match(v.toString());
        // Day-first styles swap day and month, keeping the rest: "25/12/1999 10:00" becomes
        // "12/25/1999 10:00".
        if ((st == 3 || st == 4 || st == 5) && m.hasMatch())
            v = m.captured(3) + u'/' + m.captured(1) + u'/' + m.captured(4) + m.captured(5);
    }
    if (v.typeId() == QMetaType::QString && (target.isInteger() || target.isExactNumeric() || target.isFloat())) {
        // a datetime turns into its days from 1 January 1900; integers take the nearest day
        const QByteArray u = v.toString().toUtf8();
        // Datetime text converts to days from 1 January 1900; integer targets round to the nearest
        // day: 1.75 becomes 2.
        if (source.isDateTime() ||
            (source.name.isEmpty() &&
             isStoredDateTime(reinterpret_cast<const unsigned char *>(u.constData()), int(u.size())))) {
            bool ok;
            const double days = daysFromDateTime(dateArg(argv, 0, &ok));
            if (ok)
                v = target.isInteger() ? QVariant(qint64(std::round(days))) : QVariant(days);
        }
    }
    // Money into an integer rounds half away from zero: 2.5 money becomes 3.
    if (target.isInteger() && source.name.contains(u"money")) {
        // money rounds to an integer, half away from zero (decimals and floats truncate)
        const ExactResult r = exactRound(v, 0, false);
        if (r.status == ExactResult::Ok)
            v = r.value;
    }
    // Doubles from float or datetime sources are given as exact decimals before they fill an exact
    // numeric target.
    if (target.isExactNumeric() && (source.isFloat() || source.isDateTime()) && v.typeId() == QMetaType::Double)
        v = floatAsExact(v.toDouble());
    Error err;
    const SessionImpl *s = sessionOf(ctx);
    // An empty target name skips convertForColumn and returns the value unconverted.
    if (!target.name.isEmpty() && !convertForColumn(target, v, err, QString(), !s || isV9(s->mode())))
        return resultError(ctx, err);
    resultVariant(ctx, v);
}

// SUM, exactly: integers as 64-bit integers, other numbers as decimals of up to 38 digits
// (doubles count as their shortest exact text), so that money sums carry no binary rounding.
struct SumState {
    // Set on the first non-NULL value; until then the aggregate answers NULL.
    bool any;
    bool integersOnly; // false once a value was no integer
    bool approximate;  // digits beyond what the exact sum holds: a double sum
    // The running sum while integersOnly holds.
    qint64 integer;
    // The exact sum once any non-integer has been added, including the integer subtotal before it.
    ExactSum exact;
    // A double sum of every value added, kept at each step for the case the exact sum gives up.
    double approx;
    qint64 count; // values added
};

// The aggregate's state inside SQLite's context memory (zeroed when made), only 8-byte aligned.
SumState *sumState(sqlite3_context *ctx, bool create) {
    // Asks for the size plus the alignment, so the pointer rounded up below still leaves room for
    // the whole state. With create false SQLite allocates nothing and gives null if no step ran.
    void *p = sqlite3_aggregate_context(ctx, create ? int(sizeof(SumState) + alignof(SumState)) : 0);
    if (!p)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    // Rounds the address up to the next multiple of alignof(SumState): with an alignment of 16, an
    // address ending in 8 moves up by 8.
    return reinterpret_cast<SumState *>((at + alignof(SumState) - 1) & ~(std::uintptr_t(alignof(SumState)) - 1));
}

void fnSumStep(sqlite3_context *ctx, int, sqlite3_value **argv) {
    auto *s = sumState(ctx, true);
    // NULL values are skipped and not counted.
    if (!s || argNull(argv, 0))
        return;
    const int numeric = sqlite3_value_numeric_type(argv[0]); // a text holding a number turns into it
    const QVariant v = valueToVariant(argv[0]);
    const QString text = exactText(v);
    // A value with no exact text, or a text holding no number, fails as an invalid varchar operand
    // of sum.
    if (text.isEmpty() || numeric == SQLITE_TEXT)
        return resultError(ctx, makeError(Msg::OperandTypeInvalid, {QStringLiteral("varchar"), QStringLiteral("sum")}));
    if (!s->any) {
        s->any = true;
        s->integersOnly = true;
    }
    // count counts only values added, for AVG's divisor.
    ++s->count;
    // Exact blobs contribute through their text; everything else through QVariant's double.
    s->approx += v.typeId() == QMetaType::QByteArray ? text.toDouble() : v.toDouble();
    // Integers add in 64-bit until the first non-integer; overflow fails as bigint.
    if (s->integersOnly && v.typeId() == QMetaType::LongLong) {
        if (__builtin_add_overflow(s->integer, v.toLongLong(), &s->integer))
            return resultError(ctx, makeError(Msg::ArithmeticOverflow, {QStringLiteral("bigint")}));
        return;
    }
    // At the first non-integer the integer subtotal moves into the exact sum once, and the integer
    // path is never taken again.
    if (s->integersOnly) {
        s->integersOnly = false;
        exactSumAdd(s->exact, QVariant(s->integer));
    }
    // Once an addition is beyond the exact sum, the final result comes from the double sum.
    if (!s->approximate && !exactSumAdd(s->exact, v))
        s->approximate = true;
}

void fnSumFinal(sqlite3_context *ctx) {
    auto *s = sumState(ctx, false);
    // No non-NULL values: SUM is NULL.
    if (!s || !s->any)
        return sqlite3_result_null(ctx);
    if (s->integersOnly)
        return sqlite3_result_int64(ctx, s->integer);
    if (s->approximate)
        return sqlite3_result_double(ctx, s->approx);
    const ExactResult r = exactSumResult(s->exact);
    // An exact sum that does not fit its result fails as a numeric overflow (or NULL under the
    // session's arithmetic settings).
    if (r.status != ExactResult::Ok)
        return arithmeticError(ctx, kNumericOverflow);
    resultVariant(ctx, r.value);
}

// AVG: the exact sum divided by the count; integers average to an integer, truncated.
void fnAvgFinal(sqlite3_context *ctx) {
    auto *s = sumState(ctx, false);
    if (!s || !s->any)
        return sqlite3_result_null(ctx);
    // Integer averages truncate: 1 and 2 average to 3 / 2 = 1. count is at least 1 here because
    // any is set.
    if (s->integersOnly)
        return sqlite3_result_int64(ctx, s->integer / s->count);
    if (s->approximate)
        return sqlite3_result_double(ctx, s->approx / double(s->count));
    ExactResult r = exactSumResult(s->exact);
    if (r.status == ExactResult::Ok)
        r = exactArithmetic(r.value, QVariant(s->count), '/');
    if (r.status != ExactResult::Ok)
        return arithmeticError(ctx, kNumericOverflow);
    resultVariant(ctx, r.value);
}

// The four-character SOUNDEX code of a text: its first letter and the digits of the consonant
// groups that follow (letters of one group next to each other count once; vowels, H, W and Y
// part them, as in the rules of SQL Server 2000 and 2005), padded with zeros.
QString soundexCode(const QString &text) {
    // A letter's code is indexed by its distance from "A"; characters outside A to Z give the NUL
    // character.
    static const char codes[] = "01230120022455012623010202"; // A..Z
    auto code = [](QChar c) {
        const char16_t u = c.toUpper().unicode();
        return u >= u'A' && u <= u'Z' ? codes[u - u'A'] : '\0';
    };
    qsizetype k = 0;
    // Characters before the first letter are skipped; a text with no letter gives an empty code.
    while (k < text.size() && !code(text[k]))
        ++k;
    if (k >= text.size())
        return QString();
    QString out(text[k].toUpper());
    // last starts at the first letter's own code, so a following letter with the same code is not
    // written again.
    char last = code(text[k]);
    for (++k; k < text.size() && out.size() < 4; ++k) {
        const char c = code(text[k]);
        if (!c)
            break; // the code ends at the first character that is no letter
        // A letter coded "0" writes nothing but still resets last, so the same code on both sides
        // of it is written twice.
        if (c != '0' && c != last)
            out += QLatin1Char(c);
        last = c;
    }
    // Short codes are padded with "0" up to four characters.
    return out.leftJustified(4, u'0');
}

void fnSoundex(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    resultText(ctx, soundexCode(argText(argv, 0)));
}

// DIFFERENCE: how many of the four characters of the two SOUNDEX codes agree (0 to 4).
void fnDifference(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    const QString a = soundexCode(argText(argv, 0)), b = soundexCode(argText(argv, 1));
    int same = 0;
    // Only positions present in both codes count; an empty code (no letters) agrees nowhere and
    // gives 0.
    for (qsizetype k = 0; k < 4 && k < a.size() && k < b.size(); ++k)
        same += a[k] == b[k] ? 1 : 0;
    sqlite3_result_int(ctx, same);
}

void fnStr(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    // Length defaults to 10 and decimals to 0.
    int len = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
    int dec = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    QString s = QString::number(sqlite3_value_double(argv[0]), 'f', dec);
    // A number wider than the length becomes that many asterisks: STR(123456, 3) is "***".
    if (s.size() > len)
        s = QString(len, u'*');
    // Right-aligned in the length: STR(12.5, 6, 1) is "  12.5".
    resultText(ctx, s.rightJustified(len, u' '));
}

// CHAR/NCHAR(n): the character with that code; NULL outside the range.
void fnChar(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const qint64 n = sqlite3_value_int64(argv[0]);
    // A NULL reads as 0 above but still gives NULL here, as do codes below 0 or above 65535.
    if (argNull(argv, 0) || n < 0 || n > 65535)
        return sqlite3_result_null(ctx);
    resultText(ctx, QString(QChar(char16_t(n))));
}

// ASCII/UNICODE(s): the code of the first character.
void fnAscii(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // A NULL reads as an empty text; both NULL and empty give NULL.
    const QString s = argText(argv, 0);
    if (argNull(argv, 0) || s.isEmpty())
        return sqlite3_result_null(ctx);
    // The code is that of the first UTF-16 code unit.
    sqlite3_result_int(ctx, s[0].unicode());
}

// STUFF(s, start, length, insert): length characters from start replaced by insert.
void fnStuff(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1) || argNull(argv, 2))
        return sqlite3_result_null(ctx);
    QString s = argText(argv, 0);
    const qint64 start = sqlite3_value_int64(argv[1]), len = sqlite3_value_int64(argv[2]);
    // A start before 1 or past the end, or a negative length, gives NULL.
    if (start < 1 || start > s.size() || len < 0)
        return sqlite3_result_null(ctx);
    // STUFF('abcdef', 2, 3, 'X') replaces "bcd" and gives "aXef"; a NULL insert reads as empty and
    // only deletes.
    s.replace(int(start - 1), int(len), argText(argv, 3));
    resultText(ctx, s);
}

// PATINDEX('%pattern%', s): where the LIKE pattern first matches, 0 when it does not.
void fnPatIndex(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (argNull(argv, 0) || argNull(argv, 1))
        return sqlite3_result_null(ctx);
    QString pat = argText(argv, 0);
    const QString s = argText(argv, 1);
    // One leading % is dropped, so the pattern is tried from each position of the text.
    if (pat.startsWith(u'%'))
        pat.remove(0, 1);
    // At each start the pattern must match to the end, or match as a prefix with a % appended:
    // PATINDEX('%b%', 'abc') tries "b%" and answers 2.
    for (int k = 0; k < s.size(); ++k)
        if (likeMatch(pat, 0, s, k, QChar()) || likeMatch(pat + u'%', 0, s, k, QChar()))
            return sqlite3_result_int(ctx, k + 1);
    sqlite3_result_int(ctx, 0);
}

void fnIsNumeric(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const int type = sqlite3_value_type(argv[0]);
    // Stored numbers are always numeric; blobs and NULL are not.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        return sqlite3_result_int(ctx, 1);
    if (type != SQLITE_TEXT)
        return sqlite3_result_int(ctx, 0);
    // Optional blanks, a sign and a dollar sign, digits with an optional point or a leading point,
    // and an optional exponent with e, E, d or D: "$1.5" and "1d5" match, "" and "abc" do not.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[-+]?\\$?\\s*(\\d+\\.?\\d*|\\.\\d+)([eEdD][-+]?\\d+)?\\s*$"));
    sqlite3_result_int(ctx, number.match(argText(argv, 0)).hasMatch() ? 1 : 0);
}

// qbl_single(value, rows): the value of a subquery that stands for one value, given the number
// of rows (up to 2) it returned; more than one fails with the server's 512.
void fnSingle(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // The second argument is the row count; 0 or 1 passes the value through.
    if (sqlite3_value_int64(argv[1]) > 1)
        return resultError(ctx, makeError(Msg::SubqueryManyValues, {}));
    sqlite3_result_value(ctx, argv[0]);
}

// qbl_var(name): the value the variable holds when the row is computed.
void fnVar(sqlite3_context *ctx, int, sqlite3_value **argv) {
    SessionImpl *s = sessionOf(ctx);
    // An unknown variable, or no session, gives NULL.
    const Variable *v = s ? s->variable(argText(argv, 0)) : nullptr;
    if (!v)
        return sqlite3_result_null(ctx);
    resultVariant(ctx, v->value);
}

void fnIsDate(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // 1 only when the text parses as a datetime; NULL gives 0.
    sqlite3_result_int(ctx, !argNull(argv, 0) && parseDateTimeText(argText(argv, 0)) ? 1 : 0);
}

void fnScopeIdentity(sqlite3_context *ctx, int, sqlite3_value **) {
    SessionImpl *s = sessionOf(ctx);
    // No identity yet in this scope gives NULL.
    if (!s || !s->scopeIdentity())
        return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, *s->scopeIdentity());
}

// CHECKSUM(...): a hash of the arguments, the same for the same values (case-insensitive text).
void fnChecksum(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    quint32 h = 0;
    for (int k = 0; k < argc; ++k) {
        // Each argument hashes by its case-folded text, so "ABC" and "abc" agree; NULL hashes as
        // an empty text.
        const QByteArray b = argNull(argv, k) ? QByteArray() : argText(argv, k).toCaseFolded().toUtf8();
        for (char c : b)
            h = (h << 4 | h >> 28) ^ quint8(c);
        // The argument's position is mixed in after its bytes, so ("a", "") and ("", "a") hash
        // differently.
        h = (h << 4 | h >> 28) ^ quint32(k);
    }
    // The 32 bits are returned as a signed int.
    sqlite3_result_int(ctx, qint32(h));
}

// LOG, LOG10, EXP, SQUARE: floats; a domain error is SQL Server's 3623.
void mathResult(sqlite3_context *ctx, sqlite3_value **argv, double (*fn)(double), bool positive) {
    if (argNull(argv, 0))
        return sqlite3_result_null(ctx);
    const double x = sqlite3_value_double(argv[0]);
    // For LOG and LOG10 zero and negative values fail with a domain error; EXP and SQUARE take any
    // value.
    if (positive && x <= 0)
        return resultError(ctx, makeError(Msg::DomainError, {}));
    sqlite3_result_double(ctx, fn(x));
}
void fnLog(sqlite3_context *ctx, int, sqlite3_value **argv) {
    mathResult(
        ctx, argv, [](double x) { return std::log(x); }, true);
}
void fnLog10(sqlite3_context *ctx, int, sqlite3_value **argv) {
    mathResult(
        ctx, argv, [](double x) { return std::log10(x); }, true);
}
void fnExp(sqlite3_context *ctx, int, sqlite3_value **argv) {
    mathResult(
        ctx, argv, [](double x) { return std::exp(x); }, false);
}
void fnSquare(sqlite3_context *ctx, int, sqlite3_value **argv) {
    mathResult(
        ctx, argv, [](double x) { return x * x; }, false);
}
void fnPi(sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_double(ctx, M_PI); }

// RAND([seed]): a float in [0, 1); a seed starts a repeatable sequence.
void fnRand(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    // One generator per thread, seeded once from random_device on its first use.
    thread_local std::mt19937 gen{std::random_device{}()};
    if (argc > 0 && !argNull(argv, 0))
        gen.seed(quint32(sqlite3_value_int64(argv[0])));
    sqlite3_result_double(ctx, std::uniform_real_distribution<double>(0.0, 1.0)(gen));
}

// DATABASEPROPERTYEX(db, property) for the properties install scripts ask about.
void fnDatabasePropertyEx(sqlite3_context *ctx, int, sqlite3_value **argv) {
    // The database name argument is not read; properties match in any case.
    const QString prop = argText(argv, 1).toLower();
    if (prop == u"collation")
        return resultText(ctx, QStringLiteral("SQL_Latin1_General_CP1_CI_AS"));
    if (prop == u"status")
        return resultText(ctx, QStringLiteral("ONLINE"));
    if (prop == u"recovery")
        return resultText(ctx, QStringLiteral("SIMPLE"));
    if (prop == u"updateability")
        return resultText(ctx, QStringLiteral("READ_WRITE"));
    if (prop == u"useraccess")
        return resultText(ctx, QStringLiteral("MULTI_USER"));
    if (prop == u"version")
        return sqlite3_result_int(ctx, 611);
    // Properties starting with "is" answer 0, except the two automatic statistics properties,
    // which answer 1.
    if (prop.startsWith(QStringLiteral("is")))
        return sqlite3_result_int(ctx, prop == u"isautocreatestatistics" || prop == u"isautoupdatestatistics" ? 1 : 0);
    sqlite3_result_null(ctx);
}

// One registration: the SQL name, its argument count (-1 for any), the C function and whether
// SQLite may treat it as deterministic.
struct FnDef {
    const char *name;
    int argc;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
    bool deterministic;
};

} // namespace

void registerFunctions(Handle *h) {
    sqlite3 *db = h->db;
    // A collation named NOCASE replaces SQLite's own for this connection, so columns declared with
    // it compare through ciCompare.
    sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, ciCompare, nullptr);
    sqlite3_create_collation_v2(db, "UNIQUEIDENTIFIER", SQLITE_UTF8, nullptr, guidCompare, nullptr);
    // A name listed with several argument counts is a separate SQLite function for each count.
    static const FnDef defs[] = {
        {"like", 2, fnLike, true},
        {"like", 3, fnLike, true},
        {"qbl_blanks", 1, fnKeepBlanks, true},
        {"object_id", 1, fnObjectId, false},
        {"object_id", 2, fnObjectId, false},
        {"object_name", 1, fnObjectName, false},
        {"object_schema_name", 1, fnObjectSchemaName, false},
        {"objectproperty", 2, fnObjectProperty, false},
        {"indexproperty", 3, fnIndexProperty, false},
        {"indexkey_property", 4, fnIndexKeyProperty, false},
        {"type_name", 1, fnTypeName, false},
        {"soundex", 1, fnSoundex, true},
        {"difference", 2, fnDifference, true},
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
        {"datalength", 2, fnDataLength, true},
        {"datename", 2, fnDateName, true},
        {"qbl_convert", 2, fnConvert, true},
        {"qbl_char", 1, fnChar, true},
        {"qbl_ascii", 1, fnAscii, true},
        {"qbl_stuff", 4, fnStuff, true},
        {"qbl_patindex", 2, fnPatIndex, true},
        {"qbl_isnumeric", 1, fnIsNumeric, true},
        {"qbl_isdate", 1, fnIsDate, true},
        {"qbl_scope_identity", 0, fnScopeIdentity, false},
        {"qbl_single", 2, fnSingle, true},
        {"qbl_var", 1, fnVar, false},
        {"qbl_checksum", -1, fnChecksum, true},
        {"qbl_log", 1, fnLog, true},
        {"qbl_log10", 1, fnLog10, true},
        {"qbl_exp", 1, fnExp, true},
        {"qbl_square", 1, fnSquare, true},
        {"qbl_pi", 0, fnPi, true},
        {"qbl_rand", 0, fnRand, false},
        {"qbl_rand", 1, fnRand, false},
        {"qbl_databasepropertyex", 2, fnDatabasePropertyEx, false},
        {"qbl_convert", 3, fnConvert, true},
        {"qbl_as", 3, fnAs, true},
        {"qbl_convert", 4, fnConvert, true},
        {"charindex", 2, fnCharIndex, true},
        {"charindex", 3, fnCharIndex, true},
        {"qbl_left", 2, fnLeft, true},
        {"qbl_right", 2, fnRight, true},
        {"upper", 1, fnUpper, true},
        {"lower", 1, fnLower, true},
        {"replicate", 2, fnReplicate, true},
        {"replicate", 3, fnReplicate, true},
        {"qbl_substring", 3, fnSubstring, true},
        {"qbl_replace", 3, fnReplace, true},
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
        {"qbl_numkey", 1, fnNumberKey, true},
        {"qbl_numvalue", 1, fnNumberFromKey, true},
        {"qbl_plus", 2, fnPlus, true},
        {"qbl_times", 2, fnTimes, true},
        {"qbl_inttimes", 2, fnIntTimes, true},
        {"qbl_int", 1, fnInt, true},
        {"qbl_divide", 2, fnDivide, true},
        {"qbl_quotient", 3, fnQuotient, true},
        {"qbl_neg", 1, fnNegate, true},
        {"qbl_abs", 1, fnAbs, true},
        {"qbl_round", 2, fnRound, true},
        {"qbl_round", 3, fnRound, true},
        {"qbl_nz", 1, fnNonZero, true},
        {"qbl_conv", 2, fnConv, true},
        {"qbl_conv", 3, fnConv, true},
        {"str", 1, fnStr, true},
        {"str", 2, fnStr, true},
        {"str", 3, fnStr, true},
    };
    for (const FnDef &d : defs) {
        // The handle goes in as user data, which sessionOf and lookup read back; only functions
        // marked deterministic get SQLITE_DETERMINISTIC.
        sqlite3_create_function_v2(db, d.name, d.argc, SQLITE_UTF8 | (d.deterministic ? SQLITE_DETERMINISTIC : 0), h,
                                   d.fn, nullptr, nullptr, nullptr);
        // computed columns call the others through a twin SQLite lets them use (see generatedColumnSql)
        if (!d.deterministic)
            sqlite3_create_function_v2(db, (QByteArrayLiteral("qbl_gc_") + d.name).constData(), d.argc,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC, h, d.fn, nullptr, nullptr, nullptr);
    }
    registerUserFunctionCalls(h);
    // SUM and AVG share the step and its state; only the final function differs.
    sqlite3_create_function_v2(db, "qbl_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, h, nullptr, fnSumStep, fnSumFinal,
                               nullptr);
    sqlite3_create_function_v2(db, "qbl_avg", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, h, nullptr, fnSumStep, fnAvgFinal,
                               nullptr);
}

} // namespace qbl::engine
