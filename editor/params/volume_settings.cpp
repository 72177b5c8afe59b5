/*
 * Turns the volume panel's choices into an object's bytes and back, keeping no state of its own.
 * Before measuring, a caller notes hasVolumeSettings and the standard byte, then passes both to
 * initialVolumeBand with the new level. OK goes through writeVolumeSettings, while
 * setVolumeCheckTime changes the check time alone. The demonstration's counter lives with the
 * caller, who passes it back at each tick.
 */
#include "editor/params/volume_settings.h"

#include <algorithm>

namespace q7n::params {

namespace {

constexpr UInt8 kCheckEarly = 0x1;
constexpr UInt8 kCheckAtEnd = 0x2;
// The item numbers must stay consecutive: setVolumeCheckTime subtracts 12 to get the bits, 13
// giving 1 and 14 giving 2.
constexpr short kItemCheckOff = 12;
constexpr short kItemCheckEarly = 13;
constexpr short kItemCheckAtEnd = 14;

} // namespace

short volumeStandardLevel(long brightLevel) {
    return short(brightLevel * 100 / 255);
}

bool hasVolumeSettings(OBJ** obj) {
    if (!obj || !*obj) return false;
    // An object stored with no check time and a band of 0, 0, 0 counts as having no settings, so
    // it opens on the measured level with 10 and -5.
    return (obj::get<UInt8>(obj, kObjVolumeBits) & kObjVolumeCheckBits) != 0 ||
           obj::get<UInt8>(obj, kObjVolumeStandard) != 0 || obj::get<UInt8>(obj, kObjVolumeUpper) != 0 ||
           obj::get<UInt8>(obj, kObjVolumeLower) != 0;
}

VolumeBand initialVolumeBand(OBJ** obj, bool hadSettings, UInt8 storedStandard, short measured) {
    VolumeBand band;
    band.standard = measured;
    if (!hadSettings || !obj || !*obj) return band;
    band.standard = storedStandard;
    band.upper = obj::get<SInt8>(obj, kObjVolumeUpper);
    band.lower = obj::get<SInt8>(obj, kObjVolumeLower);
    return band;
}

void writeVolumeSettings(OBJ** obj, bool early, bool atEnd, double standard, double upper, double lower) {
    if (!obj || !*obj) return;
    UInt8 bits = obj::get<UInt8>(obj, kObjVolumeBits) & UInt8(~kObjVolumeCheckBits);
    if (early) bits |= kCheckEarly;
    if (atEnd) bits |= kCheckAtEnd;
    obj::set<UInt8>(obj, kObjVolumeBits, bits);
    obj::set<UInt8>(obj, kObjVolumeStandard, UInt8(int(standard)));
    // Nothing is clamped here, so the caller keeps the offsets within -128..127; 200 would read
    // back as -56.
    obj::set<SInt8>(obj, kObjVolumeUpper, SInt8(int(upper)));
    obj::set<SInt8>(obj, kObjVolumeLower, SInt8(int(lower)));
}

short volumeCheckTimeItem(UInt8 volumeBits) {
    if (volumeBits & kCheckEarly) return kItemCheckEarly;
    if (volumeBits & kCheckAtEnd) return kItemCheckAtEnd;
    return kItemCheckOff;
}

void setVolumeCheckTime(OBJ** obj, short item) {
    if (!obj || !*obj || item < kItemCheckOff || item > kItemCheckAtEnd) return;
    const UInt8 bits = obj::get<UInt8>(obj, kObjVolumeBits) & UInt8(~kObjVolumeCheckBits);
    obj::set<UInt8>(obj, kObjVolumeBits, UInt8(bits | UInt8(item - kItemCheckOff)));
}

EmphasisDemoStep emphasisDemoStep(UInt8 emphasisBits, SInt32 counter) {
    EmphasisDemoStep step;
    step.counter = counter;
    if (emphasisBits == 0 && counter == 0) return step;
    step.idle = false;
    step.emphasise = emphasisBits != 0;
    // This branch falls only from a counter above 0, since 0 without bits has already returned as
    // idle.
    step.counter = step.emphasise ? std::min<SInt32>(counter + 1, 2) : counter - 1;
    return step;
}

} // namespace q7n::params
