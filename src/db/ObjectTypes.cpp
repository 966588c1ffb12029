#include "db/ObjectTypes.h"

#include "platform/AppError.h"
#include "state/Globals.h"

#include <QCursor> // Hourglass.h uses it

#include "platform/Hourglass.h"
#include "state/ErrorReport.h"
#include "util/modCombo.h"

#include <QComboBox>

#include <optional>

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

void FillObjectTypeCombo(QComboBox *combo) {
    SetComboTag(combo, QStringLiteral("OFF"));
    combo->clear();
    combo->addItem(QStringLiteral("Tables"), int(otTable));
    combo->addItem(QStringLiteral("Procedures"), int(otProcedure));
    combo->addItem(QStringLiteral("Functions"), int(otFunction));
    combo->addItem(QStringLiteral("Views"), int(otView));
    combo->addItem(QStringLiteral("Triggers"), int(otTrigger));
    combo->addItem(QStringLiteral("Relationships"), int(otRelationship));
    if (gblnAnalyzeConstraints)
        combo->addItem(QStringLiteral("Constraints"), int(otConstraint));
    combo->setCurrentIndex(0);
    SetComboTag(combo, QString());
}

bool SelectObjectType(QComboBox *combo, int code, bool &busy, bool letHandlerRun) {
    try {
        if (combo->currentIndex() < 0)
            throw AppError(kErrObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        if (combo->itemData(combo->currentIndex()).toInt() == code)
            return true;
        std::optional<BusyGuard> clearBusy; // gives the flag back even after an error
        if (letHandlerRun)
            clearBusy.emplace(busy, false);
        ComboSelectByItemData(combo, code);
        return true;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modObjectTypes"), QStringLiteral("SelectObjectType"));
        return false;
    }
}
