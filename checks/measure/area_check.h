// The solder-paste area check of kind-10 objects.
//
// One camera field is rendered once into a paste / no-paste picture (checks/measure/
// area_rendering.h); every area object of the field then takes the rendered paste blocks that touch
// its mask and is judged on three things against its area record (SolPasteParam): the change of
// paste area, the shift of the paste's centre of gravity and the covering of the taught shape.
//
// Guarantees:
//  - A field rendering is reused by the next object of the same field, with the same
//    full-resolution flag, outside analysis and without a pending re-check, for up to 180 ticks of
//    the clock in use (q7n::time); the 181st tick renders anew.
//  - A block belongs to the first object of its field that touches it ("used" mark); a later
//    object that touches nothing else is searched alone once (recovery, code bit 0x100) and is
//    otherwise NG 15.
//  - Nothing divides by a mask with no pixel: no block touches such a mask (NG 15), and a match
//    against zero taught pixels is 0 (NG 16).
//  - An object of kind 10 without its area record is NG 15 with a log line; it is never passed.
//  - Nothing here runs on two threads: the static state and the scratch worlds are unguarded.
#pragma once

#include <cstdint>

#include "camera/live_view_step.h"
#include "checks/measure/area_record.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::measure {

// NG codes of the area check, ORed into the object's NG code.
enum AreaCode : SInt16 {
    kAreaTooLittle = 11,
    kAreaTooMuch = 12,
    kAreaShifted = 13,
    kAreaNotFound = 15,
    kAreaShapeDiffers = 16,
};
// Bit of the NG code: the paste was found only by the recovery search.
inline constexpr SInt16 kAreaRecovered = 0x100;
// A field rendering younger than this many ticks is reused.
inline constexpr std::uint32_t kAreaReuseTicks = 180;
// The key of the alert shown when the automatic sensitivity setting finds no paste at all.
inline constexpr const char* kAreaAutoEmptyError = "AreaAutoEmptyError";

// The overlay over the camera view, on which found paste is painted. The window toolkit's panels
// fill these; unset, nothing is painted.
struct AreaCheckHooks {
    static constexpr const char* kHookBag = "checks.measure.areaCheck";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // A transparent overlay over the live view rectangle (main window coordinates); null when none
    // could be made.
    Slot<WindowRef(Rect tvRect)> openOverlayWindow{"openOverlayWindow",
                                                   [](Rect) -> WindowRef { return nullptr; }};
    // Hides and releases an overlay that openOverlayWindow gave.
    Slot<void(WindowRef overlay)> closeOverlayWindow{"closeOverlayWindow", [](WindowRef) {}};
    // Paints the region (main window coordinates) on the overlay with a 50 % grey blend: red for
    // an NG object, blue for a good one.
    Slot<void(WindowRef overlay, RgnHandle region, bool ng)> paintOverlayRegion{
        "paintOverlayRegion", [](WindowRef, RgnHandle, bool) {}};
};

AreaCheckHooks& areaCheckHooks();

// An area object's result back to its start, as for an object passed without inspection: match
// 100, excess and shortfall 0, the area difference the mean of its two limits.
void resetSolderAreaResult(OBJ** obj);

} // namespace q7n::measure

extern template class q7n::hooks::Hooks<q7n::measure::AreaCheckHooks>;

// Tick of the last field rendering (0 forces a new one).
extern std::uint32_t gLastTickForAreaMeasure;
// Non-zero while the area editor runs its automatic sensitivity setting.
extern SInt32 gAreaAutoSettingParam;
// The checks outside a run since the overlay was opened, and the overlay itself, are
// gInspectAreaMeasure_OverLayWin and gOverLayTVWin (camera/live_view_step.h): the live-view
// refresh reads them.

// Judges an area object in the board world that matches it (the live frame for a full-resolution
// object). True after a judgement or when nothing was measured (no IIDC camera path); false only
// when the automatic sensitivity setting found no paste at all.
Boolean InspectAreaMeasure(OBJ** obj, GWorldPtr world);
// The two variants, each with its own field state: reduced board image (10), full resolution (20).
Boolean InspectAreaMeasure10(OBJ** obj, GWorldPtr world);
Boolean InspectAreaMeasure20(OBJ** obj, GWorldPtr world);
// Closes the overlay of the checks outside a run, when there is one (also one a check in analysis
// or the fast mode left up after zeroing the count); the live-view refresh calls it.
void ifNeedCloseOverlayWindow();
// Frees the blocks the two variants keep and forgets their renderings (application exit).
void disposeAreaCheckState();
