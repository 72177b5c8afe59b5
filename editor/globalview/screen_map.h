// The screen map of the live view without its drawing: with the 2x digital zoom the live view
// shows half of the camera frame, and the screen map (a small overview of the whole frame in the
// main window's picture-preview strip) marks that half with a red frame. Here: where the frame
// lies on the map, when an unforced redraw is due, how dragging the frame or the picture moves the
// zoomed part (gZoomRect), and how holding the mouse beyond the live view's border moves it. Also
// the camera and lamp entry points other subsystems call. Main thread only.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::globalview {

// The frame of the zoomed part on a screen map of `area` for a world of `worldBounds`: the world
// fitted (aspect kept, centred) into area inset by 1; with the zoom on, that halved about its
// centre and moved by the zoomed part's place, and the map's scale (map width / world width).
// With the zoom off the fitted rectangle and 0.
double screenMapZoomFrame(Rect worldBounds, Rect area, bool zoomed2x, Rect zoomRect, Rect* frame);

// Whether a redraw of the screen map is due; remembers what it drew. Unforced calls draw at most
// every fourth time, and only when the stage or the zoom changed or a forced draw came before.
class ScreenMapThrottle {
public:
    bool due(bool force, LongPoint stage, short zoomState);
    void reset() { *this = ScreenMapThrottle{}; }

private:
    long calls_ = 0;
    int cycle_ = 0; // 0 .. 3; -1: draw at the next chance
    bool autoUp_ = false;
    bool drawnOnce_ = false;
    LongPoint stage_{};
    short zoom_ = 0;
};

// The zoomed part moved from where a drag started: by direction x (mouse movement / scale) in
// each axis (truncated), moved back inside the frame's bounds without being resized. Direction
// +1 drags the red frame on the map, -1 drags the picture itself.
Rect draggedZoomRect(Rect start, Point mouseMove, int direction, double scale, Rect frameBounds);

// The movement of edge tracking with the mouse at `where` near border `edge` (0 left, 1 right,
// 2 top, 3 bottom, 4 to 7 the corners from the top left clockwise) of the live view area.
Point trackingMovement(Point where, short edge, Rect liveView, short frameWidth, short frameHeight);
// The zoomed part moved by the movement and kept inside the live view area grown by half a frame
// on every side.
Rect trackedZoomRect(Rect zoomRect, Point delta, Rect liveView, short frameWidth, short frameHeight);

// The camera and lamp entry points: the flag of the CS5260 camera (set by the controller
// identification), and the lamp-life checks, which check nothing: the lamp is fine and no
// interval is due.
extern Boolean gCS5260Camera;
void SetCS5260Camera();
long doCheckLampLife(long flag);
long doCheckLampLifeInterval(Boolean stopped);

} // namespace q7n::globalview
