// Joining camera frames into one image world, for objects larger than one frame (a long bar code),
// and the small resolution corrections that make neighbouring frames meet without a seam.
//
// The joined world keeps the coordinates of the camera frame: the frame at the start position
// covers tvRect, further frames lie to its right (positive column count) or left (negative),
// below (positive row count) or above (negative). Image right and down correspond to smaller
// stage x and y. The caller owns the returned world and disposes of it.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::matching {

// Preference words of the joining (byte offsets of the stored record, 32-bit each).
enum JointPrefField : std::size_t {
    kPrefJointAdjustX = 978,        // correction of the resolution for frames side by side
    kPrefJointAdjustY = 982,        // the same for frames one above the other
    kPrefJointBaseResolution = 986, // the resolution for which both corrections were last valid
    kPrefJointReserved = 990,       // cleared with the corrections
    kPrefScanStepPercentX = 1338,   // step between camera fields, percent of the frame width
    kPrefScanStepPercentY = 1342,   // and of its height
};

// The resolution as the joining reads it (pixels per 1,000 stage units; 0 counts as 200).
SInt32 jointResolution();

} // namespace q7n::matching

// Joins |nx| extra frames horizontally and |ny| vertically around the stage position centre, the
// stage step computed with adjust added to the resolution. None when the world cannot be made, a
// move or capture fails or the operator's break is pending; the stage then stays where it stopped.
GWorldPtr JointTVScreen(LongPoint centre, short nx, short ny, short adjust);
// Joins around the stage's current position, stepping by the scan-step percentages and measuring
// the overlap of the first neighbouring column and row by picture matching. None when the world
// cannot be made, a move or capture fails or the operator's break is pending.
GWorldPtr JointTVScreenAuto(short nx, short ny);
// Re-bases both corrections after a change of the resolution so that resolution + correction stay
// what they were; false when the resolution had not changed.
Boolean UpDateJointAdjust();
// Default corrections: none, valid for the present resolution.
void initJointTVParam();

namespace q7n::matching {

// Puts the joining and bar-code defaults into the settings hooks (the preference upgrade and the
// system-configuration initialisation call them).
void registerJointAndBarcodeDefaults();

} // namespace q7n::matching
