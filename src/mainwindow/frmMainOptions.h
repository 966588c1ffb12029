#pragma once
// How the main window follows a change made in the Options dialog: it installs the window work
// (owner controls, panels, type list, compare-all menu entries) as the hooks of the Options
// command (core/OptionsCommand.h).

class frmMain;

// Installs the hooks for `window`; they do nothing once the window is gone.
void InstallOptionsDisplayHooks(frmMain *window);
