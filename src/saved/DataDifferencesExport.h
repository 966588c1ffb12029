#pragma once
// The Export button of the data-differences window: the Export dialog (mode 1) over the window's
// grid, with the window's captions and statistics as the page heading. A saved run's recorded
// file and type make the export run unattended.

class frmCompareData;

// Exports the window's grid; unattended: to the recorded file in the recorded format. True when
// a file was written completely.
bool ExportDataDifferences(frmCompareData &window, bool unattended);

// Makes every data-differences window export through ExportDataDifferences.
void InstallDataDifferencesExport();
