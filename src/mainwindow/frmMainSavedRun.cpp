#include "mainwindow/frmMainSavedRun.h"

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/ServerList.h"
#include "datacompare/modCompareData.h"
#include "db/Gateway.h"
#include "db/KeptConnections.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainServices.h"
#include "platform/Hourglass.h"
#include "platform/MsgBox.h"
#include "platform/RegistryStore.h"
#include "saved/SavedProcessMapping.h"
#include "saved/frmSaveCompRun.h"
#include "saved/modSavedProcess.h"
#include "schemacompare/CompareAllCommands.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "widgets/modCombo.h"
#include "widgets/modPVListBox.h"

#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>
#include <optional>
#include <vector>

namespace SavedRun {

namespace {

std::function<void(int)> &FinishedHandler() {
    static std::function<void(int)> handler;
    return handler;
}

// A refusal ends the replay: one message (exclamation unless given), noted for the exit code.
void Refuse(const QString &text, int icon = vbExclamation) {
    NoteRunRefused(text);
    MsgBox(text, icon);
}

// The saved-run state of the main window while a dispatcher runs; cleared again on leaving.
class SavedRunState {
public:
    SavedRunState(frmMain &w, const tSavedProcess &p, bool withPrint) : m_w(w), m_busy(w.mblnBusy) {
        w.mblnPlayingSavedComp = true;
        w.mlngSavedCompSubType = p.CompSubType;
        w.mlngSavedCompSubSubType = p.CompSubSubType;
        w.mstrSavedEncObjTypes = p.EncObjTypes;
        w.mstrSavedFullExportFilePath = p.ExportFilePath;
        if (withPrint)
            w.mblnSavedPrint = p.Print;
    }
    ~SavedRunState() {
        m_w.mblnBusy = m_busy;
        m_w.mblnPlayingSavedComp = false;
        m_w.mlngSavedCompSubType = 0;
        m_w.mlngSavedCompSubSubType = 0;
        m_w.mstrSavedEncObjTypes.clear();
        m_w.mstrSavedFullExportFilePath.clear();
        m_w.mblnSavedPrint = false;
    }
    SavedRunState(const SavedRunState &) = delete;
    SavedRunState &operator=(const SavedRunState &) = delete;

private:
    frmMain &m_w;
    bool m_busy;
};

// A panel whose object list could not be read (its pane says why) holds no answer to whether
// the object is there: that is a failure of the run. False (after its message) for such a panel.
bool ObjectListRead(frmMain &w, int side) {
    const QString why = w.Panel(side).txtTXProc->unreadReason();
    if (w.Panel(side).pvlSqlObj->Count() > 0 || why.isEmpty())
        return true;
    const QString text = QStringLiteral("Cannot run saved process - the list of objects in the ") +
                         (side == 0 ? QStringLiteral("Source") : QStringLiteral("Target")) +
                         QStringLiteral(" database could not be read (") + why + QStringLiteral(").");
    NoteRunFailed(text);
    MsgBox(text, vbExclamation);
    return false;
}

enum class SavedPick { Selected, Missing, NoneIsTheSavedOne };

// Selects the row of the saved name in an object list. A list can show one name on several rows
// (objects of one name under two owners on SQL Server 2000): then the row whose id (third column)
// is the saved id, and none when no row has it or no id was saved (a comparison of structures
// keeps none), since any other would be a guess.
SavedPick SelectSavedObject(PvListBox *list, const QString &name, int savedId) {
    QVector<int> rows;
    for (int row = 0; row < list->Count(); ++row)
        if (list->CellText(row, 0) == name)
            rows.append(row);
    int chosen = rows.size() == 1 ? rows.first() : -1;
    if (rows.size() > 1 && savedId >= 1) {
        const auto it = std::find_if(rows.cbegin(), rows.cend(),
                                     [&](int row) { return list->CellText(row, 2).toInt() == savedId; });
        chosen = it == rows.cend() ? -1 : *it;
    }
    if (chosen < 0) {
        ClearPVListBoxSelection(list, false);
        return rows.isEmpty() ? SavedPick::Missing : SavedPick::NoneIsTheSavedOne;
    }
    list->SetSelected(chosen, true);
    return SavedPick::Selected;
}

// Selects the two saved objects in the panels' object lists (SelectSavedObject, with the saved
// ids); false (after the refusal "Cannot run saved process - <what> <name> not found...") when one
// is not there, the source looked for first, or after a failure when a list could not be read.
bool SelectObjects(frmMain &w, const tSavedProcess &p, const QString &what) {
    const QString names[2] = {p.TableName1, p.TableName2};
    const int ids[2] = {p.ObjId1, p.ObjId2};
    for (int i = 0; i < 2; ++i) {
        if (!ObjectListRead(w, i))
            return false;
        const SavedPick pick = SelectSavedObject(w.Panel(i).pvlSqlObj, names[i], ids[i]);
        if (pick != SavedPick::Selected) {
            Refuse(QStringLiteral("Cannot run saved process - ") + what + QLatin1Char(' ') + names[i] +
                   (pick == SavedPick::Missing ? QStringLiteral(" not found.")
                                               : QStringLiteral(" not found: several objects are listed under that "
                                                                "name and none of them is known to be the one "
                                                                "saved.")));
            return false;
        }
    }
    return true;
}

void RunDataSingle(frmMain &w, const tSavedProcess &p) {
    if (!SelectObjects(w, p, QStringLiteral("table")))
        return;
    SavedDataCompare saved;
    saved.tables.sourceDb = p.DbName1;
    saved.tables.targetDb = p.DbName2;
    saved.tables.sourceTable = p.TableName1;
    saved.tables.targetTable = p.TableName2;
    // The ids of the tables found now; the saved ones stand in when the list holds none.
    saved.tables.sourceTableId = w.SelectedObjectId(0) > 0 ? w.SelectedObjectId(0) : p.ObjId1;
    saved.tables.targetTableId = w.SelectedObjectId(1) > 0 ? w.SelectedObjectId(1) : p.ObjId2;
    saved.method = p.CompMethod;
    saved.exportPath = p.ExportFilePath;
    saved.exportType = p.ExportType;
    saved.print = p.Print;
    RunSavedDataCompare(saved, &w);
}

void RunDataComp(frmMain &w, const tSavedProcess &p) {
    SavedRunState state(w, p, false);
    try {
        switch (p.CompSubType) {
        case 40:
            RunDataSingle(w, p);
            break;
        case 50:
            DataCompareSelective(&w, 0, p.DbName1, p.DbName2, true, false, CompareAllReplayOf(p));
            break;
        case 60:
            DataCompareAll(&w, w.PanelDatabase(0), w.PanelDatabase(1), CompareAllReplayOf(p));
            break;
        default:
            Refuse(QStringLiteral("Cannot run saved process - comparison sub type not defined."));
        }
    } catch (const std::exception &e) {
        NoteRunFailed(ErrDescriptionOf(e));
        MsgBox(QStringLiteral("Error in Sub RunSavedProcess_DataComp, error nr ") + QString::number(ErrNumberOf(e)) +
                   QStringLiteral(" (") + ErrDescriptionOf(e) + QStringLiteral(")."),
               vbCritical);
    }
}

void RunMetaDataSingle(frmMain &w, const tSavedProcess &p) {
    static const int kTypeCodes[7] = {50, 10, 20, 30, 40, 60, 80};
    const int index = EncObjTypesToIndex(p.EncObjTypes);
    if (index >= 0 && w.CurrentObjectType() != kTypeCodes[index]) {
        BusyGuard notBusy(w.mblnBusy, false); // the type change reloads both lists
        ComboSelectByItemData(w.cmbType, kTypeCodes[index]);
    }
    if (!SelectObjects(w, p, QStringLiteral("object")))
        return;
    MainServices::CompareSelProcs(&w, false, QString(), QString());
}

void RunMetaDataComp(frmMain &w, const tSavedProcess &p) {
    SavedRunState state(w, p, true);
    try {
        switch (p.CompSubType) {
        case 10:
            w.mblnBusy = false;
            w.RunCompareAll(); // part of this run, not a second one that waits for the slot
            break;
        case 20:
        case 30: {
            const bool selective = p.CompSubType == 30;
            const bool detailed = p.CompSubSubType == (selective ? 40 : 20);
            MenuCompareAll_Click(&w, EncObjTypesToIndex(p.EncObjTypes), p.DbName1, p.DbName2, selective, detailed,
                                 CompareAllReplayOf(p));
            break;
        }
        case 35:
            RunMetaDataSingle(w, p);
            break;
        default:
            Refuse(QStringLiteral("Comparison sub type not defined - aborting comparison."));
        }
    } catch (const std::exception &e) {
        NoteRunFailed(ErrDescriptionOf(e));
        ReportException(e, QStringLiteral("frmMain"), QStringLiteral("RunSavedProcess_MetaDataComp"));
    }
}

// Shows what the reading of the process found; false (after the refusal) when it cannot be run:
// a store or list file that could not be read fails the run (what it holds is not known), and a
// process whose stored counts disagree with its object lists is refused (SavedProcessRunRefusal).
bool ReadProcess(const SavedProcessReadResult &read, tSavedProcess &process) {
    if (!read.error.isEmpty()) {
        NoteRunFailed(read.error);
        MsgBox(read.error, vbExclamation);
        return false;
    }
    for (const QString &warning : read.warnings)
        MsgBox(warning, vbExclamation, QStringLiteral("Inconsistent Data"));
    process = read.process;
    // A process whose parts disagree, or whose export would write over the program's own files,
    // is never run as if it were whole.
    const QString refusal = SavedProcessRunRefusal(read);
    if (!refusal.isEmpty()) {
        Refuse(refusal);
        return false;
    }
    if (!SavedProcessDetailsValid(process)) {
        Refuse(QStringLiteral("Cannot run saved process - couldn't retrieve all details data."));
        return false;
    }
    if (process.lngId < 1) {
        Refuse(QStringLiteral("Cannot run saved process - couldn't retrieve Id of the process."));
        return false;
    }
    return true;
}

// Selects the process's servers and databases in the two panels; false after a refusal (a server
// or database that is not there) or a failure (a server that lists no database, a database that
// could not be opened).
bool SelectServersAndDatabases(frmMain &w, const tSavedProcess &p) {
    const QString servers[2] = {p.ServerName1, p.ServerName2};
    const QString databases[2] = {p.DbName1, p.DbName2};
    {
        BusyGuard notBusy(w.mblnBusy, false);
        for (int i = 0; i < 2; ++i) {
            // A server that is not in the list leaves the panel as it is (clearing the combo would
            // load a panel without a server, with its own messages).
            if (servers[i].isEmpty() ||
                w.Panel(i).cmbServer->findText(servers[i], Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
                Refuse(QStringLiteral("Cannot run saved process - server ") + servers[i] +
                       QStringLiteral(" not found."));
                return false;
            }
            ComboSelectByText(w.Panel(i).cmbServer, servers[i]); // a change loads the panel, as a user's choice
        }
    }
    w.InitializeDisplay(false);
    for (int i = 0; i < 2; ++i) {
        // A server that lists no database could not be reached: a failure of the run, not a
        // refusal of the process.
        if (w.Panel(i).pvlDb->Count() == 0) {
            const QString text =
                QStringLiteral("Cannot run saved process - cannot connect to server ") + servers[i] + QLatin1Char('.');
            NoteRunFailed(text);
            MsgBox(text, vbExclamation);
            return false;
        }
        if (SelectItemInPVListBox(w.Panel(i).pvlDb, databases[i], false, true) < 0) {
            // A database the list left out because it could not be opened is there: the run
            // fails rather than being refused.
            if (w.Panel(i).unopenedDbs.contains(databases[i])) {
                const QString reason = w.Panel(i).unopenedDbs.value(databases[i]).trimmed();
                const QString text = QStringLiteral("Cannot run saved process - SQL Server database ") + databases[i] +
                                     QStringLiteral(" could not be opened") +
                                     (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) +
                                     (reason.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
                NoteRunFailed(text);
                MsgBox(text, vbExclamation);
                return false;
            }
            Refuse(QStringLiteral("Cannot run saved process - SQL Server database ") + databases[i] +
                   QStringLiteral(" not found."));
            return false;
        }
    }
    return true;
}

// An unattended run is one run: its lists, the probes of its databases and its comparison share
// one connection per server and database (db/KeptConnections.h), those it needs logged in at once
// at its start, and its lists try to open only its own databases (nobody sees those lists). A run
// someone watches is left as it is.
class UnattendedConnections {
public:
    UnattendedConnections(frmMain &w, const tSavedProcess &p) : m_w(w) {
        const QString servers[2] = {p.ServerName1, p.ServerName2};
        for (int i = 0; i < 2; ++i)
            if (w.Panel(i).cmbServer->findText(servers[i], Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                return; // the run is refused without logging in
        if (!gblnUnattended)
            return;
        m_kept.emplace();
        w.mstrProbedDbsOnly = {p.DbName1, p.DbName2};
        for (int i = 0; i < 2; ++i) {
            m_servers[i].strName = servers[i];
            GetServerInfo(m_servers[i]);
        }
        const QString master = QStringLiteral("master"); // where each server's list is read
        std::vector<tKeptConnections::Target> targets;
        // A server whose password could not be read is not logged in to (its panel says why).
        for (int i = 0; i < 2; ++i)
            if (PasswordUnreadText(m_servers[i]).isEmpty()) {
                targets.push_back({&m_servers[i], master});
                targets.push_back({&m_servers[i], i == 0 ? p.DbName1 : p.DbName2});
            }
        m_kept->OpenAtOnce(targets, GatewayCursorLocation());
    }
    ~UnattendedConnections() { m_w.mstrProbedDbsOnly.clear(); }
    UnattendedConnections(const UnattendedConnections &) = delete;
    UnattendedConnections &operator=(const UnattendedConnections &) = delete;

private:
    frmMain &m_w;
    tServer m_servers[2];
    std::optional<tKeptConnections> m_kept;
};

void Dispatch(frmMain &w, const tSavedProcess &p) {
    if (p.CompType == 0)
        RunDataComp(w, p);
    else if (p.CompType == 1)
        RunMetaDataComp(w, p);
    else
        Refuse(QStringLiteral("Cannot run saved process - comparison type not defined."));
}

// The name of the process to run: picked in the run dialog (no Id) or the one with the Id, as
// read; "" when there is none (a message says so for an Id that no process has).
QString ProcessName(frmMain &w, const std::optional<SavedProcessByIdResult> &byId, int id) {
    if (!byId) {
        const QString picked = RunSavedComparisonDialog(&w);
        if (picked.isEmpty())
            NoteRunRefused(QStringLiteral("No saved comparison process was chosen."));
        return picked;
    }
    const QString name = byId->read.found ? byId->read.process.strName : QString();
    if (name.isEmpty())
        Refuse(NoSuchProcessText(id));
    return name;
}

} // namespace

bool SavedProcessDetailsValid(const tSavedProcess &p) {
    return !p.ServerName1.isEmpty() && !p.DbName1.isEmpty() && !p.ServerName2.isEmpty() && !p.DbName2.isEmpty();
}

QString NoSuchProcessText(int id) {
    return QStringLiteral("Cannot run saved process - there is no saved comparison process with Id ") +
           QString::number(id) + QLatin1Char('.');
}

int RunSavedProcess(frmMain &w, int id) {
    ResetRunOutcome();
    // A run by Id reads the store once: whether it holds a process, which one has the Id and what
    // that one holds. A process picked in the dialog is read when it has been picked.
    const std::optional<SavedProcessByIdResult> byId =
        id >= 1 ? std::optional<SavedProcessByIdResult>(GetSavedProcessById(id)) : std::nullopt;
    // A store that cannot be read (held too long by another program, refused) is a failure.
    if (byId && !byId->error.isEmpty()) {
        NoteRunFailed(byId->error);
        MsgBox(byId->error, vbExclamation);
        return RunExitCodeOf(CurrentRunOutcome());
    }
    if ((byId ? byId->count : CountSavedProcesses()) < 1) {
        Refuse(QStringLiteral("There are no saved processes to run."), vbInformation);
        return RunExitCodeOf(CurrentRunOutcome());
    }
    BusyGuard busy(w.mblnBusy);
    try {
        const QString name = ProcessName(w, byId, id);
        HourglassGuard hourglass;
        tSavedProcess process;
        if (!name.isEmpty() && ReadProcess(byId ? byId->read : GetSavedProcessDetails(name), process)) {
            const UnattendedConnections connections(w, process);
            if (SelectServersAndDatabases(w, process)) {
                hourglass.release();
                Dispatch(w, process);
            }
        }
    } catch (const std::exception &e) {
        NoteRunFailed(ErrDescriptionOf(e));
        ReportException(e, QStringLiteral("frmMain"), QStringLiteral("RunSavedProcess"));
    }
    return RunExitCodeOf(CurrentRunOutcome());
}

namespace {

// The steps of an unattended run up to its exit code (exceptions pass through).
int UnattendedSteps(frmMain &w) {
    if (glngRunSavedComp < 1) {
        WriteUnattendedLog(QStringLiteral("An unattended run needs the Id of a saved comparison: "
                                          "/RunSavedComp <Id> /Unattended"));
        return kRunRefused;
    }
    if (gudtCurServer[0].strName.isEmpty()) {
        // Settings that could not be read leave no server: the reason is the settings file's.
        const QString settings = RegLoadProblem();
        const QString text = QStringLiteral("There is no SQL server to connect to.") +
                             (settings.isEmpty() ? QString() : QLatin1Char(' ') + settings);
        NoteRunRefused(text);
        WriteUnattendedLog(text);
        return kRunRefused;
    }
    if (!w.CheckMDAC())
        return kRunFailed;
    WriteUnattendedLog(QStringLiteral("Running saved comparison process ") + QString::number(glngRunSavedComp));
    return RunSavedProcess(w, glngRunSavedComp);
}

// Whatever escapes the steps fails the run: it is logged, and the run still ends. Returns the
// words of the failure. Never throws: when even the words cannot be made (memory ran out), the
// failure is noted and logged without them.
QString UnattendedFailure(const std::exception *e) noexcept {
    try {
        const QString text =
            QStringLiteral("The run failed: ") + (e ? ErrDescriptionOf(*e) : QStringLiteral("an unknown error"));
        NoteRunFailed(text);
        WriteUnattendedLog(text);
        return text;
    } catch (...) {
        NoteRunFailed(QStringLiteral("The run failed: the program ran out of memory"));
        WriteUnattendedLogPlain("The run failed: the program ran out of memory");
        return QStringLiteral("The run failed: the program ran out of memory");
    }
}

} // namespace

void RunUnattended(frmMain &w) {
    int code = kRunFailed;
    QString why;
    ResetRunOutcome();
    try {
        code = UnattendedSteps(w);
        why = CurrentRunOutcome().firstProblem;
    } catch (const std::exception &e) {
        code = kRunFailed;
        why = UnattendedFailure(&e);
    } catch (...) {
        code = kRunFailed;
        why = UnattendedFailure(nullptr);
    }
    // From the Finished line on the outcome is fixed: whatever fails after it (closing the windows
    // with no memory left) still ends the program with that code.
    code = WriteUnattendedFinish(code, why);
    try {
        if (FinishedHandler())
            FinishedHandler()(code);
    } catch (...) {
        QCoreApplication::exit(code);
    }
}

void SetFinishedHandler(std::function<void(int)> handler) { FinishedHandler() = std::move(handler); }

} // namespace SavedRun
