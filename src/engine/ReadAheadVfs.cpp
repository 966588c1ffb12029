// The engine's SQLite VFS: the default VFS with forward reads of a main database file served
// from a window of the pages that follow.

#include "engine/internal/ReadAheadVfs.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qbl::engine {

namespace {

// The window: 16 pages of the default 4 KB, read with one call once a connection has read
// kForwardReads pages in a row, each starting where the one before ended (a lookup reads a few
// pages that seldom follow each other; a scan reads long runs of them).
constexpr int kWindowBytes = 64 * 1024;
constexpr int kForwardReads = 2;

// An open file: the default VFS's file, laid out in the same allocation right after this one.
// SQLite aligns the allocation to 8 bytes only: no member may ask for more.
struct WindowFile {
    sqlite3_file base;
    sqlite3_file *real;
    bool mainDb;  // only a main database file reads ahead
    char *window; // kWindowBytes, allocated on first use
    sqlite3_int64 windowStart;
    int windowBytes;          // 0: no window
    sqlite3_int64 nextOffset; // where a forward read starts
    int forwardReads;         // reads in a row that started at nextOffset
    ReadAheadStats stats;
};

WindowFile *windowFile(sqlite3_file *f) { return reinterpret_cast<WindowFile *>(f); }
sqlite3_file *realFile(sqlite3_file *f) { return windowFile(f)->real; }
void dropWindow(sqlite3_file *f) { windowFile(f)->windowBytes = 0; }

int fileClose(sqlite3_file *f) {
    WindowFile *w = windowFile(f);
    const int rc = w->real->pMethods->xClose(w->real);
    sqlite3_free(w->window);
    w->window = nullptr;
    w->windowBytes = 0;
    return rc;
}

// Serves [offset, offset + amount) from the window when it lies in it.
bool readFromWindow(WindowFile *w, void *buffer, int amount, sqlite3_int64 offset) {
    if (w->windowBytes == 0 || offset < w->windowStart || offset + amount > w->windowStart + w->windowBytes)
        return false;
    std::memcpy(buffer, w->window + (offset - w->windowStart), size_t(amount));
    return true;
}

// Reads the window starting at offset; false (no window) when the file ends before it is full or
// the read fails: the caller then reads as asked.
bool fillWindow(WindowFile *w, sqlite3_int64 offset) {
    if (!w->window)
        w->window = static_cast<char *>(sqlite3_malloc(kWindowBytes));
    if (!w->window)
        return false;
    ++w->stats.systemReads;
    if (w->real->pMethods->xRead(w->real, w->window, kWindowBytes, offset) != SQLITE_OK) {
        w->windowBytes = 0;
        return false;
    }
    w->windowStart = offset;
    w->windowBytes = kWindowBytes;
    return true;
}

int fileRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
    WindowFile *w = windowFile(f);
    if (!w->mainDb)
        return w->real->pMethods->xRead(w->real, buffer, amount, offset);
    ++w->stats.reads;
    w->forwardReads = offset == w->nextOffset ? w->forwardReads + 1 : 0;
    w->nextOffset = offset + amount;
    if (readFromWindow(w, buffer, amount, offset))
        return SQLITE_OK;
    if (w->forwardReads >= kForwardReads && amount <= kWindowBytes / 2 && fillWindow(w, offset) &&
        readFromWindow(w, buffer, amount, offset))
        return SQLITE_OK;
    ++w->stats.systemReads;
    return w->real->pMethods->xRead(w->real, buffer, amount, offset);
}

int fileWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
    dropWindow(f);
    return realFile(f)->pMethods->xWrite(realFile(f), buffer, amount, offset);
}

int fileTruncate(sqlite3_file *f, sqlite3_int64 size) {
    dropWindow(f);
    return realFile(f)->pMethods->xTruncate(realFile(f), size);
}

int fileSync(sqlite3_file *f, int flags) { return realFile(f)->pMethods->xSync(realFile(f), flags); }

int fileSize(sqlite3_file *f, sqlite3_int64 *size) { return realFile(f)->pMethods->xFileSize(realFile(f), size); }

int fileLock(sqlite3_file *f, int level) {
    dropWindow(f);
    return realFile(f)->pMethods->xLock(realFile(f), level);
}

int fileUnlock(sqlite3_file *f, int level) {
    dropWindow(f);
    return realFile(f)->pMethods->xUnlock(realFile(f), level);
}

int fileCheckReservedLock(sqlite3_file *f, int *out) {
    return realFile(f)->pMethods->xCheckReservedLock(realFile(f), out);
}

int fileControl(sqlite3_file *f, int op, void *arg) {
    WindowFile *w = windowFile(f);
    if (op == kReadAheadStatsOp) {
        if (!w->mainDb)
            return SQLITE_NOTFOUND;
        *static_cast<ReadAheadStats *>(arg) = w->stats;
        return SQLITE_OK;
    }
    return w->real->pMethods->xFileControl(w->real, op, arg);
}

int fileSectorSize(sqlite3_file *f) { return realFile(f)->pMethods->xSectorSize(realFile(f)); }

int fileDeviceCharacteristics(sqlite3_file *f) { return realFile(f)->pMethods->xDeviceCharacteristics(realFile(f)); }

int fileShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out) {
    return realFile(f)->pMethods->xShmMap(realFile(f), region, size, extend, out);
}

// A read transaction of a file in write-ahead-log mode begins and ends here.
int fileShmLock(sqlite3_file *f, int offset, int n, int flags) {
    dropWindow(f);
    return realFile(f)->pMethods->xShmLock(realFile(f), offset, n, flags);
}

void fileShmBarrier(sqlite3_file *f) { realFile(f)->pMethods->xShmBarrier(realFile(f)); }

int fileShmUnmap(sqlite3_file *f, int deleteFlag) { return realFile(f)->pMethods->xShmUnmap(realFile(f), deleteFlag); }

int fileFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
    return realFile(f)->pMethods->xFetch(realFile(f), offset, amount, out);
}

int fileUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *p) {
    return realFile(f)->pMethods->xUnfetch(realFile(f), offset, p);
}

// The methods of version `version` (1 to 3): those of a file whose default-VFS file has methods of
// that version, so that SQLite asks for no method the file lacks.
sqlite3_io_methods methodsOfVersion(int version) {
    sqlite3_io_methods m = {version,
                            fileClose,
                            fileRead,
                            fileWrite,
                            fileTruncate,
                            fileSync,
                            fileSize,
                            fileLock,
                            fileUnlock,
                            fileCheckReservedLock,
                            fileControl,
                            fileSectorSize,
                            fileDeviceCharacteristics,
                            fileShmMap,
                            fileShmLock,
                            fileShmBarrier,
                            fileShmUnmap,
                            fileFetch,
                            fileUnfetch};
    if (version < 3) {
        m.xFetch = nullptr;
        m.xUnfetch = nullptr;
    }
    if (version < 2) {
        m.xShmMap = nullptr;
        m.xShmLock = nullptr;
        m.xShmBarrier = nullptr;
        m.xShmUnmap = nullptr;
    }
    return m;
}

const sqlite3_io_methods *methodsOf(int version) {
    static const sqlite3_io_methods byVersion[3] = {methodsOfVersion(1), methodsOfVersion(2), methodsOfVersion(3)};
    return &byVersion[std::clamp(version, 1, 3) - 1];
}

sqlite3_vfs *parentOf(sqlite3_vfs *vfs) { return static_cast<sqlite3_vfs *>(vfs->pAppData); }

int vfsOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *f, int flags, int *outFlags) {
    WindowFile *w = windowFile(f);
    w->base.pMethods = nullptr;
    w->real = reinterpret_cast<sqlite3_file *>(w + 1);
    w->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    w->window = nullptr;
    w->windowStart = 0;
    w->windowBytes = 0;
    w->nextOffset = -1;
    w->forwardReads = 0;
    w->stats = ReadAheadStats{};
    sqlite3_vfs *parent = parentOf(vfs);
    const int rc = parent->xOpen(parent, name, w->real, flags, outFlags);
    // SQLite closes a file whose methods are set, even when the open failed.
    if (w->real->pMethods)
        w->base.pMethods = methodsOf(w->real->pMethods->iVersion);
    return rc;
}

int vfsDelete(sqlite3_vfs *vfs, const char *name, int syncDir) {
    return parentOf(vfs)->xDelete(parentOf(vfs), name, syncDir);
}

int vfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out) {
    return parentOf(vfs)->xAccess(parentOf(vfs), name, flags, out);
}

int vfsFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out) {
    return parentOf(vfs)->xFullPathname(parentOf(vfs), name, size, out);
}

void *vfsDlOpen(sqlite3_vfs *vfs, const char *name) { return parentOf(vfs)->xDlOpen(parentOf(vfs), name); }

void vfsDlError(sqlite3_vfs *vfs, int size, char *out) { parentOf(vfs)->xDlError(parentOf(vfs), size, out); }

void (*vfsDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void) {
    return parentOf(vfs)->xDlSym(parentOf(vfs), handle, symbol);
}

void vfsDlClose(sqlite3_vfs *vfs, void *handle) { parentOf(vfs)->xDlClose(parentOf(vfs), handle); }

int vfsRandomness(sqlite3_vfs *vfs, int size, char *out) {
    return parentOf(vfs)->xRandomness(parentOf(vfs), size, out);
}

int vfsSleep(sqlite3_vfs *vfs, int microseconds) { return parentOf(vfs)->xSleep(parentOf(vfs), microseconds); }

int vfsCurrentTime(sqlite3_vfs *vfs, double *out) { return parentOf(vfs)->xCurrentTime(parentOf(vfs), out); }

int vfsGetLastError(sqlite3_vfs *vfs, int size, char *out) {
    return parentOf(vfs)->xGetLastError(parentOf(vfs), size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out) {
    return parentOf(vfs)->xCurrentTimeInt64(parentOf(vfs), out);
}

int vfsSetSystemCall(sqlite3_vfs *vfs, const char *name, sqlite3_syscall_ptr call) {
    return parentOf(vfs)->xSetSystemCall(parentOf(vfs), name, call);
}

sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs *vfs, const char *name) {
    return parentOf(vfs)->xGetSystemCall(parentOf(vfs), name);
}

const char *vfsNextSystemCall(sqlite3_vfs *vfs, const char *name) {
    return parentOf(vfs)->xNextSystemCall(parentOf(vfs), name);
}

sqlite3_vfs g_vfs;

void registerVfs() {
    sqlite3_vfs *parent = sqlite3_vfs_find(nullptr);
    g_vfs.iVersion = std::min(parent->iVersion, 3);
    g_vfs.szOsFile = int(sizeof(WindowFile)) + parent->szOsFile;
    g_vfs.mxPathname = parent->mxPathname;
    g_vfs.zName = "qbl-readahead";
    g_vfs.pAppData = parent;
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.xAccess = vfsAccess;
    g_vfs.xFullPathname = vfsFullPathname;
    g_vfs.xDlOpen = vfsDlOpen;
    g_vfs.xDlError = vfsDlError;
    g_vfs.xDlSym = vfsDlSym;
    g_vfs.xDlClose = vfsDlClose;
    g_vfs.xRandomness = vfsRandomness;
    g_vfs.xSleep = vfsSleep;
    g_vfs.xCurrentTime = vfsCurrentTime;
    g_vfs.xGetLastError = vfsGetLastError;
    g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    g_vfs.xSetSystemCall = vfsSetSystemCall;
    g_vfs.xGetSystemCall = vfsGetSystemCall;
    g_vfs.xNextSystemCall = vfsNextSystemCall;
    sqlite3_vfs_register(&g_vfs, 0);
}

static_assert(alignof(WindowFile) <= 8 && sizeof(WindowFile) % 8 == 0);

} // namespace

const char *readAheadVfsName() {
    static std::once_flag once;
    std::call_once(once, registerVfs);
    return g_vfs.zName;
}

} // namespace qbl::engine
