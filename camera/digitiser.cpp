// The private request channel decoded into the digitiser's typed calls, the null digitiser, and the
// holder of the current digitiser.
//
// Invariant: `gCurrent` is null or an installed back end; `currentDigitiser()` hands out the
// null digitiser in the first case, so callers never test for null.
#include "camera/digitiser.h"

#include <utility>

namespace q7n::camera {

namespace {

std::unique_ptr<Digitiser> gCurrent;

// Each half goes through UInt16 first to stop sign extension: high 1 and low -1 give 0x0001FFFF,
// whereas a directly widened -1 would fill the upper half with ones.
UInt32 joinWords(SInt16 high, SInt16 low) {
    return (UInt32(UInt16(high)) << 16) | UInt16(low);
}

void splitWords(UInt32 value, SInt16* high, SInt16* low) {
    *high = SInt16(UInt16(value >> 16));
    *low = SInt16(UInt16(value & 0xFFFF));
}

// Meant for the six lens codes only; both gain codes take the default branch, and so would any
// other code.
LensControl lensOf(short code) {
    switch (code) {
    case kReqReadZoom:
    case kReqWriteZoom:
        return LensControl::zoom;
    case kReqReadFocus:
    case kReqWriteFocus:
        return LensControl::focus;
    default:
        return LensControl::gain;
    }
}

} // namespace

Digitiser::~Digitiser() = default;

// The words change their role with the code. A register offset or parameter number comes in left,
// and 32-bit values travel in top (high half) and bottom (low half), except that register answers
// come back in left and right. Apart from the lens reads, a failed request leaves the words as
// they were.
OSErr Digitiser::privateRequest(short code, RequestBlock* block, FWCameraParamStruct* record) {
    if (block == nullptr) return kDigitiserAbsent;
    RequestBlock& b = *block;
    switch (code) {
    case kReqReadGain:
    case kReqReadZoom:
    case kReqReadFocus: {
        SInt16 value = 0;
        OSErr err = getLensControl(lensOf(code), &value);
        // A failed lens read overwrites left with -1, so the caller cannot mistake the old word
        // for a reading.
        b.left = err == 0 ? value : SInt16(-1);
        return err;
    }
    case kReqWriteGain:
    case kReqWriteZoom:
    case kReqWriteFocus:
        return setLensControl(lensOf(code), b.left);
    case kReqAutoFocus:
        return autoFocus(b.left);
    case kReqFlushBuffers:
        return flushBuffers();
    case kReqLostFrames: {
        UInt32 count = 0;
        OSErr err = lostFrames(&count);
        if (err == 0) splitWords(count, &b.top, &b.bottom);
        return err;
    }
    case kReqReadParamRecord:
        if (record == nullptr) return kDigitiserAbsent;
        return readParamRecord(record);
    case kReqWriteParamRecord:
        if (record == nullptr) return kDigitiserAbsent;
        return writeParamRecord(*record);
    case kReqKPFD32F:
        return kpfd32fRequest(b);
    case kReqReadRegister:
    case kReqReadFormat7: {
        UInt32 value = 0;
        // The cast keeps offsets from 0x8000 up from turning negative. On success the answer
        // replaces the offset in left, so a caller that reuses the block must set left again.
        OSErr err = readRegister(UInt16(b.left), &value, code == kReqReadFormat7);
        if (err == 0) splitWords(value, &b.left, &b.right);
        return err;
    }
    case kReqWriteRegister:
    case kReqWriteFormat7: {
        // The requested value stays in top and bottom while the value handed back goes to left and
        // right, so the caller can compare the two.
        UInt32 value = joinWords(b.top, b.bottom);
        OSErr err = writeRegister(UInt16(b.left), &value, code == kReqWriteFormat7);
        if (err == 0) splitWords(value, &b.left, &b.right);
        return err;
    }
    case kReqTurn180:
        return setTurn180(b.left != 0);
    case kReqDigitalZoom:
        // This only reports the feature and changes no zoom. The result is 0 either way; the
        // answer is in left, 0 for present and -1 for absent.
        b.left = hasDigitalZoom() ? SInt16(0) : SInt16(-1);
        return 0;
    case kReqFrameCounters: {
        FrameCounters counters;
        OSErr err = frameCounters(&counters);
        if (err != 0) return err;
        // Both counters are cut to 16 signed bits, so 40000 frames arrive as -25536. Only the time
        // keeps 32 bits, split over top and bottom.
        b.left = SInt16(counters.delivered);
        b.right = SInt16(counters.buffered);
        splitWords(UInt32(counters.lastFrameMs), &b.top, &b.bottom);
        return 0;
    }
    case kReqReadFlags: {
        UInt32 flags = 0;
        OSErr err = getFlags(&flags);
        if (err == 0) splitWords(flags, &b.top, &b.bottom);
        return err;
    }
    case kReqWriteFlags:
        return setFlags(joinWords(b.top, b.bottom));
    case kReqReadCameraParam: {
        UInt32 value = 0;
        OSErr err = getCameraParam(b.left, &value);
        if (err != 0) return err;
        splitWords(value, &b.top, &b.bottom);
        // On success the parameter number in left is replaced by 0; after a failure it is still
        // there.
        b.left = 0;
        return 0;
    }
    case kReqWriteCameraParam: {
        OSErr err = setCameraParam(b.left, joinWords(b.top, b.bottom));
        if (err == 0) b.left = 0;
        return err;
    }
    default:
        return kDigitiserAbsent;
    }
}

// The null digitiser's getters clear their output, so a caller that ignores the error reads 0 and
// not an uninitialised variable.
OSErr NullDigitiser::getPictureControl(PictureControl, UInt16* value) {
    if (value != nullptr) *value = 0;
    return kDigitiserAbsent;
}

// Through privateRequest this 0 does not reach the caller, because the error makes the channel put
// -1 in left.
OSErr NullDigitiser::getLensControl(LensControl, SInt16* value) {
    if (value != nullptr) *value = 0;
    return kDigitiserAbsent;
}

OSErr NullDigitiser::readRegister(UInt32, UInt32* value, bool) {
    if (value != nullptr) *value = 0;
    return kDigitiserAbsent;
}

OSErr NullDigitiser::getCameraParam(int, UInt32* value) {
    if (value != nullptr) *value = 0;
    return kDigitiserAbsent;
}

OSErr NullDigitiser::frameCounters(FrameCounters* counters) {
    if (counters != nullptr) *counters = {};
    return kDigitiserAbsent;
}

OSErr NullDigitiser::getFlags(UInt32* flags) {
    if (flags != nullptr) *flags = 0;
    return kDigitiserAbsent;
}

OSErr NullDigitiser::lostFrames(UInt32* count) {
    if (count != nullptr) *count = 0;
    return kDigitiserAbsent;
}

// The reference to an installed digitiser ends with the next installDigitiser, which destroys the
// object, so ask again rather than keep it. The null digitiser is created at the first call and
// stays.
Digitiser& currentDigitiser() {
    static NullDigitiser none;
    if (gCurrent) return *gCurrent;
    return none;
}

bool hasDigitiser() {
    return gCurrent != nullptr;
}

void installDigitiser(std::unique_ptr<Digitiser> digitiser) {
    // The exchange comes first, so currentDigitiser() already answers with the new one while the
    // old one closes. The old object is destroyed on return. The new one is not opened here.
    std::unique_ptr<Digitiser> old = std::exchange(gCurrent, std::move(digitiser));
    if (old) old->close();
}

// Ownership passes to the caller, who decides whether to call close(). The answer is null when
// none was installed.
std::unique_ptr<Digitiser> removeDigitiser() {
    return std::exchange(gCurrent, nullptr);
}

} // namespace q7n::camera
