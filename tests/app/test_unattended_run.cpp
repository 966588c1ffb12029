// "quorbel /RunSavedComp <Id> /Unattended" run as a separate program against the demo databases
// (Shop and ShopNext on the embedded server "embedded:demo"), offscreen: one run per kind of
// saved comparison, checking the files written and the exit code (0 no differences, 1
// differences, 2 no such Id).

#include "saved/modSavedProcess.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QString Program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quorbel"); }

QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ProgramRun {
    int exitCode = -1;
    QString errors; // standard error: the unattended log
};

class UnattendedRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(Program())) << Program().toStdString() << " is missing: build the quorbel target";
        ASSERT_TRUE(qbltest::SetUpDemoServer(m_fx));
        InitPaths(); // the store where the program will look: this test's documents folder
    }

    // A process comparing Shop (source) with ShopNext (target) on the demo server.
    tSavedProcess Demo(const QString &name, int compType, int subType) const {
        return qbltest::DemoProcess(m_fx.serverName(), name, compType, subType);
    }

    static ProgramRun Run(qint32 id) {
        QProcess p;
        p.start(Program(), {QStringLiteral("/RunSavedComp"), QString::number(id), QStringLiteral("/Unattended")});
        ProgramRun run;
        if (!p.waitForFinished(180000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the unattended run did not end by itself";
            return run;
        }
        run.errors = QString::fromLocal8Bit(p.readAllStandardError());
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return run;
    }

    static QString Home(const QString &file) { return qbltest::TestHome() + QLatin1Char('/') + file; }

    qbltest::EngineFixture m_fx{QStringLiteral("demo")};
};

TEST_F(UnattendedRun, DataSingleTableWritesItsCsvAndReportsDifferences) {
    tSavedProcess p = Demo(QStringLiteral("Products"), 0, 40);
    p.TableName1 = p.TableName2 = QStringLiteral("Products");
    p.CompMethod = 0;
    p.ExportFilePath = Home(QStringLiteral("products.csv"));
    p.ExportType = 2;
    const ProgramRun run = Run(qbltest::SaveProcess(p));
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const QByteArray csv = Bytes(p.ExportFilePath);
    EXPECT_TRUE(csv.startsWith("Row,")) << csv.constData();
    EXPECT_TRUE(csv.contains("Aniseed Syrup")) << csv.constData(); // 10.00 against 11.00
    EXPECT_TRUE(csv.contains("Ikura")) << csv.constData();         // only in ShopNext
}

TEST_F(UnattendedRun, IdenticalTablesStillReplaceTheExportFile) {
    tSavedProcess p = Demo(QStringLiteral("Shippers"), 0, 40);
    p.TableName1 = p.TableName2 = QStringLiteral("Shippers");
    p.CompMethod = 0;
    p.ExportFilePath = Home(QStringLiteral("shippers.csv"));
    p.ExportType = 2;
    {
        QFile stale(p.ExportFilePath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("Row,stale\r\n1,from an earlier run\r\n");
    }
    const ProgramRun run = Run(qbltest::SaveProcess(p));
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QByteArray csv = Bytes(p.ExportFilePath);
    EXPECT_FALSE(csv.contains("earlier run")) << csv.constData();
    EXPECT_TRUE(csv.startsWith("Row,")) << csv.constData();
    EXPECT_EQ(csv.count('\n'), 1) << "the header only: " << csv.constData();
}

TEST_F(UnattendedRun, DataAllTablesWritesTheReportAndPrintsIt) {
    tSavedProcess p = Demo(QStringLiteral("All tables"), 0, 60);
    p.ExportFilePath = Home(QStringLiteral("all-tables.txt"));
    p.Print = true;
    QFile::remove(qbltest::PrintPdfFile());
    const ProgramRun run = Run(qbltest::SaveProcess(p));
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const QString report = QString::fromUtf8(Bytes(p.ExportFilePath));
    EXPECT_TRUE(report.startsWith("Comparison of databases")) << report.toStdString();
    EXPECT_TRUE(report.contains("Products - ")) << report.toStdString();
    EXPECT_TRUE(report.contains("OrderAudit")) << "only in the target: " << report.toStdString();
    EXPECT_TRUE(Bytes(qbltest::PrintPdfFile()).startsWith("%PDF")) << "the report was printed";
}

TEST_F(UnattendedRun, SchemaSelectiveWritesTheReport) {
    tSavedProcess p = Demo(QStringLiteral("One procedure by type"), 1, 30);
    p.CompSubSubType = 30;
    p.EncObjTypes = QStringLiteral("0,1,0,0,0,0,0");
    p.SelCompCountSource = p.SelCompCountTarget = 1;
    p.SourceList = p.TargetList = QStringList{QStringLiteral("GetCustomerOrders")};
    p.ExportFilePath = Home(QStringLiteral("procedures.txt"));
    const ProgramRun run = Run(qbltest::SaveProcess(p));
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    const QString report = QString::fromUtf8(Bytes(p.ExportFilePath));
    EXPECT_TRUE(report.contains("Selective comparison of procedures")) << report.toStdString();
    EXPECT_TRUE(report.contains("GetCustomerOrders")) << report.toStdString();
}

TEST_F(UnattendedRun, UnknownIdAndRefusalsExitWithTwo) {
    tSavedProcess p = Demo(QStringLiteral("Missing table"), 0, 40);
    p.TableName1 = p.TableName2 = QStringLiteral("NoSuchTable");
    const qint32 id = qbltest::SaveProcess(p);
    ProgramRun run = Run(id + 1);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("no saved comparison process with Id %1").arg(id + 1)))
        << run.errors.toStdString();
    run = Run(id);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.contains("Cannot run saved process - table NoSuchTable not found."))
        << run.errors.toStdString();
}

} // namespace
