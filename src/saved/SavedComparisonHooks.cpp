#include "saved/SavedComparisonHooks.h"

#include "platform/MsgBox.h"
#include "saved/SavedProcessMapping.h"
#include "saved/frmReport.h"
#include "saved/frmSaveComparison.h"
#include "saved/modSavedProcess.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");

QString Quoted(const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

// The store's refusal, when there is one; true when the step was stored.
bool Stored(const SavedProcessSaveResult &result) {
    if (!result.ok)
        MsgBox(result.error, vbExclamation);
    return result.ok;
}

} // namespace

QString ExportStepAddedText(const QString &exportFile, int exportType, const QString &processName) {
    return QStringLiteral("Export info:") + kCrLf + kCrLf + kTab + QStringLiteral("- export file:") + kTab +
           Quoted(exportFile) + kCrLf + kTab + QStringLiteral("- export type:") + kTab +
           Quoted(GetExportTypeName(exportType)) + kCrLf + kCrLf +
           QStringLiteral("was added to the saved comparison process:") + kCrLf + kCrLf + kTab +
           QStringLiteral("- process name:") + kTab + Quoted(processName) + kCrLf + kCrLf +
           QStringLiteral("Next time when this process is run, the program will automatically export data to the "
                          "above file.");
}

bool RecordExportStep(const QString &processName, const QString &exportFile, int exportType) {
    if (!Stored(AddExportInfoToSavedProcess(processName, exportFile, exportType)))
        return false;
    MsgBox(ExportStepAddedText(exportFile, exportType, processName), vbInformation);
    return true;
}

void InstallSavedComparisonHooks() {
    ReportSavedServices services;
    services.saveComparison = [](QWidget *owner, const tReportComparison &comparison, QString &processName) {
        const SaveComparisonResult result = SaveComparisonDialog(owner, SavedProcessOf(comparison));
        processName = result.name;
        return result.saved;
    };
    services.addExportInfo = [](const QString &processName, const QString &exportFile, int exportType) {
        return Stored(AddExportInfoToSavedProcess(processName, exportFile, exportType));
    };
    services.addPrintInfo = [](const QString &processName, bool print) {
        return Stored(AddPrintInfoToSavedProcess(processName, print));
    };
    SetReportSavedServices(services);
}
