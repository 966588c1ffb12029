// What wraps an INSERT, UPDATE or DELETE: its OUTPUT clause and the common table expressions
// before it. OUTPUT: while the change runs, a temporary SQLite trigger copies the rows it makes
// into temp tables; the clause's list is then read from them as inserted and deleted, as a
// result set or INTO a table. WITH: each common table expression is made as a temp table first,
// and the change reads it by its name.

#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {

Token wordToken(const char *text, int line, Token::Kind kind = Token::Ident) {
    Token k;
    k.kind = kind;
    k.text = QString::fromLatin1(text);
    k.line = line;
    return k;
}

// The words after OUTPUT's list where the list ends.
bool endsOutputList(const Token &x) {
    return x.is("INTO") || x.is("VALUES") || x.is("SELECT") || x.is("DEFAULT") || x.is("EXEC") || x.is("EXECUTE") ||
           x.is("FROM") || x.is("WHERE") || x.is("OPTION");
}

} // namespace

OutputCapture::~OutputCapture() {
    stop();
    for (const QString &tb : {insertedTable, deletedTable})
        if (db && !tb.isEmpty())
            execSql(db, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteId(tb)));
}

void OutputCapture::stop() {
    if (db && !trigger.isEmpty())
        execSql(db, QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoteId(trigger)));
    trigger.clear();
}

void Executor::captureOutput(const QString &source, const QVector<ColInfo> &cols) {
    OutputCapture *c = m_output;
    if (!c || c->started)
        return;
    c->started = true;
    c->db = m_s.db();
    const RowCapture rows = captureRows(m_s.db(), ++m_s.m_localSerial, QStringLiteral("qbl_output_"), source, cols,
                                        m_dmlEvent, QStringLiteral("AFTER"), false);
    c->cols = rows.cols;
    c->insertedTable = rows.insertedTable;
    c->deletedTable = rows.deletedTable;
    c->trigger = rows.trigger;
}

Executor::OutputParts Executor::outputParts(int i, int e, int output) const {
    OutputParts parts;
    parts.end = stmtEnd(i, e);
    const int end = parts.end;
    const int line = t(output).line;
    int listEnd = firstTopLevelToken(m_b.toks, output + 1, end, endsOutputList);
    if (listEnd < 0)
        listEnd = end;
    if (listEnd == output + 1)
        syntaxError(listEnd);
    // OUTPUT list INTO target [(columns)]
    int clauseEnd = listEnd, intoB = -1;
    if (t(listEnd).is("INTO")) {
        int k = intoB = listEnd + 1;
        if (t(k).kind == Token::Variable)
            ++k;
        else if (t(k).isIdent())
            readName(k, end);
        else
            syntaxError(k);
        if (t(k).isOp("("))
            k = matchParen(k, end) + 1;
        clauseEnd = k;
    }
    // the list reads inserted and deleted; columns of the other tables of UPDATE/DELETE ... FROM are
    // not captured
    const int from = firstTopLevelToken(m_b.toks, clauseEnd, end, [](const Token &x) { return x.is("FROM"); });
    for (int k = output + 1; from >= 0 && !t(i).is("INSERT") && k + 2 < listEnd; ++k)
        if (t(k).isIdent() && t(k + 1).isOp(".") && !t(k).is("INSERTED") && !t(k).is("DELETED") && !t(k + 3).isOp("("))
            unsupported(QStringLiteral("OUTPUT"), k);
    parts.into = intoB >= 0;
    // the change without the clause (the tokens before it keep their places)
    parts.change = withoutTokens(output, clauseEnd);
    parts.cut = clauseEnd - output;
    // the list as a query of the captured rows: SELECT list FROM inserted [JOIN deleted]
    const bool insert = t(i).is("INSERT"), remove = t(i).is("DELETE");
    Batch &q = parts.list;
    q.src = m_b.src;
    if (parts.into)
        q.toks << wordToken("INSERT", line) << wordToken("INTO", line) << m_b.toks.mid(intoB, clauseEnd - intoB);
    q.toks << wordToken("SELECT", line) << m_b.toks.mid(output + 1, listEnd - output - 1) << wordToken("FROM", line)
           << wordToken(remove ? "deleted" : "inserted", line);
    if (!insert && !remove)
        q.toks << wordToken("INNER", line) << wordToken("JOIN", line) << wordToken("deleted", line)
               << wordToken("ON", line) << wordToken("inserted", line) << wordToken(".", line, Token::Op)
               << wordToken("rowid", line) << wordToken("=", line, Token::Op) << wordToken("deleted", line)
               << wordToken(".", line, Token::Op) << wordToken("rowid", line);
    q.toks << wordToken("", line, Token::End);
    return parts;
}

int Executor::runWithOutput(int i, int e, int output) {
    const OutputParts parts = outputParts(i, e, output);
    OutputCapture capture;
    capture.into = parts.into;
    {
        Executor ex(m_s, m_out, parts.change, m_proc);
        ex.m_output = &capture;
        ex.statement(i, e - parts.cut);
    }
    capture.stop();
    if (!capture.started)
        unsupported(QStringLiteral("OUTPUT"), output); // a change that reached no table of its own
    // inserted and deleted are the captured rows while the list is read
    m_s.lendChangedRows(capture.insertedTable, capture.deletedTable, capture.cols);
    struct Lent {
        SessionImpl &s;
        const OutputCapture &capture;
        ~Lent() {
            s.m_locals.removeIf([&](const LocalTable &lt) {
                return !lt.owned && (lt.sqliteName == capture.insertedTable || lt.sqliteName == capture.deletedTable);
            });
        }
    } lent{m_s, capture};
    // @@ROWCOUNT and the rows affected stay those of the change
    const qint64 rowCount = m_s.m_rowCount, affected = m_out.recordsAffected;
    Executor ex(m_s, m_out, parts.list, m_proc);
    ex.statement(0, int(parts.list.toks.size()) - 1);
    m_s.m_rowCount = rowCount;
    m_out.recordsAffected = affected;
    return parts.end;
}

int Executor::runWithCommonTables(int i, int e) {
    const int change = commonTablesEnd(i, e);
    if (!(t(change).is("INSERT") || t(change).is("UPDATE") || t(change).is("DELETE")))
        syntaxError(change);
    // the names hold for this statement only; their tables go with it
    struct Restore {
        Executor &ex;
        QHash<QString, QString> outer;
        QStringList made;
        ~Restore() {
            ex.m_s.m_commonTables = outer;
            for (const QString &name : made)
                if (const LocalTable *lt = ex.m_s.localTable(name)) {
                    execSql(ex.m_s.db(), QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteId(lt->sqliteName)));
                    ex.m_s.m_locals.removeAt(lt - ex.m_s.m_locals.data());
                }
        }
    } restore{*this, m_s.m_commonTables, {}};
    QStringList names;
    for (int k = i + 1; k < change;) {
        Translator tr(m_s, m_b);
        const int defStart = k;
        const Translator::CommonTable ct = tr.commonTableRows(k, change);
        ExprTyper typer(m_s, m_b, ct.b, ct.e);
        const ResultSet rs = runQuery(tr.sql, tr.binds, {}, defStart, typer.selectListTypes(), typer.membersDiffer());
        QVector<ColumnDef> defs;
        QVector<int> target;
        for (int c = 0; c < rs.columns.size(); ++c) {
            ColumnDef d;
            d.name = rs.columns[c].name;
            d.type = columnType(rs.columns[c]);
            d.xusertype = d.type.xtype;
            d.tok = defStart;
            defs << d;
            target << c;
        }
        const QString local = QStringLiteral("#qbl_with_%1").arg(m_s.m_localSerial + 1);
        LocalTable &lt = addLocalTable(local, defs, {}, defStart);
        restore.made << local;
        insertLocalRows(lt, target, rs.rows, {}, defStart);
        m_s.m_commonTables.insert(ct.name.toLower(), m_s.localTable(local)->sqliteName);
        names << ct.name;
        if (t(k).isOp(","))
            ++k;
    }
    // a change made through a common table expression (as through a view) is not run
    int k = change + 1;
    if (t(k).is("TOP") && t(k + 1).isOp("("))
        k = matchParen(k + 1, e) + 1;
    if (t(k).is("INTO") || t(k).is("FROM"))
        ++k;
    for (const QString &name : names)
        if (t(k).isIdent() && !t(k + 1).isOp(".") && t(k).text.compare(name, Qt::CaseInsensitive) == 0)
            unsupported(QStringLiteral("WITH"), k);
    return statement(change, e);
}

} // namespace qbl::engine
