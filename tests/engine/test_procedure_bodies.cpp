// What procedure and trigger bodies run: AFTER triggers with inserted/deleted, #temporary tables,
// table variables, SELECT ... INTO, cursors, GOTO, TRY...CATCH, on the 2000 and 2005 modes.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "support/EngineFixture.h"

using namespace qbl::engine;
using qbltest::EngineFixture;
using qbltest::Rows;

namespace {

// The whole result of one batch, kept even on failure so a test can look at the error number,
// message and procedure, and at any result sets made before the batch stopped.
struct Outcome {
    bool ok = false;
    ExecResult out;
    Error err;
};

class ProcedureBodies : public ::testing::TestWithParam<VersionMode> {
protected:
    // Each test gets a fresh engine and Shop database; the three inserted orders take OrderID 1, 2
    // and 3 from the identity, which the answers below rely on.
    void SetUp() override {
        fx = std::make_unique<EngineFixture>(QStringLiteral("bodies"), GetParam());
        // A fatal ASSERT in SetUp makes gtest skip the test body if the load fails.
        ASSERT_TRUE(fx->load(QStringLiteral(
            "CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
            "CREATE TABLE Orders (OrderID int IDENTITY(1,1) PRIMARY KEY, Customer nvarchar(20) NOT NULL,\n"
            "  Amount money NOT NULL, Placed datetime NULL)\n"
            "CREATE TABLE OrderLog (LogID int IDENTITY PRIMARY KEY, OrderID int, Action varchar(10),\n"
            "  OldAmount money NULL, NewAmount money NULL, Rows int NULL)\n"
            "GO\n"
            "INSERT INTO Orders (Customer, Amount, Placed) VALUES (N'Alfreds', $20.00, '19970101')\n"
            "INSERT INTO Orders (Customer, Amount, Placed) VALUES (N'Bottom', 35.5, '19970215')\n"
            "INSERT INTO Orders (Customer, Amount, Placed) VALUES (N'Chop', 12.25, '19970320')\n"
            "GO\n")));
        s = fx->connect(QStringLiteral("Shop"));
        ASSERT_TRUE(s);
    }
    // Runs the batch and records the outcome without judging it, for tests that expect a failure.
    Outcome exec(const QString &sql) {
        Outcome r;
        r.ok = s->execute(sql, r.out, r.err);
        return r;
    }
    // Runs sql and expects it to work; the rows of its last result set.
    QStringList rows(const QString &sql) {
        Outcome r = exec(sql);
        EXPECT_TRUE(r.ok) << qPrintable(sql) << " -> " << r.err.number << " " << qPrintable(r.err.message);
        // Gives an empty list when the batch made no result set, so the caller's comparison still
        // runs and reports the difference.
        return r.out.resultSets.isEmpty() ? QStringList() : Rows(r.out.resultSets.last());
    }
    // Any mode other than 2000 counts as a 2005 mode here.
    bool v9() const { return GetParam() != VersionMode::Sql2000; }
    // One batch and its answer: the rows of its last result set, or the error it fails with.
    struct Answer {
        const char *sql;
        std::vector<const char *> rows; // when it works
        // A nonzero number switches expectAnswers from comparing rows to checking that the batch
        // fails with exactly this number; rows is then ignored.
        int number = 0;                 // the error number it fails with; 0: it works
    };
    // Runs the batches in order, each expected to give its answer.
    void expectAnswers(std::initializer_list<Answer> answers) {
        for (const Answer &a : answers) {
            const QString sql = QString::fromUtf8(a.sql);
            // For a working case the expected rows are compared, and continue skips the failure
            // check.
            if (a.number == 0) {
                QStringList want;
                for (const char *row : a.rows)
                    want << QString::fromUtf8(row);
                EXPECT_EQ(rows(sql), want) << a.sql;
                continue;
            }
            Outcome e = exec(sql);
            EXPECT_FALSE(e.ok) << a.sql;
            EXPECT_EQ(e.err.number, a.number) << a.sql << " " << qPrintable(e.err.message);
        }
    }
    std::unique_ptr<EngineFixture> fx;
    // Members are destroyed in reverse order, so the session goes before the fixture it was
    // connected through.
    std::unique_ptr<Session> s;
};

// One trigger covers all three actions by asking which of inserted and deleted hold rows;
// @@ROWCOUNT is read first, before the trigger's own statements change it. Traced: inserting Ernst
// gives OrderID 4 and an insert row. The Amount < 20 update hits orders 3 (12.25) and 4 (7) and
// logs both with Rows 2. Deleting B% removes order 2.
TEST_P(ProcedureBodies, AfterTriggersSeeInsertedDeletedAndRowCount) {
    ASSERT_TRUE(
        exec(QStringLiteral("CREATE TRIGGER trOrdersLog ON Orders FOR INSERT, UPDATE, DELETE AS\n"
                            "DECLARE @n int\nSET @n = @@ROWCOUNT\n"
                            "IF NOT EXISTS (SELECT * FROM deleted)\n"
                            "  INSERT INTO OrderLog (OrderID, Action, NewAmount, Rows) SELECT OrderID, 'insert', "
                            "Amount, @n FROM inserted\n"
                            "ELSE IF NOT EXISTS (SELECT * FROM inserted)\n"
                            "  INSERT INTO OrderLog (OrderID, Action, OldAmount, Rows) SELECT OrderID, 'delete', "
                            "Amount, @n FROM deleted\n"
                            "ELSE IF UPDATE(Amount)\n"
                            "  INSERT INTO OrderLog (OrderID, Action, OldAmount, NewAmount, Rows)\n"
                            "  SELECT i.OrderID, 'update', d.Amount, i.Amount, @n FROM inserted i JOIN deleted d ON "
                            "d.OrderID = i.OrderID\n"))
            .ok);
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO Orders (Customer, Amount) VALUES (N'Ernst', 7)")).ok);
    // the statement's own count survives the trigger's statements
    Outcome upd = exec(QStringLiteral("UPDATE Orders SET Amount = Amount * 2 WHERE Amount < 20\nSELECT @@ROWCOUNT"));
    ASSERT_TRUE(upd.ok) << upd.err.number << " " << qPrintable(upd.err.message);
    // 2 is the UPDATE's own count, not the count of the INSERT the trigger ran.
    EXPECT_EQ(Rows(upd.out.resultSets.last()), QStringList{QStringLiteral("2")});
    // Only Customer changes, so UPDATE(Amount) is false and nothing is logged for this statement.
    ASSERT_TRUE(exec(QStringLiteral("UPDATE Orders SET Customer = N'Chop Suey' WHERE OrderID = 3")).ok);
    ASSERT_TRUE(exec(QStringLiteral("DELETE FROM Orders WHERE Customer LIKE N'B%'")).ok);
    EXPECT_EQ(rows(QStringLiteral("SELECT OrderID, Action, OldAmount, NewAmount, Rows FROM OrderLog ORDER BY OrderID, "
                                  "Action")),
              (QStringList{QStringLiteral("2|delete|35.5000|NULL|1"), QStringLiteral("3|update|12.2500|24.5000|2"),
                           QStringLiteral("4|insert|NULL|7.0000|1"), QStringLiteral("4|update|7.0000|14.0000|2")}));
    // a trigger fires once for a statement that touches no row, with @@ROWCOUNT 0
    ASSERT_TRUE(exec(QStringLiteral("DELETE FROM Orders WHERE OrderID = 99")).ok);
    // With inserted and deleted both empty, the first branch runs but inserts no row, so the log
    // stays at 4.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM OrderLog")), QStringList{QStringLiteral("4")});
}

TEST_P(ProcedureBodies, TriggerRollbackUndoesTheStatementAndEndsTheBatch) {
    ASSERT_TRUE(exec(QStringLiteral("CREATE TRIGGER trNoBig ON Orders AFTER INSERT, UPDATE AS\n"
                                    "IF EXISTS (SELECT * FROM inserted WHERE Amount > 1000)\n"
                                    "BEGIN\n"
                                    "  RAISERROR('Amount too big', 16, 1)\n"
                                    "  ROLLBACK TRANSACTION\n"
                                    "  RETURN\n"
                                    "END\n"))
                    .ok);
    // The trailing SELECT would add a result set if the batch went on after the trigger.
    Outcome r = exec(QStringLiteral("UPDATE Orders SET Amount = 5000 WHERE OrderID = 1\nSELECT 'went on'"));
    EXPECT_FALSE(r.ok);
    // 50000 is the number RAISERROR reports when given message text; the procedure field names the
    // trigger that raised it.
    EXPECT_EQ(r.err.number, 50000);
    EXPECT_EQ(r.err.message, QStringLiteral("Amount too big"));
    EXPECT_EQ(r.err.procedure, QStringLiteral("trNoBig"));
    EXPECT_TRUE(r.out.resultSets.isEmpty()); // the batch stopped
    // Order 1 keeps its loaded amount of 20.00.
    EXPECT_EQ(rows(QStringLiteral("SELECT Amount FROM Orders WHERE OrderID = 1")),
              QStringList{QStringLiteral("20.0000")});
    // inside an explicit transaction the earlier work goes too
    r = exec(QStringLiteral("BEGIN TRAN\nINSERT INTO Orders (Customer, Amount) VALUES (N'Fine', 1)\n"
                            "INSERT INTO Orders (Customer, Amount) VALUES (N'Huge', 2000)\nCOMMIT"));
    EXPECT_FALSE(r.ok);
    // The rollback reaches back to BEGIN TRAN, so 'Fine' is gone as well, the count is back to 3
    // and no transaction is left open.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*), @@TRANCOUNT FROM Orders")), QStringList{QStringLiteral("3|0")});
    // a trigger that fails makes its statement fail, nothing changed
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO Orders (Customer, Amount) VALUES (N'Small', 3)")).ok);
    // Small's amount is under the trigger's limit, so it goes in: 3 + 1 = 4.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Orders")), QStringList{QStringLiteral("4")});
}

TEST_P(ProcedureBodies, TriggersNestButDoNotFireThemselves) {
    ASSERT_TRUE(exec(QStringLiteral("CREATE TRIGGER trLogCount ON OrderLog FOR INSERT, UPDATE AS\n"
                                    "UPDATE OrderLog SET Rows = (SELECT COUNT(*) FROM inserted) "
                                    "WHERE LogID IN (SELECT LogID FROM inserted)\n"))
                    .ok);
    ASSERT_TRUE(exec(QStringLiteral("CREATE TRIGGER trOrdersIns ON Orders FOR INSERT AS\n"
                                    "INSERT INTO OrderLog (OrderID, Action) SELECT OrderID, 'new' FROM inserted\n"))
                    .ok);
    // Copying the three orders fires trOrdersIns once for OrderIDs 4 to 6. Its insert into
    // OrderLog fires trLogCount, whose UPDATE of OrderLog sets Rows to 3, the size of that insert,
    // and does not fire trLogCount again.
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO Orders (Customer, Amount) SELECT Customer, Amount FROM Orders")).ok);
    EXPECT_EQ(rows(QStringLiteral("SELECT OrderID, Action, Rows FROM OrderLog ORDER BY OrderID")),
              (QStringList{QStringLiteral("4|new|3"), QStringLiteral("5|new|3"), QStringLiteral("6|new|3")}));
}

TEST_P(ProcedureBodies, TempTablesLiveInTheirProcedure) {
    ASSERT_TRUE(exec(QStringLiteral("CREATE PROCEDURE BigOrders @min money AS\n"
                                    "CREATE TABLE #big (id int IDENTITY(10, 5), Customer nvarchar(20), "
                                    "Amount money, Note varchar(10) DEFAULT 'none')\n"
                                    "INSERT INTO #big (Customer, Amount) SELECT Customer, Amount FROM Orders "
                                    "WHERE Amount >= @min ORDER BY Amount\n"
                                    "UPDATE #big SET Note = 'top' WHERE Amount = (SELECT MAX(Amount) FROM #big)\n"
                                    "DELETE FROM #big WHERE Customer = N'Alfreds'\n"
                                    "SELECT b.id, b.Customer, b.Amount, b.Note FROM #big b ORDER BY b.id\n"))
                    .ok);
    // BigOrders 15 takes Alfreds (20) and Bottom (35.5) in Amount order, giving ids 10 and 15;
    // Bottom gets 'top' and Alfreds is deleted. With 30 only Bottom qualifies and gets id 10, so
    // the identity starts over in a new #big.
    expectAnswers({
        {"EXEC BigOrders 15", {"15|Bottom|35.5000|top"}},
        // gone with the procedure; the same name can be made again by the next call
        {"SELECT * FROM #big", {}, 208},
        {"EXEC BigOrders 30", {"10|Bottom|35.5000|top"}},
    });
    // a batch's #table lasts for the session and is seen by the procedures it calls
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE #seen (n int NOT NULL PRIMARY KEY)\nINSERT #seen VALUES (1)")).ok);
    // The procedure inserts into #seen without creating it; it finds the table the caller's
    // earlier batch made.
    ASSERT_TRUE(exec(QStringLiteral("CREATE PROCEDURE AddSeen AS INSERT INTO #seen VALUES (2)")).ok);
    // Each failing batch makes or touches a #table and fails on it: a repeated key, a NULL in a
    // NOT NULL column, a second CREATE of one name, and a DROP or an INSERT naming a table never
    // made.
    expectAnswers({
        {"EXEC AddSeen\nSELECT n FROM #seen ORDER BY n", {"1", "2"}},
        {"IF OBJECT_ID('tempdb..#seen') IS NOT NULL DROP TABLE #seen\n"
         "SELECT CASE WHEN OBJECT_ID('tempdb..#seen') IS NULL THEN 'dropped' END",
         {"dropped"}},
        {"CREATE TABLE #k (n int PRIMARY KEY)\nINSERT #k VALUES (1)\nINSERT #k VALUES (1)", {}, 2627},
        {"CREATE TABLE #nn (n int NOT NULL)\nINSERT #nn VALUES (NULL)", {}, 515},
        {"CREATE TABLE #twice (n int)\nCREATE TABLE #twice (n int)", {}, 2714},
        {"DROP TABLE #never", {}, 3701},
        {"INSERT INTO #never VALUES (1)", {}, 208},
    });
}

TEST_P(ProcedureBodies, TableVariablesBelongToTheirBatch) {
    // Amounts above 15 are Alfreds 20 and Bottom 35.5. After +1 and the deletion of Bottom,
    // Alfreds at 21 joins back to order 1. The second batch cannot see @t, because a table
    // variable ends with the batch that declared it.
    expectAnswers({
        {"DECLARE @t TABLE (Customer nvarchar(20) NOT NULL, Total money)\n"
         "INSERT INTO @t SELECT Customer, Amount FROM Orders WHERE Amount > 15\n"
         "UPDATE @t SET Total = Total + 1\n"
         "DELETE @t WHERE Customer = N'Bottom'\n"
         "SELECT x.Customer, x.Total, o.OrderID FROM @t x JOIN Orders o ON o.Customer = x.Customer",
         {"Alfreds|21.0000|1"}},
        {"SELECT * FROM @t", {}, 137},
    });
}

TEST_P(ProcedureBodies, SelectIntoMakesTheTableFromTheQuery) {
    // Twice takes the type of Amount * 2, so 20 and 35.5 come back as money with four decimals:
    // 40.0000 and 71.0000.
    expectAnswers({{"SELECT Customer, Amount * 2 AS Twice INTO #copy FROM Orders WHERE OrderID < 3\n"
                    "SELECT Customer, Twice FROM #copy ORDER BY Customer",
                    {"Alfreds|40.0000", "Bottom|71.0000"}}});
    ASSERT_TRUE(exec(QStringLiteral("SELECT OrderID, Customer INTO OrderNames FROM Orders")).ok);
    // The new table's columns copy the source types. Customer's length is 40 because syscolumns
    // gives nvarchar(20) in bytes, two per character. A second SELECT INTO the same name fails
    // since the table now exists.
    expectAnswers({
        {"SELECT c.name, t.name, c.length FROM syscolumns c JOIN systypes t ON t.xusertype = c.xusertype "
         "WHERE c.id = OBJECT_ID('OrderNames') ORDER BY c.colid",
         {"OrderID|int|4", "Customer|nvarchar|40"}},
        {"SELECT COUNT(*) FROM OrderNames", {"3"}},
        {"SELECT OrderID, Customer INTO OrderNames FROM Orders", {}, 2714},
    });
}

TEST_P(ProcedureBodies, CursorsWalkTheRowsOfTheirQuery) {
    ASSERT_TRUE(exec(QStringLiteral("CREATE PROCEDURE ListOrders AS\n"
                                    "DECLARE @id int, @who nvarchar(20), @all nvarchar(200)\n"
                                    "SET @all = ''\n"
                                    "DECLARE c CURSOR LOCAL FAST_FORWARD FOR\n"
                                    "  SELECT OrderID, Customer FROM Orders ORDER BY OrderID DESC\n"
                                    "OPEN c\n"
                                    "FETCH NEXT FROM c INTO @id, @who\n"
                                    "WHILE @@FETCH_STATUS = 0\n"
                                    "BEGIN\n"
                                    "  SET @all = @all + CAST(@id AS varchar) + ':' + @who + ';'\n"
                                    "  FETCH NEXT FROM c INTO @id, @who\n"
                                    "END\n"
                                    "CLOSE c\n"
                                    "DEALLOCATE c\n"
                                    "SELECT @all, @@FETCH_STATUS\n"))
                    .ok);
    // ListOrders builds its string in OrderID DESC order. The last fetch, past the final row,
    // leaves @@FETCH_STATUS at -1, which the closing SELECT reports. The error batches declare one
    // cursor name twice, open a cursor never declared, fetch from one never opened, and fetch two
    // columns into one variable.
    expectAnswers({
        {"EXEC ListOrders", {"3:Chop;2:Bottom;1:Alfreds;|-1"}},
        // a LOCAL cursor goes with its procedure: the next call declares it again
        {"EXEC ListOrders", {"3:Chop;2:Bottom;1:Alfreds;|-1"}},
        {"DECLARE g CURSOR FOR SELECT 1\nDECLARE g CURSOR FOR SELECT 2", {}, 16915},
        {"OPEN nosuch", {}, 16916},
        {"DECLARE h CURSOR FOR SELECT 1\nFETCH NEXT FROM h", {}, 16917},
        {"DECLARE @a int\nDECLARE k CURSOR FOR SELECT 1, 2\nOPEN k\nFETCH NEXT FROM k INTO @a", {}, 16924},
    });
}

TEST_P(ProcedureBodies, GotoJumpsToItsLabel) {
    // Traced: the again loop raises @i to 5, then the second GOTO skips SET @i = 100, so 5 is
    // selected.
    EXPECT_EQ(rows(QStringLiteral("DECLARE @i int\nSET @i = 0\n"
                                  "again:\n"
                                  "SET @i = @i + 1\n"
                                  "IF @i < 5 GOTO again\n"
                                  "IF @i = 5 GOTO done\n"
                                  "SET @i = 100\n"
                                  "done:\n"
                                  "SELECT @i")),
              QStringList{QStringLiteral("5")});
    // A missing label fails the whole batch, not just the GOTO when it is reached.
    Outcome r = exec(QStringLiteral("SELECT 1\nGOTO nowhere"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err.number, 133);
    EXPECT_TRUE(r.out.resultSets.isEmpty()); // found before anything runs
}

TEST_P(ProcedureBodies, TryCatchHandsTheErrorToCatchIn2005Only) {
    const QString sql = QStringLiteral("BEGIN TRY\n"
                                       "  INSERT INTO Orders (Customer, Amount) VALUES (NULL, 1)\n"
                                       "  SELECT 'not here'\n"
                                       "END TRY\n"
                                       "BEGIN CATCH\n"
                                       "  SELECT ERROR_NUMBER(), ERROR_SEVERITY(), ERROR_LINE(), @@ERROR\n"
                                       "END CATCH\n"
                                       "SELECT COUNT(*), ERROR_NUMBER() FROM Orders");
    Outcome r = exec(sql);
    // In 2000 the batch is rejected at TRY as a syntax error, so nothing in it runs.
    if (!v9()) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err.number, 102);
        EXPECT_EQ(r.err.message, QStringLiteral("Incorrect syntax near 'TRY'."));
        return;
    }
    ASSERT_TRUE(r.ok) << r.err.number << " " << qPrintable(r.err.message);
    ASSERT_EQ(r.out.resultSets.size(), 2);
    EXPECT_EQ(Rows(r.out.resultSets[0]), QStringList{QStringLiteral("515|16|2|515")});
    EXPECT_EQ(Rows(r.out.resultSets[1]), QStringList{QStringLiteral("3|NULL")});
    // errors of called procedures and RAISERROR reach the CATCH; ERROR_PROCEDURE names the procedure
    ASSERT_TRUE(exec(QStringLiteral("CREATE PROCEDURE Fails AS RAISERROR('bad %s', 16, 2, 'thing')")).ok);
    // RAISERROR substitutes 'thing' for %s and keeps the state 2 it was given.
    EXPECT_EQ(rows(QStringLiteral("BEGIN TRY EXEC Fails END TRY\n"
                                  "BEGIN CATCH SELECT ERROR_MESSAGE(), ERROR_STATE(), ERROR_PROCEDURE() END CATCH")),
              QStringList{QStringLiteral("bad thing|2|Fails")});
    // an error in CATCH goes to the caller
    r = exec(QStringLiteral("BEGIN TRY SELECT 1/0 END TRY BEGIN CATCH RAISERROR('again', 16, 1) END CATCH"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err.message, QStringLiteral("again"));
}

TEST_P(ProcedureBodies, UserFunctionsRunInsideStatements) {
    ASSERT_TRUE(
        exec(QStringLiteral("CREATE FUNCTION dbo.WithTax (@amount money, @rate decimal(4,2)) RETURNS money AS\n"
                            "BEGIN\n  DECLARE @r money\n  SET @r = @amount * (1 + @rate / 100)\n  RETURN @r\nEND"))
            .ok);
    ASSERT_TRUE(exec(QStringLiteral("CREATE FUNCTION dbo.Fact (@n int) RETURNS int AS BEGIN\n"
                                    "  IF @n <= 1 RETURN 1\n  RETURN @n * dbo.Fact(@n - 1)\nEND"))
                    .ok);
    ASSERT_TRUE(exec(QStringLiteral("CREATE FUNCTION dbo.OrdersOver (@min money) RETURNS TABLE AS\n"
                                    "RETURN (SELECT OrderID, Customer FROM Orders WHERE Amount > @min)"))
                    .ok);
    ASSERT_TRUE(
        exec(QStringLiteral("CREATE FUNCTION dbo.Letters (@s varchar(10)) RETURNS @t TABLE (pos int, ch "
                            "char(1)) AS\nBEGIN\n  DECLARE @i int\n  SET @i = 1\n  WHILE @i <= LEN(@s)\n"
                            "  BEGIN\n    INSERT INTO @t VALUES (@i, SUBSTRING(@s, @i, 1))\n    SET @i = @i + 1\n"
                            "  END\n  RETURN\nEND"))
            .ok);
    // WithTax gives 22, 39.05 and 13.475 for orders 1 to 3, so only 1 and 2 fall in the inclusive
    // range. Fact(Fact(3)) is Fact(6) = 720, and Letters gives one row per character of 'abc'.
    // Fact(33) needs 33 nested calls, Fact(1, 2) passes one argument too many, and NoSuchFunction
    // does not exist.
    expectAnswers({
        // per row, with the function's own arithmetic and types: 20 * 1.1, 35.5 * 1.1, 12.25 * 1.1
        {"SELECT OrderID FROM Orders WHERE dbo.WithTax(Amount, 10) BETWEEN 22 AND 39.05 ORDER BY OrderID", {"1", "2"}},
        {"SELECT dbo.Fact(5), dbo.Fact(dbo.Fact(3))", {"120|720"}},
        {"SELECT o.OrderID, o.Customer FROM dbo.OrdersOver(15) o ORDER BY o.OrderID", {"1|Alfreds", "2|Bottom"}},
        {"DECLARE @w varchar(10)\nSET @w = 'abc'\nSELECT pos, ch FROM dbo.Letters(@w) ORDER BY pos DESC",
         {"3|c", "2|b", "1|a"}},
        {"SELECT dbo.Fact(33)", {}, 217}, // one call level per recursion, as procedures
        {"SELECT dbo.Fact(1, 2)", {}, 8144},
        {"SELECT * FROM dbo.NoSuchFunction(1)", {}, 208},
    });
}

TEST_P(ProcedureBodies, RowNumberOverIsA2005Function) {
    // In 2005, ROW_NUMBER counts by Amount descending (Bottom 1, Alfreds 2, Chop 3), and ORDER BY
    // 2 returns the rows in that order. RANK restarts in each CASE partition: Alfreds and Bottom
    // (over 15) rank 1 and 2 by OrderID, and Chop alone ranks 1.
    const QString sql =
        QStringLiteral("SELECT Customer, ROW_NUMBER() OVER (ORDER BY Amount DESC),\n"
                       "  RANK() OVER (PARTITION BY CASE WHEN Amount > 15 THEN 1 ELSE 0 END ORDER BY OrderID)\n"
                       "FROM Orders ORDER BY 2");
    if (!v9()) {
        Outcome r = exec(sql);
        EXPECT_EQ(r.err.number, 195);
        EXPECT_EQ(r.err.message, QStringLiteral("'ROW_NUMBER' is not a recognized function name."));
        return;
    }
    EXPECT_EQ(rows(sql),
              (QStringList{QStringLiteral("Bottom|1|2"), QStringLiteral("Alfreds|2|1"), QStringLiteral("Chop|3|1")}));
}

TEST_P(ProcedureBodies, TopWithTiesKeepsRowsEqualToTheLast) {
    ASSERT_TRUE(exec(QStringLiteral("INSERT INTO Orders (Customer, Amount) VALUES (N'Du monde', 35.5)")).ok);
    // Du monde ties Bottom at 35.5, so TOP 1 WITH TIES returns both. OrderID is unique, so TOP (2)
    // WITH TIES adds no row. WITH TIES without an ORDER BY is refused.
    expectAnswers({
        {"SELECT TOP 1 WITH TIES Customer, Amount AS a FROM Orders ORDER BY a DESC, 2",
         {"Bottom|35.5000", "Du monde|35.5000"}},
        {"SELECT TOP (2) WITH TIES OrderID FROM Orders ORDER BY OrderID", {"1", "2"}},
        {"SELECT TOP 1 WITH TIES Customer FROM Orders", {}, 1062},
    });
}

TEST_P(ProcedureBodies, BodiesAreParsedWhenTheModuleIsMade) {
    // p1b and t4 lack their closing END, p2 has two ELSE branches and f5 has an extra END. f6 is a
    // scalar function made without AS, and p7 is made even though the table and procedure it names
    // do not exist.
    struct Case {
        const char *sql;
        int number; // 0: made
        const char *message;
    } const cases[] = {
        {"CREATE PROCEDURE p1b AS\nWHILE 1 = 1\nBEGIN\nPRINT 'a'\n", 102, nullptr},
        {"CREATE PROCEDURE p2 @a int AS\nIF @a = 1 PRINT 'a'\nELSE PRINT 'b'\nELSE PRINT 'c'", 156,
         "Incorrect syntax near the keyword 'ELSE'."},
        {"CREATE PROCEDURE p3 AS\nGOTO nowhere", 133,
         "A GOTO statement references the label 'nowhere' but the label has not been declared."},
        {"CREATE TRIGGER t4 ON Orders FOR INSERT AS\nBEGIN\nSELECT 1\n", 102, nullptr},
        {"CREATE FUNCTION dbo.f5 (@a int) RETURNS int AS BEGIN\nRETURN @a\nEND\nEND", 156, nullptr},
        {"CREATE FUNCTION dbo.f6 (@a int) RETURNS int BEGIN\nRETURN @a + 1\nEND", 0, nullptr},
        // names are resolved when the module runs, not when it is made
        {"CREATE PROCEDURE p7 WITH EXECUTE AS CALLER AS\nSELECT x FROM NoSuchTable\nEXEC NoSuchProc", 0, nullptr},
    };
    for (const Case &c : cases) {
        // WITH EXECUTE AS came with 2005
        if (!v9() && QByteArray(c.sql).contains("EXECUTE AS"))
            continue;
        Outcome r = exec(QString::fromUtf8(c.sql));
        // The module name is the third space-separated word, cut after any schema dot and before
        // any newline: 'dbo.f5' yields 'f5'.
        const QString name = QString::fromUtf8(c.sql).section(u' ', 2, 2).section(u'.', -1).section(u'\n', 0, 0);
        // Every failing case must report severity 15, name the module as its procedure and leave
        // no sysobjects row; each working case leaves exactly one.
        EXPECT_EQ(r.ok, c.number == 0) << c.sql;
        EXPECT_EQ(r.err.number, c.number) << c.sql << " " << qPrintable(r.err.message);
        if (c.number) {
            EXPECT_EQ(r.err.severity, 15) << c.sql;
            EXPECT_EQ(r.err.procedure, name) << c.sql;
            if (c.message) {
                EXPECT_EQ(r.err.message, QString::fromUtf8(c.message)) << c.sql;
            }
        }
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = '%1'").arg(name)),
                  QStringList{c.number ? QStringLiteral("0") : QStringLiteral("1")})
            << c.sql;
    }
    // TRY...CATCH is a syntax error in a 2000 procedure
    Outcome r =
        exec(QStringLiteral("CREATE PROCEDURE p8 AS\nBEGIN TRY SELECT 1 END TRY BEGIN CATCH SELECT 2 END CATCH"));
    // The procedure is made in 2005 modes; in 2000 it fails at TRY, with an error that names p8.
    EXPECT_EQ(r.ok, v9());
    if (!v9()) {
        EXPECT_EQ(r.err.number, 102);
        EXPECT_EQ(r.err.procedure, QStringLiteral("p8"));
    }
}

// The name generator labels the two runs v8 and v9 instead of gtest's numeric indices.
INSTANTIATE_TEST_SUITE_P(Modes, ProcedureBodies, ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2),
                         [](const ::testing::TestParamInfo<VersionMode> &i) {
                             return i.param == VersionMode::Sql2000 ? std::string("v8") : std::string("v9");
                         });

} // namespace
