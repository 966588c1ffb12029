#include "saved/frmExport.h"

#include "controls/Gauge.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "platform/UserFolders.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "util/CShellExecute.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/FileDialogService.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modHelp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

const QString kHtmlTitle = QStringLiteral("Save (H)yper (T)est (M)arkup (L)anguage Export File");
const QString kCsvTitle = QStringLiteral("Save Excel - (C)omma (S)eparated (V)alues Export File");

QString QuotingQuestion() {
    return QStringLiteral("Data which has commas in it is split into separate pieces in comma separated values "
                          "file.") +
           kCrLf + kCrLf + QStringLiteral("To prevent that, the program can wrap up data into quotation marks.") +
           kCrLf + kCrLf + QStringLiteral("If your data doesn't have commas, adding quotation marks is not needed.") +
           kCrLf + kCrLf + kCrLf + QStringLiteral("Do you want to wrap up data into quotation marks?");
}

} // namespace

frmExport::frmExport(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmExport"));
    BindHelpTopic(this, QStringLiteral("export"));
    setWindowTitle(QStringLiteral("Export"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose, false);

    lblGen[0] = new QLabel(QStringLiteral("Export data differences to:"), this);
    lblGen[1] = new QLabel(QStringLiteral("Progress..."), this);
    optGen[0] = new QRadioButton(QStringLiteral("Hyper Text Markup Language (HTML) file"), this);
    optGen[1] = new QRadioButton(QStringLiteral("Excel - Comma Separated Values (CSV) file"), this);
    prbProgress = NewProgressGauge(this);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    for (int i = 0; i < 2; ++i) {
        lblGen[i]->setObjectName(QStringLiteral("lblGen%1").arg(i));
        optGen[i]->setObjectName(QStringLiteral("optGen%1").arg(i));
    }
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOK->setToolTip(QStringLiteral("Export data differences to file (Alt + O)"));
    cmdCancel->setToolTip(QStringLiteral("Close this dialog (Esc)"));
    // Enter presses OK wherever the focus is (and nothing while OK is disabled by a running
    // export); Esc is Cancel.
    cmdOK->setAutoDefault(false);
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);
    optGen[0]->setChecked(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblGen[0]);
    layout->addWidget(optGen[0]);
    layout->addWidget(optGen[1]);
    layout->addWidget(lblGen[1]);
    layout->addWidget(prbProgress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    setFixedSize(420, 190);

    connect(cmdOK, &QPushButton::clicked, this, &frmExport::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmExport::cmdCancel_Click);

    CenterForm(this);
    gblnStop = false;
    ShowHideProgress(false);
    LetButtonsTakeEnter(this);
}

void frmExport::SetGridSource(const ExportGrid *grid, const tGridExportHeading &heading) {
    m_grid = grid;
    m_heading = heading;
}

void frmExport::SetReportSource(const ExportReport *report, const QString &windowCaption) {
    m_report = report;
    m_reportCaption = windowCaption;
}

bool frmExport::ShowUp(QString &pstrFullExportFilePath, int &penmExportType, const QString &pstrSavedFullExportFilePath,
                       int penmSavedExportType, int plngIgnoredColsCount, const QString &pstrIgnoredColsList) {
    mblnExported = false;
    mstrFullExportFilePath.clear();
    pstrFullExportFilePath.clear();
    menmExportType = kExportNone;
    penmExportType = kExportNone;
    mstrSavedFullExportFilePath = pstrSavedFullExportFilePath;
    menmSavedExportType = penmSavedExportType;
    m_heading.ignoredColsCount = plngIgnoredColsCount;
    m_heading.ignoredColsList = pstrIgnoredColsList;
    exec();
    pstrFullExportFilePath = mstrFullExportFilePath;
    penmExportType = menmExportType;
    return mblnExported;
}

void frmExport::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!mblnActivated)
        QTimer::singleShot(0, this, &frmExport::Form_Activate);
}

void frmExport::Form_Activate() {
    if (mblnActivated)
        return;
    mblnActivated = true;
    if (menmSavedExportType == kExportNone || mstrSavedFullExportFilePath.isEmpty())
        return;
    if (menmSavedExportType == kExportHtml)
        optGen[0]->setChecked(true);
    else if (menmSavedExportType == kExportCsv)
        optGen[1]->setChecked(true);
    cmdOK_Click();
}

void frmExport::cmdOK_Click() {
    if (mblnRunning)
        return;
    BusyGuard running(mblnRunning);
    gblnStop = false;
    cmdOK->setEnabled(false);
    try {
        const bool report = mlngMode == 3;
        if ((mlngMode != 1 && mlngMode != 2 && !report) || (report ? !m_report : !m_grid)) {
            MsgBox(QStringLiteral("Error in cmdOK_Click, wrong value of mlngMode"), vbOKOnly);
            done(QDialog::Rejected);
            return;
        }
        mblnExported = false;
        menmExportType = kExportNone;
        const bool csv = optGen[1]->isChecked();
        const QString name =
            csv ? (report ? QStringLiteral("ExportRepControlToCSV") : QStringLiteral("ExportGridToCSV"))
                : (report ? QStringLiteral("ExportRepControlToHtml") : QStringLiteral("ExportGridToHtml"));
        const ExporterInfo info{name,
                                csv ? QStringLiteral("csv") : QStringLiteral("htm"),
                                csv ? kCsvTitle : kHtmlTitle,
                                csv ? QStringLiteral("Export Files (*.csv)") : QStringLiteral("Export Files (*.htm)"),
                                csv ? QStringLiteral("Comma Delimited Export File")
                                    : QStringLiteral("HTML Export File"),
                                csv,
                                report};
        mblnExported = RunExporter(info, mstrFullExportFilePath, mstrSavedFullExportFilePath);
        menmExportType = csv ? kExportCsv : kExportHtml;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("frmExport"), QStringLiteral("cmdOK_Click"),
                        QStringLiteral("mlngMode = ") + QString::number(mlngMode));
    }
    done(mblnExported ? QDialog::Accepted : QDialog::Rejected);
}

bool frmExport::RunExporter(const ExporterInfo &info, QString &pstrFullExportFilePath,
                            const QString &pstrSavedFullExportFilePath) {
    pstrFullExportFilePath.clear();
    const bool unattended = !pstrSavedFullExportFilePath.isEmpty();
    QString path = pstrSavedFullExportFilePath;
    if (!unattended) {
        FileDialogRequest request;
        request.open = false;
        request.title = info.title;
        request.nameFilters = {info.filter};
        request.initialFolder = ProposedSaveFolder(); // the documents folder
        request.fileName = GetDefaultFileName(info.extension);
        request.defaultSuffix = info.extension;
        request.confirmOverwrite = true;
        request.parent = this;
        const std::optional<QString> chosen = RunFileDialog(request);
        if (!chosen) {
            QApplication::beep();
            MsgBox(QStringLiteral("The export operation was cancelled.") + kCrLf, vbInformation, info.cancelTitle);
            return false;
        }
        path = *chosen;
    }
    bool quoteAll = false;
    if (info.csv && !unattended)
        quoteAll = MsgBox(QuotingQuestion(), vbYesNo | vbQuestion | vbDefaultButton2,
                          QStringLiteral("Comma Delimited File")) == vbYes;

    ExportResult result;
    {
        HourglassGuard hourglass;
        result = WriteFile(info, path, quoteAll);
        ShowHideProgress(false);
    }
    if (result.outcome == ExportResult::Stopped) {
        MsgBox(QStringLiteral("Operation cancelled by user."), vbInformation);
        return false;
    }
    // One of the program's own files: the user is told which file and why, as every export does;
    // no program error and nothing written.
    if (result.outcome == ExportResult::Refused) {
        MsgBox(result.error, vbExclamation);
        return false;
    }
    if (result.outcome == ExportResult::Failed) {
        ShowErrorReport(0, result.error, kAppVersionText, kAppBuildNumber, QStringLiteral("frmExport"), info.name,
                        QStringLiteral("Row = ") + QString::number(result.row));
        MsgBox(QStringLiteral("The export operation was cancelled.") + kCrLf, vbInformation, info.cancelTitle);
        return false;
    }
    pstrFullExportFilePath = path;
    const QString question = (info.csv ? QStringLiteral("Data was successfully exported to file")
                                       : QStringLiteral("HTML code was generated and saved in file ")) +
                             kCrLf + kCrLf + QLatin1Char('\'') + path + QLatin1Char('\'') + kCrLf + kCrLf +
                             (info.csv ? QStringLiteral("Do you want to view that file now?")
                                       : QStringLiteral("Do you want to view that file in your browser now?")) +
                             kCrLf;
    // An unattended run has nobody to view the file: the question is not asked.
    if (gblnUnattended && unattended) {
        WriteUnattendedLog(QStringLiteral("Exported to '") + path + QLatin1Char('\''));
        return true;
    }
    if (MsgBox(question, vbYesNo | vbQuestion,
               info.csv ? QStringLiteral("Comma Delimited File Generated") : QStringLiteral("HTML Code Generated")) ==
        vbYes) {
        CShellExecute shell;
        const qint32 launched = shell.LaunchDocument(0, path, QDir::currentPath(), SW_SHOWDEFAULT);
        if (launched != -1)
            MsgBox(QStringLiteral("Error on LaunchProgram: ") + QString::number(launched), vbOKOnly);
    }
    return true;
}

ExportResult frmExport::WriteFile(const ExporterInfo &info, const QString &path, bool quoteAll) {
    ExportProgress progress{[this](int total) { InitExportProgress(total); },
                            [this](int k) { return UpdateExportProgress(k); }};
    if (info.report)
        return info.csv ? WriteReportCsv(*m_report, quoteAll, path, progress)
                        : WriteReportHtml(*m_report, m_reportCaption, path, progress);
    return info.csv ? WriteGridCsv(*m_grid, quoteAll, path, progress)
                    : WriteGridHtml(*m_grid, m_heading, path, progress);
}

void frmExport::InitExportProgress(int total) {
    mlngProgressTotal = total;
    prbProgress->SetMin(1);
    prbProgress->SetMax(total); // no rows: an empty bar
    prbProgress->SetValue(1);
    ShowHideProgress(true);
    m_throttle.Restart();
}

bool frmExport::UpdateExportProgress(int k) {
    if (m_throttle.Due() || k == mlngProgressTotal) {
        lblGen[1]->setText(QLocale().toString(k) + QStringLiteral(" of ") + QLocale().toString(mlngProgressTotal));
        prbProgress->SetValue(k);
        QCoreApplication::processEvents();
    }
    return !gblnStop;
}

void frmExport::ShowHideProgress(bool show) {
    optGen[0]->setVisible(!show);
    optGen[1]->setVisible(!show);
    lblGen[0]->setVisible(!show);
    prbProgress->setVisible(show);
    lblGen[1]->setVisible(show);
    QCoreApplication::processEvents();
}

void frmExport::cmdCancel_Click() {
    gblnStop = true;
    QCoreApplication::processEvents();
    done(QDialog::Rejected);
}

void frmExport::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        cmdCancel_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmExport::reject() { cmdCancel_Click(); }

void frmExport::closeEvent(QCloseEvent *event) {
    if (mblnRunning)
        gblnStop = true;
    QDialog::closeEvent(event);
}
