// The data-comparison run of one table pair.

#include "datacompare/modCompareData.h"

#include "core/OptionSettings.h"
#include "datacompare/IgnoredColumns.h"
#include "datacompare/TableCompSettings.h"
#include "datacompare/frmCompareData.h"
#include "datacompare/frmCompareDataOptions.h"
#include "datacompare/frmCompareStatus.h"
#include "db/KeptConnections.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "state/TraceLog.h"
#include "util/mdlMisc.h"

#include <QLocale>

#include <optional>

namespace {

// The fixed English locale groups digits the same way on every system: 1234567 gives "1,234,567".
QString Grouped(qint64 n) { return QLocale(QLocale::English).toString(n); }

QString Bool(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// The words of DataCompareArgs::unreadSettings: whose settings could not be read, and why.
QString UnreadSettingsText(bool source, const QString &table, const QString &why) {
    // The text fills the gap in "The settings of ..., so the tables were not compared": source
    // true, table "T" and why "x" give "the source table 'T' could not be read (x)".
    return (source ? QStringLiteral("the source table '") : QStringLiteral("the target table '")) + table +
           QStringLiteral("' could not be read (") + why + QLatin1Char(')');
}

// Shows the text (not silent) or hands it back (silent).
void Report(const QString &text, int style, bool silent, DataCompareResult &result) {
    // A silent run shows no box and drops the style; only the text is kept in resultText.
    if (silent)
        result.resultText = text;
    else
        MsgBox(text, style);
}

QString LimitNoteText(qint64 diffCount, int limit) {
    // Shown only for a tracked, non-silent run whose difference count is above
    // glngMaxRowsInDiffTable.
    return QStringLiteral("Not all records will be shown in the table displaying differences between two selected "
                          "tables.\r\n\r\nThere are ") +
           Grouped(diffCount) +
           QStringLiteral(" differences found by the program.\r\n\r\nPlease note that program's setting for maximum "
                          "number of records displayed in differences table is currently set to ") +
           Grouped(limit) +
           QStringLiteral(".\r\n\r\nSince there is more different records than it is currently allowed to be shown in "
                          "the table, only first ") +
           Grouped(limit) +
           QStringLiteral(" records will be shown.\r\n\r\nIf you wish to increase the number of records shown in "
                          "differences table, please click menu item Tools -> Options, click tab 'Rows to Display', "
                          "change the maximum number of rows and click button 'OK'.");
}

} // namespace

QString IgnoredColumns_PutToString(const QStringList &sourceNames, const QStringList &targetNames, int sourceCount,
                                   int targetCount) {
    // Only the first count names of each list are joined, and a negative count takes none: sources
    // ["a","b","c"] with count 2 and no targets give "Source - a,b".
    const QString src = sourceNames.mid(0, qMax(sourceCount, 0)).join(QLatin1Char(','));
    const QString tgt = targetNames.mid(0, qMax(targetCount, 0)).join(QLatin1Char(','));
    if (src.isEmpty() && tgt.isEmpty())
        return QString();
    if (tgt.isEmpty())
        return QStringLiteral("Source - ") + src;
    if (src.isEmpty())
        return QStringLiteral("Target - ") + tgt;
    return QStringLiteral("Source - ") + src + QStringLiteral(" Target - ") + tgt;
}

namespace {

// DataCompare within the run's connections `kept`, which end with the comparison itself, before
// the result window waits for the user.
DataCompareResult DataCompareKept(const DataCompareArgs &args, QWidget *parent, std::optional<tKeptConnections> &kept) {
    // Both lists are read afresh from the data-comparison store under the sections that
    // SetPairSides put into args.
    const IgnoredColumnsRead ignored[2] = {ReadIgnoredColumnList(icmDataComparison, args.sourceSection),
                                           ReadIgnoredColumnList(icmDataComparison, args.targetSection)};
    QString unread = args.unreadSettings;
    // Only the first reason is kept: one already in args wins, then the source's, then the
    // target's. The loop stops as soon as one is found.
    for (int i = 0; i < 2 && unread.isEmpty(); ++i)
        if (!ignored[i].unread.isEmpty())
            unread = UnreadSettingsText(i == 0, i == 0 ? args.request.source.table : args.request.target.table,
                                        ignored[i].unread);
    // Unread settings fail the run before the progress window opens, so nothing is compared. The
    // failure is logged, reported and noted as a failed run.
    if (!unread.isEmpty()) {
        DataCompareResult failed;
        failed.failed = true;
        failed.errorText = QStringLiteral("Error occured while comparing records.\r\n\r\nThe settings of ") + unread +
                           QStringLiteral(", so the tables were not compared.\r\n");
        WriteDataCompLog(failed.errorText.trimmed());
        Report(failed.errorText, vbExclamation, args.silent, failed);
        NoteRunFailed(failed.errorText.trimmed());
        return failed;
    }
    const QStringList &srcIgnored = ignored[0].columns, &tgtIgnored = ignored[1].columns;
    const int n1 = int(srcIgnored.size()), n2 = int(tgtIgnored.size());
    // The total picks the singular or plural wording: one source column "a" and none on the target
    // give "Column ignored during comparison: Source - a".
    const int total = n1 + n2;
    WriteDataCompLog(QStringLiteral("Starting DataCompare"));
    WriteDataCompLog(QStringLiteral("Ignored Columns Count Total: ") + QString::number(total));
    QString ignoredText;
    if (total > 0)
        ignoredText = (total == 1 ? QStringLiteral("Column ignored during comparison: ")
                                  : QStringLiteral("Columns ignored during comparison: ")) +
                      IgnoredColumns_PutToString(srcIgnored, tgtIgnored, n1, n2);

    const CompareRequest &rq = args.request;
    // The result window exists before the progress run because a tracked run hands the engine a
    // pointer to it; an untracked run passes nullptr.
    frmCompareData resultWindow(parent);
    resultWindow.SetTables(rq.source.server->strName, rq.source.database, rq.source.table, rq.source.tableId,
                           rq.target.server->strName, rq.target.database, rq.target.table, rq.target.tableId);
    resultWindow.shortLocation[0] = args.sourceSection;
    resultWindow.shortLocation[1] = args.targetSection;
    // The engine's outcome is wrapped with an empty resultText, which Report fills only in a
    // silent run.
    DataCompareResult result{frmCompareStatus::ShowUp(rq, rq.tracked ? &resultWindow : nullptr, parent), {}};
    // The run's connections are dropped here, right after the comparison, so that no message box
    // or result window below waits while holding them.
    kept.reset();

    // Cancelling is checked first, so it overrides a failed or identical outcome. The flags are
    // set so that a stopped run is neither identical nor failed, and gblnStop is cleared so that
    // the next run does not start cancelled.
    if (gblnStop || result.stopped) {
        const QString text = QStringLiteral("Operation cancelled by the user.");
        WriteDataCompLog(text);
        Report(text, vbOKOnly, args.silent, result);
        NoteRunFailed(text);
        result.stopped = true;
        result.identical = false;
        result.failed = false;
        gblnStop = false;
    } else if (result.failed) {
        // A failed run is reported as the failure, never as a difference.
        WriteDataCompLog(result.errorText.trimmed());
        Report(result.errorText, vbExclamation, args.silent, result);
        NoteRunFailed(result.errorText.trimmed());
    } else if (result.identical) {
        QString text = QStringLiteral("Data stored in both tables is identical.");
        WriteDataCompLog(text);
        if (total > 0)
            text += QStringLiteral("\r\n") + ignoredText;
        Report(text, vbOKOnly, args.silent, result);
        NoteComparisonOutcome(false);
        // A tracked run with identical tables still runs the recorded export or print, with the
        // ignored-columns text.
        if (rq.tracked) {
            resultWindow.savedPrint = args.print;
            resultWindow.exportPath = args.exportPath;
            resultWindow.exportType = args.exportType;
            resultWindow.ignoredColsCount = total;
            resultWindow.ignoredColsList = ignoredText;
            resultWindow.RunSavedSteps();
        }
    } else {
        NoteComparisonOutcome(true);
        WriteDataCompLog(QStringLiteral("Track Differences: ") + Bool(rq.tracked));
        WriteDataCompLog(QStringLiteral("Diff Recs Count: ") + QString::number(result.diffCount));
        WriteDataCompLog(QStringLiteral("Max Rows In Diff Table: ") + QString::number(glngMaxRowsInDiffTable));
        if (rq.tracked) {
            // With 1500 differences and a limit of 1000, the note is shown unless the run is
            // silent, and the result window is told of the limit in either case.
            if (result.diffCount > glngMaxRowsInDiffTable) {
                if (!args.silent)
                    MsgBox(LimitNoteText(result.diffCount, glngMaxRowsInDiffTable), vbInformation,
                           QStringLiteral("Note"));
                resultWindow.ShowMaxRowsNote(glngMaxRowsInDiffTable);
            }
            resultWindow.savedPrint = args.print;
            resultWindow.ShowUp(args.methodCode, rq.source.keys, rq.target.keys, args.exportPath, args.exportType,
                                total, ignoredText);
        } else {
            // An untracked run with differences reports only the three counts, plus the ignored
            // columns when there are any.
            QString text = QStringLiteral("Number of records in first table: ") + Grouped(result.sourceCount) +
                           QStringLiteral("\r\nNumber of records in second table: ") + Grouped(result.targetCount) +
                           QStringLiteral("\r\nNumber of different records: ") + Grouped(result.diffCount);
            if (total > 0)
                text += QStringLiteral("\r\n") + ignoredText;
            Report(text, vbOKOnly, args.silent, result);
        }
        // This is logged only on the path where the tables differ.
        WriteDataCompLog(QStringLiteral("Exiting DataCompare"));
    }
    return result;
}

} // namespace

DataCompareResult DataCompare(const DataCompareArgs &args, QWidget *parent) {
    // The connections scope is built in place before the run and handed down; DataCompareKept
    // resets it once the comparison ends. args must already carry the sections and the request.
    std::optional<tKeptConnections> kept(std::in_place);
    return DataCompareKept(args, parent, kept);
}

namespace {

// Fills the request's sides from the current servers, the two tables, their sections (the ignored
// columns as stored now) and their settings; the grid's limit is the option's.
void SetPairSides(DataCompareArgs &args, const DataCompareTables &pair, const TableSectionNames (&sections)[2],
                  const TableCompSettings (&settings)[2], bool defaultOrders) {
    // For each side, the reason from the sections is taken before the one from the settings, and
    // the source is checked before the target. The loop does nothing once args already holds a
    // reason.
    for (int i = 0; i < 2 && args.unreadSettings.isEmpty(); ++i) {
        const QString why = !sections[i].unread.isEmpty() ? sections[i].unread : settings[i].unread;
        if (!why.isEmpty())
            args.unreadSettings = UnreadSettingsText(i == 0, i == 0 ? pair.sourceTable : pair.targetTable, why);
    }
    // The section names under which the ignored columns are stored go into both args and the
    // request's sides, so the reader and the engine use the same sections.
    args.sourceSection = sections[0].ReadIn(gstrIgnoredColsDataIni);
    args.targetSection = sections[1].ReadIn(gstrIgnoredColsDataIni);
    CompareRequest &rq = args.request;
    rq.maxGridRows = glngMaxRowsInDiffTable;
    rq.source.ignoredSection = args.sourceSection;
    rq.target.ignoredSection = args.targetSection;
    CompareSide *sides[2] = {&rq.source, &rq.target};
    const QString dbs[2] = {pair.sourceDb, pair.targetDb}, tables[2] = {pair.sourceTable, pair.targetTable};
    const int ids[2] = {pair.sourceTableId, pair.targetTableId};
    for (int i = 0; i < 2; ++i) {
        CompareSide &side = *sides[i];
        const TableCompSettings &s = settings[i];
        // Side 0 takes gudtCurServer[0] and side 1 takes gudtCurServer[1]: the request points into
        // the global array and does not hold a copy.
        side.server = &gudtCurServer[i];
        side.database = dbs[i];
        side.table = tables[i];
        side.tableId = ids[i];
        // With defaultOrders the stored sort keys are not turned into a clause, and sortClause
        // keeps the value it already had.
        if (!defaultOrders)
            side.sortClause = BuildOrderByClause(s.sortKeys[0], s.sortKeys[1], s.sortKeys[2]);
        side.startRecord = s.startRecord;
        for (int k = 0; k < 3; ++k)
            side.keys[k] = s.compKeys[k];
    }
}

// The sections of both tables of a pair.
void PairSections(const DataCompareTables &pair, TableSectionNames (&sections)[2]) {
    // The flag marks which side the sections belong to: true for the source and false for the
    // target.
    sections[0] = TableSections(true, pair.sourceDb, pair.sourceTable, pair.sourceTableId);
    sections[1] = TableSections(false, pair.targetDb, pair.targetTable, pair.targetTableId);
}

} // namespace

DataCompareResult RunSavedDataCompare(const SavedDataCompare &saved, QWidget *parent) {
    // Because the connections are opened before the settings are loaded, every read of the run
    // falls inside the one scope.
    std::optional<tKeptConnections> kept(std::in_place); // the run's reads, one connection per side
    TableSectionNames sections[2];
    PairSections(saved.tables, sections);
    DataCompareArgs args;
    args.exportPath = saved.exportPath;
    args.exportType = saved.exportType;
    args.print = saved.print;
    args.request.tracked = true;
    args.methodCode = saved.method; // the method stored per table is not used
    args.request.method = CompareMethodOf(args.methodCode);
    // Each side's stored settings are read for its keys, sort and start record; the method they
    // hold is replaced by saved.method above.
    const TableCompSettings settings[2] = {LoadTableCompSettings(sections[0]), LoadTableCompSettings(sections[1])};
    SetPairSides(args, saved.tables, sections, settings, false);
    return DataCompareKept(args, parent, kept);
}

DataCompareResult PerformDataComparison(const DataCompareTables &tables, bool &forceDialog, bool silent, bool tracked,
                                        QWidget *parent) {
    std::optional<tKeptConnections> kept(std::in_place); // the run's reads, one connection per side
    // A silent run never shows the dialog, even with forceDialog set, and forceDialog is cleared
    // on every path.
    const bool showDialog = !silent && (GetShowDataCompOpt() || forceDialog);
    forceDialog = false;
    TableSectionNames sections[2];
    PairSections(tables, sections);
    DataCompareArgs args;
    args.silent = silent;
    CompareRequest &rq = args.request;
    rq.tracked = tracked;
    TableCompSettings settings[2];
    bool defaultOrders = false;
    if (showDialog) {
        const CompareOptionsChoice choice = frmCompareDataOptions::ShowUp(
            gudtCurServer[0].strName, gudtCurServer[1].strName, tables.sourceDb, tables.targetDb, tables.sourceTable,
            tables.targetTable, tables.sourceTableId, tables.targetTableId, parent);
        // Cancel returns a default result at once: nothing is logged or compared, and the
        // connections close as kept leaves scope.
        if (!choice.accepted)
            return {};
        settings[0] = choice.source;
        settings[1] = choice.target;
        args.methodCode = choice.method;
        defaultOrders = choice.defaultOrders;
    } else {
        settings[0] = LoadTableCompSettings(sections[0]);
        settings[1] = LoadTableCompSettings(sections[1]);
        // Only the target's stored method is used; the source's method is ignored.
        args.methodCode = settings[1].method;
    }
    rq.method = CompareMethodOf(args.methodCode);
    SetPairSides(args, tables, sections, settings, defaultOrders);
    return DataCompareKept(args, parent, kept);
}
