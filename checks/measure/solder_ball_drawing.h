// The drawing of solder-ball objects (kind 134) on the board view and of the spots found by the
// solder-ball and flexible-board checks (kinds 134 and 135) wherever their results are shown.
//
// An object is drawn as its icon ("solderBall.png", or "solderBall+mask.png" with a mask region),
// framed, with the number of balls in a red box when it is NG, the areas its mask region leaves out
// when it is selected, and a red cross when the machine cannot run the check. The found spots are
// circles 6 pixels outside their rectangles, blinking: a view refreshed all the time shows them
// for about 0.4 s and hides them for about 0.4 s, measured on the clock in use
// (platform/system/clock.h), so that tests drive it on a fake clock.
//
// Blink state: the last object drawn, the time of the next toggle and a counter. Drawing another
// object, a mode other than 0, or a flexible-board object restarts the cycle with the circles
// shown, so that objects drawn by turns all show theirs. SolderBall_InitDrawResult forgets the
// last object. Main thread only: the state is unguarded.
//
// The icons are read once from the resources' images folder and kept until the program ends; a
// missing icon only leaves the icon out.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::measure {

// What the drawing asks of the board view and the main window above it. Unset, the NG frame colour
// is pure red and the mouse is never over the main window (no magnifier is drawn).
struct SolderBallDrawHooks {
    static constexpr const char* kHookBag = "checks.measure.solderBallDraw";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The board view's frame colour of a kind is asked of the histogram board's port, the lowest
    // that asks it (checks/learndiff/hist_board.h: getFrameColor).
    // The mouse position in the main window's coordinates.
    Slot<Point()> mainWindowMouse{"mainWindowMouse", [] { return Point{-32768, -32768}; }};
};

SolderBallDrawHooks& solderBallDrawHooks();

// The icon files.
inline constexpr const char* kSolderBallIcon = "solderBall.png";
inline constexpr const char* kSolderBallMaskIcon = "solderBall+mask.png";

// Whether this machine can run the solder-ball check (DOAL lighting with the new side lighting on).
bool solderBallMachineCan();

} // namespace q7n::measure

// Draws a kind-134 object at the view rectangle r in the current port; other kinds are ignored.
// showResult 1 also draws the found balls (drawSloderBallResult, mode 0, no offset).
void drawSloderBallType(OBJ** obj, Rect r, unsigned char showResult);
// Draws the found spots of an NG object of kind 134 or 135 into the context, or into a context
// made for the current port when it is null. A given context is drawn in QuickDraw coordinates
// (its transformation already flips them). Mode 0 blinks; mode 2 shows the spots at once; any
// other mode (and every kind-135 object) shows them without blinking, with a sharpened magnifier
// in place of the spot under the mouse. dx, dy (when either is non-zero) replace the entries'
// stored offsets.
void drawSloderBallResult(OBJ** obj, unsigned char mode, long dx, long dy, CGContextRef context);
// Forgets the last object drawn: the next drawing starts a new blink cycle.
void SolderBall_InitDrawResult();
