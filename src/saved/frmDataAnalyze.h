#pragma once
// The data analyser: for every column of one table (less the columns ignored for data analysis)
// it reads the column's values (all rows or the first n), counts each distinct value and lists
// one report row per column: name, type, number of distinct values and the ten most (or least)
// frequent values with their counts. The run shows its progress, can be stopped at any time, and
// its result can be exported (the Export dialog's report-list mode), printed, previewed and given
// a page setup (Qt print support; without a printer printing goes to the program's PDF file, and
// the line under the report names that file).
//
// The run reads rows through RowSource and counts with ValueCounter (saved/modDataAnalyze.h).
// The screen is updated and the message loop served at most every 50 ms while rows are read, so
// Stop (F6), Exit (Esc) and the close box are seen promptly without a repaint per row.

#include "db/TableScript.h"
#include "saved/YieldThrottle.h"
#include "state/Globals.h"
#include "util/modArrays.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QRadioButton;
class ReportControl;
class ValueCounter;

// The ignored-columns pick window of the data analysis: shows the table's columns, stores the
// ones the user leaves out, and returns whether it saved and how many columns are ignored.
struct IgnoredColumnsPick {
    bool saved = false;
    int count = 0;
};
using IgnoredColumnsPicker =
    std::function<IgnoredColumnsPick(QWidget *owner, int sourceTarget, const QString &server, const QString &database,
                                     const QString &table, int tableId)>;
// Installs the pick window the Ignore Columns button opens (nullptr: the built-in one).
void SetAnalysisIgnoredColumnsPicker(IgnoredColumnsPicker picker);

class frmDataAnalyze : public QDialog {
    Q_OBJECT
public:
    explicit frmDataAnalyze(QWidget *parent = nullptr);
    ~frmDataAnalyze() override;

    // Counts the table's rows and, when there are any, shows the window modally; returns when it
    // closes. plngIndex: 0 source, 1 target. plngObjId below 1 looks the table up by name.
    void ShowUp(const QString &pstrExtTableName, const QString &pstrPureTableName, const QString &pstrDbName,
                int plngIndex, int plngObjId);
    // Runs the analysis over all columns (Start).
    void LoadData();

    // The controls (lblGen by the index the window's texts use).
    QLabel *lblGen[10] = {};
    QLineEdit *fedRecsToAnalyze = nullptr;
    QProgressBar *prbColumns = nullptr;
    QProgressBar *prbRows = nullptr;
    QLabel *lblCurRec = nullptr;
    QLabel *lblTime = nullptr;
    QRadioButton *rdbFrequency[2] = {};
    QPushButton *btnIgnoreColumns = nullptr;
    QPushButton *cmdStart = nullptr;
    QPushButton *cmdStop = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdPrint = nullptr;
    QPushButton *cmdPrintPreview = nullptr;
    QPushButton *cmdPageSetup = nullptr;
    QPushButton *cmdExit = nullptr;
    ReportControl *rpcReport = nullptr;
    QLabel *lblStatus = nullptr; // under the report: where the last print went

    void cmdStart_Click();
    void cmdStop_Click();
    void cmdExit_Click();
    void cmdExport_Click();
    void cmdPrint_Click();
    void cmdPrintPreview_Click();
    void cmdPageSetup_Click();
    void btnIgnoreColumns_Click();

    bool running() const { return mblnRunning; }
    bool activated() const { return mblnActivated; }
    int recordsToAnalyze() const { return mlngRecordsToAnalyze; }
    // Test seam: runs once for every row read, before the row is counted (column index, row r).
    std::function<void(int column, int r)> onRowRead;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void Form_Activate();
    void ShowIntroText();
    void SetUpColumnsLabels();
    void ScreenInitializeDataAnalysis_GridRep();
    void ValidateRecordsToAnalyze();
    // Counts the values of column `column` into `counter`; false when the run cannot go on.
    bool AnalyzeColumn(int column, const tColumnInfo &info, ValueCounter &counter);
    // One report row: the column, its number of distinct values and the listed values in order.
    bool LoadColumnDataToGrid(const tColumnInfo &info, int distinct, const QVector<tDbObject> &values);
    bool RepControl_NoData(const QString &text);
    void UpdateElapsedTime();
    bool ExitOrStopRequested() const { return mblnExitRequested || mblnStopRequested; }
    void ReportError(const std::exception &e, const QString &procedure);
    // Runs a button's work unless another guarded handler runs, holding the busy flag; an error
    // goes to the error reporter under the procedure's name.
    void RunGuarded(const QString &procedure, const std::function<void()> &body);
    // The window's printer, set up for the next job (the default printer or the PDF file, a new
    // dated one when there is no printer; m_printPdf names it).
    QPrinter &Printer();

    tServer mudtServer;
    int mlngIndex = 0;
    QString mstrExtTableName;
    QString mstrPureTableName;
    QString mstrDbName;
    int mlngObjId = 0;
    QString mstrTableFullName;
    int mlngRecordsCount = 0;
    int mlngRecordsToAnalyze = 0;
    bool mblnMostFrequent = true;
    bool mblnRunning = false;
    bool mblnBusy = false;
    bool mblnStopRequested = false;
    bool mblnExitRequested = false;
    bool mblnActivated = false;
    QDateTime mdtStartTime;
    YieldThrottle m_throttle;
    std::unique_ptr<QPrinter> m_printer;
    QString m_printPdf; // the PDF file the printer writes; "" for a real printer
};
