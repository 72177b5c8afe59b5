// World copies and the live-frame copy. Rows are moved with memcpy (which the C library vectorises)
// or with the SSE2 row kernels below; the plain twins are per-pixel loops giving the same bytes.
#include "imaging/tasks/world_copies.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/tasks/mp_tasks.h"
#include "platform/qd/copy_bits.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"

// The live copies at the end of the file read from gVDWorld and gVDWorld2 and write to gWorld and
// gWorld2. Each pointer may be null, and gWorld may be the same world as gVDWorld; the copies test
// for both before touching pixels.
GWorldPtr gVDWorld = nullptr;
GWorldPtr gWorld = nullptr;
GWorldPtr gVDWorld2 = nullptr;
GWorldPtr gWorld2 = nullptr;
// Only the value 1 selects the full-size copy in VDWorld2World. Any other value, the initial -1
// included, selects the copy of every second pixel.
SInt16 gNowDZoom2 = -1;
// The live copy reads only top and left; the size of the copied part comes from the view and the
// frame.
Rect gZoomRect{0, 0, 0, 0};

// A missing live frame also counts as true here, unlike in frameIsView below, which demands an
// existing frame.
bool boardWorldIsLiveFrame() {
    return gVDWorld == nullptr || gWorld == gVDWorld;
}

namespace {

// Null passes through, so callers can test the pixmap alone and cover a missing world with the
// same check.
PixMapHandle pmOf(GWorldPtr w) {
    return w ? GetGWorldPixMap(w) : nullptr;
}
const BitMap* bitsOf(PixMapHandle pm) {
    return reinterpret_cast<const BitMap*>(*pm);
}
// Inverted rectangles count as empty too, so code behind this test may rely on a positive width
// and height.
bool copyEmptyRect(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}
int widthOf(const Rect& r) {
    return r.right - r.left;
}
int heightOf(const Rect& r) {
    return r.bottom - r.top;
}
bool copyInside(const Rect& r, const Rect& b) {
    return r.top >= b.top && r.left >= b.left && r.bottom <= b.bottom && r.right <= b.right;
}
int bytesPerPixel(PixMapHandle pm) {
    return GetPixDepth(pm) / 8;
}
bool copyDirectDepth(PixMapHandle pm) {
    short d = GetPixDepth(pm);
    return d == 16 || d == 32;
}
// Rect holds 16-bit coordinates, so top + height and left + width must fit in a short.
Rect sized(short top, short left, int height, int width) {
    return Rect{top, left, short(top + height), short(left + width)};
}

// Trims ra and the rectangle of ra's size at rb's top-left by the same amounts so that both lie in
// their bounds; rb receives the trimmed destination. False when nothing is left.
bool trimPair(Rect& ra, const Rect& ba, Rect& rb, const Rect& bb) {
    // The incoming bottom and right of rb are ignored; only its top-left corner matters.
    rb = sized(rb.top, rb.left, heightOf(ra), widthOf(ra));
    // Each side is cut by the larger overhang of the two rectangles, which keeps them equal in
    // size and their pixels paired. With ra rows 0 to 10 inside its bounds and rb starting at row
    // -2 of bounds 0 to 10, dt is 2: ra becomes rows 2 to 10 and rb rows 0 to 8.
    int dt = std::max({0, ba.top - ra.top, bb.top - rb.top});
    int dl = std::max({0, ba.left - ra.left, bb.left - rb.left});
    int db = std::max({0, ra.bottom - ba.bottom, rb.bottom - bb.bottom});
    int dr = std::max({0, ra.right - ba.right, rb.right - bb.right});
    ra = Rect{short(ra.top + dt), short(ra.left + dl), short(ra.bottom - db), short(ra.right - dr)};
    rb = Rect{short(rb.top + dt), short(rb.left + dl), short(rb.bottom - db), short(rb.right - dr)};
    return !copyEmptyRect(ra);
}

// 32-bit A,R,G,B pixels to 16-bit words: each channel's top 5 bits, spare bit 0, big-endian.
void narrowRow(const UInt8* s, UInt8* d, int count) {
    // The low three bits are cut off, not rounded, and the alpha byte s[0] is dropped. R, G, B of
    // 255, 128, 8 become 31, 16, 1, which pack to 0x7E01.
    for (int x = 0; x < count; ++x, s += 4, d += 2)
        store16(d, UInt16(((s[1] >> 3) << 10) | ((s[2] >> 3) << 5) | (s[3] >> 3)));
}

void copyRowPlain(const UInt8* s, UInt8* d, int bytes) {
    for (int i = 0; i < bytes; ++i) d[i] = s[i];
}

void moveRow(const UInt8* s, UInt8* d, int bytes) {
    if (gHasSSE)
        std::memmove(d, s, std::size_t(bytes));
    else
        copyRowPlain(s, d, bytes);
}

// Plain twins of the row kernels: step source pixels per destination pixel.
void strideRow(const UInt8* s, UInt8* d, long count, int pixBytes, int step) {
    // The last pixel read is number (count - 1) * step, so the pixels skipped after it are never
    // touched. The vector kernels rely on this for their tails.
    for (long x = 0; x < count; ++x, s += pixBytes * step, d += pixBytes)
        std::memcpy(d, s, std::size_t(pixBytes));
}

// The copies split band by band over the worker pool; false when the pool cannot take the job (not
// open, or called from inside a task), and the copy runs on the calling thread.
bool pooledWorlds(GWorldPtr a, GWorldPtr b, bool swap) {
    // Both worlds must be non-null here, because their bounds are read before the pool is asked.
    const Rect ba = (**GetGWorldPixMap(a)).bounds, bb = (**GetGWorldPixMap(b)).bounds;
    return q7n::tasks::runJob(swap ? kMPJobVecSwapWorld : kMPJobVecCopyWorld, [&](MPTaskRec& rec, int i) {
        rec.world1 = a;
        rec.world2 = b;
        rec.rect1 = q7n::tasks::bandOf(ba, int(numProcessors), i);
        // The destination band keeps the same distance from the top of b as the source band has
        // from the top of a. With a at rows 0 to 100, b at rows 10 to 110 and four tasks, task 1
        // gets rows 25 to 50 of a and 35 to 60 of b. If b is shorter than a, a band can reach
        // below b's bounds.
        rec.rect2 = Rect{short(bb.top + rec.rect1.top - ba.top), bb.left,
                         short(bb.top + rec.rect1.bottom - ba.top), bb.right};
    });
}

bool pooledLiveCopy(const PixBases& s, const PixBases& d, Rect r) {
    return q7n::tasks::runJob(kMPJobVDWorld2WorldLoop, [&](MPTaskRec& rec, int i) {
        rec.rect1 = q7n::tasks::bandOf(r, int(numProcessors), i);
        rec.rect2 = rec.rect1;
        // Every record gets its own copy of the walks, since walking them changes their pointers.
        rec.srcBases = s;
        rec.dstBases = d;
        // s.rowBytes already includes the step, so one view row equals one step down the frame.
        // With 2560-byte frame rows and step 2 it is 5120, and a band starting 120 rows down
        // begins 614400 bytes after the first pixel.
        rec.srcBases.startPtr = s.startPtr + std::ptrdiff_t(rec.rect1.top - r.top) * s.rowBytes;
        rec.dstBases.startPtr = d.startPtr + std::ptrdiff_t(rec.rect1.top - r.top) * d.rowBytes;
    });
}

} // namespace

// ---- row kernels ------------------------------------------------------------------------------

// The vector steps stop one pixel short of the row's end so that no step reads past the last
// source pixel the row needs; the scalar tail finishes the row.
void SSE_VDWorld2WorldLoop16x2(const UInt8* src, UInt8* dst, long count) {
    long x = 0;
#if defined(__SSE2__)
    // Each pass reads 16 source pixels to write 8. With count 8 the row needs source pixels 0 to
    // 14, but a pass would also read pixel 15, so the strict comparison leaves the whole row to
    // strideRow.
    for (; x + 8 < count; x += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * x + 16));
        // Keep the first word of every 32-bit lane, sign-extended so that the saturating pack is exact.
        a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
        // The first pixel of each pair lies in the low half of its little-endian lane, so the left
        // shift pushes out the skipped one. Without the arithmetic shift back, a word of 0xFFFF
        // would be 65535 to the signed pack and come out as 0x7FFF.
        b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * x), _mm_packs_epi32(a, b));
    }
#endif
    strideRow(src + 4 * x, dst + 2 * x, count - x, 2, 2);
}

void SSE_VDWorld2WorldLoop16x1(const UInt8* src, UInt8* dst, long count) {
    std::memcpy(dst, src, std::size_t(count) * 2);
}

void SSE_VDWorld2WorldLoop32x2(const UInt8* src, UInt8* dst, long count) {
    long x = 0;
#if defined(__SSE2__)
    for (; x + 4 < count; x += 4) {
        __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * x)));
        __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * x + 16)));
        // The shuffle takes lanes 0 and 2 of a, then of b, which are source pixels 0, 2, 4 and 6.
        // The float casts only relabel the bits, so no pixel value is converted.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x),
                         _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))));
    }
#endif
    strideRow(src + 8 * x, dst + 4 * x, count - x, 4, 2);
}

void SSE_VDWorld2WorldLoop32x1(const UInt8* src, UInt8* dst, long count) {
    std::memcpy(dst, src, std::size_t(count) * 4);
}

// Copies as many rows and columns as r has; where they lie is decided by the two pixPtr fields
// alone. Both pointers are moved on row by row and end past the copied rows, so they must be set
// again before another walk.
void VDWorld2WorldLoop(PixBases* src, PixBases* dst, Rect r) {
    if (!src || !dst || copyEmptyRect(r)) return;
    int rows = heightOf(r);
    long cols = widthOf(r);
    int srcPix = src->depth / 8;
    // liveCopy multiplies pixBytes by its step, and the division recovers it: 16-bit pixels with
    // pixBytes 4 give step 2. The vector branches know only steps 1 and 2.
    int step = srcPix > 0 ? src->pixBytes / srcPix : 1;
    for (int y = 0; y < rows; ++y) {
        auto* s = reinterpret_cast<const UInt8*>(src->pixPtr);
        auto* d = reinterpret_cast<UInt8*>(dst->pixPtr);
        if (!gHasSSE)
            strideRow(s, d, cols, srcPix, step);
        else if (src->depth == 16)
            step == 2 ? SSE_VDWorld2WorldLoop16x2(s, d, cols) : SSE_VDWorld2WorldLoop16x1(s, d, cols);
        else
            step == 2 ? SSE_VDWorld2WorldLoop32x2(s, d, cols) : SSE_VDWorld2WorldLoop32x1(s, d, cols);
        src->pixPtr += src->rowBytes;
        dst->pixPtr += dst->rowBytes;
    }
}

// ---- rectangle copies ---------------------------------------------------------------------------

void myCopyBits(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, short mode,
                RgnHandle mask) {
    if (!src || !dst || !srcRect || !dstRect || copyEmptyRect(*srcRect) || copyEmptyRect(*dstRect)) return;
    // The direct row copy is only for unscaled, unmasked srcCopy between 16-bit maps; everything
    // else goes to the copy emulation unchanged.
    bool plain = mode == srcCopy && !mask && widthOf(*srcRect) == widthOf(*dstRect) &&
                 heightOf(*srcRect) == heightOf(*dstRect) && GetPixDepth(src) == 16 && GetPixDepth(dst) == 16;
    if (!plain) {
        QDCopyBits(bitsOf(src), bitsOf(dst), srcRect, dstRect, mode, mask);
        return;
    }
    Rect rs = *srcRect, rd = *dstRect;
    if (copyInside(rs, (**src).bounds) && copyInside(rd, (**dst).bounds)) {
        for (int y = 0; y < heightOf(rs); ++y)
            std::memmove(pixelAddress(dst, rd.left, rd.top + y), pixelAddress(src, rs.left, rs.top + y),
                         std::size_t(widthOf(rs)) * 2);
        return;
    }
    // Each rectangle is clipped to its own map; the copy emulation then scales between them.
    if (!SectRect(&rs, &(**src).bounds, &rs) || !SectRect(&rd, &(**dst).bounds, &rd)) return;
    // After clipping, the sizes may differ. If a 100-pixel-wide source loses 20 columns to its
    // map's edge and the destination loses none, 80 columns are spread over 100.
    QDCopyBits(bitsOf(src), bitsOf(dst), &rs, &rd, mode, mask);
}

// Reduces by picking one source pixel for each destination pixel, without averaging. Enlarging on
// either axis, unequal or other depths, and rectangles outside their maps go to the copy
// emulation.
void CopyBitsScale(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, short mode,
                   RgnHandle mask) {
    if (!src || !dst || !srcRect || !dstRect) return;
    int sw = widthOf(*srcRect), sh = heightOf(*srcRect), dw = widthOf(*dstRect), dh = heightOf(*dstRect);
    bool reduce = dw <= sw && dh <= sh && dw > 0 && dh > 0 && copyDirectDepth(src) &&
                  GetPixDepth(src) == GetPixDepth(dst) && copyInside(*srcRect, (**src).bounds) &&
                  copyInside(*dstRect, (**dst).bounds);
    if (!reduce) {
        QDCopyBits(bitsOf(src), bitsOf(dst), srcRect, dstRect, mode, mask);
        return;
    }
    // The tables are built before any pixel is written, so a failed allocation leaves the
    // destination untouched.
    std::vector<int> cols, rows;
    try {
        cols.resize(std::size_t(dw));
        rows.resize(std::size_t(dh));
    } catch (...) {
        return;
    }
    // Truncation keeps each index below the source size, hence inside the checked rectangle. Going
    // from 100 columns to 40, column 3 reads 7 (from 7.5) and the last, 39, reads 97.
    for (int j = 0; j < dw; ++j) cols[std::size_t(j)] = int(double(sw) * j / dw) + srcRect->left;
    for (int i = 0; i < dh; ++i) rows[std::size_t(i)] = int(double(sh) * i / dh) + srcRect->top;
    int bpp = bytesPerPixel(src);
    for (int i = 0; i < dh; ++i) {
        UInt8* d = pixelAddress(dst, dstRect->left, dstRect->top + i);
        for (int j = 0; j < dw; ++j, d += bpp)
            std::memcpy(d, pixelAddress(src, cols[std::size_t(j)], rows[std::size_t(i)]), std::size_t(bpp));
    }
}

// Keeps every n-th pixel of every n-th row of 16-bit maps. The destination rectangle sets the size
// and srcRect gives only the starting corner.
void CopyBits1n(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, short n) {
    if (!src || !dst || !srcRect || !dstRect || n < 1 || copyEmptyRect(*dstRect)) return;
    if (GetPixDepth(src) != 16 || GetPixDepth(dst) != 16 || !copyInside(*dstRect, (**dst).bounds)) return;
    // Every source pixel read must lie in the source.
    Rect need =
        sized(srcRect->top, srcRect->left, (heightOf(*dstRect) - 1) * n + 1, (widthOf(*dstRect) - 1) * n + 1);
    // Nothing is clipped: a copy that would not fit is dropped whole. For 100 destination columns
    // and n = 3 the source needs 99 * 3 + 1 = 298 columns, not 300.
    if (!copyInside(need, (**src).bounds)) return;
    for (int i = 0; i < heightOf(*dstRect); ++i)
        strideRow(pixelAddress(src, srcRect->left, srcRect->top + i * n),
                  pixelAddress(dst, dstRect->left, dstRect->top + i), widthOf(*dstRect), 2, n);
}

// ---- whole worlds -------------------------------------------------------------------------------

void VecCopyWorld(GWorldPtr a, GWorldPtr b, Rect ra, Rect rb) {
    // Copies without scaling: ra gives the size and rb only the corner. Equal depths are moved as
    // bytes and 32 to 16 bits is narrowed.
    PixMapHandle pa = pmOf(a), pb = pmOf(b);
    if (!pa || !pb || copyEmptyRect(ra) || !copyDirectDepth(pa) || !copyDirectDepth(pb)) return;
    int da = GetPixDepth(pa), db = GetPixDepth(pb);
    if (da == 16 && db == 32) {
        // Widening is the copy emulation's work.
        Rect rd = sized(rb.top, rb.left, heightOf(ra), widthOf(ra));
        QDCopyBits(bitsOf(pa), bitsOf(pb), &ra, &rd, srcCopy, nullptr);
        return;
    }
    if (!trimPair(ra, (**pa).bounds, rb, (**pb).bounds)) return;
    int w = widthOf(ra);
    for (int y = 0; y < heightOf(ra); ++y) {
        const UInt8* s = pixelAddress(pa, ra.left, ra.top + y);
        UInt8* d = pixelAddress(pb, rb.left, rb.top + y);
        if (da == db)
            moveRow(s, d, w * da / 8);
        else
            narrowRow(s, d, w);
    }
}

// There is no conversion here, so the depths must match. The two areas must not share memory, as
// std::swap_ranges requires separate ranges.
void VecSwapWorld(GWorldPtr a, GWorldPtr b, Rect ra, Rect rb) {
    PixMapHandle pa = pmOf(a), pb = pmOf(b);
    if (!pa || !pb || copyEmptyRect(ra) || !copyDirectDepth(pa) || GetPixDepth(pa) != GetPixDepth(pb)) return;
    if (!trimPair(ra, (**pa).bounds, rb, (**pb).bounds)) return;
    std::size_t bytes = std::size_t(widthOf(ra)) * std::size_t(bytesPerPixel(pa));
    for (int y = 0; y < heightOf(ra); ++y) {
        UInt8* s = pixelAddress(pa, ra.left, ra.top + y);
        UInt8* d = pixelAddress(pb, rb.left, rb.top + y);
        std::swap_ranges(s, s + bytes, d);
    }
}

// The top-left corners are aligned and, except when widening 16 to 32 bits, the larger world is
// trimmed: copying 640 x 480 into 320 x 240 takes the top-left quarter, not a reduced image.
void VecCopyWorld(GWorldPtr a, GWorldPtr b) {
    if (!a || !b) return;
    VecCopyWorld(a, b, (**pmOf(a)).bounds, (**pmOf(b)).bounds);
}

void VecSwapWorld(GWorldPtr a, GWorldPtr b) {
    if (!a || !b) return;
    VecSwapWorld(a, b, (**pmOf(a)).bounds, (**pmOf(b)).bounds);
}

void CopyWorld(GWorldPtr a, GWorldPtr b) {
    if (!a || !b) return;
    if (!pooledWorlds(a, b, false)) VecCopyWorld(a, b);
}

void SwapWorld(GWorldPtr a, GWorldPtr b) {
    if (!a || !b) return;
    // A false result means no task has touched the worlds. The fallback depends on that, since
    // swapping twice would put the old contents back.
    if (!pooledWorlds(a, b, true)) VecSwapWorld(a, b);
}

void CopyWorld180(GWorldPtr a, GWorldPtr b, Rect ra, Rect rb) {
    PixMapHandle pa = pmOf(a), pb = pmOf(b);
    if (!pa || !pb || copyEmptyRect(ra) || !copyDirectDepth(pa) || GetPixDepth(pa) != GetPixDepth(pb)) return;
    int w = widthOf(ra), h = heightOf(ra);
    // The copy is anchored at the bottom-right corner of rb and takes its size from ra, so a
    // larger rb keeps its other pixels. If either area leaves its map, nothing is copied.
    Rect written{short(rb.bottom - h), short(rb.right - w), rb.bottom, rb.right};
    if (!copyInside(ra, (**pa).bounds) || !copyInside(written, (**pb).bounds)) return;
    int bpp = bytesPerPixel(pa);
    for (int y = 0; y < h; ++y) {
        const UInt8* s = pixelAddress(pa, ra.left, ra.top + y);
        // The destination pointer starts at the last pixel of the row and walks left while rows go
        // upwards, so source pixel (0, 0) lands at rb.right - 1, rb.bottom - 1. The areas must not
        // overlap, or pixels would be overwritten before they are read.
        UInt8* d = pixelAddress(pb, rb.right - 1, rb.bottom - 1 - y);
        for (int x = 0; x < w; ++x, s += bpp, d -= bpp) std::memcpy(d, s, std::size_t(bpp));
    }
}

void CopyGWorld(GWorldPtr src, GWorldPtr dst) {
    PixMapHandle ps = pmOf(src), pd = pmOf(dst);
    if (!ps || !pd) return;
    const PixMap& s = **ps;
    const PixMap& d = **pd;
    int h = heightOf(s.bounds);
    // With equal depth and row length the image is one block of memory, row padding included. The
    // destination may be taller; its extra rows stay as they were.
    if (s.pixelSize == d.pixelSize && s.rowBytes == d.rowBytes && heightOf(d.bounds) >= h) {
        std::memmove(d.baseAddr, s.baseAddr, std::size_t(s.rowBytes) * std::size_t(h));
        return;
    }
    const q7n::qd::SavedGWorld saved;
    SetGWorld(src, nullptr);
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    // QuickDraw colours a copy with the current foreground and background, so black on white is
    // needed to keep the pixels' own colours. The old pair is read after SetGWorld and put back
    // while the same port is current.
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    Rect to = sized(d.bounds.top, d.bounds.left, h, widthOf(s.bounds));
    QDCopyBits(bitsOf(ps), bitsOf(pd), &s.bounds, &to, srcCopy, nullptr);
    RGBForeColor(&fore);
    RGBBackColor(&back);
}

void CopyGWorldWithRect(GWorldPtr src, const Rect* srcRect, GWorldPtr dst, const Rect* dstRect) {
    PixMapHandle ps = pmOf(src), pd = pmOf(dst);
    if (!ps || !pd || !srcRect || !dstRect) return;
    QDCopyBits(bitsOf(ps), bitsOf(pd), srcRect, dstRect, srcCopy, nullptr);
}

void CopyGWorld16To32(GWorldPtr src16, GWorldPtr dst32) {
    PixMapHandle ps = pmOf(src16), pd = pmOf(dst32);
    if (!ps || !pd || GetPixDepth(ps) != 16 || GetPixDepth(pd) != 32) return;
    // Pixels are unlocked at the end only if they were locked here, so a lock held by the caller
    // survives.
    bool wasLocked = (GetPixelsState(ps) & pixelsLocked) != 0;
    if (!wasLocked) LockPixels(ps);
    const Rect& bs = (**ps).bounds;
    const Rect& bd = (**pd).bounds;
    int w = std::min(widthOf(bs), widthOf(bd)), h = std::min(heightOf(bs), heightOf(bd));
    for (int y = 0; y < h; ++y) {
        const UInt8* s = pixelAddress(ps, bs.left, bs.top + y);
        UInt8* d = pixelAddress(pd, bd.left, bd.top + y);
        for (int x = 0; x < w; ++x, s += 2, d += 4) {
            UInt16 v = load16(s);
            d[0] = 255;
            // Scales 0..31 to 0..255 with rounding, in the order R, G, B: 0 gives 0, 16 gives 4095
            // / 31 = 132 and 31 gives 255. The spare top bit is masked off.
            for (int c = 0; c < 3; ++c) d[1 + c] = UInt8((((v >> (10 - 5 * c)) & 31) * 255 + 15) / 31);
        }
    }
    if (!wasLocked) UnlockPixels(ps);
}

// The buffer must hold four bytes per pixel; their order is kept. Sizes above 32767 are refused
// because they do not fit a Rect. The caller owns the returned world, and null means failure.
GWorldPtr vImage2GWorld(const vImage_Buffer* buffer) {
    if (!buffer || !buffer->data || buffer->width > 32767 || buffer->height > 32767) return nullptr;
    Rect r = sized(0, 0, int(buffer->height), int(buffer->width));
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 32, &r, nullptr, nullptr, 0) != noErr) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(w);
    // Rows are copied one at a time because the buffer and the world may pad their rows
    // differently.
    for (vImagePixelCount y = 0; y < buffer->height; ++y)
        std::memcpy(pixelAddress(pm, 0, int(y)),
                    static_cast<const UInt8*>(buffer->data) + y * buffer->rowBytes,
                    std::size_t(buffer->width) * 4);
    return w;
}

// The output is cleared first, so on failure a caller finds null data instead of stale values. On
// success the caller owns the block, which comes from NewPtrClear, and must step through it by
// rowBytes.
void GWorld2vImage(GWorldPtr world, vImage_Buffer* out) {
    PixMapHandle pm = pmOf(world);
    if (!out) return;
    *out = vImage_Buffer{nullptr, 0, 0, 0};
    if (!pm || !copyDirectDepth(pm)) return;
    const Rect& b = (**pm).bounds;
    int w = widthOf(b), h = heightOf(b);
    std::size_t rowBytes = std::size_t(myRowBytes(w, 4));
    Ptr data = NewPtrClear(Size(rowBytes * std::size_t(h)));
    if (!data) return;
    bool deep16 = GetPixDepth(pm) == 16;
    for (int y = 0; y < h; ++y) {
        auto* d = reinterpret_cast<UInt8*>(data) + std::size_t(y) * rowBytes;
        const UInt8* s = pixelAddress(pm, b.left, b.top + y);
        if (!deep16) {
            std::memcpy(d, s, std::size_t(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) store32(d + 4 * x, _16to32(short(load16(s + 2 * x))));
    }
    *out = vImage_Buffer{data, vImagePixelCount(h), vImagePixelCount(w), rowBytes};
}

// ---- the live frame -----------------------------------------------------------------------------

namespace {

// Copies the frame from origin with the given step into the view from its top-left, over the part
// of the view the frame covers.
void liveCopy(GWorldPtr frame, GWorldPtr view, Point origin, int step) {
    PixMapHandle ps = pmOf(frame), pd = pmOf(view);
    if (!ps || !pd || !copyDirectDepth(ps) || GetPixDepth(ps) != GetPixDepth(pd)) return;
    const Rect fb = (**ps).bounds;
    const Rect vb = (**pd).bounds;
    // An origin left of or above the frame is moved to the frame's edge.
    int oh = std::max<int>(origin.h, fb.left), ov = std::max<int>(origin.v, fb.top);
    // The division rounds up because a last partial step still has a pixel to read: 639 remaining
    // columns at step 2 give 320 samples, the last at offset 638. View pixels beyond the covered
    // part keep their old contents.
    int w = std::min(widthOf(vb), (fb.right - oh + step - 1) / step);
    int h = std::min(heightOf(vb), (fb.bottom - ov + step - 1) / step);
    if (w <= 0 || h <= 0) return;
    PixBases s{}, d{};
    newSetPixBaseParam(ps, &s);
    newSetPixBaseParam(pd, &d);
    // The start addresses are taken before the step is multiplied in, while pixBytes and rowBytes
    // still describe neighbouring pixels and rows of the frame.
    Ptr sStart = pixAddr(&s, oh, ov);
    Ptr dStart = pixAddr(&d, vb.left, vb.top);
    s.pixBytes *= step;
    s.rowBytes *= step;
    Rect r = sized(vb.top, vb.left, h, w);
    s.startPtr = sStart;
    d.startPtr = dStart;
    if (pooledLiveCopy(s, d, r)) return;
    // The pooled path takes its positions from startPtr, but the direct loop walks pixPtr, so it
    // is set here before the call.
    s.pixPtr = sStart;
    d.pixPtr = dStart;
    VDWorld2WorldLoop(&s, &d, r);
}

Point topLeft(GWorldPtr w) {
    const Rect& b = (**pmOf(w)).bounds;
    return Point{b.top, b.left};
}

bool frameIsView() {
    return gVDWorld && gVDWorld == gWorld;
}

} // namespace

// Returns the zoom setting even when nothing was copied, so the result does not tell whether the
// view changed.
short VDWorld2World() {
    if (frameIsView() || !gVDWorld || !gWorld) return gNowDZoom2;
    if (gNowDZoom2 == 1)
        liveCopy(gVDWorld, gWorld, Point{gZoomRect.top, gZoomRect.left}, 1);
    else
        liveCopy(gVDWorld, gWorld, topLeft(gVDWorld), 2);
    return gNowDZoom2;
}

short VDWorld2WorldToCenter() {
    // Setting the zoom to 0 forces the every-second-pixel copy of the whole frame, and the result
    // is therefore 0. The global must be restored afterwards, or later calls would lose the
    // full-size zoom.
    SInt16 saved = gNowDZoom2;
    gNowDZoom2 = 0;
    short result = VDWorld2World();
    gNowDZoom2 = saved;
    return result;
}

void VDWorld2World(GWorldPtr src, GWorldPtr dst) {
    // The test looks at the global pair, not at src and dst: while gVDWorld and gWorld are one
    // world, this copy and the one below do nothing.
    if (frameIsView() || !src || !dst) return;
    liveCopy(src, dst, topLeft(src), 2);
}

void gVDWorld2TogWorld2() {
    if (frameIsView() || !gVDWorld2 || !gWorld2) return;
    liveCopy(gVDWorld2, gWorld2, topLeft(gVDWorld2), 2);
}
