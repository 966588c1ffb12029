#include "mainwindow/frmMainServices.h"

#include "controls/PvButton.h"
#include "controls/PvListBox.h"
#include "core/CatalogFill.h"
#include "db/Gateway.h"
#include "db/KeptConnections.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainSavedRun.h"
#include "platform/MsgBox.h"
#include "saved/frmReport.h"
#include "schemacompare/frmColorSchema.h"
#include "schemacompare/modCompareSelected.h"
#include "state/Globals.h"

#include <QComboBox>
#include <QLabel>

namespace {

std::function<void(const QString &, const tSelectedObjectsInfo &)> &compareReportOverride() {
    static std::function<void(const QString &, const tSelectedObjectsInfo &)> show;
    return show;
}

} // namespace

namespace MainServices {

void NotAvailableYet(const QString &what) {
    MsgBox(what + QStringLiteral(" is not available yet in this version of Quorbel."), vbInformation,
           QStringLiteral("Not Available"));
}

double DataAccessVersion() {
    // The program's own data-access layer (embedded engine and ODBC) stands in for ADO 2.8.
    return 2.8;
}

long ExecSql(tServer &server, const QString &sql, ado::Recordset &rs, const QString &database,
             QString *errDescription) {
    return ExecAdoCmdRS(server, 1, sql, rs, database, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        errDescription);
}

QString TableListQuery() { return BuildObjSQLString(otTable, gblnIgnoreSysObjects, QString(), QString()); }

// Each of these loads is a run: its reads share one connection per database (db/KeptConnections.h);
// inside a larger load of the window they share that one's.

void LoadObjects(tServer &server, PvListBox *list, ScriptPane *pane, int typeCode, const QString &database, bool show,
                 const QString &extraCondition) {
    tKeptConnections kept;
    ::LoadObjects(server, list, pane, typeCode, database, show, extraCondition);
}

void UpdateProcedureTextBox(tServer &server, ScriptPane *pane, PvListBox *list, int typeCode, const QString &database,
                            const QString &objectName, int objectId) {
    tKeptConnections kept;
    ::UpdateProcedureTextBox(server, pane, list, typeCode, database, objectName, objectId);
}

void LoadOwners(tServer &server, const QString &database, QComboBox *typeCombo, QComboBox *ownerCombo) {
    tKeptConnections kept;
    ::LoadOwners(server, database, typeCombo, ownerCombo);
}

void FilterObjectListByOwner(frmMain *window, tServer &server, PvListBox *dbList, PvListBox *objectList,
                             ScriptPane *pane, QComboBox *ownerCombo, const QString &owner) {
    tKeptConnections kept;
    ::FilterObjectListByOwner(window->cmbType, server, dbList, objectList, pane, ownerCombo, owner);
}

void ArrangeOwnerControls(frmMain *window) {
    OwnerPanelControls side[2];
    for (int i = 0; i < 2; ++i) {
        const SidePanel &p = window->Panel(i);
        side[i].cmbOwners = p.cmbOwners;
        side[i].lblGen = p.lblOwner;
        side[i].cmdDbInfo = p.cmdDbInfo;
        side[i].lblDbInfo = p.lblDbInfo;
        side[i].cmbServer = p.cmbServer;
    }
    ::ArrangeOwnerControls(side[0], side[1]);
}

QualifiedNameRead ReadExtendedObjectName(tServer &server, const QString &database, const QString &objectName,
                                         int typeCode, int objectId) {
    return ::ReadExtendedObjectName(server, database, objectName, typeCode, objectId);
}

void CompareSelProcs(frmMain *window, bool useGiven, const QString &sourceText, const QString &targetText) {
    tCompareSelHost host;
    host.sourcePane = window->Panel(0).txtTXProc;
    host.targetPane = window->Panel(1).txtTXProc;
    host.busy = &window->mblnBusy;
    host.getSelectedObjectsInfo = [window] {
        QString names[2];
        int ids[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            PvListBox *list = window->Panel(i).pvlSqlObj;
            const int row = list->SelectedIndex();
            if (row >= 0) {
                names[i] = list->CellText(row, 0);
                ids[i] = list->CellText(row, 2).toInt();
            }
        }
        return MakeSelectedObjectsInfo(window->CurrentObjectType(), window->PanelDatabase(0), window->PanelDatabase(1),
                                       names[0], names[1], ids[0], ids[1]);
    };
    if (compareReportOverride()) {
        host.showReport = compareReportOverride();
    } else {
        host.showReport = [window, useGiven](const QString &report, const tSelectedObjectsInfo &info) {
            ShowComparisonReport(report, useGiven, info, window->mblnPlayingSavedComp,
                                 window->mstrSavedFullExportFilePath, window->mblnSavedPrint, window);
        };
    }
    ::CompareSelProcs(host, useGiven, sourceText, targetText);
}

void SetCompareReportOverride(std::function<void(const QString &, const tSelectedObjectsInfo &)> show) {
    compareReportOverride() = std::move(show);
}

bool ShowColorSchema(QWidget *owner) {
    frmColorSchema legend(owner);
    legend.ShowUp();
    return true;
}

void RunSavedProcess(frmMain *window, int id) { SavedRun::RunSavedProcess(*window, id); }

} // namespace MainServices
