// Moving the corners and the find area of a group instance with the mouse, as state machines fed
// by press, move and release events, with their geometry as pure functions.
//
// Coordinates are those of the member rectangles (+10), as in the live video world; the board
// view converts its mouse points before feeding them. Drawing the outlines while tracking is the
// board view's business: a tracker only keeps the rectangles it would draw.
#pragma once

#include <array>
#include <vector>

#include "model/objects/obj_record.h"

// ---- Geometry ----------------------------------------------------------------------------------

struct StretchFactors {
    double sx = 1;
    double sy = 1;
};
// The four grab handles of an instance drawn around r: an 8 x 8 square outside each corner
// (top-left, top-right, bottom-right, bottom-left), inset by 2 on each side.
std::array<Rect, 4> groupHandleRects(const Rect& r);
// The factors of a stretch of the group rectangle by handle 0 (top-left) or 2 (bottom-right)
// whose dragged corner is now at `corner`: the distance from the opposite corner over the
// starting width and height. With Shift only the factor that differs more from 1 is kept (the
// vertical one on a tie).
StretchFactors groupStretchFactors(const Rect& group, int handle, Point corner, bool shift);
// r relative to the anchor, its left and right times sx and its top and bottom times sy (a factor
// of 1 leaves them), rounded half away from zero, moved back.
Rect stretchRectFrom(const Rect& r, Point anchor, StretchFactors f);
// The stored find-area extent (vertical, horizontal) of a drag by (dh, dv): swapped for an
// instance turned by 90, 270 or -90 degrees; outside the live world halved when the view is
// zoomed and the member is not, doubled when the view and the member differ the other way.
struct FindExtent {
    SInt16 v = 0;
    SInt16 h = 0;
};
FindExtent groupFindExtent(long dh, long dv, long angle, bool liveWorld, short viewZoom, bool memberZoomed);

// ---- Trackers ----------------------------------------------------------------------------------

// Stretching an instance by a corner handle. press hit-tests the handles stored in the record;
// move recomputes every member's stretch rectangle (+136 of its record); release applies the
// stretch (0) or cancels it (1) when a member collapsed or the stretched members leave the
// visible area.
class GroupStretchTracker {
public:
    // False when the click is on no handle of obj's record (nothing is tracked then).
    bool press(OBJ** obj, Point click) { return press(obj, click, click); }
    // The same where the handles (drawn in view coordinates) are hit by `click` and the stretch
    // is measured from `boardClick`, the same point in the members' coordinates.
    bool press(OBJ** obj, Point click, Point boardClick);
    void move(Point mouse, bool shift);
    short release(const Rect& visible);
    bool tracking() const { return obj_ != nullptr; }
    // The members' rectangles as they would be drawn now.
    const std::vector<Rect>& outlines() const { return outlines_; }

private:
    OBJ** obj_ = nullptr;
    std::vector<OBJ**> members_;
    std::vector<Rect> outlines_;
    int handle_ = -1;
    Rect group_{};
    Point anchor_{};
    Point grab_{}; // the click's distance from the dragged corner
    StretchFactors factors_;
};

// Setting the find area of an instance: the frame is the instance's union enlarged by the drag on
// every side; release stores the extent (0) or cancels (1) when the frame leaves the visible area.
class GroupFindAreaTracker {
public:
    // False for an ungrouped object. The frame grows from `viewUnion` when given (the members'
    // union in the coordinates of the clicks), else from the union of the member rectangles.
    bool press(OBJ** obj, Point click, bool ticks, const Rect* viewUnion = nullptr);
    void move(Point mouse);
    short release(const Rect& visible, bool liveWorld = true, short viewZoom = 0);
    const Rect& frame() const { return frame_; }

private:
    OBJ** obj_ = nullptr;
    bool ticks_ = false;
    Point click_{};
    Rect union_{};
    Rect frame_{};
    long dh_ = 0;
    long dv_ = 0;
};
