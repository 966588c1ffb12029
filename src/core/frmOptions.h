#pragma once
// The Options dialog: the stored options of comparisons, connections and display limits, one per
// tab. It reads the current values when it opens, raises the two numbers to their minimums, and
// writes every option to the registry and its global on each save.

#include "core/OptionsFrame.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class frmOptions : public OptionsFrame {
    Q_OBJECT
public:
    explicit frmOptions(QWidget *parent = nullptr);

    // Shows the dialog modally; true when Apply or OK saved at least once while it was open
    // (also when it was then closed with Cancel).
    static bool ShowUp(QWidget *parent = nullptr);

    bool saved() const { return mblnSaved; }

    QCheckBox *chkAutoConnect = nullptr;
    QCheckBox *chkShowOwners = nullptr;
    QLineEdit *txtMaxRows = nullptr;
    QCheckBox *chkCaseSensitive = nullptr;
    QCheckBox *chkIgnoreWhitespaces = nullptr;
    QCheckBox *chkIgnoreComments = nullptr;
    QCheckBox *chkIgnoreIndexes = nullptr;
    std::array<QRadioButton *, 2> optCurLoc{}; // 0 client-side, 1 server-side
    QLineEdit *txtCacheSize = nullptr;
    QCheckBox *chkIgnoreSysObjects = nullptr;
    QCheckBox *chkDataComp = nullptr;
    QCheckBox *chkPreserveDbSel = nullptr;
    QCheckBox *chkIgnoreColSeq = nullptr;
    QCheckBox *chkAutoSelTargetObj = nullptr;
    QCheckBox *chkAnalyzeConstraints = nullptr;
    QCheckBox *chkPrompt = nullptr; // on no tab: PromptToSave travels through unchanged

protected:
    bool ValidateData() override;
    bool WriteData() override;

private:
    // The tabs in their order: start-up and display (auto connect, owners, rows shown), text
    // comparison (case, whitespace, comments, indexes), recordset (cursor location, cache size),
    // objects and selection (system objects, data options screen, database selection, column
    // order, target selection, constraints).
    void buildTabs();
    void buildStartupTabs();
    void buildTextComparisonTabs();
    void buildRecordsetTabs();
    void buildObjectTabs();
    void loadValues();
    void SaveOptions();

    bool mblnSaved = false;
};
