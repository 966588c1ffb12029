#include "db/ModuleText.h"

#include "db/ObjectLists.h"
#include "db/SqlText.h"

QString GoLineRefusal() {
    return QStringLiteral("a name or text of the object holds a line that reads GO, at which the script would be cut.");
}

ScriptableText ReadTextForScript(tServer &server, const QString &database, int objectId, int /*typeCode*/) {
    const QString text = objectId >= 1 ? GetObjectTextById(server, objectId, database) : QString();
    if (HasBatchSeparatorLine(text))
        return {QString(), GoLineRefusal()};
    return {text, QString()};
}
