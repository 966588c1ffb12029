// The embedded engine's T-SQL beyond the catalog queries: procedures, control flow,
// transactions, keys and constraints, table changes, version differences, parameters.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"

using namespace qbl::engine;
using qbltest::EngineFixture;
using qbltest::FirstColumn;
using qbltest::Rows;

namespace {

struct Outcome {
    bool ok = false;
    ExecResult out;
    Error err;
    QStringList rows(int set = 0) const {
        return set < out.resultSets.size() ? Rows(out.resultSets[set]) : QStringList();
    }
};

Outcome exec(Session &s, const QString &sql) {
    Outcome r;
    r.ok = s.execute(sql, r.out, r.err);
    return r;
}

const char *kShop =
    "CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
    "CREATE TABLE [Customers] ([CustomerID] [nchar] (5) NOT NULL, [Name] [nvarchar] (40) NULL,\n"
    " CONSTRAINT [PK_Customers] PRIMARY KEY CLUSTERED ([CustomerID]))\n"
    "CREATE TABLE [Orders] ([OrderID] [int] IDENTITY (10, 5) NOT NULL, [CustomerID] [nchar] (5) NULL,\n"
    " [Qty] [int] NOT NULL CONSTRAINT [DF_Orders_Qty] DEFAULT (1) CONSTRAINT [CK_Orders_Qty] CHECK ([Qty] > 0),\n"
    " CONSTRAINT [PK_Orders] PRIMARY KEY ([OrderID]),\n"
    " CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) REFERENCES [Customers] ([CustomerID]))\n"
    "INSERT INTO [Customers] VALUES ('ALFKI', 'Alfreds')\n"
    "INSERT INTO [Customers] VALUES ('BONAP', N'Bon app''')\n"
    "GO\n"
    "CREATE PROCEDURE [dbo].[AddOrder] @Customer nchar(5), @Qty int = 2, @NewId int OUTPUT\nAS\n"
    "SET NOCOUNT ON\n"
    "IF NOT EXISTS (SELECT * FROM Customers WHERE CustomerID = @Customer)\n"
    "BEGIN\n  RAISERROR ('No such customer %s', 16, 1, @Customer)\n  RETURN -1\nEND\n"
    "INSERT INTO Orders (CustomerID, Qty) VALUES (@Customer, @Qty)\n"
    "SET @NewId = @@IDENTITY\n"
    "SELECT OrderID, Qty FROM Orders WHERE OrderID = @NewId\n"
    "RETURN 7\n"
    "GO\n";

class EngineSql : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<EngineFixture>(QStringLiteral("sql"), VersionMode::Sql2005Sp2);
        ASSERT_TRUE(fx->load(QString::fromUtf8(kShop)));
        s = fx->connect(QStringLiteral("Shop"));
        ASSERT_TRUE(s);
    }
    std::unique_ptr<EngineFixture> fx;
    std::unique_ptr<Session> s;
};

TEST_F(EngineSql, ProcedureWithDefaultsOutputAndReturnValue) {
    QVector<Parameter> p(3);
    p[0].name = QStringLiteral("@Customer");
    p[0].value = QStringLiteral("ALFKI");
    p[1].name = QStringLiteral("@NewId");
    p[1].direction = Parameter::InputOutput;
    p[2].direction = Parameter::ReturnValue;
    ExecResult out;
    Error err;
    ASSERT_TRUE(s->callProcedure(QStringLiteral("AddOrder"), p, out, err)) << err.message.toStdString();
    EXPECT_EQ(out.returnValue, 7);
    EXPECT_EQ(p[2].value.toLongLong(), 7);
    EXPECT_EQ(p[1].value.toLongLong(), 10); // the identity seed
    ASSERT_EQ(out.resultSets.size(), 1);
    EXPECT_EQ(Rows(out.resultSets[0]), QStringList{"10|2"}); // @Qty took its default

    // From T-SQL: EXEC with a return variable and an OUTPUT variable
    Outcome r = exec(
        *s, QStringLiteral("DECLARE @id int, @rc int\nEXEC @rc = AddOrder 'BONAP', 3, @id OUTPUT\nSELECT @rc, @id"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(1), QStringList{"7|15"});

    // RAISERROR inside the procedure reaches the caller with the procedure's name
    r = exec(*s, QStringLiteral("DECLARE @id int\nEXEC AddOrder @Customer = 'NOONE', @NewId = @id OUTPUT"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err.number, 50000);
    EXPECT_EQ(r.err.message, QStringLiteral("No such customer NOONE"));
    EXPECT_EQ(r.err.procedure, QStringLiteral("AddOrder"));

    r = exec(*s, QStringLiteral("EXEC AddOrder"));
    EXPECT_EQ(r.err.number, 201) << r.err.message.toStdString();
}

TEST_F(EngineSql, ControlFlowAndVariables) {
    Outcome r =
        exec(*s, QStringLiteral("DECLARE @i int, @t varchar(20)\nSET @i = 0\nSET @t = ''\n"
                                "WHILE @i < 5\nBEGIN\n  SET @i = @i + 1\n  IF @i = 2 CONTINUE\n  IF @i = 4 BREAK\n"
                                "  SET @t = @t + CAST(@i AS varchar(2))\nEND\n"
                                "IF @t = '13' PRINT 'yes' ELSE PRINT 'no'\nSELECT @t AS t, LEN(@t) AS n"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.out.messages, QStringList{"yes"});
    EXPECT_EQ(r.rows(), QStringList{"13|2"});
    // assignment by SELECT keeps the last row
    r = exec(*s,
             QStringLiteral("DECLARE @n nvarchar(40)\nSELECT @n = Name FROM Customers ORDER BY CustomerID\nSELECT @n"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), QStringList{"Bon app'"});
    // variables are typed: too long a value for a column of the table fails, the declaration truncates nothing silently
    r = exec(*s, QStringLiteral("SELECT @undeclared"));
    EXPECT_EQ(r.err.number, 137);
    EXPECT_EQ(r.err.message, QStringLiteral("Must declare the scalar variable \"@undeclared\"."));
}

TEST_F(EngineSql, ExpressionsFollowTsql) {
    struct Case {
        const char *sql;
        const char *rows; // "|"-joined first row, or nullptr for an error
        int error;
    };
    const Case cases[] = {
        {"SELECT 'a' + 'b' + N'c'", "abc", 0},
        {"SELECT 7 / 2, 7 % 3, -7 / 2", "3|1|-3", 0},
        {"SELECT 1 / 0", nullptr, 8134},
        {"SELECT 5 % (2 - 2)", nullptr, 8134},
        {"SELECT ISNULL(NULL, 'x'), COALESCE(NULL, NULL, 3), NULLIF(1, 1)", "x|3|NULL", 0},
        {"SELECT LEN('ab  '), UPPER(N'straße'), LEFT('abcdef', 2), RIGHT('abcdef', 2), CHARINDEX('C', 'abcabc')",
         "2|STRASSE|ab|ef|3", 0},
        {"SELECT CASE WHEN 'ABC' = 'abc ' THEN 1 ELSE 0 END", "1", 0},
        {"SELECT CASE WHEN 'Ärger' LIKE 'ä%' THEN 1 ELSE 0 END, CASE WHEN 'abc' LIKE '[a-b]_c' THEN 1 ELSE 0 END",
         "1|1", 0},
        {"SELECT CONVERT(varchar(3), 'abcdef'), CAST('12' AS int) + 1", "abc|13", 0},
        {"SELECT DATEPART(year, '2007-02-28'), DATEDIFF(day, '2007-02-28', '2007-03-01')", "2007|1", 0},
        {"SELECT TOP 1 CustomerID FROM Customers ORDER BY CustomerID DESC", "BONAP", 0},
        {"SELECT TOP (1) c.[CustomerID] FROM [Shop].[dbo].[Customers] c", "ALFKI", 0},
        {"SELECT COUNT(*) FROM Shop..Customers WHERE Name LIKE 'alf%'", "1", 0},
        {"SELECT OBJECT_SCHEMA_NAME(OBJECT_ID('dbo.Orders'))", "dbo", 0},
        {"SELECT NoSuchFunction(1)", nullptr, 195},
        {"SELECT dbo.NoSuchFunction(1)", nullptr, 4121},
        {"SELECT x FROM", nullptr, 156},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        Outcome r = exec(*s, QString::fromUtf8(c.sql));
        if (c.rows) {
            ASSERT_TRUE(r.ok) << r.err.message.toStdString();
            ASSERT_FALSE(r.rows().isEmpty());
            EXPECT_EQ(r.rows().first(), QString::fromUtf8(c.rows));
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.err.number, c.error) << r.err.message.toStdString();
        }
    }
}

TEST_F(EngineSql, KeysAndConstraintsAreEnforced) {
    Outcome r = exec(*s, QStringLiteral("INSERT INTO Orders (CustomerID) VALUES ('XXXXX')"));
    EXPECT_EQ(r.err.number, 547);
    EXPECT_TRUE(r.err.message.contains(QStringLiteral("FK_Orders_Customers"))) << r.err.message.toStdString();
    r = exec(*s, QStringLiteral("INSERT INTO Orders (CustomerID, Qty) VALUES ('ALFKI', 0)"));
    EXPECT_EQ(r.err.number, 547);
    EXPECT_TRUE(r.err.message.contains(QStringLiteral("CK_Orders_Qty"))) << r.err.message.toStdString();
    r = exec(*s,
             QStringLiteral(
                 "INSERT INTO Orders (CustomerID) VALUES ('alfki')\nDELETE FROM Customers WHERE CustomerID = 'ALFKI'"));
    EXPECT_EQ(r.err.number, 547) << r.err.message.toStdString();
    EXPECT_TRUE(
        r.err.message.startsWith(QStringLiteral("The DELETE statement conflicted with the REFERENCE constraint")))
        << r.err.message.toStdString();
    EXPECT_EQ(r.out.recordsAffected, 1); // the insert before it ran
    r = exec(*s, QStringLiteral("SELECT OrderID, CustomerID, Qty FROM Orders"));
    // default applied; the two failed inserts took the identity values 10 and 15
    EXPECT_EQ(r.rows(), QStringList{"20|alfki|1"});
    r = exec(*s, QStringLiteral("UPDATE Orders SET OrderID = 3"));
    EXPECT_EQ(r.err.number, 8102);
    r = exec(*s, QStringLiteral("INSERT INTO Orders (OrderID, Qty) VALUES (99, 1)"));
    EXPECT_EQ(r.err.number, 544);
    r = exec(
        *s,
        QStringLiteral(
            "SET IDENTITY_INSERT Orders ON\nINSERT INTO Orders (OrderID, Qty) VALUES (99, 1)\n"
            "SET IDENTITY_INSERT Orders OFF\nINSERT INTO Orders (Qty) VALUES (2)\nSELECT MAX(OrderID) FROM Orders"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), QStringList{"104"});
    r = exec(*s, QStringLiteral("INSERT INTO Customers (CustomerID, Name) VALUES ('TOOLONG', 'x')"));
    EXPECT_EQ(r.err.number, 8152);
    // UPDATE converts like INSERT: too long fails, nchar pads
    r = exec(*s, QStringLiteral("UPDATE Customers SET Name = REPLICATE('x', 41)"));
    EXPECT_EQ(r.err.number, 8152) << r.err.message.toStdString();
    r = exec(*s, QStringLiteral("INSERT INTO Customers (CustomerID) VALUES ('Z')\nUPDATE Customers SET CustomerID = "
                                "'AB' WHERE CustomerID = 'z'\n"
                                "SELECT '[' + CustomerID + ']' FROM Customers WHERE CustomerID = 'ab'"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), QStringList{"[AB   ]"});
    EXPECT_EQ(r.out.resultSets.value(0).columns.value(0).name, QString()); // an expression has no column name
}

// A dropped index is gone for good: the same index can be created again, and it works.
TEST_F(EngineSql, DroppedIndexCanBeCreatedAgain) {
    for (const char *unique : {"", "UNIQUE "}) {
        SCOPED_TRACE(unique);
        const QString create =
            QStringLiteral("CREATE %1CLUSTERED INDEX [IX_Name] ON [Customers] ([Name])").arg(QLatin1String(unique));
        Outcome r = exec(*s, QStringLiteral("ALTER TABLE [Orders] DROP CONSTRAINT [FK_Orders_Customers]\n"
                                            "ALTER TABLE [Customers] DROP CONSTRAINT [PK_Customers]"));
        r = exec(*s, create + QStringLiteral("\nDROP INDEX [Customers].[IX_Name]\n") + create);
        EXPECT_TRUE(r.ok) << r.err.message.toStdString();
        r = exec(*s, QStringLiteral("SELECT name, indid FROM sysindexes WHERE id = object_id('Customers') AND indid "
                                    "BETWEEN 1 AND 254\nDROP INDEX [Customers].[IX_Name]"));
        EXPECT_EQ(r.rows(), QStringList{"IX_Name|1"});
    }
    Outcome r = exec(*s, QStringLiteral("CREATE UNIQUE INDEX [IX_Name] ON [Customers] ([Name])\n"
                                        "INSERT INTO [Customers] VALUES ('OTHER', 'Alfreds')"));
    EXPECT_EQ(r.err.number, 2601) << r.err.message.toStdString();
}

TEST_F(EngineSql, TransactionsRollBack) {
    Outcome r = exec(*s, QStringLiteral("BEGIN TRAN\nINSERT INTO Customers VALUES ('CHOPS', 'c')\nROLLBACK\n"
                                        "SELECT COUNT(*) FROM Customers"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), QStringList{"2"});
    // a transaction spans batches on one session
    ASSERT_TRUE(exec(*s, QStringLiteral("BEGIN TRANSACTION\nINSERT INTO Customers VALUES ('CHOPS', 'c')")).ok);
    EXPECT_EQ(exec(*s, QStringLiteral("SELECT @@TRANCOUNT")).rows(), QStringList{"1"});
    ASSERT_TRUE(exec(*s, QStringLiteral("COMMIT")).ok);
    auto other = fx->connect(QStringLiteral("Shop"));
    EXPECT_EQ(exec(*other, QStringLiteral("SELECT COUNT(*) FROM Customers")).rows(), QStringList{"3"});
    EXPECT_EQ(exec(*s, QStringLiteral("COMMIT")).err.number, 3902);
}

TEST_F(EngineSql, TableChangesKeepData) {
    Outcome r = exec(
        *s,
        QStringLiteral(
            "ALTER TABLE Customers ADD [City] varchar(20) NULL, [Rank] int NOT NULL CONSTRAINT DF_Rank DEFAULT (5)\n"
            "ALTER TABLE Customers ALTER COLUMN [Name] nvarchar(60) NOT NULL\n"
            "SELECT CustomerID, Name, City, Rank FROM Customers ORDER BY CustomerID"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), (QStringList{"ALFKI|Alfreds|NULL|5", "BONAP|Bon app'|NULL|5"}));
    EXPECT_EQ(
        exec(*s, QStringLiteral(
                     "SELECT length, isnullable FROM syscolumns WHERE id = OBJECT_ID('Customers') AND name = 'Name'"))
            .rows(),
        QStringList{"120|0"});
    // the primary key still holds after the table was rebuilt
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO Customers (CustomerID, Name) VALUES ('ALFKI', 'again')")).err.number,
              2627);
    r = exec(*s,
             QStringLiteral("ALTER TABLE Customers DROP CONSTRAINT DF_Rank\nALTER TABLE Customers DROP COLUMN Rank\n"
                            "SELECT name FROM syscolumns WHERE id = OBJECT_ID('Customers') ORDER BY colid"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), (QStringList{"CustomerID", "Name", "City"}));
    EXPECT_EQ(exec(*s, QStringLiteral("DROP TABLE Customers")).err.number, 3726);
}

// ALTER TABLE's DROP and CHECK | NOCHECK CONSTRAINT take lists of names and act on every name
// (DROP: COLUMN or CONSTRAINT before a name holds for the names after it), on a table of the
// database and on a #temporary table.
TEST_F(EngineSql, AlterTableListsActOnEveryName) {
    const QString disabled = QStringLiteral("SELECT name, OBJECTPROPERTY(id, 'CnstIsDisabled') FROM sysobjects "
                                            "WHERE xtype IN ('C', 'F') ORDER BY name");
    Outcome r = exec(*s, QStringLiteral("ALTER TABLE Orders NOCHECK CONSTRAINT CK_Orders_Qty, FK_Orders_Customers\n") +
                             disabled);
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows().join(u';').toStdString(), "CK_Orders_Qty|1;FK_Orders_Customers|1");
    r = exec(*s, QStringLiteral("ALTER TABLE Orders CHECK CONSTRAINT FK_Orders_Customers, Nope"));
    EXPECT_EQ(r.err.number, 4917);
    EXPECT_EQ(r.err.message.toStdString(), "Constraint 'Nope' does not exist.");
    r = exec(*s, QStringLiteral("ALTER TABLE Customers ADD a int NULL, b int NULL, c int NULL\n"
                                "ALTER TABLE Customers DROP COLUMN a, b\n"
                                "ALTER TABLE Orders DROP CONSTRAINT DF_Orders_Qty, CK_Orders_Qty, COLUMN Qty\n"
                                "SELECT o.name + '.' + c.name FROM syscolumns c INNER JOIN sysobjects o ON o.id = c.id "
                                "WHERE o.name IN ('Customers', 'Orders') ORDER BY o.name, c.colid"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows().join(u';').toStdString(),
              "Customers.CustomerID;Customers.Name;Customers.c;Orders.OrderID;Orders.CustomerID");
    EXPECT_EQ(exec(*s, disabled).rows().join(u';').toStdString(), "FK_Orders_Customers|1");
    r = exec(*s, QStringLiteral("CREATE TABLE #t (a int, b int, c int)\nINSERT INTO #t VALUES (1, 2, 3)\n"
                                "ALTER TABLE #t DROP COLUMN a, b\nSELECT * FROM #t"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    ASSERT_EQ(r.out.resultSets.size(), 1);
    EXPECT_EQ(r.out.resultSets[0].columns.size(), 1);
    EXPECT_EQ(r.rows().join(u';').toStdString(), "3");
}

TEST_F(EngineSql, TriggersAreStoredAndRun) {
    ASSERT_TRUE(fx->load(QStringLiteral("CREATE TRIGGER [trOrders] ON [Orders] FOR INSERT AS\nUPDATE Orders SET Qty = "
                                        "Qty * 10 WHERE OrderID IN (SELECT OrderID FROM inserted)\n"),
                         QStringLiteral("Shop")));
    EXPECT_EQ(exec(*s, QStringLiteral("SELECT so.name, p.name FROM sysobjects so JOIN sysobjects p ON p.id = "
                                      "so.parent_obj WHERE so.xtype = 'TR'"))
                  .rows(),
              QStringList{"trOrders|Orders"});
    Outcome r = exec(*s, QStringLiteral("INSERT INTO Orders (Qty) VALUES (7)\nSELECT Qty FROM Orders WHERE OrderID = "
                                        "SCOPE_IDENTITY()"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), QStringList{"70"});
}

TEST_F(EngineSql, ModulesMustStartTheBatchAndViewsAreChecked) {
    Outcome r = exec(*s, QStringLiteral("SELECT 1\nCREATE VIEW v AS SELECT 1 AS x"));
    EXPECT_EQ(r.err.number, 111);
    r = exec(*s, QStringLiteral("CREATE VIEW v AS SELECT NoSuchColumn FROM Customers"));
    EXPECT_EQ(r.err.number, 207);
    EXPECT_EQ(exec(*s, QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = 'v'")).rows(), QStringList{"0"});
    r = exec(*s, QStringLiteral("CREATE VIEW [v w] AS SELECT CustomerID AS id, Name + '!' AS shout FROM Customers"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(exec(*s, QStringLiteral("SELECT shout FROM [dbo].[v w] WHERE id = 'bonap'")).rows(),
              QStringList{"Bon app'!"});
    r = exec(*s, QStringLiteral("CREATE FUNCTION dbo.f (@a int) RETURNS TABLE AS RETURN (SELECT @a AS a)"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(exec(*s, QStringLiteral("SELECT xtype FROM sysobjects WHERE name = 'f'")).rows(), QStringList{"IF"});
    r = exec(*s, QStringLiteral("SELECT * FROM dbo.f(1)"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), QStringList{"1"});
}

TEST_F(EngineSql, PositionalAndNamedParameters) {
    QVector<Parameter> p(2);
    p[0].value = QStringLiteral("ALFKI");
    p[1].name = QStringLiteral("@suffix");
    p[1].value = QStringLiteral("?");
    ExecResult out;
    Error err;
    ASSERT_TRUE(s->execute(QStringLiteral("SELECT Name + @suffix FROM Customers WHERE CustomerID = ? AND Name <> '?'"),
                           p, out, err))
        << err.message.toStdString();
    EXPECT_EQ(Rows(out.resultSets.value(0)), QStringList{"Alfreds?"});
}

TEST_F(EngineSql, ExecuteSqlWithParametersAndCatalogViews) {
    Outcome r =
        exec(*s, QStringLiteral(
                     "DECLARE @n int\nEXEC sp_executesql N'SELECT @x = COUNT(*) FROM Customers WHERE Name LIKE @p', "
                     "N'@p nvarchar(10), @x int OUTPUT', @p = N'b%', @x = @n OUTPUT\nSELECT @n"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), QStringList{"1"});
    r = exec(
        *s,
        QStringLiteral(
            "SELECT i.name, i.type_desc, i.is_primary_key FROM sys.indexes i WHERE i.object_id = OBJECT_ID('Orders')\n"
            "SELECT name FROM sys.foreign_keys WHERE parent_object_id = OBJECT_ID('Orders')\n"
            "SELECT definition FROM sys.default_constraints WHERE name = 'DF_Orders_Qty'"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(0), QStringList{"PK_Orders|CLUSTERED|1"});
    EXPECT_EQ(r.rows(1), QStringList{"FK_Orders_Customers"});
    EXPECT_EQ(r.rows(2), QStringList{"((1))"});
}

TEST_F(EngineSql, PermissionStatementsNeedExistingObjects) {
    Outcome r = exec(
        *s,
        QStringLiteral("GRANT EXECUTE ON [dbo].[AddOrder] TO public\nGRANT SELECT ON Customers TO public\nSELECT 1"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(), QStringList{"1"});
    r = exec(*s, QStringLiteral("GRANT SELECT ON NoSuchTable TO public"));
    EXPECT_EQ(r.err.number, 15151);
}

TEST_F(EngineSql, InjectedFaultsFailTheChosenCall) {
    injectFault(fx->instance(), 1,
                Error{-2147217885, 16, 1, 1, QString(), QStringLiteral("Row handle referred to a deleted row.")});
    EXPECT_TRUE(exec(*s, QStringLiteral("SELECT 1")).ok);
    Outcome r = exec(*s, QStringLiteral("SELECT 1"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err.number, -2147217885);
    EXPECT_TRUE(exec(*s, QStringLiteral("SELECT 1")).ok); // once only
    clearFaults();
}

TEST_F(EngineSql, CrossDatabaseNamesAndUse) {
    ASSERT_TRUE(fx->load(
        QStringLiteral("CREATE DATABASE Other\nGO\nUSE Other\nCREATE TABLE T (a int)\nINSERT INTO T VALUES (42)")));
    Outcome r = exec(
        *s,
        QStringLiteral(
            "SELECT a FROM Other.dbo.T\nSELECT name FROM master..sysdatabases WHERE name = 'other'\nSELECT DB_NAME()"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(0), QStringList{"42"});
    EXPECT_EQ(r.rows(1), QStringList{"Other"});
    EXPECT_EQ(r.rows(2), QStringList{"Shop"});
    // EXEC('USE ...') switches only inside the string
    r = exec(*s, QStringLiteral("EXEC ('USE Other SELECT DB_NAME()')\nSELECT DB_NAME()"));
    ASSERT_TRUE(r.ok) << r.err.message.toStdString();
    EXPECT_EQ(r.rows(0), QStringList{"Other"});
    EXPECT_EQ(r.rows(1), QStringList{"Shop"});
    EXPECT_EQ(exec(*s, QStringLiteral("SELECT a FROM Nowhere.dbo.T")).err.number, 911);
}

TEST(EngineVersions, CatalogDiffersByVersion) {
    struct Case {
        VersionMode mode;
        int sysObjects;    // error of SELECT ... FROM sys.objects (0: works)
        int schemaNameFn;  // error of OBJECT_SCHEMA_NAME
        const char *owner; // owner/schema of the object created as [Sales].[T]
    };
    const Case cases[] = {{VersionMode::Sql2000, 208, 195, "Sales"},
                          {VersionMode::Sql2005Rtm, 0, 195, "Sales"},
                          {VersionMode::Sql2005Sp2, 0, 0, "Sales"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        EngineFixture fx(QStringLiteral("ver"), c.mode);
        const bool v9 = c.mode != VersionMode::Sql2000;
        ASSERT_TRUE(fx.load(
            QStringLiteral("CREATE DATABASE D\nGO\nUSE D\nGO\n") +
            (v9 ? QStringLiteral("CREATE SCHEMA Sales\nGO\n") : QStringLiteral("EXEC sp_adduser 'Sales'\nGO\n")) +
            QStringLiteral("CREATE TABLE [Sales].[T] (a int)\nCREATE TABLE [dbo].[T] (b int)\n")));
        Error err;
        ExecResult out;
        EXPECT_EQ(fx.tryExec(QStringLiteral("D"), QStringLiteral("SELECT [object_id] FROM sys.objects"), &err),
                  c.sysObjects == 0);
        EXPECT_EQ(c.sysObjects == 0 ? 0 : err.number, c.sysObjects);
        EXPECT_EQ(fx.tryExec(QStringLiteral("D"), QStringLiteral("SELECT OBJECT_SCHEMA_NAME(1)"), &err),
                  c.schemaNameFn == 0);
        EXPECT_EQ(c.schemaNameFn == 0 ? 0 : err.number, c.schemaNameFn);
        EXPECT_EQ(FirstColumn(fx.query(
                      QStringLiteral("D"),
                      QStringLiteral(
                          "SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'T' ORDER BY 1"))),
                  (QStringList{"dbo", QString::fromUtf8(c.owner)}));
        EXPECT_EQ(FirstColumn(fx.query(QStringLiteral("D"), QStringLiteral("SELECT COUNT(*) FROM [Sales].[T]"))),
                  QStringList{"0"});
        EXPECT_EQ(
            FirstColumn(fx.query(QStringLiteral("master"), QStringLiteral("SELECT serverproperty('ProductVersion')"))),
            QStringList{versionText(c.mode)});
    }
}

TEST(EngineScripts, SplitOnGoLinesOnly) {
    const QString script = QStringLiteral("SELECT 1\r\ngo\r\n/* GO\nGO */\nSELECT 'GO'\n  GO  \n\nGO\nSELECT 3");
    const QVector<ScriptBatch> b = splitScript(script);
    ASSERT_EQ(b.size(), 3);
    EXPECT_EQ(b[0].text, QStringLiteral("SELECT 1\r\n"));
    EXPECT_EQ(b[0].firstLine, 1);
    EXPECT_EQ(b[1].text, QStringLiteral("/* GO\nGO */\nSELECT 'GO'\n"));
    EXPECT_EQ(b[1].firstLine, 3);
    EXPECT_EQ(b[2].firstLine, 9);
}

// A "GO" line inside a name or literal that spans lines, or inside a nested comment, is text;
// markers inside names and literals ("/*", "--", "'") open nothing.
TEST(EngineScripts, GoInsideNamesLiteralsAndNestedCommentsIsText) {
    const QString script = QStringLiteral("CREATE TABLE [a\nGO\nb/*] (x int)\nGO\nSELECT 'it''s\nGO\n'\nGO\n"
                                          "/* a /* b */\nGO\n*/ SELECT [x--]\nGO\nSELECT \"q'\"\nGO\nSELECT 4");
    const QVector<ScriptBatch> b = splitScript(script);
    ASSERT_EQ(b.size(), 5);
    EXPECT_EQ(b[0].text, QStringLiteral("CREATE TABLE [a\nGO\nb/*] (x int)\n"));
    EXPECT_EQ(b[1].text, QStringLiteral("SELECT 'it''s\nGO\n'\n"));
    EXPECT_EQ(b[2].text, QStringLiteral("/* a /* b */\nGO\n*/ SELECT [x--]\n"));
    EXPECT_EQ(b[3].text, QStringLiteral("SELECT \"q'\"\n"));
    EXPECT_EQ(b[4].text, QStringLiteral("SELECT 4"));
}

TEST(EngineLogins, SqlLoginsUseSaltedHashes) {
    EngineFixture fx(QStringLiteral("logins"), VersionMode::Sql2000);
    ASSERT_TRUE(
        fx.load(QStringLiteral("EXEC sp_addlogin 'bob', 'secret', 'master'\nEXEC sp_addlogin 'eve', 'secret'")));
    Error err;
    EXPECT_FALSE(fx.tryExec(QStringLiteral("master"), QStringLiteral("SELECT * FROM qbl_logins"), &err));
    EXPECT_EQ(err.number, 208); // internal tables are not reachable by name
    Login good{false, QStringLiteral("BOB"), QStringLiteral("secret")};
    EXPECT_TRUE(qbl::engine::connect(fx.instance(), QString(), good, err)) << err.message.toStdString();
    Login bad{false, QStringLiteral("bob"), QStringLiteral("Secret")};
    EXPECT_FALSE(qbl::engine::connect(fx.instance(), QString(), bad, err));
    EXPECT_EQ(err.number, 18456);
    EXPECT_EQ(err.message, QStringLiteral("Login failed for user 'bob'."));
}

TEST(EngineTimeout, LongStatementsStopAtTheCommandTimeout) {
    EngineFixture fx(QStringLiteral("slow"));
    ASSERT_TRUE(fx.load(QStringLiteral("CREATE TABLE N (i int)\nDECLARE @i int\nSET @i = 0\nWHILE @i < 100\nBEGIN\n"
                                       "  INSERT INTO N VALUES (@i)\n  SET @i = @i + 1\nEND")));
    auto s = fx.connect();
    ASSERT_TRUE(s);
    s->setCommandTimeout(1);
    ExecResult out;
    Error err;
    // a cross join large enough to run for much longer than a second
    EXPECT_FALSE(s->execute(QStringLiteral("SELECT COUNT(*) FROM N a, N b, N c, N d, N e, N f"), out, err));
    EXPECT_EQ(err.number, -2) << err.message.toStdString();
    EXPECT_FALSE(s->execute(QStringLiteral("WAITFOR DELAY '00:00:03'"), out, err));
    EXPECT_EQ(err.number, -2) << err.message.toStdString();
    s->setCommandTimeout(0);
    EXPECT_TRUE(s->execute(QStringLiteral("WAITFOR DELAY '00:00:00.050'"), out, err)) << err.message.toStdString();
    EXPECT_TRUE(s->execute(QStringLiteral("SELECT 1"), out, err)) << err.message.toStdString();
}

} // namespace
