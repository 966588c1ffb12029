#pragma once
// Where the program's files live. Paths are returned without a trailing separator.

#include <QString>

// The folder of the program's executable (tests may point it elsewhere).
QString ProgramFolder();
void SetProgramFolderOverride(const QString &folder); // "" restores the real one

// The user's documents folder, created when missing; "" when there is none.
QString DocumentsFolder();

// The per-user data folder, $XDG_DATA_HOME/quorbel (not created here).
QString AppDataFolder();

// The folder for files the program writes beside itself: `preferred` (the program folder when
// "") when it is a folder that can be written, else AppDataFolder(), created when missing.
QString WritableAppFolder(const QString &preferred = QString());

// The folder a save dialog proposes: the documents folder, else WritableAppFolder().
QString ProposedSaveFolder();

// The temporary folder.
QString TempFolder();

// The folder of the per-user settings ($XDG_CONFIG_HOME/quorbel), created when missing.
QString ConfigFolder();

// True when `path` names an existing ordinary file, not a folder and not hidden.
bool IsOrdinaryFile(const QString &path);
