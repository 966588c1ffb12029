#pragma once
// The run dialog "Run Saved Comparison Process": lists the stored comparison processes, returns
// the one chosen with Run, deletes processes (with their object-list files) and shows a
// process's properties on a right click over the list.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class frmSaveCompRun : public QDialog {
    Q_OBJECT
public:
    explicit frmSaveCompRun(QWidget *parent);

    QLabel *lblGen0 = nullptr;
    QLabel *lblGen2 = nullptr;
    QListWidget *lstComps = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdHelp = nullptr;

    // Fills the list with the stored process names in file order.
    void LoadProcessList();
    void cmdOK_Click();
    void cmdDelete_Click();
    // The properties of the selected process (the right click does not change the selection).
    void lstComps_RightClick();
    // The name chosen with Run; "" when the dialog was closed otherwise.
    QString result() const { return m_result; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The selected name, or "" after telling the user to select one for `action` ("run", "deleted").
    QString CheckProcessSelected(const QString &action);

    QString m_result;
    bool mblnBusy = false;
};

// Shows the run dialog modally; the chosen process name, or "".
QString RunSavedComparisonDialog(QWidget *owner);

// Shows the properties text of the process in a message box titled "Properties", after any
// inconsistency the reading found; nothing for an empty name.
void ShowSavedProcessProperties(const QString &name);
