// The judgement of one object by its kind: the switch from an object's kind to the check that
// judges it, with the work common to every kind around it.
//
// Every object of the run passes through checkObjOne: from the step machine, the group checks,
// the pack judgement (a pack's children come back through the model's pack hooks), the fillet
// inclusion check and the lighting windows. Around the kind's own check it makes sure that the
// object lies inside the captured world, that it is judged once per board, that it is judged on
// its lighting world, that it learns a picture when it has none, that its time is measured, that
// its NG picture is registered and that the continuous-NG rule is applied.
//
// Every check family lies below the run, and the run calls each check plainly.
// Main thread only, inside one idle step.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Judges one object in the world. False when the check was broken off (stop, out of frame,
// missing picture) or when the kind's check stops the run; good or NG stands in the object's NG
// flag, NG code and score.
Boolean checkObjOne(WindowRef window, GWorldPtr world, OBJ** obj);

namespace q7n::inspection {
// Whether checkObjOne hands obj, judged in world, straight to the ordinary object check: a
// rectangle or an oval with its pictures, inside the world, not yet judged, on the world it is
// given (no lighting world of its own, no template search first), without the fillet or histogram
// checks.
bool judgedByBasicCheck(GWorldPtr world, OBJ** obj);
// The fields checkObjOne clears in an object before its kind's check (the stopped-alert run flag,
// the found offset and the measured angle); clearing them twice leaves the same record.
void clearBeforeJudgement(OBJ** obj);

// The NG code of the IC lead-gap check's answer: 8 for 0 (checked), 10 when it could not measure
// (32,767, or -1 when the break-off was not the operator's), else by the gaps found against those
// expected: 9 none, 28 more, 29 fewer.
SInt16 leadGapNGCode(short answer, SInt8 found, UInt8 expected);
// The analysis state a part check receives: the chip check the analysis value alone, the IC and
// character checks the analysis value combined with the re-check flag, so that an analysis begun
// with the button down (2) reaches them as such.
int partCheckMode(SInt16 kind, SInt16 analysis, UInt8 recheck);
// A pack's NG after the pack judgement: an accepted pack loses its NG unless it is the angle NG;
// a refused pack with the vertical-shift code becomes NG.
struct PackVerdict {
    bool ng;
    SInt16 code;
};
PackVerdict packVerdict(bool accepted, bool ng, SInt16 code);

// Puts checkObjOne into the judgement hooks, through which the libraries below the run reach it:
// the one-object check (inspection/check_one.h), the group checks and the fillet leads. The run's
// own files call checkObjOne plainly.
void registerObjectChecks();
} // namespace q7n::inspection
