#include "core/frmErrorReport.h"

#include "core/OptionSettings.h"
#include "platform/MsgBox.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/WindowHelpers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kProductName = QStringLiteral("Quorbel");

// Trims blanks (character 32) only.
QString trimBlanks(const QString &s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}
} // namespace

QString FormEncodeValue(const QString &value) {
    // Unreserved characters stay; a blank is encoded as %20 first and then written as "+".
    QByteArray enc = QUrl::toPercentEncoding(value);
    enc.replace("%20", "+");
    return QString::fromLatin1(enc);
}

QString BuildErrorReportAddress(const QString &webAddress, const ErrorReport &r, const QString &comments,
                                const QString &email) {
    QString base = webAddress;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/error.php") + QStringLiteral("?ErrNum=") +
           FormEncodeValue(QString::number(r.lngErrNum)) + QStringLiteral("&ErrDesc=") + FormEncodeValue(r.strErrDesc) +
           QStringLiteral("&ProgVer=") + FormEncodeValue(r.strProgVer) + QStringLiteral("&BuildNum=") +
           FormEncodeValue(QString::number(r.lngBuildNum)) + QStringLiteral("&ModuleName=") +
           FormEncodeValue(r.strModuleName) + QStringLiteral("&ProcName=") + FormEncodeValue(r.strProcName) +
           QStringLiteral("&Comments=") + FormEncodeValue(trimBlanks(comments)) + QStringLiteral("&Email=") +
           FormEncodeValue(trimBlanks(email)) + QStringLiteral("&ExtraDesc=") + FormEncodeValue(r.strExtraDesc);
}

frmErrorReport::frmErrorReport(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmErrorReport"));
    setModal(true);

    auto make = [this](QLabel *&label, const char *name, const QString &text) {
        label = new QLabel(text, this);
        label->setObjectName(QLatin1String(name));
    };
    make(lblTitle, "lblTitle", QString());
    QFont big = lblTitle->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lblTitle->setFont(big);
    make(Image1, "Image1", QString());
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    Image1->setAlignment(Qt::AlignTop);
    make(lblIntro, "lblIntro", QString());
    lblIntro->setWordWrap(true);
    make(lblComments, "lblComments", QStringLiteral("Error Report Contents:"));
    txtErrDesc = new QPlainTextEdit(this);
    txtErrDesc->setObjectName(QStringLiteral("txtErrDesc"));
    txtErrDesc->setReadOnly(true);
    txtErrDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    make(lblName, "lblName", QStringLiteral("How you got this error, and how we can reproduce it:"));
    txtComments = new QPlainTextEdit(this);
    txtComments->setObjectName(QStringLiteral("txtComments"));
    txtComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtComments->setTabChangesFocus(true);
    make(lblEmail, "lblEmail", QStringLiteral("Your email address, so we can contact you about this problem:"));
    txtEmail = new QLineEdit(this);
    txtEmail->setObjectName(QStringLiteral("txtEmail"));
    make(Label1, "Label1", QStringLiteral("(Highly recommended.)"));
    cmdSend = new QPushButton(QStringLiteral("Send Error Report"), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdSend->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("Do Not Send"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(lblIntro, 1);
    auto *mail = new QHBoxLayout;
    mail->addWidget(txtEmail, 1);
    mail->addWidget(Label1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSend);
    buttons->addWidget(cmdCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(lblTitle);
    main->addLayout(top);
    main->addWidget(lblComments);
    main->addWidget(txtErrDesc, 1);
    main->addWidget(lblName);
    main->addWidget(txtComments, 1);
    main->addWidget(lblEmail);
    main->addLayout(mail);
    main->addLayout(buttons);
    resize(520, 560);

    // Esc closes through QDialog::reject, which ends in done(): nothing is sent.
    connect(cmdSend, &QPushButton::clicked, this, &frmErrorReport::cmdSend_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmErrorReport::cmdCancel_Click);
    LetButtonsTakeEnter(this);
}

frmErrorReport::~frmErrorReport() { restorePointer(); }

void frmErrorReport::ShowUp(long plngErrNum, const QString &pstrErrDesc, const QString &pstrProgVer, int plngBuildNum,
                            const QString &pstrModuleName, const QString &pstrProcName, const QString &pstrExtraDesc) {
    m_report =
        ErrorReport{plngErrNum, pstrErrDesc, pstrProgVer, plngBuildNum, pstrModuleName, pstrProcName, pstrExtraDesc};
    Form_Load();
    exec();
}

void frmErrorReport::Form_Load() {
    // An hourglass left by the failing action must not stay over the dialog.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    mblnPointerPushed = true;

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }

    const QString crlf = QStringLiteral("\r\n");
    setWindowTitle(QStringLiteral("An error occurred in ") + kProductName);
    lblTitle->setText(kProductName + QStringLiteral(" Problem "));
    lblIntro->setText(QStringLiteral("Regrettably, an problem has occurred in ") + kProductName + QStringLiteral(".") +
                      crlf + crlf + kProductName +
                      QStringLiteral(" may continue to function after this, but if you have further problems you "
                                     "should restart the program.") +
                      crlf + crlf + QStringLiteral("We'd like to fix this problem quickly, but we need your help.  ") +
                      QStringLiteral("Can ") + kProductName +
                      QStringLiteral(" submit a bug report on your behalf to Pennrow Software?  ") +
                      QStringLiteral("And, can you please take just a moment to jot down what steps we should "
                                     "take to reproduce the problem?") +
                      crlf + crlf +
                      QStringLiteral("Your report is confidential, and only the information you see below is "
                                     "included in the report."));
    txtErrDesc->setPlainText(FormatErrorReportText(m_report));
}

QString frmErrorReport::ReportAddress() const {
    return BuildErrorReportAddress(GetWebAddress(), m_report, txtComments->toPlainText(), txtEmail->text());
}

void frmErrorReport::cmdSend_Click() {
    if (mblnBusy || mblnSent)
        return;
    mblnBusy = true;
    const QString web = GetWebAddress();
    if (web.isEmpty()) {
        MsgBox(QStringLiteral("No web address is set for error reports; the report cannot be sent."), vbExclamation);
        mblnBusy = false;
        return;
    }
    mblnSent = true;
    OpenWebAddress(this, ReportAddress());
    mblnBusy = false;
    close();
}

void frmErrorReport::cmdCancel_Click() { close(); }

void frmErrorReport::done(int result) {
    restorePointer();
    QDialog::done(result);
}

void frmErrorReport::restorePointer() {
    if (mblnPointerPushed) {
        mblnPointerPushed = false;
        QGuiApplication::restoreOverrideCursor();
    }
}

void InstallErrorReportWindow() {
    SetErrorReportPresenter([](const ErrorReport &r) {
        frmErrorReport window;
        window.ShowUp(r.lngErrNum, r.strErrDesc, r.strProgVer, r.lngBuildNum, r.strModuleName, r.strProcName,
                      r.strExtraDesc);
    });
}
