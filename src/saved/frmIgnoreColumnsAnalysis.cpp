#include "saved/frmIgnoreColumnsAnalysis.h"

#include "datacompare/IgnoredColumns.h"
#include "db/TableScript.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "util/mdlMisc.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kAnalysisMode = 3;
}

frmIgnoreColumnsAnalysis::frmIgnoreColumnsAnalysis(QWidget *parent, int sourceTarget, const QString &server,
                                                   const QString &database, const QString &table, int tableId)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmIgnoreColumnsAdd"));
    setWindowTitle(QStringLiteral("Ignore Columns - Data Analysis"));
    lblGen0 = new QLabel(QStringLiteral("Deselect columns which you want to be ignored during data analysis."), this);
    lblTableName0 = new QLabel(QStringLiteral("Table: ") + FormatObjectLocation(server, database, table, true), this);
    pvlSqlObj = new QTreeWidget(this);
    pvlSqlObj->setObjectName(QStringLiteral("pvlSqlObj"));
    pvlSqlObj->setHeaderLabels({QStringLiteral("Column"), QStringLiteral("Type")});
    pvlSqlObj->setRootIsDecorated(false);
    cmdSelectAll = new QPushButton(QStringLiteral("Select all columns"), this);
    cmdDeselectAll = new QPushButton(QStringLiteral("Deselect all columns"), this);
    cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdSelectAll->setToolTip(QStringLiteral("Click here to select all columns"));
    cmdDeselectAll->setToolTip(QStringLiteral("Click here to deselect all columns"));
    cmdOK->setToolTip(QStringLiteral("Accept changes and close dialog (Enter)"));
    cmdCancel->setToolTip(QStringLiteral("Cancel changes and close dialog (Esc)"));
    cmdOK->setDefault(true);

    auto *links = new QHBoxLayout;
    links->addWidget(cmdSelectAll);
    links->addWidget(cmdDeselectAll);
    links->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblGen0);
    layout->addWidget(lblTableName0);
    layout->addWidget(pvlSqlObj, 1);
    layout->addWidget(new QLabel(QStringLiteral("Selected columns are processed during comparison."), this));
    layout->addLayout(links);
    layout->addLayout(buttons);
    resize(460, 420);
    CenterForm(this);

    connect(cmdOK, &QPushButton::clicked, this, &frmIgnoreColumnsAnalysis::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSelectAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(cmdDeselectAll, &QPushButton::clicked, this, [this] { CheckAll(false); });

    m_section = FormatObjectLocation(server, database, table, false);
    tServer entry = sourceTarget == 0 || sourceTarget == 1 ? gudtCurServer[sourceTarget] : tServer();
    const QVector<tColumnInfo> columns =
        ReadTableStructure(entry, database, table, {false, kAnalysisMode, tableId, QString()}).columns;
    QStringList ignored;
    int mode = kAnalysisMode;
    ReadIgnoredColumns(mode, m_section, ignored);
    for (int i = 0; i < columns.size(); ++i) {
        auto *item = new QTreeWidgetItem(pvlSqlObj, {columns[i].strColumnName, columns[i].strTypeWithSize});
        item->setCheckState(0, ignored.contains(columns[i].strColumnName) ? Qt::Unchecked : Qt::Checked);
    }
}

void frmIgnoreColumnsAnalysis::CheckAll(bool checked) {
    for (int i = 0; i < pvlSqlObj->topLevelItemCount(); ++i)
        pvlSqlObj->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void frmIgnoreColumnsAnalysis::cmdOK_Click() {
    QStringList unticked;
    for (int i = 0; i < pvlSqlObj->topLevelItemCount(); ++i)
        if (pvlSqlObj->topLevelItem(i)->checkState(0) != Qt::Checked)
            unticked << pvlSqlObj->topLevelItem(i)->text(0);
    if (unticked.size() == pvlSqlObj->topLevelItemCount()) {
        MsgBox(QStringLiteral("Please select at least one column or click Cancel button."), vbInformation);
        return;
    }
    SaveIgnoredColumns(kAnalysisMode, m_section, unticked, int(unticked.size()));
    m_result = {true, int(unticked.size())};
    accept();
}

IgnoredColumnsPick PickAnalysisIgnoredColumns(QWidget *owner, int sourceTarget, const QString &server,
                                              const QString &database, const QString &table, int tableId) {
    frmIgnoreColumnsAnalysis window(owner, sourceTarget, server, database, table, tableId);
    window.exec();
    return window.result();
}
