// The statements StatementSyntax reads by the readers their runs share, each up to where its run
// ends it: the DDL besides CREATE TABLE's body, cursors, transactions, SET options, permissions,
// USE, WAITFOR, TRUNCATE, DBCC, GOTO, BREAK and CONTINUE, RAISERROR and EXEC.

#include "engine/internal/Executor.h"
#include "engine/internal/StatementSyntax.h"

namespace qbl::engine {

int StatementSyntax::otherStatement(int i, int e) {
    const Token &k = t(i);
    if (k.kind != Token::Ident || k.is("INSERT") || k.is("SELECT") || (k.is("UPDATE") && !t(i + 1).is("STATISTICS")) ||
        k.is("DELETE"))
        return -1; // the statements a script holds most, which anyStatement reads
    const int end = m_x.stmtEnd(i, e);
    if (k.is("CREATE"))
        return create(i, end);
    if (k.is("ALTER"))
        return alter(i, end);
    if (k.is("DROP")) {
        DdlStatements(m_x).parseDrop(i, end);
        return end;
    }
    if (m_x.startsTriggerToggle(i)) {
        DdlStatements(m_x).parseTriggerToggle(i, end);
        return end;
    }
    if (k.is("TRUNCATE"))
        return m_x.readTruncate(i, e).end;
    if (k.is("UPDATE") && t(i + 1).is("STATISTICS")) {
        int x = i + 2;
        readName(x, end);
        return end;
    }
    if (k.is("DBCC"))
        return checkIdent(i, e);
    if (k.is("USE"))
        return m_x.useEnd(i, e);
    if (k.is("SET"))
        return setOption(i, e);
    if (k.is("DECLARE") && m_x.startsCursorDeclaration(i)) {
        cursorQuery(m_x.readCursorDefinition(i + 2, end));
        return end;
    }
    if (k.is("OPEN") || k.is("CLOSE") || k.is("DEALLOCATE"))
        return m_x.cursorNameToken(i + 1) + 1;
    if (k.is("FETCH"))
        return fetch(i, e);
    if ((k.is("BEGIN") && (t(i + 1).is("TRAN") || t(i + 1).is("TRANSACTION"))) || k.is("COMMIT") ||
        k.is("ROLLBACK") || k.is("SAVE"))
        return m_x.readTran(i, e).end;
    if (k.is("GRANT") || k.is("REVOKE") || k.is("DENY"))
        return m_x.readGrant(i, e).end;
    if (k.is("WAITFOR")) {
        const int value = m_x.waitforValue(i);
        expression(value, value + 1);
        return value + 1;
    }
    if (k.is("GOTO"))
        return m_x.gotoLabel(i) + 1;
    if (k.is("BREAK") || k.is("CONTINUE"))
        return i + 1;
    if (k.is("RAISERROR"))
        return raiserror(i, e);
    if (k.is("EXEC") || k.is("EXECUTE") || (i == 0 && k.kind == Token::Ident && !isStatementWord(k) && !k.is("WITH")))
        return exec(i, e); // a name that starts a batch calls its procedure
    return -1;
}

// As DdlStatements::create (a module's CREATE is the whole batch, its body read when it is made).
int StatementSyntax::create(int i, int end) {
    DdlStatements ddl(m_x);
    const int k = i + 1;
    switch (ddl.createKind(k)) {
    case CreateKind::Table: {
        const TableDef def = ddl.parseCreateTable(k + 1, end);
        definitions(def.cols, def.cons);
        break;
    }
    case CreateKind::Index:
    case CreateKind::Statistics:
        ddl.parseIndex(k, end, t(k).is("STATISTICS"));
        break;
    case CreateKind::Module:
        break;
    case CreateKind::Schema:
        return ddl.parseCreateSchema(k).end; // the objects it makes are statements of their own
    case CreateKind::User:
        ddl.parseCreateUser(k, end);
        break;
    case CreateKind::Login:
        ddl.parseCreateLogin(k, end);
        break;
    case CreateKind::Type:
        ddl.parseCreateType(k, end);
        break;
    case CreateKind::Role:
    case CreateKind::Database:
        ddl.createdName(k + 1);
        break;
    case CreateKind::Synonym:
        ddl.parseCreateSynonym(k, end);
        break;
    }
    return end;
}

// As DdlStatements::alter: ALTER DATABASE and ALTER TABLE, with the expressions of what ADD adds.
int StatementSyntax::alter(int i, int end) {
    DdlStatements ddl(m_x);
    if (t(i + 1).is("DATABASE")) {
        ddl.alterDatabaseOption(i + 2);
        return end;
    }
    const AlterTableStatement st = ddl.parseAlterTable(i, end);
    for (const TableAddition &add : st.action.additions)
        definitions(add.column ? QVector<ColumnDef>{add.def} : QVector<ColumnDef>(), add.cons);
    return end;
}

// As Executor::doSet: the options (SET @variable = ... is read by set).
int StatementSyntax::setOption(int i, int e) {
    const Executor::SetStatement st = m_x.readSet(i, e);
    if (st.kind == Executor::SetStatement::Kind::Variable)
        return -1;
    if (st.evaluated)
        expression(st.valueB, st.valueE);
    return st.end;
}

void StatementSyntax::cursorQuery(const Executor::CursorDefinition &d) {
    parse(querySql(m_b, d.queryB, d.queryE), d.queryB);
}

// As Executor::fetchCursor.
int StatementSyntax::fetch(int i, int e) {
    const Executor::FetchStatement f = m_x.readFetch(i, e);
    if (f.countB >= 0)
        expression(f.countB, f.countE);
    return f.end;
}

// As Executor::doDbcc.
int StatementSyntax::checkIdent(int i, int e) {
    const Executor::CheckIdent c = m_x.readCheckIdent(i, e);
    if (c.args.size() == 3)
        expression(c.args[2].first, c.args[2].second);
    return c.end;
}

// As Executor::doRaiserror.
int StatementSyntax::raiserror(int i, int e) {
    const Executor::RaiserrorArgs r = m_x.readRaiserror(i, e);
    for (auto [b, ee] : r.args)
        expression(b, ee);
    return r.end;
}

} // namespace qbl::engine
