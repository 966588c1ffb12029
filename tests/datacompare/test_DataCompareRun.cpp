// The data-comparison run of one table pair: the clauses and texts it builds, the stored
// settings it reads, the outcome messages of interactive runs, the result text of silent runs,
// the result window of a tracked run and the demo's Orders tables compared both ways.

#include "CompareFixture.h"
#include "controls/DataGrid.h"
#include "core/OptionSettings.h"
#include "datacompare/IgnoredColumns.h"
#include "datacompare/TableCompSettings.h"
#include "datacompare/frmCompareData.h"
#include "datacompare/modCompareData.h"
#include "db/CatalogQuery.h"
#include "platform/MsgBox.h"
#include "support/Harness.h"
#include "util/modRegistry.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <utility>

namespace {

using dctest::CompareTest;

// Writes 0 for ShowDataCompOpt under the comparisons key, a stored setting PerformDataComparison
// reads. Every fixture below that runs comparisons calls it in SetUp, and those tests expect no
// modal windows except the progress and result windows.
void DialogOff() { SetValueLong(HKEY_CURRENT_USER, kRegKeyComparisons, QStringLiteral("ShowDataCompOpt"), 0); }

// Runs `action` on the result window, letting the progress window (also modal) pass.
void OnResultWindow(std::function<void(frmCompareData *)> action) {
    // Each handler takes one modal only. When the modal is not the result window, the handler
    // registers itself again for the next one, so the progress window passes untouched. The lambda
    // holds its own copy of action, so the re-registration from inside the handler still has it.
    qbltest::OnNextModal([action](QWidget *modal) {
        // qobject_cast gives null for any other window type, and that null is what sends control
        // to the re-registering branch.
        if (auto *w = qobject_cast<frmCompareData *>(modal))
            action(w);
        else
            OnResultWindow(action);
    });
}

// Runs one comparison between databases Src and Tgt, passing 0 for both object ids. silent selects
// the text result over message boxes; tracked is passed through to the run.
DataCompareResult Perform(const QString &srcTable, const QString &tgtTable, bool silent, bool tracked) {
    bool force = false;
    return PerformDataComparison({QStringLiteral("Src"), QStringLiteral("Tgt"), srcTable, tgtTable, 0, 0}, force,
                                 silent, tracked);
}

} // namespace

// Traced through the cases: an empty first key gives no clause at all, even with later keys set.
// An empty second key ends the list, so "c" is dropped after it. Keys are trimmed (" a " becomes
// [a]), and a "]" inside a name is doubled ("x]y" becomes [x]]y]).
TEST(DataCompareTexts, OrderByClause) {
    const struct {
        const char *k1, *k2, *k3, *clause;
    } cases[] = {
        {"", "b", "c", ""},
        {" a ", "", "c", " ORDER BY [a] "},
        {"a", "b", "c", " ORDER BY [a], [b], [c] "},
        {"x]y", "b", "", " ORDER BY [x]]y], [b] "},
    };
    // The streamed keys name the failing case, because the expected clause alone does not show
    // which inputs produced it.
    for (const auto &c : cases)
        EXPECT_EQ(BuildOrderByClause(QString::fromUtf8(c.k1), QString::fromUtf8(c.k2), QString::fromUtf8(c.k3)),
                  QString::fromUtf8(c.clause))
            << c.k1 << "," << c.k2 << "," << c.k3;
}

TEST(DataCompareTexts, IgnoredColumnsText) {
    // The two counts passed after the lists decide which sides are written; a side with count 0 is
    // left out, and both zero give an empty string.
    EXPECT_EQ(IgnoredColumns_PutToString({}, {}, 0, 0), QString());
    EXPECT_EQ(IgnoredColumns_PutToString({"a", "b"}, {}, 2, 0), QStringLiteral("Source - a,b"));
    EXPECT_EQ(IgnoredColumns_PutToString({}, {"c"}, 0, 1), QStringLiteral("Target - c"));
    // With both sides present, the source part comes first and the two are joined by a single
    // space.
    EXPECT_EQ(IgnoredColumns_PutToString({"a"}, {"c"}, 1, 1), QStringLiteral("Source - a Target - c"));
    EXPECT_EQ(GetCompMethodName(0), QStringLiteral("Record by Record"));
    EXPECT_EQ(GetCompMethodName(1), QStringLiteral("Primary Key"));
    // Only codes 0 and 1 have names; anything else, negative or too large, reads "N/A".
    EXPECT_EQ(GetCompMethodName(-1), QStringLiteral("N/A"));
    EXPECT_EQ(GetCompMethodName(7), QStringLiteral("N/A"));
    // The key lists end at the first "No Field" or empty entry. The source gives "a, b" and stops
    // at "No Field"; the target stops at its empty second entry, so "z" never appears.
    const QString src[3] = {"a", "b", "No Field"}, tgt[3] = {"x", "", "z"};
    EXPECT_EQ(ComparisonMethodText(1, src, tgt),
              QStringLiteral("Comparison method: Primary Key \r\nSource PK: a, b\r\nTarget PK: x"));
    // Record by record lists no keys, so only the method line is produced.
    EXPECT_EQ(ComparisonMethodText(0, src, tgt), QStringLiteral("Comparison method: Record by Record"));
}

class SettingsFile : public CompareTest {};

TEST_F(SettingsFile, RoundTripsAndDefaults) {
    // Nothing is saved yet, so every field reads its default: empty keys, start record 0, method
    // 0.
    TableCompSettings first = LoadTableCompSettings(true, QStringLiteral("Src"), QStringLiteral("T"));
    EXPECT_EQ(first.sortKeys[0], QString());
    EXPECT_EQ(first.startRecord, 0);
    EXPECT_EQ(first.method, 0);
    EXPECT_EQ(first.compKeys[0], QString());

    TableCompSettings s;
    s.sortKeys[0] = QStringLiteral("a");
    // Assigned empty on purpose, so the saved third key has an empty key before it.
    s.sortKeys[1] = QString(); // a tertiary key after an empty secondary is not written
    s.sortKeys[2] = QStringLiteral("c");
    s.startRecord = 40000;
    s.method = 1;
    s.compKeys[0] = QStringLiteral("id");
    s.compKeys[1] = QStringLiteral("No Field");
    SaveTableCompSettings(true, QStringLiteral("Src"), QStringLiteral("T"), s);
    // Read back with lower-case database and table names: the section is still found, so the
    // lookup ignores case.
    const TableCompSettings back = LoadTableCompSettings(true, QStringLiteral("src"), QStringLiteral("t"));
    EXPECT_EQ(back.sortKeys[0], QStringLiteral("a"));
    EXPECT_EQ(back.sortKeys[1], QString());
    // "c" does not come back because it followed an empty secondary key and was not written.
    EXPECT_EQ(back.sortKeys[2], QString());
    EXPECT_EQ(back.startRecord, 40000);
    EXPECT_EQ(back.method, 1);
    EXPECT_EQ(back.compKeys[0], QStringLiteral("id"));
    EXPECT_EQ(back.compKeys[1], QStringLiteral("No Field"));
    // Only two comparison keys were set; the third reads back empty, not "No Field".
    EXPECT_EQ(back.compKeys[2], QString());

    QFile f(gstrTablesCompsIni);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // A table the server does not hold (its schema unknown) is named as given.
    EXPECT_TRUE(text.contains(QStringLiteral("[") + gudtCurServer[0].strName + QStringLiteral(".Src.T]")));
    EXPECT_TRUE(text.contains(QStringLiteral("DbType=SQL Server")));
    // The written order is checked: the start-record entry comes before the method entry.
    EXPECT_LT(text.indexOf(QStringLiteral("OffsetStartRec=")), text.indexOf(QStringLiteral("CompMethod=")));
}

// A file written by hand with CRLF line ends and an entry the loader does not use (IgnoreColumn).
// The values read by their leading digits: "abc" has none and gives 0, "12x" gives 12.
TEST_F(SettingsFile, HandWrittenValuesReadByTheirLeadingDigits) {
    QFile f(gstrTablesCompsIni);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section header is built for the target server's name, because the load below asks for
    // the target side (false).
    f.write((QStringLiteral("[") + gudtCurServer[1].strName +
             QStringLiteral(".Tgt.T]\r\nCompMethod=abc\r\nOffsetStartRec=12x\r\nIgnoreColumn=q\r\n"))
                .toUtf8());
    f.close();
    const TableCompSettings s = LoadTableCompSettings(false, QStringLiteral("Tgt"), QStringLiteral("T"));
    EXPECT_EQ(s.method, 0);
    EXPECT_EQ(s.startRecord, 12);
}

// Two tables Orders in the schemas dbo and Sales of Src and Tgt: rows 1, 2 in the source, the
// same rows reordered in the target (identical by key, different record by record).
class TableSectionsTest : public CompareTest {
protected:
    // Both databases get a table Orders in each of two schemas. The target's rows are inserted in
    // reverse order, so a key comparison finds them equal while a record-by-record one finds both
    // rows different.
    void SetUp() override {
        CompareTest::SetUp();
        DialogOff();
        for (const char *db : {"Src", "Tgt"}) {
            // src picks the insert order: 1 then 2 in the source, 2 then 1 in the target.
            const bool src = QLatin1String(db) == QLatin1String("Src");
            exec(QString::fromLatin1(db),
                 QStringLiteral("CREATE SCHEMA Sales\nGO\nCREATE TABLE Sales.Orders (id int, v int)\n"
                                "CREATE TABLE dbo.Orders (id int, v int)\n") +
                     (src ? QStringLiteral("INSERT INTO Sales.Orders VALUES (1, 1)\nINSERT INTO Sales.Orders VALUES "
                                           "(2, 2)\nINSERT INTO dbo.Orders VALUES (1, 1)\nINSERT INTO dbo.Orders "
                                           "VALUES (2, 2)\n")
                          : QStringLiteral("INSERT INTO Sales.Orders VALUES (2, 2)\nINSERT INTO Sales.Orders VALUES "
                                           "(1, 1)\nINSERT INTO dbo.Orders VALUES (2, 2)\nINSERT INTO dbo.Orders "
                                           "VALUES (1, 1)\n")));
        }
    }
    // Looks up a table's object id through object_id(). The EXPECT_NE on -1 checks that the
    // catalog query ran. A result that does not parse as an int gives 0, which the callers'
    // ASSERT_GT catches.
    int id(int side, const char *name) {
        ado::Recordset rs;
        const QString db = side == 0 ? QStringLiteral("Src") : QStringLiteral("Tgt");
        EXPECT_NE(CatalogQuery(gudtCurServer[side], db,
                               QStringLiteral("SELECT object_id('") + QString::fromLatin1(name) + QStringLiteral("')"),
                               rs),
                  -1);
        const int value = FieldText(rs, 0).toInt();
        CloseRecordset(rs);
        return value;
    }
    // Section-name prefix for one side: the server name, then ".Src." or ".Tgt.", ready for the
    // table part.
    QString prefix(int side) const {
        return gudtCurServer[side].strName + (side == 0 ? QStringLiteral(".Src.") : QStringLiteral(".Tgt."));
    }
    // Like Perform, but with the same table name on both sides and explicit object ids. It is
    // always silent and untracked.
    DataCompareResult perform(const QString &table, int srcId, int tgtId) {
        bool force = false;
        return PerformDataComparison({QStringLiteral("Src"), QStringLiteral("Tgt"), table, table, srcId, tgtId}, force,
                                     true, false);
    }
};

// The single pair (the table as listed, "Sales.Orders" for a repeated name) and compare-all (the
// plain name with its id) name a table's section alike, and namesakes in two schemas do not share
// one; an older server names no schema.
TEST_F(TableSectionsTest, OneNameForEveryRun) {
    // The two namesakes must have distinct ids, or the section tests below could not tell them
    // apart.
    const int sales = id(0, "Sales.Orders"), dbo = id(0, "dbo.Orders");
    ASSERT_GT(sales, 0);
    ASSERT_NE(sales, dbo);
    EXPECT_EQ(TableSections(true, "Src", "Sales.Orders", sales).name, prefix(0) + "Sales.Orders");
    // Given the plain name, the id chooses the schema: Orders with the Sales id gives
    // Sales.Orders, and with the dbo id (the next checks) it gives dbo.Orders.
    EXPECT_EQ(TableSections(true, "Src", "Orders", sales).name, prefix(0) + "Sales.Orders");
    // Id 0 falls back to the listed name, which already carries the schema.
    EXPECT_EQ(TableSections(true, "Src", "Sales.Orders", 0).name, prefix(0) + "Sales.Orders");
    EXPECT_EQ(TableSections(true, "Src", "Orders", dbo).name, prefix(0) + "dbo.Orders");
    // The plain name was shared by both namesakes: neither reads it.
    EXPECT_TRUE(TableSections(true, "Src", "Orders", sales).older.isEmpty());
    EXPECT_TRUE(TableSections(true, "Src", "Orders", dbo).older.isEmpty());
    EXPECT_TRUE(TableSections(true, "Src", "Sales.Orders", 0).older.isEmpty());
    // A copy of the source server with version 8 set. The section name then holds no schema
    // (server.Src.Orders), and there is no older name to read.
    tServer old = gudtCurServer[0];
    old.strVersion = QStringLiteral("8.00.2039");
    old.lngNumVersion = 8;
    EXPECT_EQ(TableSections(old, "Src", "Orders", dbo).name, prefix(0) + "Orders");
    EXPECT_TRUE(TableSections(old, "Src", "Orders", dbo).older.isEmpty());

    // Settings stored by the single pair are those compare-all runs with: by key for Sales.Orders
    // (identical), record by record for dbo.Orders (two rows differ).
    TableCompSettings byKey;
    byKey.method = 1;
    // Saved as "ID" while the column is "id"; the identical results below show that key names
    // match regardless of case.
    byKey.compKeys[0] = QStringLiteral("ID"); // names match as the server matches them
    SaveTableCompSettings(true, TableSections(true, "Src", "Sales.Orders", sales), byKey);
    // Both sides need the by-key settings; the target's section uses the target's own table id.
    SaveTableCompSettings(false, TableSections(false, "Tgt", "Sales.Orders", id(1, "Sales.Orders")), byKey);
    const DataCompareResult listed = perform("Sales.Orders", sales, id(1, "Sales.Orders"));
    const DataCompareResult plain = perform("Orders", sales, id(1, "Sales.Orders"));
    // dbo.Orders has no stored settings, so it runs record by record; its reversed rows differ in
    // both positions, giving 2.
    const DataCompareResult other = perform("Orders", dbo, id(1, "dbo.Orders"));
    EXPECT_TRUE(listed.identical) << listed.resultText.toStdString();
    EXPECT_TRUE(plain.identical) << plain.resultText.toStdString();
    EXPECT_EQ(other.diffCount, 2) << other.resultText.toStdString();
}

// The old naming (the plain table name) is read where it is all there is: not by namesakes, which
// shared it, but by a table alone with its name; once the table's own section is written, it wins.
TEST_F(TableSectionsTest, OldNamingIsReadWhereItIsAllThereIs) {
    // Ids for both schemas on both sides, passed to perform so each run names its exact table.
    const int sales = id(0, "Sales.Orders"), tgtSales = id(1, "Sales.Orders");
    const int dbo = id(0, "dbo.Orders"), tgtDbo = id(1, "dbo.Orders");
    TableCompSettings byKey;
    byKey.method = 1;
    byKey.compKeys[0] = QStringLiteral("id");
    // Settings and ignored columns are stored under the plain name only, the old naming, with the
    // key comparison and "v" ignored.
    SaveTableCompSettings(true, TableSectionNames{prefix(0) + "Orders", {}}, byKey);
    SaveTableCompSettings(false, TableSectionNames{prefix(1) + "Orders", {}}, byKey);
    SaveIgnoredColumns(icmDataComparison, prefix(0) + "Orders", {"v"}, 1);
    SaveIgnoredColumns(icmDataComparison, prefix(1) + "Orders", {"v"}, 1);
    // While both namesakes exist, neither reads the shared old section, so each loads the default
    // method 0.
    for (const int table : {sales, dbo})
        EXPECT_EQ(LoadTableCompSettings(TableSections(true, "Src", "Orders", table)).method, 0);
    for (const auto &[source, target] : {std::pair{sales, tgtSales}, std::pair{dbo, tgtDbo}}) {
        const DataCompareResult r = perform("Orders", source, target);
        // With the old section unread, the runs go record by record over the reversed rows, which
        // gives 2 differences.
        EXPECT_EQ(r.diffCount, 2) << r.resultText.toStdString();
    }

    // Dropping Sales.Orders on both sides leaves dbo.Orders as the only table with that name.
    exec(QStringLiteral("Src"), QStringLiteral("DROP TABLE Sales.Orders"));
    exec(QStringLiteral("Tgt"), QStringLiteral("DROP TABLE Sales.Orders"));
    // Now dbo.Orders, alone with its name, reads the old section: method 1.
    EXPECT_EQ(LoadTableCompSettings(TableSections(true, "Src", "Orders", dbo)).method, 1);
    DataCompareResult r = perform("Orders", dbo, tgtDbo);
    EXPECT_TRUE(r.identical) << r.resultText.toStdString();
    // The ignored columns also come from the old-named entries on both sides.
    EXPECT_TRUE(r.resultText.contains("Source - v Target - v")) << r.resultText.toStdString();

    TableCompSettings byRecord;
    // Default settings (method 0) written to the target's own section take precedence over the old
    // section.
    SaveTableCompSettings(false, TableSections(false, "Tgt", "Orders", tgtDbo), byRecord);
    EXPECT_EQ(LoadTableCompSettings(TableSections(false, "Tgt", "Orders", tgtDbo)).method, 0);
    r = perform("Orders", dbo, tgtDbo);
    // With the target now record by record, the reversed rows give 2 differences again, even
    // though the source still reads method 1.
    EXPECT_EQ(r.diffCount, 2) << r.resultText.toStdString();
}

// Names holding "]" or a line break are stored and read back (the ini file refuses them as they
// are).
TEST_F(SettingsFile, NamesWithBracketsAndLineBreaksRoundTrip) {
    // The names hold a "]", CR and LF line breaks, or "%". Each one must save and load under
    // exactly the same name.
    for (const QString &name :
         {QStringLiteral("S]rv.D]b.T]"), QStringLiteral("Srv.Db\r\nX.T\nY"), QStringLiteral("Srv.Db.100%")}) {
        TableCompSettings s;
        s.method = 1;
        // A "]" in a stored value is checked too, not only in section names.
        s.compKeys[0] = QStringLiteral("k]ey");
        s.startRecord = 7;
        SaveTableCompSettings(true, TableSectionNames{name, {}}, s);
        const TableCompSettings back = LoadTableCompSettings(TableSectionNames{name, {}});
        EXPECT_EQ(back.method, 1) << name.toStdString();
        EXPECT_EQ(back.startRecord, 7) << name.toStdString();
        EXPECT_EQ(back.compKeys[0], QStringLiteral("k]ey")) << name.toStdString();
    }
    // This name matches the first one up to the table part. Its defaults show that the stored
    // bracketed name was not truncated into a prefix shared by both.
    EXPECT_EQ(LoadTableCompSettings(TableSectionNames{QStringLiteral("S]rv.D]b.X"), {}}).method, 0);
}

// T differs on purpose. Row 1 differs only in stamp (1 vs 7), row 2 in name ('b' vs 'B') and
// stamp, and the target has a third row. E is empty on both sides.
class Run : public CompareTest {
protected:
    void SetUp() override {
        CompareTest::SetUp();
        DialogOff();
        const QString create = QStringLiteral("CREATE TABLE T (id int, name nvarchar(20) NULL, stamp int NULL)\n");
        exec(QStringLiteral("Src"), create + QStringLiteral("INSERT INTO T VALUES (1, 'a', 1)\n"
                                                            "INSERT INTO T VALUES (2, 'b', 2)\n"
                                                            "CREATE TABLE E (id int)\n"));
        exec(QStringLiteral("Tgt"), create + QStringLiteral("INSERT INTO T VALUES (1, 'a', 7)\n"
                                                            "INSERT INTO T VALUES (2, 'B', 8)\n"
                                                            "INSERT INTO T VALUES (3, 'c', 9)\n"
                                                            "CREATE TABLE E (id int)\n"));
    }
    // Builds the section name used for ignored columns: server.Src.T or server.Tgt.T.
    QString section(int side, const QString &table) const {
        return gudtCurServer[side].strName + (side == 0 ? QStringLiteral(".Src.") : QStringLiteral(".Tgt.")) + table;
    }
};

TEST_F(Run, SilentRunsGiveTheirOutcomeAsTextAndShowNothing) {
    // Ignoring stamp on both sides leaves two differences: row 2's 'b' vs 'B' (the case of letters
    // counts) and the target's extra row 3.
    SaveIgnoredColumns(icmDataComparison, section(0, QStringLiteral("T")), {"stamp"}, 1);
    SaveIgnoredColumns(icmDataComparison, section(1, QStringLiteral("T")), {"stamp"}, 1);
    DataCompareResult r = Perform(QStringLiteral("T"), QStringLiteral("T"), true, false);
    EXPECT_FALSE(r.identical);
    EXPECT_EQ(r.sourceCount, 2);
    EXPECT_EQ(r.targetCount, 3);
    EXPECT_EQ(r.diffCount, 2);
    EXPECT_EQ(r.resultText, QStringLiteral("Number of records in first table: 2\r\nNumber of records in second table: "
                                           "3\r\nNumber of different records: 2\r\nColumns ignored during comparison: "
                                           "Source - stamp Target - stamp"));

    // Fixes the name and removes row 3. The target's ignored list is then cleared, so only the
    // source still ignores stamp.
    exec(QStringLiteral("Tgt"), QStringLiteral("UPDATE T SET name = 'b' WHERE id = 2\nDELETE FROM T WHERE id = 3\n"));
    SaveIgnoredColumns(icmDataComparison, section(1, QStringLiteral("T")), {}, 0);
    // Stamps are made equal, so with stamp compared on the target side the tables come out
    // identical.
    exec(QStringLiteral("Tgt"),
         QStringLiteral("UPDATE T SET stamp = 1 WHERE id = 1\nUPDATE T SET stamp = 2 WHERE id = 2\n"));
    r = Perform(QStringLiteral("T"), QStringLiteral("T"), true, false);
    EXPECT_TRUE(r.identical);
    // A single ignored column on one side gives the singular "Column ignored" with only the source
    // part.
    EXPECT_EQ(r.resultText, QStringLiteral("Data stored in both tables is identical.\r\nColumn ignored during "
                                           "comparison: Source - stamp"));

    // A missing target table fails at the row count, and the silent run shows no message box.
    r = Perform(QStringLiteral("T"), QStringLiteral("Missing"), true, false);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.identical);
    EXPECT_TRUE(r.resultText.startsWith(QStringLiteral("Error while attempting to count records in table: ")))
        << r.resultText.toStdString();
    EXPECT_TRUE(qbltest::ShownMsgBoxes().isEmpty());
}

TEST_F(Run, InteractiveOutcomeMessages) {
    // The expected message box is queued before the run. The empty tables E give the identical
    // message.
    qbltest::ExpectMsgBox(QStringLiteral("Data stored in both tables is identical."), vbOK);
    EXPECT_TRUE(Perform(QStringLiteral("E"), QStringLiteral("E"), false, true).identical);
    // Without any ignored column, T has three differences (rows 1 and 2 plus row 3). Interactive
    // messages use bare \n.
    qbltest::ExpectMsgBox(QStringLiteral("Number of records in first table: 2\nNumber of records in second table: 3\n"
                                         "Number of different records: 3"),
                          vbOK);
    const DataCompareResult r = Perform(QStringLiteral("T"), QStringLiteral("T"), false, false);
    EXPECT_EQ(r.diffCount, 3);
    // An interactive run leaves resultText empty; its outcome went to the message box.
    EXPECT_EQ(r.resultText, QString());
}

// A settings file that is there but cannot be read stops the comparison before it starts, with
// the file and the reason: the window says so, and a silent run gives it as its failure. The
// tables are never compared as if they had no settings (here E and E would be identical).
TEST_F(Run, ASettingsFileThatCannotBeReadStopsTheComparisonBeforeItStarts) {
    // Each settings file in turn is replaced by a directory at its path, which exists but cannot
    // be read as a file.
    const struct {
        const char *name;
        QString *file;
    } files[] = {{"ignored columns", &gstrIgnoredColsDataIni}, {"table settings", &gstrTablesCompsIni}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        QFile::remove(*f.file);
        ASSERT_TRUE(QDir().mkpath(*f.file));
        const QString text = QStringLiteral("Error occured while comparing records.\n\nThe settings of the source "
                                            "table 'E' could not be read (the file ") +
                             *f.file +
                             QStringLiteral(" cannot be read: it is not a regular file), so the tables were not "
                                            "compared.\n");
        // Only the interactive run shows a box; the silent run that follows must fail without one.
        qbltest::ExpectMsgBox(text, vbOK, QString(), vbExclamation);
        DataCompareResult r = Perform(QStringLiteral("E"), QStringLiteral("E"), false, true);
        EXPECT_TRUE(r.failed);
        EXPECT_FALSE(r.identical);
        r = Perform(QStringLiteral("E"), QStringLiteral("E"), true, false);
        EXPECT_TRUE(r.failed);
        // The silent failure text is the same message with each \n turned into \r\n.
        EXPECT_EQ(r.resultText, QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        // Removes the directory so the next case, and the final check, start with no file.
        ASSERT_TRUE(QDir(*f.file).removeRecursively());
    }
    qbltest::ExpectMsgBox(QStringLiteral("Data stored in both tables is identical."), vbOK);
    // Once both paths are absent again, the run treats them as having no settings, and empty E
    // against empty E is identical.
    EXPECT_TRUE(Perform(QStringLiteral("E"), QStringLiteral("E"), false, false).identical) << "a missing file is none";
}

TEST_F(Run, StoredTargetMethodWinsAndKeysComeFromTheFile) {
    TableCompSettings s;
    s.method = 0;
    s.compKeys[0] = QStringLiteral("id");
    // The source stores record by record with key id.
    SaveTableCompSettings(true, QStringLiteral("Src"), QStringLiteral("T"), s);
    s.method = 1;
    // The target stores by key; since its method is the one used, the run below compares by key.
    SaveTableCompSettings(false, QStringLiteral("Tgt"), QStringLiteral("T"), s);
    // Reordered, the target differs in two rows record by record but only in its row 3 by key.
    exec(QStringLiteral("Tgt"), QStringLiteral("DELETE FROM T\nINSERT INTO T VALUES (3, 'c', 9)\n"
                                               "INSERT INTO T VALUES (2, 'b', 2)\nINSERT INTO T VALUES (1, 'a', 1)\n"));
    const DataCompareResult r = Perform(QStringLiteral("T"), QStringLiteral("T"), true, false);
    EXPECT_EQ(r.diffCount, 1) << r.resultText.toStdString();
    // A stored code that names no method runs record by record.
    s.method = 7;
    SaveTableCompSettings(false, QStringLiteral("Tgt"), QStringLiteral("T"), s);
    EXPECT_EQ(Perform(QStringLiteral("T"), QStringLiteral("T"), true, false).diffCount, 2);
    // ... and the result window names the code as the saved-process properties do: no method.
    QString named;
    OnResultWindow([&named](frmCompareData *w) {
        // Label 11 of the result window holds the comparison-method line; the exit click then
        // closes the window so the run returns.
        named = w->lblGen[11]->text();
        qbltest::ClickButton(w, QStringLiteral("cmdExit"));
    });
    Perform(QStringLiteral("T"), QStringLiteral("T"), false, true);
    EXPECT_EQ(named, QStringLiteral("Comparison method: N/A"));
}

TEST_F(Run, TrackedRunOverTheLimitShowsTheNoteThenTheGrid) {
    // Only 2 difference records may be shown while the run finds 3, so the note message is
    // expected before the grid appears.
    glngMaxRowsInDiffTable = 2;
    qbltest::ExpectMsgBox(
        QStringLiteral("Not all records will be shown in the table displaying differences between two selected "
                       "tables.\n\nThere are 3 differences found by the program.\n\nPlease note that program's setting "
                       "for maximum number of records displayed in differences table is currently set to 2.\n\nSince "
                       "there is more different records than it is currently allowed to be shown in the table, only "
                       "first 2 records will be shown.\n\nIf you wish to increase the number of records shown in "
                       "differences table, please click menu item Tools -> Options, click tab 'Rows to Display', "
                       "change the maximum number of rows and click button 'OK'."),
        vbOK, QStringLiteral("Note"), vbInformation);
    QStringList seen;
    OnResultWindow([&seen](frmCompareData *w) {
        DataGrid *g = w->VSFlexGrid1;
        // Flattens every grid row, header included, into one cell-joined string so the whole
        // layout is checked at once.
        for (int r = 0; r < g->Rows(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->Cols(); ++c)
                cells << g->TextMatrix(r, c);
            seen << cells.join(QLatin1Char('|'));
        }
        // Row 1 is the source record of the first pair and row 2 its target record. Column 3 is
        // stamp, 1 vs 7, so it is marked as a differing cell, while column 1 (id) is not.
        EXPECT_EQ(g->CellBackColor(1, 0), QColor(kColorSourceOfPair));
        EXPECT_EQ(g->CellBackColor(2, 3), QColor(kColorTargetOfPair));
        EXPECT_EQ(g->CellForeColor(1, 3), QColor(kColorDiffCell));
        EXPECT_NE(g->CellForeColor(1, 1), QColor(kColorDiffCell));
        EXPECT_TRUE(w->lblMaxRows->isVisible());
        EXPECT_EQ(w->lblMaxRows->text(), QStringLiteral("Only first 2 different records are shown"));
        // The statistics label shows all 3 differences found, even though only 2 are listed.
        EXPECT_EQ(w->lblStats[5]->text(), QStringLiteral("3"));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Differences between data in tables 'T' and 'T'"));
        qbltest::ClickButton(w, QStringLiteral("cmdExit"));
    });
    const DataCompareResult r = Perform(QStringLiteral("T"), QStringLiteral("T"), false, true);
    EXPECT_EQ(r.diffCount, 3);
    // The grid lists the first 2 differing records, as the note and the label say: two pairs.
    EXPECT_EQ(seen, (QStringList{"Row|id|name|stamp", "1|1|a|1", "1|1|a|7", "2|2|b|2", "2|2|B|8"}));
}

TEST_F(Run, DemoOrdersComparedBothWays) {
    // Reads a demo script from the source tree, returning an empty string when the file cannot be
    // opened, so a missing file fails at load.
    auto demo = [](const char *name) {
        QFile f(QStringLiteral(QBL_SOURCE_DIR "/resources/demo/") + QString::fromLatin1(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(fx->load(demo("Shop.sql")));
    ASSERT_TRUE(fx->load(demo("ShopNext.sql")));
    const struct {
        const char *src, *tgt;
        int method;
        qint64 srcCount, tgtCount, diff;
    } cases[] = {{"Shop", "ShopNext", 0, 4, 5, 2},
                 {"Shop", "ShopNext", 1, 4, 5, 2},
                 {"ShopNext", "Shop", 0, 5, 4, 2},
                 {"ShopNext", "Shop", 1, 5, 4, 2}};
    // Each case writes settings for both sides first. This replaces the previous case's settings
    // for the same databases and sets the method being tested.
    for (const auto &c : cases) {
        TableCompSettings s;
        s.method = c.method;
        s.compKeys[0] = QStringLiteral("OrderID");
        s.sortKeys[0] = QStringLiteral("OrderID");
        SaveTableCompSettings(true, QString::fromLatin1(c.src), QStringLiteral("Orders"), s);
        SaveTableCompSettings(false, QString::fromLatin1(c.tgt), QStringLiteral("Orders"), s);
        bool force = false;
        const DataCompareResult r = PerformDataComparison({QString::fromLatin1(c.src), QString::fromLatin1(c.tgt),
                                                           QStringLiteral("Orders"), QStringLiteral("Orders"), 0, 0},
                                                          force, true, false);
        EXPECT_FALSE(r.failed) << r.resultText.toStdString();
        EXPECT_EQ(r.sourceCount, c.srcCount) << c.src << c.method;
        EXPECT_EQ(r.targetCount, c.tgtCount) << c.src << c.method;
        // In both directions and with either method, the demo Orders tables show 4 and 5 rows and
        // 2 differences.
        EXPECT_EQ(r.diffCount, c.diff) << c.src << c.method;
    }
}
