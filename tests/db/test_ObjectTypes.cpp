// Object-type names and the object-type combo.

#include "db/ObjectTypes.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "util/modCombo.h"

#include <QComboBox>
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

namespace {

// A combo whose change handler counts the runs that did work, as the main window's does.
struct TypeCombo {
    QComboBox combo;
    bool busy = false;
    int handled = 0;
    int raised = 0;
    TypeCombo() {
        QObject::connect(&combo, &QComboBox::currentIndexChanged, [this](int) {
            ++raised;
            if (ComboTag(&combo) == QStringLiteral("OFF") || busy)
                return;
            ++handled;
        });
    }
};

} // namespace

TEST(modObjectTypes, FillComboInDisplayOrderWithoutRunningTheHandler) {
    TypeCombo t;
    gblnAnalyzeConstraints = false;
    FillObjectTypeCombo(&t.combo);
    ASSERT_EQ(t.combo.count(), 6);
    const int codes[] = {50, 10, 20, 30, 40, 60};
    const char *texts[] = {"Tables", "Procedures", "Functions", "Views", "Triggers", "Relationships"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t.combo.itemData(i).toInt(), codes[i]);
        EXPECT_EQ(t.combo.itemText(i), QString::fromUtf8(texts[i]));
    }
    EXPECT_EQ(t.combo.currentIndex(), 0);
    EXPECT_EQ(t.handled, 0);
    EXPECT_EQ(ComboTag(&t.combo), QString());

    gblnAnalyzeConstraints = true;
    FillObjectTypeCombo(&t.combo);
    ASSERT_EQ(t.combo.count(), 7);
    EXPECT_EQ(t.combo.itemText(6), QStringLiteral("Constraints"));
    EXPECT_EQ(t.combo.itemData(6).toInt(), 80);
    EXPECT_EQ(t.handled, 0);
    gblnAnalyzeConstraints = false;
}

TEST(modObjectTypes, SelectObjectType) {
    TypeCombo t;
    FillObjectTypeCombo(&t.combo);
    const int raisedAfterFill = t.raised;

    // Already selected: nothing happens.
    t.busy = true;
    EXPECT_TRUE(SelectObjectType(&t.combo, 50, t.busy, true));
    EXPECT_EQ(t.raised, raisedAfterFill);
    EXPECT_TRUE(t.busy);

    // Let the handler run: busy cleared during the selection and put back.
    EXPECT_TRUE(SelectObjectType(&t.combo, 30, t.busy, true));
    EXPECT_EQ(t.combo.currentIndex(), 3);
    EXPECT_EQ(t.handled, 1);
    EXPECT_TRUE(t.busy);

    // Without letting it run, a busy caller's handler does nothing.
    EXPECT_TRUE(SelectObjectType(&t.combo, 10, t.busy, false));
    EXPECT_EQ(t.combo.currentIndex(), 1);
    EXPECT_EQ(t.handled, 1);
    EXPECT_EQ(t.raised, raisedAfterFill + 2);
}

TEST(modObjectTypes, SelectOnAnEmptyComboIsReported) {
    QComboBox empty;
    bool busy = false;
    ErrorReportRecorder recorder;
    EXPECT_FALSE(SelectObjectType(&empty, 10, busy, true));
    ASSERT_EQ(recorder.reports().size(), 1);
    EXPECT_EQ(recorder.reports().first().strModuleName, QStringLiteral("modObjectTypes"));
    EXPECT_EQ(recorder.reports().first().strProcName, QStringLiteral("SelectObjectType"));
}
