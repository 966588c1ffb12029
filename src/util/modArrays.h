#pragma once
// Arrays of catalog object rows (tDbObject): neighbouring duplicates, sorting by the count field,
// finding a name. Arrays are indexed from 0; the count travels beside them. Filling such an
// array from a recordset (ConvertRecordsetToTwoStrArray) lives with the catalog code (db/ObjectLists.h).

#include <QString>
#include <QVector>

// One catalog object row of an object list; the data analyser keeps a value and its count here.
struct tDbObject {
    QString strName;
    QString strRefDate;
    int lngId = 0;
    int lngCount = 0;
    QString strOwner;
};

// True when two neighbouring records among the first count carry the same name (binary).
bool AreDuplicatesInArr_TwoStr(const QVector<tDbObject> &records, int count);
// Orders the whole array by lngCount (Shell sort), descending when asked.
void ShellSortArray_TwoStr_ByLongEl(QVector<tDbObject> &records, bool descending);
// Index of the first of the first count records whose name equals name (binary); -1 when none.
int GetElIndexInArr_TwoStr(const QVector<tDbObject> &records, int count, const QString &name);
