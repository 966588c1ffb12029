// Conformance of the catalog queries the program sends: table structure and indexes, object
// texts, schema lookups, object lists, owners, foreign-key and key texts, default constraints.
// Every expectation is what SQL Server 2000/2005 answers on the same fixture.

#include "test_conformance_support.h"

using namespace conf;

namespace {

// Builds the catalog query texts the program sends and checks their answers against what SQL
// Server gives on the conformance database, once per version mode registered at the end. The
// builders splice table and object names into SQL literals only after Quoted has doubled each
// single quote, so Odd]Name's becomes Odd]Name''s and stays one literal. Project and Sorted then
// turn an Answer into plain strings that compare directly with the expected lists. Many cases
// expect other rows when v9() is true, because from 2005 on the database also holds Sales-schema
// namesakes of dbo objects, and name-only filters take those in.
QString Quoted(QString s) { return s.replace(QLatin1Char('\''), QLatin1String("''")); }

// The table-structure query, by id ("WHERE sco.id = N ") or by name ("WHERE sob.name = 'x' ").
QString StructureQuery(const QString &table, const QString &filter) {
    const QString t = Quoted(table);
    // The name is quoted once and used in both ident_seed and ident_incr, so every row repeats the
    // table's seed and increment, NULL|NULL for a table without identity. The filter is pasted
    // straight before ORDER BY and must end with a space.
    return QStringLiteral("SELECT sco.[name] AS [column], sco.autoval, sco.isnullable, "
                          "sco.length, sco.prec, sco.scale, sty.[name] AS datatype, "
                          "ident_seed('") +
           t + QStringLiteral("') AS identityseed, ident_incr('") + t +
           QStringLiteral("') AS identityincrement, "
                          "isID=case when sco.status&128=0 then '' else 'Y' end "
                          "FROM sysobjects sob INNER JOIN syscolumns sco ON sob.id = sco.id "
                          "INNER JOIN systypes sty ON sco.xtype = sty.xtype AND sco.xusertype = sty.xusertype ") +
           filter + QStringLiteral("ORDER BY sco.colorder");
}

QString StructureByName(const QString &table) {
    // Filters only on the object name, so on 2005 the columns of every schema's table of that name
    // come back together, and the comparison ignores case as the default collation does.
    return StructureQuery(table, QStringLiteral("WHERE sob.name = '") + Quoted(table) + QStringLiteral("' "));
}

QString IndexQuery(const QString &table, bool clusteredOnly) {
    // Starts from objects whose parent is the table, not from the table itself, so a table with no
    // child object yields no rows and each key column repeats once per child; DISTINCT folds those
    // repeats. clusteredOnly keeps indid 1, otherwise indid 1 to 254, and INDEXPROPERTY drops
    // statistics and hypothetical entries, which also live in sysindexes.
    return QStringLiteral("SELECT DISTINCT sc.name AS [column], si.name as [index], sk.indid, sk.keyno "
                          "FROM sysobjects so INNER JOIN sysindexkeys sk ON so.parent_obj = sk.id "
                          "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
                          "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                          "INNER JOIN sysobjects so2 ON so.parent_obj = so2.id "
                          "WHERE so2.name = '") +
           Quoted(table) + QStringLiteral("' AND ") +
           (clusteredOnly ? QStringLiteral("si.indid = 1 AND ") : QStringLiteral("si.indid BETWEEN 1 AND 254 AND ")) +
           QStringLiteral("INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
                          "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "
                          "ORDER BY sk.indid, sk.keyno");
}

QString TextQuery(const QString &name) {
    // Gives one row per syscomments piece in colid order, so joining the rows restores the whole
    // text. Only the name is matched: namesakes in other schemas add their pieces, and a table
    // gives none.
    return QStringLiteral(
               "SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id WHERE so.name = '") +
           Quoted(name) + QStringLiteral("' ORDER BY sc.colid");
}

// Conditions pasted by ListQuery right after "where", and by the system-table test without any
// further filter.
const char *kProcCond = "OBJECTPROPERTY(id, N'IsProcedure') = 1";
// Parenthesized so the "and" clauses ListQuery appends apply to all three function kinds; without
// the parentheses the name or LIKE filter would bind to the last OR term only.
const char *kFuncCond =
    "(OBJECTPROPERTY(id, N'IsInlineFunction') = 1 or OBJECTPROPERTY(id, N'IsScalarFunction') = 1  or "
    "OBJECTPROPERTY(id, N'IsTableFunction') = 1)";
const char *kViewCond = "OBJECTPROPERTY(id, N'IsView') = 1";
const char *kTriggerCond = "OBJECTPROPERTY(id, N'IsTrigger') = 1";
const char *kTableCond = "OBJECTPROPERTY(id, N'IsUserTable') = 1";

// Form A of the object list: type condition, system objects left out, optional name and LIKE.
QString ListQuery(const char *cond, const QString &name = QString(), const QString &like = QString()) {
    // xtype <> 'S' leaves out system tables. Name and LIKE clauses are appended only when
    // non-empty, and LIKE gets a trailing %, so like "get" becomes [name] LIKE 'get%', a prefix
    // search.
    QString q = QStringLiteral("select name, refdate, id from sysobjects where ") + QLatin1String(cond) +
                QStringLiteral(" and xtype <> 'S' ");
    if (!name.isEmpty())
        q += QStringLiteral(" and name = '") + Quoted(name) + QStringLiteral("' ");
    if (!like.isEmpty())
        q += QStringLiteral(" and [name] LIKE '") + Quoted(like) + QStringLiteral("%'");
    return q + QStringLiteral(" order by name");
}

// The same joins as IndexQuery: reached through the child objects of a table, so without DISTINCT
// each key column appears once per child.
const char *kKeyJoins = "FROM sysobjects so INNER JOIN sysindexkeys sk ON so.parent_obj = sk.id "
                        "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
                        "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                        "INNER JOIN sysobjects so2 ON so.parent_obj = so2.id ";

// One sysreferences row per foreign key, with syscolumns joined only on fkey1 and rkey1, so each
// foreign key gives a single row naming one column pair.
const char *kFkJoins = "FROM sysreferences sr "
                       "INNER JOIN sysobjects so ON sr.constid = so.id "
                       "INNER JOIN sysobjects sof ON sof.id = sr.fkeyid "
                       "INNER JOIN sysobjects sor ON sor.id = sr.rkeyid "
                       "INNER JOIN syscolumns scf ON scf.id = sof.id AND scf.colid = sr.fkey1 "
                       "INNER JOIN syscolumns scr ON scr.id = sor.id AND scr.colid = sr.rkey1 ";

// Picks columns of each row, joined by "|".
QStringList Project(const Answer &a, std::initializer_list<int> cols) {
    // Reads only the first result set. A column index past a row's end yields <missing> instead of
    // failing, so a short row shows up in the mismatch message: cols {0, 3} on a row [a, b] give
    // "a|<missing>".
    QStringList out;
    for (const auto &row : a.first().rows) {
        QStringList cells;
        for (int c : cols)
            cells << (c < row.size() ? CellText(row[c]) : QStringLiteral("<missing>"));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Takes the list by value and sorts the copy, for answers whose row order the query leaves open.
// The sort is case-sensitive, so "Sales" comes before "dbo".
QStringList Sorted(QStringList l) {
    l.sort();
    return l;
}

// Adds nothing of its own; QBL_CONFORMANCE_MODES at the end instantiates it for each mode.
class CatalogConformance : public ConformanceTest {};

// ---- table structure --------------------------------------------------------------------------

TEST_P(CatalogConformance, TableStructureColumnsAndTypes) {
    // The full header in query order; rows are compared through Project, which leaves out autoval
    // (index 1) and scale (index 5), the latter checked on its own below.
    const QStringList columns{"column",   "autoval",      "isnullable",        "length", "prec", "scale",
                              "datatype", "identityseed", "identityincrement", "isID"};
    struct Case {
        QString table;
        QStringList rows; // column|isnullable|length|prec|datatype|seed|incr|isID
    };
    // Every Orders row repeats 1|1 and every Customers row NULL|NULL, since the identity functions
    // take the table, not the column.
    const Case cases[] = {
        {"Orders",
         {"OrderID|0|4|10|int|1|1|Y", "CustomerID|1|10|5|nchar|1|1|", "OrderDate|1|8|23|datetime|1|1|",
          "Amount|0|9|18|decimal|1|1|", "Status|1|10|10|varchar|1|1|"}},
        {"Customers",
         {"CustomerID|0|10|5|nchar|NULL|NULL|", "CompanyName|0|80|40|nvarchar|NULL|NULL|",
          "Notes|1|16|1073741823|ntext|NULL|NULL|"}},
        {"Log", {"LogID|0|4|10|int|100|5|Y", "Msg|1|200|200|varchar|100|5|"}},
        {"Odd]Name's", {"a]b|0|4|10|int|NULL|NULL|", QString::fromUtf8("Größe|1|40|20|nvarchar|NULL|NULL|")}},
        {"orders",
         {"OrderID|0|4|10|int|1|1|Y", "CustomerID|1|10|5|nchar|1|1|", "OrderDate|1|8|23|datetime|1|1|",
          "Amount|0|9|18|decimal|1|1|", "Status|1|10|10|varchar|1|1|"}}, // names match without case
        {"NoSuchTable", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        QString sql = StructureByName(c.table);
        if (c.table == QLatin1String("Orders") && v9())
            // By id: on SQL Server 2005 the name alone would also take in Sales.Orders.
            sql = StructureQuery(c.table, QStringLiteral("WHERE sco.id = %1 ").arg(objectId("dbo.Orders")));
        // On 2005 the name filter would also pull in Sales.Orders, and only the "Orders" spelling
        // is switched to the id filter, so this case is left out there.
        if (c.table == QLatin1String("orders") && v9())
            continue;
        const Answer a = ok(sql);
        EXPECT_EQ(a.columns(), columns);
        // Compares column, isnullable, length, prec, datatype, seed, increment and isID; NULL
        // cells come back as the text NULL.
        EXPECT_EQ(Project(a, {0, 2, 3, 4, 6, 7, 8, 9}), c.rows);
    }
}

TEST_P(CatalogConformance, TableStructureScaleOfExactNumerics) {
    // By id, so on 2005 Sales.Orders cannot add rows; scale is column 5, 0 for int OrderID and 2
    // for decimal Amount.
    const Answer a = ok(StructureQuery("Orders", QStringLiteral("WHERE sco.id = %1 ").arg(objectId("Orders"))));
    QStringList scales;
    for (const QString &r : Project(a, {0, 5}))
        if (r.startsWith("OrderID") || r.startsWith("Amount"))
            scales << r;
    EXPECT_EQ(scales, (QStringList{"OrderID|0", "Amount|2"}));
}

TEST_P(CatalogConformance, TableStructureByNameJoinsNamesakes) {
    if (!v9())
        GTEST_SKIP() << "schemas exist from SQL Server 2005 on";
    // The by-name filter does not look at the schema: dbo.Orders and Sales.Orders come together.
    const Answer a = ok(StructureByName("Orders"));
    // Seven rows: the five columns of dbo.Orders plus two from Sales.Orders, one of them Region,
    // which dbo.Orders lacks.
    EXPECT_EQ(a.first().rows.size(), 7);
    EXPECT_TRUE(a.column(0).contains("Region"));
    EXPECT_TRUE(a.column(0).contains("Amount"));
}

TEST_P(CatalogConformance, IdentityFunctionsResolveNames) {
    struct Case {
        QString name;
        QString expected; // seed|increment
    };
    const Case cases[] = {
        {"Orders", "1|1"}, {"[Orders]", "1|1"}, {"dbo.Orders", "1|1"},      {"[dbo].[Orders]", "1|1"},
        {"Log", "100|5"},  {"log", "100|5"},    {"Customers", "NULL|NULL"}, {"NoSuchTable", "NULL|NULL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each name is tried bare, bracketed, schema-qualified and in another case; a table
        // without identity and a missing table both give NULL.
        const Answer a = ok(QStringLiteral("SELECT ident_seed('%1') AS s, ident_incr('%1') AS i").arg(Quoted(c.name)));
        EXPECT_EQ(a.rows(), QStringList{c.expected});
    }
}

TEST_P(CatalogConformance, MaxTypesHaveLengthAndPrecisionMinusOne) {
    const QString create =
        QStringLiteral("CREATE TABLE [Big] ([Body] [nvarchar] (max) NULL, [Raw] [varbinary] (max) NULL)");
    if (!v9()) {
        // (max) is new in SQL Server 2005; 2000 refuses the table.
        const Answer a = Exec(*session, create);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(ok("SELECT COUNT(*) FROM sysobjects WHERE name = 'Big'").rows(), QStringList{"0"});
        return;
    }
    ok(create);
    const Answer a = ok(StructureByName("Big"));
    // Columns 3 and 4 are length and prec, both -1 for a (max) type.
    EXPECT_EQ(Project(a, {0, 3, 4, 6}), (QStringList{"Body|-1|-1|nvarchar", "Raw|-1|-1|varbinary"}));
}

TEST_P(CatalogConformance, SystemTypeCodes) {
    const Answer a = ok("SELECT name, xtype, xusertype FROM systypes WHERE name IN ('bit', 'datetime', 'decimal', "
                        "'int', 'money', 'nchar', 'ntext', 'nvarchar', 'sysname', 'varchar', 'uniqueidentifier') "
                        "ORDER BY name");
    // sysname shares xtype 231 with nvarchar but has its own xusertype 256, which is why
    // StructureQuery joins systypes on both codes.
    EXPECT_EQ(a.rows(), (QStringList{"bit|104|104", "datetime|61|61", "decimal|106|106", "int|56|56", "money|60|60",
                                     "nchar|239|239", "ntext|99|99", "nvarchar|231|231", "sysname|231|256",
                                     "uniqueidentifier|36|36", "varchar|167|167"}));
}

TEST_P(CatalogConformance, UserDefinedTypesKeepTheirName) {
    // Phone becomes an alias of varchar(24) that allows NULL; Tel, declared without NULL or NOT
    // NULL, takes that nullability.
    ok("EXEC sp_addtype N'Phone', N'varchar(24)', N'NULL'");
    ok("CREATE TABLE [Contacts] ([Name] [nvarchar] (40) NOT NULL, [Tel] [Phone])");
    const Answer a = ok(StructureByName("Contacts"));
    // Tel reports Phone rather than varchar, because the systypes join matches the column's
    // xusertype.
    EXPECT_EQ(Project(a, {0, 2, 3, 4, 6}), (QStringList{"Name|0|80|40|nvarchar", "Tel|1|24|24|Phone"}));
}

// ---- indexes ----------------------------------------------------------------------------------

TEST_P(CatalogConformance, TableIndexes) {
    struct Case {
        QString table;
        bool clusteredOnly;
        QStringList rows;
    };
    const Case cases[] = {
        {"Orders", false, {"OrderID|PK_Orders|1|1", "CustomerID|IX_Orders_Cust|2|1", "OrderDate|IX_Orders_Cust|2|2"}},
        {"Orders", true, {"OrderID|PK_Orders|1|1"}},
        {"Customers", false, {"CustomerID|PK_Customers|1|1"}},
        // Log has a clustered index but no constraint, default or trigger: the join finds nothing.
        {"Log", false, {}},
        {"NoSuchTable", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString() + (c.clusteredOnly ? " clustered only" : ""));
        const Answer a = ok(IndexQuery(c.table, c.clusteredOnly));
        EXPECT_EQ(a.columns(), (QStringList{"column", "index", "indid", "keyno"}));
        EXPECT_EQ(a.rows(), c.rows);
    }
}

TEST_P(CatalogConformance, StatisticsAreIndexRowsMarkedByIndexProperty) {
    // A statistics object is an ordinary sysindexes row; only INDEXPROPERTY tells it apart, which
    // is why the index queries filter on IsStatistics.
    EXPECT_EQ(ok("SELECT name FROM sysindexes WHERE id = OBJECT_ID('Orders') AND name = 'ST_Orders_Amount'").rows(),
              QStringList{"ST_Orders_Amount"});
    struct Case {
        const char *index;
        const char *property;
        const char *expected;
    };
    const Case cases[] = {
        {"ST_Orders_Amount", "IsStatistics", "1"},   {"IX_Orders_Cust", "IsStatistics", "0"},
        {"PK_Orders", "IsStatistics", "0"},          {"IX_Orders_Cust", "IsHypothetical", "0"},
        {"ST_Orders_Amount", "IsHypothetical", "0"}, {"PK_Orders", "IsClustered", "1"},
        {"IX_Orders_Cust", "IsClustered", "0"},      {"PK_Orders", "IsUnique", "1"},
        {"NoSuchIndex", "IsStatistics", "NULL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.property);
        const Answer a =
            ok(QStringLiteral("SELECT INDEXPROPERTY(OBJECT_ID('Orders'), '%1', '%2')").arg(c.index, c.property));
        EXPECT_EQ(a.rows(), QStringList{c.expected});
    }
}

// ---- object texts -----------------------------------------------------------------------------

TEST_P(CatalogConformance, ObjectTextIsStoredExactlyAsWritten) {
    // CRLF line ends, a line comment, quotes, a tab and non-ASCII letters must all come back
    // unchanged.
    const QString text = QString::fromUtf8(
        "CREATE PROCEDURE [Echo]\r\n    @x int -- the value\r\nAS\r\n/* keeps 'quotes', tabs\tand Größe */\r\n"
        "SELECT @x AS [x]\r\n");
    ok(text);
    const Answer a = ok(TextQuery("Echo"));
    EXPECT_EQ(a.columns(), QStringList{"text"});
    ASSERT_EQ(a.first().rows.size(), 1);
    EXPECT_EQ(a.first().rows[0][0].toString(), text);
}

TEST_P(CatalogConformance, LongObjectTextIsSplitInPiecesOf4000) {
    QString text = QStringLiteral("CREATE PROCEDURE [LongProc]\r\nAS\r\n");
    // Adds numbered lines until the text passes 9500 characters, so it needs three pieces: 4000 +
    // 4000 + the rest of about 1500.
    for (int i = 0; text.size() < 9500; ++i)
        text += QStringLiteral("SELECT 'line %1 of a long procedure body' AS [l]\r\n").arg(i, 4, 10, QLatin1Char('0'));
    ok(text);
    const Answer pieces = ok("SELECT colid, text FROM syscomments WHERE id = OBJECT_ID('LongProc') ORDER BY colid");
    ASSERT_EQ(pieces.first().rows.size(), 3);
    EXPECT_EQ(pieces.column(0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(pieces.first().rows[0][1].toString().size(), 4000);
    EXPECT_EQ(pieces.first().rows[1][1].toString().size(), 4000);
    const Answer a = ok(TextQuery("LongProc"));
    QString joined;
    for (const auto &row : a.first().rows)
        joined += row[0].toString();
    EXPECT_EQ(joined, text);
}

TEST_P(CatalogConformance, ObjectTextByName) {
    struct Case {
        QString name;
        int rows;
        QString start; // of the first piece, after leading white space
    };
    const Case cases[] = {
        {"GetOrders", v9() ? 2 : 1, "CREATE PROCEDURE ["}, // on 2005 also Sales.GetOrders
        {"Cust'Report", 1, "CREATE PROCEDURE [Cust'Report]"},
        {"fnScalar", 1, "CREATE FUNCTION [fnScalar]"},
        {"fnInline", 1, "CREATE FUNCTION [fnInline]"},
        {"fnTable", 1, "CREATE FUNCTION [fnTable]"},
        {"vOrders", 1, "CREATE VIEW [vOrders]"},
        {"trCustomers", 1, "CREATE TRIGGER [trCustomers] ON [Customers]"},
        {"getorders", v9() ? 2 : 1, "CREATE PROCEDURE ["},
        {"Orders", 0, ""}, // a table has no text
        {"NoSuchObject", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Answer a = ok(TextQuery(c.name));
        ASSERT_EQ(a.first().rows.size(), c.rows);
        if (c.rows > 0) {
            // Trimmed because the stored text may start with white space before CREATE.
            EXPECT_TRUE(a.first().rows[0][0].toString().trimmed().startsWith(c.start))
                << a.first().rows[0][0].toString().toStdString();
        }
    }
}

TEST_P(CatalogConformance, DefaultConstraintTexts) {
    // 2005 writes a numeric default with a second pair of parentheses.
    const Answer a = ok("SELECT so.name AS [constraint], sc.text AS [default], sl.name as [column] "
                        "FROM sysobjects so INNER JOIN syscomments sc ON so.id = sc.id "
                        "INNER JOIN syscolumns sl ON so.parent_obj = sl.id AND so.id = sl.cdefault "
                        "WHERE so.parent_obj IN (SELECT id FROM sysobjects WHERE name = 'Orders') ORDER BY info");
    EXPECT_EQ(a.columns(), (QStringList{"constraint", "default", "column"}));
    const QString zero = v9() ? QStringLiteral("((0))") : QStringLiteral("(0)");
    // Sorted so the comparison does not hang on the order ORDER BY info happens to produce.
    EXPECT_EQ(Sorted(a.rows()),
              (QStringList{"DF_Orders_Amount|" + zero + "|Amount", "DF_Orders_Status|('N/A')|Status"}));
}

// ---- schemas ----------------------------------------------------------------------------------

TEST_P(CatalogConformance, InformationSchemaLookups) {
    struct Case {
        QString sql;
        QString column;
        QStringList v8;
        QStringList v9; // sorted
    };
    const Case cases[] = {
        {"SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = 'GetOrders'",
         "ROUTINE_SCHEMA",
         {"dbo"},
         {"Sales", "dbo"}},
        {"SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = 'fnScalar'",
         "ROUTINE_SCHEMA",
         {"dbo"},
         {"dbo"}},
        {"SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = 'Cust''Report'",
         "ROUTINE_SCHEMA",
         {"dbo"},
         {"dbo"}},
        {"SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = 'vOrders'",
         "TABLE_SCHEMA",
         {"dbo"},
         {"dbo"}},
        {"SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = 'vRegions'",
         "TABLE_SCHEMA",
         {},
         {"Sales"}},
        {"SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'Orders'",
         "TABLE_SCHEMA",
         {"dbo"},
         {"Sales", "dbo"}},
        {"SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'Regions'",
         "TABLE_SCHEMA",
         {},
         {"Sales"}},
        // TABLES lists views as well.
        {"SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'vOrders'",
         "TABLE_SCHEMA",
         {"dbo"},
         {"dbo"}},
        {"SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'NoSuchTable'", "TABLE_SCHEMA", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        const Answer a = ok(c.sql);
        EXPECT_EQ(a.columns(), QStringList{c.column});
        // Sorted first, so on 2005 "Sales" comes before "dbo", case-sensitive order putting
        // capitals first.
        EXPECT_EQ(Sorted(a.rows()), v9() ? c.v9 : c.v8);
    }
}

TEST_P(CatalogConformance, SchemaOfAnObjectById) {
    // On 2005 an object of the Sales schema, so the answer cannot be dbo; 2000 has no schemas, so
    // Log only supplies a valid id.
    const QString table = v9() ? QStringLiteral("Sales.Regions") : QStringLiteral("Log");
    const qint64 id = objectId(table);
    ASSERT_GT(id, 0);
    const QString modern =
        QStringLiteral("SELECT OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = %1").arg(id);
    switch (mode()) {
    case eng::VersionMode::Sql2005Sp2: {
        const Answer a = ok(modern);
        EXPECT_EQ(a.columns(), QStringList{""}); // an expression without alias has no name
        EXPECT_EQ(a.rows(), QStringList{"Sales"});
        break;
    }
    case eng::VersionMode::Sql2005Rtm: {
        // 2005 RTM knows sys.objects but not OBJECT_SCHEMA_NAME, error 195.
        const Answer a = fails(modern, 195);
        EXPECT_EQ(a.error.message, QStringLiteral("'OBJECT_SCHEMA_NAME' is not a recognized built-in function name."));
        break;
    }
    case eng::VersionMode::Sql2000: {
        // Neither the function nor sys.objects exists.
        const Answer a = Exec(*session, modern);
        EXPECT_FALSE(a.ok);
        EXPECT_TRUE(a.error.number == 195 || a.error.number == 208) << a.describe().toStdString();
        break;
    }
    }
    // The older form works everywhere; for a dbo object it names dbo.
    const Answer old =
        ok(QStringLiteral("SELECT USER_NAME(uid) FROM sysobjects WHERE [id] = %1").arg(objectId("Orders")));
    EXPECT_EQ(old.rows(), QStringList{"dbo"});
    if (v9()) {
        // On 2005 uid holds the schema id, and no user has the id of the schema Sales.
        EXPECT_EQ(ok(QStringLiteral("SELECT USER_NAME(uid) FROM sysobjects WHERE [id] = %1").arg(id)).rows(),
                  QStringList{"NULL"});
    }
}

// ---- object lists -----------------------------------------------------------------------------

TEST_P(CatalogConformance, ObjectListsByType) {
    struct Case {
        const char *cond;
        QStringList v8;
        QStringList v9;
    };
    const Case cases[] = {
        // Ordered without regard to case, as the default collation does.
        {kProcCond, {"aProc", "Cust'Report", "GetOrders"}, {"aProc", "Cust'Report", "GetOrders", "GetOrders"}},
        {kFuncCond, {"fnInline", "fnScalar", "fnTable"}, {"fnInline", "fnScalar", "fnTable"}},
        {kViewCond, {"vOrders"}, {"vOrders", "vRegions"}},
        {kTriggerCond, {"trCustomers"}, {"trCustomers"}},
        {kTableCond,
         {"Customers", "Log", "Odd]Name's", "Orders"},
         {"Customers", "Log", "Odd]Name's", "Orders", "Orders", "Regions"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cond);
        // No name or LIKE filter, so every object of the type except system tables.
        const Answer a = ok(ListQuery(c.cond));
        EXPECT_EQ(a.columns(), (QStringList{"name", "refdate", "id"}));
        EXPECT_EQ(a.column(0), v9() ? c.v9 : c.v8);
    }
}

TEST_P(CatalogConformance, ObjectListRowsCarryDateAndId) {
    const Answer a = ok(ListQuery(kViewCond, "vOrders"));
    ASSERT_EQ(a.first().rows.size(), 1);
    EXPECT_EQ(a.first().columns[1].typeName, QStringLiteral("datetime"));
    // refdate must be a valid datetime and id the object's id, the values the program reads from
    // each list row.
    EXPECT_TRUE(a.first().rows[0][1].toDateTime().isValid());
    EXPECT_EQ(a.first().rows[0][2].toLongLong(), objectId("vOrders"));
}

TEST_P(CatalogConformance, ObjectListNameAndSearchConditions) {
    struct Case {
        const char *cond;
        QString name;
        QString like;
        QStringList v8;
        QStringList v9;
    };
    const Case cases[] = {
        {kProcCond, "aProc", "", {"aProc"}, {"aProc"}},
        {kProcCond, "GetOrders", "", {"GetOrders"}, {"GetOrders", "GetOrders"}},
        {kProcCond, "", "get", {"GetOrders"}, {"GetOrders", "GetOrders"}}, // LIKE ignores case
        {kProcCond, "", "Cust'", {"Cust'Report"}, {"Cust'Report"}},
        {kProcCond, "", "zz", {}, {}},
        {kFuncCond, "", "fnS", {"fnScalar"}, {"fnScalar"}},      // the OR of the three kinds stays together
        {kFuncCond, "", "fn_nline", {"fnInline"}, {"fnInline"}}, // _ matches one character
        {kTableCond, "Odd]Name's", "", {"Odd]Name's"}, {"Odd]Name's"}},
        {kTableCond, "", "o", {"Odd]Name's", "Orders"}, {"Odd]Name's", "Orders", "Orders"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cond) + " name=" + c.name.toStdString() + " like=" + c.like.toStdString());
        EXPECT_EQ(ok(ListQuery(c.cond, c.name, c.like)).column(0), v9() ? c.v9 : c.v8);
    }
}

TEST_P(CatalogConformance, ObjectListWithoutTypeConditionIsASyntaxError) {
    // The text ListQuery would build with an empty condition: nothing sits between "where" and
    // "and", and SQL Server answers 156.
    Answer a = fails("select name, refdate, id from sysobjects where  and xtype <> 'S'  order by name", 156);
    EXPECT_EQ(a.error.message, QStringLiteral("Incorrect syntax near the keyword 'and'."));
    a = fails("select name, refdate, id from sysobjects where  order by name", 156);
    EXPECT_EQ(a.error.message, QStringLiteral("Incorrect syntax near the keyword 'order'."));
}

TEST_P(CatalogConformance, SystemTablesAreListedWithTypeS) {
    EXPECT_NE(ok("SELECT COUNT(*) FROM sysobjects WHERE xtype = 'S'").rows(), QStringList{"0"});
    // ... and the user-table list never shows them.
    const Answer a =
        ok(QStringLiteral("select name, refdate, id from sysobjects where ") + kTableCond + " order by name");
    EXPECT_FALSE(a.column(0).contains("sysobjects", Qt::CaseInsensitive));
}

TEST_P(CatalogConformance, RelationshipList) {
    // One row per foreign key; id is the constraint's own object id.
    const Answer a = ok(QStringLiteral("SELECT so.name AS name, so.refdate AS refdate, so.id AS id ") + kFkJoins +
                        "ORDER BY so.name");
    EXPECT_EQ(a.columns(), (QStringList{"name", "refdate", "id"}));
    EXPECT_EQ(a.column(0), QStringList{"FK_Orders_Customers"});
    EXPECT_EQ(a.column(2), QStringList{QString::number(objectId("FK_Orders_Customers"))});
}

TEST_P(CatalogConformance, ClusteredKeyList) {
    // DISTINCT folds the repeats caused by several children of a table; LIKE 'pk%' ignores case,
    // and id is the table's id, not the key's.
    const Answer a =
        ok(QStringLiteral("SELECT DISTINCT si.name as [name], so2.refdate AS refdate, so2.id AS id  ") + kKeyJoins +
           "WHERE si.indid = 1 AND  si.name LIKE 'pk%' AND "
           "INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
           "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 ORDER BY si.name");
    EXPECT_EQ(a.column(0), (QStringList{"PK_Customers", "PK_Orders"}));
    EXPECT_EQ(a.column(2), (QStringList{QString::number(objectId("Customers")), QString::number(objectId("Orders"))}));
}

// ---- owners -----------------------------------------------------------------------------------

TEST_P(CatalogConformance, OwnerOfAnObject) {
    struct Case {
        QString name;
        QString typeCond;
        QStringList rows;
    };
    const Case cases[] = {
        // On 2005 sysobjects.uid is the schema id, which matches no user for Sales: only dbo joins.
        {"GetOrders", "so.xtype = 'P'", {"GetOrders|dbo"}},
        {"fnInline", "so.xtype in ('FN','IF','TF')", {"fnInline|dbo"}},
        {"fnTable", "so.xtype in ('FN','IF','TF')", {"fnTable|dbo"}},
        {"Cust'Report", "so.xtype = 'P'", {"Cust'Report|dbo"}},
        {"Orders", "so.xtype = 'U'", {"Orders|dbo"}},
        {"Orders", "so.xtype = ''", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.typeCond.toStdString());
        const Answer a = ok(QStringLiteral("SELECT so.name AS ObjectName, su.name AS Owner "
                                           "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid "
                                           "WHERE so.name = '%1' AND %2")
                                .arg(Quoted(c.name), c.typeCond));
        EXPECT_EQ(a.columns(), (QStringList{"ObjectName", "Owner"}));
        EXPECT_EQ(a.rows(), c.rows);
    }
}

TEST_P(CatalogConformance, AllOwners) {
    const Answer a =
        ok("SELECT DISTINCT su.name AS Owner FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
    EXPECT_EQ(a.columns(), QStringList{"Owner"});
    // 2000 keeps its system tables under dbo; 2005 under the schema sys.
    EXPECT_EQ(Sorted(a.rows()), v9() ? (QStringList{"dbo", "sys"}) : QStringList{"dbo"});
}

// ---- foreign-key and key texts ----------------------------------------------------------------

TEST_P(CatalogConformance, ForeignKeyColumns) {
    // Column names come from syscolumns of the referencing and the referenced table, picked by
    // fkey1 and rkey1.
    const Answer a = ok(QStringLiteral("SELECT so.name AS foreignkey, scf.name AS foreigncolumn, "
                                       "sor.name AS referencedtable, scr.name AS referencedcolumn, "
                                       "sof.name AS tablename ") +
                        kFkJoins + "WHERE so.name = 'FK_Orders_Customers' ORDER BY scf.name");
    EXPECT_EQ(a.columns(),
              (QStringList{"foreignkey", "foreigncolumn", "referencedtable", "referencedcolumn", "tablename"}));
    EXPECT_EQ(a.rows(), QStringList{"FK_Orders_Customers|CustomerID|Customers|CustomerID|Orders"});
}

TEST_P(CatalogConformance, ClusteredKeyColumnsRepeatPerDependentObject) {
    struct Case {
        QString key;
        int rows; // key columns x objects whose parent is the table
        QString row;
    };
    const Case cases[] = {
        {"PK_Orders", 4, "PK_Orders|OrderID|1|Orders"},             // key, foreign key, two defaults
        {"PK_Customers", 2, "PK_Customers|CustomerID|1|Customers"}, // key, trigger
        {"pk_orders", 4, "PK_Orders|OrderID|1|Orders"},
        {"IX_Orders_Cust", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // No DISTINCT here, so a key column appears once per child of its table: PK_Orders has one
        // column and four children, giving 4 rows.
        const Answer a = ok(QStringLiteral("SELECT si.name as [name], so2.refdate AS refdate, so2.id AS id, "
                                           "sc.name AS [column], sk.indid, so2.name as [tablename] ") +
                            kKeyJoins + "WHERE si.indid = 1 AND  si.name = '" + c.key +
                            "' AND INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
                            "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 ");
        EXPECT_EQ(a.columns(), (QStringList{"name", "refdate", "id", "column", "indid", "tablename"}));
        const QStringList rows = Project(a, {0, 3, 4, 5});
        EXPECT_EQ(rows.size(), c.rows);
        for (const QString &r : rows)
            EXPECT_EQ(r, c.row);
    }
}

} // namespace

// Instantiates the suite for the version modes the support header defines.
QBL_CONFORMANCE_MODES(CatalogConformance);
