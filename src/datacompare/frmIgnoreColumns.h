#pragma once
// The two ignored-columns windows. frmIgnoreColumnsAdd shows every column of one table ticked
// in a check list and stores the columns the user unticks as the table's ignored columns of one
// kind (IgnoredColumnsMode). frmIgnoreColumnsView lists every stored ignored column of the data
// comparisons (mode 1) or of the structure comparisons (mode 2) and copies the list to the
// clipboard, to a file or to Notepad.

#include "datacompare/IgnoredColumns.h"
#include "db/TableScript.h"

#include <QDialog>

class DataGrid;
class PvListBox;
class QLabel;
class QPushButton;

// What the pick window hands back.
struct IgnoreColumnsAddResult {
    bool dataSaved = false; // OK stored the table's list
    int ignoredCount = 0;   // columns the stored list holds
};

class frmIgnoreColumnsAdd : public QDialog {
    Q_OBJECT
public:
    explicit frmIgnoreColumnsAdd(QWidget *parent = nullptr);

    // sourceTarget 0 or 1 chooses gudtCurServer(0) or (1) for reading the columns; the names
    // form the list's section; tableId below 1: by name.
    static IgnoreColumnsAddResult ShowUp(int mode, int sourceTarget, const QString &serverName, const QString &dbName,
                                         const QString &tableName, int tableId, QWidget *parent = nullptr);

    QLabel *lblGen[4] = {};
    QLabel *lblTableName = nullptr;
    PvListBox *pvlSqlObj = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QPushButton *cmdHelp = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Load();
    void cmdOK_Click();
    int menmMode = 0;
    int mlngSourceTarget = 0;
    QString m_server, m_db, m_table;
    int m_tableId = 0;
    QVector<tColumnInfo> m_columns;
    bool mblnActivated = false;
    bool mblnBusy = false;
    IgnoreColumnsAddResult m_result;
};

class frmIgnoreColumnsView : public QDialog {
    Q_OBJECT
public:
    explicit frmIgnoreColumnsView(QWidget *parent = nullptr);

    // Lists the stored columns of mode 1 or 2 and shows the window modally.
    static void ShowUp(int mode, QWidget *parent = nullptr);

    QLabel *lblGen0 = nullptr;
    DataGrid *vsfGrid = nullptr;
    QLabel *lblCount = nullptr;
    QPushButton *cmdCopyClip = nullptr;
    QPushButton *cmdCopyToFile = nullptr;
    QPushButton *cmdSendToNotepad = nullptr;
    QPushButton *cmdExit = nullptr;
    QString mstrListText;

private:
    void Load();
    int menmMode = 0;
    bool mblnBusy = false;
};

// Fills the viewer's grid (count + 1 rows, row 0 the header) and count label from the entries.
void ScreenWriteAllIgnoredCols(DataGrid *grid, QLabel *countLabel, const QVector<tIgnoredColumn> &entries, int count);
