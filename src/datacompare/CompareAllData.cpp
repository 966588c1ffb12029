// The compare-all run of table data.

#include "datacompare/CompareAllData.h"

#include "ado/Connection.h"
#include "datacompare/modCompareData.h"
#include "db/CatalogQuery.h"
#include "db/Gateway.h"
#include "db/KeptConnections.h"
#include "schemacompare/CompareAllCatalog.h"
#include "schemacompare/CompareAllReport.h"
#include "schemacompare/frmCompareAll.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "state/TraceLog.h"
#include "util/modStrings.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTables = QStringLiteral("tables");
constexpr int kTableTypeCode = 50;

struct Cancelled {};

DataPairOutcome ComparePairSilently(const QString &sourceDb, const QString &targetDb, const QString &table,
                                    int sourceId, int targetId) {
    bool force = false;
    const DataCompareResult r =
        PerformDataComparison({sourceDb, targetDb, table, table, sourceId, targetId}, force, true, false);
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return {r.identical, r.diffCount, r.stopped, r.failed,
            r.failed ? r.resultText.trimmed().replace(lineBreaks, QStringLiteral(" ")) : QString()};
}

QString IdenticalPart(const QStringList &identical) {
    if (identical.isEmpty())
        return QStringLiteral("There are no tables which have identical data in both databases.");
    if (identical.size() == 1)
        return QStringLiteral("One table [") + identical.first() +
               QStringLiteral("] has identical data in both databases.");
    QStringList lines;
    for (const QString &name : identical)
        lines << QLatin1Char('\t') + name;
    return QStringLiteral("All ") + QString::number(identical.size()) +
           QStringLiteral(" remaining tables have identical data:") + kCrLf + lines.join(kCrLf);
}

class DataRun {
public:
    DataRun(CompareAllView &view, const tCompareAllRequest &request, const DataPairComparer &comparePair)
        : m_view(view), m_request(request), m_selection(request),
          m_compare(comparePair ? comparePair : DataPairComparer(ComparePairSilently)) {}

    bool Run();

private:
    void Checkpoint() {
        m_view.SetElapsed(FormatElapsed(m_clock.elapsed() / 1000));
        m_view.Yield();
        if (gblnCancelCompareAll)
            throw Cancelled();
    }
    QVector<tCompareObject> List(int side);
    void Section();
    void SourcePass(const QVector<tCompareObject> &source, const QVector<tCompareObject> &target);
    void TargetPass(const QVector<tCompareObject> &source, const QVector<tCompareObject> &target);

    CompareAllView &m_view;
    const tCompareAllRequest &m_request;
    CompareAllSelection m_selection;
    DataPairComparer m_compare;
    QElapsedTimer m_clock;
    QString m_report;
    bool m_withSchemas = false;
    bool m_someDifference = false;
    QStringList m_differing, m_failed, m_onlyInSource, m_onlyInTarget, m_identical;
    QStringList m_missing; // picks neither database lists
    QString m_notCompared; // why the tables were not compared ("" when they were)
};

QVector<tCompareObject> DataRun::List(int side) {
    ado::Connection cn;
    if (!ADO_Connection_Open(cn, gudtCurServer[side], side == 0 ? m_request.sourceDb : m_request.targetDb))
        throw Cancelled();
    tSchemaCache schemas;
    QVector<tCompareObject> objects =
        ListCompareObjects(cn, gudtCurServer[side], kTableTypeCode, m_withSchemas, schemas);
    ADO_Connection_Close(cn);
    Checkpoint();
    return objects;
}

bool DataRun::Run() {
    // The run's connections: one per side (its server and database), shared by the lists, the
    // structures, the counts and the rows of every table, and closed at its end.
    tKeptConnections kept;
    gblnCancelCompareAll = false;
    bool ok = false;
    m_view.PrepareProgress();
    m_view.SetCurrentName(QString());
    m_clock.start();
    m_view.SetRunning(true);
    try {
        m_view.Yield();
        DeleteErrorLog();
        m_withSchemas = PairsByOwner(gudtCurServer[0], gudtCurServer[1]);
        m_report = CompareAllHeader(gudtCurServer[0].strName, m_request.sourceDb, gudtCurServer[1].strName,
                                    m_request.targetDb);
        Checkpoint();
        Section();
        gstrReportText = m_report;
        NoteCompareAllOutcome(m_someDifference, m_missing, m_selection.PickedCount());
        if (!m_notCompared.isEmpty())
            NoteRunFailed(m_notCompared);
        ok = true;
    } catch (const Cancelled &) {
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modCompareAll"), QStringLiteral("CompareAll_Data"));
    }
    m_view.SetRunning(false);
    m_view.Finish();
    return ok;
}

void DataRun::Section() {
    const QString caption = QStringLiteral("Comparing data in ") + kTables + QStringLiteral("...");
    m_view.SetProgressLine(0, caption);
    m_view.Yield();
    if (m_request.selective) {
        tCompareAllRunInfo info;
        info.selective = true;
        info.selectedCount1 = m_request.sourceSelectedCount;
        info.selectedCount2 = m_request.targetSelectedCount;
        m_report += CompareAllSectionHeading(kTables, info);
    } else {
        m_report += kCrLf + QStringLiteral("Comparison of data in ") + kTables + kCrLf;
    }
    QVector<tCompareObject> lists[2];
    for (int side = 0; side < 2; ++side) {
        try {
            lists[side] = List(side);
        } catch (const tCatalogReadFailed &e) {
            // A list that was not read decides nothing: no counts, no one-sided tables.
            m_notCompared = QStringLiteral("The tables were not compared: the list of tables in the ") +
                            (side == 0 ? QStringLiteral("Source") : QStringLiteral("Target")) +
                            QStringLiteral(" database could not be read (") + e.description.simplified() + u')';
            m_report += kCrLf + m_notCompared + u'.';
            return;
        }
    }
    const QVector<tCompareObject> &source = lists[0];
    const QVector<tCompareObject> &target = lists[1];
    m_missing = m_selection.Missing(source, target);
    if (!m_request.selective)
        m_report += kCrLf + FormatObjectCounts(kTables, int(source.size()), int(target.size())) + kCrLf + kCrLf;
    if (source.isEmpty() != target.isEmpty()) {
        m_someDifference = true;
    } else if (!source.isEmpty()) {
        SourcePass(source, target);
        TargetPass(source, target);
        if (m_someDifference || !m_failed.isEmpty())
            m_report += IdenticalPart(m_identical);
    }
    if (!m_someDifference && m_failed.isEmpty()) {
        if (source.isEmpty() && target.isEmpty())
            m_report.chop(2);
        else
            m_report += m_request.selective
                            ? QStringLiteral("Data in all selected tables in both databases is identical.")
                            : QStringLiteral("Data in all tables in both databases is identical.");
    }
    m_view.SetProgressLine(0, caption + QStringLiteral(" Finished"));
}

void DataRun::SourcePass(const QVector<tCompareObject> &source, const QVector<tCompareObject> &target) {
    const QHash<QString, int> targetByKey = IndexByKey(target);
    for (const tCompareObject &s : source) {
        Checkpoint();
        QString rest;
        const QString bare = GetLastWord(TrimBlanks(s.listedName), rest, QStringLiteral("."));
        if (bare.isEmpty() || !m_selection.Proceed(s.listedName))
            continue;
        m_view.SetCurrentName(s.listedName);
        const auto it = targetByKey.constFind(s.key);
        if (it == targetByKey.constEnd()) {
            m_onlyInSource << s.listedName;
            m_someDifference = true;
            continue;
        }
        const DataPairOutcome out =
            m_compare(m_request.sourceDb, m_request.targetDb, s.name, s.id, target[it.value()].id);
        if (out.identical && !out.stopped && !out.failed) {
            m_identical << s.listedName;
            continue;
        }
        QString entry = s.listedName + QStringLiteral(" - ");
        if (out.failed && !out.stopped) {
            // A pair that could not be compared is no difference: it is listed apart, with why.
            m_failed << entry + (out.reason.isEmpty() ? QStringLiteral("comparison failed") : out.reason);
            continue;
        }
        if (out.stopped)
            entry += QStringLiteral("comparison stopped by the user");
        else
            entry += QString::number(out.diffCount) + QStringLiteral(" different record(s)");
        if (m_differing.isEmpty())
            m_report += QStringLiteral("List of ") + kTables + QStringLiteral(" which differ:") + kCrLf;
        m_report += QLatin1Char('\t') + entry + kCrLf;
        m_differing << entry;
        m_someDifference = true;
    }
    m_view.SetCurrentName(QString());
    Checkpoint();
    if (!m_differing.isEmpty())
        m_report += ListCountLine(kTables, m_differing.size());
    m_report += ListBlock(QStringLiteral("List of ") + kTables + QStringLiteral(" which could not be compared:"),
                          kTables, m_failed);
    m_report += ListBlock(QStringLiteral("List of ") + kTables +
                              QStringLiteral(" which exist in Source database but not in Target database:"),
                          kTables, m_onlyInSource);
}

void DataRun::TargetPass(const QVector<tCompareObject> &source, const QVector<tCompareObject> &target) {
    const QHash<QString, int> sourceByKey = IndexByKey(source);
    for (const tCompareObject &t : target) {
        Checkpoint();
        QString rest;
        const QString bare = GetLastWord(TrimBlanks(t.listedName), rest, QStringLiteral("."));
        if (bare.isEmpty() || !m_selection.Proceed(t.listedName))
            continue;
        m_view.SetCurrentName(t.listedName);
        if (!sourceByKey.contains(t.key)) {
            m_onlyInTarget << t.listedName;
            m_someDifference = true;
        }
    }
    m_view.SetCurrentName(QString());
    m_report += ListBlock(QStringLiteral("List of ") + kTables +
                              QStringLiteral(" which exist in Target database but not in Source database:"),
                          kTables, m_onlyInTarget);
}

} // namespace

bool CompareAll_Data(CompareAllView &view, const tCompareAllRequest &request, const DataPairComparer &comparePair) {
    DataRun run(view, request, comparePair);
    return run.Run();
}

void RegisterCompareAllDataRun() {
    SetCompareAllDataRunner(
        [](CompareAllView &view, const tCompareAllRequest &request) { return CompareAll_Data(view, request); });
}
