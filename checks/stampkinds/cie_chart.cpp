// The chromaticity chart and its colour levels. The locus comes from a typed-in table of the
// colour-matching functions; everything else follows from the primaries' triangle.
#include "checks/stampkinds/cie_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "imaging/formats/bitmap_worlds.h"
#include "platform/qd/cg_context.h"

namespace {

// The CIE 1931 2° standard colour-matching functions x̄, ȳ, z̄ from 360 to 730 nm in 5 nm steps,
// as the CIE publishes them (CIE 015 colorimetry tables; the same figures as the CIE's own
// 1 nm table at every fifth nanometre). The 1 nm points between are interpolated linearly in
// X, Y and Z, which keeps every marked wavelength exact.
constexpr double kCIECmf5nm[][3] = {
    {0.0001299, 0.000003917, 0.0006061}, // 360
    {0.0002321, 0.000006965, 0.001086},  // 365
    {0.0004149, 0.00001239, 0.001946},   // 370
    {0.0007416, 0.00002202, 0.003486},   // 375
    {0.001368, 0.000039, 0.006450001},   // 380
    {0.002236, 0.000064, 0.01054999},    // 385
    {0.004243, 0.00012, 0.02005001},     // 390
    {0.00765, 0.000217, 0.03621},        // 395
    {0.01431, 0.000396, 0.06785001},     // 400
    {0.02319, 0.00064, 0.1102},          // 405
    {0.04351, 0.00121, 0.2074},          // 410
    {0.07763, 0.00218, 0.3713},          // 415
    {0.13438, 0.004, 0.6456},            // 420
    {0.21477, 0.0073, 1.0390501},        // 425
    {0.2839, 0.0116, 1.3856},            // 430
    {0.3285, 0.01684, 1.62296},          // 435
    {0.34828, 0.023, 1.74706},           // 440
    {0.34806, 0.0298, 1.7826},           // 445
    {0.3362, 0.038, 1.77211},            // 450
    {0.3187, 0.048, 1.7441},             // 455
    {0.2908, 0.06, 1.6692},              // 460
    {0.2511, 0.0739, 1.5281},            // 465
    {0.19536, 0.09098, 1.28764},         // 470
    {0.1421, 0.1126, 1.0419},            // 475
    {0.09564, 0.13902, 0.8129501},       // 480
    {0.05795001, 0.1693, 0.6162},        // 485
    {0.03201, 0.20802, 0.46518},         // 490
    {0.0147, 0.2586, 0.3533},            // 495
    {0.0049, 0.323, 0.272},              // 500
    {0.0024, 0.4073, 0.2123},            // 505
    {0.0093, 0.503, 0.1582},             // 510
    {0.0291, 0.6082, 0.1117},            // 515
    {0.06327, 0.71, 0.07824999},         // 520
    {0.1096, 0.7932, 0.05725001},        // 525
    {0.1655, 0.862, 0.04216},            // 530
    {0.2257499, 0.9148501, 0.02984},     // 535
    {0.2904, 0.954, 0.0203},             // 540
    {0.3597, 0.9803, 0.0134},            // 545
    {0.4334499, 0.9949501, 0.008749999}, // 550
    {0.5120501, 1.0, 0.005749999},       // 555
    {0.5945, 0.995, 0.0039},             // 560
    {0.6784, 0.9786, 0.002749999},       // 565
    {0.7621, 0.952, 0.0021},             // 570
    {0.8425, 0.9154, 0.0018},            // 575
    {0.9163, 0.87, 0.001650001},         // 580
    {0.9786, 0.8163, 0.0014},            // 585
    {1.0263, 0.757, 0.0011},             // 590
    {1.0567, 0.6949, 0.001},             // 595
    {1.0622, 0.631, 0.0008},             // 600
    {1.0456, 0.5668, 0.0006},            // 605
    {1.0026, 0.503, 0.00034},            // 610
    {0.9384, 0.4412, 0.00024},           // 615
    {0.8544499, 0.381, 0.00019},         // 620
    {0.7514, 0.321, 0.0001},             // 625
    {0.6424, 0.265, 0.00004999999},      // 630
    {0.5419, 0.217, 0.00003},            // 635
    {0.4479, 0.175, 0.00002},            // 640
    {0.3608, 0.1382, 0.00001},           // 645
    {0.2835, 0.107, 0.0},                // 650
    {0.2187, 0.0816, 0.0},               // 655
    {0.1649, 0.061, 0.0},                // 660
    {0.1212, 0.04458, 0.0},              // 665
    {0.0874, 0.032, 0.0},                // 670
    {0.0636, 0.0232, 0.0},               // 675
    {0.04677, 0.017, 0.0},               // 680
    {0.0329, 0.01192, 0.0},              // 685
    {0.0227, 0.00821, 0.0},              // 690
    {0.01584, 0.005723, 0.0},            // 695
    {0.01135916, 0.004102, 0.0},         // 700
    {0.008110916, 0.002929, 0.0},        // 705
    {0.005790346, 0.002091, 0.0},        // 710
    {0.004109457, 0.001484, 0.0},        // 715
    {0.002899327, 0.001047, 0.0},        // 720
    {0.00204919, 0.00074, 0.0},          // 725
    {0.001439971, 0.00052, 0.0},         // 730
};
constexpr int kCIECmfStep = 5;
// One row is needed for every fifth nanometre including both ends, so 360 to 730 takes 370 / 5 + 1
// = 75 rows. A changed range, step or row count stops the build here instead of letting cieLocusAt
// read past the table.
static_assert(sizeof(kCIECmf5nm) / sizeof(kCIECmf5nm[0]) ==
              (kCIExyLocusLast - kCIExyLocusFirst) / kCIECmfStep + 1);

// All the lines are y = a·x + b. Side i joins primary i to primary (i + 2) % 3, and white line i
// runs through primary i and the white point. Complementary point i lies on side i, where the
// white line of primary (i + 1) % 3 meets it. These figures are worked out beforehand, so changing
// a primary means recomputing its sides, white line and complementary points as well.
constexpr CIExyGeometry kCIEGeometry = {
    {NSPoint{0.734666f, 0.265334f}, NSPoint{0.273755f, 0.717414f}, NSPoint{0.166579f, 0.008854f}},
    {CIExyLine{0.451482, -0.066354}, CIExyLine{-0.980841, 0.985924}, CIExyLine{6.611208, -1.092436}},
    {CIExyLine{-0.168463, 0.389098}, CIExyLine{-6.488538, 2.493683}, CIExyLine{1.947751, -0.315601}},
    {NSPoint{0.368880f, 0.100189f}, NSPoint{0.444420f, 0.550019f}, NSPoint{0.218526f, 0.352285f}},
    NSPoint{float(kCIExyWhite), float(kCIExyWhite)},
};

// Tested before a primary number is used as an index, because a negative one would turn into a
// huge std::size_t.
bool cieValidPrimary(int p) {
    return p >= 0 && p <= 2;
}

struct CIEChroma {
    double x;
    double y;
};

// Interpolates the three table values first and divides by their sum last. At 362 nm, i is 0 and
// rest is 2, so each value lies two fifths of the way from the 360 row to the 365 row. At 520 nm
// the row is used as it stands and gives about (0.074, 0.834).
CIEChroma cieLocusAt(int nm) {
    // A wavelength outside the table gets the colour of the nearer end, which also keeps i within
    // the rows.
    nm = std::clamp(nm, kCIExyLocusFirst, kCIExyLocusLast);
    const int i = (nm - kCIExyLocusFirst) / kCIECmfStep;
    const int rest = (nm - kCIExyLocusFirst) % kCIECmfStep;
    double xyz[3];
    for (int c = 0; c < 3; ++c) {
        const double a = kCIECmf5nm[i][c];
        // At the last wavelength there is no row i + 1. The rest is 0 there, so the row stands in
        // for its own neighbour and nothing is read past the end.
        const double b = rest ? kCIECmf5nm[i + 1][c] : a;
        xyz[c] = a + (b - a) * rest / kCIECmfStep;
    }
    const double sum = xyz[0] + xyz[1] + xyz[2];
    return {xyz[0] / sum, xyz[1] / sum};
}

// The locus as a closed polygon: 360 nm, 361 .. 730 nm, and back to 360 (the purple line).
std::vector<CIEChroma> cieLocusPolygon() {
    std::vector<CIEChroma> pts;
    // The first point is not repeated at the end. The closing edge comes from the wrap to index 0
    // in cieRowCrossings, and from CGContextClosePath when the outline is drawn.
    for (int nm = kCIExyLocusFirst; nm <= kCIExyLocusLast; ++nm) pts.push_back(cieLocusAt(nm));
    return pts;
}

// Where the closed polygon crosses the horizontal line at y, with each crossing's direction, so
// that a row is filled by the non-zero winding rule.
struct CIECrossing {
    double x;
    // +1 where the edge rises in y along the polygon's order, -1 where it falls.
    int dir;
};
// The caller supplies the output vector so that its storage can be reused from row to row;
// whatever it held before is dropped.
void cieRowCrossings(const std::vector<CIEChroma>& poly, double y, std::vector<CIECrossing>& out) {
    out.clear();
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CIEChroma a = poly[i];
        const CIEChroma b = poly[(i + 1) % n];
        // An end exactly on the line counts as below it. A corner that the outline passes through
        // is therefore counted once and not twice, and a level edge is skipped, which also keeps
        // the division below from having a zero divisor.
        if ((a.y <= y) == (b.y <= y)) continue;
        const double t = (y - a.y) / (b.y - a.y);
        out.push_back({a.x + t * (b.x - a.x), b.y > a.y ? 1 : -1});
    }
    // cieInsideByCrossings stops at the first crossing to the right of its x, so it depends on
    // this order.
    std::sort(out.begin(), out.end(), [](const CIECrossing& l, const CIECrossing& r) { return l.x < r.x; });
}

bool cieInsideByCrossings(const std::vector<CIECrossing>& crossings, double x) {
    int winding = 0;
    for (const CIECrossing& c : crossings) {
        // A crossing exactly at x is already counted, so a left edge belongs to the inside and a
        // right edge does not. With +1 at 0.2 and -1 at 0.5, x = 0.2 and 0.3 are inside and 0.5 is
        // outside.
        if (c.x > x) break;
        winding += c.dir;
    }
    return winding != 0;
}

// The display colour of a chromaticity, its largest component scaled to 255.
void cieChromaColour(double x, double y, std::uint8_t rgb[3]) {
    const double z = 1 - x - y;
    // A linear mix of x, y and z = 1 - x - y. At x = y = 1/3 the three sums are about 0.3334,
    // 0.3333 and 0.3332, which the scaling below turns into 255, 254, 254.
    double c[3] = {2.3655 * x - 0.8971 * y - 0.4683 * z, -0.5151 * x + 1.4264 * y + 0.0887 * z,
                   0.0052 * x - 0.0144 * y + 1.0089 * z};
    double top = 0;
    for (double& v : c) {
        // Chromaticities the display cannot show give negative components, which are cut to 0. The
        // cut at 1 comes before the scaling, so a component beyond 1 counts as exactly 1 in the
        // proportions.
        v = std::clamp(v, 0.0, 1.0);
        top = std::max(top, v);
    }
    // The largest is set to 255 outright: c · 255 / c can come out a hair under 255 and truncate
    // to 254.
    for (int i = 0; i < 3; ++i)
        rgb[i] = top <= 0 ? 0 : (c[i] == top ? 255 : std::uint8_t(int(c[i] * 255 / top)));
}

// The wavelengths marked on the locus, with the angle their labels run at.
struct CIEWavelengthMark {
    int nm;
    float degrees;
};
// The angles are in degrees counter-clockwise from the x axis, with y upwards: 95 at 520 nm points
// almost straight up and 200 at the blue end points left and slightly down.
constexpr CIEWavelengthMark kCIEMarks[] = {{460, 200}, {470, 200}, {480, 200}, {490, 190},
                                           {500, 190}, {520, 95},  {540, 60},  {560, 40},
                                           {580, 35},  {600, 32},  {620, 28},  {700, 20}};

constexpr double kCIEPi = 3.14159265358979323846;

// Text that runs from the current origin at the angle. The drawing layer sets text upright, so
// the label is set level, centred where the turned text would lie, which keeps the labels of the
// marks pointing away from the locus on the side the angle gives.
void cieDrawLabel(CGContextRef c, const char* text, double radians, const q7n::cg::TextStyle& style) {
    // The label starts at the current origin, taken through the transform into the context's base
    // coordinates. A caller therefore has to translate to the anchor point before calling.
    const CGPoint origin = CGPointApplyAffineTransform(CGPointMake(0, 0), CGContextGetCTM(c));
    const CGSize size = q7n::cg::measureText(text, style);
    // Half the width is laid off along the angle to find the centre. A label 20 wide at 90 degrees
    // is centred 10 above the anchor and so begins 10 to its left.
    const double half = size.width / 2;
    const double cx = origin.x + half * std::cos(radians);
    const double cy = origin.y + half * std::sin(radians);
    q7n::cg::drawText(c, text, CGPointMake(CGFloat(cx - half), CGFloat(cy - size.height / 3)), style);
}

// Begins a new path, which discards one still under construction, so it must not be called between
// the points of another outline. Colour and width are those currently set in the context.
void cieStrokeLine(CGContextRef c, double x0, double y0, double x1, double y1) {
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, CGFloat(x0), CGFloat(y0));
    CGContextAddLineToPoint(c, CGFloat(x1), CGFloat(y1));
    CGContextStrokePath(c);
}

// Steps 3 to 6 of the chart: locus, marks, grid, triangle and fan over the filled pixels.
void cieDrawChartLines(CGContextRef c, const std::vector<CIEChroma>& locus, int w, int h, int m, bool labels,
                       bool fan) {
    const double n = w - m;
    const double nh = h - m;
    // Must match the mapping MakeCIExy7 uses for the filled pixels, or the lines drift off the
    // colours. With w = 420 and m = 20, n is 400 and x = 0.5 lands at 220.
    auto px = [&](double x) { return m + n * x; };
    auto py = [&](double y) { return m + nh * y; };
    CGContextSetShouldAntialias(c, true);

    CGContextSetRGBStrokeColor(c, 0, 0, 0, 0.5f);
    CGContextSetLineWidth(c, 1);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, CGFloat(px(locus[0].x)), CGFloat(py(locus[0].y)));
    for (std::size_t i = 1; i < locus.size(); ++i)
        CGContextAddLineToPoint(c, CGFloat(px(locus[i].x)), CGFloat(py(locus[i].y)));
    // Draws the straight edge from 730 nm back to 360 nm, which is not among the points.
    CGContextClosePath(c);
    CGContextStrokePath(c);

    q7n::cg::TextStyle markText;
    markText.size = 9;
    markText.rgba[0] = 0;
    markText.rgba[1] = 0;
    markText.rgba[2] = 0.8f;
    markText.rgba[3] = 0.6f;
    for (const CIEWavelengthMark& mark : kCIEMarks) {
        const CIEChroma at = cieLocusAt(mark.nm);
        // Each mark moves and turns the coordinate system. Without the save and the restore below,
        // the next mark would be placed relative to this one.
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, CGFloat(px(at.x)), CGFloat(py(at.y)));
        const double radians = mark.degrees * kCIEPi / 180;
        CGContextRotateCTM(c, CGFloat(radians));
        // After the rotation the x axis points away from the locus, so a level stroke of 3 becomes
        // the tick at the mark's angle.
        cieStrokeLine(c, 0, 0, 3, 0);
        if (labels) {
            char text[16];
            // The two leading spaces keep the number clear of the tick, which starts at the same
            // point.
            std::snprintf(text, sizeof text, "  %d", mark.nm);
            cieDrawLabel(c, text, radians, markText);
        }
        CGContextRestoreGState(c);
    }

    q7n::cg::TextStyle gridText;
    gridText.size = 9;
    gridText.rgba[3] = 0.4f;
    CGContextSetRGBStrokeColor(c, 0, 0, 0, 0.1f);
    // Eleven lines in each direction, one for every tenth from 0 to 1 inclusive.
    for (int i = 0; i <= 10; ++i) {
        const double p = m + i * n / 10;
        cieStrokeLine(c, m, p, w, p);
        cieStrokeLine(c, p, m, p, w);
    }
    // The end values 0 and 1 get no number. These grid numbers are drawn whatever the labels flag
    // says; it governs the wavelength numbers alone.
    for (int i = 1; i <= 9; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%0.1f", i / 10.0);
        const double p = m + i * n / 10;
        q7n::cg::drawText(c, text, CGPointMake(0, CGFloat(p)), gridText);
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, CGFloat(p), 3);
        cieDrawLabel(c, text, kCIEPi / 4, gridText);
        CGContextRestoreGState(c);
    }

    const CIExyGeometry& g = initCIExy();
    CGContextSetLineWidth(c, 0.5f);
    CGContextBeginPath(c);
    // The path starts and ends at primary 2, so it needs no closing call.
    CGContextMoveToPoint(c, CGFloat(px(g.primary[2].x)), CGFloat(px(g.primary[2].y)));
    CGContextAddLineToPoint(c, CGFloat(px(g.primary[1].x)), CGFloat(px(g.primary[1].y)));
    CGContextAddLineToPoint(c, CGFloat(px(g.primary[0].x)), CGFloat(px(g.primary[0].y)));
    CGContextAddLineToPoint(c, CGFloat(px(g.primary[2].x)), CGFloat(px(g.primary[2].y)));
    CGContextStrokePath(c);

    if (fan) {
        const double cx = n - 40;
        const double cy = n - 40;
        CGContextSetLineWidth(c, 1);
        // Sweeps a half disc of radius 40 from black at the left, over mid grey at the top, to
        // nearly white at the right. One step moves the outer end by about 0.49, less than the
        // line width of 1, so the strokes leave no gaps.
        for (double t = 0; t < 180; t += 0.6981317) {
            const double grey = t / 180;
            const double rad = (t - 90) * kCIEPi / 180;
            CGContextSetRGBStrokeColor(c, CGFloat(grey), CGFloat(grey), CGFloat(grey), 1);
            cieStrokeLine(c, cx, cy, cx + 40 * std::sin(rad), cy + 40 * std::cos(rad));
        }
    }
}

} // namespace

// Despite its name it builds nothing: it returns the constant table, so it can be called at any
// time, in any order, and the reference stays valid for the whole run.
const CIExyGeometry& initCIExy() {
    return kCIEGeometry;
}

// Accepts limits in the wrong order, for which std::clamp is undefined: a value below low gives
// low before high is looked at, so clamp(5, 10, 0) is 10.
double clamp(double value, double low, double high) {
    return value < low ? low : (value > high ? high : value);
}

// Moves a chromaticity into the primaries' triangle in place, first into the box around it and
// then up or down onto a side. It does nothing if either pointer is null.
void clampX(float* x, float* y) {
    if (!x || !y) return;
    const CIExyGeometry& g = initCIExy();
    double cx = clamp(*x, g.primary[2].x, g.primary[0].x);
    double cy = clamp(*y, g.primary[2].y, g.primary[1].y);
    const auto on = [&](int side) { return g.side[side].a * cx + g.side[side].b; };
    // Only y is moved from here on. Side 0 is the lower edge, and sides 1 and 2 are the upper
    // edges to the right and left of primary 1. The point (0.5, 0.6) lies above side 1, whose
    // height at 0.5 is about 0.4955, and ends at (0.5, 0.4955).
    if (cy < on(0)) cy = on(0);
    if (cy > on(1)) cy = on(1);
    if (cy > on(2)) cy = on(2);
    *x = float(cx);
    *y = float(cy);
}

// Finds the ends of the line of equal level across the triangle. The line runs parallel to the
// side opposite the primary and is cut by the two sides that meet in the primary. At a positive
// max both ends fall on the primary; at a negative min the line is the opposite side itself, with
// primaries f and e as its ends. The outputs stay untouched on a bad primary or a null pointer.
void intersectionPoint(int primary, int level, int min, int max, NSPoint* p0, NSPoint* p1) {
    if (!cieValidPrimary(primary) || !p0 || !p1) return;
    const CIExyGeometry& g = initCIExy();
    // Side e is the one opposite the primary, and complementary point e lies on it. For primary 0,
    // e is 2 and f is 1.
    const int e = (primary + 2) % 3;
    const int f = (primary + 1) % 3;
    const double L = clamp(level, min, max);
    // Levels from 0 up run from white towards the primary, measured against max; negative ones run
    // towards the complementary point, measured against min. In a range of -100 to 100, level 50
    // gives t = 0.5 towards the primary and -50 gives 0.5 the other way.
    const NSPoint target = L >= 0 ? g.primary[std::size_t(primary)] : g.complementary[std::size_t(e)];
    const double limit = L >= 0 ? max : min;
    // A range that ends at 0 puts every level on the white point rather than dividing by zero.
    const double t = limit != 0 ? L / limit : 0;
    const double qx = kCIExyWhite + t * (target.x - kCIExyWhite);
    const double qy = kCIExyWhite + t * (target.y - kCIExyWhite);
    const double ae = g.side[std::size_t(e)].a;
    const double c = qy - ae * qx;
    const auto meet = [&](int side) {
        const CIExyLine& s = g.side[std::size_t(side)];
        // Equates the two lines a·x + b. The divisor cannot be 0, since two different sides of a
        // triangle are not parallel.
        const double x = (s.b - c) / (ae - s.a);
        return NSPoint{float(x), float(s.a * x + s.b)};
    };
    *p0 = meet(f);
    *p1 = meet(primary);
}

// The inverse of intersectionPoint: every point on one of its lines has the same level. The result
// is not limited, so a point beyond the primary gives more than max, and a bad primary gives 0,
// the same as white.
float getLevelOfColor(int primary, int min, int max, NSPoint point) {
    if (!cieValidPrimary(primary)) return 0;
    const CIExyGeometry& g = initCIExy();
    const int e = (primary + 2) % 3;
    const double ae = g.side[std::size_t(e)].a;
    const CIExyLine& w = g.whiteLine[std::size_t(primary)];
    // Slides the point parallel to the opposite side until it meets the primary's white line. Its
    // place on that line, relative to white, is the level.
    const double xs = (w.b - (point.y - ae * point.x)) / (ae - w.a);
    const double ys = w.b + w.a * xs;
    const double W = kCIExyWhite;
    switch (primary) {
    case 0:
        return float(xs >= W ? max * (xs - W) / (g.primary[0].x - W)
                             : min * (xs - W) / (g.complementary[2].x - W));
    case 1:
        // Measured in y, because this white line is steep: between white and primary 1, x changes
        // by only about 0.06 but y by about 0.38.
        return float(ys >= W ? max * (ys - W) / (g.primary[1].y - W)
                             : min * (ys - W) / (g.complementary[0].y - W));
    default:
        // Primary 2 lies to the left of white, so the comparison is turned round: the positive
        // levels are at the smaller x.
        return float(xs <= W ? max * (xs - W) / (g.primary[2].x - W)
                             : min * (xs - W) / (g.complementary[1].x - W));
    }
}

// Both axes share one scale. With an image margin of 10, a graph margin of 20 and a size of 420,
// the scale is 400 and x = 0.5 comes out at 230.
NSPoint CIExyChartFrame::toView(NSPoint chroma) const {
    const float scale = imageSize - graphMargin;
    return {imageMargin + graphMargin + chroma.x * scale, imageMargin + graphMargin + chroma.y * scale};
}

NSPoint CIExyChartFrame::toChroma(NSPoint view) const {
    const float scale = imageSize - graphMargin;
    // When the graph margin takes up the whole image there is no chart to point at, and dividing
    // would fail.
    if (scale == 0) return {};
    return {(view.x - graphMargin - imageMargin) / scale, (view.y - graphMargin - imageMargin) / scale};
}

// Colours count from 1 here but primaries from 0. Halves round away from zero, so 12.5 becomes 13
// and -12.5 becomes -13.
int CIExyLevelAt(int colorIndex, const CIExyLevels& levels, NSPoint chroma) {
    return int(
        std::lround(getLevelOfColor(colorIndex - 1, levels.thresholdMin, levels.thresholdMax, chroma)));
}

// Decides from the pressed level what is being dragged. It returns false, with no drag active,
// when the level is neither inside the range nor within 1 of an edge.
bool CIExyLevelDrag::press(const CIExyLevels& levels, int colorIndex, int h) {
    if (colorIndex < 1 || colorIndex > 3) return false;
    const int lo = levels.lower[std::size_t(colorIndex)];
    const int up = levels.upper[std::size_t(colorIndex)];
    int mode = kCIExyNone;
    // The later tests override the earlier ones, so their order is the priority: an edge beats the
    // range and the upper edge beats the lower. With edges 10 and 11, a press at 10 takes the
    // upper one.
    if (lo <= h && h <= up) mode = kCIExyDragRange;
    if (std::abs(h - lo) <= 1) mode = kCIExyDragLower;
    if (std::abs(h - up) <= 1) mode = kCIExyDragUpper;
    isDragging = mode;
    if (mode == kCIExyNone) return false;
    startLevel = h;
    diffLevel = 0;
    return true;
}

void CIExyLevelDrag::move(const CIExyLevels& levels, int colorIndex, int h) {
    if (!active() || colorIndex < 1 || colorIndex > 3) return;
    const int lo = levels.lower[std::size_t(colorIndex)];
    const int up = levels.upper[std::size_t(colorIndex)];
    // The moved edges are limited, not the pointer's level: a press up to 1 beside an edge would
    // otherwise let that edge cross the other one, and a range move would push an edge out of the
    // level range.
    const auto limit = [](int v, int low, int high) { return v < low ? low : (v > high ? high : v); };
    // Measured from the press and not from the previous move, so skipped pointer events lose
    // nothing and an edge grabbed one level off does not jump. The levels themselves stay
    // unchanged until release.
    const int diff = h - startLevel;
    switch (isDragging) {
    case kCIExyDragRange:
        // Both edges have to stay within the thresholds. With -100 to 100 and a range of 10 to 30,
        // the shift is held between -110 and 70.
        diffLevel = limit(diff, levels.thresholdMin - lo, levels.thresholdMax - up);
        break;
    case kCIExyDragUpper:
        // The upper edge may come down as far as the lower one but not past it: for 10 to 30 the
        // shift is at least -20.
        diffLevel = limit(diff, lo - up, levels.thresholdMax - up);
        break;
    default:
        diffLevel = limit(diff, levels.thresholdMin - lo, up - lo);
        break;
    }
}

// Stores the levels exactly as shownLevels last gave them. The drag does not remember its colour,
// so the index has to be the one used for the press. The state is cleared even if the index is out
// of range.
void CIExyLevelDrag::release(CIExyLevels& levels, int colorIndex) {
    if (active() && colorIndex >= 1 && colorIndex <= 3) {
        int lo = 0;
        int up = 0;
        // Has to run before the reset below, because it reads the drag mode and the shift.
        shownLevels(levels, colorIndex, &lo, &up);
        levels.lower[std::size_t(colorIndex)] = lo;
        levels.upper[std::size_t(colorIndex)] = up;
    }
    isDragging = kCIExyNone;
    startLevel = kCIExyNone;
    diffLevel = 0;
}

// Gives the levels as they look during a drag, without changing the stored ones. Both pointers are
// written unconditionally and must not be null.
void CIExyLevelDrag::shownLevels(const CIExyLevels& levels, int colorIndex, int* lower, int* upper) const {
    const std::size_t i = std::size_t(std::clamp(colorIndex, 0, 3));
    int lo = levels.lower[i];
    int up = levels.upper[i];
    // A range drag adds the same shift to both edges, which keeps the width of the range.
    if (isDragging == kCIExyDragLower || isDragging == kCIExyDragRange) lo += diffLevel;
    if (isDragging == kCIExyDragUpper || isDragging == kCIExyDragRange) up += diffLevel;
    *lower = lo;
    *upper = up;
}

NSPoint CIExyLocusPoint(int nanometres) {
    const CIEChroma p = cieLocusAt(nanometres);
    return {float(p.x), float(p.y)};
}

bool CIExyInsideLocus(NSPoint chroma) {
    // Built on the first call and kept, since the locus does not change.
    static const std::vector<CIEChroma> poly = cieLocusPolygon();
    std::vector<CIECrossing> crossings;
    cieRowCrossings(poly, chroma.y, crossings);
    return cieInsideByCrossings(crossings, chroma.x);
}

// Fills the locus with colour, draws the lines over it and then overwrites the whole bitmap,
// including the area outside the chart, which becomes transparent. It returns false without
// touching the bitmap if there are not four samples per pixel or the margin leaves no room.
bool MakeCIExy7(NSImage* image, int w, int h, Rect* filled, int m, bool labels, bool fan) {
    NSBitmapImageRep* rep = getBitmapRep(image);
    if (!rep || rep->samplesPerPixel() != 4 || w <= m || h <= m || m < 0) return false;
    const long W = rep->pixelsWide();
    const long H = rep->pixelsHigh();
    const int n = w - m;

    // The chart is drawn into a premultiplied A, R, G, B copy (the drawing layer's layout) and
    // then stored in the bitmap's own order, so an R, G, B, A bitmap gets its colours right too.
    std::vector<std::uint8_t> work(std::size_t(W) * std::size_t(H) * 4, 0);
    const std::vector<CIEChroma> locus = cieLocusPolygon();
    std::vector<CIEChroma> path;
    path.reserve(locus.size());
    // The outline is put into pixel units, so the crossings can be compared with pixel columns
    // directly.
    for (const CIEChroma& p : locus) path.push_back({m + n * p.x, m + double(h - m) * p.y});

    // The inverted starting limits make left <= right true only once a pixel has been filled;
    // otherwise the caller gets an empty rectangle.
    int left = INT_MAX, right = INT_MIN, lowJ = INT_MAX, highJ = INT_MIN;
    std::vector<CIECrossing> crossings;
    for (int j = 0; j < n; ++j) {
        // Rows are stored from the top down while j counts upwards. With w and the bitmap height
        // both 420 and m = 20, j = 0 goes to row 399, which is 20 above the bottom row, as in the
        // drawing context.
        const long row = long(n) - 1 - j;
        if (row < 0 || row >= H) continue;
        cieRowCrossings(path, m + j, crossings);
        if (crossings.empty()) continue;
        std::uint8_t* dst = work.data() + std::size_t(row) * std::size_t(W) * 4;
        // The second condition keeps a chart wider than the bitmap from writing into the next row.
        for (int k = 0; k < n && m + k < W; ++k) {
            if (!cieInsideByCrossings(crossings, m + k)) continue;
            std::uint8_t rgb[3];
            cieChromaColour(double(k) / n, double(j) / n, rgb);
            std::uint8_t* px = dst + std::size_t(m + k) * 4;
            px[0] = 255;
            px[1] = rgb[0];
            px[2] = rgb[1];
            px[3] = rgb[2];
            left = std::min(left, k);
            right = std::max(right, k);
            lowJ = std::min(lowJ, j);
            highJ = std::max(highJ, j);
        }
    }
    if (filled) {
        if (left <= right)
            *filled = Rect{short(n - highJ), short(left), short(n - lowJ), short(right)};
        else
            *filled = Rect{0, 0, 0, 0};
    }

    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // The context draws straight into work, so the buffer must outlive it and must not be resized
    // meanwhile. The context holds its own reference to the colour space, which is why that can be
    // released at once.
    CGContextRef c = CGBitmapContextCreate(work.data(), std::size_t(W), std::size_t(H), 8, std::size_t(W) * 4,
                                           space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big);
    CGColorSpaceRelease(space);
    // If no context can be made, the coloured area is still stored, without lines, and the result
    // is still true.
    if (c) {
        cieDrawChartLines(c, locus, w, h, m, labels, fan);
        CGContextRelease(c);
    }

    const bool alphaFirst = rep->bitmapFormat() & NSBitmapFormatAlphaFirst;
    const bool straight = rep->bitmapFormat() & NSBitmapFormatAlphaNonpremultiplied;
    for (long y = 0; y < H; ++y) {
        const std::uint8_t* src = work.data() + std::size_t(y) * std::size_t(W) * 4;
        // The target row is asked for each time, because the bitmap's rows may be longer than W ·
        // 4 bytes, unlike those of work.
        std::uint8_t* dst = rep->row(y);
        for (long x = 0; x < W; ++x, src += 4, dst += 4) {
            std::uint8_t a = src[0], r = src[1], g = src[2], b = src[3];
            // Undoes the premultiplication, rounding to the nearest value: alpha 128 with a stored
            // 64 gives (16320 + 64) / 128 = 128. Alpha 0 would divide by zero, and 255 needs no
            // change.
            if (straight && a != 0 && a != 255) {
                r = std::uint8_t(std::min(255, (r * 255 + a / 2) / a));
                g = std::uint8_t(std::min(255, (g * 255 + a / 2) / a));
                b = std::uint8_t(std::min(255, (b * 255 + a / 2) / a));
            }
            if (alphaFirst) {
                dst[0] = a, dst[1] = r, dst[2] = g, dst[3] = b;
            } else {
                dst[0] = r, dst[1] = g, dst[2] = b, dst[3] = a;
            }
        }
    }
    return true;
}
