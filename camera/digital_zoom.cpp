/*
 * Keeps the camera's zoom level, the board pictures and the objects' zoom flags in step. The level
 * is asked of the front window's camera object each time, and the unit conversions follow from it.
 * When a field holds an object whose zoom differs from the camera's, CaptreZoomUnZoom takes a
 * second picture at the other zoom and keeps both in buffers. SwitchZoomUnZoom then copies the
 * fitting one into the port object by object, so it has to run after the capture of that field;
 * subBufferMode carries the state between the two. The world getters at the end copy nothing and
 * just choose among existing worlds.
 */
#include "camera/digital_zoom.h"

#include <cstdint>

#include "camera/camera_kind.h"
#include "camera/camera_worlds.h"
#include "camera/live_view_step.h"
#include "camera/vd_video.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

SInt16 subBufferMode = -1;
// Changed only by a successful SwitchZoomUnZoom; a new capture resets subBufferMode but leaves
// this value standing.
SInt16 gLastZoom = -1;
GWorldPtr gWorldNoZoomBuffer = nullptr;
GWorldPtr gWorldZoomedBuffer = nullptr;
GWorldPtr gWorldZoomUnzoomBuffer = nullptr;

namespace q7n::camera {

// The answer is kept in gNowDZoom2 too: the frame-to-board copy reads it there, so a zoom set
// here shows in the next grab.
short getNowDZoom2() {
    VDVideo* video = GetFrontWindowVideoClass();
    const short level = video ? short(video->getNowDZoom2()) : short(-1);
    setDigitalZoom(level);
    return level;
}

// Answers the level the camera reports after the change, not the one asked for. That query also
// brings gNowDZoom2 up to date.
short DZoom2(unsigned char level) {
    VDVideo* video = GetFrontWindowVideoClass();
    if (!video) return -1;
    video->DZoom2(level);
    return getNowDZoom2();
}

// ---- board units and pixels ---------------------------------------------------------------------

namespace {

// Not a plain test: each call queries the camera and rewrites gNowDZoom2, and so does each
// one-argument conversion below.
bool zoomedNow() {
    return getNowDZoom2() == 1;
}

} // namespace

long realToPixelZoom(long a) {
    // The second argument selects the board-units overload that the header brings in, so this is
    // no recursion.
    return realToPixelZoom(a, zoomedNow() ? 1 : 0);
}
double realToPixelZoomDouble(double x) {
    return realToPixelZoomDouble(x, zoomedNow() ? 1 : 0);
}
long pixelToRealZoom(long a) {
    return pixelToRealZoom(a, zoomedNow() ? 1 : 0);
}
double pixelToRealZoom(double x) {
    return pixelToRealZoom(x, zoomedNow() ? 1 : 0);
}

// ---- the buffer pictures of a field and the world an object is judged in -------------------------

namespace {

// An object hidden, pending or skipped in the run's block flags is left out.
constexpr UInt16 kBlockOutOfRun = 0x7;

bool zoomAttr(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}

const BitMap* zoomBits(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

// The port's tvRect area into the buffer (or back); nothing without both.
void zoomCopy(GWorldPtr from, GWorldPtr to) {
    // Source and destination use the same rectangle, so nothing is scaled and a pixel keeps its
    // coordinates in the buffer and in the port.
    if (!from || !to) return;
    const Rect tv = ::tvRect;
    CopyBits(zoomBits(from), zoomBits(to), &tv, &tv, srcCopy, nullptr);
}

GWorldPtr zoomWorld(Rect bounds) {
    GWorldPtr w = nullptr;
    if (EmptyRect(&bounds) || NewGWorld(&w, 16, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    // The pixels stay locked from here on, because zoomBits hands CopyBits a pointer taken
    // straight from the pixmap handle.
    LockPixels(GetGWorldPixMap(w));
    return w;
}

} // namespace

// The centre is moved before the resize. With c.h = 320 and a frame centred at 420, the shift is
// 100 and the new centre 520, twice as far from c.
void zoomRectUp(Rect* r, Point c) {
    Point m = Rect2Center(r);
    OffsetRect(r, short(m.h - c.h), short(m.v - c.v));
    InsetRect21(r);
}

void zoomRectDown(Rect* r, Point c) {
    Point m = Rect2Center(r);
    // The division truncates toward zero, so an odd distance keeps its larger half: 5 becomes 3
    // and -5 becomes -3.
    OffsetRect(r, short(-((m.h - c.h) / 2)), short(-((m.v - c.v) / 2)));
    InsetRect12(r);
}

// 0 means that r was changed, so a caller must compare with -1 to learn that nothing happened.
// Null arguments and a toZoomed other than 0 or 1 also give -1.
short GetInTvObjeFrame(OBJ** obj, Rect* r, short toZoomed) {
    if (!obj || !r) return -1;
    Rect tv = ::tvRect;
    Point c = Rect2Center(&tv);
    if (toZoomed == 1 && !zoomAttr(obj)) {
        zoomRectUp(r, c);
        return 0;
    }
    if (toZoomed == 0 && zoomAttr(obj)) {
        zoomRectDown(r, c);
        return 1;
    }
    return -1;
}

// Worlds that already exist are kept, so after a failure the next call tries only the missing
// ones. Without gWorld or gVDWorld the matching buffer cannot be made and the answer is false.
bool makeZoomUnzoomWorld() {
    if (!gWorldNoZoomBuffer && gWorld) gWorldNoZoomBuffer = zoomWorld(worldBounds(gWorld));
    if (!gWorldZoomedBuffer && gVDWorld) gWorldZoomedBuffer = zoomWorld(worldBounds(gVDWorld));
    if (!gWorldZoomUnzoomBuffer) gWorldZoomUnzoomBuffer = zoomWorld(::tvRect);
    return gWorldNoZoomBuffer && gWorldZoomedBuffer && gWorldZoomUnzoomBuffer;
}

short CaptreZoomUnZoom(LongPoint field, CGrafPtr port) {
    const bool live = boardWorldIsLiveFrame();
    if (live) makeZoomUnzoomWorld();
    // Cleared before the camera is asked, so that the early return below does not leave the
    // previous field's pair looking valid.
    subBufferMode = -1;
    const short z = getNowDZoom2();
    if (z == -1) return -1;
    if (!live) {
        subBufferMode = z;
        setZoomRect(::tvRect);
        VDWorld2World();
        return z;
    }
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).moveX != field.h && (**o).moveY != field.v) continue;
        if (q7n::obj::get<UInt8>(o, kObjResultByte) || ((**o).flags & kObjFlagHidden)) continue;
        if (UInt16((**o).blockFlags) & kBlockOutOfRun) continue;
        // The first object that differs from the camera's zoom is enough: one pair serves the
        // whole field, hence the break. If none differs, the port keeps its picture and
        // subBufferMode stays -1.
        if (z == 0 && zoomAttr(o)) {
            // The present picture must be saved before the zoom changes, since the port is read
            // again afterwards for the other one. The camera is then set back to the level it had.
            zoomCopy(port, gWorldNoZoomBuffer);
            DZoom2(1);
            doSGIdleIdle();
            zoomCopy(port, gWorldZoomedBuffer);
            DZoom2(0);
            // The port gets back the unzoomed grab that subBufferMode names.
            zoomCopy(gWorldNoZoomBuffer, port);
            subBufferMode = 0;
            break;
        }
        if (z == 1 && !zoomAttr(o)) {
            zoomCopy(port, gWorldZoomedBuffer);
            DZoom2(0);
            doSGIdleIdle();
            zoomCopy(port, gWorldNoZoomBuffer);
            DZoom2(1);
            zoomCopy(gWorldZoomedBuffer, port);
            subBufferMode = 1;
            break;
        }
    }
    return subBufferMode;
}

// The mode follows the port. From mode 0 a zoomed object causes a copy and sets mode 1, the next
// zoomed object finds its picture there and gets false, and an unzoomed one copies back. The
// buffers are only read, so this can alternate freely.
bool SwitchZoomUnZoom(OBJ** obj, CGrafPtr port) {
    if (subBufferMode == -1 || !obj) return false;
    makeZoomUnzoomWorld();
    if (zoomAttr(obj)) {
        if (subBufferMode != 0) return false;
        zoomCopy(gWorldZoomedBuffer, port);
        subBufferMode = gLastZoom = 1;
        return true;
    }
    if (subBufferMode != 1) return false;
    zoomCopy(gWorldNoZoomBuffer, port);
    subBufferMode = gLastZoom = 0;
    return true;
}

GWorldPtr SwitchZoomUnZoomV3(OBJ** obj) {
    const bool zoomed = obj && zoomAttr(obj);
    // The unfiltered picture is in the pair that gRedWorldPtr does not point into. If it is
    // gVDWorld2, a zoomed object gets gVDWorld here and gVDWorld2 from GetRedWorldPtr; if it is
    // gVDWorld, the two answers swap.
    if (gRedWorldPtr && gRedWorldPtr != gVDWorld2) return zoomed ? gVDWorld2 : gWorld2;
    return zoomed ? gVDWorld : gWorld;
}

GWorldPtr GetRedWorldPtr(OBJ** obj) {
    return GetRedWorldPtr(long(obj && zoomAttr(obj)));
}

GWorldPtr GetRedWorldPtr(long zoomed) {
    if (gRedWorldPtr == gVDWorld2) return zoomed ? gVDWorld2 : gWorld2;
    return zoomed ? gVDWorld : gWorld;
}

GWorldPtr GetNoRedWorldPtr(long zoomed) {
    if (gHasDOAL && gDOAL_FF_Stat)
        if (GWorldPtr w = machine::autoAdjustHooks().GetTargetWorld(0, UInt8(zoomed != 0))) return w;
    if (gRedWorldPtr && gRedWorldPtr != gVDWorld2) return zoomed ? gVDWorld2 : gWorld2;
    return zoomed ? gVDWorld : gWorld;
}

} // namespace q7n::camera
