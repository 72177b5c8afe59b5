// The Doughnut check (object kind 17): a land, oval or rectangular, with the ring-shaped margin
// around it. In this order it judges the colour on the ring (how much of it shows the chosen
// channel above a threshold, and optionally whether such colour bridges the ring from its outer
// to its inner edge), copper foil inside the land (red-dominant blobs against a minimum size) and
// the land's content against the object's registered pictures.
//
// Guarantees:
//  - The verdict is left in the object: NG flag, NG code (108 foil, 113 too much colour on the
//    ring, 114 short circuit, 20 content like an NG sample, 1 content like no picture), the ring
//    percentage as the 32-bit score and the foil area percent in the foil result word.
//  - The lighting images of the field are only read: the red enhancement of the foil search works
//    on a copy, so later objects of the field see the pictures as they were captured.
//  - A record written by a newer program version is never passed unjudged: it comes out NG, and
//    the operator is told once per program run.
//  - The ring world is a 32-bit world whose bounds are the object's outer rectangle in image
//    coordinates (bytes alpha, red, green, blue); its red byte non-zero marks a ring pixel.
//
// Main thread only, inside the run's idle step or a setting panel's trial.
#pragma once

#include <vector>

#include "checks/stampkinds/doughnut_stamp.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::stampkinds {

inline constexpr SInt16 kDoughnutNGNoMatch = 1;  // the content matches no picture
inline constexpr SInt16 kDoughnutNGSample = 20;  // the content matches an NG sample picture
inline constexpr SInt16 kDoughnutNGFoil = 108;   // copper foil found in the land
inline constexpr SInt16 kDoughnutNGColour = 113; // too many neighbouring colours on the ring
inline constexpr SInt16 kDoughnutNGShort = 114;  // a short circuit across the ring
inline constexpr int kDoughnutSlotFoil = 8;      // result-message slots of the three texts
inline constexpr int kDoughnutSlotColour = 13;
inline constexpr int kDoughnutSlotShort = 14;

// The alert shown, once per program run, for a record of a newer program version.
inline constexpr const char* kDoughnutNewerFormat =
    "New \"Doughnut\" isn't being supported by this program version.";

// What the check asks of the windows above it: the overlay over the camera view on which a turned
// object's diagnostic picture is drawn. Unset there is no overlay and nothing is drawn over the
// camera view.
struct DoughnutHooks {
    static constexpr const char* kHookBag = "checks.stampkinds.doughnut";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Lays the overlay over the camera view rectangle (window coordinates): made on first use,
    // else moved to follow the main window; shown and cleared. False when there is none.
    Slot<bool(Rect tvRect)> openOverLayTVWin{"openOverLayTVWin", [](Rect) { return false; }};
    // Draws the picture on the overlay over the view rectangle, turned by the angle in degrees
    // about the rectangle's centre.
    Slot<void(const vImage_Buffer& picture, Rect viewRect, double angle)> drawOverLayTVWin{
        "drawOverLayTVWin", [](const vImage_Buffer&, Rect, double) {}};
    // Whether the overlay exists and is shown; hiding it.
    Slot<bool()> overLayTVWinShown{"overLayTVWinShown", [] { return false; }};
    Slot<void()> hideOverLayTVWin{"hideOverLayTVWin", [] {}};
};

DoughnutHooks& doughnutHooks();

// Hides the overlay when it is shown and the Doughnut panel is not open for editing (the panel
// keeps its trials' picture up). True when it was hidden.
Boolean HideOverLayTVWin();

// The ring world of an object (the mask of its judged ring), bounds the outer rectangle. Null when
// the rectangle is empty or memory is short; the caller disposes of it.
GWorldPtr doughnutRingWorld(OBJ** obj);

// The colour count over a ring world: every ring pixel is counted, and those whose channel of the
// source (16- or 32-bit, read at the same image coordinates) is above the threshold are counted
// again and marked (alpha 0x80); in display mode they are repainted in the channel's pure colour.
// A channel other than 0 .. 2 counts the ring and marks nothing.
struct DoughnutCount {
    long ring = 0;
    long over = 0;
};
DoughnutCount doughnutCountColour(GWorldPtr ring, GWorldPtr source, int channel, int threshold, bool display);

} // namespace q7n::stampkinds

// The panel's trial flags the check reads (mydelayTime, viewRedEyeAreaScale, isDoughnutEdtting)
// are declared with the stamp (doughnut_stamp.h), whose panel writes them.

// Set once the operator was told of a record of a newer program version; it stays set for the rest
// of the program run, so the alert comes once however many such objects are judged.
extern Boolean varsionOver;

// Judges one Doughnut object on the world; the analysis word non-zero shows the diagnostic picture.
// Always 1; the verdict is left in the object.
Boolean CheckDoughnut(WindowRef window, GWorldPtr world, OBJ** obj, int analysis);

extern template class q7n::hooks::Hooks<q7n::stampkinds::DoughnutHooks>;
