#pragma once
// The real message boxes: a QMessageBox on the active window for every MsgBox call
// (platform/MsgBox.h). The program installs them at start-up, before its first box. Once a box is
// answered, and its caller has reacted, a shown window has the keyboard focus again: the window
// that opened the box, on the control that had it, or the nearest shown window under it when it
// closed meanwhile.

#include <QString>

// Makes MsgBox show real boxes.
void InstallMessageBoxes();

// Shows one box and returns the button that closed it (Esc: Cancel or No where the set has one,
// else its only or first button).
int ShowMessageBox(const QString &prompt, int buttons, const QString &title);
