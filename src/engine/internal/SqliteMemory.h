#pragma once
// The memory SQLite allocates through. The SQLite the system ships is built without its own
// per-connection pool of small blocks (lookaside), so every statement prepared takes and gives
// back hundreds of small blocks from the C library's allocator; that allocator keeps only a few
// freed blocks of a size per thread, and the rest go to shared bins whose search grows with the
// heap, so a catalog lookup took longer the more objects a database held. Here each thread keeps
// the small blocks it frees (up to a bound) and hands them out again, as lookaside would.
//
// Blocks of up to kSmallBlockBytes bytes are rounded up to 16 bytes and kept per thread, up to
// kKeptBytesPerThread bytes of them; larger blocks go straight to the C library. A block may be
// freed on any thread (it then joins that thread's blocks). When a thread ends, the blocks it
// keeps are given back.

#include <cstddef>

namespace qbl::engine {

constexpr int kSmallBlockBytes = 512;
constexpr std::size_t kKeptBytesPerThread = 1 << 20;

// Makes SQLite allocate through the per-thread blocks; true when it does. Call before the first
// use of SQLite in the process (the engine calls it before it opens a database file); once SQLite
// is in use it can no longer change allocators, and this returns false and changes nothing.
// Thread-safe; later calls return the first call's answer.
bool useSqliteMemory();

// What the calling thread keeps for reuse (for tests).
struct KeptBlocks {
    std::size_t blocks = 0;
    std::size_t bytes = 0;
};
KeptBlocks keptSqliteBlocks();

} // namespace qbl::engine
