// INSERT, UPDATE, DELETE, TRUNCATE with identity, defaults, keys and constraints.

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

void Executor::checkTriggers(const ObjInfo &table, int tok) {
    // the triggers fire when the statement is done (see Executor::statement)
    m_trig = prepareTriggers(table, m_dmlEvent, m_dmlStart, stmtEnd(m_dmlStart, int(m_b.toks.size()) - 1));
    if (!m_output)
        return;
    if (table.xtype == u"V")
        unsupported(QStringLiteral("OUTPUT"), tok); // the rows an INSTEAD OF trigger makes of them
    if (!m_output->into && !m_trig->triggers.isEmpty())
        fail(334,
             QStringLiteral("The target table '%1' of the DML statement cannot have any enabled triggers if the "
                            "statement contains an OUTPUT clause without INTO clause.")
                 .arg(qualifiedName(table)),
             tok);
    captureOutput(QStringLiteral("main.") + quoteId(sqliteObjectName(table.id)), cat().columns(table.id));
}

namespace {

// Whether an expression's translation can stand for later statements too: it names no variable
// (@@ROWCOUNT and the like are bound as the values they have now) and none of the functions whose
// value is bound when it is translated (ERROR_NUMBER() ..., UPDATE()).
bool translationKeeps(const QVector<Token> &toks) {
    // Every token is scanned; a '@' prefix catches both local variables and @@ names, and a single
    // hit is enough to keep the translation out of the memo.
    for (const Token &k : toks)
        if (k.text.startsWith(u'@') || k.is("UPDATE") ||
            k.text.startsWith(QStringLiteral("ERROR_"), Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace

// Scans the half-open token range [b, e) for SELECT at any depth, so a parenthesised subquery
// counts too; doInsert uses it to turn off bindNumbers for a VALUES item that holds a query.
bool Executor::containsQuery(int b, int e) const {
    for (int k = b; k < e; ++k)
        if (t(k).is("SELECT"))
            return true;
    return false;
}

// Returns a column default as a one-column SELECT with its binds, taken from the catalog memo when
// one exists and already holds this default id, else translated from the default's stored text.
TranslatedExpr Executor::translateDefault(qint64 defaultId, int tok) {
    CatalogMemo *memo = cat().memo();
    if (memo) {
        auto it = memo->defaults.constFind(defaultId);
        if (it != memo->defaults.constEnd())
            return it.value();
    }
    const Batch b = tokenizeText(cat().text(defaultId), tok);
    Translator tr(m_s, b);
    try {
        tr.expr(0, b.toks.size() - 1);
    } catch (SqlError &e) {
        // Errors raised inside the default's own tokens would carry lines of that text; the line
        // of the statement's token makes them point into the batch being run, and the error is
        // then rethrown unchanged otherwise.
        e.e.line = t(tok).line;
        throw;
    }
    // Prefixing SELECT lets evalDefault run the translated expression as a query of one row and
    // one column.
    const TranslatedExpr x{QStringLiteral("SELECT ") + tr.sql, tr.binds};
    // Only a translation with nothing bound at translation time is memoised; one naming a variable
    // would replay that variable's old value in every later statement.
    if (memo && translationKeeps(b.toks))
        memo->defaults.insert(defaultId, x);
    return x;
}

// Computes a default's value by running its translated SELECT; insertRows calls it for each
// defaulted column of each row, and doUpdate for SET col = DEFAULT.
QVariant Executor::evalDefault(qint64 defaultId, int tok) {
    const TranslatedExpr x = translateDefault(defaultId, tok);
    Stmt st = cached(x.sql);
    // A SELECT that fails to prepare is reported as SQLite's error mapped to the engine's number
    // and message, at the statement's token.
    if (!st.ok()) {
        Error e = mapSqliteError(m_s.db(), sqlite3_errcode(m_s.db()));
        fail(e.number, e.message, tok);
    }
    // Binds are positional from 1, in the order the translator collected them.
    for (int k = 0; k < x.binds.size(); ++k)
        bindVariant(st.get(), k + 1, x.binds[k]);
    // A query yielding no row gives a null QVariant, which insertRows then treats as NULL in its
    // NOT NULL test.
    if (!st.step())
        return QVariant();
    return valueToVariant(sqlite3_column_value(st.get(), 0));
}

// Reports SQLite's unique-constraint failure as the catalog's key or index error, working out from
// SQLite's message which index failed; each path it takes ends in a call to fail.
void Executor::uniqueViolation(const ObjInfo &table, int tok) {
    // find the unique index whose columns match the failing ones
    QString msg = QString::fromUtf8(sqlite3_errmsg(m_s.db()));
    QStringList failedCols;
    // SQLite's message reads "UNIQUE constraint failed: t.a, t.b"; the text after ": " is split on
    // ", " and each part keeps what follows its first dot, giving a, b in key order.
    int colon = msg.indexOf(QStringLiteral(": "));
    // the index that holds the rows with NULL keys names itself: "index 'n<table>_<indid>'"
    static const QRegularExpression nullKeys(QStringLiteral("index 'n\\d+_(\\d+)'"));
    const QRegularExpressionMatch nullKey = nullKeys.match(msg);
    // Column names are read only when the message does not name the NULL-key index; for that index
    // the indid captured from its name identifies the index instead.
    if (colon > 0 && !nullKey.hasMatch())
        for (const QString &p : msg.mid(colon + 2).split(QStringLiteral(", ")))
            failedCols << p.section(u'.', 1);
    // Candidates are the table's indexes with status bit 2 set and indid from 1 to 250, each
    // paired with the xtype PK or UQ of a constraint object of the same name, or NULL for a plain
    // index.
    Stmt st(m_s.db(), QStringLiteral("SELECT i.indid, i.name, i.status, (SELECT o.xtype FROM sysobjects o WHERE "
                                     "o.parent_obj = i.id AND o.name = i.name "
                                     "AND o.xtype IN ('PK','UQ')) FROM sysindexes i WHERE i.id = ? AND (i.status & 2) "
                                     "<> 0 AND i.indid BETWEEN 1 AND 250"));
    st.bind(1, table.id);
    QString schema = cat().schemaName(table.uid);
    // Messages name the object schema-qualified only in v9 mode.
    QString obj = isV9(m_s.mode()) ? schema + u'.' + table.name : table.name;
    while (st.step()) {
        // The index's key column names in key order, to compare with the names SQLite reported.
        Stmt keys(m_s.db(),
                  QStringLiteral(
                      "SELECT c.name FROM sysindexkeys k INNER JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid "
                      "AND c.number = 0 WHERE k.id = ? AND k.indid = ? ORDER BY k.keyno"));
        keys.bind(1, table.id).bind(2, st.i(0));
        QStringList cols;
        while (keys.step())
            cols << keys.text(0);
        // An index matches the NULL-key index by indid, or else by having as many key columns as
        // failed with the same names in order, ignoring case: failed (a, b) matches an index on
        // (A, B) but not one on (b, a).
        bool same = nullKey.hasMatch() ? st.i(0) == nullKey.captured(1).toInt() : cols.size() == failedCols.size();
        for (int c = 0; same && !nullKey.hasMatch() && c < cols.size(); ++c)
            same = cols[c].compare(failedCols[c], Qt::CaseInsensitive) == 0;
        // A mismatch is skipped only when there was something to match; when the message gave
        // neither columns nor a NULL-key index name, the first candidate is reported.
        if (!same && (nullKey.hasMatch() || !failedCols.isEmpty()))
            continue;
        QString kind = st.text(3);
        // A constraint-backed index reports a PRIMARY KEY or UNIQUE KEY violation with the
        // constraint name; a plain index reports error 2601 with the index name.
        if (kind == u"PK" || kind == u"UQ")
            fail(Msg::KeyViolation,
                 {kind == u"PK" ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY"), st.text(1), obj}, tok);
        fail(2601,
             QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'.")
                 .arg(obj, st.text(1)),
             tok);
    }
    // No candidate matched: a unique-key error naming only the object.
    fail(Msg::UniqueKeyViolation, {obj}, tok);
}

// Builds, or takes from the memo keyed by table id, what insertRows needs for every row: the
// INSERT over the stored columns, the enabled foreign keys with their column positions, and the
// enabled CHECK constraints as ready queries.
std::shared_ptr<const InsertRules> Executor::insertRules(const ObjInfo &table, const QVector<ColInfo> &cols) {
    CatalogMemo *memo = cat().memo();
    if (memo) {
        auto it = memo->insertRules.constFind(table.id);
        if (it != memo->insertRules.constEnd())
            return it.value();
    }
    auto rules = std::make_shared<InsertRules>();
    const RowInsert rowInsert = rowInsertOf(cols, quoteId(sqliteObjectName(table.id)));
    rules->insertSql = rowInsert.sql;
    rules->stored = rowInsert.stored;
    // Cleared when any CHECK text holds a token bound at translation time; the rules are then
    // rebuilt for each statement instead of memoised.
    bool keeps = true;
    // Enabled foreign keys declared on this table (status bit 256 clear), with the referenced
    // table and the number of key columns.
    Stmt st = cached(QStringLiteral("SELECT r.constid, r.rkeyid, r.keycnt, o.name FROM sysreferences r INNER JOIN "
                                    "sysobjects o ON o.id = r.constid "
                                    "WHERE r.fkeyid = ? AND (o.status & 256) = 0"));
    st.bind(1, table.id);
    while (st.step()) {
        InsertRules::ForeignKey fk;
        fk.name = st.text(3);
        fk.rkeyid = st.i64(1);
        int n = st.i(2);
        // The whole sysreferences row is read so the key columns can be found by name: fkey1 and
        // rkey1 locate the start of each run, and the k-th pair is read at fkey1 + k and rkey1 +
        // k.
        Stmt keys = cached(QStringLiteral("SELECT * FROM sysreferences WHERE constid = ?"));
        keys.bind(1, st.i64(0));
        keys.step();
        int fkey1 = -1, rkey1 = -1;
        for (int c = 0; c < sqlite3_column_count(keys.get()); ++c) {
            QString cn = QString::fromUtf8(sqlite3_column_name(keys.get(), c));
            if (cn == u"fkey1")
                fkey1 = c;
            if (cn == u"rkey1")
                rkey1 = c;
        }
        QVector<ColInfo> rcols = cat().columns(fk.rkeyid);
        // Each referencing colid becomes its index in cols and each referenced colid its column
        // name; a colid with no matching column adds nothing, so fcols and rcolNames can come out
        // shorter than n.
        for (int k = 0; k < n; ++k) {
            int fc = keys.i(fkey1 + k), rc = keys.i(rkey1 + k);
            for (int c = 0; c < cols.size(); ++c)
                if (cols[c].colid == fc)
                    fk.fcols << c;
            for (const ColInfo &r : rcols)
                if (r.colid == rc)
                    fk.rcolNames << r.name;
        }
        rules->foreignKeys << fk;
    }
    // Enabled CHECK constraints of the table, selected by status bit 256 as the keys are.
    Stmt checks = cached(
        QStringLiteral("SELECT id, name FROM sysobjects WHERE parent_obj = ? AND xtype = 'C' AND (status & 256) = 0"));
    checks.bind(1, table.id);
    while (checks.step()) {
        InsertRules::Check ck;
        ck.name = checks.text(1);
        Batch b;
        b.src = cat().text(checks.i64(0));
        TokenizeError te;
        b.toks = tokenize(b.src, te);
        keeps = keeps && translationKeeps(b.toks);
        Translator tr(m_s, b);
        // The check is translated once here; its column names resolve against the derived table of
        // row values built below.
        tr.expr(0, b.toks.size() - 1);
        QString inner;
        // The row's values are numbered after the check's own binds: with 2 binds and columns a,
        // b, c the inner select reads ?3 AS a, ?4 AS b, ?5 AS c, the order insertRows binds them
        // in.
        for (int c = 0; c < cols.size(); ++c)
            inner += (c ? QStringLiteral(", ") : QString()) +
                     QStringLiteral("?%1 AS %2").arg(c + 1 + tr.binds.size()).arg(quoteId(cols[c].name));
        // The CASE yields 1 only when the condition is false; a true or unknown (NULL) condition
        // yields 0, so a CHECK over a NULL value passes.
        ck.test.sql = QStringLiteral("SELECT CASE WHEN (%1) THEN 0 WHEN NOT (%1) THEN 1 ELSE 0 END FROM (SELECT %2)")
                          .arg(tr.sql, inner);
        ck.test.binds = tr.binds;
        rules->checks << ck;
    }
    if (memo && keeps)
        memo->insertRules.insert(table.id, rules);
    return rules;
}

// Lists the non-computed columns as targets of one parameterised INSERT, with stored mapping
// parameter k+1 to the column index it takes: columns a, b (computed), c give INSERT INTO t(a,c)
// VALUES(?1,?2), names quoted, with stored {0, 2}.
Executor::RowInsert Executor::rowInsertOf(const QVector<ColInfo> &cols, const QString &table) {
    RowInsert out;
    QStringList names, marks;
    for (int c = 0; c < cols.size(); ++c) {
        if (cols[c].computed)
            continue;
        out.stored << c;
        names << quoteId(cols[c].name);
        marks << QStringLiteral("?%1").arg(out.stored.size());
    }
    out.sql = QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(table, names.join(u','), marks.join(u','));
    return out;
}

// Writes one row through the statement insertRows prepared once; resetting first lets the
// statement stepped for the previous row run again.
void Executor::insertRow(Stmt &ins, const RowInsert &rowInsert, const QVector<QVariant> &vals, int tok,
                         const std::function<void()> &duplicate) {
    ins.reset();
    // vals holds one value per table column; only the stored ones are bound, in parameter order.
    for (int k = 0; k < rowInsert.stored.size(); ++k)
        bindVariant(ins.get(), k + 1, vals[rowInsert.stored[k]]);
    ins.step();
    if (ins.rc() == SQLITE_DONE)
        return;
    // Any constraint result (extended codes share the low byte) calls duplicate, which insertRows
    // routes to uniqueViolation; every other failure is mapped and raised here.
    if ((ins.rc() & 0xff) == SQLITE_CONSTRAINT)
        duplicate();
    Error e = mapSqliteError(m_s.db(), ins.rc(), dbName());
    fail(e.number, e.message, tok);
}

// Inserts rows whose k-th value goes to column targetCols[k]; useDefault, when not empty, marks
// per row and item a DEFAULT that the column's default or NULL replaces. Afterwards the session
// row count and the statement's records affected equal the number of rows.
void Executor::insertRows(const ObjInfo &table, const QVector<int> &targetCols, const QVector<QVector<QVariant>> &rows,
                          const QVector<QVector<bool>> &useDefault, int tok) {
    // The pending local-table target is taken and cleared in one step, so it serves only this
    // call.
    if (LocalTable *local = std::exchange(m_localInsert, nullptr))
        return insertLocalRows(*local, targetCols, rows, useDefault, tok);
    // With an INSTEAD OF trigger the rows go to the trigger rather than into the table.
    if (m_trig && m_trig->insteadOf)
        return insertInstead(*m_trig, table, targetCols, rows, useDefault, tok);
    QVector<ColInfo> cols = cat().columns(table.id);
    // one row is written by one SQLite statement, atomic by itself; more rows, or a timestamp
    // (which counts on before the row is written) need the statement's savepoint
    if (rows.size() != 1 ||
        std::any_of(cols.cbegin(), cols.cend(), [](const ColInfo &c) { return c.type.name == u"timestamp"; }))
        openSavepoint();
    const auto schema = [&] { return cat().schemaName(table.uid); }; // for messages
    const bool v9 = isV9(m_s.mode());
    // identity
    int identCol = -1;
    // Values for a table with no qbl_identity row; identCol then stays -1 and no identity work is
    // done.
    qint64 seed = 1, incr = 1, current = 0;
    bool used = false;
    {
        Stmt st = cached(QStringLiteral("SELECT colid, seed, incr, current, used FROM qbl_identity WHERE id = ?"));
        st.bind(1, table.id);
        if (st.step()) {
            // The identity column is found among cols by colid; seed, incr, current and used come
            // from the stored state.
            for (int c = 0; c < cols.size(); ++c)
                if (cols[c].colid == st.i(0))
                    identCol = c;
            seed = st.i64(1);
            incr = st.i64(2);
            current = st.i64(3);
            used = st.i(4) != 0;
        }
        // values taken by inserts that failed or were rolled back are not given out again
        if (const std::optional<qint64> taken = identityTaken(m_s.handle()->file, table.id);
            identCol >= 0 && taken && (!used || (incr > 0 ? *taken > current : *taken < current))) {
            // A taken value beyond the stored current, in the direction of incr, wins: with incr
            // 1, current 5 and taken 7, current becomes 7 and the next generated value is 8.
            current = *taken;
            used = true;
        }
    }
    // IDENTITY_INSERT is kept per session in a map keyed by the table id as text; a table missing
    // from it counts as OFF.
    const bool identityInsert = m_s.m_identityInsert.value(QString::number(table.id), false);
    // An identity column in the column list needs IDENTITY_INSERT ON, and IDENTITY_INSERT ON needs
    // the identity column in the list.
    if (identCol >= 0 && targetCols.contains(identCol) && !identityInsert)
        fail(Msg::IdentityInsertOff, {table.name}, tok);
    if (identCol >= 0 && identityInsert && !targetCols.contains(identCol))
        fail(Msg::IdentityValueRequired, {table.name}, tok);
    const std::shared_ptr<const InsertRules> rules = insertRules(table, cols);
    const RowInsert rowInsert{rules->insertSql, rules->stored};
    // Prepared once for all rows; insertRow resets and rebinds it for each.
    Stmt ins = cached(rowInsert.sql);
    if (!ins.ok()) {
        Error e = mapSqliteError(m_s.db(), sqlite3_errcode(m_s.db()));
        fail(e.number, e.message, tok);
    }
    QHash<int, QVariant> defaults;
    struct KeepTaken { // the values taken stay taken, whether the rows go in or not
        const QString &file;
        qint64 table;
        const int &identCol;
        const bool &used;
        const qint64 &current;
        // Holding references to identCol, used and current, the destructor sees their last values;
        // it runs when insertRows leaves by return or by an exception out of the loop, so values
        // already given to rows are recorded as taken.
        ~KeepTaken() {
            if (identCol >= 0 && used)
                keepIdentityTaken(file, table, current);
        }
    } keepTaken{m_s.handle()->file, table.id, identCol, used, current};
    for (int r = 0; r < rows.size(); ++r) {
        // vals and given are indexed by table column; a column neither listed nor defaulted stays
        // a null QVariant.
        QVector<QVariant> vals(cols.size());
        QVector<bool> given(cols.size(), false);
        for (int k = 0; k < targetCols.size(); ++k) {
            int c = targetCols[k];
            if (!useDefault.isEmpty() && useDefault[r][k])
                continue;
            vals[c] = rows[r][k];
            given[c] = true;
        }
        for (int c = 0; c < cols.size(); ++c) {
            const ColInfo &col = cols[c];
            // A generated identity: the first value is seed, each later one current + incr, so
            // seed 100 and incr 10 give the rows 100, 110, 120.
            if (c == identCol && !given[c]) {
                current = used ? current + incr : seed;
                used = true;
                vals[c] = current;
                continue;
            }
            // A timestamp column ignores any value given and takes the next database counter, kept
            // as text in qbl_meta under 'dbts', with 2000 used when none is stored.
            if (col.type.name == u"timestamp") {
                Stmt ts =
                    cached(QStringLiteral("SELECT COALESCE((SELECT value FROM qbl_meta WHERE key = 'dbts'), 2000)"));
                ts.step();
                // The counter moves on by one and is written back at once, so each timestamp
                // column of each row takes its own step.
                qint64 n = ts.text(0).toLongLong() + 1;
                Stmt up = cached(QStringLiteral("INSERT OR REPLACE INTO qbl_meta VALUES('dbts', ?)"));
                up.bind(1, QString::number(n));
                up.step();
                // The value is stored as 8 bytes, most significant first: counter 2001 gives 00 00
                // 00 00 00 00 07 D1.
                QByteArray b(8, '\0');
                for (int k = 0; k < 8; ++k)
                    b[7 - k] = char((n >> (8 * k)) & 0xff);
                vals[c] = b;
                continue;
            }
            // A column not given a value, or given DEFAULT, takes its bound default evaluated for
            // this row.
            if (!given[c] && col.cdefault) {
                if (!defaults.contains(c) || true)
                    defaults[c] = evalDefault(col.cdefault, tok);
                vals[c] = defaults[c];
            }
            // Given and default values convert to the column's type by the rules of the current
            // mode; a failed conversion raises its error.
            if (!vals[c].isNull()) {
                Error ce;
                if (!convertForColumn(col.type, vals[c], ce, col.name, isV9(m_s.mode())))
                    fail(ce, tok);
            }
            // NULL into a NOT NULL column fails before SQLite is asked; computed columns are not
            // written and skip the test.
            if (vals[c].isNull() && !col.nullable && !col.computed)
                fail(Msg::NullNotAllowed,
                     {col.name, dbName() + u'.' + schema() + u'.' + table.name, QStringLiteral("INSERT")}, tok);
        }
        // An explicit identity value moves current only past the furthest value so far in the
        // direction of incr: with incr 1 and current 5, an explicit 3 leaves current at 5 and an
        // explicit 9 sets it to 9.
        if (identCol >= 0 && given[identCol] && !vals[identCol].isNull()) {
            qint64 v = vals[identCol].toLongLong();
            if (!used || (incr > 0 ? v > current : v < current))
                current = v;
            used = true;
        }
        // Each foreign key is tested by looking for a referenced row equal on every key column; a
        // key with any NULL part, or with no mapped columns, is not tested.
        for (const InsertRules::ForeignKey &fk : rules->foreignKeys) {
            QStringList cond;
            QVector<QVariant> keyVals;
            bool anyNull = false;
            for (int k = 0; k < fk.fcols.size(); ++k) {
                if (vals[fk.fcols[k]].isNull())
                    anyNull = true;
                // rcolNames.value(k) gives an empty name when the referenced list is shorter than
                // the referencing one.
                cond << QStringLiteral("%1 = ?%2").arg(quoteId(fk.rcolNames.value(k))).arg(k + 1);
                keyVals << vals[fk.fcols[k]];
            }
            if (anyNull || fk.fcols.isEmpty())
                continue;
            Stmt chk = cached(QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                                  .arg(quoteId(sqliteObjectName(fk.rkeyid)), cond.join(QStringLiteral(" AND "))));
            for (int k = 0; k < keyVals.size(); ++k)
                bindVariant(chk.get(), k + 1, keyVals[k]);
            // No referenced row: the error names the referenced table, schema-qualified in v9
            // mode, and its first key column.
            if (!chk.step()) {
                auto ro = cat().objectById(fk.rkeyid);
                QString rname = ro ? (v9 ? cat().schemaName(ro->uid) + u'.' + ro->name : ro->name) : QString();
                fail(Msg::ColumnConstraintConflict,
                     {QStringLiteral("INSERT"), QStringLiteral("FOREIGN KEY"), fk.name, dbName(), rname,
                      fk.rcolNames.value(0)},
                     tok);
            }
        }
        // Each CHECK query gets the constraint's own binds first and then all column values in
        // table order, the numbering insertRules gave it; a result of 1 means the condition was
        // false.
        for (const InsertRules::Check &ck : rules->checks) {
            Stmt chk = cached(ck.test.sql);
            int n = 0;
            for (const QVariant &b : ck.test.binds)
                bindVariant(chk.get(), ++n, b);
            for (int c = 0; c < cols.size(); ++c)
                bindVariant(chk.get(), ++n, vals[c]);
            if (chk.step() && chk.i(0) == 1)
                fail(Msg::CheckConstraintConflict,
                     {QStringLiteral("INSERT"), ck.name, dbName(), v9 ? schema() + u'.' + table.name : table.name},
                     tok);
        }
        // The row has passed the engine's tests before SQLite writes it; a unique clash that
        // SQLite raises is reported through uniqueViolation.
        insertRow(ins, rowInsert, vals, tok, [&] { uniqueViolation(table, tok); });
        // Each row's identity value, generated or explicit, goes to m_s.noteIdentity.
        if (identCol >= 0)
            m_s.noteIdentity(vals[identCol].toLongLong());
    }
    // The identity state is written back once, after all rows, with the final current and used.
    if (identCol >= 0) {
        Stmt up = cached(QStringLiteral("UPDATE qbl_identity SET current = ?, used = ? WHERE id = ?"));
        up.bind(1, current).bind(2, used ? 1 : 0).bind(3, table.id);
        up.step();
    }
    m_s.m_rowCount = rows.size();
    m_out.recordsAffected = rows.size();
}

// Splits VALUES (..), (..), ... between k and end into the token pair of each row's parentheses;
// it needs at least one row, a "(" at each row start and nothing after the last row.
QVector<QPair<int, int>> Executor::valuesRows(int k, int end) const {
    if (k >= end)
        syntaxError(k); // VALUES without a row
    QVector<QPair<int, int>> rows;
    while (k < end) {
        if (!t(k).isOp("("))
            syntaxError(k);
        const int close = matchParen(k, end);
        rows.push_back({k, close});
        k = close + 1;
        // A comma goes on to another row; anything else ends the list, and leftover tokens then
        // fail the final test.
        if (k < end && t(k).isOp(","))
            ++k;
        else
            break;
    }
    if (k != end)
        syntaxError(k);
    return rows;
}

// INSERT TOP is a syntax error outside v9 mode and unsupported within it; any other token passes
// untouched.
void Executor::refuseInsertTop(int k) const {
    if (!t(k).is("TOP"))
        return;
    if (!isV9(m_s.mode()))
        syntaxError(k);
    unsupported(QStringLiteral("INSERT TOP"), k);
}

// Parses INSERT [INTO] target [(columns)] followed by DEFAULT VALUES, VALUES rows, a query or
// EXEC, turns each form into rows of values for insertRows, and returns the token index where the
// statement ends.
int Executor::doInsert(int i, int e) {
    int end = stmtEnd(i, e);
    int k = i + 1;
    refuseInsertTop(k);
    accept(k, "INTO");
    int nameTok = k;
    LocalTable *local = m_localInsert = localTarget(k, end); // insertRows fills it
    if (local)
        captureOutput(QStringLiteral("temp.") + quoteId(local->sqliteName), local->cols);
    ObjInfo table;
    if (!local) {
        QStringList parts = readName(k, end);
        table = resolveTable(parts, nameTok, true);
        checkTriggers(table, nameTok); // a view without an INSTEAD OF trigger fails here
        // m_insertedInto is set only for a base table whose prepared trigger list is empty.
        if (table.xtype == u"U" && m_trig && m_trig->triggers.isEmpty())
            m_insertedInto = parts.join(u'.');
    }
    if (local || m_trig)
        openSavepoint(); // the triggers' work and a local table's rows go back with the statement
    QVector<ColInfo> cols = local ? local->cols : cat().columns(table.id);
    QVector<int> target;
    // Each listed name, by its last part, maps case-insensitively to a column; an unknown,
    // repeated, computed or timestamp column is an error at that name.
    if (t(k).isOp("(")) {
        int x = k + 1;
        for (;;) {
            int b = x;
            QStringList cp = readName(x, end);
            if (!(t(x).isOp(",") || t(x).isOp(")")))
                syntaxError(x);
            int found = -1;
            // Should two columns compare equal ignoring case, the later one is kept.
            for (int c = 0; c < cols.size(); ++c)
                if (cols[c].name.compare(cp.last(), Qt::CaseInsensitive) == 0)
                    found = c;
            if (found < 0)
                fail(Msg::InvalidColumnName, {cp.last()}, b);
            if (target.contains(found))
                fail(
                    264,
                    QStringLiteral("Column name '%1' appears more than once in the result column list.").arg(cp.last()),
                    b);
            if (cols[found].computed || cols[found].type.name == u"timestamp")
                fail(Msg::ComputedColumnUpdate, {cols[found].name}, b);
            target << found;
            if (t(x).isOp(")"))
                break;
            ++x;
        }
        k = x + 1;
    } else {
        // Without a column list the targets are all columns except identity, computed and
        // timestamp ones, in table order.
        for (int c = 0; c < cols.size(); ++c)
            if (!cols[c].identity && !cols[c].computed && cols[c].type.name != u"timestamp")
                target << c;
        if (m_s.m_identityInsert.value(QString::number(table.id), false))
            fail(8101,
                 QStringLiteral("An explicit value for the identity column in table '%1' can only be specified when a "
                                "column list is used and IDENTITY_INSERT is ON.")
                     .arg(table.name),
                 nameTok);
    }
    QVector<QVector<QVariant>> rows;
    QVector<QVector<bool>> defs;
    // DEFAULT VALUES inserts one row with no target columns, so every column takes its identity,
    // timestamp, default or NULL.
    if (t(k).is("DEFAULT")) {
        ++k;
        expect(k, "VALUES");
        rows.push_back({});
        defs.push_back({});
        insertRows(table, {}, rows, defs, i);
        return end;
    }
    if (t(k).is("VALUES")) {
        // One typer over the whole VALUES clause gives each item's static type.
        ExprTyper typer(m_s, m_b, k + 1, end);
        for (const auto &[open, close] : valuesRows(k + 1, end)) {
            k = open; // a row's errors name its "("
            auto items = splitTop(open + 1, close);
            // Item counts must equal the target count in every row: too many values is error 110,
            // too few is error 109.
            if (items.size() > target.size())
                fail(110,
                     QStringLiteral(
                         "There are fewer columns in the INSERT statement than values specified in the VALUES clause. "
                         "The number of values in the VALUES clause must match the number of columns specified in the "
                         "INSERT statement."),
                     k);
            if (items.size() < target.size())
                fail(109,
                     QStringLiteral(
                         "There are more columns in the INSERT statement than values specified in the VALUES clause. "
                         "The number of values in the VALUES clause must match the number of columns specified in the "
                         "INSERT statement."),
                     k);
            QStringList exprs;
            QVector<QVariant> binds;
            QVector<bool> isDef;
            QVector<TypeDesc> datetimes; // read as datetimes, they convert to a string column as such
            for (auto [b, ee] : items) {
                const TypeDesc type = typer.typeOf(b, ee);
                datetimes << (type.isDateTime() ? type : TypeDesc());
                // A lone DEFAULT item keeps a NULL placeholder in the SELECT so positions stay
                // aligned, and isDef tells insertRows to replace it.
                if (ee == b + 1 && t(b).is("DEFAULT")) {
                    isDef << true;
                    exprs << QStringLiteral("NULL");
                    continue;
                }
                isDef << false;
                Translator tr(m_s, m_b);
                // Binds carry over from item to item, so a row's parameters number consecutively
                // across its one SELECT.
                tr.binds = binds;
                tr.bindNumbers = !containsQuery(b, ee);
                tr.expr(b, ee);
                binds = tr.binds;
                exprs << tr.sql;
            }
            // All items of a row are evaluated together as one SELECT, and its first result row
            // becomes the row of values.
            ResultSet rs =
                runQuery(QStringLiteral("SELECT ") + exprs.join(QStringLiteral(", ")), binds, {}, k, datetimes);
            rows.push_back(rs.rows.value(0));
            defs.push_back(isDef);
        }
    } else if (t(k).is("SELECT") || t(k).isOp("(")) {
        Translator tr(m_s, m_b);
        tr.query(k, end);
        ResultSet rs = runQuery(tr.sql, tr.binds, {}, k);
        // A query result must have as many columns as targets; the message says fewer or more by
        // comparing the two counts.
        if (!rs.columns.isEmpty() && rs.columns.size() != target.size())
            fail(120,
                 QStringLiteral("The select list for the INSERT statement contains %1 items than the insert list. "
                                "The number of SELECT values must match the number of INSERT columns.")
                     .arg(rs.columns.size() < target.size() ? QStringLiteral("fewer") : QStringLiteral("more")),
                 k);
        rows = rs.rows;
    } else if (t(k).is("EXEC") || t(k).is("EXECUTE")) {
        openSavepoint(); // what the procedure changes goes back with the statement
        ExecResult sub;
        // A nested executor shares the session and batch but gathers the procedure's result sets
        // into sub instead of the caller's output.
        Executor ex(m_s, sub, m_b, m_proc);
        ex.doExec(k, end);
        // Every result set the procedure returns must match the target count; their rows are
        // appended in order.
        for (const ResultSet &rs : sub.resultSets) {
            if (rs.columns.size() != target.size())
                fail(213,
                     QStringLiteral(
                         "Insert Error: Column name or number of supplied values does not match table definition."),
                     k);
            rows += rs.rows;
        }
    } else {
        syntaxError(k);
    }
    // defs stays empty for query and EXEC sources, which insertRows reads as having no DEFAULT
    // items.
    insertRows(table, target, rows, defs, i);
    return end;
}

// Finds the table reference in the FROM clause starting at from that the UPDATE or DELETE target
// names, and records where the clause's tables end: at its top-level WHERE or OPTION, else at e.
Executor::JoinedTarget Executor::joinedTarget(const QStringList &target, int from, int e) const {
    JoinedTarget jt;
    jt.from = from;
    const int stop =
        firstTopLevelToken(m_b.toks, from + 1, e, [](const Token &x) { return x.is("WHERE") || x.is("OPTION"); });
    jt.end = stop < 0 ? e : stop;
    // Two names match on their last part, and on the schema part too when both have one: s.t
    // matches t, a.t does not match b.t.
    auto sameName = [&](const QStringList &parts) {
        const int n = parts.size(), m = target.size();
        return parts.last().compare(target.last(), Qt::CaseInsensitive) == 0 &&
               (n < 2 || m < 2 || parts[n - 2].compare(target[m - 2], Qt::CaseInsensitive) == 0);
    };
    bool tableStarts = true; // a table reference starts here (after FROM, "," or JOIN)
    int depth = 0;
    for (int k = from + 1; k < jt.end;) {
        const Token &x = t(k);
        // Only an identifier at depth 0 just after FROM, a comma or JOIN starts a reference;
        // anything inside parentheses is passed over by depth.
        if (depth == 0 && tableStarts && x.isIdent()) {
            tableStarts = false;
            const QStringList parts = readName(k, jt.end);
            // A table hint WITH (...) after the name is skipped before looking for an alias.
            if (k + 1 < jt.end && t(k).is("WITH") && t(k + 1).isOp("("))
                k = matchParen(k + 1, jt.end) + 1;
            QString alias;
            // An alias is the word after AS, or a following quoted or non-reserved identifier: in
            // FROM t x JOIN u ON ... the alias of t is x.
            if (k + 1 < jt.end && t(k).is("AS"))
                alias = t(k + 1).text;
            else if (k < jt.end &&
                     (t(k).kind == Token::QuotedIdent || (t(k).kind == Token::Ident && !isReservedWord(t(k).text))))
                alias = t(k).text;
            // Only a single-part target can match an alias, and a reference with an alias never
            // matches by table name, so UPDATE t ... FROM t AS x leaves t unmatched and
            // joinedSource adds it as one more table.
            const bool byAlias =
                !alias.isEmpty() && target.size() == 1 && alias.compare(target.first(), Qt::CaseInsensitive) == 0;
            if (byAlias || (alias.isEmpty() && sameName(parts))) {
                jt.parts = parts;
                jt.alias = byAlias ? alias : parts.last();
                return jt;
            }
            // readName has moved k past the name and hint, so the loop resumes at the alias or
            // next token without stepping over it.
            continue;
        }
        if (x.isOp("("))
            ++depth;
        else if (x.isOp(")"))
            --depth;
        if (depth == 0)
            tableStarts = x.isOp(",") || x.is("JOIN");
        ++k;
    }
    // No match: parts and alias stay empty, the case joinedSource handles by adding the table.
    return jt;
}

// Translates the clause from jt.from to e, appending its binds to binds, and returns its SQL.
QString Executor::joinedSource(const JoinedTarget &jt, const ObjInfo &table, int e, QVector<QVariant> &binds) {
    Translator tr(m_s, m_b);
    tr.binds = binds;
    // The fragment runs to e, so the statement's WHERE and OPTION come with the FROM clause.
    tr.fragment(jt.from, e, false);
    binds = tr.binds;
    QString sql = tr.sql;
    if (jt.alias.isEmpty()) // the changed table joins the clause's tables as one more
        sql.replace(0, 4,
                    QStringLiteral("FROM %1 AS %2,").arg(quoteId(sqliteObjectName(table.id)), quoteId(table.name)));
    return sql;
}

// After an UPDATE of the columns `changed` of table: its CHECK constraints hold, its foreign
// keys find their rows, and rows of other tables still find the keys they reference; else
// error 547 (the statement's savepoint takes the change back).
void Executor::checkUpdatedRows(const ObjInfo &table, const QSet<int> &changed, int tok) {
    const bool v9 = isV9(m_s.mode());
    const QString schema = cat().schemaName(table.uid);
    Stmt checks(m_s.db(), QStringLiteral("SELECT id, name FROM sysobjects WHERE parent_obj = ? AND xtype = 'C' AND "
                                         "(status & 256) = 0"));
    checks.bind(1, table.id);
    while (checks.step()) {
        const Batch b = tokenizeText(cat().text(checks.i64(0)), tok);
        Translator tr(m_s, b);
        tr.expr(0, b.toks.size() - 1);
        // Each enabled CHECK is tested over the whole table; NOT of an unknown condition is
        // unknown, so only rows where the condition is false are found.
        Stmt bad;
        if (!bad.prepare(m_s.db(), QStringLiteral("SELECT 1 FROM %1 AS %2 WHERE NOT (%3) LIMIT 1")
                                       .arg(quoteId(sqliteObjectName(table.id)), quoteId(table.name), tr.sql)))
            continue;
        for (int k = 0; k < tr.binds.size(); ++k)
            bindVariant(bad.get(), k + 1, tr.binds[k]);
        if (bad.step())
            fail(Msg::CheckConstraintConflict,
                 {QStringLiteral("UPDATE"), checks.text(1), dbName(), v9 ? schema + u'.' + table.name : table.name},
                 tok);
    }
    // the keys this table holds, and the keys of other tables that point to it
    Stmt fks(m_s.db(), QStringLiteral("SELECT f.constid, o.name, f.fkeyid, f.rkeyid FROM sysreferences f INNER JOIN "
                                      "sysobjects o ON o.id = f.constid WHERE (f.fkeyid = ?1 OR f.rkeyid = ?1) AND "
                                      "(o.status & 256) = 0"));
    fks.bind(1, table.id);
    // A key is tested only when one of its columns on this table's side is among those changed;
    // updating a referenced column tests the child rows that point at it.
    while (fks.step()) {
        const qint64 child = fks.i64(2), parent = fks.i64(3);
        Stmt cols(m_s.db(), QStringLiteral("SELECT fc.name, rc.name, f.fkey, f.rkey FROM sysforeignkeys f INNER JOIN "
                                           "syscolumns fc ON fc.id = f.fkeyid AND fc.colid = f.fkey AND fc.number = 0 "
                                           "INNER JOIN syscolumns rc ON rc.id = f.rkeyid AND rc.colid = f.rkey AND "
                                           "rc.number = 0 WHERE f.constid = ? ORDER BY f.keyno"));
        cols.bind(1, fks.i64(0));
        QStringList notNull, match;
        QString firstColumn;
        bool touched = false;
        while (cols.step()) {
            notNull << QStringLiteral("f.%1 IS NOT NULL").arg(quoteId(cols.text(0)));
            match << QStringLiteral("r.%1 = f.%2").arg(quoteId(cols.text(1)), quoteId(cols.text(0)));
            // changed holds colids, compared with the referencing colid when this table is the
            // child and with the referenced colid when it is the parent.
            const bool asChild = child == table.id && changed.contains(cols.i(2));
            const bool asParent = parent == table.id && changed.contains(cols.i(3));
            touched = touched || asChild || asParent;
            // The error names a column of the key on the other table's side: the referenced column
            // for a child, the referencing one for a parent.
            if (firstColumn.isEmpty())
                firstColumn = child == table.id ? cols.text(1) : cols.text(0);
        }
        if (!touched || match.isEmpty())
            continue;
        // An orphan is a child row whose key columns are all non-NULL and which has no parent row
        // equal on every one of them; one such row fails the update.
        Stmt orphan(m_s.db(),
                    QStringLiteral("SELECT 1 FROM %1 AS f WHERE %2 AND NOT EXISTS (SELECT 1 FROM %3 AS r WHERE %4) "
                                   "LIMIT 1")
                        .arg(quoteId(sqliteObjectName(child)), notNull.join(QStringLiteral(" AND ")),
                             quoteId(sqliteObjectName(parent)), match.join(QStringLiteral(" AND "))));
        if (!orphan.step())
            continue;
        // As the child, the error speaks of a FOREIGN KEY to the parent; as the parent, of a
        // REFERENCE from the child.
        const bool asChild = child == table.id;
        const auto other = cat().objectById(asChild ? parent : child);
        const QString otherName =
            other ? (v9 ? cat().schemaName(other->uid) + u'.' + other->name : other->name) : QString();
        fail(Msg::ColumnConstraintConflict,
             {QStringLiteral("UPDATE"), asChild ? QStringLiteral("FOREIGN KEY") : QStringLiteral("REFERENCE"),
              fks.text(1), dbName(), otherName, firstColumn},
             tok);
    }
}

// UPDATE t SET ... [FROM ...] [WHERE ...]. With a FROM clause the new values are computed by a
// query over that clause, one row per changed row (found by its rowid); the changed table is the
// one of the clause that t names (an alias or its own name), else one more table of the join.
int Executor::doUpdate(int i, int e) {
    int end = stmtEnd(i, e);
    int k = i + 1;
    if (t(k).is("TOP") && !isV9(m_s.mode()))
        syntaxError(k);                      // TOP in UPDATE and DELETE came with 2005
    // limit is appended after the SQL that picks rows below; an empty limit means no TOP was
    // given.
    const QString topLimit = dmlTop(k, end); // moves k past TOP (n)
    const QString limit = rowCountLimit(topLimit);
    // A local table target goes to updateLocal before any catalog lookup.
    if (LocalTable *local = localTarget(k, end))
        return updateLocal(*local, k, i, end, local->name, limit);
    int nameTok = k;
    QStringList parts = readName(k, end);
    if (t(k).is("WITH") && t(k + 1).isOp("("))
        k = matchParen(k + 1, end) + 1;
    expect(k, "SET");
    const int setEnd = setListEnd(k, end); // the assignments end at FROM / WHERE / OPTION
    // Only a FROM right after the SET list makes the update joined.
    const JoinedTarget jt = setEnd < end && t(setEnd).is("FROM") ? joinedTarget(parts, setEnd, end) : JoinedTarget();
    // UPDATE alias SET ... FROM #t alias
    if (!jt.parts.isEmpty() && jt.parts.last().startsWith(u'#'))
        if (LocalTable *local = m_s.localTable(jt.parts.last()))
            return updateLocal(*local, nameTok + 1, i, end, jt.alias, limit);
    // When the target was found in the FROM clause its reference there resolves instead, so an
    // alias target resolves to the aliased table.
    ObjInfo table = resolveTable(jt.parts.isEmpty() ? parts : jt.parts, nameTok, true);
    checkTriggers(table, nameTok); // a view without an INSTEAD OF trigger fails here
    QVector<ColInfo> cols = cat().columns(table.id);
    // Any SET item that starts with a variable sends the whole statement down the row-by-row path.
    for (auto [b, ee] : splitTop(k, setEnd))
        if (t(b).kind == Token::Variable)
            return updateWithVariables(table, k, setEnd, end, jt, limit, i);
    // SET col = DEFAULT evaluates the column's default once for the statement, or gives NULL when
    // the column has none.
    SetAssignments set = readSetAssignments(cols, k, setEnd, i, end, [&](int c, int tok) {
        return cols[c].cdefault ? evalDefault(cols[c].cdefault, tok) : QVariant();
    });
    Translator tr(m_s, m_b);
    tr.binds = set.binds;
    QStringList &sets = set.columns;
    const QStringList &values = set.values;
    const QSet<int> &changed = set.changed; // column ids the statement sets
    const QString target = quoteId(sqliteObjectName(table.id));
    QString sql;
    // Joined form: a subquery over the FROM clause yields each target rowid with the new values as
    // qbl_v0, qbl_v1, ..., and SQLite's UPDATE ... FROM joins it back by rowid, so SET a = x.b
    // becomes a = qbl_new.qbl_v0.
    if (jt.from >= 0) {
        // The rowid is read through the alias, or through the table's name when joinedSource adds
        // the table itself.
        QStringList items = {quoteId(jt.alias.isEmpty() ? table.name : jt.alias) + QStringLiteral(".rowid")};
        for (int v = 0; v < values.size(); ++v) {
            items << values[v] + QStringLiteral(" AS qbl_v%1").arg(v);
            sets[v] += QStringLiteral(" = qbl_new.qbl_v%1").arg(v);
        }
        // source holds the FROM clause together with the WHERE, so the filter and then the limit
        // apply inside the subquery.
        const QString source = joinedSource(jt, table, end, tr.binds);
        sql = QStringLiteral("UPDATE %1 SET %2 FROM (SELECT %3 AS qbl_rid, %4 %5%6) AS qbl_new WHERE %1.rowid = "
                             "qbl_new.qbl_rid")
                  .arg(target, sets.join(QStringLiteral(", ")), items.first(), items.mid(1).join(QStringLiteral(", ")),
                       source, limit);
    } else {
        for (int v = 0; v < values.size(); ++v)
            sets[v] += QStringLiteral(" = ") + values[v];
        sql = QStringLiteral("UPDATE %1 AS %2 SET ").arg(target, quoteId(table.name)) + sets.join(QStringLiteral(", "));
        // WHERE CURRENT OF a cursor narrows the update to the cursor's current row.
        if (const int cursor = currentOf(setEnd); cursor >= 0) {
            sql += u' ' + currentRowCondition(cursor, table, tr.binds);
        } else if (setEnd < end) {
            Translator rest(m_s, m_b);
            rest.binds = tr.binds;
            rest.fragment(setEnd, end, false);
            tr.binds = rest.binds;
            // With TOP the WHERE moves into a rowid subquery so the limit picks the rows; without
            // TOP the translated tail is appended as it is.
            sql += limit.isEmpty() ? u' ' + rest.sql
                                   : QStringLiteral(" WHERE rowid IN (SELECT rowid FROM %1 AS %2 %3%4)")
                                         .arg(target, quoteId(table.name), rest.sql, limit);
        } else if (!limit.isEmpty()) {
            sql += QStringLiteral(" WHERE rowid IN (SELECT rowid FROM %1%2)").arg(target, limit);
        }
    }
    // Key watching starts before the update runs and acts after it; with an INSTEAD OF trigger
    // there is none.
    const std::unique_ptr<KeyWatch> watch =
        m_trig && m_trig->insteadOf ? nullptr : watchKeys(table, TriggerEvent::Update, changed);
    Stmt st;
    // A prepare error is mapped with the statement's keyword, then passed through
    // refineColumnError with the SQL and mode before it is raised.
    if (!st.prepare(m_s.db(), sql)) {
        Error er = refineColumnError(mapSqliteError(m_s.db(), sqlite3_errcode(m_s.db()), t(i).text), m_s.db(), sql,
                                     m_s.mode());
        fail(er.number, er.message, i);
    }
    for (int b = 0; b < tr.binds.size(); ++b)
        bindVariant(st.get(), b + 1, tr.binds[b]);
    st.step();
    if (st.rc() != SQLITE_DONE) {
        // NULL into a column that refuses it; a rowid key column says "datatype mismatch"
        const QString nullColumn = st.rc() == SQLITE_CONSTRAINT_NOTNULL
                                       ? QString::fromUtf8(sqlite3_errmsg(m_s.db())).section(u'.', -1)
                                   : st.rc() == SQLITE_MISMATCH ? rowidKeyColumn(m_s.db(), sqliteObjectName(table.id))
                                                                : QString();
        // For SQLITE_CONSTRAINT_NOTNULL the column is what follows the last dot of SQLite's
        // message, so "NOT NULL constraint failed: t.c" gives c.
        if (!nullColumn.isEmpty())
            fail(Msg::NullNotAllowed,
                 {nullColumn, dbName() + u'.' + cat().schemaName(table.uid) + u'.' + table.name,
                  QStringLiteral("UPDATE")},
                 i);
        // Other constraint failures go to uniqueViolation; any other result is mapped and raised.
        if ((st.rc() & 0xff) == SQLITE_CONSTRAINT)
            uniqueViolation(table, i);
        Error er = mapSqliteError(m_s.db(), st.rc(), dbName());
        fail(er.number, er.message, i);
    }
    // The change count is read before applyReferentialActions, which may run statements of its
    // own.
    const qint64 n = sqlite3_changes(m_s.db());
    if (watch)
        applyReferentialActions(*watch, i);
    // Rows are checked only if some changed, and after the referential actions, so the check sees
    // the tables as those actions left them.
    if (n > 0)
        checkUpdatedRows(table, changed, i);
    m_s.m_rowCount = n;
    m_out.recordsAffected = n;
    return end;
}

// Reads each col = expr of the SET list into a quoted column name, value SQL converted to the
// column's type, and colid in changed; the binds of all items accumulate in order.
Executor::SetAssignments Executor::readSetAssignments(const QVector<ColInfo> &cols, int k, int setEnd, int stmt,
                                                      int end, const std::function<QVariant(int, int)> &defaultOf) {
    ExprTyper typer(m_s, m_b, stmt, end);
    SetAssignments out;
    for (auto [b, ee] : splitTop(k, setEnd)) {
        int x = b;
        const QStringList cp = readName(x, ee);
        if (!t(x).isOp("="))
            syntaxError(x);
        // Columns are searched from the last backwards, comparing the name's last part ignoring
        // case.
        int c = int(cols.size()) - 1;
        while (c >= 0 && cols[c].name.compare(cp.last(), Qt::CaseInsensitive) != 0)
            --c;
        if (c < 0)
            fail(Msg::InvalidColumnName, {cp.last()}, b);
        const ColInfo &col = cols[c];
        if (col.identity)
            fail(Msg::IdentityColumnUpdate, {col.name}, b);
        if (col.computed)
            fail(Msg::ComputedColumnUpdate, {col.name}, b);
        Translator sub(m_s, m_b);
        sub.binds = out.binds;
        // SET col = DEFAULT becomes a parameter holding defaultOf's value, numbered after the
        // binds so far: with three binds before it, ?4.
        if (x + 2 == ee && t(x + 1).is("DEFAULT")) {
            sub.binds.push_back(defaultOf(c, x));
            sub.sql = QStringLiteral("?%1").arg(sub.binds.size());
        } else {
            sub.expr(x + 1, ee);
        }
        out.binds = sub.binds;
        // the value converts to the column's type as an INSERT would convert it
        out.values << columnValueSql(sub.sql, col.type, typer.typeOf(x + 1, ee));
        out.columns << quoteId(col.name);
        out.changed << col.colid;
    }
    return out;
}

// Runs an UPDATE whose SET list assigns variables: the target rows are fixed first, then each
// row's items are evaluated in order and the row is written by a statement of its own.
int Executor::updateWithVariables(const ObjInfo &table, int k, int setEnd, int end, const JoinedTarget &jt,
                                  const QString &limit, int i) {
    // each item: a variable, a column or both (@v = column = expression), and its expression
    struct Item {
        QString variable;
        const ColInfo *col = nullptr;
        int b = 0, e = 0;
    };
    const QVector<ColInfo> cols = cat().columns(table.id);
    QVector<Item> items;
    QSet<int> changed;
    // An item is @v = expr, col = expr, or @v = col = expr.
    for (auto [b, ee] : splitTop(k, setEnd)) {
        Item it;
        int x = b;
        if (t(x).kind == Token::Variable) {
            it.variable = t(x).text;
            // An undeclared variable fails here, before any row is read.
            if (!m_s.variable(it.variable))
                fail(Msg::UndeclaredVariable, {it.variable}, x);
            if (!t(++x).isOp("="))
                syntaxError(x);
            ++x;
        }
        int y = x;
        if (t(y).isIdent()) {
            const QStringList cp = readName(y, ee);
            // A name is taken as the assigned column only when "=" follows it; otherwise it begins
            // the expression, as in @v = col + 1.
            if (y < ee && t(y).isOp("=")) {
                for (const ColInfo &c : cols)
                    if (c.name.compare(cp.last(), Qt::CaseInsensitive) == 0)
                        it.col = &c;
                if (!it.col)
                    fail(Msg::InvalidColumnName, {cp.last()}, x);
                if (it.col->identity)
                    fail(Msg::IdentityColumnUpdate, {it.col->name}, x);
                if (it.col->computed)
                    fail(Msg::ComputedColumnUpdate, {it.col->name}, x);
                changed << it.col->colid;
                x = y + 1;
            }
        }
        // An item with nothing after its last "=" is a syntax error.
        if (x >= ee)
            syntaxError(x);
        it.b = x;
        it.e = ee;
        items << it;
    }
    // the rows to change, in their order
    const QString target = quoteId(sqliteObjectName(table.id));
    const QString alias = quoteId(jt.alias.isEmpty() ? table.name : jt.alias);
    QVector<QVariant> binds;
    QString rowsSql;
    // Joined form: rowids come through the alias from the FROM clause with its WHERE; otherwise
    // from the table with the translated tail; the limit applies in both.
    if (jt.from >= 0) {
        rowsSql = QStringLiteral("SELECT %1.rowid %2%3").arg(alias, joinedSource(jt, table, end, binds), limit);
    } else {
        rowsSql = QStringLiteral("SELECT rowid FROM %1 AS %2").arg(target, quoteId(table.name));
        if (setEnd < end) {
            Translator rest(m_s, m_b);
            rest.fragment(setEnd, end, false);
            rowsSql += u' ' + rest.sql;
            binds = rest.binds;
        }
        rowsSql += limit;
    }
    QVector<qint64> rowids;
    {
        // The whole rowid list is read before any row changes, so the updates cannot alter which
        // rows are visited.
        Stmt st = preparedWithBinds(rowsSql, binds, i);
        while (st.step())
            rowids << st.i64(0);
    }
    const std::unique_ptr<KeyWatch> watch =
        m_trig && m_trig->insteadOf ? nullptr : watchKeys(table, TriggerEvent::Update, changed);
    // row by row, each item is worked out from the row as it was and the variables as they are now
    for (qint64 rowid : rowids) {
        QStringList sets;
        QVector<QVariant> values;
        for (const Item &it : items) {
            // Each item is translated again for each row, so a variable set by an earlier item or
            // row is bound with its value at that moment.
            Translator sub(m_s, m_b);
            sub.expr(it.b, it.e);
            QVector<QVariant> qb = sub.binds;
            QString q;
            // The value is read for this row only: its rowid is the parameter numbered after the
            // item's binds.
            if (jt.from >= 0)
                q = QStringLiteral(
                        "SELECT qbl_v FROM (SELECT %1.rowid AS qbl_rid, (%2) AS qbl_v %3) WHERE qbl_rid = ?%4")
                        .arg(alias, sub.sql, joinedSource(jt, table, end, qb))
                        .arg(qb.size() + 1);
            else
                q = QStringLiteral("SELECT (%1) FROM %2 AS %3 WHERE rowid = ?%4")
                        .arg(sub.sql, target, quoteId(table.name))
                        .arg(qb.size() + 1);
            qb << rowid;
            const ResultSet rs = runQuery(q, qb, {}, it.b);
            // No result row gives NULL.
            QVariant v = rs.rows.isEmpty() ? QVariant() : rs.rows.first().value(0);
            Error ce;
            // A value for a column converts to the column's type; a failed conversion raises its
            // error.
            if (it.col) {
                if (!v.isNull() && !convertForColumn(it.col->type, v, ce, it.col->name))
                    fail(ce, it.b);
                sets << QStringLiteral("%1 = ?%2").arg(quoteId(it.col->name)).arg(values.size() + 1);
                values << v;
            }
            if (!it.variable.isEmpty()) {
                Variable *var = m_s.variable(it.variable);
                // A variable with a declared type converts the value to it; one with no type name
                // takes the value as read.
                if (!v.isNull() && !var->type.name.isEmpty() &&
                    !convertForAssignment(var->type, v, TypeDesc(), ce, isV9(m_s.mode())))
                    fail(ce, it.b);
                var->value = v;
            }
        }
        // A row whose items assign only variables gets no UPDATE.
        if (sets.isEmpty())
            continue;
        // The rowid is the last parameter, after the column values.
        values << rowid;
        Stmt up = preparedWithBinds(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                        .arg(target, sets.join(QStringLiteral(", ")))
                                        .arg(values.size()),
                                    values, i);
        up.step();
        if (up.rc() != SQLITE_DONE) {
            // Constraint failures other than NOT NULL go to uniqueViolation; NOT NULL and every
            // other error take the mapped SQLite error.
            if ((up.rc() & 0xff) == SQLITE_CONSTRAINT && up.rc() != SQLITE_CONSTRAINT_NOTNULL)
                uniqueViolation(table, i);
            const Error er = mapSqliteError(m_s.db(), up.rc(), dbName());
            fail(er.number, er.message, i);
        }
    }
    if (watch)
        applyReferentialActions(*watch, i);
    // Checks run only when some row was visited and some column was set.
    if (!rowids.isEmpty() && !changed.isEmpty())
        checkUpdatedRows(table, changed, i);
    // The row count is the number of rows visited, including rows that only fed variables.
    m_s.m_rowCount = rowids.size();
    m_out.recordsAffected = rowids.size();
    return end;
}

// Prepares sql and binds binds to ?1, ?2, ... in order; a prepare error is mapped with the token's
// text and raised at that token.
Stmt Executor::preparedWithBinds(const QString &sql, const QVector<QVariant> &binds, int tok) const {
    Stmt st;
    if (!st.prepare(m_s.db(), sql)) {
        const Error er = mapSqliteError(m_s.db(), sqlite3_errcode(m_s.db()), t(tok).text);
        fail(er.number, er.message, tok);
    }
    for (int b = 0; b < binds.size(); ++b)
        bindVariant(st.get(), b + 1, binds[b]);
    return st;
}

// DELETE [FROM] t [FROM ...] [WHERE ...]: with a second FROM clause the rows to delete are those
// of t (as that clause names it, see doUpdate) that the clause's query finds.
int Executor::doDelete(int i, int e) {
    int end = stmtEnd(i, e);
    int k = i + 1;
    if (t(k).is("TOP") && !isV9(m_s.mode()))
        syntaxError(k);                      // TOP in UPDATE and DELETE came with 2005
    const QString topLimit = dmlTop(k, end); // moves k past TOP (n)
    accept(k, "FROM");
    const QString limit = rowCountLimit(topLimit);
    if (LocalTable *local = localTarget(k, end))
        return deleteLocal(*local, k, i, end, local->name, limit);
    int nameTok = k;
    QStringList parts = readName(k, end);
    if (t(k).is("WITH") && t(k + 1).isOp("("))
        k = matchParen(k + 1, end) + 1;
    // A second FROM after the table name makes the delete joined.
    const JoinedTarget jt = k < end && t(k).is("FROM") ? joinedTarget(parts, k, end) : JoinedTarget();
    // DELETE alias FROM #t alias ...
    if (!jt.parts.isEmpty() && jt.parts.last().startsWith(u'#'))
        if (LocalTable *local = m_s.localTable(jt.parts.last()))
            return deleteLocal(*local, k, i, end, jt.alias, limit);
    ObjInfo table = resolveTable(jt.parts.isEmpty() ? parts : jt.parts, nameTok, true);
    checkTriggers(table, nameTok); // a view without an INSTEAD OF trigger fails here
    QString where;
    QVector<QVariant> binds;
    // Joined form: the target rows whose rowid the clause's query yields through the alias are
    // deleted, with the clause's WHERE and the limit inside the subquery.
    if (jt.from >= 0) {
        const QString source = joinedSource(jt, table, end, binds);
        where = QStringLiteral("WHERE %1.rowid IN (SELECT %2.rowid %3%4)")
                    .arg(quoteId(table.name), quoteId(jt.alias.isEmpty() ? table.name : jt.alias), source, limit);
    } else if (const int cursor = currentOf(k); cursor >= 0) {
        where = currentRowCondition(cursor, table, binds);
    } else if (k < end) {
        // Anything after the table other than WHERE, a joined FROM or CURRENT OF is a syntax
        // error.
        if (!t(k).is("WHERE"))
            syntaxError(k);
        Translator tr(m_s, m_b);
        tr.fragment(k, end, false);
        where = tr.sql;
        binds = tr.binds;
    }
    const QString src = quoteId(sqliteObjectName(table.id));
    const QString alias = quoteId(table.name);
    // With TOP and no join the WHERE moves into a rowid subquery so the limit picks the rows; in
    // the joined form the limit is already inside.
    if (!limit.isEmpty() && jt.from < 0)
        where = QStringLiteral("WHERE rowid IN (SELECT rowid FROM %1 AS %2 %3%4)").arg(src, alias, where, limit);
    // the keys of other tables that reference the rows act once they are gone (unless a trigger
    // runs in place of the delete)
    const std::unique_ptr<KeyWatch> watch =
        m_trig && m_trig->insteadOf ? nullptr : watchKeys(table, TriggerEvent::Delete, {});
    // The table's own name serves as the alias, so a WHERE written with that name resolves.
    Stmt st = preparedWithBinds(QStringLiteral("DELETE FROM %1 AS %2 %3").arg(src, alias, where), binds, i);
    st.step();
    if (st.rc() != SQLITE_DONE) {
        Error er = mapSqliteError(m_s.db(), st.rc(), dbName());
        fail(er.number, er.message, i);
    }
    // The count is read before applyReferentialActions, so it is this DELETE's own.
    qint64 n = sqlite3_changes(m_s.db());
    if (watch)
        applyReferentialActions(*watch, i);
    m_s.m_rowCount = n;
    m_out.recordsAffected = n;
    return end;
}

// Parses DBCC CHECKIDENT (table [, NORESEED | RESEED [, value]]) and notes NO_INFOMSGS anywhere
// after the parentheses; any other DBCC command is unsupported.
Executor::CheckIdent Executor::readCheckIdent(int i, int e) const {
    CheckIdent c;
    c.end = stmtEnd(i, e);
    int k = i + 1;
    if (!t(k).is("CHECKIDENT"))
        unsupported(QStringLiteral("DBCC ") + t(k).text.toUpper(), k);
    if (!t(++k).isOp("("))
        syntaxError(k);
    const int close = matchParen(k, c.end);
    c.args = splitTop(k + 1, close);
    // One to three arguments are allowed; a second must be NORESEED or RESEED, and NORESEED takes
    // no value.
    if (c.args.isEmpty() || c.args.size() > 3)
        syntaxError(close);
    c.noReseed = c.args.size() >= 2 && t(c.args[1].first).is("NORESEED");
    if (c.args.size() >= 2 && !c.noReseed && !t(c.args[1].first).is("RESEED"))
        syntaxError(c.args[1].first);
    if (c.noReseed && c.args.size() == 3)
        syntaxError(c.args[2].first);
    for (int x = close + 1; x < c.end; ++x)
        c.quiet = c.quiet || t(x).is("NO_INFOMSGS");
    return c;
}

// Reports and may reset the identity state that qbl_identity keeps for a base table.
int Executor::doDbcc(int i, int e) {
    const CheckIdent c = readCheckIdent(i, e);
    const QVector<QPair<int, int>> &args = c.args;
    // The table name is the first argument's first token, split on dots into parts.
    const QString name = t(args[0].first).text;
    QStringList parts = name.split(u'.');
    const std::optional<ObjInfo> table = m_s.resolveObject(parts);
    // Only a user table (xtype U) qualifies; the not-found text depends on the mode.
    if (!table || table->xtype != u"U")
        fail(2501,
             isV9(m_s.mode())
                 ? QStringLiteral("Cannot find a table or object with the name \"%1\". Check the system catalog.")
                       .arg(name)
                 : QStringLiteral("Could not find a table or object named '%1'. Check sysobjects.").arg(name),
             args[0].first);
    const bool noReseed = c.noReseed;
    Stmt st(m_s.db(), QStringLiteral("SELECT colid, current, used, incr FROM qbl_identity WHERE id = ?"));
    st.bind(1, table->id);
    // A table without a qbl_identity row has no identity column: error 7997.
    if (!st.step())
        fail(7997, QStringLiteral("'%1' does not contain an identity column.").arg(table->name), args[0].first);
    const bool used = st.i(2) != 0;
    const qint64 current = st.i64(1), incr = st.i64(3);
    QString column;
    for (const ColInfo &c : cat().columns(table->id))
        if (c.colid == st.i(0))
            column = c.name;
    // The first statement is finished before the next query runs.
    st.finalize();
    // The column's highest value for a positive incr, its lowest for a negative one; NULL for an
    // empty table.
    Stmt top(m_s.db(), QStringLiteral("SELECT %1(%2) FROM %3")
                           .arg(incr > 0 ? QStringLiteral("MAX") : QStringLiteral("MIN"), quoteId(column),
                                quoteId(sqliteObjectName(table->id))));
    top.step();
    const QVariant columnValue = top.isNull(0) ? QVariant() : QVariant(top.i64(0));
    const auto text = [](const QVariant &v) { return v.isNull() ? QStringLiteral("NULL") : v.toString(); };
    std::optional<qint64> reseed;
    // An explicit RESEED value always wins; otherwise, unless NORESEED, the identity moves to the
    // column's extreme when it was never used or lags behind it: incr 1, current 5 and MAX 8
    // reseed to 8.
    if (args.size() == 3)
        reseed = eval(args[2].first, args[2].second).toLongLong();
    else if (!noReseed && !columnValue.isNull() &&
             (!used || (incr > 0 ? current < columnValue.toLongLong() : current > columnValue.toLongLong())))
        reseed = columnValue.toLongLong(); // the identity catches up with the values the rows hold
    if (reseed) {
        // a table that never had a row gives the value itself to its first row, others the next one
        Stmt up(m_s.db(), QStringLiteral("UPDATE qbl_identity SET current = ?, used = 1 WHERE id = ?"));
        // With used set or rows present the value is stored so the next row gets value + incr; a
        // never-used empty table stores value - incr, and since used becomes 1 its first row gets
        // the value itself. RESEED 10 with incr 1 stores 9 there, 10 otherwise.
        up.bind(1, used || !columnValue.isNull() ? *reseed : *reseed - incr).bind(2, table->id);
        up.step();
    }
    // The message shows the identity before any change (NULL if never used) and the reseed value
    // when one was applied, else the column's value.
    if (!c.quiet) {
        m_out.addMessage(
            QStringLiteral("Checking identity information: current identity value '%1', current column "
                           "value '%2'.")
                .arg(text(used ? QVariant(current) : QVariant()), text(reseed ? QVariant(*reseed) : columnValue)));
        m_out.addMessage(QStringLiteral(
            "DBCC execution completed. If DBCC printed error messages, contact your system administrator."));
    }
    return c.end;
}

// Reads TRUNCATE TABLE followed by a name or a variable; end is the token after the name, and
// nothing beyond it is parsed here.
Executor::TruncateStatement Executor::readTruncate(int i, int e) const {
    TruncateStatement st;
    int k = i + 1;
    expect(k, "TABLE");
    st.nameTok = k;
    if (t(k).kind == Token::Variable)
        ++k;
    else
        readName(k, stmtEnd(i, e));
    st.end = k;
    return st;
}

// Empties a local or base table and restarts a base table's identity.
int Executor::doTruncate(int i, int e) {
    const TruncateStatement st = readTruncate(i, e);
    const int nameTok = st.nameTok;
    int k = nameTok;
    // A local table is emptied in the temp schema and marked unused.
    if (LocalTable *local = localTarget(k, st.end)) {
        execSql(m_s.db(), QStringLiteral("DELETE FROM temp.%1").arg(quoteId(local->sqliteName)));
        local->used = false;
        return st.end;
    }
    QStringList parts = readName(k, st.end);
    ObjInfo table = resolveTable(parts, nameTok);
    // Any sysreferences row pointing at the table blocks truncation, whatever the constraint's
    // status.
    Stmt refs(m_s.db(), QStringLiteral("SELECT 1 FROM sysreferences WHERE rkeyid = ?"));
    refs.bind(1, table.id);
    if (refs.step())
        fail(4712,
             QStringLiteral("Cannot truncate table '%1' because it is being referenced by a FOREIGN KEY constraint.")
                 .arg(parts.join(u'.')),
             nameTok);
    // Rows go by one plain DELETE; this path calls neither checkTriggers nor watchKeys.
    execSql(m_s.db(), QStringLiteral("DELETE FROM %1").arg(quoteId(sqliteObjectName(table.id))));
    // Taken identity values are forgotten and current set to NULL with used 0, so the next insert
    // starts again at seed.
    forgetIdentityTaken(m_s.handle()->file, table.id);
    Stmt up(m_s.db(), QStringLiteral("UPDATE qbl_identity SET current = NULL, used = 0 WHERE id = ?"));
    up.bind(1, table.id);
    up.step();
    return st.end;
}

} // namespace qbl::engine
