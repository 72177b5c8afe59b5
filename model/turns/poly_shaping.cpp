// Polygon outlines and the mouse operations that shape them.
#include "model/turns/poly_shaping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/board_display.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/turns/turn_geometry.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/rotation.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

// Builds polygon outlines from rectangles and lets the mouse turn, stretch or expand them. The
// geometry functions and the trackers work on plain points and never poll the mouse. The loops
// further down sample the mouse, feed them and show the result through an XOR pen, so an outline
// has to be drawn a second time, unchanged, before its shape may change. A loop ends when the
// button state differs from the one at entry, so it serves a drag as well as a click-to-finish.
// Points are stored vertical coordinate first, and rounding is contained by recomputing from the
// starting shape.
Q7N_HOOK_BAG(q7n::model::ShapingHooks)

// Named, so that these helpers stay apart from their namesakes when sources are built together.
namespace q7n::shaping_local {
namespace {

constexpr double kShapePi = 3.141592653589793;
// Byte size of a closed rectangle outline: a 10-byte head (size word and box) plus five 4-byte
// points, the fifth repeating the first, makes 30. The turning code uses this size as its test
// that a polygon is still a rectangle.
constexpr long kRectPolySize = 30;
constexpr long kHead = long(offsetof(MacPolygon, polyPoints));
constexpr UInt32 kShiftMask = 1;
constexpr UInt32 kOptionMask = 4;

// Takes the smaller of the recorded size and the handle's real size, so an overstated polySize
// cannot lead reads past the block. A size of 30 gives (30 - 10) / 4 = 5 points; a block with no
// more than the head gives 0.
long polyPointCount(PolyHandle poly) {
    const long bytes = std::min<long>((**poly).polySize, GetHandleSize(reinterpret_cast<Handle>(poly)));
    return bytes > kHead ? (bytes - kHead) / long(sizeof(Point)) : 0;
}

// The index is not checked here; callers clamp it or loop below polyPointCount. The bytes are
// copied because polyPoints is only the start of an array that runs on past the struct.
Point polyPointAt(PolyHandle poly, long i) {
    Point pt;
    std::memcpy(&pt, reinterpret_cast<const char*>(*poly) + kHead + i * long(sizeof(Point)), sizeof pt);
    return pt;
}

void setPolyPointAt(PolyHandle poly, long i, Point pt) {
    std::memcpy(reinterpret_cast<char*>(*poly) + kHead + i * long(sizeof(Point)), &pt, sizeof pt);
}

// The box's right and bottom are the largest coordinates themselves, not one past them. It starts
// inside out, so the first point sets all four sides; a polygon without points keeps its old box.
void rebuildBox(PolyHandle poly) {
    const long n = polyPointCount(poly);
    if (n == 0) return;
    Rect box{32767, 32767, -32768, -32768};
    for (long i = 0; i < n; ++i) {
        const Point p = polyPointAt(poly, i);
        box.top = std::min(box.top, p.v);
        box.left = std::min(box.left, p.h);
        box.bottom = std::max(box.bottom, p.v);
        box.right = std::max(box.right, p.h);
    }
    (**poly).polyBBox = box;
}

// A handle of `bytes` for the polygon: the one given (grown when it is short) or a new one.
PolyHandle polyOfSize(PolyHandle poly, long bytes) {
    if (!poly) return reinterpret_cast<PolyHandle>(NewHandleClear(bytes));
    Handle h = reinterpret_cast<Handle>(poly);
    // Handles only grow here, so a block may stay longer than its polygon and polySize alone tells
    // where the points end. SetHandleSize may move the block: callers dereference the handle again
    // afterwards.
    if (GetHandleSize(h) < bytes) {
        SetHandleSize(h, bytes);
        // The size is read back to detect a failed growth. The caller's handle is not disposed
        // then and still belongs to the caller.
        if (GetHandleSize(h) < bytes) return nullptr;
    }
    return poly;
}

// Records r as the box instead of deriving it from the points, unlike setPoints. Null means no
// memory, and a polygon passed in is then unchanged.
PolyHandle writePoly(PolyHandle poly, const Rect* r, const Point* pts, long n) {
    const long bytes = kHead + n * long(sizeof(Point));
    PolyHandle p = polyOfSize(poly, bytes);
    if (!p) return nullptr;
    (**p).polySize = short(bytes);
    (**p).polyBBox = *r;
    for (long i = 0; i < n; ++i) setPolyPointAt(p, i, pts[i]);
    return p;
}

// Needs an existing handle, since the writes go through poly itself and not through polyOfSize's
// result. When growing fails, the old points, size and box all stay.
void setPoints(PolyHandle poly, const Point* pts, long n) {
    const long bytes = kHead + n * long(sizeof(Point));
    if (!polyOfSize(poly, bytes)) return;
    (**poly).polySize = short(bytes);
    for (long i = 0; i < n; ++i) setPolyPointAt(poly, i, pts[i]);
    rebuildBox(poly);
}

// Division truncates toward zero, so an odd extent puts the centre on the upper or left side for
// positive coordinates: 0 to 11 gives 5. Code that compares centres must use this same rounding.
Point intCentre(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

bool samePoint(Point a, Point b) {
    return a.v == b.v && a.h == b.h;
}

// The angle is in degrees, whereas rollPoint3 in RectTurnTracker receives radians. Coordinates go
// in as horizontal, vertical and are swapped back for Point.
Point turned4(Point c, double degrees, Point p) {
    long x = p.h, y = p.v;
    rollPoint4(c.h, c.v, degrees, &x, &y);
    return Point{short(y), short(x)};
}

// The rectangle's outline turned about its own centre, its box centred on `centre`.
void turnedOutline(PolyHandle poly, const Rect& r, long degrees) {
    rectPoly(poly, &r);
    rollPoly(poly, normalizeTurnAngle(int(degrees % 360)), nullptr);
}

// The XOR pen of the mouse loops, put back to copy mode at the end.
class XorPen {
public:
    XorPen() {
        GetPenState(&pen_);
        PenNormal();
        PenMode(patXor);
    }
    ~XorPen() {
        // The saved state brings back pen size, pattern and position along with the old mode; the
        // next call then overrides that mode, so the order matters.
        SetPenState(&pen_);
        PenMode(patCopy);
    }
    // A copy would restore the pen a second time, possibly in the middle of another drawing.
    XorPen(const XorPen&) = delete;
    XorPen& operator=(const XorPen&) = delete;

private:
    PenState pen_{};
};

// Draws n - 1 segments and does not close the shape, so the last point must repeat the first for a
// closed outline.
void framePoints(const Point* pts, long n) {
    if (n <= 0) return;
    MoveTo(pts[0].h, pts[0].v);
    for (long i = 1; i < n; ++i) LineTo(pts[i].h, pts[i].v);
}

void showDegrees(long degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "deg %ld", degrees);
    q7n::model::boardDisplay::drawMsg(text);
}

Point mouseNow() {
    Point m{};
    GetMouse(&m);
    return m;
}

bool shiftHeld() {
    return checkKey(kShiftMask) != 0;
}

// The stop alert with a text.
void stopAlert(std::string_view text) {
    Str255 p{};
    // Str255 holds its length in the first byte, so longer texts are cut at 255 characters.
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    p[0] = static_cast<unsigned char>(n);
    std::memcpy(p + 1, text.data(), n);
    doStopAlert2(p);
}

} // namespace
} // namespace q7n::shaping_local

namespace shl = q7n::shaping_local;

// ---- Outlines ---------------------------------------------------------------------------------

Rect makeRollRectPoly(OBJ** obj, PolyHandle poly, long extra) {
    Rect r{};
    if (!obj || !poly || !*poly) return r;
    // The old box is read before turnedOutline overwrites the polygon, because it decides where
    // the new rectangle is placed. The returned rectangle is the upright one; only poly holds the
    // turned outline.
    const Rect box = (**poly).polyBBox;
    const Rect upright = (**obj).rect2;
    arrangeRect(&upright, &box, &r);
    shl::turnedOutline(poly, r, (extra + (**obj).rollAngle) % 360);
    return r;
}

// Builds a new polygon that the caller must dispose, null when r is null or memory runs out. The
// corners run clockwise from the top left, and since right and bottom are exclusive the outline
// passes through the last pixels: a rectangle 10 high and 20 wide at the origin has corners at 0
// and 9, 0 and 19.
PolyHandle openRollRectPolygon(const Rect* r, long angle) {
    if (!r) return nullptr;
    const Point c = shl::intCentre(*r);
    Point pts[5] = {{r->top, r->left},
                    {r->top, short(r->right - 1)},
                    {short(r->bottom - 1), short(r->right - 1)},
                    {short(r->bottom - 1), r->left},
                    {r->top, r->left}};
    // The closing point is turned like the first one, so both round alike and the outline stays
    // closed.
    for (Point& p : pts) p = shl::turned4(c, double(angle), p);
    PolyHandle poly = reinterpret_cast<PolyHandle>(NewHandleClear(shl::kRectPolySize));
    if (!poly) return nullptr;
    shl::setPoints(poly, pts, 5);
    return poly;
}

// Variant 0 gives a hexagon whose two tips touch the short sides; other variants push those tips
// inwards as notches. The insets equal half the shorter side, which makes the slopes 45 degrees. A
// null r returns poly untouched.
PolyHandle cornerPoly(PolyHandle poly, const Rect* r, long variant) {
    if (!r) return poly;
    const short cy = short((r->top + r->bottom) / 2), cx = short((r->left + r->right) / 2);
    // The two halves are kept apart because an odd size splits unevenly: height 11 gives 5 above
    // the centre and 6 below.
    const short ht = short(cy - r->top), hb = short(r->bottom - cy);
    const short wl = short(cx - r->left), wr = short(r->right - cx);
    const short t = r->top, l = r->left, b = r->bottom, rt = r->right;
    Point pts[7];
    // A square counts as tall. In the wide case twice the upper inset is at most the height, which
    // is less than the width, so the upper slopes cannot cross.
    const bool wide = (b - t) < (rt - l);
    // For top 0, left 0, bottom 10, right 30 the points, vertical first, are (5,0), (0,5), (0,25),
    // (5,30), (10,25), (10,5) and (5,0) again. With another variant the tips move to (5,5) and
    // (5,25) while the corners stay.
    if (wide && variant == 0) {
        const Point p[7] = {{cy, l},  {t, short(l + ht)},  {t, short(rt - ht)},
                            {cy, rt}, {b, short(rt - hb)}, {b, short(l + hb)},
                            {cy, l}};
        std::copy(p, p + 7, pts);
    } else if (wide) {
        const Point p[7] = {{cy, short(l + ht)}, {t, l}, {t, rt}, {cy, short(rt - ht)}, {b, rt}, {b, l},
                            {cy, short(l + ht)}};
        std::copy(p, p + 7, pts);
    } else if (variant == 0) {
        const Point p[7] = {{short(t + wl), l},  {t, cx}, {short(t + wr), rt},
                            {short(b - wr), rt}, {b, cx}, {short(b - wl), l},
                            {short(t + wl), l}};
        std::copy(p, p + 7, pts);
    } else {
        const Point p[7] = {{short(t + wl), cx}, {t, l}, {b, l}, {short(b - wl), cx}, {b, rt}, {t, rt},
                            {short(t + wl), cx}};
        std::copy(p, p + 7, pts);
    }
    return shl::writePoly(poly, r, pts, 7);
}

// Makes a parallelogram that keeps the top left and bottom right corners and shifts the other two
// by a quarter of the shorter side. Four points are stored without repeating the first, so the
// size is 26 bytes, unlike cornerPoly's closed outlines.
PolyHandle slantPoly(PolyHandle poly, const Rect* r) {
    if (!r) return poly;
    const short cy = short((r->top + r->bottom) / 2), cx = short((r->left + r->right) / 2);
    const short ht = short(cy - r->top), hb = short(r->bottom - cy);
    const short wl = short(cx - r->left), wr = short(r->right - cx);
    const short t = r->top, l = r->left, b = r->bottom, rt = r->right;
    Point pts[4];
    // A wide rectangle slants its short ends: height 10 and width 30 at the origin give (0,0),
    // (0,27), (10,30), (10,2), vertical first. The sums are halved last, so 27.5 and 2.5 both lose
    // their fraction.
    if ((b - t) < (rt - l)) {
        const Point p[4] = {{t, l}, {t, short((2 * rt - ht) / 2)}, {b, rt}, {b, short((2 * l + hb) / 2)}};
        std::copy(p, p + 4, pts);
    } else {
        const Point p[4] = {{t, l}, {short((2 * t + wr) / 2), rt}, {b, rt}, {short((2 * b - wl) / 2), l}};
        std::copy(p, p + 4, pts);
    }
    return shl::writePoly(poly, r, pts, 4);
}

// Tests only the recorded size, meaning five points; it does not check that they form a rectangle.
// A refusal shows an alert as well as returning false.
Boolean checkAbnormalRectPoly(PolyHandle poly) {
    if (!poly || !*poly) {
        shl::stopAlert("Null Polygon");
        return false;
    }
    if ((**poly).polySize == shl::kRectPolySize) return true;
    shl::stopAlert("Abnormal RectPolygon");
    return false;
}

// ---- Pure geometry ------------------------------------------------------------------------------

double pivotBearing(Point pivot, Point m) {
    return std::atan2(double(pivot.v - m.v), double(pivot.h - m.h)) + shl::kShapePi / 2;
}

// Truncates toward zero instead of rounding to the nearest step: 100 degrees becomes 90, -100
// becomes -90, and less than 45 either way becomes 0.
double cutToEighthTurns(double theta) {
    return std::trunc(theta / (shl::kShapePi / 4)) * (shl::kShapePi / 4);
}

long wholeDegrees(double theta) {
    // A negative angle gets a full turn before the fraction is cut, so -0.5 degrees becomes 359
    // and not 0. The remainder below folds what is still outside 0 to 359.
    const long d = long(std::trunc((theta < 0 ? theta + 2 * shl::kShapePi : theta) * 180 / shl::kShapePi));
    return ((d % 360) + 360) % 360;
}

// Expects less than a full turn: 270 is shown as -90, while 180 stays positive.
long shownDegrees(long degrees) {
    return degrees > 180 ? degrees - 360 : degrees;
}

// In a closed polygon the last point repeats the first, so vertex 0 of five has 3 as its
// predecessor, not 4. For very small n the results can exceed the last index; stretchPoly clamps
// them before reading.
void guideNeighbours(long n, long k, long* before, long* after) {
    if (k == 0) {
        *before = n <= 4 ? 2 : n - 2;
        *after = 1;
    } else if (k == n - 1) {
        *before = n - 2;
        *after = 0;
    } else {
        *before = k - 1;
        *after = k + 1;
    }
}

// Moves opposite sides by equal and opposite amounts, so the centre holds while the size changes.
// The drag is expressed in the rectangle's own axes by subtracting its angle: at angle 90, moving
// the mouse 5 up from m0 gives ih = 5 and iv = 0, taking 5 off both left and right.
Rect expandedRect(const Rect& upright, short angle, Point m0, Point m) {
    const double dv = double(m0.v - m.v);
    const double dh = double(m0.h - m.h);
    const double theta = std::atan2(dv, dh) - angle * shl::kShapePi / 180;
    const double d = std::sqrt(dh * dh + dv * dv);
    // Plain arithmetic: a side dragged across the other must not empty the whole rectangle.
    const long ih = long(std::trunc(d * std::cos(theta))), iv = long(std::trunc(d * std::sin(theta)));
    Rect r{short(upright.top + iv), short(upright.left + ih), short(upright.bottom - iv),
           short(upright.right - ih)};
    // Only an exactly zero side is widened. Sides that crossed stay exchanged here, and
    // expandPolyRect passes the result through FitRect.
    if (r.right == r.left) r.right = short(r.left + 1);
    if (r.bottom == r.top) r.bottom = short(r.top + 1);
    return r;
}

// Moves just the two sides that meet at the corner, numbered clockwise from the top left, with 4
// as the closing point equal to 0. The opposite corner stays fixed in the upright frame, so the
// centre shifts and stretchPolyRect has to correct the position.
Rect stretchedCornerRect(const Rect& upright, short angle, short corner, Point m0, Point m, bool shift) {
    const double cx = (upright.left + upright.right) / 2, cy = (upright.top + upright.bottom) / 2;
    long x0 = m0.h, y0 = m0.v, x1 = m.h, y1 = m.v;
    // Both mouse points are turned back by the angle, so their difference is the drag along the
    // rectangle's own sides.
    rollPoint4(cx, cy, -angle, &x0, &y0);
    rollPoint4(cx, cy, -angle, &x1, &y1);
    long dx = x1 - x0, dy = y1 - y0;
    // Shift keeps only the larger movement; on a tie the horizontal one wins.
    if (shift) {
        if (std::labs(dx) >= std::labs(dy))
            dy = 0;
        else
            dx = 0;
    }
    Rect r = upright;
    const bool top = corner == 0 || corner == 4 || corner == 1;
    const bool left = corner == 0 || corner == 4 || corner == 3;
    // A dragged side stops one pixel before its opposite: with top 0 and bottom 20, a dy of 30
    // gives top 19, so the result never turns inside out.
    if (top)
        r.top = short(std::min<long>(r.top + dy, r.bottom - 1));
    else
        r.bottom = short(std::max<long>(r.bottom + dy, r.top + 1));
    if (left)
        r.left = short(std::min<long>(r.left + dx, r.right - 1));
    else
        r.right = short(std::max<long>(r.right + dx, r.left + 1));
    return r;
}

// ---- Trackers --------------------------------------------------------------------------------------

void RectTurnTracker::start(Point p, Point q) {
    const Point pts[5] = {{p.v, p.h}, {p.v, q.h}, {q.v, q.h}, {q.v, p.h}, {p.v, p.h}};
    std::copy(pts, pts + 5, base_);
    std::copy(pts, pts + 5, points_);
    a0_ = pivotBearing(p, q);
    degrees_ = 0;
}

void RectTurnTracker::move(Point mouse, bool shift) {
    double theta = pivotBearing(base_[0], mouse) - a0_;
    if (shift) theta = cutToEighthTurns(theta);
    // Points 0 and 4 are the pivot and need no turning. The others start from base_ every time, so
    // rounding does not build up over a long drag.
    for (int i = 1; i < 4; ++i) {
        long x = base_[i].h, y = base_[i].v;
        rollPoint3(base_[0].h, base_[0].v, theta, &x, &y);
        points_[i] = Point{short(y), short(x)};
    }
    degrees_ = wholeDegrees(theta);
}

PolyTurnTracker::~PolyTurnTracker() {
    if (copy_) KillPoly(copy_);
}

// Works on a private copy, so the caller's polygon stays as it was until finish. Starting again
// frees an earlier copy; on failure no copy is held, and move and finish then refuse.
bool PolyTurnTracker::start(PolyHandle poly, short startAngle, short pivotIndex, Point mouse) {
    if (copy_) KillPoly(copy_);
    copy_ = nullptr;
    if (!poly || !*poly) return false;
    Handle h = reinterpret_cast<Handle>(poly);
    // HandToHand replaces h with the handle of the duplicate; poly still refers to the original.
    if (HandToHand(&h) != noErr || !h) return false;
    copy_ = reinterpret_cast<PolyHandle>(h);
    if (!checkAbnormalRectPoly(copy_)) {
        KillPoly(copy_);
        copy_ = nullptr;
        return false;
    }
    poly_ = poly;
    const long n = shl::polyPointCount(copy_);
    pivot_ = shl::polyPointAt(copy_, std::clamp<long>(pivotIndex, 0, n - 1));
    // Measuring from the current mouse position makes the turn begin at zero wherever the user
    // clicked.
    a0_ = pivotBearing(pivot_, mouse);
    start_ = startAngle;
    degrees_ = 0;
    return true;
}

bool PolyTurnTracker::move(Point mouse, bool shift) {
    if (!copy_) return false;
    double theta = pivotBearing(pivot_, mouse) - a0_;
    if (shift) theta = cutToEighthTurns(theta);
    degrees_ = wholeDegrees(theta);
    const long bytes = (**poly_).polySize;
    SetHandleSize(reinterpret_cast<Handle>(copy_), bytes);
    // The copy is reset to the original before turning, so rounding errors do not add up. Whole
    // degrees are applied, which keeps the outline in step with the angle finish reports.
    std::memcpy(*copy_, *poly_, std::size_t(bytes));
    rollPoly(copy_, degrees_, &pivot_);
    // Once the size is no longer that of a rectangle the copy is dropped for good, and the
    // original has not been touched.
    if ((**copy_).polySize != shl::kRectPolySize) {
        KillPoly(copy_);
        copy_ = nullptr;
        return false;
    }
    return true;
}

// The only step that writes to the caller's polygon. It returns the turn added by this drag,
// without the start angle, and a second call gives kTurnRefused.
long PolyTurnTracker::finish() {
    if (!copy_) return kTurnRefused;
    const long bytes = (**copy_).polySize;
    SetHandleSize(reinterpret_cast<Handle>(poly_), bytes);
    std::memcpy(*poly_, *copy_, std::size_t(bytes));
    KillPoly(copy_);
    copy_ = nullptr;
    return degrees_;
}

// Adds the start angle for display: start 350 with a turn of 20 shows 10, start 300 with no turn
// shows -60.
long PolyTurnTracker::shown() const {
    return shownDegrees((degrees_ + start_) % 360);
}

// Edits the caller's polygon in place and needs at least one point, which stretchPoly checks
// first. The centre is saved before turning back because finish must use the same one after the
// box has changed, so start and finish belong together.
void VertexDragTracker::start(PolyHandle poly, short vertex, short angle) {
    poly_ = poly;
    vertex_ = vertex;
    angle_ = angle;
    centre_ = shl::intCentre((**poly).polyBBox);
    last_ = shl::polyPointAt(poly, std::clamp<long>(vertex, 0, shl::polyPointCount(poly) - 1));
    if (angle_ != 0) rollPoly(poly_, -angle_, &centre_);
}

void VertexDragTracker::move(Point mouse) {
    const long n = shl::polyPointCount(poly_);
    // An index outside the polygon leaves both the points and the remembered position alone.
    if (vertex_ < 0 || vertex_ >= n) return;
    shl::setPolyPointAt(poly_, vertex_, mouse);
    // A closed polygon repeats its first point at the end: both ends move together.
    if (vertex_ == 0) shl::setPolyPointAt(poly_, n - 1, mouse);
    if (vertex_ == n - 1) shl::setPolyPointAt(poly_, 0, mouse);
    shl::rebuildBox(poly_);
    last_ = mouse;
}

Point VertexDragTracker::finish() {
    // Turning back about the centre the polygon had keeps the untouched vertices where they were.
    if (angle_ != 0) rollPoly(poly_, angle_, &centre_);
    return last_;
}

// ---- Mouse loops ----------------------------------------------------------------------------------

long doTurnRectOperation(Point pivot, Point corner, PolyHandle out) {
    RectTurnTracker tracker;
    tracker.start(pivot, corner);
    const bool button = Button();
    {
        shl::XorPen pen;
        shl::framePoints(tracker.points(), 5);
        Point last = shl::mouseNow();
        while (checkKey(shl::kOptionMask) != 0 && bool(Button()) == button) {
            const Point m = shl::mouseNow();
            if (!shl::samePoint(m, last)) {
                // Erase, move, draw: the first call must still see the old points, or the XOR
                // would leave them on the screen.
                shl::framePoints(tracker.points(), 5);
                tracker.move(m, shl::shiftHeld());
                shl::framePoints(tracker.points(), 5);
                shl::showDegrees(shownDegrees(tracker.degrees()));
                last = m;
            }
            q7n::time::sleepTicks(1);
        }
        shl::framePoints(tracker.points(), 5);
    }
    if (out) shl::setPoints(out, tracker.points(), 5);
    return tracker.degrees();
}

long doTurnPolyOperation(PolyHandle poly, short startAngle, short pivotIndex) {
    PolyTurnTracker tracker;
    Point last = shl::mouseNow();
    // Starting before the pen is created means a refusal leaves the pen state untouched.
    if (!tracker.start(poly, startAngle, pivotIndex, last)) return kTurnRefused;
    const bool button = Button();
    shl::XorPen pen;
    FramePoly(tracker.copy());
    while (bool(Button()) == button) {
        const Point m = shl::mouseNow();
        if (!shl::samePoint(m, last)) {
            FramePoly(tracker.copy());
            // The old outline has just been erased, so leaving here leaves no trace on the screen.
            if (!tracker.move(m, shl::shiftHeld())) return kTurnRefused;
            shl::showDegrees(tracker.shown());
            FramePoly(tracker.copy());
            last = m;
        }
        q7n::time::sleepTicks(1);
    }
    // Must come before finish, which disposes the copy being drawn.
    FramePoly(tracker.copy());
    return tracker.finish();
}

// The polygon itself is changed, and a false result after the drag does not undo that. A null
// limit accepts any final mouse position.
Boolean stretchPoly(PolyHandle poly, short vertex, short angle, const Rect* limit) {
    if (!poly || !*poly || shl::polyPointCount(poly) == 0) return false;
    auto& hooks = q7n::model::shapingHooks();
    VertexDragTracker tracker;
    tracker.start(poly, vertex, angle);
    const long n = shl::polyPointCount(poly);
    long before = 0, after = 0;
    guideNeighbours(n, vertex, &before, &after);
    Point guides[3]{};
    bool guidesShown = false;
    const bool button = Button();
    // The last mouse position, the click's when the mouse never moved.
    Point last = shl::mouseNow();
    {
        shl::XorPen pen;
        FramePoly(poly);
        while (bool(Button()) == button) {
            const Point m = shl::mouseNow();
            if (!shl::samePoint(m, last)) {
                FramePoly(poly);
                // The guides are erased with the points they were drawn with, so this has to
                // precede the new values. The flag skips it on the first movement, when none are
                // on the screen.
                if (guidesShown) hooks.drawGuides(guides, 3, 0);
                tracker.move(m);
                FramePoly(poly);
                guides[0] = shl::polyPointAt(poly, std::clamp<long>(before, 0, n - 1));
                guides[1] = m;
                guides[2] = shl::polyPointAt(poly, std::clamp<long>(after, 0, n - 1));
                hooks.drawGuides(guides, 3, 1);
                guidesShown = true;
                last = m;
            }
            q7n::time::sleepTicks(1);
        }
        if (guidesShown) hooks.drawGuides(guides, 3, 0);
        // Takes the outline away in the position it was drawn in, before finish turns the polygon
        // back.
        FramePoly(poly);
    }
    tracker.finish();
    const Rect tv = ::tvRect;
    const Rect box = (**poly).polyBBox;
    if (!RectInRect(&box, &tv)) {
        shl::stopAlert("Error,Big Polygon");
        return false;
    }
    return limit ? PtInRect(last, limit) : true;
}

// Reshapes poly during the drag and returns the matching upright rectangle, or an empty one when
// the input is null or the outline loses its rectangle size.
Rect expandPolyRect(OBJ** obj, PolyHandle poly, short) {
    const Rect empty{0, 0, 0, 0};
    if (!obj || !poly || !*poly) return empty;
    const Point c0 = shl::intCentre((**poly).polyBBox);
    const short angle = (**obj).rollAngle;
    const Rect upright = (**obj).rect2;
    Rect r = upright;
    const bool button = Button();
    const Point m0 = shl::mouseNow();
    {
        shl::XorPen pen;
        FramePoly(poly);
        Point last = m0;
        while (bool(Button()) == button) {
            const Point m = shl::mouseNow();
            if (!shl::samePoint(m, last)) {
                FramePoly(poly);
                // Starts from the object's original rectangle and the first mouse position each
                // time, not from the previous r, so steps do not accumulate.
                r = expandedRect(upright, angle, m0, m);
                shl::turnedOutline(poly, r, angle);
                const Point c = shl::intCentre((**poly).polyBBox);
                // turnedOutline places the outline by r, whose position comes from rect2; the
                // shift puts it back on the centre the polygon had at the start.
                OffsetPoly(poly, short(c0.h - c.h), short(c0.v - c.v));
                if ((**poly).polySize != shl::kRectPolySize) return empty;
                FramePoly(poly);
                last = m;
            }
            q7n::time::sleepTicks(1);
        }
        FramePoly(poly);
    }
    shl::rebuildBox(poly);
    FitRect(&r);
    const Rect box = (**poly).polyBBox;
    const Rect tv = ::tvRect;
    // r still has rect2's position while the polygon may lie elsewhere, so it is arranged on the
    // polygon's box. If that box is not inside tvRect, r is returned where it is.
    if (RectInRect(&box, &tv)) {
        Rect centred{};
        arrangeRect(&r, &box, &centred);
        r = centred;
    }
    return r;
}

// Only reads poly, for the corner that must stay put. A mouse that never moves, with shift
// unchanged, returns rect2 as it was; null input or a failed rebuild gives an empty rectangle.
Rect stretchPolyRect(OBJ** obj, PolyHandle poly, short corner) {
    const Rect empty{0, 0, 0, 0};
    if (!obj || !poly || !*poly) return empty;
    const Rect upright = (**obj).rect2;
    const short angle = (**obj).rollAngle;
    const Point c = shl::intCentre(upright);
    auto& view = q7n::model::dupHooks();
    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0 && (gWorld != gVDWorld);
    // The outline is drawn where the view shows it.
    auto frame = [&](Rect r) {
        if (zoomed) view.rectToViewRect(&r, obj);
        FrameRectAngle(r, angle);
    };
    const bool button = Button();
    const Point m0 = shl::mouseNow();
    Rect r = upright;
    bool computed = false;
    {
        shl::XorPen pen;
        Point last = m0;
        bool lastShift = shl::shiftHeld();
        while (bool(Button()) == button) {
            const Point m = shl::mouseNow();
            const bool shift = shl::shiftHeld();
            // A change of shift alone also counts, since it switches between free and one-axis
            // stretching without any mouse movement.
            if (!shl::samePoint(m, last) || shift != lastShift) {
                // Nothing is drawn before the first change, so there is nothing to erase until
                // computed is set.
                if (computed) frame(r);
                r = stretchedCornerRect(upright, angle, corner, m0, m, shift);
                frame(r);
                computed = true;
                last = m;
                lastShift = shift;
            }
            q7n::time::sleepTicks(1);
        }
        if (computed) frame(r);
    }
    if (!computed) return r;
    // The rectangle was stretched in its own upright frame; its centre goes where the turn about
    // the old centre takes it.
    const Point rc = shl::intCentre(r);
    // With a 20 high, 40 wide rectangle at the origin turned by 90, adding 10 on the right moves
    // the centre from 20 to 25 horizontally. The turn makes that 5 pixels vertical, so the target
    // is back at 20 horizontally.
    const Point target = shl::turned4(c, angle, rc);
    OffsetRect(&r, short(target.h - rc.h), short(target.v - rc.v));
    // In the zoomed case the result is in view coordinates and skips the corner correction below.
    if (zoomed) {
        view.rectToViewRect(&r, obj);
        return r;
    }
    // Rounding may leave the opposite corner a pixel off: pull it back onto the outline's.
    PolyHandle rebuilt = reinterpret_cast<PolyHandle>(NewHandleClear(shl::kRectPolySize));
    if (!rebuilt) return empty;
    // Corners are two apart: 0 gives 2, 3 gives 1, and the closing point 4 gives 2 like corner 0.
    const long opposite = (corner + 2) % 4;
    for (int round = 0; round < 3; ++round) {
        // The outline is rebuilt after each shift, because turning about the moved centre can
        // round differently. Three rounds bound the search, and the last shift is kept without
        // another comparison.
        shl::turnedOutline(rebuilt, r, angle);
        if ((**rebuilt).polySize != shl::kRectPolySize || shl::polyPointCount(poly) <= opposite) {
            KillPoly(rebuilt);
            return empty;
        }
        const Point want = shl::polyPointAt(poly, opposite), got = shl::polyPointAt(rebuilt, opposite);
        if (shl::samePoint(want, got)) break;
        OffsetRect(&r, short(want.h - got.h), short(want.v - got.v));
    }
    KillPoly(rebuilt);
    return r;
}
