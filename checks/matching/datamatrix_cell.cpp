// The Data Matrix cell rebuild. Invariants: the caller's world is written once, at the end, from
// the work world (or not at all when the work world cannot be made); every pixel read or painted
// on the work buffer is clipped to it, since the square's right and bottom sides may lie two
// pixels beyond the last column or row.
#include "checks/matching/datamatrix_cell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr int kDmCells = 14;
constexpr int kDmMinSide = 28;
constexpr double kDmMinRatio = 0.9;
constexpr int kDmOptionKeyCode = 58;
constexpr int kDmCommandKeyCode = 55;
constexpr std::int16_t kDmDeblurKernel[9] = {0, 1, 0, 1, 2, 1, 0, 1, 0};
constexpr int kDmDeblurPasses = 5;
constexpr vImage_Flags kDmAlphaAndEdges = kvImageLeaveAlphaUnchanged | kvImageEdgeExtend;

using DmGrid = std::array<std::array<int, kDmCells>, kDmCells>; // [x][y]

inline UInt8* dmPixel(const vImage_Buffer& b, long x, long y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
}

bool dmSquareUsable(const Rect& s) {
    const int w = s.right - s.left, h = s.bottom - s.top;
    if (w <= 0 || h <= 0 || w < kDmMinSide || h < kDmMinSide) return false;
    const float ratio = float(std::min(w, h)) / float(std::max(w, h));
    return double(ratio) >= kDmMinRatio;
}

// Brightness clipping before the stretch (Option and Command held).
void dmClipBrightness(const vImage_Buffer& b) {
    std::array<long, 256> hist{};
    for (std::size_t y = 0; y < b.height; ++y)
        for (std::size_t x = 0; x < b.width; ++x) ++hist[dmPixel(b, long(x), long(y))[1]];
    long total = 0;
    for (int i = 0; i < 240; ++i) total += hist[std::size_t(i)];
    const long d = total / 9;
    int low = 256, high = 0;
    long run = 0;
    for (int i = 0; i < 240; ++i) {
        run += hist[std::size_t(i)];
        if (run > d) {
            low = i;
            break;
        }
    }
    run = 0;
    for (int i = 239; i >= 1; --i) {
        run += hist[std::size_t(i)];
        if (run > d) {
            high = i;
            break;
        }
    }
    for (std::size_t y = 0; y < b.height; ++y)
        for (std::size_t x = 0; x < b.width; ++x) {
            UInt8* p = dmPixel(b, long(x), long(y));
            for (int c = 1; c < 4; ++c) {
                int v = p[c];
                if (v < low) v = low;
                if (v > high) v = high;
                p[c] = UInt8(std::clamp(v, 0, 255));
            }
        }
}

// The square's contrast stretch on a world of its own; false (nothing done) when that world
// cannot be made.
bool dmStretchSquare(GWorldPtr work, const Rect& workBounds, const Rect& square, bool clip) {
    Rect inWork = square;
    OffsetRect(&inWork, workBounds.left, workBounds.top);
    Rect clipped{};
    if (!SectRect(&inWork, &workBounds, &clipped)) return false;
    Rect local = clipped;
    GWorldPtr sq = nullptr;
    if (NewGWorld(&sq, 32, &local, nullptr, nullptr, 0) != noErr || !sq) {
        Write2LogPrintf("[DataMatrixCell] no world for the square: stretch skipped");
        return false;
    }
    const BitMap* workBits = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(work));
    const BitMap* sqBits = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(sq));
    CopyBits(workBits, sqBits, &clipped, &local, srcCopy, nullptr);
    vImage_Buffer b{};
    GWorld2vImage_Buffer(sq, local, &b);
    if (void* block = std::malloc(b.height * b.rowBytes)) {
        vImage_Buffer dest{block, b.height, b.width, b.rowBytes};
        if (clip) dmClipBrightness(b);
        // Systems before 10.7 took the stretch with alpha left alone and edges extended.
        const vImage_Flags flags = gOSVersion < 100700 ? kDmAlphaAndEdges : kvImageNoFlags;
        vImageContrastStretch_ARGB8888(&b, &dest, flags);
        for (std::size_t y = 0; y < b.height; ++y)
            std::memcpy(dmPixel(b, 0, long(y)), dmPixel(dest, 0, long(y)), b.width * 4);
        std::free(block);
    }
    CopyBits(sqBits, workBits, &local, &clipped, srcCopy, nullptr);
    DisposeGWorld(sq);
    return true;
}

// Mean red byte of the cell without its one-pixel border; a cell of two pixels or less has no
// inside, and its whole area is averaged instead.
int dmCellMean(const vImage_Buffer& b, int r0, int c0, int ch, int cw) {
    int rFirst = r0 + 1, rLast = r0 + ch - 2, cFirst = c0 + 1, cLast = c0 + cw - 2;
    if (rLast < rFirst) rFirst = r0, rLast = r0 + ch - 1;
    if (cLast < cFirst) cFirst = c0, cLast = c0 + cw - 1;
    rFirst = std::max(rFirst, 0), cFirst = std::max(cFirst, 0);
    rLast = std::min(rLast, int(b.height) - 1), cLast = std::min(cLast, int(b.width) - 1);
    long sum = 0, n = 0;
    for (int y = rFirst; y <= rLast; ++y)
        for (int x = cFirst; x <= cLast; ++x) sum += dmPixel(b, x, y)[1], ++n;
    return n ? int(std::nearbyint(double(sum) / double(n))) : 0;
}

// White (255) or black (0) for every module of the symbol.
DmGrid dmDecide(const DmGrid& g, int m) {
    DmGrid mod{};
    for (int y = 1; y <= 12; ++y) {
        const int mid = (g[0][std::size_t(y)] + g[13][std::size_t(y)]) / 2;
        int sum = 0, below = 0;
        for (int x = 1; x <= 12; ++x)
            if (g[std::size_t(x)][std::size_t(y)] < mid)
                sum += mid - g[std::size_t(x)][std::size_t(y)], ++below;
        const int depth = below ? sum / below : 0;
        const int t = mid - depth / 2;
        for (int x = 1; x <= 12; ++x) {
            const int v0 = g[std::size_t(x)][std::size_t(y)];
            const int gl = g[std::size_t(x - 1)][std::size_t(y)], gr = g[std::size_t(x + 1)][std::size_t(y)];
            const int el = std::abs(v0 - gl), er = std::abs(v0 - gr);
            bool white;
            if (v0 >= t + m) {
                white = true;
            } else if (v0 <= t - m) {
                white = false;
            } else {
                const bool rightNearer = er <= el;
                const int nd = rightNearer ? er : el;
                const int nMean = rightNearer ? gr : gl;
                if (nd < m) {
                    white = v0 >= t || nMean >= t;
                } else {
                    int v = v0;
                    if (v0 > gl && v0 > gr) v = v0 + m;
                    if (gl > v && gr > v) v -= m;
                    if (v > std::min(gl, gr) && v < std::max(gl, gr)) {
                        const int toward = el < er ? gl : er < el ? gr : std::max(gl, gr);
                        v += toward > v ? m : -m;
                    }
                    white = v >= t;
                }
            }
            mod[std::size_t(x)][std::size_t(y)] = white ? 255 : 0;
        }
    }
    // The solid finder edges and the alternating timing edges.
    int top = 0, bottom = 0, left = 0, right = 0;
    for (int i = 1; i <= 12; ++i) {
        top += mod[std::size_t(i)][1] == 0, bottom += mod[std::size_t(i)][12] == 0;
        left += mod[1][std::size_t(i)] == 0, right += mod[12][std::size_t(i)] == 0;
    }
    for (int x = 1; x <= 12; ++x) {
        const bool odd = x & 1;
        if (top > bottom) {
            mod[std::size_t(x)][1] = 0;
            mod[std::size_t(x)][12] = odd ? 255 : 0;
        } else {
            mod[std::size_t(x)][12] = 0;
            mod[std::size_t(x)][1] = odd ? 0 : 255;
        }
    }
    for (int y = 1; y <= 12; ++y) {
        const bool odd = y & 1;
        if (left > right) {
            mod[1][std::size_t(y)] = 0;
            mod[12][std::size_t(y)] = odd ? 255 : 0;
        } else {
            mod[12][std::size_t(y)] = 0;
            mod[1][std::size_t(y)] = odd ? 0 : 255;
        }
    }
    return mod;
}

struct DmCells {
    int cw, ch;
    std::array<int, kDmCells> r0, c0;
};

// The 14 × 14 grid: the symbol's 12 modules with a quiet-zone cell on each side. The square's
// sides lie on the symbol's own edges (the left and top edge lines half a pixel inside the found
// sides, the right and bottom ones one and a half pixels inside, as the search places them two
// pixels beyond the edge line), so the grid is laid over the symbol grown by one module each way:
// spread over the square alone, 14 cells would fall on 12 modules and no cell would meet its
// module.
DmCells dmCells(const Rect& s) {
    const float x0 = float(s.left) + 0.5f, x1 = float(s.right) - 1.5f;
    const float y0 = float(s.top) + 0.5f, y1 = float(s.bottom) - 1.5f;
    const float mw = (x1 - x0) / 12.0f, mh = (y1 - y0) / 12.0f;
    DmCells c{int(mw), int(mh), {}, {}};
    for (int i = 0; i < kDmCells; ++i) {
        c.r0[std::size_t(i)] = int(std::lround(y0 + float(i - 1) * mh));
        c.c0[std::size_t(i)] = int(std::lround(x0 + float(i - 1) * mw));
    }
    return c;
}

void dmRender(const vImage_Buffer& b, const DmCells& c, const DmGrid& mod) {
    for (std::size_t y = 0; y < b.height; ++y)
        for (std::size_t x = 0; x < b.width; ++x) {
            UInt8* p = dmPixel(b, long(x), long(y));
            p[1] = p[2] = p[3] = 255;
        }
    for (int y = 1; y <= 12; ++y)
        for (int x = 1; x <= 12; ++x) {
            const UInt8 v = UInt8(mod[std::size_t(x)][std::size_t(y)]);
            const int r0 = c.r0[std::size_t(y)], c0 = c.c0[std::size_t(x)];
            for (int yy = std::max(r0, 0); yy <= std::min(r0 + c.ch, int(b.height) - 1); ++yy)
                for (int xx = std::max(c0, 0); xx <= std::min(c0 + c.cw, int(b.width) - 1); ++xx) {
                    UInt8* p = dmPixel(b, xx, yy);
                    p[1] = p[2] = v;
                }
        }
}

struct DmBlock {
    void* p = nullptr;
    ~DmBlock() { std::free(p); }
};

} // namespace

int dataMatrixCellMargin() {
    const SInt32 m = q7n::prefs::read<SInt32>(kPrefDataMatrixCellMargin);
    return m == 0 ? 8 : std::clamp<SInt32>(m, 8, 32);
}

int searchX(const vImage_Buffer* b) {
    if (!b || !b->data || b->width == 0) return 0;
    long best = 0;
    int at = 0;
    for (std::size_t x = 0; x < b->width; ++x) {
        long s = 0;
        for (std::size_t y = 0; y < b->height; ++y) s += dmPixel(*b, long(x), long(y))[1];
        if (s > best) best = s, at = int(x);
    }
    return at;
}

int searchY(const vImage_Buffer* b) {
    if (!b || !b->data || b->height == 0) return 0;
    long best = 0;
    int at = 0;
    for (std::size_t y = 0; y < b->height; ++y) {
        long s = 0;
        for (std::size_t x = 0; x < b->width; ++x) s += dmPixel(*b, long(x), long(y))[1];
        if (s > best) best = s, at = int(y);
    }
    return at;
}

namespace {

// Sums of the red bytes per column (byColumn) or per row.
std::vector<long> dmEdgeSums(const vImage_Buffer& b, bool byColumn) {
    std::vector<long> sums(byColumn ? b.width : b.height, 0);
    for (std::size_t y = 0; y < b.height; ++y)
        for (std::size_t x = 0; x < b.width; ++x) sums[byColumn ? x : y] += dmPixel(b, long(x), long(y))[1];
    return sums;
}

// The edge line on the symbol's outside: the strongest line (searchX, searchY) unless a line at
// least half as strong lies further out, and then the peak of that outermost edge. The solid
// finder edges are the strongest lines, but the timing edges show only half their length and a
// row of data modules inside may show more; the strongest line alone then lands inside the symbol.
int dmOuterEdge(const vImage_Buffer& b, bool byColumn, bool fromEnd) {
    const std::vector<long> sums = dmEdgeSums(b, byColumn);
    if (sums.empty()) return 0;
    const long best = *std::max_element(sums.begin(), sums.end());
    if (best <= 0) return 0;
    const int n = int(sums.size());
    int at = fromEnd ? n - 1 : 0;
    const int step = fromEnd ? -1 : 1;
    while (sums[std::size_t(at)] * 2 < best) at += step;
    while (at + step >= 0 && at + step < n && sums[std::size_t(at + step)] > sums[std::size_t(at)])
        at += step;
    return at;
}

} // namespace

void getSquare(vImage_Buffer* b, Rect* square) {
    if (!b || !square || !b->data) return;
    const std::size_t bytes = b->height * b->rowBytes;
    DmBlock saved{std::malloc(bytes ? bytes : 1)};
    if (!saved.p) {
        *square = Rect{};
        return;
    }
    std::memcpy(saved.p, b->data, bytes);
    vImageEdge(b, 101);
    square->left = short(dmOuterEdge(*b, true, false));
    std::memcpy(b->data, saved.p, bytes);
    vImageEdge(b, 100);
    square->right = short(dmOuterEdge(*b, true, true) + 2);
    std::memcpy(b->data, saved.p, bytes);
    vImageEdge(b, 102);
    square->bottom = short(dmOuterEdge(*b, false, true) + 2);
    std::memcpy(b->data, saved.p, bytes);
    vImageEdge(b, 103);
    square->top = short(dmOuterEdge(*b, false, false));
}

void DataMatrixCell(GWorldPtr world, Rect rect) {
    if (!world) return;
    PixMapHandle pmh = GetGWorldPixMap(world);
    if (!pmh || !*pmh || !(*pmh)->baseAddr) return;
    Rect r{};
    if (!SectRect(&rect, &(*pmh)->bounds, &r)) return;
    GWorldPtr work = nullptr;
    if (NewGWorld(&work, 32, &r, nullptr, nullptr, 0) != noErr || !work) {
        Write2LogPrintf("[DataMatrixCell] no work world for (%d,%d,%d,%d): picture left as it was", r.top,
                        r.left, r.bottom, r.right);
        return;
    }
    const BitMap* worldBits = reinterpret_cast<const BitMap*>(*pmh);
    const BitMap* workBits = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(work));
    CopyBits(worldBits, workBits, &r, &r, srcCopy, nullptr);
    vImage_Buffer buf{};
    GWorld2vImage_Buffer(work, r, &buf);
    const std::size_t bytes = buf.height * buf.rowBytes;
    DmBlock scratch{std::malloc(bytes)};
    DmBlock source{std::malloc(bytes)};
    bool changed = false;
    if (!scratch.p || !source.p) {
        Write2LogPrintf("[DataMatrixCell] no memory for the copies: picture left as it was");
    } else {
        vImage_Buffer sb{scratch.p, buf.height, buf.width, buf.rowBytes};
        Rect square{};
        std::memcpy(scratch.p, buf.data, bytes);
        getSquare(&sb, &square);
        if (dmSquareUsable(square)) {
            changed = true;
            vImage_Buffer src{source.p, buf.height, buf.width, buf.rowBytes};
            std::memcpy(source.p, buf.data, bytes);
            const Pixel_8888 black{0, 0, 0, 0};
            for (int pass = 0; pass < kDmDeblurPasses; ++pass) {
                vImageRichardsonLucyDeConvolve_ARGB8888(&src, &buf, nullptr, 0, 0, kDmDeblurKernel, nullptr,
                                                        3, 3, 0, 0, 6, 0, black, 1, kDmAlphaAndEdges);
                std::memcpy(source.p, buf.data, bytes);
            }
            std::memcpy(scratch.p, buf.data, bytes);
            getSquare(&sb, &square);
            if (dmSquareUsable(square)) {
                const q7n::input::InputState& keys = q7n::input::inputState();
                const bool option = keys.keyDown(kDmOptionKeyCode);
                const bool command = keys.keyDown(kDmCommandKeyCode);
                dmStretchSquare(work, r, square, option && command);
                if (!option) {
                    const DmCells cells = dmCells(square);
                    DmGrid g{};
                    for (int y = 0; y < kDmCells; ++y)
                        for (int x = 0; x < kDmCells; ++x)
                            g[std::size_t(x)][std::size_t(y)] = dmCellMean(
                                buf, cells.r0[std::size_t(y)], cells.c0[std::size_t(x)], cells.ch, cells.cw);
                    dmRender(buf, cells, dmDecide(g, dataMatrixCellMargin()));
                }
            }
        }
    }
    // An unchanged picture is not written back: a 16-bit world keeps its exact pixels.
    if (changed) CopyBits(workBits, worldBits, &r, &r, srcCopy, nullptr);
    DisposeGWorld(work);
}
