// quorbel-sql: runs T-SQL on a server the way Quorbel reaches it, for scripts, checks and the demo.
//
//   quorbel-sql -S SERVER [-d DATABASE] [-U LOGIN [-P PASSWORD]] (-i FILE | -Q QUERY)
//
// Every result set is printed as a tab-separated header line and its rows (NULL for Null),
// followed by an empty line; every error as "Msg N, Level L, State S, Line X" and its message
// (on standard error), each in its place among the results as the server gives them. GO lines
// separate the batches of an -i file. The exit status is 0 when everything ran, 1 after any
// error and 2 for a wrong command line.

#include "ado/Ado.h"
#include "db/Gateway.h"
#include "db/SqlText.h"
#include "engine/Engine.h"
#include "platform/UserFolders.h"
#include "state/Globals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace {

const char kUsage[] =
    "usage: quorbel-sql -S SERVER [-d DATABASE] [-U LOGIN [-P PASSWORD]] [-V 8|9|9rtm] (-i FILE | -Q QUERY)\n"
    "  -S SERVER    the server; embedded:NAME is Quorbel's embedded server NAME (created when missing),\n"
    "               any other name a SQL Server (host, host\\instance or host,port)\n"
    "  -d DATABASE  the database to start in (default: the login's default database)\n"
    "  -U LOGIN     SQL Server authentication with this login (default: Windows authentication)\n"
    "  -P PASSWORD  the login's password; better: set QBL_SQL_PASSWORD in the environment\n"
    "  -V VERSION   the version a new embedded server answers as: 8 (SQL Server 2000), 9 (2005 SP2,\n"
    "               the default) or 9rtm (2005 RTM); an existing server keeps its own\n"
    "  -i FILE      run the T-SQL script FILE (UTF-8, or UTF-16 with a byte-order mark); lines\n"
    "               holding only GO [count] separate its batches\n"
    "  -Q QUERY     run QUERY as one batch\n";

struct Options {
    QString server;
    QString database;
    QString login; // empty: Windows authentication
    QString password;
    QString inputFile;
    QString query;
    qbl::engine::VersionMode version = qbl::engine::VersionMode::Sql2005Sp2; // of a new embedded server
};

struct Batch {
    QString text;
    int repeat = 1;
};

// A failure as the server reports it.
struct Failure {
    int number = 0;
    int severity = 16;
    int state = 1;
    int line = 1;
    QString procedure;
    QString message;
};

// One result set, already as text.
struct Table {
    QStringList header;
    QVector<QStringList> rows;
};

// What a batch gave: its results and errors in the server's order, and its messages.
struct BatchOutcome {
    QVector<std::variant<Table, Failure>> parts;
    QStringList messages;
    bool failed() const {
        return std::any_of(parts.begin(), parts.end(), [](const auto &p) { return p.index() == 1; });
    }
};

QTextStream &out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream &err() {
    static QTextStream s(stderr);
    return s;
}

QString ValueText(const QVariant &v) {
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    default:
        return v.toString();
    }
}

Failure FailureOf(const std::exception &ex) {
    Failure f;
    if (const auto *e = dynamic_cast<const ado::Error *>(&ex)) {
        // The server's own number when it gave one; otherwise (no server reached, an error of
        // the data-access layer) the ADO number the program would show.
        f.number = e->nativeError != 0 ? e->nativeError : e->number;
        f.severity = e->severity;
        f.state = e->state;
        f.line = e->line;
        f.procedure = e->procedure;
        f.message = e->description;
    } else if (const auto *a = dynamic_cast<const AppError *>(&ex)) {
        f.number = a->number;
        f.message = a->description;
    } else {
        f.message = QString::fromLocal8Bit(ex.what());
    }
    return f;
}

Table TableOf(const ado::Recordset &rs) {
    Table t;
    const int columns = rs.FieldCount();
    for (int c = 0; c < columns; ++c)
        t.header << rs.Fields(c).Name();
    // Walk a clone so the recordset handed in keeps its position.
    ado::Recordset walk = rs.Clone();
    for (; !walk.Eof(); walk.MoveNext()) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << ValueText(walk.Value(c));
        t.rows << cells;
    }
    return t;
}

// The result after rs, Nothing at the end; the errors on the way are added to o.
ado::Recordset NextResult(ado::Recordset &rs, BatchOutcome &o) {
    for (;;) {
        try {
            return rs.NextRecordset();
        } catch (const ado::Error &ex) {
            o.parts << FailureOf(ex); // the batch went on past the failed statement
        }
    }
}

// The one place that talks to the server, through the data-access layer the program uses:
// connects as the options say and runs the batches in order on that one connection, handing
// each batch's outcome to `report`. A failed connection comes back as the function's result;
// nothing runs then.
std::optional<Failure> RunBatches(const Options &opt, const QVector<Batch> &batches,
                                  const std::function<void(const BatchOutcome &)> &report) {
    QString instance;
    if (ado::IsEmbeddedDataSource(opt.server, &instance) && !qbl::engine::instanceExists(instance)) {
        qbl::engine::Error e;
        if (!qbl::engine::createInstance(instance, opt.version, e))
            return Failure{e.number, e.severity, e.state, e.line, e.procedure, e.message};
    }

    tServer server;
    server.strName = opt.server;
    server.blnSQLAuth = !opt.login.isEmpty();
    server.strLoginName = opt.login;
    server.strPassword = opt.password;
    ado::Connection cn = ado::Connection::New();
    try {
        // Built as the gateway builds it: every value quoted where it must be, so no value can
        // add or change an attribute. The string holds the password: it is never printed.
        cn.SetConnectionString(BuildAdoConnectionString(server, opt.database, !opt.database.isEmpty()));
        server.strPassword.fill(QLatin1Char(' '));
        cn.SetCommandTimeout(0);      // scripts run as long as they need
        cn.SetDeferBatchErrors(true); // the results before a failing statement are shown too
        cn.Open();
    } catch (const std::exception &ex) {
        return FailureOf(ex);
    }

    for (const Batch &b : batches) {
        for (int i = 0; i < b.repeat; ++i) {
            BatchOutcome o;
            try {
                ado::Recordset rs = cn.Execute(b.text, nullptr, ado::adCmdText);
                while (!rs.IsNothing()) {
                    if (rs.State() == ado::adStateOpen)
                        o.parts << TableOf(rs);
                    rs = NextResult(rs, o);
                }
            } catch (const std::exception &ex) {
                o.parts << FailureOf(ex);
            }
            o.messages = cn.InfoMessages();
            report(o);
            if (cn.State() != ado::adStateOpen)
                return std::nullopt; // the connection is gone: nothing more can run
        }
    }
    return std::nullopt;
}

void PrintFailure(const Failure &f) {
    err() << "Msg " << f.number << ", Level " << f.severity << ", State " << f.state;
    if (!f.procedure.isEmpty())
        err() << ", Procedure " << f.procedure;
    err() << ", Line " << f.line << '\n' << f.message << '\n';
    err().flush();
}

void PrintTable(const Table &t) {
    out() << t.header.join(QLatin1Char('\t')) << '\n';
    for (const QStringList &row : t.rows)
        out() << row.join(QLatin1Char('\t')) << '\n';
    out() << '\n';
    out().flush();
}

// The results and errors in their order; the messages before the first error.
void PrintOutcome(const BatchOutcome &o) {
    bool messagesShown = false;
    auto showMessages = [&] {
        if (std::exchange(messagesShown, true))
            return;
        for (const QString &m : o.messages)
            out() << m << '\n';
        out().flush();
    };
    for (const auto &part : o.parts) {
        if (const Table *t = std::get_if<Table>(&part)) {
            PrintTable(*t);
        } else {
            showMessages();
            PrintFailure(std::get<Failure>(part));
        }
    }
    showMessages();
}

// Splits a script into batches at lines that read as GO (db/SqlText.h, BatchSeparatorRepeat: any
// case, optionally followed by a repeat count and a -- comment). A GO inside a block comment, a string literal or a
// quoted name that spans lines does not count. Line ends stay as written (CR LF or LF), since the texts of procedures,
// views and the like are stored exactly as sent.
QVector<Batch> SplitBatches(const QString &script) {
    QVector<Batch> batches;
    QStringList current;
    int commentDepth = 0;
    QChar closer; // the quote or bracket an open literal or name waits for
    auto flush = [&](int repeat) {
        QString text = current.join(QLatin1Char('\n')); // lines keep their own CR
        current.clear();
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        if (!text.trimmed().isEmpty())
            batches.push_back({text, repeat});
    };
    QStringList lines = script.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, not a line of its own
    for (const QString &line : lines) {
        if (commentDepth == 0 && closer.isNull()) {
            QString bare = line;
            if (bare.endsWith(QLatin1Char('\r')))
                bare.chop(1);
            if (const int repeat = BatchSeparatorRepeat(bare); repeat > 0) {
                flush(repeat);
                continue;
            }
        }
        current << line;
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
            if (!closer.isNull()) {
                if (c == closer) {
                    if (next == closer)
                        ++i; // doubled: part of the literal or name
                    else
                        closer = QChar();
                }
            } else if (commentDepth > 0) {
                if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                    ++commentDepth;
                    ++i;
                } else if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                    --commentDepth;
                    ++i;
                }
            } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                break; // the rest of the line is a comment
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                commentDepth = 1;
                ++i;
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                closer = c;
            } else if (c == QLatin1Char('[')) {
                closer = QLatin1Char(']');
            }
        }
    }
    flush(1);
    return batches;
}

// The text of a script file: UTF-16 (either byte order) or UTF-8 by its byte-order mark, UTF-8
// without one; the mark itself is not part of the text.
QString DecodeScript(const QByteArray &bytes) {
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decode(encoding.value_or(QStringConverter::Utf8));
    QString script = decode(bytes);
    if (script.startsWith(QChar(0xFEFF)))
        script.remove(0, 1);
    return script;
}

// Sets the option of one flag (-S -d -U -P -i -Q -V) to its value; "" when done, else the problem
// (an unknown flag, as written in `arg`, or an unknown version).
QString SetOption(Options &opt, QChar flag, const QString &value, const QString &arg) {
    switch (flag.toLatin1()) {
    case 'S':
        opt.server = value;
        break;
    case 'd':
        opt.database = value;
        break;
    case 'U':
        opt.login = value;
        break;
    case 'P':
        opt.password = value;
        break;
    case 'i':
        opt.inputFile = value;
        break;
    case 'Q':
        opt.query = value;
        break;
    case 'V':
        if (value == QLatin1String("8"))
            opt.version = qbl::engine::VersionMode::Sql2000;
        else if (value == QLatin1String("9"))
            opt.version = qbl::engine::VersionMode::Sql2005Sp2;
        else if (value.compare(QLatin1String("9rtm"), Qt::CaseInsensitive) == 0)
            opt.version = qbl::engine::VersionMode::Sql2005Rtm;
        else
            return QStringLiteral("unknown version %1: give 8, 9 or 9rtm").arg(value);
        break;
    default:
        return QStringLiteral("unknown option: %1").arg(arg);
    }
    return QString();
}

// Checks the options given together and takes a login's password from QBL_SQL_PASSWORD when -P
// was not given; "" when they can run, else the problem.
QString CompleteOptions(Options &opt) {
    if (opt.server.isEmpty())
        return QStringLiteral("no server given (-S)");
    if (opt.inputFile.isEmpty() == opt.query.isEmpty())
        return QStringLiteral("give either -i FILE or -Q QUERY");
    // An embedded instance name becomes a folder name: keep it to one plain path component.
    QString name;
    if (ado::IsEmbeddedDataSource(opt.server, &name) &&
        (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
         name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))))
        return QStringLiteral("not a valid embedded server name: %1").arg(opt.server);
    if (!opt.login.isEmpty() && opt.password.isNull()) {
        if (!qEnvironmentVariableIsSet("QBL_SQL_PASSWORD"))
            return QStringLiteral("no password for login %1: give -P or set QBL_SQL_PASSWORD").arg(opt.login);
        opt.password = qEnvironmentVariable("QBL_SQL_PASSWORD");
        if (opt.password.isNull())
            opt.password = QLatin1String("");
    }
    return QString();
}

// Reads the command line into opt (out). False when the tool is not to run: problem (out) says
// why, "" when help was asked for.
bool ParseArguments(const QStringList &args, Options &opt, QString &problem) {
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QLatin1String("-?") || a == QLatin1String("-h") || a == QLatin1String("--help")) {
            problem.clear();
            return false;
        }
        if (a.size() < 2 || a[0] != QLatin1Char('-')) {
            problem = QStringLiteral("unexpected argument: %1").arg(a);
            return false;
        }
        QString value;
        if (a.size() > 2) {
            value = a.mid(2); // -Sserver
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            problem = QStringLiteral("option %1 needs a value").arg(a);
            return false;
        }
        problem = SetOption(opt, a[1], value, a);
        if (!problem.isEmpty())
            return false;
    }
    problem = CompleteOptions(opt);
    return problem.isEmpty();
}

} // namespace

int main(int argc, char **argv) {
    UseHomeFromUserDatabase(); // the same folders as the program's under a bare scheduler
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorbel-sql"));

    Options opt;
    QString problem;
    if (!ParseArguments(QCoreApplication::arguments(), opt, problem)) {
        if (!problem.isEmpty())
            err() << "quorbel-sql: " << problem << '\n';
        err() << kUsage;
        err().flush();
        return problem.isEmpty() ? 0 : 2;
    }

    QVector<Batch> batches;
    if (!opt.inputFile.isEmpty()) {
        QFile f(opt.inputFile);
        if (!f.open(QIODevice::ReadOnly)) {
            err() << "quorbel-sql: cannot read " << opt.inputFile << ": " << f.errorString() << '\n';
            err().flush();
            return 1;
        }
        batches = SplitBatches(DecodeScript(f.readAll()));
    } else {
        batches.push_back({opt.query, 1});
    }

    bool failed = false;
    const std::optional<Failure> connectFailure = RunBatches(opt, batches, [&](const BatchOutcome &o) {
        PrintOutcome(o);
        failed = failed || o.failed();
    });
    if (connectFailure) {
        PrintFailure(*connectFailure);
        return 1;
    }
    return failed ? 1 : 0;
}
