// Board coordinates, digital zoom front end, frame transforms, grid, scale line and position meter.
#include "editor/boardview/board_coords.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera/camera_kind.h"
#include "camera/camera_worlds.h"
#include "camera/vd_video.h"
#include "editor/boardview/recheck_message.h"
#include "editor/boardview/view_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/position_aid.h"
#include "inspection/view_placing.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/geometry/units.h"
#include "platform/qd/copy_bits.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

// Lays frames, a measuring grid, a scale line and a position readout over the TV picture at the
// current digital zoom. Frames are scaled between the zoom levels or shifted by stage travel; zoom
// level and stage position are asked for on each call and not kept here. What does last between
// calls is the grid switch, the patterns loaded at first use and the last metered mouse point.
// Grid and scale line are drawn by exclusive-or, so drawing the same line again takes it away.
UInt8 gGridEnable = 0;

namespace q7n::boardview {

// ---- digital zoom -------------------------------------------------------------------------------

short ffDZoom2() {
    VDVideo* video = GetFrontWindowVideoClass();
    if (!video) return -1;
    video->ffDZoom2();
    // Asked only after the video call, so that the result and the frame test see the level it
    // left.
    short level = getNowDZoom2();
    if (level == 1 && gSelObj && !boardWorldIsLiveFrame()) ::ShowZoomObjFrame(gSelObj);
    return level;
}

// ---- frame transforms ---------------------------------------------------------------------------

Rect currentTvRect() {
    return ::tvRect;
}

// Scales r only when its zoom differs from the picture's: a zoomed frame at level 0 shrinks, an
// unzoomed one at level 1 grows. Any other pairing, a level of -1 included, leaves r as it is.
void GetZoomUnZoomFrame(Rect* r, short zoomAttr, Point c) {
    short level = getNowDZoom2();
    if (zoomAttr != 0 && level == 0)
        zoomRectDown(r, c);
    else if (zoomAttr == 0 && level == 1)
        zoomRectUp(r, c);
}

void GetZoomUnZoomFrame(Rect* r, short zoomAttr) {
    Rect tv = currentTvRect();
    GetZoomUnZoomFrame(r, zoomAttr, Rect2Center(&tv));
}

static bool hasZoomAttr(OBJ** obj) {
    return ((**obj).flags & kObjFlagZoomed) != 0;
}

// Shifts r by the stage's distance from the object's position and never resizes it. When the
// object is to change zoom, the distance is converted at the object's own zoom (0 for an unzoomed
// one, 1 for a zoomed one), otherwise at the current zoom.
void AdjustZoomUnZoomFramePosition(OBJ** obj, Rect* r, short toZoomed) {
    if (!obj || !r) return;
    LongPoint move{(**obj).moveX, (**obj).moveY};
    // Corrects the local copy, not the object, and must precede the comparison with the stage.
    aidPosoition(&move);
    LongPoint stage = getRealPos();
    if (stage.h == move.h && stage.v == move.v) return;
    long dh = stage.h - move.h, dv = stage.v - move.v;
    long ph, pv;
    if (toZoomed == 1 && !hasZoomAttr(obj)) {
        ph = realToPixelZoom(dh, 0);
        pv = realToPixelZoom(dv, 0);
    } else if (toZoomed == 0 && hasZoomAttr(obj)) {
        ph = realToPixelZoom(dh, 1);
        pv = realToPixelZoom(dv, 1);
    } else {
        ph = realToPixelZoom(dh);
        pv = realToPixelZoom(dv);
    }
    OffsetRect(r, short(ph), short(pv));
}

// ---- grid, scale, meters ------------------------------------------------------------------------

void setResetGrid() {
    gGridEnable ^= 1;
}

namespace {

struct GridPatterns {
    Pattern hGray{}, vGray{}, hLtGray{}, vLtGray{};
    bool loaded = false;
};

GridPatterns& gridPatterns() {
    static GridPatterns p;
    if (!p.loaded) {
        // A pattern resource is its eight bytes; a missing or short one leaves the pattern empty.
        auto load = [](short id, Pattern* out) {
            auto bytes = q7n::res::rawFile("Pattern_" + std::to_string(id) + ".dat");
            if (bytes && bytes->size() >= sizeof(out->pat))
                std::memcpy(out->pat, bytes->data(), sizeof(out->pat));
        };
        load(128, &p.hGray);
        load(129, &p.vGray);
        load(130, &p.hLtGray);
        load(131, &p.vLtGray);
        // Set even when a file was missing, so that redraws don't search for it again.
        p.loaded = true;
    }
    return p;
}

void hLine(short v, short left, short right) {
    MoveTo(left, v);
    LineTo(right, v);
}
void vLine(short h, short top, short bottom) {
    MoveTo(h, top);
    LineTo(h, bottom);
}

} // namespace

void drawGrid(CGrafPtr port, const Rect* r, long pitch) {
    if (!(gGridEnable & 1) || !port || !r) return;
    if (pitch == 0) pitch = resolution();
    // A pitch that is not positive would never carry the lines past the rectangle.
    if (pitch <= 0) return;
    if (getNowDZoom2() == 1) pitch *= 2;
    GridPatterns& pats = gridPatterns();

    // The pen state belongs to the port: it is read after SetPort and put back while that port is
    // still current.
    const q7n::qd::SavedPort saved;
    SetPort(port);
    PenState pen{};
    GetPenState(&pen);
    PenMode(patXor);
    PenSize(1, 1);
    Point c = Rect2Center(r);
    hLine(c.v, r->left, r->right);
    vLine(c.h, r->top, r->bottom);
    // Works outwards from the centre in pairs of lines until the right edge is passed; horizontals
    // beyond the bottom are skipped while the verticals go on.
    for (long i = 1;; ++i) {
        // The pitch is in tenths of a pixel and i counts half pitches: a pitch of 100 gives 5, 10,
        // 15 pixels, odd steps in the light pattern.
        double d = double(pitch) * (0.5 * double(i)) / 10.0;
        PenPat(i & 1 ? &pats.vLtGray : &pats.vGray);
        if (double(c.v) + d < double(r->bottom)) {
            hLine(short(std::int32_t(double(c.v) + d)), r->left, r->right);
            hLine(short(std::int32_t(double(c.v) - d)), r->left, r->right);
        }
        if (double(c.h) + d > double(r->right)) break;
        PenPat(i & 1 ? &pats.hLtGray : &pats.hGray);
        vLine(short(std::int32_t(double(c.h) + d)), r->top, r->bottom);
        vLine(short(std::int32_t(double(c.h) - d)), r->top, r->bottom);
    }
    SetPenState(&pen);
}

void ScaleLine::line() const {
    MoveTo(start_.h, start_.v);
    LineTo(x_, start_.v);
}

void ScaleLine::press(Point start) {
    start_ = start;
    x_ = start.h;
    active_ = true;
    PenMode(patXor);
    // The line of length 0 is drawn too, so that the first move's erase takes it away instead of
    // leaving the start pixel inverted against the rest of the line.
    line();
}

void ScaleLine::move(short h) {
    if (!active_ || h == x_) return;
    // Erases the old line, so it must run before x_ changes: going from 130 to 120, the line to
    // 130 is inverted back first.
    line();
    x_ = h;
    line();
}

void ScaleLine::release() {
    if (!active_) return;
    active_ = false;
    PenMode(patCopy);
}

void doScale(Point start) {
    auto& input = input::inputState();
    ScaleLine scale;
    scale.press(start);
    while (true) {
        input.poll();
        if (!input.button()) break;
        Point m = input.mouse();
        // The start point and the line are in the port's local coordinates.
        GlobalToLocal(&m);
        scale.move(m.h);
    }
    scale.release();
}

namespace {
Point gLastMeterPoint{0, 0};
}

// Lets a resting mouse be metered again, for instance after the stage has moved.
void resetPositionMeter() {
    gLastMeterPoint = Point{0, 0};
}

bool drawPositionMeter(Point mouse) {
    Rect tv = currentTvRect();
    if (!PtInRect(mouse, &tv)) return false;
    if (mouse.h == gLastMeterPoint.h && mouse.v == gLastMeterPoint.v) return false;
    Point c = Rect2Center(&tv);
    LongPoint stage = getRealPos();
    // The offset runs from mouse to centre: with the centre at h 320 and the mouse at 300, the
    // conversion of +20 pixels is added to the stage position.
    long x = stage.h + pixelToRealZoom(long(c.h - mouse.h));
    long y = stage.v + pixelToRealZoom(long(c.v - mouse.v));
    drawXYMeter(x, y);
    gLastMeterPoint = mouse;
    return true;
}

// Negative when the rectangle is inverted on just one axis.
long GetRectSize(Rect r) {
    return long(r.right - r.left) * long(r.bottom - r.top);
}

short mm2DotConvert(char* s) {
    return viewHooks().Open_MM2DotConvert(s);
}

} // namespace q7n::boardview
