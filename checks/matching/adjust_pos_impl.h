// Pieces of the position adjustment shared with the local offset: field access inside record
// handles, the buffers' regions, the profile sampler, the residual list and the least-squares fit.
// Private to the matching library.
#pragma once

#include <cstring>
#include <vector>

#include "checks/matching/adjust_pos.h"
#include "platform/toolbox/memory.h"

namespace q7n::adjust {

using q7n::HandleTable;
using q7n::HandleToId;
using q7n::IdToHandle;

template <typename T> T field(Handle h, std::size_t offset) {
    T v;
    std::memcpy(&v, *h + offset, sizeof(T));
    return v;
}
template <typename T> void setField(Handle h, std::size_t offset, T v) {
    std::memcpy(*h + offset, &v, sizeof(T));
}
inline Handle asHandle(AdjustPosRec** r) {
    return reinterpret_cast<Handle>(r);
}
inline Handle asHandle(AdjustPosList** l) {
    return reinterpret_cast<Handle>(l);
}
// The buffer a record names at offset (kRecRefBuffer or kRecWorkBuffer), null when absent.
Handle recordBuffer(Handle rec, std::size_t offset);
// The kind of the work buffers this code makes. A record copied elsewhere byte for byte names
// the same work buffer, or one freed since (whose id may now name another block): only a block of
// this kind is used or freed as a record's work buffer.
constexpr q7n::HandleKind kWorkBufferKind = 0x4150776B; // 'APwk'
// The record's work buffer when it is one of ours, else null.
Handle ownWorkBuffer(Handle rec);
// Whether the record handle is whole and its width, height and pitch can describe buffers.
bool sane(Handle rec);
// The work buffer, allocated (zeroed) when missing or too small; null when memory is refused.
float* workOf(Handle rec);
// The reference buffer when it holds the four X and four Y profiles, else null.
float* refOf(Handle rec);

// The work and reference buffers' regions, in floats from the start, for a record of w × h.
struct ProfileRegions {
    long w, h;
    long greyX() const { return 0; }
    long greyY() const { return 4 * w; }
    long residualX() const { return 4 * w + 4 * h; }
    long residualY() const { return 5 * w + 4 * h; }
};

// Samples rectangle r of the world into grey (and, when colours is given, red, green and blue)
// arrays of the r's width (X) or height (Y); colour arrays follow grey at stride floats apart.
// False for a world of another depth than 16 or 32 bits or r outside the world.
bool sampleX(GWorldPtr world, Rect r, float* grey, long stride, bool colours);
bool sampleY(GWorldPtr world, Rect r, float* grey, long stride, bool colours);

// 100 × the least-squares slope of the n values as points (i, v_i × n / 255); 0 below two values.
float spreadOf(const float* values, long n);
// The n values |a[i] - b[i]| sorted ascending into out; the value at n / 2 as an integer (0 when
// n is 0).
SInt32 sortedResiduals(const float* a, const float* b, long n, float* out);

} // namespace q7n::adjust
