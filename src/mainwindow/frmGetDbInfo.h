#pragma once
// The "Analyzing Database" window: runs the database information report of one panel's database
// with a progress line per object type, the name of the object being handled, the elapsed time, a
// running light and a Cancel button (also Esc; closing the window while the run goes asks the
// same). It closes itself when the run ends.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

class frmGetDbInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmGetDbInfo(QWidget *parent = nullptr);

    // Runs the report of database on the current server entry of the panel (0 source, 1 target)
    // in a modal window and returns when it has closed. The report text is left in
    // gstrReportText; that stays "" after a cancel or a failure.
    void ShowUp(int serverIndex, const QString &database);

    // The cancel request; set by Cancel, Esc or closing the window while the run is active.
    bool mblnCancel = false;

    QLabel *lblComparing[7] = {};
    QLabel *lblTime = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void GetDbInfo();
    void cmdCancel_Click();
    void tmrStatus_Timer();
    void UpdateElapsedTime();
    bool running() const;

    int mlngServerIndex = 0;
    QString mstrDatabase;
    QDateTime mdtmStart;
    bool mblnActivated = false;
    int mlngDot = 0;
    QFrame *dot[15] = {};
    QTimer *tmrStatus = nullptr;
};
