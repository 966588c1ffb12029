// The data-comparison options dialog.

#include "datacompare/frmCompareDataOptions.h"

#include "controls/PvListBox.h"
#include "core/OptionSettings.h"
#include "datacompare/ColumnLists.h"
#include "datacompare/IgnoredColumns.h"
#include "datacompare/WindowParts.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "util/modRegistry.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modCombo.h"
#include "widgets/modControlHelpers.h"
#include "widgets/modHelp.h"
#include "widgets/modPVListBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kDefaultOrder = QStringLiteral("Default Order");
const QString kNoField = QStringLiteral("No Field");

// Selects the column of a combo by its name as the server matches names: the entry with that very
// text, else the first whose text differs only in case; -1 (nothing selected) when none has it.
int SelectColumnName(QComboBox *combo, const QString &name) {
    if (ComboSelectByText(combo, name) >= 0 || name.isEmpty())
        return combo->currentIndex();
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            combo->setCurrentIndex(i);
            return i;
        }
    return -1;
}
const char *const kRankCaptions[3] = {"Primary", "Secondary", "Tertiary"};

QLabel *Label(QWidget *parent, const QString &name, const QString &text) {
    QLabel *l = NamedLabel(parent, name, text);
    l->setWordWrap(true);
    return l;
}

// The combos of one side: sort combos 0..2 (source) and 3..5 (target); key combos 0, 2, 4
// (source) and 1, 3, 5 (target).
int SortIndex(int side, int rank) { return side * 3 + rank; }
int KeyIndex(int side, int rank) { return rank * 2 + side; }

} // namespace

frmCompareDataOptions::frmCompareDataOptions(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCompareDataOptions"));
    BindHelpTopic(this, QStringLiteral("data-comparison"));
    setWindowTitle(QStringLiteral("Data Comparison Options"));
    tbcContainer = new QTabWidget(this);
    tbcContainer->setObjectName(QStringLiteral("tbcContainer"));
    const QString sides[2] = {QStringLiteral("Source Table"), QStringLiteral("Target Table")};

    // Comparison Method.
    auto *method = new QWidget;
    auto *methodBox = new QVBoxLayout(method);
    methodBox->addWidget(Label(method, QStringLiteral("lblMethodInfo"),
                               QStringLiteral("You can specify the comparison method to be used by the program.")));
    optGen[0] = new QRadioButton(QStringLiteral("Recod by record comparison"), method);
    optGen[1] = new QRadioButton(QStringLiteral("Primary Key/Index comparison"), method);
    for (int i = 0; i < 2; ++i) {
        optGen[i]->setObjectName(QStringLiteral("optGen_%1").arg(i));
        methodBox->addWidget(optGen[i]);
    }
    methodBox->addWidget(Label(
        method, QStringLiteral("lblMethodInfo2"),
        QStringLiteral("The program compares data record by record, in the original sequence of data as it is stored "
                       "in the table or in the sequence specified by the user (see other options: 'Sorting Data' and "
                       "'Comparison Offset').")));
    methodBox->addWidget(Label(method, QStringLiteral("lblMethodInfo3"),
                               QStringLiteral("The program tries to match Source table data with Target table data by "
                                              "Primary Key, or other field specified by the user (note: that field "
                                              "should store unique data for each record).")));
    optGen[0]->setChecked(true);
    auto *keyFrames = new QHBoxLayout;
    for (int side = 0; side < 2; ++side) {
        fraGen[side] = new QGroupBox(sides[side], method);
        fraGen[side]->setObjectName(QStringLiteral("fraGen_%1").arg(side));
        auto *g = new QGridLayout(fraGen[side]);
        for (int rank = 0; rank < 3; ++rank) {
            const int k = KeyIndex(side, rank);
            lblPK[k] = Label(fraGen[side], QStringLiteral("lblPK_%1").arg(k),
                             QString::fromLatin1(kRankCaptions[rank]) + QStringLiteral(" Field"));
            cmbPK[k] = new QComboBox(fraGen[side]);
            cmbPK[k]->setObjectName(QStringLiteral("cmbPK_%1").arg(k));
            g->addWidget(lblPK[k], rank, 0);
            g->addWidget(cmbPK[k], rank, 1);
        }
        keyFrames->addWidget(fraGen[side]);
    }
    methodBox->addLayout(keyFrames);
    tbcContainer->addTab(method, QStringLiteral("Comparison Method"));
    tbcContainer->setTabToolTip(0, QStringLiteral("Specify the comparison method to be used by the program"));

    // Sorting Data.
    auto *sorting = new QWidget;
    auto *sortBox = new QVBoxLayout(sorting);
    for (const char *text :
         {"Sometimes data in two compared tables is sorted differently, which is causing QBL to mark all records as "
          "different.",
          "To ensure that compared data is sorted identically you can specify sort order to be used during comparison.",
          "This option applies only to 'record by record' comparison."})
        sortBox->addWidget(Label(sorting, QString(), QString::fromLatin1(text)));
    auto *sortFrames = new QHBoxLayout;
    for (int side = 0; side < 2; ++side) {
        auto *frame = new QGroupBox(sides[side], sorting);
        auto *g = new QGridLayout(frame);
        for (int rank = 0; rank < 3; ++rank) {
            const int k = SortIndex(side, rank);
            lblSortKey[k] = Label(frame, QStringLiteral("lblSortKey_%1").arg(k),
                                  QString::fromLatin1(kRankCaptions[rank]) + QStringLiteral(" Sort Key"));
            cmbGen[k] = new QComboBox(frame);
            cmbGen[k]->setObjectName(QStringLiteral("cmbGen_%1").arg(k));
            g->addWidget(lblSortKey[k], rank, 0);
            g->addWidget(cmbGen[k], rank, 1);
        }
        sortFrames->addWidget(frame);
    }
    sortBox->addLayout(sortFrames);
    tbcContainer->addTab(sorting, QStringLiteral("Sorting Data"));
    tbcContainer->setTabToolTip(1, QStringLiteral("Specify sort order to be used during comparison"));

    // Comparison Offset.
    auto *offset = new QWidget;
    auto *offsetBox = new QVBoxLayout(offset);
    for (const char *text :
         {"With that method, one extra record inserted at the beginning of the table can 'spoil' the comparison "
          "process "
          "- extra record would 'push down' all following records, which in turn would cause that the different pairs "
          "of records would be compared than before insertion of extra record.",
          "To accomodate for this situation you can specify the offset for comparison process.",
          "This option applies only to 'record by record' comparison."})
        offsetBox->addWidget(Label(offset, QString(), QString::fromLatin1(text)));
    auto *offsetFrames = new QHBoxLayout;
    for (int side = 0; side < 2; ++side) {
        auto *frame = new QGroupBox(sides[side], offset);
        auto *h = new QHBoxLayout(frame);
        h->addWidget(Label(frame, QString(), QStringLiteral("Start comparison from record")));
        txtOffset[side] = new QLineEdit(QStringLiteral("1"), frame);
        txtOffset[side]->setObjectName(QStringLiteral("txtOffset_%1").arg(side));
        txtOffset[side]->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtOffset[side]));
        h->addWidget(txtOffset[side]);
        offsetFrames->addWidget(frame);
    }
    offsetBox->addLayout(offsetFrames);
    tbcContainer->addTab(offset, QStringLiteral("Comparison Offset"));
    tbcContainer->setTabToolTip(2, QStringLiteral("Specify the offset for comparison process"));

    // Ignore Columns.
    auto *ignore = new QWidget;
    auto *ignoreBox = new QVBoxLayout(ignore);
    ignoreBox->addWidget(Label(
        ignore, QString(), QStringLiteral("Deselect columns which you want to be ignored by the comparison process.")));
    auto *lists = new QHBoxLayout;
    for (int side = 0; side < 2; ++side) {
        auto *col = new QVBoxLayout;
        col->addWidget(Label(ignore, QString(), sides[side]));
        pvlSqlObj[side] = new PvListBox(ignore);
        pvlSqlObj[side]->setObjectName(QStringLiteral("pvlSqlObj_%1").arg(side));
        pvlSqlObj[side]->SetCheckBoxes(true);
        col->addWidget(pvlSqlObj[side]);
        auto *buttons = new QHBoxLayout;
        cmdSelectAll[side] = NamedButton(ignore, QStringLiteral("cmdSelectAll_%1").arg(side),
                                         QStringLiteral("&Select All"), QStringLiteral("Select all columns"));
        cmdDeselectAll[side] = NamedButton(ignore, QStringLiteral("cmdDeselectAll_%1").arg(side),
                                           QStringLiteral("&Deselect All"), QStringLiteral("Deselect all columns"));
        buttons->addWidget(cmdSelectAll[side]);
        buttons->addWidget(cmdDeselectAll[side]);
        col->addLayout(buttons);
        lists->addLayout(col);
    }
    ignoreBox->addLayout(lists);
    ignoreBox->addWidget(Label(ignore, QString(), QStringLiteral("Selected columns are processed during comparison.")));
    tbcContainer->addTab(ignore, QStringLiteral("Ignore Columns"));
    tbcContainer->setTabToolTip(3, QStringLiteral("Specify the columns to be ignored during comparison"));
    tbcContainer->addTab(new QWidget, QStringLiteral("Reporting"));
    tbcContainer->setTabToolTip(4, QStringLiteral("Specify data to be included in comparison report"));
    tbcContainer->setTabVisible(4, false);

    lblSourceTable = Label(this, QStringLiteral("lblSourceTable"), QString());
    lblTargetTable = Label(this, QStringLiteral("lblTargetTable"), QString());
    chkDoNotShowDialog = new QCheckBox(QStringLiteral("Do not show this dialog again"), this);
    chkDoNotShowDialog->setObjectName(QStringLiteral("chkDoNotShowDialog"));
    cmdOK = NamedButton(this, QStringLiteral("cmdOK"), QStringLiteral("C&ontinue"),
                        QStringLiteral("Continue comparison process"));
    cmdCancel = NamedButton(this, QStringLiteral("cmdCancel"), QStringLiteral("&Cancel"),
                            QStringLiteral("Abort comparison (Esc)"));
    cmdAddColumn =
        NamedButton(this, QStringLiteral("cmdAddColumn"), QStringLiteral("Add column to the list"), QString());
    cmdRemoveColumn =
        NamedButton(this, QStringLiteral("cmdRemoveColumn"), QStringLiteral("Remove column from the list"), QString());
    cmdAddColumn->hide();
    cmdRemoveColumn->hide();
    cmdOK->setDefault(true);

    auto *main = new QVBoxLayout(this);
    auto *names = new QGridLayout;
    names->addWidget(Label(this, QString(), QStringLiteral("Source table:")), 0, 0);
    names->addWidget(lblSourceTable, 0, 1);
    names->addWidget(Label(this, QString(), QStringLiteral("Target table:")), 1, 0);
    names->addWidget(lblTargetTable, 1, 1);
    main->addLayout(names);
    main->addWidget(Label(this, QString(),
                          QStringLiteral("You can fine tune comparison options by specifying some extra parameters of "
                                         "comparison process.")));
    main->addWidget(Label(this, QString(),
                          QStringLiteral("This step can be skipped; to do so just click button \"Continue\" and the "
                                         "comparison process will start using default settings or the settings saved "
                                         "previously.")));
    main->addWidget(tbcContainer, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(chkDoNotShowDialog, 1);
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    main->addLayout(bottom);
    resize(640, 480);

    for (int i = 0; i < 2; ++i)
        connect(optGen[i], &QRadioButton::toggled, this, [this](bool) {
            if (mblnActivated)
                EnableKeyControls();
        });
    for (int k = 0; k < 6; ++k) {
        connect(cmbGen[k], &QComboBox::activated, this, [this, k] { cmbGen_Click(k); });
        connect(cmbPK[k], &QComboBox::activated, this, [this, k] { cmbPK_Click(k); });
    }
    for (int side = 0; side < 2; ++side) {
        connect(pvlSqlObj[side], &PvListBox::ItemCheck, this,
                [this, side](int row, bool checked) { pvlSqlObj_ItemCheck(side, row, checked); });
        connect(cmdSelectAll[side], &QPushButton::clicked, this, [this, side] {
            mblnIgnoredColsChanged = true;
            CheckAllPVListBoxItems(pvlSqlObj[side], true);
        });
        connect(cmdDeselectAll[side], &QPushButton::clicked, this, [this, side] {
            mblnIgnoredColsChanged = true;
            const bool was = mblnBusy;
            mblnBusy = true;
            CheckAllPVListBoxItems(pvlSqlObj[side], false);
            mblnBusy = was;
            MsgBox(QStringLiteral("Please select at least one column."), vbInformation);
        });
    }
    connect(chkDoNotShowDialog, &QCheckBox::clicked, this, [this] { chkDoNotShowDialog_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CompareOptionsChoice frmCompareDataOptions::ShowUp(const QString &server1, const QString &server2, const QString &db1,
                                                   const QString &db2, const QString &table1, const QString &table2,
                                                   int tableId1, int tableId2, QWidget *parent) {
    frmCompareDataOptions frm(parent);
    frm.m_server[0] = server1;
    frm.m_server[1] = server2;
    frm.m_db[0] = db1;
    frm.m_db[1] = db2;
    frm.m_table[0] = table1;
    frm.m_table[1] = table2;
    frm.m_tableId[0] = tableId1;
    frm.m_tableId[1] = tableId2;
    for (int i = 0; i < 2; ++i) {
        frm.m_sections[i] = TableSections(i == 0, frm.m_db[i], frm.m_table[i], frm.m_tableId[i]);
        frm.m_section[i] = frm.m_sections[i].name;
    }
    {
        HourglassGuard hourglass;
        frm.LoadTables();
    }
    CenterForm(&frm);
    frm.exec();
    QCoreApplication::processEvents();
    return frm.m_choice;
}

void frmCompareDataOptions::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    mblnActivated = true;
}

void frmCompareDataOptions::LoadTables() {
    lblSourceTable->setText(m_section[0]);
    lblTargetTable->setText(m_section[1]);
    for (int side = 0; side < 2; ++side) {
        tTableStructure structure = ReadTableStructure(gudtCurServer[side], m_db[side], m_table[side],
                                                       {.mode = icmDataComparison, .objectId = m_tableId[side]});
        m_columns[side] = std::move(structure.columns);
        const bool ok = structure.ok;
        if (!ok && !gblnNoErrMsg)
            MsgBox(QStringLiteral("Error occured while attempting to load structure of table."), vbExclamation);
        QStringList names;
        for (const tColumnInfo &c : m_columns[side])
            names << c.strColumnName;
        for (int rank = 0; rank < 3; ++rank) {
            QComboBox *sort = cmbGen[SortIndex(side, rank)];
            sort->addItem(kDefaultOrder);
            sort->addItems(names);
            sort->setCurrentIndex(0);
            QComboBox *key = cmbPK[KeyIndex(side, rank)];
            key->addItem(kNoField);
            key->addItems(names);
            key->setCurrentIndex(0);
        }
    }
    const TableCompSettings stored[2] = {LoadTableCompSettings(m_sections[0]), LoadTableCompSettings(m_sections[1])};
    const QString unread = !stored[0].unread.isEmpty() ? stored[0].unread : stored[1].unread;
    if (!unread.isEmpty())
        MsgBox(QStringLiteral("The stored settings of the tables cannot be shown (") + unread +
                   QStringLiteral("); the dialog shows the defaults."),
               vbExclamation);
    for (int side = 0; side < 2; ++side) {
        for (int rank = 0; rank < 3; ++rank) {
            if (!stored[side].sortKeys[rank].isEmpty())
                SelectColumnName(cmbGen[SortIndex(side, rank)], stored[side].sortKeys[rank]);
            if (!stored[side].compKeys[rank].isEmpty())
                SelectColumnName(cmbPK[KeyIndex(side, rank)], stored[side].compKeys[rank]);
        }
        if (stored[side].startRecord > 1)
            txtOffset[side]->setText(QString::number(stored[side].startRecord));
    }
    if (stored[1].method == 0 || stored[1].method == 1)
        optGen[stored[1].method]->setChecked(true);
    EnableKeyControls();
    chkDoNotShowDialog->setChecked(!GetShowDataCompOpt());
    for (int side = 0; side < 2; ++side) {
        FillColumnsList(pvlSqlObj[side], m_columns[side], int(m_columns[side].size()) - 1, 150);
        pvlSqlObj[side]->SetTag(QStringLiteral("OFF"));
        CheckAllPVListBoxItems(pvlSqlObj[side], true);
        int mode = icmDataComparison;
        CheckIgnoredColumnsInList(mode, pvlSqlObj[side], m_sections[side].ReadIn(gstrIgnoredColsDataIni));
        pvlSqlObj[side]->SetTag(QString());
    }
    tbcContainer->setCurrentIndex(0);
}

void frmCompareDataOptions::EnableKeyControls() {
    const bool byKey = optGen[1]->isChecked();
    for (int side = 0; side < 2; ++side)
        fraGen[side]->setEnabled(byKey);
    for (int k = 0; k < 6; ++k) {
        cmbPK[k]->setEnabled(byKey);
        lblPK[k]->setEnabled(byKey);
    }
}

void frmCompareDataOptions::cmbGen_Click(int index) {
    if (!mblnActivated || mblnBusy)
        return;
    BusyGuard busy(mblnBusy);
    HourglassGuard hourglass;
    const int side = index / 3, rank = index % 3;
    QComboBox *combo = cmbGen[index];
    if (combo->currentIndex() == 0) {
        for (int r = rank + 1; r < 3; ++r)
            cmbGen[SortIndex(side, r)]->setCurrentIndex(0);
        return;
    }
    if (IsUnsortableType(GetColumnDataType(m_columns[side], combo->currentText()))) {
        hourglass.release();
        MsgBox(QStringLiteral("The text, ntext, and image data types cannot be compared or sorted."), vbExclamation);
        combo->setCurrentIndex(0);
        return;
    }
    if (rank > 0 && cmbGen[index - 1]->currentIndex() == 0) {
        hourglass.release();
        MsgBox(QStringLiteral("Please specify ") + lblSortKey[index - 1]->text() +
                   QStringLiteral(" before specifying ") + lblSortKey[index]->text() + QStringLiteral("."),
               vbInformation);
        combo->setCurrentIndex(0);
    }
}

void frmCompareDataOptions::cmbPK_Click(int index) {
    if (!mblnActivated || mblnBusy)
        return;
    BusyGuard busy(mblnBusy);
    HourglassGuard hourglass;
    const int side = index % 2, rank = index / 2;
    QComboBox *combo = cmbPK[index];
    if (combo->currentIndex() == 0) {
        // Later fields go back to "No Field"; the source primary also clears the target's later ones.
        for (int r = rank + 1; r < 3; ++r) {
            cmbPK[KeyIndex(side, r)]->setCurrentIndex(0);
            if (side == 0)
                cmbPK[KeyIndex(1, r)]->setCurrentIndex(0);
        }
    } else {
        if (IsUnsortableType(GetColumnDataType(m_columns[side], combo->currentText()))) {
            hourglass.release();
            MsgBox(QStringLiteral("The text, ntext, and image data types cannot be compared or sorted."),
                   vbExclamation);
            combo->setCurrentIndex(0);
            return;
        }
        if (rank > 0 && cmbPK[KeyIndex(side, rank - 1)]->currentIndex() == 0) {
            hourglass.release();
            MsgBox(QStringLiteral("Please specify ") + lblPK[KeyIndex(side, rank - 1)]->text() +
                       QStringLiteral(" before specifying ") + lblPK[index]->text() + QStringLiteral("."),
                   vbInformation);
            combo->setCurrentIndex(0);
            return;
        }
    }
    if (side == 0) {
        QComboBox *mirror = cmbPK[KeyIndex(1, rank)];
        if (SelectColumnName(mirror, combo->currentText()) < 0)
            mirror->setCurrentIndex(-1);
    }
}

void frmCompareDataOptions::pvlSqlObj_ItemCheck(int list, int, bool checked) {
    if (!mblnActivated || mblnBusy || pvlSqlObj[list]->Tag() == QLatin1String("OFF"))
        return;
    mblnIgnoredColsChanged = true;
    if (!checked && CountCheckedPVListBoxItems(pvlSqlObj[list]) == 0)
        MsgBox(QStringLiteral("Please select at least one column."), vbInformation);
}

void frmCompareDataOptions::chkDoNotShowDialog_Click() {
    const bool off = chkDoNotShowDialog->isChecked();
    SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), off ? 0 : 1);
    if (off)
        MsgBox(QStringLiteral("This dialog screen will not be shown anymore.\r\n\r\nTo enable showing 'Data "
                              "Comparison Options' screen please open the Options screen (by clicking menu item Tools "
                              "-> Options...), select tab 'Data Comparison' and click on appropriate check box."),
               vbInformation);
}

QString frmCompareDataOptions::SortKeyOf(int side, int rank) const {
    for (int r = 0; r <= rank; ++r)
        if (cmbGen[SortIndex(side, r)]->currentIndex() < 1)
            return QString();
    return cmbGen[SortIndex(side, rank)]->currentText();
}

bool frmCompareDataOptions::ValidateIgnoredColumns() {
    int checked[2], unchecked[2];
    QStringList names[2];
    for (int side = 0; side < 2; ++side) {
        checked[side] = CountCheckedPVListBoxItems(pvlSqlObj[side]);
        GetUncheckedPVListBoxItems(pvlSqlObj[side], names[side], unchecked[side]);
    }
    auto refuse = [this](const QString &text, int style) {
        MsgBox(text, style);
        tbcContainer->setCurrentIndex(3);
        return false;
    };
    if (checked[0] == 0 || checked[1] == 0)
        return refuse(QStringLiteral("All columns cannot be ignored.\r\n\r\nPlease select at least one column to be "
                                     "processed during the comparison."),
                      vbExclamation);
    if (unchecked[0] == 0 && unchecked[1] == 0)
        return true;
    if (checked[0] != checked[1])
        return refuse(QStringLiteral("Currently there are ") + QString::number(checked[0]) +
                          QStringLiteral(" columns selected for comparison in Source and ") +
                          QString::number(checked[1]) +
                          QStringLiteral(" in Target.\r\n\r\nPlease make sure that the same number of columns to "
                                         "compare is selected for Source and Target table."),
                      vbExclamation);
    const QString sideNames[2] = {QStringLiteral("Source"), QStringLiteral("Target")};
    auto ignoredKey = [&](const QString &name, const QString &role, int side) {
        return refuse(QStringLiteral("Column '") + name +
                          QStringLiteral("' is marked as the column to be ignored during comparison.\r\nThis column is "
                                         "also marked as ") +
                          role + QStringLiteral(" column (") + sideNames[side] +
                          QStringLiteral(") for comparison.\r\n\r\nPlease remove this column from the list of ignored "
                                         "columns."),
                      vbExclamation);
    };
    for (int side = 0; side < 2; ++side) {
        if (unchecked[side] == 0)
            continue;
        if (optGen[0]->isChecked()) {
            for (int rank = 0; rank < 3; ++rank) {
                const QString key = SortKeyOf(side, rank);
                if (!key.isEmpty() && IsInArray(names[side], key))
                    return ignoredKey(key, QString::fromLatin1(kRankCaptions[rank]) + QStringLiteral(" Sort Key"),
                                      side);
            }
        } else {
            const QString key = cmbPK[KeyIndex(side, 0)]->currentText();
            if (IsInArray(names[side], key))
                return ignoredKey(key, QStringLiteral("Primary"), side);
        }
    }
    return true;
}

CompareOptionsChoice frmCompareDataOptions::Collect() const {
    CompareOptionsChoice c;
    c.accepted = true;
    c.defaultOrders = true;
    for (int k = 0; k < 6; ++k)
        if (cmbGen[k]->currentIndex() >= 1)
            c.defaultOrders = false;
    c.method = optGen[0]->isChecked() ? 0 : 1;
    TableCompSettings *sides[2] = {&c.source, &c.target};
    for (int side = 0; side < 2; ++side) {
        TableCompSettings &s = *sides[side];
        for (int rank = 0; rank < 3; ++rank) {
            if (!c.defaultOrders)
                s.sortKeys[rank] = SortKeyOf(side, rank);
            s.compKeys[rank] = cmbPK[KeyIndex(side, rank)]->currentText();
        }
        s.startRecord = StrToLng(txtOffset[side]->text());
        s.method = c.method;
    }
    return c;
}

void frmCompareDataOptions::cmdOK_Click() {
    if (mblnBusy)
        return;
    BusyGuard busy(mblnBusy);
    if (mblnIgnoredColsChanged) {
        if (!ValidateIgnoredColumns())
            return;
        for (int side = 0; side < 2; ++side) {
            QStringList names;
            int count = 0;
            GetUncheckedPVListBoxItems(pvlSqlObj[side], names, count);
            // The list moves from a name an earlier version used to the table's own section.
            const QString read = m_sections[side].ReadIn(gstrIgnoredColsDataIni);
            if (read != m_section[side])
                SaveIgnoredColumnList(icmDataComparison, read, {}, 0);
            SaveIgnoredColumnList(icmDataComparison, m_section[side], names, count);
        }
    }
    HourglassGuard hourglass;
    m_choice = Collect();
    SaveTableCompSettings(true, m_sections[0], m_choice.source);
    SaveTableCompSettings(false, m_sections[1], m_choice.target);
    accept();
}
