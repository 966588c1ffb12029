// What install scripts read and run beyond the core catalog: the compatibility and catalog
// views on keys, files, modules and principals, the catalog reports (sp_help, sp_helpindex,
// sp_columns, sp_spaceused), UPDATE/DELETE with a FROM clause, and the old outer-join operators.
// Each table row is a statement and the answer SQL Server gives; the suite runs in each version mode.

#include <gtest/gtest.h>
#include <vector>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;
using qbltest::EngineFixture;
using qbltest::Rows;

namespace {

// Builds the shared database, with GO splitting it into batches. GREAL is inserted without
// Country, so the default gives it 'USA'. The IDENTITY column numbers the four orders 1 to 4 in
// insert order. PARIS has no order and order 4 has no lines, which the outer-join and FROM-clause
// tests below rely on.
const char *kShop = R"sql(CREATE DATABASE Shop
GO
USE Shop
GO
EXEC sp_addtype 'Phone', 'nvarchar(24)', 'NULL'
GO
CREATE TABLE Customers (
    CustomerID nchar(5) NOT NULL CONSTRAINT PK_Customers PRIMARY KEY,
    CompanyName nvarchar(40) NOT NULL,
    Country nvarchar(15) NULL CONSTRAINT DF_Customers_Country DEFAULT ('USA'),
    Fax Phone NULL
)
CREATE TABLE Orders (
    OrderID int IDENTITY(1, 1) NOT NULL CONSTRAINT PK_Orders PRIMARY KEY,
    CustomerID nchar(5) NULL CONSTRAINT FK_Orders_Customers REFERENCES Customers (CustomerID),
    OrderDate datetime NULL,
    Freight money NULL CONSTRAINT CK_Orders_Freight CHECK (Freight >= 0)
)
CREATE TABLE OrderLines (
    OrderID int NOT NULL,
    LineNumber int NOT NULL,
    Qty smallint NOT NULL,
    CONSTRAINT PK_OrderLines PRIMARY KEY (OrderID, LineNumber),
    CONSTRAINT FK_OrderLines_Orders FOREIGN KEY (OrderID) REFERENCES Orders (OrderID)
)
CREATE INDEX IX_Orders_Date ON Orders (OrderDate)
GO
CREATE VIEW CustomerOrders AS
SELECT c.CompanyName, o.OrderID FROM Customers c INNER JOIN Orders o ON o.CustomerID = c.CustomerID
GO
CREATE PROCEDURE OrdersOf @CustomerID nchar(5), @Count int OUTPUT AS
SELECT @Count = COUNT(*) FROM Orders WHERE CustomerID = @CustomerID
GO
INSERT INTO Customers (CustomerID, CompanyName, Country) VALUES ('ALFKI', 'Alfreds', 'Germany')
INSERT INTO Customers (CustomerID, CompanyName, Country) VALUES ('AROUT', 'Around the Horn', 'UK')
INSERT INTO Customers (CustomerID, CompanyName) VALUES ('GREAL', 'Great Lakes')
INSERT INTO Customers (CustomerID, CompanyName, Country) VALUES ('PARIS', 'Paris specialites', 'France')
INSERT INTO Orders (CustomerID, OrderDate, Freight) VALUES ('ALFKI', '19970825', 29.46)
INSERT INTO Orders (CustomerID, OrderDate, Freight) VALUES ('ALFKI', '19971003', 61.02)
INSERT INTO Orders (CustomerID, OrderDate, Freight) VALUES ('AROUT', '19961115', 41.95)
INSERT INTO Orders (CustomerID, OrderDate, Freight) VALUES ('GREAL', '19970430', 8.53)
INSERT INTO OrderLines VALUES (1, 1, 15)
INSERT INTO OrderLines VALUES (1, 2, 21)
INSERT INTO OrderLines VALUES (2, 1, 2)
INSERT INTO OrderLines VALUES (3, 1, 40)
GO
)sql";

using Case = qbltest::AnswerCase;

// Each test works on the instance built from kShop with Shop as the current database; the answer
// helpers come from AnswerTableTest.
class CatalogCompat : public qbltest::AnswerTableTest {
protected:
    // gtest calls SetUp before each test, so what one test changes (renamed keys, deleted lines)
    // does not carry into the next.
    void SetUp() override { open("catcompat", kShop, "Shop"); }
};

// Reads the old system tables and the INFORMATION_SCHEMA views from the user database; the
// expected rows list every constraint kShop declares.
TEST_P(CatalogCompat, CompatibilityViewsOfEveryDatabase) {
    // In the sysconstraints case, status & 15 keeps the constraint kind: 1 for the primary key, 3
    // for the foreign key, 4 for the check. Only the check sits on a column (Freight, colid 4);
    // the others show colid 0. The log file has groupid 0 because it belongs to no filegroup.
    expectAnswers({
        {"SELECT OBJECT_NAME(constid), OBJECT_NAME(fkeyid), OBJECT_NAME(rkeyid), COL_NAME(fkeyid, fkey), "
         "COL_NAME(rkeyid, rkey), keyno FROM sysforeignkeys ORDER BY 1",
         "FK_OrderLines_Orders|OrderLines|Orders|OrderID|OrderID|1;"
         "FK_Orders_Customers|Orders|Customers|CustomerID|CustomerID|1"},
        // the name of a column's default, as scripts find it before dropping the column
        {"SELECT OBJECT_NAME(constid) FROM sysconstraints WHERE id = OBJECT_ID('Customers') AND colid = 3",
         "DF_Customers_Country"},
        {"SELECT OBJECT_NAME(constid), colid, status & 15 FROM dbo.sysconstraints WHERE id = OBJECT_ID('Orders') "
         "ORDER BY 1",
         "CK_Orders_Freight|4|4;FK_Orders_Customers|0|3;PK_Orders|0|1"},
        // what a view or procedure reads
        {"SELECT OBJECT_NAME(id), OBJECT_NAME(depid) FROM sysdepends ORDER BY 1, 2",
         "CustomerOrders|Customers;CustomerOrders|Orders;OrdersOf|Orders"},
        {"SELECT fileid, groupid, RTRIM(name) FROM sysfiles ORDER BY fileid", "1|1|Shop;2|0|Shop_log"},
        {"SELECT COUNT(*) FROM Shop..sysfiles WHERE RTRIM(filename) LIKE '%Shop.mdf'", "1"},
        {"SELECT RTRIM(name), fileid FROM master..sysaltfiles WHERE dbid = DB_ID('Shop') ORDER BY fileid",
         "Shop|1;Shop_log|2"},
        {"SELECT name FROM master.dbo.sysdevices WHERE phyname LIKE '%master.mdf' OR name = 'mastlog' ORDER BY name",
         "master;mastlog"},
        {"SELECT CONSTRAINT_NAME, TABLE_NAME, CONSTRAINT_TYPE FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS "
         "WHERE TABLE_NAME = 'Orders' ORDER BY CONSTRAINT_NAME",
         "CK_Orders_Freight|Orders|CHECK;FK_Orders_Customers|Orders|FOREIGN KEY;PK_Orders|Orders|PRIMARY KEY"},
        {"SELECT CONSTRAINT_NAME, COLUMN_NAME, ORDINAL_POSITION FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE "
         "WHERE TABLE_NAME = 'OrderLines' ORDER BY CONSTRAINT_NAME, ORDINAL_POSITION",
         "FK_OrderLines_Orders|OrderID|1;PK_OrderLines|OrderID|1;PK_OrderLines|LineNumber|2"},
        {"SELECT CONSTRAINT_NAME, UNIQUE_CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE FROM "
         "INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS ORDER BY CONSTRAINT_NAME",
         "FK_OrderLines_Orders|PK_Orders|NO ACTION|NO ACTION;FK_Orders_Customers|PK_Customers|NO ACTION|NO ACTION"},
    });
    // Dropping the view must also drop its dependency rows, leaving only the procedure's single
    // row.
    run("DROP VIEW CustomerOrders");
    EXPECT_EQ(answer("SELECT OBJECT_NAME(id) FROM sysdepends").join(u';'), QStringLiteral("OrdersOf"));
    // the usual guard of an install script
    EXPECT_EQ(answer("IF NOT EXISTS (SELECT * FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE CONSTRAINT_NAME = "
                     "'PK_Orders') SELECT 'missing' ELSE SELECT 'there'"),
              QStringList{"there"});
    // on 2000 only master holds the server's views; on 2005 every database shows them
    EXPECT_EQ(errorOf("SELECT COUNT(*) FROM sysaltfiles"), v9() ? 0 : 208);
    // 208 is the unknown-object error: on 2000 these server tables are reached only through
    // master, as the master.. queries above do.
    EXPECT_EQ(errorOf("SELECT COUNT(*) FROM syslogins"), v9() ? 0 : 208);
}

// The system tables are found by their names in any case, from this database and another, and
// each answer follows the catalog as it changes.
TEST_P(CatalogCompat, SystemTablesInAnyCaseAndAfterChanges) {
    // Kept in a variable so the same query is asked before the CREATE, after it and after the
    // DROP.
    const char *count = "SELECT COUNT(*) FROM SysObjects WHERE name = 'Extra'";
    // Names that differ only in case are still found. master..SYSOBJECTS gives 0 because Orders
    // lives in Shop, and indid 1 exists because PK_Orders is clustered.
    expectAnswers({
        {"SELECT COUNT(*) FROM SYSCOLUMNS WHERE id = OBJECT_ID('Orders')", "4"},
        {"SELECT COUNT(*) FROM sysObjects WHERE name = 'Orders'", "1"},
        {"SELECT COUNT(*) FROM master..SYSOBJECTS WHERE name = 'Orders'", "0"},
        {"SELECT COUNT(*) FROM Shop..sysindexes WHERE id = OBJECT_ID('Orders') AND indid = 1", "1"},
        {count, "0"},
    });
    run("CREATE TABLE Extra (x int)");
    EXPECT_EQ(answer(count), QStringList{"1"});
    run("DROP TABLE Extra");
    EXPECT_EQ(answer(count), QStringList{"0"});
    // A misspelt system table name is an unknown object, not a case variant.
    EXPECT_EQ(errorOf("SELECT COUNT(*) FROM sysobjectz"), 208);
}

// The server views must reflect a new login and a new database without reconnecting.
TEST_P(CatalogCompat, ServerViewsFollowLoginsAndDatabases) {
    run("EXEC sp_addlogin 'shopclerk', 'S3cret!', 'Shop'");
    // Each database has one data file with fileid 1 in sysaltfiles, so the count of 5 covers every
    // database present at this point, Shop included.
    expectAnswers({
        {"SELECT loginname, dbname, isntname FROM master..syslogins WHERE name = 'shopclerk'", "shopclerk|Shop|0"},
        {"SELECT COUNT(*) FROM master..sysaltfiles WHERE fileid = 1", "5"},
    });
    run("CREATE DATABASE Stock");
    // Each database also has its log as fileid 2, so once Stock exists the log rows number one
    // more than the five data files counted before: 6.
    EXPECT_EQ(answer("SELECT COUNT(*) FROM master..sysaltfiles WHERE fileid = 2"), QStringList{"6"});
}

// On 2000 SCHEMATA has one row per database, each with schema dbo. On 2005 it lists the schemas of
// the current database, so sys shows beside dbo.
TEST_P(CatalogCompat, SchemataListsDatabasesOn2000AndSchemasOn2005) {
    if (v9())
        expectAnswers({{"SELECT CATALOG_NAME, SCHEMA_NAME, SCHEMA_OWNER FROM INFORMATION_SCHEMA.SCHEMATA "
                        "WHERE SCHEMA_NAME IN ('dbo', 'sys') ORDER BY SCHEMA_NAME",
                        "Shop|dbo|dbo;Shop|sys|sys"}});
    else
        expectAnswers({{"SELECT CATALOG_NAME, SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE CATALOG_NAME IN "
                        "('Shop', 'master') ORDER BY CATALOG_NAME",
                        "master|dbo;Shop|dbo"}});
}

// Under the 2000 mode these 2005 catalog views do not exist and give 208.
TEST_P(CatalogCompat, CatalogViewsOf2005) {
    if (!v9()) {
        EXPECT_EQ(errorOf("SELECT * FROM sys.types"), 208);
        EXPECT_EQ(errorOf("SELECT * FROM sys.sql_modules"), 208);
        return;
    }
    // max_length counts bytes: nvarchar reports 8000, Phone as nvarchar(24) reports 48, and the
    // nchar(5) parameter reports 10. The join of sql_modules with tables and primary keys must
    // find nothing, since only code objects carry a definition.
    expectAnswers({
        {"SELECT name, type, type_desc, is_fixed_role FROM sys.database_principals WHERE name IN ('dbo', 'public', "
         "'db_owner') ORDER BY name",
         "db_owner|R|DATABASE_ROLE|1;dbo|S|SQL_USER|0;public|R|DATABASE_ROLE|0"},
        {"SELECT OBJECT_NAME(object_id) FROM sys.sql_modules WHERE definition LIKE '%SELECT @Count = COUNT(*)%'",
         "OrdersOf"},
        {"SELECT COUNT(*) FROM sys.sql_modules m INNER JOIN sys.objects o ON o.object_id = m.object_id "
         "WHERE o.type IN ('U', 'PK')",
         "0"},
        {"SELECT COL_NAME(ic.object_id, ic.column_id), ic.key_ordinal FROM sys.index_columns ic INNER JOIN "
         "sys.indexes i ON i.object_id = ic.object_id AND i.index_id = ic.index_id WHERE i.name = 'PK_OrderLines' "
         "ORDER BY ic.key_ordinal",
         "OrderID|1;LineNumber|2"},
        {"SELECT OBJECT_NAME(constraint_object_id), COL_NAME(parent_object_id, parent_column_id), "
         "OBJECT_NAME(referenced_object_id), COL_NAME(referenced_object_id, referenced_column_id) "
         "FROM sys.foreign_key_columns ORDER BY 1",
         "FK_OrderLines_Orders|OrderID|Orders|OrderID;FK_Orders_Customers|CustomerID|Customers|CustomerID"},
        {"SELECT name, system_type_id, max_length, is_user_defined FROM sys.types WHERE name IN ('int', 'money', "
         "'nvarchar', 'Phone') ORDER BY name",
         "int|56|4|0;money|60|8|0;nvarchar|231|8000|0;Phone|231|48|1"},
        {"SELECT name, parameter_id, is_output, max_length FROM sys.parameters WHERE object_id = "
         "OBJECT_ID('OrdersOf') ORDER BY parameter_id",
         "@CustomerID|1|0|10;@Count|2|1|4"},
    });
}

// Roles made by the 2000 procedures and by the 2005 statements show in both the old and the new
// catalog.
TEST_P(CatalogCompat, RolesAreDatabasePrincipals) {
    run("EXEC sp_addrole 'clerks'");
    // Adding the same role again is refused with 15023, and the first one stays.
    EXPECT_EQ(errorOf("EXEC sp_addrole 'clerks'"), 15023);
    // The first user role gets uid 16400 and issqlrole 1; on 2005 the role created next takes
    // 16401, as the ordered query below checks.
    EXPECT_EQ(answer("SELECT uid, issqlrole FROM sysusers WHERE name = 'clerks'"), QStringList{"16400|1"});
    if (v9()) {
        // auditors does not exist yet, so the guard lets CREATE ROLE run.
        run("IF NOT EXISTS (SELECT * FROM sys.database_principals WHERE name = N'auditors' AND type = 'R') "
            "CREATE ROLE auditors");
        EXPECT_EQ(answer("SELECT name, principal_id, type_desc FROM sys.database_principals WHERE principal_id >= "
                         "16400 ORDER BY principal_id")
                      .join(u';'),
                  QStringLiteral("clerks|16400|DATABASE_ROLE;auditors|16401|DATABASE_ROLE"));
        run("DROP ROLE auditors");
        // A second drop of the same role must fail rather than pass silently.
        EXPECT_EQ(errorOf("DROP ROLE auditors"), 15151);
    }
    run("EXEC sp_droprole 'clerks'");
    // 15014 is expected both for a role already dropped and for the fixed role db_owner.
    EXPECT_EQ(errorOf("EXEC sp_droprole 'clerks'"), 15014);
    EXPECT_EQ(errorOf("EXEC sp_droprole 'db_owner'"), 15014);
}

// For a table, sp_help returns result sets at fixed indices: the object row (0), its columns (1),
// identity (2), indexes (5), constraints (6) and the tables that reference it (7).
TEST_P(CatalogCompat, HelpReportsTablesAndProcedures) {
    ExecResult out = run("EXEC sp_help 'Orders'");
    // ASSERT_GE lets indices up to 6 be read before the exact count of 8 is checked further down.
    ASSERT_GE(out.resultSets.size(), 7);
    // section keeps the first three fields (name, owner and type) and leaves out the creation
    // time.
    EXPECT_EQ(Rows(out.resultSets[0]).first().section(u'|', 0, 2), QStringLiteral("Orders|dbo|user table"));
    EXPECT_EQ(qbltest::FirstColumn(out.resultSets[1]), (QStringList{"OrderID", "CustomerID", "OrderDate", "Freight"}));
    // The precision and scale fields keep their padding spaces, so this comparison is exact down
    // to the blanks.
    EXPECT_EQ(Rows(out.resultSets[1])[3], QStringLiteral("Freight|money|no|8|19   |4    |yes|(n/a)|(n/a)|NULL"));
    // Identity row: column, seed 1, increment 1, and 0 for the not-for-replication flag.
    EXPECT_EQ(Rows(out.resultSets[2]), QStringList{"OrderID|1|1|0"});
    // Indexes come sorted by name, each with its traits and key columns.
    EXPECT_EQ(Rows(out.resultSets[5]), (QStringList{"IX_Orders_Date|nonclustered located on PRIMARY|OrderDate",
                                                    "PK_Orders|clustered, unique, primary key located on "
                                                    "PRIMARY|OrderID"}));
    // The constraint rows are checked with contains because their order is not pinned. The check
    // text differs by version in brackets and spacing.
    const QStringList constraints = Rows(out.resultSets[6]);
    // the check's text as the server stores it
    EXPECT_TRUE(constraints.contains(
        QStringLiteral("CHECK on column Freight|CK_Orders_Freight|(n/a)|(n/a)|Enabled|Is_For_Replication|") +
        (v9() ? QStringLiteral("([Freight]>=(0))") : QStringLiteral("([Freight] >= 0)"))))
        << constraints.join(u'\n').toStdString();
    // The foreign key's continuation row has blank leading fields and carries the referenced table
    // in the last one.
    EXPECT_TRUE(constraints.contains(QStringLiteral(" | | | | | |REFERENCES Shop.dbo.Customers (CustomerID)")));
    // The eighth set exists only because OrderLines references Orders.
    ASSERT_EQ(out.resultSets.size(), 8);
    EXPECT_EQ(Rows(out.resultSets[7]), QStringList{"Shop.dbo.OrderLines: FK_OrderLines_Orders"});

    // For a procedure, the second set has one row per parameter: name, type, length in bytes,
    // precision, scale, order and collation. So nchar(5) gives 10 bytes and a precision of 5.
    out = run("EXEC sp_help OrdersOf");
    ASSERT_EQ(out.resultSets.size(), 2);
    EXPECT_EQ(Rows(out.resultSets[1]),
              (QStringList{"@CustomerID|nchar|10|5|0|1|SQL_Latin1_General_CP1_CI_AS", "@Count|int|4|10|0|2|NULL"}));
    // Without an argument, sp_help lists every object, then the user types; Phone's third field is
    // its length in bytes, 48.
    out = run("EXEC sp_help");
    ASSERT_EQ(out.resultSets.size(), 2);
    EXPECT_TRUE(Rows(out.resultSets[0]).contains(QStringLiteral("CustomerOrders|dbo|view")));
    EXPECT_EQ(Rows(out.resultSets[1]), QStringList{"Phone|nvarchar|48|yes"});
    // An unknown name gives 15009, the same error sp_spaceused gives below.
    EXPECT_EQ(errorOf("EXEC sp_help 'NoSuchThing'"), 15009);
}

// sp_helpindex accepts the name with or without its schema; the columns of a composite key are
// joined with ", " in key order.
TEST_P(CatalogCompat, HelpIndexColumnsAndSpaceUsed) {
    expectAnswers({
        {"EXEC sp_helpindex 'OrderLines'",
         "PK_OrderLines|clustered, unique, primary key located on PRIMARY|OrderID, LineNumber"},
        {"EXEC sp_helpindex 'dbo.Orders'", "IX_Orders_Date|nonclustered located on PRIMARY|OrderDate;"
                                           "PK_Orders|clustered, unique, primary key located on PRIMARY|OrderID"},
    });
    // sp_columns returns a single set with one row per column, in column order.
    ExecResult out = run("EXEC sp_columns 'Customers'");
    ASSERT_EQ(out.resultSets.size(), 1);
    QStringList cols;
    // Picks by position the column name, type name, precision, length, nullable flag, default text
    // and ordinal. Length counts bytes, so nchar(5) gives 10 and Phone gives 48, and Fax reports
    // its user type's name rather than nvarchar.
    for (const auto &row : out.resultSets[0].rows)
        cols << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                    .arg(row[3].toString(), row[5].toString(), row[6].toString(), row[7].toString(), row[10].toString(),
                         row[12].toString(), row[16].toString());
    EXPECT_EQ(cols, (QStringList{"CustomerID|nchar|5|10|0||1", "CompanyName|nvarchar|40|80|0||2",
                                 "Country|nvarchar|15|30|1|('USA')|3", "Fax|Phone|24|48|1||4"}));
    EXPECT_EQ(out.resultSets[0].columns[3].name, QStringLiteral("COLUMN_NAME"));
    // The named parameters narrow the result to one column, and an identity column reports its
    // type as "int identity".
    out = run("EXEC sp_columns @table_name = 'Orders', @column_name = 'OrderID'");
    ASSERT_EQ(out.resultSets[0].rows.size(), 1);
    EXPECT_EQ(out.resultSets[0].rows[0][5].toString(), QStringLiteral("int identity"));
    // An unknown table is no error for sp_columns: its one set comes back empty.
    EXPECT_TRUE(run("EXEC sp_columns 'NoSuchTable'").resultSets[0].rows.isEmpty());

    // For a table, sp_spaceused gives one row: the name, the row count (4 orders, padded and hence
    // trimmed) and sizes as text in KB, data at position 3.
    out = run("EXEC sp_spaceused 'Orders'");
    ASSERT_EQ(out.resultSets.size(), 1);
    EXPECT_EQ(out.resultSets[0].rows[0][0].toString(), QStringLiteral("Orders"));
    EXPECT_EQ(out.resultSets[0].rows[0][1].toString().trimmed(), QStringLiteral("4"));
    EXPECT_TRUE(out.resultSets[0].rows[0][3].toString().endsWith(QStringLiteral(" KB")));
    // Without an argument it reports the whole database in two sets, the first naming it.
    out = run("EXEC sp_spaceused");
    ASSERT_EQ(out.resultSets.size(), 2);
    EXPECT_EQ(out.resultSets[0].rows[0][0].toString(), QStringLiteral("Shop"));
    EXPECT_EQ(errorOf("EXEC sp_spaceused 'NoSuchTable'"), 15009);
}

// Each change runs on the state the previous ones left, so the order of the array matters.
TEST_P(CatalogCompat, UpdateAndDeleteWithAFromClause) {
    struct Change {
        const char *sql;
        qint64 rows;        // rows the statement touched
        const char *check;  // query after it
        const char *answer; // its rows
    };
    const Change changes[] = {
        // the target named by its alias
        {"UPDATE o SET Freight = o.Freight + 1 FROM Orders o INNER JOIN Customers c ON c.CustomerID = o.CustomerID "
         "WHERE c.Country = 'Germany'",
         2, "SELECT OrderID, Freight FROM Orders ORDER BY OrderID", "1|30.4600;2|62.0200;3|41.9500;4|8.5300"},
        // the target by its name, joined in the FROM clause
        {"UPDATE Orders SET Freight = 0 FROM Orders INNER JOIN Customers ON Customers.CustomerID = Orders.CustomerID "
         "WHERE Customers.Country = 'USA'",
         1, "SELECT Freight FROM Orders WHERE OrderID = 4", "0.0000"},
        // the target outside the FROM clause joins it
        {"UPDATE OrderLines SET Qty = Qty * 10 FROM Orders o WHERE o.OrderID = OrderLines.OrderID AND o.CustomerID = "
         "'AROUT'",
         1, "SELECT Qty FROM OrderLines ORDER BY OrderID, LineNumber", "15;21;2;400"},
        {"DELETE ol FROM OrderLines ol INNER JOIN Orders o ON o.OrderID = ol.OrderID WHERE o.OrderDate < '19970101'", 1,
         "SELECT OrderID, LineNumber FROM OrderLines ORDER BY OrderID, LineNumber", "1|1;1|2;2|1"},
        {"DELETE FROM OrderLines FROM Orders WHERE Orders.OrderID = OrderLines.OrderID AND Orders.Freight > 50", 1,
         "SELECT OrderID, LineNumber FROM OrderLines ORDER BY OrderID, LineNumber", "1|1;1|2"},
    };
    // The statement text goes with each failure, so a failing case names itself.
    for (const Change &c : changes) {
        const ExecResult out = run(QString::fromUtf8(c.sql));
        EXPECT_EQ(out.recordsAffected, c.rows) << c.sql;
        EXPECT_EQ(answer(QString::fromUtf8(c.check)).join(u';'), QString::fromUtf8(c.answer)) << c.sql;
    }
    // An UPDATE target that names neither a table nor an alias of its FROM is an unknown object
    // (208).
    EXPECT_EQ(errorOf("UPDATE x SET Freight = 1 FROM Orders o"), 208);
    // A column the target does not have gives 207, invalid column.
    EXPECT_EQ(errorOf("UPDATE o SET NoSuchColumn = 1 FROM Orders o"), 207);
    // rows another table still references stay
    EXPECT_EQ(errorOf("DELETE o FROM Orders o WHERE o.OrderID = 1"), 547);
}

// 547 is the constraint-conflict error. It is raised for a check, for a foreign key from either
// side, and also when the target is reached through FROM.
TEST_P(CatalogCompat, UpdateKeepsChecksAndKeys) {
    // The statements run in turn, and those that succeed change state: PARIS, which no order
    // references, becomes PARI2, and order 4 loses its customer. The queries below read that
    // state.
    expectErrors({
        {"UPDATE Orders SET Freight = -1 WHERE OrderID = 1", 547},                     // check
        {"UPDATE Orders SET CustomerID = 'NOONE' WHERE OrderID = 1", 547},             // key it holds
        {"UPDATE Customers SET CustomerID = 'ZZZZZ' WHERE CustomerID = 'ALFKI'", 547}, // key held on it
        {"UPDATE o SET CustomerID = 'NOONE' FROM Orders o WHERE o.OrderID = 2", 547},  // through FROM
        {"UPDATE Customers SET CustomerID = 'PARI2' WHERE CustomerID = 'PARIS'", 0},   // nobody refers to it
        {"UPDATE Orders SET CustomerID = NULL, Freight = 0 WHERE OrderID = 4", 0},
        {"UPDATE Customers SET CompanyName = 'Alfreds Futterkiste' WHERE CustomerID = 'ALFKI'", 0},
    });
    // the refused statements changed nothing
    EXPECT_EQ(answer("SELECT OrderID, CustomerID, Freight FROM Orders ORDER BY OrderID").join(u';'),
              QStringLiteral("1|ALFKI|29.4600;2|ALFKI|61.0200;3|AROUT|41.9500;4|NULL|0.0000"));
    // Only the rename changed the keys; the refused ALFKI rename left ALFKI in place.
    EXPECT_EQ(answer("SELECT CustomerID FROM Customers ORDER BY CustomerID").join(u';'),
              QStringLiteral("ALFKI;AROUT;GREAL;PARI2"));
    // execute is called directly rather than through errorOf, so the message text can be examined
    // and not only the number.
    ExecResult out;
    Error err;
    // AROUT is still referenced by order 3, so renaming it fails, and the message must name the
    // REFERENCE constraint and FK_Orders_Customers.
    ASSERT_FALSE(
        s->execute(QStringLiteral("UPDATE Customers SET CustomerID = 'X' WHERE CustomerID = 'AROUT'"), out, err));
    EXPECT_TRUE(err.message.contains(QStringLiteral("REFERENCE constraint"))) << err.message.toStdString();
    EXPECT_TRUE(err.message.contains(QStringLiteral("FK_Orders_Customers"))) << err.message.toStdString();
}

// *= keeps every row of the left table and =* every row of the right; the 2005 modes refuse both
// with 4147.
TEST_P(CatalogCompat, OldOuterJoinOperators) {
    const QString left = QStringLiteral("SELECT c.CustomerID, o.OrderID FROM Customers c, Orders o "
                                        "WHERE c.CustomerID *= o.CustomerID ORDER BY c.CustomerID, o.OrderID");
    if (v9()) {
        EXPECT_EQ(errorOf(left), 4147);
        return;
    }
    // PARIS has no order, so it shows once with a NULL OrderID.
    EXPECT_EQ(answer(left).join(u';'), QStringLiteral("ALFKI|1;ALFKI|2;AROUT|3;GREAL|4;PARIS|NULL"));
    // In the filtered case only orders with freight above 40 join: ALFKI keeps order 2 (61.02),
    // AROUT keeps order 3 (41.95), and GREAL is removed by the condition on the outer table. In
    // the three-table count, order 1 has two lines, orders 2 and 3 one each, order 4 none (one
    // NULL row) and PARIS none: 2 + 1 + 1 + 1 + 1 = 6.
    expectAnswers({
        {"SELECT c.CustomerID, o.OrderID FROM Orders o, Customers c WHERE o.CustomerID =* c.CustomerID "
         "ORDER BY c.CustomerID, o.OrderID",
         "ALFKI|1;ALFKI|2;AROUT|3;GREAL|4;PARIS|NULL"},
        // a condition on the inner table restricts what joins, not which outer rows show
        {"SELECT c.CustomerID, o.OrderID FROM Customers c, Orders o WHERE c.CustomerID *= o.CustomerID "
         "AND o.Freight > 40 AND c.CustomerID <> 'GREAL' ORDER BY c.CustomerID, o.OrderID",
         "ALFKI|2;AROUT|3;PARIS|NULL"},
        {"SELECT COUNT(*) FROM Customers c, Orders o, OrderLines l WHERE c.CustomerID *= o.CustomerID "
         "AND o.OrderID *= l.OrderID",
         "6"},
    });
    // Outer-joining the same two tables in both directions is refused with 301.
    EXPECT_EQ(errorOf("SELECT * FROM Customers c, Orders o WHERE c.CustomerID *= o.CustomerID AND o.CustomerID *= "
                      "c.CustomerID"),
              301);
}

// A prefix that names no table or alias in scope has its own error, not the 207 of an unknown
// column.
TEST_P(CatalogCompat, UnknownColumnPrefixIsNotAnUnknownColumn) {
    // The number depends on the version: 4104 on 2005, 107 on 2000.
    const int unbound = v9() ? 4104 : 107;
    expectErrors({
        {"SELECT x.OrderID FROM Orders o", unbound},
        {"SELECT Orders.OrderID FROM Orders o", unbound}, // the alias hides the name
        {"SELECT o.NoSuchColumn FROM Orders o", 207},
        {"SELECT Orders.NoSuchColumn FROM Orders", 207},
        {"SELECT NoSuchColumn FROM Orders", 207},
        {"SELECT o.OrderID FROM Orders o INNER JOIN Customers c ON c.CustomerID = z.CustomerID", unbound},
        {"UPDATE Orders SET Freight = 1 WHERE q.OrderID = 1", unbound},
        {"SELECT so.name FROM sysobjects so WHERE so.nosuch = 1", 207},
    });
}

// Each test runs once in each of the three modes, and the v9() branches separate the 2000 answers
// from the 2005 ones.
INSTANTIATE_TEST_SUITE_P(AllVersions, CatalogCompat,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2));

} // namespace
