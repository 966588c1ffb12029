#include "saved/frmReport.h"

#include "controls/ScriptPane.h"
#include "platform/AppError.h"
#include "platform/MsgBox.h"
#include "platform/UserFolders.h"
#include "saved/SavedComparisonHooks.h"
#include "schemacompare/CompareAllCommands.h"
#include "schemacompare/PaneLines.h"
#include "schemacompare/modCompareSelected.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/PrinterService.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modHelp.h"

#include <QCloseEvent>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

namespace {

ReportSavedServices &SavedServices() {
    static ReportSavedServices services;
    return services;
}

const QString kCrLf = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");

// Design geometry in pixels.
constexpr int kFormWidth = 680;
constexpr int kFormHeight = 460;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 124;
constexpr int kButtonHeight = 28;
constexpr int kButtonGap = 8;
constexpr int kStatusHeight = 18;

} // namespace

void SetReportSavedServices(const ReportSavedServices &services) { SavedServices() = services; }

frmReport::frmReport(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmReport"));
    BindHelpContext(this, [this] { return HelpContextID; });
    setWindowTitle(QStringLiteral("Comparison Report"));
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    txtReport = new ScriptPane(this);
    txtReport->setObjectName(QStringLiteral("txtReport"));
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9);
    txtReport->setFont(f);
    txtReport->setEditMode(1);

    auto button = [this](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        return b;
    };
    cmdSave = button("cmdSave", QStringLiteral("&Save Comparison"),
                     QStringLiteral("Save comparison's process parameters so it can be re-run later (Alt + S)"));
    cmdCopyClip =
        button("cmdCopyClip", QStringLiteral("Copy To &Clipboard"), QStringLiteral("Copy report to clipboard"));
    cmdCopyToFile = button("cmdCopyToFile", QStringLiteral("Export To &File"), QStringLiteral("Copy report to file"));
    cmdPrint = button("cmdPrint", QStringLiteral("&Print"), QStringLiteral("Print report on the default printer"));
    cmdExit = button("cmdExit", QStringLiteral("E&xit"), QStringLiteral("Close report (Esc)"));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    connect(cmdSave, &QPushButton::clicked, this, &frmReport::cmdSave_Click);
    connect(cmdCopyClip, &QPushButton::clicked, this, &frmReport::cmdCopyClip_Click);
    connect(cmdCopyToFile, &QPushButton::clicked, this, &frmReport::cmdCopyToFile_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmReport::cmdPrint_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmReport::cmdExit_Click);

    m_tag = QStringLiteral("OFF");
    resize(kFormWidth, kFormHeight);
    layoutControls(kFormWidth, kFormHeight);
    m_tag.clear();
    LetButtonsTakeEnter(this);
}

frmReport::~frmReport() { Form_Unload(); }

void frmReport::layoutControls(int width, int height) {
    const int buttonTop = height - kMargin - kButtonHeight;
    const int statusTop = buttonTop - kMargin - kStatusHeight;
    txtReport->setGeometry(kMargin, kMargin, width - 2 * kMargin, statusTop - 2 * kMargin);
    lblStatus->setGeometry(kMargin, statusTop, width - 2 * kMargin, kStatusHeight);
    QPushButton *row[5] = {cmdSave, cmdCopyClip, cmdCopyToFile, cmdPrint, cmdExit};
    const int rowWidth = 5 * kButtonWidth + 4 * kButtonGap;
    int left = width - kMargin - rowWidth;
    for (QPushButton *b : row) {
        b->setGeometry(left, buttonTop, kButtonWidth, kButtonHeight);
        left += kButtonWidth + kButtonGap;
    }
}

void frmReport::Form_Load() {
    if (m_loaded)
        return;
    m_loaded = true;
    setWindowTitle(mstrFormCaption);
    CenterForm(this);
    SaveDesignLayout();
    txtReport->setText(gstrReportText);
    // Save Comparison is offered only to the reports of a comparison; its place stays empty.
    cmdSave->setVisible(m_offerSave);
}

void frmReport::SaveDesignLayout() {
    m_design.formWidth = width();
    m_design.formHeight = height();
    m_design.textWidth = txtReport->width();
    m_design.textHeight = txtReport->height();
    m_design.statusWidth = lblStatus->width();
    m_design.statusTop = lblStatus->y();
    m_design.buttonTop = cmdExit->y();
    QPushButton *row[5] = {cmdSave, cmdCopyClip, cmdCopyToFile, cmdPrint, cmdExit};
    for (int i = 0; i < 5; ++i)
        m_design.buttonLeft[i] = row[i]->x();
}

void frmReport::RestoreDesignLayout() {
    m_tag = QStringLiteral("OFF");
    resize(m_design.formWidth, m_design.formHeight);
    txtReport->resize(m_design.textWidth, m_design.textHeight);
    lblStatus->setGeometry(lblStatus->x(), m_design.statusTop, m_design.statusWidth, kStatusHeight);
    QPushButton *row[5] = {cmdSave, cmdCopyClip, cmdCopyToFile, cmdPrint, cmdExit};
    for (int i = 0; i < 5; ++i)
        row[i]->move(m_design.buttonLeft[i], m_design.buttonTop);
    m_previousState = windowState();
    m_tag.clear();
}

void frmReport::ShowUp(const QString &pstrFormCaption, const QString &pstrServerName1, const QString &pstrServerName2,
                       const QString &pstrDbName1, const QString &pstrDbName2, const QString &pstrTableName1,
                       const QString &pstrTableName2, int penmCompType, int penumCompSubType, int penumCompSubSubType,
                       const QString &pstrEncObjTypes, int penmCompMethod, bool pblnPlayingSavedComp,
                       const QString &pstrSavedFullExportFilePath, int plngCheckCount1, int plngCheckCount2,
                       const QStringList &pstrListCheckedObjects1, const QStringList &pstrListCheckedObjects2,
                       bool pblnPrint, int plngTableId1, int plngTableId2) {
    mstrFormCaption = pstrFormCaption;
    m_offerSave = true;
    Form_Load();
    setWindowTitle(mstrFormCaption);
    m_comparison.strServerName1 = pstrServerName1;
    m_comparison.strServerName2 = pstrServerName2;
    m_comparison.strDbName1 = pstrDbName1;
    m_comparison.strDbName2 = pstrDbName2;
    m_comparison.strTableName1 = pstrTableName1;
    m_comparison.strTableName2 = pstrTableName2;
    m_comparison.lngCompType = penmCompType;
    m_comparison.lngCompSubType = penumCompSubType;
    m_comparison.lngCompSubSubType = penumCompSubSubType;
    m_comparison.strEncObjTypes = pstrEncObjTypes;
    m_comparison.lngCompMethod = penmCompMethod;
    m_comparison.lngCheckCount1 = plngCheckCount1;
    m_comparison.lngCheckCount2 = plngCheckCount2;
    m_comparison.strListCheckedObjects1 = plngCheckCount1 > 0 ? pstrListCheckedObjects1 : QStringList();
    m_comparison.strListCheckedObjects2 = plngCheckCount2 > 0 ? pstrListCheckedObjects2 : QStringList();
    m_comparison.lngTableId1 = plngTableId1;
    m_comparison.lngTableId2 = plngTableId2;
    mblnPlayingSavedComp = pblnPlayingSavedComp;
    mstrSavedFullExportFilePath = pstrSavedFullExportFilePath;
    mblnPrint = pblnPrint;
    m_comparison.strExportFilePath = pblnPlayingSavedComp ? pstrSavedFullExportFilePath : QString();
    m_comparison.blnPrint = pblnPlayingSavedComp && pblnPrint;
    exec();
}

void frmReport::ShowUp_Generic(const QString &pstrFormCaption) {
    mstrFormCaption = pstrFormCaption;
    m_offerSave = false;
    Form_Load();
    setWindowTitle(mstrFormCaption);
    cmdSave->setVisible(false);
    exec();
}

void frmReport::showEvent(QShowEvent *event) {
    if (!m_loaded) {
        // Shown directly by its caller (the database information): no Save button.
        m_offerSave = false;
        Form_Load();
    }
    QDialog::showEvent(event);
    if (!mblnActivated)
        QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void frmReport::Form_Activate() {
    if (mblnActivated)
        return;
    if (mblnPlayingSavedComp) {
        if (!mstrSavedFullExportFilePath.isEmpty())
            cmdCopyToFile_Click();
        if (mblnPrint)
            cmdPrint_Click();
        mblnPlayingSavedComp = false;
    }
    mblnActivated = true;
    m_previousState = windowState();
    // Nobody is there to close the window of an unattended run.
    if (gblnUnattended)
        close();
}

void frmReport::cmdCopyClip_Click() { CopyTxTextToClipboard(*txtReport); }

void frmReport::cmdCopyToFile_Click() {
    if (mblnBusy)
        return;
    mblnBusy = true;
    tCompLines lines;
    int error = 0;
    const int n = TXText_ConvTextToArray(*txtReport, lines, error);
    if (error == 0 && n >= 1) {
        const QString text = TXText_ConvArrayToText(lines, n, error);
        if (error == 0) {
            QString written;
            bool ok = false;
            if (mblnPlayingSavedComp) {
                mblnDataSaved = false;
                ok = CopyToFile(text, QStringLiteral("Report"), this, written, mstrSavedFullExportFilePath);
                if (!ok)
                    NoteRunFailed(QStringLiteral("The report could not be written to '") + mstrSavedFullExportFilePath +
                                  QLatin1Char('\''));
                else if (gblnUnattended)
                    WriteUnattendedLog(QStringLiteral("Report written to '") + written + QLatin1Char('\''));
            } else {
                ok = CopyToFile(text, QStringLiteral("Report"), this, written);
            }
            if (ok && mblnDataSaved) {
                const ReportSavedServices &s = SavedServices();
                if (!mstrProcessName.isEmpty() && s.addExportInfo && s.addExportInfo(mstrProcessName, written, 0)) {
                    MsgBox(ExportStepAddedText(written, 0, mstrProcessName), vbInformation);
                }
                mblnDataSaved = false;
            }
        }
    }
    mblnBusy = false;
}

void frmReport::cmdPrint_Click() {
    if (mblnBusy)
        return;
    mblnBusy = true;
    PrintReport(*txtReport);
    mblnBusy = false;
}

void frmReport::PrintReport(ScriptPane &pane) {
    try {
        const PrintOutcome outcome = PrintTextDocument(*pane.document(), QStringLiteral("Quorbel Report"));
        if (!outcome.ok)
            throw AppError(482, QStringLiteral("Printer error"));
        lblStatus->setText(PrintStatusText(outcome));
        if (gblnUnattended)
            WriteUnattendedLog(PrintStatusText(outcome));
        if (mblnPlayingSavedComp)
            mblnDataSaved = false;
        if (mblnDataSaved) {
            const ReportSavedServices &s = SavedServices();
            if (!mstrProcessName.isEmpty() && s.addPrintInfo && s.addPrintInfo(mstrProcessName, true)) {
                MsgBox(QStringLiteral("Printing info was added to the saved comparison process:") + kCrLf + kCrLf +
                           kTab + QStringLiteral("- process name:") + kTab + QStringLiteral("'") + mstrProcessName +
                           QStringLiteral("'") + kCrLf + kCrLf +
                           QStringLiteral("Next time when this process is run, the program will automatically print "
                                          "final report on the default printer."),
                       vbInformation);
            }
            mblnDataSaved = false;
        }
    } catch (const std::exception &e) {
        if (mblnPlayingSavedComp)
            NoteRunFailed(QStringLiteral("The report could not be printed."));
        ReportException(e, QStringLiteral("frmReport"), QStringLiteral("PrintReport"));
    }
}

void frmReport::cmdSave_Click() {
    if (mblnBusy)
        return;
    mblnBusy = true;
    const ReportSavedServices &s = SavedServices();
    if (!s.saveComparison) {
        MsgBox(kSaveComparisonUnavailable, vbInformation);
    } else {
        QString name;
        mblnDataSaved = s.saveComparison(this, m_comparison, name);
        if (mblnDataSaved)
            mstrProcessName = name;
    }
    mblnBusy = false;
}

void frmReport::cmdExit_Click() { close(); }

void frmReport::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmReport::Form_Resize() {
    if (!mblnActivated || m_tag == QStringLiteral("OFF") || (windowState() & Qt::WindowMinimized))
        return;
    const Qt::WindowStates state = windowState();
    if (!(state & Qt::WindowMaximized) && (m_previousState & Qt::WindowMaximized) &&
        (width() < m_design.formWidth || height() < m_design.formHeight)) {
        RestoreDesignLayout();
        return;
    }
    QPushButton *row[5] = {cmdSave, cmdCopyClip, cmdCopyToFile, cmdPrint, cmdExit};
    if (width() >= m_design.formWidth) {
        const int d = width() - m_design.formWidth;
        txtReport->resize(m_design.textWidth + d, txtReport->height());
        lblStatus->resize(m_design.statusWidth + d, kStatusHeight);
        for (int i = 0; i < 5; ++i)
            row[i]->move(m_design.buttonLeft[i] + d, row[i]->y());
    }
    if (height() >= m_design.formHeight) {
        const int d = height() - m_design.formHeight;
        txtReport->resize(txtReport->width(), m_design.textHeight + d);
        lblStatus->move(lblStatus->x(), m_design.statusTop + d);
        for (int i = 0; i < 5; ++i)
            row[i]->move(row[i]->x(), m_design.buttonTop + d);
    }
    m_previousState = state;
}

void frmReport::done(int result) {
    Form_Unload();
    QDialog::done(result);
}

void frmReport::Form_Unload() {
    if (m_unloaded || !m_loaded)
        return;
    m_unloaded = true;
    // The Notepad hand-over files: a 14-digit time stamp and ".tmp" in the program folder, or in
    // the data folder that stands in for it when the program folder cannot be written.
    static const QRegularExpression handOver(QStringLiteral("^\\d{14}\\.tmp$"));
    QStringList folders{ProgramFolder()};
    for (const QString &other : {gstrAppPath, AppDataFolder()}) {
        if (!other.isEmpty() &&
            std::none_of(folders.cbegin(), folders.cend(), [&](const QString &f) { return QDir(f) == QDir(other); }))
            folders << other;
    }
    for (const QString &folder : folders) {
        QDir dir(folder);
        const QStringList files = dir.entryList(QStringList{QStringLiteral("*.tmp")}, QDir::Files);
        for (const QString &f : files) {
            if (handOver.match(f).hasMatch())
                QFile::remove(dir.filePath(f));
        }
    }
}

void ShowComparisonReport(const QString &reportText, bool /*useGiven*/, const tSelectedObjectsInfo &info,
                          bool playingSavedComp, const QString &savedFullExportFilePath, bool print, QWidget *owner) {
    gstrReportText = reportText;
    if (!gstrReportText.isEmpty()) {
        frmReport report(owner);
        report.HelpContextID = kHelpComparisonReport;
        report.ShowUp(QStringLiteral("Comparison Report"), gudtCurServer[0].strName, gudtCurServer[1].strName,
                      info.strDbName1, info.strDbName2, info.strObjName1, info.strObjName2, 1, 35, 0,
                      EncObjTypesOfType(info.lngType), -1, playingSavedComp, savedFullExportFilePath, 0, 0,
                      QStringList(), QStringList(), print, 0, 0);
    }
    gstrReportText.clear();
}

void ShowCompareAllReportWindow(QWidget *owner, const QString &db1, const QString &db2,
                                const tCompareAllReportKind &kind, const tCompareAllReplay &replay) {
    frmReport report(owner);
    report.HelpContextID = kHelpComparisonReport;
    report.ShowUp(QStringLiteral("Comparison Report"), gudtCurServer[0].strName, gudtCurServer[1].strName, db1, db2,
                  QString(), QString(), kind.compType, kind.subType, kind.subSubType, kind.encObjTypes, -1,
                  replay.playing, replay.exportFilePath, kind.count1, kind.count2, kind.names1, kind.names2,
                  replay.print, 0, 0);
}
