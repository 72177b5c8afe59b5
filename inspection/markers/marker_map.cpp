// Marker layout checks and the four-corner marker map (see marker_map.h).
//
// Corner layout of a map: with the master's nominal position P and the second's S, index b
// (masterCorner) holds P, b+1 (S.x, P.y), b+2 S and b+3 (P.x, S.y), indices modulo 4.
#include "inspection/markers/marker_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/digital_zoom.h"
#include "camera/live_view_step.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/shell_port.h"
#include "inspection/view_zoom.h"
#include "model/objects/move_area.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/quad_remap.h"
#include "platform/resources/resources.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace {

// Keeps its value between calls. Before the first checkMarkersPoints_forNCData it is an empty area
// at the origin.
LongRect gNCArea{0, 0, 0, 0};
// Tolerance in stage units on all four sides of a corner region, so a marker just past the edge
// still counts.
constexpr long kRegionGrowth = 2;
constexpr long kMinimumSpan = 2500; // stage units: markers closer than this on an axis
constexpr long kMapMargin = 1000;   // stage units the two-marker map reaches beyond the move area

// Half open: the left and top edges belong to the rectangle, the right and bottom edges do not.
bool inRect(long x, long y, long left, long top, long right, long bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// Falls back to the key itself, so a text without a translation still shows something readable.
std::string layoutText(const char* key) {
    return q7n::res::localizedString(key).value_or(key);
}

// Takes an index of either sign: 5 gives corner 1, and -1 gives -1 + 4 = 3. Without the added 4 a
// negative index would read before the array.
LongPoint cornerAt(const LongPoint c[4], int i) {
    return c[((i % 4) + 4) % 4];
}

// Follows aidSide(), as buildMarkerMap does, so markerMapMapping widens the map that was just
// built.
MarkerMap& sideMap() {
    return markerMap[q7n::markers::aidSide()];
}

// The nominal position of a marker object: its record's, or its move point without one.
LongPoint nominalOf(OBJ** o) {
    if (const BlockMarker* bm = q7n::markers::blockMarkerOf(o))
        return LongPoint{q7n::markers::field<SInt32>(bm->marker, kMarkerX),
                         q7n::markers::field<SInt32>(bm->marker, kMarkerY)};
    return LongPoint{(**o).moveX, (**o).moveY};
}

// Works for the corners in any order. Right and bottom are the extreme coordinates themselves, so
// a width is the plain difference.
LongRect cornerBounds(const LongPoint c[4]) {
    LongRect r{c[0].h, c[0].v, c[0].h, c[0].v};
    for (int i = 1; i < 4; ++i) {
        r.left = std::min(r.left, c[i].h);
        r.right = std::max(r.right, c[i].h);
        r.top = std::min(r.top, c[i].v);
        r.bottom = std::max(r.bottom, c[i].v);
    }
    return r;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
SInt32 nearest(double v) {
    return SInt32(std::lround(v));
}

// Scales the points by s about (cx, cy).
void scaleAbout(LongPoint c[4], double s, double cx, double cy) {
    // With s = 1.5 and cx = 100, an h of 200 becomes 100 + 100 * 1.5 = 250.
    for (int i = 0; i < 4; ++i)
        c[i] = LongPoint{nearest(cx + (c[i].h - cx) * s), nearest(cy + (c[i].v - cy) * s)};
}

} // namespace

namespace q7n::markers {

// Regions run 0 at large x and y, 1 at small x and large y, 2 at small x and y, 3 at large x and
// small y. Diagonal corners are therefore two apart, which checkMarkersPoints relies on. For an
// area from 0 to 6000 and divisor 6 a region is 1000 wide, and region 0 takes x and y from 4998 to
// 6001.
int cornerRegion(const LongRect& area, long divisor, long x, long y) {
    if (divisor == 0) return -1;
    const long w = (long(area.right) - area.left) / divisor, h = (long(area.bottom) - area.top) / divisor;
    const long x0 = area.left, y0 = area.top, x1 = area.right, y1 = area.bottom;
    const long g = kRegionGrowth;
    const long regions[4][4] = {{x1 - w, y1 - h, x1, y1},
                                {x0, y1 - h, x0 + w, y1},
                                {x0, y0, x0 + w, y0 + h},
                                {x1 - w, y0, x1, y0 + h}};
    // The first hit wins where regions overlap: with divisor 1 all four are the whole area and the
    // answer is 0.
    for (int i = 0; i < 4; ++i)
        if (inRect(x, y, regions[i][0] - g, regions[i][1] - g, regions[i][2] + g, regions[i][3] + g))
            return i;
    return -1;
}

// Uses the same numbering as cornerRegion: a master at (5000, 4000) with the second at (1000, 500)
// is corner 0. Equal coordinates on either axis fail the strict tests and end up as 1.
int masterCornerOf(LongPoint p, LongPoint s) {
    if (p.h > s.h && p.v > s.v) return 0;
    if (p.h < s.h && p.v < s.v) return 2;
    if (p.h > s.h && p.v < s.v) return 3;
    return 1;
}

// A corner replaces the best one only when both its coordinates are larger. For (10,10), (50,10),
// (50,40), (10,40) the start moves to index 2, and the output is (50,40), (10,40), (10,10),
// (50,10). As the search begins at (0, 0), corners without two positive coordinates never become
// the start; if none qualifies, the order stays as it was.
void topCornerScan(const LongPoint in[4], LongPoint out[4]) {
    LongPoint best{0, 0};
    int first = 0;
    for (int i = 0; i < 4; ++i) {
        if (in[i].h > best.h && in[i].v > best.v) {
            best = in[i];
            first = i;
        }
    }
    // The copy lets in and out be the same array.
    LongPoint copy[4];
    std::memcpy(copy, in, sizeof copy);
    for (int i = 0; i < 4; ++i) out[i] = copy[(first + i) % 4];
}

} // namespace q7n::markers

using namespace q7n::markers;

// Finds the corner region of each marker, then compares the indices modulo 4. With the first in
// region 3 the second must be in (3 + 2) % 4 = 1 and the third in 0 or 2.
short checkMarkersPoints(long firstX, long firstY, long secondX, long secondY, long thirdX, long thirdY,
                         long divisor, long* flags) {
    // Callers may pass a null flags pointer; the error code then goes into this local.
    long dummy = 0;
    long& f = flags ? *flags : dummy;
    f = 0;
    LongRect area{0, 0, 0, 0};
    if (divisor < 0) {
        area = gNCArea;
        divisor = -divisor;
    } else if (!::getMoveAreaRect(gSide, &area)) {
        // Fails with flags still 0, so checkMarkersPointsErrorMessage stays silent for a missing
        // move area.
        return 0;
    }
    // Without a divisor no corner region exists: nothing can be placed.
    if (divisor == 0) return 0;
    const int first = cornerRegion(area, divisor, firstX, firstY);
    const int second = cornerRegion(area, divisor, secondX, secondY);
    // A third point of (0, 0) means there is no third marker. It gets the neighbour of the first,
    // which passes the tests below; with the first outside (-1) it becomes 0, so only real markers
    // are reported.
    const int third =
        thirdX == 0 && thirdY == 0 ? (first + 1) % 4 : cornerRegion(area, divisor, thirdX, thirdY);
    if (first < 0 || second < 0 || third < 0) {
        // The bits add up: first and third outside give 8 + 1 + 4 = 13.
        f = long(kLayoutOutside) + (first < 0 ? long(kLayoutFirstOutside) : 0L) +
            (second < 0 ? long(kLayoutSecondOutside) : 0L) + (third < 0 ? long(kLayoutThirdOutside) : 0L);
        return 0;
    }
    if (second != (first + 2) % 4) {
        f = kLayoutSecondMisplaced;
        return 0;
    }
    if (third != (first + 1) % 4 && third != (first + 3) % 4) {
        f = kLayoutThirdMisplaced;
        return 0;
    }
    return 1;
}

std::string markerLayoutErrorText(long flags) {
    if (flags == 0) return {};
    // The two misplaced codes must be compared as whole values before the bits are tested: 300
    // contains the bits 8 and 4 and would otherwise read as a third marker outside.
    if (flags == kLayoutThirdMisplaced) return layoutText("marker position error 3");
    if (flags == kLayoutSecondMisplaced) return layoutText("marker position error 2");
    std::string text = layoutText("marker position error 1");
    if (flags & kLayoutFirstOutside) text += "\r- 1st marker";
    if (flags & kLayoutSecondOutside) text += "\r- 2nd marker";
    if (flags & kLayoutThirdOutside) text += "\r- 3rd marker";
    return text;
}

void checkMarkersPointsErrorMessage(long flags) {
    if (flags == 0) return;
    myAlert(markerLayoutErrorText(flags).c_str());
}

short checkMarkersPoints_forNCData(long firstX, long firstY, long secondX, long secondY, long thirdX,
                                   long thirdY, long divisor, LongRect ncArea) {
    // The stored area takes effect only with a negative divisor; a positive one checks the side's
    // move area instead.
    gNCArea = ncArea;
    long flags = 0;
    const short good = checkMarkersPoints(firstX, firstY, secondX, secondY, thirdX, thirdY, divisor, &flags);
    if (!good) {
        auto& nc = q7n::markers::editorPort();
        // Hide and show stay paired around the message, also when flags is 0 and no message
        // appears.
        nc.ShowHide_NCPosEdit_Win(1);
        checkMarkersPointsErrorMessage(flags);
        nc.ShowHide_NCPosEdit_Win(0);
    }
    return good;
}

// Both axes must reach the minimum: 3000 apart in x but 2000 in y gives -1. A missing object gives
// -1 too.
short checkMarkersPoints_forSub(OBJ** first, OBJ** second) {
    if (!first || !*first || !second || !*second) return -1;
    const long dx = std::labs(long((**first).moveX) - long((**second).moveX));
    const long dy = std::labs(long((**first).moveY) - long((**second).moveY));
    return dx < kMinimumSpan || dy < kMinimumSpan ? short(-1) : short(0);
}

void markerMapMapping() {
    MarkerMap& map = sideMap();
    // A map with a third marker is left exactly as measured.
    if (map.thirdCorner != -1) return;
    LongRect area{0, 0, 0, 0};
    if (!::getMoveAreaRect(gSide, &area)) return;
    const LongRect b = cornerBounds(map.nominalCorners);
    const double bw = double(b.right) - b.left, bh = double(b.bottom) - b.top;
    // A map without width or height cannot be widened.
    if (bw <= 0 || bh <= 0) return;
    // The farthest the move area reaches past the nominal box on any side, 0 when the box covers
    // it.
    const long overhang = std::max({0L, long(b.left) - area.left, long(area.right) - b.right,
                                    long(area.bottom) - b.bottom, long(b.top) - area.top});
    // One factor serves both axes, so the proportions stay, and the larger one is taken so that
    // both reach far enough. A box of 4000 by 2000 with an overhang of 500 grows by 1500 per side:
    // 7000 / 4000 = 1.75 against 5000 / 2000 = 2.5, so s is 2.5.
    const double grow = double(kMapMargin + overhang);
    const double s = std::max((bw + 2 * grow) / bw, (bh + 2 * grow) / bh);
    const double cx = (double(b.left) + b.right) / 2, cy = (double(b.top) + b.bottom) / 2;
    scaleAbout(map.nominalCorners, s, cx, cy);
    scaleAbout(map.nominalLimits, s, cx, cy);
    const LongRect m = cornerBounds(map.measuredCorners);
    // The measured corners grow by the same factor about their own centre, which keeps their shift
    // and size relative to the nominal ones.
    scaleAbout(map.measuredCorners, s, (double(m.left) + m.right) / 2, (double(m.top) + m.bottom) / 2);
}

// Fills the nominal corners, copies them to the measured ones, shifts those by the measured
// offsets and then derives the corners that have no marker. A missing master or second returns 0
// before the side's previous map is touched.
short buildMarkerMap(OBJ** master, OBJ** second, OBJ** third, Point deviation) {
    if (!master || !*master || !second || !*second) return 0;
    const int side = aidSide();
    MarkerMap& map = markerMap[side];
    map = MarkerMap{};
    const LongPoint P = nominalOf(master), S = nominalOf(second);
    const int b = masterCornerOf(P, S);
    map.masterCorner = b;
    map.thirdCorner = -1;
    if (third && *third) {
        const LongPoint T = nominalOf(third);
        // The centre between master and second; the third marker's side of it tells which of the
        // two free corners it takes. With P (1000, 1000) and S (5000, 4000), b is 2 and C is
        // (3000, 2500); a third at (5000, 1000) gives corner 3, the one holding (S.x, P.y).
        const LongPoint C{SInt32((long(P.h) + S.h) / 2), SInt32((long(P.v) + S.v) / 2)};
        if (b == 1 || b == 3)
            map.thirdCorner = T.h > C.h && T.v > C.v ? 2 : 0;
        else if (b == 2)
            map.thirdCorner = T.h > C.h && T.v < C.v ? 3 : 1;
        else
            map.thirdCorner = T.h < C.h && T.v > C.v ? 1 : 3;
    }
    LongPoint* n = map.nominalCorners;
    n[b] = P;
    n[(b + 1) % 4] = LongPoint{S.h, P.v};
    n[(b + 2) % 4] = S;
    n[(b + 3) % 4] = LongPoint{P.h, S.v};
    std::memcpy(map.measuredCorners, map.nominalCorners, sizeof map.measuredCorners);
    topCornerScan(map.nominalCorners, map.nominalLimits);

    const AidParam& aid = mainAid[side];
    LongPoint* m = map.measuredCorners;
    // The side's main offset moves all four corners; the second's and third's own deviations are
    // added on top.
    for (int i = 0; i < 4; ++i) {
        m[i].h += aid.longs2[0];
        m[i].v += aid.longs2[1];
    }
    // The deviation was measured on the second marker, so that object's zoom flag decides how its
    // pixels are converted.
    const unsigned char zoomed = ((**second).flags & kObjFlagZoomed) ? 1 : 0;
    const LongPoint d{SInt32(q7n::camera::pixelToRealZoom(long(deviation.h), zoomed)),
                      SInt32(q7n::camera::pixelToRealZoom(long(deviation.v), zoomed))};
    m[(b + 2) % 4].h += d.h;
    m[(b + 2) % 4].v += d.v;

    if (map.thirdCorner >= 0) {
        const int t = map.thirdCorner;
        // A third marker without a block marker keeps just the main offset.
        if (const BlockMarker* tbm = blockMarkerOf(third)) {
            m[t].h += tbm->aid.longs2[0];
            m[t].v += tbm->aid.longs2[1];
        }
        const LongPoint mp = m[b], ms = m[(b + 2) % 4];
        // The corner without a marker mirrors the third through the middle of master and second,
        // which makes a parallelogram. With master (0, 0), second (4000, 3000) and third (4100, 0)
        // it becomes (-100, 3000).
        const float midX = (float(mp.h) + float(ms.h)) / 2, midY = (float(mp.v) + float(ms.v)) / 2;
        m[(t + 2) % 4] = LongPoint{SInt32(std::trunc(2 * double(midX) - m[t].h)),
                                   SInt32(std::trunc(2 * double(midY) - m[t].v))};
    } else {
        // Without a third marker the free corners start as a rectangle over the measured diagonal.
        // Corner b+1 keeps the master's y and b+3 its x; the scaling below replaces just their
        // other coordinate.
        const LongPoint mp = m[b], ms = m[(b + 2) % 4];
        m[(b + 1) % 4] = LongPoint{ms.h, mp.v};
        m[(b + 3) % 4] = LongPoint{mp.h, ms.v};
        const LongPoint* lim = map.nominalLimits;
        const double nx = double(cornerAt(lim, b).h) - cornerAt(lim, b + 2).h,
                     ny = double(cornerAt(lim, b).v) - cornerAt(lim, b + 2).v;
        const double mx = nx + d.h, my = ny + d.v;
        const double ln = std::hypot(nx, ny), lm = std::hypot(mx, my);
        // A diagonal of zero length has no usable ratio, so the plain rectangle stays.
        if (ln > 0 && lm > 0) {
            const bool odd = (b & 1) != 0;
            const double s = odd ? lm / ln : ln / lm;
            const double sign = odd ? 1.0 : -1.0;
            m[(b + 1) % 4].h =
                SInt32(std::rint(mp.h + sign * s * (double(cornerAt(lim, b).h) - cornerAt(lim, b + 1).h)));
            m[(b + 3) % 4].v =
                SInt32(std::rint(mp.v + sign * s * (double(cornerAt(lim, b).v) - cornerAt(lim, b + 3).v)));
        }
        if (aid.doubles18[2] != 0) {
            // The angle is applied to the two derived corners alone, since the master's and
            // second's come from measured offsets.
            for (int i : {(b + 1) % 4, (b + 3) % 4}) {
                long x = m[i].h, y = m[i].v;
                rollPoint3(P.h, P.v, aid.doubles18[2], &x, &y);
                m[i] = LongPoint{SInt32(x), SInt32(y)};
            }
        }
        markerMapMapping();
    }
    // Has to follow the widening: markerMapMapping scales measuredCorners but not measuredLimits.
    topCornerScan(map.measuredCorners, map.measuredLimits);
    map.mapEnabled = 1;
    return 1;
}

void testMachMarker(WindowRef window, GWorldPtr world, OBJ** object) {
    if (!object || !*object) return;
    const BlockMarker* bm = blockMarkerOf(object);
    if (!bm) {
        myAlert("Don't change to macth type");
        return;
    }
    // A marker matched in another way is left alone without a message.
    if (field<SInt16>(bm->marker, kMarkerMatchType) != 2) return;
    doSGIdle(window, 0);
    doSGIdle(window, 0);
    Point offset{0, 0};
    auto& shell = q7n::inspection::shellPort();
    if (!calcCenterMarkerDiff(world, object, &offset, getMarkerPercent(object))) {
        SysBeep(1);
        shell.runMessageLine("!Error MarkerDiff");
        return;
    }
    // The test moves the object's own rectangle onto the match; after a failed match it returns
    // earlier and the rectangle stays.
    OffsetRect(&(**object).rect, offset.h, offset.v);
    auto& view = q7n::inspection::boardViewPort();
    Rect tv = q7n::inspection::viewZoomState().tvRect;
    view.drawCrossLine(reinterpret_cast<CGrafPtr>(world), &tv, 1);
    gWorld2gMainWin(world);
    char text[64];
    std::snprintf(text, sizeof text, "MarkerDiff X=%d Y%d", int(offset.h), int(offset.v));
    shell.runMessageLine(text);
}
