// The ignored-columns pick window and viewer.

#include "datacompare/frmIgnoreColumns.h"

#include "controls/DataGrid.h"
#include "controls/PvListBox.h"
#include "datacompare/ColumnLists.h"
#include "datacompare/WindowParts.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "util/mdlMisc.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modHelp.h"
#include "widgets/modPVListBox.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

struct ModeTexts {
    QString caption;
    QString instruction;
    QString viewerHeading;
};

ModeTexts TextsOf(int mode) {
    switch (mode) {
    case icmDataComparison:
        return {QStringLiteral("Ignore Columns - Data Comparison"),
                QStringLiteral("Deselect columns which you want to be ignored during data comparison."),
                QStringLiteral("The columns listed below are ignored during data comparisons.")};
    case icmStructureComparison:
        return {QStringLiteral("Ignore Columns - Structure Comparison"),
                QStringLiteral("Deselect columns which you want to be ignored during structure comparison."),
                QStringLiteral("The columns listed below are ignored during structure comparisons.")};
    case icmDataAnalysis:
        return {QStringLiteral("Ignore Columns - Data Analysis"),
                QStringLiteral("Deselect columns which you want to be ignored during data analysis."), QString()};
    default:
        return {};
    }
}

} // namespace

frmIgnoreColumnsAdd::frmIgnoreColumnsAdd(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmIgnoreColumnsAdd"));
    lblGen[0] = NamedLabel(this, QStringLiteral("lblGen_0"), QString());
    lblTableName = NamedLabel(this, QStringLiteral("lblTableName_0"), QString());
    pvlSqlObj = new PvListBox(this);
    pvlSqlObj->setObjectName(QStringLiteral("pvlSqlObj_0"));
    pvlSqlObj->SetCheckBoxes(true);
    lblGen[1] = NamedLabel(this, QStringLiteral("lblGen_1"),
                           QStringLiteral("Selected columns are processed during comparison."));
    lblGen[2] = NamedLabel(this, QStringLiteral("lblGen_2"), QStringLiteral("<a href=\"#\">Select all columns</a>"));
    lblGen[2]->setTextFormat(Qt::RichText); // the two links
    lblGen[2]->setToolTip(QStringLiteral("Click here to select all columns"));
    lblGen[3] = NamedLabel(this, QStringLiteral("lblGen_3"), QStringLiteral("<a href=\"#\">Deselect all columns</a>"));
    lblGen[3]->setTextFormat(Qt::RichText);
    lblGen[3]->setToolTip(QStringLiteral("Click here to deselect all columns"));
    cmdOK = NamedButton(this, QStringLiteral("cmdOK"), QStringLiteral("&OK"),
                        QStringLiteral("Accept changes and close dialog (Enter)"));
    cmdCancel = NamedButton(this, QStringLiteral("cmdCancel"), QStringLiteral("&Cancel"),
                            QStringLiteral("Cancel changes and close dialog (Esc)"));
    cmdHelp =
        NamedButton(this, QStringLiteral("cmdHelp"), QStringLiteral("&Help"), QStringLiteral("Display help file (F1)"));
    cmdOK->setDefault(true);
    auto *main = new QVBoxLayout(this);
    main->addWidget(lblGen[0]);
    main->addWidget(lblTableName);
    main->addWidget(pvlSqlObj, 1);
    main->addWidget(lblGen[1]);
    auto *links = new QHBoxLayout;
    links->addWidget(lblGen[2]);
    links->addWidget(lblGen[3]);
    links->addStretch(1);
    main->addLayout(links);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdHelp);
    main->addLayout(buttons);
    resize(460, 420);

    auto setAll = [this](bool state) {
        if (!mblnActivated || mblnBusy)
            return;
        BusyGuard busy(mblnBusy);
        CheckAllPVListBoxItems(pvlSqlObj, state);
    };
    connect(lblGen[2], &QLabel::linkActivated, this, [setAll] { setAll(true); });
    connect(lblGen[3], &QLabel::linkActivated, this, [setAll] { setAll(false); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(this, kHelpIgnoredColumns); });
    BindHelpKey(this, cmdHelp);
}

IgnoreColumnsAddResult frmIgnoreColumnsAdd::ShowUp(int mode, int sourceTarget, const QString &serverName,
                                                   const QString &dbName, const QString &tableName, int tableId,
                                                   QWidget *parent) {
    frmIgnoreColumnsAdd frm(parent);
    frm.menmMode = mode;
    frm.mlngSourceTarget = sourceTarget;
    frm.m_server = serverName;
    frm.m_db = dbName;
    frm.m_table = tableName;
    frm.m_tableId = tableId;
    frm.Load();
    frm.exec();
    QCoreApplication::processEvents();
    return frm.m_result;
}

void frmIgnoreColumnsAdd::Load() {
    const ModeTexts texts = TextsOf(menmMode);
    if (texts.caption.isEmpty())
        MsgBox(QStringLiteral("menmMode not set"));
    setWindowTitle(texts.caption);
    lblGen[0]->setText(texts.instruction);
    lblTableName->setText(QStringLiteral("Table: ") + FormatObjectLocation(m_server, m_db, m_table, true));
    tServer none;
    tServer &server = (mlngSourceTarget == 0 || mlngSourceTarget == 1) ? gudtCurServer[mlngSourceTarget] : none;
    m_columns = ReadTableStructure(server, m_db, m_table, {.mode = menmMode, .objectId = m_tableId}).columns;
    FillColumnsList(pvlSqlObj, m_columns, int(m_columns.size()) - 1, 217);
    CheckAllPVListBoxItems(pvlSqlObj, true);
    int listMode = menmMode;
    CheckIgnoredColumnsInList(listMode, pvlSqlObj, m_server, m_db, m_table);
    CenterForm(this); // at the size its texts give it: the table's name may widen it
}

void frmIgnoreColumnsAdd::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    mblnActivated = true;
}

void frmIgnoreColumnsAdd::cmdOK_Click() {
    if (!mblnActivated || mblnBusy)
        return;
    BusyGuard busy(mblnBusy);
    if (CountCheckedPVListBoxItems(pvlSqlObj) == 0) {
        MsgBox(QStringLiteral("Please select at least one column or click Cancel button."), vbInformation);
        return;
    }
    QStringList names;
    int count = 0;
    GetUncheckedPVListBoxItems(pvlSqlObj, names, count);
    SaveIgnoredColumnList(menmMode, m_server + QLatin1Char('.') + m_db + QLatin1Char('.') + m_table, names, count);
    m_result.dataSaved = true;
    m_result.ignoredCount = count;
    accept();
}

void ScreenWriteAllIgnoredCols(DataGrid *grid, QLabel *countLabel, const QVector<tIgnoredColumn> &entries, int count) {
    grid->SetRows(count + 1);
    for (int i = 0; i < count && i < entries.size(); ++i) {
        grid->SetTextMatrix(i + 1, 0, entries[i].strPart1);
        grid->SetTextMatrix(i + 1, 1, entries[i].strPart2);
        grid->SetTextMatrix(i + 1, 2, entries[i].strPart3);
        grid->SetTextMatrix(i + 1, 3, entries[i].strColumnName);
    }
    countLabel->setText(QStringLiteral("Number of columns listed: ") + QString::number(count));
}

frmIgnoreColumnsView::frmIgnoreColumnsView(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmIgnoreColumnsView"));
    lblGen0 = NamedLabel(this, QStringLiteral("lblGen_0"), QString());
    vsfGrid = new DataGrid(this);
    vsfGrid->setObjectName(QStringLiteral("vsfGrid"));
    vsfGrid->SetCols(4);
    const char *headers[4] = {"Server", "Database", "Table", "Column"};
    const int widths[4] = {2100, 2100, 2100, 3000};
    for (int c = 0; c < 4; ++c) {
        vsfGrid->SetTextMatrix(0, c, QString::fromLatin1(headers[c]));
        vsfGrid->SetColWidth(c, widths[c]);
    }
    lblCount = NamedLabel(this, QStringLiteral("lblCount"), QString());
    cmdCopyClip = NamedButton(this, QStringLiteral("cmdCopyClip"), QStringLiteral("Copy To &Clipboard"),
                              QStringLiteral("Copy report to clipboard"));
    cmdCopyToFile = NamedButton(this, QStringLiteral("cmdCopyToFile"), QStringLiteral("Copy To &File"),
                                QStringLiteral("Copy report to file"));
    cmdSendToNotepad = NamedButton(this, QStringLiteral("cmdSendToNotepad"), QStringLiteral("Send To &Notepad"),
                                   QStringLiteral("Send report to notepad"));
    cmdExit =
        NamedButton(this, QStringLiteral("cmdExit"), QStringLiteral("E&xit"), QStringLiteral("Close report (Esc)"));
    auto *main = new QVBoxLayout(this);
    main->addWidget(lblGen0);
    main->addWidget(vsfGrid, 1);
    main->addWidget(lblCount);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdCopyClip, cmdCopyToFile, cmdSendToNotepad, cmdExit})
        buttons->addWidget(b);
    main->addLayout(buttons);
    resize(720, 420);

    connect(cmdExit, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdCopyClip, &QPushButton::clicked, this, [this] {
        if (mstrListText.isEmpty()) {
            MsgBox(QStringLiteral("There is nothing to copy to the Clipboard."), vbInformation);
            return;
        }
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(mstrListText);
    });
    connect(cmdCopyToFile, &QPushButton::clicked, this, [this] {
        if (mstrListText.isEmpty()) {
            MsgBox(QStringLiteral("There is nothing to copy to file."), vbInformation);
            return;
        }
        QString saved;
        CopyToFile(mstrListText, QStringLiteral("Report"), this, saved);
    });
    connect(cmdSendToNotepad, &QPushButton::clicked, this, [this] {
        if (mblnBusy)
            return;
        BusyGuard busy(mblnBusy);
        SendToNotepad(this, mstrListText);
    });
}

void frmIgnoreColumnsView::ShowUp(int mode, QWidget *parent) {
    frmIgnoreColumnsView frm(parent);
    frm.menmMode = mode;
    frm.Load();
    frm.exec();
    QCoreApplication::processEvents();
}

void frmIgnoreColumnsView::Load() {
    CenterForm(this);
    if (menmMode == icmDataComparison || menmMode == icmStructureComparison) {
        const ModeTexts texts = TextsOf(menmMode);
        setWindowTitle(texts.caption);
        lblGen0->setText(texts.viewerHeading);
    }
    QVector<tIgnoredColumn> entries;
    // The servers the program knows tell where a server name with dots ends.
    QStringList servers;
    for (const tServer &s : gudtServers)
        servers << s.strName;
    for (const tServer &s : gudtCurServer)
        if (!s.strName.isEmpty())
            servers << s.strName;
    QString unread;
    const int count = ReadAllIgnoredColumns(menmMode, mstrListText, entries, servers, &unread);
    ScreenWriteAllIgnoredCols(vsfGrid, lblCount, entries, count);
    if (!unread.isEmpty())
        MsgBox(QStringLiteral("The ignored columns cannot be listed (") + unread + QStringLiteral(")."), vbExclamation);
}
