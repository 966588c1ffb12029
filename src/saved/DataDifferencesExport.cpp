// The Export button of the data-differences window.

#include "saved/DataDifferencesExport.h"

#include "datacompare/frmCompareData.h"
#include "saved/frmExport.h"
#include "saved/modExport.h"

#include <QLabel>

bool ExportDataDifferences(frmCompareData &window, bool unattended) {
    DataGridExport grid(*window.VSFlexGrid1);
    tGridExportHeading heading;
    heading.kind = GridExportKind::DataDifferences;
    heading.windowCaption = window.windowTitle();
    heading.tableLabel1 = window.lblTableName[0]->text();
    heading.tableLabel2 = window.lblTableName[1]->text();
    for (const QLabel *label : window.lblStats)
        heading.statsLabels << label->text();
    frmExport dialog(&window);
    dialog.mlngMode = 1;
    dialog.SetGridSource(&grid, heading);
    QString path;
    int type = kExportNone;
    return dialog.ShowUp(path, type, unattended ? window.exportPath : QString(),
                         unattended ? window.exportType : kExportNone, window.ignoredColsCount, window.ignoredColsList);
}

void InstallDataDifferencesExport() {
    frmCompareData::ExportHandler = [](frmCompareData &window, bool unattended) {
        ExportDataDifferences(window, unattended);
    };
}
