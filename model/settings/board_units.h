// The conversions between 32-bit board units (10 um) and pixels of the TV picture for a given
// digital zoom, by the resolutions of the preference record (pixels per centimetre). They read
// nothing but the preference record, so every layer from the model up converts plainly; the forms
// that take the camera's zoom of the moment sit with the camera (camera/digital_zoom.h).
//
// Integer forms keep 32-bit arithmetic (product first, truncated toward zero) and allocate
// nothing; a zoom flag counts as zoomed only when it is exactly 1. A resolution of 0 never
// divides: the pixel-to-board conversions then answer 0.
#pragma once

#include <cstddef>

#include "platform/base/mac_types.h"

// Preference offset of the distance resolution (pixels per centimetre of the TV picture).
constexpr std::size_t kPrefDistResolution = 690;

namespace q7n::model {

SInt32 resolution();
SInt32 distResolution();

long realToPixel(long a);
long realToPixelZoom(long a, unsigned char zoomed);
double realToPixelDouble(double x);
double realToPixelZoomDouble(double x, unsigned char zoomed);
long pixelToReal(long a);
long pixelToRealZoom(long a, unsigned char zoomed);
long pixelToRealForDist(long a);
long pixelToRealForDistZoom(long a, unsigned char zoomed);
double pixelToReal(double x);
double pixelToRealZoom(double x, unsigned char zoomed);

} // namespace q7n::model
