// The corner reference of kind-131 objects ("KADO"): at the start of a board side it measures how
// far a board edge lies from the centre of the camera field along one axis, and the run turns that
// distance into the stage offsets gRazuRuvOffsetX / gRazuRuvOffsetY (machine/stage_moves.h) that
// every later move of the side carries.
//
// The measurement looks at the object's rectangle of the frame: along the search axis it sums the
// brightness and the diagonal edge response of every column, normalises the edge profile to the
// rectangle's height and takes the strong edge that separates the brighter half from a flat one.
//
// Guarantees:
//  - The caller's image is never changed: the edge image is made in a work world of its own.
//  - A failed measurement (too small an area, no usable edge) shows its alert, writes no found
//    position, leaves the quality 0 and answers 0; column 0 never counts as an edge.
//  - At most one visible corner reference lives on a side (BookingRazuRuv refuses a second).
// Main thread only, inside the inspection step; the alerts are modal.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::measure {

// The smallest work area after its 1-pixel inset, and the alerts of the failures.
inline constexpr int kCornerMinColumns = 128;
inline constexpr int kCornerMinRows = 64;
inline constexpr short kCornerSmallList = 128, kCornerSmallItem = 20;
inline constexpr short kCornerFlatList = 129, kCornerFlatItem = 87;
// The note shown by the lighting menu on a machine without DOAL lighting.
inline constexpr short kCornerNoDoalList = 129, kCornerNoDoalItem = 58;
inline constexpr const char* kCornerExistsKey = "Because it has already existed, it can't be put.";
// The lighting menu: its items and the lighting world kind each one sets (byte 195).
inline constexpr const char* kCornerLightingItems = "MAIN Light;MAIN+DOAL;DOAL;SIDE";
inline constexpr UInt8 kCornerLightingKinds[4] = {0, 2, 3, 4};

// What the profile analysis found, in columns of the inset work area.
struct CornerEdge {
    enum Failure { kNone, kTooSmall, kFlat };
    Failure failure = kNone;
    int found = 0;   // the edge column, 0 none
    int quality = 0; // 100 - 100 s, truncated
};

// The profile analysis: I the brightness and E the edge response of each column, height the
// rows summed. E is changed (reduced by its minimum and scaled to the height).
CornerEdge analyseCornerProfiles(const std::vector<long>& I, std::vector<double>& E, int height);

} // namespace q7n::measure

// The measurement on rect of world: the signed pixel distance from the centre of the camera field
// to the edge (0 none); *result 1 when an edge was found, *vertical 1 when the vertical axis was
// searched. Writes the object's found position (byte 184 vertical, 185 horizontal) and quality.
long RazuRuv_By_edge(OBJ** obj, GWorldPtr world, Rect rect, unsigned char* result, unsigned char* vertical);
// The start-of-side measurement: zoom and lighting of the object, the move and capture, the run's
// judgement of the object. 1 go on, 0 stop the side; 1 at once for any other kind.
short CheckRazuRuv(OBJ** obj, WindowRef window, GWorldPtr world);
// The object's lighting pop-up menu, with the measured offset shown when there is one.
void MenuRazuRuv(OBJ** obj);
// Before an object is placed: 0 when it is a corner reference and the side already holds a visible
// one (the refusal is shown), else 1.
short BookingRazuRuv(OBJ** obj);
// Both stage offsets back to 0.
void Razuruv_ClearOffset();
