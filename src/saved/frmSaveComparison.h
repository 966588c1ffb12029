#pragma once
// The save dialog "Save Comparison Process": stores the comparison that a result window shows as
// a comparison process under a name the user gives, asking before it replaces a stored process
// of the same name. Export steps are added afterwards by exporting from the window that opened it.

#include "saved/modSavedProcess.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// What the dialog hands back: whether the process was stored, and the name taken at the last OK
// (a name can come back with `saved` false when that OK did not store it).
struct SaveComparisonResult {
    bool saved = false;
    QString name;
};

class frmSaveComparison : public QDialog {
    Q_OBJECT
public:
    // `comparison` holds the comparison's parameters; its name is ignored (the dialog supplies
    // it). Its export file and type (those of a replayed comparison) are stored as they are; without
    // one, a process of its kind that it replaces keeps its own (SaveComparisonProcess). Its print
    // flag is the first state of the print check box; while the user has not changed the box, a
    // name of a stored process of its kind (SameComparisonKind) shows that process's print step in
    // it, so that replacing a process keeps its print step unless the user changes it. Lists are
    // kept only when their counts are above 0. The question before a stored process is replaced
    // answers No by default.
    frmSaveComparison(QWidget *parent, const tSavedProcess &comparison);

    QLabel *lblGen[5] = {};
    QLineEdit *txtProcessName = nullptr;
    QListWidget *lstServers = nullptr;
    QCheckBox *optPrint = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdHelp = nullptr;

    // Puts the proposed name into the name box: the source table, " - " and today's date.
    void PrefillComparisonName();
    void cmdOK_Click();
    SaveComparisonResult result() const { return m_result; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // True when the name may be stored: valid, and any stored process of that name may be replaced.
    bool AcceptName(const QString &name);
    void RefuseName();
    // The stored process the name names (names match without regard to case); "" for none.
    QString StoredName(const QString &name) const;
    // Shows in the print check box the print step the name's stored process has (the comparison's
    // own for a new name), unless the user has changed the box.
    void ShowStoredPrintStep();

    tSavedProcess m_comparison;
    QStringList m_storedNames;
    SaveComparisonResult m_result;
    bool mblnActivated = false;
    bool mblnBusy = false;
    bool m_printChosen = false;        // the user changed the print check box
    bool m_showingStoredPrint = false; // the box is being set to a stored print step
};

// Shows the dialog modally for the comparison and returns what it did.
SaveComparisonResult SaveComparisonDialog(QWidget *owner, const tSavedProcess &comparison);
