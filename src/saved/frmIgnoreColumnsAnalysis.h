#pragma once
// The ignored-columns pick window of the data analysis: lists every column of one table with a
// check box, ticked unless the column is in the table's data-analysis list of ignored columns,
// and on OK stores the unticked columns as that list. The data analyser opens it from its Ignore
// Columns button.

#include "saved/frmDataAnalyze.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

class frmIgnoreColumnsAnalysis : public QDialog {
    Q_OBJECT
public:
    // sourceTarget 0 or 1 chooses the current server entry whose connection reads the columns;
    // server, database and table name the list's section; tableId below 1 reads by name.
    frmIgnoreColumnsAnalysis(QWidget *parent, int sourceTarget, const QString &server, const QString &database,
                             const QString &table, int tableId);

    QLabel *lblGen0 = nullptr;
    QLabel *lblTableName0 = nullptr;
    QTreeWidget *pvlSqlObj = nullptr;
    QPushButton *cmdSelectAll = nullptr;
    QPushButton *cmdDeselectAll = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;

    void cmdOK_Click();
    // The result once the window has closed.
    IgnoredColumnsPick result() const { return m_result; }

private:
    void CheckAll(bool checked);
    QString m_section;
    IgnoredColumnsPick m_result;
};

// Shows the window modally and returns what it saved.
IgnoredColumnsPick PickAnalysisIgnoredColumns(QWidget *owner, int sourceTarget, const QString &server,
                                              const QString &database, const QString &table, int tableId);
