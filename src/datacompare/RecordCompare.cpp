// The record comparison engine: statements, cursors, the two matching methods and the grid rows.

#include "datacompare/RecordCompare.h"

#include "ado/Ado.h"
#include "ado/ForwardCursor.h"
#include "datacompare/CompareValueText.h"
#include "datacompare/IgnoredColumns.h"
#include "db/Gateway.h"
#include "db/TableScript.h"
#include "state/Globals.h"
#include "state/TraceLog.h"

#include <QElapsedTimer>
#include <QHash>

#include <cstring>

#include <functional>
#include <vector>

namespace {

using Row = QVector<CompareCell>;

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

QVector<ado::DataTypeEnum> ColumnTypes(const ado::ForwardCursor &cur) {
    QVector<ado::DataTypeEnum> types;
    for (const ado::ColumnInfo &c : cur.Columns())
        types << c.type;
    return types;
}

Row ReadRow(const ado::ForwardCursor &cur, const QVector<ado::DataTypeEnum> &types) {
    const QVector<QVariant> &values = cur.Row();
    Row row(values.size());
    for (qsizetype j = 0; j < values.size(); ++j)
        row[j] = ToCompareCell(values[j], types.value(j, ado::adVarWChar));
    return row;
}

// True when two non-Null values of one type hold the same value, which gives them the same
// comparison text; false says nothing (the texts decide).
bool SameValue(const QVariant &a, const QVariant &b) {
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::LongLong:
        return *static_cast<const qint64 *>(a.constData()) == *static_cast<const qint64 *>(b.constData());
    case QMetaType::Bool:
        return *static_cast<const bool *>(a.constData()) == *static_cast<const bool *>(b.constData());
    case QMetaType::Double:
        return std::memcmp(a.constData(), b.constData(), sizeof(double)) == 0;
    case QMetaType::QString:
        return TrimBlanksOnly(*static_cast<const QString *>(a.constData())) ==
               TrimBlanksOnly(*static_cast<const QString *>(b.constData()));
    case QMetaType::QDateTime: {
        const auto &x = *static_cast<const QDateTime *>(a.constData());
        const auto &y = *static_cast<const QDateTime *>(b.constData());
        return x.timeSpec() == y.timeSpec() && x == y;
    }
    case QMetaType::QByteArray:
        return *static_cast<const QByteArray *>(a.constData()) == *static_cast<const QByteArray *>(b.constData());
    default:
        return false;
    }
}

// Whether the current rows of two cursors differ, under the rules of CellsEqual (a target field
// beyond the target's columns counts as an empty text), without reading values stored alike on
// both sides and without forming texts for equal values.
bool RowsDiffer(const ado::ForwardCursor &src, const QVector<ado::DataTypeEnum> &sTypes, const ado::ForwardCursor &tgt,
                const QVector<ado::DataTypeEnum> &tTypes) {
    static const CompareCell missing{false, QString()};
    const int n = src.FieldCount(), m = tgt.FieldCount();
    for (int j = 0; j < n; ++j) {
        if (j < m && src.SameStoredValue(j, tgt, j))
            continue;
        const QVariant s = src.Value(j);
        const bool sNull = ado::IsNull(s);
        if (j >= m) {
            if (!CellsEqual(sNull ? CompareCell{} : ToCompareCell(s, sTypes[j]), missing))
                return true;
            continue;
        }
        const QVariant t = tgt.Value(j);
        const bool tNull = ado::IsNull(t);
        if (sNull || tNull) {
            if (sNull != tNull)
                return true;
            continue;
        }
        if (!SameValue(s, t) && !CellsEqual(ToCompareCell(s, sTypes[j]), ToCompareCell(t, tTypes[j])))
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

// The target rows of a run by key, packed: one text arena, a start offset per cell, a Null
// flag per cell and a used (matched) flag per row.
class TargetStore {
public:
    // rowsExpected: the table's row count, to size the store once.
    TargetStore(int columns, qint64 rowsExpected) : m_cols(columns), m_expected(qMax<qint64>(rowsExpected, 0)) {
        m_starts.reserve(size_t(m_expected * m_cols + 1));
        m_nulls.reserve(size_t(m_expected * m_cols));
        m_used.reserve(size_t(m_expected));
        m_starts.push_back(0);
    }
    void append(const Row &row) {
        // After the first rows, room for all of them at their average width.
        if (m_used.size() == kSampleRows && m_expected > qint64(kSampleRows))
            m_text.reserve(qsizetype(double(m_text.size()) / kSampleRows * double(m_expected) * 1.05));
        for (int c = 0; c < m_cols; ++c) {
            const CompareCell cell = c < row.size() ? row[c] : CompareCell{};
            m_text += cell.text;
            m_starts.push_back(m_text.size());
            m_nulls.push_back(cell.isNull);
        }
        m_used.push_back(false);
    }
    qint64 rows() const { return qint64(m_used.size()); }
    int columns() const { return m_cols; }
    bool isNull(qint64 r, int c) const { return m_nulls[size_t(r * m_cols + c)]; }
    QStringView text(qint64 r, int c) const {
        const size_t k = size_t(r * m_cols + c);
        return QStringView(m_text).mid(m_starts[k], m_starts[k + 1] - m_starts[k]);
    }
    CompareCell cell(qint64 r, int c) const {
        return isNull(r, c) ? CompareCell{} : CompareCell{false, text(r, c).toString()};
    }
    Row row(qint64 r) const {
        Row out(m_cols);
        for (int c = 0; c < m_cols; ++c)
            out[c] = cell(r, c);
        return out;
    }
    bool used(qint64 r) const { return m_used[size_t(r)]; }
    void markUsed(qint64 r) { m_used[size_t(r)] = true; }

private:
    static constexpr size_t kSampleRows = 1024;
    int m_cols;
    qint64 m_expected;
    QString m_text;
    std::vector<qsizetype> m_starts;
    std::vector<bool> m_nulls;
    std::vector<bool> m_used;
};

// The target rows by key text: each key's first remaining row in target order, and for every
// row the next one with the same key. A match takes the first remaining row and moves the key on.
class KeyIndex {
public:
    explicit KeyIndex(qint64 rowsExpected) {
        const qint64 n = qMax<qint64>(rowsExpected, 0);
        m_first.reserve(qsizetype(n));
        m_next.reserve(size_t(n));
    }
    // Adds target row r (rows come in order, from 0) under its key text.
    void add(QString key, qint64 r) {
        m_next.push_back(-1);
        auto it = m_first.find(key);
        if (it == m_first.end()) {
            m_first.insert(std::move(key), Chain{r, r});
            return;
        }
        m_next[size_t(it->tail)] = r;
        it->tail = r;
    }
    // The first remaining row with that key, now taken; -1 when none is left.
    qint64 take(const QString &key) {
        auto it = m_first.find(key);
        if (it == m_first.end() || it->head < 0)
            return -1;
        const qint64 r = it->head;
        it->head = m_next[size_t(r)];
        return r;
    }

private:
    struct Chain {
        qint64 head; // -1 once every row of the key is taken
        qint64 tail;
    };
    QHash<QString, Chain> m_first;
    std::vector<qint64> m_next;
};

// The key text of a row: each key's trimmed text, Null apart from every text.
QString KeyText(const std::function<bool(int)> &isNull, const std::function<QStringView(int)> &text,
                const QVector<int> &positions) {
    QString key;
    for (int p : positions) {
        if (isNull(p)) {
            key += QChar(1);
        } else {
            key += QChar(2);
            key += TrimBlanksOnly(text(p));
        }
        key += QChar(0);
    }
    return key;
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
    QVector<ado::DataTypeEnum> m_srcTypes, m_tgtTypes;
    CompareOutcome m_out;
    qint64 m_index = 0; // the record index of the trace ("llngIndexRec")
    QElapsedTimer m_sinceYield;
    unsigned m_polls = 0;

    void openStatements();
    void recordByRecord();
    void byKey();
    void skipTo(ado::ForwardCursor &cur, int startRecord);
    void comparePair(const Row &s, const Row &t);
    void listRemaining(ado::ForwardCursor &cur, const QVector<ado::DataTypeEnum> &types, bool has, qint64 total,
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
    m_srcTypes = ColumnTypes(m_src);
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
    m_tgtTypes = ColumnTypes(m_tgt);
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
        if (RowsDiffer(m_src, m_srcTypes, m_tgt, m_tgtTypes))
            comparePair(ReadRow(m_src, m_srcTypes), ReadRow(m_tgt, m_tgtTypes));
        if (m_out.stopped || poll(m_index, total))
            return;
        hasS = m_src.MoveNext();
        hasT = m_tgt.MoveNext();
    }
    listRemaining(m_src, m_srcTypes, hasS, m_rq.source.count, kColorSourceOnly);
    listRemaining(m_tgt, m_tgtTypes, hasT, m_rq.target.count, kColorTargetOnly);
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

void Run::listRemaining(ado::ForwardCursor &cur, const QVector<ado::DataTypeEnum> &types, bool has, qint64 total,
                        QRgb color) {
    for (; has && !m_out.stopped; has = cur.MoveNext()) {
        ++m_out.diffCount;
        if (gridHasRoom())
            addBlockRow(QString::number(cur.Position()), ReadRow(cur, types), color, cur.Position(), total);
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
    while (m_tgt.MoveNext()) {
        store.append(ReadRow(m_tgt, m_tgtTypes));
        const qint64 r = store.rows() - 1;
        index.add(KeyText([&](int c) { return store.isNull(r, c); }, [&](int c) { return store.text(r, c); }, tgtKeys),
                  r);
        if (poll(0, 1))
            return;
    }
    m_tgt.Close();

    const qint64 srcTotal = m_rq.source.count;
    static const CompareCell missing{false, QString()};
    while (m_src.MoveNext()) {
        ++m_index;
        const Row row = ReadRow(m_src, m_srcTypes);
        const QString key =
            KeyText([&](int c) { return row[c].isNull; }, [&](int c) { return QStringView(row[c].text); }, srcKeys);
        const qint64 r = index.take(key);
        if (r < 0) {
            ++m_out.diffCount;
            if (m_sink && m_out.diffCount < m_rq.maxGridRows) {
                DiffGridRow g;
                g.label = QString::number(m_out.diffCount);
                g.cells = GridTexts(row);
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
        bool differ = false;
        for (qsizetype j = 0; j < row.size() && !differ; ++j) {
            if (j >= store.columns())
                differ = !CellsEqual(row[j], missing);
            else if (row[j].isNull || store.isNull(r, int(j)))
                differ = row[j].isNull != store.isNull(r, int(j));
            else
                differ = TrimBlanksOnly(row[j].text) != TrimBlanksOnly(store.text(r, int(j)));
        }
        if (differ)
            comparePair(row, store.row(r));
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
