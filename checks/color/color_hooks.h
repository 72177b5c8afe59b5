// What the colour checks ask of the layers above them: the inspection run's object filter chain,
// the board view's gradation step and the calibration's channel-pick window. The application fills
// the bag at start-up; until then nothing is filtered or graded and there is no channel-pick
// window (it never opens, is never visible and hands over no values).
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

struct OBJ;

namespace q7n::color {

// The five values of the channel-pick window, in the order the window hands them over.
struct RorGorBValues {
    SInt32 rejectionOn = 0; // 0/1: the colour rejection between the two side-lamp frames
    SInt32 target = 1;      // 1 none, 2 red, 3 green, 4 blue, 5 any
    SInt32 step = 0;        // gain step of the colour pick
    SInt32 grayOutput = 0;  // 0/1
    SInt32 mergeView = 0;   // 0/1: both side-lamp frames shown as one
};

struct ColorHooks {
    static constexpr const char* kHookBag = "checks.color";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // The object's filter chain over rect of world (averaged companion world, averaging size).
    Slot<void(GWorldPtr world, Rect rect, GWorldPtr work, OBJ** obj, long averaging)> filtering{
        "filtering", [](GWorldPtr, Rect, GWorldPtr, OBJ**, long) {}};
    // The channel-pick window: opens it (true when it opened), whether it is visible, and its
    // values (0 with the values untouched when it is not visible).
    Slot<bool()> Open_RorGorB{"Open_RorGorB", [] { return false; }};
    Slot<bool()> isOpened_RorGorB{"isOpened_RorGorB", [] { return false; }};
    Slot<long(RorGorBValues* values)> getRorGorB_CocoaValues{"getRorGorB_CocoaValues",
                                                             [](RorGorBValues*) { return 0L; }};
    // The board view: an object's rectangle in view coordinates, in place; answers the factor from
    // view lengths to object lengths. Without the board view the rectangle stays as it is.
    Slot<double(Rect* rect, OBJ** obj)> Scratch_RectToViewRect{"Scratch_RectToViewRect",
                                                               [](Rect*, OBJ**) { return 1.0; }};
};

ColorHooks& colorHooks();

} // namespace q7n::color

extern template class q7n::hooks::Hooks<q7n::color::ColorHooks>;
