// The fillet judgements are not built yet: each is broken off, so the run stops.
#include "inspection/fillet/fillet_judge.h"

#include "platform/base/not_yet.h"

Boolean checkObjOneFillet(WindowRef, GWorldPtr, OBJ**) {
    Q7N_NOT_YET("checkObjOneFillet");
    return false;
}

Boolean MaskObjToEachFrame(WindowRef, GWorldPtr, OBJ**) {
    Q7N_NOT_YET("MaskObjToEachFrame");
    return false;
}

Boolean CheckIncudeFilletObj(WindowRef, GWorldPtr, OBJ**) {
    Q7N_NOT_YET("CheckIncudeFilletObj");
    return false;
}

long FindFillet(OBJ**, GWorldPtr, GWorldPtr*, Point*, short* best, Rect*, long) {
    Q7N_NOT_YET("FindFillet");
    if (best) *best = 0;
    return 0;
}
