// Dust by averaging (see led_dust.h).
//
// One pass over the picture decides, pixel by pixel, whether it differs from the reference by more
// than its threshold, and sorts the different pixels into a white-spot and a black-spot mask (and,
// with the package check with terminals, resin pixels into a liquid mask). The spot masks are then
// labelled so that small spots can be tolerated, and the liquid mask is measured on both sides of
// the split column. All work pictures have the picture's size; every reference must have it too,
// so that no row is read past its buffer.
//
// Speed: a pixel can only differ when one of its channel differences reaches the lowest threshold
// any pixel can get, so rows, and then columns, where none does are passed over by plain loops
// that the compiler vectorises (with an AVX2 twin chosen at run time); every pixel left goes
// through the rule as written, so the decisions are those of the rule. Work masks are allocated
// on their first pixel and later passes keep to the span of their pixels.
#include "checks/led/led_dust.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "checks/led/led_bubbles.h"
#include "checks/led/led_parts.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "checks/matching/fills_lbp.h"
#include "inspection/fillet/short_points.h"
#include "model/objects/dup_hooks.h"
#include "model/settings/board_units.h"
#include "platform/qd/cg_context.h"

int32_t _exDotsMinRejectCountW = 0;
int32_t _exDotsMinRejectCountB = 0;

namespace q7n::led {

DustFindParam dustFindParamOf(OBJ** object) {
    DustFindParam p;
    std::memcpy(&p, reinterpret_cast<const char*>(*object) + kObjLedDustParam, sizeof p);
    return p;
}

void setDustFindParam(OBJ** object, const DustFindParam& param) {
    std::memcpy(reinterpret_cast<char*>(*object) + kObjLedDustParam, &param, sizeof param);
}

} // namespace q7n::led

namespace {

using namespace q7n::led;

// Point-memory records are the short-point list's entries (kind, rectangle ...), as the bubble
// detection appends them.
using PointRecord = q7n::inspection::fillet::LegShortInfo;
// Liquid regions of fewer pixels than this are speckle.
constexpr long kLiquidMinRegion = 10;

// Labels of the region map: 0 free, kDone a region already handled, kCurrent the region being
// handled, so that one region can be found again in its box however many regions came before.
constexpr UInt16 kDone = 1;
constexpr UInt16 kCurrent = 2;

struct Argb {
    UInt8 a, r, g, b;
};

inline UInt8* px(const vImage_Buffer& b, int x, int y) {
    return static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + 4 * std::size_t(x);
}
inline void put(UInt8* p, Argb c) {
    p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b;
}
inline bool isWhite(const UInt8* p) {
    return p[1] == 255 && p[2] == 255 && p[3] == 255;
}
inline bool isBlue(const UInt8* p) {
    return p[1] == 0 && p[2] == 0 && p[3] == 255;
}
inline bool pureRed(const UInt8* p) {
    return p[1] == 255 && p[2] == 0 && p[3] == 0;
}

constexpr Argb kWhite{255, 255, 255, 255};
constexpr Argb kBlack{255, 0, 0, 0};
constexpr Argb kRed{255, 255, 0, 0};
constexpr Argb kGreen{255, 0, 255, 0};
constexpr Argb kBlue{255, 0, 0, 255};
constexpr Argb kCyan{255, 0, 255, 255};
constexpr Argb kViolet{255, 255, 128, 255};
constexpr Argb kMagenta{255, 255, 0, 255};
constexpr Argb kBrown{255, 153, 102, 51};
constexpr Argb kYellow{255, 255, 255, 0};

bool hasPixels(const vImage_Buffer& b) {
    return b.data && b.width && b.height && b.rowBytes >= 4 * b.width;
}
bool sameSize(const vImage_Buffer& a, const vImage_Buffer& b) {
    return a.width == b.width && a.height == b.height;
}

// The rows and columns a set of pixels spans (empty while top > bottom), inclusive.
struct Span {
    int top = INT_MAX, left = INT_MAX, bottom = INT_MIN, right = INT_MIN;
    void add(int x, int y) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
    }
    void add(const Span& o) {
        top = std::min(top, o.top), bottom = std::max(bottom, o.bottom);
        left = std::min(left, o.left), right = std::max(right, o.right);
    }
};

// A 32-bit work picture of the picture's size, cleared. Most pictures need few of them, and those
// few pixels only: the pixels are allocated on the first write, and the span of the pixels
// written is kept so that later passes visit only that part.
struct Mask {
    std::size_t w, h;
    std::vector<UInt8> bytes;
    vImage_Buffer b{nullptr, 0, 0, 0};
    Span span;
    Mask(std::size_t width, std::size_t height) : w(width), h(height) {}
    bool empty() const { return bytes.empty(); }
    void allocate() {
        if (!bytes.empty()) return;
        bytes.assign(w * h * 4, 0);
        b = vImage_Buffer{bytes.data(), h, w, w * 4};
    }
    void set(int x, int y, Argb c) {
        allocate();
        span.add(x, y);
        put(px(b, x, y), c);
    }
    bool white(int x, int y) const { return !bytes.empty() && isWhite(px(b, x, y)); }
};

// Strictly inside: the pixel lies off every edge of r.
inline bool strictlyInside(const Rect& r, int x, int y) {
    return x > r.left && x < r.right && y > r.top && y < r.bottom;
}
inline bool contains(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The object's bubble records, up to the first empty rectangle, as filled white ellipses grown by
// one pixel, drawn with whole pixels only.
void drawBubbleMask(OBJ** object, Mask& bubbles) {
    if (!object) return;
    Handle points = q7n::obj::pointMem(object);
    if (!points || !*points) return;
    const std::size_t n = std::size_t(GetHandleSize(points)) / sizeof(PointRecord);
    bubbles.allocate();
    const vImage_Buffer& mask = bubbles.b;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(mask.data, mask.width, mask.height, 8, mask.rowBytes, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big);
    CGColorSpaceRelease(space);
    if (!c) return;
    CGContextSetShouldAntialias(c, false);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    for (std::size_t i = 0; i < n; ++i) {
        PointRecord rec;
        std::memcpy(&rec, *points + i * sizeof(PointRecord), sizeof rec);
        const Rect r = rec.rect;
        if (r.right <= r.left || r.bottom <= r.top) break;
        if (rec.type != kLedBubblePointKind) continue;
        const double top = r.top - 1, left = r.left - 1, bottom = r.bottom + 1, right = r.right + 1;
        // The context's space has its origin at the bottom-left corner.
        CGContextFillEllipseInRect(
            c, CGRectMake(left, double(mask.height) - bottom, right - left, bottom - top));
    }
    CGContextRelease(c);
}

// Where the package's resin is split into the far and the near side, and the centre window.
struct Geometry {
    int c = 0;                           // split column
    int limitColumn = 0;                 // liquid is not looked for beyond it
    int centreLeft = 0, centreRight = 0; // columns strictly between
    int bandTop = 0, bandBottom = 0;     // rows strictly between
    bool near(int x) const { return gLED_Direction == 0 ? x < c : x > c; }
    bool far(int x) const { return gLED_Direction == 0 ? x >= c : x <= c; }
    bool withinLimit(int x) const { return gLED_Direction == 0 ? x <= limitColumn : x >= limitColumn; }
    bool centre(int x, int y) const {
        return x > centreLeft && x < centreRight && y > bandTop && y < bandBottom;
    }
};

Geometry geometryOf(const Rect* parts) {
    const Rect& terminal = parts[kLedPartUpperTerminal];
    const Rect& upper = parts[kLedPartUpperCorner];
    const Rect& lower = parts[kLedPartLowerCorner];
    const int x4 = int(ledPx(4));
    Geometry g;
    int span;
    if (gLED_Direction == 0) {
        span = upper.right - terminal.left;
        g.c = terminal.left + int(std::rint(span * 0.6));
        g.limitColumn = upper.right - x4;
    } else {
        span = terminal.right - upper.left;
        g.c = terminal.right - int(std::rint(span * 0.6));
        g.limitColumn = upper.left + x4;
    }
    g.centreLeft = g.c - span / 6;
    g.centreRight = g.c + span / 6;
    g.bandTop = upper.top + 2;
    g.bandBottom = lower.bottom - 2;
    return g;
}

// The mean colour of the picture over the LED area, reduced to the two offsets the liquid test
// compares with: k (red over blue) and g (red over green), and the red ceiling.
struct ResinColour {
    int k = 0, g = 0, redCeiling = 56;
};

ResinColour resinColourOf(const vImage_Buffer& picture, const vImage_Buffer& area) {
    long long sr = 0, sg = 0, sb = 0, n = 0;
    for (int y = 0; y < int(picture.height); ++y) {
        const UInt8* lRow = px(area, 0, y);
        const UInt8* pRow = px(picture, 0, y);
        for (int x = 0; x < int(picture.width); ++x) {
            if (!pureRed(lRow + 4 * x)) continue;
            const UInt8* p = pRow + 4 * x;
            sr += p[1], sg += p[2], sb += p[3], ++n;
        }
    }
    ResinColour rc;
    if (n == 0) return rc;
    const int mR = int(sr / n), mG = int(sg / n), mB = int(sb / n);
    rc.k = mR - mB;
    rc.g = mR - mG;
    if (0 < rc.k && rc.k < rc.g) rc.k = rc.k + int((rc.g - rc.k) * 0.6);
    rc.redCeiling = mR + 56;
    return rc;
}

// The resin test of the pixels of the LED area, with the products that depend on one channel
// looked up from tables (each entry is the product the test would form, so decisions are those of
// the formula).
struct ResinTest {
    const Geometry& geo;
    ResinColour rc;
    double blueNear[256], blueFar[256];   // (k + blue) x factor of the side
    double greenNear[256], greenFar[256]; // (g + green) x factor of the side
    // The least red that passes the first comparison (red - q > 8) for each blue, 256 for none:
    // that comparison grows with red, so a redder pixel is needed for the rest to be asked.
    int minRedNear[256], minRedFar[256];
    double mulNear, mulFar;

    ResinTest(const Geometry& g, ResinColour colour) : geo(g), rc(colour) {
        mulNear = factor(ledTerminal.liquid2);
        mulFar = factor(ledTerminal.liquid);
        for (int v = 0; v < 256; ++v) {
            blueNear[v] = (rc.k + v) * mulNear, blueFar[v] = (rc.k + v) * mulFar;
            greenNear[v] = (rc.g + v) * mulNear, greenFar[v] = (rc.g + v) * mulFar;
            minRedNear[v] = minRed(blueNear[v]);
            minRedFar[v] = minRed(blueFar[v]);
        }
    }
    static int minRed(double q) {
        // Near the first integer above q + 8, then settled by the comparison itself.
        int r = std::clamp(int(std::floor(q + 8.0)) + 1, 0, 256);
        while (r > 0 && r - 1 - q > 8) --r;
        while (r < 256 && !(r - q > 8)) ++r;
        return r;
    }
    // The resin level of a side: 1 + ((99 - level) / 100) cubed.
    static double factor(float level) {
        const double s = (99.0 - level) / 100.0;
        return 1.0 + s * s * s;
    }
    // Marks the resin pixels of row y in the liquid mask: pixels of the LED area (pure red) up to
    // the limit column, redder than the LED's mean tint would make them and no brighter than its
    // red ceiling, in the centre window or far brighter than the edge mask there.
    [[gnu::noinline]] void row(const UInt8* pRow, const UInt8* eRow, const UInt8* lRow, int y,
                               Mask& liquid) const {
        const int W = int(liquid.w);
        for (int x = 0; x < W; ++x) {
            const UInt8* l = lRow + 4 * x;
            if (!pureRed(l) || !geo.withinLimit(x)) continue;
            const UInt8* p = pRow + 4 * x;
            const bool nearSide = geo.near(x);
            if (p[1] < (nearSide ? minRedNear : minRedFar)[p[3]]) continue;
            const double q = (nearSide ? blueNear : blueFar)[p[3]];
            const double gp = rc.g + p[2];
            const double gm = (nearSide ? greenNear : greenFar)[p[2]];
            const bool isLiquid = p[1] - q > 8 && gp - q >= -64 && gp - q <= 64 && p[1] - gm >= -32 &&
                                  p[1] - gm <= 32 && p[1] <= rc.redCeiling &&
                                  (geo.centre(x, y) || p[1] - eRow[4 * x + 1] >= 129);
            if (isLiquid) liquid.set(x, y, kWhite);
        }
    }
};

// Fills the white region at (x, y) with the current label; answers its box and pixel count.
Rect fillRegion(const vImage_Buffer& mask, std::vector<UInt16>& labels, int x, int y, long* count) {
    return vImageFill_3RGB(&mask, labels.data(), kCurrent, x, y, 255, 0, false, count);
}

// Visits the pixels of the current region inside its box and marks them handled.
template <typename Visit>
void finishRegion(const vImage_Buffer& mask, std::vector<UInt16>& labels, Rect box, Visit visit) {
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            UInt16& l = labels[std::size_t(y) * mask.width + std::size_t(x)];
            if (l != kCurrent) continue;
            l = kDone;
            visit(px(mask, x, y));
        }
}

// Removes the liquid speckle: regions of fewer than kLiquidMinRegion pixels.
void removeLiquidSpeckle(const vImage_Buffer& liquid, const Span& span) {
    std::vector<UInt16> labels(liquid.width * liquid.height, 0);
    for (int y = span.top; y <= span.bottom; ++y)
        for (int x = span.left; x <= span.right; ++x) {
            if (labels[std::size_t(y) * liquid.width + std::size_t(x)] || !isWhite(px(liquid, x, y)))
                continue;
            long n = 0;
            const Rect box = fillRegion(liquid, labels, x, y, &n);
            const bool speckle = n < kLiquidMinRegion;
            finishRegion(liquid, labels, box, [&](UInt8* p) {
                if (speckle) put(p, kBlack);
            });
        }
}

// The difference measure of a pixel: per channel |average - picture| less the edge mask (0..255),
// weighted 0.3, 0.59, 0.11 and rounded half to even. Away from a tie the integer sum decides; a
// tie is left to the weighted sum in double, so that the result is that of the plain formula.
inline int measureOf(const UInt8* a, const UInt8* p, const UInt8* e) {
    int d[3];
    for (int i = 0; i < 3; ++i) d[i] = std::clamp(std::abs(a[i + 1] - p[i + 1]) - e[i + 1], 0, 255);
    const int sum = 30 * d[0] + 59 * d[1] + 11 * d[2];
    const int whole = sum / 100, rest = sum % 100;
    if (rest != 50) return rest < 50 ? whole : whole + 1;
    return int(std::rint(0.3 * d[0] + 0.59 * d[1] + 0.11 * d[2]));
}

// Makes a row of pixels opaque, one 32-bit word a pixel.
[[gnu::target_clones("avx2", "default")]] void makeOpaque(UInt8* __restrict row, int n) {
    constexpr uint32_t alpha = std::endian::native == std::endian::little ? 0xFFu : 0xFF000000u;
    for (int x = 0; x < n; ++x) {
        uint32_t w;
        std::memcpy(&w, row + 4 * x, 4);
        w |= alpha;
        std::memcpy(row + 4 * x, &w, 4);
    }
}

// The weighted sums 30 d.red + 59 d.green + 11 d.blue of a row: a hundred times each pixel's
// measure before rounding.
[[gnu::target_clones("avx2", "default")]] void weightedSums(const UInt8* __restrict a,
                                                            const UInt8* __restrict p,
                                                            const UInt8* __restrict e, int n,
                                                            int32_t* __restrict out) {
    for (int x = 0; x < n; ++x) {
        const int i = 4 * x;
        int d0 = std::abs(int(a[i + 1]) - int(p[i + 1])) - int(e[i + 1]);
        int d1 = std::abs(int(a[i + 2]) - int(p[i + 2])) - int(e[i + 2]);
        int d2 = std::abs(int(a[i + 3]) - int(p[i + 3])) - int(e[i + 3]);
        d0 = d0 < 0 ? 0 : d0;
        d1 = d1 < 0 ? 0 : d1;
        d2 = d2 < 0 ? 0 : d2;
        out[x] = 30 * d0 + 59 * d1 + 11 * d2;
    }
}

// Whether a byte of a row has a difference |a - p| less e that reaches level. The measure of a
// pixel is a weighted mean of its three channel differences, so a pixel whose measure reaches a
// level has a channel that does: a row where no byte does holds no pixel that can differ. Alpha
// bytes are looked at too (they only ever add rows to look at). A plain byte loop, for the
// compiler to vectorise.
[[gnu::target_clones("avx2", "default")]] bool anyReaching(const UInt8* __restrict a,
                                                           const UInt8* __restrict p,
                                                           const UInt8* __restrict e, int n, UInt8 level) {
    UInt8 any = 0;
    for (int i = 0; i < 4 * n; ++i) {
        const UInt8 hi = a[i] > p[i] ? a[i] : p[i], lo = a[i] > p[i] ? p[i] : a[i];
        const UInt8 ad = UInt8(hi - lo);
        const UInt8 d = ad > e[i] ? UInt8(ad - e[i]) : 0;
        any |= UInt8(d >= level ? 1 : 0);
    }
    return any != 0;
}

// Whether a row of bytes holds a 255 (a white pixel has three), so that the empty rows of a mask
// cost little.
bool anyFullByte(const UInt8* row, int n) {
    return std::memchr(row, 255, std::size_t(n)) != nullptr;
}

// The first column from x on whose weighted sum reaches the bound, n when none does.
int nextReaching(const int32_t* sums, int x, int n, long bound) {
    while (x < n && sums[x] < bound) ++x;
    return x;
}

// The lowest threshold any pixel can get from the detect level and the settings.
int lowestThreshold(int detectLevel, const DustFindParam& prm, bool cornerTerminals) {
    int lowest = INT_MAX;
    for (int start : {detectLevel, cornerTerminals ? 0 : detectLevel}) {
        lowest = std::min({lowest, start, start * 2, 1000});
        if (prm.version != 0)
            lowest = std::min({lowest, start - 2 * prm.white_In, start - 2 * prm.black_In});
        else
            lowest = std::min(lowest, start / 2);
    }
    return lowest;
}

} // namespace

void labeling_for_dustArrange(const Rect* parts, vImage_Buffer* mask, Rect ledRect, float minWidth,
                              float minHeight, uint16_t* flags, int32_t* count) {
    if (!mask || !hasPixels(*mask)) return;
    const vImage_Buffer& m = *mask;
    const bool terminals = gBubbleCheckItem == 1 && parts;
    const int ledWidth = ledRect.right - ledRect.left;
    const int ledHeight = ledRect.bottom - ledRect.top;
    const int bandTop = ledRect.top + int(ledHeight * 0.1);
    const int bandBottom = ledRect.bottom - int(ledHeight * 0.1);
    const int xs = ledRect.left + int(ledWidth * (gLED_Direction == 0 ? 0.6 : 0.4));

    // The lack search areas: each corner square widened by its own width inward and moved by one
    // pixel off the body's edge.
    Rect search[2]{};
    long lackSum[2]{0, 0};
    if (terminals) {
        for (int i = 0; i < 2; ++i) {
            Rect r = parts[kLedPartUpperCorner + i];
            const short w = short(r.right - r.left);
            const short dx = gLED_Direction == 0 ? -1 : 1;
            const short dy = i == 0 ? 1 : -1;
            if (gLED_Direction == 0)
                r.left = short(r.left - w);
            else
                r.right = short(r.right + w);
            r.left = short(r.left + dx), r.right = short(r.right + dx);
            r.top = short(r.top + dy), r.bottom = short(r.bottom + dy);
            search[i] = r;
        }
    }

    std::vector<UInt16> labels;
    for (int y = 0; y < int(m.height); ++y) {
        if (!anyFullByte(px(m, 0, y), 4 * int(m.width))) continue;
        for (int x = 0; x < int(m.width); ++x) {
            if (!isWhite(px(m, x, y))) continue;
            if (labels.empty()) labels.assign(m.width * m.height, 0);
            if (labels[std::size_t(y) * m.width + std::size_t(x)]) continue;
            long n = 0;
            const Rect box = fillRegion(m, labels, x, y, &n);
            if (count) ++*count;
            const int bw = box.right - box.left, bh = box.bottom - box.top;
            bool isProtected = false;
            float width = float(bw);
            if (terminals) {
                const bool outsideBand = y < bandTop || y > bandBottom;
                const bool terminalSide = gLED_Direction == 0 ? x >= xs : x <= xs;
                isProtected = outsideBand && terminalSide;
                if (isProtected && bw > bh) {
                    for (int i = 0; i < 2; ++i)
                        if (contains(search[i], x, y)) {
                            lackSum[i] += n;
                            break;
                        }
                }
                if (!isProtected && bw >= ledWidth * 0.25f) {
                    const float ratio = float(bh) / float(bw);
                    if (ratio < 0.5f) width = float(bw) / (ratio + 0.4f);
                }
            }
            const bool small = !isProtected && bh <= minHeight && width <= minWidth;
            finishRegion(m, labels, box, [&](UInt8* p) {
                if (small) put(p, kBlue);
            });
        }
    }

    if (terminals && flags) {
        for (int i = 0; i < 2; ++i) {
            const long area = long(search[i].right - search[i].left) * long(search[i].bottom - search[i].top);
            if (lackSum[i] > 7 && lackSum[i] < area) *flags |= i == 0 ? kLedLack : kLedLack2;
        }
    }
}

int32_t dustDetectByAverage(vImage_Buffer average, vImage_Buffer edges, vImage_Buffer ledArea,
                            vImage_Buffer ledBase, vImage_Buffer* picture, int32_t view, int32_t detectLevel,
                            DustFindParam* param, uint16_t* flags, const Rect* parts, OBJ** object,
                            Rect ledRect, uint8_t colorFlag) {
    if (!hasPixels(average) || !hasPixels(edges) || !hasPixels(ledArea) || !hasPixels(ledBase)) return 0;
    if (!picture || !hasPixels(*picture) || !param || !flags || !parts) return 0;
    // A reference of another size would be read past its rows.
    if (!sameSize(average, *picture) || !sameSize(edges, *picture) || !sameSize(ledArea, *picture) ||
        !sameSize(ledBase, *picture))
        return 0;

    const vImage_Buffer& P = *picture;
    const int W = int(P.width), H = int(P.height);
    // Measures lie in 0..255 and the levels of the settings are 16-bit: a detect level beyond a
    // million either way decides every pixel as that bound does, and keeps the threshold's
    // arithmetic within range.
    detectLevel = std::clamp(detectLevel, -(1 << 20), 1 << 20);
    const bool terminals = gBubbleCheckItem == 1;
    const bool fourCorner = (gLEDItem & 0x2) != 0;
    const bool liquidCheck = terminals && !fourCorner;

    Mask white(P.width, P.height), black(P.width, P.height), bubbles(P.width, P.height);
    Mask liquid(P.width, P.height);
    drawBubbleMask(object, bubbles);

    const Geometry geo = geometryOf(parts);
    const ResinColour rc = liquidCheck ? resinColourOf(P, ledArea) : ResinColour{};
    const Rect& upper = parts[kLedPartUpperCorner];
    const Rect& lower = parts[kLedPartLowerCorner];
    std::optional<ResinTest> resin;
    if (liquidCheck) resin.emplace(geo, rc);

    Rect terminalRects[4]{};
    const bool cornerTerminals = terminals && fourCorner && object;
    if (cornerTerminals)
        std::memcpy(terminalRects, reinterpret_cast<const char*>(*object) + kObjLedTerminals,
                    sizeof terminalRects);

    const DustFindParam prm = *param;
    long count = 0;
    bool special = false;
    uint16_t f = *flags;

    // No pixel whose channel differences all stay below the lowest threshold any pixel can get
    // differs. Unless normal pixels are shown as the edge mask, rows without such a channel need
    // nothing more for the spots.
    const int lowest = lowestThreshold(detectLevel, prm, cornerTerminals);
    const bool everyRow = view == 2 || lowest <= 0;
    const UInt8 level = UInt8(std::clamp(lowest, 0, 255));
    // A pixel whose weighted sum lies below this bound is normal whatever threshold it gets.
    const long bound = 100L * lowest - 50;
    std::vector<int32_t> sums(std::size_t(W), 0);

    for (int y = 0; y < H; ++y) {
        UInt8* pRow = px(P, 0, y);
        const UInt8* aRow = px(average, 0, y);
        const UInt8* eRow = px(edges, 0, y);
        const UInt8* lRow = px(ledArea, 0, y);
        const UInt8* bRow = px(ledBase, 0, y);
        const UInt8* mRow = bubbles.empty() ? nullptr : px(bubbles.b, 0, y);
        makeOpaque(pRow, W);
        if (resin) resin->row(pRow, eRow, lRow, y, liquid);
        if (!everyRow && !anyReaching(aRow, pRow, eRow, W, level)) continue;
        weightedSums(aRow, pRow, eRow, W, sums.data());
        for (int x = everyRow ? 0 : nextReaching(sums.data(), 0, W, bound); x < W;
             x = everyRow ? x + 1 : nextReaching(sums.data(), x + 1, W, bound)) {
            const bool surelyNormal = sums[std::size_t(x)] < bound;
            UInt8* p = pRow + 4 * x;
            const UInt8* a = aRow + 4 * x;
            const UInt8* e = eRow + 4 * x;
            const UInt8* l = lRow + 4 * x;

            const int measure = surelyNormal || (mRow && isWhite(mRow + 4 * x)) ? 0 : measureOf(a, p, e);

            int t = detectLevel;
            if (cornerTerminals) {
                const int spread = std::abs(p[1] - p[2]) + std::abs(p[1] - p[3]) + std::abs(p[2] - p[3]);
                if (spread > 98)
                    for (const Rect& r : terminalRects)
                        if (r.right > r.left && r.bottom > r.top && strictlyInside(r, x, y)) {
                            t = 0;
                            break;
                        }
            }
            bool dark = false;
            const bool inLed = l[1] >= 251 && l[2] == 0 && l[3] == 0;
            if (!inLed) {
                const UInt8* b = bRow + 4 * x;
                if (b[2] > 250 && b[1] == 0 && b[3] == 0)
                    t *= 2;
                else if (terminals && e[1] < 32)
                    t = 1000;
            } else if (a[1] - p[1] < 1 || a[2] - p[2] < 1 || a[3] - p[3] < 1) {
                if (prm.version != 0) t -= 2 * prm.white_In;
            } else {
                dark = true;
                t = prm.version == 0 ? t / 2 : t - 2 * prm.black_In;
            }

            if (surelyNormal || measure < t) {
                if (view == 2) {
                    std::memcpy(p + 1, e + 1, 3);
                    p[0] = 255;
                }
                continue;
            }
            bool marked = false;
            if (f & kLedLack && strictlyInside(upper, x, y)) {
                if (count > 0) --count;
                marked = true;
            }
            if (f & kLedLack2 && strictlyInside(lower, x, y)) {
                if (count > 0) --count;
                marked = true;
            }
            const bool isSpecial = p[1] == 1 && p[2] == 1 && p[3] == 1;
            if (isSpecial) marked = special = true;
            if (marked)
                put(p, f & kLedPaintSpecialGreen && isSpecial ? kGreen : kRed);
            else
                (dark ? black : white).set(x, y, kWhite);
            ++count;
        }
    }

    _exDotsMinRejectCountW = 0;
    _exDotsMinRejectCountB = 0;
    const bool crackAtSpots = count != 0 && (f & kLedCrack) != 0;
    if (count != 0) {
        if (!liquid.empty())
            for (int y = liquid.span.top; y <= liquid.span.bottom; ++y)
                for (int x = liquid.span.left; x <= liquid.span.right; ++x)
                    if (liquid.white(x, y)) {
                        if (!white.empty()) put(px(white.b, x, y), kBlack);
                        if (!black.empty()) put(px(black.b, x, y), kBlack);
                    }
        const float minW = float(q7n::model::realToPixelZoom(prm.exDotsMinW, 0));
        const float minB = float(q7n::model::realToPixelZoom(prm.exDotsMinB, 0));
        if (!white.empty())
            labeling_for_dustArrange(parts, &white.b, ledRect, minW, minW, &f, &_exDotsMinRejectCountW);
        if (!black.empty())
            labeling_for_dustArrange(parts, &black.b, ledRect, minB, minB, &f, &_exDotsMinRejectCountB);
        const bool crack = (f & kLedCrack) != 0;
        const bool tolerateW = !crack && _exDotsMinRejectCountW <= prm.exDotsMinCountW;
        const bool tolerateB = !crack && _exDotsMinRejectCountB <= prm.exDotsMinCountB;

        count = 0;
        Span spots = white.span;
        spots.add(black.span);
        const int spanWidth = spots.top <= spots.bottom ? spots.right - spots.left + 1 : 0;
        for (int y = spots.top; y <= spots.bottom; ++y) {
            // A spot pixel, white or blue, has a 255 byte in one of the masks.
            const bool whiteRow = !white.empty() && anyFullByte(px(white.b, spots.left, y), 4 * spanWidth);
            const bool blackRow = !black.empty() && anyFullByte(px(black.b, spots.left, y), 4 * spanWidth);
            if (!whiteRow && !blackRow) continue;
            for (int x = spots.left; x <= spots.right; ++x) {
                const UInt8* w = white.empty() ? nullptr : px(white.b, x, y);
                const UInt8* k = black.empty() ? nullptr : px(black.b, x, y);
                Argb colour;
                bool tolerated = false;
                if ((w && isWhite(w)) || (k && isWhite(k))) {
                    colour = kRed;
                } else if (w && isBlue(w)) {
                    tolerated = tolerateW;
                    colour = tolerated ? kCyan : kViolet;
                } else if (k && isBlue(k)) {
                    tolerated = tolerateB;
                    colour = tolerated ? kBlue : kMagenta;
                } else {
                    continue;
                }
                put(px(P, x, y), colorFlag == 0 ? kRed : colour);
                if (!liquid.empty()) put(px(liquid.b, x, y), kBlack);
                if (!tolerated) ++count;
            }
        }
    }

    if (terminals) {
        long farN = 0, nearN = 0;
        const Span& ls = liquid.span;
        if (!liquid.empty()) {
            removeLiquidSpeckle(liquid.b, ls);
            for (int y = ls.top; y <= ls.bottom; ++y)
                for (int x = ls.left; x <= ls.right; ++x)
                    if (liquid.white(x, y)) (geo.far(x) ? farN : nearN) += 1;
        }
        const long farResult = std::lround(std::sqrt(double(farN)));
        const long nearResult = std::lround(std::sqrt(double(nearN)));
        const float farCapped = float(std::min(farResult, 100L));
        const float nearCapped = float(std::min(nearResult, 100L));
        checkTerminal_valueCopy[7] = farCapped;
        checkTerminal_valueCopy[9] = nearCapped;
        checkTerminal_NGCopy[7] = farCapped > ledTerminal.liquidN ? 1 : 0;
        checkTerminal_NGCopy[9] = nearCapped > ledTerminal.liquid2N ? 1 : 0;
        if (farResult != 0 || nearResult != 0) {
            const bool ok = checkTerminal_NGCopy[7] == 0 && checkTerminal_NGCopy[9] == 0;
            bool painted = false;
            if (colorFlag != 0 || !ok)
                for (int y = ls.top; y <= ls.bottom; ++y)
                    for (int x = ls.left; x <= ls.right; ++x) {
                        if (!liquid.white(x, y)) continue;
                        Argb colour = kYellow;
                        if (colorFlag != 0 && ok)
                            colour = kGreen;
                        else if (colorFlag != 0 && geo.near(x))
                            colour = kBrown;
                        put(px(P, x, y), colour);
                        painted = true;
                    }
            if (!(colorFlag != 0 && ok)) {
                count += farResult;
                if (painted) f |= kLedLiquid;
            }
        }
    }

    *flags = f;
    if (count < 32 && (crackAtSpots || special)) count = 32;
    return int32_t(count);
}
