// The Iutil image record and its conversions.
//
// Invariants:
// - A record of a non-zero type owns every non-null data pointer of its descriptors, except an
//   alpha plane found in the shared-buffer table: that one is held by reference and released,
//   never freed directly.
// - The layer holds one reference on each current shared buffer; replacing or dropping a shared
//   buffer only releases that reference, so images made from it keep a live plane.
// - Every conversion walks height rows of width pixels of both sides and never reads or writes
//   the row padding of a pixel map.
#include "imaging/iutil/iutil_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <map>
#include <mutex>

#include "imaging/pixels/float_worlds.h"
#include "platform/system/system_globals.h"

namespace {

// Asking for at least one byte gives an empty image a non-null pointer, because Iutil_CreateImage
// takes null as out of memory. The memory comes zeroed, and the hollow-out code counts on that for
// pixels it does not copy.
void* defaultAllocator(std::size_t bytes) {
    return std::calloc(bytes ? bytes : 1, 1);
}
q7n::iutil::Allocator gAllocator = defaultAllocator;

// The layer's current shared alpha plane for one sample kind. The size is the byte count it was
// allocated with, which decides whether a later request can reuse it.
struct SharedAlpha {
    void* buffer = nullptr;
    std::size_t size = 0;
};
// While non-zero, new planar images take their alpha plane from the shared buffer instead of
// allocating one.
UInt8 ShareAChannel = 0;
// gRefsLock guards the reference counts but not these two records, so calls that make or drop
// shared buffers must not overlap.
SharedAlpha Planer8AChannel, PlanerFAChannel;
// References on shared alpha buffers: the layer's own and one per image using the buffer. Every
// disposal looks a plane up here, so the table has its own lock: images made without sharing may
// be disposed on any thread while another thread makes a shared one.
std::mutex gRefsLock;
// Callers must already hold gRefsLock; the function does not take it.
std::map<const void*, int>& sharedRefs() {
    static std::map<const void*, int> refs;
    return refs;
}

// The first reference is the layer's own and sets the count to 1; each image made on the buffer
// then adds one.
void addReference(const void* p, bool first) {
    std::lock_guard<std::mutex> hold(gRefsLock);
    if (first)
        sharedRefs()[p] = 1;
    else
        ++sharedRefs()[p];
}

// A plane found in the table is counted down and freed only at zero; one that is not there belongs
// to a single image and is freed at once. With the layer and two images the count is 3: when the
// layer lets go it becomes 2, and the buffer lives until both images are disposed.
void releasePlane(void* p) {
    if (!p) return;
    {
        std::lock_guard<std::mutex> hold(gRefsLock);
        auto& refs = sharedRefs();
        if (auto it = refs.find(p); it != refs.end()) {
            if (--it->second > 0) return;
            refs.erase(it);
        }
    }
    std::free(p);
}

// Clearing the record makes the next request allocate a new buffer, even when images keep the old
// one alive.
void dropShared(SharedAlpha& s) {
    releasePlane(s.buffer);
    s = SharedAlpha{};
}

bool isPlanar(Iutil_type t) {
    return (t & Iutil_PlanerBit) != 0;
}

// Bytes per pixel for the packed kinds and per sample of one plane for the planar kinds. Zero
// marks a type the layer cannot handle, and callers test for it before computing sizes.
int bytesPerSample(Iutil_type t) {
    switch (t) {
    case Iutil_ARGB1555:
        return 2;
    case Iutil_ARGB8888:
        return 4;
    case Iutil_Planer8:
        return 1;
    case Iutil_PlanerF:
        return 4;
    default:
        return 0;
    }
}

// The descriptor whose height and width stand for the whole record. A planar record uses its R
// plane, as its packed descriptor holds no pixels.
const vImage_Buffer& sizeOf(const Iutil_BufferRec& r) {
    return isPlanar(r.type) ? r.planeR : r.image;
}

UInt8* rowOf(const vImage_Buffer& b, std::size_t y) {
    return static_cast<UInt8*>(b.data) + y * b.rowBytes;
}

// Channel arithmetic shared by every 1-5-5-5 path.
struct Widen5 {
    UInt8 t[32];
    constexpr Widen5() : t{} {
        // Adding 15 rounds to the nearest value: 16 gives 4095 / 31 = 132, and 31 gives 7920 / 31
        // = 255.
        for (int c = 0; c < 32; ++c) t[c] = UInt8((c * 255 + 15) / 31);
    }
};
constexpr Widen5 kWiden5;

void widen1555RowPlain(const UInt8* s, UInt8* d, std::size_t n) {
    for (std::size_t x = 0; x < n; ++x, s += 2, d += 4) {
        // Pixels are stored high byte first whatever the processor's order. The top bit is ignored
        // and alpha is set to 255, so the bytes 7C 00 become 255, 255, 0, 0.
        const unsigned w = unsigned(s[0] << 8) | s[1];
        d[0] = 255;
        d[1] = kWiden5.t[(w >> 10) & 31];
        d[2] = kWiden5.t[(w >> 5) & 31];
        d[3] = kWiden5.t[w & 31];
    }
}

// Eight pixels a step: (c * 255 + 15) / 31 equals (c * 527 + 23) >> 6 for every 5-bit c (the
// test compares every word with the plain loop); the rest of the row goes to the plain loop.
void widen1555RowSSE(const UInt8* s, UInt8* d, std::size_t n) {
    const __m128i five = _mm_set1_epi16(31), k255 = _mm_set1_epi16(255);
    const __m128i k527 = _mm_set1_epi16(527), k23 = _mm_set1_epi16(23);
    // The largest sum is 31 * 527 + 23 = 16360, which fits a 16-bit lane; shifted by 6 it gives
    // 255.
    auto widen = [&](__m128i c) { return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c, k527), k23), 6); };
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x));
        // The load puts the first byte of each pixel in the low half of its lane, so the two bytes
        // are swapped before the fields are taken out.
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        const __m128i r = widen(_mm_and_si128(_mm_srli_epi16(v, 10), five));
        const __m128i g = widen(_mm_and_si128(_mm_srli_epi16(v, 5), five));
        const __m128i b = widen(_mm_and_si128(v, five));
        const __m128i ar = _mm_or_si128(k255, _mm_slli_epi16(r, 8)); // bytes A, R
        const __m128i gb = _mm_or_si128(g, _mm_slli_epi16(b, 8));    // bytes G, B
        // Interleaving the A,R pairs with the G,B pairs gives whole A, R, G, B pixels: 0-3 from
        // the low half and 4-7 from the high half.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_unpacklo_epi16(ar, gb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x + 16), _mm_unpackhi_epi16(ar, gb));
    }
    widen1555RowPlain(s + 2 * x, d + 4 * x, n - x);
}

// The same sixteen pixels a step on processors with 256-bit integer vectors.
__attribute__((target("avx2"))) inline __m256i widen5AVX2(__m256i c) {
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(527)), _mm256_set1_epi16(23)), 6);
}

__attribute__((target("avx2"))) void widen1555RowAVX2(const UInt8* s, UInt8* d, std::size_t n) {
    const __m256i five = _mm256_set1_epi16(31), k255 = _mm256_set1_epi16(255);
    std::size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 2 * x));
        v = _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
        const __m256i r = widen5AVX2(_mm256_and_si256(_mm256_srli_epi16(v, 10), five));
        const __m256i g = widen5AVX2(_mm256_and_si256(_mm256_srli_epi16(v, 5), five));
        const __m256i b = widen5AVX2(_mm256_and_si256(v, five));
        const __m256i ar = _mm256_or_si256(k255, _mm256_slli_epi16(r, 8));
        const __m256i gb = _mm256_or_si256(g, _mm256_slli_epi16(b, 8));
        // The unpacks work within 128-bit halves: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i lo = _mm256_unpacklo_epi16(ar, gb), hi = _mm256_unpackhi_epi16(ar, gb);
        // The permutes put the halves back in row order: 0x20 joins the two low halves into pixels
        // 0-7, and 0x31 the two high halves into pixels 8-15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x + 32),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    // A row of 29 pixels takes 16 here, 8 in the SSE loop and 5 in the plain loop.
    widen1555RowSSE(s + 2 * x, d + 4 * x, n - x);
}

// The choice is made at run time for each row, and all three versions must give the same bytes.
void widen1555Row(const UInt8* s, UInt8* d, std::size_t n) {
    if (gHasSSE && hasAVX2())
        widen1555RowAVX2(s, d, n);
    else if (gHasSSE)
        widen1555RowSSE(s, d, n);
    else
        widen1555RowPlain(s, d, n);
}

// Keeps the top five bits of each channel and leaves the word's top bit zero, so 255, 128, 8 gives
// 0x7E01. A 5-bit value that was widened comes back unchanged: 16 becomes 132, and 132 >> 3 is 16.
unsigned narrow(UInt8 r, UInt8 g, UInt8 b) {
    return unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
}

UInt8 floatToByte(float v) {
    // Written as a negated test so that NaN, which fails every comparison, gives 0 along with zero
    // and negative values.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // Rounds to the nearest byte, so 0.5 becomes 128, and a byte divided by 255 in planeByteToF
    // comes back as the same byte.
    return UInt8(std::lround(v * 255.0f));
}

void planeFToByte(const vImage_Buffer& s, const vImage_Buffer& d, std::size_t h, std::size_t w) {
    for (std::size_t y = 0; y < h; ++y) {
        const auto* sp = reinterpret_cast<const float*>(rowOf(s, y));
        UInt8* dp = rowOf(d, y);
        for (std::size_t x = 0; x < w; ++x) dp[x] = floatToByte(sp[x]);
    }
}

void planeByteToF(const vImage_Buffer& s, const vImage_Buffer& d, std::size_t h, std::size_t w) {
    for (std::size_t y = 0; y < h; ++y) {
        const UInt8* sp = rowOf(s, y);
        auto* dp = reinterpret_cast<float*>(rowOf(d, y));
        for (std::size_t x = 0; x < w; ++x) dp[x] = float(sp[x]) / 255.0f;
    }
}

// The order is A, R, G, B and i must be 0 to 3. Loops that start at 1 use this order to leave out
// the alpha plane, which may be shared with other images.
const vImage_Buffer* planesOf(const Iutil_BufferRec& r, int i) {
    const vImage_Buffer* p[4] = {&r.planeA, &r.planeR, &r.planeG, &r.planeB};
    return p[i];
}

// Conversion between two records of the same size; kinds 1555, 8888 and Planer8 only.
void convertDirect(const Iutil_BufferRec& s, Iutil_BufferRec& d) {
    // The size is read from the source alone; Iutil_CopyvImage has already checked that the
    // destination has the same.
    const std::size_t h = sizeOf(s).height, w = sizeOf(s).width;
    for (std::size_t y = 0; y < h; ++y) {
        if (s.type == Iutil_ARGB1555 && d.type == Iutil_ARGB8888) {
            widen1555Row(rowOf(s.image, y), rowOf(d.image, y), w);
        } else if (s.type == Iutil_ARGB8888 && d.type == Iutil_ARGB1555) {
            const UInt8* sp = rowOf(s.image, y);
            UInt8* dp = rowOf(d.image, y);
            for (std::size_t x = 0; x < w; ++x) {
                // The 1555 word has no place for the source's alpha, which is dropped. The word is
                // written high byte first, as widen1555RowPlain reads it.
                const unsigned word = narrow(sp[4 * x + 1], sp[4 * x + 2], sp[4 * x + 3]);
                dp[2 * x] = UInt8(word >> 8);
                dp[2 * x + 1] = UInt8(word);
            }
        } else if (!isPlanar(s.type) && d.type == Iutil_Planer8) {
            UInt8* a = rowOf(d.planeA, y);
            UInt8* r = rowOf(d.planeR, y);
            UInt8* g = rowOf(d.planeG, y);
            UInt8* b = rowOf(d.planeB, y);
            const UInt8* sp = rowOf(s.image, y);
            for (std::size_t x = 0; x < w; ++x) {
                UInt8 px[4];
                // A count of 1 is below the vector step, so the plain loop does the work whichever
                // version is chosen.
                if (s.type == Iutil_ARGB1555)
                    widen1555Row(sp + 2 * x, px, 1);
                else
                    std::memcpy(px, sp + 4 * x, 4);
                a[x] = px[0], r[x] = px[1], g[x] = px[2], b[x] = px[3];
            }
        } else if (s.type == Iutil_Planer8 && !isPlanar(d.type)) {
            const UInt8* a = rowOf(s.planeA, y);
            const UInt8* r = rowOf(s.planeR, y);
            const UInt8* g = rowOf(s.planeG, y);
            const UInt8* b = rowOf(s.planeB, y);
            UInt8* dp = rowOf(d.image, y);
            for (std::size_t x = 0; x < w; ++x) {
                if (d.type == Iutil_ARGB8888) {
                    dp[4 * x] = a[x], dp[4 * x + 1] = r[x], dp[4 * x + 2] = g[x], dp[4 * x + 3] = b[x];
                } else {
                    const unsigned word = narrow(r[x], g[x], b[x]);
                    dp[2 * x] = UInt8(word >> 8);
                    dp[2 * x + 1] = UInt8(word);
                }
            }
        }
    }
}

void copySame(const Iutil_BufferRec& s, Iutil_BufferRec& d) {
    const std::size_t h = sizeOf(s).height;
    const std::size_t bytes = sizeOf(s).width * std::size_t(bytesPerSample(s.type));
    auto copyPlane = [&](const vImage_Buffer& a, const vImage_Buffer& b) {
        // Two images made with alpha sharing on can have the same alpha plane; it needs no
        // copying, and memcpy must not be given overlapping memory.
        if (!a.data || !b.data || a.data == b.data) return;
        for (std::size_t y = 0; y < h; ++y) std::memcpy(rowOf(b, y), rowOf(a, y), bytes);
    };
    if (!isPlanar(s.type)) {
        copyPlane(s.image, d.image);
        return;
    }
    for (int i = 0; i < 4; ++i) copyPlane(*planesOf(s, i), *planesOf(d, i));
}

// A record that describes pixel map memory without owning it (never disposed).
OSErr describe(PixMapHandle pm, Iutil_BufferRec* r) {
    // Both refusals come before the record is written, so on failure it keeps its old contents.
    if (!pm || !*pm || !(**pm).baseAddr) return -50;
    const PixMap& m = **pm;
    Iutil_type t = m.pixelSize == 32 ? Iutil_ARGB8888 : m.pixelSize == 16 ? Iutil_ARGB1555 : 0;
    if (!t) return -50;
    *r = Iutil_BufferRec{};
    // Row bytes carry no flag bits in this system's pixel maps (they are not limited to 14 bits).
    r->image =
        vImage_Buffer{m.baseAddr, vImagePixelCount(std::max(0, m.bounds.bottom - m.bounds.top)),
                      vImagePixelCount(std::max(0, m.bounds.right - m.bounds.left)), std::size_t(m.rowBytes)};
    r->type = t;
    r->top = m.bounds.top;
    r->left = m.bounds.left;
    return 0;
}

} // namespace

namespace q7n::iutil {
std::size_t rowBytesFor(std::uint32_t width, Iutil_type type) {
    // Rounds up to a multiple of 16 that is always greater than the width, so each row has at
    // least one pixel of padding: 10 becomes 16, 16 becomes 32 and 0 becomes 16. An ARGB8888 row
    // of 10 pixels therefore takes 64 bytes.
    const std::size_t p = (std::size_t(width) + 16) & ~std::size_t(15);
    return p * std::size_t(bytesPerSample(type));
}
void* allocate(std::size_t bytes) {
    return gAllocator(bytes);
}
// Null brings back the default. A replacement must return null on failure and memory that
// std::free accepts, since releasePlane frees it that way. It should also clear the memory, as
// hollow-out images rely on zeroed pixels.
void setAllocator(Allocator a) {
    gAllocator = a ? a : defaultAllocator;
}
// The count includes the layer's own reference while the buffer is current; a buffer outside the
// table gives 0.
int sharedAlphaReferences(const void* buffer) {
    std::lock_guard<std::mutex> hold(gRefsLock);
    auto it = sharedRefs().find(buffer);
    return it == sharedRefs().end() ? 0 : it->second;
}
} // namespace q7n::iutil

// ---- Row copy procedures ----------------------------------------------------------------------

void Iutil_CpProc_Plane_ARGB8888(const void* src, void* dst, std::size_t count, std::uintptr_t) {
    std::memcpy(dst, src, count * 4);
}
void Iutil_CpProc_Plane_ARGB1555ToARGB8888(const void* src, void* dst, std::size_t count, std::uintptr_t) {
    widen1555Row(static_cast<const UInt8*>(src), static_cast<UInt8*>(dst), count);
}
// The parameter is the address of two 32-bit words, the value to match and the value to write. A
// pixel equal to the first in all four bytes becomes the second, and the others become 0. With a
// null parameter both words are 0, so the whole row becomes 0.
void Iutil_CpProc_Pickup_ARGB8888(const void* src, void* dst, std::size_t count, std::uintptr_t param) {
    std::uint32_t mv[2] = {0, 0};
    if (param) std::memcpy(mv, reinterpret_cast<const void*>(param), sizeof mv);
    auto* s = static_cast<const UInt8*>(src);
    auto* d = static_cast<UInt8*>(dst);
    for (std::size_t x = 0; x < count; ++x) {
        std::uint32_t v;
        std::memcpy(&v, s + 4 * x, 4);
        const std::uint32_t out = v == mv[0] ? mv[1] : 0;
        std::memcpy(d + 4 * x, &out, 4);
    }
}
void Iutil_CpProc_Plane_ARGB1555(const void* src, void* dst, std::size_t count, std::uintptr_t) {
    std::memcpy(dst, src, count * 2);
}

// ---- Records ----------------------------------------------------------------------------------

OSErr Iutil_CreateImage(Iutil_BufferRec* rec, std::uint32_t height, std::uint32_t width, Iutil_type type) {
    if (!rec || bytesPerSample(type) == 0) return -50;
    const std::size_t rowBytes = q7n::iutil::rowBytesFor(width, type);
    rec->type = 0;
    rec->top = rec->left = 0;
    rec->image = vImage_Buffer{nullptr, height, width, rowBytes};
    // All descriptors get the same size and row bytes; those the type does not use keep null data.
    rec->planeA = rec->planeR = rec->planeG = rec->planeB = rec->image;
    // Refuses a size whose byte count would wrap, which would otherwise give a small buffer for a
    // large image.
    if (height != 0 && rowBytes > SIZE_MAX / height) return -108;
    const std::size_t bytes = rowBytes * height;
    bool ok = true;
    if (!isPlanar(type)) {
        rec->image.data = gAllocator(bytes);
        ok = rec->image.data != nullptr;
    } else {
        if (ShareAChannel) {
            // The image takes its own reference on top of the layer's, and releasePlane gives it
            // back later. Alpha written through one image is then seen by every image on the same
            // buffer.
            rec->planeA.data = Iutil_CreateShareAChannel(type, bytes);
            if (rec->planeA.data) addReference(rec->planeA.data, false);
        } else {
            rec->planeA.data = gAllocator(bytes);
        }
        rec->planeR.data = gAllocator(bytes);
        rec->planeG.data = gAllocator(bytes);
        rec->planeB.data = gAllocator(bytes);
        ok = rec->planeA.data && rec->planeR.data && rec->planeG.data && rec->planeB.data;
    }
    if (!ok) {
        // Releases whatever was obtained before the failure. releasePlane ignores null and only
        // counts down a shared alpha, so partly built records need no special case.
        for (vImage_Buffer* b : {&rec->image, &rec->planeA, &rec->planeR, &rec->planeG, &rec->planeB}) {
            releasePlane(b->data);
            b->data = nullptr;
        }
        return -108;
    }
    rec->type = type;
    return 0;
}

OSErr Iutil_CreateImageFromRect(Iutil_BufferRec* rec, const Rect* r, Iutil_type type) {
    // An empty rectangle is accepted and gives an empty image; only reversed sides are refused.
    if (!rec || !r || r->bottom < r->top || r->right < r->left) return -50;
    const OSErr err =
        Iutil_CreateImage(rec, std::uint32_t(r->bottom - r->top), std::uint32_t(r->right - r->left), type);
    if (err == 0) {
        // Set after the creation, which resets both to 0. They place the image in the rectangle's
        // coordinates for Iutil_GetRect, the hollow-out copy and Iutil_EraseRect.
        rec->top = r->top;
        rec->left = r->left;
    }
    return err;
}

void Iutil_DisposeImage(Iutil_BufferRec* rec) {
    // Disposal sets the type to 0, so disposing the same record twice does nothing the second
    // time.
    if (!rec || rec->type == 0) return;
    for (vImage_Buffer* b : {&rec->image, &rec->planeA, &rec->planeR, &rec->planeG, &rec->planeB}) {
        releasePlane(b->data);
        b->data = nullptr;
    }
    rec->type = 0;
}

void Iutil_GetRect(const Iutil_BufferRec* rec, Rect* r) {
    if (!r) return;
    *r = Rect{0, 0, 0, 0};
    // A record without an image gives the empty rectangle set above.
    if (!rec || rec->type == 0) return;
    const vImage_Buffer& b = sizeOf(*rec);
    *r = Rect{rec->top, rec->left, short(rec->top + short(b.height)), short(rec->left + short(b.width))};
}

// Returns the current buffer when it is large enough, so a 4096-byte request can be served by one
// of 8192 bytes. The caller gets no reference of its own and must add one to keep the buffer, as
// Iutil_CreateImage does.
void* Iutil_CreateShareAChannel(Iutil_type type, std::size_t size) {
    SharedAlpha& s = (type & Iutil_Planer8) == Iutil_Planer8 ? Planer8AChannel : PlanerFAChannel;
    if (s.buffer && s.size >= size) return s.buffer;
    // A buffer that is too small is only let go, and images using it keep it alive. If the
    // allocation then fails, the layer is left without a buffer and the next call tries again.
    dropShared(s);
    s.buffer = gAllocator(size);
    if (!s.buffer) return nullptr;
    s.size = size;
    addReference(s.buffer, true);
    return s.buffer;
}

// Switching sharing on allocates nothing until the next planar image is made; switching it off
// also drops the layer's buffers.
void Iutil_SetShareAChannel(UInt8 on) {
    if (!on) {
        Iutil_DisposeShareAChannel();
        return;
    }
    ShareAChannel = on;
}

UInt8 Iutil_GetShareAChannel() {
    return ShareAChannel;
}

// Only the layer's references go here, so images made from the buffers stay valid.
void Iutil_DisposeShareAChannel() {
    dropShared(Planer8AChannel);
    dropShared(PlanerFAChannel);
    ShareAChannel = 0;
}

// ---- Hollow-out -------------------------------------------------------------------------------

OSErr Iutil_CreateHollowOutImage(const Iutil_BufferRec* src, Iutil_BufferRec* dst, const Rect* r,
                                 Iutil_CpProc proc, std::uintptr_t param) {
    if (!src || src->type == 0 || !dst || !r) return -50;
    if (!proc) {
        // The default procedures ignore the parameter. Without a procedure the source must be one
        // of the two packed kinds.
        param = 0;
        if (src->type == Iutil_ARGB8888)
            proc = Iutil_CpProc_Plane_ARGB8888;
        else if (src->type == Iutil_ARGB1555)
            proc = Iutil_CpProc_Plane_ARGB1555ToARGB8888;
        else
            return -50;
    }
    if (isPlanar(src->type)) return -50; // the procedures read interleaved rows
    // The result covers all of r, even where the source has no pixels, and is ARGB8888 whatever
    // the source's type.
    if (OSErr err = Iutil_CreateImageFromRect(dst, r, Iutil_ARGB8888)) return err;
    Rect whole, part;
    Iutil_GetRect(src, &whole);
    // Without any overlap the call still succeeds, and the image stays as the allocator gave it.
    if (!SectRect(r, &whole, &part)) return 0;
    const std::size_t sbpp = std::size_t(bytesPerSample(src->type));
    // The loop runs in the coordinates both rectangles share, and each side subtracts its own
    // origin. With a source starting at left 0 and r at left -10, copying starts at source pixel 0
    // and 40 bytes into the destination row.
    for (int v = part.top; v < part.bottom; ++v) {
        const UInt8* s =
            rowOf(src->image, std::size_t(v - src->top)) + std::size_t(part.left - src->left) * sbpp;
        UInt8* d = rowOf(dst->image, std::size_t(v - r->top)) + std::size_t(part.left - r->left) * 4;
        proc(s, d, std::size_t(part.right - part.left), param);
    }
    return 0;
}

OSErr Iutil_CreateHollowOutPickupImage(const Iutil_BufferRec* src, Iutil_BufferRec* dst, const Rect* r,
                                       std::uint32_t match, std::uint32_t value) {
    const std::uint32_t mv[2] = {match, value};
    // The pair lives on this function's stack, which is enough because the rows are processed
    // before the call returns. The procedure reads four bytes a pixel, so the source has to be
    // ARGB8888.
    return Iutil_CreateHollowOutImage(src, dst, r, Iutil_CpProc_Pickup_ARGB8888,
                                      reinterpret_cast<std::uintptr_t>(mv));
}

OSErr Iutil_GWorldToHollowOutvImageCreate(GWorldPtr world, Iutil_BufferRec* dst, const Rect* r) {
    Iutil_BufferRec src;
    if (!world) return -50;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (OSErr err = describe(pm, &src)) return err;
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    const OSErr err = Iutil_CreateHollowOutImage(&src, dst, r, nullptr, 0);
    // Puts back the earlier state instead of just unlocking, so pixels the caller had locked stay
    // locked.
    SetPixelsState(pm, state);
    return err;
}

// ---- Between records --------------------------------------------------------------------------

OSErr Iutil_CopyvImage(const Iutil_BufferRec* src, Iutil_BufferRec* dst) {
    if (!src || !dst || src->type == 0 || dst->type == 0) return -50;
    if (bytesPerSample(src->type) == 0 || bytesPerSample(dst->type) == 0) return -50;
    const vImage_Buffer &a = sizeOf(*src), &b = sizeOf(*dst);
    // Only the sizes have to match; top and left are neither compared nor copied.
    if (a.height != b.height || a.width != b.width) return -50;
    if (src->type == dst->type) {
        copySame(*src, *dst);
        return 0;
    }
    const std::size_t h = a.height, w = a.width;
    // convertDirect knows no float planes, so every pair with PlanerF on one side is settled in
    // this block.
    if (src->type == Iutil_PlanerF || dst->type == Iutil_PlanerF) {
        if (src->type == Iutil_Planer8) {
            for (int i = 0; i < 4; ++i)
                if (planesOf(*dst, i)->data != planesOf(*src, i)->data)
                    planeByteToF(*planesOf(*src, i), *planesOf(*dst, i), h, w);
            return 0;
        }
        if (dst->type == Iutil_Planer8) {
            for (int i = 0; i < 4; ++i)
                if (planesOf(*dst, i)->data != planesOf(*src, i)->data)
                    planeFToByte(*planesOf(*src, i), *planesOf(*dst, i), h, w);
            return 0;
        }
        // Through a byte-planar record of the source's size.
        Iutil_BufferRec tmp{};
        // Reached only between PlanerF and a packed kind. Both calls below have Planer8 on one
        // side, so neither comes back here and the recursion is one level deep.
        if (OSErr err = Iutil_CreateImage(&tmp, std::uint32_t(h), std::uint32_t(w), Iutil_Planer8))
            return err;
        Iutil_CopyvImage(src, &tmp);
        Iutil_CopyvImage(&tmp, dst);
        Iutil_DisposeImage(&tmp);
        return 0;
    }
    convertDirect(*src, *dst);
    return 0;
}

OSErr Iutil_PixMapTovImage(PixMapHandle pm, Iutil_BufferRec* rec) {
    Iutil_BufferRec src;
    // The record must already hold an image of the pixel map's size, but it may be of any type the
    // copy supports.
    if (!rec || rec->type == 0) return -50;
    if (OSErr err = describe(pm, &src)) return err;
    const vImage_Buffer& b = sizeOf(*rec);
    if (b.height != src.image.height || b.width != src.image.width) return -50;
    return Iutil_CopyvImage(&src, rec);
}

OSErr Iutil_GWorldTovImage(GWorldPtr world, Iutil_BufferRec* rec) {
    if (!world) return -50;
    PixMapHandle pm = GetGWorldPixMap(world);
    // The state is saved and restored so that a caller's own lock survives the call.
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    const OSErr err = Iutil_PixMapTovImage(pm, rec);
    SetPixelsState(pm, state);
    return err;
}

OSErr Iutil_GWorldTovImageCreate(GWorldPtr world, Iutil_BufferRec* rec, Iutil_type type) {
    if (!world || !rec) return -50;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return -50;
    const Rect b = (**pm).bounds;
    // A record of type 0 gets a new image. One that already holds an image is reused with its own
    // type, the type argument is ignored, and its size must match the world's. The type field must
    // therefore be set before the call.
    if (rec->type == 0)
        if (OSErr err = Iutil_CreateImageFromRect(rec, &b, type)) return err;
    if (OSErr err = Iutil_GWorldTovImage(world, rec)) return err;
    // Needed for a reused record, which may still carry the origin of an earlier world.
    rec->top = b.top;
    rec->left = b.left;
    return 0;
}

OSErr Iutil_ReduceGWorldTovImageCreate(GWorldPtr world, Iutil_BufferRec* rec, Iutil_type type, UInt8 halve) {
    // Only the value 1 asks for halving; any other value takes the full-size path.
    if (halve != 1) return Iutil_GWorldTovImageCreate(world, rec, type);
    if (!world || GetPixDepth(GetGWorldPixMap(world)) != 32) return -50;
    GWorldPtr half = ReduceImage(world);
    if (!half) return -108;
    const OSErr err = Iutil_GWorldTovImageCreate(half, rec, type);
    // The record holds its own copy of the pixels by now, so the temporary world goes on success
    // and failure alike.
    DisposeGWorld(half);
    return err;
}

OSErr Iutil_vImageToPixMap(const Iutil_BufferRec* rec, PixMapHandle pm) {
    if (!rec || rec->type == 0) return -50;
    if (!pm || !*pm) return -50;
    // For other depths the call reports success and writes nothing.
    if ((**pm).pixelSize != 16 && (**pm).pixelSize != 32) return 0;
    Iutil_BufferRec dst;
    if (OSErr err = describe(pm, &dst)) return err;
    const vImage_Buffer& s = sizeOf(*rec);
    // The pixel map may be larger than the image. The descriptor is then cut to the image's size,
    // which satisfies the equal-size test in Iutil_CopyvImage and leaves the pixels beyond it
    // alone.
    if (dst.image.height < s.height || dst.image.width < s.width) return -50;
    dst.image.height = s.height;
    dst.image.width = s.width;
    return Iutil_CopyvImage(rec, &dst);
}

OSErr Iutil_vImageToGWorld(const Iutil_BufferRec* rec, GWorldPtr* world, short depth) {
    if (!rec || rec->type == 0 || !world || (depth != 16 && depth != 32)) return -50;
    Rect r;
    Iutil_GetRect(rec, &r);
    bool made = false;
    // With a null world one is made to the record's rectangle; a world passed in is used as it is
    // and must have the same size.
    if (!*world) {
        if (NewGWorld(world, depth, &r, nullptr, nullptr, 0) != noErr || !*world) {
            *world = nullptr;
            return -108;
        }
        // Remembers who owns the world: after a failed copy only one made here is disposed.
        made = true;
    }
    PixMapHandle pm = GetGWorldPixMap(*world);
    const Rect b = (**pm).bounds;
    if (b.bottom - b.top != r.bottom - r.top || b.right - b.left != r.right - r.left) return -50;
    LockPixels(pm);
    const OSErr err = Iutil_vImageToPixMap(rec, pm);
    UnlockPixels(pm);
    if (err && made) {
        DisposeGWorld(*world);
        *world = nullptr;
    }
    return err;
}

// ---- Halving, erasing, filling ---------------------------------------------------------------

void Iutil_ReduceImage_Planer8(const vImage_Buffer* src, const vImage_Buffer* dst) {
    if (!src || !dst || !src->data || !dst->data) return;
    // An odd last row or column is left out, and the result never exceeds the destination: 5 by 5
    // gives 2 by 2. The average below is cut, not rounded, so 10, 11, 11, 11 gives 43 >> 2 = 10.
    const std::size_t h = std::min(src->height / 2, dst->height), w = std::min(src->width / 2, dst->width);
    for (std::size_t y = 0; y < h; ++y) {
        const UInt8* a = rowOf(*src, 2 * y);
        const UInt8* b = rowOf(*src, 2 * y + 1);
        UInt8* d = rowOf(*dst, y);
        for (std::size_t x = 0; x < w; ++x)
            d[x] = UInt8((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
    }
}

void Iutil_ReduceImage_PlanerF(const vImage_Buffer* src, const vImage_Buffer* dst) {
    if (!src || !dst || !src->data || !dst->data) return;
    // The same trimming as in the byte version, but the average keeps its fraction.
    const std::size_t h = std::min(src->height / 2, dst->height), w = std::min(src->width / 2, dst->width);
    for (std::size_t y = 0; y < h; ++y) {
        const auto* a = reinterpret_cast<const float*>(rowOf(*src, 2 * y));
        const auto* b = reinterpret_cast<const float*>(rowOf(*src, 2 * y + 1));
        auto* d = reinterpret_cast<float*>(rowOf(*dst, y));
        for (std::size_t x = 0; x < w; ++x)
            d[x] = (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) * 0.25f;
    }
}

OSErr Iutil_ReduceImage(const Iutil_BufferRec* src, Iutil_BufferRec* dst) {
    if (!src || !dst || !isPlanar(src->type) || bytesPerSample(src->type) == 0) return -50;
    const vImage_Buffer& s = src->planeR;
    // The destination is created here with half of each side rounded down, so an image it already
    // holds must be disposed first.
    if (OSErr err =
            Iutil_CreateImage(dst, std::uint32_t(s.height / 2), std::uint32_t(s.width / 2), src->type))
        return err;
    // Starts at 1, so alpha is not averaged: the new image keeps the alpha plane it was created
    // with.
    for (int i = 1; i < 4; ++i) {
        if (src->type == Iutil_Planer8)
            Iutil_ReduceImage_Planer8(planesOf(*src, i), planesOf(*dst, i));
        else
            Iutil_ReduceImage_PlanerF(planesOf(*src, i), planesOf(*dst, i));
    }
    return 0;
}

// The rectangle is relative to base and is not checked against the image, so callers trim it
// first. With left 2, right 5 and 4 samples a pixel, 12 bytes are cleared from byte 8 of each row.
void Iutil_EraseRectSub(UInt8* base, Rect r, std::size_t rowBytes, int samplesPerPixel) {
    if (!base || r.right <= r.left || r.bottom <= r.top) return;
    for (int v = r.top; v < r.bottom; ++v)
        std::memset(base + std::size_t(v) * rowBytes + std::size_t(r.left) * std::size_t(samplesPerPixel), 0,
                    std::size_t(r.right - r.left) * std::size_t(samplesPerPixel));
}

void Iutil_EraseRectSub(float* base, Rect r, std::size_t rowBytes, int samplesPerPixel) {
    if (!base || r.right <= r.left || r.bottom <= r.top) return;
    // Row bytes count bytes, so the step to a row is taken on a byte pointer before going back to
    // floats.
    auto* bytes = reinterpret_cast<UInt8*>(base);
    for (int v = r.top; v < r.bottom; ++v) {
        auto* row = reinterpret_cast<float*>(bytes + std::size_t(v) * rowBytes);
        std::fill_n(row + std::size_t(r.left) * std::size_t(samplesPerPixel),
                    std::size_t(r.right - r.left) * std::size_t(samplesPerPixel), 0.0f);
    }
}

void Iutil_EraseRect(Iutil_BufferRec* rec, Rect r) {
    if (!rec || rec->type == 0 || rec->type == Iutil_ARGB1555) return;
    // Moves the rectangle from the image's coordinates to ones that start at its first pixel.
    OffsetRect(&r, short(-rec->left), short(-rec->top));
    // A rectangle reaching past the image is trimmed to it rather than written past the pixels.
    const vImage_Buffer& b = sizeOf(*rec);
    // The sides of a Rect are shorts, so larger dimensions are held at 32767 instead of wrapping
    // to negative ones.
    const Rect inside{0, 0, short(std::min<std::size_t>(b.height, 32767)),
                      short(std::min<std::size_t>(b.width, 32767))};
    if (!SectRect(&r, &inside, &r)) return;
    if (rec->type == Iutil_ARGB8888) {
        Iutil_EraseRectSub(static_cast<UInt8*>(rec->image.data), r, rec->image.rowBytes, 4);
        return;
    }
    // The planar kinds keep their alpha, whereas the ARGB8888 case above clears all four bytes of
    // a pixel.
    for (int i = 1; i < 4; ++i) {
        const vImage_Buffer& p = *planesOf(*rec, i);
        if (rec->type == Iutil_Planer8)
            Iutil_EraseRectSub(static_cast<UInt8*>(p.data), r, p.rowBytes, 1);
        else
            Iutil_EraseRectSub(static_cast<float*>(p.data), r, p.rowBytes, 1);
    }
}

void Iutil_Fill(Iutil_BufferRec* rec, UInt8 value) {
    if (!rec || rec->type == 0) return;
    auto fill = [&](const vImage_Buffer& b) {
        // Row padding is filled too. The value is repeated in every byte, whatever the sample
        // size, so in PlanerF 0 gives 0.0 but 255 does not give 1.0.
        if (b.data) std::memset(b.data, value, b.rowBytes * b.height);
    };
    if (!isPlanar(rec->type))
        fill(rec->image);
    else
        for (int i = 1; i < 4; ++i) fill(*planesOf(*rec, i));
}

void Iutil_Clear(Iutil_BufferRec* rec) {
    Iutil_Fill(rec, 0);
}

// ---- Pixel reading and byte order -------------------------------------------------------------

std::uint32_t Iutil_PickupValue32(const Iutil_BufferRec* rec, short h, short v) {
    if (!rec || rec->type == 0) return 0;
    const long x = long(h) + rec->left, y = long(v) + rec->top;
    const vImage_Buffer& b = sizeOf(*rec);
    // A point outside the image gives 0, which callers cannot tell from a pixel whose value is 0.
    if (x < 0 || y < 0 || std::size_t(x) >= b.width || std::size_t(y) >= b.height) return 0;
    if (!isPlanar(rec->type)) {
        if (!rec->image.data) return 0;
        const UInt8* p =
            rowOf(rec->image, std::size_t(y)) + std::size_t(x) * std::size_t(bytesPerSample(rec->type));
        if (rec->type == Iutil_ARGB1555) {
            std::uint16_t w;
            std::memcpy(&w, p, 2);
            return w;
        }
        // The bytes are loaded as they lie in memory, so on x86 alpha is the lowest byte.
        // Iutil_CpProc_Pickup_ARGB8888 loads its pixels the same way, so this value can serve as
        // its match.
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    if (!rec->planeR.data || !rec->planeG.data || !rec->planeB.data) return 0;
    auto sample = [&](const vImage_Buffer& pl) -> std::uint32_t {
        if (rec->type == Iutil_Planer8) return rowOf(pl, std::size_t(y))[x];
        return floatToByte(reinterpret_cast<const float*>(rowOf(pl, std::size_t(y)))[x]);
    };
    // Planar records give 0x00RRGGBB without alpha, a different order from the packed case; float
    // samples are first turned into bytes.
    return sample(rec->planeR) << 16 | sample(rec->planeG) << 8 | sample(rec->planeB);
}

namespace {
// Here h and v count from the top left pixel, not in the coordinates of the bounds. The world's
// depth must equal the one asked for, because it sets the step between pixels.
const UInt8* worldPixel(GWorldPtr world, short h, short v, short depth) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!pm || !*pm || !(**pm).baseAddr || (**pm).pixelSize != depth) return nullptr;
    const Rect& b = (**pm).bounds;
    if (h < 0 || v < 0 || h >= b.right - b.left || v >= b.bottom - b.top) return nullptr;
    return reinterpret_cast<const UInt8*>((**pm).baseAddr) + std::ptrdiff_t(v) * (**pm).rowBytes +
           std::ptrdiff_t(h) * (depth / 8);
}
} // namespace

// Builds the word with alpha in the highest byte, unlike Iutil_PickupValue32, which loads packed
// pixels in memory order.
std::uint32_t PickupGWorldValue32(GWorldPtr world, short h, short v) {
    const UInt8* p = worldPixel(world, h, v, 32);
    return p ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3] : 0;
}

std::uint16_t PickupGWorldValue16(GWorldPtr world, short h, short v) {
    const UInt8* p = worldPixel(world, h, v, 16);
    return p ? std::uint16_t(p[0] << 8 | p[1]) : 0;
}

void Iutil_HostToBig(Iutil_BufferRec* rec) {
    if (!rec || isPlanar(rec->type) || !rec->image.data) return;
    const int n = bytesPerSample(rec->type);
    if (n == 0) return;
    for (std::size_t y = 0; y < rec->image.height; ++y) {
        UInt8* p = rowOf(rec->image, y);
        // Reverses the bytes of each pixel, so A, R, G, B becomes B, G, R, A and a 1555 pixel
        // swaps its two bytes. Row padding is not touched.
        for (std::size_t x = 0; x < rec->image.width; ++x, p += n) std::reverse(p, p + n);
    }
}

void Iutil_BigToHost(Iutil_BufferRec* rec) {
    // Reversing twice restores the pixel, so one routine serves both directions.
    Iutil_HostToBig(rec);
}

void Iutil_AdjustRowBytesCopy(const void* src, void* dst, std::size_t srcRowBytes, std::size_t dstRowBytes,
                              std::size_t rows) {
    if (!src || !dst) return;
    // Copies only what fits in both rows: from 64 to 80 bytes a row, 64 are copied and the last 16
    // keep their contents. The two blocks must not overlap.
    const std::size_t n = std::min(srcRowBytes, dstRowBytes);
    for (std::size_t y = 0; y < rows; ++y)
        std::memcpy(static_cast<UInt8*>(dst) + y * dstRowBytes,
                    static_cast<const UInt8*>(src) + y * srcRowBytes, n);
}

Boolean Iutil_IsOS104orLater() {
    // The version is held as hexadecimal digits, so 0x1040 is 10.4.0 and 10.3.9, as 0x1039, falls
    // below it.
    return gOSVersion >= 0x1040;
}
