#include "db/ObjectTypes.h"

#include "state/Globals.h"

QString GetObjectTypeName(int code, bool singular) {
    switch (code) {
    case otProcedure:
        return singular ? QStringLiteral("Procedure") : QStringLiteral("procedures");
    case otFunction:
        return singular ? QStringLiteral("Function") : QStringLiteral("functions");
    case otView:
        return singular ? QStringLiteral("View") : QStringLiteral("views");
    case otTrigger:
        return singular ? QStringLiteral("Trigger") : QStringLiteral("triggers");
    case otTable:
        return singular ? QStringLiteral("Table") : QStringLiteral("tables");
    case otRelationship:
        return singular ? QStringLiteral("Relationship") : QStringLiteral("relationships");
    case otConstraint:
        return singular ? QStringLiteral("Constraint") : QStringLiteral("constraints");
    default:
        return singular ? QStringLiteral("Object") : QStringLiteral("objects");
    }
}

QVector<tObjectTypeEntry> ObjectTypeEntries() {
    QVector<tObjectTypeEntry> entries{
        {QStringLiteral("Tables"), otTable},       {QStringLiteral("Procedures"), otProcedure},
        {QStringLiteral("Functions"), otFunction}, {QStringLiteral("Views"), otView},
        {QStringLiteral("Triggers"), otTrigger},   {QStringLiteral("Relationships"), otRelationship}};
    if (gblnAnalyzeConstraints)
        entries.append({QStringLiteral("Constraints"), otConstraint});
    return entries;
}
