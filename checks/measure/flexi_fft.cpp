// The FFT candidate search of flexible-PCB pattern objects.
//
// Invariants: a tile buffer lives from its copy out of the object image until its candidates are
// extracted; tiles are transformed in chunks (all tiles of a chunk together on the task pool, the
// pool joined before any tile of the chunk is read), and pasted and examined strictly in list
// order, so the result does not depend on the chunk size or on the number of tasks. Every pixel
// rectangle is clipped to the buffer it selects from: nothing outside a buffer is read or written.
#include "checks/measure/flexi_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/point_ops.h"
#include "imaging/numeric/fft2d.h"

bool gFlexiDebugView = false;

namespace q7n::measure::flexi {

// Overlap with a positive area; rectangles that only touch along an edge do not meet.
bool flexiIntersects(const NSRect& a, const NSRect& b) {
    if (NSIsEmptyRect(a) || NSIsEmptyRect(b)) return false;
    return NSMinX(a) < NSMaxX(b) && NSMinX(b) < NSMaxX(a) && NSMinY(a) < NSMaxY(b) && NSMinY(b) < NSMaxY(a);
}

NSRect flexiUnion(const NSRect& a, const NSRect& b) {
    if (NSIsEmptyRect(a)) return b;
    if (NSIsEmptyRect(b)) return a;
    const float x0 = std::min(NSMinX(a), NSMinX(b)), y0 = std::min(NSMinY(a), NSMinY(b));
    const float x1 = std::max(NSMaxX(a), NSMaxX(b)), y1 = std::max(NSMaxY(a), NSMaxY(b));
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

NSRect flexiGrown(const NSRect& r, float by) {
    return NSInsetRect(r, -by, -by);
}

namespace {

// Tiles transformed together; bounds the memory of a very large image to this many tile buffers.
constexpr std::size_t kFlexiTileChunk = 64;
// Side of the largest image that is one tile, and the padding of every tile.
constexpr int kFlexiTileSide = 256;
constexpr int kFlexiTilePad = 8;

// Pixel classes as the four bytes A, R, G, B.
constexpr UInt8 kFlexiBrightPx[4] = {255, 255, 255, 255};
constexpr UInt8 kFlexiDarkPx[4] = {255, 0, 0, 0};
constexpr UInt8 kFlexiSlightDarkPx[4] = {255, 0, 0, 255};
constexpr UInt8 kFlexiSlightBrightPx[4] = {255, 0, 255, 0};
constexpr UInt8 kFlexiNeutralPx[4] = {255, 128, 128, 128};
// The same classes after the colours are complemented.
constexpr UInt8 kFlexiInvBrightPx[4] = {255, 0, 0, 0};
constexpr UInt8 kFlexiInvSlightBrightPx[4] = {255, 255, 0, 255};

// Whole-pixel rectangle of a floating one: origin and size each to the nearest integer.
struct FlexiPixRect {
    long x = 0, y = 0, w = 0, h = 0;
};

FlexiPixRect flexiPixels(const NSRect& r) {
    return FlexiPixRect{long(std::nearbyint(r.origin.x)), long(std::nearbyint(r.origin.y)),
                        long(std::nearbyint(r.size.width)), long(std::nearbyint(r.size.height))};
}

FlexiPixRect flexiClip(FlexiPixRect r, long width, long height) {
    const long x0 = std::max(r.x, 0L), y0 = std::max(r.y, 0L);
    const long x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
    return FlexiPixRect{x0, y0, std::max(0L, x1 - x0), std::max(0L, y1 - y0)};
}

inline bool flexiIs(const UInt8* p, const UInt8 (&c)[4]) {
    return std::memcmp(p, c, 4) == 0;
}

inline void flexiSet(UInt8* p, const UInt8 (&c)[4]) {
    std::memcpy(p, c, 4);
}

bool flexiUsable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0;
}

// One forward pass: each live candidate absorbs every later live one that meets its rectangle
// grown by `grow`, its own rectangle growing with every absorbed one.
void flexiMerge(FlexiCandidates& list, float grow) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].item == 0) continue;
        NSRect g = flexiGrown(list[i].rect, grow);
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            if (list[j].item == 0 || !flexiIntersects(g, list[j].rect)) continue;
            list[i].rect = flexiUnion(list[i].rect, list[j].rect);
            g = flexiGrown(list[i].rect, grow);
            list[i].count += list[j].count;
            list[j].item = 0;
            list[j].count = 0;
        }
    }
}

// The part of the tile that a blob rectangle grown by 3 covers.
FlexiPixRect flexiAround(const FlexiBlob& blob, const vImage_Buffer& tile) {
    return flexiClip(flexiPixels(flexiGrown(blob.rect, 3)), long(tile.width), long(tile.height));
}

template <typename Visit> void flexiEach(const vImage_Buffer& tile, const FlexiPixRect& r, Visit visit) {
    for (long y = r.y; y < r.y + r.h; ++y)
        for (long x = r.x; x < r.x + r.w; ++x) visit(flexiPx(tile, x, y));
}

// Mean of the inner red values and the border filled with it (step before the histogram).
void flexiFillBorder(vImage_Buffer& tile) {
    const long w = long(tile.width), h = long(tile.height);
    long mean = 0;
    if (w > 2 * kFlexiTilePad && h > 2 * kFlexiTilePad) {
        double sum = 0;
        for (long y = kFlexiTilePad; y < h - kFlexiTilePad; ++y)
            for (long x = kFlexiTilePad; x < w - kFlexiTilePad; ++x) sum += flexiPx(tile, x, y)[1];
        const double n = double(w - 2 * kFlexiTilePad) * double(h - 2 * kFlexiTilePad);
        mean = long(std::nearbyint(sum / n));
    }
    const auto m = UInt8(mean & 0xFF);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            const bool inner =
                x >= kFlexiTilePad && x < w - kFlexiTilePad && y >= kFlexiTilePad && y < h - kFlexiTilePad;
            if (inner) continue;
            UInt8* p = flexiPx(tile, x, y);
            p[1] = p[2] = p[3] = m;
        }
}

void flexiInvert(vImage_Buffer& tile) {
    for (long y = 0; y < long(tile.height); ++y)
        for (long x = 0; x < long(tile.width); ++x) {
            UInt8* p = flexiPx(tile, x, y);
            p[1] = UInt8(~p[1]);
            p[2] = UInt8(~p[2]);
            p[3] = UInt8(~p[3]);
        }
}

int flexiSideOf(float v) {
    return int(v);
}

// An owned 32-bit tile buffer.
struct FlexiTileBuffer {
    std::vector<UInt8> bytes;
    vImage_Buffer buffer{};
};

void flexiCopyOut(const vImage_Buffer& image, const FlexiPixRect& r, FlexiTileBuffer& t) {
    t.bytes.assign(std::size_t(r.w) * std::size_t(r.h) * 4, 0);
    t.buffer =
        vImage_Buffer{t.bytes.data(), vImagePixelCount(r.h), vImagePixelCount(r.w), std::size_t(r.w) * 4};
    for (long y = 0; y < r.h; ++y)
        std::memcpy(flexiPx(t.buffer, 0, y), flexiPx(image, r.x, r.y + y), std::size_t(r.w) * 4);
}

// The unpadded part of a transformed tile pasted at its place in the output image.
void flexiPaste(const FlexiTile& tile, const vImage_Buffer& t, const vImage_Buffer& out) {
    const FlexiPixRect src = flexiPixels(tile.rect1);
    FlexiPixRect dst = flexiPixels(tile.rect2);
    // Clip the size to both buffers, so that neither is read or written beyond its edge.
    const long w = std::min({dst.w, long(t.width) - src.x, long(out.width) - dst.x});
    const long h = std::min({dst.h, long(t.height) - src.y, long(out.height) - dst.y});
    if (w <= 0 || h <= 0 || src.x < 0 || src.y < 0 || dst.x < 0 || dst.y < 0) return;
    for (long y = 0; y < h; ++y)
        std::memcpy(flexiPx(out, dst.x, dst.y + y), flexiPx(t, src.x, src.y + y), std::size_t(w) * 4);
}

// From this many candidates on, the pairs are looked for through a grid of cells instead of by
// testing every later candidate: a large object on a noisy pattern gives thousands of candidates.
constexpr std::size_t kFlexiGridFrom = 128;

// The candidates' rectangles filed by the grid cells they cover, so that the candidates that may
// meet a rectangle are found among those filed in the cells it covers.
class FlexiPairGrid {
public:
    bool build(const FlexiCandidates& list) {
        float x0 = NSMinX(list[0].rect), y0 = NSMinY(list[0].rect), x1 = NSMaxX(list[0].rect),
              y1 = NSMaxY(list[0].rect);
        for (const FlexiCandidate& c : list) {
            x0 = std::min(x0, NSMinX(c.rect));
            y0 = std::min(y0, NSMinY(c.rect));
            x1 = std::max(x1, NSMaxX(c.rect));
            y1 = std::max(y1, NSMaxY(c.rect));
        }
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return false;
        originX_ = x0;
        originY_ = y0;
        // Cells of 32 pixels, larger when the candidates spread so far that the grid would be huge.
        cell_ = std::max({32.0f, (x1 - x0) / 256.0f, (y1 - y0) / 256.0f});
        columns_ = int((x1 - x0) / cell_) + 1;
        rows_ = int((y1 - y0) / cell_) + 1;
        cells_.assign(std::size_t(columns_) * std::size_t(rows_), {});
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Span s = span(list[k].rect);
            for (int r = s.r0; r <= s.r1; ++r)
                for (int c = s.c0; c <= s.c1; ++c)
                    cells_[std::size_t(r) * std::size_t(columns_) + std::size_t(c)].push_back(k);
        }
        seen_.assign(list.size(), std::numeric_limits<std::size_t>::max());
        return true;
    }
    // Calls visit once for every candidate filed in a cell that r covers; stamp tells the visits of
    // one query apart.
    template <typename Visit> void visit(const NSRect& r, std::size_t stamp, Visit visitOne) {
        const Span s = span(r);
        for (int row = s.r0; row <= s.r1; ++row)
            for (int col = s.c0; col <= s.c1; ++col)
                for (const std::size_t k :
                     cells_[std::size_t(row) * std::size_t(columns_) + std::size_t(col)]) {
                    if (seen_[k] == stamp) continue;
                    seen_[k] = stamp;
                    visitOne(k);
                }
    }

private:
    struct Span {
        int c0, r0, c1, r1;
    };
    Span span(const NSRect& r) const {
        const auto at = [&](float v, float origin, int count) {
            return std::clamp(int(std::floor((v - origin) / cell_)), 0, count - 1);
        };
        return Span{at(NSMinX(r), originX_, columns_), at(NSMinY(r), originY_, rows_),
                    at(NSMaxX(r), originX_, columns_), at(NSMaxY(r), originY_, rows_)};
    }
    float originX_ = 0, originY_ = 0, cell_ = 32;
    int columns_ = 1, rows_ = 1;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<std::size_t> seen_;
};

} // namespace

FlexiTiles flexiTiles(int width, int height) {
    FlexiTiles tiles;
    if (width <= 0 || height <= 0) return tiles;
    const float W = float(width), H = float(height);
    if (width <= kFlexiTileSide && height <= kFlexiTileSide) {
        const NSRect whole = NSMakeRect(0, 0, W, H);
        tiles.push_back(FlexiTile{NSMakePoint(0, 0), whole, whole, whole});
        return tiles;
    }
    const int rows = (height + kFlexiTileSide) / kFlexiTileSide;
    const int columns = (width + kFlexiTileSide) / kFlexiTileSide;
    const float stepX = W / float(columns), stepY = H / float(rows);
    const float tileW = std::ceil(W / float(columns)), tileH = std::ceil(H / float(rows));
    const float pad = kFlexiTilePad;
    tiles.reserve(std::size_t(rows) * std::size_t(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float x = float(c) * stepX, y = float(r) * stepY;
            const float x0 = std::max(x - pad, 0.0f), y0 = std::max(y - pad, 0.0f);
            const float x1 = std::min(x + tileW + pad, W), y1 = std::min(y + tileH + pad, H);
            FlexiTile t;
            t.offset = NSMakePoint(x == 0 ? 0 : x - pad, y == 0 ? 0 : y - pad);
            t.rect = NSMakeRect(x0, y0, x1 - x0, y1 - y0);
            t.rect1 = NSMakeRect(c == 0 ? 0 : pad, r == 0 ? 0 : pad, x1 - x0, y1 - y0);
            t.rect2 = NSMakeRect(x, y, tileW, tileH);
            tiles.push_back(t);
        }
    return tiles;
}

FlexiBlobs labeling(const vImage_Buffer* image) {
    FlexiBlobs blobs;
    if (!flexiUsable(image)) return blobs;
    const long w = long(image->width), h = long(image->height);
    std::vector<UInt16> labels(std::size_t(w) * std::size_t(h), 0);
    UInt16 label = 0;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            if (flexiPx(*image, x, y)[1] != 255 ||
                labels[std::size_t(y) * std::size_t(w) + std::size_t(x)] != 0)
                continue;
            // A seed whose green or blue is not white fills nothing and does not use up a label, so
            // that a tile full of such pixels never runs the 16-bit counter round to 0.
            if (label == 0xFFFF) return blobs;
            long count = 0;
            const Rect r = vImageFill_3RGB(image, labels.data(), UInt16(label + 1), int(x), int(y), 255, 0,
                                           false, &count);
            if (count == 0) continue;
            ++label;
            blobs.push_back(
                FlexiBlob{int(count), NSMakeRect(r.left, r.top, r.right - r.left, r.bottom - r.top)});
        }
    return blobs;
}

FlexiClasses flexiClassesOf(const long* histogram) {
    FlexiClasses c;
    long most = -1;
    for (int v = 0; v < 256; ++v)
        if (histogram[v] > most) {
            most = histogram[v];
            c.mode = v;
        }
    const int L = c.mode;
    int lo = 0, hi = 0;
    if (L >= 1)
        for (int v = 0; v < L; ++v)
            if (histogram[v] > most / 30) {
                lo = v;
                break;
            }
    if (L <= 254)
        for (int v = 255; v > L; --v)
            if (histogram[v] > most / 20) {
                hi = v;
                break;
            }
    c.upper = std::clamp(hi - L, 2, 32);
    c.lower = std::clamp(lo - L, -24, -2);
    return c;
}

void markNGPointFromFFTImage(vImage_Buffer* tilePtr, FlexiCandidates& result, NSPoint offset) {
    if (!flexiUsable(tilePtr)) return;
    vImage_Buffer& tile = *tilePtr;
    const long w = long(tile.width), h = long(tile.height);
    flexiFillBorder(tile);
    long histogram[256] = {};
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) ++histogram[flexiPx(tile, x, y)[1]];
    const FlexiClasses classes = flexiClassesOf(histogram);
    vImageBlur(&tile, 3);
    vimageWGB(&tile, classes.mode, classes.upper, classes.lower, 0.8);

    FlexiCandidates bright, dark, brightFromDark;
    for (const FlexiBlob& blob : labeling(&tile)) {
        const int bw = flexiSideOf(blob.rect.size.width), bh = flexiSideOf(blob.rect.size.height);
        const FlexiPixRect around = flexiAround(blob, tile);
        if (bh > 6 || bw > 6 || (bw > 2 && bh > 2)) {
            bright.push_back(FlexiCandidate{kFlexiBright, blob.rect, 0, 0});
            // Slightly dark pixels beside a large bright spot belong to the same defect.
            int slightlyDark = 0;
            flexiEach(tile, around, [&](const UInt8* p) { slightlyDark += flexiIs(p, kFlexiSlightDarkPx); });
            if (slightlyDark >= 3)
                flexiEach(tile, around, [&](UInt8* p) {
                    if (flexiIs(p, kFlexiSlightDarkPx)) flexiSet(p, kFlexiDarkPx);
                });
        } else {
            const FlexiPixRect own = flexiClip(flexiPixels(blob.rect), w, h);
            flexiEach(tile, own, [&](UInt8* p) {
                if (flexiIs(p, kFlexiBrightPx)) flexiSet(p, kFlexiNeutralPx);
            });
        }
    }
    flexiInvert(tile);
    const FlexiBlobs darkBlobs = labeling(&tile);
    flexiMerge(bright, 2);
    for (const FlexiBlob& blob : darkBlobs) {
        const int bw = flexiSideOf(blob.rect.size.width), bh = flexiSideOf(blob.rect.size.height);
        if (!(bh > 3 || bw > 3 || (bw > 1 && bh > 1))) continue;
        dark.push_back(FlexiCandidate{kFlexiDark, blob.rect, 0, 0});
        int wasBright = 0, wasSlightlyBright = 0;
        flexiEach(tile, flexiAround(blob, tile), [&](const UInt8* p) {
            wasBright += flexiIs(p, kFlexiInvBrightPx);
            wasSlightlyBright += flexiIs(p, kFlexiInvSlightBrightPx);
        });
        // A dark spot with a faint bright rim is also reported bright, so that it forms a pair.
        if (wasSlightlyBright >= 2 && wasBright == 0)
            brightFromDark.push_back(FlexiCandidate{kFlexiBright, blob.rect, wasSlightlyBright, 0});
    }
    flexiMerge(dark, 4);
    bright.insert(bright.end(), brightFromDark.begin(), brightFromDark.end());
    for (const FlexiCandidates* list : {&bright, &dark})
        for (const FlexiCandidate& c : *list) {
            if (c.item != (list == &bright ? kFlexiBright : kFlexiDark)) continue;
            FlexiCandidate moved = c;
            moved.rect = NSOffsetRect(c.rect, offset.x, offset.y);
            result.push_back(moved);
        }
}

void collectionOverlap(FlexiCandidates& candidates, const vImage_Buffer*) {
    if (candidates.empty()) return;
    const std::size_t n = candidates.size();
    FlexiCandidates pairs;
    std::vector<std::size_t> partners;
    FlexiPairGrid grid;
    const bool gridded = n >= kFlexiGridFrom && grid.build(candidates);
    for (std::size_t i = 0; i < n; ++i) {
        const NSRect g = flexiGrown(candidates[i].rect, 5);
        // The later candidates of the other kind that meet the grown rectangle, in list order.
        partners.clear();
        const auto consider = [&](std::size_t j) {
            if (j > i && candidates[j].item != candidates[i].item && flexiIntersects(g, candidates[j].rect))
                partners.push_back(j);
        };
        if (gridded) {
            grid.visit(g, i, consider);
            std::sort(partners.begin(), partners.end());
        } else {
            for (std::size_t j = i + 1; j < n; ++j) consider(j);
        }
        for (const std::size_t j : partners) {
            // The pair itself is never absorbed, even when i already belongs to an earlier pair.
            FlexiCandidate pair = candidates[i];
            pair.item = kFlexiPair;
            pair.rect = flexiUnion(g, candidates[j].rect);
            pair.cut = 0;
            pairs.push_back(pair);
            candidates[i].cut = 1;
            candidates[j].cut = 1;
        }
    }
    candidates.insert(candidates.end(), pairs.begin(), pairs.end());
    if (!gFlexiDebugView) std::erase_if(candidates, [](const FlexiCandidate& c) { return c.cut == 1; });
}

FlexiCandidates checkByFFT(vImage_Buffer* image, bool debug) {
    FlexiCandidates result;
    if (!flexiUsable(image)) return result;
    try {
        result.reserve(1000);
        const long W = long(image->width), H = long(image->height);
        const FlexiTiles tiles = flexiTiles(int(W), int(H));
        // The transformed picture is only looked at in the debug view.
        std::vector<UInt8> outBytes;
        vImage_Buffer out{};
        if (debug) {
            outBytes.assign(std::size_t(W) * std::size_t(H) * 4, 0);
            out =
                vImage_Buffer{outBytes.data(), vImagePixelCount(H), vImagePixelCount(W), std::size_t(W) * 4};
        }
        std::vector<FlexiTileBuffer> chunk;
        std::vector<vImage_Buffer> headers;
        for (std::size_t first = 0; first < tiles.size(); first += kFlexiTileChunk) {
            const std::size_t last = std::min(tiles.size(), first + kFlexiTileChunk);
            chunk.assign(last - first, FlexiTileBuffer{});
            headers.clear();
            for (std::size_t k = first; k < last; ++k) {
                const FlexiPixRect r = flexiClip(flexiPixels(tiles[k].rect), W, H);
                flexiCopyOut(*image, r, chunk[k - first]);
                headers.push_back(chunk[k - first].buffer);
            }
            MP_vDSP_FFT2D_Invert(headers.data(), long(headers.size()));
            for (std::size_t k = first; k < last; ++k) {
                vImage_Buffer& t = headers[k - first];
                if (t.width == 0 || t.height == 0) continue;
                if (debug) flexiPaste(tiles[k], t, out);
                markNGPointFromFFTImage(&t, result, tiles[k].offset);
                chunk[k - first] = FlexiTileBuffer{};
            }
        }
        if (debug)
            for (long y = 0; y < H; ++y)
                std::memcpy(flexiPx(*image, 0, y), flexiPx(out, 0, y), std::size_t(W) * 4);
    } catch (const std::bad_alloc&) {
        // Without memory for the tiles nothing can be said about the pattern: no candidates.
        result.clear();
        return result;
    }
    collectionOverlap(result, image);
    return result;
}

} // namespace q7n::measure::flexi
