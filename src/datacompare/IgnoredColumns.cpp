#include "datacompare/IgnoredColumns.h"

#include "db/CatalogQuery.h"
#include "db/TableScript.h"
#include "util/mdlMisc.h"
#include "util/modPVListBox.h"

namespace {

QString BracketName(const QString &name) { return u'[' + InBrackets(name) + u']'; }

} // namespace

bool GetColumnListString(QVector<tColumnInfo> &columns, int &upperBound, tServer &server, const QString &database,
                         const QString &table, bool joinNames, bool bracketNames, QString &listText, int tableId) {
    QString structure;
    bool skip = true;
    int ignoredCount = 0;
    int mode = icmDataComparison;
    int id = tableId;
    QString suffix;
    const bool ok = GetTableStructure(server, database, table, structure, columns, upperBound, skip, ignoredCount, mode,
                                      id, suffix);
    if (joinNames) {
        QStringList names;
        for (int i = 0; i <= upperBound && i < columns.size(); ++i)
            names.append(bracketNames ? BracketName(columns[i].strColumnName) : columns[i].strColumnName);
        listText = names.join(u',');
    }
    return ok;
}

void CheckIgnoredColumnsInList(int &mode, PvListBox *list, const QString &server, const QString &database,
                               const QString &table) {
    QStringList names;
    const int count = ReadIgnoredColumns(mode, FormatObjectLocation(server, database, table, false), names);
    if (count > 0)
        CheckPVListBoxItemsFromArray(list, names, count, false);
}
