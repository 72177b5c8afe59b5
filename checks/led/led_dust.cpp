// Dust by averaging (see led_dust.h).
//
// One pass over the picture decides, pixel by pixel, whether it differs from the reference by more
// than its threshold, and sorts the different pixels into a white-spot and a black-spot mask (and,
// with the package check with terminals, resin pixels into a liquid mask). The spot masks are then
// labelled so that small spots can be tolerated, and the liquid mask is measured on both sides of
// the split column. All work pictures have the picture's size; every reference must have it too,
// so that no row is read past its buffer.
#include "checks/led/led_dust.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks/led/led_parts.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "checks/matching/fills_lbp.h"
#include "inspection/fillet/chip_port.h"
#include "model/objects/dup_hooks.h"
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

// Flag word bit that paints marked special (almost black) pixels green instead of red.
constexpr uint16_t kPaintSpecialGreen = 0x200;
// Point-memory records are the short-point list's entries (kind, rectangle ...), as the bubble
// detection appends them.
using PointRecord = q7n::inspection::fillet::LegShortInfo;
constexpr short kBubblePointKind = 16;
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
        if (rec.type != kBubblePointKind) continue;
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
    for (int y = 0; y < int(picture.height); ++y)
        for (int x = 0; x < int(picture.width); ++x) {
            if (!pureRed(px(area, x, y))) continue;
            const UInt8* p = px(picture, x, y);
            sr += p[1], sg += p[2], sb += p[3], ++n;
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
    for (int y = 0; y < int(m.height); ++y)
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
    auto liquidFactor = [](float level) {
        const double s = (99.0 - level) / 100.0;
        return 1.0 + s * s * s;
    };
    const double mulNear = liquidFactor(ledTerminal.liquid2), mulFar = liquidFactor(ledTerminal.liquid);

    Rect terminalRects[4]{};
    const bool cornerTerminals = terminals && fourCorner && object;
    if (cornerTerminals)
        std::memcpy(terminalRects, reinterpret_cast<const char*>(*object) + kObjLedTerminals,
                    sizeof terminalRects);

    const DustFindParam prm = *param;
    long count = 0;
    bool special = false;
    uint16_t f = *flags;

    for (int y = 0; y < H; ++y) {
        UInt8* pRow = px(P, 0, y);
        const UInt8* aRow = px(average, 0, y);
        const UInt8* eRow = px(edges, 0, y);
        const UInt8* lRow = px(ledArea, 0, y);
        const UInt8* bRow = px(ledBase, 0, y);
        const UInt8* mRow = bubbles.empty() ? nullptr : px(bubbles.b, 0, y);
        for (int x = 0; x < W; ++x) {
            UInt8* p = pRow + 4 * x;
            const UInt8* a = aRow + 4 * x;
            const UInt8* e = eRow + 4 * x;
            const UInt8* l = lRow + 4 * x;
            p[0] = 255;

            if (liquidCheck && pureRed(l) && geo.withinLimit(x)) {
                const double mul = geo.near(x) ? mulNear : mulFar;
                const double q = (rc.k + p[3]) * mul;
                const double gp = rc.g + p[2];
                const bool isLiquid = p[1] - q > 8 && gp - q >= -64 && gp - q <= 64 &&
                                      p[1] - gp * mul >= -32 && p[1] - gp * mul <= 32 &&
                                      p[1] <= rc.redCeiling && (geo.centre(x, y) || p[1] - e[1] >= 129);
                if (isLiquid) liquid.set(x, y, kWhite);
            }

            const int measure = mRow && isWhite(mRow + 4 * x) ? 0 : measureOf(a, p, e);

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

            if (measure < t) {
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
                put(p, f & kPaintSpecialGreen && isSpecial ? kGreen : kRed);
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
        const float minW = float(q7n::model::dupHooks().toPixel(prm.exDotsMinW, 0));
        const float minB = float(q7n::model::dupHooks().toPixel(prm.exDotsMinB, 0));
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
        for (int y = spots.top; y <= spots.bottom; ++y)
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
