#pragma once
// The plain-text report of a compare-all run of definitions: the run header, one section per
// compared object type (count lines, the lists of differing and one-sided objects, the identical
// part or the closing sentence, the detailed differences) and the elapsed-time line. Lines end in
// CR LF; list lines are indented by one TAB. Numbers are plain decimal digits.
//
// The building blocks (count lines, list blocks) serve the compare-all of table data as well.

#include <QString>
#include <QStringList>

// The compare-all object types in report order (the run windows' type boxes 0..6).
inline constexpr int kCompareAllTypeCount = 7;
// The type code of box `index` (0 tables 50, 1 procedures 10, ... 6 constraints 80); 0 outside.
int CompareAllTypeCode(int index);
// The box of a type code; -1 for a code without one.
int CompareAllTypeIndex(int typeCode);
// The lower-case plural name used in the report ("tables"), and its singular ("table").
QString CompareAllPluralName(int typeCode);
QString SingularOf(const QString &types);

// The set of ticked boxes as seven "0"/"1" flags joined by ",", and back (missing flags read 0).
QString EncObjTypesFromTicks(const bool ticks[kCompareAllTypeCount]);
void TicksFromEncObjTypes(const QString &encObjTypes, bool ticks[kCompareAllTypeCount]);

// What one object type of a run found.
struct tTypeResult {
    int typeCode = 0;
    QString types;         // plural name
    int sourceCount = 0;   // objects listed in the source
    int targetCount = 0;   // objects listed in the target
    QStringList differing; // entries in list order (tables may carry the ignored-columns suffix)
    QStringList onlyInSource;
    QStringList onlyInTarget;
    QStringList identical;
    bool someDifference = false; // an object differs or is one-sided, or exactly one side is empty
    QString detail;              // detailed differences (detailed runs only)
    QString notCompared;         // why the type was not compared ("" when it was): nothing else counts
};

// What a section needs to know about its run.
struct tCompareAllRunInfo {
    bool selective = false;
    bool detailed = false;
    int selectedCount1 = 0; // objects picked in the source (selective runs)
    int selectedCount2 = 0;
    bool columnsIgnored = false; // columns were left out of at least one compared table
};

// The suffix of a table entry compared without some of its columns.
inline const QString kColumnsIgnoredSuffix = QStringLiteral(" (some columns ignored during comparison)");

// "There are no procedures in Source database." / "There is 1 procedure ..." / "There are 3 ...".
QString FormatObjectCountLine(const QString &side, const QString &types, qint32 count);
// The Source and the Target count lines, joined by CR LF, without a line break after the second.
QString FormatObjectCounts(const QString &types, qint32 sourceCount, qint32 targetCount);
// A list's closing count line: TAB "(1 procedure)" or TAB "(3 procedures)", then CR LF.
QString ListCountLine(const QString &types, qsizetype count);
// heading CR LF, TAB entry CR LF per entry, the count line; "" for no entries.
QString ListBlock(const QString &heading, const QString &types, const QStringList &entries);

// "Comparison of databases", a blank line, and the Source and Target lines (server.database).
QString CompareAllHeader(const QString &server1, const QString &db1, const QString &server2, const QString &db2);
// The heading of a type section (two line breaks first); a selective run names the picked counts.
QString CompareAllSectionHeading(const QString &types, const tCompareAllRunInfo &run);
// The whole section of one type: heading, count lines (runs of all objects), lists, the identical
// part or the closing sentence, and the detailed part. A type with no objects on either side ends
// without its last line break. A type that was not compared shows its heading and
// "The <types> were not compared: <why>." alone.
QString RenderTypeSection(const tTypeResult &result, const tCompareAllRunInfo &run);
// Two line breaks and "Time Elapsed: hh:mm:ss" (hours wrap after a day).
QString ElapsedTimeLine(qint64 seconds);
// The time as "hh:mm:ss".
QString FormatElapsed(qint64 seconds);
