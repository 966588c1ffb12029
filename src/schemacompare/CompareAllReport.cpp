#include "schemacompare/CompareAllReport.h"

#include "db/ObjectTypes.h"

#include <QTime>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const int kTypeCodes[kCompareAllTypeCount] = {otTable,   otProcedure,    otFunction,  otView,
                                              otTrigger, otRelationship, otConstraint};

// The identical part of a section (no line break at its end).
QString IdenticalPart(const tTypeResult &r) {
    const bool tables = r.typeCode == otTable;
    const QString singular = SingularOf(r.types);
    const qsizetype n = r.identical.size();
    if (n == 0)
        return tables ? QStringLiteral("There are no tables which have identical structure in both databases.")
                      : QStringLiteral("There are no ") + r.types +
                            QStringLiteral(" which are identical in both databases.");
    if (n == 1)
        return (tables ? QStringLiteral("One table [") : QStringLiteral("One ") + singular + QStringLiteral(" [")) +
               r.identical.first() + QStringLiteral("] has identical structure in both databases.");
    QString text = tables ? QStringLiteral("All ") + QString::number(n) +
                                QStringLiteral(" remaining tables have identical structures:")
                          : QStringLiteral("All ") + QString::number(n) + QStringLiteral(" remaining ") + r.types +
                                QStringLiteral(" are identical:");
    for (const QString &entry : r.identical)
        text += kCrLf + u'\t' + entry;
    return text;
}

// The sentence of a section without differences (objects on both sides).
QString ClosingSentence(const tTypeResult &r, const tCompareAllRunInfo &run) {
    if (r.typeCode == otTable) {
        QString text = run.selective
                           ? QStringLiteral("The structure of all selected tables in both databases is identical.")
                           : QStringLiteral("The structure of all tables in both databases is identical.");
        if (run.columnsIgnored)
            text += QStringLiteral(" (Some columns were ignored during comparison.)");
        return text;
    }
    return (run.selective ? QStringLiteral("All selected ") : QStringLiteral("All ")) + r.types +
           QStringLiteral(" in both databases are identical.");
}

} // namespace

int CompareAllTypeCode(int index) { return index >= 0 && index < kCompareAllTypeCount ? kTypeCodes[index] : 0; }

int CompareAllTypeIndex(int typeCode) {
    for (int i = 0; i < kCompareAllTypeCount; ++i)
        if (kTypeCodes[i] == typeCode)
            return i;
    return -1;
}

QString CompareAllPluralName(int typeCode) { return GetObjectTypeName(typeCode, false).toLower(); }

QString SingularOf(const QString &types) { return types.left(types.size() - 1); }

QString EncObjTypesFromTicks(const bool ticks[kCompareAllTypeCount]) {
    QStringList flags;
    for (int i = 0; i < kCompareAllTypeCount; ++i)
        flags << (ticks[i] ? QStringLiteral("1") : QStringLiteral("0"));
    return flags.join(u',');
}

void TicksFromEncObjTypes(const QString &encObjTypes, bool ticks[kCompareAllTypeCount]) {
    const QStringList flags = encObjTypes.split(u',');
    for (int i = 0; i < kCompareAllTypeCount; ++i)
        ticks[i] = i < flags.size() && flags[i].trimmed() == QStringLiteral("1");
}

QString FormatObjectCountLine(const QString &side, const QString &types, qint32 count) {
    if (count == 0)
        return QStringLiteral("There are no ") + types + QStringLiteral(" in ") + side + QStringLiteral(" database.");
    if (count == 1)
        return QStringLiteral("There is 1 ") + SingularOf(types) + QStringLiteral(" in ") + side +
               QStringLiteral(" database.");
    return QStringLiteral("There are ") + QString::number(count) + u' ' + types + QStringLiteral(" in ") + side +
           QStringLiteral(" database.");
}

QString FormatObjectCounts(const QString &types, qint32 sourceCount, qint32 targetCount) {
    return FormatObjectCountLine(QStringLiteral("Source"), types, sourceCount) + kCrLf +
           FormatObjectCountLine(QStringLiteral("Target"), types, targetCount);
}

QString ListCountLine(const QString &types, qsizetype count) {
    if (count == 1)
        return QStringLiteral("\t(1 ") + SingularOf(types) + u')' + kCrLf;
    return QStringLiteral("\t(") + QString::number(count) + u' ' + types + u')' + kCrLf;
}

QString ListBlock(const QString &heading, const QString &types, const QStringList &entries) {
    if (entries.isEmpty())
        return QString();
    QString text = heading + kCrLf;
    for (const QString &entry : entries)
        text += u'\t' + entry + kCrLf;
    return text + ListCountLine(types, entries.size());
}

QString CompareAllHeader(const QString &server1, const QString &db1, const QString &server2, const QString &db2) {
    return QStringLiteral("Comparison of databases") + kCrLf + kCrLf + QStringLiteral("Source database ") + server1 +
           u'.' + db1 + kCrLf + QStringLiteral("Target database ") + server2 + u'.' + db2 + kCrLf;
}

QString CompareAllSectionHeading(const QString &types, const tCompareAllRunInfo &run) {
    if (!run.selective)
        return kCrLf + kCrLf + QStringLiteral("Comparison of ") + types + kCrLf;
    return kCrLf + kCrLf + QStringLiteral("Selective comparison of ") + types + kCrLf + kCrLf +
           QString::number(run.selectedCount1) + QStringLiteral(" objects selected in Source database") + kCrLf +
           QString::number(run.selectedCount2) + QStringLiteral(" objects selected in Target database") + kCrLf + kCrLf;
}

QString RenderTypeSection(const tTypeResult &r, const tCompareAllRunInfo &run) {
    QString text = CompareAllSectionHeading(r.types, run);
    if (!r.notCompared.isEmpty())
        return text + QStringLiteral("The ") + r.types + QStringLiteral(" were not compared: ") + r.notCompared +
               QLatin1Char('.');
    if (!run.selective)
        text += FormatObjectCounts(r.types, r.sourceCount, r.targetCount) + kCrLf;
    const bool bothListed = r.sourceCount > 0 && r.targetCount > 0;
    if (bothListed) {
        const QString list = QStringLiteral("List of ") + r.types;
        text += ListBlock(list + QStringLiteral(" which differ:"), r.types, r.differing);
        text += ListBlock(list + QStringLiteral(" which exist in Source database but not in Target database:"), r.types,
                          r.onlyInSource);
        text += ListBlock(list + QStringLiteral(" which exist in Target database but not in Source database:"), r.types,
                          r.onlyInTarget);
    }
    if (!r.someDifference) {
        if (r.sourceCount == 0 && r.targetCount == 0)
            text.chop(2);
        else
            text += ClosingSentence(r, run);
    } else if (bothListed) {
        text += IdenticalPart(r);
    }
    if (run.detailed && r.someDifference && !r.differing.isEmpty())
        text += r.detail;
    return text;
}

QString FormatElapsed(qint64 seconds) {
    return QTime(0, 0).addSecs(int(seconds % 86400)).toString(QStringLiteral("hh:mm:ss"));
}

QString ElapsedTimeLine(qint64 seconds) {
    return kCrLf + kCrLf + QStringLiteral("Time Elapsed: ") + FormatElapsed(seconds);
}
