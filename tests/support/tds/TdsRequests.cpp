// SQL batches and RPCs of the TDS test endpoint (see TdsRequests.h).

#include "support/tds/TdsRequests.h"

using qbl::engine::Error;
using qbl::engine::ExecResult;
using qbl::engine::Parameter;

namespace qbltest::tds {

namespace {

// Procedures an RPC may name by number instead of by name.
QString WellKnownProcedure(quint16 id) {
    switch (id) {
    case 10:
        return QStringLiteral("sp_executesql");
    case 11:
        return QStringLiteral("sp_prepare");
    case 12:
        return QStringLiteral("sp_execute");
    case 13:
        return QStringLiteral("sp_prepexec");
    case 15:
        return QStringLiteral("sp_unprepare");
    default:
        return QStringLiteral("sp_unknown_%1").arg(id);
    }
}

// One parameter of an RPC as it came: the engine's parameter and the wire type to answer in.
struct RpcParam {
    Parameter p;
    WireType type;
    bool output = false;
};

Error ProtocolError(const QString &what) {
    Error e;
    e.number = 8009;
    e.severity = 16;
    e.message = QStringLiteral("The incoming tabular data stream (TDS) protocol stream is incorrect. %1").arg(what);
    return e;
}

} // namespace

void RequestAnswerer::skipAllHeaders(Reader &r) const {
    if (m_version != Version::V72)
        return;
    const quint32 total = r.u32();
    if (total >= 4)
        r.bytes(total - 4);
}

void RequestAnswerer::writeDatabaseChange(Writer &w) {
    const QString now = m_session.currentDatabase();
    if (now.compare(m_database, Qt::CaseSensitive) == 0)
        return;
    WriteDatabaseChange(w, now, m_database, 1, m_server, m_version);
    m_database = now;
}

namespace {

// The messages of a call (PRINT and the like), each sent in its place among the results and the
// statement errors, as the server sends them while the batch runs.
class MessageFeed {
public:
    MessageFeed(const ExecResult &out, const QString &server, Version v) : m_out(out), m_server(server), m_v(v) {}

    // Sends the messages that arose before the `results`-th result and the `errors`-th error.
    void upTo(Writer &w, qsizetype results, qsizetype errors) {
        for (; m_next < m_out.messages.size(); ++m_next) {
            const ExecResult::MessagePlace at = m_out.messagePlaces.value(m_next);
            if (at.results > results || at.errors > errors)
                return;
            Error info;
            info.severity = 0;
            info.message = m_out.messages[m_next];
            WriteMessage(w, false, info, m_server, m_v);
        }
    }
    void rest(Writer &w) { upTo(w, m_out.resultSets.size() + 1, m_out.statementErrors.size() + 1); }

private:
    const ExecResult &m_out;
    const QString &m_server;
    Version m_v;
    qsizetype m_next = 0;
};

} // namespace

bool RequestAnswerer::writeFatal(Writer &w, const Error &e) {
    if (e.severity < kFatalSeverity)
        return false;
    WriteMessage(w, true, e, m_server, m_version);
    WriteDone(w, kDone, kDoneError, 0, m_version);
    m_connectionEnded = true;
    return true;
}

void RequestAnswerer::writeOutcome(Writer &w, bool ok, const ExecResult &out, const Error &err, bool inProc,
                                   bool last) {
    writeDatabaseChange(w);
    MessageFeed messages(out, m_server, m_version);
    // Results, messages and the errors of the statements the batch went on after, as they arose:
    // each statement ends with its DONE (DONEINPROC in a procedure), an error's with the error
    // bit. An error of severity 20 or more ends the answer and the connection.
    const quint8 step = inProc ? kDoneInProc : kDone;
    const QVector<ExecResult::StatementError> &errors = out.statementErrors;
    qsizetype nextError = 0;
    auto errorsBefore = [&](qsizetype results) {
        for (; nextError < errors.size() && errors[nextError].resultsBefore <= results; ++nextError) {
            messages.upTo(w, results, nextError);
            if (writeFatal(w, errors[nextError].error))
                return false;
            WriteMessage(w, true, errors[nextError].error, m_server, m_version);
            WriteDone(w, step, kDoneMore | kDoneError, 0, m_version);
        }
        return true;
    };
    for (qsizetype k = 0; k < out.resultSets.size(); ++k) {
        if (!errorsBefore(k))
            return;
        messages.upTo(w, k, nextError);
        const auto &rs = out.resultSets[k];
        WriteResultSet(w, rs, m_version);
        WriteDone(w, step, kDoneMore | kDoneCount, rs.rows.size(), m_version);
    }
    if (!errorsBefore(out.resultSets.size()))
        return;
    messages.rest(w);
    // The call fails with the first statement error when nothing else ended it; otherwise the
    // error that ended it comes last.
    const bool endedByError = !ok && qbl::engine::endedByError(out, err);
    if (endedByError && writeFatal(w, err))
        return;
    if (endedByError)
        WriteMessage(w, true, err, m_server, m_version);
    quint16 status = endedByError ? kDoneError : 0;
    qint64 count = 0;
    if (out.recordsAffected >= 0) {
        status |= kDoneCount;
        count = out.recordsAffected;
    }
    if (inProc) {
        if (out.recordsAffected >= 0)
            WriteDone(w, kDoneInProc, kDoneMore | kDoneCount, count, m_version);
        return; // the caller writes RETURNSTATUS, RETURNVALUE and DONEPROC
    }
    WriteDone(w, kDone, quint16(status | (last ? 0 : kDoneMore)), count, m_version);
}

Writer RequestAnswerer::batch(const QByteArray &message) {
    Reader r(message);
    skipAllHeaders(r);
    const QString text = r.ucs2(r.left() / 2);
    ExecResult out;
    Error err;
    const bool ok = m_session.execute(text, out, err);
    Writer w;
    writeOutcome(w, ok, out, err, false, true);
    return w;
}

Writer RequestAnswerer::rpc(const QByteArray &message) {
    Reader r(message);
    skipAllHeaders(r);
    Writer w;
    for (int guard = 0; guard < 256 && r.ok && r.left() > 0; ++guard) {
        if (!callOne(r, w))
            break;
        if (r.left() > 0) {
            const quint8 separator = r.u8(); // 0x80 (7.1) or 0xFF (7.2) between calls of one request
            if (separator != 0x80 && separator != 0xFF)
                break;
        }
    }
    return w;
}

bool RequestAnswerer::callOne(Reader &r, Writer &w) {
    const quint16 nameLength = r.u16();
    QString name = nameLength == 0xFFFF ? WellKnownProcedure(r.u16()) : r.ucs2(nameLength);
    r.u16(); // option flags
    QVector<RpcParam> params;
    while (r.ok && r.left() > 0) {
        if (r.peek() == 0x80 || r.peek() == 0xFF)
            break; // the separator before the next call of the request
        RpcParam rp;
        rp.p.name = r.bVarchar();
        const quint8 status = r.u8();
        rp.output = (status & 1) != 0;
        rp.type = ReadTypeInfo(r, m_version);
        rp.p.value = ReadValue(r, rp.type);
        rp.p.typeName = rp.type.name;
        rp.p.direction = rp.output ? Parameter::InputOutput : Parameter::Input;
        params << rp;
    }
    if (!r.ok) {
        WriteMessage(w, true, ProtocolError(QStringLiteral("RPC '%1' is malformed.").arg(name)), m_server, m_version);
        WriteDone(w, kDoneProc, kDoneError, 0, m_version);
        return false;
    }

    // sp_prepexec / sp_execute / sp_unprepare run as sp_executesql with a handle of the endpoint's own.
    int handle = 0;
    int handleIndex = -1;
    if (name.compare(QLatin1String("sp_prepexec"), Qt::CaseInsensitive) == 0 && params.size() >= 3) {
        handle = m_nextHandle++;
        handleIndex = 0;
        m_prepared.insert(handle, params[2].p.value.toString() + QChar(0) + params[1].p.value.toString());
        RpcParam def = params[1];
        params[1] = params[2];
        params[2] = def;
        params.removeFirst();
        name = QStringLiteral("sp_executesql");
    } else if (name.compare(QLatin1String("sp_execute"), Qt::CaseInsensitive) == 0 && !params.isEmpty()) {
        const QStringList parts = m_prepared.value(int(params[0].p.value.toLongLong())).split(QChar(0));
        params.removeFirst();
        RpcParam stmt, def;
        stmt.p.value = parts.value(0);
        def.p.value = parts.value(1);
        params.prepend(def);
        params.prepend(stmt);
        name = QStringLiteral("sp_executesql");
    } else if (name.compare(QLatin1String("sp_unprepare"), Qt::CaseInsensitive) == 0) {
        m_prepared.remove(int(params.value(0).p.value.toLongLong()));
        WriteReturnStatus(w, 0);
        WriteDone(w, kDoneProc, kDoneFinal, 0, m_version);
        return true;
    }

    QVector<Parameter> call;
    for (const RpcParam &rp : params)
        call << rp.p;
    ExecResult out;
    Error err;
    const bool ok = m_session.callProcedure(name, call, out, err);
    writeOutcome(w, ok, out, err, true, true);
    if (m_connectionEnded)
        return false;
    WriteReturnStatus(w, out.returnValue.value_or(ok ? 0 : -6));
    if (handleIndex == 0) {
        WireType intType = WireTypeForValue(QVariant(int(handle)), m_version);
        WriteReturnValue(w, 0, QString(), intType, QVariant(handle), m_version);
    }
    const int shift = handleIndex == 0 ? 1 : 0;
    for (int i = 0; i < params.size() && i < call.size(); ++i) {
        if (!params[i].output)
            continue;
        WireType t = params[i].type;
        const QVariant &v = call[i].value;
        if (!t.plp && !v.isNull() && (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)) {
            qbl::engine::ColumnInfo c;
            c.typeName = t.name;
            c.maxLength = t.size;
            t = WireTypeFor(c, m_version, {{v}}, 0);
        }
        WriteReturnValue(w, i + shift, params[i].p.name, t, v, m_version);
    }
    quint16 status = ok ? 0 : kDoneError;
    if (out.recordsAffected >= 0)
        status |= kDoneCount;
    WriteDone(w, kDoneProc, status, qMax<qint64>(out.recordsAffected, 0), m_version);
    return true;
}

} // namespace qbltest::tds
