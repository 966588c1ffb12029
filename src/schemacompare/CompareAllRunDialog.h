#pragma once
// The common frame of the two compare-all run windows (frmCompareAll and frmCompareAllTables):
// seven object-type boxes, the progress display (one line per type, the current object, the
// elapsed time and a running light of fifteen dots), Compare and Cancel. It is the view a
// compare-all run reports to (CompareAllView).
//
// Rules while a run is active (tmrStatus on): Cancel and Esc ask the run to stop
// (gblnCancelCompareAll) instead of closing, and so does closing the window (its close box),
// which the window then refuses: the run closes it once it has stopped. When idle,
// Cancel and Esc close the window with the result False. The run itself closes the window
// through Finish, which only ends the modal loop: the window object stays alive until the code
// that showed it returns.

#include "schemacompare/CompareAllView.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

class CompareAllRunDialog : public QDialog, public CompareAllView {
    Q_OBJECT
public:
    explicit CompareAllRunDialog(const QString &objectName, QWidget *parent = nullptr);

    // CompareAllView
    bool IsTypeTicked(int index) const override;
    void PrepareProgress() override;
    void SetRunning(bool on) override;
    void SetProgressLine(int k, const QString &caption) override;
    void SetCurrentName(const QString &name) override;
    void SetElapsed(const QString &elapsed) override;
    void Yield() override;
    void Finish() override;

    // The run result (False until a run completed).
    bool RunResult() const { return m_result; }
    // While set (a saved or unattended run), a window with no type to compare closes itself
    // with False after its message instead of waiting for the user.
    bool mblnPlayingSavedComp = false;

    // Controls.
    QGroupBox *fraContainer[2] = {};
    QCheckBox *chkObjType[7] = {};
    QLabel *lblInfo = nullptr;
    QLabel *lblComparing[7] = {};
    QLabel *lblTime = nullptr;
    QFrame *Shape1 = nullptr;
    QFrame *dot[15] = {};
    QLabel *lblCurProcName = nullptr;
    QPushButton *cmdCompare = nullptr;
    QPushButton *cmdCancel = nullptr;
    QTimer *tmrStatus = nullptr;

    void cmdCompare_Click();
    void cmdCancel_Click();
    void tmrStatus_Timer();
    void reject() override; // Esc: the cancel rule

protected:
    // Runs the comparison of the ticked types; returns the engine's result.
    virtual bool RunComparison() = 0;
    // The last type box that counts (5, or 6 while constraints are analysed).
    static int LastTypeIndex();
    void closeEvent(QCloseEvent *event) override;

private:
    QDateTime m_start;
    int m_dotPosition = 0;
    bool m_result = false;
};
