// A catalog read that fails is no answer: with the connection cut by the TDS endpoint at a chosen
// catalog query (a list, the schemas, a stored text, a table's columns, a key's text; source or
// target), Compare All of Shop against ShopNext reports the type as not compared with what could
// not be read and why, draws no verdict from it and notes the run as failed; the comparison of
// the selected objects refuses a pane whose script could not be read. Over the SQL Server path
// (ODBC, FreeTDS, the endpoint), with the gateway's messages on, as a user at the window sees it.

#include "TdsShopTest.h"
#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/CatalogFill.h"
#include "db/CatalogNotices.h"
#include "db/ObjectTypes.h"
#include "platform/MsgBox.h"
#include "schemacompare/CompareAllReport.h"
#include "schemacompare/modCompareAll.h"
#include "schemacompare/modCompareSelected.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A run with the type boxes of `ticked` only.
class TickedView : public QuietCompareAllView {
public:
    explicit TickedView(QVector<int> ticked) : m_ticked(std::move(ticked)) {}
    bool IsTypeTicked(int index) const override { return m_ticked.contains(index); }

private:
    QVector<int> m_ticked;
};

struct RunSeen {
    bool ran = false;
    QString report;
    QStringList notices; // the gateway's messages
    int errorReports = 0;
};

class TdsCatalogCuts : public sctest::TdsShopTest {
protected:
    TdsCatalogCuts() : TdsShopTest(QStringLiteral("tdscuts")) {}

    void SetUp() override {
        TdsShopTest::SetUp();
        gudtCurServer[0] = gudtCurServer[1] = odbc;
        gblnNoErrMsg = false; // the gateway says why, as at the window
        gblnIgnoreComments = false;
        ResetRunOutcome();
    }

    RunSeen compareAll(const QVector<int> &ticked) {
        RunSeen seen;
        CatalogNoticeScope notices(
            {.notify = [&](const QString &text, NoticeKind, const QString &) { seen.notices << text; }});
        ErrorReportRecorder reports;
        gstrReportText.clear();
        TickedView view(ticked);
        tCompareAllRequest r;
        r.sourceDb = QStringLiteral("Shop");
        r.targetDb = QStringLiteral("ShopNext");
        QString types;
        seen.ran = CompareAll_Structure(view, types, r);
        seen.report = gstrReportText;
        seen.errorReports = int(reports.reports().size());
        return seen;
    }
};

struct CutCase {
    const char *name;
    int typeIndex;         // the type box run
    const char *statement; // a piece of the catalog query that is cut
    const char *database;
    int occurrence;
    const char *notCompared; // what the report says could not be read (a pattern: "NAME" stands for a name)
    const char *types;       // plural name of the type
    int answerBytes = 0;     // bytes of the answer sent before the cut
};

const CutCase kCutCases[] = {
    {"source procedure list", 1, "IsProcedure", "Shop", 1, "the list of procedures in the Source database",
     "procedures"},
    {"target procedure list", 1, "IsProcedure", "ShopNext", 1, "the list of procedures in the Target database",
     "procedures"},
    {"source procedure list, cut within its answer", 1, "IsProcedure", "Shop", 1,
     "the list of procedures in the Source database", "procedures", 60},
    {"source schemas", 1, "SCHEMA_NAME([uid])", "Shop", 1, "the list of procedures in the Source database",
     "procedures"},
    {"source stored text", 1, "FROM syscomments WHERE id", "Shop", 1,
     "the definition of procedure 'NAME' in the Source database", "procedures"},
    {"target stored text", 1, "FROM syscomments WHERE id", "ShopNext", 2,
     "the definition of procedure 'NAME' in the Target database", "procedures"},
    {"target view list", 3, "IsView", "ShopNext", 1, "the list of views in the Target database", "views"},
    {"target table columns", 0, "AS identityseed", "ShopNext", 1,
     "the definition of table 'NAME' in the Target database", "tables"},
    {"source foreign key text", 5, "AS foreignkey", "Shop", 1,
     "the definition of relationship 'NAME' in the Source database", "relationships"},
    {"target clustered key text", 6, "AND  si.name = '", "ShopNext", 1,
     "the definition of constraint 'NAME' in the Target database", "constraints"},
};

} // namespace

// Each cut: the type is reported as not compared, saying what could not be read and the driver's
// reason; no count, list or verdict of it appears; the run is a failure.
TEST_F(TdsCatalogCuts, CompareAllReportsACutTypeAsNotCompared) {
    for (const CutCase &c : kCutCases) {
        SCOPED_TRACE(c.name);
        ResetRunOutcome();
        const int before = srv.endpoint().statementCutsFired();
        srv.endpoint().cutAtStatement({.containing = QString::fromLatin1(c.statement),
                                       .database = QString::fromLatin1(c.database),
                                       .occurrence = c.occurrence,
                                       .answerBytes = c.answerBytes});
        const RunSeen seen = compareAll({c.typeIndex});
        srv.endpoint().clearStatementCuts();
        EXPECT_EQ(srv.endpoint().statementCutsFired(), before + 1) << "the cut never came";
        EXPECT_TRUE(seen.ran) << seen.notices.join(u'\n').toStdString();
        const QString types = QString::fromLatin1(c.types);
        const QRegularExpression expected(
            QRegularExpression::escape(QStringLiteral("The ") + types + QStringLiteral(" were not compared: ") +
                                       QString::fromLatin1(c.notCompared) + QStringLiteral(" could not be read ("))
                .replace(QStringLiteral("NAME"), QStringLiteral("[^']+")) +
            QStringLiteral(".+\\)"));
        EXPECT_TRUE(seen.report.contains(expected)) << seen.report.toStdString();
        for (const char *verdict : {"There are no ", "There is 1 ", "which differ", "exist in", "identical"})
            EXPECT_FALSE(seen.report.contains(QString::fromLatin1(verdict))) << verdict << "\n"
                                                                             << seen.report.toStdString();
        // Someone was told at once: the gateway's message, or the error report of a table read.
        EXPECT_TRUE(seen.notices.join(u'\n').contains(QStringLiteral("Server connection failed.")) ||
                    seen.errorReports > 0)
            << seen.notices.join(u'\n').toStdString();
        const RunOutcome &outcome = CurrentRunOutcome();
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(RunExitCodeOf(outcome), kRunFailed);
        EXPECT_TRUE(outcome.firstProblem.contains(expected)) << outcome.firstProblem.toStdString();
    }
}

// A cut type does not stop the run: the types after it are compared as without the cut.
TEST_F(TdsCatalogCuts, TheOtherTypesOfTheRunAreStillCompared) {
    const RunSeen uncut = compareAll({1, 2, 3});
    ASSERT_TRUE(uncut.ran);
    ASSERT_FALSE(CurrentRunOutcome().failed);
    const qsizetype functions = uncut.report.indexOf(QStringLiteral("\r\n\r\nComparison of functions"));
    ASSERT_GT(functions, 0) << uncut.report.toStdString();

    ResetRunOutcome();
    srv.endpoint().cutAtStatement({.containing = QStringLiteral("IsProcedure"), .database = QStringLiteral("Shop")});
    const RunSeen cut = compareAll({1, 2, 3});
    ASSERT_TRUE(cut.ran);
    const qsizetype cutFunctions = cut.report.indexOf(QStringLiteral("\r\n\r\nComparison of functions"));
    ASSERT_GT(cutFunctions, 0) << cut.report.toStdString();
    // from the functions on, the same report (the time line apart)
    const QString rest = uncut.report.mid(functions).section(QStringLiteral("Time Elapsed"), 0, 0);
    EXPECT_EQ(cut.report.mid(cutFunctions).section(QStringLiteral("Time Elapsed"), 0, 0).toStdString(),
              rest.toStdString());
    EXPECT_TRUE(cut.report.contains(QStringLiteral("The procedures were not compared:"))) << cut.report.toStdString();
    EXPECT_TRUE(CurrentRunOutcome().failed);
}

// The selected objects' comparison: a script read cut while the object is shown leaves its pane
// without a script (never the script shown before), and comparing it says so instead of a verdict.
TEST_F(TdsCatalogCuts, ASelectedObjectWhoseScriptWasCutIsNotCompared) {
    CatalogNoticeScope notices({.notify = [](const QString &, NoticeKind, const QString &) {}});
    PvListBox lists[2];
    ScriptPane panes[2];
    const QString databases[2] = {QStringLiteral("Shop"), QStringLiteral("ShopNext")};
    for (int side = 0; side < 2; ++side) {
        LoadObjects(gudtCurServer[side], &lists[side], &panes[side], otProcedure, databases[side], true, QString());
        ASSERT_GT(lists[side].Count(), 1);
        ASSERT_FALSE(panes[side].text().isEmpty());
    }
    // the source shows another procedure; its script read is cut
    const int row = 1;
    lists[0].SetSelectedIndex(row);
    srv.endpoint().cutAtStatement({.containing = QStringLiteral("syscomments"), .database = QStringLiteral("Shop")});
    UpdateProcedureTextBox(gudtCurServer[0], &panes[0], &lists[0], otProcedure, databases[0], QString(), 0);
    ASSERT_EQ(srv.endpoint().statementCutsFired(), 1);
    EXPECT_EQ(panes[0].text().toStdString(), "");
    const QString why = panes[0].unreadReason();
    ASSERT_FALSE(why.isEmpty());

    bool reported = false;
    tCompareSelHost host;
    host.sourcePane = &panes[0];
    host.targetPane = &panes[1];
    host.getSelectedObjectsInfo = [&] {
        return MakeSelectedObjectsInfo(otProcedure, databases[0], databases[1], lists[0].CellText(row, 0),
                                       lists[1].CellText(0, 0), 0, 0);
    };
    host.showReport = [&](const QString &, const tSelectedObjectsInfo &) { reported = true; };
    qbltest::ExpectMsgBox(QStringLiteral("Cannot compare - the script of the source object could not be read (") + why +
                              QStringLiteral("), so the objects were not compared."),
                          vbOK, QStringLiteral("Cannot Compare"));
    CompareSelProcs(host, false, QString(), QString());
    EXPECT_FALSE(reported);
    EXPECT_EQ(RunExitCodeOf(CurrentRunOutcome()), kRunFailed);

    // read again, the pane holds its script and the comparison gives its verdict
    UpdateProcedureTextBox(gudtCurServer[0], &panes[0], &lists[0], otProcedure, databases[0], QString(), 0);
    EXPECT_TRUE(panes[0].unreadReason().isEmpty());
    CompareSelProcs(host, false, QString(), QString());
    EXPECT_TRUE(reported);
}
