#pragma once
// The saved comparison store: comparison processes kept in qbl_comps.ini (one section per
// process, named by the process name) and the object-list files of a process
// ("qbl_<Id>_src.txt" / "qbl_<Id>_tgt.txt" in the data folder, one name per line), plus the code
// tables that describe the kind of a comparison and their display names.
//
// Headless: nothing here shows a message; every failure or warning comes back as text for the
// caller to show. Files are UTF-8 without byte-order mark. A save writes the whole store to a
// new file and renames it over the old one, checking every write, so a failed save leaves the
// previous store as it was, and a store the user made read-only is never replaced. The store and
// its list files change and are read as one (StoreLock): a change (the choice of a new Id, the
// section and the list files) happens while one program alone holds the store, a reader sees all
// of one save or none of it, and a program waiting for the store waits its turn, for at most
// SettingsLockWaitMs(). That holds even for a program killed half-way through a save: its new list
// files are staged beside their places under the save's stamp, the store written next names the
// stamp (ListStamp), and only then are they moved into place; readers take the staged files the
// store names, and the next change finishes their moves or, for a stamp the store does not name,
// removes them, with every other temporary file a killed change left behind. The store is read
// only as a regular file of its own of at most 128 MiB: a symbolic link, FIFO or device in its
// place, or a larger file, is refused with the reason. A
// read takes one pass over the store file, whatever the number of processes in it. Nothing read
// from the store is a password: it holds names, codes and file paths only.
//
// Server, database and table names are stored whole, line breaks included: a section whose names
// hold one keeps them %-escaped (see StorableSectionName) and marks it with NamesEscaped=1; the
// list files of a process with such an object name hold all their names %-escaped, marked with
// ListsEscaped=1. Stores and lists of earlier versions (no marker, no stamp) read as they are.

#include <QString>
#include <QStringList>

// One stored comparison process. The defaults are the values a read starts from.
struct tSavedProcess {
    QString strName;
    qint32 lngId = 0;
    qint32 CompType = -1;      // 0 data, 1 schema, -1 none
    qint32 CompSubType = 0;    // 10, 20, 30, 35 (schema); 40, 50, 60 (data)
    qint32 CompSubSubType = 0; // 10, 20, 30, 40 (schema of one type), else 0
    QString EncObjTypes;       // seven "0"/"1" flags joined by ",", or ""
    qint32 CompMethod = -1;    // 0 record by record, 1 by key, -1 none
    QString ServerName1, DbName1, TableName1;
    QString ServerName2, DbName2, TableName2;
    QString ExportFilePath; // the file an unattended run writes, "" for none
    qint32 ExportType = 0;  // 1 HTML, 2 CSV, 0 none (or report text)
    qint32 SelCompCountSource = 0;
    qint32 SelCompCountTarget = 0;
    QStringList SourceList; // the chosen names of each side, as many as the counts
    QStringList TargetList;
    bool Print = false;
    qint32 ObjId1 = 0;
    qint32 ObjId2 = 0;
};

// The longest process name the store keeps (section names and values are read back whole up to
// this length by every ini reader of the program).
constexpr int kMaxProcessNameLength = 254;

// "" when the (already trimmed) name can be stored, else the message that says why not.
QString ValidateProcessName(const QString &name);
// A name ValidateProcessName accepts, made from `text` as closely as it can: line breaks and null
// characters become blanks, "[" and "]" become "(" and ")", "=" becomes "-", blanks around it go,
// it is cut to the longest name kept, and an empty result becomes "Comparison".
QString StorableProcessName(const QString &text);

// Outcome of a save: `ok` with the Id the process now has, else `error` in words for the user.
struct SavedProcessSaveResult {
    bool ok = false;
    qint32 lngId = 0;
    QString error;
};

// True when the two processes are of one kind: the same comparison type and sub type, which decide
// what a run compares and which window writes its export file and prints its report.
bool SameComparisonKind(const tSavedProcess &a, const tSavedProcess &b);

// Stores the process under its name. A process saved over an existing one (names match without
// regard to case) keeps that one's Id and section; it keeps that one's export file and type too
// when `process` brings no export file of its own and is of the same kind (SameComparisonKind),
// else it takes its own. A new one gets GetNewProcessId(). The object-list files of the
// Id are replaced (removed for a count below 1). An export file that is one of the program's own
// files is refused (OwnFileExportRefusal). On failure the store and its list files are left as
// they were.
SavedProcessSaveResult SaveComparisonProcess(const tSavedProcess &process);

// Outcome of a read. `found` is false for "" or a name without a section. `warnings` holds the
// "Inconsistent Data" texts (a stored count that differs from its list file); `error` is set when
// the store or a list file could not be read (the fields not read keep their defaults).
struct SavedProcessReadResult {
    tSavedProcess process;
    bool found = false;
    QStringList warnings;
    QString error;
};
SavedProcessReadResult GetSavedProcessDetails(const QString &name);

// What a run by Id needs of the store, read in one pass under one lock: the number of processes
// and the process that has the Id (the first in file order; `read.found` is false when none has
// it, or for an Id below 1).
struct SavedProcessByIdResult {
    QString error; // the store could not be read (locked too long by another program, refused)
    qint32 count = 0;
    SavedProcessReadResult read;
};
SavedProcessByIdResult GetSavedProcessById(qint32 id);

// Why a process as read must not be run ("" when it may): its stored numbers of objects disagree
// with its object lists (the read has warnings: a damaged store, lists changed by hand), or its
// export file is one of the program's own files (OwnFileExportRefusal). The words name the cause.
QString SavedProcessRunRefusal(const SavedProcessReadResult &read);

// The Id of the named process; 0 for "" or a process without one.
qint32 GetSavedProcessId(const QString &name);
// The name of the first process in file order whose Id is `id`; "" when none.
QString GetSavedProcessNameById(qint32 id);
// All process names in file order.
QStringList SavedProcessNames();
qint32 CountSavedProcesses();
// The smallest Id of 1 or more that no stored process has.
qint32 GetNewProcessId();

// Record an export or a print step on an existing process. Outcome as for a save; a process
// that does not exist, and an export file that is one of the program's own files, are refused.
SavedProcessSaveResult AddExportInfoToSavedProcess(const QString &name, const QString &exportFilePath,
                                                   qint32 exportType);
SavedProcessSaveResult AddPrintInfoToSavedProcess(const QString &name, bool print);

// Removes the process and both of its object-list files. Outcome as for a save.
SavedProcessSaveResult DeleteSavedProcess(const QString &name);

// The properties text of the process, lines joined by CR LF and ended by one more; "" for an
// empty name.
QString SavedProcessPropertiesText(const QString &name);

// Object-list files. The name: folder + "qbl_" + Id with at least three digits + "_src.txt" (or
// "_tgt.txt" when `source` is false).
QString GetObjectListFileName(qint32 id, const QString &folder, bool source);
// The list files are written only by the changes of the store above (SaveComparisonProcess,
// DeleteSavedProcess), under its lock and staged with it: one name per line, each ended by CR LF.
// Reads a list file: `names` gets its lines (CR LF or LF ended) as they stand; a missing file
// gives none. The file must be a regular file of its own of at most kTextFileMaxBytes
// (ReadRegularTextFile in platform/PrivateProfile.h).
struct ObjectListReadResult {
    QStringList names;
    QString error; // set when something is there but cannot be read or is refused, with the reason
};
ObjectListReadResult ArrayReadFromFile(qint32 id, const QString &folder, bool source);
// The same for the list file at `path`.
ObjectListReadResult ReadObjectListFile(const QString &path);

// Sets of object types (EncObjTypes), places in order tables (code 50), procedures (10),
// functions (20), views (30), triggers (40), relationships (60), constraints (80).
QString ObjTypeToEncObjTypes(qint32 objType);      // "" for an unknown code
qint32 EncObjTypesToIndex(const QString &encoded); // the place of a one-flag text, else -1
// True for seven "0"/"1" flags joined by ","; six flags count as seven with constraints "0".
bool ValidateEncObjTypes(const QString &encoded);
// The names of the ticked places joined by ", "; "N/A" when invalid or none ticked.
QString EncObjTypesToText(const QString &encoded);

// Display names of the codes ("N/A" for unknown ones).
QString GetCompTypeName(qint32 compType);
QString GetCompSubTypeName(qint32 compSubType);
QString GetCompSubSubTypeName(qint32 compSubSubType);
QString GetExportTypeName(qint32 exportType);
