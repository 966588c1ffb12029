#pragma once
// The compare-all run of definitions: for every ticked object type it lists the objects of the
// source and the target database, pairs them (see CompareAllCatalog.h), compares each pair's
// texts under the option rules (comments, white space and case, the column order of tables)
// and files every object as identical, different, only in the source or only in the target.
// The report (CompareAllReport.h) is left in gstrReportText when the run went through.
//
// The run shows its progress through a CompareAllView, yields after every object, and stops at
// the next object once gblnCancelCompareAll is set. It opens one connection per database for
// the whole run.

#include "schemacompare/CompareAllCatalog.h"
#include "schemacompare/CompareAllView.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// What to compare.
struct tCompareAllRequest {
    QString sourceDb;
    QString targetDb;
    bool selective = false;      // only the picked objects
    int sourceSelectedCount = 0; // counts for the report's selective heading
    int targetSelectedCount = 0;
    QStringList sourceNames; // picked names as the lists show them
    QStringList targetNames;
    bool detailed = false; // add the detailed list of differences
};

// The objects a selective run compares: a name picked on either side takes part in both passes
// (exact, case-sensitive match). A run that is not selective takes every named object; a
// selective run with nothing picked takes none.
class CompareAllSelection {
public:
    explicit CompareAllSelection(const tCompareAllRequest &request);
    bool Proceed(const QString &listedName) const;
    // The picked names that neither list holds (objects dropped since they were picked), each once,
    // the source's picks first; none for a run that is not selective.
    QStringList Missing(const QVector<tCompareObject> &source, const QVector<tCompareObject> &target) const;
    // How many different names were picked.
    qsizetype PickedCount() const { return m_picked.size(); }

private:
    bool m_selective;
    QStringList m_picked;
    QSet<QString> m_names;
};

// Notes for the exit code (state/RunOutcome.h) what a finished run came to: `different` when it
// found a difference. Picked objects that are `missing` are named in the unattended log; the run
// then counts as refused when it still compared some of the picks, and as one that compared
// nothing when none of them was there (`picked` is how many names were picked).
void NoteCompareAllOutcome(bool different, const QStringList &missing, qsizetype picked);

// Runs the comparison of the ticked types between gudtCurServer[0] / request.sourceDb and
// gudtCurServer[1] / request.targetDb. True when the run went through every ticked type; then the
// report is in gstrReportText and typesOut holds the ticked types (EncObjTypes), else typesOut is
// "" and gstrReportText is left alone. False after a connection failure (with its message), a
// cancel or an error (reported). A type whose list or one of whose texts could not be read (a
// catalog read that failed, after the gateway's message) is reported as not compared, with what
// could not be read and why, and draws no verdict; the run goes on with the next type and is
// noted as failed (state/RunOutcome.h).
bool CompareAll_Structure(CompareAllView &view, QString &typesOut, const tCompareAllRequest &request);
