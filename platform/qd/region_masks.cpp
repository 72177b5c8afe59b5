// Regions as mask images. The shape algebra itself (union, intersection, offsets, hit tests) is
// the toolbox's, in regions.cpp: the `_mm` calls add the rules of this family (what counts as
// content, which results are kept, the large form, the entry limit) and go through masks only
// where the result is a picture operation (insetting and mapping scale the mask).
#include "platform/qd/region_masks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/geometry/rotation.h"
#include "platform/qd/pictures.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/frame_limits.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_raster_impl.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

// The first word of a classic region is its size in bytes, at least 10, so a 2 there can mark the
// large form without being mistaken for a size.
constexpr UInt16 kLargeForm = 2;
// A classic region of just the size word and the bounds, with no scan lines: a plain rectangle.
constexpr UInt16 kRectForm = 10;
constexpr int kLargeHeader = 14; // word, 32-bit size, bounds

bool maskEmptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}
// The left edge is not looked at; the other three edges decide.
bool wideOpen(const Rect& r) {
    return r.top == -32767 && r.bottom == 32767 && r.right == 32767;
}

Handle asHandle(RgnHandle r) {
    return reinterpret_cast<Handle>(r);
}

// What the first bytes of a region handle say.
struct RgnView {
    // For a classic region word and size are equal. For the large form word is the mark 2 and size
    // comes from the 32-bit field after it.
    UInt16 word = 0;
    long size = 0;
    Rect bounds{};
    // Points into the handle's block, so it must be read again after a call that may move or
    // resize that block.
    const UInt8* data = nullptr;
    // The real length of the handle, which may differ from the size the region claims: RectRgn_mm
    // writes 52 bytes for a region of size 10.
    long bytes = 0;
};

// False for a null or emptied handle and for a block too short for its header. The claimed size is
// not compared with the block here, so code that reads past the header must check it.
bool view(RgnHandle region, RgnView& v) {
    if (!region || !*region) return false;
    v.bytes = long(GetHandleSize(asHandle(region)));
    v.data = reinterpret_cast<const UInt8*>(*region);
    if (v.bytes < 2) return false;
    // The fields are copied out with memcpy because the 32-bit size of the large form lies at
    // offset 2, which is not aligned for it.
    std::memcpy(&v.word, v.data, 2);
    auto readRect = [&](int at) {
        std::memcpy(&v.bounds.top, v.data + at, 2);
        std::memcpy(&v.bounds.left, v.data + at + 2, 2);
        std::memcpy(&v.bounds.bottom, v.data + at + 4, 2);
        std::memcpy(&v.bounds.right, v.data + at + 6, 2);
    };
    if (v.word == kLargeForm) {
        if (v.bytes < kLargeHeader) return false;
        SInt32 s;
        std::memcpy(&s, v.data + 2, 4);
        v.size = s;
        readRect(6);
        return true;
    }
    if (v.bytes < 10) return false;
    v.size = v.word;
    readRect(2);
    return true;
}

// The rule the whole family builds on: a zero first word, empty bounds and the wide-open rectangle
// all count as no content, and make no mask.
bool hasContent(const RgnView& v) {
    return v.word != 0 && !maskEmptyRect(v.bounds) && !wideOpen(v.bounds);
}
bool hasContent(RgnHandle r) {
    RgnView v;
    return view(r, v) && hasContent(v);
}

// Computed as long, since two 16-bit edges can lie up to 65535 apart, more than a short can hold.
long maskWidthOf(const Rect& r) {
    return long(r.right) - r.left;
}
long maskHeightOf(const Rect& r) {
    return long(r.bottom) - r.top;
}

UInt8* maskRowOf(const vImage_Buffer& b, long y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes;
}

// Marks columns [x0, x1) of mask row y inside, clipped to the mask.
void fillSpan(const vImage_Buffer& m, long y, long x0, long x1) {
    if (y < 0 || y >= long(m.height)) return;
    x0 = std::max(x0, 0L);
    x1 = std::min(x1, long(m.width));
    if (x0 >= x1) return;
    // Sets all four bytes, so a pixel inside is opaque white; alpha, the first byte, is what the
    // readers of a mask test.
    std::memset(maskRowOf(m, y) + x0 * 4, 0xFF, std::size_t(x1 - x0) * 4);
}

// Past the header come 32-bit words: first a part that is skipped up to the mark 0x80000000, then
// records of a word count (itself included), column pairs and the row where the band ends. With
// bounds.top 10, the record 4, 20, 50, 15 fills columns 20 to 49 of rows 10 to 14.
void fillLargeForm(const RgnView& v, const vImage_Buffer& m) {
    const long words = (v.bytes - kLargeHeader) / 4;
    auto word = [&](long i) {
        SInt32 w;
        std::memcpy(&w, v.data + kLargeHeader + i * 4, 4);
        return w;
    };
    long i = 0;
    while (i < words && UInt32(word(i)) != 0x80000000u) ++i;
    // Steps over the mark. Without a mark i ends beyond words, the loop below does not run and the
    // mask stays clear.
    ++i;
    long prevY = v.bounds.top;
    while (i < words) {
        const SInt32 n = word(i);
        // A count that is too small or runs past the block ends the reading; the bands drawn so
        // far stay.
        if (n < 2 || i + n > words) return;
        const SInt32 y = word(i + n - 1);
        if (y == 0x7FFFFFFF) return;
        // A shorter record has no column pair: it fills nothing, but still moves prevY down and so
        // leaves a blank band.
        if (n >= 4) {
            for (long row = prevY; row < y; ++row)
                for (long k = 1; k + 1 < n - 1; k += 2)
                    fillSpan(m, row - v.bounds.top, long(word(i + k)) - v.bounds.left,
                             long(word(i + k + 1)) - v.bounds.left);
        }
        prevY = y;
        i += n;
    }
}

// A region the toolbox's algebra can read: the region itself, or its classic form when it comes
// in the large form.
class Classic {
public:
    // A classic region is passed through and stays the caller's. A large one goes through a mask
    // into a new region that this object owns; if that fails get() is null, so callers test it.
    explicit Classic(RgnHandle r) : rgn_(r) {
        RgnView v;
        if (view(r, v) && v.word == kLargeForm) {
            vImage_Buffer m{};
            if (Rgn2Vimage_Buffer(r, &m)) {
                owned_ = vImage2Region(&m, &v.bounds);
                std::free(m.data);
            }
            rgn_ = owned_;
        }
    }
    ~Classic() {
        if (owned_) DisposeRgn(owned_);
    }
    // Two copies would dispose of the same owned_ handle twice.
    Classic(const Classic&) = delete;
    Classic& operator=(const Classic&) = delete;
    RgnHandle get() const { return rgn_; }

private:
    RgnHandle rgn_ = nullptr;
    RgnHandle owned_ = nullptr;
};

// Counts the 16-bit words after the 10-byte header; a size of 28 gives 9. Rectangles and the large
// form have none by this count and so pass the limit.
long entriesOf(RgnHandle r) {
    RgnView v;
    if (!view(r, v) || v.word <= kRectForm) return 0;
    return (v.size - 10) / 2;
}

void writeRegionBytes(RgnHandle dst, const void* bytes, long size) {
    if (!dst) return;
    // Resizing may move the block, so *dst is read only afterwards, and bytes must not point into
    // a handle. If memory fails the old contents stay.
    SetHandleSize(asHandle(dst), size);
    if (MemError() != noErr) return;
    std::memcpy(*dst, bytes, std::size_t(size));
}

// Replaces d with the toolbox's result r when it stays inside the entry limit.
void keepResult(RgnHandle result, RgnHandle d) {
    // At or over the limit d silently keeps its former shape.
    if (result && entriesOf(result) < kMaxMaskRgnEntries) CopyRgn_mm(result, d);
}

// Mask pixel sampled for scaling: the source pixel under the centre of the destination pixel.
void scaleMask(const vImage_Buffer& src, const vImage_Buffer& dst) {
    for (std::size_t y = 0; y < dst.height; ++y) {
        // Doubling both sides avoids fractions: 4 source rows onto 2 give rows 1 and 3, and 2 onto
        // 4 give 0, 0, 1, 1. Neither image may be empty, or this divides by zero or wraps.
        std::size_t sy = std::min(src.height - 1, (2 * y + 1) * src.height / (2 * dst.height));
        for (std::size_t x = 0; x < dst.width; ++x) {
            std::size_t sx = std::min(src.width - 1, (2 * x + 1) * src.width / (2 * dst.width));
            std::memcpy(maskRowOf(dst, long(y)) + x * 4, maskRowOf(src, long(sy)) + sx * 4, 4);
        }
    }
}

// Source-over drawing of a mask image into a port's pixel map at bounds (port coordinates).
enum class Blend { kNormal, kColour };

void drawMaskIntoPort(GrafPtr port, const vImage_Buffer& mask, const Rect& bounds, Blend blend) {
    if (!port || !port->portPixMap || !*port->portPixMap) return;
    const PixMap& pm = **port->portPixMap;
    if (!pm.baseAddr || (pm.pixelSize != 16 && pm.pixelSize != 32)) return;
    Rect area{};
    // Cut to the pixel map and to the port, so rows and columns are in range on the port's side.
    // On the mask's side the caller must pass a mask at least as large as bounds.
    if (!SectRect(&bounds, &pm.bounds, &area) || !SectRect(&area, &port->portRect, &area)) return;
    const int bpp = pm.pixelSize / 8;
    for (int v = area.top; v < area.bottom; ++v) {
        const UInt8* mrow = maskRowOf(mask, v - bounds.top);
        // Rows count from the pixel map's bounds, not from the port rectangle, since those bounds
        // give the coordinates of the first pixel.
        UInt8* prow = reinterpret_cast<UInt8*>(pm.baseAddr) + long(v - pm.bounds.top) * pm.rowBytes;
        for (int h = area.left; h < area.right; ++h) {
            const UInt8* s = mrow + (h - bounds.left) * 4;
            const int a = s[0];
            if (a == 0) continue;
            UInt8* p = prow + (h - pm.bounds.left) * bpp;
            int d[3];
            if (bpp == 4) {
                d[0] = p[1], d[1] = p[2], d[2] = p[3];
            } else {
                // Reads a 16-bit pixel high byte first and widens each colour by repeating its top
                // bits, so that blending works on 0 to 255 at both depths.
                unsigned w = unsigned(p[0] << 8) | p[1];
                for (int c = 0; c < 3; ++c) {
                    unsigned c5 = (w >> (10 - 5 * c)) & 31;
                    d[c] = int((c5 << 3) | (c5 >> 2));
                }
            }
            int src[3] = {s[1], s[2], s[3]};
            if (blend == Blend::kColour) {
                // Hue and saturation of the source, luminosity of the destination: a grey source
                // leaves the destination's own grey level.
                const int lum = (30 * d[0] + 59 * d[1] + 11 * d[2]) / 100;
                src[0] = src[1] = src[2] = lum;
            }
            int out[3];
            // The source is not premultiplied, so it is weighted by alpha here: 200 at alpha 128
            // over 100 gives (25600 + 12700) / 255 = 150. Alpha 255 gives the source exactly.
            for (int c = 0; c < 3; ++c) out[c] = (src[c] * a + d[c] * (255 - a)) / 255;
            if (bpp == 4) {
                p[0] = 255;
                p[1] = UInt8(out[0]), p[2] = UInt8(out[1]), p[3] = UInt8(out[2]);
            } else {
                unsigned w =
                    (unsigned(out[0] >> 3) << 10) | (unsigned(out[1] >> 3) << 5) | unsigned(out[2] >> 3);
                p[0] = UInt8(w >> 8);
                p[1] = UInt8(w);
            }
        }
    }
}

// Mask of a region for the length of a scope. Pixel (0, 0) of buf lies at the top-left of bounds.
// When ok is false buf.data is still null, which free accepts.
struct MaskOf {
    vImage_Buffer buf{};
    Rect bounds{};
    bool ok = false;
    explicit MaskOf(RgnHandle r) {
        RgnView v;
        if (!view(r, v)) return;
        bounds = v.bounds;
        ok = Rgn2Vimage_Buffer(r, &buf) != 0;
    }
    ~MaskOf() { std::free(buf.data); }
    MaskOf(const MaskOf&) = delete;
    MaskOf& operator=(const MaskOf&) = delete;
};

// Collects the shape's runs row by row and lets setFromRows build the region. Rows without runs
// are left out. A result at the entry limit is disposed of and null returned; otherwise the region
// is the caller's.
RgnHandle rgnFromRows(const q7n::qd::Shape& s) {
    RgnHandle r = NewRgn_mm();
    if (!r) return nullptr;
    std::vector<std::pair<short, std::vector<q7n::rgn::Span>>> rows;
    q7n::qd::Runs runs;
    for (int v = s.box.top; v < s.box.bottom; ++v) {
        runs.clear();
        s.row(v, runs);
        if (runs.empty()) continue;
        std::vector<q7n::rgn::Span> spans;
        for (const q7n::qd::Run& run : runs) spans.push_back({short(run.h0), short(run.h1)});
        rows.emplace_back(short(v), std::move(spans));
    }
    if (q7n::rgn::setFromRows(r, rows) != noErr || entriesOf(r) >= kMaxMaskRgnEntries) {
        DisposeRgn(r);
        return nullptr;
    }
    return r;
}

} // namespace

int makeMaskBuffer(long width, long height, vImage_Buffer* buffer) {
    if (!buffer || !q7n::frameWithinLimit(width, height)) return 0;
    // Rounds to a multiple of 16 with at least 16 bytes to spare: 3 pixels (12 bytes) and 4 pixels
    // (16 bytes) both take 32. Code must therefore step by rowBytes, never by width × 4.
    const std::size_t rowBytes = std::size_t((width * 4 + 31) & ~15L);
    // Zeroed memory makes the new mask empty (transparent), so the fillers need to write only the
    // inside. The caller frees it with free.
    void* data = std::calloc(std::size_t(height), rowBytes);
    if (!data) return 0;
    *buffer = vImage_Buffer{data, vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    return 1;
}

void clearVimage_Buffer(vImage_Buffer* buffer) {
    if (buffer && buffer->data) std::memset(buffer->data, 0, buffer->rowBytes * buffer->height);
}

// Builds the mask in a local buffer and hands it over at the end, so a failure leaves *buffer
// untouched. On success the caller owns its data.
int Rgn2Vimage_Buffer(RgnHandle region, vImage_Buffer* buffer) {
    RgnView v;
    if (!buffer || !view(region, v) || !hasContent(v)) return 0;
    vImage_Buffer m{};
    if (!makeMaskBuffer(maskWidthOf(v.bounds), maskHeightOf(v.bounds), &m)) return 0;
    if (v.word == kRectForm) {
        for (std::size_t y = 0; y < m.height; ++y) std::memset(maskRowOf(m, long(y)), 0xFF, m.width * 4);
    } else if (v.word == kLargeForm) {
        fillLargeForm(v, m);
    } else if (v.word > kRectForm) {
        // The rows come in the region's own coordinates; taking off the top-left of the bounds
        // turns them into mask rows and columns.
        q7n::rgn::forEachRow(region, [&](short row, std::span<const q7n::rgn::Span> spans) {
            for (const q7n::rgn::Span& s : spans)
                fillSpan(m, long(row) - v.bounds.top, long(s.h0) - v.bounds.left, long(s.h1) - v.bounds.left);
        });
    }
    *buffer = m;
    return 1;
}

// Writes the classic form, in which a scan line lists only the stretches that changed against the
// row above. A solid 2 × 2 mask at top 5, left 3 gives 5, 3, 5, end, then 7, 3, 5, end, then a
// last end: nine words. The caller disposes of the region.
RgnHandle vImage2Region(const vImage_Buffer* mask, const Rect* bounds) {
    if (!mask || !bounds || !mask->data) return nullptr;
    const long width = std::max(0L, maskWidthOf(*bounds));
    const long height = std::max(0L, maskHeightOf(*bounds));
    std::vector<UInt8> prev(std::size_t(width), 0), cur(std::size_t(width), 0);
    std::vector<short> data;
    bool overflow = false;
    // Every word appended counts against the limit, so no row can slip past it.
    auto append = [&](long w) {
        if (long(data.size()) >= kMaxMaskRgnEntries) {
            overflow = true;
            return;
        }
        data.push_back(short(w));
    };
    Rect run{32767, 32767, -32767, -32767}; // top, left, bottom, right, extended as lines are written
    // Goes one row past the bottom. That row counts as outside, so whatever is still open gets its
    // closing line.
    for (long y = 0; y <= height && !overflow; ++y) {
        for (long x = 0; x < width; ++x) {
            // Bounds larger than the mask are allowed; the pixels beyond it count as outside.
            bool in = y < height && y < long(mask->height) && x < long(mask->width) &&
                      maskRowOf(*mask, y)[x * 4] != 0;
            cur[std::size_t(x)] = in ? 1 : 0;
        }
        bool lineOpen = false;
        long x = 0;
        while (x < width && !overflow) {
            if (cur[std::size_t(x)] == prev[std::size_t(x)]) {
                ++x;
                continue;
            }
            long end = x;
            while (end < width && cur[std::size_t(end)] != prev[std::size_t(end)]) ++end;
            const long v = bounds->top + y;
            // The row number is written at the first change, so a row equal to the one above takes
            // no words.
            if (!lineOpen) {
                append(v);
                run.top = short(std::min<long>(run.top, v));
                run.bottom = short(std::max<long>(run.bottom, v));
                lineOpen = true;
            }
            append(bounds->left + x);
            append(bounds->left + end);
            // The box grows from the points written, not from the bounds given, so blank margins
            // of the mask do not end up in it.
            run.left = short(std::min<long>(run.left, bounds->left + x));
            run.right = short(std::max<long>(run.right, bounds->left + end));
            x = end;
        }
        if (lineOpen) append(kRgnEndMark);
        // This row becomes the one to compare with; the old one is overwritten in full on the next
        // pass.
        prev.swap(cur);
    }
    append(kRgnEndMark);
    // A region cut off at the limit would lack its closing lines, so none is made.
    if (overflow) return nullptr;
    long size = 10 + long(data.size()) * 2;
    // Only the last end mark was written: the mask is empty, and so is the region.
    if (size == 12) {
        size = 10;
        run = Rect{0, 0, 0, 0};
    } else if (size == 28) {
        size = 10;
    }
    if (run.top > run.bottom) run = Rect{0, 0, 0, 0};
    auto rgn = reinterpret_cast<RgnHandle>(NewHandleClear(size));
    if (!rgn) return nullptr;
    (**rgn).rgnSize = UInt16(size);
    (**rgn).rgnBBox = run;
    if (size > 10) std::memcpy(reinterpret_cast<UInt8*>(*rgn) + 10, data.data(), data.size() * 2);
    return rgn;
}

// Leaves the outline: eight times a pixel's alpha minus its eight neighbours. Inside a solid area
// that is 0, on a straight edge 3 × 255, cut to 255, and outside it is never above 0. The line
// lies within the shape, one pixel wide. Masks under 4 pixels either way stay filled.
void FrameRgn_Frame(vImage_Buffer* mask) {
    if (!mask || !mask->data || mask->width < 4 || mask->height < 4) return;
    const long w = long(mask->width), h = long(mask->height);
    // Works from a copy of the alpha, because the mask is changed in place and later pixels still
    // need their neighbours' old values.
    std::vector<UInt8> alpha(std::size_t(w * h));
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) alpha[std::size_t(y * w + x)] = maskRowOf(*mask, y)[x * 4];
    auto a = [&](long x, long y) {
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : int(alpha[std::size_t(y * w + x)]);
    };
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            int sum = 8 * a(x, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy) sum -= a(x + dx, y + dy);
            maskRowOf(*mask, y)[x * 4] = UInt8(std::clamp(sum, 0, 255));
        }
}

// Gives 10 for a rectangle in either form, 0 for an unreadable region or a wide-open rectangle,
// and otherwise the size the region claims.
long GetReginType_mm(RgnHandle region) {
    RgnView v;
    if (!view(region, v)) return 0;
    const bool rect = v.word == kRectForm || (v.word == kLargeForm && v.size == 52);
    if (rect) return wideOpen(v.bounds) ? 0 : 10;
    return v.size;
}

long GetRegionSize_mm(RgnHandle region) {
    RgnView v;
    return view(region, v) ? v.size : 0;
}

void GetRegionBounds_mm(RgnHandle region, Rect* bounds) {
    RgnView v;
    if (!bounds || !view(region, v)) return;
    // These words are neither a classic size nor the large mark, so what follows is not taken as
    // bounds and the caller's rect stays as it was.
    if (v.word >= 1 && v.word <= 9 && v.word != kLargeForm) return;
    *bounds = v.bounds;
}

RgnHandle getRgnHandle_mm(RgnHandle region) {
    return hasContent(region) ? region : nullptr;
}

Boolean EmptyRgn_mm(RgnHandle region) {
    return !hasContent(region);
}

void testRgn(RgnHandle region) {
    if (!region) return;
    std::printf(hasContent(region) ? "is old rgn\n" : "!is mac rgn\n");
}

RgnHandle getClipRgn(CGrafPtr port) {
    return port ? port->clipRgn : nullptr;
}

// Without a clip region it returns 0 and leaves rect alone, so rect needs a value beforehand if it
// is used regardless.
long getClipRect_mm(CGrafPtr port, Rect* rect) {
    RgnHandle clip = getClipRgn(port);
    if (!clip) return 0;
    GetRegionBounds_mm(clip, rect);
    return GetReginType_mm(clip);
}

RgnHandle rect2rgn_mm(const Rect* rect) {
    if (!rect) return nullptr;
    RgnHandle r = NewRgn_mm();
    if (r) RectRgn(r, rect);
    return r;
}

RgnHandle ovale2rgn_mm(const Rect* rect) {
    if (!rect || maskEmptyRect(*rect)) return nullptr;
    return rgnFromRows(q7n::qd::ovalShape(*rect));
}

RgnHandle poly2rgn_mm(PolyHandle polygon) {
    if (!polygon || !*polygon) return nullptr;
    // A polygon is a 2-byte size, an 8-byte box and 4 bytes per point: size 22 gives 3 points, the
    // fewest that enclose anything. The handle must really hold them all.
    const long count = ((**polygon).polySize - 10) / 4;
    if (count < 3 || long(GetHandleSize(reinterpret_cast<Handle>(polygon))) < 10 + count * 4) return nullptr;
    std::vector<q7n::rgn::Edge> edges;
    const Point* pts = (**polygon).polyPoints;
    // The modulo joins the last point to the first, closing the outline. The points are copied
    // into edges before NewRgn_mm, which may move the polygon's block.
    for (long i = 0; i < count; ++i) edges.push_back({pts[i], pts[(i + 1) % count]});
    RgnHandle r = NewRgn_mm();
    if (!r) return nullptr;
    if (q7n::rgn::setFromOutline(r, edges) != noErr || entriesOf(r) >= kMaxMaskRgnEntries) {
        DisposeRgn(r);
        return nullptr;
    }
    return r;
}

RgnHandle NewRgn_mm() {
    // Ten zero bytes: the first word is 0, so the new region has no content until it is filled.
    return reinterpret_cast<RgnHandle>(NewHandleClear(10));
}

void DisposeRgn_mm(RgnHandle region) {
    if (region) DisposeHandle(asHandle(region));
}

void CopyRgn_mm(RgnHandle src, RgnHandle dst) {
    if (!src || !dst || src == dst || !*src) return;
    const long size = long(GetHandleSize(asHandle(src)));
    // Goes through a separate copy, because resizing dst may move the block of src while its bytes
    // are still needed.
    std::vector<UInt8> bytes(reinterpret_cast<const UInt8*>(*src),
                             reinterpret_cast<const UInt8*>(*src) + size);
    writeRegionBytes(dst, bytes.data(), size);
}

void RectRgn_mm(RgnHandle region, const Rect* rect) {
    if (!region || !rect) return;
    // Writes 52 bytes, of which those after the first 10 are zero; the size word still says 10. An
    // empty rect is stored as given and counts as no content.
    UInt8 bytes[52] = {};
    const UInt16 word = kRectForm;
    std::memcpy(bytes, &word, 2);
    std::memcpy(bytes + 2, &rect->top, 2);
    std::memcpy(bytes + 4, &rect->left, 2);
    std::memcpy(bytes + 6, &rect->bottom, 2);
    std::memcpy(bytes + 8, &rect->right, 2);
    writeRegionBytes(region, bytes, sizeof bytes);
}

void SetRectRgn_mm(RgnHandle region, short left, short top, short right, short bottom) {
    // Rect is ordered top, left, bottom, right, unlike the arguments.
    Rect r{top, left, bottom, right};
    RectRgn_mm(region, &r);
}

void SetEmptyRgn_mm(RgnHandle region) {
    UInt8 bytes[52] = {};
    writeRegionBytes(region, bytes, sizeof bytes);
}

namespace {

enum class SetOp { kUnion, kSect, kDiff, kXor };

// Both regions need content; otherwise d is not touched, so even a union with an empty region does
// not copy the other one. The result is built in t and copied at the end, so d may also be a or b.
// False means d was left alone.
bool RgnRgn_mm(RgnHandle a, RgnHandle b, RgnHandle d, SetOp op) {
    if (!d || !hasContent(a) || !hasContent(b)) return false;
    Classic ca(a), cb(b);
    if (!ca.get() || !cb.get()) return false;
    RgnHandle t = NewRgn();
    if (!t) return false;
    switch (op) {
    case SetOp::kUnion:
        UnionRgn(ca.get(), cb.get(), t);
        break;
    case SetOp::kSect:
        SectRgn(ca.get(), cb.get(), t);
        break;
    case SetOp::kDiff:
        DiffRgn(ca.get(), cb.get(), t);
        break;
    case SetOp::kXor:
        XorRgn(ca.get(), cb.get(), t);
        break;
    }
    const bool kept = entriesOf(t) < kMaxMaskRgnEntries;
    keepResult(t, d);
    DisposeRgn(t);
    return kept;
}

} // namespace

void UnionRgn_mm(RgnHandle a, RgnHandle b, RgnHandle d) {
    RgnRgn_mm(a, b, d, SetOp::kUnion);
}

Boolean SectRgn_mm(RgnHandle a, RgnHandle b, RgnHandle d) {
    if (RgnRgn_mm(a, b, d, SetOp::kSect) && hasContent(d)) return true;
    // No common part, a failure and a result over the limit all end here: d becomes an empty
    // rectangle rather than keeping its old shape.
    if (d) SetRectRgn_mm(d, 0, 0, 0, 0);
    return false;
}

void DiffRgn_mm(RgnHandle a, RgnHandle b, RgnHandle d) {
    RgnRgn_mm(a, b, d, SetOp::kDiff);
}

void XorRgn_mm(RgnHandle a, RgnHandle b, RgnHandle d) {
    RgnRgn_mm(a, b, d, SetOp::kXor);
}

void OffsetRgn_mm(RgnHandle region, short dh, short dv) {
    if ((dh == 0 && dv == 0) || !hasContent(region)) return;
    Classic c(region);
    if (!c.get()) return;
    // The toolbox call reads the classic form, so a large region is first replaced by its classic
    // copy for good.
    if (c.get() != region) CopyRgn_mm(c.get(), region);
    OffsetRgn(region, dh, dv);
}

// Stretches the region's mask to the new bounds and reads a region back from it. Every failure on
// the way leaves the region as it was.
void ResizeRgn_mm(RgnHandle region, const Rect* bounds) {
    if (!bounds || maskEmptyRect(*bounds) || !hasContent(region)) return;
    MaskOf src(region);
    if (!src.ok) return;
    vImage_Buffer dst{};
    if (!makeMaskBuffer(maskWidthOf(*bounds), maskHeightOf(*bounds), &dst)) return;
    scaleMask(src.buf, dst);
    RgnHandle r = vImage2Region(&dst, bounds);
    std::free(dst.data);
    if (!r) return;
    CopyRgn_mm(r, region);
    DisposeRgn(r);
}

void InsetRgn_mm(RgnHandle region, short dh, short dv) {
    RgnView v;
    if (!view(region, v) || !hasContent(v)) return;
    long left = long(v.bounds.left) + dh, right = long(v.bounds.right) - dh;
    long top = long(v.bounds.top) + dv, bottom = long(v.bounds.bottom) - dv;
    // An inset larger than the shape leaves one pixel in the middle instead of nothing: edges 10
    // and 14 inset by 3 become 13 and 11, and then 12 and 13.
    if (left >= right) {
        left = (left + right) / 2;
        right = left + 1;
    }
    if (top >= bottom) {
        top = (top + bottom) / 2;
        bottom = top + 1;
    }
    auto clamp16 = [](long x) { return short(std::clamp(x, -32767L, 32767L)); };
    Rect nb{clamp16(top), clamp16(left), clamp16(bottom), clamp16(right)};
    // The whole shape is scaled into the smaller box, so holes and notches shrink with it.
    // Negative insets enlarge it.
    ResizeRgn_mm(region, &nb);
}

void MapRgn_mm(RgnHandle region, const Rect* from, const Rect* to) {
    RgnView v;
    if (!from || !to || !view(region, v) || !hasContent(v)) return;
    Rect nb = v.bounds;
    // Only the bounds are mapped; the shape then follows by scaling its mask into them.
    MapRect(&nb, from, to);
    ResizeRgn_mm(region, &nb);
}

void SubRgnRects_mm(RgnHandle region, const Rect* rects, short count) {
    RgnView v;
    if (!view(region, v) || !hasContent(v)) return;
    RgnHandle result = NewRgn();
    RgnHandle cut = NewRgn();
    if (result && cut) {
        // Starts from the region's bounds, not its shape, so the result is that box minus the
        // rectangles.
        RectRgn(result, &v.bounds);
        for (short i = 0; rects && i < count; ++i) {
            Rect r = rects[i];
            // An empty rectangle ends the list early, even if count says there are more.
            if (maskEmptyRect(r)) break;
            // Each rectangle is cut with a margin of 8 pixels: columns 20 to 40 remove 12 to 48.
            SetRectRgn(cut, short(r.left - 8), short(r.top - 8), short(r.right + 8), short(r.bottom + 8));
            DiffRgn(result, cut, result);
        }
        keepResult(result, region);
    }
    if (result) DisposeRgn(result);
    if (cut) DisposeRgn(cut);
}

Boolean PtInRgn_mm(Point point, RgnHandle region) {
    RgnView v;
    if (!view(region, v) || !hasContent(v)) return false;
    // The cheap tests come first: the bounds rule out most points and settle a rectangle, so a
    // large region is converted only when its shape matters.
    if (!PtInRect(point, &v.bounds)) return false;
    if (GetReginType_mm(region) == 10) return true;
    Classic c(region);
    return c.get() && PtInRgn(point, c.get());
}

// Compares with the region's bounds alone, so a rect that lies in a gap of the shape also gives
// true.
Boolean RectInRgn_mm(const Rect* rect, RgnHandle region) {
    RgnView v;
    if (!rect || !view(region, v) || !hasContent(v)) return false;
    Rect x{};
    return SectRect(rect, &v.bounds, &x);
}

Boolean EqualRgn_mm(RgnHandle a, RgnHandle b) {
    const bool ca = hasContent(a), cb = hasContent(b);
    // Two regions without content are equal whatever their bounds say; one with and one without
    // are not.
    if (!ca || !cb) return !ca && !cb;
    Classic x(a), y(b);
    return x.get() && y.get() && EqualRgn(x.get(), y.get());
}

void FrameRgn_mm(RgnHandle region) {
    MaskOf m(region);
    if (!m.ok) return;
    FrameRgn_Frame(&m.buf);
    drawMaskIntoPort(q7n::qd::currentPort(), m.buf, m.bounds, Blend::kNormal);
}

void PaintRgn_mm(RgnHandle region) {
    MaskOf m(region);
    GrafPtr port = q7n::qd::currentPort();
    if (!m.ok || !port) return;
    static constexpr UInt8 kDiagonal[8] = {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88};
    // Just this pattern is treated specially; with others the mask stays solid.
    if (std::memcmp(port->pnPat.pat, kDiagonal, 8) == 0) {
        // One pixel in four of each row stays: rows 0, 1, 2, 3 (mod 4) keep columns 0, 3, 2, 1.
        static constexpr std::size_t kKeep[4] = {0, 3, 2, 1};
        for (std::size_t y = 0; y < m.buf.height; ++y)
            for (std::size_t x = 0; x < m.buf.width; ++x)
                if (x % 4 != kKeep[y % 4]) std::memset(maskRowOf(m.buf, long(y)) + x * 4, 0, 4);
    }
    drawMaskIntoPort(port, m.buf, m.bounds, Blend::kNormal);
}

void PaintRgn_mm(CGrafPtr port, RgnHandle region, float red, float green, float blue) {
    MaskOf m(region);
    if (!m.ok || !port) return;
    // Components are cut to 0 to 1 and the product is rounded down, so 0.5 gives 127.
    const UInt8 rgb[3] = {UInt8(std::clamp(red, 0.0f, 1.0f) * 255),
                          UInt8(std::clamp(green, 0.0f, 1.0f) * 255),
                          UInt8(std::clamp(blue, 0.0f, 1.0f) * 255)};
    for (std::size_t y = 0; y < m.buf.height; ++y)
        for (std::size_t x = 0; x < m.buf.width; ++x) {
            UInt8* p = maskRowOf(m.buf, long(y)) + x * 4;
            if (p[0]) std::memcpy(p + 1, rgb, 3);
        }
    drawMaskIntoPort(port, m.buf, m.bounds, Blend::kNormal);
}

void InvertRgn_mm(RgnHandle region) {
    MaskOf m(region);
    if (!m.ok) return;
    // The mask is opaque, so each pixel under the region is replaced by its own grey level: pure
    // red becomes 30 × 255 / 100 = 76 in all three colours.
    drawMaskIntoPort(q7n::qd::currentPort(), m.buf, m.bounds, Blend::kColour);
}

void DrawMaskPicture_mm(PicHandle picture, const Rect* rect, RgnHandle region) {
    if (!picture || !rect || maskEmptyRect(*rect)) return;
    auto image = q7n::qd::decodePicture(q7n::qd::handleBytes(reinterpret_cast<Handle>(picture)));
    if (!image || image->width <= 0 || image->height <= 0) return;
    vImage_Buffer buf{};
    if (!makeMaskBuffer(maskWidthOf(*rect), maskHeightOf(*rect), &buf)) return;
    // The picture scaled into the rectangle, nearest pixel, its colour not premultiplied.
    for (std::size_t y = 0; y < buf.height; ++y) {
        // Samples under pixel centres as scaleMask does: 100 image rows drawn into 50 take rows 1,
        // 3 and so on to 99.
        const long sy =
            std::min(image->height - 1, long((2 * y + 1) * std::size_t(image->height) / (2 * buf.height)));
        for (std::size_t x = 0; x < buf.width; ++x) {
            const long sx =
                std::min(image->width - 1, long((2 * x + 1) * std::size_t(image->width) / (2 * buf.width)));
            std::memcpy(maskRowOf(buf, long(y)) + x * 4, image->row(sy) + sx * 4, 4);
        }
    }
    // The region's mask becomes the picture's alpha, at the region's place; outside the mask
    // nothing of the picture shows.
    MaskOf m(region);
    // A region that gives no mask leaves the picture's own alpha in place, and the whole picture
    // is drawn.
    if (m.ok) {
        for (long y = 0; y < long(buf.height); ++y)
            for (long x = 0; x < long(buf.width); ++x) {
                // Goes from a picture pixel to port coordinates and on to the mask: with
                // rect->left 100, x 5 and a region starting at 90, mx is 15.
                const long mx = rect->left + x - m.bounds.left, my = rect->top + y - m.bounds.top;
                const bool in = mx >= 0 && my >= 0 && mx < long(m.buf.width) && my < long(m.buf.height);
                maskRowOf(buf, y)[x * 4] = in ? maskRowOf(m.buf, my)[mx * 4] : 0;
            }
    }
    drawMaskIntoPort(q7n::qd::currentPort(), buf, *rect, Blend::kNormal);
    std::free(buf.data);
}

namespace {

// Release of the sample block of an image mask made here.
void freeMaskSamples(void*, const void* data, std::size_t) {
    std::free(const_cast<void*>(data));
}

} // namespace

CGImageRef NewRgn2CGImageMask(RgnHandle region) {
    MaskOf m(region);
    if (!m.ok) return nullptr;
    // One sample per pixel, rows padded to 16 bytes: 0 inside (paint passes), 255 outside.
    const std::size_t rowBytes = (m.buf.width + 15) & ~std::size_t(15);
    auto* samples = static_cast<UInt8*>(std::malloc(rowBytes * m.buf.height));
    if (!samples) return nullptr;
    std::memset(samples, 0xFF, rowBytes * m.buf.height);
    for (std::size_t y = 0; y < m.buf.height; ++y)
        for (std::size_t x = 0; x < m.buf.width; ++x)
            if (maskRowOf(m.buf, long(y))[x * 4]) samples[y * rowBytes + x] = 0;
    // From here the provider owns the samples and frees them through freeMaskSamples; only when it
    // cannot be made are they freed by hand.
    CGDataProviderRef provider =
        CGDataProviderCreateWithData(nullptr, samples, rowBytes * m.buf.height, freeMaskSamples);
    if (!provider) {
        std::free(samples);
        return nullptr;
    }
    CGImageRef mask = CGImageMaskCreate(m.buf.width, m.buf.height, 8, 8, rowBytes, provider, nullptr, false);
    // The mask holds its own reference to the provider, so giving up this one does not free the
    // samples under it.
    CGDataProviderRelease(provider);
    return mask;
}

CGImageRef Rgn2CGImageMask(RgnHandle region) {
    // The mask is made from the region's mask image, which reads the classic, rectangle and large
    // forms alike, so both entries give the same mask.
    return NewRgn2CGImageMask(region);
}

void _MapPoly(PolyHandle polygon, const Rect* from, const Rect* to) {
    // An empty source rectangle is refused because its width and height are divisors below.
    if (!polygon || !*polygon || !from || !to || maskEmptyRect(*from)) return;
    const long count = ((**polygon).polySize - 10) / 4;
    if (count <= 0 || long(GetHandleSize(reinterpret_cast<Handle>(polygon))) < 10 + count * 4) return;
    const double sx = double(maskWidthOf(*to)) / double(maskWidthOf(*from));
    const double sy = double(maskHeightOf(*to)) / double(maskHeightOf(*from));
    Point* pts = (**polygon).polyPoints;
    for (long i = 0; i < count; ++i) {
        // Moves the points in place, dropping fractions: from 0 to 100 onto 10 to 60, a point at
        // 30 lands at 10 + 30 × 0.5 = 25.
        pts[i].h = short(to->left + double(pts[i].h - from->left) * sx);
        pts[i].v = short(to->top + double(pts[i].v - from->top) * sy);
    }
    // The stored box still describes the old points, so it is worked out again last.
    makePolyBBox(polygon);
}

namespace q7n::rgn {

// Writes the classic form as big-endian 16-bit words, converting a large region first. An empty
// vector means failure; an empty region still gives 10 bytes.
std::vector<std::uint8_t> writeStoredRegion(RgnHandle region) {
    std::vector<std::uint8_t> out;
    RgnView v;
    if (!view(region, v)) return out;
    Classic c(region);
    RgnHandle src = c.get();
    // Looks again at the region really written: it may be the converted copy, and making that copy
    // may have moved the first block.
    if (!src || !view(src, v)) return out;
    // Only the size the region claims is stored, not the zero tail that RectRgn_mm leaves. A size
    // beyond the block, or an odd one, is refused.
    long size = v.word == 0 ? 10 : std::max<long>(10, v.size);
    if (size > v.bytes || (size & 1)) return out;
    out.resize(std::size_t(size));
    for (long i = 0; i < size; i += 2) {
        UInt16 w;
        std::memcpy(&w, v.data + i, 2);
        putBE16(out.data() + i, w);
    }
    return out;
}

RgnHandle readStoredRegion(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 10) return nullptr;
    const UInt16 size = getBE16(bytes.data());
    // Size 0 stands for an empty region; any other must be even, at least 10 and within the bytes
    // given. Bytes after it are ignored.
    if (size != 0 && (size < 10 || (size & 1) || size > bytes.size())) return nullptr;
    const std::size_t n = size == 0 ? 10 : size;
    Handle raw = NewHandle(Size(n));
    if (!raw) return nullptr;
    for (std::size_t i = 0; i < n / 2; ++i) {
        const UInt16 w = getBE16(bytes.data() + 2 * i);
        std::memcpy(*raw + 2 * i, &w, 2);
    }
    RgnHandle r = NewRgn();
    // The raw copy serves only as input for HandleToRgn, so both ways out dispose of it; on
    // failure the half-made region goes too.
    if (!r || HandleToRgn(raw, r) != noErr) {
        DisposeHandle(raw);
        if (r) DisposeRgn(r);
        return nullptr;
    }
    DisposeHandle(raw);
    // The region's bounds are its runs' (the rebuilt region takes them from its scan lines, and a
    // rectangle's are its only run): a region larger than any frame is damaged, whatever its size
    // in bytes. The wide-open rectangle stands for "everywhere" and makes no mask.
    RgnView v;
    if (view(r, v) && hasContent(v) &&
        !q7n::frameWithinLimit(maskWidthOf(v.bounds), maskHeightOf(v.bounds))) {
        q7n::reportRefusedFrame("region", maskWidthOf(v.bounds), maskHeightOf(v.bounds), bytes.size());
        DisposeRgn(r);
        return nullptr;
    }
    return r;
}

} // namespace q7n::rgn
