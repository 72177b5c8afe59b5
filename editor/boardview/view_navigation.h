// Moving the view by moving the stage: the eight move areas around the TV picture (a press moves
// the stage one screen pitch, held it repeats), the hand drag on the picture (optionally taking
// the objects along or spreading the active cell's objects apart), the idle cursor that tells
// which area, object part or tool lies under the mouse, and the scrolling of other drags when the
// mouse leaves the TV picture. The move areas themselves (walk, calcMoveButtonArea) are
// move_areas.h's. Main thread only.
#pragma once

#include "editor/boardview/move_areas.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::boardview {

// The part of the object under the mouse (0 none), written with gHitObj by adjustObjCus at every
// idle step and read by the press handlers.
extern SInt16 gObjHitPart;
// A pitch move was made while the mouse stays in the move areas (reset when it is outside).
extern Boolean gPitchMoved;
// The code of the pitch move the last press made (0 none) and the tick of that move.
extern SInt16 gDeltaCusMem;
extern UInt32 gLastPichMoveTick;

// 1-based number of the move area holding the point; 0 inside the TV frame or in no area.
SInt16 GetWalkFrameNo(Point pt);
// The code when the stage may move one pitch that way, kMoveRefused when not; other codes
// unchanged.
SInt16 limitCheck(SInt16 code);
// Moves the stage one pitch in the code's direction; the code, or 0 for a code outside 130..137.
SInt16 moveScreenPich(SInt16 code);
// The move code under the mouse (see limitCheck), 0 outside the areas; also pans the zoomed view.
SInt16 adjustWalkCus(Point pt, Boolean setCursor);
// The pitch move of the area under the point; the code.
SInt16 walker2(Point pt, Boolean setCursor);
// The press handler of the move areas and of the screen map in the preview rectangle.
SInt16 walker(Point pt);
// True when the point lies outside the rectangle.
Boolean outWindowWalkerSub(Point pt, const Rect* r);
// True when the point lies more than 20 pixels outside the rectangle; the point then becomes the
// centre of the move area on that side.
Boolean outWindowWalkerSub2(Point* pt, const Rect* r);
// Outside the rectangle, the pitch move of the area under the point; true when outside.
Boolean outWindowWalker(Point pt, const Rect* r);
// The idle cursor handler (job mode 1 selection, 2 stamp).
void adjustObjCus(SInt16 mode, Point pt);
// Drags the view with the mouse from a press at start (local); takeObjects moves the objects along.
void walkRound(WindowRef window, Point start, SInt32 takeObjects);
// Spreads the objects apart about a centre.
void expandScreen(Point centre, double scaleX, double scaleY);

// The geometry of the hand drag.
// The axis a Shift drag keeps, chosen by its first movement from the start: horizontal when it
// went farther across than down, else vertical; 0 before it moved.
inline constexpr SInt16 kDragHorizontal = 1;
inline constexpr SInt16 kDragVertical = 2;
SInt16 dragAxis(Point start, Point mouse);
// The spread's scale along an axis of the TV picture of the given size: half the size plus the
// drag, over half the size.
double spreadScale(short size, short start, short mouse);
// Where a coordinate goes when spread about start by scale (truncated toward start).
short spreadPlace(short c, short start, double scale);

struct NavigationHooks {
    static constexpr const char* kHookBag = "editor.navigation";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The screen map's owner: panning the zoomed view towards a move area and dragging the screen
    // map in the preview rectangle. Until the owner registers the zoomed view does not pan and the
    // map takes no drag.
    // Pans the zoomed view towards move area n (1..8).
    Slot<void(SInt16 area)> ScreenTrackingAuto{"ScreenTrackingAuto", [](SInt16) {}};
    // Drags the screen map within the preview rectangle; its result (0 nothing done).
    Slot<SInt16(Point pt, Rect preview)> DragScreenMap{"DragScreenMap",
                                                       [](Point, Rect) { return SInt16(0); }};
    // Application shell: the job cursor of a tool mode over the TV picture; the cell map's
    // rectangle and the cell-edit group's highlighted item (the map zoom is 11); without a main
    // window no map lies under the mouse.
    Slot<void(SInt16 mode)> setJobCus{"setJobCus", [](SInt16) {}};
    Slot<Rect()> cellMapRect{"cellMapRect", [] { return Rect{}; }};
    Slot<SInt16()> cellEditHiliteItem{"cellEditHiliteItem", [] { return SInt16(0); }};
};

inline NavigationHooks& navigationHooks() {
    return hooks::Hooks<NavigationHooks>::get();
}

} // namespace q7n::boardview

extern template class q7n::hooks::Hooks<q7n::boardview::NavigationHooks>;
