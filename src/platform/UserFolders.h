#pragma once
// Where the program's files live. Paths are returned without a trailing separator.

#include <QString>

// The folder of the program's executable (tests may point it elsewhere).
QString ProgramFolder();
void SetProgramFolderOverride(const QString &folder); // "" restores the real one

// When HOME is unset or empty (a bare scheduler's environment), sets it to the home folder the
// user database (getpwuid) holds for the user the program runs as, so that the documents, data
// and settings folders are that user's and never folders at the root of the file system. Call it
// first in main, before any thread starts (it changes the environment). False when HOME stays
// unset: the user database knows no home folder either.
bool UseHomeFromUserDatabase();

// The user's documents folder, created when missing; "" when there is none.
QString DocumentsFolder();

// The documents folder and, when it cannot be used, why not.
struct DocumentsFolderLookup {
    QString folder;  // as DocumentsFolder(); "" when there is none
    QString problem; // "" when there is a folder, else in words for the user that name it
};
DocumentsFolderLookup FindDocumentsFolder();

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
