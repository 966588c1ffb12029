#include "schemacompare/modIgnoreColumnsOrder.h"

#include "controls/ScriptPane.h"
#include "platform/AppError.h"
#include "platform/MsgBox.h"
#include "schemacompare/modSortTypeArrays.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"

bool AreTypeArrays_CompLine_Identical(const tCompLines &lines1, const tCompLines &lines2, int count1, int count2) {
    try {
        if (count1 != count2)
            return false;
        if (count1 > lines1.size() || count2 > lines2.size())
            throw AppError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        for (int i = 0; i < count1; ++i) {
            if (lines1[i].strText != lines2[i].strText)
                return false;
        }
        return true;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modIgnoreColumnsOrder"), QStringLiteral("AreTypeArrays_CompLine_Identical"));
        return false;
    }
}

namespace {

bool SortedLinesEqual(tCompLines &a, tCompLines &b) {
    SortArray_CompLine(a, true, true);
    SortArray_CompLine(b, true, true);
    return AreTypeArrays_CompLine_Identical(a, b, int(a.size()), int(b.size()));
}

} // namespace

bool CompareProcs_IgnoreColumnsOrder(const ScriptPane &sourcePane, const ScriptPane &targetPane) {
    try {
        tCompLines a;
        tCompLines b;
        int error = 0;
        TXText_ConvTextToArray(sourcePane, a, error);
        if (error != 0) {
            MsgBox(QStringLiteral("Ignore Columns Order option (Source) - error occurred."), vbOKOnly);
            return false;
        }
        TXText_ConvTextToArray(targetPane, b, error);
        if (error != 0) {
            MsgBox(QStringLiteral("Ignore Columns Order option (Target) - error occurred."), vbOKOnly);
            return false;
        }
        return SortedLinesEqual(a, b);
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modIgnoreColumnsOrder"), QStringLiteral("CompareProcs_IgnoreColumnsOrder"));
        return false;
    }
}

bool CompareTexts_IgnoreColumnsOrder(const QString &sourceText, const QString &targetText) {
    try {
        tCompLines a;
        tCompLines b;
        TextToCompLines(sourceText, a);
        TextToCompLines(targetText, b);
        return SortedLinesEqual(a, b);
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modIgnoreColumnsOrder"), QStringLiteral("CompareProcs_IgnoreColumnsOrder"));
        return false;
    }
}
