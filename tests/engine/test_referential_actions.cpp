// Foreign keys with ON DELETE / ON UPDATE actions: the catalog keeps them (OBJECTPROPERTY,
// INFORMATION_SCHEMA, sys.foreign_keys, sp_helpconstraint), a DELETE or an UPDATE of a key
// carries them out over several levels and fires the triggers of the tables they change, a NO
// ACTION key still refuses, and keys whose actions would reach a table twice or in a circle are
// refused when made. The suite runs in each version mode; SET NULL and SET DEFAULT on 2005 only.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;
using qbltest::AnswerCase;
using qbltest::ErrorCase;

namespace {

const char *kScript = R"sql(CREATE DATABASE Refs
GO
USE Refs
GO
CREATE TABLE Customer (id int NOT NULL PRIMARY KEY, code varchar(10) NOT NULL UNIQUE)
CREATE TABLE Orders (id int NOT NULL PRIMARY KEY,
    cust int NOT NULL REFERENCES Customer (id) ON DELETE CASCADE ON UPDATE CASCADE)
CREATE TABLE OrderLine (ord int NOT NULL, line int NOT NULL, qty int NOT NULL, PRIMARY KEY (ord, line),
    CONSTRAINT FK_Line_Order FOREIGN KEY (ord) REFERENCES Orders (id) ON DELETE CASCADE)
CREATE TABLE Invoice (id int NOT NULL PRIMARY KEY, ord int NULL CONSTRAINT FK_Invoice_Order REFERENCES Orders (id))
CREATE TABLE Note (cust_code varchar(10) NULL, txt varchar(10) NULL)
ALTER TABLE Note ADD CONSTRAINT FK_Note_Customer FOREIGN KEY (cust_code) REFERENCES Customer (code) ON UPDATE CASCADE
CREATE TABLE Gone (what varchar(40) NOT NULL)
GO
CREATE TRIGGER trLineGone ON OrderLine FOR DELETE AS
INSERT INTO Gone SELECT 'line ' + CAST(ord AS varchar(10)) + '/' + CAST(line AS varchar(10)) FROM deleted
GO
INSERT INTO Customer VALUES (1, 'ONE')
INSERT INTO Customer VALUES (2, 'TWO')
INSERT INTO Customer VALUES (3, 'THREE')
INSERT INTO Customer VALUES (4, 'FOUR')
INSERT INTO Orders VALUES (10, 1)
INSERT INTO Orders VALUES (11, 1)
INSERT INTO Orders VALUES (20, 2)
INSERT INTO Orders VALUES (30, 3)
INSERT INTO Orders VALUES (40, 4)
INSERT INTO OrderLine VALUES (10, 1, 5)
INSERT INTO OrderLine VALUES (10, 2, 5)
INSERT INTO OrderLine VALUES (11, 1, 5)
INSERT INTO OrderLine VALUES (20, 1, 5)
INSERT INTO Invoice VALUES (1, 20)
INSERT INTO Note VALUES ('THREE', 'a')
INSERT INTO Note VALUES ('FOUR', 'b')
GO
)sql";

class ReferentialActions : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("refs", kScript, "Refs"); }
};

// The actions as the catalog reports them, whether the key came with the table or by ALTER TABLE.
TEST_P(ReferentialActions, CatalogKeepsTheActions) {
    expectAnswers({
        {"SELECT OBJECT_NAME(rkeyid), OBJECTPROPERTY(constid, 'CnstIsDeleteCascade'), "
         "OBJECTPROPERTY(constid, 'CnstIsUpdateCascade') FROM sysreferences ORDER BY OBJECT_NAME(fkeyid)",
         "Orders|0|0;Customer|0|1;Orders|1|0;Customer|1|1"},
        {"SELECT CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS "
         "WHERE CONSTRAINT_NAME NOT LIKE 'FK[_][_]%' ORDER BY CONSTRAINT_NAME",
         "FK_Invoice_Order|NO ACTION|NO ACTION;FK_Line_Order|NO ACTION|CASCADE;FK_Note_Customer|CASCADE|NO ACTION"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('Customer'), 'CnstIsDeleteCascade')", "NULL"},
    });
    if (v9())
        expectAnswers(
            {{"SELECT name, delete_referential_action, delete_referential_action_desc, "
              "update_referential_action_desc FROM sys.foreign_keys WHERE name NOT LIKE 'FK[_][_]%' ORDER BY name",
              "FK_Invoice_Order|0|NO_ACTION|NO_ACTION;FK_Line_Order|1|CASCADE|NO_ACTION;"
              "FK_Note_Customer|0|NO_ACTION|CASCADE"}});
    QStringList help;
    for (const ResultSet &rs : run(QStringLiteral("EXEC sp_help 'OrderLine'")).resultSets)
        help << qbltest::Rows(rs);
    EXPECT_TRUE(
        help.contains(QStringLiteral("FOREIGN KEY|FK_Line_Order|Cascade|No Action|Enabled|Is_For_Replication|ord")))
        << help.join(u'\n').toStdString();
}

// A DELETE cascades over two levels and fires the triggers of the tables it reaches; @@ROWCOUNT
// counts the statement's own rows. A NO ACTION key under a cascade refuses the whole statement.
TEST_P(ReferentialActions, DeleteCascadesAndNoActionRefuses) {
    expectAnswers({
        {"DELETE FROM Customer WHERE id = 1 SELECT @@ROWCOUNT", "1"},
        {"SELECT id FROM Orders ORDER BY id", "20;30;40"},
        {"SELECT ord, line FROM OrderLine", "20|1"},
        {"SELECT what FROM Gone ORDER BY what", "line 10/1;line 10/2;line 11/1"},
    });
    // the invoice of order 20 (NO ACTION) keeps customer 2, its order and its line
    expectErrors({{"DELETE FROM Customer WHERE code = 'TWO'", 547}, {"DELETE FROM Orders WHERE id = 20", 547}});
    expectAnswers({
        {"SELECT COUNT(*) FROM Customer WHERE id = 2", "1"},
        {"SELECT COUNT(*) FROM Orders WHERE id = 20", "1"},
        {"SELECT COUNT(*) FROM OrderLine WHERE ord = 20", "1"},
        {"DELETE FROM Invoice DELETE FROM Customer WHERE id = 2 SELECT COUNT(*) FROM OrderLine", "0"},
    });
}

// An UPDATE of a referenced key carries the new value to the keys declared ON UPDATE CASCADE,
// each row's own, over the keys that reference the column it changed only; a NO ACTION key
// refuses.
TEST_P(ReferentialActions, UpdateCascadesTheNewKey) {
    expectAnswers({
        {"UPDATE Customer SET id = 33 WHERE id = 3 SELECT @@ROWCOUNT", "1"},
        {"SELECT id, cust FROM Orders WHERE id IN (30, 40) ORDER BY id", "30|33;40|4"},
        {"UPDATE Customer SET id = id + 100 WHERE id > 30 SELECT id, cust FROM Orders ORDER BY id",
         "10|1;11|1;20|2;30|133;40|4"},
        {"UPDATE Customer SET code = code + '_' + CAST(id AS varchar(3)) WHERE id > 3 "
         "SELECT cust_code, txt FROM Note ORDER BY txt",
         "THREE_133|a;FOUR_4|b"},
    });
    expectErrors({
        {"UPDATE Orders SET id = 12 WHERE id = 10", 547}, // its lines: ON UPDATE NO ACTION
        {"UPDATE Orders SET cust = 9 WHERE id = 10", 547},
    });
    expectAnswers({{"SELECT COUNT(*) FROM OrderLine WHERE ord = 10", "2"}});
}

// Actions that would reach a table twice or come back to their own table are refused; SET NULL
// and SET DEFAULT came with 2005.
TEST_P(ReferentialActions, ActionsFormATree) {
    expectErrors({
        {"CREATE TABLE Node (id int NOT NULL PRIMARY KEY, up int NULL REFERENCES Node (id) ON DELETE CASCADE)", 1785},
        {"CREATE TABLE Node (id int NOT NULL PRIMARY KEY, up int NULL REFERENCES Node (id))", 0},
        {"ALTER TABLE OrderLine ADD cust int NULL", 0},
        {"ALTER TABLE OrderLine ADD CONSTRAINT FK_Line_Cust FOREIGN KEY (cust) REFERENCES Customer (id) "
         "ON DELETE CASCADE",
         1785},
        {"ALTER TABLE OrderLine ADD CONSTRAINT FK_Line_Cust FOREIGN KEY (cust) REFERENCES Customer (id) "
         "ON UPDATE CASCADE",
         0}, // Orders' lines do not follow an update, so one update path only
        {"ALTER TABLE Customer ADD ord int NULL CONSTRAINT FK_Cust_Ord REFERENCES Orders (id) ON UPDATE CASCADE", 1785},
        {"CREATE TABLE T (c int NULL REFERENCES Customer (id) ON DELETE SET NULL)", v9() ? 0 : 156},
    });
    // a self-reference without actions: a whole chain goes in one statement
    expectAnswers({{"INSERT INTO Node VALUES (1, NULL) INSERT INTO Node VALUES (2, 1) INSERT INTO Node VALUES (3, 2) "
                    "DELETE FROM Node WHERE id >= 2 SELECT COUNT(*) FROM Node",
                    "1"}});
    EXPECT_EQ(errorOf(QStringLiteral("DELETE FROM Node WHERE id = 3 INSERT INTO Node VALUES (4, 1) "
                                     "DELETE FROM Node WHERE id = 1")),
              547);
}

// An INSTEAD OF DELETE or UPDATE trigger would replace the change a cascade makes to the rows of
// the key's own (referencing) table: the two refuse each other, whichever comes first.
TEST_P(ReferentialActions, InsteadOfTriggersAndCascadingKeysRefuseEachOther) {
    expectErrors({
        // Orders' key cascades both; OrderLine's on delete only; Note's on update only
        {"CREATE TRIGGER trX ON Orders INSTEAD OF DELETE AS SET NOCOUNT ON", 2113},
        {"CREATE TRIGGER trX ON Orders INSTEAD OF UPDATE AS SET NOCOUNT ON", 2113},
        {"CREATE TRIGGER trX ON Orders INSTEAD OF INSERT, DELETE AS SET NOCOUNT ON", 2113},
        {"CREATE TRIGGER trX ON OrderLine INSTEAD OF DELETE AS SET NOCOUNT ON", 2113},
        {"CREATE TRIGGER trX ON Note INSTEAD OF UPDATE AS SET NOCOUNT ON", 2113},
        // an AFTER trigger becoming INSTEAD OF
        {"ALTER TRIGGER trLineGone ON OrderLine INSTEAD OF DELETE AS SET NOCOUNT ON", 2113},
        // the other events, the referenced table and a key without actions stay free
        {"CREATE TRIGGER trA ON Orders INSTEAD OF INSERT AS SET NOCOUNT ON", 0},
        {"CREATE TRIGGER trB ON OrderLine INSTEAD OF UPDATE AS SET NOCOUNT ON", 0},
        {"CREATE TRIGGER trC ON Note INSTEAD OF DELETE AS SET NOCOUNT ON", 0},
        {"CREATE TRIGGER trD ON Customer INSTEAD OF DELETE, UPDATE AS SET NOCOUNT ON", 0},
        {"CREATE TRIGGER trE ON Invoice INSTEAD OF DELETE AS SET NOCOUNT ON", 0},
        {"CREATE TRIGGER trF ON Orders AFTER DELETE, UPDATE AS SET NOCOUNT ON", 0},
        // the trigger first: the cascading key is refused
        {"ALTER TABLE Invoice ADD c1 int NULL, c2 int NULL", 0},
        {"ALTER TABLE Invoice ADD CONSTRAINT FK_Invoice_Cust FOREIGN KEY (c1) REFERENCES Customer (id) "
         "ON DELETE CASCADE",
         1787},
        {"ALTER TABLE Invoice ADD c3 int NULL REFERENCES Customer (id) ON DELETE CASCADE", 1787},
        {"ALTER TABLE Invoice ADD CONSTRAINT FK_Invoice_Cust FOREIGN KEY (c2) REFERENCES Customer (id) "
         "ON UPDATE CASCADE",
         0},
        {"ALTER TABLE OrderLine ADD c4 int NULL REFERENCES Customer (id) ON UPDATE CASCADE", 1787},
    });
    expectAnswers({
        {"SELECT name FROM sysobjects WHERE xtype = 'TR' ORDER BY name", "trA;trB;trC;trD;trE;trF;trLineGone"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('trLineGone'), 'ExecIsInsteadOfTrigger')", "0"},
    });
    if (v9()) {
        run(QStringLiteral("CREATE TABLE Visit (n int NOT NULL, cust int NULL REFERENCES Customer (id) "
                           "ON DELETE SET NULL)"));
        expectErrors({{"CREATE TRIGGER trV ON Visit INSTEAD OF DELETE AS SET NOCOUNT ON", 2113}});
    }
}

// ON DELETE / ON UPDATE SET NULL and SET DEFAULT (2005): the referencing columns take NULL or
// their default, which must itself be a key of the referenced table; a SET NULL column must
// allow NULL.
TEST_P(ReferentialActions, SetNullAndSetDefault) {
    if (!v9())
        GTEST_SKIP() << "SET NULL and SET DEFAULT came with SQL Server 2005";
    run(QStringLiteral("CREATE TABLE Visit (n int NOT NULL, cust int NULL REFERENCES Customer (id) ON DELETE SET NULL "
                       "ON UPDATE SET NULL) "
                       "CREATE TABLE Ticket (n int NOT NULL, cust int NULL DEFAULT 4 CONSTRAINT FK_Ticket_Cust "
                       "REFERENCES Customer (id) ON DELETE SET DEFAULT ON UPDATE CASCADE) "
                       "INSERT INTO Visit VALUES (1, 3) INSERT INTO Visit VALUES (2, 4) "
                       "INSERT INTO Ticket VALUES (1, 3) INSERT INTO Ticket VALUES (2, 2) DELETE FROM Note"));
    expectAnswers({
        {"DELETE FROM Customer WHERE id = 3 SELECT n, cust FROM Visit ORDER BY n", "1|NULL;2|4"},
        {"SELECT n, cust FROM Ticket ORDER BY n", "1|4;2|2"},
        {"UPDATE Customer SET id = 44 WHERE id = 4 SELECT n, cust FROM Visit ORDER BY n", "1|NULL;2|NULL"},
        {"SELECT n, cust FROM Ticket ORDER BY n", "1|44;2|2"},
        {"SELECT CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS "
         "WHERE CONSTRAINT_NAME = 'FK_Ticket_Cust'",
         "FK_Ticket_Cust|CASCADE|SET DEFAULT"},
    });
    // the default 4 is no customer any more: SET DEFAULT finds no key, and nothing is deleted
    expectErrors({
        {"DELETE FROM Customer WHERE id = 44", 547},
        {"CREATE TABLE Bad (cust int NOT NULL REFERENCES Customer (id) ON DELETE SET NULL)", 1761},
    });
    expectAnswers(
        {{"SELECT COUNT(*) FROM Customer WHERE id = 44", "1"}, {"SELECT n, cust FROM Ticket ORDER BY n", "1|44;2|2"}});
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ReferentialActions,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2));

} // namespace
