#pragma once
// The developer's options dialog "Options - Debugging": the offline-database filter and the page
// size of the script panes are stored; the grid choice, the grid refresh rate and the owner box
// are shown only.

#include "core/OptionsFrame.h"

#include <QPointer>

#include <array>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class ScriptPane;

class frmOptionsDebug : public OptionsFrame {
    Q_OBJECT
public:
    // `pane`: the script pane whose page size is shown (kept until the dialog closes).
    explicit frmOptionsDebug(ScriptPane *pane, QWidget *parent = nullptr);

    // Shows the dialog modally for the pane's page size.
    static void ShowUp(ScriptPane *pane, QWidget *parent = nullptr);

    std::array<QRadioButton *, 2> optGrid{};
    QLineEdit *txtRefresh = nullptr;
    QCheckBox *chkShowOwners = nullptr;
    QCheckBox *chkFilterOfflineDbs = nullptr;
    // 0 current page width, 1 new page width, 2 current page height, 3 new page height
    std::array<QLineEdit *, 4> txtGen{};

protected:
    bool ValidateData() override;
    bool WriteData() override;

private:
    void buildTabs();
    void SaveDebugOptions();
    void SaveTextControlPageSize();

    QPointer<ScriptPane> m_pane;
};
