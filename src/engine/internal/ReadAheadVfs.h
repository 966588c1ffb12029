#pragma once
// The SQLite VFS the engine opens its database files through: the system's default VFS, with
// one change. A scan of a large table reads its pages one after the other, one system call per
// page; when a connection reads a database file forward page after page, the reads that follow
// are served from a window of the next pages read with one call. Lookups, which jump from page
// to page, read as before.
//
// The window holds bytes of the file read inside one transaction of one connection: every
// transaction boundary of the file (a lock taken or given back on the file or on its
// write-ahead log's shared memory) and every write or truncation through the connection drops
// it. Within a read transaction the pages a reader takes from the file do not change (SQLite
// copies no page from the log into the file that a reader of an older state still reads from
// the file), so the window answers as the file would.

#include <sqlite3.h>

namespace qbl::engine {

// The VFS's name, for sqlite3_open_v2; it is registered (not as the default) on the first call.
// Thread-safe.
const char *readAheadVfsName();

// What one open main database file read (sqlite3_file_control(db, "main",
// kReadAheadStatsOp, &stats) fills it; other files answer SQLITE_NOTFOUND).
struct ReadAheadStats {
    sqlite3_int64 reads = 0;       // reads SQLite asked for
    sqlite3_int64 systemReads = 0; // reads of the file they took
};
constexpr int kReadAheadStatsOp = 0x51424c01;

} // namespace qbl::engine
