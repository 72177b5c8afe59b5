// The through-hole check (object kind 31): finds the lead in the solder joint of a leaded pin,
// optionally re-centres the object on the component body, looks for blowholes (voids in the
// solder) with up to fifty detection items of three kinds, and judges the joint NG (code 30) when a
// blowhole is at least the configured minimum size. The NG holes' rectangles are kept in the
// object's point-memory handle, one 8-byte rectangle each, in board-image coordinates.
#pragma once

#include "checks/stampkinds/through_hole_detectors.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::stampkinds {

inline constexpr SInt16 kBlowholeNGCode = 30;

// What the through-hole code asks of the layers above it. Unset: the setting panel is not open.
struct ThroughHoleHooks {
    static constexpr const char* kHookBag = "checks.stampkinds.throughHole";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The setting panel exists and its window is visible.
    Slot<bool()> ThroughHole_isWindowVisible{"ThroughHole_isWindowVisible", [] { return false; }};
};

ThroughHoleHooks& throughHoleHooks();

} // namespace q7n::stampkinds

// Judges one object on the current field's images; the analysis word non-zero shows the result.
// Always 1; the verdict is left in the object (NG flag, NG code, result size, NG hole list).
Boolean ThroughHole_Check(WindowRef window, GWorldPtr world, OBJ** obj, int analysis);
// Turns a copy of the hole image into the lead map in place (classes lead white, excluded green,
// other lead-coloured blob red, bluish black) and gives the lead's rectangle grown by 1 pixel
// through `leadRect` when one is given and a lead was found.
void ThroughHole_FindLead(OBJ** obj, vImage_Buffer* map, bool draw, bool centred, int sensitivity,
                          int minimumLead, Rect* leadRect);
// The displacement word by which the object has to move onto the component body; 0x80008000 when
// there is no body search or no answer.
SInt32 ThroughHole_FindBody(OBJ** obj);

extern template class q7n::hooks::Hooks<q7n::stampkinds::ThroughHoleHooks>;
