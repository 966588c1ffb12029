#include "schemacompare/frmCompareAll.h"

#include "schemacompare/CompareAllReport.h"
#include "state/Globals.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

namespace {

CompareAllDataRunner &DataRunner() {
    static CompareAllDataRunner runner;
    return runner;
}

} // namespace

void SetCompareAllDataRunner(CompareAllDataRunner runner) { DataRunner() = std::move(runner); }

frmCompareAll::frmCompareAll(QWidget *parent) : CompareAllRunDialog(QStringLiteral("frmCompareAll"), parent) {
    chkObjType[6]->setVisible(gblnAnalyzeConstraints);
    lblTotAvailMem = new QLabel(QStringLiteral("Tot. Avail. Mem."), this);
    lblTotAvailMem->setObjectName(QStringLiteral("lblTotAvailMem"));
    lblTotAvailMem->setVisible(false);
}

bool frmCompareAll::ShowUp(int /*callFlag*/, const QString &dbName1, const QString &dbName2, QString &encObjTypes) {
    mstrDbName1 = dbName1;
    mstrDbName2 = dbName2;
    exec();
    encObjTypes = RunResult() ? m_typesResult : QString();
    return RunResult();
}

bool frmCompareAll::RunSavedProc(int /*callFlag*/, const QString &dbName1, const QString &dbName2,
                                 const QString &encObjTypes, int compSubType, int compSubSubType) {
    mblnPlayingSavedComp = true;
    mstrDbName1 = dbName1;
    mstrDbName2 = dbName2;
    m_savedEncObjTypes = encObjTypes;
    m_savedSubType = compSubType;
    m_savedSubSubType = compSubSubType;
    exec();
    return RunResult();
}

void frmCompareAll::showEvent(QShowEvent *event) {
    CompareAllRunDialog::showEvent(event);
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    if (!mblnPlayingSavedComp)
        return;
    bool ticks[kCompareAllTypeCount];
    TicksFromEncObjTypes(m_savedEncObjTypes, ticks);
    for (int i = 0; i < kCompareAllTypeCount; ++i)
        chkObjType[i]->setChecked(ticks[i]);
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            cmdCompare_Click();
    });
}

bool frmCompareAll::RunComparison() {
    tCompareAllRequest request;
    request.sourceDb = mstrDbName1;
    request.targetDb = mstrDbName2;
    return CompareAll_Structure(*this, m_typesResult, request);
}

frmCompareAllTables::frmCompareAllTables(QWidget *parent)
    : CompareAllRunDialog(QStringLiteral("frmCompareAllTables"), parent) {}

void frmCompareAllTables::SetVarsForSelectiveComparison(int checkCount1, int checkCount2, const QStringList &checked1,
                                                        const QStringList &checked2) {
    m_request.selective = true;
    m_request.sourceSelectedCount = checkCount1;
    m_request.targetSelectedCount = checkCount2;
    m_request.sourceNames = checked1;
    m_request.targetNames = checked2;
}

bool frmCompareAllTables::ShowUp(int /*callFlag*/, const QString &dbName1, const QString &dbName2, int objectType,
                                 bool detailed, bool compStructure) {
    m_request.sourceDb = dbName1;
    m_request.targetDb = dbName2;
    m_request.detailed = detailed;
    m_objectType = objectType;
    m_compStructure = compStructure;
    const int box = CompareAllTypeIndex(objectType);
    if (box >= 0)
        chkObjType[box]->setChecked(true);
    if (m_request.selective)
        setWindowTitle(QStringLiteral("Compare Selected Objects"));
    exec();
    return RunResult();
}

void frmCompareAllTables::showEvent(QShowEvent *event) {
    CompareAllRunDialog::showEvent(event);
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            cmdCompare_Click();
    });
}

bool frmCompareAllTables::RunComparison() {
    if (m_compStructure) {
        QString typesNotKept;
        return CompareAll_Structure(*this, typesNotKept, m_request);
    }
    if (DataRunner())
        return DataRunner()(*this, m_request);
    Finish(); // no data comparison is available to run
    return false;
}
