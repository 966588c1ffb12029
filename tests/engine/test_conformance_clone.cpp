// Conformance of the statements of the object-cloning tools: a script wrapped as
// EXEC ('USE db EXEC (''...'')'), SET options, drop statements guarded by IF EXISTS, a CREATE
// TABLE in the program's own script form, view indexes, OBJECTPROPERTY, and the pieces that
// use undeclared variables (which a server refuses).

#include "test_conformance_support.h"

using namespace conf;

namespace {

// The script nested in two string literals, run in `db`.
QString Wrap(QString text, const QString &db) {
    // Each quote is doubled twice because the script sits inside two literals, the inner EXEC
    // (''...'') and the outer EXEC ('...'). For example, 'it''s' becomes ''''it''''''''s'''', the
    // outer unquoting halves that to ''it''''s'', and the inner one gives back 'it''s' as written.
    text.replace(QLatin1String("'"), QLatin1String("''''"));
    // The database name sits only in the outer literal, so its quotes are doubled once. Wrap("X",
    // "Conf") gives EXEC ('USE Conf EXEC (''X'')').
    return QStringLiteral("EXEC ('USE ") + QString(db).replace('\'', "''") + QStringLiteral(" EXEC (''") + text +
           QStringLiteral("'')')");
}

// name is passed with its brackets, e.g. "[aProc]", and object_id gets that bracketed form. cond
// narrows the match to the right kind of object, and word is the keyword after DROP. CRLF
// separates the guard, the condition and the DROP, as in the tools' scripts.
QString DropStatement(const QString &name, const QString &cond, const QString &word) {
    return QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects\r\nWHERE id = object_id('") + name +
           QStringLiteral("') AND ") + cond + QStringLiteral(")\r\nDROP ") + word + QLatin1Char(' ') + name;
}

// The tests run the tools' statements from a master session opened here, while checks go through
// the fixture's helpers and its own session.
class CloneConformance : public ConformanceTest {
protected:
    // A failed connect is recorded as a test failure but still returns the null pointer, so
    // callers must ASSERT_TRUE on the result before using it.
    std::unique_ptr<eng::Session> master() {
        eng::Error err;
        auto s = eng::connect(fx->instance(), QStringLiteral("master"), eng::Login{}, err);
        EXPECT_TRUE(s) << err.message.toStdString();
        return s;
    }
    // The name is inserted without doubling quotes, so only names without ' fit. COUNT(*) always
    // yields one row, so the result is 0 when nothing matches.
    int count(const QString &name) {
        const Answer a = ok(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = '%1'").arg(name));
        return a.rows().value(0).toInt();
    }
};

TEST_P(CloneConformance, WrappedCreateRunsInTheNamedDatabaseOnly) {
    auto m = master();
    ASSERT_TRUE(m);
    const QString text = QStringLiteral("CREATE PROCEDURE [Cloned]\r\nAS\r\nSELECT 'it''s' AS [v]");
    // The wrapped script runs from master but must create the procedure in Conf.
    const Answer a = Exec(*m, Wrap(text, "Conf"));
    ASSERT_TRUE(a.ok) << a.describe().toStdString();
    // The USE inside EXEC ends with it.
    EXPECT_EQ(m->currentDatabase(), QStringLiteral("master"));
    // Seen from master the procedure is absent, which shows it was not created in master.
    EXPECT_EQ(Exec(*m, "SELECT COUNT(*) FROM sysobjects WHERE name = 'Cloned'").rows(), QStringList{"0"});
    // The stored text must equal the unwrapped script exactly, so the quadrupled quotes collapse
    // back to single ones and the CRLFs survive the nesting.
    const Answer t = ok("SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id "
                        "WHERE so.name = 'Cloned' ORDER BY sc.colid");
    EXPECT_EQ(t.rows(), QStringList{text});
}

TEST_P(CloneConformance, ExecOfAStringRunsItAsABatch) {
    // One level of quoting: ''it''''s'' inside the literal becomes 'it''s' in the batch, which
    // selects it's. The second line nests EXEC twice and needs the result set of the innermost
    // batch.
    EXPECT_EQ(ok("EXEC('SELECT ''it''''s'' AS [v]')").rows(), QStringList{"it's"});
    EXPECT_EQ(ok("EXEC ('EXEC (''SELECT 2 AS [n]'')')").rows(), QStringList{"2"});
    // An error inside the executed string surfaces as the error of the outer statement, with the
    // same number and message.
    const Answer a = fails("EXEC('SELECT * FROM [Nope]')", 208);
    EXPECT_EQ(a.error.message, QStringLiteral("Invalid object name 'Nope'."));
}

TEST_P(CloneConformance, WrappedSetAndUseStatements) {
    auto m = master();
    ASSERT_TRUE(m);
    // USE and the SET options must each be accepted inside the wrapped form, including turning
    // ANSI_NULLS off again.
    for (const char *s : {"USE [Conf]", "SET ANSI_NULLS ON", "SET QUOTED_IDENTIFIER ON", "SET ANSI_NULLS OFF"}) {
        SCOPED_TRACE(s);
        const Answer a = Exec(*m, Wrap(QString::fromUtf8(s), "Conf"));
        EXPECT_TRUE(a.ok) << a.describe().toStdString();
    }
    EXPECT_EQ(m->currentDatabase(), QStringLiteral("master"));
}

TEST_P(CloneConformance, TableScriptRoundTrip) {
    // The blank line and the " \r\n" line before the closing parenthesis follow the program's own
    // script layout and must parse.
    const QString script = QStringLiteral("CREATE TABLE [Orders2] (\r\n"
                                          "[OrderID] [int] IDENTITY(1,1) NOT NULL,\r\n"
                                          "[CustomerID] [nchar] (5) NULL,\r\n"
                                          "[Amount] [decimal](18,2) NOT NULL,\r\n"
                                          "[Notes] [ntext] NULL,\r\n"
                                          "\r\n"
                                          "CONSTRAINT [PK_Orders2] PRIMARY KEY CLUSTERED ([OrderID])\r\n"
                                          " \r\n"
                                          ")");
    auto m = master();
    ASSERT_TRUE(m);
    const Answer a = Exec(*m, Wrap(script, "Conf"));
    ASSERT_TRUE(a.ok) << a.describe().toStdString();
    const Answer cols =
        ok("SELECT sco.[name], sco.isnullable, sco.length, sco.prec, sty.[name], "
           "ident_seed('Orders2'), ident_incr('Orders2') "
           "FROM syscolumns sco INNER JOIN systypes sty ON sco.xtype = sty.xtype AND sco.xusertype = sty.xusertype "
           "WHERE sco.id = OBJECT_ID('Orders2') ORDER BY sco.colorder");
    // nchar(5) stores 2 bytes per character, so length 10. decimal(18,2) takes 9 bytes, and ntext
    // reports length 16 and precision 1073741823. The identity seed and increment are per table,
    // so every row repeats 1|1.
    EXPECT_EQ(cols.rows(), (QStringList{"OrderID|0|4|10|int|1|1", "CustomerID|1|10|5|nchar|1|1",
                                        "Amount|0|9|18|decimal|1|1", "Notes|1|16|1073741823|ntext|1|1"}));
    // A clustered primary key becomes index id 1 and carries the constraint's name.
    EXPECT_EQ(ok("SELECT name, indid FROM sysindexes WHERE id = OBJECT_ID('Orders2') AND indid = 1").rows(),
              QStringList{"PK_Orders2|1"});
    // The constraint itself is also a sysobjects row, with xtype PK.
    EXPECT_EQ(ok("SELECT xtype FROM sysobjects WHERE name = 'PK_Orders2'").rows(), QStringList{"PK"});
}

TEST_P(CloneConformance, GuardedDropStatements) {
    struct Case {
        const char *name;
        const char *cond;
        const char *word;
    };
    const Case cases[] = {
        {"[aProc]", "OBJECTPROPERTY(id, 'IsProcedure') = 1", "Procedure"},
        {"[fnScalar]", "xtype in ('FN', 'IF', 'TF')", "Function"},
        {"[fnTable]", "xtype in ('FN', 'IF', 'TF')", "Function"},
        {"[vOrders]", "OBJECTPROPERTY(id, 'IsView') = 1", "View"},
        {"[trCustomers]", "OBJECTPROPERTY(id, 'IsTrigger') = 1", "Trigger"},
        {"[Log]", "OBJECTPROPERTY(id, 'IsTable') = 1", "Table"},
    };
    auto m = master();
    ASSERT_TRUE(m);
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        // Strips the first and last characters, the brackets, so "[aProc]" becomes "aProc" for the
        // sysobjects lookup by name.
        const QString bare = name.mid(1, name.size() - 2);
        SCOPED_TRACE(c.name);
        // Each object must exist in the fixture database beforehand, or the drop proves nothing.
        ASSERT_EQ(count(bare), 1);
        const QString drop = DropStatement(name, QString::fromUtf8(c.cond), QString::fromUtf8(c.word));
        // The drop runs from master through Wrap, as the cloning tools issue it.
        Answer a = Exec(*m, Wrap(drop, "Conf"));
        EXPECT_TRUE(a.ok) << a.describe().toStdString();
        EXPECT_EQ(count(bare), 0);
        // Once it is gone the guard keeps the statement from failing.
        a = Exec(*m, Wrap(drop, "Conf"));
        EXPECT_TRUE(a.ok) << a.describe().toStdString();
        // Unwrapped, in the database itself, too.
        EXPECT_TRUE(Exec(*session, drop).ok);
    }
    // The trigger went with its own statement; the table it belonged to is still there.
    EXPECT_EQ(count("Customers"), 1);
}

TEST_P(CloneConformance, DropOfARelationshipIsRefused) {
    const QString drop =
        DropStatement("[FK_Orders_Customers]", "OBJECTPROPERTY(id, 'IsRelationship') = 1", "Relationship");
    // Runs directly in the test database, not wrapped.
    const Answer a = Exec(*session, drop);
    EXPECT_FALSE(a.ok) << "DROP Relationship is no T-SQL";
    EXPECT_TRUE(a.error.message.contains(QLatin1String("Relationship"))) << a.describe().toStdString();
    // The failed batch leaves the foreign key in place.
    EXPECT_EQ(count("FK_Orders_Customers"), 1);
}

TEST_P(CloneConformance, ObjectProperties) {
    struct Case {
        const char *object;
        const char *property;
        const char *expected;
    };
    const Case cases[] = {
        {"GetOrders", "N'IsProcedure'", "1"},
        {"Orders", "N'IsProcedure'", "0"},
        {"fnScalar", "N'IsScalarFunction'", "1"},
        {"fnInline", "N'IsInlineFunction'", "1"},
        {"fnTable", "N'IsTableFunction'", "1"},
        {"fnInline", "N'IsScalarFunction'", "0"},
        {"vOrders", "N'IsView'", "1"},
        {"trCustomers", "N'IsTrigger'", "1"},
        {"Orders", "N'IsUserTable'", "1"},
        {"Orders", "'IsTable'", "1"},
        {"vOrders", "'IsTable'", "0"},
        {"vOrders", "N'IsUserTable'", "0"},
        {"FK_Orders_Customers", "'IsRelationship'", "NULL"}, // no such property
        {"Orders", "'IsNoSuchProperty'", "NULL"},
        {"NoSuchObject", "N'IsProcedure'", "NULL"},
    };
    // The property goes in as literal SQL text, with or without the N prefix, so both string forms
    // are covered.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.property);
        // An unknown object makes OBJECT_ID yield NULL, and OBJECTPROPERTY then gives NULL as
        // well, shown as the text NULL.
        const Answer a = ok(QStringLiteral("SELECT OBJECTPROPERTY(OBJECT_ID('%1'), %2)").arg(c.object, c.property));
        EXPECT_EQ(a.rows(), QStringList{c.expected});
    }
}

TEST_P(CloneConformance, ViewIndexes) {
    // SCHEMABINDING is required before the view may be indexed. The unique clustered index has to
    // come before any other index on the view.
    ok("CREATE VIEW [dbo].[vCust] WITH SCHEMABINDING AS SELECT [CustomerID], [CompanyName] FROM [dbo].[Customers]");
    ok("CREATE UNIQUE CLUSTERED INDEX [IXV_Cust] ON [dbo].[vCust] ([CustomerID])");
    ok("CREATE INDEX [IXV_Cust_Name] ON [dbo].[vCust] ([CompanyName])");
    const Answer a = ok("SELECT si.name AS [index], sk.indid, sc.[name] AS [column] FROM sysindexkeys sk "
                        "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
                        "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                        "INNER JOIN sysobjects so ON so.id = sk.id "
                        "WHERE so.[name] = 'vCust' ORDER BY sk.indid");
    EXPECT_EQ(a.columns(), (QStringList{"index", "indid", "column"}));
    // The clustered index gets id 1 and the second index id 2, each with its one key column.
    EXPECT_EQ(a.rows(), (QStringList{"IXV_Cust|1|CustomerID", "IXV_Cust_Name|2|CompanyName"}));
}

TEST_P(CloneConformance, UndeclaredVariablesAreRefused) {
    // The message wording differs by server version, while the number stays 137 in both.
    const QString message = v9() ? QStringLiteral("Must declare the scalar variable \"@Database\".")
                                 : QStringLiteral("Must declare the variable '@Database'.");
    const QString extras = QStringLiteral("EXEC('CREATE UNIQUE CLUSTERED INDEX [IXV] ON ' + @Database + "
                                          "'.[dbo].[vOrders]\r\n([OrderID]) ON [PRIMARY] ')\r\n"
                                          "IF @@ERROR <> 0 SET @ErrorVal = @@ERROR\r\n\r\n");
    // The batch is refused as a whole, since @Database and @ErrorVal are never declared.
    Answer a = fails(extras, 137);
    EXPECT_EQ(a.error.message, message);
    const QString defaults = QStringLiteral("EXEC('ALTER TABLE ' + @Database + '.[dbo].[Orders] WITH NOCHECK ADD\r\n"
                                            "CONSTRAINT [DF_X] DEFAULT (''N/A'') FOR [Status]')\r\n"
                                            "IF @@ERROR <> 0 SET @ErrorVal = @@ERROR\r\n\r\n");
    a = fails(defaults, 137);
    EXPECT_EQ(a.error.message, message);
    // Because the batch is refused, the default constraint is never created.
    EXPECT_EQ(count("DF_X"), 0);
}

} // namespace

QBL_CONFORMANCE_MODES(CloneConformance);
