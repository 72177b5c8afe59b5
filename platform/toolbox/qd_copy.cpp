// The toolbox's pixel transfer: a plain per-pixel loop over the destination rectangle, nearest
// source pixel, with the transfer modes and masks described in qd_copy.h.
#include "platform/toolbox/qd_copy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/toolbox/qd_raster_impl.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

// Moves pixels from one pixel map to another, row by row over the clipped destination rectangle.
// CopyBits and CopyDeepMask both end in transfer, and CopyMask goes through CopyDeepMask. There
// readMap checks the maps, snapshot saves an overlapping source, and each row is cut into the
// spans that the mask region allows. A span is either moved or converted as one run, or walked
// pixel by pixel through get, combine, the mask and put, with Px as the common format. ScrollRect
// builds on CopyBits and the region calls.
struct Map {
    UInt8* base = nullptr;
    long rowBytes = 0;
    int depth = 0;
    Rect bounds{};
};

// Fills m only when it returns true. A null map, one without pixels, a row size of zero or less,
// or a depth other than 1, 16 or 32 makes the calling copy end silently.
bool readMap(const BitMap* b, Map& m) {
    if (!b) return false;
    const auto* pm = reinterpret_cast<const PixMap*>(b);
    if (!pm->baseAddr || pm->rowBytes <= 0) return false;
    if (pm->pixelSize != 1 && pm->pixelSize != 16 && pm->pixelSize != 32) return false;
    m.base = reinterpret_cast<UInt8*>(pm->baseAddr);
    m.rowBytes = pm->rowBytes;
    m.depth = pm->pixelSize;
    m.bounds = pm->bounds;
    return true;
}

struct Px {
    UInt8 a, r, g, b;
};

// Repeating the top three bits at the bottom makes full intensity stay full: 31 becomes 248 | 7 =
// 255, and 16 becomes 128 | 4 = 132.
UInt8 qdWiden5(unsigned c) {
    return UInt8((c << 3) | (c >> 2));
}

// Takes v in the map's own coordinates and checks no range, so callers must clip v to the bounds
// first.
UInt8* rowAt(const Map& m, int v) {
    return m.base + long(v - m.bounds.top) * m.rowBytes;
}

// A stored 16-bit pixel (high byte first) widened, and a pixel narrowed to one.
Px from16(const UInt8* p) {
    // The top bit is masked away: 0x7C00 gives 31 for red and 0 for green and blue.
    const unsigned w = unsigned(p[0] << 8) | p[1];
    return {255, qdWiden5((w >> 10) & 31), qdWiden5((w >> 5) & 31), qdWiden5(w & 31)};
}

void to16(Px c, UInt8* p) {
    // The highest value is 0x7FFF, so the top bit comes out clear. Red 255, green 0, blue 132
    // gives 0x7C00 | 16 = 0x7C10. A pixel widened by from16 narrows back to the same fifteen bits.
    const unsigned w = (unsigned(c.r >> 3) << 10) | (unsigned(c.g >> 3) << 5) | unsigned(c.b >> 3);
    p[0] = UInt8(w >> 8);
    p[1] = UInt8(w);
}

// The point must lie inside m.bounds; transfer tests this, or clips to it, before calling.
Px get(const Map& m, int h, int v) {
    UInt8* row = rowAt(m, v);
    int x = h - m.bounds.left;
    if (m.depth == 32) {
        const UInt8* p = row + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    if (m.depth == 16) return from16(row + x * 2);
    // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, shifted right by 5.
    bool black = (row[x >> 3] >> (7 - (x & 7))) & 1;
    UInt8 c = black ? 0 : 255;
    return {255, c, c, c};
}

// keepAlpha matters only at 32 bits; the other depths store no alpha.
void put(const Map& m, int h, int v, Px c, bool keepAlpha) {
    UInt8* row = rowAt(m, v);
    int x = h - m.bounds.left;
    if (m.depth == 32) {
        UInt8* p = row + x * 4;
        p[0] = keepAlpha ? c.a : 255;
        p[1] = c.r;
        p[2] = c.g;
        p[3] = c.b;
    } else if (m.depth == 16) {
        to16(c, row + x * 2);
    } else {
        // Black means an average channel below 128: a sum of 383 sets the bit, while grey 128
        // gives 384 and clears it.
        bool black = (unsigned(c.r) + c.g + c.b) < 3u * 128u;
        UInt8 bit = UInt8(0x80 >> (x & 7));
        if (black)
            row[x >> 3] |= bit;
        else
            row[x >> 3] = UInt8(row[x >> 3] & ~bit);
    }
}

bool inside(const Rect& r, int h, int v) {
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

// Inverted rectangles count as empty too. transfer relies on this test, since it later divides by
// the destination's width and height.
bool qdCopyEmptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// These defaults serve when there is no current port. With op at 0, blend leaves the destination's
// colour as it is and addPin gives black.
struct PortColours {
    RGBColor op{0, 0, 0};
    RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
};

PortColours portColours() {
    PortColours c;
    if (GrafPtr p = q7n::qd::currentPort()) {
        c.op = p->rgbOpColor;
        c.back = p->rgbBkColor;
    }
    return c;
}

// Works on one channel, with s, d and op from 0 to 255. The 0xFF masks drop the high bits that ~
// sets in an int and make sums and differences wrap.
int channelOp(short mode, int s, int d, int op) {
    switch (mode) {
    case srcOr:
        return s & d;
    case srcXor:
        return d ^ (~s & 0xFF);
    case srcBic:
        return (d | ~s) & 0xFF;
    case notSrcCopy:
        return ~s & 0xFF;
    case notSrcOr:
        return (~s & 0xFF) & d;
    case notSrcXor:
        return d ^ s;
    case notSrcBic:
        return (d | s) & 0xFF;
    case blend:
        // op is the source's share: s = 200, d = 100, op = 64 gives (12800 + 19100) / 255 = 125,
        // rounded down.
        return (s * op + d * (255 - op)) / 255;
    case addPin:
        return std::min(s + d, op);
    case addOver:
        // 200 + 100 = 300 wraps to 44, where addPin would stop at op.
        return (s + d) & 0xFF;
    case subPin:
        return std::max(d - s, op);
    case addMax:
        return std::max(s, d);
    case subOver:
        return (d - s) & 0xFF;
    case adMin:
        return std::min(s, d);
    default:
        return s;
    }
}

// The pixel that mode makes of source s over destination d; false when the destination stays.
bool combine(short mode, const PortColours& pc, Px s, Px& d) {
    if (mode == transparent) {
        // Port colours have 16 bits per channel, so only their high bytes are compared; alpha
        // plays no part.
        if (s.r == (pc.back.red >> 8) && s.g == (pc.back.green >> 8) && s.b == (pc.back.blue >> 8))
            return false;
        d = s;
        return true;
    }
    // The second part of the test catches mode numbers past the boolean group that are neither
    // blend nor within addPin to adMin. They copy the source whole, and put then decides whether
    // its alpha survives.
    if (mode == srcCopy || mode == ditherCopy || mode == hilite || mode == grayishTextOr ||
        (mode > notSrcBic && mode != blend && (mode < addPin || mode > adMin))) {
        d = s;
        return true;
    }
    d.r = UInt8(channelOp(mode, s.r, d.r, pc.op.red >> 8));
    d.g = UInt8(channelOp(mode, s.g, d.g, pc.op.green >> 8));
    d.b = UInt8(channelOp(mode, s.b, d.b, pc.op.blue >> 8));
    d.a = 255;
    return true;
}

// A private copy of the part of a map inside r, for copies whose source and destination overlap.
struct Snapshot {
    // map.base points into this buffer, so the Snapshot must outlive each Map copied from it, as
    // it does in transfer.
    std::vector<UInt8> bytes;
    Map map;
};

bool overlaps(const Map& a, const Map& b, const Rect& ra, const Rect& rb) {
    if (a.base != b.base) return false;
    Rect x{};
    return SectRect(&ra, &rb, &x);
}

// The copy keeps the original's coordinates, with bounds cut down to the saved part, so the
// caller's source rectangle still fits it unchanged.
void snapshot(const Map& m, const Rect& r, Snapshot& out) {
    Rect part{};
    if (!SectRect(&r, &m.bounds, &part)) part = Rect{0, 0, 0, 0};
    int bytesPerPixel = m.depth == 1 ? 0 : m.depth / 8;
    // One-bit rows are rounded up with a byte to spare: 10 pixels take 17 / 8 + 1 = 3 bytes.
    long rowBytes =
        m.depth == 1 ? (part.right - part.left + 7) / 8 + 1 : long(part.right - part.left) * bytesPerPixel;
    rowBytes = std::max(rowBytes, 1L);
    out.bytes.assign(std::size_t(rowBytes) * std::size_t(std::max(part.bottom - part.top, 0)), 0);
    // The address is taken only after assign, which may reallocate the buffer.
    out.map = Map{out.bytes.data(), rowBytes, m.depth, part};
    if (qdCopyEmptyRect(part)) return;
    // The part's left edge becomes bit 7 of the copy's first byte, whatever bit it had before, so
    // the pixels move one at a time.
    if (m.depth == 1) {
        for (int v = part.top; v < part.bottom; ++v)
            for (int h = part.left; h < part.right; ++h) put(out.map, h, v, get(m, h, v), true);
        return;
    }
    for (int v = part.top; v < part.bottom; ++v)
        std::memcpy(rowAt(out.map, v), rowAt(m, v) + long(part.left - m.bounds.left) * bytesPerPixel,
                    std::size_t(rowBytes));
}

struct MaskSource {
    Map map;
    Rect rect{};
    bool present = false;
};

// Clipping comes in stages: the destination bounds once, the region for each row, and the source
// and mask bounds for each run or pixel. Unusable arguments end the call with nothing written.
void transfer(const BitMap* srcBits, const MaskSource& mask, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, short mode, RgnHandle maskRgn) {
    Map src, dst;
    if (!srcRect || !dstRect || !readMap(srcBits, src) || !readMap(dstBits, dst)) return;
    const Rect sr = *srcRect, dr = *dstRect;
    if (qdCopyEmptyRect(sr) || qdCopyEmptyRect(dr)) return;
    Rect area{};
    if (!SectRect(&dr, &dst.bounds, &area)) return;
    Snapshot snap;
    // Without the saved copy, moving pixels down by one row would read rows already overwritten
    // and smear the first one downwards.
    if (overlaps(src, dst, sr, dr)) {
        snapshot(src, sr, snap);
        src = snap.map;
    }
    q7n::rgn::RowCursor cursor(maskRgn);
    // An empty region lets nothing through, whereas a null one means no region clipping.
    if (maskRgn && cursor.empty()) return;
    const PortColours pc = portColours();
    // Unscaled copies of this kind take the byte run below, so this flag has its effect when the
    // width is scaled.
    const bool wholePixel = (mode == srcCopy && src.depth == 32 && dst.depth == 32 && !mask.present);
    // A plain copy between maps of one depth of whole bytes per pixel: the pixels go over as they are.
    const int runBytes =
        mode == srcCopy && src.depth == dst.depth && src.depth >= 16 && !mask.present ? src.depth / 8 : 0;
    const long sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const long dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    // An unscaled plain copy between 16- and 32-bit maps converts whole runs: a picture is drawn
    // through two of them, and the pixel walk spent most of its time finding each pixel again.
    const bool convert =
        mode == srcCopy && !mask.present && src.depth != dst.depth && src.depth >= 16 && dst.depth >= 16;
    std::vector<q7n::rgn::Span> full{q7n::rgn::Span{area.left, area.right}};
    for (int v = area.top; v < area.bottom; ++v) {
        std::span<const q7n::rgn::Span> spans =
            maskRgn ? cursor.row(short(v)) : std::span<const q7n::rgn::Span>(full);
        // Measured from dr, not from the clipped area, so clipping doesn't shift the picture. With
        // 10 source rows over 20 destination rows, the row 5 below the top reads source row 5 * 10
        // / 20 = 2.
        const int sv = int(sr.top + long(v - dr.top) * sh / dh);
        for (const q7n::rgn::Span& span : spans) {
            const int h0 = std::max<int>(span.h0, area.left), h1 = std::min<int>(span.h1, area.right);
            // Only the widths must match; sv already takes care of vertical scaling.
            if ((runBytes || convert) && sw == dw) {
                // An unscaled copy of such pixels is a run of bytes, or a run converted pixel by
                // pixel: the camera frames and the off-screen worlds go through here, row by row,
                // many times a second.
                if (sv < src.bounds.top || sv >= src.bounds.bottom) continue;
                // The source's bounds in destination columns: with bounds starting at 0, sr.left =
                // -5 and dr.left = 100, copying starts at column 105 and the five before it stay.
                const int lo = std::max<int>(h0, int(src.bounds.left - sr.left + dr.left));
                const int hi = std::min<int>(h1, int(src.bounds.right - sr.left + dr.left));
                if (lo >= hi) continue;
                const long su = sr.left + (lo - dr.left);
                const UInt8* in = rowAt(src, sv) + (su - src.bounds.left) * (src.depth / 8);
                UInt8* out = rowAt(dst, v) + long(lo - dst.bounds.left) * (dst.depth / 8);
                const int n = hi - lo;
                if (src.depth == 16 && dst.depth == 32) {
                    for (int i = 0; i < n; ++i) {
                        const Px c = from16(in + 2 * i);
                        UInt8* p = out + 4 * i;
                        p[0] = 255, p[1] = c.r, p[2] = c.g, p[3] = c.b;
                    }
                } else if (src.depth == 32 && dst.depth == 16) {
                    for (int i = 0; i < n; ++i)
                        to16(Px{255, in[4 * i + 1], in[4 * i + 2], in[4 * i + 3]}, out + 2 * i);
                } else {
                    std::memmove(out, in, std::size_t(n) * runBytes);
                    // Sixteen-bit pixels are written with their unused top bit clear.
                    if (runBytes == 2)
                        for (int i = 0; i < n; ++i) out[2 * i] &= 0x7F;
                }
                continue;
            }
            // Left for this loop are scaled widths, one-bit maps, masks and modes other than
            // srcCopy.
            for (int h = h0; h < h1; ++h) {
                const int su = int(sr.left + long(h - dr.left) * sw / dw);
                if (!inside(src.bounds, su, sv)) continue;
                Px s = get(src, su, sv);
                Px d = get(dst, h, v);
                Px out = d;
                if (!combine(mode, pc, s, out)) continue;
                if (mask.present) {
                    // The mask is read at the source pixel's offset, so it scales along with the
                    // source.
                    const int mu = mask.rect.left + (su - sr.left), mv = mask.rect.top + (sv - sr.top);
                    if (!inside(mask.map.bounds, mu, mv)) continue;
                    Px m = get(mask.map, mu, mv);
                    if (mask.map.depth == 1) {
                        if (m.r != 0) continue; // white mask pixel: the destination stays
                    } else {
                        auto mix = [](int o, int dd, int mm) {
                            // Mask 0 gives the new pixel and 255 the old one; 127 rounds to
                            // nearest. o = 200, dd = 100, mm = 64 gives 44727 / 255 = 175.
                            return UInt8(((255 - mm) * o + mm * dd + 127) / 255);
                        };
                        out.r = mix(out.r, d.r, m.r);
                        out.g = mix(out.g, d.g, m.g);
                        out.b = mix(out.b, d.b, m.b);
                    }
                    out.a = 255;
                }
                put(dst, h, v, out, wholePixel);
            }
        }
    }
}

} // namespace

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
              short mode, RgnHandle maskRgn) {
    transfer(srcBits, MaskSource{}, dstBits, srcRect, dstRect, mode, maskRgn);
}

void CopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* maskRect, const Rect* dstRect) {
    CopyDeepMask(srcBits, maskBits, dstBits, srcRect, maskRect, dstRect, srcCopy, nullptr);
}

void CopyDeepMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
                  const Rect* maskRect, const Rect* dstRect, short mode, RgnHandle maskRgn) {
    MaskSource mask;
    // A missing or unreadable mask cancels the copy instead of letting it run unmasked.
    if (!maskRect || !readMap(maskBits, mask.map)) return;
    mask.rect = *maskRect;
    mask.present = true;
    transfer(srcBits, mask, dstBits, srcRect, dstRect, mode, maskRgn);
}

void ScrollRect(const Rect* r, short dh, short dv, RgnHandle updateRgn) {
    // Emptied first, so the early returns below report nothing to redraw.
    if (updateRgn) SetEmptyRgn(updateRgn);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    if (!r || !port) return;
    Rect bounds{};
    GetPortBounds(port, &bounds);
    Rect area{};
    if (!SectRect(r, &bounds, &area)) return;
    Rect moved = area;
    OffsetRect(&moved, dh, dv);
    Rect kept{};
    const bool anyKept = SectRect(&moved, &area, &kept) != 0;
    // For an area of rows 0 to 100 and dv = 10, kept is 10 to 100, from is 0 to 90, and rows 0 to
    // 10 are left to erase.
    if (anyKept) {
        Rect from = kept;
        OffsetRect(&from, short(-dh), short(-dv));
        const BitMap* bits = reinterpret_cast<const BitMap*>(*GetPortPixMap(port));
        CopyBits(bits, bits, &from, &kept, srcCopy, nullptr);
    }
    RgnHandle uncovered = NewRgn();
    RgnHandle covered = NewRgn();
    if (!uncovered || !covered) {
        if (uncovered) DisposeRgn(uncovered);
        if (covered) DisposeRgn(covered);
        return;
    }
    RectRgn(uncovered, &area);
    // When the shift carries everything out of the area, the whole area stays in uncovered.
    if (anyKept) {
        RectRgn(covered, &kept);
        DiffRgn(uncovered, covered, uncovered);
    }
    EraseRgn(uncovered);
    if (updateRgn) CopyRgn(uncovered, updateRgn);
    DisposeRgn(covered);
    DisposeRgn(uncovered);
}
