// Dragging the selected objects with the mouse: one tracking loop moves, resizes, sizes the
// margins of or turns the selection, drawing the outlines where the objects would go on a
// transparent overlay laid over the board view, with the drag distance in the position meter.
// Resting at the press point for 31 ticks magnifies the TV picture twice about that point, and
// the drag then counts at half the mouse's speed.
//
// The loop changes no frame itself (the caller applies the drag from the end point it reports);
// only a rotation turns the objects while the mouse moves, undoing itself when an object would
// leave the limit. The loop polls the input-state service and sleeps one tick on the clock each
// round, so scripted input on a fake clock drives it in tests. Its geometry is in the pure
// functions below. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// What the drag does, by the part of the object hit.
enum : short {
    kTrackMove = 1,
    kTrackBottomRight = 2,
    kTrackMarginH = 4,
    kTrackMarginV = 19,
    kTrackRotate = 22,
    kTrackTopLeft = 1004,
};

// The ticks the mouse must rest at the press point before the picture is magnified.
inline constexpr UInt32 kTempZoomTicks = 31;

// The overlay window that shows the outlines: the window toolkit fills the slots. Until it does
// there is no overlay and the outlines are drawn only into the overlay's pixels.
struct DragOverlayHooks {
    static constexpr const char* kHookBag = "editor.dragOverlay";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Lays the overlay over the window's content area and shows it, making it the first time; it
    // lets the mouse through and stays above the window. False when none could be shown.
    Slot<bool(WindowRef window)> showOverlay{"showOverlay", [](WindowRef) { return false; }};
    // The outlines were redrawn: the overlay shows `pixels` now, a 32-bit world of the window's
    // port bounds (bytes alpha, red, green, blue; alpha 0 transparent) that lives for one drag.
    Slot<void(GWorldPtr pixels)> flushOverlay{"flushOverlay", [](GWorldPtr) {}};
    // Hides the overlay until the next drag.
    Slot<void()> hideOverlay{"hideOverlay", [] {}};
};

inline DragOverlayHooks& dragOverlayHooks() {
    return hooks::Hooks<DragOverlayHooks>::get();
}

// ---- Geometry ----------------------------------------------------------------------------------

// The half-size rectangle of tv that the twice magnification about p shows, and its offset from
// tv's top-left corner: a point at p in src, doubled onto tv, lands at p again.
Point getZoomRect(Point p, const Rect& tv, Rect* src);
// The same about the TV picture.
Point getZoomRect(Point p, Rect* src);
// A frame drawn in the magnified picture mapped back to the normal one: halved about its centre c
// and moved by half of (p − c), each half toward zero.
void doRemoveZoomRect(Point p, Rect* r);
// A frame of the normal picture as the magnified one shows it: doubled about its centre and moved
// by (its centre − about).
Rect tempZoomFrame(Rect r, Point about);
// The end point of a magnified drag in the normal picture: the offset plus half the way from tv's
// top-left corner (each half toward zero).
Point tempZoomEndPoint(Point end, Point zoomOffset, const Rect& tv);
// The turn of a rotation drag in degrees with Shift: (degrees + 7.5) truncated, then truncated to
// a multiple of 15.
int snapAngleStep(double degrees);
// The object's new angle: start + turn truncated to whole degrees, brought into −180 … 180 by one
// turn of 360 (190 gives −170).
SInt16 rotatedAngle(int start, double turn);
// A frame resized by the delta: part 2 moves its bottom-right corner, part 1004 its top-left
// corner, parts 4 and 19 grow it about its centre by the positive components only; other parts
// leave it.
Rect resizeFrame(Rect r, short part, Point delta);
// The point turned about the centre by the angle (degrees), truncated to whole pixels.
Point turnPointAbout(Point p, DoublePoint centre, int angle);
// A drag counts when the end lies more than 2 pixels from the press on either axis.
bool dragLeftPress(Point press, Point end);

// ---- Drawing -----------------------------------------------------------------------------------

// The outline of the object's shape at frame in the current pen colour, turned by the object's
// angle about frame's centre + (dh, dv). An empty frame draws nothing.
void trackFrame(char** obj, Rect* frame, short dh, short dv);
// Shows the twice magnification of the board image about p in the window's TV picture.
void doTempZoom(WindowPtr window, Point p);
// Shows a − b in board units in the position meter, each pixel difference halved toward zero
// first when halved is not 0.
void drawTrackXYMeter(Point a, Point b, short halved);
// Slides an exclusive-or outline of frame from `from` toward `to` (about five steps, `to` not
// included), one tick each, then erases it; the pen mode comes back as copy.
void rePositionDraw(Point from, Point to, Rect* frame);

// ---- The tracker -------------------------------------------------------------------------------

// Tracks a drag of the selected objects from the press at *pt (window coordinates). Every new
// frame must lie in limit (also the drawing clip). part: see the enum (any other draws the
// outlines where they are). button 1 tracks while the button stays down, 0 while it stays up and
// Option stays held. On return *pt is the end point (the press for a rotation) and *bounds the
// union of the selected frames, moved by the drag for a move. True when the drag ended validly
// more than 2 pixels from the press.
Boolean trackObjRect(WindowPtr window, Point* pt, Rect* bounds, Rect* limit, short part,
                     unsigned char button);

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::DragOverlayHooks>;
