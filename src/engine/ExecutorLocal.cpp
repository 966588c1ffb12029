// Tables that live in one session's connection: #temporary tables, table variables and the
// tables SELECT ... INTO makes; SELECT TOP n WITH TIES. They are SQLite tables in the connection's temp schema,
// described by the session (SessionImpl::localTable), never by the database's catalog.

#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {
// The SQLite column definition of a local table's column.
QString localColumnDdl(const ColInfo &c) {
    // The column text is built in a fixed order: quoted name, SQLite declared type, collation,
    // then NOT NULL last. addLocalColumnToTable strips the exact text " NOT NULL" from this
    // string, so that spelling must stay in step with the removal there.
    QString d = quoteId(c.name) + u' ' + c.type.sqliteDecl();
    d += columnCollation(c.type);
    if (!c.nullable)
        d += QStringLiteral(" NOT NULL");
    return d;
}

// A '#' prefix marks a temporary table and '@' a table variable. dropLocal uses this test to
// decide whether a name belongs to the session or to the database. Names beginning with "##" also
// pass because they start with '#'.
bool isLocalName(const QString &name) { return name.startsWith(u'#') || name.startsWith(u'@'); }

// Each ']' inside the name is doubled so the name stays one bracketed identifier; for example a]b
// becomes [a]]b]. selectInto depends on this because it tokenizes the CREATE TABLE text it builds.
QString bracketed(const QString &name) { return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']'; }

// Whether the local table holds a row; with column, a row where that column is NULL.
bool localRowExists(sqlite3 *db, const LocalTable &lt, const QString &column = {}) {
    // With no column, the WHERE part is an empty string and the query only asks whether any row
    // exists. LIMIT 1 stops SQLite after the first match, so cost does not grow with table size
    // once a row is found.
    Stmt st(db, QStringLiteral("SELECT 1 FROM temp.%1%2 LIMIT 1")
                    .arg(quoteId(lt.sqliteName),
                         column.isEmpty() ? QString() : QStringLiteral(" WHERE %1 IS NULL").arg(quoteId(column))));
    return st.step();
}

} // namespace

// Maps a result column's catalog-style description to a TypeDesc for a new table's column. nchar
// and nvarchar lengths arrive in bytes and are halved, so nvarchar with maxLength 20 gives length
// 10. A negative maxLength becomes length 0 with the max flag set. decimal and numeric carry
// precision and scale. Any name that builtinType does not recognise becomes sql_variant.
TypeDesc Executor::columnType(const ColumnInfo &ci) {
    const QString &n = ci.typeName;
    std::optional<TypeDesc> td;
    if (n == u"nchar" || n == u"nvarchar")
        td = builtinType(n, 1, ci.maxLength < 0 ? 0 : ci.maxLength / 2, 0, ci.maxLength < 0, true, nullptr);
    else if (n == u"char" || n == u"varchar" || n == u"binary" || n == u"varbinary")
        td = builtinType(n, 1, ci.maxLength < 0 ? 0 : ci.maxLength, 0, ci.maxLength < 0, true, nullptr);
    else if (n == u"decimal" || n == u"numeric")
        td = builtinType(n, 2, ci.precision, ci.scale, false, true, nullptr);
    else
        td = builtinType(n, 0, 0, 0, false, true, nullptr);
    return td ? *td : *builtinType(QStringLiteral("sql_variant"), 0, 0, 0, false, true, nullptr);
}

// k is in/out: it moves past the name only when a local table is found, so a nullptr return leaves
// the caller's position unchanged. A variable token is taken whole, '@' included. An identifier
// may be multi-part, but only its last part is checked for '#'. Any other name returns nullptr so
// the caller can treat it as a database table.
LocalTable *Executor::localTarget(int &k, int e) {
    int x = k;
    QString name;
    if (t(x).kind == Token::Variable) {
        name = t(x).text;
        ++x;
    } else {
        if (!t(x).isIdent())
            return nullptr;
        const QStringList parts = readName(x, e);
        name = parts.last();
        if (!name.startsWith(u'#'))
            return nullptr;
    }
    LocalTable *lt = m_s.localTable(name);
    // fail does not return, which localColumnIndex also relies on. So an '@' name that is not
    // found stops at UndeclaredTableVariable, and only '#' names reach InvalidObjectName.
    if (!lt) {
        if (name.startsWith(u'@'))
            fail(Msg::UndeclaredTableVariable, {name}, k);
        fail(Msg::InvalidObjectName, {name}, k);
    }
    k = x;
    return lt;
}

QString Executor::addLocalColumn(LocalTable &lt, const ColumnDef &d) {
    ColInfo ci;
    ci.name = d.name;
    // colid is 1-based and equals the column's position. identCol just below is the 0-based index
    // of the same column, so identCol equals colid minus 1.
    ci.colid = int(lt.cols.size()) + 1;
    ci.type = d.type;
    ci.xusertype = d.xusertype;
    ci.nullable = d.nullable;
    ci.identity = d.identity;
    if (d.identity) {
        lt.identCol = int(lt.cols.size());
        lt.seed = d.seed;
        lt.incr = d.incr;
    }
    lt.cols << ci;
    // defaults is kept parallel to cols, one raw default text per column with an empty string
    // meaning none. Every removal from cols must remove the same index here.
    lt.defaults << d.defaultRaw;
    if (d.computed.isEmpty())
        return localColumnDdl(ci);
    // computed when read, from the row's other columns
    Translator tr(m_s, m_b);
    // Literals are written into the SQL text instead of being bound, because the CREATE or ALTER
    // statement this text joins carries no bind values.
    tr.inlineLiterals = true;
    tr.expr(d.computedB, d.computedE);
    lt.cols.last().computed = true;
    // A VIRTUAL generated column is computed from the row's other columns whenever it is read. Its
    // DDL therefore gets no collation and no NOT NULL. insertLocalRows skips columns marked
    // computed, and never supplies a value for them.
    return quoteId(ci.name) + QStringLiteral(" GENERATED ALWAYS AS (") + generatedColumnSql(tr.sql) +
           QStringLiteral(") VIRTUAL");
}

LocalTable &Executor::addLocalTable(const QString &name, const QVector<ColumnDef> &defs, const QStringList &uniqueKeys,
                                    int tok) {
    // Only a table declared at the same execution depth counts as a clash. A same-named table from
    // another depth does not block the new one.
    if (LocalTable *old = m_s.localTable(name); old && old->depth == m_s.m_execDepth) {
        if (name.startsWith(u'@'))
            fail(Msg::VariableRedeclared, {name}, tok);
        fail(Msg::ObjectExists, {name}, tok);
    }
    LocalTable lt;
    lt.name = name;
    // The SQLite name comes from the session-wide serial, which index names also draw from. For
    // example, if the serial stands at 2, the table becomes qbl_local_3. User spellings such as #t
    // or @t never reach SQLite as table names.
    lt.sqliteName = QStringLiteral("qbl_local_%1").arg(++m_s.m_localSerial);
    lt.depth = m_s.m_execDepth;
    QStringList ddl;
    for (int c = 0; c < defs.size(); ++c) {
        const ColumnDef &d = defs[c];
        // Duplicate column names are found case-insensitively by comparing each definition with
        // all earlier ones, so "Id" followed by "ID" fails on the second one's token.
        for (int p = 0; p < c; ++p)
            if (defs[p].name.compare(d.name, Qt::CaseInsensitive) == 0)
                fail(Msg::DuplicateColumnName, {d.name, name}, d.tok);
        ddl << addLocalColumn(lt, d);
    }
    // The UNIQUE table constraints follow all column definitions, as CREATE TABLE requires.
    ddl += uniqueKeys;
    QString msg;
    if (execSql(m_s.db(),
                QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(quoteId(lt.sqliteName), ddl.join(QStringLiteral(", "))),
                &msg) != SQLITE_OK)
        fail(Msg::ObjectExists, {name}, tok);
    // The returned reference points into m_s.m_locals. A later push_back may reallocate that
    // QVector, so callers should not keep it across another table creation.
    m_s.m_locals.push_back(lt);
    return m_s.m_locals.last();
}

void Executor::createLocalTable(const QString &name, int open, int close) {
    QVector<ColumnDef> cols;
    QVector<ConstraintDef> cons;
    // open and close are the tokens of the body's parentheses. The token before open, which is
    // passed on for errors, is the table's name.
    DdlStatements(*this).parseTableBody(open, close, cols, cons);
    // primary keys and unique constraints hold; foreign keys cannot point at a local table
    QStringList keys;
    for (const ConstraintDef &c : cons) {
        // Primary-key columns are made NOT NULL before any DDL is built. Both PK and UQ then
        // become SQLite UNIQUE constraints, so the only difference between them here is
        // nullability. Every other constraint kind is ignored in this loop.
        if (c.kind == u"PK")
            for (ColumnDef &col : cols)
                if (c.cols.contains(col.name, Qt::CaseInsensitive))
                    col.nullable = false;
        if (c.kind == u"PK" || c.kind == u"UQ") {
            QStringList q;
            for (const QString &n : c.cols)
                q << quoteId(n);
            keys << QStringLiteral("UNIQUE (%1)").arg(q.join(u','));
        }
    }
    addLocalTable(name, cols, keys, open - 1);
}

void Executor::alterLocalTable(LocalTable &lt, const AlterAction &a, int stmt) {
    switch (a.kind) {
    case AlterAction::Kind::Add:
        // Within each addition, its column is added before its constraints, so a constraint can
        // name the column added in the same clause.
        for (const TableAddition &add : a.additions) {
            if (add.column)
                addLocalColumnToTable(lt, add.def, add.end);
            for (const ConstraintDef &c : add.cons)
                addLocalConstraint(lt, c);
        }
        return;
    case AlterAction::Kind::Drop:
        for (int n = 0; n < a.names.size(); ++n) {
            if (a.constraintWords[n])
                unsupported(QStringLiteral("ALTER TABLE #table DROP CONSTRAINT"), a.toks[n] - 1);
            const int c = localColumnIndex(lt, a.names[n], a.toks[n]);
            // SQLite refuses some column drops, for example a column that an index or UNIQUE
            // constraint uses. Such a refusal surfaces here as an internal failure.
            if (execSql(m_s.db(), QStringLiteral("ALTER TABLE temp.%1 DROP COLUMN %2")
                                      .arg(quoteId(lt.sqliteName), quoteId(lt.cols[c].name))) != SQLITE_OK)
                failInternal(a.toks[n]);
            lt.cols.removeAt(c);
            lt.defaults.removeAt(c);
            // Dropping a column before the identity column shifts identCol down by one; dropping
            // the identity column itself clears it. For example, with identCol 3, dropping index 1
            // gives 2, and dropping index 3 gives -1.
            lt.identCol = lt.identCol == c ? -1 : lt.identCol > c ? lt.identCol - 1 : lt.identCol;
            // colid is renumbered so it stays the 1-based position after the removal.
            for (int x = 0; x < lt.cols.size(); ++x)
                lt.cols[x].colid = x + 1;
        }
        return;
    case AlterAction::Kind::AlterColumn: {
        const int c = localColumnIndex(lt, a.names.first(), a.tok);
        const ColumnChange &change = a.change;
        // If the change does not state NULL or NOT NULL, the column keeps its current nullability.
        // Existing NULLs are refused only when the result is NOT NULL, and the error names UPDATE
        // as the verb.
        const bool nullable = change.nullGiven ? change.nullable : lt.cols[c].nullable;
        if (!nullable && localRowExists(m_s.db(), lt, lt.cols[c].name))
            fail(Msg::NullNotAllowed,
                 {lt.cols[c].name, QStringLiteral("tempdb.dbo.") + lt.name, QStringLiteral("UPDATE")}, stmt);
        // Only the session's description changes here. The SQLite column's declaration is not
        // rewritten, and stored values are not converted.
        lt.cols[c].type = change.type;
        lt.cols[c].xusertype = change.xusertype;
        lt.cols[c].nullable = nullable;
        return;
    }
    case AlterAction::Kind::CheckConstraints:
    case AlterAction::Kind::EnableTriggers:
        break;
    }
    // a.tok - 2 is taken as the word that names the action; it is upper-cased into the unsupported
    // message.
    unsupported(QStringLiteral("ALTER TABLE #table ") + t(a.tok - 2).text.toUpper(), a.tok - 2);
}

// The search is case-insensitive and returns the first match. A missing name fails with the ALTER
// form of the message, so every caller receives a valid index.
int Executor::localColumnIndex(const LocalTable &lt, const QString &name, int tok) const {
    for (int c = 0; c < lt.cols.size(); ++c)
        if (lt.cols[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    fail(Msg::AlterColumnMissing, {QStringLiteral("ALTER"), name, lt.name}, tok);
}

void Executor::addLocalColumnToTable(LocalTable &lt, const ColumnDef &d, int tok) {
    for (const ColInfo &c : lt.cols)
        if (c.name.compare(d.name, Qt::CaseInsensitive) == 0)
            fail(Msg::DuplicateColumnName, {d.name, lt.name}, d.tok);
    // A NOT NULL column with neither a default nor IDENTITY can only be added to an empty table,
    // because existing rows would have no value for it.
    if (!d.nullable && d.defaultRaw.isEmpty() && !d.identity && localRowExists(m_s.db(), lt))
        fail(Msg::AddedColumnNeedsDefault, {d.name, lt.name}, tok);
    QString ddl = addLocalColumn(lt, d);
    // the engine checks NOT NULL itself when it writes a row; SQLite adds no such column
    ddl.remove(QStringLiteral(" NOT NULL"));
    if (execSql(m_s.db(), QStringLiteral("ALTER TABLE temp.%1 ADD COLUMN %2").arg(quoteId(lt.sqliteName), ddl)) !=
        SQLITE_OK)
        failInternal(d.tok);
    // the rows there are take the default, or the identity values in their order
    if (d.identity)
        execSql(m_s.db(), QStringLiteral("UPDATE temp.%1 SET %2 = %3 + %4 * (SELECT COUNT(*) FROM temp.%1 o WHERE "
                                         "o.rowid < %1.rowid)")
                              .arg(quoteId(lt.sqliteName), quoteId(d.name))
                              .arg(d.seed)
                              .arg(d.incr));
    // current becomes the last value handed out: 110 in the example above. For an empty table,
    // used stays false, so the next insert starts at seed and the computed current is never read.
    if (d.identity) {
        Stmt n(m_s.db(), QStringLiteral("SELECT COUNT(*) FROM temp.%1").arg(quoteId(lt.sqliteName)));
        n.step();
        lt.used = n.i64(0) > 0;
        lt.current = d.seed + (n.i64(0) - 1) * d.incr;
    } else if (!d.defaultRaw.isEmpty()) {
        // The default is evaluated once, by a nested Executor over its tokenized text. That single
        // value is bound into one UPDATE, so every existing row receives the same value.
        const Batch db = tokenizeText(d.defaultRaw, d.tok);
        Executor dex(m_s, m_out, db, m_proc);
        Stmt up(m_s.db(), QStringLiteral("UPDATE temp.%1 SET %2 = ?").arg(quoteId(lt.sqliteName), quoteId(d.name)));
        bindVariant(up.get(), 1, dex.eval(0, int(db.toks.size()) - 1));
        up.step();
    }
}

void Executor::addLocalConstraint(LocalTable &lt, const ConstraintDef &c) {
    // A default constraint replaces any default text the column already had. Later inserts
    // evaluate it through localDefault.
    if (c.kind == u"D") {
        lt.defaults[localColumnIndex(lt, c.forCol, c.tok)] = c.expression;
        return;
    }
    if (c.kind != u"PK" && c.kind != u"UQ")
        return; // as CREATE TABLE: checks are not kept for local tables, foreign keys cannot point at them
    QStringList cols;
    for (const QString &n : c.cols) {
        const int at = localColumnIndex(lt, n, c.tok);
        // A primary key marks its columns not nullable in the session's description only.
        // Uniqueness itself comes from the SQLite UNIQUE index created below.
        if (c.kind == u"PK")
            lt.cols[at].nullable = false;
        cols << quoteId(lt.cols[at].name);
    }
    // If CREATE UNIQUE INDEX fails, for example because existing rows already repeat the key, that
    // is reported as a duplicate key with index id "1".
    if (execSql(m_s.db(), QStringLiteral("CREATE UNIQUE INDEX temp.%1 ON %2 (%3)")
                              .arg(quoteId(QStringLiteral("qbl_local_index_%1").arg(++m_s.m_localSerial)),
                                   quoteId(lt.sqliteName), cols.join(u','))) != SQLITE_OK)
        fail(Msg::DuplicateKeyForIndexId, {QStringLiteral("1"), lt.name}, c.tok);
}

// Key names are matched case-insensitively and replaced by the column's stored spelling. A name
// that matches no column fails at that key's token.
void Executor::createLocalIndex(LocalTable &lt, const IndexDef &def) {
    QStringList cols;
    for (int n = 0; n < def.keyNames.size(); ++n) {
        const auto col = std::find_if(lt.cols.cbegin(), lt.cols.cend(), [&](const ColInfo &c) {
            return c.name.compare(def.keyNames[n], Qt::CaseInsensitive) == 0;
        });
        if (col == lt.cols.cend())
            fail(Msg::TargetColumnMissing, {def.keyNames[n]}, def.keyToks[n]);
        cols << quoteId(col->name);
    }
    // the options and the filegroup after the columns change nothing here
    const QString sql = QStringLiteral("CREATE %1INDEX temp.%2 ON %3 (%4)")
                            .arg(def.unique ? QStringLiteral("UNIQUE ") : QString(),
                                 quoteId(QStringLiteral("qbl_local_index_%1").arg(++m_s.m_localSerial)),
                                 quoteId(lt.sqliteName), cols.join(u','));
    // Any SQLite failure is reported as a duplicate key with index id "2", at the token of the key
    // list.
    if (execSql(m_s.db(), sql) != SQLITE_OK)
        fail(Msg::DuplicateKeyForIndexId, {QStringLiteral("2"), lt.name}, def.keysTok);
}

// target lists column indexes, and row values arrive in target order. useDefault is either empty,
// meaning no value is a default, or holds one flag per row and target entry. Identity-insert state
// is looked up by the table's SQLite name. Both checks run before any row is written: a supplied
// identity value with the setting off fails, and so does a missing one with it on.
void Executor::insertLocalRows(LocalTable &lt, const QVector<int> &target, const QVector<QVector<QVariant>> &rows,
                               const QVector<QVector<bool>> &useDefault, int tok) {
    const QVector<ColInfo> &cols = lt.cols;
    const bool identityInsert = m_s.m_identityInsert.value(lt.sqliteName, false);
    if (lt.identCol >= 0 && identityInsert && !target.contains(lt.identCol))
        fail(Msg::IdentityValueRequired, {lt.name}, tok);
    if (lt.identCol >= 0 && target.contains(lt.identCol) && !identityInsert)
        fail(Msg::IdentityInsertOff, {lt.name}, tok);
    const RowInsert rowInsert = rowInsertOf(cols, QStringLiteral("temp.") + quoteId(lt.sqliteName));
    Stmt ins(m_s.db(), rowInsert.sql);
    const auto duplicate = [&] { fail(Msg::UniqueKeyViolation, {lt.name}, tok); };
    // For each row, vals starts all NULL and given all false. Only targets not marked DEFAULT fill
    // them, so a DEFAULT entry is handled exactly like an omitted column.
    for (int r = 0; r < rows.size(); ++r) {
        QVector<QVariant> vals(cols.size());
        QVector<bool> given(cols.size(), false);
        for (int k = 0; k < target.size(); ++k)
            if (useDefault.isEmpty() || !useDefault[r][k]) {
                vals[target[k]] = rows[r].value(k);
                given[target[k]] = true;
            }
        for (int c = 0; c < cols.size(); ++c) {
            if (cols[c].computed)
                continue;
            // An explicit identity value moves current only when it lies beyond it in the
            // direction of incr. For example, with incr 1 and current 10, inserting 5 leaves
            // current at 10, so the next generated value is 11; inserting 20 sets current to 20.
            // This branch then falls through to the conversion and NULL checks below.
            if (c == lt.identCol && identityInsert) {
                // an explicit value counts on from where it lies when it lies beyond
                const qint64 v = vals[c].toLongLong();
                if (!lt.used || (lt.incr > 0 ? v > lt.current : v < lt.current))
                    lt.current = v;
                lt.used = true;
                m_s.m_lastIdentity = v;
            } else if (c == lt.identCol) {
                lt.current = lt.used ? lt.current + lt.incr : lt.seed;
                lt.used = true;
                vals[c] = lt.current;
                m_s.noteIdentity(lt.current);
                continue;
            }
            // A column with no given value is evaluated per row from its default text. With no
            // default text it stays NULL and is then checked for NOT NULL.
            if (!given[c])
                vals[c] = localDefault(lt, c, tok);
            Error ce;
            if (!vals[c].isNull() && !convertForColumn(cols[c].type, vals[c], ce, cols[c].name, isV9(m_s.mode())))
                fail(ce, tok);
            if (vals[c].isNull() && !cols[c].nullable)
                fail(Msg::NullNotAllowed,
                     {cols[c].name, QStringLiteral("tempdb.dbo.") + lt.name, QStringLiteral("INSERT")}, tok);
        }
        insertRow(ins, rowInsert, vals, tok, duplicate);
    }
    // Both counts are set to the number of rows asked for, after every row has been written.
    m_s.m_rowCount = rows.size();
    m_out.recordsAffected = rows.size();
}

QVariant Executor::localDefault(const LocalTable &lt, int c, int tok) {
    // A new Executor evaluates the stored text on each call. The default is therefore computed per
    // row, unlike the single evaluation in addLocalColumnToTable.
    if (lt.defaults[c].isEmpty())
        return QVariant();
    const Batch db = tokenizeText(lt.defaults[c], tok);
    Executor dex(m_s, m_out, db, m_proc);
    return dex.eval(0, int(db.toks.size()) - 1);
}

// Runs a data change on a local table that the translator wrote as sql with binds; tok is at the
// statement's word (UPDATE, DELETE), which a NULL refused names.
void Executor::runLocalChange(const QString &sql, const QVector<QVariant> &binds, const LocalTable &lt, int tok) {
    Stmt st = preparedWithBinds(sql, binds, tok);
    st.step();
    // The column name is taken from SQLite's message. For example, "NOT NULL constraint failed:
    // qbl_local_4.qty" with the prefix "NOT NULL constraint failed: qbl_local_4." gives qty. A
    // message of any other shape falls back to the unnamed form.
    if (st.rc() == SQLITE_CONSTRAINT_NOTNULL) {
        // the column as SQLite names it, "NOT NULL constraint failed: <table>.<column>"
        const QString failed = QString::fromUtf8(sqlite3_errmsg(m_s.db()));
        const QString prefix = QStringLiteral("NOT NULL constraint failed: %1.").arg(lt.sqliteName);
        const QString table = QStringLiteral("tempdb.dbo.") + lt.name, verb = t(tok).text.toUpper();
        if (failed.startsWith(prefix))
            fail(Msg::NullNotAllowed, {failed.mid(prefix.size()), table, verb}, tok);
        fail(Msg::NullNotAllowedUnnamed, {table, verb}, tok);
    }
    if (st.rc() != SQLITE_DONE) {
        // Extended SQLite result codes keep the primary code in their low 8 bits. Any other
        // constraint failure, such as UNIQUE, therefore becomes a unique-key violation.
        if ((st.rc() & 0xff) == SQLITE_CONSTRAINT)
            fail(Msg::UniqueKeyViolation, {lt.name}, tok);
        Error er = mapSqliteError(m_s.db(), st.rc(), dbName());
        fail(er.number, er.message, tok);
    }
    // sqlite3_changes counts the rows the last statement changed. That count becomes both the
    // session's row count and the affected-records count.
    const qint64 n = sqlite3_changes(m_s.db());
    m_s.m_rowCount = n;
    m_out.recordsAffected = n;
}

// The rest of a statement on a local table (WHERE ..., FROM ... WHERE ...) from k to end, appended
// to sql.
void Executor::appendLocalRest(int k, int end, QString &sql, QVector<QVariant> &binds) {
    if (k >= end)
        return;
    if (!(t(k).is("WHERE") || t(k).is("FROM")))
        syntaxError(k);
    Translator rest(m_s, m_b);
    // The translator starts from the binds already collected, for example from SET values. Its
    // placeholders then continue in the same order as the final bind list.
    rest.binds = binds;
    rest.fragment(k, end, false);
    binds = rest.binds;
    sql += u' ' + rest.sql;
}

// The rows of a #temporary table or table variable that a change with a limit (TOP, SET ROWCOUNT)
// reaches: "WHERE rowid IN (...)" over the statement's own FROM and WHERE clauses (rest).
static QString limitedRows(const LocalTable &lt, const QString &rest, const QString &limit) {
    // Example: with rest " WHERE x > 1" and limit " LIMIT 5", the result is " WHERE rowid IN
    // (SELECT <name>.rowid FROM temp.<sqlite name> AS <name> WHERE x > 1 LIMIT 5)". When rest
    // begins " FROM ", its first six characters are dropped. The local table is then listed first,
    // with a comma before the statement's own sources.
    const QString table = QStringLiteral("temp.%1 AS %2").arg(quoteId(lt.sqliteName), quoteId(lt.name));
    const QString from = rest.startsWith(QStringLiteral(" FROM "), Qt::CaseInsensitive)
                             ? QStringLiteral("FROM %1, %2").arg(table, rest.mid(6))
                             : QStringLiteral("FROM %1%2").arg(table, rest);
    return QStringLiteral(" WHERE rowid IN (SELECT %1.rowid %2%3)").arg(quoteId(lt.name), from, limit);
}

int Executor::updateLocal(LocalTable &lt, int k, int i, int end, const QString &alias, const QString &limit) {
    // The table-hint group WITH (...) after the name is skipped. A DEFAULT in the SET list is
    // resolved through localDefault.
    captureOutput(QStringLiteral("temp.") + quoteId(lt.sqliteName), lt.cols);
    if (t(k).is("WITH") && t(k + 1).isOp("("))
        k = matchParen(k + 1, end) + 1;
    expect(k, "SET");
    const int setEnd = setListEnd(k, end);
    SetAssignments set =
        readSetAssignments(lt.cols, k, setEnd, i, end, [&](int c, int tok) { return localDefault(lt, c, tok); });
    QStringList &sets = set.columns;
    const QStringList &values = set.values;
    QVector<QVariant> &binds = set.binds;
    // UPDATE alias SET ... FROM #t alias ...: the rows of #t (as the clause names it) the clause finds
    const JoinedTarget jt = setEnd < end && t(setEnd).is("FROM") ? joinedTarget({alias}, setEnd, end) : JoinedTarget();
    // In the joined form, each SET value is computed inside a subquery as qbl_vN, next to the
    // target row's rowid as qbl_rid. This lets the values name the other tables in the FROM
    // clause. The UPDATE then matches rows by rowid and assigns col = qbl_new.qbl_vN. Token i, the
    // UPDATE word, is the verb that NULL errors name.
    if (!jt.alias.isEmpty()) {
        QStringList items = {quoteId(jt.alias) + QStringLiteral(".rowid AS qbl_rid")};
        for (int v = 0; v < values.size(); ++v) {
            items << values[v] + QStringLiteral(" AS qbl_v%1").arg(v);
            sets[v] += QStringLiteral(" = qbl_new.qbl_v%1").arg(v);
        }
        Translator tr(m_s, m_b);
        tr.binds = binds;
        tr.fragment(setEnd, end, false);
        const QString sql = QStringLiteral("UPDATE temp.%1 SET %2 FROM (SELECT %3 %4%5) AS qbl_new WHERE %1.rowid = "
                                           "qbl_new.qbl_rid")
                                .arg(quoteId(lt.sqliteName), sets.join(QStringLiteral(", ")),
                                     items.join(QStringLiteral(", ")), tr.sql, limit);
        runLocalChange(sql, tr.binds, lt, i);
        return end;
    }
    for (int v = 0; v < values.size(); ++v)
        sets[v] += QStringLiteral(" = ") + values[v];
    // The table is aliased with its local name, so WHERE clauses that write #t.col or @t.col
    // resolve against the SQLite table.
    QString sql = QStringLiteral("UPDATE temp.%1 AS %2 SET %3")
                      .arg(quoteId(lt.sqliteName), quoteId(lt.name), sets.join(QStringLiteral(", ")));
    QString rest;
    appendLocalRest(setEnd, end, rest, binds);
    sql += limit.isEmpty() ? rest : limitedRows(lt, rest, limit);
    runLocalChange(sql, binds, lt, i);
    return end;
}

int Executor::deleteLocal(LocalTable &lt, int k, int i, int end, const QString &alias, const QString &limit) {
    captureOutput(QStringLiteral("temp.") + quoteId(lt.sqliteName), lt.cols);
    if (t(k).is("WITH") && t(k + 1).isOp("("))
        k = matchParen(k + 1, end) + 1;
    QString sql = QStringLiteral("DELETE FROM temp.%1 AS %2").arg(quoteId(lt.sqliteName), quoteId(lt.name));
    QVector<QVariant> binds;
    if (k < end && t(k).is("FROM")) {
        // DELETE #t FROM ...: the rows of #t (as the clause names it) that the clause's query finds
        const JoinedTarget jt = joinedTarget({alias}, k, end);
        Translator tr(m_s, m_b);
        tr.fragment(k, end, false);
        QString source = tr.sql;
        // When joinedTarget names no alias, the first four characters of the translated clause
        // ("FROM") are replaced. The result lists the local table first and keeps the clause's
        // other sources after a comma.
        if (jt.alias.isEmpty())
            source.replace(0, 4, QStringLiteral("FROM %1,").arg(lt.source()));
        // The rows to delete are found by rowid through a subquery. Any limit is applied inside
        // that subquery.
        sql = QStringLiteral("DELETE FROM temp.%1 WHERE rowid IN (SELECT %2.rowid %3%4)")
                  .arg(quoteId(lt.sqliteName), quoteId(jt.alias.isEmpty() ? lt.name : jt.alias), source, limit);
        runLocalChange(sql, tr.binds, lt, i);
        return end;
    }
    if (k < end && !t(k).is("WHERE"))
        syntaxError(k);
    QString rest;
    appendLocalRest(k, end, rest, binds);
    sql += limit.isEmpty() ? rest : limitedRows(lt, rest, limit);
    runLocalChange(sql, binds, lt, i);
    return end;
}

bool Executor::dropLocal(const QString &name, int tok) {
    // A false return tells the caller the name is not local, so it can handle a database table
    // instead.
    if (!isLocalName(name))
        return false;
    LocalTable *lt = m_s.localTable(name);
    if (!lt)
        fail(Msg::DropMissing, {QStringLiteral("table"), name}, tok);
    execSql(m_s.db(), QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteId(lt->sqliteName)));
    // lt points into m_locals' storage, so subtracting the data pointer gives its index. The
    // SQLite table is dropped first; IF EXISTS keeps that step quiet if it is already gone.
    m_s.m_locals.removeAt(lt - m_s.m_locals.data());
    return true;
}

// Returns the index of WITH in "TOP n WITH TIES", or -1 otherwise. TOP (expr) resumes after the
// closing parenthesis, and a bare TOP takes exactly one token. For example, "SELECT TOP 3 WITH
// TIES" returns i + 3. A PERCENT between them yields -1.
int Executor::withTies(int i, int end) const {
    int k = i + 1;
    if (k < end && (t(k).is("DISTINCT") || t(k).is("ALL")))
        ++k;
    if (!t(k).is("TOP"))
        return -1;
    k = t(k + 1).isOp("(") ? matchParen(k + 1, end) + 1 : k + 2;
    return k + 1 < end && t(k).is("WITH") && t(k + 1).is("TIES") ? k : -1;
}

int Executor::selectWithTies(int i, int end, int with) {
    // the query without TOP n WITH TIES gives every row in order; the ORDER BY keys must be
    // columns of the select list (by name, alias or position)
    const int top = t(i + 1).is("TOP") ? i + 1 : i + 2;
    // Inside parentheses, the count's tokens are those strictly between them; otherwise it is the
    // single token after TOP.
    const QVariant n = eval(t(top + 1).isOp("(") ? top + 2 : top + 1, t(top + 1).isOp("(") ? with - 1 : with);
    int orderBy = -1;
    // The scan tracks depth so ORDER BY inside subqueries is ignored. It keeps overwriting
    // orderBy, so the last top-level ORDER BY wins.
    for (int k = with, depth = 0; k + 1 < end; ++k) {
        if (t(k).isOp("("))
            ++depth;
        else if (t(k).isOp(")"))
            --depth;
        else if (depth == 0 && t(k).is("ORDER") && t(k + 1).is("BY"))
            orderBy = k;
    }
    if (orderBy < 0)
        fail(1062, QStringLiteral("The TOP N WITH TIES clause is not allowed without a corresponding ORDER BY clause."),
             with);
    // The tokens from TOP through TIES are removed, and cut shifts end to match. Because the
    // removal starts after i, i stays valid in the copy.
    const Batch copy = withoutTokens(top, with + 2);
    const int cut = with + 2 - top;
    Translator tr(m_s, copy);
    tr.query(i, end - cut);
    ExprTyper typer(m_s, copy, i, end - cut);
    const QVector<TypeDesc> itemTypes = typer.selectListTypes();
    ResultSet rs = runQuery(tr.sql, tr.binds, tr.namedItems, i, itemTypes, typer.membersDiffer());
    QVector<int> keys;
    // Each ORDER BY item must be a 1-based column position or a name, optionally qualified,
    // matching a result column; a trailing ASC or DESC is ignored. When several columns share a
    // name, the last match is used. Anything else is unsupported.
    for (auto [b, ee] : splitTop(orderBy + 2, end)) {
        int x = ee;
        if (x - 1 > b && (t(x - 1).is("ASC") || t(x - 1).is("DESC")))
            --x;
        int col = -1;
        if (x == b + 1 && t(b).kind == Token::Number)
            col = t(b).text.toInt() - 1;
        else if (t(x - 1).isIdent() && (x == b + 1 || t(x - 2).isOp(".")))
            for (int c = 0; c < rs.columns.size(); ++c)
                if (rs.columns[c].name.compare(t(x - 1).text, Qt::CaseInsensitive) == 0)
                    col = c;
        if (col < 0 || col >= rs.columns.size())
            unsupported(QStringLiteral("WITH TIES"), b);
        keys << col;
    }
    // Example: n = 2 and sorted keys 90, 80, 80, 70. keep starts at 2, grows to 3 because the row
    // at index 1 ties the row at index 2, and stops at 70. A negative n becomes 0, and keep 0
    // stays 0.
    const qint64 limit = qMax<qint64>(0, n.toLongLong());
    qint64 keep = qMin<qint64>(limit, rs.rows.size());
    auto sameKeys = [&](const QVector<QVariant> &a, const QVector<QVariant> &b) {
        for (int c : keys)
            if (a[c] != b[c])
                return false;
        return true;
    };
    while (keep > 0 && keep < rs.rows.size() && sameKeys(rs.rows[keep - 1], rs.rows[keep]))
        ++keep;
    rs.rows.resize(keep);
    m_s.m_rowCount = rs.rows.size();
    m_out.resultSets.push_back(rs);
    return end;
}

int Executor::intoTarget(int i, int end) const {
    // SELECT ... INTO name FROM ...: INTO at the top level of the first select list
    const int k = firstTopLevelToken(m_b.toks, i + 1, end, [](const Token &x) {
        return x.is("INTO") || x.is("FROM") || x.is("UNION") || x.is("WHERE");
    });
    return k >= 0 && t(k).is("INTO") ? k : -1;
}

Executor::SelectIdentity Executor::selectIdentity(int i, int into) {
    SelectIdentity id;
    int k = i + 1;
    if (t(k).is("DISTINCT") || t(k).is("ALL"))
        ++k;
    // The same TOP forms are skipped as in withTies, and PERCENT and WITH TIES are also accepted
    // here, so the select items begin at k.
    if (t(k).is("TOP")) {
        k = t(k + 1).isOp("(") ? matchParen(k + 1, into) + 1 : k + 2;
        if (t(k).is("PERCENT"))
            ++k;
        if (t(k).is("WITH") && t(k + 1).is("TIES"))
            k += 2;
    }
    const QVector<QPair<int, int>> items = splitTop(k, into);
    for (int c = 0; c < items.size(); ++c) {
        int b = items[c].first;
        // For "name = IDENTITY(...)", b moves to IDENTITY, so the replacement keeps "name =" and
        // the name survives.
        if (t(b).isIdent() && t(b + 1).isOp("="))
            b += 2; // name = IDENTITY(...)
        if (!(t(b).is("IDENTITY") && t(b + 1).isOp("(")))
            continue;
        const int close = matchParen(b + 1, into);
        const QVector<QPair<int, int>> args = splitTop(b + 2, close);
        // IDENTITY takes either a type alone or a type, seed and increment. The type must use up
        // its whole argument. With one argument, seed and incr keep SelectIdentity's own values.
        if (args.size() != 1 && args.size() != 3)
            syntaxError(close);
        int x = args[0].first;
        id.type = readType(x, args[0].second);
        if (x != args[0].second)
            syntaxError(x);
        if (args.size() == 3) {
            id.seed = eval(args[1].first, args[1].second).toLongLong();
            id.incr = eval(args[2].first, args[2].second).toLongLong();
        }
        // Only the first IDENTITY item is recorded. b is the IDENTITY word and e is just past its
        // closing parenthesis.
        id.column = c;
        id.b = b;
        id.e = close + 1;
        return id;
    }
    return id;
}

int Executor::selectInto(int i, int end, int into) {
    int k = into + 1;
    if (!t(k).isIdent())
        syntaxError(k);
    const QStringList parts = readName(k, end);
    // the query without "INTO name", and with NULL for IDENTITY(type[, seed, increment]): that
    // column of the new table is an identity column
    const SelectIdentity ident = selectIdentity(i, into);
    // The copy drops "INTO name". With an identity item, it is rebuilt from m_b: tokens before b,
    // one NULL token that reuses the IDENTITY token's position data, the tokens from e to INTO,
    // then everything after the name. cut is the total number of tokens removed, so end - cut is
    // end in the copy.
    Batch copy = withoutTokens(into, k);
    if (ident.column >= 0) {
        Token null = t(ident.b);
        null.text = QStringLiteral("NULL");
        copy.toks =
            m_b.toks.mid(0, ident.b) + QVector<Token>{null} + m_b.toks.mid(ident.e, into - ident.e) + m_b.toks.mid(k);
    }
    const int cut = int(m_b.toks.size() - copy.toks.size());
    Translator tr(m_s, copy);
    tr.query(i, end - cut);
    ExprTyper typer(m_s, copy, i, end - cut);
    const QVector<TypeDesc> itemTypes = typer.selectListTypes();
    ResultSet rs = runQuery(tr.sql, tr.binds, tr.namedItems, i, itemTypes, typer.membersDiffer());
    QVector<ColumnDef> defs;
    for (int c = 0; c < rs.columns.size(); ++c) {
        const ColumnInfo &ci = rs.columns[c];
        // An unnamed result column fails with one of two errors, chosen by the mode; neither mode
        // lets it through.
        if (ci.name.isEmpty() && !isV9(m_s.mode()))
            fail(Msg::UnnamedColumn, {QString::number(c + 1), parts.last()}, i);
        if (ci.name.isEmpty())
            fail(1038,
                 QStringLiteral("An object or column name is missing or empty. For SELECT INTO statements, verify "
                                "each column has a name. For other statements, look for empty alias names. Aliases "
                                "defined as \"\" or [] are not allowed. Add a name or single space as the alias "
                                "name."),
                 i);
        ColumnDef d;
        d.name = ci.name;
        d.type = columnType(ci);
        d.xusertype = d.type.xtype;
        d.nullable = ci.nullable;
        d.tok = into;
        if (c == ident.column) {
            d.type = ident.type;
            d.xusertype = ident.type.xtype;
            d.identity = true;
            d.nullable = false;
            d.seed = ident.seed;
            d.incr = ident.incr;
        }
        defs << d;
    }
    // The identity column is left out of target, and its NULL placeholder is removed from each
    // row. Rows then line up with target, and the identity values are generated on insert.
    QVector<int> target;
    for (int c = 0; c < defs.size(); ++c)
        if (c != ident.column)
            target << c;
    if (ident.column >= 0)
        for (QVector<QVariant> &row : rs.rows)
            row.removeAt(ident.column);
    if (parts.last().startsWith(u'#')) {
        // A '#' name becomes a local table. into + 1, the name's first token, is where creation
        // errors point.
        LocalTable &lt = addLocalTable(parts.last(), defs, {}, into + 1);
        insertLocalRows(lt, target, rs.rows, {}, i);
        return end;
    }
    // a table of the database: made by the CREATE TABLE that states its columns
    QStringList colText;
    for (const ColumnDef &d : defs)
        colText << bracketed(d.name) + u' ' + d.type.sqlText() +
                       (d.identity ? QStringLiteral(" IDENTITY(%1, %2)").arg(d.seed).arg(d.incr) : QString()) +
                       (d.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    QStringList quoted;
    for (const QString &p : parts)
        quoted << (p.isEmpty() ? QString() : bracketed(p));
    const Batch cb =
        tokenizeText(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted.join(u'.'), colText.join(u',')), into);
    Executor cex(m_s, m_out, cb, m_proc);
    // The nested CREATE TABLE reports errors as part of this statement. Each error's line is moved
    // to the line of INTO before it is rethrown.
    try {
        cex.statement(0, cb.toks.size() - 1); // a part of this statement: its errors are this statement's
    } catch (SqlError &se) {
        se.e.line = t(into).line;
        throw;
    }
    const ObjInfo table = resolveTable(parts, into + 1);
    m_localInsert = nullptr;
    insertRows(table, target, rs.rows, {}, i);
    return end;
}

} // namespace qbl::engine
