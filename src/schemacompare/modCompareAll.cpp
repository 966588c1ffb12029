#include "schemacompare/modCompareAll.h"

#include "ado/Connection.h"
#include "db/CatalogQuery.h"
#include "db/Gateway.h"
#include "db/KeptConnections.h"
#include "platform/MsgBox.h"
#include "schemacompare/CompareAllCatalog.h"
#include "schemacompare/CompareAllReport.h"
#include "schemacompare/modCompareObjects.h"
#include "schemacompare/modCompareSelected.h"
#include "schemacompare/modIgnoreComments.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "state/TraceLog.h"
#include "util/modStrings.h"

#include <QElapsedTimer>

CompareAllSelection::CompareAllSelection(const tCompareAllRequest &request) : m_selective(request.selective) {
    if (!m_selective)
        return;
    m_names.reserve(request.sourceNames.size() + request.targetNames.size());
    for (const QStringList *names : {&request.sourceNames, &request.targetNames})
        for (const QString &n : *names)
            if (!n.isEmpty() && !m_names.contains(n)) {
                m_names.insert(n);
                m_picked << n;
            }
}

QStringList CompareAllSelection::Missing(const QVector<tCompareObject> &source,
                                         const QVector<tCompareObject> &target) const {
    QSet<QString> listed;
    for (const QVector<tCompareObject> *objects : {&source, &target})
        for (const tCompareObject &o : *objects)
            if (m_names.contains(o.listedName))
                listed.insert(o.listedName);
    QStringList missing;
    for (const QString &n : m_picked)
        if (!listed.contains(n))
            missing << n;
    return missing;
}

void NoteCompareAllOutcome(bool different, const QStringList &missing, qsizetype picked) {
    if (missing.isEmpty()) {
        NoteComparisonOutcome(different);
        return;
    }
    const QString names = QLatin1Char('\'') + missing.join(QStringLiteral("', '")) + QLatin1Char('\'');
    if (gblnUnattended)
        WriteUnattendedLog(QStringLiteral("Selected objects not found in either database: ") + names);
    if (missing.size() >= picked) {
        NoteRunFailed(QStringLiteral("Nothing was compared: none of the selected objects is in either database (") +
                      names + QLatin1Char(')'));
        return;
    }
    NoteComparisonOutcome(different);
    NoteRunRefused(QStringLiteral("Selected objects not found in either database: ") + names);
}

bool CompareAllSelection::Proceed(const QString &listedName) const {
    if (listedName.isEmpty())
        return false;
    return !m_selective || m_names.contains(listedName);
}

namespace {

// A cancel request ends the run where it is polled.
struct Cancelled {};

// One run: its connections, clock, report and counters.
class StructureRun {
public:
    StructureRun(CompareAllView &view, const tCompareAllRequest &request)
        : m_view(view), m_request(request), m_selection(request) {
        m_run.selective = request.selective;
        m_run.detailed = request.detailed;
        m_run.selectedCount1 = request.sourceSelectedCount;
        m_run.selectedCount2 = request.targetSelectedCount;
    }

    bool Run(QString &typesOut);

private:
    bool OpenConnections();
    void Reconnect(int side);
    void CompareType(int index);
    void CompareLists(tTypeResult &r);
    // Names the catalog read about to be made, for the report when it fails.
    void Reading(int side, const QString &what);
    void SourcePass(tTypeResult &r, const QVector<tCompareObject> &source, const QVector<tCompareObject> &target);
    void ComparePair(tTypeResult &r, const tCompareObject &s, const tCompareObject *t);
    void TargetPass(tTypeResult &r, const QVector<tCompareObject> &source, const QVector<tCompareObject> &target);
    // Shows the elapsed time, yields, and ends the run when a cancel was asked for.
    void Checkpoint();
    QString ErrorContext() const;

    CompareAllView &m_view;
    const tCompareAllRequest &m_request;
    CompareAllSelection m_selection;
    tCompareAllRunInfo m_run;
    ado::Connection m_conn[2];
    tSchemaCache m_schemas[2];
    QElapsedTimer m_clock;
    QString m_report;
    int m_typesDone = 0;
    bool m_withSchemas = false;
    bool m_someDifference = false;
    QStringList m_missing; // picks no compared type lists
    bool m_someTypeListed = false;
    QStringList m_notCompared; // why each type that was not compared was not
    QString m_reading;         // the catalog read under way
    int m_readingSide = 0;     // and its side
    // For the error report: where the run was.
    QString m_types;
    int m_counts[2] = {0, 0};
    int m_row = 0;
};

void StructureRun::Checkpoint() {
    m_view.SetElapsed(FormatElapsed(m_clock.isValid() ? m_clock.elapsed() / 1000 : 0));
    m_view.Yield();
    if (gblnCancelCompareAll)
        throw Cancelled();
}

QString StructureRun::ErrorContext() const {
    return QStringLiteral("Comparing ") + m_types + QStringLiteral(", source count = ") + QString::number(m_counts[0]) +
           QStringLiteral(", target count = ") + QString::number(m_counts[1]) + QStringLiteral(", current index = ") +
           QString::number(m_row) + QStringLiteral(", source ver. = ") + gudtCurServer[0].strVersion +
           QStringLiteral(", target ver. = ") + gudtCurServer[1].strVersion;
}

bool StructureRun::OpenConnections() {
    if (!ADO_Connection_Open(m_conn[0], gudtCurServer[0], m_request.sourceDb)) {
        MsgBox(QStringLiteral("Cannot connect to Source database - aborting."), vbExclamation);
        return false;
    }
    if (!ADO_Connection_Open(m_conn[1], gudtCurServer[1], m_request.targetDb)) {
        MsgBox(QStringLiteral("Cannot connect to Target database - aborting."), vbExclamation);
        return false;
    }
    return true;
}

// A read that failed may have taken the run's connection to that side with it: the next type
// reads on a new one (a failed open has been reported; that type's reads then fail in turn). The
// gateway has retired a kept connection whose command failed already; this covers the others.
void StructureRun::Reconnect(int side) {
    try {
        if (m_conn[side].State() == ado::adStateOpen)
            m_conn[side].Close();
    } catch (...) {
    }
    ADO_Connection_Open(m_conn[side], gudtCurServer[side], side == 0 ? m_request.sourceDb : m_request.targetDb);
}

bool StructureRun::Run(QString &typesOut) {
    // The run's connections: one per side (its server and database), shared by every catalog
    // read of the run and closed at its end; a read that fails takes a new one.
    tKeptConnections kept;
    gblnCancelCompareAll = false;
    typesOut.clear();
    bool ok = false;
    bool running = false;
    try {
        // both sides log in at once: a server slow to log in costs the run one wait (on the
        // connections of a larger run, when this one is part of it)
        tKeptConnections::Current()->OpenAtOnce(
            {{&gudtCurServer[0], m_request.sourceDb}, {&gudtCurServer[1], m_request.targetDb}},
            GatewayCursorLocation());
        if (OpenConnections()) {
            m_view.PrepareProgress();
            m_view.SetCurrentName(QString());
            // Running before the first yield, so a Cancel pressed in it stops the run.
            m_clock.start();
            m_view.SetRunning(running = true);
            m_view.Yield();
            DeleteErrorLog();
            m_withSchemas = PairsByOwner(gudtCurServer[0], gudtCurServer[1]);
            m_report = CompareAllHeader(gudtCurServer[0].strName, m_request.sourceDb, gudtCurServer[1].strName,
                                        m_request.targetDb);
            const int last = gblnAnalyzeConstraints ? kCompareAllTypeCount - 1 : kCompareAllTypeCount - 2;
            bool ticks[kCompareAllTypeCount] = {};
            for (int index = 0; index <= last; ++index) {
                ticks[index] = m_view.IsTypeTicked(index);
                if (ticks[index])
                    CompareType(index);
            }
            m_report += ElapsedTimeLine(m_clock.elapsed() / 1000);
            gstrReportText = m_report;
            typesOut = EncObjTypesFromTicks(ticks);
            NoteCompareAllOutcome(m_someDifference, m_missing, m_selection.PickedCount());
            for (const QString &why : m_notCompared)
                NoteRunFailed(why);
            ok = true;
        }
    } catch (const Cancelled &) {
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modCompareAll"), QStringLiteral("CompareAll_Structure"), ErrorContext());
    }
    for (ado::Connection &c : m_conn) {
        try {
            if (c.State() == ado::adStateOpen)
                c.Close();
        } catch (...) {
        }
    }
    if (running)
        m_view.SetRunning(false);
    m_view.Finish();
    return ok;
}

void StructureRun::CompareType(int index) {
    Checkpoint();
    tTypeResult r;
    r.typeCode = CompareAllTypeCode(index);
    r.types = m_types = CompareAllPluralName(r.typeCode);
    m_counts[0] = m_counts[1] = m_row = 0;
    const QString caption = QStringLiteral("Comparing ") + r.types + QStringLiteral("...");
    m_view.SetProgressLine(m_typesDone, caption);
    m_view.Yield();
    const bool columnsIgnored = m_run.columnsIgnored;
    try {
        CompareLists(r);
    } catch (const tCatalogReadFailed &e) {
        // A list or text that was not read decides nothing: the type is reported as not compared
        // (what it found so far is dropped) and the run goes on with the next type.
        m_run.columnsIgnored = columnsIgnored;
        tTypeResult failed;
        failed.typeCode = r.typeCode;
        failed.types = r.types;
        failed.notCompared = m_reading + QStringLiteral(" could not be read (") + e.description.simplified() + u')';
        r = failed;
        m_notCompared << QStringLiteral("The ") + r.types + QStringLiteral(" were not compared: ") + r.notCompared;
        Reconnect(m_readingSide);
    }
    m_someDifference = m_someDifference || r.someDifference;
    m_report += RenderTypeSection(r, m_run);
    m_view.SetProgressLine(m_typesDone, caption + QStringLiteral(" Finished"));
    ++m_typesDone;
}

void StructureRun::Reading(int side, const QString &what) {
    m_readingSide = side;
    m_reading =
        what + (side == 0 ? QStringLiteral(" in the Source database") : QStringLiteral(" in the Target database"));
}

void StructureRun::CompareLists(tTypeResult &r) {
    Reading(0, QStringLiteral("the list of ") + r.types);
    const QVector<tCompareObject> source =
        ListCompareObjects(m_conn[0], gudtCurServer[0], r.typeCode, m_withSchemas, m_schemas[0]);
    Checkpoint();
    Reading(1, QStringLiteral("the list of ") + r.types);
    const QVector<tCompareObject> target =
        ListCompareObjects(m_conn[1], gudtCurServer[1], r.typeCode, m_withSchemas, m_schemas[1]);
    Checkpoint();
    r.sourceCount = m_counts[0] = int(source.size());
    r.targetCount = m_counts[1] = int(target.size());
    // A pick is missing when no type whose lists were read lists it.
    const QStringList missing = m_selection.Missing(source, target);
    if (!m_someTypeListed)
        m_missing = missing;
    else
        m_missing.removeIf([&missing](const QString &n) { return !missing.contains(n); });
    m_someTypeListed = true;

    if ((r.sourceCount == 0) != (r.targetCount == 0)) {
        r.someDifference = true; // one side empty: the section shows the counts only
    } else if (r.sourceCount > 0) {
        SourcePass(r, source, target);
        TargetPass(r, source, target);
    }
}

void StructureRun::SourcePass(tTypeResult &r, const QVector<tCompareObject> &source,
                              const QVector<tCompareObject> &target) {
    const QHash<QString, int> targetByKey = IndexByKey(target);
    for (m_row = 0; m_row < source.size(); ++m_row) {
        Checkpoint();
        const tCompareObject &s = source[m_row];
        QString rest;
        const QString bare = GetLastWord(TrimBlanks(s.listedName), rest, QStringLiteral("."));
        if (bare.isEmpty() || !m_selection.Proceed(s.listedName))
            continue;
        m_view.SetCurrentName(s.listedName);
        const auto it = targetByKey.constFind(s.key);
        ComparePair(r, s, it == targetByKey.constEnd() ? nullptr : &target[it.value()]);
    }
    m_view.SetCurrentName(QString());
}

void StructureRun::ComparePair(tTypeResult &r, const tCompareObject &s, const tCompareObject *t) {
    QString sourceText, targetText;
    int ignored[2] = {0, 0};
    if (t) {
        const QString what = QStringLiteral("the definition of ") + SingularOf(r.types) + QStringLiteral(" '");
        Reading(0, what + s.listedName + u'\'');
        sourceText = CompareObjectText(m_conn[0], gudtCurServer[0], m_request.sourceDb, r.typeCode, s, ignored[0]);
        Reading(1, what + t->listedName + u'\'');
        targetText = CompareObjectText(m_conn[1], gudtCurServer[1], m_request.targetDb, r.typeCode, *t, ignored[1]);
    }
    if (targetText.isEmpty()) {
        r.onlyInSource << s.listedName;
        r.someDifference = true;
        return;
    }
    const QString suffix = ignored[0] > 0 || ignored[1] > 0 ? kColumnsIgnoredSuffix : QString();
    if (!suffix.isEmpty())
        m_run.columnsIgnored = true;
    if (gblnIgnoreComments && sourceText != targetText) {
        sourceText = StripCommentsFromProc(sourceText);
        targetText = StripCommentsFromProc(targetText);
    }
    if (SelectedTextsIdentical(r.typeCode, sourceText, targetText)) {
        r.identical << s.listedName + suffix;
        return;
    }
    r.someDifference = true;
    if (targetText.isEmpty()) {
        r.onlyInSource << s.listedName;
        return;
    }
    r.differing << s.listedName + suffix;
    // The detailed list names the object as the lists above do.
    if (m_request.detailed)
        AddDetailedDifferences(r.detail, r.types, s.listedName, qint32(r.differing.size()), sourceText, targetText);
}

void StructureRun::TargetPass(tTypeResult &r, const QVector<tCompareObject> &source,
                              const QVector<tCompareObject> &target) {
    const QHash<QString, int> sourceByKey = IndexByKey(source);
    for (m_row = 0; m_row < target.size(); ++m_row) {
        Checkpoint();
        const tCompareObject &t = target[m_row];
        if (!m_selection.Proceed(t.listedName))
            continue;
        m_view.SetCurrentName(t.listedName);
        if (!sourceByKey.contains(t.key)) {
            r.onlyInTarget << t.listedName;
            r.someDifference = true;
        }
    }
    m_view.SetCurrentName(QString());
}

} // namespace

bool CompareAll_Structure(CompareAllView &view, QString &typesOut, const tCompareAllRequest &request) {
    StructureRun run(view, request);
    return run.Run(typesOut);
}
