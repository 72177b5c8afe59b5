// Arenas of handle blocks: the blocks of many handles made together carved from a few large
// chunks (see HandleArena).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/toolbox/memory.h"

namespace q7n {

// While an arena is open on a thread, the blocks of the handles that thread makes (NewHandle,
// NewHandleClear and every call built on them) are carved one after the other from a few large
// chunks instead of one heap allocation each, and their slots are taken from the table in batches
// of neighbouring ids: a reader that makes thousands of handles at a time (a program load) makes
// them cheaply, and walks of what it made run through memory in order.
//
// An arena block is an ordinary handle block for every caller, with one difference in where its
// memory lives:
//  - it is carved at its size or at the room asked for it (roomForNext), rounded up to 16 bytes:
//    the blocks of a file rarely grow, and memory carved and never written still had to be
//    fetched. Grown past that, it moves out to a heap block of its own, keeping its
//    bytes (a locked one fails with memFullErr, as any locked block does);
//  - disposing of it (or emptying it, or moving it out) frees nothing on its own: a chunk is freed
//    when it is closed (full, or its arena ended) and its last block is gone, whatever the order
//    in which the blocks go;
//  - under AddressSanitizer the bytes between blocks, past each block's size and of every
//    disposed block are poisoned, so an overrun of one block into the next is still reported.
// Blocks larger than a quarter of a chunk, and zero-sized ones, still come from the heap.
// Arenas nest: the innermost one of the thread is used; closing it makes the outer one current
// again. An arena must be closed on the thread that opened it.
class HandleArena {
public:
    // `expectedBytes`: about what the arena's handles will hold together (a file's size), which
    // sizes its chunks.
    explicit HandleArena(std::size_t expectedBytes);
    ~HandleArena();
    HandleArena(const HandleArena&) = delete;
    HandleArena& operator=(const HandleArena&) = delete;

    // Bytes of arena chunks not yet freed, in the whole process.
    static std::size_t heldBytes();
    // The memory of freed chunks kept for the next arenas (resident, though no handle uses it),
    // and letting it go; the bytes let go.
    static std::size_t spareBytes();
    static std::size_t releaseSpares();
    // The next block the thread's arena carves can grow in place to at least `bytes` (a record
    // that takes a slot for each of its pictures as they are read). Nothing without an arena.
    static void roomForNext(std::size_t bytes);

    // While a Use lives, the thread's blocks are carved from `arena` (open on this thread) instead
    // of the innermost arena, which is current again afterwards; neither is closed. A reader keeps
    // two kinds of blocks apart this way: the records of a program one after the other in one
    // arena, their parts of every size in another, so that a walk of the records steps through
    // memory at an even stride.
    class Use {
    public:
        explicit Use(HandleArena& arena);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        HandleArena* saved_;
    };

private:
    friend struct ArenaAccess;
    static constexpr std::uint32_t kIdBatch = 256;

    HandleArena* outer_ = nullptr;
    std::size_t chunkSize_ = 0;
    void* chunk_ = nullptr;        // the chunk being carved, null for none
    std::uint16_t chunkIndex_ = 0; // and its number
    // Ids taken from the table and not yet handed out, handed out in ascending order.
    HandleId ids_[kIdBatch] = {};
    std::uint32_t idCount_ = 0;
    std::uint32_t idNext_ = 0;
    // Made and not yet counted in the table, and carved from the current chunk and not yet
    // counted in it.
    std::int64_t uncountedLive_ = 0;
    std::int64_t uncountedBlocks_ = 0;
    // How far into the current chunk memory was fetched ahead of the carving.
    std::size_t fetchedTo_ = 0;
    // The room asked for the next block.
    std::size_t roomForNext_ = 0;
};

} // namespace q7n
