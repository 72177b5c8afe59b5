// The camera register emulation of the Camera Link (SXGA) display mode.
//
// A Camera Link camera has no FireWire control registers, yet the facade, the grab and the
// calibration windows are written against them. Every camera access is first offered here: a
// function answers kFWEMServed (0) when it served the request from the emulated registers, or
// kFWEMNotServed (-23) when the caller must go on to the real camera. The emulation is active only
// while the display mode has bit 2 set (isRenewalWindowFace & 2); otherwise every function answers
// kFWEMNotServed, except those marked below.
//
// The emulated registers keep their values for the whole run; closing the camera path neither
// saves nor resets them.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

constexpr OSErr kFWEMServed = 0;
constexpr OSErr kFWEMNotServed = -23;
// FWEM_Capture's answer that tells the grab to go on as usual.
constexpr OSErr kFWEMGrabNormally = -1;

extern UInt16 gCLVirtualSaturation; // 32767 at start: saturation, control register 0x814
extern UInt16 gCLVirtualShutter;    // 500: shutter, control register 0x81C, the raw shutter
extern UInt16 gCLVirtualSharpness;  // 9362: sharpness, control register 0x808
extern UInt16 gCLVirtualGain;       // 0: real gain, control register 0x820

// Whether the emulation serves requests (the SXGA display mode).
bool FWEM_IsActive();

// Clears the preference word at kPrefTeliScreenOver (also when inactive); always not served, so
// the grabber opens as usual.
OSErr FWEM_Open();
OSErr FWEM_Close();
// Always kFWEMGrabNormally: no Camera Link grab is attached here.
OSErr FWEM_Capture(GWorldPtr world, long xOffset, long yOffset, long mode);
// Active: the range of an inquiry register (0 .. 255 for one not listed), served.
OSErr FWEM_getMinMaxValue(long inquiryOffset, long* min, long* max);

OSErr FWEM_getVDRealGain(UInt16* value);
OSErr FWEM_setVDRealGain(UInt16 value);
OSErr FWEM_getVDSaturation(UInt16* value);
OSErr FWEM_setVDSaturation(const UInt16* value);
OSErr FWEM_getVDSharpness(UInt16* value);
OSErr FWEM_setVDSharpness(const UInt16* value);
OSErr FWEM_GetShutter(long* value);
OSErr FWEM_SetShutter(const long* value);
OSErr FWEM_GetRowShutter(long* value);
OSErr FWEM_SetRowShutter(long value);
// Control registers 0x808, 0x814, 0x81C and 0x820; any other offset is not served and the value is
// left as it was.
OSErr FWEM_getFWCamraRegister(UInt32* value, long offset);
OSErr FWEM_setFWCamraRegister(const UInt32* value, long offset);

// Never served: these controls always reach the camera.
OSErr FWEM_getVDBlack(UInt16* value);
OSErr FWEM_setVDBlack(const UInt16* value);
OSErr FWEM_getVDWhite(UInt16* value);
OSErr FWEM_setVDWhite(const UInt16* value);
OSErr FWEM_getVDBlackReal(UInt16* value);
OSErr FWEM_setVDBlackReal(UInt16 value);
OSErr FWEM_getVDWhiteReal(UInt16* value);
OSErr FWEM_setVDWhiteReal(UInt16 value);
OSErr FWEM_getVDHue(UInt16* value);
OSErr FWEM_setVDHue(const UInt16* value);
OSErr FWEM_getVDBrightness(UInt16* value);
OSErr FWEM_setVDBrightness(const UInt16* value);
OSErr FWEM_getVDContrast(UInt16* value);
OSErr FWEM_setVDContrast(const UInt16* value);
OSErr FWEM_getVDFrameCount(long* delivered, long* buffered, long* lastTime);
OSErr FWEM_setCameraFlip(long on);

// Always served; the offset has no effect.
OSErr FWEM_SetImageOffset(long x, long y);
// The capture board's interrupt timing: always 0; setting it has no effect.
long CL_GetInterrupTiming(long channel);
void CL_SetInterrupTiming(long timing);
