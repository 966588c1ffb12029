#pragma once
// The one-line options summary that the main window's hint line shows in debug mode.

#include <QString>

// "OPTIONS  Cursor location: Server-side|Client-side   Ignore System Objects: ON|OFF   Ignore
// Columns Order: ON|OFF". The cursor location is the stored option CursorConnectionUseServer,
// read afresh (so a change saved in the options dialog shows at once); the other two are the
// globals gblnIgnoreSysObjects and gblnIgnoreColSeq.
QString GetOptionsSummary();
