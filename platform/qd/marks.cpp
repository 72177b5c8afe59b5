/*
 * Draws shadowed and centred text, simple marks, marching ants and screen frames, blends regions
 * into windows, tests points against polygons and follows the mouse. The drawing goes through the
 * current port, so callers choose port, font and colour first, and routines that switch ports put
 * the caller's back. Shapes are reduced to corner points, which are then either framed as lines or
 * recorded as a polygon to paint or to turn into a region for hit tests. Two pieces of state
 * outlast a call: the ant frame last drawn, needed to erase it, and the regions reused by the
 * polygon tests. The tracking loops poll the input, pass each mouse point to a tracker and redraw
 * from its answer.
 */
#include "platform/qd/marks.h"

#include <algorithm>
#include <cstring>

#include "platform/geometry/rect_geometry.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"
#include "platform/services/machine_info.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/toolbox/window_toolkit.h"

namespace {

// The sum is an int, so two large short coordinates cannot overflow. Division drops the fraction
// toward zero: 0 and 5 give 2, -5 and 0 give -2.
short cx(const Rect* r) {
    return short((r->left + r->right) / 2);
}
short cy(const Rect* r) {
    return short((r->top + r->bottom) / 2);
}

// C text to a Pascal string of at most 255 bytes.
void toPascal(const char* text, Str255 out) {
    // Null text becomes the empty string. The cap keeps the length within its single leading byte.
    const std::size_t n = text ? std::min<std::size_t>(std::strlen(text), 255) : 0;
    out[0] = static_cast<unsigned char>(n);
    if (n) std::memcpy(out + 1, text, n);
}

// The triangle's corners in drawing order; false for an unknown direction.
bool triangle(const Rect* r, short dir, Point pts[3]) {
    // A Point stores v before h; this lets the corners below be written h first.
    auto P = [](short h, short v) { return Point{v, h}; };
    switch (dir) {
    // 0 points up, 90 right, 180 down and 270 or -90 left. 45 and 135 are right-angled, with the
    // square corner at bottom left and bottom right respectively.
    case 0:
        pts[0] = P(r->left, r->bottom), pts[1] = P(cx(r), r->top), pts[2] = P(r->right, r->bottom);
        return true;
    case 90:
        pts[0] = P(r->left, r->top), pts[1] = P(r->right, cy(r)), pts[2] = P(r->left, r->bottom);
        return true;
    case 180:
        pts[0] = P(r->left, r->top), pts[1] = P(cx(r), r->bottom), pts[2] = P(r->right, r->top);
        return true;
    case 270:
    case -90:
        pts[0] = P(r->right, r->top), pts[1] = P(r->left, cy(r)), pts[2] = P(r->right, r->bottom);
        return true;
    case 45:
        pts[0] = P(r->left, r->top), pts[1] = P(r->right, r->bottom), pts[2] = P(r->left, r->bottom);
        return true;
    case 135:
        pts[0] = P(r->left, r->bottom), pts[1] = P(r->right, r->top), pts[2] = P(r->right, r->bottom);
        return true;
    default:
        return false;
    }
}

// While the polygon is open, lines are recorded instead of drawn. The last line returns to the
// first point, so n corners are stored as n + 1 points. The caller must kill the result.
PolyHandle makePoly(const Point* pts, int n) {
    PolyHandle poly = OpenPoly();
    MoveTo(pts[0].h, pts[0].v);
    for (int i = 1; i < n; ++i) LineTo(pts[i].h, pts[i].v);
    LineTo(pts[0].h, pts[0].v);
    ClosePoly();
    return poly;
}

void frameClosed(const Point* pts, int n) {
    MoveTo(pts[0].h, pts[0].v);
    for (int i = 1; i < n; ++i) LineTo(pts[i].h, pts[i].v);
    LineTo(pts[0].h, pts[0].v);
}

// The area enclosed by a polygon, into rgn.
void polyArea(PolyHandle poly, RgnHandle rgn) {
    // Between OpenRgn and CloseRgn the framed outline is collected, not drawn. CloseRgn replaces
    // whatever rgn held, so a reused region needs no clearing.
    OpenRgn();
    FramePoly(poly);
    CloseRgn(rgn);
}

// The region records of the polygon tests, kept for the life of the process.
RgnHandle keptRgn(int i) {
    // Made on first use, with i from 0 to 2. The next test that takes the same index overwrites
    // the region, so a result must be read before another test runs.
    static RgnHandle rgns[3] = {};
    if (!rgns[i]) rgns[i] = NewRgn();
    return rgns[i];
}

// An offscreen world for the length of a scope.
class ScratchWorld {
public:
    ScratchWorld(short depth, const Rect& bounds) {
        err_ = NewGWorld(&world_, depth, &bounds, nullptr, nullptr, 0);
        // A missing world counts as out of memory, so noErr guarantees that there is a world to
        // draw in.
        if (err_ == noErr && !world_) err_ = memFullErr;
    }
    ~ScratchWorld() {
        if (world_) DisposeGWorld(world_);
    }
    // A copy would dispose of the same world twice.
    ScratchWorld(const ScratchWorld&) = delete;
    ScratchWorld& operator=(const ScratchWorld&) = delete;
    OSErr err() const { return err_; }
    GWorldPtr world() const { return world_; }
    // Call this only after err() gave noErr. The pointer is read out of a handle, so fetch it for
    // each copy instead of keeping it.
    const BitMap* bits() const { return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world_)); }

private:
    GWorldPtr world_ = nullptr;
    OSErr err_ = noErr;
};

// Draws on the screen: a temporary port over the main device's pixel map (global coordinates),
// with the grey pattern in exclusive-or mode, so that drawing the same shape again removes it.
// The current port is restored and the window toolkit is told what changed.
template <class Draw> void onScreen(const Rect& changed, Draw draw) {
    // Each level is checked before it is dereferenced; without a screen pixel map nothing is drawn
    // and the toolkit is not told.
    GDHandle gd = GetMainDevice();
    if (!gd || !*gd || !(**gd).gdPMap || !*(**gd).gdPMap) return;
    q7n::qd::SavedGWorld saved;
    CGrafPtr screen = CreateNewPort();
    if (!screen) return;
    **GetPortPixMap(screen) = **(**gd).gdPMap;
    // Pen pattern and mode belong to the current port, so the switch must come before they are
    // set.
    SetPort(screen);
    PenPat(&kQDGray);
    PenMode(patXor);
    draw();
    DisposePort(screen);
    q7n::hooks::Hooks<q7n::WindowToolkitHooks>::get().screenDrawn(changed);
}

// Converts both corners by the current port's origin, so it has to run before onScreen switches to
// the screen port.
Rect toGlobal(const Rect& r) {
    Point tl{r.top, r.left}, br{r.bottom, r.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    return Rect{tl.v, tl.h, br.v, br.h};
}

// What one AntLine call leaves for the next. rect is the frame given at the start, while shown,
// hPat and vPat record what was really drawn last. Exclusive-or drawing can erase a frame only by
// repeating it exactly, so those three must change together.
struct AntState {
    Rect rect{};
    bool onScreen = false;  // a frame is drawn
    std::uint32_t tick = 0; // when it was drawn
    int phase = 0;
    Pattern hPat{}, vPat{};
    Rect shown{};
};
AntState gAnt;

// Top and bottom use h, the sides v. Corner pixels may be inverted twice, which does no harm
// because the erasing pass draws the same four lines.
void drawAnts(const Rect& r, const Pattern& h, const Pattern& v) {
    PenPat(&h);
    MoveTo(r.left, r.top);
    LineTo(r.right, r.top);
    MoveTo(r.right, r.bottom);
    LineTo(r.left, r.bottom);
    PenPat(&v);
    MoveTo(r.left, r.top);
    LineTo(r.left, r.bottom);
    MoveTo(r.right, r.top);
    LineTo(r.right, r.bottom);
}

} // namespace

// ---- texts ----

void getTextBoxRect(Rect* out, ConstStr255Param s) {
    // Measures in the current port's font and size, with the box at the origin: ascent 12, descent
    // 3 and width 40 give a box 15 high and 40 wide.
    FontInfo fi{};
    GetFontInfo(&fi);
    *out = Rect{0, 0, short(fi.ascent + fi.descent), StringWidth(s)};
}

// Overwrites the caller's rect with the text's box after centring it, and returns the box's bottom
// left corner as the pen position for DrawString.
Point centerText(Rect* rect, ConstStr255Param s) {
    Rect box;
    getTextBoxRect(&box, s);
    centerRectRect(rect, &box);
    *rect = box;
    return Point{box.bottom, box.left};
}

void DrawStringCenter(Rect* rect, const char* text, short size) {
    Str255 p;
    toPascal(text, p);
    GrafPtr port;
    GetPort(&port);
    const short old = GetPortTextSize(port);
    // The size must be set before centring, because the box is measured with the port's current
    // text size.
    TextSize(size);
    const Point at = centerText(rect, p);
    MoveTo(at.h, at.v);
    DrawString(p);
    TextSize(old);
}

void DrawStringRB(Rect* rect, const char* text, short size) {
    Str255 p;
    toPascal(text, p);
    GrafPtr port;
    GetPort(&port);
    const short old = GetPortTextSize(port);
    TextSize(size);
    // The text ends at the right edge: with right 100 and a width of 30 the pen starts at 70, with
    // the baseline on the bottom edge.
    MoveTo(short(rect->right - StringWidth(p)), rect->bottom);
    DrawString(p);
    TextSize(old);
}

// The shadow is drawn first so that the text covers it. The caller's colour is back before the
// second drawing, which both restores the port and colours the text. The pen ends up behind the
// unshifted text.
void drawBackStr(Point at, ConstStr255Param s, const RGBColor* shadow, short dh, short dv) {
    RGBColor fore;
    GetForeColor(&fore);
    RGBForeColor(shadow);
    MoveTo(short(at.h + dh), short(at.v + dv));
    DrawString(s);
    RGBForeColor(&fore);
    MoveTo(at.h, at.v);
    DrawString(s);
}

void drawWhiteBackChar(short ch) {
    Point pen;
    GetPen(&pen);
    // A Pascal string of length 1; only the low byte of ch is used.
    const unsigned char s[2] = {1, static_cast<unsigned char>(ch)};
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    drawBackStr(pen, s, &white, 1, 1);
}

void drawWhiteBackStr(ConstStr255Param s) {
    Point pen;
    GetPen(&pen);
    drawWhiteBackStr(pen, s);
}

void drawWhiteBackStr(Point at, ConstStr255Param s) {
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    drawBackStr(at, s, &white, 1, 1);
}

void drawGrayBackStr(Point at, ConstStr255Param s) {
    const RGBColor grey{0xC000, 0xC000, 0xC000};
    drawBackStr(at, s, &grey, 1, 1);
}

// The width depends on the font and size of the current port, so set those first.
short stringWidth(const char* text) {
    Str255 p;
    toPascal(text, p);
    return StringWidth(p);
}

// ---- marks ----

void DrawCross(const Rect* r) {
    MoveTo(r->left, cy(r));
    LineTo(r->right, cy(r));
    MoveTo(cx(r), r->top);
    LineTo(cx(r), r->bottom);
}

void drawCrossLine(Point p, const Rect* r) {
    RGBColor fore;
    GetForeColor(&fore);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    MoveTo(r->left, p.v);
    LineTo(r->right, p.v);
    MoveTo(p.h, short(r->top - 1));
    LineTo(p.h, short(r->bottom - 1));
    RGBForeColor(&fore);
}

void drawCrossLine(const Rect* r) {
    drawCrossLine(Point{cy(r), cx(r)}, r);
}

void DrawHISHI(const Rect* r) {
    // Points are written v first: the middles of the top, right, bottom and left edges. A
    // rectangle 20 wide and 10 high at the origin gives, as h and v, (10, 0), (20, 5), (10, 10)
    // and (0, 5).
    const Point pts[4] = {{r->top, cx(r)}, {cy(r), r->right}, {r->bottom, cx(r)}, {cy(r), r->left}};
    frameClosed(pts, 4);
}

void FrameHISHI(const Rect* r) {
    DrawHISHI(r);
}

void PaintHISHI(const Rect* r) {
    const Point pts[4] = {{r->top, cx(r)}, {cy(r), r->right}, {r->bottom, cx(r)}, {cy(r), r->left}};
    PolyHandle poly = makePoly(pts, 4);
    PaintPoly(poly);
    KillPoly(poly);
}

void DrawTriangle(const Rect* r, short direction) {
    Point pts[3];
    // An unknown direction draws nothing.
    if (triangle(r, direction, pts)) frameClosed(pts, 3);
}

void FrameTriangle(const Rect* r, short direction) {
    DrawTriangle(r, direction);
}

void PaintTriangle(const Rect* r, short direction) {
    Point pts[3];
    if (!triangle(r, direction, pts)) return;
    PolyHandle poly = makePoly(pts, 3);
    PaintPoly(poly);
    KillPoly(poly);
}

// Builds the triangle's region for this one question and disposes of it again, leaving the kept
// regions alone. An unknown direction contains no point.
Boolean PtInTriangle(Point p, const Rect* r, short direction) {
    Point pts[3];
    if (!triangle(r, direction, pts)) return false;
    PolyHandle poly = makePoly(pts, 3);
    RgnHandle rgn = NewRgn();
    polyArea(poly, rgn);
    const Boolean in = PtInRgn(p, rgn);
    DisposeRgn(rgn);
    KillPoly(poly);
    return in;
}

void PaintDiamond(const Rect* r) {
    // Below two rows there is no diamond to draw.
    if (r->bottom - r->top < 2 || r->right <= r->left) return;
    // Row widths follow from the height; the rectangle's width only places the centre. With top 0,
    // bottom 5, left 0 and right 6, x is 3 and y is 2. Rows 0 and 1 span 3 to 3 and 2 to 4,
    // leaving n at 2. Rows 2, 3 and 4 then span 1 to 5, 2 to 4 and 3 to 3.
    const short x = cx(r), y = cy(r);
    int n = 0;
    for (int k = 0; r->top + k < y; ++k, ++n) {
        MoveTo(short(x - k), short(r->top + k));
        LineTo(short(x + k), short(r->top + k));
    }
    for (int m = 0; y + m < r->bottom; ++m) {
        MoveTo(short(x - n + m), short(y + m));
        LineTo(short(x + n - m), short(y + m));
    }
}

void PaintCornerMark(const Rect* r, short type) {
    if (r->bottom <= r->top || r->right <= r->left) return;
    const int h = r->bottom - r->top;
    // One vertical line per column, k columns from the left edge. Types 1 and 2 lengthen to the
    // right, from the top and from the bottom edge; type 3 and the default shorten to the right,
    // from the bottom and from the top. In a square of 4, type 1 reaches 0, 1, 2 and 3 rows down.
    for (int x = r->left; x < r->right; ++x) {
        const int k = x - r->left;
        switch (type) {
        case 1:
            MoveTo(short(x), r->top);
            Line(0, short(k));
            break;
        case 2:
            MoveTo(short(x), r->bottom);
            Line(0, short(-k));
            break;
        case 3:
            MoveTo(short(x), r->bottom);
            Line(0, short(-(h - k)));
            break;
        default:
            MoveTo(short(x), r->top);
            Line(0, short(h - k));
            break;
        }
    }
}

// Paints in the given colour and restores the port's foreground colour afterwards.
void PaintCornerMark(const Rect* r, short type, unsigned short red, unsigned short green,
                     unsigned short blue) {
    RGBColor fore;
    GetForeColor(&fore);
    const RGBColor c{red, green, blue};
    RGBForeColor(&c);
    PaintCornerMark(r, type);
    RGBForeColor(&fore);
}

void myPaintRect(const Rect* r) {
    if (r->right == r->left || r->bottom == r->top) {
        MoveTo(r->left, r->top);
        Line(short(r->right - r->left), short(r->bottom - r->top));
        return;
    }
    PaintRect(r);
}

void myFrameRect(const Rect* r) {
    // The same rule as in myPaintRect: a flat rectangle is drawn as a line.
    if (r->right == r->left || r->bottom == r->top) {
        MoveTo(r->left, r->top);
        Line(short(r->right - r->left), short(r->bottom - r->top));
        return;
    }
    FrameRect(r);
}

// ---- marching ants ----

void AntLine(const Rect* r, short mode) {
    static constexpr UInt8 kH[8] = {0xF8, 0xF1, 0xE3, 0xC7, 0x8F, 0x1F, 0x3E, 0x7C};
    static constexpr UInt8 kV[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    // Starting draws nothing. With no frame marked as drawn, the next step neither waits nor
    // erases.
    if (mode == kAntBegin) {
        if (r) gAnt.rect = *r;
        gAnt.onScreen = false;
        gAnt.tick = 0;
        return;
    }
    // Ticks are unsigned, so the difference holds across their wrap-around; the flag, not a tick
    // of 0, tells whether a frame is drawn, since 0 is a tick like any other.
    const std::uint32_t now = q7n::time::ticks();
    // Steps less than 6 ticks after the last frame are dropped, so callers may step as often as
    // they like. A frame drawn at 0xFFFFFFFE and a step at tick 2 differ by 4, so that step is
    // dropped. Ending is not held back.
    if (mode == kAntStep && gAnt.onScreen && now - gAnt.tick < 6) return;
    PenMode(patXor);
    gAnt.phase = (gAnt.phase + 1) % 8;
    Pattern h{}, v{};
    // All rows of h repeat one byte chosen by the phase, while v takes successive bytes from the
    // phase on: at phase 6 its rows use entries 6, 7, 0, 1 and so on. Advancing the phase is what
    // makes the ants move.
    for (int i = 0; i < 8; ++i) {
        h.pat[i] = kH[gAnt.phase];
        v.pat[i] = kV[(gAnt.phase + i) % 8];
    }
    // Erases with the old rectangle and the old patterns; the new ones would leave stray pixels
    // behind.
    if (gAnt.onScreen) drawAnts(gAnt.shown, gAnt.hPat, gAnt.vPat);
    if (mode == kAntEnd) {
        gAnt.onScreen = false;
        gAnt.tick = 0;
        gAnt.phase = 0;
        PenNormal();
        return;
    }
    gAnt.onScreen = true;
    gAnt.tick = now;
    // A step may pass a moved rectangle; with null the frame stays where the start put it.
    const Rect at = r ? *r : gAnt.rect;
    drawAnts(at, h, v);
    gAnt.shown = at;
    gAnt.hPat = h;
    gAnt.vPat = v;
    PenNormal();
}

void beginAntLine(const Rect* r) {
    AntLine(r, kAntBegin);
}
void drawAntLine(const Rect* r) {
    AntLine(r, kAntStep);
}
void endAntLine() {
    AntLine(nullptr, kAntEnd);
}

// ---- screen frames ----

void GrobalFrameRect(const Rect* r) {
    if (!r) return;
    const Rect g = toGlobal(*r);
    // The frame is already in global coordinates, matching the screen port that is current while
    // this runs.
    onScreen(g, [&] { FrameRect(&g); });
}

void GrobalFrameRgn(RgnHandle rgn) {
    if (!rgn || !*rgn) return;
    Rect b;
    GetRegionBounds(rgn, &b);
    Point centre{cy(&b), cx(&b)};
    LocalToGlobal(&centre);
    // Moves the caller's own region, not a copy, so it lies in global coordinates afterwards. The
    // centre is converted while the caller's port is still current.
    MoveRgn(rgn, centre);
    GetRegionBounds(rgn, &b);
    onScreen(b, [&] { FrameRgn(rgn); });
}

void MoveRgn(RgnHandle rgn, Point centre) {
    if (!rgn) return;
    Rect b;
    GetRegionBounds(rgn, &b);
    // Shifts by the distance between the two centres: bounds from 0 to 10 both ways and a centre
    // of h 30, v 20 give an offset of 25 and 15.
    OffsetRgn(rgn, short(centre.h - cx(&b)), short(centre.v - cy(&b)));
}

// ---- polygons and regions ----

short getPolyNum(PolyHandle poly) {
    // The size word counts 10 bytes of size and bounding box, then 4 bytes a point. A size of 26
    // means 4 points, including the closing one where the polygon has it.
    return poly && *poly ? short(((**poly).polySize - 10) / 4) : 0;
}

void strokePoly(CGContextRef context, PolyHandle poly) {
    if (!context || !poly || !*poly) return;
    // A polygon whose size word claims more points than its handle holds is read only as far as
    // the handle goes.
    const long held = (long(GetHandleSize(reinterpret_cast<Handle>(poly))) - 10) / 4;
    const long n = std::min<long>(getPolyNum(poly), held);
    // Also covers a handle too short for its header, where held is zero or negative, before pts[0]
    // is read.
    if (n < 1) return;
    CGContextSaveGState(context);
    // Flipped: the context's y runs up from the bottom of its clip box, the polygon's v down.
    const CGFloat height = CGContextGetClipBoundingBox(context).size.height;
    const Point* pts = (**poly).polyPoints;
    CGContextBeginPath(context);
    // In a clip box 100 high, v 30 becomes y 70.
    CGContextMoveToPoint(context, pts[0].h, height - pts[0].v);
    for (long i = 1; i < n; ++i) CGContextAddLineToPoint(context, pts[i].h, height - pts[i].v);
    CGContextClosePath(context);
    CGContextStrokePath(context);
    CGContextRestoreGState(context);
}

void myMapPoly(PolyHandle poly, const Rect* from, const Rect* to) {
    if (!poly) return;
    // Equal sizes need only a shift, which keeps the polygon's shape exact; scaling is left to the
    // other branch.
    if (from->right - from->left == to->right - to->left &&
        from->bottom - from->top == to->bottom - to->top) {
        OffsetPoly(poly, short(to->left - from->left), short(to->top - from->top));
    } else {
        MapPoly(poly, from, to);
    }
}

Boolean PtInPoly(Point p, PolyHandle poly) {
    if (!poly) return false;
    RgnHandle rgn = keptRgn(0);
    polyArea(poly, rgn);
    return PtInRgn(p, rgn);
}

Boolean RectInPoly(const Rect* r, PolyHandle poly) {
    if (!poly) return false;
    RgnHandle rgn = keptRgn(1);
    polyArea(poly, rgn);
    const Point corners[4] = {
        {r->top, r->left}, {r->top, r->right}, {r->bottom, r->right}, {r->bottom, r->left}};
    // Only the corners are tested, so a rectangle that surrounds the whole polygon gives false.
    for (const Point& c : corners)
        if (PtInRgn(c, rgn)) return true;
    return false;
}

Boolean PolyInPoly(PolyHandle a, PolyHandle b) {
    if (!a || !b) return false;
    // The sources and the intersection need separate regions, hence three indices. The answer is
    // true for any shared area, not just when one polygon contains the other.
    RgnHandle ra = keptRgn(0), rb = keptRgn(1), rs = keptRgn(2);
    polyArea(a, ra);
    polyArea(b, rb);
    SectRgn(ra, rb, rs);
    return !EmptyRgn(rs);
}

void copyHandle(Handle src, Handle dst) {
    if (!src || !dst) return;
    const Size n = GetHandleSize(src);
    // An empty source leaves the destination as it was.
    if (n <= 0) return;
    if (GetHandleSize(dst) != n) SetHandleSize(dst, n);
    // A destination that could not grow gets nothing rather than a copy past its end.
    if (GetHandleSize(dst) != n) return;
    // Both handles are dereferenced only here, after the resize, since resizing may move the
    // block.
    std::memcpy(*dst, *src, std::size_t(n));
}

void paintRgn(RgnHandle rgn) {
    if (!rgn) return;
    RgnHandle copy = NewRgn();
    CopyRgn(rgn, copy);
    PaintRgn(copy);
    DisposeRgn(copy);
}

OSErr paintRgn(WindowRef window, RgnHandle rgn, short transparency) {
    if (!rgn || !*rgn) return paramErr;
    CGrafPtr windowPort = GetWindowPort(window);
    const BitMap* windowBits = unQDWinPix(window);
    if (!windowPort || !windowBits) return paramErr;
    Rect box;
    GetRegionBounds(rgn, &box);
    if (EmptyRect(&box)) return noErr;
    q7n::qd::SavedGWorld saved;
    // Read while the caller's port is current; the scratch worlds have colours of their own.
    RGBColor fore;
    GetForeColor(&fore);
    // Both worlds take the region's bounds as their own, so the same box serves as source and
    // destination in every copy. A failed allocation returns before the window is touched.
    ScratchWorld painted(getDepth(), box);
    if (painted.err() != noErr) return painted.err();
    ScratchWorld blended(getDepth(), box);
    if (blended.err() != noErr) return blended.err();
    SetGWorld(painted.world(), nullptr);
    PaintRect(&box);
    RGBForeColor(&fore);
    PaintRgn(rgn);
    // The copy through a mask takes its source pixels as they are, so the blend is made first on
    // a copy of the window's pixels and only the region of that goes back.
    SetGWorld(windowPort, nullptr);
    QDCopyBits(windowBits, blended.bits(), &box, &box, srcCopy, nullptr);
    // Sets the blend weight on the window's port, which is current during the copies; the value
    // 100 below takes it off again.
    SetTransparency(transparency);
    QDCopyBits(painted.bits(), blended.bits(), &box, &box, blend, nullptr);
    QDCopyBits(blended.bits(), windowBits, &box, &box, srcCopy, rgn);
    SetTransparency(100);
    return noErr;
}

void SetTransparency(short t) {
    GrafPtr port;
    GetPort(&port);
    if (t >= 1 && t <= 99) {
        // The weight falls as transparency rises: t = 25 gives 75 * 65535 / 100 = 49151. Values
        // outside 1 to 99 switch blending off instead.
        const UInt16 g = UInt16((100 - t) * 65535 / 100);
        const RGBColor op{g, g, g};
        OpColor(&op);
        PenMode(blend);
    } else {
        const RGBColor black{0, 0, 0};
        OpColor(&black);
        PenMode(0);
    }
}

PicHandle Rgn2Picture(RgnHandle rgn, const Rect* r) {
    if (!rgn || !r) return nullptr;
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 16, r, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    // Saves the caller's port and works in the new world, so the pen and colour changes below do
    // not reach the caller.
    const q7n::qd::SavedGWorld savedWorld(world);
    PenNormal();
    ForeColor(blackColor);
    BackColor(whiteColor);
    PicHandle pic = OpenPicture(r);
    // Erased while the picture is open, so the white background is recorded along with the region.
    // If no picture could be opened, the drawing is simply lost with the world.
    EraseRect(r);
    paintRgn(rgn);
    if (pic) ClosePicture();
    DisposeGWorld(world);
    return pic;
}

// ---- tracking ----

bool RectButtonTracker::dark() const {
    return PtInRect(last_, &rect_);
}

// The frame is computed from the original rectangle and the start point, not from the previous
// frame, so steps do not add up errors. A start at h 10, v 10 and a point at h 13, v 8 shift it by
// 3 and -2. False means nothing needs redrawing.
bool FrameDragTracker::moved(Point p) {
    if (p.h == last_.h && p.v == last_.v) return false;
    last_ = p;
    frame_ = rect_;
    OffsetRect(&frame_, short(p.h - start_.h), short(p.v - start_.v));
    return true;
}

void FrameDragTracker::released(Point p) {
    // The release point counts as a last move before tracking ends.
    moved(p);
    done_ = true;
}

Boolean TrackingRectButton(WindowRef window, Point mouse, const Rect* r) {
    if (!r) return false;
    q7n::qd::SavedGWorld saved;
    CGrafPtr callerPort = nullptr;
    GetGWorld(&callerPort, nullptr);
    CGrafPtr windowPort = GetWindowPort(window);
    const BitMap* windowBits = unQDWinPix(window);
    ScratchWorld plain(getDepth(), *r);
    ScratchWorld dark(getDepth(), *r);
    // Without room for both pictures there is no tracking: the answer is whether the press itself
    // was inside.
    if (plain.err() != noErr || dark.err() != noErr) return PtInRect(mouse, r);
    if (windowBits) {
        // Both worlds start as the button's present look; one is then shaded, so switching states
        // is a plain copy.
        QDCopyBits(windowBits, plain.bits(), r, r, srcCopy, nullptr);
        QDCopyBits(windowBits, dark.bits(), r, r, srcCopy, nullptr);
    }
    SetGWorld(dark.world(), nullptr);
    const RGBColor shade{0x2AAA, 0x2AAA, 0x2AAA}, white{0xFFFF, 0xFFFF, 0xFFFF};
    OpColor(&shade);
    PenMode(blend);
    PaintRect(r);
    OpColor(&white);
    PenMode(patCopy);
    // The mouse is read in the window's coordinates (the caller's port's without a window).
    SetGWorld(windowPort ? windowPort : callerPort, nullptr);
    auto show = [&](const ScratchWorld& w) {
        if (windowBits) QDCopyBits(w.bits(), windowBits, r, r, srcCopy, nullptr);
    };
    auto& in = q7n::input::inputState();
    RectButtonTracker t(*r, mouse);
    // -1 equals neither state, so the first pass draws.
    int shown = -1; // 0 plain, 1 dark
    for (;;) {
        if (int(t.dark()) != shown) {
            shown = int(t.dark());
            show(shown ? dark : plain);
        }
        // Tested after the drawing, so the state at release is shown before the loop ends.
        if (t.done()) break;
        in.poll();
        Point p;
        GetMouse(&p);
        if (!in.button())
            t.released(p);
        else
            t.moved(p);
        if (!t.done()) q7n::time::sleepTicks(1);
    }
    show(plain);
    return t.result();
}

Point trackRect(const Rect* r, void (*callback)(Point)) {
    auto& in = q7n::input::inputState();
    PenMode(patXor);
    // framed is the rectangle now on the screen. Drawing it again removes it, so it may change
    // only between an erase and a draw.
    Rect framed = *r;
    GrobalFrameRect(&framed);
    Point start;
    GetMouse(&start);
    FrameDragTracker t(*r, start);
    while (!t.done()) {
        in.poll();
        Point p;
        GetMouse(&p);
        if (!in.button()) {
            t.released(p);
            // Leaves framed untouched, because the erase after the loop must match what was last
            // drawn.
            break;
        }
        if (t.moved(p)) {
            GrobalFrameRect(&framed);
            framed = t.frame();
            GrobalFrameRect(&framed);
            if (callback) callback(p);
        }
        q7n::time::sleepTicks(1);
    }
    GrobalFrameRect(&framed);
    PenMode(patCopy);
    return t.last();
}

// Waits for the first change of the mouse. result becomes 1 for a press, 2 for a release and 0 for
// a movement, and where takes the point, read in the given port's coordinates.
short trackMouseLocation(GrafPtr port, Point* where, unsigned short* result) {
    const q7n::qd::SavedPort saved(port);
    auto& in = q7n::input::inputState();
    Point start;
    GetMouse(&start);
    const bool down = in.button();
    *result = 0;
    for (;;) {
        in.poll();
        Point p;
        GetMouse(&p);
        // Tested before the movement, so a click that also moved the mouse is reported as a button
        // change.
        if (in.button() != down) {
            *where = p;
            *result = down ? 2 : 1;
            break;
        }
        if (p.h != start.h || p.v != start.v) {
            *where = p;
            break;
        }
        q7n::time::sleepTicks(1);
    }
    return 0;
}
