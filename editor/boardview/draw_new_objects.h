// Drawing new objects with the mouse on the TV picture: the grey rubber band of the rectangle and
// oval tools (with the square constraint, the size meter and the temporary zoom of a long press),
// the clicked corners of the polygon tool, the selection rectangle that other editors and the cell
// map track (with its marching ants and the hold of a rectangle kept still), and the press handler
// that turns the tracked shape, or the current stamp, into an object. Main thread only.
//
// Each tracking is a state machine fed by the mouse readings of the input-state service (one a
// tick, the button polled before each); the geometry (frames, the square, the closing box, the
// pinning to the limit) lies in pure functions. The grey overlay over the picture is the main
// window's, asked through DrawNewObjectsHooks; its kinds are 0 none, 1 rectangle, 2 oval, 3 a
// held selection on the TV picture.
#pragma once

#include <cstdint>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

// The repeat-last-filter mode: while it is on every new object takes the last filter settings.
// Cleared when a placing tool makes nothing.
extern SInt32 gCustomSW;

namespace q7n::boardview {

// Placing tools (gNowTool).
enum : SInt32 { kToolRect = 0, kToolOval = 1, kToolPoly = 2, kToolStamp = 3 };
// Shapes of the grey frame.
enum : SInt16 { kGrayShapeRect = 0, kGrayShapeOval = 1 };
// Overlay kinds.
enum : SInt16 { kOverlayNone = 0, kOverlayRect = 1, kOverlayOval = 2, kOverlayHeld = 3 };
// getSelectRect's results.
enum : SInt16 { kSelectNone = 0, kSelectDragged = 1, kSelectHeld = 2 };

// A clicked polygon ends by itself at this many points.
inline constexpr int kMaxClickedPoints = 100;
// The placing tools' limit: the TV frame inset by this much.
inline constexpr short kPlacingInset = 3;

// What the drawing asks of the main window above it. Until the window registers, no overlay shows,
// no group button lights and no stamp dock keeps names.
struct DrawNewObjectsHooks {
    static constexpr const char* kHookBag = "editor.drawNewObjects";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The grey overlay over the TV picture and over the cell map (kind, rectangle in window
    // coordinates); kind 0 clears it.
    Slot<void(SInt16 kind, Rect r)> drawGrayRect_tvRect{"drawGrayRect_tvRect", [](SInt16, Rect) {}};
    Slot<void(SInt16 kind, Rect r)> drawGrayRect_mapRect{"drawGrayRect_mapRect", [](SInt16, Rect) {}};
    // A polygon over the TV picture; no points clears it.
    Slot<void(const Point* points, int count)> drawGrayPoly_tvRect{"drawGrayPoly_tvRect",
                                                                   [](const Point*, int) {}};
    // A button of the main window's button group is highlighted through the loader's port
    // (machine/loader_hooks.h: hiliteGpButton).
    // The stamp dock takes a placed stamp's name (when the preference's stamp dock is on).
    Slot<void(const char* name)> addMyDock{"addMyDock", [](const char*) {}};
};

inline DrawNewObjectsHooks& drawNewObjectsHooks() {
    return hooks::Hooks<DrawNewObjectsHooks>::get();
}

// ---- Geometry -----------------------------------------------------------------------------------

// A press becomes a drag once the mouse is more than 1 pixel from the start in either direction.
bool pressBecomesDrag(Point start, Point mouse);
// The grey frame spanned by start and mouse, corners ordered; with square the side is the larger
// of width and height (the right or bottom edge moves); clipped to limit.
Rect grayFrame(Point start, Point mouse, const Rect& limit, bool square);
// The selection frame: start and mouse with ordered corners, inside limit whose top edge moves
// down by 1 and whose bottom and right edges move in by 1.
Rect selectFrame(Point start, Point mouse, const Rect& limit);
// The 7 x 7 box about a polygon's start that closes (or, first, cancels) it.
Rect closingBox(Point start);
// The point kept inside limit (onto its border when it left it).
Point pinToLimit(Point p, const Rect& limit);

// ---- Trackers -----------------------------------------------------------------------------------

// The grey frame of the rectangle and oval tools: a press that becomes a drag, or that is kept
// still long enough to magnify the view.
class GrayFrameTracker {
public:
    GrayFrameTracker(Point start, Rect limit, UInt32 pressTick, bool mayZoom)
        : start_(start), limit_(limit), last_(start), pressTick_(pressTick), mayZoom_(mayZoom) {}
    // True when the press is due to magnify the view now (about last()): a long press of
    // kTempZoomTicks (drag_tracking.h) that has not become a drag.
    bool dueForZoom(UInt32 now) const;
    // The view was magnified: from now on the press is a drag.
    void zoomed() {
        zoomed_ = true;
        drag_ = true;
    }
    // One reading; false when the mouse did not move (nothing changes).
    bool reading(Point mouse, bool square);
    Rect frame() const { return frame_; }
    Point last() const { return last_; }
    bool isDrag() const { return drag_; }
    bool isZoomed() const { return zoomed_; }

private:
    Point start_;
    Rect limit_;
    Point last_;
    UInt32 pressTick_;
    bool mayZoom_;
    bool drag_ = false, zoomed_ = false;
    Rect frame_{0, 0, 0, 0};
};

// The corners of a clicked polygon.
class PolyClickTracker {
public:
    enum class Click { kAdded, kClosed, kCancelled, kEnded };
    PolyClickTracker(Point start, Rect limit) : start_(start), limit_(limit) {}
    // A click (event 1) or a repeated click at the same place (event 2) at a point (pinned).
    Click click(Point at, short event);
    bool full() const { return int(points_.size()) >= kMaxClickedPoints; }
    const std::vector<Point>& points() const { return points_; }
    // Start, the clicked points and the mouse, as the overlay shows them.
    std::vector<Point> outline(Point mouse) const;

private:
    Point start_;
    Rect limit_;
    std::vector<Point> points_;
};

// The selection rectangle with its hold: a rectangle dragged, then kept still for more than the
// hold ticks, is held until the mouse moves again.
class SelectRectTracker {
public:
    struct Reading {
        bool moved = false;
        bool enteredHold = false;
        // The cursor to show now (-1: leave it).
        short cursor = -1;
    };
    SelectRectTracker(Point start, Rect limit, short holdCursor, long holdTicks, short startCursor,
                      UInt32 pressTick);
    Reading reading(Point mouse, UInt32 now);
    bool held() const { return held_; }
    bool everMoved() const { return everMoved_; }
    Rect frame() const { return frame_; }

private:
    Point start_, last_;
    Rect limit_;
    short holdCursor_, startCursor_;
    long holdTicks_;
    UInt32 pressTick_, stillSince_;
    bool everMoved_ = false, held_ = false;
    short shownCursor_ = 0;
    Rect frame_;
};

// ---- The drawing ------------------------------------------------------------------------------

// Tracks a frame from start while the button is held (shape 0 rectangle, 1 oval), with the
// temporary zoom of a long press and the square of the shift key; true when the frame is not
// empty.
Boolean getGrayRect2(WindowRef window, Point start, Rect* out, const Rect* limit, SInt16 shape);
// The same without the temporary zoom, the square and the drawn frame.
Boolean getGrayRect(Point start, Rect* out, const Rect* limit, SInt16 shape);
// A clicked polygon from start; its bounds to out. The polygon, or none.
PolyHandle getGrayPoly(Point start, Rect* out, const Rect* limit);
// The same as a region.
RgnHandle getGrayRgn(Point start, Rect* out, const Rect* limit);
// A selection rectangle: 0 none (cancelled, or of zero width or height), 1 dragged and released,
// 2 held still longer than holdTicks and then released.
SInt16 getSelectRect(Point start, Rect* out, const Rect* limit, long divisor, SInt16 holdCursor,
                     long holdTicks);
SInt16 getSelectRect(Point start, Rect* out, const Rect* limit, long divisor, SInt16 holdCursor);
SInt16 getSelectRect(Point start, Rect* out, const Rect* limit, long divisor);
// The frame's size in board units, each divided by divisor, in the XY meter (frames inside the TV
// frame only).
void dispSizeMeter(const Rect* r, long divisor);
// The press handler of the placing tools on the TV picture; true when it handled the press.
Boolean putBlanceRect(WindowRef window, Point where);
// The object for the current tool, or none.
OBJ** putBlanceRect2(WindowRef window, Point where);
// Shows an object's stamp (or, without an object, the first object of that stamp number) in the
// stamp palette and its name in the message line.
void stampSelect(OBJ** obj, SInt16 stampNumber);

// Fills the slots of the layers below that the drawing answers.
void registerDrawNewObjects();

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::DrawNewObjectsHooks>;
