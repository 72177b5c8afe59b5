// The emulated registers and their requests. The capture-board kind 2 keeps sharpness in 0 .. 7;
// the emulated register holds it in the full 16-bit range and converts on the way in and out.
#include "camera/cl_emulation.h"

#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "model/settings/prefers.h"

UInt16 gCLVirtualSaturation = 32767;
UInt16 gCLVirtualShutter = 500;
UInt16 gCLVirtualSharpness = 9362;
UInt16 gCLVirtualGain = 0;

namespace {

// The registers the emulation answers for.
constexpr long kSharpnessRegister = 0x808;
constexpr long kSaturationRegister = 0x814;
constexpr long kShutterRegister = 0x81C;
constexpr long kGainRegister = 0x820;

// Reads and writes by offset share this one mapping, so a register added here becomes reachable
// both ways. A null answer is what makes the callers pass the request on to the real camera.
UInt16* emulatedRegister(long offset) {
    switch (offset) {
    case kSharpnessRegister:
        return &gCLVirtualSharpness;
    case kSaturationRegister:
        return &gCLVirtualSaturation;
    case kShutterRegister:
        return &gCLVirtualShutter;
    case kGainRegister:
        return &gCLVirtualGain;
    default:
        return nullptr;
    }
}

// A null value still counts as served: the caller gets no number, but it also does not go on to
// the real camera. When the emulation is inactive, value is left untouched.
OSErr emulatedRead(UInt16* value, UInt16 reg) {
    if (!FWEM_IsActive()) return kFWEMNotServed;
    if (value) *value = reg;
    return kFWEMServed;
}

// The value is stored as given, without a check against the ranges that FWEM_getMinMaxValue
// reports. A null pointer leaves the register alone and is still answered as served.
OSErr emulatedWrite(const UInt16* value, UInt16& reg) {
    if (!FWEM_IsActive()) return kFWEMNotServed;
    if (value) reg = *value;
    return kFWEMServed;
}

} // namespace

bool FWEM_IsActive() {
    // Only this one bit counts: modes 2, 3 and 6 turn the emulation on, 1 and 4 do not. The
    // functions ask again at each request, so a change of mode takes effect with the next one and
    // needs no call here.
    return (isRenewalWindowFace & 2) != 0;
}

OSErr FWEM_Open() {
    q7n::prefs::write<SInt32>(kPrefTeliScreenOver, 0);
    return kFWEMNotServed;
}

OSErr FWEM_Close() {
    return kFWEMNotServed;
}

OSErr FWEM_Capture(GWorldPtr, long, long, long) {
    return kFWEMGrabNormally;
}

// Each listed inquiry offset lies 0x300 below its control register, so 0x508 describes 0x808 and
// 0x520 describes 0x820. The range is only reported, and the setters do not enforce it.
OSErr FWEM_getMinMaxValue(long inquiryOffset, long* min, long* max) {
    if (!FWEM_IsActive()) return kFWEMNotServed;
    long lo = 0;
    long hi = 255;
    switch (inquiryOffset) {
    case 0x508:
        // The range 0 .. 7 belongs to the access by offset, which converts for board kind 2.
        // FWEM_getVDSharpness and FWEM_setVDSharpness do not convert and work on the stored 16-bit
        // value for each kind.
        hi = isPCIVideo == 2 ? 7 : 0xFFFF;
        break;
    case 0x514:
        hi = 0xFFFF;
        break;
    case 0x51C:
        lo = 30;
        hi = 20000;
        break;
    case 0x520:
        hi = (isPCIVideo == 4 || isPCIVideo == 8) ? 503 : 191;
        break;
    default:
        break;
    }
    // Either pointer may be null when the caller wants just one end of the range.
    if (min) *min = lo;
    if (max) *max = hi;
    return kFWEMServed;
}

OSErr FWEM_getVDRealGain(UInt16* value) {
    return emulatedRead(value, gCLVirtualGain);
}
OSErr FWEM_setVDRealGain(UInt16 value) {
    return emulatedWrite(&value, gCLVirtualGain);
}
OSErr FWEM_getVDSaturation(UInt16* value) {
    return emulatedRead(value, gCLVirtualSaturation);
}
OSErr FWEM_setVDSaturation(const UInt16* value) {
    return emulatedWrite(value, gCLVirtualSaturation);
}
OSErr FWEM_getVDSharpness(UInt16* value) {
    return emulatedRead(value, gCLVirtualSharpness);
}
OSErr FWEM_setVDSharpness(const UInt16* value) {
    return emulatedWrite(value, gCLVirtualSharpness);
}

OSErr FWEM_GetShutter(long* value) {
    if (!FWEM_IsActive()) return kFWEMNotServed;
    if (value) *value = gCLVirtualShutter;
    return kFWEMServed;
}
OSErr FWEM_SetShutter(const long* value) {
    if (!FWEM_IsActive()) return kFWEMNotServed;
    // Only the low 16 bits are kept: 70000 is stored as 4464 and -1 as 65535. The limits 30 ..
    // 20000 are not applied here.
    if (value) gCLVirtualShutter = UInt16(*value & 0xFFFF);
    return kFWEMServed;
}
OSErr FWEM_GetRowShutter(long* value) {
    // The row shutter has no register of its own. Setting either shutter changes what both getters
    // answer.
    return FWEM_GetShutter(value);
}
OSErr FWEM_SetRowShutter(long value) {
    return FWEM_SetShutter(&value);
}

OSErr FWEM_getFWCamraRegister(UInt32* value, long offset) {
    if (!FWEM_IsActive()) return kFWEMNotServed;
    UInt16* reg = emulatedRegister(offset);
    if (!reg) return kFWEMNotServed;
    UInt32 v = *reg;
    if (offset == kSharpnessRegister && isPCIVideo == 2) v = v * 7 / 65535;
    if (value) *value = v;
    return kFWEMServed;
}

OSErr FWEM_setFWCamraRegister(const UInt32* value, long offset) {
    if (!FWEM_IsActive()) return kFWEMNotServed;
    UInt16* reg = emulatedRegister(offset);
    if (!reg) return kFWEMNotServed;
    // This test comes after the offset test, so a null value is served for a listed offset but
    // still passed on for an unlisted one.
    if (!value) return kFWEMServed;
    UInt32 v = *value;
    if (offset == kSharpnessRegister && isPCIVideo == 2) v = v * 65535u / 7u;
    *reg = UInt16(v);
    return kFWEMServed;
}

// This and the getters below answer without touching their arguments, even while the emulation is
// active, so the caller must look at the result before using the value.
OSErr FWEM_getVDBlack(UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_setVDBlack(const UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_getVDWhite(UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_setVDWhite(const UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_getVDBlackReal(UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_setVDBlackReal(UInt16) {
    return kFWEMNotServed;
}
OSErr FWEM_getVDWhiteReal(UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_setVDWhiteReal(UInt16) {
    return kFWEMNotServed;
}
OSErr FWEM_getVDHue(UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_setVDHue(const UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_getVDBrightness(UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_setVDBrightness(const UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_getVDContrast(UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_setVDContrast(const UInt16*) {
    return kFWEMNotServed;
}
OSErr FWEM_getVDFrameCount(long*, long*, long*) {
    return kFWEMNotServed;
}
OSErr FWEM_setCameraFlip(long) {
    return kFWEMNotServed;
}

OSErr FWEM_SetImageOffset(long, long) {
    return kFWEMServed;
}

long CL_GetInterrupTiming(long) {
    return 0;
}

void CL_SetInterrupTiming(long) {}
