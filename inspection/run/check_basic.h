// The ordinary object check (checkObjOneBasic, declared with the judgement in
// inspection/judge/basic_judge.h): the parameters it takes from the object, the preference record
// and the configuration, gathered here so that they can be checked on their own.
#pragma once

#include <cstddef>
#include <span>

#include "inspection/check_basic_verdict.h"
#include "inspection/fillet/fillet_rules.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection::basic {

// Where the basic judgement reads the object.
enum : std::size_t {
    kObjPassPercent = 44,    // SInt16: the object's own pass mark (with flags bit 12)
    kObjWhiteLevel = 62,     // SInt32: low half white-threshold step, high half -15 high contrast
    kObjCellSize = 66,       // SInt16: difference-cell size
    kObjHueStep = 72,        // SInt16
    kObjSaturationStep = 74, // SInt16
    kObjAveraging = 76,      // UInt8 (signed): averaging size; +77 passes and default search margin
    kObjPassesByte = 77,
    kObjAxisRange = 78,   // UInt16: low byte horizontal, high byte vertical
    kObjSideRange = 182,  // UInt16: high byte along the longer side, low byte along the shorter
    kObjAngleLimit = 198, // SInt16: degrees
    kObjOptions = 206,    // UInt8: bit 0 passes from the averaging word, bit 1 volume check
};
// Flag word bits of the basic judgement.
enum : UInt32 {
    kBasicRedWorld = 1u << 9,
    kBasicBW11 = 1u << 11,
    kBasicOwnParameters = 1u << 12,
    kBasicNoTempRange = 1u << 13,
    kBasicInvert = 1u << 14,
    kBasicPassesFromWord = 1u << 15,
    kBasicBW16 = 1u << 16,
    kBasicSearchWithLimits = 1u << 24,
    kBasicStripCells = 1u << 26,
};

// Option bits.
constexpr UInt8 kOptionVolumeCheck = 0x2;
// How long analysis shows the found place of a search, in ticks.
constexpr unsigned long kFoundFrameTicks = 30;

// Added to the NG code (the verdict unchanged) when the colour replacement of the capture was weak.
constexpr UInt16 kWeakReplacementBit = 0x200;
// The buttons of the missing-picture alert.
enum : int { kReferStampOK = 1, kReferStampRepair = 2 };

struct BasicParameters {
    long averaging = 0;
    long passMark = 0;
    long ngCellMargin = 0;
    long passes = 1;
    long positions = 9;
    UInt16 axisRange = 0; // the per-axis search range for this call
    bool asksSearch = false;
    long hueStep = 0, saturationStep = 0;
    long whiteRange = 0; // white-threshold search range, 0 none
    ColourTolerances colour{};
    bool blackWhite = false;
};

// The parameters of the object with the current preference record and configuration.
BasicParameters basicParameters(OBJ** obj);

// An object of a field and the world the field's loop judges it in.
struct FieldObject {
    OBJ** obj;
    GWorldPtr world;
};
// Computes ahead, on the worker pool, the ordinary checks of the objects a field's loop is about to
// judge, in the loop's order, up to the first whose check reaches beyond the object (another kind,
// a turned shape, filters of other layers, colour replacement, searches that are not the object's
// own); each object's own turn then finishes its check in order as before, or judges it afresh
// where anything the check read has changed. What an earlier call computed and no turn took is
// forgotten first. Nothing is computed without a pool of two or more tasks, for fewer than two
// objects, in analysis or stamp debugging, or with the image cache on. Main thread only; the number
// of objects computed ahead.
std::size_t judgeAhead(std::span<const FieldObject> objects);
// Whether a check computed ahead waits for obj's turn.
bool computedAhead(OBJ** obj);
// How many checks computed ahead their turns have taken so far (a running count).
std::size_t takenAhead();
// Forgets what was computed ahead and not taken (the loop ended early), giving back the fields the
// computation had cleared in objects that nothing else changed since.
void dropAhead();

// The measure offset word of the best trial (its centre from the check rectangle's centre;
// horizontal in the high byte, vertical in the low), for a rotated shape turned back by its angle
// from the upright world it was judged in to the board's orientation; shared with the fillet
// judgement.
using q7n::inspection::fillet::measureOffsetWord;

} // namespace q7n::inspection::basic
