// The compare-all report text: count lines, sections of every shape, and the run header.

#include "db/ObjectTypes.h"
#include "schemacompare/CompareAllReport.h"

#include <gtest/gtest.h>

namespace {

// Golden texts are written with "\n" and "\t"; the report uses CR LF.
QString Crlf(const char *text) { return QString::fromUtf8(text).replace("\n", "\r\n"); }

// Builds a result for one object type with its plural name and both counts; the name lists, flags
// and detail stay as default-constructed until a test fills them.
tTypeResult Result(int type, int src, int tgt) {
    tTypeResult r;
    r.typeCode = type;
    r.types = CompareAllPluralName(type);
    r.sourceCount = src;
    r.targetCount = tgt;
    return r;
}

} // namespace

// Count 0 reads "There are no", count 1 reads "There is 1" with the singular taken from the plural
// name given, and larger counts keep the plural, e.g. 12345 tables.
TEST(CompareAllReport, CountLinesSingularAndPlural) {
    const struct {
        const char *types;
        int count;
        const char *line;
    } cases[] = {{"procedures", 0, "There are no procedures in Source database."},
                 {"procedures", 1, "There is 1 procedure in Source database."},
                 {"relationships", 1, "There is 1 relationship in Source database."},
                 {"tables", 12345, "There are 12345 tables in Source database."}};
    for (const auto &c : cases)
        EXPECT_EQ(FormatObjectCountLine("Source", c.types, c.count), c.line);
    // FormatObjectCounts joins the Source and Target lines with one CR LF and adds no trailing
    // break, whereas ListCountLine is tab-indented and does end with CR LF.
    EXPECT_EQ(FormatObjectCounts("views", 2, 0),
              Crlf("There are 2 views in Source database.\nThere are no views in Target database."));
    EXPECT_EQ(ListCountLine("functions", 1), "\t(1 function)\r\n");
    EXPECT_EQ(ListCountLine("functions", 3), "\t(3 functions)\r\n");
}

// Fixes the order of the parts: two leading breaks, the heading, both count lines, the differing,
// source-only and target-only lists, then the identical sentence. Each list has tab-indented names
// closed by its count line, and the last sentence has no trailing break.
TEST(CompareAllReport, MixedSectionListsEveryKindAndTheSingleIdenticalObject) {
    tTypeResult r = Result(otProcedure, 3, 3);
    r.differing = {"p2"};
    r.onlyInSource = {"p3"};
    r.onlyInTarget = {"p4", "p5"};
    r.identical = {"p1"};
    r.someDifference = true;
    EXPECT_EQ(RenderTypeSection(r, {}), Crlf("\n\nComparison of procedures\n"
                                             "There are 3 procedures in Source database.\n"
                                             "There are 3 procedures in Target database.\n"
                                             "List of procedures which differ:\n\tp2\n\t(1 procedure)\n"
                                             "List of procedures which exist in Source database but not in Target "
                                             "database:\n\tp3\n\t(1 procedure)\n"
                                             "List of procedures which exist in Target database but not in Source "
                                             "database:\n\tp4\n\tp5\n\t(2 procedures)\n"
                                             "One procedure [p1] has identical structure in both databases."));
}

// The identical sentence depends on the type and on how many objects are identical. Views and
// triggers use "are identical", tables use "have identical structure", one object is named in
// brackets, and several are listed with "All N remaining".
TEST(CompareAllReport, IdenticalPartByCountAndType) {
    const struct {
        int type;
        QStringList identical;
        const char *tail;
    } cases[] = {
        {otView, {}, "There are no views which are identical in both databases."},
        {otTable, {}, "There are no tables which have identical structure in both databases."},
        {otTable, {"dbo.T"}, "One table [dbo.T] has identical structure in both databases."},
        {otTable, {"a", "b"}, "All 2 remaining tables have identical structures:\n\ta\n\tb"},
        {otTrigger, {"a", "b", "c"}, "All 3 remaining triggers are identical:\n\ta\n\tb\n\tc"},
    };
    for (const auto &c : cases) {
        // Both counts are nonzero so the section is not cut down to heading and counts, as happens
        // when a side is empty.
        tTypeResult r = Result(c.type, 4, 4);
        r.differing = {"x"};
        r.identical = c.identical;
        r.someDifference = true;
        const QString text = RenderTypeSection(r, {});
        // The tail must follow straight after the differing list's "(1 x)" line. SingularOf
        // derives that word from the plural, so "tables" becomes "table".
        EXPECT_TRUE(text.endsWith("\t(1 " + SingularOf(r.types) + ")\r\n" + Crlf(c.tail))) << text.toStdString();
    }
}

TEST(CompareAllReport, SectionsWithoutDifferencesOrWithAnEmptySide) {
    // Everything identical: the closing sentence, with the ignored-columns note for tables.
    tTypeResult r = Result(otTable, 2, 2);
    // With the ignored-columns suffix on an identical name and columnsIgnored set on the run, the
    // table sentence gains the parenthesised note.
    r.identical = {"a", "b" + kColumnsIgnoredSuffix};
    tCompareAllRunInfo run;
    run.columnsIgnored = true;
    EXPECT_EQ(RenderTypeSection(r, run), Crlf("\n\nComparison of tables\nThere are 2 tables in Source database.\n"
                                              "There are 2 tables in Target database.\n"
                                              "The structure of all tables in both databases is identical. "
                                              "(Some columns were ignored during comparison.)"));
    r = Result(otFunction, 1, 1);
    // For functions the all-identical wording is "are identical", not the table form "structure of
    // all".
    EXPECT_TRUE(RenderTypeSection(r, {}).endsWith(Crlf("database.\nAll functions in both databases are identical.")));

    // One side empty: heading and counts only, although it counts as a difference.
    r = Result(otView, 2, 0);
    // Even though it is flagged as a difference, a section with one empty side stops after the
    // counts and keeps the final line break.
    r.someDifference = true;
    EXPECT_EQ(RenderTypeSection(r, {}), Crlf("\n\nComparison of views\nThere are 2 views in Source database.\n"
                                             "There are no views in Target database.\n"));

    // Both sides empty: the last line break goes, so the next section's breaks follow directly.
    r = Result(otTrigger, 0, 0);
    // With both sides empty the Target line has no trailing break.
    EXPECT_EQ(RenderTypeSection(r, {}), Crlf("\n\nComparison of triggers\nThere are no triggers in Source database.\n"
                                             "There are no triggers in Target database."));
}

// In a selective run the selected counts from the run info replace the Source and Target count
// lines, so the section counts 5 and 6 never appear. The wording also adds "selected".
TEST(CompareAllReport, SelectiveHeadingReplacesTheCountLines) {
    tCompareAllRunInfo run;
    run.selective = true;
    run.selectedCount1 = 1;
    run.selectedCount2 = 2;
    tTypeResult r = Result(otTable, 5, 6);
    r.identical = {"a"};
    EXPECT_EQ(RenderTypeSection(r, run), Crlf("\n\nSelective comparison of tables\n\n"
                                              "1 objects selected in Source database\n"
                                              "2 objects selected in Target database\n\n"
                                              "The structure of all selected tables in both databases is identical."));
    r = Result(otView, 5, 6);
    r.identical = {"a"};
    EXPECT_TRUE(RenderTypeSection(r, run).endsWith("All selected views in both databases are identical."));
    r = Result(otView, 0, 0);
    // Unlike the non-selective case, an empty selective section keeps its trailing break after the
    // selected lines.
    EXPECT_TRUE(RenderTypeSection(r, run).endsWith("2 objects selected in Target database\r\n"));
}

// The detail text is appended directly after the identical sentence, with no separator, only when
// the run is detailed and the differing list is non-empty.
TEST(CompareAllReport, DetailedPartFollowsTheIdenticalPartOnlyWhenSomethingDiffers) {
    tTypeResult r = Result(otView, 2, 2);
    r.differing = {"v1"};
    r.identical = {"v2"};
    r.someDifference = true;
    r.detail = "<detail>";
    tCompareAllRunInfo run;
    run.detailed = true;
    EXPECT_TRUE(RenderTypeSection(r, run).endsWith("One view [v2] has identical structure in both databases.<detail>"));
    run.detailed = false;
    EXPECT_FALSE(RenderTypeSection(r, run).contains("<detail>"));
    // Only one-sided objects: no detailed part even in a detailed run.
    run.detailed = true;
    // Clearing the differing list leaves only a one-sided object, which must not bring in the
    // detail.
    r.differing.clear();
    r.onlyInTarget = {"v3"};
    EXPECT_FALSE(RenderTypeSection(r, run).contains("<detail>"));
}

TEST(CompareAllReport, HeaderElapsedLineAndTypeSets) {
    EXPECT_EQ(CompareAllHeader("SRV1", "db1", "SRV2", "db2"),
              Crlf("Comparison of databases\n\nSource database SRV1.db1\nTarget database SRV2.db2\n"));
    // 3725 seconds is 1 h, 2 min and 5 s, shown as 01:02:05 after two CR LF breaks.
    EXPECT_EQ(ElapsedTimeLine(3725), "\r\n\r\nTime Elapsed: 01:02:05");
    bool ticks[kCompareAllTypeCount] = {true, false, false, true, false, false, true};
    // Each of the seven ticks is encoded as 1 or 0, in index order, separated by commas.
    EXPECT_EQ(EncObjTypesFromTicks(ticks), "1,0,0,1,0,0,1");
    bool back[kCompareAllTypeCount];
    // A shorter string sets only the positions it covers, and the test expects the positions past
    // its end to come back false.
    TicksFromEncObjTypes("0,1,1", back);
    EXPECT_TRUE(back[1] && back[2]);
    EXPECT_FALSE(back[0] || back[3] || back[6]);
    // Index 0 maps to tables, 6 to constraints, and views sit at index 3, so the tick positions
    // follow this order.
    EXPECT_EQ(CompareAllTypeCode(0), otTable);
    EXPECT_EQ(CompareAllTypeCode(6), otConstraint);
    EXPECT_EQ(CompareAllTypeIndex(otView), 3);
}
