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
// The checks below the run are plain calls; those of subsystems not built yet go through the run's
// checks port (checks_port.h), and one that is not configured leaves the object NG rather than
// passing it unseen.
// Main thread only, inside one idle step.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Sum of the judgement times of the board, microseconds.
extern SInt32 gTTLInspectTime;
// A re-check of NG objects from the review editor is running.
extern UInt8 gRechekStart;

// Judges one object in the world. False when the check was broken off (stop, out of frame,
// missing picture) or when the kind's check stops the run; good or NG stands in the object's NG
// flag, NG code and score.
Boolean checkObjOne(WindowRef window, GWorldPtr world, OBJ** obj);

// Gives the object its first picture when it has none: its stamp's pictures turned to the object,
// or the capture itself (then the object is taught, not judged, and marked finished). False when
// no picture could be had; the running stopwatch's time becomes the object's inspection time.
Boolean GetObjectPicture(GWorldPtr world, OBJ** obj);
// Hides the analysis overlay window when it is shown and the analysis was not started from the
// stamp debugger panel (which keeps its overlay); true when it was hidden.
Boolean HideOverLayTVWin();

namespace q7n::inspection {
// Whether checkObjOne hands obj, judged in world, straight to the ordinary object check: a
// rectangle or an oval with its pictures, inside the world, not yet judged, on the world it is
// given (no lighting world of its own, no template search first), without the fillet or histogram
// checks.
bool judgedByBasicCheck(GWorldPtr world, OBJ** obj);
// The fields checkObjOne clears in an object before its kind's check (the stopped-alert run flag,
// the found offset and the measured angle); clearing them twice leaves the same record.
void clearBeforeJudgement(OBJ** obj);

// Puts checkObjOne into the judgement hooks, through which the libraries below the run reach it:
// the one-object check (inspection/check_one.h), the group checks and the fillet leads. The run's
// own files call checkObjOne plainly.
void registerObjectChecks();
} // namespace q7n::inspection
