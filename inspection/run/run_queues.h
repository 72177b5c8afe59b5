// The deferred re-inspection queues of a board: objects held back for the Z focus, the
// autofocus, a camera setup or a Brevander block, the repeat of NG objects, and the target frames.
// Each pop re-opens the objects of one pass and adds their number to *count; the step machine
// calls them in its fixed order and stops at the first that found work.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Brevander-block objects still to run (counted when the run is armed).
extern SInt32 gBrevanderBlockCount;

// Objects deferred by the Z-focus check (deferral kind 1) and by the autofocus (kind 2), of the
// present camera setup.
void popZfocusObj(long* count);
void popZAutofocusObj(long* count);
// The number of NG objects re-opened for a repeat (0: none, or no retry left).
long popRetryObj();
// The camera-setup step: the next setup index (up to 8) that has objects for it re-opens them.
// type 1: objects that are not Brevander-block objects, 2: Brevander-block objects, 0: all.
void CheckFwGainIndexPendeing(long* count, int type);
// The Brevander-block step; with a type-3 up-down camera one block per call, at its Z height.
void popBrevanderBlock(long* count, int type);
// The picture-change edit in place of a judgement; false stops the run.
Boolean doChangePictureEdit(GWorldPtr world, OBJ** obj, long mode);
// Applies the target frames of an NG target-frame judge: every object enclosed by a frame of the
// judge's group is finished and skipped with code 255.
void TragetFrames_NG_Job(OBJ** judge);
// The target-frame group and switch (0 block, 1 frames) of a target-frame object (kinds 132 and
// 133); false when the object carries none.
bool targetFrameOf(OBJ** obj, SInt16* group, UInt8* on);

// One pass of the target-frame judges, for the first-object phase when its start object is a
// target-frame judge: the side's judges with their switch on and a group, at most
// kTargetFrameMax in list order ("TargetFrame is max 1024" is shown when a pass is full), nearest
// the stage first; each is moved to, judged, and its frames applied when NG. Judges finished by an
// earlier pass are left out, so that a side with more judges than one pass holds reaches the rest
// on later ticks and its board ends. 1 when the pass is done, 0 when a move failed (runContFlag
// is then 0).
inline constexpr long kTargetFrameMax = 1024;
unsigned char TargetFramePass(WindowRef window, GWorldPtr world);

namespace q7n::inspection::queues {
// The retry setting (configuration value 41) into gLoopCapture, gTryCount and gNowReTry; a
// setting without retries is stored raised by one; a pending area re-check count replaces the
// retries unless retries are not allowed.
void loadRetrySetting();
// The judges of one target-frame pass in list order (see TargetFramePass); their number.
long collectTargetFrameJudges(OBJ*** judges);
} // namespace q7n::inspection::queues
