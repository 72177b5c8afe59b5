// Buffer bridging and the 16/32-bit row converters.
//
// A row is converted eight pixels per vector step while eight whole pixels of the rectangle remain;
// the rest of the row is converted pixel by pixel, so nothing right of the rectangle is read past
// its row or written. Conversions over one rectangle are split in bands (imaging/vimage/bands_impl.h);
// each band writes only its own destination rows.
#include "checks/matching/buffer_bridge.h"

#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstring>

#include "checks/matching/buffers_impl.h"
#include "imaging/pixels/pixel_area.h"
#include "imaging/vimage/bands_impl.h"
#include "platform/system/system_globals.h"

using namespace q7n::matching;

namespace {

// ---- one row ---------------------------------------------------------------------------------

inline void px16to32(const UInt8* s, UInt8* d) {
    // Pixels are stored high byte first, five bits per colour; bit 15 is ignored. The low three
    // bits of each result stay zero, so 0x7FFF becomes FF F8 F8 F8, not full white.
    unsigned v = unsigned(s[0] << 8 | s[1]);
    d[0] = 0xFF;
    d[1] = UInt8((v >> 7) & 0xF8);
    d[2] = UInt8((v >> 2) & 0xF8);
    d[3] = UInt8((v << 3) & 0xF8);
}

inline void px32to16(const UInt8* s, UInt8* d) {
    // Alpha and the low three bits of each colour are dropped, and bit 15 is left 0. Example: FF
    // FF 80 08 gives 0x7C00 | 0x200 | 1 = 0x7E01, stored as 7E 01. A word widened by px16to32
    // comes back with its 15 colour bits unchanged.
    unsigned v = unsigned((s[1] >> 3) << 10 | (s[2] >> 3) << 5 | (s[3] >> 3));
    d[0] = UInt8(v >> 8);
    d[1] = UInt8(v);
}

void row16to32Plain(const UInt8* s, UInt8* d, int n) {
    for (int x = 0; x < n; ++x) px16to32(s + 2 * x, d + 4 * x);
}

void row32to16Plain(const UInt8* s, UInt8* d, int n) {
    for (int x = 0; x < n; ++x) px32to16(s + 4 * x, d + 2 * x);
}

// Eight host-order words to eight ARGB pixels: the 16-bit lanes 0xFF | R << 8 and G | B << 8 are
// interleaved into 32-bit lanes, which stored little-endian are the bytes A, R, G, B.
inline void store16to32(__m128i v, UInt8* d) {
    const __m128i mask = _mm_set1_epi16(short(0xF800));
    // Shifting left by 1 moves red from bits 14-10 to 15-11, the top of the high byte. Below,
    // green goes from bits 9-5 to 7-3 and blue from bits 4-0 to 15-11; the masks remove the
    // neighbouring colours that move along.
    __m128i ar = _mm_or_si128(_mm_set1_epi16(0x00FF), _mm_and_si128(_mm_slli_epi16(v, 1), mask));
    __m128i gb = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 2), _mm_set1_epi16(0x00F8)),
                              _mm_and_si128(_mm_slli_epi16(v, 11), mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(ar, gb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(ar, gb));
}

// Needed because the pixels are stored high byte first while the vector lanes are little-endian.
inline __m128i swapBytesSSE2(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Eight ARGB pixels to eight host-order words.
inline __m128i load32to16(const UInt8* s) {
    auto word = [](__m128i w) {
        // A loaded pixel has A in bits 7-0, R in 15-8, G in 23-16 and B in 31-24. Each shift
        // brings the top five bits of a colour to its place in the word: R to 14-10, G to 9-5, B
        // to 4-0.
        __m128i r = _mm_and_si128(_mm_srli_epi32(w, 1), _mm_set1_epi32(0x7C00));
        __m128i g = _mm_and_si128(_mm_srli_epi32(w, 14), _mm_set1_epi32(0x3E0));
        __m128i b = _mm_and_si128(_mm_srli_epi32(w, 27), _mm_set1_epi32(0x1F));
        return _mm_or_si128(_mm_or_si128(r, g), b);
    };
    __m128i a = word(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    __m128i b = word(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)));
    // Values stay below 0x8000, so the signed saturation never clips.
    return _mm_packs_epi32(a, b);
}

void row16to32SSE2(const UInt8* s, UInt8* d, int n) {
    int x = 0;
    // A width of 19 takes two vector steps, and the plain converter finishes the last 3 pixels.
    // Loads and stores are the unaligned kind because a rectangle may start at any pixel.
    for (; x + 8 <= n; x += 8)
        store16to32(swapBytesSSE2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x))), d + 4 * x);
    row16to32Plain(s + 2 * x, d + 4 * x, n - x);
}

void row32to16SSE2(const UInt8* s, UInt8* d, int n) {
    int x = 0;
    // Each step reads 32 source bytes and writes 16, so the bound must count whole pixels, not
    // bytes.
    for (; x + 8 <= n; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), swapBytesSSE2(load32to16(s + 4 * x)));
    row32to16Plain(s + 4 * x, d + 2 * x, n - x);
}

// The target attribute permits SSSE3 instructions in this function alone. Such functions may run
// only on a processor that has them, so they are reached through the level test in rowConverter.
__attribute__((target("ssse3"))) __m128i swapBytesSSSE3(__m128i v) {
    return _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
}

__attribute__((target("ssse3"))) void row16to32SSSE3(const UInt8* s, UInt8* d, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8)
        store16to32(swapBytesSSSE3(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x))), d + 4 * x);
    row16to32Plain(s + 2 * x, d + 4 * x, n - x);
}

__attribute__((target("ssse3"))) void row32to16SSSE3(const UInt8* s, UInt8* d, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), swapBytesSSSE3(load32to16(s + 4 * x)));
    row32to16Plain(s + 4 * x, d + 2 * x, n - x);
}

using RowFn = void (*)(const UInt8*, UInt8*, int);

// Tests the highest level first: 3 and up takes SSSE3, 1 and 2 take SSE2, 0 the plain loop. The
// variants give identical bytes, so the choice affects speed only; a change to one has to be made
// in all.
RowFn rowConverter(bool to32) {
    if (gHasSSE >= 3) return to32 ? row16to32SSSE3 : row32to16SSSE3;
    if (gHasSSE >= 1) return to32 ? row16to32SSE2 : row32to16SSE2;
    return to32 ? row16to32Plain : row32to16Plain;
}

// ---- planes and rectangles -------------------------------------------------------------------

using q7n::px::PixelArea;

// A world's pixels of the given depth, addressed in the world's own coordinates.
bool worldPlane(GWorldPtr world, int depth, PixelArea* p) {
    // Also fails for a null world, so callers need only this one test before converting.
    return world && q7n::px::mapOf(GetGWorldPixMap(world), *p) && p->depth() == depth;
}

// A buffer's pixels of the given size, pixel (0, 0) at its first byte.
bool bufferPlane(const vImage_Buffer* b, int bytesPerPixel, PixelArea* p) {
    return q7n::px::bufferOf(b, bytesPerPixel * 8, *p);
}

// Converts srcRect of src into dstRect of dst (same size expected; a larger one is cut to the
// other's size at its top-left). Both rectangles are first clipped to their planes, keeping the
// correspondence of source and destination pixels.
void convertRegion(const PixelArea& src, const PixelArea& dst, Rect srcRect, Rect dstRect, bool to32,
                   bool split) {
    // The offset from source to destination is fixed before any clipping; computing it from
    // clipped rectangles would shift the picture.
    int dy = dstRect.top - srcRect.top, dx = dstRect.left - srcRect.left;
    Rect d = sect(dstRect, dst.bounds());
    // Brings the clipped destination back into source coordinates, so that r satisfies both
    // planes. Example: source columns 0-100 go to 50-150 of a plane 120 wide; dx is 50, d is
    // 50-120, dInSrc is 0-70, and 70 columns are converted.
    Rect dInSrc{short(d.top - dy), short(d.left - dx), short(d.bottom - dy), short(d.right - dx)};
    Rect r = sect(sect(srcRect, src.bounds()), dInSrc);
    if (rectEmpty(r) || rectEmpty(d)) return;
    RowFn fn = rowConverter(to32);
    int width = r.right - r.left;
    auto job = [&](q7n::vimage::Band band) {
        for (int y = band.top; y < band.bottom; ++y)
            fn(src.at(r.left, y), dst.at(r.left + dx, y + dy), width);
    };
    if (split) {
        // Bands are counted in source rows; adding the constant dy gives each its own destination
        // rows.
        q7n::vimage::runBands(r.top, r.bottom - r.top, job);
    } else {
        job(q7n::vimage::Band{r.top, r.bottom});
    }
}

void worlds(GWorldPtr src, GWorldPtr dst, Rect srcRect, Rect dstRect, bool to32, bool split) {
    PixelArea s, d;
    // The direction fixes both depths: 16 to 32 or 32 to 16. With any other pair the call ends
    // without writing.
    if (!worldPlane(src, to32 ? 16 : 32, &s) || !worldPlane(dst, to32 ? 32 : 16, &d)) return;
    convertRegion(s, d, srcRect, dstRect, to32, split);
}

void buffers(const vImage_Buffer* src, const vImage_Buffer* dst, Rect srcRect, Rect dstRect, bool to32) {
    PixelArea s, d;
    if (!bufferPlane(src, to32 ? 2 : 4, &s) || !bufferPlane(dst, to32 ? 4 : 2, &d)) return;
    convertRegion(s, d, srcRect, dstRect, to32, true);
}

// The new buffer has the size of the clipped rectangle, and its pixel (0, 0) is the clipped
// corner. A rectangle from -10 to 30 over a wider buffer therefore gives a width of 30, and the
// caller has to allow for the lost 10 columns.
Boolean clippedCopy(const vImage_Buffer* src, vImage_Buffer* dst, Rect rect, bool always32) {
    if (!src || !dst || !src->data) return false;
    Rect r = sect(rect, bufferBounds(*src));
    if (rectEmpty(r)) return false;
    int srcBytes = is16Bit(*src) ? 2 : 4;
    // With always32 a source that is already 32-bit keeps its size and goes through the plain copy
    // below.
    int dstBytes = always32 ? 4 : srcBytes;
    std::size_t w = std::size_t(r.right - r.left), h = std::size_t(r.bottom - r.top);
    if (!allocBuffer(dst, w, h, toolkitRowBytes(w, dstBytes), false)) return false;
    for (std::size_t y = 0; y < h; ++y) {
        // Rows are addressed one by one because source and destination may have different row
        // lengths.
        const UInt8* s = rowOf(*src, std::size_t(r.top) + y) + std::size_t(r.left) * srcBytes;
        UInt8* d = rowOf(*dst, y);
        if (srcBytes == dstBytes) {
            std::memcpy(d, s, w * std::size_t(srcBytes));
        } else {
            row16to32Plain(s, d, int(w));
        }
    }
    return true;
}

} // namespace

// Copies no pixels: the buffer refers to the world's own memory and is usable only as long as that
// stays in place. data is the base address of the pixel map whatever the corner of rect, which
// supplies only the size. Without a pixel map, data is null and the row length 0, but the size is
// still set.
SInt32 GWorld2vImage_Buffer(GWorldPtr world, Rect rect, vImage_Buffer* buffer) {
    if (!buffer) return 0;
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    SInt32 rowBytes = pm ? GetPixRowBytes(pm) : 0;
    buffer->data = pm ? GetPixBaseAddr(pm) : nullptr;
    buffer->height = vImagePixelCount(std::max(0, rect.bottom - rect.top));
    buffer->width = vImagePixelCount(std::max(0, rect.right - rect.left));
    buffer->rowBytes = std::size_t(rowBytes);
    return rowBytes;
}

// The result is a separate 32-bit buffer for either depth, with the rectangle's top-left at pixel
// (0, 0). The buffer is emptied before the remaining checks, so an early error does not leave old
// values in it.
OSErr CopyWorld2Vimage(GWorldPtr world, Rect rect, vImage_Buffer* buffer) {
    if (!buffer) return paramErr;
    *buffer = vImage_Buffer{nullptr, 0, 0, 0};
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!pm || rectEmpty(rect)) return paramErr;
    int depth = GetPixDepth(pm);
    if (depth != 16 && depth != 32) return paramErr;
    std::size_t w = std::size_t(rect.right - rect.left), h = std::size_t(rect.bottom - rect.top);
    if (!allocBuffer(buffer, w, h, toolkitRowBytes(w, 4), true)) return memFullErr;
    PixelArea s, d;
    worldPlane(world, depth, &s);
    bufferPlane(buffer, 4, &d);
    Rect dstRect{0, 0, short(h), short(w)};
    if (depth == 16) {
        // The 16-bit case leaves the clipping to convertRegion; the 32-bit case below does its
        // own.
        convertRegion(s, d, rect, dstRect, true, false);
        return noErr;
    }
    // Clipped in world coordinates, then shifted by the unclipped corner so pixels keep their
    // place: with rect.left at -5, world column 0 lands in buffer column 5.
    Rect r = sect(rect, s.bounds());
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(d.at(r.left - rect.left, y - rect.top), s.at(r.left, y),
                    std::size_t(r.right - r.left) * 4);
    return noErr;
}

Boolean vimage2vimage(const vImage_Buffer* src, vImage_Buffer* dst, Rect rect) {
    return clippedCopy(src, dst, rect, false);
}

Boolean vimage2vimage16to32(const vImage_Buffer* src, vImage_Buffer* dst, Rect rect) {
    return clippedCopy(src, dst, rect, true);
}

// Differs from the row converters above: colours are stretched over the whole range and alpha
// follows bit 15. Nothing is clipped, so both sizes must match exactly.
vImage_Error vImageConvert_ARGB1555BEtoARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest) {
    if (!src || !dest || !src->data || !dest->data) return kvImageNullPointerArgument;
    if (src->width != dest->width || src->height != dest->height) return kvImageBufferSizeMismatch;
    // Rounds to the nearest value: 31 gives 255 and 16 gives 4095 / 31 = 132, where px16to32 gives
    // 128.
    auto full = [](unsigned c5) { return UInt8((255 * c5 + 15) / 31); };
    for (std::size_t y = 0; y < src->height; ++y) {
        const UInt8* s = rowOf(*src, y);
        UInt8* d = rowOf(*dest, y);
        for (std::size_t x = 0; x < src->width; ++x) {
            unsigned v = unsigned(s[2 * x] << 8 | s[2 * x + 1]);
            d[4 * x] = (v & 0x8000) ? 0xFF : 0x00;
            d[4 * x + 1] = full((v >> 10) & 31);
            d[4 * x + 2] = full((v >> 5) & 31);
            d[4 * x + 3] = full(v & 31);
        }
    }
    return kvImageNoError;
}

void SSE_16to32World(GWorldPtr src16, GWorldPtr dst32, Rect rect) {
    worlds(src16, dst32, rect, rect, true, true);
}

void SSE_32to16World(GWorldPtr src32, GWorldPtr dst16, Rect rect) {
    worlds(src32, dst16, rect, rect, false, true);
}

// Runs as one band, unlike the other three world converters.
void SSE_16to32WorldWorld(GWorldPtr src16, GWorldPtr dst32, Rect srcRect, Rect dstRect) {
    worlds(src16, dst32, srcRect, dstRect, true, false);
}

void SSE_32to16WorldWorld(GWorldPtr src32, GWorldPtr dst16, Rect srcRect, Rect dstRect) {
    worlds(src32, dst16, srcRect, dstRect, false, true);
}

void SSE_vImage16to32(const vImage_Buffer* src16, const vImage_Buffer* dst32, Rect srcRect, Rect dstRect) {
    buffers(src16, dst32, srcRect, dstRect, true);
}

void SSE_vImage32to16(const vImage_Buffer* src32, const vImage_Buffer* dst16, Rect srcRect, Rect dstRect) {
    buffers(src32, dst16, srcRect, dstRect, false);
}

// Moves bytes towards higher addresses, a left shift of the little-endian 128-bit value: with
// count 2, byte 0 goes to byte 2 and bytes 0 and 1 become zero. Odd counts and those outside 2 to
// 14 change nothing. Working on local copies means the vector needs no alignment.
void SSEByteShiftLeft(void* vector, short count) {
    if (!vector || count < 2 || count > 14 || (count & 1)) return;
    UInt8 v[16], out[16] = {};
    std::memcpy(v, vector, 16);
    std::memcpy(out + count, v, std::size_t(16 - count));
    std::memcpy(vector, out, 16);
}

// The mirror image: with count 4, byte 4 goes to byte 0 and bytes 12 to 15 become zero, under the
// same limits on count.
void SSEByteShiftRight(void* vector, short count) {
    if (!vector || count < 2 || count > 14 || (count & 1)) return;
    UInt8 v[16], out[16] = {};
    std::memcpy(v, vector, 16);
    std::memcpy(out, v + count, std::size_t(16 - count));
    std::memcpy(vector, out, 16);
}
