// A mixed install script in the style of real ones (its own database, user types, tables with
// column-level and table-level keys, defaults, checks, money and date data, views, procedures,
// functions, triggers, roles and permissions, SET options, GO batches) loads without an error in
// each version mode, and what it built answers as the server answers.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"

using namespace qbl::engine;
using qbltest::EngineFixture;
using qbltest::Rows;

namespace {

// Run as one load and split at each GO into batches. It opens by dropping HarbourBooks if it
// exists, which is what lets the test load it a second time. The data is chosen so the answers
// below can be worked out. The join UPDATE doubles PS2091 from 10.95 to 21.90, since publisher
// 0736 is in Boston. The join DELETE removes only order 6871 (business title BU1032, qty 5), which
// leaves four sales. MC3026 takes its type from the default and has a NULL price.
const char *kInstall = R"sql(/* Harbour Books: database install script */
SET NOCOUNT ON
GO
IF EXISTS (SELECT name FROM master.dbo.sysdatabases WHERE name = N'HarbourBooks')
    DROP DATABASE HarbourBooks
GO
DECLARE @device_directory nvarchar(520)
SELECT @device_directory = SUBSTRING(filename, 1, CHARINDEX(N'master.mdf', LOWER(filename)) - 1)
FROM master.dbo.sysaltfiles WHERE dbid = 1 AND fileid = 1
IF @device_directory IS NULL RAISERROR('master has no data file', 16, 1)
GO
CREATE DATABASE HarbourBooks
GO
EXEC sp_dboption 'HarbourBooks', 'trunc. log on chkpt.', 'true'
GO
USE HarbourBooks
GO
SET ANSI_NULLS ON
SET QUOTED_IDENTIFIER ON
GO
IF NOT EXISTS (SELECT * FROM systypes WHERE name = N'id')
    EXEC sp_addtype N'id', N'varchar(11)', N'NOT NULL'
EXEC sp_addtype N'tid', N'varchar(6)', N'NOT NULL'
GO
CREATE TABLE dbo.publishers (
    pub_id char(4) NOT NULL CONSTRAINT UPKCL_pubind PRIMARY KEY CLUSTERED,
    pub_name varchar(40) NULL,
    city varchar(20) NULL,
    country varchar(30) NULL DEFAULT ('USA')
)
GO
CREATE TABLE dbo.titles (
    title_id tid CONSTRAINT UPKCL_titleidind PRIMARY KEY CLUSTERED,
    title varchar(80) NOT NULL,
    type char(12) NOT NULL DEFAULT ('UNDECIDED'),
    pub_id char(4) NULL REFERENCES publishers (pub_id),
    price money NULL,
    pubdate datetime NOT NULL DEFAULT (getdate())
)
GO
CREATE TABLE dbo.sales (
    stor_id char(4) NOT NULL,
    ord_num varchar(20) NOT NULL,
    ord_date datetime NOT NULL,
    qty smallint NOT NULL,
    title_id tid NOT NULL FOREIGN KEY REFERENCES titles (title_id),
    CONSTRAINT UPKCL_sales PRIMARY KEY CLUSTERED (stor_id, ord_num, title_id)
)
GO
CREATE NONCLUSTERED INDEX titleind ON titles (title)
GO
IF NOT EXISTS (SELECT * FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE CONSTRAINT_NAME = 'CK_sales_qty')
    ALTER TABLE sales ADD CONSTRAINT CK_sales_qty CHECK (qty > 0)
GO
INSERT publishers VALUES ('0736', 'New Moon Books', 'Boston', 'USA')
INSERT publishers VALUES ('0877', 'Binnet & Hardley', 'Washington', DEFAULT)
INSERT publishers (pub_id, pub_name, city) VALUES ('1389', 'Algodata Infosystems', 'Berkeley')
GO
INSERT titles VALUES ('BU1032', 'The Busy Executive''s Database Guide', 'business', '1389', $19.99, '06/12/91')
INSERT titles VALUES ('BU1111', 'Cooking with Computers', 'business', '1389', 11.95, '19910609')
INSERT titles VALUES ('PS2091', 'Is Anger the Enemy?', 'psychology', '0736', 10.95, 'Jun 15 1991')
INSERT titles (title_id, title, pub_id) VALUES ('MC3026', 'The Psychology of Computer Cooking', '0877')
GO
INSERT sales VALUES ('6380', '6871', '09/14/94', 5, 'BU1032')
INSERT sales VALUES ('7066', 'A2976', '1993-05-24', 50, 'PS2091')
INSERT sales VALUES ('7067', 'D4482', '14 Sep 1994', 10, 'PS2091')
INSERT sales VALUES ('8042', '423LL930', '1994-09-14T00:00:00', 10, 'BU1032')
INSERT sales VALUES ('8042', 'QA879.1', '19940529', 30, 'BU1111')
GO
UPDATE t SET price = t.price * 2 FROM titles t INNER JOIN publishers p ON p.pub_id = t.pub_id
WHERE p.city = 'Boston'
DELETE s FROM sales s INNER JOIN titles t ON t.title_id = s.title_id WHERE t.type = 'business' AND s.qty < 6
GO
CREATE VIEW titleview
AS
SELECT t.title, s.qty, t.price, p.pub_name
FROM titles t INNER JOIN sales s ON s.title_id = t.title_id
    INNER JOIN publishers p ON p.pub_id = t.pub_id
GO
CREATE PROCEDURE byroyalty @percentage int
AS
SELECT title_id FROM titles WHERE price > @percentage ORDER BY title_id
GO
CREATE PROCEDURE reptq1 AS
SELECT pub_id, COUNT(*) AS titles, SUM(price) AS total FROM titles GROUP BY pub_id ORDER BY pub_id
GO
CREATE FUNCTION dbo.PriceWithTax (@price money)
RETURNS money
AS
BEGIN
    RETURN @price * 1.08
END
GO
CREATE TRIGGER employee_insupd ON sales
FOR INSERT, UPDATE
AS
IF (SELECT COUNT(*) FROM inserted WHERE qty > 1000) > 0
BEGIN
    RAISERROR ('Order quantity too large', 16, 1)
    ROLLBACK TRANSACTION
END
GO
EXEC sp_addrole 'bookreader'
GO
GRANT SELECT ON titles TO public
GRANT EXECUTE ON byroyalty TO bookreader
DENY DELETE ON sales TO public
GO
EXEC sp_addextendedproperty N'MS_Description', N'Titles on sale', N'user', N'dbo', N'table', N'titles'
GO
UPDATE STATISTICS titles
GO
CHECKPOINT
GO
)sql";

// One query of the check and the exact text its first result set must give, so padding, money
// scale and the spelling of NULL are all compared.
struct Case {
    const char *sql;
    const char *answer; // rows joined by ";", columns by "|"
};

class InstallScript : public ::testing::TestWithParam<VersionMode> {};

TEST_P(InstallScript, LoadsAndAnswersAsTheServer) {
    EngineFixture fx(QStringLiteral("install"), GetParam());
    ASSERT_TRUE(fx.load(QString::fromUtf8(kInstall)));
    // a second run drops and rebuilds the database
    ASSERT_TRUE(fx.load(QString::fromUtf8(kInstall)));
    // The session works in the database the script made; ASSERT_TRUE only checks that a session
    // came back.
    auto s = fx.connect(QStringLiteral("HarbourBooks"));
    ASSERT_TRUE(s);
    // Worked answers: titleview joins the four remaining sales to their titles, so SUM(qty) is
    // 50+10+10+30 = 100 and SUM(price) is 21.90+21.90+19.99+11.95 = 75.74. MC3026 falls outside
    // the June 1991 range because its pubdate defaulted to getdate(). Its type is char(12), so
    // 'UNDECIDED' comes back with three trailing spaces. Two orders fall on 14 Sep 1994 once 6871
    // is deleted. The three sales constraints are its key, its foreign key and CK_sales_qty.
    // Object names sort without regard to case.
    const Case cases[] = {
        {"SELECT pub_id, country FROM publishers ORDER BY pub_id", "0736|USA;0877|USA;1389|USA"},
        {"SELECT title_id, price, CONVERT(varchar(10), pubdate, 120) FROM titles WHERE pubdate BETWEEN '19910601' "
         "AND '19910630' ORDER BY title_id",
         "BU1032|19.9900|1991-06-12;BU1111|11.9500|1991-06-09;PS2091|21.9000|1991-06-15"},
        {"SELECT type FROM titles WHERE title_id = 'MC3026'", "UNDECIDED   "},
        {"SELECT stor_id, ord_num FROM sales ORDER BY stor_id, ord_num",
         "7066|A2976;7067|D4482;8042|423LL930;8042|QA879.1"},
        {"SELECT COUNT(*) FROM sales WHERE ord_date = '09/14/94'", "2"},
        {"SELECT SUM(qty), SUM(price) FROM titleview", "100|75.7400"},
        {"SELECT pub_id, COUNT(*) FROM titles GROUP BY pub_id WITH ROLLUP", "0736|1;0877|1;1389|2;NULL|4"},
        {"SELECT COUNT(*) FROM sysforeignkeys WHERE rkeyid = OBJECT_ID('titles')", "1"},
        {"SELECT COUNT(*) FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS", "2"},
        {"SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE TABLE_NAME = 'sales'", "3"},
        {"SELECT name FROM systypes WHERE name IN ('id', 'tid') ORDER BY name", "id;tid"},
        {"SELECT name FROM sysobjects WHERE xtype IN ('P', 'FN', 'TR', 'V') ORDER BY name",
         "byroyalty;employee_insupd;PriceWithTax;reptq1;titleview"},
    };
    // ASSERT_TRUE stops the test at the first query that fails and reports the query with the
    // engine's message, so later cases never run after it.
    for (const Case &c : cases) {
        ExecResult out;
        Error err;
        ASSERT_TRUE(s->execute(QString::fromUtf8(c.sql), out, err)) << c.sql << ": " << err.message.toStdString();
        ASSERT_FALSE(out.resultSets.isEmpty()) << c.sql;
        // Only the first result set is compared; its rows are joined with ';' to match the form of
        // Case::answer.
        EXPECT_EQ(Rows(out.resultSets.first()).join(u';'), QString::fromUtf8(c.answer)) << c.sql;
    }
    ExecResult out;
    Error err;
    // Two EXECs in one batch give two result sets in order. byroyalty 15 keeps prices above 15:
    // BU1032 at 19.99 and PS2091 at 21.90, while NULL-priced MC3026 fails the comparison. In
    // reptq1, 0877's only title has a NULL price, so its SUM is NULL, and 1389 totals 19.99+11.95
    // = 31.94.
    ASSERT_TRUE(s->execute(QStringLiteral("EXEC byroyalty 15 EXEC reptq1"), out, err)) << err.message.toStdString();
    ASSERT_EQ(out.resultSets.size(), 2);
    EXPECT_EQ(Rows(out.resultSets[0]), (QStringList{"BU1032", "PS2091"}));
    EXPECT_EQ(Rows(out.resultSets[1]), (QStringList{"0736|1|21.9000", "0877|1|NULL", "1389|2|31.9400"}));
}

// Each test runs once per listed version mode, so the same script and answers must hold in 2000
// and in both 2005 modes.
INSTANTIATE_TEST_SUITE_P(AllVersions, InstallScript,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2));

} // namespace
