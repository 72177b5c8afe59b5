// Autofocus of the up-down camera: the focus grid over the live frame and the choice of a focus
// target in it, the hill-climbing search over Z on a window of the live frame, the autofocus mode
// setting ("afmode" of "af.plist"), the stage-move hook and the set-up of a focus stamp.
//
// The sharpness is the edge level of the live frame world (getNoiseLevel_100), floored to
// hundredths before any comparison so that noise below that never counts as an improvement.
// Heights are those of the up-down camera (0.01 mm above the side's standard height).
//
// Main thread only; the search blocks its caller for every move and measurement.
#pragma once

#include <functional>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

// The focus grid of a frame: square cells of side s in n columns (at most ten measured) and three
// rows, inset by ih and iv; the four corner cells are never measured.
struct FocusGrid {
    short s = 0;
    int n = 0;
    int iv = 0;
    int ih = 0;
    Rect frame{};
    // The cell of row r, column c.
    Rect cell(int r, int c) const;
    static bool isCorner(int r, int c, int n) { return (r == 0 || r == 2) && (c == 0 || c == n - 1); }
};
FocusGrid focusGridOf(const Rect& frame);

// The step table of the search.
inline constexpr int kFocusSteps[4] = {100, 50, 20, 10};

// The search as a state machine on its two actions, so that its path can be followed on any
// level curve: move to a height, and measure there (the level before flooring).
struct FocusSearch {
    std::function<void(long height)> moveTo;
    std::function<float()> measure;
};
// Runs the hill climb from cur within [low, high] (mode 5 widens them by 100 around cur) and ends
// with a move to the best height found; the best height.
long runFocusSearch(const FocusSearch& io, long cur, long low, long high, int mode);

// The focus target of the live frame (its tag names the debug file "mytarget<tag>.tiff").
Rect getFocusTarget(int tag);
// The hill climb on the live frame: mode 2 the window, mode 1 a 100 x 100 square at the frame's
// centre, other modes the whole frame; leaves the camera at the best height found.
void autoFocus(int mode, Rect window);
// Entry points of the extended autofocus: none is served here, they do nothing (the last two
// answer 0, failure, and leave the out height as it was).
void autoFocus(int mode, Rect window, Point point, WindowRef window2, GrafPtr port);
long autoFocus(int mode, Rect window, Point point, WindowRef window2, GrafPtr port, Point panelPoint);
long autoFocus(int mode, Rect window, Point point, WindowRef window2, GrafPtr port, Point panelPoint,
               int flag, long startHeight);
long autoFocus(int mode, Rect window, Point point, WindowRef window2, GrafPtr port, Point panelPoint,
               int flag, long startHeight, long* outHeight);
// "afmode" of "af.plist" in the application-support folder "velkora_AOI"; 0 when absent.
long getAfMode();
// Remembers the last stage move point and window; 0.
long AFOperation(LongPoint movePoint, WindowRef window, GrafPtr port);
// Measures every cell of the grid on a copy of the live frame that is then discarded.
void focusTest();
// A z-focus stamp of focus type 0 (manual: a 59 x 59 grey stamp) or 1 (autofocus).
void initFocusStampType(OBJ** obj, int type);
