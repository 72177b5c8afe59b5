// The result box of an area object, the editor's services around the area check and the forwards
// to the area editor window.
//
// Drawing leaves the port as the rest of the view's drawing expects it: foreground black, pen
// mode copy and the blend colour black. The record is read again after every call that may move
// memory (an object's move reshapes its mask), never kept across one.
#include "checks/measure/area_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/camera_kind.h"
#include "camera/digital_zoom.h"
#include "checks/matching/shape_class.h"
#include "checks/measure/area_editor_bag.h"
#include "checks/measure/area_record.h"
#include "imaging/fill/image_regions.h"
#include "imaging/fill/solder_paint.h"
#include "imaging/filters/noise.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/results/result_display.h"
#include "inspection/view_zoom.h"
#include "machine/stage_moves.h"
#include "model/obj_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/units.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"

namespace {

using namespace q7n::measure;

// Used when areaResultLineHeight finds no current port to take a text size from.
constexpr short kDispNoPortLineHeight = 14;
// Blend colour of the box: the white box lets the picture show through.
constexpr UInt16 kDispBoxBlend = 0xC000;
// The paste colour of the rendered worlds and the colour the debug paint marks with (RGB555).
constexpr short kDispPasteYellow = 0x7FE0;
constexpr UInt16 kDispDebugBlue = 0x001F;
// The debug paint's tolerance is widened by this many levels.
constexpr int kDispDebugPaintSlack = 4;
// Shape fit: runs of paste shorter than a third of the side are cut, at most this long; the
// sampling grid is side / 5 cells (made odd) but at most 11, for sides of at least 26.
constexpr long kDispLongestCutRun = 6;
// Above this side the longest cut run stays at 6; at or below it the run is side / 3. The two meet
// without a jump: 20 / 3 is 6, and a side of 15 gives 5.
constexpr short kDispCutRunFrom = 20;
constexpr short kDispGridFromSide = 26;
constexpr short kDispGridDivisor = 5;
constexpr short kDispGridMaxCells = 11;
constexpr double kDispThresholdBase = 90.0;
constexpr double kDispThresholdPerPixel = 0.004;
constexpr double kDispThresholdMax = 98.0;

// Compares the low byte alone, so a flag kept above it, such as the recovery bit 0x100, does not
// hide a not-found code.
bool dispIsNotFound(SInt16 code) {
    return (code & 0xFF) == kAreaCodeNotFound;
}

std::string dispLengthText(SInt32 value) {
    char buffer[kLengthTextSize];
    return robLong2Str(buffer, value);
}

// TextWidth counts bytes in a short, so the length is capped at 0x7FFF to keep it from turning
// negative. The width depends on the current port's font and size.
short areaTextWidth(const std::string& s) {
    return s.empty() ? short(0) : TextWidth(s.data(), 0, short(std::min<std::size_t>(s.size(), 0x7FFF)));
}

void areaForeColor(UInt16 r, UInt16 g, UInt16 b) {
    const RGBColor c{r, g, b};
    RGBForeColor(&c);
}

// Makes the mouse position relative to the top left of the main window's content; without a main
// window the position is returned as read.
Point areaMouseInMainWin() {
    Point p = q7n::input::inputState().mouse();
    if (gMainWin) {
        p.h = short(p.h - gMainWin->content.left);
        p.v = short(p.v - gMainWin->content.top);
    }
    return p;
}

// Point is filled vertical first. The division truncates toward zero, so edges 3 and 8 give 5.
Point dispHalvedCentre(const Rect& r) {
    return Point{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
}

bool dispIsFullResolution(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

Rect dispWorldBounds(GWorldPtr world) {
    Rect r{0, 0, 0, 0};
    if (world) GetPortBounds(world, &r);
    return r;
}

bool dispAnySelected() {
    for (OBJ** o = getHeadObj(); o && *o; o = q7n::obj::next(o))
        if ((**o).flags & kObjFlagSelected) return true;
    return false;
}

// The shift (dh, dv) of one object toward its paste, cut where the image ends.
void dispShiftInsideImage(OBJ** obj, long* dh, long* dv) {
    // Without gVDWorld there is no image to clip against, and the shift stays as asked.
    if (!gVDWorld) return;
    // The bounds must come from the image whose coordinates the object uses: gVDWorld at full
    // resolution, otherwise gWorld, with gVDWorld standing in when gWorld is null.
    Rect image = dispWorldBounds(dispIsFullResolution(obj) ? gVDWorld : (gWorld ? gWorld : gVDWorld));
    InsetRect(&image, 1, 1);
    const Rect from = (**obj).rect;
    Rect to = from;
    OffsetRect(&to, short(*dh), short(*dv));
    // A true result keeps the shift as asked. Otherwise the shift is taken again from the centres:
    // an object at 80..90 asked to move 15 that ends up at 89..99 instead of 95..105 has centres
    // 85 and 94, so the shift becomes 9.
    if (putInRectInRect(&image, &to)) return;
    const Point a = dispHalvedCentre(from), b = dispHalvedCentre(to);
    *dh = b.h - a.h;
    *dv = b.v - a.v;
}

// The mask of obj redrawn as the frame of the named shape on r.
void dispSetShapeMask(OBJ** obj, const char* name, const Rect& r) {
    struct Round {
        const char* name;
        short diameter;
    };
    static constexpr Round kRounds[] = {{"round8", 8}, {"round16", 16}, {"round24", 24}, {"round28", 28}};
    RgnHandle shape = NewRgn();
    if (!shape) return;
    // Between OpenRgn and CloseRgn the Frame calls add to the region's outline instead of drawing,
    // so exactly one shape has to be framed in between.
    OpenRgn();
    bool drawn = false;
    for (const Round& round : kRounds)
        if (std::strcmp(name, round.name) == 0) {
            FrameRoundRect(&r, round.diameter, round.diameter);
            drawn = true;
        }
    if (!drawn && std::strcmp(name, "oval") == 0) {
        FrameOval(&r);
        drawn = true;
    }
    // A name that matches neither the table nor "oval" becomes a plain rectangle, so the region is
    // never left without an outline.
    if (!drawn) FrameRect(&r);
    CloseRgn(shape);
    // The old mask is released only after the new region is complete, so a failed NewRgn leaves
    // the object as it was. From here the object holds the new region, and mask and rectangle are
    // replaced together so that they keep describing the same area.
    disposeMaskHandle(obj);
    (**obj).maskRgn = q7n::HandleToId(reinterpret_cast<Handle>(shape));
    (**obj).rect = r;
}

// The grid of the shape sampling for a block of sides w and h.
short dispShapeGrid(short w, short h) {
    const short m = std::min(w, h);
    // Zero tells ToLikeShape to leave the grid of CSimpleShape as constructed.
    if (m < kDispGridFromSide) return 0;
    short c = short(m / kDispGridDivisor);
    // An odd count gives the grid a middle cell. A short side of 40 gives 8 and then 9; 60 gives
    // 12, then 13, and is capped at 11.
    if (c % 2 == 0) ++c;
    return std::min(c, kDispGridMaxCells);
}

// The view window of the stage position, in board units.
struct AreaViewWindow {
    LongPoint stage;
    long halfWidth, halfHeight;
    bool contains(long x, long y) const {
        // The window is half open: a position on the left or top edge counts as inside, one on the
        // right or bottom edge does not.
        return x >= stage.h - halfWidth && x < stage.h + halfWidth && y >= stage.v - halfHeight &&
               y < stage.v + halfHeight;
    }
};

AreaViewWindow dispCurrentViewWindow(const Rect& tv) {
    SInt32 resolution = q7n::prefs::read<SInt32>(kPrefResolution);
    // A missing or negative resolution would make the divisions below fail or flip the window, so
    // 200 is used instead.
    if (resolution <= 0) resolution = 200;
    // Pixels become board units: 640 pixels at resolution 200 are 3200 units, which makes
    // halfWidth 1600.
    const long w = long(tv.right - tv.left) * 1000 / resolution;
    const long h = long(tv.bottom - tv.top) * 1000 / resolution;
    return {getRealPos(), w / 2, h / 2};
}

// obj's rectangle as shown in the current view.
Rect dispRectInView(OBJ** obj, const AreaViewWindow& view, short zoomState, const Rect& tv) {
    Rect r = (**obj).rect;
    const UInt8 zoomBit = dispIsFullResolution(obj) ? 1 : 0;
    // The rectangle is moved by the distance between the stage and the object's own position,
    // except when the object is flagged as shown in the view and not as being in view coordinates;
    // such a rectangle already fits the view.
    if ((**obj).flags & kAreaFlagInViewCoordinates || !((**obj).flags & kAreaFlagShownInView)) {
        const long dh = q7n::model::realToPixelZoom(view.stage.h - (**obj).moveX, zoomBit);
        const long dv = q7n::model::realToPixelZoom(view.stage.v - (**obj).moveY, zoomBit);
        OffsetRect(&r, short(dh), short(dv));
    }
    const Point c = dispHalvedCentre(tv);
    const Point rc = dispHalvedCentre(r);
    // The view is zoomed and the object is not, so its distance from the view centre is doubled: a
    // centre 30 pixels to the right goes to 60. The size is handled separately by InsetRect21.
    if (zoomState == 1 && !zoomBit) {
        OffsetRect(&r, short(rc.h - c.h), short(rc.v - c.v));
        InsetRect21(&r);
    } else if (zoomState == 0 && zoomBit) {
        // The opposite case halves the distance from the view centre, so 60 pixels become 30. When
        // the zoom of view and object agree, neither branch runs.
        OffsetRect(&r, short(-(rc.h - c.h) / 2), short(-(rc.v - c.v) / 2));
        InsetRect12(&r);
    }
    return r;
}

} // namespace

namespace q7n::measure {

// Returns false and leaves the lines untouched when the object has no area record. Each line gets
// its own red mark, so the box shows which measurement failed, not just that the object did.
bool areaResultLines(OBJ** obj, AreaResultLines* lines) {
    const SolPasteParam* p = solPasteParam(obj);
    if (!p || !lines) return false;
    const SInt16 code = (**obj).ngCode;
    char buffer[96];
    if (dispIsNotFound(code))
        std::snprintf(buffer, sizeof buffer, "%ld,%ld  ?", long(p->set.large), long(p->set.small));
    else
        std::snprintf(buffer, sizeof buffer, "%ld,%ld  %ld", long(p->set.large), long(p->set.small),
                      long(p->result.dots));
    lines->text[0] = buffer;
    // Both limits belong to the good range: with limits 500 and 300, a count of 500 stays black
    // and 501 turns red.
    lines->red[0] = dispIsNotFound(code) || p->result.dots > p->set.large || p->result.dots < p->set.small;
    lines->text[1] =
        "Diff. X" + dispLengthText(p->result.posDiffX) + "Y" + dispLengthText(p->result.posDiffY);
    // The shift is judged by its size in either direction, and a shift equal to the limit still
    // passes.
    lines->red[1] = std::abs(int(p->result.posDiffX)) > p->set.posDiffX ||
                    std::abs(int(p->result.posDiffY)) > p->set.posDiffY;
    std::snprintf(buffer, sizeof buffer, "Shape %d", int(p->result.shapeDiff));
    lines->text[2] = buffer;
    if (code & kAreaCodeRecovered) lines->text[2] += " R";
    // Despite its name shapeDiff is a degree of match, where higher is better: 80 against a limit
    // of 85 is red, 85 is not.
    lines->red[2] = p->result.shapeDiff < p->set.shapeDiff;
    return true;
}

short areaResultLineHeight() {
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    // The height follows the text size of whichever port is current, so the caller must have set
    // the drawing port first.
    GetGWorld(&port, &device);
    return port ? resultLineHeight(GetPortTextSize(port)) : kDispNoPortLineHeight;
}

Rect areaResultBox(Point at, short width, short lineHeight, Rect bounds) {
    // The box is centred on the point horizontally and hangs below it. For the point h 100, v 50,
    // width 60 and line height 12 it spans 70..130 by 50..86, and 68..132 by 48..88 with its
    // margin, before it is fitted into the bounds.
    const short left = short(at.h - width / 2);
    Rect box{at.v, left, short(at.v + 3 * lineHeight), short(left + width)};
    InsetRect(&box, -2, -2);
    putInRectInRect(&bounds, &box);
    return box;
}

// The demanded similarity rises with the size passed in, from 90 at 0 through 92 at 500 to the cap
// of 98 from 2000 on.
double likeShapeThreshold(long a) {
    return std::min(kDispThresholdMax, kDispThresholdBase + kDispThresholdPerPixel * double(a));
}

} // namespace q7n::measure

void DispRgnResult(Point at, OBJ** obj, Rect bounds) {
    AreaResultLines lines;
    if (!areaResultLines(obj, &lines)) return;
    const short line = areaResultLineHeight();
    short width = 0;
    // The widest line sets the box width. It is measured in the current port, the same one the
    // text is drawn in below.
    for (const std::string& s : lines.text) width = std::max(width, areaTextWidth(s));
    const Rect box = areaResultBox(at, width, line, bounds);

    const RGBColor boxBlend{kDispBoxBlend, kDispBoxBlend, kDispBoxBlend}, black{0, 0, 0};
    areaForeColor(0xFFFF, 0xFFFF, 0xFFFF);
    OpColor(&boxBlend);
    PenMode(blend);
    PaintRect(&box);
    OpColor(&black);
    PenMode(patCopy);
    areaForeColor(0, 0, 0);

    for (std::size_t i = 0; i < lines.text.size(); ++i) {
        if (lines.red[i]) areaForeColor(0xFFFF, 0, 0);
        // MoveTo sets the baseline, and the 2 undoes the margin of the box. With the box top at 48
        // and a line height of 12 the baselines are 62, 74 and 86, above the bottom edge at 88.
        MoveTo(short(box.left + 2), short(box.top + line + 2 + short(i) * line));
        const std::string& s = lines.text[i];
        DrawText(s.data(), 0, short(std::min<std::size_t>(s.size(), 0x7FFF)));
        areaForeColor(0, 0, 0);
    }
}

void DispRgnResult(GrafPtr world) {
    OBJ** obj = gHitObj;
    // Nothing is drawn unless the result cursor is active over a hit object of kind kKindSOLD that
    // has been inspected.
    if (!obj || !*obj || getCursorType() != kAreaResultCursor) return;
    if ((**obj).kind != kKindSOLD || (**obj).inspected == 0) return;
    const Point mouse = areaMouseInMainWin();
    // The port has to be switched before the call below, because text width and line height are
    // read from the current port.
    q7n::qd::SavedGWorld scope(world);
    DispRgnResult(mouse, obj, q7n::inspection::viewZoomState().tvRect);
}

void SolPastePositionAid() {
    // Decided once before the loop: with no selection every inspected area object is moved,
    // otherwise just the selected ones.
    const bool everyObject = !dispAnySelected();
    for (OBJ** o = getHeadObj(); o && *o; o = q7n::obj::next(o)) {
        if ((**o).kind != kKindSOLD || (**o).inspected == 0) continue;
        if (!everyObject && !((**o).flags & kObjFlagSelected)) continue;
        const SolPasteParam* p = solPasteParam(o);
        // An object whose paste was not found has no measured shift to follow.
        if (!p || dispIsNotFound((**o).ngCode)) continue;
        const UInt8 zoomBit = dispIsFullResolution(o) ? 1 : 0;
        long dh = q7n::model::realToPixelZoom(p->result.posDiffX, zoomBit);
        long dv = q7n::model::realToPixelZoom(p->result.posDiffY, zoomBit);
        dispShiftInsideImage(o, &dh, &dv);
        q7n::model::OffsetObj(o, dh, dv);
        // The record is fetched again because OffsetObj may have moved it. Clearing the shift
        // keeps a second call from moving the object again; a remainder cut off at the image edge
        // is dropped too.
        if (SolPasteParam* moved = solPasteParam(o)) {
            moved->result.posDiffX = 0;
            moved->result.posDiffY = 0;
        }
    }
}

Boolean ToLikeShape(OBJ** obj, Rect* rect, long a) {
    if (!obj || !*obj || !rect) return false;
    GWorldPtr world = gWorld;
    // At zoom state 1 the shape is read from gVDWorld, otherwise from gWorld.
    if (gWorld != gVDWorld && q7n::camera::getNowDZoom2() == 1 && gVDWorld) world = gVDWorld;
    if (!world) return false;
    PixMapHandle map = GetGWorldPixMap(world);
    if (!map) return false;
    const short w = short(rect->right - rect->left), h = short(rect->bottom - rect->top);
    if (w <= 0 || h <= 0) return false;
    Rect cut = *rect;
    // Each pass gets a fresh copy of the rectangle, since it is handed over by address and the
    // uncut one is needed for sampling. The cuts are made in the world's picture, so WhatShape
    // sees the paste without its thin runs, and they remain even when no shape is accepted.
    CutSmallLenX(map, &cut, kDispPasteYellow, 0, w > kDispCutRunFrom ? kDispLongestCutRun : w / 3);
    cut = *rect;
    CutSmallLenY(map, &cut, kDispPasteYellow, 0, h > kDispCutRunFrom ? kDispLongestCutRun : h / 3);

    CSimpleShape shapes;
    if (const short c = dispShapeGrid(w, h)) {
        shapes.grid = Point{c, c};
        shapes.featureCount = c * c;
    }
    shapes.SampleShape(*rect);
    char name[256] = {};
    const double similarity = shapes.WhatShape(map, *rect, kShapeFamilyShapes, kDispPasteYellow, name);
    // The similarity must exceed the threshold, not just reach it; on false the object's mask and
    // rectangle are unchanged.
    if (!(similarity > likeShapeThreshold(a))) return false;
    dispSetShapeMask(obj, name, *rect);
    return true;
}

// Returns the first object in list order whose mask, as shown in the current view, overlaps the
// region, or null when there is none or no work region could be allocated. The result still
// belongs to the object list.
OBJ** CheckSectRgn(RgnHandle rgn) {
    if (!rgn) return nullptr;
    const q7n::inspection::ViewZoomState state = q7n::inspection::viewZoomState();
    const AreaViewWindow view = dispCurrentViewWindow(state.tvRect);
    const short zoomState = q7n::camera::getNowDZoom2();
    RgnHandle mask = NewRgn();
    RgnHandle common = NewRgn();
    OBJ** found = nullptr;
    for (OBJ** o = getHeadObj(); o && *o && mask && common && !found; o = q7n::obj::next(o)) {
        RgnHandle own = q7n::obj::maskRgn(o);
        if (!own) continue;
        const UInt32 flags = (**o).flags;
        // Objects with either flag are tested wherever the stage stands; the others are skipped
        // when their position lies outside the view window.
        const bool always = flags & (kAreaFlagShownInView | kAreaFlagInViewCoordinates);
        if (!always && !view.contains((**o).moveX, (**o).moveY)) continue;
        Rect from = (**o).rect;
        Rect to = dispRectInView(o, view, zoomState, state.tvRect);
        // The mapping changes the region it is given, so it works on a copy and the object's own
        // mask keeps its coordinates.
        CopyRgn(own, mask);
        myMapRgn(mask, &from, &to);
        SectRgn(mask, rgn, common);
        if (!EmptyRgn(common)) found = o;
    }
    if (mask) DisposeRgn(mask);
    if (common) DisposeRgn(common);
    return found;
}

void DebugSolderPoster(GrafPtr world, Rect rect, short lo, short hi) {
    // The call does nothing when gHasSSE is set.
    if (gHasSSE || !world) return;
    if (PixMapHandle map = GetGWorldPixMap(world)) postering(map, &rect, lo, hi);
}

void DebugSolderPaint(GrafPtr world, Rect rect, short color, short tolerance) {
    if (!world) return;
    PixMapHandle map = GetGWorldPixMap(world);
    // The loop below reads and writes two bytes per pixel, so other depths are refused.
    if (!map || GetPixDepth(map) != 16) return;
    Rect area{};
    const Rect bounds = (**map).bounds;
    // Clipping to the pixel map's bounds keeps the address arithmetic inside its memory; a
    // rectangle wholly outside paints nothing.
    if (!SectRect(&rect, &bounds, &area)) return;
    // The sign of the tolerance is ignored. The comparison is strict, so a tolerance of 0 accepts
    // a difference of up to 3 levels in each colour channel.
    const int limit = std::abs(int(tolerance)) + kDispDebugPaintSlack;
    const int cr = (color >> 10) & 31, cg = (color >> 5) & 31, cb = color & 31;
    const SInt32 rowBytes = GetPixRowBytes(map);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(map));
    for (int v = area.top; v < area.bottom; ++v) {
        // Rows and columns are counted from the bounds' top left corner, which need not be 0, 0.
        UInt8* row = base + std::ptrdiff_t(v - bounds.top) * rowBytes;
        for (int hh = area.left; hh < area.right; ++hh) {
            UInt8* px = row + 2 * (hh - bounds.left);
            // The world's pixels are big-endian words.
            const int value = (px[0] << 8) | px[1];
            const int r = (value >> 10) & 31, g = (value >> 5) & 31, b = value & 31;
            if (std::abs(r - cr) < limit && std::abs(g - cg) < limit && std::abs(b - cb) < limit) {
                px[0] = UInt8(kDispDebugBlue >> 8);
                px[1] = UInt8(kDispDebugBlue & 0xFF);
            }
        }
    }
}

Boolean ConvertRedToGray(OBJ**, GrafPtr, Rect, short, short) {
    return false;
}

void OpenAreaMeasureClass() {
    // Without isFWVideo the request is dropped; otherwise it goes to whatever the area editor has
    // put in its hook.
    if (!isFWVideo) return;
    areaEditorHooks().OpenAreaMeasureClass();
}
