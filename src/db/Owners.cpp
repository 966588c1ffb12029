#include "db/Owners.h"

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "db/CatalogQuery.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/TraceLog.h"
#include "util/modCombo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QWidget>

namespace {

QString TypeCondition(int typeCode) {
    switch (typeCode) {
    case otProcedure:
        return QStringLiteral("so.xtype = 'P'");
    case otFunction:
        return QStringLiteral("so.xtype in ('FN', 'IF', 'TF')");
    case otView:
        return QStringLiteral("so.xtype = 'V'");
    case otTrigger:
        return QStringLiteral("so.xtype = 'TR'");
    case otTable:
        return QStringLiteral("so.xtype = 'U'");
    case otRelationship:
        return QStringLiteral("so.xtype = 'F'");
    default:
        return QStringLiteral("so.xtype = ''"); // no letter: no row can match
    }
}

// On SQL Server 2005 and later sysobjects.uid is the object's schema id, not a user id: the
// owner is the schema's name.
bool OwnersAreSchemas(const tServer &server) { return GetMajorVersion(server.strVersion) >= 9; }

// The owner of the listed object with that id (for a key, the id of its table); "" when none.
QString OwnerById(tServer &server, const QString &database, int id) {
    const QString sql = (OwnersAreSchemas(server) ? QStringLiteral("SELECT SCHEMA_NAME(uid) AS Owner ")
                                                  : QStringLiteral("SELECT USER_NAME(uid) AS Owner ")) +
                        QStringLiteral("FROM sysobjects WHERE id = ") + QString::number(id);
    ado::Recordset rs;
    QString owner;
    if (CatalogQuery(server, database, sql, rs) != -1 && HasRows(rs)) {
        rs.MoveFirst();
        owner = FieldText(rs, 0);
    }
    CloseRecordset(rs);
    return owner;
}

void PlaceTop(QWidget *w, int twips) {
    if (w != nullptr)
        w->move(w->x(), twips / 15);
}

void SetWidth(QWidget *w, int twips) {
    if (w != nullptr)
        w->resize(twips / 15, w->height());
}

} // namespace

QString GetOwner(tServer &server, const QString &database, const QString &objectName, int typeCode) {
    ado::Recordset rs;
    try {
        const QString select = OwnersAreSchemas(server)
                                   ? QStringLiteral("SELECT so.name AS ObjectName, SCHEMA_NAME(so.uid) AS Owner "
                                                    "FROM sysobjects so ")
                                   : QStringLiteral("SELECT so.name AS ObjectName, su.name AS Owner "
                                                    "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
        const QString sql = select + QStringLiteral("WHERE so.name = '") + InLiteral(objectName) +
                            QStringLiteral("' AND ") + TypeCondition(typeCode);
        QString owner;
        if (CatalogQuery(server, database, sql, rs) == -1)
            return QString();
        if (HasRows(rs)) {
            rs.MoveFirst();
            owner = FieldText(rs, QStringLiteral("Owner"));
        }
        CloseRecordset(rs);
        return owner;
    } catch (const std::exception &e) {
        CloseRecordset(rs);
        WriteErrorLog(QStringLiteral("Error in Function GetOwner, error nr ") + QString::number(ErrNumberOf(e)) +
                      QStringLiteral(" (") + ErrDescriptionOf(e) + QStringLiteral(")."));
        ReportException(e, QStringLiteral("modOwner"), QStringLiteral("GetOwner"));
        return QString();
    }
}

int GetAllOwners(tServer &server, const QString &database, int /*typeCode*/, QString &ownerList) {
    ownerList.clear();
    int count = 0;
    ado::Recordset rs;
    try {
        const QString sql = OwnersAreSchemas(server)
                                ? QStringLiteral("SELECT DISTINCT SCHEMA_NAME(so.uid) AS Owner FROM sysobjects so ")
                                : QStringLiteral("SELECT DISTINCT su.name AS Owner "
                                                 "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
        if (CatalogQuery(server, database, sql, rs) == -1)
            return 0;
        if (HasRows(rs)) {
            rs.MoveFirst();
            while (!rs.Eof()) {
                const QString owner = FieldText(rs, QStringLiteral("Owner"));
                if (!owner.isEmpty()) {
                    ++count;
                    ownerList += owner + u',';
                }
                rs.MoveNext();
            }
        }
        CloseRecordset(rs);
        return count;
    } catch (const std::exception &e) {
        CloseRecordset(rs);
        ReportException(e, QStringLiteral("modOwner"), QStringLiteral("GetAllOwners"));
        return count;
    }
}

void LoadOwners(tServer &server, const QString &database, QComboBox *typeCombo, QComboBox *ownerCombo) {
    if (!gblnShowOwners)
        return;
    WriteErrorLog(QStringLiteral("Begin LoadOwners"));
    const int typeCode = ComboCurrentItemData(typeCombo);
    QString list;
    const int count = GetAllOwners(server, database, typeCode, list);
    FillOwnersCombo(ownerCombo, list, count);
    WriteErrorLog(QStringLiteral("End LoadOwners"));
}

void FillOwnersCombo(QComboBox *ownerCombo, const QString &ownerList, int /*count*/) {
    SetComboTag(ownerCombo, QStringLiteral("OFF"));
    ownerCombo->clear();
    ownerCombo->addItem(QStringLiteral("All Owners"));
    // Every owner is followed by ",", so the last piece is empty.
    const QStringList owners = ownerList.split(u',');
    for (int i = 0; i + 1 < owners.size(); ++i)
        ownerCombo->addItem(owners.at(i));
    ownerCombo->setCurrentIndex(0);
    SetComboTag(ownerCombo, QString());
}

void ArrangeOwnerControls(const OwnerPanelControls &source, const OwnerPanelControls &target) {
    for (const OwnerPanelControls *p : {&source, &target}) {
        if (p->cmbOwners != nullptr)
            p->cmbOwners->setVisible(gblnShowOwners);
        if (p->lblGen != nullptr)
            p->lblGen->setVisible(gblnShowOwners);
        PlaceTop(p->cmdDbInfo, gblnShowOwners ? 1770 : 1590);
        PlaceTop(p->lblDbInfo, gblnShowOwners ? 1890 : 1710);
        SetWidth(p->cmbServer, gblnShowOwners ? 2775 : 2295);
    }
}

void FilterObjectListByOwner(QComboBox *typeCombo, tServer &server, PvListBox *dbList, PvListBox *objectList,
                             ScriptPane *pane, QComboBox * /*ownerCombo*/, const QString &owner) {
    const int typeCode = ComboCurrentItemData(typeCombo);
    const QString database = dbList->Text();
    LoadObjects(server, objectList, pane, typeCode, database, true, QString());
    if (owner != u"All Owners") {
        objectList->SetTag(QStringLiteral("OFF"));
        objectList->SetRedraw(false);
        for (int row = objectList->Count() - 1; row >= 0; --row) {
            // The row's id finds exactly that object, also when its name is shown qualified or
            // shared with objects of other owners; a key's row carries its table's id.
            const int id = objectList->CellText(row, 2).toInt();
            const QString rowOwner = id >= 1 ? OwnerById(server, database, id)
                                             : GetOwner(server, database, objectList->CellText(row, 0), typeCode);
            if (rowOwner != owner)
                objectList->RemoveItem(row);
        }
        if (objectList->Count() > 0)
            objectList->SetSelectedIndex(0);
    }
    UpdateProcedureTextBox(server, pane, objectList, typeCode, database, QString(), 0);
    objectList->SetTag(QString());
    objectList->SetRedraw(true);
    QCoreApplication::processEvents();
}
