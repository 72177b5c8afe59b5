// The stamp cursor's state.
#include "model/stamps/stamp_cursor.h"

#include "platform/base/not_yet.h"

Rect gCusBox = {0, 0, 0, 0};

void upDateStampCus(OBJ** stamp) {
    if (!stamp) return;
    // The cursor image is the stamp palette's to draw; here the call only writes a log line.
    Q7N_NOT_YET("upDateStampCus");
}

void TurnStampCus(OBJ** obj) {
    if (!obj) return;
    // The cursor image belongs to the stamp palette, which turns it; here the call only logs.
    Q7N_NOT_YET("TurnStampCus");
}
