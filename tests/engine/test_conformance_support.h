#pragma once
// Shared pieces of the engine conformance tests: the fixture database "Conf" (plain T-SQL that a
// SQL Server 2000 and 2005 would also accept), a parameterised test base that loads it fresh in
// each of the three version modes, and small helpers to run a statement and read its answer.

#include "engine/Engine.h"
#include "support/EngineFixture.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// Readable QString values in GoogleTest messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace qbl::engine {
// Readable version modes in the names and messages of parameterised tests.
inline void PrintTo(VersionMode m, std::ostream *os) {
    *os << (m == VersionMode::Sql2000 ? "Sql2000" : m == VersionMode::Sql2005Rtm ? "Sql2005Rtm" : "Sql2005Sp2");
}
} // namespace qbl::engine

namespace conf {

namespace eng = qbl::engine;

// dbo objects only, so that the same script loads in every version mode.
inline const char *kBaseFixture = R"sql(CREATE DATABASE [Conf]
GO
USE [Conf]
GO
CREATE TABLE [Customers] (
    [CustomerID] [nchar] (5) NOT NULL,
    [CompanyName] [nvarchar] (40) NOT NULL,
    [Notes] [ntext] NULL,
    CONSTRAINT [PK_Customers] PRIMARY KEY CLUSTERED ([CustomerID])
)
GO
CREATE TABLE [Orders] (
    [OrderID] [int] IDENTITY (1, 1) NOT NULL,
    [CustomerID] [nchar] (5) NULL,
    [OrderDate] [datetime] NULL,
    [Amount] [decimal] (18, 2) NOT NULL CONSTRAINT [DF_Orders_Amount] DEFAULT (0),
    [Status] [varchar] (10) NULL CONSTRAINT [DF_Orders_Status] DEFAULT ('N/A'),
    CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ([OrderID]),
    CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) REFERENCES [Customers] ([CustomerID])
)
GO
CREATE INDEX [IX_Orders_Cust] ON [Orders] ([CustomerID], [OrderDate])
GO
CREATE STATISTICS [ST_Orders_Amount] ON [Orders] ([Amount])
GO
CREATE TABLE [Log] (
    [LogID] [int] IDENTITY (100, 5) NOT NULL,
    [Msg] [varchar] (200) NULL
)
GO
CREATE UNIQUE CLUSTERED INDEX [CIX_Log] ON [Log] ([LogID])
GO
CREATE TABLE [Odd]]Name's] (
    [a]]b] [int] NOT NULL,
    [Größe] [nvarchar] (20) NULL
)
GO
INSERT INTO [Customers] ([CustomerID], [CompanyName]) VALUES (N'ALFKI', N'Alfreds')
INSERT INTO [Customers] ([CustomerID], [CompanyName]) VALUES (N'bonap', N'Bon app''')
INSERT INTO [Customers] ([CustomerID], [CompanyName]) VALUES (N'Chops', N'Chop-suey')
INSERT INTO [Orders] ([CustomerID], [OrderDate], [Amount]) VALUES (N'ALFKI', '2006-08-25T10:30:00', 12.5)
INSERT INTO [Orders] ([CustomerID], [OrderDate], [Amount], [Status]) VALUES (N'bonap', '2006-10-03T00:00:00', 100, 'shipped')
INSERT INTO [Orders] ([CustomerID], [Amount], [Status]) VALUES (NULL, 7.25, NULL)
INSERT INTO [Log] ([Msg]) VALUES ('first')
INSERT INTO [Log] ([Msg]) VALUES ('second')
INSERT INTO [Odd]]Name's] ([a]]b], [Größe]) VALUES (1, N'Ärger')
GO
CREATE PROCEDURE [GetOrders] @CustomerID nchar(5)
AS
SELECT [OrderID], [Amount] FROM [Orders] WHERE [CustomerID] = @CustomerID
GO
CREATE PROCEDURE [Cust'Report]
AS
SELECT [CustomerID] FROM [Customers]
GO
CREATE PROCEDURE [aProc]
AS
RETURN 0
GO
CREATE FUNCTION [fnScalar] (@x int) RETURNS int AS BEGIN RETURN @x * 2 END
GO
CREATE FUNCTION [fnInline] (@c nchar(5)) RETURNS TABLE AS RETURN (SELECT [OrderID] FROM [Orders] WHERE [CustomerID] = @c)
GO
CREATE FUNCTION [fnTable] () RETURNS @t TABLE ([n] int) AS BEGIN INSERT INTO @t ([n]) VALUES (1) RETURN END
GO
CREATE VIEW [vOrders] AS SELECT [OrderID], [Amount] FROM [Orders]
GO
CREATE TRIGGER [trCustomers] ON [Customers] FOR INSERT AS SET NOCOUNT ON
GO
)sql";

// SQL Server 2005 only: a second schema with namesakes of dbo objects and objects of its own.
inline const char *kSchemaFixture = R"sql(CREATE SCHEMA [Sales] AUTHORIZATION [dbo]
GO
CREATE TABLE [Sales].[Orders] (
    [OrderID] [int] NOT NULL,
    [Region] [nvarchar] (20) NULL
)
GO
CREATE TABLE [Sales].[Regions] ([RegionID] [int] NOT NULL)
GO
INSERT INTO [Sales].[Orders] ([OrderID], [Region]) VALUES (1, N'North')
GO
CREATE PROCEDURE [Sales].[GetOrders]
AS
SELECT [OrderID] FROM [Sales].[Orders]
GO
CREATE VIEW [Sales].[vRegions] AS SELECT [RegionID] FROM [Sales].[Regions]
GO
)sql";

inline std::string ModeName(eng::VersionMode m) {
    switch (m) {
    case eng::VersionMode::Sql2000:
        return "Sql2000";
    case eng::VersionMode::Sql2005Rtm:
        return "Sql2005Rtm";
    case eng::VersionMode::Sql2005Sp2:
        return "Sql2005Sp2";
    }
    return "unknown";
}

inline bool IsV9(eng::VersionMode m) { return m != eng::VersionMode::Sql2000; }

using qbltest::CellText;

// The answer to one batch.
struct Answer {
    bool ok = false;
    eng::ExecResult result;
    eng::Error error;

    const eng::ResultSet &first() const {
        static const eng::ResultSet none;
        return result.resultSets.isEmpty() ? none : result.resultSets.first();
    }
    QStringList columns() const {
        QStringList l;
        for (const eng::ColumnInfo &c : first().columns)
            l << c.name;
        return l;
    }
    // Every row, cells joined by "|".
    QStringList rows() const { return qbltest::Rows(first()); }
    QStringList column(int i) const {
        QStringList l;
        for (const auto &row : first().rows)
            l << (i < row.size() ? CellText(row[i]) : QStringLiteral("<missing>"));
        return l;
    }
    QString describe() const {
        return QStringLiteral("Msg %1, Level %2, State %3, Line %4: %5")
            .arg(error.number)
            .arg(error.severity)
            .arg(error.state)
            .arg(error.line)
            .arg(error.message);
    }
};

inline Answer Exec(eng::Session &s, const QString &sql) {
    Answer a;
    a.ok = s.execute(sql, a.result, a.error);
    return a;
}

// Base of the parameterised conformance tests: a fresh instance "conf" in the mode under test
// with the fixture loaded (and the schema part on SQL Server 2005), and a session on Conf.
class ConformanceTest : public ::testing::TestWithParam<eng::VersionMode> {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("conf"), GetParam());
        ASSERT_TRUE(fx->load(QString::fromUtf8(kBaseFixture))) << "base fixture did not load";
        if (v9()) {
            ASSERT_TRUE(fx->load(QString::fromUtf8(kSchemaFixture), QStringLiteral("Conf")))
                << "schema fixture did not load";
        }
        session = fx->connect(QStringLiteral("Conf"));
        ASSERT_TRUE(session) << "no session on Conf";
    }

    bool v9() const { return IsV9(GetParam()); }
    eng::VersionMode mode() const { return GetParam(); }

    // Runs sql on the Conf session; a failure is reported with the server's message.
    Answer ok(const QString &sql) {
        Answer a = Exec(*session, sql);
        EXPECT_TRUE(a.ok) << sql.toStdString() << "\n  failed: " << a.describe().toStdString();
        return a;
    }
    // Runs sql on the Conf session and expects it to fail with the given error number.
    Answer fails(const QString &sql, int number) {
        Answer a = Exec(*session, sql);
        EXPECT_FALSE(a.ok) << sql.toStdString() << "\n  ran, but should fail with error " << number;
        if (!a.ok) {
            EXPECT_EQ(a.error.number, number) << sql.toStdString() << "\n  " << a.describe().toStdString();
        }
        return a;
    }
    // The id of an object, looked up by (possibly qualified) name.
    qint64 objectId(const QString &name) {
        Answer a = ok(QStringLiteral("SELECT OBJECT_ID('%1')").arg(QString(name).replace('\'', "''")));
        if (a.first().rows.isEmpty() || a.first().rows[0].isEmpty())
            return -1;
        return a.first().rows[0][0].toLongLong();
    }

    std::unique_ptr<qbltest::EngineFixture> fx;
    std::unique_ptr<eng::Session> session;
};

inline std::string ModeParamName(const ::testing::TestParamInfo<eng::VersionMode> &info) {
    return ModeName(info.param);
}

} // namespace conf

#define QBL_CONFORMANCE_MODES(Suite)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(AllVersions, Suite,                                                                       \
                             ::testing::Values(qbl::engine::VersionMode::Sql2000,                                      \
                                               qbl::engine::VersionMode::Sql2005Rtm,                                   \
                                               qbl::engine::VersionMode::Sql2005Sp2),                                  \
                             conf::ModeParamName)
