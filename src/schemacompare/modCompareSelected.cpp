#include "schemacompare/modCompareSelected.h"

#include "controls/ScriptPane.h"
#include "db/CatalogQuery.h"
#include "db/KeptConnections.h"
#include "db/ObjectTypes.h"
#include "db/TableScript.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "schemacompare/PaneLines.h"
#include "schemacompare/modIgnoreColumnsOrder.h"
#include "schemacompare/modIgnoreWhiteSpaces.h"
#include "schemacompare/modMarkDifferences.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "state/RunOutcome.h"
#include "util/mdlMisc.h"
#include "util/modStrings.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Why the panes cannot be compared: a pane whose object's script could not be read holds no
// script of it. "" when both hold their objects' scripts.
QString UnreadPanesText(const tCompareSelHost &host) {
    const ScriptPane *panes[2] = {host.sourcePane, host.targetPane};
    for (int side = 0; side < 2; ++side)
        if (panes[side] && !panes[side]->unreadReason().isEmpty())
            return QStringLiteral("Cannot compare - the script of the ") +
                   (side == 0 ? QStringLiteral("source") : QStringLiteral("target")) +
                   QStringLiteral(" object could not be read (") + panes[side]->unreadReason() +
                   QStringLiteral("), so the objects were not compared.");
    return QString();
}

} // namespace

QString EncObjTypesOfType(int typeCode) {
    static const int order[7] = {otTable, otProcedure, otFunction, otView, otTrigger, otRelationship, otConstraint};
    if (typeCode == 0)
        return QStringLiteral("0,0,0,0,0,0,0");
    QStringList flags;
    bool found = false;
    for (int code : order) {
        flags << (code == typeCode ? QStringLiteral("1") : QStringLiteral("0"));
        found = found || code == typeCode;
    }
    return found ? flags.join(QLatin1Char(',')) : QString();
}

tSelectedObjectsInfo MakeSelectedObjectsInfo(int typeCode, const QString &db1, const QString &db2, const QString &obj1,
                                             const QString &obj2, int objId1, int objId2) {
    tSelectedObjectsInfo info;
    info.lngType = typeCode;
    info.strTypes = GetObjectTypeName(typeCode, false);
    info.strDbName1 = db1;
    info.strDbName2 = db2;
    info.strObjName1 = obj1;
    info.strObjName2 = obj2;
    info.lngObjId1 = objId1;
    info.lngObjId2 = objId2;
    info.strFullName1 = FormatObjectLocation(gudtCurServer[0].strName, db1, obj1, false);
    info.strFullName2 = FormatObjectLocation(gudtCurServer[1].strName, db2, obj2, false);
    return info;
}

bool SelectedTextsIdentical(int typeCode, const QString &sourceText, const QString &targetText) {
    bool identical =
        gblnIgnoreWhitespace ? CompareIgnoringWhiteSpaces(sourceText, targetText) : sourceText == targetText;
    // Reordered lines are no difference only for the columns of a table; in a procedure, view,
    // function or trigger the order of the lines is part of what it does.
    if (!identical && gblnIgnoreColSeq && typeCode == otTable)
        identical = CompareTexts_IgnoreColumnsOrder(sourceText, targetText);
    return identical;
}

QString BuildSelectedComparisonReport(const tSelectedObjectsInfo &info, bool identical, bool columnsIgnored) {
    QString r = QStringLiteral("Source: ") + info.strFullName1 + kCrLf + QStringLiteral("Target: ") +
                info.strFullName2 + kCrLf + kCrLf + QStringLiteral("The selected ") + info.strTypes +
                QStringLiteral(" are ") + (identical ? QStringLiteral("identical.") : QStringLiteral("different."));
    if (identical && columnsIgnored)
        r += kCrLf + kCrLf + QStringLiteral("Please note that some columns were ignored during comparison.");
    if (identical && gblnIgnoreColSeq)
        r += kCrLf + kCrLf + QStringLiteral("Please note that option 'Ignore Columns Order' is set ON.");
    return r;
}

void CompareSelProcs(const tCompareSelHost &host, bool useGiven, const QString &sourceText, const QString &targetText) {
    std::atomic<bool> localBusy = false;
    BusyGuard busy(host.busy ? *host.busy : localBusy);
    HourglassGuard hourglass;
    tKeptConnections kept; // the scripts read again, one connection per side
    // What stops the comparison without a verdict fails the run and is said.
    const auto cannotCompare = [&hourglass](const QString &text) {
        NoteRunFailed(text);
        hourglass.release();
        MsgBox(text, vbExclamation, QStringLiteral("Cannot Compare"));
    };
    try {
        QString s;
        QString t;
        if (const QString unread = useGiven ? QString() : UnreadPanesText(host); !unread.isEmpty())
            return cannotCompare(unread);
        if (!useGiven) {
            s = host.sourcePane ? TrimBlanks(PaneTextCrLf(*host.sourcePane)) : QString();
            t = host.targetPane ? TrimBlanks(PaneTextCrLf(*host.targetPane)) : QString();
        } else {
            s = WithCrLfBreaks(sourceText);
            t = WithCrLfBreaks(targetText);
        }
        if (s.isEmpty() && t.isEmpty()) {
            MsgBox(QStringLiteral("Cannot compare - the list of objects is empty."), vbInformation,
                   QStringLiteral("Cannot Compare"));
            return;
        }
        const tSelectedObjectsInfo info =
            host.getSelectedObjectsInfo ? host.getSelectedObjectsInfo() : tSelectedObjectsInfo();
        bool columnsIgnored = false;
        // A table with ignored columns is compared without them. Highlighted sections are compared
        // as they are: a rebuilt whole table would not match a section.
        if (info.lngType == otTable && !useGiven) {
            const IgnoredColumnsRead lists[2] = {ReadIgnoredColumnList(icmStructureComparison, info.strFullName1),
                                                 ReadIgnoredColumnList(icmStructureComparison, info.strFullName2)};
            // Columns that should be left out but are not known: no verdict.
            for (const IgnoredColumnsRead &list : lists)
                if (!list.unread.isEmpty())
                    return cannotCompare(QStringLiteral("Cannot compare - the ignored columns of a table could not be "
                                                        "read (") +
                                         list.unread + QStringLiteral("), so the objects were not compared."));
            const int n1 = int(lists[0].columns.size());
            const int n2 = int(lists[1].columns.size());
            // Rebuilt by the row's object id, so that a namesake in another schema never stands in.
            if (n1 > 0) {
                int count = 0;
                s = GetTableScript(gudtCurServer[0], info.strObjName1, info.strDbName1, true, count, info.lngObjId1,
                                   QString(), false, QString());
            }
            if (n2 > 0) {
                int count = 0;
                t = GetTableScript(gudtCurServer[1], info.strObjName2, info.strDbName2, true, count, info.lngObjId2,
                                   QString(), false, QString());
            }
            columnsIgnored = n1 > 0 || n2 > 0;
        }
        const bool identical = SelectedTextsIdentical(info.lngType, s, t);
        if (!identical && host.sourcePane && host.targetPane) {
            MarkDifferences(*host.sourcePane, *host.targetPane);
        }
        NoteComparisonOutcome(!identical);
        const QString report = BuildSelectedComparisonReport(info, identical, columnsIgnored);
        hourglass.release();
        if (host.showReport)
            host.showReport(report, info);
    } catch (const tCatalogReadFailed &e) {
        // A table rebuilt without its ignored columns that could not be read: no verdict.
        cannotCompare(QStringLiteral("Cannot compare - a table could not be read (") + e.description.simplified() +
                      QStringLiteral("), so the objects were not compared."));
    } catch (const std::exception &e) {
        hourglass.release();
        ReportException(e, QStringLiteral("frmMain"), QStringLiteral("CompareSelProcs"));
    }
}
