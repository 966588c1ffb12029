#include "schemacompare/frmListObjects.h"

#include "ado/Connection.h"
#include "controls/PvListBox.h"
#include "core/CatalogFill.h"
#include "db/CatalogQuery.h"
#include "db/Gateway.h"
#include "db/KeptConnections.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "schemacompare/CompareAllCatalog.h"
#include "schemacompare/CompareAllReport.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "widgets/EnterOnButtons.h"
#include "widgets/WindowHelpers.h"
#include "widgets/modHelp.h"
#include "widgets/modPVListBox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &geometry) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    return label;
}

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &text, const QString &tip, int x) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setGeometry(x, 420, 100, 28);
    button->setAutoDefault(false);
    return button;
}

} // namespace

frmListObjects::frmListObjects(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmListObjects"));
    setWindowTitle(QStringLiteral("List Objects"));
    setFixedSize(620, 460);
    MakeLabel(this, QStringLiteral("lblGen0"),
              QStringLiteral("Please select the objects to be compared and click button \"OK\" to continue, or click "
                             "button \"Cancel\" to abort comparison."),
              QRect(10, 6, 600, 34))
        ->setWordWrap(true);
    lblObjectType = MakeLabel(this, QStringLiteral("lblObjectType"), QString(), QRect(10, 42, 300, 18));
    for (int side = 0; side < 2; ++side) {
        const int x = 10 + side * 305;
        MakeLabel(this, QStringLiteral("lblGen%1").arg(1 + side * 3),
                  side == 0 ? QStringLiteral("Source") : QStringLiteral("Target"), QRect(x, 64, 100, 18));
        MakeLabel(this, QStringLiteral("lblGen%1").arg(2 + side * 3), QStringLiteral("Server"), QRect(x, 84, 60, 18));
        MakeLabel(this, QStringLiteral("lblGen%1").arg(3 + side * 3), QStringLiteral("Database"),
                  QRect(x, 104, 60, 18));
        QLabel *server =
            MakeLabel(this, QStringLiteral("lblServer%1").arg(side + 1), QString(), QRect(x + 64, 84, 230, 18));
        QLabel *db = MakeLabel(this, QStringLiteral("lblDb%1").arg(side + 1), QString(), QRect(x + 64, 104, 230, 18));
        (side == 0 ? lblServer1 : lblServer2) = server;
        (side == 0 ? lblDb1 : lblDb2) = db;
        pvlSqlObj[side] = new PvListBox(this);
        pvlSqlObj[side]->setObjectName(QStringLiteral("pvlSqlObj%1").arg(side));
        pvlSqlObj[side]->setGeometry(x, 128, 295, 280);
        pvlSqlObj[side]->SetCheckBoxes(true);
        connect(pvlSqlObj[side], &PvListBox::ItemCheck, this,
                [this, side](int row, bool checked) { ItemCheck(side, row, checked); });
    }
    cmdSelectAll = MakeButton(this, QStringLiteral("cmdSelectAll"), QStringLiteral("&Select All"), QString(), 10);
    cmdDeselectAll =
        MakeButton(this, QStringLiteral("cmdDeselectAll"), QStringLiteral("&Deselect All"), QString(), 115);
    cmdOK = MakeButton(this, QStringLiteral("cmdOK"), QStringLiteral("&OK"),
                       QStringLiteral("Accept changes and close dialog (Enter)"), 300);
    cmdCancel = MakeButton(this, QStringLiteral("cmdCancel"), QStringLiteral("&Cancel"),
                           QStringLiteral("Cancel changes and close dialog (Esc)"), 405);
    cmdHelp = MakeButton(this, QStringLiteral("cmdHelp"), QStringLiteral("&Help"),
                         QStringLiteral("Display help file (F1)"), 510);
    connect(cmdSelectAll, &QPushButton::clicked, this, [this] { cmdSelectAll_Click(); });
    connect(cmdDeselectAll, &QPushButton::clicked, this, [this] { cmdDeselectAll_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    BindHelpKey(this, cmdHelp);
    CenterForm(this);
    LetButtonsTakeEnter(this);
}

void frmListObjects::LoadList(int side, const QString &database, int objectType) {
    tServer &server = gudtCurServer[side];
    QVector<tDbObject> records;
    ado::Connection connection;
    if (ADO_Connection_Open(connection, server, database)) {
        tSchemaCache schemas;
        try {
            for (const tCompareObject &o : ListCompareObjects(connection, server, objectType, false, schemas)) {
                tDbObject record;
                record.strName = o.listedName;
                record.lngId = o.id;
                records.append(record);
            }
        } catch (const tCatalogReadFailed &) {
            records.clear(); // the gateway has said why; the list stays empty
        }
        ADO_Connection_Close(connection);
    }
    LoadListView(pvlSqlObj[side], records, int(records.size()));
    pvlSqlObj[side]->SetCheckBoxes(true);
    for (int row = 0; row < records.size(); ++row)
        if (!m_rowByName[side].contains(records[row].strName))
            m_rowByName[side].insert(records[row].strName, row);
}

tPickedObjects frmListObjects::ShowUp(const QString &dbName1, const QString &dbName2, int objectType) {
    m_picked = tPickedObjects();
    try {
        HourglassGuard hourglass;
        lblObjectType->setText(CompareAllPluralName(objectType).toUpper());
        lblServer1->setText(gudtCurServer[0].strName);
        lblDb1->setText(dbName1);
        lblServer2->setText(gudtCurServer[1].strName);
        lblDb2->setText(dbName2);
        tKeptConnections kept; // both lists' reads, one connection per side
        LoadList(0, dbName1, objectType);
        LoadList(1, dbName2, objectType);
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("frmListObjects"), QStringLiteral("Form_Load"));
    }
    exec();
    return m_picked;
}

void frmListObjects::CheckAll(bool state) {
    // Both lists get the same state anyway: no tick needs copying.
    m_copying = true;
    CheckAllPVListBoxItems(pvlSqlObj[0], state);
    CheckAllPVListBoxItems(pvlSqlObj[1], state);
    m_copying = false;
}

void frmListObjects::ItemCheck(int side, int row, bool checked) {
    if (m_copying)
        return;
    PvListBox *other = pvlSqlObj[1 - side];
    const int match = m_rowByName[1 - side].value(pvlSqlObj[side]->CellText(row, 0), -1);
    if (match < 0 || other->IsChecked(match) == checked)
        return;
    m_copying = true;
    other->SetChecked(match, checked);
    m_copying = false;
}

void frmListObjects::cmdOK_Click() {
    const int count1 = CountCheckedPVListBoxItems(pvlSqlObj[0]);
    const int count2 = CountCheckedPVListBoxItems(pvlSqlObj[1]);
    QString refusal;
    if (count1 == 0 && count2 == 0)
        refusal = QStringLiteral("Please select at least one object or click Cancel button.");
    else if (count1 == 0)
        refusal = QStringLiteral("Please select at least one object in Source database or click Cancel button.");
    else if (count2 == 0)
        refusal = QStringLiteral("Please select at least one object in Target database or click Cancel button.");
    if (!refusal.isEmpty()) {
        MsgBox(refusal, vbInformation);
        return;
    }
    m_picked.ok = true;
    m_picked.count1 = count1;
    m_picked.count2 = count2;
    int n = 0;
    GetCheckedPVListBoxItems(pvlSqlObj[0], m_picked.names1, n);
    GetCheckedPVListBoxItems(pvlSqlObj[1], m_picked.names2, n);
    m_picked.selectedAll = count1 == pvlSqlObj[0]->Count() && count2 == pvlSqlObj[1]->Count();
    accept();
}

void frmListObjects::cmdHelp_Click() { ShowHelpContext(this, kHelpObjectPicker); }

void frmListObjects::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        cmdOK->click(); // Enter presses OK
        return;
    }
    QDialog::keyPressEvent(event); // Esc rejects
}
