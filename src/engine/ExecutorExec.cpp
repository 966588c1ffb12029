// EXEC: dynamic SQL, system procedures, native procedures and T-SQL procedures.

#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {
// The word after AS in WITH EXECUTE AS CALLER | OWNER | SELF | 'user'.
bool executeAsWho(const Token &t) { return t.is("CALLER") || t.is("OWNER") || t.is("SELF") || t.isString(); }

// Finds one call argument, by name or by position. Return-value entries are skipped. A named entry
// is returned only when its name matches case-insensitively. `pos` counts unnamed entries only.
// Example: for (@x = 1, 'a', 'b') and pos 1, @x is passed over, 'a' is position 0 and 'b' is
// returned. When nothing matches, the result is a null QVariant and `*given` is set to false, so
// callers can tell an absent argument from one passed as NULL.
QVariant argValue(const QVector<Parameter> &params, int pos, const char *name, bool *given = nullptr) {
    int seen = 0;
    for (const Parameter &p : params) {
        if (p.direction == Parameter::ReturnValue)
            continue;
        // A named argument never takes up a position, even when its name does not match.
        if (!p.name.isEmpty()) {
            if (p.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                if (given)
                    *given = true;
                return p.value;
            }
            continue;
        }
        // The post-increment compares first and then counts, so the first unnamed entry is
        // position 0.
        if (seen++ == pos) {
            if (given)
                *given = true;
            return p.value;
        }
    }
    if (given)
        *given = false;
    return QVariant();
}
} // namespace

// Handles both forms of EXEC. One runs a parenthesised string as a nested batch. The other calls a
// procedure with an optional return-status variable and a comma-separated argument list. Returns
// the token index where the next statement starts.
int Executor::doExec(int i, int e) {
    int k = i;
    if (t(k).is("EXEC") || t(k).is("EXECUTE"))
        ++k;
    // EXEC('...'): the expression between the parentheses is evaluated, and its text is tokenized
    // and run as a batch of its own.
    if (t(k).isOp("(")) {
        int close = matchParen(k, e);
        QVariant text = eval(k + 1, close);
        Batch nb;
        nb.src = text.toString();
        TokenizeError te;
        nb.toks = tokenize(nb.src, te);
        const SessionImpl::OptionsScope options(m_s); // the string's SET options end with it
        readQuotedNames(nb, m_s.quotedIdentifier());
        // A tokenize failure in the string is raised as a severity 15 error, marked nested and as
        // having left its scope, like errors raised while the string runs.
        if (te.failed) {
            SqlError se;
            se.e = makeError(te.number, te.message, 15);
            se.e.line = te.line;
            se.nested = true;
            se.leftScope = true;
            throw se;
        }
        runNested(nb);
        int end = close + 1;
        // EXEC(...) AS ... is rejected as unsupported rather than read as a further statement.
        if (end < e && t(end).is("AS"))
            unsupported(QStringLiteral("AS"), end);
        return end;
    }
    int end = stmtEnd(k > i ? i : i, e);
    if (k == i) {
        // a lone procedure call at the start of a batch
        end = stmtEnd(i, e);
    }
    QString retVar;
    // EXEC @status = proc: the variable must already be declared. It receives the procedure's
    // return value after the call.
    if (t(k).kind == Token::Variable && t(k + 1).isOp("=")) {
        retVar = t(k).text;
        if (!m_s.variable(retVar))
            fail(Msg::UndeclaredVariable, {retVar}, k);
        k += 2;
    }
    if (!t(k).isIdent())
        syntaxError(k);
    int nameTok = k;
    QStringList parts = readName(k, end);
    // A ';' followed by a number after the procedure name is skipped, so the number plays no part
    // in which procedure is called.
    if (t(k).isOp(";") && t(k + 1).kind == Token::Number)
        k += 2;
    QVector<Parameter> params;
    QVector<QString> outVars(0);
    // Each top-level comma-separated argument is read as [@name =] value [OUTPUT|OUT].
    if (k < end)
        for (auto [b, ee] : splitTop(k, end)) {
            int x = b;
            Parameter p;
            if (t(x).kind == Token::Variable && x + 1 < ee && t(x + 1).isOp("=")) {
                p.name = t(x).text;
                x += 2;
            }
            int ve = ee;
            bool output = false;
            // Requiring at least one token before OUTPUT keeps a lone word from being taken as
            // both the flag and an empty value.
            if (ve - 1 > x && (t(ve - 1).is("OUTPUT") || t(ve - 1).is("OUT"))) {
                output = true;
                --ve;
            }
            if (ve == x)
                syntaxError(x);
            QString outVar;
            // DEFAULT is passed as a marker in typeName; runTsqlProcedure replaces it with the
            // declared default.
            if (ve == x + 1 && t(x).is("DEFAULT")) {
                p.typeName = QStringLiteral("default");
            } else if (ve == x + 1 && t(x).kind == Token::Ident && !isReservedWord(t(x).text)) {
                p.value = t(x).text; // a bare word is a string
            } else if (ve == x + 1 && t(x).kind == Token::QuotedIdent) {
                p.value = t(x).text;
            } else {
                // Only a lone variable can be passed with OUTPUT. Any expression or constant
                // raises error 179.
                if (output && !(ve == x + 1 && t(x).kind == Token::Variable))
                    fail(179,
                         QStringLiteral("Cannot use the OUTPUT option when passing a constant to a stored procedure."),
                         x);
                p.value = eval(x, ve);
            }
            // The variable's name is remembered so the value the procedure leaves can be written
            // back to it after the call.
            if (output) {
                p.direction = Parameter::InputOutput;
                outVar = t(x).text;
            }
            params << p;
            // outVars runs parallel to params, with an empty entry for each argument that is not
            // OUTPUT.
            outVars << outVar;
        }
    QString name = parts.join(u'.');
    // callProcedure may overwrite the values of InputOutput entries in params; these are the
    // values copied back below.
    std::optional<qint64> rv = callProcedure(name, params, nameTok);
    for (int p = 0; p < params.size(); ++p)
        if (!outVars[p].isEmpty())
            if (Variable *v = m_s.variable(outVars[p]))
                v->value = params[p].value;
    if (!retVar.isEmpty())
        if (Variable *v = m_s.variable(retVar))
            v->value = rv.value_or(0);
    return end;
}

// Resolves the name in a fixed order: system sp_ procedures first, then native procedures, then
// T-SQL procedures from the catalog. Returns the procedure's return value, which is 0 for system
// procedures. When nothing is found, error 2812 is raised with the name as written.
std::optional<qint64> Executor::callProcedure(const QString &nameIn, QVector<Parameter> &params, int tok) {
    QStringList parts = splitObjectName(nameIn.trimmed());
    QString last = parts.last();
    // procedures named master..sp_x / master.dbo.sp_x / sp_x
    if (last.startsWith(QStringLiteral("sp_"), Qt::CaseInsensitive)) {
        // Only the last name part is checked, so master..sp_help and sp_help reach the same
        // handler. An sp_ name missing from the table falls through to the lookups below.
        if (systemProcedure(last.toLower(), params, tok))
            return 0;
    }
    // For parts [master, dbo, p], nativeName is "dbo.p". If no native procedure has that name, the
    // bare "p" is tried next.
    QString nativeName = parts.size() >= 2 ? parts[parts.size() - 2] + u'.' + last : last;
    const NativeProcedure *np = findNativeProcedure(m_s.instance(), m_s.currentDatabase(), nativeName);
    if (!np)
        np = findNativeProcedure(m_s.instance(), m_s.currentDatabase(), last);
    if (np) {
        ExecResult sub;
        int rv = 0;
        Error err;
        bool ok = (*np)(m_s, params, sub, rv, err);
        // Each message's place was recorded relative to the sub-result. It is shifted by the
        // result sets and errors already in m_out. This must run before the result sets are
        // appended below, otherwise the offsets would count them twice.
        for (qsizetype m = 0; m < sub.messages.size(); ++m) {
            const ExecResult::MessagePlace at = sub.messagePlaces.value(m);
            m_out.messagePlaces.push_back(
                {int(m_out.resultSets.size()) + at.results, int(m_out.statementErrors.size()) + at.errors});
        }
        m_out.messages += sub.messages;
        m_out.resultSets += sub.resultSets;
        // A negative count means the native procedure set none, so the caller's count stays.
        if (sub.recordsAffected >= 0)
            m_out.recordsAffected = sub.recordsAffected;
        if (!ok) {
            SqlError se;
            se.e = err;
            // A failure that carries no error number is raised as an internal error, and the
            // procedure name defaults to the called name.
            if (se.e.number == 0)
                se.e = internalError();
            if (se.e.procedure.isEmpty())
                se.e.procedure = last;
            throw se;
        }
        return rv;
    }
    QString pfx;
    SqlError fe;
    auto o = m_s.resolveForUse(parts, &pfx, &fe);
    // Error 5313 from name resolution is raised as it stands. Any other failure to resolve ends in
    // error 2812.
    if (!o && fe.e.number == 5313)
        fail(fe.e.number, fe.e.message, tok);
    // Only a procedure resolved without a prefix is run. A procedure found through a prefix is
    // reported as unsupported.
    if (o && o->xtype == u"P" && pfx.isEmpty())
        return runTsqlProcedure(*o, params, tok);
    if (o && o->xtype == u"P")
        unsupported(parts.join(u'.'), tok);
    fail(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(nameIn), tok);
}

// Dispatches a lowercase sp_ name to its handler. Returns false when the name is not in the table.
// Several names share one handler; spRoleMember and spAddUser read the called name to decide what
// to do.
bool Executor::systemProcedure(const QString &name, QVector<Parameter> &params, int tok) {
    using Run = void (Executor::*)(const ProcCall &);
    static const struct {
        const char *name;
        Run run;
    } kProcedures[] = {
        {"sp_attach_db", &Executor::spAttachDb},
        {"sp_attach_single_file_db", &Executor::spAttachSingleFileDb},
        {"sp_detach_db", &Executor::spDetachDb},
        {"sp_addlogin", &Executor::spAddLogin},
        {"sp_adduser", &Executor::spAddUser},
        {"sp_grantdbaccess", &Executor::spAddUser},
        {"sp_dropuser", &Executor::spDropUser},
        {"sp_revokedbaccess", &Executor::spDropUser},
        {"sp_addtype", &Executor::spAddType},
        {"sp_executesql", &Executor::spExecuteSql},
        {"sp_helptext", &Executor::spHelpText},
        {"sp_rename", &Executor::spRename},
        {"sp_help", &Executor::spHelp},
        {"sp_helpindex", &Executor::spHelpIndex},
        {"sp_columns", &Executor::spColumns},
        {"sp_spaceused", &Executor::spSpaceUsed},
        {"sp_dboption", &Executor::spAccepted},
        {"sp_dbcmptlevel", &Executor::spAccepted},
        {"sp_addrole", &Executor::spAddRole},
        {"sp_droprole", &Executor::spDropRole},
        {"sp_addrolemember", &Executor::spRoleMember},
        {"sp_droprolemember", &Executor::spRoleMember},
        {"sp_addextendedproperty", &Executor::spAccepted},
        {"sp_updateextendedproperty", &Executor::spAccepted},
        {"sp_dropextendedproperty", &Executor::spAccepted},
    };
    // Names are compared exactly, so the caller must pass them lowercased.
    for (const auto &p : kProcedures)
        if (name == QLatin1String(p.name)) {
            // sp_executesql's statements are statements of their own; attaching and detaching a
            // database works on files, outside any transaction
            if (p.run == &Executor::spExecuteSql || p.run == &Executor::spAttachDb ||
                p.run == &Executor::spAttachSingleFileDb || p.run == &Executor::spDetachDb)
                (this->*p.run)(ProcCall{name, params, tok});
            else
                runAsOneChange([&] { (this->*p.run)(ProcCall{name, params, tok}); }, tok, writesCatalog(p.run));
            return true;
        }
    return false;
}

// Returns false only for the read-only handlers listed here, spAccepted included. Any other
// handler is treated as writing the catalog and takes a statement lock first.
bool Executor::writesCatalog(void (Executor::*procedure)(const ProcCall &)) {
    return !(procedure == &Executor::spHelpText || procedure == &Executor::spHelp ||
             procedure == &Executor::spHelpIndex || procedure == &Executor::spColumns ||
             procedure == &Executor::spSpaceUsed || procedure == &Executor::spAccepted);
}

// Runs fn inside the SAVEPOINT qbl_proc, so a handler that fails partway leaves none of its writes
// behind. It also counts as a running change for as long as fn runs.
void Executor::runAsOneChange(const std::function<void()> &fn, int tok, bool writes) {
    if (writes && !m_s.beginStatement(true))
        failLockRefused(tok);
    const ScopedValue running(m_s.m_changesRunning, m_s.m_changesRunning + 1);
    Handle *h = m_s.handle();
    h->run("SAVEPOINT qbl_proc");
    // Lock refusals are counted before fn. A refusal during fn then fails the call even if fn
    // itself did not throw.
    const qint64 refusals = lockRefusals();
    try {
        fn();
        // This check is inside the try block, so its failure also rolls back to the savepoint.
        failIfLockRefused(refusals, tok);
    } catch (...) {
        // The savepoint is touched only when the session still uses the same handle it was set on.
        if (m_s.handle() == h) {
            h->run("ROLLBACK TO qbl_proc");
            h->run("RELEASE qbl_proc");
            h->memo.forget(); // the catalog may be back as it was
        }
        throw;
    }
    if (m_s.handle() == h)
        h->run("RELEASE qbl_proc");
}

// Returns an empty string when the argument is absent or NULL.
QString Executor::ProcCall::str(int pos, const char *pname) const { return argValue(params, pos, pname).toString(); }

// Accepts the call and does nothing.
void Executor::spAccepted(const ProcCall &) {}

void Executor::spAddRole(const ProcCall &c) { addRole(c.str(0, "@rolename"), c.tok); }

// The role must be a SQL role row in sysusers, and the member may be any user or role. Adding uses
// INSERT OR IGNORE, so adding an existing membership is not an error. Dropping a membership that
// does not exist changes no rows and is not an error.
void Executor::spRoleMember(const ProcCall &c) {
    const QString role = c.str(0, "@rolename"), member = c.str(1, "@membername");
    Stmt r(m_s.db(), QStringLiteral("SELECT uid FROM sysusers WHERE name = ? AND issqlrole = 1"));
    r.bind(1, role);
    if (!r.step())
        fail(Msg::RoleMissing, {role}, c.tok);
    const std::optional<int> uid = cat().userId(member);
    if (!uid)
        fail(15410, QStringLiteral("User or role '%1' does not exist in this database.").arg(member), c.tok);
    Stmt st(m_s.db(), c.name == u"sp_addrolemember"
                          ? QStringLiteral("INSERT OR IGNORE INTO sysmembers(memberuid, groupuid) VALUES(?, ?)")
                          : QStringLiteral("DELETE FROM sysmembers WHERE memberuid = ? AND groupuid = ?"));
    st.bind(1, *uid).bind(2, r.i(0));
    st.step();
}

void Executor::spDropRole(const ProcCall &c) {
    const QString name = c.str(0, "@rolename");
    if (!dropRole(name, c.tok))
        fail(Msg::RoleMissing, {name}, c.tok);
}

// Roles are kept in sysusers (permissions are not enforced, so they hold no members); their
// ids start at 16400, after the fixed roles.
void Executor::addRole(const QString &name, int tok) {
    // A blank name is refused with the same error as a name already in use.
    if (name.trimmed().isEmpty())
        fail(Msg::PrincipalExists, {name}, tok);
    if (cat().userId(name))
        fail(Msg::PrincipalExists, {name}, tok);
    // The new uid is one above the larger of 16399 and the highest role uid. With no roles yet it
    // is 16400; if the highest role uid is 16402, the next is 16403.
    Stmt next(m_s.db(),
              QStringLiteral("SELECT MAX(16399, COALESCE(MAX(uid), 0)) + 1 FROM sysusers WHERE uid >= 16400"));
    next.step();
    const QString now = nowText();
    Stmt ins(m_s.db(), QStringLiteral("INSERT INTO sysusers(uid, name, createdate, updatedate, issqlrole, hasdbaccess, "
                                      "issqluser, gid) VALUES(?, ?, ?, ?, 1, 0, 0, ?)"));
    // gid is set to the role's own uid.
    ins.bind(1, next.i64(0)).bind(2, name).bind(3, now).bind(4, now).bind(5, next.i64(0));
    ins.step();
}

// Only roles with uid 16400 or above are found, so lower role uids cannot be dropped and report
// the role as missing. Returns false when there is no such role. A role that still has members
// raises error 15144.
bool Executor::dropRole(const QString &name, int tok) {
    Stmt role(m_s.db(), QStringLiteral("SELECT uid FROM sysusers WHERE name = ? AND issqlrole = 1 AND uid >= 16400"));
    role.bind(1, name);
    if (!role.step())
        return false;
    const int uid = role.i(0);
    // The lookup statement is finalized before the deletes that follow.
    role.finalize();
    Stmt members(m_s.db(), QStringLiteral("SELECT 1 FROM sysmembers WHERE groupuid = ?"));
    members.bind(1, uid);
    if (members.step())
        fail(15144, QStringLiteral("The role has members. It must be empty before it can be dropped."), tok);
    dropPrincipal(uid);
    return true;
}

// Removes the principal's sysusers row, every membership it has as a member or as a role (?1 is
// bound once and used twice), and its sysprotects rows.
void Executor::dropPrincipal(int uid) {
    for (const char *sql : {"DELETE FROM sysusers WHERE uid = ?",
                            "DELETE FROM sysmembers WHERE memberuid = ?1 OR "
                            "groupuid = ?1",
                            "DELETE FROM sysprotects WHERE uid = ?"}) {
        Stmt del(m_s.db(), QString::fromLatin1(sql));
        del.bind(1, uid);
        del.step();
    }
}

// sp_rename 'object', 'new name' or sp_rename 'table.column', 'new name', 'COLUMN'. Objects are
// kept under their id inside SQLite, so an object's new name is only the catalog's.
void Executor::spRename(const ProcCall &c) {
    // Reads the arguments by position or by name; @objtype is compared in upper case.
    const QString from = c.str(0, "@objname");
    const QString to = c.str(1, "@newname");
    const QString type = c.str(2, "@objtype").toUpper();
    if (from.isEmpty() || to.isEmpty())
        fail(Msg::ParameterNotSupplied,
             {QStringLiteral("sp_rename"), from.isEmpty() ? QStringLiteral("@objname") : QStringLiteral("@newname")},
             c.tok);
    QStringList parts = splitObjectName(from);
    const bool column = type == u"COLUMN";
    // For a column rename the last part is the column. For example, 'dbo.t.c' resolves dbo.t and
    // renames c.
    const QString columnName = column && parts.size() > 1 ? parts.takeLast() : QString();
    auto o = m_s.resolveObject(parts);
    auto notFound = [&]() { fail(Msg::RenameTargetAmbiguous, {type}, c.tok); };
    // A column can only be renamed in a user table ('U'); anything else reports the target as not
    // found.
    if (!o || (column && o->xtype != u"U"))
        notFound();
    if (column) {
        Stmt st(m_s.db(), QStringLiteral("UPDATE syscolumns SET name = ? WHERE id = ? AND name = ?"));
        st.bind(1, to).bind(2, o->id).bind(3, columnName);
        st.step();
        // Zero changed rows means the table has no column of that name. The catalog is updated
        // before the SQLite table, so the SQLite rename only runs for a column the catalog knows.
        if (sqlite3_changes(m_s.db()) == 0)
            notFound();
        QString msg;
        if (execSql(m_s.db(),
                    QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                        .arg(quoteId(sqliteObjectName(o->id)), quoteId(columnName), quoteId(to)),
                    &msg) != SQLITE_OK)
            fail(Msg::RenameFailed, {msg}, c.tok);
    } else {
        // The new name is refused with error 15335 if it already resolves to an object.
        if (m_s.resolveObject({to}))
            fail(15335,
                 QStringLiteral("Error: The new name '%1' is already in use as a object name and would cause a "
                                "duplicate that is not permitted.")
                     .arg(to),
                 c.tok);
        Stmt st(m_s.db(), QStringLiteral("UPDATE sysobjects SET name = ? WHERE id = ?"));
        st.bind(1, to).bind(2, o->id);
        st.step();
    }
    // The caution message is added after every successful rename.
    m_out.addMessage(QStringLiteral("Caution: Changing any part of an object name could break scripts and stored "
                                    "procedures."));
}

// @dbname and @filename1 are required; @filename2 may be empty.
void Executor::spAttachDb(const ProcCall &c) {
    Error err;
    QString db = c.str(0, "@dbname");
    QString f1 = c.str(1, "@filename1");
    QString f2 = c.str(2, "@filename2");
    if (db.isEmpty() || f1.isEmpty())
        fail(Msg::ParameterNotSupplied, {QStringLiteral("sp_attach_db"), QStringLiteral("@filename1")}, c.tok);
    if (!attachDatabase(m_s, db, f1, f2, err))
        fail(err.number, err.message, c.tok);
}

// The second argument may be named @physname or @filename1, or passed by position.
void Executor::spAttachSingleFileDb(const ProcCall &c) {
    Error err;
    QString db = c.str(0, "@dbname");
    QString f1 = c.str(1, "@physname");
    if (f1.isEmpty())
        f1 = c.str(1, "@filename1");
    if (db.isEmpty() || f1.isEmpty())
        fail(Msg::ParameterNotSupplied, {QStringLiteral("sp_attach_single_file_db"), QStringLiteral("@physname")},
             c.tok);
    if (!attachDatabase(m_s, db, f1, QString(), err))
        fail(err.number, err.message, c.tok);
}

void Executor::spDetachDb(const ProcCall &c) {
    Error err;
    if (!detachDatabase(m_s, c.str(0, "@dbname"), err))
        fail(err.number, err.message, c.tok);
}

// An error from addSqlLogin is raised with its own number and message at the call's token.
void Executor::spAddLogin(const ProcCall &c) {
    Error err;
    if (!addSqlLogin(m_s, c.str(0, "@loginame"), c.str(1, "@passwd"), c.str(2, "@defdb"), err))
        fail(err.number, err.message, c.tok);
}

// The user name defaults to the login name. Only sp_adduser reads a third argument: a role, which
// must exist, that the user joins.
void Executor::spAddUser(const ProcCall &c) {
    QString login = c.str(0, "@loginame");
    QString user = c.str(1, "@name_in_db");
    if (user.isEmpty())
        user = login;
    if (cat().userId(user))
        fail(Msg::PrincipalExists, {user}, c.tok);
    // sp_adduser's third argument: the role the user joins
    const QString group = c.name == u"sp_adduser" ? c.str(2, "@grpname") : QString();
    const std::optional<int> groupId = group.isEmpty() ? std::nullopt : cat().userId(group);
    if (!group.isEmpty() && !groupId)
        fail(Msg::RoleMissing, {group}, c.tok);
    // The new uid is one above the highest uid below 16384, but never below 5. With uids 1 to 4 in
    // use it is 5; if the highest is 7, it is 8.
    Stmt st(m_s.db(),
            QStringLiteral("INSERT INTO sysusers(uid, name, createdate, updatedate, hasdbaccess, issqluser, islogin) "
                           "VALUES((SELECT MAX(MAX(uid) + 1, 5) FROM sysusers WHERE uid < 16384), ?, ?, ?, 1, 1, 1)"));
    st.bind(1, user).bind(2, nowText()).bind(3, nowText());
    st.step();
    // The uid is read back by name because it was chosen inside the INSERT.
    auto uid = cat().userId(user);
    if (uid && groupId) {
        Stmt join(m_s.db(), QStringLiteral("INSERT OR IGNORE INTO sysmembers(memberuid, groupuid) VALUES(?, ?)"));
        join.bind(1, *uid).bind(2, *groupId);
        join.step();
    }
    // A schema named after the user is made in every mode except V9's sp_grantdbaccess, and only
    // when none of that name exists. Outside V9 the schema id equals the user's uid; in V9 it is
    // chosen like the uid.
    bool makeSchema = !isV9(m_s.mode()) || c.name == u"sp_adduser";
    if (uid && makeSchema && !cat().schemaId(user)) {
        // on 2000 the owner is the schema (same id); 2005's sp_adduser adds a schema of that name
        Stmt sc(m_s.db(),
                isV9(m_s.mode())
                    ? QStringLiteral("INSERT INTO qbl_schemas(schema_id, name, principal_id) VALUES((SELECT "
                                     "MAX(MAX(schema_id) + 1, 5) FROM qbl_schemas WHERE schema_id < 16384), ?, ?)")
                    : QStringLiteral("INSERT INTO qbl_schemas(schema_id, name, principal_id) VALUES(?3, ?1, ?2)"));
        sc.bind(1, user).bind(2, *uid);
        if (!isV9(m_s.mode()))
            sc.bind(3, *uid);
        sc.step();
    }
}

// A missing user, and any uid of 4 or below, raises error 15008. Outside V9, a user owning objects
// raises error 15183, and the schema sharing the user's id is deleted with the user.
void Executor::spDropUser(const ProcCall &c) {
    QString user = c.str(0, "@name_in_db");
    auto uid = cat().userId(user);
    if (!uid || *uid <= 4)
        fail(15008, QStringLiteral("User '%1' does not exist in the current database.").arg(user), c.tok);
    Stmt used(m_s.db(), QStringLiteral("SELECT 1 FROM sysobjects WHERE uid = ?"));
    used.bind(1, *uid);
    if (!isV9(m_s.mode()) && used.step())
        fail(15183, QStringLiteral("The user owns objects in the database and cannot be dropped."), c.tok);
    dropPrincipal(*uid);
    if (!isV9(m_s.mode()))
        execSql(m_s.db(), QStringLiteral("DELETE FROM qbl_schemas WHERE schema_id = %1").arg(*uid));
}

// Tokenizes the @phystype text and reads it as a type with a separate Executor over that text.
// Only an @nulltype of exactly NOT NULL (any case, surrounding spaces ignored) makes the type not
// nullable. A name already in use raises error 15029.
void Executor::spAddType(const ProcCall &c) {
    QString typeName = c.str(0, "@typename");
    QString phys = c.str(1, "@phystype");
    QString nulltype = c.str(2, "@nulltype");
    Batch b;
    b.src = phys;
    TokenizeError te;
    b.toks = tokenize(phys, te);
    Executor ex(m_s, m_out, b, m_proc);
    int k = 0;
    int xut = 0;
    TypeDesc td = ex.readType(k, b.toks.size() - 1, &xut);
    bool notNull = nulltype.trimmed().compare(QStringLiteral("NOT NULL"), Qt::CaseInsensitive) == 0;
    if (!DdlStatements(*this).addUserType(typeName, td, notNull))
        fail(15029, QStringLiteral("The type '%1' already exists in the database.").arg(typeName), c.tok);
}

// When QUOTED_IDENTIFIER is off in the session, double-quoted names in the stored text are read as
// strings.
Batch Executor::moduleText(qint64 id, int tok) const {
    Batch b = tokenizeText(cat().text(id), tok);
    if (!m_s.quotedIdentifier())
        quotedNamesAsStrings(b);
    return b;
}

// Returns the module's status bits. An object with no sysobjects row gets ANSI_NULLS and
// QUOTED_IDENTIFIER both on.
int Executor::moduleStatus(SessionImpl &s, qint64 id) {
    Stmt st(s.db(), QStringLiteral("SELECT status FROM sysobjects WHERE id = ?"));
    st.bind(1, id);
    return st.step() ? st.i(0) : (kStatusAnsiNulls | kStatusQuotedIdent);
}

// A tokenize error is raised at the caller's token `tok`.
Batch Executor::tokenizeText(const QString &text, int tok) const {
    Batch b;
    b.src = text;
    TokenizeError te;
    b.toks = tokenize(text, te);
    if (te.failed)
        fail(te.number, te.message, tok);
    return b;
}

// Parses a declaration list such as "@a int, @b varchar(10) OUTPUT" into names, types and OUTPUT
// flags. Blank text yields no parameters, and each entry must start with a variable.
QVector<Executor::SqlParam> Executor::declaredParams(const QString &decl, int tok) {
    QVector<SqlParam> declared;
    if (decl.trimmed().isEmpty())
        return declared;
    const Batch db = tokenizeText(decl, tok);
    Executor dex(m_s, m_out, db, m_proc);
    for (auto [b, ee] : dex.splitTop(0, db.toks.size() - 1)) {
        int x = b;
        if (db.toks[x].kind != Token::Variable)
            dex.syntaxError(x);
        SqlParam p;
        p.name = db.toks[x].text;
        ++x;
        p.type = dex.readType(x, ee);
        p.output = dex.accept(x, "OUTPUT") || dex.accept(x, "OUT");
        declared.push_back(p);
    }
    return declared;
}

// Unnamed arguments are numbered across the whole call, so @statement and @params take positions 0
// and 1, hence the -2. Example: sp_executesql N'...', N'@a int', 5 maps 5 (position 2) to @a.
// Named arguments match case-insensitively; returns null when nothing matches.
const Executor::SqlParam *Executor::matchParam(const QVector<SqlParam> &declared, const Parameter &p, int &position) {
    if (p.name.isEmpty()) {
        const int idx = position++ - 2;
        return idx >= 0 && idx < declared.size() ? &declared[idx] : nullptr;
    }
    for (const auto &d : declared)
        if (d.name.compare(p.name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// Every declared parameter becomes a variable, NULL unless the call passes a value for it. The
// statement runs seeing only those variables. Afterwards, the values of parameters declared OUTPUT
// are copied back to call arguments whose direction is not Input.
void Executor::spExecuteSql(const ProcCall &c) {
    bool given = false;
    QString stmt = argValue(c.params, 0, "@statement", &given).toString();
    if (!given)
        fail(Msg::ParameterNotSupplied, {QStringLiteral("sp_executesql"), QStringLiteral("@statement")}, c.tok);
    // the parameter list declares the variables the statement sees
    const QVector<SqlParam> declared = declaredParams(argValue(c.params, 1, "@params").toString(), c.tok);
    QHash<QString, Variable> vars;
    for (const SqlParam &d : declared)
        vars.insert(d.name.toLower(), Variable{d.type, QVariant()});
    int position = 0;
    for (const Parameter &p : c.params)
        if (p.direction != Parameter::ReturnValue)
            if (const SqlParam *d = matchParam(declared, p, position))
                vars[d->name.toLower()].value = p.value;
    Batch nb = tokenizeText(stmt, c.tok);
    const SessionImpl::OptionsScope options(m_s); // the statement's SET options end with it
    readQuotedNames(nb, m_s.quotedIdentifier());
    const QHash<QString, Variable> after = runWithVariables(nb, vars);
    // output values back to the caller's parameters
    position = 0;
    for (Parameter &p : c.params) {
        if (p.direction == Parameter::ReturnValue)
            continue;
        const SqlParam *d = matchParam(declared, p, position);
        if (d && d->output && p.direction != Parameter::Input)
            p.value = after.value(d->name.toLower()).value;
    }
}

// The returned copy is taken before ScopedValue restores the caller's variables, so it holds the
// values the batch left.
QHash<QString, Variable> Executor::runWithVariables(const Batch &nb, const QHash<QString, Variable> &vars) {
    const ScopedValue callerVariables(m_s.m_vars, vars);
    runNested(nb);
    return m_s.m_vars;
}

// The current database and the identity scope are restored when the nested batch ends. Its errors
// are marked nested and as having left their scope before being rethrown.
void Executor::runNested(const Batch &nb) {
    const SessionImpl::DatabaseScope database(m_s);
    const SessionImpl::IdentityScope identityScope(m_s);
    Executor ex(m_s, m_out, nb, QString());
    try {
        ex.parseBatchToRun(0, nb.toks.size() - 1);
        ex.run(0, nb.toks.size() - 1);
    } catch (SqlError &se) {
        se.nested = true;
        se.leftScope = true;
        throw;
    }
}

// The object must resolve without a prefix, and text that is empty raises error 15197. Each row
// holds one line with its newline kept: "a\nb" gives the rows "a\n" and "b".
void Executor::spHelpText(const ProcCall &c) {
    QStringList parts = splitObjectName(c.str(0, "@objname"));
    QString pfx;
    auto o = m_s.resolveObject(parts, &pfx);
    if (!o || !pfx.isEmpty())
        fail(Msg::ObjectNotInDatabase, {c.str(0, "@objname"), dbName()}, c.tok);
    QString text = cat().text(o->id);
    if (text.isEmpty())
        fail(15197, QStringLiteral("There is no text for object '%1'.").arg(o->name), c.tok);
    ResultSet rs;
    ColumnInfo ci;
    ci.name = QStringLiteral("Text");
    ci.typeName = QStringLiteral("nvarchar");
    ci.maxLength = 510;
    ci.precision = 255;
    rs.columns << ci;
    int pos = 0;
    while (pos < text.size()) {
        int nl = text.indexOf(u'\n', pos);
        int stop = nl < 0 ? text.size() : nl + 1;
        rs.rows.push_back({QVariant(text.mid(pos, stop - pos))});
        pos = stop;
    }
    m_out.resultSets << rs;
}

// Runs a stored T-SQL procedure by re-reading its CREATE text. The parameter list is parsed, the
// call's arguments are bound to it, and the body after AS runs with those parameters as its only
// variables. Returns RETURN's value, or 0.
std::optional<qint64> Executor::runTsqlProcedure(const ObjInfo &proc, QVector<Parameter> &params, int tok) {
    // a procedure calling procedures (itself, say) stops where SQL Server stops
    if (m_s.m_execDepth >= kMaxProcedureNesting)
        fail(Msg::NestingLimit, {QString::number(kMaxProcedureNesting)}, tok);
    // what the procedure made (#tables, table variables, LOCAL cursors) goes when it ends
    struct DepthGuard {
        // Raising the depth on entry and dropping locals before lowering it keeps what the
        // procedure created tied to its own call level.
        SessionImpl &s;
        explicit DepthGuard(SessionImpl &ss) : s(ss) { ++s.m_execDepth; }
        ~DepthGuard() {
            s.dropLocals(s.m_execDepth - 1, false);
            --s.m_execDepth;
        }
    } depthGuard(m_s);
    SessionImpl::IdentityScope identityScope(m_s);
    const SessionImpl::OptionsScope options(m_s);
    // The ANSI_NULLS and QUOTED_IDENTIFIER bits stored with the procedure apply while it runs.
    const SessionImpl::ModuleSettings settings(m_s, moduleStatus(m_s, proc.id));
    const Batch pb = moduleText(proc.id, tok);
    const int n = pb.toks.size() - 1;
    auto pt = [&](int i) -> const Token & { return pb.toks[i]; };
    // find "CREATE|ALTER PROC[EDURE] name" and the parameter list up to AS
    int k = 0;
    // Skips to PROC or PROCEDURE, then reads the name. A following ";n" is skipped.
    while (k < n && !(pt(k).is("PROC") || pt(k).is("PROCEDURE")))
        ++k;
    ++k;
    Executor pex(m_s, m_out, pb, proc.name);
    pex.readName(k, n);
    if (pt(k).isOp(";"))
        k += 2;
    int depth = 0, asTok = -1, pStart = k;
    // The body's AS is the first AS outside parentheses that does not follow a variable (as in "@p
    // AS int"). It must also not be part of EXECUTE AS CALLER/OWNER/SELF/'user'. When no such AS
    // is found, a syntax error naming the procedure is raised.
    for (int x = k; x < n; ++x) {
        if (pt(x).isOp("("))
            ++depth;
        else if (pt(x).isOp(")"))
            --depth;
        else if (depth == 0 && pt(x).is("AS") && !(x > 0 && pt(x - 1).kind == Token::Variable) &&
                 !executeAsWho(pt(x + 1))) {
            asTok = x;
            break;
        }
    }
    if (asTok < 0)
        fail(Msg::SyntaxNear, {proc.name}, tok);
    // The parameter list stops at WITH options or FOR REPLICATION.
    int pEnd = asTok;
    for (int x = pStart; x < asTok; ++x)
        if (pt(x).is("WITH") || (pt(x).is("FOR") && pt(x + 1).is("REPLICATION"))) {
            pEnd = x;
            break;
        }
    // A parenthesised list drops its opening and closing parentheses.
    if (pStart < pEnd && pt(pStart).isOp("(")) {
        ++pStart;
        --pEnd;
    }
    struct P {
        QString name;
        TypeDesc type;
        bool hasDefault = false;
        QVariant def;
        bool output = false;
    };
    QVector<P> decl;
    if (pStart < pEnd)
        for (auto [b, ee] : pex.splitTop(pStart, pEnd)) {
            int x = b;
            P p;
            p.name = pt(x).text;
            ++x;
            pex.accept(x, "AS");
            p.type = pex.readType(x, ee);
            pex.accept(x, "VARYING");
            if (x < ee && pt(x).isOp("=")) {
                int db = x + 1;
                int de = db;
                while (de < ee && !(pt(de).is("OUT") || pt(de).is("OUTPUT") || pt(de).is("READONLY")))
                    ++de;
                p.hasDefault = true;
                p.def = pex.eval(db, de);
                x = de;
            }
            if (pex.accept(x, "OUT") || pex.accept(x, "OUTPUT"))
                p.output = true;
            decl << p;
        }
    // bind the call's parameters
    QHash<QString, Variable> vars;
    // Counts the call's unnamed arguments, so named arguments do not shift later positions.
    int position = 0;
    QVector<int> boundTo(params.size(), -1);
    for (int a = 0; a < params.size(); ++a) {
        const Parameter &p = params[a];
        if (p.direction == Parameter::ReturnValue)
            continue;
        int idx = -1;
        if (!p.name.isEmpty()) {
            // The loop does not stop at a match, so if two declarations share a name, the later
            // one is bound.
            for (int d = 0; d < decl.size(); ++d)
                if (decl[d].name.compare(p.name, Qt::CaseInsensitive) == 0)
                    idx = d;
            if (idx < 0)
                fail(8145, QStringLiteral("%1 is not a parameter for procedure %2.").arg(p.name, proc.name), tok);
        } else {
            idx = position++;
            if (idx >= decl.size())
                fail(Msg::TooManyArguments, {proc.name}, tok);
        }
        boundTo[a] = idx;
        // DEFAULT takes the declared default, or NULL when none is declared. Values are converted
        // to the declared type, and a failure names the source as varchar for strings and numeric
        // otherwise.
        Variable v{decl[idx].type, p.typeName == u"default" ? decl[idx].def : p.value};
        if (p.typeName == u"default" && !decl[idx].hasDefault)
            v.value = QVariant();
        Error ce;
        if (!v.value.isNull() && !convertForAssignment(decl[idx].type, v.value, TypeDesc(), ce, isV9(m_s.mode())))
            fail(Msg::ConversionError,
                 {v.value.typeId() == QMetaType::QString ? QStringLiteral("varchar") : QStringLiteral("numeric"),
                  decl[idx].type.name},
                 tok);
        vars.insert(decl[idx].name.toLower(), v);
    }
    // Declared parameters left unbound take their default; one without a default raises
    // ParameterNotSupplied.
    for (const P &d : decl)
        if (!vars.contains(d.name.toLower())) {
            if (!d.hasDefault)
                fail(Msg::ParameterNotSupplied, {proc.name, d.name}, tok);
            vars.insert(d.name.toLower(), Variable{d.type, d.def});
        }
    // The caller's variables are hidden for the run and come back when this scope ends.
    const ScopedValue callerVariables(m_s.m_vars, std::move(vars));
    std::optional<qint64> rv = 0;
    try {
        pex.precheck(asTok + 1, n);
        pex.run(asTok + 1, n);
    } catch (const ReturnSignal &r) {
        rv = r.value.value_or(0);
    } catch (SqlError &se) {
        se.leftScope = true;
        throw;
    }
    // OUTPUT values are read while the procedure's variables are still in place. Only arguments
    // bound to a parameter declared OUTPUT, and whose direction is not Input, receive them.
    for (int a = 0; a < params.size(); ++a)
        if (boundTo[a] >= 0 && decl[boundTo[a]].output && params[a].direction != Parameter::Input)
            params[a].value = m_s.m_vars.value(decl[boundTo[a]].name.toLower()).value;
    return rv;
}

} // namespace qbl::engine
