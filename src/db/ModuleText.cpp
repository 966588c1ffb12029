#include "db/ModuleText.h"

#include "ado/Ado.h"
#include "db/CatalogQuery.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "db/SqlText.h"
#include "state/ServerEntry.h"

namespace {

bool KindFits(const QString &kind, int typeCode) {
    switch (typeCode) {
    case otProcedure:
        return kind == u"PROC" || kind == u"PROCEDURE";
    case otFunction:
        return kind == u"FUNCTION";
    case otView:
        return kind == u"VIEW";
    case otTrigger:
        return kind == u"TRIGGER";
    default:
        return false;
    }
}

QString Qualified(const QString &owner, const QString &name) {
    return BracketedName(owner) + u'.' + BracketedName(name);
}

// Whether a name of the text stands for owner.name; one without owner (or with the empty owner of
// "db..name") stands for defaultOwner. A database part is left to the script's USE.
bool Names(const NameInText &written, const QString &owner, const QString &name, const QString &defaultOwner) {
    const QStringList &parts = written.parts;
    if (parts.isEmpty() || parts.size() > 3)
        return false;
    const QString writtenOwner = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    return parts.last() == name && (writtenOwner.isEmpty() ? defaultOwner : writtenOwner) == owner;
}

QString Replaced(const QString &text, const NameInText &written, const QString &by) {
    return QString(text).replace(written.start, written.end - written.start, by);
}

ScriptableText Refused(const QString &why) { return {QString(), why}; }

// The catalog's name, parent and parent's name of an object (name "" when there is none).
struct CatalogRow {
    QString name;
    int parentId = 0;
    QString parentName;
};

CatalogRow ReadCatalogRow(tServer &server, const QString &database, int objectId) {
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database,
                        QStringLiteral("SELECT so.name, so.parent_obj, p.name FROM sysobjects so LEFT JOIN sysobjects "
                                       "p ON p.id = so.parent_obj WHERE so.id = ") +
                            QString::number(objectId),
                        rs);
    CatalogRow row;
    if (HasRows(rs)) {
        rs.MoveFirst();
        row = {FieldText(rs, 0), rs.Value(1).toInt(), FieldText(rs, 2)};
    }
    CloseRecordset(rs);
    return row;
}

} // namespace

QString GoLineRefusal() {
    return QStringLiteral("a name or text of the object holds a line that reads GO, at which the script would be cut.");
}

ScriptableText TextForScript(const QString &stored, const ModuleIdentity &identity) {
    const CreateHead head = ReadCreateHead(stored);
    const bool trigger = identity.typeCode == otTrigger;
    if (!head.found || !KindFits(head.kind, identity.typeCode))
        return Refused(QStringLiteral("the stored text of ") + Qualified(identity.owner, identity.name) +
                       QStringLiteral(" does not begin with its CREATE statement, so a script would drop it "
                                      "without making it again."));
    QString text = stored;
    // The table comes after the name in the text: it is written first, so the name keeps its place.
    if (trigger && !Names(head.table, identity.tableOwner, identity.table, QStringLiteral("dbo")))
        text = Replaced(text, head.table, Qualified(identity.tableOwner, identity.table));
    const QString defaultOwner =
        trigger && identity.triggerTakesTableSchema ? identity.tableOwner : QStringLiteral("dbo");
    if (!Names(head.name, identity.owner, identity.name, defaultOwner))
        text = Replaced(text, head.name, Qualified(identity.owner, identity.name));
    if (HasBatchSeparatorLine(text))
        return Refused(GoLineRefusal());
    return {text, QString()};
}

ScriptableText ReadTextForScript(tServer &server, const QString &database, int objectId, int typeCode) {
    const CatalogRow row = objectId >= 1 ? ReadCatalogRow(server, database, objectId) : CatalogRow();
    if (row.name.isEmpty())
        return Refused(QStringLiteral("the object is not in the database any more."));
    ModuleIdentity identity{.typeCode = typeCode, .name = row.name};
    const bool trigger = typeCode == otTrigger;
    const bool owned =
        Db_GetObjSchemaById(server, typeCode, database, objectId, identity.owner) && !identity.owner.isEmpty() &&
        (!trigger || (Db_GetObjSchemaById(server, otTable, database, row.parentId, identity.tableOwner) &&
                      !identity.tableOwner.isEmpty() && !row.parentName.isEmpty()));
    if (!owned)
        return Refused(QStringLiteral("the owner of ") + BracketedName(row.name) +
                       (trigger ? QStringLiteral(" or of its table") : QString()) +
                       QStringLiteral(" could not be read."));
    identity.table = row.parentName;
    const QString version = server.strVersion.trimmed();
    identity.triggerTakesTableSchema = (version.isEmpty() ? server.lngNumVersion : GetMajorVersion(version)) >= 9;
    return TextForScript(GetObjectTextById(server, objectId, database), identity);
}
