/*
 * Hands the Options command a set of hooks that redo the window's work (owner controls and lists,
 * display, type combo, constraints menu entries); each hook checks a guarded pointer first, so it
 * does nothing once the window is gone.
 */
#include "mainwindow/frmMainOptions.h"

#include "core/CatalogFill.h"
#include "core/OptionsCommand.h"
#include "db/ObjectTypes.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainServices.h"
#include "state/Globals.h"

#include <QPointer>

void InstallOptionsDisplayHooks(frmMain *window) {
    // The QPointer turns null when the window is deleted, which is what makes every hook safe to
    // call after that.
    const QPointer<frmMain> w(window);
    // Runs the window's work only while the window exists.
    auto onWindow = [w](auto work) {
        return [w, work] {
            if (w)
                work(*w);
        };
    };
    OptionsDisplayHooks hooks;
    // False once the window is gone, otherwise true when either panel has a database.
    hooks.anyPanelHasDatabase = [w] { return w && (!w->PanelDatabase(0).isEmpty() || !w->PanelDatabase(1).isEmpty()); };
    hooks.arrangeOwnerControls = onWindow([](frmMain &m) { m.ArrangeOwnerControls(); });
    hooks.reloadOwnerLists = onWindow([](frmMain &m) {
        // Panels 0 and 1 each reload their owners from their own current server and database.
        for (int i = 0; i < 2; ++i)
            MainServices::LoadOwners(gudtCurServer[i], m.PanelDatabase(i), m.cmbType, m.Panel(i).cmbOwners);
    });
    hooks.initializeDisplay = onWindow([](frmMain &m) { m.InitializeDisplay(false); });
    hooks.refillObjectTypes = onWindow([](frmMain &m) { FillObjectTypeCombo(m.cmbType); });
    hooks.maintainConstraintsMenuItems = onWindow([](frmMain &m) { m.ConstraintsMenuItems_MaintainVisibility(); });
    SetOptionsDisplayHooks(std::move(hooks));
}
