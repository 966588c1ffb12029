// The engine's recurring errors as the server words them: number, level, state and text of each,
// in both versions, raised by statements from the places that raise them (a batch, a procedure, a
// temporary table, a table variable, a session's USE, a login), and names holding "%" or quotes
// kept as written.

#include "test_answer_support.h"

namespace {

using qbl::engine::VersionMode;
using qbltest::AnswerTableTest;

struct MessageCase {
    const char *sql;
    int number;
    int severity;
    const char *text2000;
    const char *text2005; // nullptr: the same as 2000's
    int state = 1;
};

class EngineMessages : public AnswerTableTest {
protected:
    void SetUp() override {
        open("messages",
             "CREATE DATABASE Closed\nGO\nALTER DATABASE Closed SET OFFLINE\nGO\n"
             "CREATE DATABASE M\nGO\nUSE M\nGO\n"
             "CREATE TABLE dbo.T (id int IDENTITY(1,1) NOT NULL, name varchar(20) NULL)\nGO\n"
             "CREATE TABLE dbo.C (n int NOT NULL CONSTRAINT CK_C_n CHECK (n >= 0), u int NULL)\nGO\n"
             "CREATE PROCEDURE dbo.P AS SELECT @nowhere\nGO\n"
             "CREATE FUNCTION dbo.Twice (@n int) RETURNS int AS BEGIN RETURN 2 * @n END\nGO\n"
             "EXEC sp_addrole 'Readers'",
             "M");
    }
    qbl::engine::Error errorOf(const char *sql) {
        qbl::engine::ExecResult out;
        qbl::engine::Error err;
        EXPECT_FALSE(s->execute(QString::fromUtf8(sql), out, err)) << sql;
        return err;
    }
    // The error has the case's number, level, state and text (2005's where it differs).
    void expectMessage(const MessageCase &c, const qbl::engine::Error &e) {
        EXPECT_EQ(c.number, e.number);
        const char *text = v9() && c.text2005 ? c.text2005 : c.text2000;
        EXPECT_EQ(text, e.message.toStdString());
        EXPECT_EQ(c.severity, e.severity);
        EXPECT_EQ(c.state, e.state);
    }
    // Each case's statement fails with its number, level, state and text.
    template <std::size_t N> void expectMessages(const MessageCase (&cases)[N]) {
        for (const MessageCase &c : cases) {
            SCOPED_TRACE(c.sql);
            expectMessage(c, errorOf(c.sql));
        }
    }
};

TEST_P(EngineMessages, EachRecurringErrorInTheServersWords) {
    const MessageCase cases[] = {
        {"SELECT * FROM dbo.Nowhere", 208, 16, "Invalid object name 'dbo.Nowhere'.", nullptr},
        {"SELECT * FROM [a%2b'c]", 208, 16, "Invalid object name 'a%2b'c'.", nullptr},
        {"SELECT * FROM #nowhere", 208, 16, "Invalid object name '#nowhere'.", nullptr},
        {"SELECT nothing FROM dbo.T", 207, 16, "Invalid column name 'nothing'.", nullptr},
        {"SELECT @undeclared", 137, 15, "Must declare the variable '@undeclared'.",
         "Must declare the scalar variable \"@undeclared\"."},
        {"EXEC dbo.P", 137, 15, "Must declare the variable '@nowhere'.",
         "Must declare the scalar variable \"@nowhere\"."},
        {"SELECT * FROM @rows", 137, 15, "Must declare the variable '@rows'.",
         "Must declare the table variable \"@rows\"."},
        {"CREATE TABLE dbo.T (x int)", 2714, 16, "There is already an object named 'T' in the database.", nullptr},
        {"EXEC sp_addrole 'Readers'", 15023, 16,
         "User, group, or role 'Readers' already exists in the current database.", nullptr},
        {"UPDATE dbo.T SET id = 2", 8102, 16, "Cannot update identity column 'id'.", nullptr},
        {"CREATE DATABASE M", 1801, 16, "Database 'M' already exists.", nullptr},
        {"INSERT INTO dbo.C (n) VALUES (-1)", 547, 16,
         "INSERT statement conflicted with TABLE CHECK constraint 'CK_C_n'. The conflict occurred in database 'M', "
         "table 'C'.",
         "The INSERT statement conflicted with the CHECK constraint \"CK_C_n\". The conflict occurred in database "
         "\"M\", table \"dbo.C\"."},
        {"INSERT INTO dbo.C (u) VALUES (5)", 515, 16,
         "Cannot insert the value NULL into column 'n', table 'M.dbo.C'; column does not allow nulls. INSERT fails.",
         nullptr},
        {"CREATE TABLE #i (a int NOT NULL, b int NULL) INSERT #i (b) VALUES (1)", 515, 16,
         "Cannot insert the value NULL into column 'a', table 'tempdb.dbo.#i'; column does not allow nulls. INSERT "
         "fails.",
         nullptr},
        {"CREATE TABLE #u (a int NOT NULL) INSERT #u VALUES (1) UPDATE #u SET a = NULL", 515, 16,
         "Cannot insert the value NULL into column 'a', table 'tempdb.dbo.#u'; column does not allow nulls. UPDATE "
         "fails.",
         nullptr},
        {"EXEC sp_executesql", 201, 16,
         "Procedure 'sp_executesql' expects parameter '@statement', which was not "
         "supplied.",
         "Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied."},
        {"INSERT INTO dbo.T (id, name) VALUES (5, 'x')", 544, 16,
         "Cannot insert explicit value for identity column in table 'T' when IDENTITY_INSERT is set to OFF.", nullptr},
        {"INSERT INTO dbo.T (name) VALUES ('123456789012345678901')", 8152, 16,
         "String or binary data would be truncated.", nullptr, 14},
        {"SELECT CAST('x' AS decimal(5,2))", 8114, 16, "Error converting data type varchar to numeric.", nullptr},
        {"SELECT CAST('x' AS float)", 8114, 16, "Error converting data type varchar to float.", nullptr},
        {"DECLARE @a int DECLARE @a int", 134, 15,
         "The variable name '@a' has already been declared. Variable names must be unique within a query batch or "
         "stored procedure.",
         nullptr},
    };
    expectMessages(cases);
}

// DDL's shared errors: a missing object, a duplicate key, a module not first in its batch, an
// identity column of the wrong type.
TEST_P(EngineMessages, DdlErrorsInTheServersWords) {
    const MessageCase cases[] = {
        {"DROP TABLE dbo.Nowhere", 3701, 16,
         "Cannot drop the table 'dbo.Nowhere', because it does not exist in the system catalog.",
         "Cannot drop the table 'dbo.Nowhere', because it does not exist or you do not have permission."},
        {"DROP TABLE #nowhere", 3701, 16,
         "Cannot drop the table '#nowhere', because it does not exist in the system catalog.",
         "Cannot drop the table '#nowhere', because it does not exist or you do not have permission."},
        {"DROP INDEX dbo.T.nix", 3701, 16,
         "Cannot drop the index 'dbo.T.nix', because it does not exist in the system catalog.",
         "Cannot drop the index 'dbo.T.nix', because it does not exist or you do not have permission."},
        {"DROP DATABASE Nowhere", 3701, 16,
         "Cannot drop the database 'Nowhere', because it does not exist or you do not have permission.", nullptr},
        {"CREATE TABLE dbo.D (v int NULL) INSERT dbo.D VALUES (1) INSERT dbo.D VALUES (1) "
         "CREATE UNIQUE INDEX UX_D ON dbo.D (v)",
         1505, 16,
         "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name "
         "'dbo.D' and the index name 'UX_D'.",
         nullptr},
        {"CREATE TABLE dbo.R (id int NOT NULL PRIMARY KEY) CREATE TABLE dbo.F (r int NULL) INSERT dbo.F VALUES (1) "
         "ALTER TABLE dbo.F ADD CONSTRAINT FK_F FOREIGN KEY (r) REFERENCES dbo.R (id)",
         547, 16,
         "ALTER TABLE statement conflicted with COLUMN FOREIGN KEY constraint 'FK_F'. The conflict occurred in "
         "database 'M', table 'R', column 'id'.",
         "The ALTER TABLE statement conflicted with the FOREIGN KEY constraint \"FK_F\". The conflict occurred in "
         "database \"M\", table \"dbo.R\", column 'id'."},
        {"SELECT 1 CREATE VIEW dbo.V AS SELECT 1 AS one", 111, 16,
         "'CREATE VIEW' must be the first statement in a query batch.", nullptr},
        // a #temporary table's ALTER TABLE refuses what a table of the database refuses, in its words
        {"CREATE TABLE dbo.A (a int NULL) INSERT dbo.A VALUES (NULL) ALTER TABLE dbo.A ALTER COLUMN a int NOT NULL",
         515, 16,
         "Cannot insert the value NULL into column 'a', table 'M.dbo.A'; column does not allow nulls. UPDATE fails.",
         nullptr},
        {"CREATE TABLE #a (a int NULL) INSERT #a VALUES (1) INSERT #a VALUES (NULL) "
         "ALTER TABLE #a ALTER COLUMN a int NOT NULL",
         515, 16,
         "Cannot insert the value NULL into column 'a', table 'tempdb.dbo.#a'; column does not allow nulls. UPDATE "
         "fails.",
         nullptr},
        {"CREATE TABLE dbo.N (a int NULL) INSERT dbo.N VALUES (1) ALTER TABLE dbo.N ADD b int NOT NULL", 4901, 16,
         "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, "
         "or the column being added is an identity or timestamp column, or alternatively if none of the previous "
         "conditions are satisfied the table must be empty to allow addition of this column. Column 'b' cannot be "
         "added to non-empty table 'N' because it does not satisfy these conditions.",
         nullptr},
        {"CREATE TABLE #n (a int NULL) INSERT #n VALUES (1) ALTER TABLE #n ADD b int NOT NULL", 4901, 16,
         "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, "
         "or the column being added is an identity or timestamp column, or alternatively if none of the previous "
         "conditions are satisfied the table must be empty to allow addition of this column. Column 'b' cannot be "
         "added to non-empty table '#n' because it does not satisfy these conditions.",
         nullptr},
        {"CREATE TABLE dbo.I (x varchar(5) IDENTITY)", 2749, 16,
         "Identity column 'x' must be of data type int, bigint, smallint, tinyint, or decimal or numeric with a scale "
         "of 0, and constrained to be nonnullable.",
         nullptr},
    };
    expectMessages(cases);
    // the refused ALTER COLUMN left the #table's column as it was: it still takes a NULL
    qbl::engine::ExecResult out;
    qbl::engine::Error err;
    EXPECT_TRUE(s->execute(QStringLiteral("INSERT #a VALUES (NULL)"), out, err)) << err.message.toStdString();
}

// The errors the engine's SQL functions raise, read back from SQLite into number, level and text.
TEST_P(EngineMessages, FunctionErrorsInTheServersWords) {
    const MessageCase cases[] = {
        {"SELECT SUBSTRING('abc', 1, -1)", 536, 16, "Invalid length parameter passed to the substring function.",
         nullptr},
        {"SELECT LOG(0)", 3623, 16, "A domain error occurred.", nullptr},
        {"SELECT CAST(9223372036854775807 AS bigint) + 1", 8115, 16,
         "Arithmetic overflow error converting expression to data type bigint.", nullptr},
        {"SELECT 1.0E308 * 10.0E0", 8115, 16, "Arithmetic overflow error converting expression to data type float.",
         nullptr},
        {"SELECT ROUND('x', 1)", 8117, 16, "Operand data type varchar is invalid for round function.", nullptr},
        {"SELECT SUM(x) FROM (SELECT 'a' AS x) AS d", 8117, 16,
         "Operand data type varchar is invalid for sum operator.", nullptr},
        {"SELECT DATEADD(year, 10000, '2000-01-01')", 517, 16, "Adding a value to a 'datetime' column caused overflow.",
         nullptr},
        {"SELECT (SELECT id FROM (SELECT 1 AS id UNION ALL SELECT 2) AS d)", 512, 16,
         "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or "
         "when the subquery is used as an expression.",
         nullptr},
        {"SELECT nosuch(1)", 195, 16, "'nosuch' is not a recognized function name.",
         "'nosuch' is not a recognized built-in function name."},
        {"SELECT [nosuch](1)", 195, 16, "'nosuch' is not a recognized function name.",
         "'nosuch' is not a recognized built-in function name."},
        {"SELECT 'abc' + 1", 245, 16, "Syntax error converting the varchar value 'abc' to a column of data type int.",
         "Conversion failed when converting the varchar value 'abc' to data type int."},
    };
    expectMessages(cases);
}

// A session's and a call's errors: a database that is offline or missing, arguments beyond a
// procedure's or function's parameters, a column without a name (of a derived table too), a text
// that is no datetime, a division by zero, sp_rename of nothing.
TEST_P(EngineMessages, SessionAndCallErrorsInTheServersWords) {
    const MessageCase cases[] = {
        {"USE Closed", 942, 14, "Database 'Closed' cannot be opened because it is offline.", nullptr, 4},
        {"SELECT * FROM Closed.dbo.sysobjects", 942, 14, "Database 'Closed' cannot be opened because it is offline.",
         nullptr, 4},
        {"USE Nowhere", 911, 16,
         "Could not locate entry in sysdatabases for database 'Nowhere'. No entry found with that name. Make sure "
         "that the name is entered correctly.",
         "Database 'Nowhere' does not exist. Make sure that the name is entered correctly."},
        {"EXEC dbo.P 1", 8144, 16, "Procedure or function P has too many arguments specified.", nullptr},
        {"SELECT dbo.Twice(1, 2)", 8144, 16, "Procedure or function Twice has too many arguments specified.", nullptr},
        {"SELECT CAST('no date' AS datetime)", 241, 16, "Syntax error converting datetime from character string.",
         nullptr},
        {"DECLARE @d datetime SET @d = 'no date'", 241, 16, "Syntax error converting datetime from character string.",
         nullptr},
        {"SELECT 1 / 0", 8134, 16, "Divide by zero error encountered.", nullptr},
        {"SELECT * FROM (SELECT 1) AS d", 8155, 16, "No column was specified for column 1 of 'd'.",
         "No column name was specified for column 1 of 'd'."},
        {"SELECT * FROM dbo.T JOIN (SELECT id, id + 1 FROM dbo.T UNION SELECT 1, 2 AS two) e ON e.id = T.id", 8155, 16,
         "No column was specified for column 2 of 'e'.", "No column name was specified for column 2 of 'e'."},
        {"EXEC sp_rename 'dbo.Nowhere', 'Elsewhere'", 15248, 16,
         "Either the parameter @objname is ambiguous or the claimed @objtype () is wrong.", nullptr},
    };
    expectMessages(cases);
    // A column without a name: 8155 of SELECT INTO on 2000; of a common table expression on 2005,
    // where SELECT INTO raises 1038
    const struct {
        bool v9; // the version the case is of
        MessageCase message;
    } unnamed[] = {
        {false, {"SELECT 1 INTO #x", 8155, 16, "No column was specified for column 1 of '#x'.", nullptr}},
        {true,
         {"WITH c AS (SELECT 1) SELECT * FROM c", 8155, 16, "No column name was specified for column 1 of 'c'.",
          nullptr}},
        {true,
         {"SELECT 1 INTO #x", 1038, 16,
          "An object or column name is missing or empty. For SELECT INTO statements, verify each column has a name. "
          "For other statements, look for empty alias names. Aliases defined as \"\" or [] are not allowed. Add a "
          "name or single space as the alias name.",
          nullptr}},
    };
    for (const auto &c : unnamed)
        if (c.v9 == v9()) {
            SCOPED_TRACE(c.message.sql);
            expectMessage(c.message, errorOf(c.message.sql));
        }
}

// A login's errors: an instance that is not there, a database it cannot open (at level 11), one
// that is offline; an instance name that cannot be one.
TEST_P(EngineMessages, LoginErrorsInTheServersWords) {
    namespace eng = qbl::engine;
    const struct {
        const char *instance;
        const char *database;
        MessageCase message;
    } logins[] = {
        {"nowhere", "", {"", 17, 16, "SQL Server does not exist or access denied.", nullptr}},
        {"messages",
         "Nowhere",
         {"", 4060, 11, "Cannot open database requested in login 'Nowhere'. Login fails.",
          "Cannot open database \"Nowhere\" requested by the login. The login failed."}},
        {"messages", "Closed", {"", 942, 14, "Database 'Closed' cannot be opened because it is offline.", nullptr, 4}},
    };
    for (const auto &c : logins) {
        SCOPED_TRACE(std::string(c.instance) + " / " + c.database);
        eng::Error err;
        EXPECT_FALSE(eng::connect(QString::fromUtf8(c.instance), QString::fromUtf8(c.database), eng::Login{}, err));
        expectMessage(c.message, err);
    }
    eng::Error err;
    EXPECT_FALSE(eng::createInstance(QStringLiteral("bad/name"), GetParam(), err));
    expectMessage({"", 17, 16, "Invalid instance name 'bad/name'.", nullptr}, err);
}

TEST_P(EngineMessages, SyntaxErrorsAreOfLevel15) {
    for (const char *sql : {"SELECT * FROM dbo.T WHERE", "SELECT FROM FROM dbo.T"}) {
        SCOPED_TRACE(sql);
        const qbl::engine::Error e = errorOf(sql);
        EXPECT_TRUE(e.number == 102 || e.number == 156) << e.number << " " << e.message.toStdString();
        EXPECT_EQ(15, e.severity);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineMessages, ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

} // namespace
