#pragma once
// The frame every modal dialog of the program is made from:
// - Load is the constructor; the first activation (OnFirstActivation) runs once, after the dialog
//   is on screen, then the default mouse pointer is back and the activated flag is set.
// - Key preview: the dialog sees Enter and Esc before its controls. Enter on a focused push button
//   presses that button (widgets/EnterOnButtons.h); elsewhere it runs OnEnterKey (the OK button by
//   default). Esc runs OnEscapeKey (the Cancel button, else a close request). An editable
//   multi-line text box keeps its Enter. Windows opened on top of the dialog (message
//   boxes, the help viewer, other dialogs) take their own keys.
// - Commands run only when the dialog is activated and not busy (CanRun, BusyScope).
// - Every close request (Esc, the close box, reject/accept) goes through done(): while busy it is
//   refused (OnCloseRefused tells the dialog); with unsaved changes the user is asked "Do you wish
//   to save your changes?" (Yes saves and stays open when saving fails, No drops the changes,
//   Cancel stays open). Closing hides the window and yields once before it ends.

#include <QDialog>

class QAbstractButton;

// No Q_OBJECT: the frame adds no signals, slots or properties, and needs no meta-object of its own.
class ModalDialog : public QDialog {
public:
    explicit ModalDialog(QWidget *parent = nullptr);

    // Shows the dialog modally; returns QDialog::Accepted or Rejected.
    int ShowModal();

    void SetDataChangedFlag() { m_dataChanged = true; }
    void CleanDataChangedFlag() { m_dataChanged = false; }
    bool IsDataChanged() const { return m_dataChanged; }

    bool IsActivated() const { return m_activated; }
    bool IsBusy() const { return m_busy; }
    // True when a command may run now: after the first activation and not while busy.
    bool CanRun() const { return m_activated && !m_busy; }

    // The gate of every close request (see above).
    void done(int result) override;

    // Marks the dialog busy while it lives (restores the previous state after).
    class BusyScope {
    public:
        explicit BusyScope(ModalDialog &dlg) : m_dlg(dlg), m_previous(dlg.m_busy) { dlg.m_busy = true; }
        ~BusyScope() { m_dlg.m_busy = m_previous; }
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

    private:
        ModalDialog &m_dlg;
        bool m_previous;
    };

protected:
    // The buttons Enter and Esc press by default.
    void SetOkButton(QAbstractButton *button) { m_okButton = button; }
    void SetCancelButton(QAbstractButton *button) { m_cancelButton = button; }

    virtual void OnFirstActivation() {}
    virtual void OnEnterKey();
    virtual void OnEscapeKey();
    // A close request came while the dialog was busy; it stays open.
    virtual void OnCloseRefused() {}
    // The dialog's checks before saving; true by default.
    virtual bool ValidateData() { return true; }
    // Writes the dialog's data; the base only clears the data-changed flag.
    virtual bool WriteData() { return true; }
    // ValidateData, then WriteData; on success the data-changed flag is cleared. True when saved.
    bool SaveData();
    // "Do you wish to save your changes?" with Yes, No and Cancel; returns the button.
    int AskSaveChanges();
    // True when the dialog must stay open (see above).
    bool CheckSaveChanges();

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchKeys(QWidget *widget);
    // True when the key events of `watched` are the dialog's own: a widget of this window, not
    // of a window opened on top of it.
    bool ownsKeysOf(QObject *watched) const;
    void firstActivation();

    QAbstractButton *m_okButton = nullptr;
    QAbstractButton *m_cancelButton = nullptr;
    bool m_activated = false;
    bool m_activationQueued = false;
    bool m_busy = false;
    bool m_dataChanged = false;
};
