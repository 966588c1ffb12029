// Conformance of the data statements: row counts with and without schema, the column probe, the
// data comparison's SELECT with ORDER BY, SELECT *, TOP, typed values and column descriptions,
// identity generation, and the case-insensitive default collation.

#include "test_conformance_support.h"

using namespace conf;

namespace {

// Adds nothing to the shared conformance fixture, and every test uses its helpers as they are.
class DataConformance : public ConformanceTest {};

TEST_P(DataConformance, RowCounts) {
    struct Case {
        QString from;
        bool onlyV9;
        int error;        // 0: succeeds
        QString expected; // the count, or the error message
    };
    const Case cases[] = {
        {"[Orders]", false, 0, "3"},
        {"[Log]", false, 0, "2"},
        {"[Odd]]Name's]", false, 0, "1"},
        {"[dbo].[Orders]", false, 0, "3"},
        {"[ORDERS]", false, 0, "3"},
        {"[NoSuchTable]", false, 208, "Invalid object name 'NoSuchTable'."},
        {"[dbo].[NoSuchTable]", false, 208, "Invalid object name 'dbo.NoSuchTable'."},
        {"[Sales].[Orders]", true, 0, "1"},
        {"[Sales].[Regions]", true, 0, "0"},
        // Outside the default schema a table is found only with its schema.
        {"[Regions]", true, 208, "Invalid object name 'Regions'."},
    };
    for (const Case &c : cases) {
        // Cases marked onlyV9 need schemas, so they are skipped in the 2000 mode.
        if (c.onlyV9 && !v9())
            continue;
        SCOPED_TRACE(c.from.toStdString());
        const QString sql = QStringLiteral("SELECT COUNT(*) AS RecsCount FROM ") + c.from;
        if (c.error) {
            EXPECT_EQ(fails(sql, c.error).error.message, c.expected);
        } else {
            const Answer a = ok(sql);
            EXPECT_EQ(a.columns(), QStringList{"RecsCount"});
            EXPECT_EQ(a.rows(), QStringList{c.expected});
            // The guard avoids indexing an empty result after an earlier expectation has already
            // failed. COUNT(*) must arrive as a 64-bit integer.
            if (!a.first().rows.isEmpty()) {
                EXPECT_EQ(a.first().rows[0][0].typeId(), QMetaType::LongLong);
            }
        }
    }
}

TEST_P(DataConformance, ColumnProbe) {
    // The probe succeeds only when every named column exists. A missing one gives 207 both in the
    // select list and in ORDER BY.
    ok("SELECT [CustomerID],[Amount] FROM [dbo].[Orders] ORDER BY [OrderID]");
    Answer a = fails("SELECT [CustomerID],[Missing] FROM [dbo].[Orders]", 207);
    EXPECT_EQ(a.error.message, QStringLiteral("Invalid column name 'Missing'."));
    a = fails("SELECT [CustomerID] FROM [dbo].[Orders] ORDER BY [Missing]", 207);
    EXPECT_EQ(a.error.message, QStringLiteral("Invalid column name 'Missing'."));
}

TEST_P(DataConformance, SelectedColumnsInKeyOrder) {
    // NULL sorts first; text keys sort without regard to case.
    Answer a = ok("SELECT [OrderID],[CustomerID],[OrderDate],[Amount],[Status] FROM [dbo].[Orders] "
                  "ORDER BY [CustomerID], [OrderID] ");
    EXPECT_EQ(a.columns(), (QStringList{"OrderID", "CustomerID", "OrderDate", "Amount", "Status"}));
    // datetime values print with milliseconds, and decimal(18,2) with two places even for 12.5.
    EXPECT_EQ(a.rows(), (QStringList{"3|NULL|NULL|7.25|NULL", "1|ALFKI|2006-08-25 10:30:00.000|12.50|N/A",
                                     "2|bonap|2006-10-03 00:00:00.000|100.00|shipped"}));
    a = ok("SELECT [CustomerID] FROM [Customers] ORDER BY [CustomerID]");
    EXPECT_EQ(a.rows(), (QStringList{"ALFKI", "bonap", "Chops"}));
    a = ok("SELECT [CustomerID] FROM [Customers] ORDER BY [CustomerID] DESC");
    EXPECT_EQ(a.rows(), (QStringList{"Chops", "bonap", "ALFKI"}));
}

TEST_P(DataConformance, SelectStarWithOddNames) {
    const Answer a = ok("SELECT * FROM [Odd]]Name's]");
    // Column names keep the "]" and the non-ASCII letters as stored.
    EXPECT_EQ(a.columns(), (QStringList{"a]b", QString::fromUtf8("Größe")}));
    EXPECT_EQ(a.rows(), QStringList{QString::fromUtf8("1|Ärger")});
    // The data comparison's form: every name bracketed, "]" doubled, also in ORDER BY.
    EXPECT_EQ(ok(QString::fromUtf8("SELECT [a]]b],[Größe] FROM [dbo].[Odd]]Name's] ORDER BY [a]]b], [Größe] ")).rows(),
              QStringList{QString::fromUtf8("1|Ärger")});
    // Names and values compare without regard to case, also beyond ASCII.
    EXPECT_EQ(ok(QString::fromUtf8("SELECT [a]]B] FROM [odd]]name's] WHERE [GRÖßE] = N'ÄRGER'")).rows(),
              QStringList{"1"});
}

TEST_P(DataConformance, TopRows) {
    // Without ORDER BY the returned rows are not fixed, so only their count is checked.
    Answer a = ok("SELECT TOP 2 [Amount] FROM [dbo].[Orders]");
    EXPECT_EQ(a.columns(), QStringList{"Amount"});
    EXPECT_EQ(a.first().rows.size(), 2);
    a = ok("SELECT TOP 1 [Status] FROM [Orders] ORDER BY [OrderID] DESC");
    EXPECT_EQ(a.rows(), QStringList{"NULL"});
    // TOP above the row count returns all 3 rows.
    a = ok("SELECT TOP 10 [Amount] FROM [Orders]");
    EXPECT_EQ(a.first().rows.size(), 3);
}

TEST_P(DataConformance, ColumnDescriptions) {
    const Answer a = ok("SELECT * FROM [Orders]");
    struct Expected {
        const char *name;
        const char *type;
        int maxLength;
        int precision;
        int scale;
        bool nullable;
    };
    const Expected expected[] = {
        {"OrderID", "int", 4, 10, 0, false},       {"CustomerID", "nchar", 10, 0, 0, true},
        {"OrderDate", "datetime", 8, 23, 3, true}, {"Amount", "decimal", 9, 18, 2, false},
        {"Status", "varchar", 10, 0, 0, true},
    };
    // Asserting the count keeps the loop's index into expected in range.
    ASSERT_EQ(a.first().columns.size(), int(std::size(expected)));
    for (int i = 0; i < a.first().columns.size(); ++i) {
        const eng::ColumnInfo &c = a.first().columns[i];
        const Expected &e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.name, QString::fromUtf8(e.name));
        EXPECT_EQ(c.typeName, QString::fromUtf8(e.type));
        EXPECT_EQ(c.maxLength, e.maxLength);
        // Precision and scale are checked only for decimal and int, because the other expected
        // entries hold placeholder zeros.
        if (c.typeName == QLatin1String("decimal") || c.typeName == QLatin1String("int")) {
            EXPECT_EQ(c.precision, e.precision);
            EXPECT_EQ(c.scale, e.scale);
        }
        EXPECT_EQ(c.nullable, e.nullable);
    }
}

TEST_P(DataConformance, TypedValues) {
    ok("CREATE TABLE [Typed] ([m] [money] NULL, [b] [bit] NULL, [f] [float] NULL, [bin] [varbinary] (4) NULL, "
       "[t] [tinyint] NULL, [s] [smallint] NULL, [big] [bigint] NULL, [d] [datetime] NULL, [n] [numeric] (9, 3) NULL)");
    const Answer ins = ok("INSERT INTO [Typed] ([m], [b], [f], [bin], [t], [s], [big], [d], [n]) "
                          "VALUES (12.5, 1, 0.5, 0x0A0B, 255, -3, 9000000000, '2007-02-28T23:59:59', 1.5)");
    EXPECT_EQ(ins.result.recordsAffected, 1);
    const Answer a = ok("SELECT [m], [b], [f], [bin], [t], [s], [big], [d], [n] FROM [Typed]");
    ASSERT_EQ(a.first().rows.size(), 1);
    const QVector<QVariant> &r = a.first().rows[0];
    ASSERT_EQ(r.size(), 9);
    // money comes back as text with four decimals, "12.5000", and numeric(9,3) as "1.500". Every
    // integer type comes back as qint64, bit as bool, float as double, varbinary as bytes and
    // datetime as QDateTime.
    EXPECT_EQ(r[0], QVariant(QStringLiteral("12.5000")));
    EXPECT_EQ(r[1], QVariant(true));
    EXPECT_EQ(r[2].typeId(), QMetaType::Double);
    EXPECT_EQ(r[2].toDouble(), 0.5);
    EXPECT_EQ(r[3], QVariant(QByteArray("\x0A\x0B", 2)));
    EXPECT_EQ(r[4], QVariant(qint64(255)));
    EXPECT_EQ(r[5], QVariant(qint64(-3)));
    EXPECT_EQ(r[6], QVariant(qint64(9000000000LL)));
    EXPECT_EQ(r[7].typeId(), QMetaType::QDateTime);
    EXPECT_EQ(r[7].toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("2007-02-28 23:59:59"));
    EXPECT_EQ(r[8], QVariant(QStringLiteral("1.500")));
    const QStringList types{"money",    "bit",    "float",    "varbinary", "tinyint",
                            "smallint", "bigint", "datetime", "numeric"};
    for (int i = 0; i < types.size(); ++i)
        EXPECT_EQ(a.first().columns[i].typeName, types[i]);
}

TEST_P(DataConformance, IdentityValuesFollowSeedAndIncrement) {
    // Log's identity starts at 100 and steps by 5, giving 100 and 105, so the next insert must
    // take 110. Orders counts 1, 2, 3.
    EXPECT_EQ(ok("SELECT [LogID] FROM [Log] ORDER BY [LogID]").rows(), (QStringList{"100", "105"}));
    EXPECT_EQ(ok("SELECT [OrderID] FROM [Orders] ORDER BY [OrderID]").rows(), (QStringList{"1", "2", "3"}));
    const Answer ins = ok("INSERT INTO [Log] ([Msg]) VALUES ('third')");
    EXPECT_EQ(ins.result.recordsAffected, 1);
    EXPECT_EQ(ok("SELECT [LogID] FROM [Log] WHERE [Msg] = 'third'").rows(), QStringList{"110"});
}

TEST_P(DataConformance, ComparisonsIgnoreCaseAndTrailingBlanks) {
    struct Case {
        const char *sql;
        QStringList rows;
    };
    // 'BONAP' matches 'bonap' regardless of case, and 'n/a   ' matches 'N/A' because trailing
    // blanks are ignored. N'Bon app''' is the value Bon app'. A comparison with = NULL matches no
    // row, so only IS NULL finds the NULL status.
    const Case cases[] = {
        {"SELECT [CustomerID] FROM [Customers] WHERE [CustomerID] = 'BONAP'", {"bonap"}},
        {"SELECT [Msg] FROM [Log] WHERE [Msg] LIKE 'F%'", {"first"}},
        {"SELECT [OrderID] FROM [Orders] WHERE [Status] = 'n/a   '", {"1"}},
        {"SELECT [CompanyName] FROM [Customers] WHERE [CompanyName] = N'Bon app'''", {"Bon app'"}},
        {"SELECT [OrderID] FROM [Orders] WHERE [Status] IS NULL", {"3"}},
        {"SELECT [OrderID] FROM [Orders] WHERE [Status] = NULL", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ok(c.sql).rows(), c.rows);
    }
}

TEST_P(DataConformance, SecondSchemaTables) {
    // Without schemas, Sales.Orders cannot exist in the 2000 mode.
    if (!v9())
        GTEST_SKIP() << "schemas exist from SQL Server 2005 on";
    EXPECT_EQ(ok("SELECT * FROM [Sales].[Orders]").rows(), QStringList{"1|North"});
    EXPECT_EQ(ok("SELECT [OrderID], [Region] FROM Sales.Orders ORDER BY [OrderID]").rows(), QStringList{"1|North"});
    // The unqualified name is the dbo table.
    EXPECT_EQ(ok("SELECT COUNT(*) FROM Orders").rows(), QStringList{"3"});
}

} // namespace

QBL_CONFORMANCE_MODES(DataConformance);
