// The blowhole detectors of the through-hole check, one per detection item kind: dark holes (a
// brightness ceiling), bright holes (a floor) and red holes (a band of redness). Each marks
// candidates in a copy of the hole image, cuts them into blobs, keeps the compact ones inside the
// joint and, for dark and bright holes, confirms each in two passes with shifted thresholds.
//
// All images are 32-bit with the bytes A, R, G, B in memory order and the size of the working
// rectangle. The lead map holds the classes of ThroughHole_FindLead (lead white, excluded green,
// other lead-coloured blob red, the rest black); the mask image is white outside the object's
// mask region.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::stampkinds {

inline constexpr int kDetectHoleMax = 30;

// The holes one item recorded, in hole-image coordinates (bottom and right exclusive). A hole a
// confirmation pass drops is emptied (all zero) and stays counted.
struct DetectHole {
    SInt32 count = 0;
    Rect holes[kDetectHoleMax]{};
    SInt32 areas[kDetectHoleMax]{};
};

} // namespace q7n::stampkinds

void ThroughHole_DetectDarkHole(q7n::stampkinds::DetectHole* record, OBJ** obj, Rect work, const vImage_Buffer* hole,
                                const vImage_Buffer* leadMap, const vImage_Buffer* mask, int threshold, int step,
                                int passes, int minimumSize, const q7n::plist::Dict& item);
void ThroughHole_DetectBrightHole(q7n::stampkinds::DetectHole* record, OBJ** obj, Rect work,
                                  const vImage_Buffer* hole, const vImage_Buffer* leadMap, const vImage_Buffer* mask,
                                  int threshold, int step, int passes, int minimumSize);
void ThroughHole_DetectRedHole(q7n::stampkinds::DetectHole* record, OBJ** obj, Rect work, const vImage_Buffer* hole,
                               const vImage_Buffer* leadMap, const vImage_Buffer* mask, int threshold, int step,
                               int minimumSize, int floor);
// Marks green every pixel of the work image whose redness (R when above G and B, else 0) lies in
// low..high and whose lead-map pixel is neither lead nor excluded.
void ThroughHole_ExtractRedHole(vImage_Buffer* work, const vImage_Buffer* leadMap, int low, int high);
