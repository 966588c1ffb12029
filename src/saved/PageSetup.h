#pragma once
// Page setup for printing: the platform's page-setup dialog for a real printer; for the program's
// PDF output (no printer, or PDF chosen by setting), which that dialog cannot serve, a small
// dialog of its own with the paper size and the orientation.

class QPrinter;
class QWidget;

// Shows the page setup for the printer; true when the user accepted it (the printer then holds
// the chosen layout).
bool RunPageSetup(QPrinter &printer, QWidget *owner);
