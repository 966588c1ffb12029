#pragma once
// The desktop behind platform/DesktopServices.h: QDesktopServices for addresses and documents,
// Qt's override cursor for the wait cursor, the primary QScreen for the screen's facts. The
// program installs it at start-up, before its first window.

// Makes the desktop services reach the desktop.
void InstallDesktopServices();
