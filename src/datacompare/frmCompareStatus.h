#pragma once
// The modal progress window of one table-pair data comparison ("Comparing Tables..."): its first
// activation counts the rows of both tables, runs the record comparison engine and closes the
// window. It shows the servers, databases and tables, the counts, the current step, a gauge,
// the current record and the elapsed time, and offers Stop, which sets gblnStop and closes the
// window (the running work sees the flag within a fraction of a second and ends); Esc and closing
// the window any other way (its close box) do what Stop does. Once the window is closed the run
// only winds down: its yields leave the user's input waiting until it has returned, so that no
// command (another run above all) starts inside it.

#include "datacompare/RecordCompare.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class Gauge;
class QPushButton;

class frmCompareStatus : public QDialog, public CompareHost {
    Q_OBJECT
public:
    explicit frmCompareStatus(QWidget *parent = nullptr);

    // Runs one comparison in the window, shown modally: finds each side's qualified name, counts
    // both tables at once (TableRowCount.h), then runs the record comparison engine with the
    // request (each side's server set). sink is the result grid of a tracked run (nullptr for an
    // untracked one). Gives back the engine's outcome, or the counts and the failure or stop of
    // the counting.
    static CompareOutcome ShowUp(const CompareRequest &request, DiffSink *sink, QWidget *parent = nullptr);

    // Steps 1 to 5 of the run (any other value changes nothing); then yields.
    void ShowHideControls(int step) override;
    void UpdateTimeElapsed() override;
    void UpdateCompareProgress(qint64 current, qint64 total) override;
    void UpdateGauge(qint64 current, qint64 total) override;
    void Yield() override;

    QLabel *lblGen[18] = {};
    QLabel *lblTable1 = nullptr, *lblTable2 = nullptr;
    QLabel *lblRecsCount1 = nullptr, *lblRecsCount2 = nullptr;
    QLabel *lblCurRec = nullptr;
    QLabel *lblServer1 = nullptr, *lblServer2 = nullptr;
    QLabel *lblDb1 = nullptr, *lblDb2 = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblTime = nullptr;
    Gauge *prbProgress = nullptr;
    QPushButton *cmdStop = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void RunDataComparison();

    CompareRequest m_request;
    DiffSink *m_sink = nullptr;
    CompareOutcome m_result;
    QElapsedTimer m_started;
    bool mblnActivated = false;
    bool m_running = false; // the first activation's run has started and not yet returned
};
