// Quarter, half and any-angle turns of pixel maps, working on pixel memory with row addresses taken
// once per row.
#include "model/turns/pix_turns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/fill/image_regions.h"
#include "imaging/filters/mirror.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/world_copies.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/fixed_point.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/marks.h"
#include "platform/system/hooks.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

// Turns pixel maps by copying pixels directly between rows of memory. Quarter turns go through
// ptQuarterTurn, which picks the pixel size and works tile by tile. Free angles walk the
// destination and look up each source pixel by the opposite turn, so rounding leaves no holes.
// rollPicture does this within one map by way of a work copy, CopyBitsAngleA between two maps, and
// CopyBitsAngleB in a world of its own that is then copied to the main window.
constexpr double ptPi = 3.141592653589793;
constexpr int ptTile = 32;

// The loops below move whole bytes, so depths under 8 bits, where pixels share a byte, are
// refused.
bool ptDepthOk(PixMapHandle m) {
    return m && *m && (**m).baseAddr &&
           ((**m).pixelSize == 8 || (**m).pixelSize == 16 || (**m).pixelSize == 32);
}

// v is in the map's own coordinates: with bounds.top at -5, v = 0 is the sixth row. The caller
// keeps v inside the bounds.
UInt8* ptRow(PixMapHandle m, int v) {
    const PixMap& p = **m;
    return reinterpret_cast<UInt8*>(p.baseAddr) + std::ptrdiff_t(v - p.bounds.top) * p.rowBytes;
}

int ptCol(PixMapHandle m, int h) {
    return h - (**m).bounds.left;
}

// Where source pixel (x, y) of sr (relative to its top-left) goes in dr: counter-clockwise the
// source's top row becomes dr's left column read upwards, clockwise its right column read downwards.
template <int BPP, bool CCW> UInt8* ptTurnedPixel(PixMapHandle t, const Rect& dr, int x, int y) {
    // For a source 3 wide and 2 high and a target at (0, 0), pixel (0, 0) goes to row 2, column 0
    // counter-clockwise and to row 0, column 1 clockwise.
    if constexpr (CCW)
        return ptRow(t, dr.bottom - 1 - x) + std::ptrdiff_t(ptCol(t, dr.left + y)) * BPP;
    else
        return ptRow(t, dr.top + x) + std::ptrdiff_t(ptCol(t, dr.right - 1 - y)) * BPP;
}

#if defined(__SSE2__)
// Four source rows of four 32-bit pixels at (x, y) to four target rows, transposed in registers: a
// pixel at a time, each of the four stores of a source row went to a row of its own.
template <bool CCW>
void ptQuarterBlock32(PixMapHandle s, PixMapHandle t, const Rect& sr, const Rect& dr, int x, int y) {
    __m128i r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ptRow(s, sr.top + y + i) +
                                                                std::ptrdiff_t(ptCol(s, sr.left) + x) * 4));
    // a and b interleave rows 0 and 1, c and d rows 2 and 3; the low halves of a and c together
    // make column 0 from all four rows.
    const __m128i a = _mm_unpacklo_epi32(r[0], r[1]), b = _mm_unpackhi_epi32(r[0], r[1]);
    const __m128i c = _mm_unpacklo_epi32(r[2], r[3]), d = _mm_unpackhi_epi32(r[2], r[3]);
    // Column j of the block, its pixels from rows y .. y + 3.
    const __m128i column[4] = {_mm_unpacklo_epi64(a, c), _mm_unpackhi_epi64(a, c), _mm_unpacklo_epi64(b, d),
                               _mm_unpackhi_epi64(b, d)};
    for (int j = 0; j < 4; ++j) {
        // Counter-clockwise, rows y to y + 3 land left to right, so a column is stored as it is.
        // Clockwise they land right to left, so the store begins at the place of row y + 3, the
        // leftmost, with the pixels reversed.
        if constexpr (CCW)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ptTurnedPixel<4, true>(t, dr, x + j, y)), column[j]);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ptTurnedPixel<4, false>(t, dr, x + j, y + 3)),
                             _mm_shuffle_epi32(column[j], _MM_SHUFFLE(0, 1, 2, 3)));
    }
}
#endif

// Copies source pixels x0 up to but not including x1 of one row along a target column. Later
// pixels go upwards for counter-clockwise, hence the negative step, and downwards for clockwise.
template <int BPP, bool CCW>
void ptQuarterPixels(PixMapHandle s, PixMapHandle t, const Rect& sr, const Rect& dr, int x0, int x1, int y) {
    const UInt8* src = ptRow(s, sr.top + y) + std::ptrdiff_t(ptCol(s, sr.left) + x0) * BPP;
    UInt8* dst = ptTurnedPixel<BPP, CCW>(t, dr, x0, y);
    const std::ptrdiff_t step = CCW ? -(**t).rowBytes : (**t).rowBytes;
    for (int x = x0; x < x1; ++x, src += BPP, dst += step) std::memcpy(dst, src, BPP);
}

// Quarter turns go in square tiles, so that the column-wise writes stay in the cache; 32-bit pixels
// in blocks of four by four inside them where the processor has vectors.
template <int BPP, bool CCW> void ptQuarter(PixMapHandle s, PixMapHandle t, const Rect& sr, const Rect& dr) {
    const int w = sr.right - sr.left, h = sr.bottom - sr.top;
    for (int y0 = 0; y0 < h; y0 += ptTile) {
        const int y1 = std::min(h, y0 + ptTile);
        for (int x0 = 0; x0 < w; x0 += ptTile) {
            const int x1 = std::min(w, x0 + ptTile);
            int y = y0;
#if defined(__SSE2__)
            // In a tile of 6 by 6, one block covers the first 4 by 4, the pixel loop finishes
            // columns 4 and 5 of those rows, and the last loop takes rows 4 and 5. With gHasSSE at
            // 0, y stays at y0 and that last loop does the whole tile.
            if constexpr (BPP == 4)
                for (; gHasSSE != 0 && y + 4 <= y1; y += 4) {
                    int x = x0;
                    for (; x + 4 <= x1; x += 4) ptQuarterBlock32<CCW>(s, t, sr, dr, x, y);
                    for (int i = 0; i < 4; ++i) ptQuarterPixels<BPP, CCW>(s, t, sr, dr, x, x1, y + i);
                }
#endif
            for (; y < y1; ++y) ptQuarterPixels<BPP, CCW>(s, t, sr, dr, x0, x1, y);
        }
    }
}

// Unlike or unsupported depths and an empty source change nothing. The caller must give dr the
// exchanged sides of sr and keep it inside the target, as places are counted from its corners.
template <bool CCW> void ptQuarterTurn(PixMapHandle s, PixMapHandle t, const Rect* sr, const Rect* dr) {
    if (!ptDepthOk(s) || !ptDepthOk(t) || !sr || !dr || (**s).pixelSize != (**t).pixelSize) return;
    if (sr->bottom <= sr->top || sr->right <= sr->left) return;
    switch ((**s).pixelSize) {
    case 8:
        ptQuarter<1, CCW>(s, t, *sr, *dr);
        break;
    case 16:
        ptQuarter<2, CCW>(s, t, *sr, *dr);
        break;
    default:
        ptQuarter<4, CCW>(s, t, *sr, *dr);
        break;
    }
}

// Rounding half away from zero, as the turn geometry does it.
inline int ptRound(double v) {
    return int(v > 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
}

// Each destination pixel of r in the work copy t (r's size, row bytes tRow) takes the map's pixel
// at the turned place; places turned from outside the map keep the copy's value.
template <int BPP>
void ptRollRect(PixMapHandle m, const Rect& r, UInt8* t, std::ptrdiff_t tRow, double s, double k) {
    // Reads come from the map and writes go to the copy, so no pixel is overwritten while a later
    // place still needs it.
    const PixMap& p = **m;
    const int mw = p.bounds.right - p.bounds.left, mh = p.bounds.bottom - p.bounds.top;
    // r and its integer centre relative to the map's top-left corner.
    const int left = r.left - p.bounds.left, top = r.top - p.bounds.top;
    const int right = r.right - p.bounds.left, bottom = r.bottom - p.bounds.top;
    const int ch = (left + right) / 2, cv = (top + bottom) / 2;
    const auto* base = reinterpret_cast<const UInt8*>(p.baseAddr);
    for (int y = top; y < bottom; ++y) {
        const double dy = y - cv, ys = dy * s, yk = dy * k;
        UInt8* dst = t + std::ptrdiff_t(y - top) * tRow;
        for (int x = left; x < right; ++x, dst += BPP) {
            const double dx = x - ch;
            // At 90 degrees s is 1 and k is 0, so the place one to the right of the centre reads
            // the pixel one below it, which turns the picture counter-clockwise.
            const int sh = ch + ptRound(dx * k - ys), sv = cv + ptRound(dx * s + yk);
            if (sh < 0 || sv < 0 || sh >= mw || sv >= mh) continue;
            std::memcpy(dst, base + std::ptrdiff_t(sv) * p.rowBytes + std::ptrdiff_t(sh) * BPP, BPP);
        }
    }
}

// Fills r of the target, which must contain it, by looking up each place in 16.16 fixed point; dh
// and dv shift where the source is read.
template <int BPP> void ptAngleA(PixMapHandle s, PixMapHandle t, const Rect& r, long a, short dh, short dv) {
    const PixMap& sp = **s;
    const Point c = Rect2Center(&r);
    auto tAddr = [&](int h, int v) { return pixelAddress(t, h, v); };
    // A half turn needs no rounding: r's last row is read from right to left into its first.
    // Bounds are not tested on this path, so the source has to cover r.
    if (a == 180) {
        for (int y = r.top; y < r.bottom; ++y) {
            UInt8* dst = tAddr(r.left, y);
            const UInt8* src = pixelAddress(s, r.right - 1, r.bottom - 1 - (y - r.top));
            for (int x = r.left; x < r.right; ++x, dst += BPP, src -= BPP) std::memcpy(dst, src, BPP);
        }
        return;
    }
    const double rad = double(a) * ptPi / 180.0;
    const Fixed fc = X2Fix(std::cos(rad)), fs = X2Fix(std::sin(rad));
    for (int y = r.top; y < r.bottom; ++y) {
        const Fixed fy = Long2Fix(y - c.v);
        const Fixed ys = FixMul(fy, fs), yc = FixMul(fy, fc);
        UInt8* dst = tAddr(r.left, y);
        for (int x = r.left; x < r.right; ++x, dst += BPP) {
            const Fixed fx = Long2Fix(x - c.h);
            // The sums are made unsigned so that an overflow wraps around instead of being
            // undefined, as it is for signed numbers.
            const Fixed u = Fixed(std::uint32_t(FixMul(fx, fc)) - std::uint32_t(ys));
            const Fixed w = Fixed(std::uint32_t(FixMul(fx, fs)) + std::uint32_t(yc));
            const long sh = Fix2Long(u) + c.h + dh, sv = Fix2Long(w) + c.v + dv;
            if (sh < sp.bounds.left || sh >= sp.bounds.right || sv < sp.bounds.top || sv >= sp.bounds.bottom)
                continue;
            std::memcpy(dst, pixelAddress(s, int(sh), int(sv)), BPP);
        }
    }
}

} // namespace

void turnCCW90Pix(PixMapHandle source, PixMapHandle target, const Rect* sr, const Rect* dr) {
    ptQuarterTurn<true>(source, target, sr, dr);
}

void turnCW90Pix(PixMapHandle source, PixMapHandle target, const Rect* sr, const Rect* dr) {
    ptQuarterTurn<false>(source, target, sr, dr);
}

// On success w is disposed and the caller holds the returned world in its place; on null, w is
// still the caller's to free.
GWorldPtr doRollWorld(GWorldPtr w, short degrees) {
    if (!w) return nullptr;
    Rect a{};
    GetPortBounds(w, &a);
    PixMapHandle pm = GetGWorldPixMap(w);
    const bool lockedHere = !(GetPixelsState(pm) & pixelsLocked);
    if (lockedHere) LockPixels(pm);
    Rect b = a;
    fRollRect((a.left + a.right) * 0.5, (a.top + a.bottom) * 0.5, degrees, &b);
    GWorldPtr n = nullptr;
    if (NewGWorld(&n, GetPixDepth(pm), &b, nullptr, nullptr, 0) != noErr || !n) {
        if (lockedHere) UnlockPixels(pm);
        return nullptr;
    }
    PixMapHandle npm = GetGWorldPixMap(n);
    LockPixels(npm);
    // A half turn is a copy reversed along both axes. Values not listed, -270 among them, copy the
    // pixels unturned, so the angle should be normalised beforehand, as RollPicture does.
    switch (degrees) {
    case 90:
        turnCCW90Pix(pm, npm, &a, &b);
        break;
    case 270:
    case -90:
        turnCW90Pix(pm, npm, &a, &b);
        break;
    case 180:
    case -180:
        myCopyBits(pm, npm, &a, &b, srcCopy, nullptr);
        reversHorizontal(npm, &b);
        reversVertical(npm, &b);
        break;
    default:
        myCopyBits(pm, npm, &a, &b, srcCopy, nullptr);
        break;
    }
    UnlockPixels(npm);
    if (lockedHere) UnlockPixels(pm);
    DisposeGWorld(w);
    return n;
}

// Exchanges each pixel of r with its opposite in place, without a second world. Depths other than
// 16 and 32 are left alone; r must lie inside the map.
void Turn180gWorld16(GWorldPtr w, Rect r) {
    if (!w) return;
    PixMapHandle pm = GetGWorldPixMap(w);
    if (!pm || !*pm || !(**pm).baseAddr) return;
    const int bpp = (**pm).pixelSize / 8;
    if (bpp != 2 && bpp != 4) return;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;
    auto swapRows = [&](auto unit, UInt8* a, UInt8* b, int n) {
        using U = decltype(unit);
        // a's first n pixels change places with b's last n, read backwards.
        U* pa = reinterpret_cast<U*>(a);
        U* pb = reinterpret_cast<U*>(b) + (width - 1);
        for (int i = 0; i < n; ++i, ++pa, --pb) {
            U x, y;
            std::memcpy(&x, pa, sizeof x);
            std::memcpy(&y, pb, sizeof y);
            std::memcpy(pa, &y, sizeof y);
            std::memcpy(pb, &x, sizeof x);
        }
    };
    for (int i = 0; i < height / 2; ++i) {
        UInt8* a = pixelAddress(pm, r.left, r.top + i);
        UInt8* b = pixelAddress(pm, r.left, r.bottom - 1 - i);
        bpp == 2 ? swapRows(std::uint16_t{}, a, b, width) : swapRows(std::uint32_t{}, a, b, width);
    }
    // An odd height leaves a middle row to exchange with itself. At a width of 5, pixels 0 and 4,
    // then 1 and 3, change places; running the full width would swap each pair back.
    if (height % 2) {
        UInt8* m = pixelAddress(pm, r.left, r.top + height / 2);
        bpp == 2 ? swapRows(std::uint16_t{}, m, m, width / 2) : swapRows(std::uint32_t{}, m, m, width / 2);
    }
}

void rollPicture(GWorldPtr w, const Rect* r, double degrees) {
    if (!w || !r) return;
    PixMapHandle pm = GetGWorldPixMap(w);
    if (!ptDepthOk(pm)) return;
    const PixMap& p = **pm;
    Rect area{};
    if (!SectRect(r, &p.bounds, &area) || area.right <= area.left || area.bottom <= area.top) return;
    // The turn runs over all of r, but only pixels inside the map are written.
    const int bpp = p.pixelSize / 8;
    const std::ptrdiff_t copyRow = std::ptrdiff_t(r->right - r->left) * bpp;
    // The work copy starts as the rectangle's own pixels, so that places no source maps to keep
    // what they showed.
    std::unique_ptr<UInt8[]> copy(new (std::nothrow)
                                      UInt8[std::size_t(copyRow) * std::size_t(r->bottom - r->top)]);
    if (!copy) return;
    // Only the part of r inside the map is loaded. The rest of the copy has no pixels to start
    // from, and the same limits keep it out when writing back.
    for (int v = area.top; v < area.bottom; ++v)
        std::memcpy(copy.get() + std::ptrdiff_t(v - r->top) * copyRow +
                        std::ptrdiff_t(area.left - r->left) * bpp,
                    pixelAddress(pm, area.left, v), std::size_t(area.right - area.left) * bpp);
    const double th = degrees * ptPi / 180.0, s = std::sin(th), k = std::cos(th);
    switch (bpp) {
    case 1:
        ptRollRect<1>(pm, *r, copy.get(), copyRow, s, k);
        break;
    case 2:
        ptRollRect<2>(pm, *r, copy.get(), copyRow, s, k);
        break;
    default:
        ptRollRect<4>(pm, *r, copy.get(), copyRow, s, k);
        break;
    }
    for (int v = area.top; v < area.bottom; ++v)
        std::memcpy(pixelAddress(pm, area.left, v),
                    copy.get() + std::ptrdiff_t(v - r->top) * copyRow +
                        std::ptrdiff_t(area.left - r->left) * bpp,
                    std::size_t(area.right - area.left) * bpp);
}

void CopyBitsAngleA(PixMapHandle source, PixMapHandle target, const Rect* r, long degrees, short dh,
                    short dv) {
    if (!ptDepthOk(source) || !ptDepthOk(target) || !r || r->right <= r->left || r->bottom <= r->top) return;
    GWorldPtr conv = nullptr;
    PixMapHandle s = source;
    // The loops need equal depths, so another depth is first converted in a world with the
    // source's own bounds, which keeps its coordinates valid.
    if ((**source).pixelSize != (**target).pixelSize) {
        const Rect sb = (**source).bounds;
        if (NewGWorld(&conv, (**target).pixelSize, &sb, nullptr, nullptr, 0) != noErr || !conv) return;
        s = GetGWorldPixMap(conv);
        myCopyBits(source, s, &sb, &sb, srcCopy, nullptr);
    }
    // The remainder keeps the sign: -450 gives -90 and then 270. It also makes -180 the 180 that
    // ptAngleA tests for.
    long a = degrees % 360;
    if (a < 0) a += 360;
    switch ((**target).pixelSize) {
    case 8:
        ptAngleA<1>(s, target, *r, a, dh, dv);
        break;
    case 16:
        ptAngleA<2>(s, target, *r, a, dh, dv);
        break;
    default:
        ptAngleA<4>(s, target, *r, a, dh, dv);
        break;
    }
    if (conv) DisposeGWorld(conv);
}

// Turns the surroundings of a rotated rectangle within w and returns the pixels as they were
// before, in a world the caller owns. When the answer is null, nothing has been turned.
GWorldPtr rollRectPicture(GWorldPtr w, OBJ** obj) {
    if (!w || !obj || (**obj).rollRectFlag == 0) return nullptr;
    Rect r{};
    getPolyUnionRect(obj, &r);
    if ((**obj).flags & kObjFlagTurnGrowsByMargin) {
        int m;
        if (const UInt16 word = (**obj).searchMargins) {
            m = std::max(word & 0xFF, word >> 8);
        } else {
            // A zero divisor in the settings gives no margin rather than a fault.
            const SInt32 div = q7n::prefs::read<SInt32>(9 * 4);
            m = div > 0 ? std::max((r.right - r.left) / div, (r.bottom - r.top) / div) : 0;
        }
        const int b = (**obj).searchMargin != 0 ? (**obj).searchMargin : q7n::prefs::read<SInt32>(2 * 4);
        // With m = 4 and b = 5 the rectangle grows by 4 + 5 + 2 = 11 on each side, as b / 2 drops
        // the half.
        const int g = m + b + b / 2;
        InsetRect(&r, short(-g), short(-g));
    }
    if ((**obj).kind == kKindST05) InsetRect(&r, -12, -12);
    Rect s = r;
    const int width = r.right - r.left, height = r.bottom - r.top;
    // The shorter side is widened about its middle towards the longer: 100 by 40 gains 30 above
    // and 30 below. r stays inside s, so the backup covers what the turn changes.
    if (width < height)
        InsetRect(&s, short(-(height - width) / 2), 0);
    else
        InsetRect(&s, 0, short(-(width - height) / 2));
    PixMapHandle pm = GetGWorldPixMap(w);
    GWorldPtr backup = nullptr;
    if (NewGWorld(&backup, GetPixDepth(pm), &s, nullptr, nullptr, 0) != noErr || !backup) return nullptr;
    Rect common{};
    if (SectRect(&s, &(**pm).bounds, &common))
        myCopyBits(pm, GetGWorldPixMap(backup), &common, &common, srcCopy, nullptr);
    rollPicture(w, &r, (**obj).rollAngle);
    return backup;
}

namespace {

// The closed outline of r turned clockwise by the angle about r's centre; null without memory.
PolyHandle ptTurnedOutline(const Rect& r, long degrees) {
    // Ten bytes for the size and box and five points of four bytes, as the closed outline repeats
    // its first corner.
    Handle h = NewHandleClear(30);
    if (!h) return nullptr;
    auto* p = reinterpret_cast<PolyHandle>(h);
    rectPoly(p, &r);
    rollPoly(p, degrees, nullptr);
    return p;
}

template <int BPP>
void ptAngleB(PixMapHandle s, PixMapHandle t, const Rect& sr, long a, const UInt8* marker) {
    const PixMap& tp = **t;
    const Rect S = tp.bounds;
    const Point m = Rect2Center(&S);
    // The lookup uses 360 - a to turn clockwise like the outline: at a = 90 the place one to the
    // right of the centre reads the pixel one above it.
    const double rad = double(360 - a) * ptPi / 180.0;
    const Fixed fc = X2Fix(std::cos(rad)), fs = X2Fix(std::sin(rad));
    for (int y = S.top; y < S.bottom; ++y) {
        const Fixed fy = Long2Fix(y - m.v);
        const Fixed ys = FixMul(fy, fs), yc = FixMul(fy, fc);
        UInt8* dst = pixelAddress(t, S.left, y);
        for (int x = S.left; x < S.right; ++x, dst += BPP) {
            if (std::memcmp(dst, marker, BPP) == 0) continue;
            const Fixed fx = Long2Fix(x - m.h);
            const Fixed u = Fixed(std::uint32_t(FixMul(fx, fc)) - std::uint32_t(ys));
            const Fixed w = Fixed(std::uint32_t(FixMul(fx, fs)) + std::uint32_t(yc));
            // Rounding can put an edge pixel's place just outside sr; the clamp then takes the
            // nearest pixel of sr instead.
            const long sh = std::clamp<long>(Fix2Long(u) + m.h, sr.left, sr.right - 1);
            const long sv = std::clamp<long>(Fix2Long(w) + m.v, sr.top, sr.bottom - 1);
            std::memcpy(dst, pixelAddress(s, int(sh), int(sv)), BPP);
        }
    }
}

} // namespace

// Paints sr's turned outline into a marked world, replaces the painted pixels with source pixels,
// and copies the result through a region of that outline onto the box of the turned tr. Depths
// other than 16 and 32 draw nothing.
void CopyBitsAngleB(PixMapHandle source, PixMapHandle target, const Rect* sr, const Rect* tr, long degrees,
                    short mode) {
    if (!ptDepthOk(source) || !target || !sr || !tr || sr->right <= sr->left || sr->bottom <= sr->top) return;
    const int depth = (**source).pixelSize;
    if (depth != 16 && depth != 32) return;
    const int sw = sr->right - sr->left, sh = sr->bottom - sr->top;
    // No turned rectangle is wider than its diagonal: 30 by 40 gives 50 + 2 = 52, so the square
    // holds every angle.
    const int side = int(std::sqrt(double(sw) * sw + double(sh) * sh)) + 2;
    Rect S{0, 0, short(side), short(side)};
    arrangeRect(&S, sr, &S);
    PolyHandle o1 = ptTurnedOutline(*tr, degrees);
    if (!o1) return;
    const Rect D = (**o1).polyBBox;
    DisposeHandle(reinterpret_cast<Handle>(o1));
    GWorldPtr T = nullptr;
    if (NewGWorld(&T, short(depth), &S, nullptr, nullptr, 0) != noErr || !T) return;
    PixMapHandle tp = GetGWorldPixMap(T);
    // White with alpha 0 at 32 bits, all ones at 16: no painted pixel takes these values.
    const UInt8 marker32[4] = {0x00, 0xFF, 0xFF, 0xFF}, marker16[2] = {0xFF, 0xFF};
    const UInt8* marker = depth == 32 ? marker32 : marker16;
    for (int y = S.top; y < S.bottom; ++y) {
        UInt8* p = pixelAddress(tp, S.left, y);
        for (int x = S.left; x < S.right; ++x, p += depth / 8) std::memcpy(p, marker, std::size_t(depth / 8));
    }
    PolyHandle o2 = ptTurnedOutline(*sr, degrees);
    if (!o2) {
        DisposeGWorld(T);
        return;
    }
    long a = degrees % 360;
    if (a < 0) a += 360;
    {
        const q7n::qd::SavedGWorld saved(T);
        ForeColor(blackColor);
        // The paint removes the marker inside the outline, and that is how ptAngleB knows which
        // pixels to fill.
        PaintPoly(o2);
    }
    if (depth == 16)
        ptAngleB<2>(source, tp, *sr, a, marker);
    else
        ptAngleB<4>(source, tp, *sr, a, marker);

    const Rect K = (**o2).polyBBox;
    // CopyBits takes its mask region in destination coordinates, so the outline is moved from K
    // onto D before the region is made from it.
    myMapPoly(o2, &K, &D);
    RgnHandle M = NewRgn();
    if (M) {
        {
            const q7n::qd::SavedGWorld saved(T);
            OpenRgn();
            FramePoly(o2);
            CloseRgn(M);
        }
        // Mode 0 copies the whole outline. Otherwise M becomes what K has outside it and is
        // combined with P by exclusive or: a point inside the old M is kept when P holds it, one
        // in K outside it when P does not.
        if (mode != 0) {
            if (RgnHandle P = myBitMapToRegion(tp, S, mode)) {
                RgnHandle k = NewRgn();
                if (k) {
                    RectRgn(k, &K);
                    DiffRgn(k, M, M);
                    XorRgn(M, P, M);
                    DisposeRgn(k);
                }
                DisposeRgn(P);
            }
        }
        // Pixels reach the screen only when the target is the main window's own map; for another
        // target nothing is copied.
        const BitMap* main = q7n::qd::mainWindowPixMap();
        if (main && main == reinterpret_cast<const BitMap*>(*target))
            CopyBits(reinterpret_cast<const BitMap*>(*tp), main, &K, &D, srcCopy, M);
        DisposeRgn(M);
    }
    DisposeHandle(reinterpret_cast<Handle>(o2));
    DisposeGWorld(T);
}
