// Versions, schemas and owners of objects, qualified names, row counts with the schema retry and
// the quiet SELECT probe.

#include "CatalogFixture.h"
#include "ado/AdoError.h"
#include "db/CatalogQuery.h"
#include "db/Gateway.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "support/Harness.h"

using namespace cattest;

// GetMajorVersion takes the leading digits of the trimmed text as the major number. Empty text or
// text that starts with no digit gives 0. "12abc.1" gives 12, because the digits stop at the first
// non-digit. A bare "9" with no dot still gives 9.
TEST(modSql, GetMajorVersion) {
    struct Case {
        const char *text;
        int major;
    };
    // " 10.50.1600.1 " shows that blanks around the version are ignored before the digits are
    // read.
    const Case cases[] = {{"", 0},  {"9.00.1399.06", 9}, {"8.00.2039", 8}, {"abc", 0}, {" 10.50.1600.1 ", 10},
                          {"9", 9}, {"12abc.1", 12}};
    for (const Case &c : cases)
        EXPECT_EQ(GetMajorVersion(QString::fromUtf8(c.text)), c.major) << c.text;
}

// The schema is the qualifier of the trigger's own name, and it counts only when an ON keyword
// follows. The case "dbo.trgONLINE" with an unqualified table t still gives dbo.
TEST(modSql, TriggerSchemaFromItsText) {
    struct Case {
        const char *text;
        const char *schema;
    };
    // Each case checks one part of the parse: brackets, "]]" escapes inside brackets, doubled
    // blanks, lower-case keywords, CRLF breaks, and texts that have no ON or no CREATE TRIGGER at
    // all.
    const Case cases[] = {
        {"CREATE TRIGGER [Sales].[trAudit] ON [Sales].[Orders] FOR INSERT AS", "Sales"},
        {"CREATE TRIGGER Sales.trAudit ON Sales.Orders FOR INSERT AS", "Sales"},
        {"CREATE TRIGGER trAudit ON Orders FOR INSERT AS", ""}, // unqualified: no schema
        {"CREATE TRIGGER [trAudit] ON [Orders] FOR INSERT AS", ""},
        {"create  trigger [a b].[t]]x]\r\non [a b].[x] for insert as", "a b"},
        {"CREATE TRIGGER dbo.trgONLINE\r\nON t FOR INSERT AS", "dbo"}, // "ON" inside the name is no keyword
        {"CREATE TRIGGER [x].[y] FOR INSERT AS", ""},                  // no ON
        {"-- nothing here", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseTriggerSchema(QString::fromUtf8(c.text)), QString::fromUtf8(c.schema)) << c.text;
}

namespace {

class NamesAndCounts : public CatalogTest {
protected:
    // The description the gateway reports for a failing command (run quietly).
    QString failure(const QString &database, const QString &sql) {
        // The flag is saved and put back so the probe shows no message box of its own and leaves
        // gblnNoErrMsg as the test found it. The returned description lets tests build the exact
        // message the code under test should show for the same failing SQL.
        const bool saved = gblnNoErrMsg;
        gblnNoErrMsg = true;
        ado::Recordset rs;
        qint32 number = 0;
        QString description;
        EXPECT_EQ(ExecAdoCmdRSText(srv, sql, rs, database, &number, &description), -1) << sql.toStdString();
        gblnNoErrMsg = saved;
        return description;
    }
};

} // namespace

// A table that is found leaves the by-reference name as it was, and a "]" in the name is escaped
// so the count still succeeds. An empty name gives 0 rather than -1. Since no count fails, no
// schema check is recorded on the server entry.
TEST_P(NamesAndCounts, CountsRows) {
    QString name = QStringLiteral("Orders");
    EXPECT_EQ(GetNumberOfRecordsInTable(srv, name, db), 3);
    EXPECT_EQ(name, QStringLiteral("Orders"));
    name = QStringLiteral("Odd]Name's ü x");
    EXPECT_EQ(GetNumberOfRecordsInTable(srv, name, db), 1);
    name.clear();
    EXPECT_EQ(GetNumberOfRecordsInTable(srv, name, db), 0);
    EXPECT_FALSE(srv.blnSchemaCheckPerformed);
}

// Regions lives outside dbo. On version 9 the first count fails, the schema is looked up, and the
// name is rewritten in place to "[Sales].[Regions]" before the count is retried. Both flags on the
// entry record that this happened.
TEST_P(NamesAndCounts, SchemaRetryOnVersion9Only) {
    QString name = QStringLiteral("Regions");
    if (v9()) {
        EXPECT_EQ(GetNumberOfRecordsInTable(srv, name, db), 2);
        EXPECT_EQ(name, QStringLiteral("[Sales].[Regions]"));
        EXPECT_TRUE(srv.blnSchemaCheckPerformed);
        EXPECT_TRUE(srv.blnAddSchema);
    } else {
        // Before version 9 there is no retry. The failure is shown once, as the fixed prefix
        // followed by the gateway's own description of the same query, and the call returns -1.
        qbltest::ExpectMsgBox(QStringLiteral("Error while attempting to count records in table: ") +
                                  failure(db, QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [Regions]")),
                              vbOK, QString(), vbExclamation);
        EXPECT_EQ(GetNumberOfRecordsInTable(srv, name, db), -1);
        EXPECT_EQ(name, QStringLiteral("Regions"));
        EXPECT_FALSE(srv.blnSchemaCheckPerformed);
        EXPECT_FALSE(srv.blnAddSchema);
    }
    // Whichever branch ran, the count leaves the quiet-message flag off afterwards.
    EXPECT_FALSE(gblnNoErrMsg);
}

// A schema lookup that finds nothing still marks the entry as checked, but with blnAddSchema
// false. From then on the entry takes no retry, so Regions, which the retry found in the test
// above, now fails with -1 and a message.
TEST_P(NamesAndCounts, AnEmptyLookupTurnsTheRetryOffForTheEntry) {
    if (!v9())
        GTEST_SKIP() << "the retry exists from version 9 on";
    QString missing = QStringLiteral("NoTable");
    qbltest::ExpectMsgBox(QStringLiteral("Error while attempting to count records in table: ") +
                              failure(db, QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [NoTable]")),
                          vbOK, QString(), vbExclamation);
    EXPECT_EQ(GetNumberOfRecordsInTable(srv, missing, db), -1);
    EXPECT_TRUE(srv.blnSchemaCheckPerformed);
    EXPECT_FALSE(srv.blnAddSchema);
    QString name = QStringLiteral("Regions");
    qbltest::ExpectMsgBox(QStringLiteral("Error while attempting to count records in table: ") +
                              failure(db, QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [Regions]")),
                          vbOK, QString(), vbExclamation);
    EXPECT_EQ(GetNumberOfRecordsInTable(srv, name, db), -1);
}

// A failure that is not about a missing object in the right database, here an unknown database, is
// reported as is, and the entry is not marked as schema-checked.
TEST_P(NamesAndCounts, OtherErrorsAreReportedWithoutRetry) {
    QString name = QStringLiteral("Orders");
    qbltest::ExpectMsgBox(
        QStringLiteral("Error while attempting to count records in table: ") +
            failure(QStringLiteral("NoSuchDb"), QStringLiteral("SELECT COUNT(*) AS RecsCount FROM [Orders]")),
        vbOK, QString(), vbExclamation);
    EXPECT_EQ(GetNumberOfRecordsInTable(srv, name, QStringLiteral("NoSuchDb")), -1);
    EXPECT_FALSE(srv.blnSchemaCheckPerformed);
}

// Objects owned by dbo give "dbo", and unknown names and relationships give an empty string.
// trCustomers gives an empty string in every mode, while trAudit gives "Sales" from version 9 on.
TEST_P(NamesAndCounts, SchemaByName) {
    EXPECT_EQ(GetSchemaForObject(srv, db, QStringLiteral("GetOrders"), otProcedure), QStringLiteral("dbo"));
    EXPECT_EQ(GetSchemaForObject(srv, db, QStringLiteral("abInline"), otFunction), QStringLiteral("dbo"));
    EXPECT_EQ(GetSchemaForObject(srv, db, QStringLiteral("vOrders"), otView), QStringLiteral("dbo"));
    EXPECT_EQ(GetSchemaForObject(srv, db, QStringLiteral("Odd]Name's ü x"), otTable), QStringLiteral("dbo"));
    EXPECT_EQ(GetSchemaForObject(srv, db, QStringLiteral("Nope"), otTable), QString());
    EXPECT_EQ(GetSchemaForObject(srv, db, QStringLiteral("FK_Orders_Customers"), otRelationship), QString());
    EXPECT_EQ(GetSchemaForObject(srv, db, QStringLiteral("trCustomers"), otTrigger), QString());
    if (v9()) {
        EXPECT_EQ(GetSchemaForObject(srv, db, QStringLiteral("Regions"), otTable), QStringLiteral("Sales"));
        EXPECT_EQ(GetSchemaForObject(srv, db, QStringLiteral("trAudit"), otTrigger), QStringLiteral("Sales"));
    }
}

// Id 0 is refused with false, and the output is cleared rather than left holding the caller's
// stale value.
TEST_P(NamesAndCounts, SchemaById) {
    QString schema = QStringLiteral("stale");
    EXPECT_FALSE(Db_GetObjSchemaById(srv, otTable, db, 0, schema));
    EXPECT_EQ(schema, QString());
    const int ordersId = objectId(QStringLiteral("Orders"));
    // Each version's own form (2005 before SP2 has no OBJECT_SCHEMA_NAME): no failure, no
    // message, and the entry's version stays the server's.
    const tServer before = srv;
    // The copy taken beforehand proves the lookup changes neither the numeric version nor the
    // version text of the entry.
    EXPECT_TRUE(Db_GetObjSchemaById(srv, otTable, db, ordersId, schema));
    EXPECT_EQ(schema, QStringLiteral("dbo"));
    EXPECT_EQ(srv.lngNumVersion, before.lngNumVersion);
    EXPECT_EQ(srv.strVersion, before.strVersion);
    // A lookup that fails (in a database that is not there) is a failed read: one message, no
    // second try in another form, and the entry keeps its version for the next lookup.
    const QString id = QString::number(ordersId);
    // The expected query text depends on the mode: sys.objects with OBJECT_SCHEMA_NAME for SP2,
    // SCHEMA_NAME(uid) for RTM, and USER_NAME(uid) otherwise. The parentheses make the trailing "+
    // id" apply to both sysobjects forms, while the SP2 form appends the id itself.
    const QString form =
        GetParam() == Mode::Sql2005Sp2
            ? QStringLiteral("SELECT OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = ") + id
            : (GetParam() == Mode::Sql2005Rtm ? QStringLiteral("SELECT SCHEMA_NAME(uid) FROM sysobjects WHERE [id] = ")
                                              : QStringLiteral("SELECT USER_NAME(uid) FROM sysobjects WHERE [id] = ")) +
                  id;
    qbltest::ExpectMsgBox(ExpectedGatewayFailure(srv, QStringLiteral("NoSuchDb"), form), vbOK, QString(),
                          vbExclamation);
    // Exactly one message box is expected, so a second attempt in another query form would show up
    // as an unexpected box.
    EXPECT_FALSE(Db_GetObjSchemaById(srv, otTable, QStringLiteral("NoSuchDb"), ordersId, schema));
    EXPECT_EQ(srv.lngNumVersion, before.lngNumVersion);
    // A lookup right after the failure still works, which shows the failed read did not change how
    // the entry forms its queries.
    EXPECT_TRUE(Db_GetObjSchemaById(srv, otTable, db, ordersId, schema));
    EXPECT_EQ(schema, QStringLiteral("dbo"));
    if (v9()) {
        EXPECT_TRUE(Db_GetObjSchemaById(srv, otTable, db, objectId(QStringLiteral("Sales.Regions")), schema));
        EXPECT_EQ(schema, QStringLiteral("Sales")); // a schema, never a user of the same id
    }
}

// By name alone, a dbo qualifier is dropped, so "dbo.Orders" and "Orders" both give "[Orders]",
// and a "]" inside the name is doubled.
TEST_P(NamesAndCounts, ExtendedNames) {
    const int ordersId = objectId(QStringLiteral("Orders"));
    EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("Orders"), otTable, 0), QStringLiteral("[Orders]"));
    EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("dbo.Orders"), otTable, 0), QStringLiteral("[Orders]"));
    EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("Odd]Name's ü x"), otTable, 0),
              QStringLiteral("[Odd]]Name's ü x]"));
    EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("trCustomers"), otTrigger, 0),
              QStringLiteral("[trCustomers]"));
    // By id the schema or owner is named even when it is dbo.
    EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("Orders"), otTable, ordersId),
              QStringLiteral("[dbo].[Orders]"));
    // A schema other than dbo is always written out. When an id is given, it decides the schema,
    // and the "x." qualifier in the given name is ignored.
    if (v9()) {
        EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("Regions"), otTable, 0),
                  QStringLiteral("[Sales].[Regions]"));
        EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("trAudit"), otTrigger, 0),
                  QStringLiteral("[Sales].[trAudit]"));
        EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("x.Regions"), otTable,
                                        objectId(QStringLiteral("Sales.Regions"))),
                  QStringLiteral("[Sales].[Regions]"));
    }
    // With schema support switched off, any qualifier is dropped even on version 9, so
    // "Sales.Regions" gives "[Regions]".
    gblnSchemaSupport = false;
    EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("Sales.Regions"), otTable, 0), QStringLiteral("[Regions]"));
}

// A lookup of the schema or owner that fails (here in a database that cannot be opened) gives no
// name and its reason, never the bare name, which would name dbo's namesake: by name, by id and
// when the lookup raises (a trigger's schema comes from its text, from version 9 on).
TEST_P(NamesAndCounts, AFailedLookupGivesNoName) {
    const QString noDb = QStringLiteral("NoSuchDb");
    // The reason is read once through the quiet probe, in simplified form, so each lookup below
    // can be compared with it exactly.
    const QString why = failure(noDb, QStringLiteral("SELECT 1")).simplified();
    ASSERT_FALSE(why.isEmpty());
    {
        QuietErrors quiet; // the gateway's messages are not what is tested here
        // Id 0 exercises the lookup by name and 5 the lookup by id. Every form must give an empty
        // name: the read, the plain getters and the raising variant.
        for (const int id : {0, 5}) {
            SCOPED_TRACE(id);
            const QualifiedNameRead read = ReadExtendedObjectName(srv, noDb, QStringLiteral("Orders"), otTable, id);
            EXPECT_EQ(read.name, QString());
            EXPECT_EQ(read.error, why);
            EXPECT_EQ(GetExtendedObjectName(srv, noDb, QStringLiteral("dbo.Orders"), otTable, id), QString());
            EXPECT_EQ(QualifiedObjectName(srv, noDb, QStringLiteral("Orders"), otTable, id), QString());
            // The raising variant throws tCatalogReadFailed, and its description carries the same
            // reason the read reported.
            try {
                QualifiedObjectNameOrRaise(srv, noDb, QStringLiteral("Orders"), otTable, id);
                ADD_FAILURE() << "no error raised";
            } catch (const tCatalogReadFailed &e) {
                EXPECT_TRUE(e.description.contains(why)) << e.description.toStdString();
            }
        }
    }
    if (!v9())
        return;
    // From version 9 on, a trigger's schema is read from its stored text. This is the text query
    // that fails in the missing database and shows the gateway message expected below.
    const QString sql = QStringLiteral("SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id "
                                       "WHERE so.name = 'trAudit' ORDER BY sc.colid");
    qbltest::ExpectMsgBox(ExpectedGatewayFailure(srv, noDb, sql), vbOK, QString(), vbExclamation);
    // The recorder shows that the failed text read ends in exactly one error report, filed under
    // the GetExtendedObjectName procedure, while the name stays empty and an error text is still
    // returned.
    ErrorReportRecorder recorder;
    const QualifiedNameRead trigger = ReadExtendedObjectName(srv, noDb, QStringLiteral("Sales.trAudit"), otTrigger, 0);
    EXPECT_EQ(trigger.name, QString());
    EXPECT_FALSE(trigger.error.isEmpty());
    ASSERT_EQ(recorder.reports().size(), 1);
    EXPECT_EQ(recorder.reports().first().strModuleName, QStringLiteral("mdlMisc"));
    EXPECT_EQ(recorder.reports().first().strProcName, QStringLiteral("GetExtendedObjectName"));
}

// Before version 9 an object's owner plays the part of a schema. A table owned by user Bob is
// therefore named "[Bob].[Notes]" even when it is looked up without a qualifier.
TEST_P(NamesAndCounts, ExtendedNameOfAnOwnedObjectOnVersion8) {
    if (v9())
        GTEST_SKIP() << "owners matter before version 9";
    ASSERT_TRUE(exec(QStringLiteral("EXEC sp_adduser 'Bob'")));
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [Bob].[Notes] ([n] [int] NULL)")));
    EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("Notes"), otTable, 0), QStringLiteral("[Bob].[Notes]"));
    // By id a namesake of another owner is named with its own owner, whichever the name finds.
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [Bob].[Orders] ([n] [int] NULL)")));
    // Orders and Customers now exist under both dbo and Bob. Each id gives its own owner,
    // whichever of the two namesakes the bare name would find.
    EXPECT_EQ(
        GetExtendedObjectName(srv, db, QStringLiteral("Orders"), otTable, objectId(QStringLiteral("[Bob].[Orders]"))),
        QStringLiteral("[Bob].[Orders]"));
    EXPECT_EQ(
        GetExtendedObjectName(srv, db, QStringLiteral("Orders"), otTable, objectId(QStringLiteral("[dbo].[Orders]"))),
        QStringLiteral("[dbo].[Orders]"));
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [Bob].[Customers] ([n] [int] NULL)")));
    EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("Customers"), otTable,
                                    objectId(QStringLiteral("[Bob].[Customers]"))),
              QStringLiteral("[Bob].[Customers]"));
    EXPECT_EQ(GetExtendedObjectName(srv, db, QStringLiteral("Customers"), otTable,
                                    objectId(QStringLiteral("[dbo].[Customers]"))),
              QStringLiteral("[dbo].[Customers]"));
}

// A valid SELECT returns true. An invalid one returns false and shows no box, since none is
// expected here.
TEST_P(NamesAndCounts, QuietSelectProbe) {
    EXPECT_TRUE(
        DbCheckSqlSelect(srv, db, QStringLiteral("SELECT [OrderID], [Amount] FROM [Orders] ORDER BY [OrderID]")));
    EXPECT_FALSE(DbCheckSqlSelect(srv, db, QStringLiteral("SELECT [NoColumn] FROM [Orders]"))); // no message
    EXPECT_FALSE(gblnNoErrMsg);
    // The probe saves and restores the caller's flag rather than resetting it, so a flag that was
    // already on is still on after a failed probe.
    gblnNoErrMsg = true;
    EXPECT_FALSE(DbCheckSqlSelect(srv, db, QStringLiteral("SELECT [x] FROM [Nope]")));
    EXPECT_TRUE(gblnNoErrMsg); // restored to what it was
}

// Each test of the suite runs once per listed mode, and ModeName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Versions, NamesAndCounts, ::testing::Values(Mode::Sql2000, Mode::Sql2005Rtm, Mode::Sql2005Sp2),
                         ModeName);
