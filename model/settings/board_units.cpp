#include "model/settings/board_units.h"

#include <cstdint>

#include "model/settings/prefers.h"

namespace q7n::model {

namespace {

// The division of the pixel side: a resolution of 0 gives 0 instead of a division fault.
long divideBy(std::int32_t num, std::int32_t r) {
    return r == 0 ? 0 : long(num / r);
}

// The integer forms keep the 32-bit arithmetic of the board units: the callers keep |a x R|
// within 32 bits, and the wrap is the same on every machine.
std::int32_t mul32(long a, std::int32_t b) {
    return std::int32_t(std::uint32_t(std::int32_t(a)) * std::uint32_t(b));
}

} // namespace

SInt32 resolution() {
    return q7n::prefs::read<SInt32>(kPrefResolution);
}
SInt32 distResolution() {
    return q7n::prefs::read<SInt32>(kPrefDistResolution);
}

long realToPixel(long a) {
    return long(mul32(a, resolution()) / 1000);
}
long realToPixelZoom(long a, unsigned char zoomed) {
    return long(mul32(a, resolution()) / (zoomed == 1 ? 500 : 1000));
}
double realToPixelDouble(double x) {
    return double(resolution()) * x / 1000.0;
}
double realToPixelZoomDouble(double x, unsigned char zoomed) {
    return double(resolution()) * x / (zoomed == 1 ? 500.0 : 1000.0);
}
long pixelToReal(long a) {
    return divideBy(mul32(a, 1000), resolution());
}
long pixelToRealZoom(long a, unsigned char zoomed) {
    return divideBy(mul32(a, zoomed == 1 ? 500 : 1000), resolution());
}
long pixelToRealForDist(long a) {
    return divideBy(mul32(a, 1000), distResolution());
}
long pixelToRealForDistZoom(long a, unsigned char zoomed) {
    return divideBy(mul32(a, zoomed == 1 ? 500 : 1000), distResolution());
}
double pixelToReal(double x) {
    const SInt32 r = resolution();
    return r == 0 ? 0.0 : x * 1000.0 / double(r);
}
double pixelToRealZoom(double x, unsigned char zoomed) {
    const SInt32 r = resolution();
    return r == 0 ? 0.0 : x * (zoomed == 1 ? 500.0 : 1000.0) / double(r);
}

} // namespace q7n::model
