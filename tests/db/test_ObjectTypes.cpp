// Object-type names and the types the type combos offer.

#include "db/ObjectTypes.h"
#include "state/Globals.h"
#include "support/SavedGlobals.h"

#include <gtest/gtest.h>

TEST(modObjectTypes, Names) {
    struct Case {
        int code;
        const char *singular;
        const char *plural;
    };
    const Case cases[] = {
        {10, "Procedure", "procedures"},   {20, "Function", "functions"}, {30, "View", "views"},
        {40, "Trigger", "triggers"},       {50, "Table", "tables"},       {60, "Relationship", "relationships"},
        {80, "Constraint", "constraints"}, {70, "Object", "objects"},     {0, "Object", "objects"}};
    for (const Case &c : cases) {
        EXPECT_EQ(GetObjectTypeName(c.code, true), QString::fromUtf8(c.singular));
        EXPECT_EQ(GetObjectTypeName(c.code, false), QString::fromUtf8(c.plural));
    }
}

TEST(modObjectTypes, EntriesInDisplayOrderConstraintsWithTheOption) {
    qbltest::SavedGlobals saved;
    for (bool constraints : {false, true}) {
        gblnAnalyzeConstraints = constraints;
        QStringList captions;
        QList<int> codes;
        for (const tObjectTypeEntry &e : ObjectTypeEntries()) {
            captions << e.caption;
            codes << e.code;
        }
        QStringList wantCaptions{"Tables", "Procedures", "Functions", "Views", "Triggers", "Relationships"};
        QList<int> wantCodes{50, 10, 20, 30, 40, 60};
        if (constraints) {
            wantCaptions << QStringLiteral("Constraints");
            wantCodes << 80;
        }
        EXPECT_EQ(captions, wantCaptions);
        EXPECT_EQ(codes, wantCodes);
    }
}
