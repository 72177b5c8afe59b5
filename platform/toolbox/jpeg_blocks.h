// The JPEG library's memory destination that every compression into memory writes through: the
// output goes into an ordered list of blocks of kJpegMemoryBlockSize bytes, appended as the
// library fills them and copied out once at the end, so nothing is copied while compressing.
//
// Order: jpeg_memory_dest, compress, jpeg_memory_writesize, jpeg_memory_fillbuffer,
// jpeg_memory_destroy (also after a failed compression), jpeg_destroy_compress. The library's
// error manager is told of a block that cannot be had (out of memory).
#pragma once

#include <vector>

struct jpeg_compress_struct;

inline constexpr long kJpegMemoryBlockSize = 16384;
// Makes the object's destination the memory destination (once per object); the list is empty.
void jpeg_memory_dest(jpeg_compress_struct* cinfo);
// The bytes written so far: the sum of the blocks' used counts (0 without object or destination).
long jpeg_memory_writesize(jpeg_compress_struct* cinfo);
// Copies the first size bytes of the output into target. Nothing is copied for a missing target,
// a size of 0 or less, or a size beyond the bytes written. Returns 0.
int jpeg_memory_fillbuffer(jpeg_compress_struct* cinfo, void* target, long size);
// Frees every block and the list.
void jpeg_memory_destroy(jpeg_compress_struct* cinfo);
// The used counts of the blocks in output order (empty without a list).
std::vector<long> jpeg_memory_blocks(jpeg_compress_struct* cinfo);
