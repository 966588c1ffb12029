#include "core/CatalogFill.h"

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "db/CatalogQuery.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/Owners.h"
#include "platform/AppError.h"
#include "platform/Hourglass.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/TraceLog.h"
#include "widgets/modCombo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QWidget>

#include <cmath>
#include <optional>

namespace {

// Fills the list from rows read already and, with show, shows the current row's script; no rows
// empty the pane (a script left there would be compared as if it belonged to an object).
void FillObjectList(tServer &server, PvListBox *list, ScriptPane *pane, int typeCode, const QString &database,
                    const QVector<tDbObject> &rows, bool show) {
    LoadListView(list, rows, int(rows.size()));
    if (rows.isEmpty()) {
        if (pane)
            pane->clearText();
    } else if (show) {
        UpdateProcedureTextBox(server, pane, list, typeCode, database, QString(), 0);
    }
}

// A list that could not be read (the gateway has said why): no rows of another database or type
// stay in it, and the pane holds no script to compare.
void ShowUnreadList(PvListBox *list, ScriptPane *pane, const tCatalogReadFailed &e) {
    LoadListView(list, {}, 0);
    if (pane)
        pane->markUnread(e.description.simplified());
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

void LoadListView(PvListBox *list, const QVector<tDbObject> &records, int count) {
    WriteErrorLog(QStringLiteral("Begin LoadListView"));
    try {
        list->SetTag(QStringLiteral("OFF"));
        list->Clear();
        list->AddColumn(QStringLiteral("Name"));
        list->AddColumn(QStringLiteral("Ref. Date"));
        list->AddColumn(QStringLiteral("Id"));
        list->SetColumnWidth(0, int(std::lround(list->WidthTwips() / 23.0)));
        list->setColumnHidden(2, true); // the id column serves the program, not the user
        for (int i = 0; i < count && i < records.size(); ++i) {
            const int row = list->AddItem(records[i].strName);
            list->SetCellText(row, 1, records[i].strRefDate.toUpper());
            list->SetCellText(row, 2, QString::number(records[i].lngId));
        }
        if (list->Count() > 0)
            list->SetSelectedIndex(0);
        list->SetTag(QString());
        WriteErrorLog(QStringLiteral("End LoadListView"));
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("mdlMain"), QStringLiteral("LoadListView"));
    }
}

void LoadObjects(tServer &server, PvListBox *list, ScriptPane *pane, int typeCode, const QString &database, bool show,
                 const QString &extraCondition) {
    WriteErrorLog(QStringLiteral("Begin LoadObjects, pstrDbName = ") + database);
    QVector<tDbObject> rows;
    try {
        rows = ReadObjectList(server, typeCode, database, extraCondition);
    } catch (const tCatalogReadFailed &e) {
        ShowUnreadList(list, pane, e);
        return;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modNew"), QStringLiteral("LoadObjects"));
        return;
    }
    FillObjectList(server, list, pane, typeCode, database, rows, show);
    if (show && !rows.isEmpty())
        WriteErrorLog(QStringLiteral("End LoadObjects"));
}

namespace {

void EndUpdateProcedureTextBox(PvListBox *list) {
    list->SetTag(QString());
    WriteErrorLog(QStringLiteral("End UpdateProcedureTextBox"));
}

} // namespace

void UpdateProcedureTextBox(tServer &server, ScriptPane *pane, PvListBox *list, int typeCode, const QString &database,
                            const QString &objectName, int objectId) {
    int step = 1;
    try {
        WriteErrorLog(QStringLiteral("Begin UpdateProcedureTextBox, pstrDbName = ") + database +
                      QStringLiteral(", pstrSelProcName = ") + objectName);
        int count = objectId >= 1 ? 1 : list->SelectedCount();
        WriteErrorLog(QStringLiteral("llngCount = ") + QString::number(count));
        if (count == 0 && list->Count() > 0) {
            step = 2;
            list->SetSelectedIndex(0);
            count = 1;
        }
        step = 3;
        if (count != 1) {
            step = 8;
            pane->setText(QStringLiteral("<<Nothing to show>>"));
        } else {
            const int row = list->SelectedIndex();
            const int id = objectId >= 1 ? objectId : list->CellText(row, 2).toInt();
            step = 4;
            const QString name = !objectName.isEmpty() ? objectName : list->CellText(row, 0);
            WriteErrorLog(QStringLiteral("lstrProcedure = ") + name);
            QString text;
            try {
                text = ReadObjectScript(server, typeCode, database, name, id, objectName.isEmpty());
            } catch (const tCatalogReadFailed &e) {
                // The script of the object before it must not stand in for the one not read.
                pane->markUnread(e.description.simplified());
                EndUpdateProcedureTextBox(list); // the gateway has said why
                return;
            } catch (const std::exception &e) {
                pane->markUnread(ErrDescriptionOf(e).simplified());
                throw;
            }
            step = 5;
            if (!text.isEmpty()) {
                step = 6;
                pane->setText(text);
                step = 7;
                QTextCursor cursor = pane->textCursor();
                cursor.setPosition(0);
                pane->setTextCursor(cursor);
            }
        }
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modNew"), QStringLiteral("UpdateProcedureTextBox"),
                        QStringLiteral("Line num: ") + QString::number(step));
    }
    EndUpdateProcedureTextBox(list);
}

void LoadOwners(tServer &server, const QString &database, QComboBox * /*typeCombo*/, QComboBox *ownerCombo) {
    if (!gblnShowOwners)
        return;
    WriteErrorLog(QStringLiteral("Begin LoadOwners"));
    QString list;
    const int count = GetAllOwners(server, database, 0, list);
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
    WriteErrorLog(QStringLiteral("Begin LoadObjects, pstrDbName = ") + database);
    QVector<tDbObject> rows;
    try {
        rows = ReadObjectList(server, typeCode, database, QString());
        if (owner != u"All Owners")
            rows = RowsOfOwner(server, typeCode, database, rows, owner);
    } catch (const tCatalogReadFailed &e) {
        ShowUnreadList(objectList, pane, e);
        return;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modNew"), QStringLiteral("LoadObjects"));
        return;
    }
    FillObjectList(server, objectList, pane, typeCode, database, rows, false);
    UpdateProcedureTextBox(server, pane, objectList, typeCode, database, QString(), 0);
    QCoreApplication::processEvents();
}

void FillObjectTypeCombo(QComboBox *combo) {
    SetComboTag(combo, QStringLiteral("OFF"));
    combo->clear();
    for (const tObjectTypeEntry &entry : ObjectTypeEntries())
        combo->addItem(entry.caption, entry.code);
    combo->setCurrentIndex(0);
    SetComboTag(combo, QString());
}

namespace {

template <typename Flag> bool SelectObjectTypeWith(QComboBox *combo, int code, Flag &busy, bool letHandlerRun) {
    try {
        if (combo->currentIndex() < 0)
            throw AppError(kErrObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        if (combo->itemData(combo->currentIndex()).toInt() == code)
            return true;
        std::optional<BusyGuard<Flag>> clearBusy; // gives the flag back even after an error
        if (letHandlerRun)
            clearBusy.emplace(busy, false);
        ComboSelectByItemData(combo, code);
        return true;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modObjectTypes"), QStringLiteral("SelectObjectType"));
        return false;
    }
}

} // namespace

bool SelectObjectType(QComboBox *combo, int code, std::atomic<bool> &busy, bool letHandlerRun) {
    return SelectObjectTypeWith(combo, code, busy, letHandlerRun);
}

bool SelectObjectType(QComboBox *combo, int code, bool &busy, bool letHandlerRun) {
    return SelectObjectTypeWith(combo, code, busy, letHandlerRun);
}
