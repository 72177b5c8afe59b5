// Where the NG review and bad marking find their settings: the preference words and the entries
// of the configuration table they read, by name, and the few readings every part of the marking
// shares.
#pragma once

#include <cstddef>

#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::marking {

// Preference words (32-bit, offsets of the stored record).
enum MarkingPrefOffset : std::size_t {
    kPrefMarkerOffsetX = 710,      // pen offset from the camera centre, stage units
    kPrefMarkerOffsetY = 714,      //
    kPrefBadMarkingWaitTime = 718, // pen wait, hundredths of a second
    kPrefOverMarking = 722,        // short strokes around each mark (controller type 2 only)
    kPrefTooManyNGLimit = 782,     // NG count from which the four corners are marked; 0 off
    kPrefNgSortKey = 862,          // order of the NG places
    kPrefTenKeyLetterMode = 874,   // 2: letters A..Z give categories 10..35
    kPrefAutoReviewMode = 1574,    // automatic review; 1 also disables letter and keypad codes
    kPrefReviewAllObjects = 1686,  // every object, good or NG, goes to the review
    // The review editor's settings (32-bit words beside the recheck drawing's, 2600..2620).
    kPrefReminderInterval = 2624,   // seconds without activity before the reminder sound; 0 off
    kPrefMinJudgeInterval = 2628,   // microseconds between two Good decisions; -1 the cursor to NG
    kPrefTwoKeyConfirm = 2632,      // bit 0: Good needs o, k and NG n, g before it
    kPrefRelearnOnGood = 2636,      // not 0: Good with the picture first checks the object again
    kPrefReviewOverlay = 2640,      // not 0: the overlay picture over the recheck picture
    kPrefRemoteReview = 2644,       // not 0: the review pictures go to the remote-review partner
    kPrefSendWholeWindow = 2648,    // 1: the whole main window goes to the partner
    kPrefReviewCustomerMode = 2652, // 3: Good asks for the customer's password at login level 3
    kPrefStageExtentX = kPrefStageTravelX,
    kPrefStageExtentY = kPrefStageTravelY,
};

// Entries of the configuration table.
enum MarkingConfigEntry : std::size_t {
    kConfigMarkingMode = 23, // 0 none, 1 points, 2 edges, 3 points then edges
    kConfigEdgeMask = 24,    // edges top, right, bottom, left or the four corners (bits 0..3)
    kConfigEdgeLeft = 25,    // the board edges, stage units
    kConfigEdgeTop = 26,
    kConfigEdgeRight = 27,
    kConfigEdgeBottom = 28,
};

inline SInt32 pref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

inline bool hasNGFlag(OBJ** o) {
    return ((**o).flags & kObjFlagNG) != 0;
}

// The board edges, all four set (none is 0).
inline bool allEdgesSet() {
    return myConfig[kConfigEdgeLeft] != 0 && myConfig[kConfigEdgeTop] != 0 &&
           myConfig[kConfigEdgeRight] != 0 && myConfig[kConfigEdgeBottom] != 0;
}

inline LongRect configEdgeRect() {
    return LongRect{myConfig[kConfigEdgeLeft], myConfig[kConfigEdgeTop], myConfig[kConfigEdgeRight],
                    myConfig[kConfigEdgeBottom]};
}

} // namespace q7n::marking
