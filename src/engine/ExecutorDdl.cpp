// DDL statements: CREATE and its dispatch, tables, indexes, schemas, principals, types and
// synonyms; reading column and constraint definitions; the catalog upkeep the statements share
// (rebuilding a table's SQLite storage, columns, dependencies). DROP, ALTER, constraints and
// modules have files of their own (DdlDrop, DdlAlter, DdlConstraint, DdlModule).

#include <QSet>

#include "engine/internal/ConstraintText.h"
#include "engine/internal/DdlStatements.h"
#include "engine/internal/Executor.h"
#include "engine/internal/ExprType.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {

// Formats the low 32 bits of v as eight upper-case hex digits, zero-padded on the left. For
// example, 26 gives "0000001A". Bits above the 32nd are dropped by the quint32 cast.
QString hex8(qint64 v) { return QStringLiteral("%1").arg(quint32(v), 8, 16, QLatin1Char('0')).toUpper(); }

} // namespace

// Words that may open a constraint in a column or table definition. REFERENCES is left out, so
// callers that accept a bare column-level REFERENCES test for it themselves.
bool isConstraintStart(const Token &t) {
    return t.is("CONSTRAINT") || t.is("PRIMARY") || t.is("UNIQUE") || t.is("FOREIGN") || t.is("CHECK") ||
           t.is("DEFAULT");
}

// Keeps the executor, for type reading, schema resolution and running nested statements, and the
// executor's session, for the database and catalog.
DdlStatements::DdlStatements(Executor &x) : TokenReader(x), m_x(x), m_s(x.m_s) {}

// Source text from the start of token `from` to the end of token `to - 1`, with the spacing and
// comments between them kept as written. Returns an empty string when the range holds no token.
QString DdlStatements::rawText(int from, int to) const {
    if (from >= to)
        return QString();
    return m_b.src.mid(m_b.toks[from].pos, m_b.toks[to - 1].end - m_b.toks[from].pos);
}

// Each entry point builds a fresh DdlStatements over this executor for one statement. Each returns
// the token index where execution continues.
int Executor::doCreate(int i, int e) { return DdlStatements(*this).create(i, e); }
int Executor::doAlter(int i, int e) { return DdlStatements(*this).alter(i, e); }
int Executor::doDrop(int i, int e) { return DdlStatements(*this).drop(i, e); }
int Executor::doToggleTriggers(int i, int e) { return DdlStatements(*this).toggleTriggers(i, e); }

// DISABLE/ENABLE TRIGGER is recognised only when isV9 holds for the session's mode. Otherwise the
// words are left to other statement forms.
bool Executor::startsTriggerToggle(int i) const {
    return isV9(m_s.mode()) && (t(i).is("DISABLE") || t(i).is("ENABLE")) && t(i + 1).is("TRIGGER");
}

QString DdlStatements::defaultText(const QString &raw) const { return storedConstraintText(raw, m_s.mode()); }

// Builds prefix__<first 8 chars of table>__[<first 5 chars of column>__]<hex8 of id>. For example,
// prefix "DF", table "Customers", column "Region" and id 26 give "DF__Customer__Regio__0000001A".
QString DdlStatements::constraintName(const QString &prefix, const QString &table, const QString &column,
                                      qint64 id) const {
    QString n = prefix + QStringLiteral("__") + table.left(8) + QStringLiteral("__");
    if (!column.isEmpty())
        n += column.left(5) + QStringLiteral("__");
    return n + hex8(id);
}

// c.tok marks where the constraint starts so later errors can point there. The name, when given,
// comes only from CONSTRAINT name. The kinds set are "PK", "UQ", "F", "C" and "D"; any other start
// is a syntax error.
void DdlStatements::parseConstraint(int &i, int e, ConstraintDef &c) {
    c.tok = i;
    if (accept(i, "CONSTRAINT")) {
        if (!t(i).isIdent())
            syntaxError(i);
        c.name = t(i).text;
        ++i;
    }
    if (accept(i, "PRIMARY")) {
        expect(i, "KEY");
        c.kind = QStringLiteral("PK");
        // A PRIMARY KEY starts out clustered; parseKeyBody clears this only if NONCLUSTERED is
        // written.
        c.clustered = true;
        parseKeyBody(i, e, c);
    } else if (accept(i, "UNIQUE")) {
        c.kind = QStringLiteral("UQ");
        parseKeyBody(i, e, c);
    } else if (t(i).is("FOREIGN") || t(i).is("REFERENCES")) {
        parseForeignKey(i, e, c);
    } else if (accept(i, "CHECK")) {
        parseCheck(i, e, c);
    } else if (accept(i, "DEFAULT")) {
        parseDefault(i, e, c);
    } else {
        syntaxError(i);
    }
}

// Reads a parenthesised list of key columns, each an identifier optionally followed by ASC or
// DESC. The loop appends to `out`, and `descending` gets one flag per column in the same order.
// For example, "(a, b DESC)" gives out [a, b] and descending [false, true]. Leaves i just past the
// closing parenthesis.
void DdlStatements::readKeyColumns(int &i, int e, QStringList &out, QVector<bool> *descending) {
    if (!t(i).isOp("("))
        syntaxError(i);
    const int close = matchParen(i, e);
    for (auto [b, ee] : splitTop(i + 1, close)) {
        int k = b;
        if (!t(k).isIdent())
            syntaxError(k);
        out << t(k).text;
        ++k;
        if (descending)
            *descending << (k < ee && t(k).is("DESC"));
        if (k < ee && (t(k).is("ASC") || t(k).is("DESC")))
            ++k;
        // Anything left in a list item after the name and its sort word is a syntax error.
        if (k != ee)
            syntaxError(k);
    }
    i = close + 1;
}

// Consumes any sequence of WITH option clauses and ON placements that follow a key. It stops at
// the first token that is neither.
void DdlStatements::readKeyOptions(int &i, int e, IndexOptions &options) {
    for (;;) {
        if (t(i).is("WITH")) {
            ++i;
            if (!isV9(m_s.mode())) {
                // 2000's keys take WITH FILLFACTOR = n alone
                if (!(t(i).is("FILLFACTOR") && t(i + 1).isOp("=") && t(i + 2).kind == Token::Number))
                    syntaxError(i);
                // For example, "WITH FILLFACTOR = 80" sets fill to 80 and consumes the three
                // tokens after WITH.
                options.fill = t(i + 2).text.toInt();
                i += 3;
                continue;
            }
            if (t(i).isOp("(")) {
                const int close = matchParen(i, e);
                readWithOptions(i + 1, close, options);
                i = close + 1;
            } else {
                // An unparenthesised option list runs over identifiers, '=', numbers and commas.
                // It stops at ON or a constraint word so that the next constraint of the column is
                // not swallowed.
                const int b = i;
                while (i < e && (t(i).isIdent() || t(i).isOp("=") || t(i).kind == Token::Number || t(i).isOp(",")) &&
                       !t(i).is("ON") && !isConstraintStart(t(i)))
                    ++i;
                readWithOptions(b, i, options);
            }
            continue;
        }
        // ON followed by a name or string is a filegroup or partition scheme, optionally with a
        // parenthesised column. Both are skipped.
        if (t(i).is("ON") && (t(i + 1).isIdent() || t(i + 1).isString())) {
            // ON DELETE / ON UPDATE are left in place for the caller rather than read as a
            // placement.
            if (t(i + 1).is("DELETE") || t(i + 1).is("UPDATE"))
                break;
            i += 2;
            if (t(i).isOp("("))
                i = matchParen(i, e) + 1;
            continue;
        }
        break;
    }
}

// Looks at every token in [b, ee) for the options it keeps; others are ignored. FILLFACTOR = text
// that is not a number yields 0 through QString::toInt. A bare IGNORE_DUP_KEY, or IGNORE_DUP_KEY =
// ON, sets the flag, and "= OFF" clears it. When an option is repeated, the last one wins.
void DdlStatements::readWithOptions(int b, int ee, IndexOptions &options) const {
    for (int x = b; x < ee; ++x) {
        if (t(x).is("STATISTICS_ONLY"))
            options.hypothetical = true;
        if (t(x).is("FILLFACTOR") && t(x + 1).isOp("="))
            options.fill = t(x + 2).text.toInt();
        if (t(x).is("IGNORE_DUP_KEY"))
            options.ignoreDupKey = !(t(x + 1).isOp("=") && t(x + 2).is("OFF"));
    }
}

// PRIMARY KEY / UNIQUE [CLUSTERED | NONCLUSTERED] [(columns)] [index options]
void DdlStatements::parseKeyBody(int &i, int e, ConstraintDef &c) {
    if (t(i).is("CLUSTERED") || t(i).is("NONCLUSTERED")) {
        // clusteredGiven records that the word was written. rowidKeyOf relies on it to tell an
        // explicit NONCLUSTERED from the default.
        c.clustered = t(i).is("CLUSTERED");
        c.clusteredGiven = true;
        ++i;
    }
    // The column list is optional. A column-level key has none, and its caller fills in the
    // column's own name.
    if (t(i).isOp("("))
        readKeyColumns(i, e, c.cols, &c.descending);
    readKeyOptions(i, e, c.options);
}

// [FOREIGN KEY [(columns)]] REFERENCES table [(columns)] [ON DELETE | ON UPDATE action]...
void DdlStatements::parseForeignKey(int &i, int e, ConstraintDef &c) {
    c.kind = QStringLiteral("F");
    if (accept(i, "FOREIGN")) {
        expect(i, "KEY");
        if (t(i).isOp("(")) // a column's own constraint names no columns
            readKeyColumns(i, e, c.cols);
    }
    expect(i, "REFERENCES");
    // The referenced table may be a multi-part name, kept as its parts.
    c.refParts = readName(i, e);
    if (t(i).isOp("("))
        readKeyColumns(i, e, c.refCols);
    // ON DELETE, ON UPDATE and NOT FOR REPLICATION may come in any order. Repeating ON DELETE or
    // ON UPDATE overwrites the earlier action.
    while (t(i).is("ON") || t(i).is("NOT")) {
        if (accept(i, "NOT")) {
            expect(i, "FOR");
            expect(i, "REPLICATION");
            c.notForReplication = true;
            continue;
        }
        ++i;
        if (!(t(i).is("DELETE") || t(i).is("UPDATE")))
            syntaxError(i);
        // action refers to whichever of onDelete or onUpdate the word names, so a single parse
        // serves both.
        int &action = t(i).is("DELETE") ? c.onDelete : c.onUpdate;
        ++i;
        action = parseReferentialAction(i);
    }
}

// NO ACTION, CASCADE, SET NULL, SET DEFAULT (the last two came with 2005).
int DdlStatements::parseReferentialAction(int &i) {
    if (accept(i, "NO")) {
        expect(i, "ACTION");
        return kNoAction;
    }
    if (accept(i, "CASCADE"))
        return kCascade;
    // When isV9 does not hold, SET is not accepted and falls to the syntax error below. So does
    // SET followed by anything other than NULL or DEFAULT.
    if (isV9(m_s.mode()) && accept(i, "SET")) {
        if (accept(i, "NULL"))
            return kSetNull;
        if (accept(i, "DEFAULT"))
            return kSetDefault;
    }
    syntaxError(i);
}

// CHECK [NOT FOR REPLICATION] (condition): the condition is translated now to find its errors.
void DdlStatements::parseCheck(int &i, int e, ConstraintDef &c) {
    c.kind = QStringLiteral("C");
    if (accept(i, "NOT")) {
        expect(i, "FOR");
        expect(i, "REPLICATION");
        c.notForReplication = true;
    }
    if (!t(i).isOp("("))
        syntaxError(i);
    const int close = matchParen(i, e);
    // The stored expression keeps its enclosing parentheses, while exprB/exprE span only the
    // tokens inside them.
    c.expression = rawText(i, close + 1);
    c.exprB = i + 1;
    c.exprE = close;
    // The translated SQL is discarded. The translation only raises errors now, at CREATE time,
    // rather than when rows are first checked.
    Translator tr(m_s, m_b);
    tr.expr(i + 1, close);
    i = close + 1;
}

// DEFAULT expression [FOR column] [WITH VALUES]: a constant expression (128 names a column).
void DdlStatements::parseDefault(int &i, int e, ConstraintDef &c) {
    c.kind = QStringLiteral("D");
    const int b = i;
    // An empty expression, as in "DEFAULT," or "DEFAULT NOT NULL", leaves i at b and is a syntax
    // error.
    i = defaultExpressionEnd(b, e);
    if (i == b)
        syntaxError(i);
    c.expression = rawText(b, i);
    c.exprB = b;
    c.exprE = i;
    Translator tr(m_s, m_b);
    // With literals inlined, any bind the translator still produces is taken as a name the
    // expression reads. The 128 message then quotes the expression's first token, whichever token
    // made the bind.
    tr.inlineLiterals = true;
    tr.expr(b, i);
    if (!tr.binds.isEmpty())
        fail(128,
             QStringLiteral("The name \"%1\" is not permitted in this context. Valid expressions are constants, "
                            "constant expressions, "
                            "and (in some contexts) variables. Column names are not permitted.")
                 .arg(t(b).text),
             b);
    // FOR column names the target column of a default written apart from its column.
    if (accept(i, "FOR")) {
        if (!t(i).isIdent())
            syntaxError(i);
        c.forCol = t(i).text;
        ++i;
    }
    if (t(i).is("WITH") && t(i + 1).is("VALUES"))
        i += 2;
}

// Where a DEFAULT's expression starting at b ends: before what may follow it in a definition.
int DdlStatements::defaultExpressionEnd(int b, int e) const {
    // Scans forward while tracking parenthesis depth. A ')' that closes nothing opened here ends
    // the expression. At depth 0, so do a comma or a word that may follow a default in a column
    // definition.
    int i = b;
    int depth = 0;
    for (; i < e; ++i) {
        if (t(i).isOp("(")) {
            ++depth;
        } else if (t(i).isOp(")")) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && i > b &&
                   (t(i).isOp(",") || t(i).is("FOR") || t(i).is("WITH") || isConstraintStart(t(i)) || t(i).is("NOT") ||
                    t(i).is("NULL") || t(i).is("IDENTITY") || t(i).is("COLLATE") || t(i).is("ROWGUIDCOL") ||
                    t(i).is("REFERENCES"))) {
            break;
        }
    }
    return i;
}

// A column is either computed (name AS expression, with no type) or typed, followed by any number
// of attributes. Table-level constraints found inside the column, such as a column-level PRIMARY
// KEY, are appended to cons.
void DdlStatements::parseColumnDef(int &i, int e, ColumnDef &c, QVector<ConstraintDef> &cons) {
    c.tok = i;
    if (!t(i).isIdent())
        syntaxError(i);
    c.name = t(i).text;
    ++i;
    if (accept(i, "AS")) {
        parseComputedColumn(i, e, c, cons);
        return;
    }
    readColumnType(i, e, c);
    while (parseColumnAttribute(i, e, c, cons)) {
    }
    // Fails only when NULL was written and, after all attributes, the column with IDENTITY still
    // allows NULL. The error points at the column name.
    if (c.identity && c.nullGiven && c.nullable)
        fail(8147, QStringLiteral("Could not create IDENTITY attribute on nullable column '%1', table.").arg(c.name),
             c.tok);
}

// name AS expression [PERSISTED [NOT NULL]] [key constraints], i after AS.
void DdlStatements::parseComputedColumn(int &i, int e, ColumnDef &c, QVector<ConstraintDef> &cons) {
    // the expression runs up to PERSISTED (2005) or the column's constraints
    const int b = i;
    // Depth counting keeps commas and words inside nested parentheses, such as function arguments,
    // part of the expression.
    int depth = 0;
    while (i < e && !(depth == 0 && (t(i).isOp(",") || t(i).isOp(")") || t(i).is("PERSISTED") ||
                                     t(i).is("CONSTRAINT") || t(i).is("PRIMARY") || t(i).is("UNIQUE")))) {
        if (t(i).isOp("("))
            ++depth;
        else if (t(i).isOp(")"))
            --depth;
        ++i;
    }
    c.computed = rawText(b, i);
    c.computedB = b;
    c.computedE = i;
    // The column is provisionally sql_variant (xusertype 98). parseTableBody later calls
    // typeComputedColumn, which replaces this with the expression's type when it can be found.
    c.type = *builtinType(QStringLiteral("sql_variant"), 0, 0, 0, false, true, nullptr);
    c.xusertype = 98;
    // a persisted column is computed when read all the same: its values are the same
    if (t(i).is("PERSISTED")) {
        // PERSISTED is accepted only when isV9 holds for the mode.
        if (!isV9(m_s.mode()))
            syntaxError(i);
        c.persisted = true;
        ++i;
        // PERSISTED NOT NULL: the catalog records the column as allowing no NULL
        if (t(i).is("NOT") && t(i + 1).is("NULL")) {
            c.nullable = false;
            c.nullGiven = true;
            i += 2;
        }
    }
    // Only key constraints may follow a computed column. One that names no columns is given this
    // column.
    while (t(i).is("CONSTRAINT") || t(i).is("PRIMARY") || t(i).is("UNIQUE")) {
        ConstraintDef cd;
        parseConstraint(i, e, cd);
        if (cd.cols.isEmpty())
            cd.cols << c.name;
        cons << cd;
    }
}

// The column's type at i; a user-defined type brings its nullability.
void DdlStatements::readColumnType(int &i, int e, ColumnDef &c) {
    // The type is read from a copy of i by the executor's type reader, which stops where the type
    // ends. A second copy re-reads the same start as a plain name only to look up the user-defined
    // type's NOT NULL flag.
    int k = i;
    c.type = m_x.readType(k, e, &c.xusertype);
    int nameEnd = i;
    const QStringList parts = readName(nameEnd, e);
    bool udtNotNull = false;
    m_s.catalog().resolveType(parts.last(), 0, 0, 0, false, nullptr, &udtNotNull, nullptr);
    // addUserType numbers user types from 257, so xusertype above 256 marks a user-defined type.
    // nullGiven stays false, so an explicit NULL written later still overrides this.
    if (c.xusertype > 256 && udtNotNull)
        c.nullable = false;
    // i moves to where readType stopped, not to the end of the name read, so a length such as (20)
    // is consumed.
    i = k;
}

// One attribute of a column after its type (COLLATE, IDENTITY, NULL, NOT NULL, ROWGUIDCOL, NOT FOR
// REPLICATION, a constraint); false when none stands at i.
bool DdlStatements::parseColumnAttribute(int &i, int e, ColumnDef &c, QVector<ConstraintDef> &cons) {
    // Each branch consumes its own tokens. Returning true makes parseColumnDef try the next
    // attribute.
    if (t(i).is("COLLATE")) {
        c.collation = readCollation(i);
    } else if (t(i).is("IDENTITY")) {
        parseIdentity(i, e, c);
    } else if (t(i).is("NOT") && t(i + 1).is("FOR")) {
        i += 2;
        expect(i, "REPLICATION");
        // The flag is recorded even without IDENTITY; writeColumnRow stores it only for an
        // identity column.
        c.identityNotForRepl = true;
    } else if (t(i).is("ROWGUIDCOL")) {
        c.rowguidCol = true;
        ++i;
    } else if (accept(i, "NULL")) {
        c.nullable = true;
        c.nullGiven = true;
    } else if (t(i).is("NOT") && t(i + 1).is("NULL")) {
        c.nullable = false;
        c.nullGiven = true;
        i += 2;
    } else if (isConstraintStart(t(i)) || t(i).is("REFERENCES")) { // a column may name its key's table alone
        ConstraintDef cd;
        parseConstraint(i, e, cd);
        // A column default does not go into cons. It stays on the column because addTable adds
        // defaults only after the SQLite table exists.
        if (cd.kind == u"D") {
            c.defaultRaw = cd.expression;
            c.defaultB = cd.exprB;
            c.defaultE = cd.exprE;
            c.defaultName = cd.name;
            return true;
        }
        if (cd.cols.isEmpty())
            cd.cols << c.name;
        // A column-level PRIMARY KEY makes the column NOT NULL without setting nullGiven.
        if (cd.kind == u"PK")
            c.nullable = false;
        // A column-level CHECK is tied to its column through forCol.
        if (cd.kind == u"C")
            cd.forCol = c.name;
        cons << cd;
    } else {
        return false;
    }
    return true;
}

// Called with i at COLLATE. Returns the collation's name and leaves i after it.
QString DdlStatements::readCollation(int &i) const {
    ++i;
    if (!t(i).isIdent())
        syntaxError(i);
    return t(i++).text;
}

// IDENTITY [(seed, increment)], i at IDENTITY: only on an integer or a decimal of scale 0 (2749).
void DdlStatements::parseIdentity(int &i, int e, ColumnDef &c) {
    // IDENTITY makes the column NOT NULL by itself. Without (seed, increment), seed and incr keep
    // the values ColumnDef gives them.
    ++i;
    c.identity = true;
    c.nullable = false;
    if (t(i).isOp("(")) {
        const int close = matchParen(i, e);
        const auto args = splitTop(i + 1, close);
        // Exactly two arguments are required; "IDENTITY(1)" is a syntax error at the closing
        // parenthesis.
        if (args.size() != 2)
            syntaxError(close);
        c.seed = identityNumber(args[0]);
        c.incr = identityNumber(args[1]);
        // An increment of 0 fails with the same message as a wrong type.
        if (c.incr == 0)
            fail(Msg::IdentityTypeInvalid, {c.name}, i);
        i = close + 1;
    }
    // The type was read before IDENTITY, so it is known here. int and decimal(10,0) pass. bit,
    // money and decimal(10,2) fail.
    if (!(c.type.isInteger() && c.type.name != u"bit") &&
        !(c.type.isExactNumeric() && c.type.scale == 0 && c.type.name != u"money" && c.type.name != u"smallmoney"))
        fail(Msg::IdentityTypeInvalid, {c.name}, c.tok);
}

// The whole number IDENTITY's seed or increment states in tokens r.
qint64 DdlStatements::identityNumber(QPair<int, int> r) const {
    // Token texts are joined without spaces, so a sign tokenised apart, as in "-" "5", becomes
    // "-5". Anything toLongLong rejects, such as "1.5", is a syntax error at the argument.
    QString s;
    for (int k = r.first; k < r.second; ++k)
        s += t(k).text;
    bool ok;
    const qint64 v = s.toLongLong(&ok);
    if (!ok)
        syntaxError(r.first);
    return v;
}

// SQLite definition of a table from its catalog rows; rowidKey (when not empty) names the column
// kept as the rowid (see TableStorage.h).
static QString tableDdl(SessionImpl &s, qint64 id, const QString &sqliteName, const QString &rowidKey) {
    // Builds one definition per catalog column, in catalog order, with each column's SQLite type
    // declaration.
    QStringList defs;
    Catalog cat = s.catalog();
    for (const ColInfo &c : cat.columns(id)) {
        QString d = quoteId(c.name) + u' ' + c.type.sqliteDecl();
        if (!rowidKey.isEmpty() && c.name.compare(rowidKey, Qt::CaseInsensitive) == 0) {
            // Declaring the column INTEGER PRIMARY KEY makes it SQLite's alias for the rowid. Its
            // declared type, collation and NULL setting are replaced by this form.
            d = quoteId(c.name) + QStringLiteral(" INTEGER PRIMARY KEY NOT NULL");
        } else if (c.computed) {
            // A computed column's text is the one addColumn stored in syscomments under number =
            // colid. So that row must be written before this runs. Without it the column is
            // generated as NULL.
            Stmt st(s.db(), QStringLiteral("SELECT text FROM syscomments WHERE id = ? AND number = ?"));
            st.bind(1, id).bind(2, c.colid);
            QString text = st.step() ? st.text(0) : QStringLiteral("NULL");
            Batch b;
            b.src = text;
            TokenizeError te;
            b.toks = tokenize(text, te);
            Translator tr(s, b);
            tr.inlineLiterals = true;
            // The last token of the freshly tokenised text is left out of the expression.
            tr.expr(0, b.toks.size() - 1);
            // Every computed column, PERSISTED or not, becomes a VIRTUAL generated column and gets
            // no NOT NULL.
            d = quoteId(c.name) + QStringLiteral(" GENERATED ALWAYS AS (") + generatedColumnSql(tr.sql) +
                QStringLiteral(") VIRTUAL");
        } else {
            d += columnCollation(c.type);
            if (!c.nullable)
                d += QStringLiteral(" NOT NULL");
        }
        defs << d;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteId(sqliteName), defs.join(QStringLiteral(", ")));
}

// The SQLite index that keeps the NULLs of a unique index of the table as the server does, one
// row with NULL keys at most (SQLite's own UNIQUE lets any number in): a unique index over the
// keys with NULL read as a value no column holds, of only the rows with a NULL key. Empty when
// no key column allows NULL. cols: the key columns' names.
QString nullKeyIndexSql(sqlite3 *db, qint64 id, int indid, const QStringList &cols, bool ifNotExists) {
    // Each column's declared collation and NOT NULL come from SQLite's own schema for the table,
    // so the SQLite table must already exist with these columns.
    const QByteArray table = sqliteObjectName(id).toUtf8();
    QStringList keys, nullable;
    for (const QString &c : cols) {
        const char *collation = nullptr;
        int notNull = 0;
        sqlite3_table_column_metadata(db, nullptr, table.constData(), c.toUtf8().constData(), nullptr, &collation,
                                      &notNull, nullptr, nullptr);
        // ifnull maps a NULL key to an empty blob, so two rows with NULL in the same key collide
        // in the unique index. Each key keeps its column's collation, or BINARY when none is
        // reported.
        keys << QStringLiteral("ifnull(%1, X'') COLLATE %2")
                    .arg(quoteId(c), collation ? QString::fromUtf8(collation) : QStringLiteral("BINARY"));
        if (!notNull)
            nullable << quoteId(c) + QStringLiteral(" IS NULL");
    }
    if (nullable.isEmpty())
        return QString();
    // The index is named n<id>_<indid>, beside the main index i<id>_<indid>. The WHERE clause
    // holds one "IS NULL" test per nullable key, joined by OR. For example, keys a and b that are
    // both nullable give "WHERE a IS NULL OR b IS NULL".
    return QStringLiteral("CREATE UNIQUE INDEX %1%2 ON %3 (%4) WHERE %5")
        .arg(ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(),
             quoteId(QStringLiteral("n%1_%2").arg(id).arg(indid)), quoteId(QString::fromUtf8(table)), keys.join(u','),
             nullable.join(QStringLiteral(" OR ")));
}

// Drops the SQLite indexes of index indid of the table.
static void dropSqliteIndex(sqlite3 *db, qint64 id, int indid) {
    // IF EXISTS is used because an index has no SQLite index when it is a statistics, hypothetical
    // or non-table one, and no n index unless it is unique over a nullable key.
    execSql(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteId(QStringLiteral("i%1_%2").arg(id).arg(indid))));
    execSql(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteId(QStringLiteral("n%1_%2").arg(id).arg(indid))));
}

// Removes both the SQLite indexes and the index's catalog rows in sysindexes, sysindexkeys and
// qbl_index_columns.
void DdlStatements::dropIndexRows(qint64 tableId, int indid) {
    dropSqliteIndex(m_s.db(), tableId, indid);
    for (const char *table : {"sysindexes", "sysindexkeys", "qbl_index_columns"})
        execSql(m_s.db(), QStringLiteral("DELETE FROM %1 WHERE id = %2 AND indid = %3")
                              .arg(QLatin1String(table))
                              .arg(tableId)
                              .arg(indid));
}

// One row per DESC key column (ordinal: its key number) and per included column (ordinal: after
// the keys, in INCLUDE order).
void DdlStatements::writeIndexColumns(qint64 tableId, int indid, const QVector<int> &colids,
                                      const QVector<bool> &descending, const QVector<int> &included) {
    // INSERT OR REPLACE makes writing the same (id, indid, colid) again overwrite the row rather
    // than fail.
    Stmt row(m_s.db(), QStringLiteral("INSERT OR REPLACE INTO qbl_index_columns(id, indid, colid, ordinal, "
                                      "is_descending, is_included) VALUES(?, ?, ?, ?, ?, ?)"));
    const auto write = [&](int colid, int ordinal, bool desc, bool incl) {
        row.reset();
        row.bind(1, tableId).bind(2, indid).bind(3, colid).bind(4, ordinal).bind(5, desc ? 1 : 0).bind(6, incl ? 1 : 0);
        row.step();
    };
    // Ascending keys get no row. For example, colids [3, 5], descending [false, true] and included
    // [7] give a row for 5 (ordinal 2, descending) and a row for 7 (ordinal 3, included).
    for (int x = 0; x < colids.size() && x < descending.size(); ++x)
        if (descending[x])
            write(colids[x], x + 1, true, false);
    for (int x = 0; x < included.size(); ++x)
        write(included[x], int(colids.size()) + x + 1, false, true);
}

// Recreates the SQLite indexes of a table's catalog indexes, as after rebuildTable has dropped the
// old SQLite table with its indexes.
static void createSqliteIndexes(SessionImpl &s, qint64 id) {
    const QString rowidKey = rowidKeyColumn(s.db(), sqliteObjectName(id));
    // indid 1 to 250 covers clustered and nonclustered indexes. (status & 96) = 0 leaves out the
    // hypothetical (32) and statistics (64) indexes, matching the bits addIndex writes.
    Stmt st(s.db(),
            QStringLiteral(
                "SELECT indid, status FROM sysindexes WHERE id = ? AND indid BETWEEN 1 AND 250 AND (status & 96) = 0"));
    st.bind(1, id);
    while (st.step()) {
        int indid = st.i(0);
        // Key column names come from syscolumns joined on colid, in keyno order. number = 0
        // selects the rows writeColumnRow writes.
        Stmt keys(s.db(), QStringLiteral("SELECT c.name FROM sysindexkeys k INNER JOIN syscolumns c ON c.id = k.id AND "
                                         "c.colid = k.colid AND c.number = 0 "
                                         "WHERE k.id = ? AND k.indid = ? ORDER BY k.keyno"));
        keys.bind(1, id).bind(2, indid);
        QStringList cols, names;
        while (keys.step()) {
            cols << quoteId(keys.text(0));
            names << keys.text(0);
        }
        // An index whose key rows list no column gets no SQLite index.
        if (cols.isEmpty())
            continue;
        if ((st.i(1) & 2) && cols.size() == 1 && !rowidKey.isEmpty() && cols.first() == quoteId(rowidKey))
            continue; // the rowid is unique already
        // Status bit 2 marks a unique index. IF NOT EXISTS lets this run over indexes that are
        // already present.
        execSql(s.db(), QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                            .arg((st.i(1) & 2) ? QStringLiteral("UNIQUE ") : QString(),
                                 quoteId(QStringLiteral("i%1_%2").arg(id).arg(indid)), quoteId(sqliteObjectName(id)),
                                 cols.join(u',')));
        if (const QString nulls = (st.i(1) & 2) ? nullKeyIndexSql(s.db(), id, indid, names, true) : QString();
            !nulls.isEmpty())
            execSql(s.db(), nulls);
    }
}

// Builds the table again under the temporary name qbl_rebuild_<name> from the current catalog
// columns. It copies the data across, drops the old SQLite table and renames the new one into its
// place. The SQLite indexes are then recreated from the catalog.
void DdlStatements::rebuildTable(qint64 tableId) {
    QString name = sqliteObjectName(tableId);
    QString tmp = QStringLiteral("qbl_rebuild_") + name;
    Catalog catalog = cat();
    // The catalog's clustered integer key, if any, becomes the rowid column of the new table.
    QString ddl = tableDdl(m_s, tableId, tmp, clusteredIntegerKey(catalog, tableId));
    QString msg;
    if (execSql(m_s.db(), ddl, &msg) != SQLITE_OK)
        failInternal(0);
    // copy the columns both versions have
    QStringList oldCols;
    {
        Stmt st(m_s.db(), QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        st.bind(1, name);
        while (st.step())
            oldCols << st.text(0);
    }
    QStringList common, source;
    QVector<QVariant> fill;
    // Columns are matched by name, case-insensitively. Computed columns are skipped because SQLite
    // generates them. A new column with no default is not copied and so starts as NULL in every
    // old row.
    for (const ColInfo &c : cat().columns(tableId)) {
        if (c.computed)
            continue;
        if (oldCols.contains(c.name, Qt::CaseInsensitive)) {
            common << quoteId(c.name);
            source << quoteId(c.name);
        } else if (c.cdefault) {
            // a new column takes its default in the rows already there
            fill << m_x.evalDefault(c.cdefault, 0);
            common << quoteId(c.name);
            source << QStringLiteral("?%1").arg(fill.size());
        }
    }
    // The rename below runs with SQLite's legacy_alter_table on, which does not parse and rewrite
    // the other views and triggers of the schema. It is switched back off after the rename
    // whatever the outcome.
    execSql(m_s.db(), QStringLiteral("PRAGMA legacy_alter_table=ON"));
    bool ok = true;
    if (!common.isEmpty()) {
        Stmt copy;
        ok = copy.prepare(m_s.db(), QStringLiteral("INSERT INTO %1(%2) SELECT %3 FROM %4")
                                        .arg(quoteId(tmp), common.join(u','), source.join(u','), quoteId(name)));
        if (ok) {
            for (int k = 0; k < fill.size(); ++k)
                bindVariant(copy.get(), k + 1, fill[k]);
            copy.step();
            ok = copy.rc() == SQLITE_DONE;
        }
        if (!ok)
            msg = QString::fromUtf8(sqlite3_errmsg(m_s.db()));
        copy.finalize();
    }
    // Each step runs only if all earlier ones succeeded, and msg keeps the SQLite message of the
    // first failure.
    ok = ok && execSql(m_s.db(), QStringLiteral("DROP TABLE %1").arg(quoteId(name)), &msg) == SQLITE_OK;
    ok = ok && execSql(m_s.db(), QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteId(tmp), quoteId(name)),
                       &msg) == SQLITE_OK;
    execSql(m_s.db(), QStringLiteral("PRAGMA legacy_alter_table=OFF"));
    if (!ok) {
        // A NOT NULL failure here comes from the copy, when a new NOT NULL column has no value for
        // the old rows.
        if (msg.contains(QStringLiteral("NOT NULL")))
            fail(Msg::AddedColumnNeedsDefaultUnnamed, {}, 0);
        failInternal(0);
    }
    createSqliteIndexes(m_s, tableId);
}

// A rebuild happens only when the catalog's clustered integer key and the column SQLite keeps as
// the rowid differ, compared case-insensitively. When both are empty, nothing is done.
void DdlStatements::settleStorage(qint64 tableId) {
    Catalog catalog = cat();
    if (clusteredIntegerKey(catalog, tableId)
            .compare(rowidKeyColumn(m_s.db(), sqliteObjectName(tableId)), Qt::CaseInsensitive) != 0)
        rebuildTable(tableId);
}

void DdlStatements::writeColumnRow(const ObjInfo &table, const ColumnDef &c, int colid) {
    // xprec is kept only for numeric and date/time types. xscale and scale are kept only for exact
    // numerics and date/time types. For example, decimal(10,2) stores 10 and 2, and int stores its
    // precision with scale 0.
    int xprec =
        c.type.isExactNumeric() || c.type.isInteger() || c.type.isFloat() || c.type.isDateTime() ? c.type.prec : 0;
    int xscale = c.type.isExactNumeric() || c.type.isDateTime() ? c.type.scale : 0;
    int prec = c.type.prec;
    int scale = c.type.isExactNumeric() || c.type.isDateTime() ? c.type.scale : 0;
    // A (max) type stores prec -1.
    if (c.type.isMax)
        prec = -1;
    if (c.type.isBinary() || c.type.isChar() || c.type.name == u"uniqueidentifier" || c.type.name == u"sql_variant")
        scale = 0;
    Stmt st(m_s.db(), QStringLiteral("INSERT INTO syscolumns(name, id, xtype, xusertype, length, xprec, xscale, colid, "
                                     "colorder, status, type, usertype, "
                                     "prec, scale, iscomputed, isnullable, collation, colstat, number) VALUES(?, ?, ?, "
                                     "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
    // Status bit 128 marks identity and bit 8 marks a nullable column.
    int status = (c.identity ? 128 : 0) | (c.nullable ? 8 : 0);
    // Without a user type, xusertype and usertype repeat the built-in xtype.
    st.bind(1, c.name)
        .bind(2, table.id)
        .bind(3, c.type.xtype)
        .bind(4, c.xusertype ? c.xusertype : c.type.xtype)
        .bind(5, c.type.length)
        .bind(6, xprec)
        .bind(7, xscale)
        .bind(8, colid)
        .bind(9, colid)
        .bind(10, status)
        .bind(11, c.type.xtype)
        .bind(12, c.xusertype ? c.xusertype : c.type.xtype)
        .bind(13, prec)
        .bind(14, scale)
        .bind(15, c.computed.isEmpty() ? 0 : 1)
        .bind(16, c.nullable ? 1 : 0);
    // Only character types store a collation, which is kDefaultCollation when none was written.
    if (c.type.isChar())
        st.bind(17, c.collation.isEmpty() ? QString::fromLatin1(kDefaultCollation) : c.collation);
    else
        st.bindNull(17);
    st.bind(18, (c.rowguidCol ? kColstatRowGuidCol : 0) | (c.persisted ? kColstatPersisted : 0) |
                    (c.identity && c.identityNotForRepl ? kColstatIdNotForRepl : 0));
    st.step();
    // Any failed insert is reported as a duplicate column name of the table.
    if (st.rc() != SQLITE_DONE)
        fail(Msg::DuplicateColumnName, {c.name, table.name}, c.tok);
}

// Writes the column's catalog rows: its syscolumns row, the stored text of a computed column, the
// identity row, and the default constraint if one is still set on c.
void DdlStatements::addColumn(const ObjInfo &table, ColumnDef &c, int colid, const QStringList &tableColumns) {
    const qint64 tableId = table.id;
    writeColumnRow(table, c, colid);
    if (!c.computed.isEmpty()) {
        // The computed expression is translated only to raise its errors here.
        Translator tr(m_s, m_b);
        tr.expr(c.computedB, c.computedE);
        QStringList names = tableColumns;
        // With no column list given, the names come from the catalog, which then already includes
        // this column.
        if (names.isEmpty())
            for (const ColInfo &col : cat().columns(tableId))
                names << col.name;
        // the expression as the server writes it out again, like a CHECK constraint's
        Stmt txt(m_s.db(), QStringLiteral("INSERT INTO syscomments(id, number, colid, text) VALUES(?, ?, 1, ?)"));
        // The text is stored under number = colid. tableDdl reads it back from there to generate
        // the column.
        txt.bind(1, tableId).bind(2, colid).bind(3, storedConstraintText(c.computed, m_s.mode(), names));
        txt.step();
    }
    if (c.identity) {
        Stmt has(m_s.db(), QStringLiteral("SELECT 1 FROM qbl_identity WHERE id = ?"));
        has.bind(1, tableId);
        // An existing qbl_identity row for the table means it already has an identity column
        // (2744).
        if (has.step())
            fail(2744,
                 QStringLiteral("Multiple identity columns specified for table '%1'. Only one identity column per "
                                "table is allowed.")
                     .arg(table.name),
                 c.tok);
        Stmt id(m_s.db(),
                QStringLiteral(
                    "INSERT INTO qbl_identity(id, colid, seed, incr, current, used) VALUES(?, ?, ?, ?, NULL, 0)"));
        // current is NULL and used is 0, so the first value handed out comes from the seed.
        id.bind(1, tableId).bind(2, colid).bind(3, c.seed).bind(4, c.incr);
        id.step();
        forgetIdentityTaken(m_s.handle()->file, tableId);
    }
    // addTable clears defaultRaw before calling this, so this branch only adds defaults for
    // columns added in other ways.
    if (!c.defaultRaw.isEmpty()) {
        ConstraintDef d = columnDefault(c);
        addConstraint(table, d, c.tok);
    }
}

// Builds the "D" constraint of a column's default, tied to the column and pointing its errors at
// the column.
ConstraintDef DdlStatements::columnDefault(const ColumnDef &c) {
    ConstraintDef d;
    d.kind = QStringLiteral("D");
    d.name = c.defaultName;
    d.expression = c.defaultRaw;
    d.forCol = c.name;
    d.tok = c.tok;
    return d;
}

void DdlStatements::parseTableBody(int open, int close, QVector<ColumnDef> &cols, QVector<ConstraintDef> &cons) {
    // Each top-level comma part of the body is either a table constraint or a column definition,
    // and must be consumed to its last token.
    for (auto [b, ee] : splitTop(open + 1, close)) {
        int x = b;
        if (x == ee)
            syntaxError(x);
        // DEFAULT at the start of a part is not read as a constraint. "CONSTRAINT name DEFAULT
        // ..." at table level parses to a "D" constraint and is rejected below.
        if (isConstraintStart(t(x)) && !(t(x).is("DEFAULT"))) {
            ConstraintDef cd;
            parseConstraint(x, ee, cd);
            if (cd.kind == u"D")
                syntaxError(b);
            cons << cd;
        } else {
            ColumnDef cd;
            parseColumnDef(x, ee, cd, cons);
            cols << cd;
        }
        if (x != ee)
            syntaxError(x);
    }
    // A body of constraints alone, with no column, is a syntax error at the closing parenthesis.
    if (cols.isEmpty())
        syntaxError(close);
    // the columns of a table-level primary key that state no nullability become NOT NULL
    for (const ConstraintDef &k : cons)
        if (k.kind == u"PK")
            for (ColumnDef &c : cols)
                if (!c.nullGiven && k.cols.contains(c.name, Qt::CaseInsensitive))
                    c.nullable = false;
    // Computed columns are typed against the stored columns only, so one computed column cannot
    // read another's type.
    QVector<ColInfo> stored;
    for (const ColumnDef &c : cols) {
        if (!c.computed.isEmpty())
            continue;
        ColInfo info;
        info.name = c.name;
        info.type = c.type;
        stored << info;
    }
    for (ColumnDef &c : cols)
        if (!c.computed.isEmpty())
            typeComputedColumn(c, stored);
}

// Runs the expression typer over the computed expression with the table's stored columns in scope.
void DdlStatements::typeComputedColumn(ColumnDef &c, const QVector<ColInfo> &columns) {
    ExprTyper typer(m_s, m_b, c.computedB, c.computedE);
    typer.addColumns(columns);
    const TypeDesc td = typer.typeOf(c.computedB, c.computedE);
    if (td.name.isEmpty())
        return; // the values decide: sql_variant
    c.type = td;
    // xusertype takes the built-in type row of the same name, and otherwise stays the type's
    // xtype.
    c.xusertype = td.xtype;
    for (const BuiltinTypeRow &row : builtinTypeRows())
        if (td.name == QLatin1String(row.name))
            c.xusertype = row.xusertype;
}

// Finds where an UPDATE's SET list ends: the first FROM, WHERE or OPTION outside parentheses, or
// end. For example, in "a = (SELECT x FROM t) WHERE ...", the inner FROM is at depth 1 and
// skipped.
int Executor::setListEnd(int k, int end) const {
    int depth = 0;
    for (int x = k; x < end; ++x) {
        if (t(x).isOp("("))
            ++depth;
        else if (t(x).isOp(")"))
            --depth;
        else if (depth == 0 && (t(x).is("FROM") || t(x).is("WHERE") || t(x).is("OPTION")))
            return x;
    }
    return end;
}

// The column of a new table that is kept as its rowid: the one column of a clustered primary key
// (PRIMARY KEY is clustered unless it says otherwise) when it is of an integer type.
QString DdlStatements::rowidKeyOf(const QVector<ColumnDef> &cols, const QVector<ConstraintDef> &cons) {
    for (const ConstraintDef &k : cons) {
        // Only a single-column primary key qualifies, and not one written NONCLUSTERED. A
        // column-level key counts too, since its column list was filled with the column's name.
        if (k.kind != u"PK" || k.cols.size() != 1 || (k.clusteredGiven && !k.clustered))
            continue;
        for (const ColumnDef &c : cols)
            if (c.name.compare(k.cols.first(), Qt::CaseInsensitive) == 0 && c.computed.isEmpty() &&
                storableAsRowid(c.type))
                return c.name;
    }
    return QString();
}

TableDef DdlStatements::parseCreateTable(int i, int end) {
    // Reads the table name and its parenthesised body. def.open and def.close keep the parentheses
    // for createLocalTable.
    int k = i;
    TableDef def;
    def.nameTok = k;
    def.parts = readName(k, end);
    // At most database.schema.table is allowed.
    if (def.parts.size() > 3)
        syntaxError(def.nameTok);
    def.name = def.parts.last();
    if (!t(k).isOp("("))
        syntaxError(k);
    def.open = k;
    def.close = matchParen(k, end);
    parseTableBody(def.open, def.close, def.cols, def.cons);
    // A #temporary table returns before the trailing clauses are checked.
    if (def.name.startsWith(u'#'))
        return def;
    // ON filegroup and TEXTIMAGE_ON filegroup are accepted and change nothing
    for (k = def.close + 1; k < end; k += 2)
        if (!t(k).is("ON") && !t(k).is("TEXTIMAGE_ON"))
            syntaxError(k);
    return def;
}

// Returns the end of the statement.
int DdlStatements::createTable(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    TableDef def = parseCreateTable(i, end);
    const QStringList &parts = def.parts;
    // A three-part name is supported only when its database part is empty or names the current
    // database.
    if (parts.size() == 3 && !parts[0].isEmpty() && parts[0].compare(dbName(), Qt::CaseInsensitive) != 0)
        unsupported(parts.join(u'.'), def.nameTok);
    if (def.name.startsWith(u'#')) {
        // A #temporary table goes to the executor's local tables and writes nothing to the
        // catalog.
        m_x.createLocalTable(def.name, def.open, def.close);
        return end;
    }
    // Error 103 quotes the first 128 characters of the name.
    if (def.name.size() > 128)
        fail(103,
             QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.")
                 .arg(def.name.left(128)),
             def.nameTok);
    // The schema comes from the part before the table name, or from the executor's default when
    // there is none.
    def.schema = m_x.resolveSchema(parts.size() >= 2 ? parts[parts.size() - 2] : QString(), def.nameTok);
    if (cat().objectByName(def.schema, def.name))
        fail(Msg::ObjectExists, {def.name}, def.nameTok);
    addTable(def);
    return end;
}

// Order matters here. The catalog object and column rows come first, then the SQLite table built
// from them, then defaults, primary keys, unique keys and the remaining constraints, and finally
// the index rows are refreshed.
void DdlStatements::addTable(TableDef &def) {
    ObjInfo tab;
    tab.id = cat().newObjectId();
    tab.name = def.name;
    tab.xtype = QStringLiteral("U");
    tab.uid = def.schema;
    Error err;
    if (!cat().addObject(tab, err))
        fail(err.number, err.message, def.nameTok);
    // columns (defaults come after the table exists in SQLite)
    const QVector<ColumnDef> withDefaults = def.cols;
    QVector<ColumnDef> &cols = def.cols;
    for (ColumnDef &c : cols)
        c.defaultRaw.clear();
    QStringList names;
    for (const ColumnDef &c : cols)
        names << c.name;
    for (int c = 0; c < cols.size(); ++c) {
        // Each column is compared with every earlier one, case-insensitively, so "Id" and "ID"
        // clash.
        for (int d = 0; d < c; ++d)
            if (cols[d].name.compare(cols[c].name, Qt::CaseInsensitive) == 0)
                fail(Msg::DuplicateColumnName, {cols[c].name, def.name}, cols[c].tok);
        // colid is the column's 1-based position in the definition.
        addColumn(tab, cols[c], c + 1, names);
    }
    QString msg;
    // tableDdl reads the column rows just written, including computed columns' syscomments text.
    if (execSql(m_s.db(), tableDdl(m_s, tab.id, sqliteObjectName(tab.id), rowidKeyOf(cols, def.cons)), &msg) !=
        SQLITE_OK)
        failInternal(def.nameTok);
    for (const ColumnDef &c : withDefaults)
        if (!c.defaultRaw.isEmpty()) {
            ConstraintDef d = columnDefault(c);
            addConstraint(tab, d, d.tok);
        }
    // primary keys first, so that a column-level foreign key to the table itself finds them
    for (ConstraintDef &c : def.cons)
        if (c.kind == u"PK")
            addConstraint(tab, c, c.tok);
    for (ConstraintDef &c : def.cons)
        if (c.kind == u"UQ")
            addConstraint(tab, c, c.tok);
    for (ConstraintDef &c : def.cons)
        if (c.kind != u"PK" && c.kind != u"UQ")
            addConstraint(tab, c, c.tok);
    // Brings the catalog's index rows up to date after the key constraints have added theirs.
    cat().refreshIndexRows(tab.id);
}

IndexDef DdlStatements::parseIndex(int i, int end, bool statistics) {
    IndexDef def = parseIndexHead(i, end, statistics);
    // readIndexKeys returns the token after the key list, where readIndexOptions begins.
    readIndexOptions(def, readIndexKeys(def, end), end);
    return def;
}

int DdlStatements::createIndex(int i, int e, bool statistics) {
    const int end = m_x.stmtEnd(i, e);
    IndexDef def = parseIndex(i, end, statistics);
    // An index on a #temporary table goes to the executor's local table. STATISTICS on one still
    // takes the catalog path below.
    if (def.parts.last().startsWith(u'#') && !statistics) {
        int x = def.tableTok;
        m_x.createLocalIndex(*m_x.localTarget(x, end), def);
        return end;
    }
    // Columns are resolved and the index checked before any row is written.
    const ObjInfo table = m_x.resolveTable(def.parts, def.tableTok, true);
    resolveIndexColumns(def, table);
    checkNewIndex(def, table, i);
    addIndex(def, table, i);
    return end;
}

// [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX name ON table, or STATISTICS name ON table; i after
// CREATE.
IndexDef DdlStatements::parseIndexHead(int i, int end, bool statistics) {
    IndexDef def;
    def.statistics = statistics;
    int k = i;
    if (!statistics) {
        // UNIQUE, CLUSTERED and NONCLUSTERED may come in any order and may repeat. Of CLUSTERED
        // and NONCLUSTERED, the last one written wins.
        for (;;) {
            if (accept(k, "UNIQUE"))
                def.unique = true;
            else if (accept(k, "CLUSTERED"))
                def.clustered = true;
            else if (accept(k, "NONCLUSTERED"))
                def.clustered = false;
            else
                break;
        }
        expect(k, "INDEX");
    } else {
        expect(k, "STATISTICS");
    }
    if (!t(k).isIdent())
        syntaxError(k);
    def.name = t(k).text;
    ++k;
    expect(k, "ON");
    def.tableTok = k;
    def.parts = readName(k, end);
    // keysTok is the token after the table name, where the parenthesised key list must start.
    def.keysTok = k;
    return def;
}

int DdlStatements::readIndexKeys(IndexDef &def, int end) {
    int k = def.keysTok;
    readKeyColumns(k, end, def.keyNames, &def.descending);
    // keyToks holds the first token of each key item, in the same order as keyNames, so a missing
    // column is reported at its own token.
    for (auto [b, ee] : splitTop(def.keysTok + 1, k - 1))
        def.keyToks << b;
    return k;
}

void DdlStatements::resolveIndexColumns(IndexDef &def, const ObjInfo &table) {
    const QVector<ColInfo> cols = cat().columns(table.id);
    // Looks a column up case-insensitively and fails with TargetColumnMissing at tok.
    const auto column = [&](const QString &name, int tok) {
        for (const ColInfo &c : cols)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return c;
        fail(Msg::TargetColumnMissing, {name}, tok);
    };
    for (int n = 0; n < def.keyNames.size(); ++n) {
        const ColInfo c = column(def.keyNames[n], def.keyToks[n]);
        def.colids << c.colid;
        // Key names take the catalog's spelling of the column.
        def.keyNames[n] = c.name;
    }
    for (const QString &n : def.includedNames)
        def.included << column(n, def.includeTok).colid;
}

// INCLUDE (...), WITH options (FILLFACTOR, IGNORE_DUP_KEY and STATISTICS_ONLY kept), ON filegroup, from k.
void DdlStatements::readIndexOptions(IndexDef &def, int k, int end) {
    while (k < end) {
        if (t(k).is("INCLUDE")) {
            // INCLUDE is accepted only when isV9 holds for the mode.
            if (!isV9(m_s.mode()))
                syntaxError(k);
            ++k;
            if (!t(k).isOp("("))
                syntaxError(k);
            const int close = matchParen(k, end);
            readKeyColumns(k, close + 1, def.includedNames);
            def.includeTok = k;
        } else if (accept(k, "WITH")) {
            // WITH (options) spans its parentheses. Unparenthesised options run up to ON or to the
            // end of the statement.
            int b = k, ee = end;
            if (t(k).isOp("(")) {
                ee = matchParen(k, end);
                b = k + 1;
                k = ee + 1;
            } else {
                while (k < end && !t(k).is("ON"))
                    ++k;
                ee = k;
            }
            IndexOptions options;
            readWithOptions(b, ee, options);
            // Several WITH clauses combine. A flag set by any of them stays set, and a later
            // non-zero fill factor replaces an earlier one.
            def.hypothetical = def.hypothetical || options.hypothetical;
            def.fill = options.fill ? options.fill : def.fill;
            def.ignoreDupKey = def.ignoreDupKey || options.ignoreDupKey;
        } else if (accept(k, "ON")) {
            ++k;
            if (t(k).isOp("("))
                k = matchParen(k, end) + 1;
        } else {
            syntaxError(k);
        }
    }
}

// The index can be made on table: its name is new there (1913), a clustered one is the only one
// (1902), and a view's first index is unique and clustered (1940). Errors point at tok.
void DdlStatements::checkNewIndex(const IndexDef &def, const ObjInfo &table, int tok) {
    const QString shown = def.parts.join(u'.');
    // IGNORE_DUP_KEY is refused on a non-unique index (1916).
    if (def.ignoreDupKey && !def.unique)
        fail(1916, QStringLiteral("CREATE INDEX options nonunique and ignore_dup_key are mutually exclusive."), tok);
    Stmt dup(m_s.db(), QStringLiteral("SELECT 1 FROM sysindexes WHERE id = ? AND name = ?"));
    dup.bind(1, table.id).bind(2, def.name);
    if (dup.step())
        fail(Msg::IndexNameExists, {def.name, shown}, tok);
    // A clustered index always has indid 1, so one existing row there means the table already has
    // a clustered index. Its name is quoted in the error.
    Stmt has(m_s.db(), QStringLiteral("SELECT name FROM sysindexes WHERE id = ? AND indid = 1"));
    has.bind(1, table.id);
    const bool clusteredExists = has.step();
    if (def.clustered && !def.hypothetical && clusteredExists)
        fail(Msg::SecondClusteredIndex, {shown, has.text(0)}, tok);
    // On a view, an index other than statistics or a hypothetical one needs a clustered index to
    // exist already, or else must itself be unique and clustered.
    if (table.xtype == u"V" && !def.statistics && !def.hypothetical && !clusteredExists &&
        !(def.unique && def.clustered))
        fail(1940,
             QStringLiteral("Cannot create index on view '%1'. It does not have a unique clustered index.").arg(shown),
             tok);
}

// The index's rows of sysindexes and sysindexkeys and, on a table, its SQLite index (a unique one
// fails with 1505 over duplicate rows).
void DdlStatements::addIndex(const IndexDef &def, const ObjInfo &table, int tok) {
    // A hypothetical index is never clustered. A real clustered index takes indid 1 and any other
    // takes the next free id, matching the indid = 1 test in checkNewIndex.
    const bool clustered = def.clustered && !def.hypothetical;
    const int indid = (clustered && !def.statistics) ? 1 : cat().nextIndexId(table.id, false);
    // Status bits: 2 unique, 16 clustered, 32 hypothetical, 64 statistics, plus the ignore-dup-key
    // flag.
    const int status = (def.unique ? 2 : 0) | (clustered ? 16 : 0) | (def.hypothetical ? 32 : 0) |
                       (def.statistics ? 64 : 0) | (def.ignoreDupKey ? kIndexStatusIgnoreDupKey : 0);
    Stmt ix(m_s.db(),
            QStringLiteral(
                "INSERT INTO sysindexes(id, indid, name, status, keycnt, OrigFillFactor) VALUES(?, ?, ?, ?, ?, ?)"));
    ix.bind(1, table.id).bind(2, indid).bind(3, def.name).bind(4, status).bind(5, int(def.colids.size()));
    ix.bind(6, def.fill);
    ix.step();
    Stmt key(m_s.db(), QStringLiteral("INSERT INTO sysindexkeys(id, indid, colid, keyno) VALUES(?, ?, ?, ?)"));
    for (int x = 0; x < def.colids.size(); ++x) {
        key.reset();
        key.bind(1, table.id).bind(2, indid).bind(3, def.colids[x]).bind(4, x + 1);
        key.step();
    }
    writeIndexColumns(table.id, indid, def.colids, def.descending, def.included);
    // Only a user table ("U") gets SQLite indexes, and statistics and hypothetical indexes get
    // none. Such indexes exist only as catalog rows.
    if (table.xtype != u"U" || def.statistics || def.hypothetical)
        return;
    QStringList qcols;
    for (const QString &n : def.keyNames)
        qcols << quoteId(n);
    QString msg;
    // The null-key index is built only for a unique index. It is empty when every key column is
    // NOT NULL.
    const QString nulls = def.unique ? nullKeyIndexSql(m_s.db(), table.id, indid, def.keyNames, false) : QString();
    // A unique index over rows that already hold duplicate keys fails in SQLite. Either CREATE
    // failing is reported as a duplicate key for the index.
    if (execSql(m_s.db(),
                QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                    .arg(def.unique ? QStringLiteral("UNIQUE ") : QString(),
                         quoteId(QStringLiteral("i%1_%2").arg(table.id).arg(indid)),
                         quoteId(sqliteObjectName(table.id)), qcols.join(u',')),
                &msg) != SQLITE_OK ||
        (!nulls.isEmpty() && execSql(m_s.db(), nulls, &msg) != SQLITE_OK))
        fail(Msg::DuplicateKeyForIndexName, {m_x.qualifiedName(table), def.name}, tok);
    cat().refreshIndexRows(table.id);
}

SchemaDef DdlStatements::parseCreateSchema(int i) {
    // CREATE SCHEMA must be the first statement of its batch; i - 1 is the CREATE token.
    checkFirstInBatch(i - 1);
    int k = i + 1;
    if (!isV9(m_s.mode()))
        syntaxError(k);
    // AUTHORIZATION cannot stand in for the schema's name.
    if (!t(k).isIdent() || t(k).is("AUTHORIZATION"))
        syntaxError(k);
    SchemaDef def;
    def.name = t(k).text;
    ++k;
    if (accept(k, "AUTHORIZATION")) {
        if (!t(k).isIdent())
            syntaxError(k);
        def.ownerTok = k++;
    }
    // def.end is where the statements nested in CREATE SCHEMA begin.
    def.end = k;
    return def;
}

int DdlStatements::createSchema(int i, int e) {
    const SchemaDef def = parseCreateSchema(i);
    // Without AUTHORIZATION, the owner is principal 1.
    int owner = 1;
    if (def.ownerTok >= 0) {
        auto u = cat().userId(t(def.ownerTok).text);
        if (!u)
            fail(Msg::CannotFindOrNoPermission, {QStringLiteral("user"), t(def.ownerTok).text}, def.ownerTok);
        owner = *u;
    }
    if (cat().schemaId(def.name))
        fail(Msg::ObjectExists, {def.name}, i);
    // The new id is one past the largest below 16384, but at least 5. For example, ids 1 to 4 and
    // 16384 give 5.
    Stmt st(m_s.db(), QStringLiteral("INSERT INTO qbl_schemas(schema_id, name, principal_id) VALUES((SELECT "
                                     "MAX(MAX(schema_id) + 1, 5) FROM qbl_schemas WHERE schema_id < 16384), ?, ?)"));
    st.bind(1, def.name).bind(2, owner);
    st.step();
    if (def.end < e)
        m_x.run(def.end, e); // objects created inside the schema statement
    // The schema statement consumes the rest of the batch.
    return e;
}

// [FOR | FROM LOGIN name | WITHOUT LOGIN] [WITH DEFAULT_SCHEMA = schema]
UserDef DdlStatements::parseCreateUser(int i, int end) const {
    // Tokens other than DEFAULT_SCHEMA = name, such as FOR LOGIN or WITHOUT LOGIN, are passed
    // over. If DEFAULT_SCHEMA appears twice, the last one wins.
    int k = i + 1;
    if (!isV9(m_s.mode()))
        syntaxError(k);
    if (!t(k).isIdent())
        syntaxError(k);
    UserDef def;
    def.name = t(k).text;
    for (++k; k < end; ++k)
        if (t(k).is("DEFAULT_SCHEMA") && t(k + 1).isOp("=") && t(k + 2).isIdent())
            def.schema = t(k + 2).text;
    return def;
}

int DdlStatements::createUser(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    const UserDef def = parseCreateUser(i, end);
    if (cat().userId(def.name))
        fail(Msg::PrincipalExists, {def.name}, i);
    // uid is numbered like a schema id: one past the largest below 16384, but at least 5.
    Stmt st(m_s.db(),
            QStringLiteral("INSERT INTO sysusers(uid, name, createdate, updatedate, hasdbaccess, issqluser, islogin) "
                           "VALUES((SELECT MAX(MAX(uid) + 1, 5) FROM sysusers WHERE uid < 16384), ?, ?, ?, 1, 1, 1)"));
    st.bind(1, def.name).bind(2, nowText()).bind(3, nowText());
    st.step();
    if (!def.schema.isEmpty()) { // the schema need not exist yet
        Stmt d(m_s.db(), QStringLiteral("INSERT OR REPLACE INTO qbl_default_schemas(uid, schema_name) VALUES(?, ?)"));
        // The uid of the row just inserted is looked up again by name.
        d.bind(1, *cat().userId(def.name)).bind(2, def.schema);
        d.step();
    }
    return end;
}

// name WITH PASSWORD = 'p', option = value, ...; FROM WINDOWS and the other sources fail with 40517.
LoginDef DdlStatements::parseCreateLogin(int i, int end) const {
    int k = i + 1;
    if (!isV9(m_s.mode()))
        syntaxError(k);
    if (!t(k).isIdent())
        syntaxError(k);
    LoginDef def;
    def.name = t(k).text;
    ++k;
    // Without WITH, the word that follows is named as unsupported; for example, "CREATE LOGIN x
    // FROM WINDOWS" reports CREATE LOGIN FROM.
    if (!accept(k, "WITH"))
        unsupported(QStringLiteral("CREATE LOGIN ") + t(k).text.toUpper(), k);
    while (k < end) {
        if (t(k).isOp(",")) {
            ++k;
            continue;
        }
        // Each option is a triple of name, '=' and value, separated by commas, and a value must
        // come before the statement ends.
        if (!t(k).isIdent() || !t(k + 1).isOp("="))
            syntaxError(k);
        if (k + 2 >= end)
            syntaxError(k + 2);
        // A PASSWORD whose value is not a string is passed over, as are options other than
        // PASSWORD and DEFAULT_DATABASE.
        if (t(k).is("PASSWORD") && t(k + 2).isString())
            def.password = t(k + 2).text;
        else if (t(k).is("DEFAULT_DATABASE"))
            def.defaultDb = t(k + 2).text;
        k += 3;
    }
    return def;
}

int DdlStatements::createLogin(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    const LoginDef def = parseCreateLogin(i, end);
    Error err;
    if (!addSqlLogin(m_s, def.name, def.password, def.defaultDb, err))
        fail(err.number, err.message, i);
    return end;
}

bool DdlStatements::addUserType(const QString &name, const TypeDesc &td, bool notNull, int schema) {
    // New user types are numbered from 257 upward. readColumnType relies on this to tell user
    // types (xusertype > 256) apart from built-in ones.
    Stmt st(m_s.db(),
            QStringLiteral(
                "INSERT INTO systypes(name, xtype, xusertype, length, xprec, xscale, variable, allownulls, usertype, "
                "prec, scale, uid) "
                "VALUES(?, ?, (SELECT MAX(MAX(xusertype) + 1, 257) FROM systypes), ?, ?, ?, ?, ?, 100, ?, ?, ?)"));
    st.bind(1, name)
        .bind(2, td.xtype)
        .bind(3, td.length)
        .bind(4, td.isExactNumeric() ? td.prec : 0)
        .bind(5, td.scale)
        .bind(6, td.name.startsWith(u"var") || td.name == u"nvarchar" ? 1 : 0)
        .bind(7, notNull ? 0 : 1)
        .bind(8, td.prec)
        .bind(9, td.scale)
        .bind(10, schema);
    st.step();
    // False when the insert did not complete; createType reports this as error 219.
    return st.rc() == SQLITE_DONE;
}

TypeDefinition DdlStatements::parseCreateType(int i, int end) {
    int k = i + 1;
    if (!isV9(m_s.mode()))
        syntaxError(k);
    TypeDefinition def;
    def.parts = readName(k, end);
    expect(k, "FROM");
    def.type = m_x.readType(k, end, &def.xusertype);
    // A bare NULL is accepted and leaves notNull false; anything after the nullability is a syntax
    // error.
    if (t(k).is("NOT") && t(k + 1).is("NULL")) {
        def.notNull = true;
        k += 2;
    } else {
        accept(k, "NULL");
    }
    if (k != end)
        syntaxError(k);
    return def;
}

int DdlStatements::createType(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    const TypeDefinition def = parseCreateType(i, end);
    const QStringList &parts = def.parts;
    // The schema comes from the part before the type name, or from the default when there is none.
    if (!addUserType(parts.last(), def.type, def.notNull,
                     m_x.resolveSchema(parts.size() >= 2 ? parts[parts.size() - 2] : QString(), i + 1)))
        fail(219,
             QStringLiteral("The type '%1' already exists, or you do not have permission to create it.")
                 .arg(parts.last()),
             i);
    return end;
}

// Maps the word after CREATE to the kind of statement.
CreateKind DdlStatements::createKind(int k) const {
    const Token &w = t(k);
    if (w.is("TABLE"))
        return CreateKind::Table;
    if (w.is("INDEX") || w.is("UNIQUE") || w.is("CLUSTERED") || w.is("NONCLUSTERED"))
        return CreateKind::Index;
    if (w.is("STATISTICS"))
        return CreateKind::Statistics;
    if (w.is("PROC") || w.is("PROCEDURE") || w.is("VIEW") || w.is("FUNCTION") || w.is("TRIGGER"))
        return CreateKind::Module;
    if (w.is("SCHEMA"))
        return CreateKind::Schema;
    if (w.is("USER"))
        return CreateKind::User;
    if (w.is("LOGIN"))
        return CreateKind::Login;
    if (w.is("TYPE"))
        return CreateKind::Type;
    // ROLE maps to Role only when isV9 holds. Otherwise it falls to the unsupported list below.
    if (w.is("ROLE") && isV9(m_s.mode()))
        return CreateKind::Role;
    if (w.is("DATABASE"))
        return CreateKind::Database;
    if (w.is("SYNONYM"))
        return CreateKind::Synonym;
    if (w.is("DEFAULT") || w.is("RULE") || w.is("ROLE") || w.is("ASSEMBLY") || w.is("XML") || w.is("FULLTEXT") ||
        w.is("PARTITION") || w.is("QUEUE") || w.is("SERVICE"))
        unsupported(QStringLiteral("CREATE ") + w.text.toUpper(), k - 1);
    // An unknown word that is not reserved is reported as an unknown object type. A reserved word
    // is a syntax error.
    if (w.isIdent() && !isReservedWord(w.text))
        fail(Msg::UnknownObjectType, {w.text}, k);
    syntaxError(k);
}

// Returns k unchanged once the token there is found to be an identifier.
int DdlStatements::createdName(int k) const {
    if (!t(k).isIdent())
        syntaxError(k);
    return k;
}

int DdlStatements::create(int i, int e) {
    // k is the kind word. TABLE passes the token after it, while the other handlers read the kind
    // word themselves.
    const int k = i + 1;
    switch (createKind(k)) {
    case CreateKind::Table:
        return createTable(k + 1, e);
    case CreateKind::Index:
        return createIndex(k, e, false);
    case CreateKind::Statistics:
        return createIndex(k, e, true);
    case CreateKind::Module:
        return createModule(k, e, false);
    case CreateKind::Schema:
        return createSchema(k, e);
    case CreateKind::User:
        return createUser(k, e);
    case CreateKind::Login:
        return createLogin(k, e);
    case CreateKind::Type:
        return createType(k, e);
    case CreateKind::Role:
        m_x.addRole(t(createdName(k + 1)).text, k + 1);
        return m_x.stmtEnd(i, e);
    case CreateKind::Database: {
        const int end = m_x.stmtEnd(i, e);
        const QString name = t(createdName(k + 1)).text;
        // CREATE DATABASE is refused inside an open transaction (226). The statement's end is
        // computed before the name is checked.
        if (m_s.tranCount() > 0)
            fail(226, QStringLiteral("CREATE DATABASE statement not allowed within multi-statement transaction."), i);
        Error err;
        if (!createDatabase(m_s, name, err))
            fail(err.number, err.message, i);
        return end;
    }
    case CreateKind::Synonym:
        return createSynonym(k, e);
    }
    syntaxError(k);
}

SynonymDef DdlStatements::parseCreateSynonym(int i, int end) const {
    // Before 2005, SYNONYM is reported as an unknown object type.
    if (!isV9(m_s.mode())) // came with 2005
        fail(Msg::UnknownObjectType, {t(i).text}, i);
    SynonymDef def;
    int k = i + 1;
    def.nameTok = k;
    def.parts = readName(k, end);
    // A synonym name may be schema.name at most.
    if (def.parts.size() > 2)
        fail(Msg::NoDatabasePrefix, {QStringLiteral("CREATE/ALTER SYNONYM")}, def.nameTok);
    expect(k, "FOR");
    def.base = readName(k, end);
    // Nothing may follow the base object's name.
    if (k != end)
        syntaxError(k);
    return def;
}

int DdlStatements::createSynonym(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    // The base object is not looked up here, so a synonym may name an object that does not exist
    // yet.
    SynonymDef def = parseCreateSynonym(i, end);
    const QStringList &parts = def.parts;
    const int nameTok = def.nameTok;
    ObjInfo o;
    o.name = parts.last();
    o.id = cat().newObjectId();
    o.xtype = QStringLiteral("SN");
    o.uid = m_x.resolveSchema(parts.size() == 2 ? parts.first() : QString(), nameTok);
    if (cat().objectByName(o.uid, o.name))
        fail(Msg::ObjectExists, {o.name}, nameTok);
    Error err;
    if (!cat().addObject(o, err))
        fail(err.number, err.message, nameTok);
    // the object is looked for when the synonym is used; its name is kept as sys.synonyms shows it
    QStringList &base = def.base;
    // Each non-empty part is bracketed with ']' doubled. For example, a]b becomes [a]]b]. Empty
    // parts stay empty, so db..t is stored as [db]..[t].
    for (QString &part : base)
        if (!part.isEmpty())
            part = u'[' + part.replace(u']', QStringLiteral("]]")) + u']';
    Stmt st(m_s.db(), QStringLiteral("INSERT OR REPLACE INTO qbl_meta VALUES(?, ?)"));
    // The bracketed name is stored in qbl_meta under the synonym's key, replacing any earlier
    // value.
    st.bind(1, synonymKey(o.id)).bind(2, base.join(u'.'));
    st.step();
    return end;
}

// Finds the table's column by name, case-insensitively. If none matches, it fails with
// AlterColumnMissing, naming verb, column and table.
ColInfo DdlStatements::alteredColumn(const ObjInfo &table, const QString &name, const char *verb, int tok) const {
    for (const ColInfo &c : cat().columns(table.id))
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    fail(Msg::AlterColumnMissing, {QLatin1String(verb), name, table.name}, tok);
}

// sysdepends: the tables, views, procedures and functions of this database that the module's
// text names, one row per object (the server adds a row per referenced column).
void DdlStatements::recordDependencies(qint64 id, int b, int e) {
    QSet<qint64> deps;
    for (int k = b; k < e; ++k) {
        // A name is read only from its first part: tokens after '.' are skipped. The reserved-word
        // skip applies only to tokens of kind Ident.
        if (!t(k).isIdent() || (k > b && t(k - 1).isOp(".")) ||
            (t(k).kind == Token::Ident && isReservedWord(t(k).text)))
            continue;
        int x = k;
        QStringList parts;
        try {
            parts = readName(x, e);
        } catch (const SqlError &) {
            continue;
        }
        // A one-part name followed by '(' is taken as a built-in function and not looked up.
        if (x < e && t(x).isOp("(") && parts.size() < 2)
            continue; // a built-in function
        QString pfx;
        const auto o = m_s.resolveObject(parts, &pfx);
        static const QStringList kinds = {QStringLiteral("U"),  QStringLiteral("V"),  QStringLiteral("P"),
                                          QStringLiteral("FN"), QStringLiteral("IF"), QStringLiteral("TF")};
        // Objects for which resolveObject reports a prefix are left out, as are the module itself
        // and kinds other than tables, views, procedures and functions. The set keeps each object
        // once.
        if (o && pfx.isEmpty() && o->id != id && kinds.contains(o->xtype))
            deps.insert(o->id);
        // The scan continues after the name just read.
        k = x - 1;
    }
    // The module's earlier dependency rows are deleted first, so the rows written reflect only
    // this text.
    Stmt del(m_s.db(), QStringLiteral("DELETE FROM sysdepends WHERE id = ?"));
    del.bind(1, id);
    del.step();
    Stmt ins(m_s.db(),
             QStringLiteral("INSERT OR IGNORE INTO sysdepends(id, depid, deptype, readobj) VALUES(?, ?, 1, 1)"));
    for (qint64 dep : deps) {
        ins.reset();
        ins.bind(1, id).bind(2, dep);
        ins.step();
    }
}

} // namespace qbl::engine
