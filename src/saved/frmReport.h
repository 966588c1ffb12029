#pragma once
// The report window: shows one report text (gstrReportText, read once when the window loads)
// and lets the user copy it, write it to a text file, print it, save the comparison that
// produced it, and close it. Opened for an unattended run of a saved comparison, its first
// activation writes the report to the recorded file and prints it when the run asks for that.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class ScriptPane;

// The comparison a report belongs to, as Save Comparison stores it.
struct tReportComparison {
    QString strServerName1, strServerName2;
    QString strDbName1, strDbName2;
    QString strTableName1, strTableName2;
    int lngCompType = -1;
    int lngCompSubType = -1;
    int lngCompSubSubType = -1;
    QString strEncObjTypes;
    int lngCompMethod = -1;
    int lngCheckCount1 = 0;
    int lngCheckCount2 = 0;
    QStringList strListCheckedObjects1;
    QStringList strListCheckedObjects2;
    int lngTableId1 = 0;
    int lngTableId2 = 0;
    // The steps a replayed comparison ran with, so that saving it again keeps them.
    QString strExportFilePath;
    bool blnPrint = false;
};

// What the window needs of the saved-comparison store. While `saveComparison` is not installed,
// Save Comparison says that saving comparisons is not available.
struct ReportSavedServices {
    // The save dialog: true when the comparison was saved; processName gets its name.
    std::function<bool(QWidget *owner, const tReportComparison &comparison, QString &processName)> saveComparison;
    // Records an export step / a print step in the saved process; true on success.
    std::function<bool(const QString &processName, const QString &exportFile, int exportType)> addExportInfo;
    std::function<bool(const QString &processName, bool print)> addPrintInfo;
};
void SetReportSavedServices(const ReportSavedServices &services);

// The refusal shown by Save Comparison while saving comparisons is not available.
inline const QString kSaveComparisonUnavailable =
    QStringLiteral("Saving comparisons is not available in this version of the program.");

class frmReport : public QDialog {
    Q_OBJECT
public:
    explicit frmReport(QWidget *parent = nullptr);
    ~frmReport() override;

    // Caption of the window; a caller that shows the window itself sets it first.
    QString mstrFormCaption;
    // The help context the producers set before showing the window (kHelpComparisonReport for
    // comparison reports, kHelpDatabaseReport for the database information): F1 shows its page.
    int HelpContextID = 0;

    // Shows the report of a comparison modally and returns when the window has closed.
    void ShowUp(const QString &pstrFormCaption, const QString &pstrServerName1, const QString &pstrServerName2,
                const QString &pstrDbName1, const QString &pstrDbName2, const QString &pstrTableName1,
                const QString &pstrTableName2, int penmCompType, int penumCompSubType, int penumCompSubSubType,
                const QString &pstrEncObjTypes, int penmCompMethod, bool pblnPlayingSavedComp,
                const QString &pstrSavedFullExportFilePath, int plngCheckCount1, int plngCheckCount2,
                const QStringList &pstrListCheckedObjects1, const QStringList &pstrListCheckedObjects2, bool pblnPrint,
                int plngTableId1, int plngTableId2);
    // Shows a text that belongs to no comparison (no Save button).
    void ShowUp_Generic(const QString &pstrFormCaption);

    // Prints the pane's text on the default printer (document "Quorbel Report") and says in the
    // status line where it went.
    void PrintReport(ScriptPane &pane);

    // The window's controls.
    ScriptPane *txtReport = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCopyClip = nullptr;
    QPushButton *cmdCopyToFile = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdExit = nullptr;
    // The status line under the text: where the last print went.
    QLabel *lblStatus = nullptr;

    // State, readable for tests.
    bool activated() const { return mblnActivated; }
    bool dataSaved() const { return mblnDataSaved; }
    const tReportComparison &comparison() const { return m_comparison; }

    // The button handlers.
    void cmdCopyClip_Click();
    void cmdCopyToFile_Click();
    void cmdPrint_Click();
    void cmdSave_Click();
    void cmdExit_Click();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    void Form_Unload();
    void SaveDesignLayout();
    void RestoreDesignLayout();
    void layoutControls(int width, int height);

    bool m_loaded = false;
    bool m_offerSave = true;
    bool m_unloaded = false;
    bool mblnActivated = false;
    bool mblnBusy = false;
    bool mblnPlayingSavedComp = false;
    QString mstrSavedFullExportFilePath;
    bool mblnPrint = false;
    bool mblnDataSaved = false;
    QString mstrProcessName;
    tReportComparison m_comparison;
    QString m_tag;
    Qt::WindowStates m_previousState = Qt::WindowNoState;

    struct DesignLayout {
        int formWidth = 0, formHeight = 0;
        int textWidth = 0, textHeight = 0;
        int statusWidth = 0, statusTop = 0;
        int buttonTop = 0;
        int buttonLeft[5] = {0, 0, 0, 0, 0};
    } m_design;
};

struct tSelectedObjectsInfo;

// Hands the report of the selected-object comparison to the report window (caption "Comparison
// Report", kind 1/35/0) and clears gstrReportText again once it has closed.
void ShowComparisonReport(const QString &reportText, bool useGiven, const tSelectedObjectsInfo &info,
                          bool playingSavedComp, const QString &savedFullExportFilePath, bool print, QWidget *owner);

struct tCompareAllReportKind;
struct tCompareAllReplay;

// Shows the report of a finished compare-all run in the report window (caption "Comparison
// Report", kind kind.compType / kind.subType / kind.subSubType), replaying the saved export and
// print steps.
void ShowCompareAllReportWindow(QWidget *owner, const QString &db1, const QString &db2,
                                const tCompareAllReportKind &kind, const tCompareAllReplay &replay);
