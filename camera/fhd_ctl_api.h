// The plain functions through which the rest of the system reaches the capture board's image
// pipeline (fhd_ctl.h): the camera object's picture controls on the capture-board kinds, the
// camera calibration's neutral lightness, the image code's temporary gamma tables, and the
// opening of the pipeline's panel.
//
// Each function makes the shared model on first use and loads its parameters ("create"). When
// the model cannot be made the getters give their neutral answers (sharpness 50, second sharpness
// 32767, gamma, hue, saturation and lightness 32768, the others 0) and the tables none.
//
// 16-bit values: 0 .. 65535 stand for 0 .. 1. Main thread only.
#pragma once

#include "platform/base/mac_types.h"

// The panel: 1 when the model already existed (the panel is shown again), else 0 (made, loaded,
// opened at its small size).
short Open_HS_FHDctl_Win(void* unused);
// 1 when the model is there.
short Cleate_HS_FHDctl(void* unused);

short setSharpness_HS_FHDCtl(unsigned short v);
unsigned short getSharpness_HS_FHDCtl();
void setNewSharpness_HS_FHDCtl(unsigned short v);
unsigned short getNewSharpness_HS_FHDCtl();
void setGamma_HS_FHDCtl(unsigned short v);
unsigned short getGamma_HS_FHDCtl();
void setHUE_HS_FHDCtl(unsigned short v);
unsigned short getHue_HS_FHDCtl();
void setSat_HS_FHDCtl(unsigned short v);
unsigned short getSat_HS_FHDCtl();
void setLightness_HS_FHDCtl(unsigned short v);
unsigned short getLightness_HS_FHDCtl();

// The 768-byte temporary table (red, green, blue planes) of the custom or general-purpose gamma
// curve blended by v (0.5 or less the identity, 1 the curve, 2 three times its deviation). Both
// share one buffer: each call replaces the previous table.
const UInt8* getTmpGammaTable(float v);
const UInt8* getGPGammaTable(float v);

void paramSave_HS_FHDCtl();
// Reload the stored parameters and apply one of them.
void initGamma_HS_FHDCtl();
void initHUE_HS_FHDCtl();
void initSat_HS_FHDCtl();
void initLightness_HS_FHDCtl();
void initSharpness_HS_FHDCtl();
void initNewSharpness_HS_FHDCtl();

short HS_initFHDparam();
float HS_getLightnessOffset();
int HS_getExceptSidelamp();
short HS_lightnessOffsetEnable(int on);
// 1 switches the neutral lightness on, 0 off.
short HS_switchNeutralLightness(int on);
short HS_setNeutralLightnessEnable(int on);
