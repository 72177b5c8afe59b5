// The bad marking's settings: the preference words and the entries of the configuration table that
// the marking settings panel writes and the NG review and marking read.
#pragma once

#include <cstddef>

#include "model/settings/prefers.h"

namespace q7n::marking {

// Preference words (32-bit, offsets of the stored record).
enum MarkingPrefOffset : std::size_t {
    kPrefMarkerOffsetX = 710,      // pen offset from the camera centre, stage units
    kPrefMarkerOffsetY = 714,      //
    kPrefBadMarkingWaitTime = 718, // pen wait, hundredths of a second
    kPrefOverMarking = 722,        // short strokes around each mark (controller type 2 only)
    kPrefPenHomeX = 774,           // the marking pen's home position
    kPrefPenHomeY = 778,           //
    kPrefTooManyNGLimit = 782,     // NG count from which the four corners are marked; 0 off
    kPrefNgSortKey = 862,          // order of the NG places
    kPrefTenKeyLetterMode = 874,   // 2: letters A..Z give categories 10..35
    kPrefAutoReviewMode = 1574,    // automatic review; 1 also disables letter and keypad codes
    kPrefMarkingRunOption = 1658,  // the marking settings' second option, read by the marking run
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

// The review display's preference words (offsets of the stored record).
enum RecheckPrefOffset : std::size_t {
    kPrefReviewDisplayBits = 1564,    // byte: bit value 4 fillet overlay, 64 gain also at 320 pixels
    kPrefPackReferenceText = 1870,    // 32-bit, not 0: a pack shows its reference text above the frame
    kPrefPackChildPicture = 2030,     // byte: bit value 4 a pack shows its first NG child's picture
    kPrefNgFrameStyle = 2600,         // 32-bit: bit 16 texts and picture box, bit 21 no box, low 16 pen
    kPrefNgFrameColor = 2604,         // 32-bit: 0x00RRGGBB of the NG frames
    kPrefResultTextSize = 2608,       // 32-bit: text size of the review's result texts (9..48)
    kPrefReviewWorkImage = 2612,      // 32-bit, not 0: the review magnifies the camera picture twice
    kPrefReviewObjectLighting = 2616, // 32-bit: bit 0 the review applies the object's lighting world
    kPrefTabToggle = 2620,            // 32-bit, not 0: the pack symbol is drawn over the review place
};

} // namespace q7n::marking
