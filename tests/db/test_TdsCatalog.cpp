// The catalog reads over the SQL Server path (ODBC, FreeTDS, TDS) give what they give on the
// embedded provider: databases, owners, object lists and scripts, table scripts, row counts and
// the version, for a 2000 and a 2005 server holding the demo databases.

#include "FeatureTable.h"
#include "ado/Ado.h"
#include "db/CatalogQuery.h"
#include "db/CreateScript.h"
#include "db/Gateway.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/Owners.h"
#include "db/SchemaLookups.h"
#include "db/TableScript.h"
#include "state/Globals.h"
#include "state/ServerEntry.h"
#include "support/SavedGlobals.h"
#include "support/tds/TdsServerEntries.h"

#include <QFile>
#include <gtest/gtest.h>

using Mode = qbl::engine::VersionMode;
using qbltest::tds::TdsServer;

namespace {

QString Column(tServer &server, const QString &sql, const QString &database) {
    ado::Recordset rs;
    QStringList out;
    if (ExecAdoCmdRSText(server, sql, rs, database) == -1)
        return QStringLiteral("<failed>");
    for (; rs.State() == ado::adStateOpen && !rs.Eof(); rs.MoveNext())
        out << ado::ValueText(rs.Value(0));
    return out.join(QLatin1Char('\n'));
}

// Every row a query gives, its cells joined by "|".
QStringList Rows(tServer &server, const QString &sql, const QString &database) {
    ado::Recordset rs;
    if (ExecAdoCmdRSText(server, sql, rs, database) == -1)
        return {QStringLiteral("<failed> ") + sql};
    QStringList rows;
    for (; rs.State() == ado::adStateOpen && !rs.Eof(); rs.MoveNext()) {
        QStringList cells;
        for (int c = 0; c < rs.FieldCount(); ++c)
            cells << ado::ValueText(rs.Value(c));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Everything the catalog reads give for Shop, as one text.
QString CatalogDump(tServer &server) {
    const QString db = QStringLiteral("Shop");
    QString out;
    out += QStringLiteral("== databases\n") +
           Column(server, QStringLiteral("SELECT name FROM sysdatabases ORDER BY name"), QStringLiteral("master"));
    const QString version = Column(server, QStringLiteral("SELECT serverproperty('ProductVersion') AS ServerVer"),
                                   QStringLiteral("master"));
    out += QStringLiteral("\n== version ") + version + QStringLiteral(" major ") +
           QString::number(GetMajorVersion(version));
    server.strVersion = version;
    server.lngNumVersion = GetMajorVersion(version);
    out += QStringLiteral("\n== owners\n") + ReadOwners(server, db).join(QLatin1Char(','));
    for (int type : {otTable, otProcedure, otFunction, otView, otTrigger, otRelationship, otConstraint}) {
        const QVector<tDbObject> rows = ReadObjectList(server, type, db, QString());
        out += QStringLiteral("\n== type %1: %2 objects").arg(type).arg(rows.size());
        for (const tDbObject &row : rows) {
            out += QStringLiteral("\n-- %1 [%2] owner %3\n").arg(row.strName, row.strOwner, row.strOwner);
            out += ReadObjectScript(server, type, db, row.strName, row.lngId, true);
            if (type == otTable) {
                QString table = row.strName.mid(row.strName.lastIndexOf(QLatin1Char('.')) + 1);
                out += QStringLiteral("\nrows %1").arg(GetNumberOfRecordsInTable(server, table, db));
                int ignored = 0;
                out += QLatin1Char('\n') +
                       GetTableScript(server, row.strName, db, false, ignored, row.lngId, QString(), false, QString());
                out += QStringLiteral("\nowner ") + GetOwner(server, db, row.strName, type);
            }
        }
    }
    return out;
}

// A demo script; for a 2000 server without its batches of the schema Archive (2000 has owners,
// not schemas).
QString Demo(const char *file, Mode mode) {
    QFile f(QStringLiteral(QBL_SOURCE_DIR "/resources/demo/") + QString::fromUtf8(file));
    const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    if (mode != Mode::Sql2000)
        return text;
    QStringList kept;
    for (const qbl::engine::ScriptBatch &b : qbl::engine::splitScript(text))
        if (!b.text.contains(QLatin1String("Archive")))
            kept << b.text;
    return kept.join(QStringLiteral("\nGO\n"));
}

class TdsCatalog : public qbltest::GlobalsTestWithParam<Mode> {
protected:
    void SetUp() override {
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        srv = std::make_unique<TdsServer>(QStringLiteral("tdscat"), GetParam());
        ASSERT_TRUE(srv->engine().load(Demo("Shop.sql", GetParam())));
        ASSERT_TRUE(srv->engine().load(Demo("ShopNext.sql", GetParam())));
        ASSERT_TRUE(srv->start()) << srv->endpoint().lastError().toStdString();
        gblnNoErrMsg = true;
        gblnIgnoreSysObjects = true;
        gblnSchemaSupport = true;
        gblnShowOwners = true;
        const qbltest::tds::ServerEntries entries = qbltest::tds::EntriesOf(*srv);
        embedded = entries.embedded;
        odbc = entries.odbc;
    }
    std::unique_ptr<TdsServer> srv;
    tServer embedded, odbc;
};

} // namespace

TEST_P(TdsCatalog, ReadsMatchTheEmbeddedProvider) {
    const QString version = GetParam() == Mode::Sql2000 ? QStringLiteral("8.00.2039") : QStringLiteral("9.00.3042.00");
    for (int location : {3, 2}) { // client-side and server-side cursors
        glngCursorLocation = location;
        const QString expected = CatalogDump(embedded);
        ASSERT_TRUE(expected.contains(QStringLiteral("\n-- Products"))) << expected.left(2000).toStdString();
        const QString got = CatalogDump(odbc);
        EXPECT_EQ(got.toStdString(), expected.toStdString()) << "cursor location " << location;
        EXPECT_TRUE(
            got.contains(QStringLiteral("== version ") + version + QStringLiteral(" major ") + version.left(1)));
    }
}

// The catalog of a table with every part a CREATE script carries (computed column, ROWGUIDCOL,
// descending and included index columns, every foreign-key action, trust, collation, NOT FOR
// REPLICATION, index options, column checks, a disabled trigger) reads over TDS as it does on the
// embedded provider, and so does the script built from it.
TEST_P(TdsCatalog, FeatureTableReadsAndScriptMatchTheEmbeddedProvider) {
    const bool v9 = GetParam() != Mode::Sql2000;
    ASSERT_TRUE(srv->engine().load(cattest::FeatureTableScript(v9), QStringLiteral("Shop")));
    const QString db = QStringLiteral("Shop");
    for (tServer *server : {&embedded, &odbc}) {
        server->strVersion = Column(*server, QStringLiteral("SELECT serverproperty('ProductVersion')"), db);
        server->lngNumVersion = GetMajorVersion(server->strVersion);
    }
    for (const cattest::CatalogRead &read : cattest::TableCatalogReads(QStringLiteral("Item"), v9)) {
        const QStringList expected = Rows(embedded, read.sql, db);
        ASSERT_FALSE(expected.isEmpty()) << read.what.toStdString();
        EXPECT_EQ(Rows(odbc, read.sql, db), expected) << read.what.toStdString();
    }
    QString drop;
    const int id = Column(embedded, QStringLiteral("SELECT object_id('Item')"), db).toInt();
    const QString expected = GetSqlCreateStatement(embedded, embedded.strName, db, QStringLiteral("Item"), otTable, id,
                                                   QStringLiteral(","), QString(), QString(), true, drop);
    for (const char *part : {"[Total] AS (", "COLLATE Latin1_General_CS_AS", "IDENTITY(1,1) NOT FOR REPLICATION",
                             "CHECK NOT FOR REPLICATION", "FILLFACTOR = 60", "DISABLE TRIGGER [trItemOff]"})
        ASSERT_TRUE(expected.contains(QString::fromUtf8(part))) << part << "\n" << expected.toStdString();
    EXPECT_EQ(GetSqlCreateStatement(odbc, odbc.strName, db, QStringLiteral("Item"), otTable, id, QStringLiteral(","),
                                    QString(), QString(), true, drop)
                  .toStdString(),
              expected.toStdString());
    if (v9) {
        EXPECT_TRUE(expected.contains(QStringLiteral(" PERSISTED NOT NULL"))) << expected.toStdString();
    }
    // The compared table text states the column's own collation.
    int ignored = 0;
    const QString text =
        GetTableScript(embedded, QStringLiteral("Item"), db, false, ignored, id, QString(), false, QString());
    EXPECT_TRUE(text.contains(QStringLiteral("[label] [varchar] (20) COLLATE Latin1_General_CS_AS NULL")))
        << text.toStdString();
    EXPECT_EQ(
        GetTableScript(odbc, QStringLiteral("Item"), db, false, ignored, id, QString(), false, QString()).toStdString(),
        text.toStdString());
}

// Indexed views and namesakes of two owners script over TDS as on the embedded provider: each
// view index whole, each object under its own owner.
TEST_P(TdsCatalog, ViewIndexesAndOwnersScriptAsOnTheEmbeddedProvider) {
    const bool v9 = GetParam() != Mode::Sql2000;
    const QString db = QStringLiteral("Shop");
    ASSERT_TRUE(srv->engine().load(cattest::IndexedViewsScript(v9), db));
    ASSERT_TRUE(srv->engine().load(cattest::NamesakesScript(), db));
    for (tServer *server : {&embedded, &odbc}) {
        server->strVersion = Column(*server, QStringLiteral("SELECT serverproperty('ProductVersion')"), db);
        server->lngNumVersion = GetMajorVersion(server->strVersion);
    }
    const struct {
        QString qualified, name;
        int type;
        QString part; // the script holds it
    } objects[] = {
        {QStringLiteral("[dbo].[vIdx]"), QStringLiteral("vIdx"), otView, QStringLiteral("[vIdx] ([k] DESC) WITH ")},
        {QStringLiteral("[dbo].[a]].[b]"), QStringLiteral("a].[b"), otView,
         QStringLiteral("CREATE UNIQUE CLUSTERED INDEX [cab] ON ' + @Database + '.[dbo].[a]].[b] ([k])")},
        {QStringLiteral("[own].[T]"), QStringLiteral("T"), otTable, QStringLiteral("CREATE TABLE [own].[T] (")},
        {QStringLiteral("[dbo].[T]"), QStringLiteral("T"), otTable, QStringLiteral("CREATE TABLE [dbo].[T] (")},
        {QStringLiteral("[own].[trT]"), QStringLiteral("trT"), otTrigger,
         QStringLiteral("ALTER TABLE [own].[T] DISABLE TRIGGER [trT]")},
    };
    for (const auto &object : objects) {
        SCOPED_TRACE(object.qualified.toStdString());
        const int id = Column(embedded,
                              QStringLiteral("SELECT object_id('") +
                                  QString(object.qualified).replace(u'\'', QStringLiteral("''")) + QStringLiteral("')"),
                              db)
                           .toInt();
        ASSERT_GT(id, 0);
        QString drop;
        const QString expected = GetSqlCreateStatement(embedded, embedded.strName, db, object.name, object.type, id,
                                                       QStringLiteral(","), QString(), QString(), true, drop);
        EXPECT_TRUE(expected.contains(object.part)) << expected.toStdString();
        EXPECT_EQ(GetSqlCreateStatement(odbc, odbc.strName, db, object.name, object.type, id, QStringLiteral(","),
                                        QString(), QString(), true, drop)
                      .toStdString(),
                  expected.toStdString());
    }
}

// A table's script names the tables of its keys, and a disabled trigger's script the table it
// disables it on, with their owners or schemas. When the connection drops while one of them is
// read, no script is made and the error says why: a script without that name would drop the
// object and bring it back without its key, or enabled.
TEST_P(TdsCatalog, ALookupCutOffInAScriptMakesNoScript) {
    const bool v9 = GetParam() != Mode::Sql2000;
    const QString db = QStringLiteral("Shop");
    ASSERT_TRUE(srv->engine().load(cattest::FeatureTableScript(v9), db));
    odbc.strVersion = Column(odbc, QStringLiteral("SELECT serverproperty('ProductVersion')"), db);
    odbc.lngNumVersion = GetMajorVersion(odbc.strVersion);
    const auto idOf = [&](const char *name) {
        return Column(embedded, QStringLiteral("SELECT object_id('%1')").arg(QLatin1String(name)), db);
    };
    const struct {
        const char *name;
        int type;
        const char *looked; // the table whose owner's lookup is cut
        int occurrence;     // which of its lookups (a trigger's text is checked against its table first)
    } cases[] = {{"Item", otTable, "Codes", 1}, {"trItemOff", otTrigger, "Item", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString lookup =
            (v9 ? QStringLiteral("OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = ")
                : QStringLiteral("USER_NAME(uid) FROM sysobjects WHERE [id] = ")) +
            idOf(c.looked);
        const int fired = srv->endpoint().statementCutsFired();
        srv->endpoint().cutAtStatement({.containing = lookup, .database = db, .occurrence = c.occurrence});
        QString script = QStringLiteral("<none>");
        QString reason;
        try {
            QString drop;
            script =
                GetSqlCreateStatement(odbc, odbc.strName, db, QString::fromUtf8(c.name), c.type, idOf(c.name).toInt(),
                                      QStringLiteral(","), QString(), QString(), false, drop);
        } catch (const tCatalogReadFailed &e) {
            reason = e.description;
        }
        srv->endpoint().clearStatementCuts();
        EXPECT_EQ(srv->endpoint().statementCutsFired(), fired + 1);
        EXPECT_EQ(script.toStdString(), "<none>");
        EXPECT_TRUE(reason.contains(
            QStringLiteral("The owner or schema of '%1' could not be read (").arg(QLatin1String(c.looked))))
            << reason.toStdString();
    }
}

TEST_P(TdsCatalog, ConnectionTestAndUnknownDatabase) {
    ado::Recordset rs;
    tAdoCommand test;
    test.database = QStringLiteral("Shop");
    EXPECT_EQ(RunAdoCommand(odbc, test, rs).value, 0);
    qint32 number = 0;
    QString description;
    EXPECT_EQ(ExecAdoCmdRSText(odbc, QStringLiteral("SELECT 1"), rs, QStringLiteral("NoSuchDb"), &number, &description),
              -1);
    qint32 embeddedNumber = 0;
    QString embeddedDescription;
    ExecAdoCmdRSText(embedded, QStringLiteral("SELECT 1"), rs, QStringLiteral("NoSuchDb"), &embeddedNumber,
                     &embeddedDescription);
    EXPECT_EQ(number, embeddedNumber);
    EXPECT_EQ(description.toStdString(), embeddedDescription.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Modes, TdsCatalog, ::testing::Values(Mode::Sql2000, Mode::Sql2005Sp2),
                         [](const ::testing::TestParamInfo<Mode> &i) {
                             return i.param == Mode::Sql2000 ? std::string("Sql2000") : std::string("Sql2005");
                         });
