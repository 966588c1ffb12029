#pragma once
// The commands that run a compare-all and show its report in the report window (caption
// "Comparison Report"): Compare All over the ticked types (the main window's F8), the
// compare-by-type commands over all or picked objects of one type, simple or detailed, and the
// comparison of the data of picked or all tables (the data run the data comparison registers
// with the compare-all window).

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// How a saved comparison replays a command (all defaults: an interactive run).
struct tCompareAllReplay {
    bool playing = false;   // replaying a saved comparison: no questions asked
    QString exportFilePath; // the report window exports there by itself
    bool print = false;     // the report window prints by itself
    QString encObjTypes;    // Compare All: the saved types to tick
    int compSubType = 0;    // Compare All: kept with the saved comparison
    int compSubSubType = 0;
    int count1 = 0, count2 = 0; // by type, selective: the saved picks
    QStringList names1, names2;
};

// What a command hands to the report window besides the databases and the replay state.
struct tCompareAllReportKind {
    int compType = 1; // CompType: 1 definitions, 0 table data
    int subType = 0;  // CompSubType: 10 all types, 20 all of one type, 30 picked of one type; data: 50
                      // picked tables, 60 all tables
    int subSubType = 0;
    QString encObjTypes; // the compared types ("" for a replayed Compare All)
    int count1 = 0, count2 = 0;
    QStringList names1, names2; // the picks of a selective run
};
// Shows a finished run's report (gstrReportText). The main window installs the report window
// (ShowCompareAllReportWindow, saved/frmReport.h); tests install their own. With none installed
// the report is not shown.
using CompareAllReportShower = std::function<void(QWidget *owner, const QString &db1, const QString &db2,
                                                  const tCompareAllReportKind &kind, const tCompareAllReplay &replay)>;
void SetCompareAllReportShower(CompareAllReportShower shower);

// Compare All: the compare-all dialog over both databases (or, replaying, its saved types),
// then the report (kind 1 / 10 / 0). "Cannot compare - the list of databases is empty." when a
// database name is "". gstrReportText is empty again afterwards.
void CompareAllObjects(QWidget *owner, const QString &dbName1, const QString &dbName2,
                       const tCompareAllReplay &replay = {});

// Compare by type: typeIndex 0..6 (tables, procedures, functions, views, triggers,
// relationships, constraints). A selective run asks for the objects with the picker (replaying:
// takes the saved picks); when every object of both lists was picked it runs as one over all
// objects. The report kinds: 1 / 20 or 30 (selective) / 10, 20, 30 or 40.
void MenuCompareAll_Click(QWidget *owner, int typeIndex, const QString &dbName1, const QString &dbName2, bool selective,
                          bool detailed, const tCompareAllReplay &replay = {});

// The data of the tables of both databases (typeIndex 0, tables; 0..5 are accepted as the run
// window takes them), the picked ones when selective (the picker asks, or the replay gives the
// saved picks), compared pair by pair by the registered data run; the report is kind 0 / 50.
// "Cannot compare - the list of databases is empty." when a database name is "".
void DataCompareSelective(QWidget *owner, int typeIndex, const QString &dbName1, const QString &dbName2, bool selective,
                          bool detailed, const tCompareAllReplay &replay = {});

// The data of all tables of both databases; the report is kind 0 / 60. Refuses as above when a
// database name is "".
void DataCompareAll(QWidget *owner, const QString &dbName1, const QString &dbName2,
                    const tCompareAllReplay &replay = {});
