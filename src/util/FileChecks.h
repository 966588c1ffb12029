#pragma once
// Existence tests and deletion of files.

#include <QString>

// True when the path names an ordinary file (not a folder, not hidden). Wildcards (* and ?)
// in the file name match any such file; the folder part is always taken literally.
bool FileExists(const QString &sPath);
// Deletes every ordinary file the path names (wildcards in the file name only), ignoring
// every failure; always true.
bool KillFile(const QString &sPath);
