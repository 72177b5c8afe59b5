// The rules of the volume settings panel without its window: the standard level from a measured
// brightness, the band the panel opens on, the bytes its OK writes and the steps of the live
// emphasis demonstration. The brightness check that reads the bytes is in checks/measure.
#pragma once

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

namespace q7n::params {

// The standard level in percent of a mean brightness 0..255, truncated.
short volumeStandardLevel(long brightLevel);

// Whether the object already carries brightness settings: a check mode or any of the band bytes.
bool hasVolumeSettings(OBJ** obj);

// The band the panel opens on. measured is the level just measured (the measurement has already
// written it into the standard byte); stored is the standard byte as it was before that.
struct VolumeBand {
    short standard = 0;
    short upper = 10;
    short lower = -5;
};
VolumeBand initialVolumeBand(OBJ** obj, bool hadSettings, UInt8 storedStandard, short measured);

// OK: bits 0-1 of byte 206 from the two check-time switches, the standard, the upper and the
// lower offset from the slider (each truncated). The offsets are stored as signed bytes.
void writeVolumeSettings(OBJ** obj, bool early, bool atEnd, double standard, double upper, double lower);

// The check-time item that shows byte 206's bits 0-1: 12 none, 13 early (bit 0), 14 at the end.
short volumeCheckTimeItem(UInt8 volumeBits);
// Items 12, 13, 14 store 0, 1 or 2 in bits 0-1 of byte 206, the other bits kept.
void setVolumeCheckTime(OBJ** obj, short item);

// One tick of the live emphasis demonstration. Idle: nothing to draw. Otherwise emphasise tells
// whether the picture is emphasised this tick, and counter is the counter after the tick (it
// rises to at most 2 while the object has emphasis bits and falls by one a tick afterwards).
struct EmphasisDemoStep {
    bool idle = true;
    bool emphasise = false;
    SInt32 counter = 0;
};
EmphasisDemoStep emphasisDemoStep(UInt8 emphasisBits, SInt32 counter);

} // namespace q7n::params
