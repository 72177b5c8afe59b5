// The LED package's orientation in its LED mask (a white package on black, 32-bit pixels).
//
// Every scan works on a view of the rectangle cut to the mask's own bounds, so a package that
// touches the picture's border is measured on what the picture holds and nothing outside it is
// read. Rows and columns reported to the caller are in the mask's coordinates; terminal
// rectangles are stored relative to the top-left corner of the check rectangle, as the stored
// half-size picture is later mapped from that rectangle.
#include "checks/led/led_orientation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "checks/led/led_settings.h"
#include "checks/matching/filters.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/point_ops.h"
#include "imaging/pixels/pixels.h"
#include "platform/base/pascal_strings.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"
#include "platform/ui/alerts.h"

namespace q7n::led {
// Named apart: the library is compiled in batches of several files, whose own helpers would
// otherwise meet these in one anonymous namespace.
namespace orientation_scan {
namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
// A column counts as part of the package's body once it holds more than this many white pixels.
constexpr long kBodyColumn = 60;
// The edge picture's red byte from which an edge pixel is taken as white.
constexpr int kEdgeLevel = 199;
// The level at which the upright mask is made black and white for the terminals.
constexpr int kTerminalLevel = 128;

inline bool isWhite(const UInt8* p) {
    return p[1] == 255 && p[2] == 255 && p[3] == 255;
}

// Rows of 32-bit pixels, width × height, and where the first pixel lies in the caller's
// coordinates.
struct View {
    UInt8* base = nullptr;
    std::ptrdiff_t rowBytes = 0;
    int width = 0, height = 0;
    int left = 0, top = 0;

    UInt8* at(int x, int y) const { return base + std::ptrdiff_t(y) * rowBytes + std::ptrdiff_t(x) * 4; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool white(int x, int y) const { return isWhite(at(x, y)); }
};

// The part of R inside the world's bounds, over the world's own pixels; none for a world that is
// not 32 bits deep or a rectangle outside it.
std::optional<View> viewOf(GWorldPtr world, Rect R) {
    if (!world) return std::nullopt;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || !(**pm).baseAddr || (**pm).pixelSize != 32) return std::nullopt;
    const Rect bounds = (**pm).bounds;
    Rect s{};
    if (!SectRect(&R, &bounds, &s)) return std::nullopt;
    View v;
    v.base = pixelAddress(pm, s.left, s.top);
    v.rowBytes = (**pm).rowBytes;
    v.width = s.right - s.left;
    v.height = s.bottom - s.top;
    v.left = s.left;
    v.top = s.top;
    return v;
}

// A copy of a view's pixels in tight rows, for the filters that work in place.
struct Copy {
    std::vector<UInt8> bytes;
    View view;

    explicit Copy(const View& from) : bytes(std::size_t(from.width) * std::size_t(from.height) * 4) {
        view = from;
        view.base = bytes.data();
        view.rowBytes = std::ptrdiff_t(from.width) * 4;
        for (int y = 0; y < from.height; ++y)
            std::memcpy(view.at(0, y), from.at(0, y), std::size_t(from.width) * 4);
    }
    vImage_Buffer buffer() {
        return vImage_Buffer{bytes.data(), vImagePixelCount(view.height), vImagePixelCount(view.width),
                             std::size_t(view.rowBytes)};
    }
};

// White pixels per row, and per column over the rows [y0, y1).
std::vector<long> rowCounts(const View& v) {
    std::vector<long> n(std::size_t(v.height), 0);
    for (int y = 0; y < v.height; ++y) {
        const UInt8* p = v.at(0, y);
        long c = 0;
        for (int x = 0; x < v.width; ++x, p += 4) c += isWhite(p);
        n[std::size_t(y)] = c;
    }
    return n;
}
std::vector<long> columnCounts(const View& v, int y0, int y1) {
    std::vector<long> n(std::size_t(v.width), 0);
    for (int y = std::max(0, y0); y < std::min(v.height, y1); ++y) {
        const UInt8* p = v.at(0, y);
        for (int x = 0; x < v.width; ++x, p += 4) n[std::size_t(x)] += isWhite(p);
    }
    return n;
}

// The index at which the running count of counts[from, to) reaches the threshold; none when it
// never does.
std::optional<int> reachAt(const std::vector<long>& counts, int from, int to, long threshold) {
    long running = 0;
    for (int i = std::max(0, from); i < std::min(int(counts.size()), to); ++i) {
        running += counts[std::size_t(i)];
        if (running >= threshold) return i;
    }
    return std::nullopt;
}

// A coordinate of the mask, 0 for none (0 itself is the not-found mark).
short coordinate(std::optional<int> index, int origin) {
    return index ? short(*index + origin) : short(0);
}

// The first and last columns whose white pixels exceed `more` (-1: any white pixel).
std::optional<std::pair<int, int>> endColumns(const View& v, long more) {
    const std::vector<long> n = columnCounts(v, 0, v.height);
    int first = -1, last = -1;
    for (int x = 0; x < v.width; ++x)
        if (n[std::size_t(x)] > more) {
            if (first < 0) first = x;
            last = x;
        }
    if (first < 0) return std::nullopt;
    return std::pair{first, last};
}

// The mean row, over the 5 columns centred on `centre` that hold a white pixel, of the first white
// pixel from the top (fromTop) or of the last one from the bottom; none when no column has one.
std::optional<double> bandRow(const View& v, int centre, bool fromTop) {
    long sum = 0, count = 0;
    for (int x = std::max(0, centre - 2); x <= std::min(v.width - 1, centre + 2); ++x) {
        if (fromTop) {
            for (int y = 0; y < v.height; ++y)
                if (v.white(x, y)) {
                    sum += y, ++count;
                    break;
                }
        } else {
            for (int y = v.height - 1; y >= 0; --y)
                if (v.white(x, y)) {
                    sum += y, ++count;
                    break;
                }
        }
    }
    if (count == 0) return std::nullopt;
    return double(sum) / double(count);
}

// Logged and shown without stopping the check.
void endsNotFound() {
    doErrorOut2(PascalString(kLedEndsNotFound).p());
}

void storeTerminals(OBJ** object, const std::array<Rect, 4>& rects) {
    for (std::size_t i = 0; i < rects.size(); ++i)
        obj::set<Rect>(object, kObjLedTerminals + i * sizeof(Rect), rects[i]);
}

// Moves a terminal rectangle onto the package's corner nearest to its own top-left (left side) or
// top-right (right side) corner, searched over the anti-diagonals below it after a step of 3 pixels
// outwards and up; it stays where it was when the search finds no white pixel.
Rect snapToCorner(const View& v, Rect r, bool leftSide, int searchSize) {
    const int x0 = leftSide ? r.left - 3 : r.right - 1 + 3;
    const int y0 = r.top - 3;
    const int width = r.right - r.left, height = r.bottom - r.top;
    for (int d = 0; d < searchSize; ++d)
        for (int i = 0; i <= d; ++i) {
            const int x = leftSide ? x0 + i : x0 - i;
            const int y = y0 + d - i;
            if (!v.inside(x, y) || !v.white(x, y)) continue;
            const int left = leftSide ? x : x + 1 - width;
            return Rect{short(y), short(left), short(y + height), short(left + width)};
        }
    return r;
}

// The terminal rectangles of the upright mask in `upright` (a copy the caller gives up), stored
// relative to (originH, originV).
void measureTerminals(Copy& upright, OBJ** object, int originH, int originV) {
    std::array<Rect, 4> rects{};
    storeTerminals(object, rects);
    vImage_Buffer b = upright.buffer();
    vImageBW(&b, kTerminalLevel);
    const View& v = upright.view;
    const auto ends = endColumns(v, kBodyColumn);
    if (!ends) {
        endsNotFound();
        return;
    }
    const auto [L, Rt] = *ends;
    long topSum = 0, bottomSum = 0, columns = 0;
    for (int x = L; x < Rt; ++x) {
        int first = -1, last = -1;
        for (int y = 0; y < v.height; ++y)
            if (v.white(x, y)) {
                if (first < 0) first = y;
                last = y;
            }
        if (first < 0) continue;
        topSum += first, bottomSum += last, ++columns;
    }
    if (columns == 0) {
        // A package one column wide has no top or bottom edge to measure.
        endsNotFound();
        return;
    }
    const long a = ledPx(30), b65 = ledPx(65), c = ledPx(13);
    const double topEdge = double(topSum) / double(columns);
    const double bottomEdge = double(bottomSum) / double(columns);
    const int yTop = int(topEdge + double(a));
    const int yBottom = int(bottomEdge - double(a + b65));
    auto at = [&](int h, int v0) { return Rect{short(v0), short(h), short(v0 + b65), short(h + c)}; };
    rects[0] = at(L, yTop);
    rects[1] = at(L, yBottom);
    rects[2] = at(int(Rt - c), yTop);
    rects[3] = at(int(Rt - c), yBottom);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        Rect r = snapToCorner(v, rects[i], i < 2, int(c));
        OffsetRect(&r, short(v.left - originH), short(v.top - originV));
        rects[i] = r;
    }
    storeTerminals(object, rects);
}

// The tilt of the plain package from the quarter points of its light above and below the median
// row; 0 when one of them is not found.
float quarterPointAngle(const View& v, const LedMedian& median) {
    if (median.row == 0) return 0.0f;
    const int y = median.row - v.top;
    if (y < 0 || y >= v.height) return 0.0f;
    const long quarter = median.white / 4;
    const std::vector<long> rows = rowCounts(v);
    const short a1 = coordinate(reachAt(rows, 0, y + 1, quarter), v.top);
    const short a2 = coordinate(reachAt(columnCounts(v, 0, y + 1), 0, v.width, quarter), v.left);
    const short a3 = coordinate(reachAt(rows, y, v.height, quarter), v.top);
    const short a4 = coordinate(reachAt(columnCounts(v, y, v.height), 0, v.width, quarter), v.left);
    if (a1 == 0 || a2 == 0 || a3 == 0 || a4 == 0) return 0.0f;
    return float(std::atan2(double(a3 - a1), double(a4 - a2)) * -kDegreesPerRadian + 90.0);
}

// The tilt of a variant package from its top (bit 0) or bottom edge: a first estimate on the edge
// picture, then the smallest of up to three residuals measured on the mask turned level by it.
float edgeAngle(const View& mask, Rect R, OBJ** object) {
    const bool fromTop = (gLEDItem & 0x1) != 0;
    const bool terminals = (gLEDItem & 0x2) != 0 && object != nullptr;

    Copy edge(mask);
    vImage_Buffer eb = edge.buffer();
    vImageEdge(&eb, fromTop ? 102 : 103);
    for (int y = 0; y < edge.view.height; ++y) {
        UInt8* p = edge.view.at(0, y);
        for (int x = 0; x < edge.view.width; ++x, p += 4) {
            const UInt8 c = p[1] >= kEdgeLevel ? 255 : 0;
            p[0] = 255, p[1] = p[2] = p[3] = c;
        }
    }
    const auto ends = endColumns(edge.view, 0);
    if (!ends) {
        endsNotFound();
        // Terminals that cannot be measured must not keep the rectangles of an earlier check.
        if (terminals) storeTerminals(object, {});
        return 0.0f;
    }
    const int q = int(double(ends->second - ends->first) * 0.25);
    const int left = ends->first + q, right = ends->second - q;
    const auto y1 = bandRow(edge.view, left, fromTop), y2 = bandRow(edge.view, right, fromTop);
    if (!y1 || !y2) {
        endsNotFound();
        if (terminals) storeTerminals(object, {});
        return 0.0f;
    }
    const double first = std::atan2(*y2 - *y1, double(right - left)) * kDegreesPerRadian;

    Copy upright(mask);
    vImage_Buffer ub = upright.buffer();
    cv_Roll(&ub, float(first), 255, 0, 0, 0);
    std::array<double, 3> residual{90.0, 90.0, 90.0};
    constexpr std::array<double, 3> kShares{0.1, 0.15, 0.2};
    const auto body = endColumns(upright.view, kBodyColumn);
    for (std::size_t i = 0; i < kShares.size(); ++i) {
        std::optional<double> r1, r2;
        int lc = 0, rc = 0;
        if (body) {
            const int inset = int(kShares[i] * double(body->second - body->first));
            lc = body->first + inset;
            rc = body->second - inset;
            r1 = bandRow(upright.view, lc, fromTop);
            r2 = bandRow(upright.view, rc, fromTop);
        }
        if (!r1 || !r2) {
            endsNotFound();
            residual[i] = 0.0;
        } else {
            residual[i] = std::atan2(*r2 - *r1, double(rc - lc)) * -kDegreesPerRadian;
        }
        if (std::fabs(residual[i]) < 0.3) break;
    }
    std::sort(residual.begin(), residual.end(),
              [](double x, double y) { return std::fabs(x) < std::fabs(y); });
    if (terminals) measureTerminals(upright, object, R.left, R.top);
    return float(residual[0] - first);
}

LedMedian medianOf(GWorldPtr ledMask, Rect R) {
    LedMedian m;
    const auto v = viewOf(ledMask, R);
    if (!v) return m;
    const std::vector<long> rows = rowCounts(*v);
    for (long n : rows) m.white += n;
    if (m.white == 0) return m;
    const long half = m.white / 2;
    m.row = coordinate(reachAt(rows, 0, v->height, half), v->top);
    m.column = coordinate(reachAt(columnCounts(*v, 0, v->height), 0, v->width, half), v->left);
    return m;
}

float angleOf(GWorldPtr ledMask, Rect R, const LedMedian& median, OBJ** object) {
    const auto v = viewOf(ledMask, R);
    if ((gLEDItem & 0x3) == 0) {
        if (gBubbleCheckItem != 1 || !v) return 0.0f;
        return quarterPointAngle(*v, median);
    }
    if (!v) {
        endsNotFound();
        if ((gLEDItem & 0x2) && object) storeTerminals(object, {});
        return 0.0f;
    }
    return edgeAngle(*v, R, object);
}

void terminalRectangles(GWorldPtr uprightMask, Rect R, OBJ** object) {
    if (!object) return;
    const auto v = viewOf(uprightMask, R);
    if (!v) {
        storeTerminals(object, {});
        endsNotFound();
        return;
    }
    Copy copy(*v);
    measureTerminals(copy, object, R.left, R.top);
}

} // namespace
} // namespace orientation_scan

LedMedian ledMedianOf(GWorldPtr ledMask, Rect R) {
    return orientation_scan::medianOf(ledMask, R);
}

float ledAngleOf(GWorldPtr ledMask, Rect R, const LedMedian& median, OBJ** object) {
    return orientation_scan::angleOf(ledMask, R, median, object);
}

void ledTerminalRectangles(GWorldPtr uprightMask, Rect R, OBJ** object) {
    orientation_scan::terminalRectangles(uprightMask, R, object);
}

} // namespace q7n::led
