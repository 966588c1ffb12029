#pragma once
// The commands of the developer menu "&Debug" (debug mode only). Every tool works on the source
// side: the source entry gudtCurServer[0] and the source panel's database and selected object.
// None of them looks at the window's busy flag.

class frmMain;

namespace DeveloperMenu {

// Data access present, a server configured, and a database in the source panel (else "Please
// connect to the server first."). True when a tool may start.
bool SourceCheck(frmMain *window);

// "Create Objects": the clone window for the selected source object.
void CreateObjects(frmMain *window);
// "Db_GetObjSchemaById": the version box and the schema box for the selected source object.
void GetObjSchemaById(frmMain *window);
// "Execute Stored Procedure": the stored-procedure window.
void ExecuteStoredProcedure(frmMain *window);
// "&Attach Database": the Attach Database window for the source server, after the source check.
void AttachDatabase(frmMain *window);
// "Get Table Constrains": a box with the default constraints of the selected source table.
void GetTableConstrains(frmMain *window);
// "Get Table Indexes": a box with the index lines of the selected source table.
void GetTableIndexes(frmMain *window);
// "&Options": the debugging options for the source script pane.
void DebugOptions(frmMain *window);
// "&Data Comparison Options": the data-comparison options dialog without a pair of tables.
void DataComparisonOptions(frmMain *window);
// "&Get Server Version": the source server's version, then both connection entries.
void GetServerVersion(frmMain *window);

} // namespace DeveloperMenu
