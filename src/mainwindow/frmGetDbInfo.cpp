#include "mainwindow/frmGetDbInfo.h"

#include "db/DbInfoReport.h"
#include "state/Globals.h"
#include "widgets/EnterOnButtons.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

frmGetDbInfo::frmGetDbInfo(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGetDbInfo"));
    setWindowTitle(QStringLiteral("Analyzing Database"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < 7; ++i) {
        lblComparing[i] = new QLabel(this);
        lblComparing[i]->setObjectName(QStringLiteral("lblComparing_%1").arg(i));
        lblComparing[i]->setVisible(false);
        layout->addWidget(lblComparing[i]);
    }
    auto *lights = new QHBoxLayout;
    for (int k = 0; k < 15; ++k) {
        dot[k] = new QFrame(this);
        dot[k]->setFixedSize(8, 8);
        dot[k]->setStyleSheet(QStringLiteral("background-color: #000080;"));
        dot[k]->setVisible(false);
        lights->addWidget(dot[k]);
    }
    lights->addStretch();
    layout->addLayout(lights);
    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    layout->addWidget(lblTime);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    layout->addWidget(cmdCancel, 0, Qt::AlignHCenter);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // The rows show one by one as the analysis goes on; their room is kept from the start so that
    // the window keeps the size it was centred with.
    for (QWidget *w : findChildren<QWidget *>()) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    for (QLabel *label : lblComparing)
        label->setText(QStringLiteral(" "));
    setMinimumWidth(320);
    tmrStatus = new QTimer(this);
    tmrStatus->setInterval(100);
    connect(tmrStatus, &QTimer::timeout, this, [this] { tmrStatus_Timer(); });
    LetButtonsTakeEnter(this);
}

void frmGetDbInfo::ShowUp(int serverIndex, const QString &database) {
    mlngServerIndex = serverIndex;
    mstrDatabase = database;
    exec();
}

bool frmGetDbInfo::running() const { return tmrStatus->isActive(); }

void frmGetDbInfo::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (mblnActivated)
        return;
    mblnActivated = true;
    QTimer::singleShot(0, this, [this] { GetDbInfo(); });
}

void frmGetDbInfo::GetDbInfo() {
    mdtmStart = QDateTime::currentDateTime();
    tmrStatus->start();
    DbInfoProgress progress;
    progress.typeText = [this](int step, const QString &text) {
        UpdateElapsedTime();
        lblComparing[step]->setText(text);
        lblComparing[step]->setVisible(true);
    };
    progress.objectName = [this](const QString &name) {
        lblComparing[6]->setText(name);
        lblComparing[6]->setVisible(true);
    };
    progress.cancelled = [this] { return mblnCancel; };
    const DbInfoReportResult result =
        BuildDbInfoReport(gudtCurServer[mlngServerIndex], mstrDatabase, QDate::currentDate(), progress);
    gstrReportText = result.text;
    lblComparing[6]->setVisible(false);
    tmrStatus->stop();
    accept();
}

void frmGetDbInfo::cmdCancel_Click() {
    if (running())
        mblnCancel = true;
    else
        reject();
}

void frmGetDbInfo::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        cmdCancel_Click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmGetDbInfo::closeEvent(QCloseEvent *event) {
    if (running()) {
        // The close box stops the run as Cancel does; the run closes the window when it ends.
        mblnCancel = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmGetDbInfo::tmrStatus_Timer() {
    dot[mlngDot]->setVisible(!dot[mlngDot]->isVisible());
    mlngDot = mlngDot == 14 ? 0 : mlngDot + 1;
    UpdateElapsedTime();
}

void frmGetDbInfo::UpdateElapsedTime() {
    const qint64 seconds = mdtmStart.secsTo(QDateTime::currentDateTime());
    lblTime->setText(QTime(0, 0).addSecs(int(seconds % 86400)).toString(QStringLiteral("hh:mm:ss")));
}
