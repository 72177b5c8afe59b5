// The DOAL gamma: three cached gammas (red, green, blue) from the user defaults and the 256-entry
// tables that map the channels of a 32-bit DOAL world through them.
#pragma once

#include "platform/toolbox/quickdraw.h"

// Fills the three gammas; each not yet cached is read from "gamma_red", "gamma_green",
// "gamma_blue", and a value still 0 becomes 1.4.
void getDOAL_Gamma(double* red, double* green, double* blue);
// Reads "gamma_doal" (not kept) and clears the cached gammas so that the next read reloads them.
int updateDOAL_Gamma();
// Maps red, green and blue of the rectangle's pixels through the gamma tables (out = 255 ×
// (in / 255)^(1 / gamma), rounded); alpha unchanged. Only 32-bit worlds.
void DOAL_Gamma(GWorldPtr world, Rect rect);
// DOAL_Gamma split over the worker task pool, or on this thread without one.
void MP_DOAL_GAMMA(GWorldPtr world, Rect rect);
void Aid_DOAL_Gamma(GWorldPtr world);

namespace q7n::camera {

// Registers the DOAL gamma with the worker task pool (through registerPoolJobs).
void registerDOALGammaJob();

} // namespace q7n::camera
