#include "engine/internal/Executor.h"

#include "engine/internal/ExprType.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <cmath>

#include "engine/internal/SqliteUtil.h"
#include "engine/internal/StatementSyntax.h"

namespace qbl::engine {

namespace {

// Index after the quoted text that starts at i (quote character q, doubled inside).
qsizetype skipQuoted(const QString &sql, qsizetype i, QChar q) {
    for (++i; i < sql.size(); ++i)
        if (sql[i] == q) {
            if (i + 1 < sql.size() && sql[i + 1] == q)
                ++i;
            else
                return i + 1;
        }
    return i;
}

} // namespace

bool anonymousParameters(const QString &sql, const QVector<QVariant> &binds, QString *anonymous,
                         QVector<QVariant> *ordered) {
    QString out;
    out.reserve(sql.size());
    QVector<QVariant> values;
    values.reserve(binds.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = skipQuoted(sql, i, c);
            out += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        if (c != u'?') {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < sql.size() && sql[end].isDigit())
            ++end;
        if (end == i + 1)
            return false;
        values.push_back(binds.value(QStringView(sql).mid(i + 1, end - i - 1).toInt() - 1));
        out += u'?';
        i = end;
    }
    *anonymous = out;
    *ordered = values;
    return true;
}

namespace {

const WordList &statementWords() {
    static const WordList s = {"SELECT",     "INSERT",    "UPDATE",  "DELETE",   "CREATE", "ALTER",    "DROP",
                               "USE",        "SET",       "IF",      "ELSE",     "EXEC",   "EXECUTE",  "PRINT",
                               "DECLARE",    "BEGIN",     "END",     "RETURN",   "GRANT",  "REVOKE",   "DENY",
                               "TRUNCATE",   "WHILE",     "COMMIT",  "ROLLBACK", "SAVE",   "GOTO",     "BREAK",
                               "CONTINUE",   "RAISERROR", "WAITFOR", "OPEN",     "CLOSE",  "FETCH",    "DEALLOCATE",
                               "CHECKPOINT", "DBCC",      "BACKUP",  "RESTORE",  "KILL",   "SHUTDOWN", "RECONFIGURE"};
    return s;
}

bool isTryOrCatch(const Token &t) { return t.is("TRY") || t.is("CATCH"); }

} // namespace

bool isStatementWord(const Token &t) { return t.kind == Token::Ident && statementWords().contains(t.text); }

TypeDesc Executor::readType(int &i, int e, int *xusertype) {
    Translator tr(m_s, m_b);
    return tr.readType(i, e, xusertype);
}

int Executor::stmtEnd(int i, int e) const {
    // a statement's end is asked for again as it runs (checked first, then run, then by its parts)
    const qint64 key = (qint64(i) << 32) | quint32(e);
    const auto known = m_stmtEnds.constFind(key);
    if (known != m_stmtEnds.constEnd())
        return known.value();
    const int end = findStmtEnd(i, e);
    m_stmtEnds.insert(key, end);
    // the statement is read again up to its end (StatementSyntax, its parts): it ends there too
    if (end < e)
        m_stmtEnds.insert((qint64(i) << 32) | quint32(end), end);
    return end;
}

int Executor::findStmtEnd(int i, int e) const {
    const QString first = t(i).text.toUpper();
    int depth = t(i).isOp("(") ? 1 : 0, caseDepth = 0; // a query may start with "(": (SELECT ...) UNION ...
    bool insertSource = false, updateSet = false, grantOn = false;
    bool alter = first == u"ALTER";
    bool alterVerb = false; // ALTER TABLE / DATABASE has come to what it does (ADD, DROP, SET, ...)
    for (int k = i + 1; k < e; ++k) {
        const Token &x = t(k);
        if (x.isOp("(")) {
            if (depth++ == 0 && t(k + 1).is("SELECT"))
                insertSource = true; // INSERT ... (SELECT ...): a SELECT after it starts a statement
            continue;
        }
        if (x.isOp(")")) {
            --depth;
            continue;
        }
        if (depth > 0)
            continue;
        if (x.isOp(";"))
            return k;
        if (x.kind != Token::Ident)
            continue;
        if (caseDepth == 0 && t(k + 1).isOp(":"))
            return k; // a label
        const UpperWord upper(x.text);
        const QStringView w = upper.view();
        if (w == u"VALUES" || w == u"DEFAULT")
            insertSource = true;
        if (w == u"ON")
            grantOn = true;
        if (alter && (w == u"ADD" || w == u"CHECK" || w == u"NOCHECK" || w == u"ENABLE" || w == u"DISABLE"))
            alterVerb = true;
        if (w == u"CASE") {
            ++caseDepth;
            continue;
        }
        if (w == u"END" && caseDepth > 0) {
            --caseDepth;
            continue;
        }
        if (caseDepth == 0 && (first == u"IF" || first == u"WHILE") && startsTriggerToggle(k))
            return k; // the condition ends at its statement (2005), which has no word of the list
        if (caseDepth > 0 || !statementWords().contains(w))
            continue;
        if (w == u"UPDATE" && k + 1 < e && t(k + 1).isOp("("))
            continue; // UPDATE(column) in a trigger's condition
        if ((first == u"DECLARE" || first == u"SET") && t(k - 1).is("FOR") && (w == u"SELECT" || w == u"UPDATE"))
            continue; // DECLARE c CURSOR FOR SELECT ... [FOR UPDATE], SET @c = CURSOR FOR SELECT ...
        if (w == u"SELECT" &&
            (t(k - 1).is("UNION") || t(k - 1).is("ALL") || t(k - 1).is("EXCEPT") || t(k - 1).is("INTERSECT")))
            continue;
        if (alter && w == u"ALTER" && k + 1 < e && t(k + 1).is("COLUMN")) {
            alterVerb = true;
            continue;
        }
        // a foreign key's ON DELETE / ON UPDATE [SET NULL | SET DEFAULT]
        if (alter && (w == u"DELETE" || w == u"UPDATE") && t(k - 1).is("ON"))
            continue;
        if (alter && w == u"SET" && (t(k - 1).is("DELETE") || t(k - 1).is("UPDATE")))
            continue;
        if (first == u"INSERT" && !insertSource && (w == u"SELECT" || w == u"EXEC" || w == u"EXECUTE")) {
            insertSource = true;
            continue;
        }
        if (first == u"UPDATE" && !updateSet && w == u"SET") {
            updateSet = true;
            continue;
        }
        if ((first == u"GRANT" || first == u"REVOKE" || first == u"DENY") &&
            (!grantOn || (w == u"GRANT" && t(k - 1).is("WITH")))) // ... WITH GRANT OPTION
            continue;
        if (alter && !alterVerb && (w == u"DROP" || w == u"SET")) {
            alterVerb = true;
            continue;
        }
        if (first == u"DELETE" && w == u"DELETE")
            return k;
        return k;
    }
    return e;
}

int Executor::blockEnd(int i, int e) const {
    // i at BEGIN of a block
    int depth = 0, caseDepth = 0;
    for (int k = i; k < e; ++k) {
        const Token &x = t(k);
        if (x.kind != Token::Ident)
            continue;
        if (x.is("CASE"))
            ++caseDepth;
        else if (x.is("BEGIN") && !(t(k + 1).is("TRAN") || t(k + 1).is("TRANSACTION") || t(k + 1).is("DISTRIBUTED")))
            ++depth;
        else if (x.is("END")) {
            if (caseDepth > 0)
                --caseDepth;
            else if (--depth == 0)
                return isTryOrCatch(t(k + 1)) ? k + 2 : k + 1;
        }
    }
    fail(Msg::SyntaxNear, {t(e > 0 ? e - 1 : 0).text}, e);
}

void Executor::checkNesting(int depth, int tok) const {
    if (depth > kMaxNesting)
        fail(Msg::NestedTooDeeply, {}, tok);
}

int Executor::stmtExtent(int i, int e, int depth) const {
    const Token &k = t(i);
    if (k.kind == Token::Ident && t(i + 1).isOp(":"))
        return i + 2; // a label
    if (k.is("BEGIN") && t(i + 1).is("TRY"))
        return tryCatchEnd(i, e);
    if (k.is("BEGIN") && !(t(i + 1).is("TRAN") || t(i + 1).is("TRANSACTION") || t(i + 1).is("DISTRIBUTED")))
        return blockEnd(i, e);
    if (k.is("IF") || k.is("WHILE")) {
        // IF ... ELSE IF ... ELSE IF ... is walked as one chain, without nesting
        for (int x = i;;) {
            checkNesting(depth + 1, x);
            int c = stmtEnd(x, e); // condition ends at the body's first word
            if (c >= e)
                syntaxError(e);
            int body = stmtExtent(c, e, depth + 1);
            if (!(t(x).is("IF") && body < e && t(body).is("ELSE")))
                return body;
            if (!t(body + 1).is("IF"))
                return stmtExtent(body + 1, e, depth + 1);
            x = body + 1;
        }
    }
    if (k.is("WITH") && i + 1 < e && t(i + 1).isIdent())
        return stmtEnd(commonTablesEnd(i, e), e); // common table expressions and their statement
    if (definesModule(i))
        return e;
    return stmtEnd(i, e);
}

bool Executor::definesModule(int i) const {
    const Token &w = t(i + 1);
    return (t(i).is("CREATE") || t(i).is("ALTER")) &&
           (w.is("PROC") || w.is("PROCEDURE") || w.is("VIEW") || w.is("FUNCTION") || w.is("TRIGGER"));
}

void Executor::parseBatch(int b, int e) {
    StatementSyntax syntax(*this);
    const ScopedValue reading(m_syntax, &syntax);
    const ScopedValue noChanges(m_s.m_parsingBatch, true);
    const ScopedValue variables(m_s.m_vars); // those the batch's DECLAREs declare while it is read
    precheck(b, e);
}

void Executor::parseBatchToRun(int b, int e) {
    if (isLoneQuery(b, e))
        return precheck(b, e);
    parseBatch(b, e);
}

bool Executor::isLoneQuery(int b, int e) const {
    int i = b;
    while (i < e && t(i).isOp(";"))
        ++i;
    if (i >= e || !t(i).is("SELECT"))
        return false;
    const int end = stmtEnd(i, e);
    for (int k = end; k < e; ++k)
        if (!t(k).isOp(";"))
            return false;
    return firstTopLevelToken(m_b.toks, i + 1, end, [](const Token &x) { return x.is("INTO"); }) < 0;
}

void Executor::precheck(int b, int e) {
    precheck(b, e, 0);
    // a module's labels are checked when it is made (checkModuleBody)
    if (!(t(b).is("CREATE") || t(b).is("ALTER")))
        checkLabels(b, e);
}

void Executor::checkLabels(int b, int e) const {
    QStringList labels;
    for (int k = b; k + 1 < e; ++k)
        if (t(k).kind == Token::Ident && t(k + 1).isOp(":"))
            labels << t(k).text.toLower();
    for (int k = b; k + 1 < e; ++k)
        if (t(k).is("GOTO") && !labels.contains(t(k + 1).text.toLower()))
            fail(133,
                 QStringLiteral("A GOTO statement references the label '%1' but the label has not been declared.")
                     .arg(t(k + 1).text),
                 k);
}

int Executor::findLabel(const QString &label, int b, int e) const {
    for (int i = b; i < e;) {
        if (t(i).isOp(";")) {
            ++i;
            continue;
        }
        if (t(i).kind == Token::Ident && t(i + 1).isOp(":") && t(i).text.compare(label, Qt::CaseInsensitive) == 0)
            return i;
        const int next = stmtExtent(i, e);
        if (next <= i)
            return -1;
        i = next;
    }
    return -1;
}

int Executor::tryCatchEnd(int i, int e) const {
    const int tryEnd = blockEnd(i, e);
    if (!(t(tryEnd - 1).is("TRY") && t(tryEnd).is("BEGIN") && t(tryEnd + 1).is("CATCH")))
        syntaxError(tryEnd);
    const int catchEnd = blockEnd(tryEnd, e);
    if (!t(catchEnd - 1).is("CATCH"))
        syntaxError(catchEnd - 1);
    return catchEnd;
}

int Executor::doTry(int i, int e) {
    const int tryEnd = blockEnd(i, e); // after END TRY
    const int catchEnd = tryCatchEnd(i, e);
    try {
        ++m_s.m_tryDepth;
        struct Leave {
            int &depth;
            ~Leave() { --depth; }
        } leave{m_s.m_tryDepth};
        run(i + 2, tryEnd - 2);
        return catchEnd;
    } catch (const SqlError &err) {
        if (err.e.severity <= 10 || err.e.number == -2 || err.e.severity >= kConnectionEndingSeverity)
            throw; // timeouts end the batch, errors that end the connection more
        m_s.m_caught.push_back(err.e);
    }
    m_s.m_lastErrorNumber = m_s.m_caught.last().number;
    struct Handled {
        QVector<Error> &caught;
        ~Handled() { caught.removeLast(); }
    } handled{m_s.m_caught};
    run(tryEnd + 2, catchEnd - 2);
    return catchEnd;
}

int Executor::precheckIf(int i, int e, int depth) {
    // IF ... ELSE IF ... ELSE IF ... is checked as one chain, without nesting
    for (int x = i;;) {
        checkNesting(depth + 1, x);
        int c = stmtEnd(x, e);
        if (c >= e)
            syntaxError(e);
        if (m_syntax)
            m_syntax->condition(x, c);
        int bodyEnd = stmtExtent(c, e, depth + 1);
        precheck(c, bodyEnd, depth + 1);
        if (!(t(x).is("IF") && bodyEnd < e && t(bodyEnd).is("ELSE")))
            return bodyEnd;
        if (!t(bodyEnd + 1).is("IF")) {
            int next = stmtExtent(bodyEnd + 1, e, depth + 1);
            precheck(bodyEnd + 1, next, depth + 1);
            return next;
        }
        x = bodyEnd + 1;
    }
}

void Executor::precheckStatement(int i, int e) const {
    static const QSet<QString> dropKinds = {
        QStringLiteral("TABLE"),     QStringLiteral("VIEW"),     QStringLiteral("PROC"),
        QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION"), QStringLiteral("TRIGGER"),
        QStringLiteral("DEFAULT"),   QStringLiteral("INDEX"),    QStringLiteral("STATISTICS"),
        QStringLiteral("DATABASE"),  QStringLiteral("SCHEMA"),   QStringLiteral("USER"),
        QStringLiteral("LOGIN"),     QStringLiteral("TYPE"),     QStringLiteral("RULE"),
        QStringLiteral("ROLE"),      QStringLiteral("SYNONYM"),  QStringLiteral("ASSEMBLY")};
    const Token &k = t(i);
    if ((k.is("DROP") || k.is("CREATE") || k.is("ALTER")) && i + 1 < e) {
        const Token &w = t(i + 1);
        bool known =
            w.kind == Token::Ident && (dropKinds.contains(w.text.toUpper()) || w.is("UNIQUE") || w.is("CLUSTERED") ||
                                       w.is("NONCLUSTERED") || w.is("FULLTEXT") || w.is("XML") || w.is("PARTITION"));
        if (!known) {
            if (w.kind == Token::Ident && !isReservedWord(w.text))
                fail(Msg::UnknownObjectType, {w.text}, i + 1);
            syntaxError(i + 1);
        }
    }
    if (k.is("ELSE") || (k.is("END")))
        syntaxError(i);
    // a statement starts with its word; a lone name is a procedure call only first in a batch
    if (i > 0 &&
        !(k.isOp("(") || (k.kind == Token::Ident && (isStatementWord(k) || k.is("WITH"))) || startsTriggerToggle(i)))
        syntaxError(i);
}

void Executor::precheck(int b, int e, int depth) {
    int i = b;
    while (i < e) {
        const Token &k = t(i);
        if (k.isOp(";")) {
            ++i;
            continue;
        }
        int next;
        if (k.kind == Token::Ident && t(i + 1).isOp(":")) {
            next = i + 2; // a label
        } else if (k.is("BEGIN") && t(i + 1).is("TRY")) {
            if (!isV9(m_s.mode()))
                syntaxError(i + 1); // TRY ... CATCH came with 2005
            checkNesting(depth + 1, i);
            const int tryEnd = blockEnd(i, e);
            next = tryCatchEnd(i, e);
            precheck(i + 2, tryEnd - 2, depth + 1);
            precheck(tryEnd + 2, next - 2, depth + 1);
        } else if (k.is("IF") || k.is("WHILE")) {
            next = precheckIf(i, e, depth);
        } else if (k.is("BEGIN") && !(t(i + 1).is("TRAN") || t(i + 1).is("TRANSACTION") || t(i + 1).is("TRY") ||
                                      t(i + 1).is("DISTRIBUTED"))) {
            checkNesting(depth + 1, i);
            next = blockEnd(i, e);
            precheck(i + 1, next - 1, depth + 1);
        } else {
            precheckStatement(i, e);
            next = stmtExtent(i, e, depth);
            if (m_syntax && definesModule(i)) // its body is read when the module is made
                DdlStatements(*this).checkFirstInBatch(i);
            else if (m_syntax) // words its run leaves start the next statement
                next = m_syntax->statement(i, next);
        }
        if (next <= i)
            break;
        i = next;
    }
}

namespace {
// The server's error for a lock not granted in time, where the statement that was refused it
// raised error (the place and procedure stay).
Error lockRefused(Error error) {
    const Error refused = makeError(1222, QStringLiteral("Lock request time out period exceeded."));
    error.number = refused.number;
    error.severity = refused.severity;
    error.state = refused.state;
    error.message = refused.message;
    return error;
}
} // namespace

void Executor::failLockRefused(int tok) const {
    const Error e = lockRefused(Error());
    fail(e.number, e.message, tok);
}

void Executor::failIfLockRefused(qint64 refusalsBefore, int tok) const {
    if (m_s.lockRefusedSince(refusalsBefore))
        failLockRefused(tok);
}

// Whether the statement at i writes a #temporary table or a table variable (as far as its words
// tell: INSERT, UPDATE, DELETE or MERGE of one, SELECT ... INTO #table, CREATE, ALTER, DROP or
// TRUNCATE TABLE #table, DECLARE @table TABLE).
bool Executor::writesLocalTable(int i, int e) const {
    auto local = [&](int k) { return t(k).kind == Token::Variable || t(k).text.startsWith(u'#'); };
    const Token &k = t(i);
    if (k.is("DECLARE"))
        return t(i + 1).kind == Token::Variable &&
               (t(i + 2).is("TABLE") || (t(i + 2).is("AS") && t(i + 3).is("TABLE")));
    if (k.is("INSERT") || k.is("DELETE") || k.is("MERGE"))
        return local(t(i + 1).is("INTO") || t(i + 1).is("FROM") ? i + 2 : i + 1);
    if (k.is("UPDATE"))
        return local(i + 1);
    if (k.is("CREATE") || k.is("ALTER") || k.is("DROP") || k.is("TRUNCATE"))
        return t(i + 1).is("TABLE") && local(i + 2);
    if (k.is("SELECT") || k.is("WITH")) {
        const int end = stmtEnd(i, e);
        for (int n = i + 1; n + 1 < end; ++n)
            if (t(n).is("INTO") && local(n + 1))
                return true;
    }
    return false;
}

bool Executor::needsWriteLock(int i, int e) const {
    const bool inTransaction = m_s.tranCount() > 0;
    int k = i; // the statement's word, after its common table expressions
    if (t(i).is("WITH") && t(i + 1).isIdent())
        k = commonTablesEnd(i, e);
    const Token &w = t(k);
    bool writes = false;
    if (w.is("INSERT") || w.is("DELETE") || w.is("MERGE") || w.is("CREATE") || w.is("ALTER") || w.is("DROP") ||
        w.is("TRUNCATE") || w.is("GRANT") || w.is("REVOKE") || w.is("DENY") || w.is("DBCC"))
        writes = true;
    else if (w.is("UPDATE"))
        writes = !t(k + 1).is("STATISTICS");
    else if (w.is("SELECT"))
        writes = intoTarget(k, stmtEnd(k, e)) >= 0;
    else if (w.is("DECLARE"))
        writes = writesLocalTable(k, e);
    else
        writes = startsTriggerToggle(k);
    // outside a transaction a write of a local table only is no write of the database
    if (writes)
        return inTransaction || !writesLocalTable(k, e);
    return inTransaction && keepsWhatItReads(i, e);
}

bool Executor::keepsWhatItReads(int i, int e) const {
    if (t(i).is("SET") && t(i + 1).is("TRANSACTION"))
        return false;
    static const WordList hints = {"UPDLOCK", "HOLDLOCK", "XLOCK", "TABLOCKX", "SERIALIZABLE", "REPEATABLEREAD"};
    const int end = ownWordsEnd(i, e);
    for (int k = i; k < end; ++k)
        if (t(k).kind == Token::Ident && (hints.contains(t(k).text) || (m_s.readsKeepLocks() && t(k).is("FROM"))))
            return true;
    return false;
}

int Executor::ownWordsEnd(int i, int e) const {
    if (t(i).is("WITH") && t(i + 1).isIdent())
        return stmtExtent(i, e);
    return stmtEnd(i, e);
}

QStringList Executor::namedDatabases(int i, int e) const {
    QStringList names;
    const int end = ownWordsEnd(i, e);
    // a procedure's name is passed over: master..sp_help is found without its database
    int from = i;
    const bool exec = t(i).is("EXEC") || t(i).is("EXECUTE");
    if (exec || (i == 0 && t(i).isIdent() && !isStatementWord(t(i)) && !t(i).is("WITH"))) {
        from = exec ? i + 1 : i;
        if (t(from).kind == Token::Variable && t(from + 1).isOp("="))
            from += 2;
        while (from < end && (t(from).isIdent() || t(from).isOp(".")))
            ++from;
    }
    for (int k = from; k + 2 < end; ++k) {
        // db.schema.object or db..object, where a name starts
        if (!t(k).isIdent() || !t(k + 1).isOp(".") || (k > from && t(k - 1).isOp(".")))
            continue;
        const bool threeParts = t(k + 2).isOp(".") || (t(k + 2).isIdent() && t(k + 3).isOp(".") && k + 4 < end &&
                                                        (t(k + 4).isIdent() || t(k + 4).isOp(".")));
        if (threeParts && !names.contains(t(k).text, Qt::CaseInsensitive))
            names << t(k).text;
    }
    return names;
}

void Executor::beginOrFail(int i, int e) {
    m_insertedInto.clear();
    if (m_s.tranCount() == 0 && m_s.m_changesRunning == 0) {
        const QStringList databases = namedDatabases(i, e);
        Error commitFailed;
        if (!databases.isEmpty() && !m_s.attachBeforeStatement(databases, commitFailed))
            fail(commitFailed, i);
    }
    if (!m_s.beginStatement(needsWriteLock(i, e)))
        failLockRefused(i);
}

bool Executor::shortChangeFollows(int i, int e) {
    while (i < e && t(i).isOp(";"))
        ++i;
    if (i >= e || !t(i).is("INSERT"))
        return false;
    const int end = stmtEnd(i, e);
    int k = i + 1;
    accept(k, "INTO");
    if (!t(k).isIdent())
        return false;
    const bool local = t(k).kind == Token::Variable || t(k).text.startsWith(u'#');
    const int nameTok = k;
    while (k < end && (t(k).isIdent() || t(k).isOp(".")))
        ++k;
    // at "(": the index after the ")" that closes it; -1 when none does (the statement fails as it runs)
    auto after = [&](int open) {
        for (int x = open, depth = 0; x < end; ++x)
            if (t(x).isOp("("))
                ++depth;
            else if (t(x).isOp(")") && --depth == 0)
                return x + 1;
        return -1;
    };
    if (t(k).isOp("(") && (k = after(k)) < 0)
        return false;
    if (!t(k).is("VALUES") || !t(k + 1).isOp("(") || after(k + 1) != end)
        return false; // no VALUES, more than one row, or more than a row
    const int close = end - 1;
    for (int x = k + 2; x < close; ++x)
        if (t(x).is("SELECT") || (t(x).isOp(".") && t(x + 1).isIdent() && t(x + 2).isOp("(")))
            return false; // a query, or a user function
    if (local)
        return true;
    QStringList parts;
    for (int x = nameTok; x < k && !t(x).isOp("("); ++x)
        if (t(x).isIdent())
            parts << t(x).text;
        else if (t(x).isOp(".") && t(x - 1).isOp("."))
            parts << QString();
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    // the table the statement that just ended inserted into, looked up under the write lock its
    // transaction still holds
    if (parts.join(u'.').compare(m_insertedInto, Qt::CaseInsensitive) == 0)
        return true;
    // a table of the database (no view or synonym, whose object may have triggers) without triggers
    static const QString sql = QStringLiteral(
        "SELECT 1 FROM sysobjects o WHERE o.name = ?1 AND o.xtype = 'U' AND o.uid = CASE WHEN ?2 IS NULL THEN 1 "
        "ELSE (SELECT schema_id FROM qbl_schemas WHERE name = ?2) END AND NOT EXISTS (SELECT 1 FROM sysobjects tr "
        "WHERE tr.parent_obj = o.id AND tr.xtype = 'TR')"); // (1: the default schema)
    Stmt table = cached(sql);
    table.bind(1, parts.last());
    if (parts.size() == 2)
        table.bind(2, parts.first());
    return table.step();
}

void Executor::endStatementOrFail(int next, int e, int tok) {
    Error commitFailed;
    // (what follows matters only where the statement's own transaction ends)
    const bool ownTransaction = m_s.tranCount() == 0 && m_s.m_changesRunning == 0;
    if (!m_s.endStatement(commitFailed, ownTransaction && shortChangeFollows(next, e)))
        fail(commitFailed, tok);
}

void Executor::endStatementAtGoto() {
    Error ignored; // a GOTO ends its statement as any other end does
    m_s.endStatement(ignored);
}

// Out of line, so that what it holds takes no room in the frame of run(), which nests once per
// level of IF, WHILE, BEGIN ... END and procedure call.
void Executor::keepOrRethrow(SqlError &err, qint64 refusals, int i) {
    if (m_s.lockRefusedSince(refusals))
        err.e = lockRefused(err.e);
    if (err.e.number == 1222)
        m_s.m_lockRefusalsSeen = lockRefusals();
    // errors that end only their statement: the batch goes on, the first one is reported
    static const QSet<int> statementLevel = {2627, 2601, 515,  547,  8152, 544,  545,   8134,  2714, 3701,
                                             3705, 2705, 1505, 1779, 1902, 1913, 4901,  8102,  271,  264,
                                             109,  110,  213,  8115, 1801, 3702, 15023, 15025, 2760, 1767,
                                             1776, 1781, 3726, 3728, 4712, 8101, 8106,  512,   1222};
    // a name not found or a syntax error ends the procedure or EXEC('...') it was met in,
    // not the caller, which goes on with its next statement
    static const QSet<int> compileErrors = {208, 207, 4104, 107, 102, 156, 170, 105, 111, 113};
    const bool scopeEnded = err.leftScope && compileErrors.contains(err.e.number);
    bool isRaise = t(i).is("RAISERROR") && err.e.severity > 10;
    // under SET XACT_ABORT ON every run-time error but RAISERROR's ends the batch
    // (decided here: a procedure's own settings are gone when the error reaches its caller)
    err.endsBatch = err.endsBatch || (m_s.m_xactAbort && !isRaise) || err.e.severity >= kConnectionEndingSeverity ||
                    (statementLevel.contains(err.e.number) && m_s.arithmeticErrorEndsBatch(err.e.number));
    if (!(statementLevel.contains(err.e.number) || isRaise || scopeEnded) || m_s.m_tryDepth > 0 || err.endsBatch)
        throw;
    m_s.m_lastErrorNumber = err.e.number;
    if (!m_s.m_pendingError)
        m_s.m_pendingError = err.e;
    m_out.statementErrors.push_back({err.e, int(m_out.resultSets.size())});
}

void Executor::run(int b, int e) {
    int i = b;
    while (i < e) {
        if (t(i).isOp(";")) {
            ++i;
            continue;
        }
        int next;
        const qint64 refusals = lockRefusals();
        try {
            beginOrFail(i, e);
            next = statement(i, e);
            // a write the statement was refused fails it, whatever the code that stepped it made of it
            failIfLockRefused(refusals, i);
            endStatementOrFail(next, e, i);
            m_s.m_lastErrorNumber = 0;
        } catch (const GotoSignal &g) {
            endStatementAtGoto();
            const int label = findLabel(g.label, b, e);
            if (label < 0)
                throw;
            i = label;
            continue;
        } catch (SqlError &err) {
            keepOrRethrow(err, refusals, i);
            next = stmtExtent(i, e);
            endStatementOrFail(next, e, i);
        }
        if (next <= i)
            syntaxError(i);
        i = next;
        if (m_s.timedOut())
            fail(-2,
                 QStringLiteral("Timeout expired.  The timeout period elapsed prior to completion of the operation or "
                                "the server is not responding."),
                 i - 1);
    }
}

int Executor::outputClause(int i, int e) const {
    const int end = stmtEnd(i, e);
    const int output = firstTopLevelToken(m_b.toks, i + 1, end, [](const Token &x) { return x.is("OUTPUT"); });
    if (output < 0 || t(output - 1).isOp("."))
        return -1;
    // OUTPUT starts a list (not a column named so: "Output = 1", "Output IS NULL")
    const Token &next = t(output + 1);
    if (next.kind == Token::Op || next.kind == Token::End || (next.kind == Token::Ident && isReservedWord(next.text)))
        return -1;
    if (!isV9(m_s.mode()))
        syntaxError(output); // came with 2005
    return output;
}

void Executor::openSavepoint() {
    if (m_savepoint && !m_savepoint->open && m_s.handle() == m_savepoint->handle) {
        m_savepoint->handle->run("SAVEPOINT qbl_stmt");
        m_savepoint->open = true;
    }
}

int Executor::statement(int i, int e) {
    const Token &k = t(i);
    if (k.isOp("("))
        return doSelect(i, e);
    if (k.kind != Token::Ident)
        syntaxError(i);
    if (t(i + 1).isOp(":"))
        return i + 2; // a label
    const QString w = k.text.toUpper();
    // statements that change data run inside a savepoint, so a failing statement leaves nothing
    // behind; an INSERT opens it only when it needs one (see openSavepoint)
    bool deferSavepoint = false;
    auto guarded = [&](auto fn) {
        const ScopedValue running(m_s.m_changesRunning, m_s.m_changesRunning + 1);
        Handle *h = m_s.handle();
        StatementSavepoint sp{h};
        StatementSavepoint *outer = std::exchange(m_savepoint, &sp);
        if (!std::exchange(deferSavepoint, false))
            openSavepoint();
        const qint64 refusals = lockRefusals();
        try {
            int r = fn();
            failIfLockRefused(refusals, i); // undone below: a change refused a lock is no change
            m_savepoint = outer;
            if (sp.open && m_s.handle() == h)
                h->run("RELEASE qbl_stmt");
            return r;
        } catch (...) {
            m_savepoint = outer;
            if (sp.open && m_s.handle() == h) {
                h->run("ROLLBACK TO qbl_stmt");
                h->run("RELEASE qbl_stmt");
                h->memo.forget(); // the catalog may be back as it was
            }
            throw;
        }
    };
    // INSERT, UPDATE and DELETE fire their table's triggers once the change is done
    auto changing = [&](TriggerEvent ev, auto fn) {
        deferSavepoint = ev == TriggerEvent::Insert;
        return guarded([&] {
            m_dmlEvent = ev;
            m_dmlStart = i;
            struct Clear {
                Executor &ex;
                ~Clear() {
                    ex.m_trig.reset();
                    ex.m_cascadeTrig.clear();
                    ex.m_localInsert = nullptr;
                }
            } clear{*this};
            const int next = fn();
            const qint64 rowCount = m_s.m_rowCount;
            if (m_output)
                m_output->stop(); // what the table's triggers change is no output of the statement
            if (m_trig) {
                openSavepoint();
                const std::unique_ptr<PendingTriggers> fire = std::move(m_trig);
                fireTriggers(*fire, i);
            }
            if (!m_cascadeTrig.empty()) {
                // then those of the tables the foreign keys' actions changed
                openSavepoint();
                const std::vector<std::unique_ptr<PendingTriggers>> fire = std::move(m_cascadeTrig);
                m_cascadeTrig.clear();
                for (const auto &p : fire)
                    fireTriggers(*p, i);
                m_s.m_rowCount = rowCount;
            }
            return next;
        });
    };
    if (w == u"SELECT")
        return doSelect(i, e);
    if (w == u"INSERT" || w == u"UPDATE" || w == u"DELETE")
        if (const int output = outputClause(i, e); output >= 0)
            return guarded([&] { return runWithOutput(i, e, output); });
    if (w == u"INSERT")
        return changing(TriggerEvent::Insert, [&] { return doInsert(i, e); });
    if (w == u"UPDATE" && t(i + 1).is("STATISTICS")) {
        // statistics are not kept: the table must exist, nothing else happens
        int k = i + 2;
        resolveTable(readName(k, e), i + 2);
        return stmtEnd(i, e);
    }
    if (w == u"DBCC")
        return doDbcc(i, e);
    if (w == u"CHECKPOINT")
        return stmtEnd(i, e); // every statement is written through already
    if (w == u"UPDATE")
        return changing(TriggerEvent::Update, [&] { return doUpdate(i, e); });
    if (w == u"DELETE")
        return changing(TriggerEvent::Delete, [&] { return doDelete(i, e); });
    if (w == u"TRUNCATE")
        return guarded([&] { return doTruncate(i, e); });
    if (w == u"CREATE")
        return guarded([&] { return doCreate(i, e); });
    if (w == u"ALTER")
        return guarded([&] { return doAlter(i, e); });
    if (w == u"DROP")
        return guarded([&] { return doDrop(i, e); });
    if (startsTriggerToggle(i))
        return guarded([&] { return doToggleTriggers(i, e); });
    if (w == u"USE")
        return doUse(i, e);
    if (w == u"SET")
        return doSet(i, e);
    if (w == u"IF")
        return doIf(i, e);
    if (w == u"WHILE")
        return doWhile(i, e);
    if (w == u"DECLARE")
        return startsCursorDeclaration(i) ? declareCursor(i, e) : doDeclare(i, e);
    if (w == u"OPEN" || w == u"CLOSE" || w == u"FETCH" || w == u"DEALLOCATE")
        return doCursorStatement(i, e);
    if (w == u"GOTO")
        throw GotoSignal{t(gotoLabel(i)).text};
    if (w == u"PRINT")
        return doPrint(i, e);
    if (w == u"EXEC" || w == u"EXECUTE")
        return doExec(i, e);
    if (w == u"RETURN")
        return doReturn(i, e);
    if (w == u"RAISERROR")
        return doRaiserror(i, e);
    if (w == u"GRANT" || w == u"REVOKE" || w == u"DENY")
        return guarded([&] { return doGrant(i, e); });
    if (w == u"BEGIN") {
        if (t(i + 1).is("TRAN") || t(i + 1).is("TRANSACTION"))
            return doTran(i, e);
        if (t(i + 1).is("TRY"))
            return doTry(i, e);
        if (t(i + 1).is("DISTRIBUTED"))
            unsupported(QStringLiteral("BEGIN ") + t(i + 1).text.toUpper(), i);
        int end = blockEnd(i, e);
        run(i + 1, end - 1);
        return end;
    }
    if (w == u"COMMIT" || w == u"ROLLBACK" || w == u"SAVE")
        return doTran(i, e);
    if (w == u"WAITFOR")
        return doWaitfor(i, e);
    if (w == u"BREAK" || w == u"CONTINUE")
        throw LoopSignal{w == u"BREAK"};
    if (w == u"ELSE" || w == u"END")
        syntaxError(i);
    if (w == u"WITH" && !isV9(m_s.mode()))
        syntaxError(i); // common table expressions came with 2005
    if (w == u"WITH" && t(commonTablesEnd(i, e)).is("SELECT"))
        return doSelect(i, e);
    if (w == u"WITH")
        return runWithCommonTables(i, e);
    if (statementWords().contains(w))
        unsupported(w, i);
    // an unknown word: T-SQL takes a lone name as a procedure call at the start of a batch
    if (i == 0)
        return doExec(i, e);
    syntaxError(i);
}

// ---------------------------------------------------------------------------------------------
// queries

namespace {

// Whether the table column a result column comes from may hold NULL, as SQLite declares it;
// nullopt when SQLite does not know the column. The answers for the connection's own file are
// kept in memo (when given) until its catalog changes: every query would otherwise look each of
// its columns up in SQLite's schema, which takes longer the more tables and views a file holds.
std::optional<bool> sourceColumnNullable(sqlite3 *db, CatalogMemo *memo, const char *dbName, const char *table,
                                         const char *column) {
    const bool keep = memo && dbName && qstrcmp(dbName, "main") == 0;
    QByteArray key;
    if (keep) {
        key = QByteArray(table) + '\0' + column;
        if (auto it = memo->nullableColumns.constFind(key); it != memo->nullableColumns.constEnd())
            return it.value();
    }
    int notNull = 0;
    if (sqlite3_table_column_metadata(db, dbName, table, column, nullptr, nullptr, &notNull, nullptr, nullptr) !=
        SQLITE_OK)
        return std::nullopt;
    if (keep)
        memo->nullableColumns.insert(key, !notNull);
    return !notNull;
}

} // namespace

ResultSet Executor::runQuery(const QString &numberedSql, const QVector<QVariant> &numberedBinds,
                             const QVector<bool> &named, int tok, const QVector<TypeDesc> &itemTypes, bool convertItems,
                             const std::function<void(const QVector<QVariant> &)> &eachRow) {
    ResultSet rs;
    // many values (a long expression) are bound as anonymous parameters
    QString anonymous;
    QVector<QVariant> ordered;
    const bool many =
        numberedBinds.size() > 16 && anonymousParameters(numberedSql, numberedBinds, &anonymous, &ordered);
    const QString &sql = many ? anonymous : numberedSql;
    const QVector<QVariant> &binds = many ? ordered : numberedBinds;
    // statements are kept prepared per connection (literals are bound, so repeats share one)
    Stmt st(m_s.handle()->cache(), m_s.db(), sql);
    if (!st.ok()) {
        Error e = refineColumnError(mapSqliteError(m_s.db(), sqlite3_errcode(m_s.db()), t(tok).text), m_s.db(), sql,
                                    m_s.mode());
        fail(e.number, e.message, tok);
    }
    for (int k = 0; k < binds.size(); ++k)
        bindVariant(st.get(), k + 1, binds[k]);
    const auto underLimit = [&]() { return m_s.m_rowLimit <= 0 || rs.rows.size() < m_s.m_rowLimit; };
    // a statement kept prepared is prepared again by its first step when the schema changed since
    // (a table or view altered by this batch, another session or another process): its columns
    // are read after that step
    bool atRow = underLimit() && st.step();
    const auto checkStep = [&]() {
        if (atRow || !underLimit() || st.rc() == SQLITE_DONE)
            return;
        // (a column gone since the statement was kept fails as it fails to prepare)
        Error e = refineColumnError(mapSqliteError(m_s.db(), st.rc(), dbName()), m_s.db(), sql, m_s.mode());
        if (st.rc() == SQLITE_INTERRUPT || m_s.timedOut())
            e = makeError(-2, QStringLiteral("Timeout expired.  The timeout period elapsed prior to completion of the "
                                             "operation or the server is not responding."));
        fail(e.number, e.message, tok);
    };
    checkStep(); // before other statements replace SQLite's message
    const int n = sqlite3_column_count(st.get());
    QVector<TypeDesc> types(n);
    QVector<bool> derived(n, false); // typed from the expression, not by a column of a table
    CatalogMemo *memo = nullptr;     // read at the first column from a table
    bool memoRead = false;
    for (int c = 0; c < n; ++c) {
        ColumnInfo ci;
        ci.name = resultColumnName(st.get(), c, sql);
        if (named.size() == n && !named[c])
            ci.name = QString();
        types[c] = resultColumnType(m_s, st.get(), c);
        const bool converted = convertItems && c < itemTypes.size() && !itemTypes[c].name.isEmpty();
        if (converted)
            types[c] = itemTypes[c];
        if (converted || (types[c].name.isEmpty() && c < itemTypes.size())) {
            types[c] = itemTypes[c];
            derived[c] = true;
        }
        const char *tbl = sqlite3_column_table_name(st.get(), c);
        const char *origin = sqlite3_column_origin_name(st.get(), c);
        const char *dbn = sqlite3_column_database_name(st.get(), c);
        if (tbl && origin) {
            if (!memoRead) {
                memo = cat().memo();
                memoRead = true;
            }
            if (const std::optional<bool> nullable = sourceColumnNullable(m_s.db(), memo, dbn, tbl, origin))
                ci.nullable = *nullable;
        }
        rs.columns.push_back(ci);
    }
    QVector<ColumnReader> readers(n);
    for (int c = 0; c < n; ++c)
        readers[c] = columnReader(types[c]);
    for (; atRow; atRow = underLimit() && st.step()) {
        QVector<QVariant> row(n);
        QVariant *out = row.data();
        for (int c = 0; c < n; ++c)
            out[c] = convertItems && derived[c] ? convertedValue(st.get(), c, types[c], readers[c], tok)
                                                : readColumnValue(st.get(), c, readers[c]);
        if (eachRow)
            eachRow(row);
        rs.rows.push_back(std::move(row));
    }
    checkStep();
    for (int c = 0; c < n; ++c)
        if (derived[c])
            checkIntegerRange(rs, c, types[c], tok);
    for (int c = 0; c < n; ++c) {
        ColumnInfo &ci = rs.columns[c];
        TypeDesc td = types[c];
        if (td.name.isEmpty()) {
            // an expression: the type of its values
            int kind = 0; // 0 none, 1 int, 2 float, 3 text, 4 blob
            for (const auto &row : rs.rows) {
                const QVariant &v = row[c];
                if (v.isNull())
                    continue;
                int k = v.typeId() == QMetaType::LongLong     ? 1
                        : v.typeId() == QMetaType::Double     ? 2
                        : v.typeId() == QMetaType::QByteArray ? 4
                                                              : 3;
                kind = qMax(kind, k);
            }
            const char *name = kind == 2 ? "float" : kind == 3 ? "nvarchar" : kind == 4 ? "varbinary" : "int";
            td = typeFromDecl(name);
            if (kind == 3) {
                int maxLen = 1;
                for (auto &row : rs.rows)
                    if (!row[c].isNull()) {
                        row[c] = row[c].toString();
                        maxLen = qMax(maxLen, int(row[c].toString().size()));
                    }
                td.length = qMin(maxLen, 4000) * 2;
                td.prec = qMin(maxLen, 4000);
            } else if (kind == 1) {
                bool big = false;
                for (const auto &row : rs.rows)
                    if (!row[c].isNull() && (row[c].toLongLong() > 2147483647LL || row[c].toLongLong() < -2147483648LL))
                        big = true;
                if (big)
                    td = typeFromDecl("bigint");
            } else if (kind == 2) {
                for (auto &row : rs.rows)
                    if (!row[c].isNull())
                        row[c] = row[c].toDouble();
            }
        }
        ci.typeName = td.name;
        ci.maxLength = td.length;
        ci.precision = td.prec;
        ci.scale = td.scale;
    }
    return rs;
}

QVariant Executor::convertedValue(sqlite3_stmt *st, int c, const TypeDesc &td, const ColumnReader &reader, int tok) {
    QVariant v = valueToVariant(sqlite3_column_value(st, c));
    Error ce;
    if (!convertForColumn(td, v, ce, QString(), isV9(m_s.mode())))
        fail(ce, tok);
    return readStoredVariant(v, reader);
}

void Executor::checkIntegerRange(ResultSet &rs, int c, const TypeDesc &td, int tok) const {
    // SET ANSI_WARNINGS OFF with ARITHABORT OFF: an overflowing value is NULL
    const bool toNull = m_s.arithmeticErrorsGiveNull();
    if (td.name == u"decimal" || td.name == u"numeric") {
        // a result with more integral digits than its precision leaves room for overflows
        for (auto &row : rs.rows) {
            const QString text = row[c].typeId() == QMetaType::QString ? row[c].toString() : QString();
            const qsizetype point = text.indexOf(u'.');
            const qsizetype digits = (point < 0 ? text.size() : point) - (text.startsWith(u'-') ? 1 : 0);
            if (digits > qMax(1, td.prec - td.scale) && toNull)
                row[c] = QVariant();
            else if (digits > qMax(1, td.prec - td.scale))
                fail(Msg::ArithmeticOverflow, {QStringLiteral("numeric")}, tok);
        }
        return;
    }
    // int arithmetic overflows as int, not as SQLite's 64-bit integers
    qint64 lo, hi;
    if (td.name == u"int") {
        lo = -2147483648LL;
        hi = 2147483647LL;
    } else if (td.name == u"smallint") {
        lo = -32768;
        hi = 32767;
    } else if (td.name == u"tinyint") {
        lo = 0;
        hi = 255;
    } else {
        return;
    }
    for (auto &row : rs.rows) {
        QVariant &v = row[c];
        if (v.typeId() == QMetaType::LongLong && (v.toLongLong() < lo || v.toLongLong() > hi) && toNull)
            v = QVariant();
        else if (v.typeId() == QMetaType::LongLong && (v.toLongLong() < lo || v.toLongLong() > hi))
            fail(Msg::ArithmeticOverflow, {td.name}, tok);
    }
}

QVariant Executor::eval(int b, int e) { return evalTyped(b, e).value; }

TypedValue Executor::evalTyped(int b, int e) {
    if (b >= e)
        syntaxError(b);
    Translator tr(m_s, m_b);
    tr.expr(b, e);
    const TypeDesc source = ExprTyper(m_s, m_b, b, e).typeOf(b, e);
    ResultSet rs = runQuery(QStringLiteral("SELECT ") + tr.sql, tr.binds, {}, b, {source});
    return {rs.rows.isEmpty() ? QVariant() : rs.rows.first().value(0), source};
}

QVariant Executor::evalAs(int b, int e, const TypeDesc &target, int tok) {
    TypedValue v = evalTyped(b, e);
    Error ce;
    if (!target.name.isEmpty() && !convertForAssignment(target, v.value, v.type, ce, isV9(m_s.mode())))
        fail(ce, tok);
    return v.value;
}

QString Executor::dmlTop(int &k, int end) {
    if (!t(k).is("TOP"))
        return QString();
    const int top = k;
    if (!t(k + 1).isOp("("))
        syntaxError(k + 1);
    const int close = matchParen(k + 1, end);
    const QVariant n = eval(k + 2, close);
    k = close + 1;
    if (t(k).is("PERCENT"))
        unsupported(QStringLiteral("PERCENT"), k);
    if (n.isNull() || n.toLongLong() < 0)
        fail(1014, QStringLiteral("TOP clause contains an invalid value."), top);
    return QStringLiteral(" LIMIT %1").arg(n.toLongLong());
}

QString Executor::rowCountLimit(const QString &topLimit) const {
    const qint64 rowCount = m_s.m_rowLimit;
    if (rowCount <= 0 || (!topLimit.isEmpty() && topLimit.mid(7).toLongLong() <= rowCount))
        return topLimit;
    return QStringLiteral(" LIMIT %1").arg(rowCount);
}

int Executor::commonTablesEnd(int i, int e) const {
    // WITH name [(cols)] AS (query) [, ...]
    int k = i + 1;
    while (k < e && t(k).isIdent()) {
        ++k;
        if (t(k).isOp("("))
            k = matchParen(k, e) + 1;
        if (!t(k).is("AS") || !t(k + 1).isOp("("))
            syntaxError(k);
        k = matchParen(k + 1, e) + 1;
        if (!t(k).isOp(","))
            break;
        ++k;
    }
    return qMin(k, e);
}

int Executor::doSelect(int i, int e) {
    int end = t(i).is("WITH") ? stmtEnd(commonTablesEnd(i, e), e) : stmtEnd(i, e);
    // SELECT @v = expr, ... assigns variables
    if (t(i).is("SELECT") && t(i + 1).kind == Token::Variable && t(i + 2).isOp("="))
        return selectAssign(i, end);
    if (const int into = intoTarget(i, end); into >= 0)
        return selectInto(i, end, into);
    if (const int ties = withTies(i, end); ties >= 0)
        return selectWithTies(i, end, ties);
    const std::optional<double> percent = topPercent(i, end);
    Translator tr(m_s, m_b);
    tr.outerTopPercent = percent.has_value();
    tr.query(i, end);
    ExprTyper typer(m_s, m_b, i, end);
    const QVector<TypeDesc> itemTypes = typer.selectListTypes();
    if (m_s.m_streamWanted && !m_s.m_stream && !percent && !typer.membersDiffer()) {
        QVector<ColumnInfo> columns;
        if (openStream(tr.sql, tr.binds, tr.namedItems, i, columns)) {
            m_s.m_rowCount = 0;
            return end;
        }
    }
    ResultSet rs = runQuery(tr.sql, tr.binds, tr.namedItems, i, itemTypes, typer.membersDiffer());
    if (percent)
        rs.rows.resize(qMin<qsizetype>(rs.rows.size(), qsizetype(std::ceil(rs.rows.size() * *percent / 100.0))));
    m_s.m_rowCount = rs.rows.size();
    m_out.resultSets.push_back(rs);
    return end;
}

QVector<Token> Executor::assignmentQuery(int i, int end, QStringList &vars, bool &reads) const {
    int listEnd = end;
    for (int k = i + 1; k < end; ++k)
        if (t(k).is("FROM") || t(k).is("WHERE") || t(k).is("ORDER") || t(k).is("GROUP")) {
            listEnd = k;
            break;
        }
    QVector<Token> toks{t(i)};
    reads = false;
    for (auto [b, e] : splitTop(i + 1, listEnd)) {
        if (!(t(b).kind == Token::Variable && b + 1 < e && t(b + 1).isOp("=")))
            fail(Msg::AssignmentWithRetrieval, {}, b);
        if (!m_s.variable(t(b).text))
            fail(Msg::UndeclaredVariable, {t(b).text}, b);
        vars << t(b).text.toLower();
        if (toks.size() > 1)
            toks.push_back(t(b - 1)); // the comma
        for (int k = b + 2; k < e; ++k)
            toks.push_back(t(k));
    }
    for (int k = i + 1; k < listEnd; ++k)
        if (t(k).kind == Token::Variable && vars.contains(t(k).text.toLower()) && !t(k + 1).isOp("="))
            reads = true;
    // FROM one table [[AS] alias] ... ORDER BY: the ordered rows as a derived table of that name
    // (several tables: sortedJoinQuery)
    const int order = firstTopLevelToken(m_b.toks, listEnd, end, [](const Token &x) { return x.is("ORDER"); });
    const bool grouped =
        firstTopLevelToken(m_b.toks, listEnd, end, [](const Token &x) { return x.is("GROUP") || x.is("HAVING"); }) >= 0;
    if (reads && order >= 0 && !grouped && t(listEnd).is("FROM")) {
        int k = listEnd + 1;
        const QStringList name = readName(k, end);
        QString alias = name.value(name.size() - 1);
        if (t(k).is("AS") && t(k + 1).isIdent())
            alias = t(k + 1).text;
        else if (t(k).isIdent() && !isReservedWord(t(k).text))
            alias = t(k).text;
        const bool oneTable = firstTopLevelToken(m_b.toks, listEnd + 1, end, [](const Token &x) {
                                  return x.isOp(",") || x.is("JOIN") || x.is("APPLY");
                              }) < 0;
        if (oneTable && !alias.isEmpty()) {
            auto made = [&](Token::Kind kind, const QString &text) {
                Token x = t(listEnd);
                x.kind = kind;
                x.text = text;
                return x;
            };
            toks << made(Token::Ident, QStringLiteral("FROM")) << made(Token::Op, QStringLiteral("("))
                 << made(Token::Ident, QStringLiteral("SELECT")) << made(Token::Ident, QStringLiteral("TOP"))
                 << made(Token::Number, QStringLiteral("2147483647")) << made(Token::Op, QStringLiteral("*"));
            for (int x = listEnd; x < end; ++x)
                toks.push_back(t(x));
            toks << made(Token::Op, QStringLiteral(")")) << made(Token::Ident, QStringLiteral("AS"))
                 << made(Token::QuotedIdent, alias);
            return toks;
        }
        return sortedJoinQuery(toks, listEnd, end);
    }
    for (int k = listEnd; k < end; ++k)
        toks.push_back(t(k));
    return toks;
}

QVector<Token> Executor::sortedJoinQuery(QVector<Token> toks, int listEnd, int end) const {
    // the names that qualify columns of the FROM clause's tables (its table names and aliases)
    QSet<QString> qualifiers;
    for (int x = listEnd + 1; x < end; ++x)
        if (t(x).isIdent())
            qualifiers.insert(t(x).text.toLower());
    auto made = [&](Token::Kind kind, const QString &text) {
        Token x = t(listEnd);
        x.kind = kind;
        x.text = text;
        return x;
    };
    // q.col in the list reads qbl_cN, which the sorted rows carry as q.col AS qbl_cN
    QVector<Token> list{toks.first()}, extra;
    for (int x = 1; x < toks.size(); ++x) {
        const bool qualified = x + 2 < toks.size() && toks[x].isIdent() && toks[x + 1].isOp(".") &&
                               toks[x + 2].isIdent() && !toks[x - 1].isOp(".") &&
                               !(x + 3 < toks.size() && (toks[x + 3].isOp(".") || toks[x + 3].isOp("("))) &&
                               qualifiers.contains(toks[x].text.toLower());
        if (!qualified) {
            list << toks[x];
            continue;
        }
        const QString column = QStringLiteral("qbl_c%1").arg(extra.size() / 5 + 1);
        extra << made(Token::Op, QStringLiteral(",")) << toks[x] << toks[x + 1] << toks[x + 2]
              << made(Token::QuotedIdent, column);
        list << made(Token::QuotedIdent, column);
        x += 2;
    }
    list << made(Token::Ident, QStringLiteral("FROM")) << made(Token::Op, QStringLiteral("("))
         << made(Token::Ident, QStringLiteral("SELECT")) << made(Token::Ident, QStringLiteral("TOP"))
         << made(Token::Number, QStringLiteral("2147483647")) << made(Token::Op, QStringLiteral("*"));
    for (int x = 0; x < extra.size(); x += 5)
        list << extra[x] << extra[x + 1] << extra[x + 2] << extra[x + 3] << made(Token::Ident, QStringLiteral("AS"))
             << extra[x + 4];
    for (int x = listEnd; x < end; ++x)
        list.push_back(t(x));
    list << made(Token::Op, QStringLiteral(")")) << made(Token::Ident, QStringLiteral("AS"))
         << made(Token::QuotedIdent, QStringLiteral("qbl_sorted"));
    return list;
}

Batch Executor::assignmentBatch(int i, int end, QStringList &vars, bool &reads) const {
    // the statement's tokens follow those before it, so that positions and lines stay the same
    Batch copy;
    copy.src = m_b.src;
    copy.toks = m_b.toks.mid(0, i);
    copy.toks += assignmentQuery(i, end, vars, reads);
    copy.toks.push_back(Token());
    return copy;
}

Batch Executor::withoutTokens(int from, int to) const {
    Batch copy;
    copy.src = m_b.src;
    copy.toks = m_b.toks.mid(0, from) + m_b.toks.mid(to);
    return copy;
}

int Executor::selectAssign(int i, int end) {
    QStringList vars;
    bool reads = false;
    const Batch copy = assignmentBatch(i, end, vars, reads);
    const int queryEnd = int(copy.toks.size()) - 1;
    Translator tr(m_s, copy);
    if (reads)
        tr.liveVariables = QSet<QString>(vars.cbegin(), vars.cend());
    tr.query(i, queryEnd);
    const QVector<TypeDesc> sources = ExprTyper(m_s, copy, i, queryEnd).selectListTypes();
    // each row is assigned before the next is computed: an item reading a variable it assigns
    // sees the value the row before gave it
    qint64 rows = 0;
    runQuery(tr.sql, tr.binds, {}, i, {}, false, [&](const QVector<QVariant> &row) {
        ++rows;
        for (int v = 0; v < vars.size() && v < row.size(); ++v) {
            Variable *var = m_s.variable(vars[v]);
            QVariant val = row[v];
            Error ce;
            if (!var->type.name.isEmpty() &&
                !convertForAssignment(var->type, val, sources.value(v), ce, isV9(m_s.mode())))
                fail(ce, i);
            var->value = val;
        }
    });
    m_s.m_rowCount = rows;
    return end;
}

Executor::TopPercentRange Executor::topPercentRange(int i, int end) const {
    int k = i + 1;
    if (k < end && (t(k).is("DISTINCT") || t(k).is("ALL")))
        ++k;
    if (!(k < end && t(k).is("TOP")))
        return {};
    const int b = k + 1;
    const int e = b < end && t(b).isOp("(") ? matchParen(b, end) + 1 : b + 1;
    if (!(e < end && t(e).is("PERCENT")))
        return {};
    return {b, e};
}

std::optional<double> Executor::topPercent(int i, int end) {
    const TopPercentRange n = topPercentRange(i, end);
    if (n.b < 0)
        return std::nullopt;
    const QVariant v = eval(n.b, n.e);
    const double pct = v.toDouble();
    if (v.isNull() || pct < 0 || pct > 100)
        fail(1031, QStringLiteral("Percent values must be between 0 and 100."), n.b - 1);
    return pct;
}

// ---------------------------------------------------------------------------------------------
// control flow and session statements

bool Executor::condition(int kw, int e) {
    Translator tr(m_s, m_b);
    tr.expr(kw + 1, e);
    ResultSet rs =
        runQuery(QStringLiteral("SELECT CASE WHEN ") + tr.sql + QStringLiteral(" THEN 1 ELSE 0 END"), tr.binds, {}, kw);
    return !rs.rows.isEmpty() && rs.rows[0][0].toLongLong() == 1;
}

int Executor::doIf(int i, int e) {
    // IF ... ELSE IF ... ELSE IF ... runs as one chain, without nesting: the first branch whose
    // condition holds runs, the rest is stepped over
    bool taken = false;
    for (int x = i;;) {
        int condEnd = stmtEnd(x, e);
        if (condEnd >= e || condEnd == x + 1)
            syntaxError(condEnd);
        const bool cond = !taken && condition(x, condEnd);
        int bodyEnd = stmtExtent(condEnd, e);
        if (cond) {
            run(condEnd, bodyEnd);
            taken = true;
        }
        if (!(bodyEnd < e && t(bodyEnd).is("ELSE")))
            return bodyEnd;
        const int elseB = bodyEnd + 1;
        if (!t(elseB).is("IF")) {
            int end = stmtExtent(elseB, e);
            if (!taken)
                run(elseB, end);
            return end;
        }
        x = elseB;
    }
}

int Executor::doWhile(int i, int e) {
    int condEnd = stmtEnd(i, e);
    int bodyEnd = stmtExtent(condEnd, e);
    for (int guard = 0;; ++guard) {
        if (!condition(i, condEnd))
            break;
        try {
            run(condEnd, bodyEnd);
        } catch (const LoopSignal &l) {
            if (l.brk)
                break;
        }
        if (m_s.timedOut())
            fail(-2,
                 QStringLiteral("Timeout expired.  The timeout period elapsed prior to completion of the operation or "
                                "the server is not responding."),
                 i);
    }
    return bodyEnd;
}

Executor::Declaration Executor::readDeclaration(int b, int e) {
    Declaration d;
    int k = b;
    if (t(k).kind != Token::Variable)
        syntaxError(k);
    d.name = t(k).text;
    ++k;
    accept(k, "AS");
    if (t(k).is("TABLE")) {
        if (!t(k + 1).isOp("("))
            syntaxError(k + 1);
        d.tableOpen = k + 1;
        d.tableClose = matchParen(k + 1, e);
        if (d.tableClose + 1 != e)
            syntaxError(d.tableClose + 1);
        return d;
    }
    if (t(k).is("CURSOR")) { // a cursor variable: SET gives it its cursor
        d.type.name = QStringLiteral("cursor");
        ++k;
    } else {
        d.type = readType(k, e);
    }
    if (k < e && t(k).isOp("=") && d.type.name != u"cursor") {
        d.assign = k;
        k = e;
    }
    if (k != e)
        syntaxError(k);
    return d;
}

int Executor::doDeclare(int i, int e) {
    int end = stmtEnd(i, e);
    for (auto [b, ee] : splitTop(i + 1, end)) {
        const Declaration d = readDeclaration(b, ee);
        if (d.tableOpen >= 0) {
            createLocalTable(d.name, d.tableOpen, d.tableClose);
            continue;
        }
        Variable v;
        v.type = d.type;
        if (d.assign >= 0)
            v.value = evalAs(d.assign + 1, ee, v.type, d.assign);
        if (m_s.variable(d.name))
            fail(Msg::VariableRedeclared, {d.name}, b);
        m_s.m_vars.insert(d.name.toLower(), v);
    }
    return end;
}

int Executor::doPrint(int i, int e) {
    int end = stmtEnd(i, e);
    QVariant v = eval(i + 1, end);
    m_out.addMessage(v.isNull() ? QString() : v.toString());
    return end;
}

int Executor::returnEnd(int i, int e) const {
    return (i + 1 < e && !isStatementWord(t(i + 1)) && !t(i + 1).isOp(";")) ? stmtEnd(i, e) : i + 1;
}

int Executor::doReturn(int i, int e) {
    const int end = returnEnd(i, e);
    ReturnSignal r;
    if (end > i + 1) {
        if (m_proc.isEmpty())
            fail(178, QStringLiteral("A RETURN statement with a return value cannot be used in this context."), i);
        const TypedValue v = evalTyped(i + 1, end);
        // a procedure returns an int: a number converts as to an int variable (2.7 is 2)
        QVariant asInt = v.value;
        Error ce;
        const bool converted = convertForAssignment(typeFromDecl("int"), asInt, v.type, ce, isV9(m_s.mode()));
        r.value = v.value.isNull() ? 0 : (converted ? asInt.toLongLong() : v.value.toLongLong());
        r.any = v.value;
        r.anyType = v.type;
    }
    throw r;
}

Executor::RaiserrorArgs Executor::readRaiserror(int i, int e) const {
    RaiserrorArgs r;
    const int k = i + 1;
    const auto value = [&](int x) { return t(x).kind == Token::Variable || t(x).kind == Token::Number; };
    if (value(k) && (t(k + 1).isString() || t(k + 1).kind == Token::Variable)) {
        r.numberAndText = true;
        r.args = {{k, k + 1}, {k + 1, k + 2}};
        r.end = k + 2;
        return r;
    }
    r.end = stmtEnd(i, e);
    if (!t(k).isOp("("))
        syntaxError(k);
    const int close = matchParen(k, r.end);
    r.args = splitTop(k + 1, close);
    if (r.args.size() < 3)
        syntaxError(close);
    return r;
}

int Executor::doRaiserror(int i, int e) {
    const RaiserrorArgs r = readRaiserror(i, e);
    const auto &args = r.args;
    QVariant msg = eval(args[0].first, args[0].second);
    if (r.numberAndText) // the number and its text, at level 16 and state 1
        msg = QVariant(msg.toLongLong());
    int sev = r.numberAndText ? 16 : eval(args[1].first, args[1].second).toInt();
    int state = r.numberAndText ? 1 : eval(args[2].first, args[2].second).toInt();
    QString text = r.numberAndText ? eval(args[1].first, args[1].second).toString() : msg.toString();
    // %s / %d substitutions
    for (int a = 3; a < args.size(); ++a) {
        QVariant v = eval(args[a].first, args[a].second);
        int p = text.indexOf(QRegularExpression(QStringLiteral("%[sdi]")));
        if (p >= 0)
            text.replace(p, 2, v.toString());
    }
    int number = msg.typeId() == QMetaType::LongLong ? msg.toInt() : 50000;
    if (sev <= 10) {
        m_out.addMessage(text);
        return r.end;
    }
    SqlError err;
    err.e = makeError(number, text, sev, state);
    err.e.line = t(i).line;
    err.e.procedure = m_proc;
    throw err;
}

int Executor::waitforValue(int i) const {
    const int k = i + 1;
    if (!t(k).is("DELAY"))
        unsupported(QStringLiteral("WAITFOR ") + t(k).text.toUpper(), k);
    return k + 1;
}

int Executor::gotoLabel(int i) const {
    if (!t(i + 1).isIdent())
        syntaxError(i + 1);
    return i + 1;
}

int Executor::doWaitfor(int i, int e) {
    // WAITFOR DELAY 'hh:mm:ss[.mmm]': waits, within the command timeout
    const int k = waitforValue(i);
    QVariant v = eval(k, k + 1);
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?$"));
    auto m = re.match(v.toString().trimmed());
    if (!m.hasMatch())
        fail(148, QStringLiteral("Incorrect time syntax in time string '%1' used with WAITFOR.").arg(v.toString()), k);
    qint64 ms =
        (m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 + m.captured(3).toLongLong()) * 1000 +
        (m.captured(4) + QStringLiteral("00")).left(3).toLongLong();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        if (m_s.timedOut())
            fail(-2,
                 QStringLiteral("Timeout expired.  The timeout period elapsed prior to completion of the operation or "
                                "the server is not responding."),
                 i);
        QThread::msleep(qMin<qint64>(20, ms - waited.elapsed() + 1));
    }
    return k + 1;
    Q_UNUSED(e);
}

int Executor::useEnd(int i, int e) const {
    const int k = i + 1;
    if (!t(k).isIdent())
        syntaxError(k);
    return k + 1 < e && t(k + 1).isOp(";") ? k + 2 : k + 1;
}

int Executor::doUse(int i, int e) {
    const int end = useEnd(i, e);
    Error err;
    if (!m_s.useDatabase(t(i + 1).text, err))
        fail(err, i);
    return end;
}

namespace {
// The options SET turns ON or OFF, and those SET gives a value.
bool isSwitch(const QString &option) {
    static const WordList words = {"ANSI_NULLS",       "QUOTED_IDENTIFIER",      "NOCOUNT",
                                   "ANSI_PADDING",     "ANSI_WARNINGS",          "ARITHABORT",
                                   "CONCAT_NULL_YIELDS_NULL", "NUMERIC_ROUNDABORT", "XACT_ABORT",
                                   "ANSI_NULL_DFLT_ON", "ANSI_NULL_DFLT_OFF",    "ANSI_DEFAULTS",
                                   "CURSOR_CLOSE_ON_COMMIT", "ARITHIGNORE",     "STATISTICS",
                                   "IMPLICIT_TRANSACTIONS", "REMOTE_PROC_TRANSACTIONS"};
    return words.contains(option);
}
// The options the server takes that this engine does not run (40517).
bool isUnrunOption(const QString &option) {
    static const WordList words = {"NOEXEC",       "PARSEONLY", "FMTONLY",     "FORCEPLAN",
                                   "FIPS_FLAGGER", "OFFSETS",   "CONTEXT_INFO"};
    return words.contains(option) || option.startsWith(QStringLiteral("SHOWPLAN"));
}
bool isValued(const QString &option) {
    static const WordList words = {"DATEFORMAT", "DATEFIRST", "LANGUAGE",          "LOCK_TIMEOUT",
                                   "TEXTSIZE",   "DEADLOCK_PRIORITY", "ROWCOUNT", "QUERY_GOVERNOR_COST_LIMIT"};
    return words.contains(option);
}
} // namespace

Executor::SetStatement Executor::readSet(int i, int e) const {
    using Kind = SetStatement::Kind;
    SetStatement st;
    st.end = stmtEnd(i, e);
    int k = i + 1;
    if (t(k).kind == Token::Variable)
        return st;
    if (accept(k, "IDENTITY_INSERT")) {
        st.kind = Kind::IdentityInsert;
        st.tok = k;
        if (t(k).kind == Token::Variable)
            ++k;
        else
            readName(k, st.end);
        st.on = t(k).is("ON");
        if (!st.on && !t(k).is("OFF"))
            syntaxError(k);
        st.end = k + 1;
        return st;
    }
    if (accept(k, "TRANSACTION")) {
        // ISOLATION LEVEL READ UNCOMMITTED | READ COMMITTED | REPEATABLE READ | SNAPSHOT | SERIALIZABLE
        st.kind = Kind::Isolation;
        expect(k, "ISOLATION");
        expect(k, "LEVEL");
        st.tok = k;
        if (accept(k, "READ")) {
            if (!accept(k, "UNCOMMITTED"))
                expect(k, "COMMITTED");
        } else if (accept(k, "REPEATABLE")) {
            expect(k, "READ");
        } else if (!(isV9(m_s.mode()) && accept(k, "SNAPSHOT")) && !accept(k, "SERIALIZABLE")) {
            syntaxError(k);
        }
        st.end = k;
        return st;
    }
    if (!t(k).isIdent())
        syntaxError(k);
    const QString option = t(k).text.toUpper();
    if (isValued(option)) {
        st.kind = Kind::Valued;
        st.tok = k;
        st.valueB = k + 1;
        st.valueE = st.end;
        if (st.valueB >= st.valueE)
            syntaxError(st.valueB);
        const bool named = t(k + 1).isIdent() && k + 2 == st.end; // SET DATEFORMAT dmy
        st.evaluated = option == u"LOCK_TIMEOUT" || option == u"ROWCOUNT" || option == u"DATEFIRST" ||
                       (option == u"DATEFORMAT" && !named);
        return st;
    }
    // SET option[, option...] ON | OFF
    st.kind = Kind::Switch;
    while (k < st.end && t(k).isIdent() && !t(k).is("ON") && !t(k).is("OFF")) {
        const QString o = t(k).text.toUpper();
        st.options << o;
        if (!isSwitch(o)) {
            if (isUnrunOption(o))
                unsupported(QStringLiteral("SET ") + o, i);
            syntaxError(k);
        }
        if (o == u"STATISTICS")
            ++k;
        ++k;
        if (t(k).isOp(","))
            ++k;
    }
    st.on = t(k).is("ON");
    if (!st.on && !t(k).is("OFF"))
        syntaxError(k);
    st.end = k + 1;
    return st;
}

int Executor::doSet(int i, int e) {
    const SetStatement st = readSet(i, e);
    switch (st.kind) {
    case SetStatement::Kind::Variable:
        return setVariable(i, e);
    case SetStatement::Kind::IdentityInsert:
        return setIdentityInsert(i, st);
    case SetStatement::Kind::Isolation:
        // under REPEATABLE READ and SERIALIZABLE what a transaction reads is kept from other
        // writers (by the database's write lock, see needsWriteLock); under the others its reads
        // take no locks
        m_s.m_readsKeepLocks = t(st.tok).is("REPEATABLE") || t(st.tok).is("SERIALIZABLE");
        break;
    case SetStatement::Kind::Valued:
        setValuedOption(st);
        break;
    case SetStatement::Kind::Switch:
        setSwitches(i, st);
        break;
    }
    return st.end;
}

int Executor::setVariable(int i, int e) {
    const int end = stmtEnd(i, e);
    int k = i + 1;
    QString name = t(k).text;
    Variable *var = m_s.variable(name);
    if (!var)
        fail(Msg::UndeclaredVariable, {name}, k);
    ++k;
    if (!t(k).isOp("="))
        syntaxError(k);
    if (var->type.name == u"cursor" && t(k + 1).is("CURSOR"))
        return setCursorVariable(name, k + 1, end);
    const TypeDesc type = var->type; // the evaluation may add variables (a called function's)
    QVariant v = evalAs(k + 1, end, type, k);
    var = m_s.variable(name);
    var->value = v;
    m_s.m_rowCount = 1;
    return end;
}

int Executor::setIdentityInsert(int i, const SetStatement &st) {
    int k = st.tok;
    if (LocalTable *lt = localTarget(k, st.end)) {
        if (lt->identCol < 0)
            fail(Msg::NoIdentityProperty, {lt->name}, st.tok);
        m_s.m_identityInsert.insert(lt->sqliteName, st.on);
        return st.end;
    }
    QStringList parts = readName(k, st.end);
    ObjInfo tab = resolveTable(parts, st.tok);
    Stmt has(m_s.db(), QStringLiteral("SELECT 1 FROM qbl_identity WHERE id = ?"));
    has.bind(1, tab.id);
    if (!has.step())
        fail(Msg::NoIdentityProperty, {parts.join(u'.')}, i);
    m_s.m_identityInsert.insert(QString::number(tab.id), st.on);
    return st.end;
}

void Executor::setValuedOption(const SetStatement &st) {
    const Token &option = t(st.tok);
    if (option.is("LOCK_TIMEOUT")) {
        const QVariant n = eval(st.valueB, st.valueE);
        m_s.m_lockTimeout = n.isNull() || n.toLongLong() < 0 ? -1 : n.toLongLong();
    } else if (option.is("ROWCOUNT")) {
        const QVariant n = eval(st.valueB, st.valueE);
        m_s.m_rowLimit = n.isNull() ? 0 : qMax<qint64>(0, n.toLongLong());
    } else if (option.is("DATEFIRST")) {
        const QVariant n = eval(st.valueB, st.valueE);
        if (n.isNull() || n.toLongLong() < 1 || n.toLongLong() > 7)
            syntaxError(st.valueB);
        m_s.m_dateFirst = int(n.toLongLong());
    } else if (option.is("DATEFORMAT")) {
        setDateFormat(st.valueB, st.valueE, st.evaluated);
    }
}

void Executor::setSwitches(int i, const SetStatement &st) {
    // in a procedure or trigger these two keep the settings it was made under
    const bool module = !m_proc.isEmpty();
    for (const QString &o : st.options) {
        if (o == u"XACT_ABORT")
            m_s.m_xactAbort = st.on;
        else if (o == u"ANSI_WARNINGS")
            m_s.setAnsiWarnings(st.on);
        else if (o == u"ARITHABORT")
            m_s.m_arithAbort = st.on;
        else if (o == u"CONCAT_NULL_YIELDS_NULL")
            m_s.m_concatNullYieldsNull = st.on;
        else if (o == u"ANSI_NULLS" && !module)
            m_s.m_ansiNulls = st.on;
        else if (o == u"QUOTED_IDENTIFIER" && !module)
            m_s.m_quotedIdentifier = st.on;
    }
    if (st.on && st.options.contains(QStringLiteral("IMPLICIT_TRANSACTIONS")))
        unsupported(QStringLiteral("SET IMPLICIT_TRANSACTIONS ON"), i);
}

// SET DATEFORMAT mdy | dmy | ymd | ydm | myd | dym | @variable: the order numeric dates read in.
void Executor::setDateFormat(int k, int end, bool evaluated) {
    const QString order = (evaluated ? eval(k, end) : QVariant(t(k).text)).toString();
    static const QStringList orders = {QStringLiteral("mdy"), QStringLiteral("dmy"), QStringLiteral("ymd"),
                                       QStringLiteral("ydm"), QStringLiteral("myd"), QStringLiteral("dym")};
    if (!orders.contains(order.toLower()))
        fail(2741, QStringLiteral("SET DATEFORMAT date order '%1' is invalid.").arg(order), k);
    m_s.setDateFormat(order.toLower());
}

Executor::TranStatement Executor::readTran(int i, int e) const {
    TranStatement st;
    const bool begin = t(i).is("BEGIN"), save = t(i).is("SAVE");
    int k = i + 1;
    if (begin || save) {
        if (!(t(k).is("TRAN") || t(k).is("TRANSACTION")))
            syntaxError(k);
        ++k;
    } else if (t(k).is("TRAN") || t(k).is("TRANSACTION") || t(k).is("WORK")) {
        ++k;
    }
    // the transaction's or savepoint's name: not the next statement (nor its label)
    if (k < stmtEnd(i, e) && (t(k).isIdent() || t(k).kind == Token::Variable))
        st.nameTok = k++;
    if (save && st.nameTok < 0)
        syntaxError(k);
    st.end = k;
    return st;
}

int Executor::doTran(int i, int e) {
    const TranStatement st = readTran(i, e);
    const int k = st.end;
    const bool begin = t(i).is("BEGIN");
    const bool commit = t(i).is("COMMIT");
    const bool save = t(i).is("SAVE");
    QString name;
    if (st.nameTok >= 0) {
        const Token &n = t(st.nameTok);
        name = n.kind == Token::Variable ? m_s.m_vars.value(n.text.toLower()).value.toString() : n.text;
    }
    sqlite3 *db = m_s.db();
    if (save) {
        if (name.isEmpty())
            syntaxError(k);
        if (m_s.m_tranCount == 0)
            fail(628, QStringLiteral("Cannot issue SAVE TRANSACTION when there is no active transaction."), i);
        m_s.m_savepoints << name;
        execSql(db, QStringLiteral("SAVEPOINT qbl_save_%1").arg(m_s.m_savepoints.size()));
        return k;
    }
    // ROLLBACK TRANSACTION to a savepoint undoes what came after it; the transaction stays open
    if (!begin && !commit && m_s.m_tranCount > 0) {
        if (const qsizetype at = m_s.m_savepoints.lastIndexOf(name); !name.isEmpty() && at >= 0) {
            execSql(db, QStringLiteral("ROLLBACK TO qbl_save_%1").arg(at + 1));
            m_s.m_savepoints.resize(at + 1);
            m_s.handle()->memo.forget(); // the catalog may be back as it was
            return k;
        }
    }
    if (begin) {
        if (m_s.m_tranCount == 0) {
            // what ran before in this batch is committed; the user's transaction starts now
            if (!sqlite3_get_autocommit(db))
                execSql(db, QStringLiteral("COMMIT"));
            execSql(db, QStringLiteral("BEGIN"));
        }
        ++m_s.m_tranCount;
        return k;
    }
    if (m_s.m_tranCount == 0)
        fail(commit ? 3902 : 3903,
             commit ? QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.")
                    : QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."),
             i);
    if (commit) {
        if (--m_s.m_tranCount == 0) {
            m_s.m_savepoints.clear();
            execSql(db, QStringLiteral("COMMIT"));
            execSql(db, QStringLiteral("BEGIN"));
        }
    } else {
        m_s.m_tranCount = 0;
        m_s.m_savepoints.clear();
        execSql(db, QStringLiteral("ROLLBACK"));
        execSql(db, QStringLiteral("BEGIN"));
    }
    return k;
}

namespace {
// Whether t names a principal (a user or role): a name that is no keyword, or PUBLIC.
bool isPrincipal(const Token &t) {
    return t.isIdent() && !(t.kind == Token::Ident && isReservedWord(t.text) && !t.is("PUBLIC"));
}
} // namespace

// { ALL [PRIVILEGES] | permission [(columns)] [, ...] } [ON [class ::] securable [(columns)]]
// { TO | FROM } principal [, ...] [WITH GRANT OPTION] [CASCADE] [AS principal]
Executor::GrantStatement Executor::readGrant(int i, int e) const {
    GrantStatement g;
    const bool grant = t(i).is("GRANT"), revoke = t(i).is("REVOKE");
    int k = i + 1;
    if (revoke && t(k).is("GRANT") && t(k + 1).is("OPTION") && t(k + 2).is("FOR"))
        k += 3;
    g.permsB = k;
    for (;;) { // a permission: its words (CREATE TABLE, VIEW DEFINITION) and its columns
        const int words = k;
        while (t(k).kind == Token::Ident && !t(k).is("ON") && !t(k).is("TO") && !t(k).is("FROM"))
            ++k;
        if (k == words)
            syntaxError(k);
        if (t(k).isOp("("))
            k = matchParen(k, e) + 1;
        if (!t(k).isOp(","))
            break;
        ++k;
    }
    g.permsE = k;
    if (t(k).is("ON")) {
        g.onTok = k++;
        int c = k; // class :: name (2005): OBJECT::, SCHEMA::, XML SCHEMA COLLECTION::
        while (c < k + 3 && t(c).kind == Token::Ident && !t(c).isOp("::"))
            ++c;
        if (c > k && t(c).isOp("::")) {
            if (!isV9(m_s.mode()))
                syntaxError(c);
            g.classB = k;
            g.classE = c;
            k = c + 1;
        }
        if (!t(k).isIdent() || (t(k).kind == Token::Ident && isReservedWord(t(k).text)))
            syntaxError(k);
        g.objectTok = k;
        readName(k, e);
        if (t(k).isOp("(")) // 2000's columns after the object
            k = matchParen(k, e) + 1;
    }
    if (!(t(k).is("TO") || (revoke && t(k).is("FROM"))))
        syntaxError(k);
    g.toTok = k++;
    for (;; ++k) {
        if (!isPrincipal(t(k)))
            syntaxError(k);
        if (!t(++k).isOp(","))
            break;
    }
    g.principalsE = k;
    if (grant && accept(k, "WITH")) {
        expect(k, "GRANT");
        expect(k, "OPTION");
        g.withGrant = true;
    }
    if (!grant)
        accept(k, "CASCADE");
    if (accept(k, "AS")) {
        if (!isPrincipal(t(k)))
            syntaxError(k);
        ++k;
    }
    g.end = k;
    return g;
}

int Executor::doGrant(int i, int e) {
    // permissions are recorded in sysprotects but not enforced: every login works as the owner.
    // The statement must name existing objects, though.
    const GrantStatement g = readGrant(i, e);
    qint64 objectId = 0;
    if (g.classB >= 0) {
        // ON SCHEMA::name (2005), of which sysprotects keeps nothing; other classes are not kept
        QStringList words;
        for (int c = g.classB; c < g.classE; ++c)
            words << t(c).text.toUpper();
        if (words != QStringList{QStringLiteral("SCHEMA")})
            unsupported(QStringLiteral("ON ") + words.join(u' ') + QStringLiteral("::"), g.classB);
        if (!cat().schemaId(t(g.objectTok).text))
            fail(Msg::CannotFindOrNoPermission, {QStringLiteral("schema"), t(g.objectTok).text}, g.objectTok);
        return g.end;
    }
    if (g.objectTok >= 0) {
        int k = g.objectTok;
        const QStringList parts = readName(k, e);
        const std::optional<ObjInfo> o = m_s.resolveObject(parts);
        if (!o)
            fail(Msg::CannotFindOrNoPermission, {QStringLiteral("object"), parts.last()}, g.onTok);
        objectId = o->id;
    }
    recordPermissions(i, g, objectId);
    return g.end;
}

void Executor::recordPermissions(int i, const GrantStatement &g, qint64 objectId) {
    static const QHash<QString, int> actions = {{QStringLiteral("REFERENCES"), 26},
                                                {QStringLiteral("SELECT"), 193},
                                                {QStringLiteral("INSERT"), 195},
                                                {QStringLiteral("DELETE"), 196},
                                                {QStringLiteral("UPDATE"), 197},
                                                {QStringLiteral("EXECUTE"), 224},
                                                {QStringLiteral("EXEC"), 224},
                                                {QStringLiteral("CREATE TABLE"), 198},
                                                {QStringLiteral("CREATE VIEW"), 207},
                                                {QStringLiteral("CREATE PROCEDURE"), 222},
                                                {QStringLiteral("CREATE PROC"), 222},
                                                {QStringLiteral("CREATE FUNCTION"), 178},
                                                {QStringLiteral("CREATE DEFAULT"), 233},
                                                {QStringLiteral("CREATE RULE"), 236},
                                                {QStringLiteral("CREATE DATABASE"), 203},
                                                {QStringLiteral("BACKUP DATABASE"), 228},
                                                {QStringLiteral("BACKUP LOG"), 235}};
    const bool revoke = t(i).is("REVOKE");
    QVector<int> codes;
    for (auto [b, ee] : splitTop(g.permsB, g.permsE)) {
        QStringList words;
        for (int x = b; x < ee && !t(x).isOp("("); ++x)
            words << t(x).text.toUpper();
        const QString perm = words.join(u' ');
        if (perm == u"ALL" || perm == u"ALL PRIVILEGES") {
            const std::optional<ObjInfo> o = cat().objectById(objectId);
            const QString x = o ? o->xtype : QString();
            codes += x == u"P"    ? QVector<int>{224}
                     : x == u"FN" ? QVector<int>{26, 224}
                     : x == u"U" || x == u"V" || x == u"IF" || x == u"TF"
                         ? QVector<int>{26, 193, 195, 196, 197}
                         : QVector<int>{178, 198, 203, 207, 222, 228, 233, 235, 236};
        } else if (actions.contains(perm)) {
            codes << actions.value(perm);
        }
    }
    const int type = t(i).is("DENY") ? 206 : g.withGrant ? 204 : 205;
    for (auto [b, ee] : splitTop(g.toTok + 1, g.principalsE)) {
        const std::optional<int> uid = cat().userId(t(b).text);
        if (!uid)
            continue;
        for (int code : codes) {
            Stmt del(m_s.db(), QStringLiteral("DELETE FROM sysprotects WHERE id = ? AND uid = ? AND action = ?"));
            del.bind(1, objectId).bind(2, *uid).bind(3, code);
            del.step();
            if (revoke)
                continue;
            Stmt ins(m_s.db(),
                     QStringLiteral("INSERT INTO sysprotects(id, uid, action, protecttype) VALUES(?, ?, ?, ?)"));
            ins.bind(1, objectId).bind(2, *uid).bind(3, code).bind(4, type);
            ins.step();
        }
    }
}

QString Executor::qualifiedName(const ObjInfo &o) { return cat().schemaName(o.uid) + u'.' + o.name; }

int Executor::resolveSchema(const QString &schema, int tok) {
    if (schema.isEmpty())
        return m_s.defaultSchema();
    auto s = cat().schemaId(schema);
    if (!s)
        fail(
            2760,
            isV9(m_s.mode())
                ? QStringLiteral(
                      "The specified schema name \"%1\" either does not exist or you do not have permission to use it.")
                      .arg(schema)
                : QStringLiteral(
                      "Specified owner name '%1' either does not exist or you do not have permission to use it.")
                      .arg(schema),
            tok);
    return *s;
}

ObjInfo Executor::resolveTable(const QStringList &parts, int tok, bool allowView) {
    QString prefix;
    SqlError fe;
    // INSERT, UPDATE and DELETE (which may change views) reach a table through a synonym
    auto o = allowView ? m_s.resolveForUse(parts, &prefix, &fe) : m_s.resolveObject(parts, &prefix, &fe);
    if (!fe.e.message.isEmpty() && !o) {
        fe.e.line = t(tok).line;
        throw fe;
    }
    if (!prefix.isEmpty())
        unsupported(parts.join(u'.'), tok);
    if (!o || !(o->xtype == u"U" || (allowView && o->xtype == u"V")))
        fail(Msg::InvalidObjectName, {parts.join(u'.')}, tok);
    return *o;
}

} // namespace qbl::engine
