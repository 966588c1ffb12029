// The data-comparison progress window.

#include "datacompare/frmCompareStatus.h"

#include "controls/Gauge.h"
#include "datacompare/TableRowCount.h"
#include "datacompare/WindowParts.h"
#include "db/SchemaLookups.h"
#include "platform/Hourglass.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/TraceLog.h"
#include "widgets/WindowHelpers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int kTableTypeCode = 50;

QString Grouped(qint64 n) { return QLocale(QLocale::English).toString(n); }

} // namespace

frmCompareStatus::frmCompareStatus(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCompareStatus"));
    setWindowTitle(QStringLiteral("Comparing Tables..."));
    auto *grid = new QGridLayout(this);
    const struct {
        int index;
        const char *caption;
    } captions[] = {{0, "Table 1"},        {1, "Records Count"}, {2, "Table 2"}, {3, "Records Count"},
                    {4, "Current Record"}, {5, "Time Elapsed"},  {11, "Server"}, {13, "Database"},
                    {15, "Server"},        {17, "Database"}};
    for (const auto &c : captions)
        lblGen[c.index] = NamedLabel(this, QStringLiteral("lblGen_%1").arg(c.index), QString::fromLatin1(c.caption));
    lblServer1 = NamedLabel(this, QStringLiteral("lblServer1"), QString());
    lblDb1 = NamedLabel(this, QStringLiteral("lblDb1"), QString());
    lblTable1 = NamedLabel(this, QStringLiteral("lblTable1"), QString());
    lblRecsCount1 = NamedLabel(this, QStringLiteral("lblRecsCount1"), QString());
    lblServer2 = NamedLabel(this, QStringLiteral("lblServer2"), QString());
    lblDb2 = NamedLabel(this, QStringLiteral("lblDb2"), QString());
    lblTable2 = NamedLabel(this, QStringLiteral("lblTable2"), QString());
    lblRecsCount2 = NamedLabel(this, QStringLiteral("lblRecsCount2"), QString());
    lblCurRec = NamedLabel(this, QStringLiteral("lblCurRec"), QStringLiteral("N/A"));
    lblStatus = NamedLabel(this, QStringLiteral("lblStatus"), QStringLiteral("Status"));
    lblTime = NamedLabel(this, QStringLiteral("lblTime"), QString());
    prbProgress = NewProgressGauge(this);
    prbProgress->SetMin(0);
    prbProgress->SetMax(100);
    prbProgress->setMinimumHeight(18);
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));

    const QList<QPair<QLabel *, QLabel *>> rows = {
        {lblGen[11], lblServer1}, {lblGen[13], lblDb1}, {lblGen[0], lblTable1}, {lblGen[1], lblRecsCount1},
        {lblGen[15], lblServer2}, {lblGen[17], lblDb2}, {lblGen[2], lblTable2}, {lblGen[3], lblRecsCount2},
        {lblGen[4], lblCurRec},   {lblGen[5], lblTime}};
    int r = 0;
    for (const auto &[caption, value] : rows) {
        grid->addWidget(caption, r, 0);
        grid->addWidget(value, r++, 1);
    }
    grid->addWidget(lblStatus, r++, 0, 1, 2);
    grid->addWidget(prbProgress, r++, 0, 1, 2);
    grid->addWidget(cmdStop, r, 1, Qt::AlignRight);
    resize(420, 340);

    connect(cmdStop, &QPushButton::clicked, this, [this] {
        gblnStop = true;
        close();
    });
}

CompareOutcome frmCompareStatus::ShowUp(const CompareRequest &request, DiffSink *sink, QWidget *parent) {
    HourglassGuard hourglass;
    WriteDataCompLog(QStringLiteral("CompareStatus showup starting"));
    gblnTrackDifferences = request.tracked;
    gblnDiffInOneRow = true;
    // The window lives on this frame until the run it hosts has returned.
    frmCompareStatus frm(parent);
    frm.m_request = request;
    frm.m_sink = sink;
    frm.m_started.start();
    frm.lblServer1->setText(request.source.server->strName);
    frm.lblServer2->setText(request.target.server->strName);
    frm.lblDb1->setText(request.source.database);
    frm.lblDb2->setText(request.target.database);
    frm.lblTable1->setText(request.source.table);
    frm.lblTable2->setText(request.target.table);
    CenterForm(&frm);
    frm.exec();
    WriteDataCompLog(QStringLiteral("CompareStatus showup exiting"));
    return frm.m_result;
}

void frmCompareStatus::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (mblnActivated)
        return;
    mblnActivated = true;
    gblnStop = false;
    QTimer::singleShot(0, this, [this] {
        m_running = true;
        // Nothing may unwind through the dialog's event loop: what the run could not foresee (memory
        // that ran out) fails it, and the window still closes.
        try {
            RunDataComparison();
        } catch (const std::exception &e) {
            m_result.failed = true;
            m_result.errorText = QStringLiteral("Error while comparing the tables: ") + ErrDescriptionOf(e);
        }
        m_running = false;
        QCoreApplication::processEvents();
        close();
    });
}

void frmCompareStatus::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        cmdStop->click(); // the dialog's own Esc would only hide the window and let the run go on
        return;
    }
    QDialog::keyPressEvent(event);
}

void frmCompareStatus::closeEvent(QCloseEvent *event) {
    // Closed while the run goes (the close box): the run stops as with Stop; the dialog's own
    // closing only hides the window.
    if (m_running)
        gblnStop = true;
    QDialog::closeEvent(event);
}

void frmCompareStatus::RunDataComparison() {
    CompareRequest &rq = m_request;
    CompareSide *sides[2] = {&rq.source, &rq.target};
    QLabel *countLabels[2] = {lblRecsCount1, lblRecsCount2};
    qint64 *counts[2] = {&m_result.sourceCount, &m_result.targetCount};
    // Both tables are counted at once, each on its own connection; the window stays live and
    // shows them in order.
    ShowHideControls(1);
    // A table whose name could not be had is not compared: its bare name could be another owner's
    // table.
    for (CompareSide *side : sides) {
        const QualifiedNameRead name =
            ReadExtendedObjectName(*side->server, side->database, side->table, kTableTypeCode, side->tableId);
        if (name.name.isEmpty()) {
            m_result.failed = true;
            m_result.errorText = QStringLiteral("Error while attempting to read the owner or schema of table ") +
                                 side->table + QStringLiteral(": ") +
                                 (name.error.isEmpty() ? QStringLiteral("no table has its id any more") : name.error);
            WriteDataCompLog(m_result.errorText);
            return;
        }
        side->qualifiedName = name.name;
    }
    std::unique_ptr<PendingRowCount> pending[2];
    for (int i = 0; i < 2; ++i)
        pending[i] = std::make_unique<PendingRowCount>(*sides[i]->server, sides[i]->database, sides[i]->qualifiedName);
    const auto yield = [this] { Yield(); };
    QString countError;
    for (int i = 0; i < 2; ++i) {
        if (i > 0)
            ShowHideControls(i + 1);
        const TableRowCount c = pending[i]->Take(yield);
        sides[i]->count = *counts[i] = c.count;
        countLabels[i]->setText(c.count < 0 ? QStringLiteral("N/A") : Grouped(c.count));
        if (c.count < 0 && countError.isEmpty())
            countError = c.error;
        if (gblnStop) {
            m_result.stopped = true;
            if (i == 0)
                pending[1]->Take(yield); // its connection closes before the window goes
            return;
        }
    }
    if (rq.source.count < 0 || rq.target.count < 0) {
        // A table that cannot be counted cannot be compared: the run ends with the count's error.
        m_result.failed = true;
        m_result.errorText = QStringLiteral("Error while attempting to count records in table: ") + countError;
        WriteDataCompLog(m_result.errorText);
        return;
    }
    WriteDataCompLog(QStringLiteral("llngRecsCount1 = ") + QString::number(rq.source.count) +
                     QStringLiteral(", llngRecsCount2 = ") + QString::number(rq.target.count));
    m_result = CompareRecords(rq, *this, m_sink);
}

void frmCompareStatus::ShowHideControls(int step) {
    switch (step) {
    case 1:
        lblTime->hide();
        lblGen[5]->hide();
        prbProgress->hide();
        lblStatus->setText(QStringLiteral("Counting records in first table..."));
        lblStatus->show();
        lblRecsCount1->setText(QStringLiteral("Counting..."));
        lblRecsCount2->setText(QStringLiteral("N/A"));
        lblCurRec->setText(QStringLiteral("N/A"));
        break;
    case 2:
        lblStatus->setText(QStringLiteral("Counting records in second table..."));
        lblRecsCount2->setText(QStringLiteral("Counting..."));
        break;
    case 3:
        lblStatus->setText(QStringLiteral("Getting data from first table..."));
        break;
    case 4:
        lblStatus->setText(QStringLiteral("Getting data from second table..."));
        break;
    case 5:
        lblStatus->hide();
        prbProgress->show();
        lblTime->show();
        lblGen[5]->show();
        break;
    default:
        break;
    }
    Yield();
}

void frmCompareStatus::UpdateTimeElapsed() {
    const qint64 secs = (m_started.elapsed() / 1000) % 86400;
    lblTime->setText(QStringLiteral("%1:%2:%3")
                         .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                         .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
                         .arg(secs % 60, 2, 10, QLatin1Char('0')));
}

void frmCompareStatus::UpdateCompareProgress(qint64 current, qint64 total) {
    lblCurRec->setText(Grouped(current));
    UpdateGauge(current, total);
    UpdateTimeElapsed();
    Yield();
}

void frmCompareStatus::UpdateGauge(qint64 current, qint64 total) {
    const qint64 percent = qRound64(double(current) / double(qMax<qint64>(total, 1)) * 100);
    prbProgress->SetValue(qint32(std::clamp<qint64>(percent, 0, 100)));
}

void frmCompareStatus::Yield() {
    // A closed window's run is only winding down: the user's input waits until it has returned.
    QCoreApplication::processEvents(isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}
