// The deferred re-inspection queues of a board: objects held back for the Z focus, the
// autofocus, a camera setup or a Brevander block, the repeat of NG objects, and the target frames.
// Each pop re-opens the objects of one pass and adds their number to *count.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

void popZfocusObj(long* count);
void popZAutofocusObj(long* count);
// The number of objects re-opened for a repeat (0: none).
long popRetryObj();
// type 1: objects that are not Brevander-block objects, 2: Brevander-block objects.
void CheckFwGainIndexPendeing(long* count, int type);
void popBrevanderBlock(long* count, int type);
// The picture-change edit in place of a judgement; false stops the run.
Boolean doChangePictureEdit(GWorldPtr world, OBJ** obj, long mode);
// Applies the target frames of an NG target-frame judge.
void TragetFrames_NG_Job(OBJ** judge);
// The target-frame group and switch of a target-frame object (kinds 132 and 133); false when
// the object carries none.
bool targetFrameOf(OBJ** obj, SInt16* group, UInt8* on);
