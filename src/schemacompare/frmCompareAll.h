#pragma once
// The two compare-all run windows.
//
// frmCompareAll, the Compare All dialog: the user ticks object types and presses Compare; a
// saved comparison ticks its types and starts by itself. It always compares the definitions of
// all objects of the ticked types, with a simple report.
//
// frmCompareAllTables, the run window of the compare-by-type commands and of the data
// comparison of all or selected tables: it ticks its one type and starts on its first showing,
// comparing definitions (the structure run) or table data (the data run that the data
// comparison registers with SetCompareAllDataRunner), selective or not.
//
// Each window is used once: create it, configure it, ShowUp; the run's report is then in
// gstrReportText (see modCompareAll.h).

#include "schemacompare/CompareAllRunDialog.h"
#include "schemacompare/modCompareAll.h"

#include <functional>

class QLabel;

class frmCompareAll : public CompareAllRunDialog {
    Q_OBJECT
public:
    explicit frmCompareAll(QWidget *parent = nullptr);

    // Shows the dialog modally; true when a comparison ran to its end. encObjTypes (out)
    // receives the ticked types of that run ("" otherwise). callFlag is not used.
    bool ShowUp(int callFlag, const QString &dbName1, const QString &dbName2, QString &encObjTypes);
    // Replays a saved comparison: ticks the saved types and compares without asking. The saved
    // sub kinds are kept, not used.
    bool RunSavedProc(int callFlag, const QString &dbName1, const QString &dbName2, const QString &encObjTypes,
                      int compSubType, int compSubSubType);

    QString mstrDbName1, mstrDbName2;
    QLabel *lblTotAvailMem = nullptr;

protected:
    bool RunComparison() override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_savedEncObjTypes;
    QString m_typesResult;
    int m_savedSubType = 0, m_savedSubSubType = 0;
    bool m_firstActivation = true;
};

// The data run of the compare-all window: compares the rows of every (picked) table pair,
// reporting to the view, and leaves its report in gstrReportText; true when it reached its end.
using CompareAllDataRunner = std::function<bool(CompareAllView &view, const tCompareAllRequest &request)>;
// Registers the data run (the data comparison does so at start-up); an empty runner removes it.
void SetCompareAllDataRunner(CompareAllDataRunner runner);

class frmCompareAllTables : public CompareAllRunDialog {
    Q_OBJECT
public:
    explicit frmCompareAllTables(QWidget *parent = nullptr);

    // Makes the next ShowUp a selective run over the picked names of both sides.
    void SetVarsForSelectiveComparison(int checkCount1, int checkCount2, const QStringList &checked1,
                                       const QStringList &checked2);
    // Shows the window, which runs at once; returns the run's result. compStructure: compare
    // definitions, else table data. callFlag (1 by type, 2 data of all tables, 3 data of
    // selected tables) is not used.
    bool ShowUp(int callFlag, const QString &dbName1, const QString &dbName2, int objectType, bool detailed,
                bool compStructure);

protected:
    bool RunComparison() override;
    void showEvent(QShowEvent *event) override;

private:
    tCompareAllRequest m_request;
    int m_objectType = 0;
    bool m_compStructure = true;
    bool m_firstActivation = true;
};
