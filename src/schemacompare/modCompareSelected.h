#pragma once
// The comparison of the object selected in each panel of the main window (or of two highlighted
// sections of its panes): the texts are compared under the white-space, case and column-order
// rules, the differing lines of both panes are coloured, and the report (handed to the host)
// says whether the objects are identical or different.

#include <QString>

#include <atomic>
#include <functional>

class ScriptPane;

// What is selected in both panels.
struct tSelectedObjectsInfo {
    int lngType = 0;  // ObjectTypeCode of the type combo
    QString strTypes; // plural type name
    QString strDbName1, strDbName2;
    QString strObjName1, strObjName2;   // "" when a panel has no object selected
    QString strFullName1, strFullName2; // server.database[.object]
    int lngObjId1 = 0, lngObjId2 = 0;   // object ids of the selected rows (0 when none)
};

// Fills the plural type name and the full names (servers from gudtCurServer) from the rest.
tSelectedObjectsInfo MakeSelectedObjectsInfo(int typeCode, const QString &db1, const QString &db2, const QString &obj1,
                                             const QString &obj2, int objId1, int objId2);

// What the comparison uses of the main window.
struct tCompareSelHost {
    ScriptPane *sourcePane = nullptr;  // txtTXProc(0)
    ScriptPane *targetPane = nullptr;  // txtTXProc(1)
    std::atomic<bool> *busy = nullptr; // mblnBusy: set while the comparison runs
    std::function<tSelectedObjectsInfo()> getSelectedObjectsInfo;
    // Shows the report (the main window hands it to the report window, ShowComparisonReport in
    // saved/frmReport.h); without it the verdict is not shown.
    std::function<void(const QString &report, const tSelectedObjectsInfo &info)> showReport;
};

// The comparison itself. useGiven: compare sourceText and targetText (the highlighted sections)
// instead of the panes' texts. A pane whose script could not be read (ScriptPane::markUnread), or
// a table that cannot be read again without its ignored columns, gives no verdict: "Cannot compare
// - ..." with the reason is shown and noted as a failure of the run (state/RunOutcome.h).
void CompareSelProcs(const tCompareSelHost &host, bool useGiven, const QString &sourceText, const QString &targetText);

// The verdict on the two compared texts of an object of that type: the white-space rule (or an
// exact comparison), then, for tables still different, the column-order rule. Reads the option
// globals.
bool SelectedTextsIdentical(int typeCode, const QString &sourceText, const QString &targetText);

// The report text of the selected-object comparison.
QString BuildSelectedComparisonReport(const tSelectedObjectsInfo &info, bool identical, bool columnsIgnored);

// The set of object types holding only that type ("0,1,0,0,0,0,0" for procedures).
QString EncObjTypesOfType(int typeCode);
