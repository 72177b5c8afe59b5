// The angle check: how far a component is turned, for the angle object (kind 21, "ANGLE") and for
// a pack (kind 14) that holds one among its children, and the angle limit menu of the board view.
//
// During a run each object is found in the captured image, its area is cut out and handed to the
// angle-measurement program (angle_link.h); the angles come back in one batch and are judged here,
// object by object. The fields are those of model/objects/angle_fields.h: the limit in tenths of a
// degree (0 not set, 359 tracking), the pending bit and filter bits, the search margin, the pack's
// angle-area insets and the measured angle.
//
// Invariants:
//  - an object is pending (kPending of +338) from its submission until a record of the program's
//    reply carries its angle; a judgement always clears the bit;
//  - a pack's angle child is its FIRST child of kind 21; every further one has its limit cleared
//    when the pack is submitted, so that only one angle is measured per pack;
//  - settings chosen in the menu reach other objects only through a non-zero stamp number.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::measure {

// The returned angle in tenths of a degree, truncated towards zero. Values the program cannot
// mean (not a number, beyond ±360°) read as −3600, no angle measured.
SInt16 angleTenths(float degrees);

// Judges a returned angle for a pending object: stores the angle (+200); the object is NG with
// kind 26 when its limit is below the angle's magnitude (an angle on the limit is good); a pack's
// first angle child takes the angle and an NG with it. Clears the pending bit.
void angleJudge(OBJ** obj, float degrees);

// The three below under the names the other subsystems call (at the end of this header).
Rect angleAreaOfPack(OBJ** pack);
Boolean submitAngleImage(OBJ** obj, GWorldPtr world, int analysis);
Boolean angleMenuSelect(OBJ** obj, Boolean withDOAL);

// The first child of kind 21 of a pack, null when it has none (or obj is no pack).
OBJ** angleChildOf(OBJ** pack);

// The rectangle r inset along its longer side by insetLong percent of that side and along its
// shorter side by insetShort percent of that one (negative values grow it), each truncated to
// whole pixels; a square counts its height as the longer side.
Rect angleAreaInset(Rect r, int insetLong, int insetShort);
// ---- The angle limit menu ----------------------------------------------------------------------

// The menu's target: the chosen item's tag (0 until an item is chosen).
struct AngleCheckMenu {
    short selectedItem = 0;
    void menuAction(short tag) { selectedItem = tag; }
};

// Tags of the menu items: 1 "Non ", 2..13 "0.5".."6.0", 14 "my limit", 15 the separator, 99 "DOAL".
constexpr short kAngleMenuNone = 1;
constexpr short kAngleMenuMyLimit = 14;
constexpr short kAngleMenuSeparator = 15;
constexpr short kAngleMenuDOAL = 99;

struct AngleMenuItem {
    std::string title; // as shown (localised; "my limit" shows a limit of its own)
    short tag = 0;
    bool checked = false;
};

// The current choice for a limit: −1 for tracking, limit ÷ 5 + 1 for a multiple of 5, else 14.
short angleMenuChoice(SInt16 limit);
// The menu's items in order; the separator and "DOAL" only when withDOAL (the machine has DOAL
// lighting and the caller offers it).
std::vector<AngleMenuItem> angleCheckMenuItems(SInt16 limit, UInt8 lighting, bool withDOAL);

} // namespace q7n::measure

// The angle area of a pack: its rectangle inset by its own insets (+342, +344).
Rect getAngkeAreaInPack(OBJ** pack);

// Submits one angle or pack object of the captured image world to the angle-measurement program:
// finds it (matching offset), runs its base-line check when set, cuts out its area and sends it
// with the object pending. True when an image was sent. analysis: the trial of the setting panels.
Boolean Send_Angle_Measure_Image(OBJ** obj, GWorldPtr world, int analysis);

// The angle limit menu on an object of the board view (the current port): true when something was
// chosen (the object's modification day set, the program marked modified).
Boolean angleCheckMenuSelect(OBJ** obj, Boolean withDOAL);
