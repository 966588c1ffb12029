// The record comparison engine: statements, cursors, the two matching methods and the grid rows.

#include "datacompare/RecordCompare.h"

#include "ado/Ado.h"
#include "ado/ForwardCursor.h"
#include "datacompare/CompareRows.h"
#include "datacompare/CompareValueText.h"
#include "datacompare/IgnoredColumns.h"
#include "db/Gateway.h"
#include "db/TableScript.h"
#include "state/Globals.h"
#include "state/TraceLog.h"

#include <QElapsedTimer>

#include <vector>

namespace {

using Row = CompareRow;

// The run's own failure (a refused key, a failed count): ends it like a data-access error.
struct RunFailure {
    QString text;
};

QString CompareErrorText(qint32 number, const QString &description) {
    QString text = QStringLiteral("Error occured while comparing records.");
    if (number != 0)
        text += QStringLiteral("\r\n\r\nError ") + QString::number(number) + QStringLiteral(" (") + description +
                QStringLiteral(").");
    return text + QStringLiteral("\r\n");
}

ado::Connection OpenSideConnection(tServer &server, const QString &database) {
    ado::Connection cn = ado::Connection::New();
    cn.SetCommandTimeout(glngCommandTimeout);
    cn.Open(BuildAdoConnectionString(server, database, true));
    return cn;
}

QVector<CompareColumn> ColumnsOf(const ado::ForwardCursor &cur) {
    QVector<CompareColumn> columns;
    for (const ado::ColumnInfo &c : cur.Columns())
        columns << CompareColumn{c.type, c.numericScale};
    return columns;
}

Row ReadRow(const ado::ForwardCursor &cur, const QVector<CompareColumn> &columns) {
    RowTexts texts;
    texts.read(cur, columns);
    return texts.toRow();
}

// Whether the current rows of two cursors differ, under the rules of CellsEqual (a target field
// beyond the target's columns counts as an empty text). A pair of values stored alike and read
// as the same column type has one text and is not turned into text. buffers: two texts kept
// from row to row.
bool RowsDiffer(const ado::ForwardCursor &src, const QVector<CompareColumn> &sCols, const ado::ForwardCursor &tgt,
                const QVector<CompareColumn> &tCols, std::string (&buffers)[2]) {
    const int n = src.FieldCount(), m = tgt.FieldCount();
    const std::vector<ado::StoredValue> &sv = src.StoredRow(), &tv = tgt.StoredRow();
    std::string &s = buffers[0], &t = buffers[1];
    for (int j = 0; j < n; ++j) {
        const CompareColumn sCol = sCols.value(j);
        if (j < m && sCol == tCols.value(j) && sv[size_t(j)].sameAs(tv[size_t(j)]))
            continue;
        s.clear();
        const bool sNull = AppendCellText(src, j, sCol, s);
        if (j >= m) {
            if (sNull || !TrimBlanksOnly(std::string_view(s)).empty())
                return true;
            continue;
        }
        t.clear();
        const bool tNull = AppendCellText(tgt, j, tCols.value(j), t);
        if (sNull || tNull) {
            if (sNull != tNull)
                return true;
            continue;
        }
        if (TrimBlanksOnly(std::string_view(s)) != TrimBlanksOnly(std::string_view(t)))
            return true;
    }
    return false;
}

// Whether a source row differs from target row r of the store, under the rules of CellsEqual.
bool StoredRowDiffers(const RowTexts &row, const TargetStore &store, qint64 r) {
    for (int j = 0; j < row.size(); ++j) {
        const bool sNull = row.isNull(j);
        if (j >= store.columns()) {
            if (sNull || !TrimBlanksOnly(row.text(j)).empty())
                return true;
            continue;
        }
        const bool tNull = store.isNull(r, j);
        if (sNull || tNull) {
            if (sNull != tNull)
                return true;
            continue;
        }
        if (TrimBlanksOnly(store.text(r, j)) != TrimBlanksOnly(row.text(j)))
            return true;
    }
    return false;
}

QStringList GridTexts(const Row &row) {
    QStringList texts;
    texts.reserve(row.size());
    for (const CompareCell &c : row)
        texts << c.gridText();
    return texts;
}

class Run {
public:
    Run(const CompareRequest &rq, CompareHost &host, DiffSink *sink)
        : m_rq(rq), m_host(host), m_sink(rq.tracked ? sink : nullptr) {}

    CompareOutcome run();

private:
    const CompareRequest &m_rq;
    CompareHost &m_host;
    DiffSink *m_sink;
    ado::Connection m_srcCn, m_tgtCn;
    ado::ForwardCursor m_src, m_tgt;
    QVector<CompareColumn> m_srcCols, m_tgtCols;
    std::string m_buffers[2]; // texts of the record-by-record comparison
    CompareOutcome m_out;
    qint64 m_index = 0; // the record index of the trace ("llngIndexRec")
    QElapsedTimer m_sinceYield;
    unsigned m_polls = 0;

    void openStatements();
    void recordByRecord();
    void byKey();
    void skipTo(ado::ForwardCursor &cur, int startRecord);
    void comparePair(const Row &s, const Row &t);
    void listRemaining(ado::ForwardCursor &cur, const QVector<CompareColumn> &columns, bool has, qint64 total,
                       QRgb color);
    bool gridHasRoom() const { return m_sink && m_sink->RowCount() < m_rq.maxGridRows + 1; }
    void addBlockRow(const QString &label, const Row &row, QRgb color, qint64 current, qint64 total);
    QVector<int> keyPositions(const ado::ForwardCursor &cur, const CompareSide &side, const QString &sideName,
                              int keyCount) const;
    // Yields when 50 ms of work went by since the last yield; true when Stop was requested.
    bool poll(qint64 current, qint64 total);
    bool stopRequested() {
        if (gblnStop)
            m_out.stopped = true;
        return m_out.stopped;
    }
};

bool Run::poll(qint64 current, qint64 total) {
    if ((++m_polls & 63u) == 0 && m_sinceYield.elapsed() >= m_rq.yieldIntervalMs) {
        m_host.UpdateTimeElapsed();
        m_host.UpdateGauge(current, qMax<qint64>(total, 1));
        m_host.Yield();
        m_sinceYield.restart();
    }
    return stopRequested();
}

CompareOutcome Run::run() {
    const qint64 srcCount = m_rq.source.count, tgtCount = m_rq.target.count;
    if (srcCount == 0 && tgtCount == 0) {
        m_out.identical = true;
        return m_out;
    }
    WriteDataCompLog(QStringLiteral("Entering CompareRecords"));
    m_sinceYield.start();
    try {
        if (srcCount < 0 || tgtCount < 0)
            throw RunFailure{QStringLiteral("Error occured while comparing records.\r\n\r\nThe rows of table '") +
                             (srcCount < 0 ? m_rq.source.table : m_rq.target.table) +
                             QStringLiteral("' could not be counted.\r\n")};
        m_host.ShowHideControls(3);
        openStatements();
        if (!m_out.stopped) {
            if (m_sink) {
                m_sink->SetRedraw(false);
                QStringList names;
                for (const ado::ColumnInfo &c : m_src.Columns())
                    names << c.name;
                m_sink->LoadData(names);
            }
            if (m_rq.method == 1)
                byKey();
            else
                recordByRecord();
        }
    } catch (const ado::Error &e) {
        WriteDataCompLog(QStringLiteral("CompareRecords Error: ") + QString::number(e.number) + QStringLiteral(": ") +
                         e.description);
        WriteDataCompLog(QStringLiteral("llngIndexRec = ") + QString::number(m_index));
        m_out.failed = true;
        m_out.errorText = CompareErrorText(e.number, e.description);
    } catch (const RunFailure &f) {
        WriteDataCompLog(QStringLiteral("CompareRecords Error: ") + f.text.trimmed());
        WriteDataCompLog(QStringLiteral("llngIndexRec = ") + QString::number(m_index));
        m_out.failed = true;
        m_out.errorText = f.text;
    }
    if (m_sink)
        m_sink->SetStatistics(srcCount, tgtCount, m_out.diffCount);
    WriteDataCompLog(QStringLiteral("Exiting CompareRecords, llngIndexRec = ") + QString::number(m_index));
    if (m_sink)
        m_sink->SetRedraw(true);
    m_src.Close();
    m_tgt.Close();
    m_out.identical = !m_out.failed && !m_out.stopped && m_out.diffCount == 0;
    return m_out;
}

void Run::openStatements() {
    const CompareSide &s = m_rq.source, &t = m_rq.target;
    QString prefix;
    QString srcSql =
        BuildSqlSelectStringWithColumns(*s.server, s.database, s.table, s.qualifiedName, prefix, s.tableId);
    if (!s.sortClause.isEmpty())
        srcSql += QLatin1Char(' ') + s.sortClause;
    m_srcCn = OpenSideConnection(*s.server, s.database);
    m_src.Open(srcSql, m_srcCn);
    m_srcCols = ColumnsOf(m_src);
    m_host.Yield();
    if (stopRequested())
        return;
    m_host.ShowHideControls(4);
    m_tgtCn = OpenSideConnection(*t.server, t.database);
    // The source's column list on the target pairs the columns by name; when the target lacks
    // one of them, its own list pairs them by position.
    try {
        m_tgt.Open(JoinSqlClauses(t.qualifiedName, t.sortClause, prefix), m_tgtCn);
    } catch (const ado::Error &) {
        QString ownPrefix;
        QString tgtSql =
            BuildSqlSelectStringWithColumns(*t.server, t.database, t.table, t.qualifiedName, ownPrefix, t.tableId);
        if (!t.sortClause.isEmpty())
            tgtSql += QLatin1Char(' ') + t.sortClause;
        m_tgt.Open(tgtSql, m_tgtCn);
    }
    m_tgtCols = ColumnsOf(m_tgt);
    m_host.Yield();
    if (stopRequested())
        return;
    m_host.ShowHideControls(5);
}

void Run::skipTo(ado::ForwardCursor &cur, int startRecord) {
    if (startRecord < 2)
        return;
    m_host.Yield();
    for (int k = 2; k <= startRecord; ++k)
        if (!cur.MoveNext() || poll(0, 1))
            return;
}

void Run::recordByRecord() {
    skipTo(m_src, m_rq.source.startRecord);
    skipTo(m_tgt, m_rq.target.startRecord);
    if (m_out.stopped)
        return;
    const qint64 total = qMin(m_rq.source.count, m_rq.target.count);
    bool hasS = m_src.MoveNext(), hasT = m_tgt.MoveNext();
    while (hasS && hasT) {
        ++m_index;
        if (RowsDiffer(m_src, m_srcCols, m_tgt, m_tgtCols, m_buffers))
            comparePair(ReadRow(m_src, m_srcCols), ReadRow(m_tgt, m_tgtCols));
        if (m_out.stopped || poll(m_index, total))
            return;
        hasS = m_src.MoveNext();
        hasT = m_tgt.MoveNext();
    }
    listRemaining(m_src, m_srcCols, hasS, m_rq.source.count, kColorSourceOnly);
    listRemaining(m_tgt, m_tgtCols, hasT, m_rq.target.count, kColorTargetOnly);
}

void Run::comparePair(const Row &s, const Row &t) {
    static const CompareCell missing{false, QString()};
    bool differ = false;
    for (qsizetype j = 0; j < s.size() && !differ; ++j)
        differ = !CellsEqual(s[j], j < t.size() ? t[j] : missing);
    if (!differ)
        return;
    ++m_out.diffCount;
    if (stopRequested())
        return;
    if (!m_sink || m_out.diffCount >= m_rq.maxGridRows)
        return;
    DiffGridRow a, b;
    a.label = b.label = QString::number(m_out.diffCount);
    a.back = kColorSourceOfPair;
    b.back = kColorTargetOfPair;
    for (qsizetype j = 0; j < s.size(); ++j) {
        const CompareCell &u = j < t.size() ? t[j] : missing;
        const bool red = !CellsEqual(s[j], u);
        a.cells << s[j].gridText();
        b.cells << (j < t.size() ? u.gridText() : QString());
        a.marked << red;
        b.marked << red;
    }
    m_sink->AddRow(a);
    m_sink->AddRow(b);
}

void Run::addBlockRow(const QString &label, const Row &row, QRgb color, qint64 current, qint64 total) {
    m_host.UpdateCompareProgress(current, qMax<qint64>(total, 1));
    m_host.UpdateTimeElapsed();
    m_host.Yield();
    if (stopRequested())
        return;
    DiffGridRow r;
    r.label = label;
    r.cells = GridTexts(row);
    r.back = color;
    m_sink->AddRow(r);
}

void Run::listRemaining(ado::ForwardCursor &cur, const QVector<CompareColumn> &columns, bool has, qint64 total,
                        QRgb color) {
    for (; has && !m_out.stopped; has = cur.MoveNext()) {
        ++m_out.diffCount;
        if (gridHasRoom())
            addBlockRow(QString::number(cur.Position()), ReadRow(cur, columns), color, cur.Position(), total);
        else if (poll(cur.Position(), total))
            return;
    }
}

QVector<int> Run::keyPositions(const ado::ForwardCursor &cur, const CompareSide &side, const QString &sideName,
                               int keyCount) const {
    QVector<int> positions;
    for (int k = 0; k < keyCount; ++k) {
        const QString &name = side.keys[k];
        if (!IsKeyNameSet(name))
            throw RunFailure{
                QStringLiteral("Cannot compare by key: no ") +
                QStringList{QStringLiteral("primary"), QStringLiteral("secondary"), QStringLiteral("tertiary")}[k] +
                QStringLiteral(" key column is chosen for the ") + sideName + QStringLiteral(" table '") + side.table +
                QStringLiteral("'.\r\n")};
        int found = -1;
        for (int c = 0; c < cur.FieldCount() && found < 0; ++c)
            if (cur.Columns()[c].name == name)
                found = c;
        if (found < 0)
            throw RunFailure{QStringLiteral("Cannot compare by key: the key column '") + name +
                             QStringLiteral("' is not among the compared columns of the ") + sideName +
                             QStringLiteral(" table '") + side.table +
                             QStringLiteral("' (it is missing or ignored).\r\n")};
        positions << found;
    }
    return positions;
}

void Run::byKey() {
    const CompareSide &s = m_rq.source;
    int keyCount = 1;
    if (IsKeyNameSet(s.keys[1]))
        keyCount = IsKeyNameSet(s.keys[2]) ? 3 : 2;
    const QVector<int> srcKeys = keyPositions(m_src, s, QStringLiteral("source"), keyCount);
    const QVector<int> tgtKeys = keyPositions(m_tgt, m_rq.target, QStringLiteral("target"), keyCount);

    // The target, indexed once by its key texts.
    TargetStore store(m_tgt.FieldCount(), m_rq.target.count);
    KeyIndex index(m_rq.target.count);
    RowTexts row;
    while (m_tgt.MoveNext()) {
        row.read(m_tgt, m_tgtCols);
        store.append(row);
        const qint64 r = store.rows() - 1;
        index.add(KeyHash(row, tgtKeys), r,
                  [&](qint64 other) { return SameKeys(row, tgtKeys, store, other, tgtKeys); });
        if (poll(0, 1))
            return;
    }
    m_tgt.Close();

    const qint64 srcTotal = m_rq.source.count;
    while (m_src.MoveNext()) {
        ++m_index;
        row.read(m_src, m_srcCols);
        const qint64 r = index.take(KeyHash(row, srcKeys),
                                    [&](qint64 other) { return SameKeys(row, srcKeys, store, other, tgtKeys); });
        if (r < 0) {
            ++m_out.diffCount;
            if (m_sink && m_out.diffCount < m_rq.maxGridRows) {
                DiffGridRow g;
                g.label = QString::number(m_out.diffCount);
                g.cells = GridTexts(row.toRow());
                g.back = kColorSourceOnly;
                m_sink->AddRow(g);
            }
            m_host.UpdateCompareProgress(m_index, qMax<qint64>(srcTotal, 1));
            m_host.UpdateTimeElapsed();
            m_host.Yield();
            m_sinceYield.restart();
            if (stopRequested())
                return;
            continue;
        }
        store.markUsed(r);
        if (StoredRowDiffers(row, store, r))
            comparePair(row.toRow(), store.row(r));
        if (m_out.stopped || poll(m_index, srcTotal))
            return;
    }
    // Every target row no source row matched, in target order, numbered from 1.
    qint64 d = 0;
    for (qint64 r = 0; r < store.rows() && !m_out.stopped; ++r) {
        if (store.used(r))
            continue;
        ++d;
        ++m_out.diffCount;
        if (gridHasRoom())
            addBlockRow(QString::number(d), store.row(r), kColorTargetOnly, d, store.rows());
        else if (poll(d, store.rows()))
            return;
    }
}

} // namespace

CompareOutcome CompareRecords(const CompareRequest &request, CompareHost &host, DiffSink *sink) {
    Run run(request, host, sink);
    return run.run();
}

QString BuildSqlSelectStringWithColumns(tServer &server, const QString &database, const QString &table,
                                        const QString &qualifiedName, QString &selectPrefix, int tableId) {
    QVector<tColumnInfo> columns;
    int upperBound = -1;
    QString list;
    const bool ok = GetColumnListString(columns, upperBound, server, database, table, true, true, list, tableId);
    selectPrefix = (ok && !list.isEmpty()) ? QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ")
                                           : QStringLiteral("SELECT * FROM ");
    return selectPrefix + qualifiedName;
}

QString JoinSqlClauses(const QString &table, const QString &sortClause, const QString &selectPrefix) {
    if (selectPrefix.isEmpty())
        return QString();
    QString sql = selectPrefix + QLatin1Char(' ') + table;
    if (!sortClause.isEmpty())
        sql += QLatin1Char(' ') + sortClause;
    return sql;
}

bool IsKeyNameSet(const QString &name) { return !name.isEmpty() && name != QLatin1String("No Field"); }
