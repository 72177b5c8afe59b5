// What the move-point adjustment and the robot marker editor ask of the inspection and teaching
// layers above the machine: the picture and marker searches and the NC re-registration. Until
// those layers register, nothing is found and nothing is registered.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;
struct MarkerRec;

namespace q7n::machine {

struct MarkerServices {
    static constexpr const char* kHookBag = "machine.markerServices";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Searches the object's picture in the world. *score comes in as the acceptance level and
    // goes out as the found score; the answer is the found offset in screen pixels, h in the upper
    // and v in the lower 16 bits. Not found: score 0.
    Slot<long(GWorldPtr world, OBJ** obj, long* score)> FindChipPicture{"FindChipPicture",
                                                                        [](GWorldPtr, OBJ**, long* score) {
                                                                            if (score) *score = 0;
                                                                            return 0L;
                                                                        }};
    // Searches the marker in the area of the world; 0 when found, with the found centre (screen
    // pixels).
    Slot<short(GWorldPtr world, MarkerRec* record, Rect* area, Point* found)> markerSeek{
        "markerSeek", [](GWorldPtr, MarkerRec*, Rect*, Point*) { return short(-1); }};
    // Captures the live image and searches the marker; 0 when found, with the found point.
    Slot<short(MarkerRec* record, WindowRef window, GWorldPtr world, Rect* area, Point* found)> getMarker{
        "getMarker", [](MarkerRec*, WindowRef, GWorldPtr, Rect*, Point*) { return short(-1); }};
    // Clears the board's offsets and hands every object of the side to the NC re-registration.
    Slot<void()> real2NC_Resist_all{"real2NC_Resist_all", [] {}};
};

inline MarkerServices& markerServices() {
    return q7n::hooks::Hooks<MarkerServices>::get();
}

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::MarkerServices>;
