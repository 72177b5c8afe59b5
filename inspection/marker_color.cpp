// Marker colour analysis and the cross-marker centre.
#include "inspection/marker_color.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "imaging/fill/color_markers.h"
#include "imaging/fill/two_tone.h"
#include "imaging/filters/hole_filling.h"
#include "imaging/pixels/pixel_area.h"
#include "inspection/marker_kernels.h"

short gMarkerErrorType = 0;
SInt32 mType = 0;

short GetMarkerErrorType() {
    return gMarkerErrorType;
}
void ClearMarkerErrorType() {
    gMarkerErrorType = 0;
}

namespace {

using q7n::px::areaOf;
using q7n::px::PixelArea;

// Bounding box (right and bottom exclusive) of the pixels of value c; false when there are none.
bool boxOf(const PixelArea& a, UInt32 c, Rect& box) {
    // The box starts inside out, so the first matching pixel sets all four sides. With no match,
    // top stays at 32767 and bottom at -32767, which the return line reads as no box.
    box = Rect{32767, 32767, -32767, -32767};
    // Whole pixels are compared, mark included: a 16-bit pixel 0xFFFF does not match the colour
    // 0x7FFF.
    const bool deep = a.pb.depth == 32;
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        const UInt8* p = a.at(a.r.left, v);
        int first = -1, last = -1;
        for (int h = a.r.left; h < a.r.right; ++h, p += a.pb.pixBytes)
            if ((deep ? load32(p) : load16(p)) == c) {
                if (first < 0) first = h;
                last = h;
            }
        // A row without the colour has first = -1 and must be skipped, or it would pull the left
        // side out to -1.
        if (first < 0) continue;
        box.top = std::min<short>(box.top, short(v));
        box.left = std::min<short>(box.left, short(first));
        box.bottom = std::max<short>(box.bottom, short(v + 1));
        box.right = std::max<short>(box.right, short(last + 1));
    }
    return box.top < box.bottom;
}

// The mean of the midpoints of each line's span of the colour inside [from, to) of the line:
// the first pixel of the colour and the last of its run (to - 1 when the run reaches to).
template <class Get>
bool meanMidpoint(int lines0, int lines1, int from, int to, const Get& is, double& mean) {
    double sum = 0;
    long n = 0;
    for (int l = lines0; l < lines1; ++l) {
        // Only the first run of each line counts; a line without the colour adds nothing to the
        // mean.
        int first = from;
        while (first < to && !is(l, first)) ++first;
        if (first >= to) continue;
        int end = first;
        while (end < to && is(l, end)) ++end;
        // end is one past the run, so a run from 10 to 13 has end = 14 and gives (10 + 13) / 2.0 =
        // 11.5.
        sum += (first + (end - 1)) / 2.0;
        ++n;
    }
    // Without a single line holding the colour there is no mean to divide for, and mean keeps the
    // caller's value.
    if (n == 0) return false;
    mean = sum / double(n);
    return true;
}

} // namespace

// Works in stages, each able to refuse: the colour's bounding box, its empty corners, the upright
// and the level bar, then the middles of the bars. The picture is only read, and centre is written
// only on success.
short GetCrossMarkerCenter(PixMapHandle map, Rect* window, long colour, DoublePoint* centre) {
    // Set before the first test, so that every early return leaves a non-zero error; only the
    // success path at the end clears it.
    gMarkerErrorType = 1;
    PixelArea a;
    if (!window || !areaOf(map, *window, a)) return 0;
    const UInt32 c = a.fromColor16(colour);
    Rect box;
    if (!boxOf(a, c, box)) return 0;
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 5 || h <= 5) return 0;
    // The four corner zones, a quarter of the box each way, must be free of the colour.
    const int qw = w / 4, qh = h / 4;
    for (int v = box.top; v < box.bottom; ++v)
        for (int x = box.left; x < box.right; ++x) {
            // With a box from 10 to 30, w is 20 and qw is 5, so columns 10 to 14 and 25 to 29 are
            // corner columns. A pixel is in a corner zone only when its row is in a corner band
            // too.
            const bool cornerH = x < box.left + qw || x >= box.right - qw;
            const bool cornerV = v < box.top + qh || v >= box.bottom - qh;
            if (cornerH && cornerV && a.get(x, v) == c) {
                gMarkerErrorType = 6;
                return 0;
            }
        }
    auto colCount = [&](int x) {
        int n = 0;
        for (int v = box.top; v < box.bottom; ++v) n += a.get(x, v) == c;
        return n;
    };
    auto rowCount = [&](int v) {
        int n = 0;
        for (int x = box.left; x < box.right; ++x) n += a.get(x, v) == c;
        return n;
    };
    // The bars: columns (rows) holding the colour over more than half the box's height (width).
    int barL = box.left;
    while (barL < box.right && colCount(barL) <= h / 2) ++barL;
    // Trimmed from the right in the same way. If no column qualified, barL already stands at
    // box.right, the loop does not run and the equality is refused below.
    int barR = box.right;
    while (barR > barL && colCount(barR - 1) <= h / 2) --barR;
    int barT = box.top;
    while (barT < box.bottom && rowCount(barT) <= w / 2) ++barT;
    int barB = box.bottom;
    while (barB > barT && rowCount(barB - 1) <= w / 2) --barB;
    if (barL >= barR || barT >= barB) return 0;
    double x = 0, y = 0;
    // For x the lines are rows and the span runs over the columns between barL and barR; for y the
    // lines are columns, hence the swapped lambda parameters.
    if (!meanMidpoint(
            box.top, box.bottom, barL, barR, [&](int v, int hh) { return a.get(hh, v) == c; }, x) ||
        !meanMidpoint(
            barL, barR, barT, barB, [&](int hh, int v) { return a.get(hh, v) == c; }, y))
        return 0;
    // DoublePoint takes the vertical value first. A null centre is allowed when only the verdict
    // is wanted.
    if (centre) *centre = DoublePoint{y, x};
    gMarkerErrorType = 0;
    return 1;
}

// Changes the picture as well as measuring it: the filling and the mirroring work in place, and
// the runs are measured on the result.
DoublePoint reShapeMarker(PixMapHandle map, Rect* window, short colour) {
    PixelArea a;
    if (!window || !areaOf(map, *window, a)) return DoublePoint{0, 0};
    if (a.pb.depth == 16)
        Anaume(map, a.r, colour);
    else
        Anaume32(map, a.r, _16to32(colour) & 0x00FFFFFFu);
    // The last argument is the opposite colour: 0x7FFF for a black blob, 0 for any other.
    Symmetric(map, a.r, colour, short(colour == 0 ? 0x7FFF : 0));
    const UInt32 c = a.fromColor16(colour);
    // The first run longer than 5 pixels of each line; positions are in the map's coordinates,
    // so the map's bounds are already counted in.
    auto runMean = [&](int lines0, int lines1, int from, int to, auto is) {
        double sum = 0;
        long n = 0;
        for (int l = lines0; l < lines1; ++l)
            for (int p = from; p < to;) {
                if (!is(l, p)) {
                    ++p;
                    continue;
                }
                const int start = p;
                while (p < to && is(l, p)) ++p;
                // A run from 10 to 16 leaves p at 17, is 7 long and gives 13.0. A run of 5 or
                // fewer is passed over and the scan goes on behind it in the same line, so specks
                // before the blob do not count.
                if (p - start > 5) {
                    sum += (start + p - 1) / 2.0;
                    ++n;
                    break;
                }
            }
        return n ? sum / double(n) : 0.0;
    };
    const double x =
        runMean(a.r.top, a.r.bottom, a.r.left, a.r.right, [&](int v, int h) { return a.get(h, v) == c; });
    const double y =
        runMean(a.r.left, a.r.right, a.r.top, a.r.bottom, [&](int h, int v) { return a.get(h, v) == c; });
    return DoublePoint{y, x};
}

// Compares the colour's area in each quarter of the box with two yardsticks, picks the one that
// fits better, and overwrites the worst quarter with a mirror image of the best one. At most one
// quarter is changed per call.
short Recovery14(PixMapHandle map, Rect* window, long colour) {
    PixelArea a;
    if (!window || !areaOf(map, *window, a)) return 0;
    const UInt32 c = a.fromColor16(colour);
    Rect box;
    if (!boxOf(a, c, box)) return 0;
    const int w = box.right - box.left, h = box.bottom - box.top;
    if (w <= 5 || h <= 5) return 0;
    // The ideal oval filling the box: pixels whose centres lie inside the inscribed ellipse.
    const double cx = box.left + w / 2.0, cy = box.top + h / 2.0, rx = w / 2.0, ry = h / 2.0;
    // The half pixel moves the test to the pixel's centre; the radii cannot be zero because w and
    // h are above 5.
    auto inOval = [&](int x, int y) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        return dx * dx + dy * dy <= 1.0;
    };
    // Quarters 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left; an odd pixel goes to the
    // first half.
    const int midX = box.left + (w + 1) / 2, midY = box.top + (h + 1) / 2;
    const Rect q[4] = {{box.top, box.left, short(midY), short(midX)},
                       {box.top, short(midX), short(midY), box.right},
                       {short(midY), short(midX), box.bottom, box.right},
                       {short(midY), box.left, box.bottom, short(midX)}};
    long m[4] = {}, o[4] = {};
    for (int i = 0; i < 4; ++i)
        for (int y = q[i].top; y < q[i].bottom; ++y)
            for (int x = q[i].left; x < q[i].right; ++x) {
                m[i] += a.get(x, y) == c;
                o[i] += inOval(x, y);
            }
    struct Choice {
        int tmpl = 0, damaged = -1;
        long worst = 0;
    };
    // For deviations 3, 1, 9, 2 the template is quarter 1, the damaged one quarter 2 and worst 9.
    // Deviations of 2 or less are tolerated, so damaged can stay -1; ties go to the lower number.
    auto choose = [](const long dev[4]) {
        Choice ch;
        for (int i = 1; i < 4; ++i)
            if (dev[i] < dev[ch.tmpl]) ch.tmpl = i;
        for (int i = 0; i < 4; ++i)
            if (dev[i] > 2 && (ch.damaged < 0 || dev[i] > dev[ch.damaged])) ch.damaged = i;
        for (int i = 0; i < 4; ++i) ch.worst = std::max(ch.worst, dev[i]);
        return ch;
    };
    long devO[4], devA[4];
    for (int i = 0; i < 4; ++i) {
        devO[i] = std::labs(o[i] - m[i]);
        // The second yardstick is the top-left quarter's own area. Its deviation from itself is 0,
        // so by this criterion quarter 0 is always the template.
        devA[i] = std::labs(m[0] - m[i]);
    }
    const Choice byOval = choose(devO), byArea = choose(devA);
    // The area criterion wins only if it sees some deviation and yet less than the oval does:
    // worst 4 against 9 uses the area, 4 against 3 the oval.
    const bool useArea = byArea.worst >= 2 && byArea.worst < byOval.worst;
    const Choice& ch = useArea ? byArea : byOval;
    // Four equal deviations above 2 make quarter 0 both template and damaged; copying it onto
    // itself would be pointless.
    if (ch.damaged >= 0 && ch.damaged != ch.tmpl) {
        // Side by side: mirrored across; above each other: mirrored down; diagonal: both.
        const int dq = ch.damaged, tq = ch.tmpl;
        const bool topD = dq < 2, topT = tq < 2;
        const bool leftD = dq == 0 || dq == 3, leftT = tq == 0 || tq == 3;
        const bool mirrorX = leftD != leftT, mirrorY = topD != topT;
        // All source pixels are read before any is written: in a box of odd width or height the
        // middle line mirrors onto itself, so the source can overlap the quarter being replaced.
        std::vector<UInt32> src;
        for (int y = q[dq].top; y < q[dq].bottom; ++y)
            for (int x = q[dq].left; x < q[dq].right; ++x) {
                // In a box from 10 to 30, column 10 takes its pixel from 10 + 30 - 1 - 10 = 29.
                const int sx = mirrorX ? box.left + box.right - 1 - x : x;
                const int sy = mirrorY ? box.top + box.bottom - 1 - y : y;
                src.push_back(a.get(sx, sy));
            }
        std::size_t k = 0;
        for (int y = q[dq].top; y < q[dq].bottom; ++y)
            for (int x = q[dq].left; x < q[dq].right; ++x) a.set(x, y, src[k++]);
    }
    // Tells which criterion was chosen, not that a quarter was repaired: a worst area deviation of
    // exactly 2 gives 1 without any copying.
    return useArea ? 1 : 0;
}

// After the labelling the pixels are compared with the label of the largest area, so the loop
// below turns labels back into plain white and black. The gap filling must come after that, since
// it works on white pixels.
short mySeedCFill(PixMapHandle map, Rect* window) {
    PixelArea a;
    if (!window || !areaOf(map, *window, a)) return 0;
    Rect r = a.r;
    const bool labelled = makeRun(map, &r) != 0;
    // Going through UInt16 keeps a label above 32767 from being widened with its sign, which would
    // match no 16-bit pixel.
    const UInt32 keep = labelled ? UInt32(UInt16(getMostBigRun(map, &r))) : 0;
    // An empty label list (no white, or a window all one area) leaves every pixel black.
    const bool any = labelled && keep != 0;
    const bool deep = a.pb.depth == 32;
    const UInt32 white = a.white(), black = a.black();
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        UInt8* p = a.at(a.r.left, v);
        for (int h = a.r.left; h < a.r.right; ++h, p += a.pb.pixBytes) {
            if (deep)
                store32(p, any && load32(p) == keep ? white : black);
            else
                store16(p, UInt16(any && load16(p) == keep ? white : black));
        }
    }
    mySeedCFill2(map, &r);
    return 0;
}

// The steps depend on their order: marks cleared, window made two-tone, largest area kept, noise
// cut, centre found. The picture is overwritten on the way.
DoublePoint myMachColor(PixMapHandle map, Rect* window, long level, long, short inset, short shape) {
    gMarkerErrorType = 0;
    DoublePoint centre{0, 0};
    // Must precede the binarisation, which turns every 16-bit pixel with bit 15 set white whatever
    // its colour.
    if (mType == 313) rejectHiBit(map, window);
    PixelArea a;
    if (!window || !areaOf(map, *window, a)) return centre;
    const bool deep = a.pb.depth == 32;
    // Level 50 gives 15 at 16 bits and 127 - 8 = 119 at 32 bits. A limit of 0 or less matches
    // nothing, so even the ground turns white.
    const long t = deep ? level * 255 / 100 - 8 : level * 31 / 100;
    // The window before it was widened by the (negative) inset.
    Rect plain = *window;
    // An inset of -10 becomes +10 here and shrinks the window back to its former size.
    InsetRect(&plain, short(-inset), short(-inset));
    auto channels = [&](UInt32 p, int ch[3]) {
        if (deep) {
            ch[0] = int((p >> 16) & 255), ch[1] = int((p >> 8) & 255), ch[2] = int(p & 255);
        } else {
            ch[0] = int(p >> 10) & 31, ch[1] = int(p >> 5) & 31, ch[2] = int(p) & 31;
        }
    };
    // The ground: the mean colour of the 8 x 8 pixels at the plain window's top-left corner.
    long sum[3] = {}, n = 0;
    for (int v = plain.top; v < plain.top + 8; ++v)
        for (int h = plain.left; h < plain.left + 8; ++h) {
            // Only the part of the corner inside the clipped window is averaged; if nothing is
            // left, n stays 0 and the ground is taken as black.
            if (v < a.r.top || v >= a.r.bottom || h < a.r.left || h >= a.r.right) continue;
            int ch[3];
            channels(a.get(h, v), ch);
            for (int k = 0; k < 3; ++k) sum[k] += ch[k];
            ++n;
        }
    const long ground[3] = {n ? sum[0] / n : 0, n ? sum[1] / n : 0, n ? sum[2] / n : 0};
    // Each row through a stepped pointer: this loop runs over every pixel of every search.
    const UInt32 white = a.white(), black = a.black();
    const int g0 = int(ground[0]), g1 = int(ground[1]), g2 = int(ground[2]), tt = int(t);
    // Strictly less: with ground 20 and limit 15, channel values 6 to 34 count as ground.
    auto near = [tt](int c, int g) { return std::abs(c - g) < tt; };
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        UInt8* p = a.at(a.r.left, v);
        const bool rowInside = v >= plain.top && v < plain.bottom;
        for (int h = a.r.left; h < a.r.right; ++h, p += a.pb.pixBytes) {
            UInt32 out;
            if (!rowInside || h < plain.left || h >= plain.right) {
                out = black;
            } else if (deep) {
                out = near(p[1], g0) && near(p[2], g1) && near(p[3], g2) ? black : white;
            } else {
                const UInt32 w = load16(p);
                out = (w & 0x8000) ? white
                      : near(int(w >> 10) & 31, g0) && near(int(w >> 5) & 31, g1) && near(int(w) & 31, g2)
                          ? black
                          : white;
            }
            if (deep)
                store32(p, out);
            else
                store16(p, UInt16(out));
        }
    }
    Rect r = a.r;
    mySeedCFill(map, &r);
    cutNoiseDot(map, &r, 4);
    // A cross leaves before the repair, which measures against an oval and would distort its arms.
    if (shape == 3) {
        if (!GetCrossMarkerCenter(map, &r, 0x7FFF, &centre)) centre = DoublePoint{0, 0};
        return centre;
    }
    // Both calls serve for what they do to the pixels; their results are dropped and the centre of
    // gravity of the reshaped blob is returned.
    Recovery14(map, &r, 0x7FFF);
    reShapeMarker(map, &r, 0x7FFF);
    return GetGravity(map, r, nullptr, 0x7FFF);
}

namespace q7n::inspection {

// Registering again puts the same functions in place, so toBandWhite can do it before each search.
void installMarkerAnalysis() {
    auto& an = q7n::imaging::markerAnalysis();
    // The lambdas only adapt the parameter types, as the kernels take a const Rect.
    an.seedFill2 = [](PixMapHandle m, Rect* r) { mySeedCFill2(m, r); };
    an.cutNoiseDot = [](PixMapHandle m, Rect* r, short n) { return cutNoiseDot(m, r, n); };
    an.crossMarkerCenter = GetCrossMarkerCenter;
    an.reShapeMarker = reShapeMarker;
}

} // namespace q7n::inspection
