#pragma once
// The window side of the catalog notices (db/CatalogNotices.h): notices become message boxes,
// yields process the event queue, and the wait cursor is the hourglass.

// Installs that sink; the program does so at start-up and whenever the main window is created.
void InstallCatalogNotices();
