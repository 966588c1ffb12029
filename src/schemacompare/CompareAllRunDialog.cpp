#include "schemacompare/CompareAllRunDialog.h"

#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "schemacompare/CompareAllReport.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/WindowHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const char *const kTypeCaptions[7] = {"Tables",   "Procedures",    "Functions",  "Views",
                                      "Triggers", "Relationships", "Constraints"};
constexpr int kWidth = 420;
constexpr int kFrameTop = 30;
constexpr int kFrameHeight = 170;
constexpr int kButtonTop = 230;

} // namespace

CompareAllRunDialog::CompareAllRunDialog(const QString &objectName, QWidget *parent) : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Compare All"));
    setFixedSize(kWidth, 270);

    lblInfo = new QLabel(QStringLiteral("Select objects to be compared:"), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setGeometry(10, 8, 300, 18);

    fraContainer[0] = new QGroupBox(this);
    fraContainer[0]->setObjectName(QStringLiteral("fraContainer0"));
    fraContainer[0]->setGeometry(10, kFrameTop, kWidth - 20, kFrameHeight);
    for (int i = 0; i < 7; ++i) {
        chkObjType[i] = new QCheckBox(QString::fromLatin1(kTypeCaptions[i]), fraContainer[0]);
        chkObjType[i]->setObjectName(QStringLiteral("chkObjType%1").arg(i));
        chkObjType[i]->setGeometry(20 + (i / 4) * 180, 14 + (i % 4) * 34, 160, 22);
    }

    fraContainer[1] = new QGroupBox(this);
    fraContainer[1]->setObjectName(QStringLiteral("fraContainer1"));
    fraContainer[1]->setGeometry(10, kFrameTop, kWidth - 20, kFrameHeight);
    fraContainer[1]->setVisible(false);
    fraContainer[1]->setPalette(fraContainer[0]->palette());
    for (int i = 0; i < 7; ++i) {
        lblComparing[i] = new QLabel(QStringLiteral("Comparing"), fraContainer[1]);
        lblComparing[i]->setObjectName(QStringLiteral("lblComparing%1").arg(i));
        lblComparing[i]->setGeometry(12, 10 + i * 20, 260, 18);
        lblComparing[i]->setVisible(false);
    }
    lblTime = new QLabel(QStringLiteral("00:00:00"), fraContainer[1]);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setGeometry(300, 10, 80, 18);
    Shape1 = new QFrame(fraContainer[1]);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setGeometry(290, 40, 92, 14);
    for (int i = 0; i < 15; ++i) {
        dot[i] = new QFrame(Shape1);
        dot[i]->setObjectName(QStringLiteral("dot%1").arg(i));
        dot[i]->setGeometry(2 + i * 6, 3, 4, 8);
        dot[i]->setAutoFillBackground(true);
        QPalette pal = dot[i]->palette();
        pal.setColor(QPalette::Window, QColor(0, 0, 128));
        dot[i]->setPalette(pal);
    }

    cmdCompare = new QPushButton(QStringLiteral("C&ompare"), this);
    cmdCompare->setObjectName(QStringLiteral("cmdCompare"));
    cmdCompare->setToolTip(QStringLiteral("Compare selected objects"));
    cmdCompare->setGeometry(kWidth - 220, kButtonTop, 100, 28);
    // Enter presses Compare wherever the focus is (nothing while a run has it disabled).
    cmdCompare->setAutoDefault(false);
    cmdCompare->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("Unload form (Esc)"));
    cmdCancel->setGeometry(kWidth - 110, kButtonTop, 100, 28);
    cmdCancel->setAutoDefault(false);

    lblCurProcName = new QLabel(this);
    lblCurProcName->setObjectName(QStringLiteral("lblCurProcName"));
    lblCurProcName->setGeometry(10, kButtonTop - 18, kWidth - 20, 16);
    lblCurProcName->setVisible(false);

    tmrStatus = new QTimer(this);
    tmrStatus->setObjectName(QStringLiteral("tmrStatus"));
    tmrStatus->setInterval(100);

    connect(cmdCompare, &QPushButton::clicked, this, [this] { cmdCompare_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(tmrStatus, &QTimer::timeout, this, [this] { tmrStatus_Timer(); });
    CenterForm(this);
    LetButtonsTakeEnter(this);
}

int CompareAllRunDialog::LastTypeIndex() { return gblnAnalyzeConstraints ? 6 : 5; }

bool CompareAllRunDialog::IsTypeTicked(int index) const {
    return index >= 0 && index < 7 && chkObjType[index]->isChecked();
}

void CompareAllRunDialog::PrepareProgress() {
    fraContainer[1]->setGeometry(0, lblInfo->y(), width(), kFrameHeight + kFrameTop - lblInfo->y());
    fraContainer[1]->setVisible(true);
    fraContainer[0]->setVisible(false);
    lblInfo->setVisible(false);
    lblCurProcName->clear();
    lblCurProcName->move(lblCurProcName->x(), cmdCompare->y() - 18);
    lblCurProcName->setVisible(true);
}

void CompareAllRunDialog::SetRunning(bool on) {
    if (on)
        tmrStatus->start();
    else
        tmrStatus->stop();
}

void CompareAllRunDialog::SetProgressLine(int k, const QString &caption) {
    if (k < 0 || k >= 7)
        return;
    lblComparing[k]->setText(caption);
    lblComparing[k]->setVisible(true);
}

void CompareAllRunDialog::SetCurrentName(const QString &name) { lblCurProcName->setText(name); }

void CompareAllRunDialog::SetElapsed(const QString &elapsed) { lblTime->setText(elapsed); }

void CompareAllRunDialog::Yield() { QCoreApplication::processEvents(); }

void CompareAllRunDialog::Finish() { done(QDialog::Rejected); }

void CompareAllRunDialog::cmdCompare_Click() {
    try {
        bool any = false;
        for (int i = 0; i <= LastTypeIndex(); ++i)
            any = any || chkObjType[i]->isChecked();
        if (!any) {
            MsgBox(QStringLiteral("Please select at least one object type to be compared."), vbInformation);
            if (mblnPlayingSavedComp)
                done(QDialog::Rejected); // nobody is there to tick a box or press Cancel
            return;
        }
        HourglassGuard hourglass;
        cmdCompare->setEnabled(false);
        m_start = QDateTime::currentDateTime();
        m_result = RunComparison();
    } catch (const std::exception &e) {
        ReportException(e, objectName(), QStringLiteral("cmdCompare_Click"));
    }
}

void CompareAllRunDialog::cmdCancel_Click() {
    if (tmrStatus->isActive())
        gblnCancelCompareAll = true;
    else
        QDialog::reject();
}

void CompareAllRunDialog::reject() { cmdCancel_Click(); }

void CompareAllRunDialog::closeEvent(QCloseEvent *event) {
    if (tmrStatus->isActive()) {
        cmdCancel_Click(); // the run stops as with Cancel, and closes the window when it has
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CompareAllRunDialog::tmrStatus_Timer() {
    dot[m_dotPosition]->setHidden(!dot[m_dotPosition]->isHidden());
    m_dotPosition = (m_dotPosition + 1) % 15;
    lblTime->setText(FormatElapsed(m_start.isValid() ? m_start.secsTo(QDateTime::currentDateTime()) : 0));
}
