// The block destination of the JPEG library's compressions into memory.
#include "platform/toolbox/jpeg_blocks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Collects the output of libjpeg in a growing list of heap blocks. jpeg_memory_dest installs three
// callbacks, which the library calls when a compression starts, when the current block is full and
// when the compression finishes. All state hangs off cinfo->dest: the manager lies in the
// library's permanent pool, but the list and its blocks do not, so jpeg_memory_destroy has to run
// before jpeg_destroy_compress frees the manager that points to them.
struct MemoryBlock {
    std::uint8_t* address;
    long used;
};

struct MemoryDest {
    jpeg_destination_mgr pub;
    std::vector<MemoryBlock>* blocks;
};

MemoryDest* memoryDest(j_compress_ptr cinfo);

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    MemoryDest* dest = memoryDest(cinfo);
    if (!dest || !dest->blocks) return FALSE;
    std::vector<MemoryBlock>& blocks = *dest->blocks;
    // The library hands a block back only when it is full. Its free count is not to be read here:
    // the entropy coder keeps its own copy while it writes, and the one in the manager is stale.
    if (!blocks.empty()) blocks.back().used = kJpegMemoryBlockSize;
    auto* block = static_cast<std::uint8_t*>(std::malloc(std::size_t(kJpegMemoryBlockSize)));
    if (!block) return FALSE;
    try {
        blocks.push_back(MemoryBlock{block, 0});
    } catch (const std::bad_alloc&) {
        // The list did not take the block, so nothing else would free it.
        std::free(block);
        return FALSE;
    }
    dest->pub.next_output_byte = block;
    dest->pub.free_in_buffer = std::size_t(kJpegMemoryBlockSize);
    return TRUE;
}

void initDestination(j_compress_ptr cinfo) {
    MemoryDest* dest = memoryDest(cinfo);
    dest->pub.next_output_byte = nullptr;
    dest->pub.free_in_buffer = 0;
    if (!dest->blocks) dest->blocks = new (std::nothrow) std::vector<MemoryBlock>;
    // The library needs room before its first byte, so the first block is appended here; a list
    // that could not be made fails the same way.
    if (!emptyOutputBuffer(cinfo)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

// Just the last block can be partly filled. For 40000 bytes the counts end as 16384, 16384 and
// 7232, the last from 9152 bytes still free.
void termDestination(j_compress_ptr cinfo) {
    MemoryDest* dest = memoryDest(cinfo);
    if (dest->blocks && !dest->blocks->empty())
        dest->blocks->back().used = kJpegMemoryBlockSize - long(dest->pub.free_in_buffer);
}

MemoryDest* memoryDest(j_compress_ptr cinfo) {
    // The address of initDestination marks the manager as this one, so another destination gives
    // null. The cast below relies on pub being the first member.
    if (!cinfo || !cinfo->dest || cinfo->dest->init_destination != initDestination) return nullptr;
    return reinterpret_cast<MemoryDest*>(cinfo->dest);
}

} // namespace

void jpeg_memory_dest(jpeg_compress_struct* cinfo) {
    if (!cinfo) return;
    if (!memoryDest(cinfo)) {
        auto* dest = static_cast<MemoryDest*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemoryDest)));
        // Pool memory is not cleared, and jpeg_memory_destroy below reads this pointer.
        dest->blocks = nullptr;
        dest->pub.init_destination = initDestination;
        dest->pub.empty_output_buffer = emptyOutputBuffer;
        dest->pub.term_destination = termDestination;
        cinfo->dest = &dest->pub;
    }
    jpeg_memory_destroy(cinfo);
}

long jpeg_memory_writesize(jpeg_compress_struct* cinfo) {
    MemoryDest* dest = memoryDest(cinfo);
    if (!dest || !dest->blocks) return 0;
    long total = 0;
    for (const MemoryBlock& b : *dest->blocks) total += b.used;
    return total;
}

int jpeg_memory_fillbuffer(jpeg_compress_struct* cinfo, void* target, long size) {
    MemoryDest* dest = memoryDest(cinfo);
    if (!dest || !dest->blocks || !target || size <= 0 || size > jpeg_memory_writesize(cinfo)) return 0;
    auto* out = static_cast<std::uint8_t*>(target);
    for (const MemoryBlock& b : *dest->blocks) {
        if (size <= 0) break;
        // A size of 20000 takes 16384 bytes from the first block and 3616 from the second.
        const long n = std::min(b.used, size);
        std::memcpy(out, b.address, std::size_t(n));
        out += n;
        size -= n;
    }
    return 0;
}

void jpeg_memory_destroy(jpeg_compress_struct* cinfo) {
    MemoryDest* dest = memoryDest(cinfo);
    if (!dest || !dest->blocks) return;
    for (const MemoryBlock& b : *dest->blocks) std::free(b.address);
    delete dest->blocks;
    // With the pointer null, a second call does nothing and initDestination makes a new list.
    dest->blocks = nullptr;
}

std::vector<long> jpeg_memory_blocks(jpeg_compress_struct* cinfo) {
    std::vector<long> used;
    if (MemoryDest* dest = memoryDest(cinfo); dest && dest->blocks)
        for (const MemoryBlock& b : *dest->blocks) used.push_back(b.used);
    return used;
}
