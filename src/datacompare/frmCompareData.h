#pragma once
// "Data Differences": the window that lists the differing records of a tracked data comparison
// in a two-sided, colour-coded grid (VSFlexGrid1). The engine fills it through the DiffSink
// operations while the progress window runs; the run then shows it with ShowUp. Row 0 is the
// header ("Row" and the source statement's columns), column 0 the label; a differing pair is
// two rows with the same label, cyan and light yellow, its differing cells in red; rows without
// counterpart are light green (source) or light orange (target). Export and Save are handed to
// the handlers the saved-comparison subsystem installs.

#include "datacompare/RecordCompare.h"

#include <QDialog>

#include <functional>

class DataGrid;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
struct tColumnInfo;

class frmCompareData : public QDialog, public DiffSink {
    Q_OBJECT
public:
    explicit frmCompareData(QWidget *parent = nullptr);

    // The compared tables (server, database, plain name and object id of each side).
    void SetTables(const QString &server1, const QString &db1, const QString &table1, int tableId1,
                   const QString &server2, const QString &db2, const QString &table2, int tableId2);

    // DiffSink.
    void LoadData(const QStringList &columnNames) override;
    void AddRow(const DiffGridRow &row) override;
    void SetRedraw(bool on) override;
    void SetStatistics(qint64 sourceCount, qint64 targetCount, qint64 diffCount) override;

    // Sets the summary labels and shows the window modally. exportPath and exportType are the
    // recorded export of a saved run ("" and 0 otherwise); the last two are the total number of
    // ignored columns and their text.
    void ShowUp(int method, const QString (&sourceKeys)[3], const QString (&targetKeys)[3], const QString &exportPath,
                int exportType, int ignoredColsCount, const QString &ignoredColsList);

    // The row-limit note ("Only first n different records are shown").
    void ShowMaxRowsNote(int limit);

    // Handlers of Export, Save and the print of a saved run (installed by the saved-comparison
    // subsystem). The export handler's flag is set for the unattended export of a saved run.
    static std::function<void(frmCompareData &window, bool unattended)> ExportHandler;
    static std::function<void(frmCompareData &window)> SaveHandler;
    static std::function<void(frmCompareData &window)> PrintHandler;

    // The steps of a saved run, which the first activation runs by itself: the export to the
    // recorded file (exportPath / exportType), then the print when savedPrint is set. Also run
    // for identical tables, whose window is never shown.
    void RunSavedSteps();

    // The window state the export and save read.
    QString serverName[2], dbName[2], tableName[2], shortLocation[2];
    int tableId[2] = {0, 0};
    int compMethod = 0;
    QString sourceKeys[3], targetKeys[3];
    QString exportPath;
    int exportType = 0;
    int ignoredColsCount = 0;
    QString ignoredColsList;
    bool saved = false;
    QString savedProcessName;
    bool savedPrint = false; // a saved run prints the differences

    QLabel *lblTableName[2] = {};
    QLabel *lblStats[6] = {};
    QLabel *lblGen[12] = {};
    QLabel *lblMaxRows = nullptr;
    QLabel *lblColor[4] = {};
    QLabel *lblColorDesc[5] = {};
    DataGrid *VSFlexGrid1 = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdExit = nullptr;
    QMenu *mnuPopUp = nullptr;
    QAction *mnuPopUpSortColumns = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cmdExport_Click();
    void cmdSave_Click();
    bool mblnActivated = false;
    bool mblnBusy = false;
    bool mblnGridFull = false;
};

// The comparison method and key columns as the window shows them: "Comparison method: " and the
// method's name; for the key method a line break, "Source PK: " and the set source keys joined
// by ", ", a line break and "Target PK: " and the set target keys.
QString ComparisonMethodText(int method, const QString (&sourceKeys)[3], const QString (&targetKeys)[3]);

// For a grid of the given columns: "Row" and the column names in the header, every data column
// 1440 twips wide; nothing for an upper bound below 0.
void InitDataGridHeader(DataGrid *grid, const QVector<tColumnInfo> &columns, int upperBound);
