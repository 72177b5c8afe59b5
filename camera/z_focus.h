// The z-focus flag of every object (byte +460: bits 0 and 1 the type of the z-focus stamp that
// governs the object's cell, 0 none, 1 manual, 2 autofocus; bit 2 the marker bit) and the
// booking checks that refuse to place a special object where another one already claims the cell.
//
// The flags are derived data: zFocusFlagUpdateAll recomputes a side's (after a program load and at
// the start of an inspection); the cell updates keep them current while editing. In a cell with
// several enabled z-focus stamps the first in list order governs. The booking checks change
// nothing; they walk the current side in list order and stop at the first conflict; hidden
// objects never conflict. Main thread only.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"

// Recomputes every flag of the current side; the number of cells with two or more enabled
// z-focus stamps. The argument has no effect.
long zFocusFlagUpdateAll(long);
// Every flag of the side to 0; the number of objects.
long zFocusFlagDownAll();
// Every object of the cell that is not a z-focus stamp gets the value; the number written.
long zFocusFlagUpdateCell(LongPoint cell, UInt8 value);
// Every other object of a z-focus stamp's cell gets 1 or 2 by the stamp's focus type (0 for
// another kind); a null stamp is logged and gives 0.
long zFocusFlagUpdate(OBJ** stamp);
// Every other object of the stamp's cell (z-focus stamps included) gets the value.
long zFocusFlagUpdate(OBJ** stamp, UInt8 value);
// Every other object of the cell: type 1 or 2 replaces bits 0 and 1, 0 clears them.
long zFocusFlagUpdateSetType(OBJ** stamp, int type);
// Every other object of the cell: the marker bit set (on 1) or cleared (on 0).
long zFocusFlagUpdateSetMarkerBit(OBJ** stamp, int on);
// Every other object of the cell: bit number `bit` set (on != 0) or cleared.
long zFocusFlagUpdateBit(OBJ** stamp, int on, int bit);
// The object's type bits: 0 clears, 1 or 2 replaces; other types leave the byte. The new byte.
UInt8 setZfocusFlag(OBJ** obj, int type);
// Z-focus stamps of the cell that are not disabled (hidden ones included).
long dupCheckzFocusCell(LongPoint cell);
// A cell's flags after an object was cut or moved out of it; the type now governing, or 0.
long zFocusFlagUpdateCellAuto(LongPoint cell);
// Every non-hidden object of a z-focus stamp's cell (the stamp included) gets 0.
long removeZfocusFlag(OBJ** stamp);

// Booking checks: 1 allowed, 0 refused. Mode 2 refuses silently; other modes show the refusal.
short BookingZfocusSta(OBJ** obj, short mode);
short BookingZfocusSta(OBJ** obj);
// checks bit 0: no zBlock on the side; bit 1: no manual z-focus stamp in the cell; bit 2: no
// autofocus stamp in the cell. anyKind 0 checks z-focus stamps only. An empty key gives the
// standard text for the stamp rows.
short BookingZfocusSta2(OBJ** obj, short anyKind, short checks, short silent, const char* key);
short BookingZfocusSta2(OBJ** obj, short anyKind, short checks, short silent);
short BookingBrevanderBlock(OBJ** obj, short mode);
short BookingSpecialCell(OBJ** obj, short mode);
short BookingMarkerCell(OBJ** obj, short mode);

namespace q7n::camera {

// What the booking checks need of the board view.
struct ZFocusHooks {
    static constexpr const char* kHookBag = "camera.zFocus";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The cell of the view shown in the main window: where a new object would be placed. Without
    // a board view no cell is shown: the origin cell.
    Slot<LongPoint()> gNowScreenPoint{"gNowScreenPoint", [] { return LongPoint{0, 0}; }};
};

ZFocusHooks& zFocusHooks();

} // namespace q7n::camera

extern template class q7n::hooks::Hooks<q7n::camera::ZFocusHooks>;
