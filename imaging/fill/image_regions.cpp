/*
 * Turns pixels into QuickDraw regions and regions back into pixels. A test on each pixel either
 * feeds a region record written row by row (myBitMapToRegion) or a 1-bit bitmap that the toolbox
 * converts (Fill2Rgn, Pic2Rgn); both give the caller a new region to dispose of, or null. AndRgn,
 * NegRgn and myMapRgn go the other way first: they paint regions black into temporary white 16-bit
 * worlds, work on the pixels there, convert the outcome back and store it in a region the caller
 * already holds. Shave is separate and edits a port's 16-bit pixels in place, deciding from a
 * snapshot.
 */
#include "imaging/fill/image_regions.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"

namespace {

// Rectangles that do not meet give an empty result instead of an inverted one: columns 0 to 4
// against 6 to 9 give left 6 and right 6, so loops over it do nothing.
Rect sectRect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
    if (r.bottom < r.top) r.bottom = r.top;
    if (r.right < r.left) r.right = r.left;
    return r;
}

bool emptyRect(const Rect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Does no bounds check, so callers must pass a position inside the map. Any depth other than 16 is
// read as a 32-bit pixel.
bool selected(const PixBases& pb, int h, int v, long sel) {
    const Ptr p = pixAddr(&pb, h, v);
    if (pb.depth == 16) {
        const UInt16 c = load16(p);
        switch (sel) {
        case kRgnSelectMarked:
            return (c & 0x8000) != 0;
        case kRgnSelectNotWhite:
            return c != 0x7FFF;
        case kRgnSelectNotBW:
            return c != 0x7FFF && c != 0;
        case kRgnSelectDark:
            return false;
        case 0:
            return c == 0;
        case 0x7FFF:
            return c == 0x7FFF;
        default:
            return long(c) == long(short(sel));
        }
    }
    const UInt32 c = load32(p);
    // The not-white and not-black-or-white tests ignore alpha, while selectors 0 and 0x7FFF below
    // match only opaque black and opaque white.
    const UInt32 rgb = c & 0x00FFFFFFu;
    switch (sel) {
    case kRgnSelectMarked:
        return (c & 0x80000000u) != 0;
    case kRgnSelectNotWhite:
        return rgb != 0x00FFFFFFu;
    case kRgnSelectNotBW:
        return rgb != 0x00FFFFFFu && rgb != 0;
    case kRgnSelectDark:
        // All three levels must be at most 31: 0x1F1F1F is selected, 0x201F1F is not.
        return ((c >> 16) & 255) <= 31 && ((c >> 8) & 255) <= 31 && (c & 255) <= 31;
    case 0:
        return c == 0xFF000000u;
    case 0x7FFF:
        return c == 0xFFFFFFFFu;
    default:
        return c == UInt32(sel);
    }
}

// A new region holding the record's bytes.
RgnHandle regionFromRecord(const std::vector<short>& rec) {
    RgnHandle rgn = NewRgn();
    if (!rgn) return nullptr;
    const Size bytes = Size(rec.size() * 2);
    SetHandleSize(reinterpret_cast<Handle>(rgn), bytes);
    // Both the error and the real size are checked, because the copy below writes the full length
    // into the handle.
    if (MemError() != noErr || GetHandleSize(reinterpret_cast<Handle>(rgn)) != bytes) {
        DisposeRgn(rgn);
        return nullptr;
    }
    // The handle is dereferenced only after the resize, which may have moved its block.
    std::memcpy(*rgn, rec.data(), std::size_t(bytes));
    return rgn;
}

// Replaces dst's contents by src's bytes; false when dst cannot take them.
bool replaceRegion(RgnHandle dst, RgnHandle src) {
    // The caller's handle stays the same and only its contents change, so other holders of dst see
    // the new region.
    const Size bytes = GetHandleSize(reinterpret_cast<Handle>(src));
    SetHandleSize(reinterpret_cast<Handle>(dst), bytes);
    if (MemError() != noErr || GetHandleSize(reinterpret_cast<Handle>(dst)) != bytes) return false;
    std::memcpy(*dst, *src, std::size_t(bytes));
    return true;
}

// The 1-bit converters: bit set where test(h, v) holds, then the platform's bitmap to region.
template <class Test> RgnHandle oneBitRegion(const Rect& rect, Test test) {
    if (emptyRect(rect)) return nullptr;
    const int w = rect.right - rect.left, ht = rect.bottom - rect.top;
    // Rows are padded to whole 16-bit words: 17 pixels take 4 bytes.
    const int rowBytes = ((w + 15) / 16) * 2;
    std::vector<UInt8> bits;
    try {
        bits.assign(std::size_t(rowBytes) * std::size_t(ht), 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int v = 0; v < ht; ++v) {
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel is the highest bit of its byte: x 10 sets 0x20 in byte 1.
            if (test(rect.left + x, rect.top + v))
                bits[std::size_t(v) * rowBytes + std::size_t(x / 8)] |= UInt8(0x80 >> (x % 8));
        }
    }
    BitMap bm{};
    bm.baseAddr = reinterpret_cast<Ptr>(bits.data());
    bm.rowBytes = short(rowBytes);
    // Using rect as the bounds puts the region in the image's coordinates rather than at 0, 0.
    bm.bounds = rect;
    RgnHandle rgn = NewRgn();
    if (!rgn) return nullptr;
    if (BitMapToRegion(rgn, &bm) != noErr) {
        DisposeRgn(rgn);
        return nullptr;
    }
    return rgn;
}

// A 16-bit world over r, white, removed at the end of the scope.
class WhiteWorld16 {
public:
    // When the world cannot be made, w_ stays null and pb stays empty, so ok() must be asked
    // before anything else is used.
    explicit WhiteWorld16(const Rect& r) {
        if (MyNewGWorld(&w_, 16, &r) != noErr) {
            w_ = nullptr;
            return;
        }
        newSetPixBaseParam(GetGWorldPixMap(w_), &pb);
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) store16(pixAddr(&pb, h, v), 0x7FFF);
    }
    ~WhiteWorld16() {
        if (w_) MyDisposeGWorld(w_);
    }
    // A copy would dispose of the same world a second time.
    WhiteWorld16(const WhiteWorld16&) = delete;
    WhiteWorld16& operator=(const WhiteWorld16&) = delete;
    bool ok() const { return w_ != nullptr; }
    PixMapHandle pm() const { return GetGWorldPixMap(w_); }
    // Paints the region in black, as a black pen paints it, clipped to the world.
    void paint(RgnHandle rgn) {
        const Rect b = pb.bounds;
        q7n::rgn::forEachRow(rgn, [&](short v, std::span<const q7n::rgn::Span> spans) {
            // This leaves only the current row; the walk goes on with the next one.
            if (v < b.top || v >= b.bottom) return;
            for (const auto& s : spans) {
                for (int h = std::max<int>(s.h0, b.left); h < std::min<int>(s.h1, b.right); ++h)
                    store16(pixAddr(&pb, h, v), 0);
            }
        });
    }
    PixBases pb{};

private:
    GWorldPtr w_ = nullptr;
};

} // namespace

// A region record lists, for each row that differs from the one above, the columns where the
// selection flips. The exclusive or of a row with its predecessor gives those columns. A 2 by 2
// block at 1, 1 writes 1, 1, 3, 0x7FFF for row 1, nothing for row 2, and 3, 1, 3, 0x7FFF for row
// 3; a last 0x7FFF ends the record.
RgnHandle myBitMapToRegion(PixMapHandle pm, Rect rect, long selector) {
    if (emptyRect(rect) || !pm) return nullptr;
    PixBases pb{};
    newSetPixBaseParam(pm, &pb);
    const Rect in = sectRect(rect, pb.bounds);
    const int w = rect.right - rect.left;
    std::vector<short> rec;
    std::vector<UInt8> a, b, c;
    try {
        a.assign(std::size_t(w), 0);
        b.assign(std::size_t(w), 0);
        c.assign(std::size_t(w), 0);
        rec.reserve(64);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The first five words, size and bounds, are reserved here and filled in at the end.
    rec.resize(5);
    // The box starts inside out so that the first flip sets every side; if it is still inverted
    // after the loop, nothing was selected.
    Rect box{32000, 32000, -32000, -32000};
    // The loop runs one row past the rectangle to close shapes that touch its bottom edge.
    for (int v = rect.top; v <= rect.bottom; ++v) {
        const bool closing = v == rect.bottom;
        if (!closing) {
            // Only the part of the row inside the map is asked, from a copy of the bases: written
            // bytes may alias anything the function's own bases were handed to.
            std::fill(a.begin(), a.end(), UInt8(0));
            // Columns and rows outside the map count as not selected, so rect may reach beyond it.
            const int x0 = std::max(rect.left, in.left), x1 = std::min(rect.right, in.right);
            if (v >= in.top && v < in.bottom && x0 < x1) {
                const PixBases bases = pb;
                UInt8* out = a.data() + (x0 - rect.left);
                for (int x = x0; x < x1; ++x) out[x - x0] = selected(bases, x, v, selector) ? 0xFF : 0;
            }
            // The exclusive or below overwrites a, so c keeps the plain row for comparison with
            // the next one.
            c = a;
        }
        bool any = false;
        for (int i = 0; i < w; ++i) {
            a[std::size_t(i)] ^= b[std::size_t(i)];
            any = any || a[std::size_t(i)] != 0;
        }
        if (any) {
            rec.push_back(short(v));
            bool open = false;
            for (int x = rect.left; x < rect.right; ++x) {
                const bool on = a[std::size_t(x - rect.left)] != 0;
                if (on && !open) {
                    rec.push_back(short(x));
                    box.left = std::min(box.left, short(x));
                    open = true;
                } else if (!on && open) {
                    rec.push_back(short(x));
                    box.right = std::max(box.right, short(x));
                    open = false;
                }
            }
            // A run that reaches the right edge has no unselected pixel to end it, so it is closed
            // at rect.right.
            if (open) {
                rec.push_back(rect.right);
                box.right = std::max(box.right, rect.right);
            }
            box.top = std::min(box.top, short(v));
            box.bottom = std::max(box.bottom, short(v));
            // The record is checked at each row's end; a row never writes into a fixed area,
            // so a wide last row cannot run past it.
            if (int(rec.size()) - 5 >= kBitMapRgnMaxWords) return nullptr;
            rec.push_back(0x7FFF);
        }
        // Prepares the closing row, which reads no pixels: the last row against an empty b gives
        // the same flips as an empty row below it would.
        if (v + 1 == rect.bottom) {
            std::fill(b.begin(), b.end(), 0);
            a = c;
        } else {
            b = c;
        }
    }
    rec.push_back(0x7FFF);
    std::size_t size = rec.size() * 2;
    // 12 bytes is a record without flips. 28 bytes is two rows of two flips each, which can only
    // be a plain rectangle, as in the 2 by 2 example. Both shrink to the 10-byte form, where the
    // bounds say everything.
    if (size == 12 || size == 28) {
        rec.resize(5);
        size = 10;
    }
    if (box.top >= box.bottom || box.left >= box.right) box = Rect{0, 0, 0, 0};
    rec[0] = short(size);
    rec[1] = box.top;
    rec[2] = box.left;
    rec[3] = box.bottom;
    rec[4] = box.right;
    return regionFromRecord(rec);
}

RgnHandle Fill2Rgn(PixMapHandle pm, Rect rect) {
    if (!pm) return nullptr;
    PixBases pb{};
    newSetPixBaseParam(pm, &pb);
    const Rect in = sectRect(rect, pb.bounds);
    return oneBitRegion(rect, [&](int h, int v) {
        // Looks only at the top bit of the pixel's first byte in memory, whatever the depth.
        return h >= in.left && h < in.right && v >= in.top && v < in.bottom &&
               (UInt8(*pixAddr(&pb, h, v)) & 0x80) != 0;
    });
}

RgnHandle Pic2Rgn(PixMapHandle pm, Rect rect, long colour, unsigned char keep) {
    if (!pm) return nullptr;
    PixBases pb{};
    newSetPixBaseParam(pm, &pb);
    const Rect in = sectRect(rect, pb.bounds);
    return oneBitRegion(rect, [&](int h, int v) {
        // Pixels outside the map are left out before keep is looked at, so rejecting a colour does
        // not select them.
        if (h < in.left || h >= in.right || v < in.top || v >= in.bottom) return false;
        long value = 0;
        if (pb.depth == 16) {
            SInt16 s;
            std::memcpy(&s, pixAddr(&pb, h, v), 2);
            // A 16-bit pixel is compared with its sign extended: 0xFFFF equals colour -1, not
            // 65535. At 32 bits only the low 32 bits count, so the sign is of no matter.
            value = s;
        } else if (pb.depth == 32) {
            UInt32 s;
            std::memcpy(&s, pixAddr(&pb, h, v), 4);
            value = long(SInt32(s));
            return (UInt32(value) == UInt32(colour)) == (keep != 0);
        } else {
            return false;
        }
        return (value == colour) == (keep != 0);
    });
}

RgnHandle Fill2Rgn(PixMapHandle pm, Rect rect, long colour) {
    return Pic2Rgn(pm, rect, colour, 1);
}
RgnHandle Pic2RgnThisColor(PixMapHandle pm, Rect rect, long colour) {
    return Pic2Rgn(pm, rect, colour, 1);
}
RgnHandle Pic2RgnRejectColor(PixMapHandle pm, Rect rect, long colour) {
    return Pic2Rgn(pm, rect, colour, 0);
}

// result is written only after a and b were last read, so it may be one of them.
void AndRgn(RgnHandle a, RgnHandle b, RgnHandle result) {
    if (!a || !b || !result) return;
    RgnHandle sect = NewRgn();
    if (!sect) {
        SetEmptyRgn(result);
        return;
    }
    // The toolbox intersection serves only to settle the case without overlap before two worlds
    // are allocated.
    SectRgn(a, b, sect);
    const bool none = EmptyRgn(sect);
    DisposeRgn(sect);
    if (none) {
        SetEmptyRgn(result);
        return;
    }
    Rect ra, rb, box;
    GetRegionBounds(a, &ra);
    GetRegionBounds(b, &rb);
    UnionRect(&ra, &rb, &box);
    WhiteWorld16 wa(box), wb(box);
    if (!wa.ok() || !wb.ok()) {
        SetEmptyRgn(result);
        return;
    }
    wa.paint(a);
    wb.paint(b);
    for (int v = box.top; v < box.bottom; ++v) {
        for (int h = box.left; h < box.right; ++h) {
            const bool both = load16(pixAddr(&wa.pb, h, v)) == 0 && load16(pixAddr(&wb.pb, h, v)) == 0;
            // wb takes the outcome in place, which works because each pixel of it is read just
            // before it is written.
            store16(pixAddr(&wb.pb, h, v), both ? 0 : 0x7FFF);
        }
    }
    if (RgnHandle r = Pic2Rgn(wb.pm(), box, 0, 1)) {
        CopyRgn(r, result);
        DisposeRgn(r);
    }
}

// The region becomes the part of rect it did not cover, and what lay outside rect is dropped:
// columns 0 to 4 with a rect from 2 to 8 leave 4 to 8. If the world or the conversion fails, the
// region keeps its old contents.
void NegRgn(RgnHandle region, Rect rect) {
    if (!region || emptyRect(rect)) return;
    WhiteWorld16 w(rect);
    if (!w.ok()) return;
    w.paint(region);
    for (int v = rect.top; v < rect.bottom; ++v) {
        for (int h = rect.left; h < rect.right; ++h) {
            const Ptr p = pixAddr(&w.pb, h, v);
            store16(p, load16(p) == 0 ? 0x7FFF : 0);
        }
    }
    if (RgnHandle r = Pic2Rgn(w.pm(), rect, 0, 1)) {
        CopyRgn(r, region);
        DisposeRgn(r);
    }
}

// Within its own bounds only holes and notches remain. An empty region has empty bounds and stays
// as it is.
void NegRgn(RgnHandle region) {
    if (!region) return;
    Rect r;
    GetRegionBounds(region, &r);
    NegRgn(region, r);
}

short checkRgnFormat(RgnHandle region, unsigned char enable) {
    if (!enable || !region || !*region) return 0;
    const Size size = GetHandleSize(reinterpret_cast<Handle>(region));
    if (size < 8) return 0;
    UInt16 first;
    UInt32 length;
    std::memcpy(&first, *region, 2);
    std::memcpy(&length, reinterpret_cast<const UInt8*>(*region) + 4, 4);
    // A handle of this kind starts with the word 2 and stores its length at byte 4. The classic
    // record starts with its own byte size, at least 10, so the two cannot be confused.
    return first == 2 && Size(length) == size ? 2 : 0;
}

void myMapRgn(RgnHandle region, Rect* from, Rect* to) {
    if (!region || !from || !to) return;
    const int fw = from->right - from->left, fh = from->bottom - from->top;
    const int tw = to->right - to->left, th = to->bottom - to->top;
    // With equal sizes a shift is exact and needs no worlds; it also keeps parts outside from,
    // which the painted route clips away.
    if (fw == tw && fh == th) {
        OffsetRgn(region, short(to->left - from->left), short(to->top - from->top));
        return;
    }
    bool mapped = false;
    if (!emptyRect(*from) && !emptyRect(*to)) {
        WhiteWorld16 src(*from), dst(*to);
        if (src.ok() && dst.ok()) {
            src.paint(region);
            CopyBits(reinterpret_cast<const BitMap*>(*src.pm()), reinterpret_cast<const BitMap*>(*dst.pm()),
                     from, to, srcCopy, nullptr);
            // This gives null when the scaled outline exceeds the record's word limit; mapped then
            // stays false and MapRgn does the work.
            if (RgnHandle r = myBitMapToRegion(dst.pm(), *to, kRgnSelectNotWhite)) {
                mapped = replaceRegion(region, r);
                DisposeRgn(r);
            }
        }
    }
    if (!mapped) MapRgn(region, from, to);
}

short Shave(GrafPtr port, short colour, Rect rect) {
    if (!port || emptyRect(rect)) return 0;
    PixMapHandle pm = GetPortPixMap(port);
    if (!pm || (**pm).pixelSize != 16) return 0;
    PixBases pb{};
    newSetPixBaseParam(pm, &pb);
    rect = sectRect(rect, pb.bounds);
    if (emptyRect(rect)) return 0;
    const int w = rect.right - rect.left + 2, ht = rect.bottom - rect.top + 2;
    // The copy the decisions read: rect grown by one pixel, white outside the port's pixels.
    std::vector<UInt16> copy;
    try {
        // The extra pixel on each side lets pattern look at all eight neighbours without bounds
        // checks. Only rect's own pixels are copied in, so a neighbour just outside rect counts as
        // white even where the port has a pixel.
        copy.assign(std::size_t(w) * std::size_t(ht), 0x7FFF);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    auto at = [&](int h, int v) -> UInt16& {
        return copy[std::size_t(v - rect.top + 1) * std::size_t(w) + std::size_t(h - rect.left + 1)];
    };
    for (int v = rect.top; v < rect.bottom; ++v)
        for (int h = rect.left; h < rect.right; ++h) at(h, v) = load16(pixAddr(&pb, h, v));
    const UInt16 col = UInt16(colour);
    // North-west first, most significant bit first.
    static constexpr int kSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                         {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    static constexpr UInt8 kPatterns[16] = {0x42, 0x18, 0x81, 0x24, 0x07, 0xE0, 0x94, 0x29,
                                            0x82, 0x22, 0x44, 0x41, 0x30, 0x11, 0x88, 0x0C};
    auto pattern = [&](int h, int v) {
        unsigned p = 0;
        // Each step shifts one neighbour in, so a west neighbour alone, fourth of eight, gives
        // 0x10.
        for (const auto& s : kSteps) p = (p << 1) | (at(h + s[0], v + s[1]) == col ? 1u : 0u);
        return UInt8(p);
    };
    short removed = 0;
    for (int v = rect.top; v < rect.bottom; ++v) {
        for (int h = rect.left; h < rect.right; ++h) {
            if (at(h, v) != col) continue;
            const UInt8 p = pattern(h, v);
            // A pixel with one neighbour or none is blackened but not counted, so a return of 0
            // does not mean the port is unchanged.
            if (std::popcount(unsigned(p)) <= 1) {
                store16(pixAddr(&pb, h, v), 0);
            } else if (std::find(std::begin(kPatterns), std::end(kPatterns), p) != std::end(kPatterns)) {
                store16(pixAddr(&pb, h, v), 0);
                ++removed;
            }
        }
    }
    // The second pass still reads the snapshot: pixels removed above count as neighbours here and
    // are not filled again. A pixel of another colour takes the colour when at least 6 of its 8
    // neighbours had it.
    for (int v = rect.top; v < rect.bottom; ++v) {
        for (int h = rect.left; h < rect.right; ++h) {
            if (at(h, v) == col) continue;
            if (std::popcount(unsigned(pattern(h, v))) >= 6) store16(pixAddr(&pb, h, v), col);
        }
    }
    return removed;
}
