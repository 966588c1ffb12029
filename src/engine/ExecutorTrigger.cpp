// Triggers: the rows a data change touches are captured while it runs (by temporary SQLite
// triggers writing into temp tables), then each T-SQL trigger of the table and event runs once
// for the statement and reads them as inserted and deleted. An INSTEAD OF trigger runs in place
// of the change: the capture skips each row (a view's rows go nowhere) and only it runs.

#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {
// What a trigger's text declares: its events, whether it runs INSTEAD OF the change, where its
// body starts.
struct TriggerHeader {
    bool onInsert = false, onUpdate = false, onDelete = false;
    bool insteadOf = false;
    int bodyStart = -1; // token after AS
};

TriggerHeader readHeader(const QVector<Token> &toks) {
    TriggerHeader h;
    const int n = int(toks.size()) - 1;
    int k = 0;
    while (k < n && !(toks[k].is("FOR") || toks[k].is("AFTER") || toks[k].is("INSTEAD")))
        ++k;
    if (k < n && toks[k].is("INSTEAD")) {
        h.insteadOf = true;
        ++k;
    }
    for (++k; k < n && !toks[k].is("AS"); ++k) {
        h.onInsert = h.onInsert || toks[k].is("INSERT");
        h.onUpdate = h.onUpdate || toks[k].is("UPDATE");
        h.onDelete = h.onDelete || toks[k].is("DELETE");
    }
    if (k < n)
        h.bodyStart = k + 1;
    return h;
}

QString eventWord(TriggerEvent ev) {
    return ev == TriggerEvent::Insert   ? QStringLiteral("INSERT")
           : ev == TriggerEvent::Update ? QStringLiteral("UPDATE")
                                        : QStringLiteral("DELETE");
}
} // namespace

PendingTriggers::~PendingTriggers() {
    if (!db)
        return;
    for (const QString &c : captures)
        execSql(db, QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoteId(c)));
    for (const QString &tb : {insertedTable, deletedTable})
        if (!tb.isEmpty())
            execSql(db, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteId(tb)));
}

QStringList Executor::setColumns(int from, int end) const {
    // the columns an UPDATE's SET list assigns
    QStringList cols;
    int k = from;
    while (k < end && !t(k).is("SET"))
        ++k;
    if (k >= end)
        return cols;
    for (auto [b, ee] : splitTop(k + 1, setListEnd(k + 1, end))) {
        int x = b;
        while (x + 1 < ee && !t(x + 1).isOp("="))
            ++x;
        if (x < ee && t(x).isIdent())
            cols << t(x).text.toLower();
    }
    return cols;
}

void Executor::checkInsteadOfTrigger(const ObjInfo &table, const QString &trigger, bool alter, int tok) {
    const TriggerHeader h = readHeader(m_b.toks);
    if (!h.insteadOf || !(h.onDelete || h.onUpdate) || table.xtype != u"U")
        return;
    // any action but NO ACTION changes the table's rows in place of the statement the trigger replaces
    Stmt st(m_s.db(), QStringLiteral("SELECT o.status FROM sysreferences r INNER JOIN sysobjects o ON o.id = r.constid "
                                     "WHERE r.fkeyid = ?"));
    st.bind(1, table.id);
    while (st.step())
        if ((h.onDelete && deleteAction(st.i(0)) != kNoAction) || (h.onUpdate && updateAction(st.i(0)) != kNoAction))
            fail(2113,
                 QStringLiteral("Cannot %1 INSTEAD OF DELETE or INSTEAD OF UPDATE TRIGGER '%2' on table '%3'. This is  "
                                "because the table has a FOREIGN KEY with cascading DELETE or UPDATE.")
                     .arg(alter ? QStringLiteral("alter") : QStringLiteral("create"), trigger, table.name),
                 tok);
}

std::unique_ptr<PendingTriggers> Executor::prepareTriggers(const ObjInfo &table, TriggerEvent ev, int tok, int end) {
    auto p = std::make_unique<PendingTriggers>();
    p->event = ev;
    p->tableId = table.id;
    Stmt st = cached(QStringLiteral("SELECT id, name FROM sysobjects WHERE parent_obj = ? AND xtype = 'TR' AND "
                                    "(status & 256) = 0 ORDER BY id")); // 256: disabled
    st.bind(1, table.id);
    while (st.step()) {
        const Batch tb = tokenizeText(cat().text(st.i64(0)), tok);
        const TriggerHeader h = readHeader(tb.toks);
        const bool fires = ev == TriggerEvent::Insert   ? h.onInsert
                           : ev == TriggerEvent::Update ? h.onUpdate
                                                        : h.onDelete;
        if (!fires)
            continue;
        // the INSTEAD OF trigger's own change of its table is done as written
        if (h.insteadOf && !m_s.m_runningTriggers.contains(st.i64(0)))
            p->insteadOf = st.i64(0);
        else if (!h.insteadOf)
            p->triggers << st.i64(0);
    }
    // in place of the change, only the INSTEAD OF trigger runs
    if (p->insteadOf)
        p->triggers = {p->insteadOf};
    if (table.xtype == u"V" && !p->insteadOf)
        unsupported(QStringLiteral("VIEW"), tok);
    if (p->triggers.isEmpty())
        return p;
    if (ev == TriggerEvent::Update)
        p->updated = setColumns(tok, end);
    // in place of the change, a table's row is skipped once captured; a view has nothing to change
    const QString timing = !p->insteadOf         ? QStringLiteral("AFTER")
                           : table.xtype == u"V" ? QStringLiteral("INSTEAD OF")
                                                 : QStringLiteral("BEFORE");
    RowCapture c = captureRows(m_s.db(), ++m_s.m_localSerial, QStringLiteral("qbl_"),
                               QStringLiteral("main.") + quoteId(sqliteObjectName(table.id)), cat().columns(table.id),
                               ev, timing, p->insteadOf && table.xtype != u"V");
    p->db = m_s.db();
    p->cols = c.cols;
    p->insertedTable = c.insertedTable;
    p->deletedTable = c.deletedTable;
    p->captures << c.trigger;
    return p;
}

RowCapture captureRows(sqlite3 *db, int serial, const QString &stem, const QString &source,
                       const QVector<ColInfo> &tableCols, TriggerEvent ev, const QString &timing, bool skipRow) {
    RowCapture c;
    QStringList defs, newCols, oldCols;
    for (ColInfo col : tableCols) {
        col.computed = false;
        col.nullable = true;
        c.cols << col;
        defs << quoteId(col.name) + u' ' + col.type.sqliteDecl();
        newCols << QStringLiteral("NEW.") + quoteId(col.name);
        oldCols << QStringLiteral("OLD.") + quoteId(col.name);
    }
    c.insertedTable = QStringLiteral("%1inserted_%2").arg(stem).arg(serial);
    c.deletedTable = QStringLiteral("%1deleted_%2").arg(stem).arg(serial);
    for (const QString &tb : {c.insertedTable, c.deletedTable})
        execSql(db, QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(quoteId(tb), defs.join(QStringLiteral(", "))));
    // an UPDATE writes both tables row by row, so that the rowids pair a row's new and old values
    QStringList body;
    if (ev != TriggerEvent::Delete)
        body << QStringLiteral("INSERT INTO %1 VALUES(%2);").arg(quoteId(c.insertedTable), newCols.join(u','));
    if (ev != TriggerEvent::Insert)
        body << QStringLiteral("INSERT INTO %1 VALUES(%2);").arg(quoteId(c.deletedTable), oldCols.join(u','));
    if (skipRow)
        body << QStringLiteral("SELECT RAISE(IGNORE);");
    c.trigger = QStringLiteral("%1capture_%2").arg(stem).arg(serial);
    execSql(db, QStringLiteral("CREATE TEMP TRIGGER %1 %2 %3 ON %4 BEGIN %5 END")
                    .arg(quoteId(c.trigger), timing, eventWord(ev), source, body.join(u' ')));
    return c;
}

void Executor::insertInstead(PendingTriggers &p, const ObjInfo &table, const QVector<int> &targetCols,
                             const QVector<QVector<QVariant>> &rows, const QVector<QVector<bool>> &useDefault,
                             int tok) {
    const QVector<ColInfo> cols = cat().columns(table.id);
    QStringList marks;
    for (int c = 0; c < p.cols.size(); ++c)
        marks << QStringLiteral("?");
    Stmt ins(m_s.db(),
             QStringLiteral("INSERT INTO temp.%1 VALUES(%2)").arg(quoteId(p.insertedTable), marks.join(u',')));
    for (int r = 0; r < rows.size(); ++r) {
        ins.reset();
        for (int c = 0; c < p.cols.size(); ++c) {
            const ColInfo &col = p.cols[c];
            QVariant v;
            bool given = false;
            for (int k = 0; k < targetCols.size(); ++k)
                if (cols[targetCols[k]].colid == col.colid && (useDefault.isEmpty() || !useDefault[r][k])) {
                    v = rows[r][k];
                    given = true;
                }
            if (!given && col.cdefault)
                v = evalDefault(col.cdefault, tok);
            Error ce;
            if (!v.isNull() && !convertForColumn(col.type, v, ce, col.name, isV9(m_s.mode())))
                fail(ce, tok);
            bindVariant(ins.get(), c + 1, v);
        }
        ins.step();
    }
    m_s.m_rowCount = rows.size();
    m_out.recordsAffected = rows.size();
}

QByteArray Executor::columnsUpdatedMask(const PendingTriggers &p) const {
    const QVector<ColInfo> cols = cat().columns(p.tableId);
    int last = 0;
    for (const ColInfo &c : cols)
        last = qMax(last, c.colid);
    QByteArray mask((last + 7) / 8, '\0');
    for (const ColInfo &c : cols)
        if (c.colid > 0 && (p.event == TriggerEvent::Insert || p.updated.contains(c.name.toLower())))
            mask[(c.colid - 1) / 8] = char(mask[(c.colid - 1) / 8] | (1 << ((c.colid - 1) % 8)));
    return mask;
}

void Executor::fireTriggers(PendingTriggers &p, int tok) {
    if (p.triggers.isEmpty())
        return;
    for (const QString &c : p.captures)
        execSql(m_s.db(), QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoteId(c)));
    p.captures.clear();
    qint64 affected = p.affected >= 0 ? p.affected : m_s.m_rowCount;
    if (p.insteadOf) {
        // the rows the statement would have changed
        Stmt n(m_s.db(), QStringLiteral("SELECT COUNT(*) FROM temp.%1")
                             .arg(quoteId(p.event == TriggerEvent::Delete ? p.deletedTable : p.insertedTable)));
        n.step();
        affected = n.i64(0);
    }
    const qint64 recordsAffected = m_out.recordsAffected;
    for (qint64 id : p.triggers)
        if (!m_s.m_runningTriggers.contains(id)) // a trigger does not fire itself again
            runTrigger(p, id, affected, tok);
    m_s.m_rowCount = affected;
    m_out.recordsAffected = recordsAffected;
}

void Executor::runTrigger(const PendingTriggers &p, qint64 id, qint64 affected, int tok) {
    auto trig = cat().objectById(id);
    if (!trig)
        return;
    if (m_s.m_execDepth >= kMaxProcedureNesting)
        fail(Msg::NestingLimit, {QString::number(kMaxProcedureNesting)}, tok);
    const SessionImpl::OptionsScope options(m_s);
    const SessionImpl::ModuleSettings settings(m_s, moduleStatus(m_s, id));
    const Batch tb = moduleText(id, tok);
    const TriggerHeader h = readHeader(tb.toks);
    if (h.bodyStart < 0)
        fail(Msg::SyntaxNear, {trig->name}, tok);
    // the trigger runs one level deeper, with variables of its own, inside the statement's transaction
    struct Scope {
        SessionImpl &s;
        QHash<QString, Variable> vars;
        bool implicitTran;
        explicit Scope(SessionImpl &ss) : s(ss), vars(ss.m_vars), implicitTran(ss.m_tranCount == 0) {}
        ~Scope() {
            s.dropLocals(s.m_execDepth - 1, false);
            --s.m_execDepth;
            s.m_vars = vars;
            s.m_triggers.removeLast();
            s.m_runningTriggers.removeLast();
        }
    };
    Scope scope(m_s);
    SessionImpl::IdentityScope identityScope(m_s);
    ++m_s.m_execDepth;
    m_s.m_vars.clear();
    TriggerContext ctx;
    ctx.updatedColumns = p.updated;
    ctx.allColumns = p.event == TriggerEvent::Insert;
    ctx.columnsUpdated = columnsUpdatedMask(p);
    m_s.m_triggers.push_back(ctx);
    m_s.m_runningTriggers.push_back(id);
    m_s.lendChangedRows(p.insertedTable, p.deletedTable, p.cols);
    m_s.m_rowCount = affected;
    if (scope.implicitTran)
        m_s.m_tranCount = 1;
    Executor tex(m_s, m_out, tb, trig->name);
    try {
        tex.precheck(h.bodyStart, int(tb.toks.size()) - 1);
        tex.run(h.bodyStart, int(tb.toks.size()) - 1);
    } catch (const ReturnSignal &) {
    } catch (...) {
        // an error that ends the trigger ends the transaction it ran in, the user's one too: what
        // the script does next does not go on inside it (to be rolled back at disconnect)
        // (inside TRY the CATCH block decides)
        if (!scope.implicitTran && m_s.m_tranCount > 0 && m_s.m_tryDepth == 0) {
            m_s.m_savepoints.clear();
            execSql(m_s.db(), QStringLiteral("ROLLBACK"));
            execSql(m_s.db(), QStringLiteral("BEGIN"));
            m_s.m_tranCount = 0;
        }
        if (scope.implicitTran)
            m_s.m_tranCount = 0;
        throw;
    }
    if (m_s.m_tranCount == 0) {
        // ROLLBACK TRANSACTION in the trigger: the work is undone and the batch ends; 2005 says so
        // with error 3609, after the error the trigger raised
        const Error ended =
            makeError(3609, QStringLiteral("The transaction ended in the trigger. The batch has been aborted."));
        SqlError se;
        se.e = m_s.m_pendingError ? *m_s.m_pendingError : ended;
        if (m_s.m_pendingError && isV9(m_s.mode()))
            m_out.addMessage(QStringLiteral("Msg %1, Level %2, State %3: %4")
                                 .arg(ended.number)
                                 .arg(ended.severity)
                                 .arg(ended.state)
                                 .arg(ended.message));
        throw se;
    }
    if (scope.implicitTran)
        m_s.m_tranCount = 0;
}

std::optional<int> moduleProperty(SessionImpl &s, const ObjInfo &o, const QString &property) {
    const auto tokens = [&] {
        TokenizeError te;
        return tokenize(s.catalog().text(o.id), te);
    };
    const auto status = [&] {
        Stmt st(s.db(), QStringLiteral("SELECT status FROM sysobjects WHERE id = ?"));
        st.bind(1, o.id);
        return st.step() ? st.i(0) : 0;
    };
    if (property.startsWith(u"execis") && property.endsWith(u"trigger") && o.xtype != u"TR")
        return std::nullopt;
    if (property == u"execisinserttrigger" || property == u"execisupdatetrigger" ||
        property == u"execisdeletetrigger" || property == u"execisaftertrigger" ||
        property == u"execisinsteadoftrigger") {
        const TriggerHeader h = readHeader(tokens());
        return property == u"execisinserttrigger"   ? h.onInsert
               : property == u"execisupdatetrigger" ? h.onUpdate
               : property == u"execisdeletetrigger" ? h.onDelete
               : property == u"execisaftertrigger"  ? !h.insteadOf
                                                    : h.insteadOf;
    }
    if (property == u"execistriggerdisabled")
        return (status() & 256) != 0;
    if (property == u"cnstisnottrusted" && (o.xtype == u"F" || o.xtype == u"C"))
        return (status() & (kStatusConstraintNotTrusted | kStatusConstraintDisabled)) != 0;
    if (property == u"cnstisdisabled" && (o.xtype == u"F" || o.xtype == u"C"))
        return (status() & kStatusConstraintDisabled) != 0;
    if (property == u"isschemabound") {
        // WITH SCHEMABINDING before the body of a view or function
        if (o.xtype != u"V" && o.xtype != u"FN" && o.xtype != u"IF" && o.xtype != u"TF")
            return 0;
        const QVector<Token> toks = tokens();
        int depth = 0;
        bool named = false;
        for (const Token &k : toks) {
            depth += k.isOp("(") ? 1 : k.isOp(")") ? -1 : 0;
            named = named || k.is("VIEW") || k.is("FUNCTION");
            if (depth == 0 && named && k.is("SCHEMABINDING"))
                return 1;
            if (depth == 0 && named && (k.is("AS") || k.is("BEGIN") || k.is("RETURN")))
                return 0;
        }
        return 0;
    }
    return std::nullopt;
}

} // namespace qbl::engine
