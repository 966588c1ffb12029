// The record comparison engine: statements, cursors, the two matching methods and the grid rows.

#include "datacompare/RecordCompare.h"

#include "ado/Ado.h"
#include "ado/ForwardCursor.h"
#include "datacompare/CompareRows.h"
#include "datacompare/CompareValueText.h"
#include "datacompare/IgnoredColumns.h"
#include "db/CatalogQuery.h"
#include "db/Gateway.h"
#include "db/KeptConnections.h"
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

// The SELECT statement of a side (BuildSqlSelectStringWithColumns). A structure that could not be
// read ends the run: the columns it would select are not known, so no row read is a comparison.
QString SideSelect(const CompareSide &side, const QString &sideName, QString &selectPrefix) {
    try {
        return BuildSqlSelectStringWithColumns(*side.server, side.database, side.table, side.qualifiedName,
                                               selectPrefix, side.tableId, side.ignoredSection);
    } catch (const tCatalogReadFailed &e) {
        throw RunFailure{QStringLiteral("Error occured while comparing records.\r\n\r\nThe structure of the ") +
                         sideName + QStringLiteral(" table '") + side.table + QStringLiteral("' could not be read (") +
                         e.description.simplified() + QStringLiteral(").\r\n")};
    }
}

// The server's own answer that a statement names a column its table does not have (Msg 207).
bool IsInvalidColumnName(const ado::Error &e) {
    constexpr int kInvalidColumnName = 207;
    return e.nativeError == kInvalidColumnName;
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
    return texts.toRow(columns);
}

// The target row RowsDiffer compares with: the current row of a cursor (CursorRow) or a row of
// the target store (StoreRow).
class CursorRow {
public:
    CursorRow(const ado::ForwardCursor &cur, const QVector<CompareColumn> &columns)
        : m_cur(cur), m_columns(columns), m_stored(cur.StoredRow()) {}
    int size() const { return m_cur.FieldCount(); }
    CompareColumn column(int j) const { return m_columns.value(j); }
    const ado::StoredValue &stored(int j) const { return m_stored[size_t(j)]; }
    bool appendText(int j, std::string &out) const { return AppendCellText(m_cur, j, m_columns.value(j), out); }

private:
    const ado::ForwardCursor &m_cur;
    const QVector<CompareColumn> &m_columns;
    const std::vector<ado::StoredValue> &m_stored;
};

class StoreRow {
public:
    // cells: a buffer for the row's cells.
    StoreRow(const TargetStore &store, qint64 r, const QVector<CompareColumn> &columns,
             std::vector<TargetStore::Cell> &cells)
        : m_store(store), m_columns(columns), m_cells(cells) {
        store.cells(r, cells);
    }
    int size() const { return m_store.columns(); }
    CompareColumn column(int j) const { return m_columns.value(j); }
    ado::StoredValue stored(int j) const { return m_store.stored(m_cells[size_t(j)], j); }
    bool appendText(int j, std::string &out) const { return m_store.appendText(m_cells[size_t(j)], j, out); }

private:
    const TargetStore &m_store;
    const QVector<CompareColumn> &m_columns;
    const std::vector<TargetStore::Cell> &m_cells;
};

// Whether the current row of the source cursor and a target row differ, under the rules of
// CellsEqual (a target field beyond the target's columns counts as an empty text). A pair of
// values stored alike and read as the same column type has one text and is not turned into text.
// Two exact numbers are compared by value. buffers: texts kept from row to row.
template <typename TargetRow>
bool RowsDiffer(const ado::ForwardCursor &src, const QVector<CompareColumn> &sCols, const TargetRow &tgt,
                std::string (&buffers)[4]) {
    const int n = src.FieldCount(), m = tgt.size();
    const std::vector<ado::StoredValue> &sv = src.StoredRow();
    std::string &s = buffers[0], &t = buffers[1];
    for (int j = 0; j < n; ++j) {
        const CompareColumn sCol = sCols.value(j);
        const CompareColumn tCol = j < m ? tgt.column(j) : CompareColumn{};
        if (j < m && sCol == tCol && sv[size_t(j)].sameAs(tgt.stored(j)))
            continue;
        s.clear();
        const bool sNull = AppendCellText(src, j, sCol, s);
        if (j >= m) {
            if (sNull || !TrimBlanksOnly(std::string_view(s)).empty())
                return true;
            continue;
        }
        t.clear();
        const bool tNull = tgt.appendText(j, t);
        if (sNull || tNull) {
            if (sNull != tNull)
                return true;
            continue;
        }
        const std::string_view st = TrimBlanksOnly(std::string_view(s)), tt = TrimBlanksOnly(std::string_view(t));
        if (st == tt)
            continue;
        if (!IsExactNumericType(sCol.type) || !IsExactNumericType(tCol.type) ||
            ExactNumberText(st, buffers[2]) != ExactNumberText(tt, buffers[3]))
            return true;
    }
    return false;
}

// The grid texts of a row and which of its cells are Null.
void FillGridCells(const Row &row, DiffGridRow &g) {
    g.cells.reserve(row.size());
    g.nulls.reserve(row.size());
    for (const CompareCell &c : row) {
        g.cells << c.gridText();
        g.nulls << c.isNull;
    }
}

// A key column the merge of sorted cursors can take: its values' texts are the plain texts of
// whole numbers, so that they sort as their texts match.
bool IsIntegerKeyType(ado::DataTypeEnum type) {
    switch (type) {
    case ado::adTinyInt:
    case ado::adUnsignedTinyInt:
    case ado::adSmallInt:
    case ado::adInteger:
    case ado::adBigInt:
        return true;
    default:
        return false;
    }
}

// The ADO types of the key columns at positions `keys` of a cursor.
QVector<ado::DataTypeEnum> KeyTypes(const ado::ForwardCursor &cur, const QVector<int> &keys) {
    QVector<ado::DataTypeEnum> types;
    for (int p : keys)
        types << cur.Columns()[p].type;
    return types;
}

// The key of a row of integer key columns: a whole number or Null per column.
struct IntegerKey {
    int count = 0;
    bool null[3] = {};
    qint64 value[3] = {};
};

// The order of ascending sorts: column by column, Null before every number. <0, 0 or >0.
int CompareKeys(const IntegerKey &a, const IntegerKey &b) {
    for (int k = 0; k < a.count; ++k) {
        if (a.null[k] != b.null[k])
            return a.null[k] ? -1 : 1;
        if (!a.null[k] && a.value[k] != b.value[k])
            return a.value[k] < b.value[k] ? -1 : 1;
    }
    return 0;
}

// The keys of one side's rows as its cursor moves on, each checked to be made of whole numbers
// or Nulls and not to be smaller than the one before. A key that fails the check ends the run
// with a failure rather than turning the merge to the hash index halfway: the rows already
// matched, counted and listed cannot be taken back, and a sorted statement over integer columns
// can only fail it when the server sorts wrongly.
class AscendingKeys {
public:
    AscendingKeys(const ado::ForwardCursor &cur, const QVector<CompareColumn> &columns, const QVector<int> &keys,
                  const CompareSide &side, const QString &sideName)
        : m_cur(cur), m_columns(columns), m_keys(keys), m_side(side), m_sideName(sideName) {
        m_key.count = int(keys.size());
    }
    // Reads the key of the cursor's current row. Throws RunFailure (see above).
    const IntegerKey &next() {
        const IntegerKey previous = m_key;
        const std::vector<ado::StoredValue> &stored = m_cur.StoredRow();
        for (int k = 0; k < m_key.count; ++k)
            readValue(k, stored[size_t(m_keys[k])]);
        if (m_read++ > 0 && CompareKeys(m_key, previous) < 0)
            throw RunFailure{QStringLiteral("Error occured while comparing records.\r\n\r\nThe rows of the ") +
                             m_sideName + QStringLiteral(" table '") + m_side.table +
                             QStringLiteral("' did not come in the order of their key columns.\r\n")};
        return m_key;
    }
    const IntegerKey &current() const { return m_key; }

private:
    // The value of key column k, read from its stored form when that is a number or Null, else
    // from its canonical text, which has to be a whole number's plain text.
    void readValue(int k, const ado::StoredValue &stored) {
        const int p = m_keys[k];
        m_key.null[k] = stored.storage == ado::StoredValue::Null;
        m_key.value[k] = stored.integer;
        if (stored.storage == ado::StoredValue::Null || stored.storage == ado::StoredValue::Integer)
            return;
        const QVariant value = m_cur.Value(p);
        m_key.null[k] = ado::IsNull(value);
        if (m_key.null[k])
            return;
        const QString text = CanonicalValueText(value, m_columns.value(p).type);
        bool ok = false;
        m_key.value[k] = text.toLongLong(&ok);
        if (!ok || QString::number(m_key.value[k]) != text)
            throw RunFailure{QStringLiteral("Error occured while comparing records.\r\n\r\nThe key column '") +
                             m_cur.Columns()[p].name + QStringLiteral("' of the ") + m_sideName +
                             QStringLiteral(" table '") + m_side.table +
                             QStringLiteral("' holds a value that is not a whole number.\r\n")};
    }

    const ado::ForwardCursor &m_cur;
    const QVector<CompareColumn> &m_columns;
    const QVector<int> &m_keys;
    const CompareSide &m_side;
    QString m_sideName;
    IntegerKey m_key;
    qint64 m_read = 0;
};

class Run {
public:
    Run(const CompareRequest &rq, CompareHost &host, DiffSink *sink)
        : m_rq(rq), m_host(host), m_sink(rq.tracked ? sink : nullptr) {}

    CompareOutcome run();

private:
    const CompareRequest &m_rq;
    CompareHost &m_host;
    DiffSink *m_sink;
    // Each side's rows stream on a connection held for the run (the run's own, lent, when it keeps
    // its connections); the structures are read before, on the gateway's.
    tHeldConnection m_srcCn, m_tgtCn;
    ado::ForwardCursor m_src, m_tgt;
    QVector<CompareColumn> m_srcCols, m_tgtCols;
    std::string m_buffers[4];               // texts of the comparison of two rows
    std::vector<TargetStore::Cell> m_cells; // the cells of a stored target row
    CompareOutcome m_out;
    qint64 m_index = 0;  // the record index of the trace ("llngIndexRec")
    qint64 m_listed = 0; // differing records put in the grid: a pair counts once, as a single row does
    QElapsedTimer m_sinceYield;
    unsigned m_polls = 0;

    void openStatements();
    // For two empty tables: the columns and the counts to the sink, without a comparison.
    void describeEmptyPair();
    void recordByRecord();
    void byKey();
    void hashByKey(const QVector<int> &srcKeys, const QVector<int> &tgtKeys);
    void mergeByKey(const QVector<int> &srcKeys, const QVector<int> &tgtKeys);
    // Counts and lists a source row without a target row; true when the run stops.
    bool sourceOnly(const Row &row);
    // Counts target row number d (1-based among the target rows without a source row, in target
    // order) of total target rows and lists it while the grid has room (rowOf() makes its row);
    // false when the run stops.
    template <typename RowOf> bool targetOnly(qint64 d, qint64 total, const RowOf &rowOf);
    void skipTo(ado::ForwardCursor &cur, int startRecord);
    void comparePair(const Row &s, const Row &t);
    void listRemaining(ado::ForwardCursor &cur, const QVector<CompareColumn> &columns, bool has, qint64 total,
                       QRgb color);
    // The grid lists the first maxGridRows differing records, whatever their kind.
    bool gridHasRoom() const { return m_sink && m_listed < m_rq.maxGridRows; }
    void addGridRow(const DiffGridRow &row);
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
    m_out.sourceCount = srcCount;
    m_out.targetCount = tgtCount;
    if (srcCount == 0 && tgtCount == 0) {
        m_out.identical = true;
        if (m_sink)
            describeEmptyPair();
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
            if (m_rq.method == CompareMethod::ByKey)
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
    m_srcCn.End(!m_out.failed && !m_out.stopped);
    m_tgtCn.End(!m_out.failed && !m_out.stopped);
    m_out.identical = !m_out.failed && !m_out.stopped && m_out.diffCount == 0;
    return m_out;
}

void Run::describeEmptyPair() {
    // Nothing to compare, but what the result window shows and exports still names the columns
    // and gives the counts.
    QStringList names;
    try {
        openStatements();
        for (const ado::ColumnInfo &c : m_src.Columns())
            names << c.name;
    } catch (const ado::Error &) {
    } catch (const RunFailure &) {
    }
    m_sink->LoadData(names);
    m_sink->SetStatistics(0, 0, 0);
    m_src.Close();
    m_tgt.Close();
    m_srcCn.End(!names.isEmpty());
    m_tgtCn.End(!names.isEmpty());
}

void Run::openStatements() {
    const CompareSide &s = m_rq.source, &t = m_rq.target;
    QString prefix;
    QString srcSql = SideSelect(s, QStringLiteral("source"), prefix);
    if (!s.sortClause.isEmpty())
        srcSql += QLatin1Char(' ') + s.sortClause;
    m_srcCn.Open(*s.server, s.database, glngCommandTimeout);
    // A side on a server over the network is read ahead on a thread of its own, so that both
    // servers work at the same time; the embedded server's rows cost less to step than to hand
    // from one thread to another.
    m_src.SetReadAhead(!ado::IsEmbeddedDataSource(s.server->strName));
    m_tgt.SetReadAhead(!ado::IsEmbeddedDataSource(t.server->strName));
    m_src.Open(srcSql, m_srcCn.connection());
    m_srcCols = ColumnsOf(m_src);
    m_host.Yield();
    if (stopRequested())
        return;
    m_host.ShowHideControls(4);
    m_tgtCn.Open(*t.server, t.database, glngCommandTimeout);
    // The source's column list on the target pairs the columns by name; when the server answers
    // that the target lacks one of them, its own list pairs them by position. Any other failure
    // (a timeout, a deadlock, a lost connection) says nothing of its columns: it ends the run.
    try {
        m_tgt.Open(JoinSqlClauses(t.qualifiedName, t.sortClause, prefix), m_tgtCn.connection());
    } catch (const ado::Error &e) {
        if (!IsInvalidColumnName(e))
            throw;
        QString ownPrefix;
        QString tgtSql = SideSelect(t, QStringLiteral("target"), ownPrefix);
        if (!t.sortClause.isEmpty())
            tgtSql += QLatin1Char(' ') + t.sortClause;
        m_tgt.Open(tgtSql, m_tgtCn.connection());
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
        if (RowsDiffer(m_src, m_srcCols, CursorRow(m_tgt, m_tgtCols), m_buffers))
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
    if (!gridHasRoom())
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
        a.nulls << s[j].isNull;
        b.nulls << (j < t.size() && u.isNull);
        a.marked << red;
        b.marked << red;
    }
    m_sink->AddRow(a);
    m_sink->AddRow(b);
    ++m_listed;
}

void Run::addGridRow(const DiffGridRow &row) {
    m_sink->AddRow(row);
    ++m_listed;
}

void Run::addBlockRow(const QString &label, const Row &row, QRgb color, qint64 current, qint64 total) {
    m_host.UpdateCompareProgress(current, qMax<qint64>(total, 1));
    m_host.UpdateTimeElapsed();
    m_host.Yield();
    if (stopRequested())
        return;
    DiffGridRow r;
    r.label = label;
    FillGridCells(row, r);
    r.back = color;
    addGridRow(r);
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
        // Named as the server matches identifiers: without regard to case.
        for (int c = 0; c < cur.FieldCount() && found < 0; ++c)
            if (cur.Columns()[c].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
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
    if (SortedByIntegerKeys(s, KeyTypes(m_src, srcKeys)) && SortedByIntegerKeys(m_rq.target, KeyTypes(m_tgt, tgtKeys)))
        mergeByKey(srcKeys, tgtKeys);
    else
        hashByKey(srcKeys, tgtKeys);
}

bool Run::sourceOnly(const Row &row) {
    ++m_out.diffCount;
    if (gridHasRoom()) {
        DiffGridRow g;
        g.label = QString::number(m_out.diffCount);
        FillGridCells(row, g);
        g.back = kColorSourceOnly;
        addGridRow(g);
    }
    m_host.UpdateCompareProgress(m_index, qMax<qint64>(m_rq.source.count, 1));
    m_host.UpdateTimeElapsed();
    m_host.Yield();
    m_sinceYield.restart();
    return stopRequested();
}

template <typename RowOf> bool Run::targetOnly(qint64 d, qint64 total, const RowOf &rowOf) {
    ++m_out.diffCount;
    if (gridHasRoom())
        addBlockRow(QString::number(d), rowOf(), kColorTargetOnly, d, total);
    else if (poll(d, total))
        return false;
    return !m_out.stopped;
}

void Run::hashByKey(const QVector<int> &srcKeys, const QVector<int> &tgtKeys) {
    // Keys that are exact numbers on both sides match by value.
    QVector<bool> byValue;
    for (qsizetype k = 0; k < srcKeys.size(); ++k)
        byValue << (IsExactNumericType(m_srcCols.value(srcKeys[k]).type) &&
                    IsExactNumericType(m_tgtCols.value(tgtKeys[k]).type));
    // The target, indexed once by its key texts.
    TargetStore store(m_tgtCols, tgtKeys, m_rq.target.count);
    KeyIndex index(m_rq.target.count);
    RowTexts row; // the key texts of the current row
    while (m_tgt.MoveNext()) {
        row.read(m_tgt, m_tgtCols, &tgtKeys);
        store.append(m_tgt, row);
        const qint64 r = store.rows() - 1;
        index.add(KeyHash(row, tgtKeys, byValue), r,
                  [&](qint64 other) { return SameKeys(row, tgtKeys, store, other, tgtKeys, byValue); });
        if (poll(0, 1))
            return;
    }
    m_tgt.Close();

    const qint64 srcTotal = m_rq.source.count;
    while (m_src.MoveNext()) {
        ++m_index;
        row.read(m_src, m_srcCols, &srcKeys);
        const qint64 r = index.take(KeyHash(row, srcKeys, byValue), [&](qint64 other) {
            return SameKeys(row, srcKeys, store, other, tgtKeys, byValue);
        });
        if (r < 0) {
            if (sourceOnly(ReadRow(m_src, m_srcCols)))
                return;
            continue;
        }
        store.markUsed(r);
        if (RowsDiffer(m_src, m_srcCols, StoreRow(store, r, m_tgtCols, m_cells), m_buffers))
            comparePair(ReadRow(m_src, m_srcCols), store.row(r));
        if (m_out.stopped || poll(m_index, srcTotal))
            return;
    }
    // Every target row no source row matched, in target order, numbered from 1.
    qint64 d = 0;
    for (qint64 r = 0; r < store.rows(); ++r)
        if (!store.used(r) && !targetOnly(++d, store.rows(), [&] { return store.row(r); }))
            return;
}

// Both cursors come in ascending key order: a target row whose key is smaller than the source
// row's can match no later source row (it is without a source row), one with the same key is
// the first remaining target row with it (the one the hash index would take). The target rows
// without a source row are listed after the source as the hash path lists them; until then only
// the first ones the grid can still take are kept (the grid only grows, so a row beyond its room
// now is beyond it then).
void Run::mergeByKey(const QVector<int> &srcKeys, const QVector<int> &tgtKeys) {
    AscendingKeys sKeys(m_src, m_srcCols, srcKeys, m_rq.source, QStringLiteral("source"));
    AscendingKeys tKeys(m_tgt, m_tgtCols, tgtKeys, m_rq.target, QStringLiteral("target"));
    QVector<Row> kept;     // the first target rows without a source row, while the grid has room
    qint64 unmatched = 0;  // target rows without a source row
    qint64 targetRows = 0; // target rows read
    bool hasT = false;
    const auto nextTarget = [&] {
        hasT = m_tgt.MoveNext();
        if (hasT) {
            ++targetRows;
            tKeys.next();
        }
    };
    const auto passTarget = [&] {
        ++unmatched;
        if (m_sink && kept.size() < m_rq.maxGridRows - m_listed)
            kept << ReadRow(m_tgt, m_tgtCols);
        nextTarget();
    };
    const qint64 srcTotal = m_rq.source.count;
    nextTarget();
    while (m_src.MoveNext()) {
        ++m_index;
        const IntegerKey &key = sKeys.next();
        int order = 1;
        while (hasT && (order = CompareKeys(tKeys.current(), key)) < 0) {
            passTarget();
            if (poll(m_index, srcTotal))
                return;
        }
        if (!hasT || order != 0) {
            if (sourceOnly(ReadRow(m_src, m_srcCols)))
                return;
            continue;
        }
        if (RowsDiffer(m_src, m_srcCols, CursorRow(m_tgt, m_tgtCols), m_buffers))
            comparePair(ReadRow(m_src, m_srcCols), ReadRow(m_tgt, m_tgtCols));
        if (m_out.stopped)
            return;
        nextTarget();
        if (poll(m_index, srcTotal))
            return;
    }
    while (hasT) {
        passTarget();
        if (poll(m_index, srcTotal))
            return;
    }
    m_tgt.Close();
    for (qint64 d = 1; d <= unmatched; ++d)
        if (!targetOnly(d, targetRows, [&] {
                Q_ASSERT(d <= kept.size()); // the grid's room only shrinks
                return kept.value(d - 1);
            }))
            return;
}

} // namespace

CompareMethod CompareMethodOf(int code) { return code == 1 ? CompareMethod::ByKey : CompareMethod::RecordByRecord; }

CompareOutcome CompareRecords(const CompareRequest &request, CompareHost &host, DiffSink *sink) {
    Run run(request, host, sink);
    return run.run();
}

QString BuildSqlSelectStringWithColumns(tServer &server, const QString &database, const QString &table,
                                        const QString &qualifiedName, QString &selectPrefix, int tableId,
                                        const QString &ignoredSection) {
    selectPrefix.clear();
    const tTableStructure structure =
        ReadTableStructure(server, database, table, {true, icmDataComparison, tableId, QString(), ignoredSection});
    if (!structure.ok)
        throw tCatalogReadFailed(structure.errNumber, structure.errDescription);
    QStringList names;
    for (const tColumnInfo &c : structure.columns)
        names << u'[' + InBrackets(c.strColumnName) + u']';
    selectPrefix = names.isEmpty() ? QStringLiteral("SELECT * FROM ")
                                   : QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ");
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

bool SortedByIntegerKeys(const CompareSide &side, const QVector<ado::DataTypeEnum> &keyTypes) {
    if (keyTypes.isEmpty() || keyTypes.size() > 3)
        return false;
    QString names[3];
    for (qsizetype k = 0; k < keyTypes.size(); ++k) {
        names[k] = side.keys[k];
        if (!IsKeyNameSet(names[k]) || names[k] != names[k].trimmed() || !IsIntegerKeyType(keyTypes[k]))
            return false;
    }
    return side.sortClause.compare(BuildOrderByClause(names[0], names[1], names[2]), Qt::CaseInsensitive) == 0;
}

QString BuildOrderByClause(const QString &key1, const QString &key2, const QString &key3) {
    const auto bracketed = [](const QString &name) {
        return QLatin1Char('[') + QString(name).replace(QLatin1Char(']'), QLatin1String("]]")) + QLatin1Char(']');
    };
    const QString k1 = key1.trimmed(), k2 = key2.trimmed(), k3 = key3.trimmed();
    if (k1.isEmpty())
        return QString();
    QString clause = QStringLiteral(" ORDER BY ") + bracketed(k1);
    if (!k2.isEmpty()) {
        clause += QStringLiteral(", ") + bracketed(k2);
        if (!k3.isEmpty())
            clause += QStringLiteral(", ") + bracketed(k3);
    }
    return clause + QLatin1Char(' ');
}
