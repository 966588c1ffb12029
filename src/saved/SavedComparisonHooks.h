#pragma once
// The saved-comparison steps of the result windows: Save Comparison of the report window (the
// save dialog with the comparison the window shows) and the recording of an export or print in
// the process saved from a window, with the messages that say so.

#include <QString>

// The message after an export step was added to a saved process ("Export info:" ...).
QString ExportStepAddedText(const QString &exportFile, int exportType, const QString &processName);

// Records an export step in the process and shows ExportStepAddedText; when the store refuses,
// shows why instead. True when recorded.
bool RecordExportStep(const QString &processName, const QString &exportFile, int exportType);

// Installs the report window's Save Comparison and step recording (SetReportSavedServices).
void InstallSavedComparisonHooks();
