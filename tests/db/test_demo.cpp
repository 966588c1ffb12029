// The demo databases: every object of every type lists and has a script, and the namesakes of
// the two schemas are told apart.

#include "CatalogFixture.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/Owners.h"
#include "state/ErrorReport.h"
#include "support/Harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString DemoScript(const QString &name) {
    const QDir dir(QStringLiteral(QBL_SOURCE_DIR "/resources/demo"));
    QFile f(dir.filePath(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class Demo : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("demo"), qbl::engine::VersionMode::Sql2005Sp2);
        for (const char *script : {"Shop.sql", "ShopNext.sql"}) {
            const QString text = DemoScript(QString::fromUtf8(script));
            ASSERT_FALSE(text.isEmpty()) << script;
            ASSERT_TRUE(fx->load(text)) << script;
        }
        srv.strName = fx->serverName();
        srv.strVersion = QStringLiteral("9.00.3042.00");
        srv.lngNumVersion = 9;
        gblnNoErrMsg = false;
        gblnIgnoreIndexes = false;
        gblnIgnoreSysObjects = true;
        gblnSchemaSupport = true;
        gblnShowOwners = true;
        glngCursorLocation = 3;
    }
    static QStringList Names(const QVector<tDbObject> &rows) {
        QStringList l;
        for (const tDbObject &row : rows)
            l << row.strName;
        return l;
    }
    // The script of the listed object of that name, with its line breaks as the pane shows them.
    QString Script(const QVector<tDbObject> &rows, int type, const QString &name) {
        for (const tDbObject &row : rows)
            if (row.strName == name)
                return ReadObjectScript(srv, type, QStringLiteral("Shop"), row.strName, row.lngId, true)
                    .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return QStringLiteral("<<not listed>>");
    }
    std::unique_ptr<qbltest::EngineFixture> fx;
    tServer srv;
};

} // namespace

TEST_F(Demo, EveryObjectListsAndHasAScript) {
    ErrorReportRecorder recorder;
    int objects = 0;
    for (const QString &db : {QStringLiteral("Shop"), QStringLiteral("ShopNext")}) {
        for (int type : {otTable, otProcedure, otFunction, otView, otTrigger, otRelationship, otConstraint}) {
            for (const tDbObject &row : ReadObjectList(srv, type, db, QString())) {
                SCOPED_TRACE((db + u' ' + GetObjectTypeName(type, true) + u' ' + row.strName).toStdString());
                EXPECT_FALSE(ReadObjectScript(srv, type, db, row.strName, row.lngId, true).isEmpty());
                ++objects;
            }
        }
    }
    EXPECT_GT(objects, 30);
    EXPECT_TRUE(recorder.reports().isEmpty());
}

TEST_F(Demo, NamesakesOfTwoSchemas) {
    const QVector<tDbObject> tables = ReadObjectList(srv, otTable, QStringLiteral("Shop"), QString());
    EXPECT_EQ(Names(tables),
              (QStringList{"Customers", "Order Details", "dbo.Orders", "Archive.Orders", "Products", "Shippers"}));
    EXPECT_EQ(Script(tables, otTable, QStringLiteral("Archive.Orders")),
              QStringLiteral("[OrderID] [int] NOT NULL\n[CustomerID] [nchar] (5) NULL\n[OrderDate] [datetime] NULL\n"
                             "[Freight] [decimal](10,2) NULL\n\n"
                             "CONSTRAINT [PK_Archive_Orders] PRIMARY KEY CLUSTERED ([OrderID])\n"));
    EXPECT_EQ(Script(tables, otTable, QStringLiteral("Order Details")),
              QStringLiteral("[OrderID] [int] NOT NULL\n[ProductID] [int] NOT NULL\n[Quantity] [smallint] NOT NULL\n"
                             "[UnitPrice] [money] NOT NULL\n\n"
                             "CONSTRAINT [PK_Order_Details] PRIMARY KEY CLUSTERED ([OrderID], [ProductID])\n"));

    QStringList owners = ReadOwners(srv, QStringLiteral("Shop"));
    owners.sort();
    EXPECT_EQ(owners, (QStringList{"Archive", "dbo", "sys"}));
}
