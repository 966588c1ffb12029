// SQLite's allocator: small blocks kept per thread for reuse (see internal/SqliteMemory.h).

#include "engine/internal/SqliteMemory.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qbl::engine {

namespace {

// Each block starts with a header of 16 bytes (SQLite wants 8-byte alignment; 16 keeps the
// C library's) that holds the block's rounded size.
constexpr std::size_t kHeader = 16;
constexpr int kClasses = kSmallBlockBytes / 16;

struct FreeBlock {
    FreeBlock *next;
};

// The blocks a thread keeps, one list per size class. Trivially destructible, so that a block
// freed while the thread ends (after KeptListsOwner is gone) still finds valid storage; `closed`
// then sends it to the C library.
struct KeptLists {
    FreeBlock *heads[kClasses];
    std::size_t bytes;
    std::size_t blocks;
    bool closed;
};
thread_local KeptLists t_kept{};

// Gives a thread's kept blocks back when the thread ends.
struct KeptListsOwner {
    ~KeptListsOwner() {
        for (FreeBlock *&head : t_kept.heads)
            while (head) {
                FreeBlock *b = head;
                head = b->next;
                std::free(reinterpret_cast<char *>(b) - kHeader);
            }
        t_kept.bytes = t_kept.blocks = 0;
        t_kept.closed = true;
    }
};
thread_local KeptListsOwner t_owner;

std::size_t rounded(int n) { return (std::size_t(n) + 15) & ~std::size_t(15); }

std::size_t &sizeOf(void *p) { return *reinterpret_cast<std::size_t *>(static_cast<char *>(p) - kHeader); }

void *fromLibrary(std::size_t size) {
    char *raw = static_cast<char *>(std::malloc(size + kHeader));
    if (!raw)
        return nullptr;
    *reinterpret_cast<std::size_t *>(raw) = size;
    return raw + kHeader;
}

void *memMalloc(int n) {
    if (n <= 0)
        return nullptr;
    const std::size_t size = rounded(n);
    if (size <= std::size_t(kSmallBlockBytes) && !t_kept.closed) {
        (void)&t_owner; // makes sure the thread's owner exists, so its kept blocks are given back
        FreeBlock *&head = t_kept.heads[size / 16 - 1];
        if (head) {
            FreeBlock *b = head;
            head = b->next;
            t_kept.bytes -= size;
            --t_kept.blocks;
            return b;
        }
    }
    return fromLibrary(size);
}

void memFree(void *p) {
    if (!p)
        return;
    const std::size_t size = sizeOf(p);
    if (size <= std::size_t(kSmallBlockBytes) && !t_kept.closed && t_kept.bytes + size <= kKeptBytesPerThread) {
        (void)&t_owner;
        FreeBlock *b = static_cast<FreeBlock *>(p);
        FreeBlock *&head = t_kept.heads[size / 16 - 1];
        b->next = head;
        head = b;
        t_kept.bytes += size;
        ++t_kept.blocks;
        return;
    }
    std::free(static_cast<char *>(p) - kHeader);
}

int memSize(void *p) { return p ? int(sizeOf(p)) : 0; }

void *memRealloc(void *p, int n) {
    const std::size_t old = sizeOf(p), size = rounded(n);
    if (old > std::size_t(kSmallBlockBytes) && size > std::size_t(kSmallBlockBytes)) {
        char *raw = static_cast<char *>(std::realloc(static_cast<char *>(p) - kHeader, size + kHeader));
        if (!raw)
            return nullptr;
        *reinterpret_cast<std::size_t *>(raw) = size;
        return raw + kHeader;
    }
    void *q = memMalloc(n);
    if (!q)
        return nullptr;
    std::memcpy(q, p, old < size ? old : size);
    memFree(p);
    return q;
}

int memRoundup(int n) { return int(rounded(n)); }
int memInit(void *) { return SQLITE_OK; }
void memShutdown(void *) {}

} // namespace

bool useSqliteMemory() {
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        static const sqlite3_mem_methods methods = {memMalloc,  memFree, memRealloc,  memSize,
                                                    memRoundup, memInit, memShutdown, nullptr};
        installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    });
    return installed;
}

KeptBlocks keptSqliteBlocks() { return KeptBlocks{t_kept.blocks, t_kept.bytes}; }

} // namespace qbl::engine
