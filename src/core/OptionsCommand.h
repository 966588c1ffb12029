#pragma once
// The menu command "Options...": shows the Options dialog and, when options were saved, brings
// the main window in line with those that changed, announcing each change first. The window
// work is done through hooks the main window installs (this layer cannot reach the window).

#include <QString>

#include <functional>

class QWidget;

// The options whose change the main window must follow.
struct OptionsSnapshot {
    bool showOwners = false;
    int cursorLocation = 0;
    int cacheSize = 0;
    bool analyzeConstraints = false;

    static OptionsSnapshot Current(); // from the option globals
};

// What the main window does for a change; an empty hook does nothing (a window not built yet).
struct OptionsDisplayHooks {
    std::function<bool()> anyPanelHasDatabase;
    std::function<void()> arrangeOwnerControls;         // show or hide the owner combos
    std::function<void()> reloadOwnerLists;             // owners of both panels' databases
    std::function<void()> initializeDisplay;            // both panels afresh, fresh connections
    std::function<void()> refillObjectTypes;            // the type combo (Constraints only with the option)
    std::function<void()> maintainConstraintsMenuItems; // the compare-all menus' Constraints entries
};

void SetOptionsDisplayHooks(OptionsDisplayHooks hooks);

// Brings the window in line with the changes from `before` to `after`, in this order: the owner
// controls (and lists), the cursor location (panels afresh), a note on the cache size, the
// Constraints type. When Show Owners came on while no panel has a database, the panels are
// re-initialised at once and the cursor-location step, which would only repeat that, is skipped;
// the other steps still run, so the type list follows the Constraints option.
void ApplyChangedOptions(const OptionsSnapshot &before, const OptionsSnapshot &after, const OptionsDisplayHooks &hooks);

// The menu command "Options...": the dialog, then ApplyChangedOptions with the installed hooks.
// Errors are reported as the main window's ("frmMain", "mnuToolsOptions_Click").
void RunOptionsCommand(QWidget *parent);
