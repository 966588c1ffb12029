#pragma once
// The error-report window: apologises, shows what went wrong and where, and on "Send Error
// Report" opens the product's error page in the web browser with the report in its query.
// One instance per error (ShowErrorReport, state/ErrorReport.h, once InstallErrorReportWindow ran).

#include "state/ErrorReport.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmErrorReport : public QDialog {
    Q_OBJECT
public:
    explicit frmErrorReport(QWidget *parent = nullptr);
    ~frmErrorReport() override;

    // Keeps the seven values and shows the window modally; returns when it has been closed.
    void ShowUp(long plngErrNum, const QString &pstrErrDesc, const QString &pstrProgVer, int plngBuildNum,
                const QString &pstrModuleName, const QString &pstrProcName, const QString &pstrExtraDesc);

    // The report address for the values kept and the two boxes' texts.
    QString ReportAddress() const;

    QLabel *lblTitle = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *lblIntro = nullptr;
    QLabel *lblComments = nullptr;
    QPlainTextEdit *txtErrDesc = nullptr;
    QLabel *lblName = nullptr;
    QPlainTextEdit *txtComments = nullptr;
    QLabel *lblEmail = nullptr;
    QLineEdit *txtEmail = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *cmdSend = nullptr;
    QPushButton *cmdCancel = nullptr;

public slots:
    void done(int result) override;

private slots:
    void cmdSend_Click();
    void cmdCancel_Click();

private:
    void Form_Load();
    void restorePointer();

    ErrorReport m_report;
    bool mblnBusy = false;
    bool mblnSent = false;
    bool mblnPointerPushed = false;
};

// Form encoding of one query value: a blank becomes "+", letters, digits and - _ . ~ stay, every
// other character becomes "%XX" per byte of its UTF-8 form.
QString FormEncodeValue(const QString &value);

// webAddress + "/error.php?ErrNum=...&ErrDesc=...&ProgVer=...&BuildNum=...&ModuleName=...
// &ProcName=...&Comments=...&Email=...&ExtraDesc=..." (comments and e-mail trimmed of blanks).
QString BuildErrorReportAddress(const QString &webAddress, const ErrorReport &report, const QString &comments,
                                const QString &email);

// Makes the error-report window the presenter of ShowErrorReport: every report opens a new one.
void InstallErrorReportWindow();
