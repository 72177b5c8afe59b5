// Per-pixel operations of the image toolkit on 32-bit ARGB buffers, in place over all
// height × width pixels: grey, black and white, invert, subtract, gamma, contrast stretch,
// equalisation, saturation, level classifications, the dominant-colour mask and counts.
// R, G, B are bytes 1, 2, 3 of a pixel; alpha (byte 0) is left alone unless said otherwise. Grey
// means floor((R + G + B) / 3) unless the luminance weights are named.
#pragma once

#include <cmath>

#include "imaging/vimage/vimage.h"
#include "platform/base/mac_types.h"

// grey >= level gives R = G = B = 255, otherwise 0 (signed comparison).
void vImageBW(vImage_Buffer* buffer, int level);
// Y = trunc((0.587 G + 0.299 R) + 0.114 B) in double arithmetic; R = G = B = Y.
void vImageGray(vImage_Buffer* buffer);
void vimageInvert(vImage_Buffer* buffer);
// a's R, G, B = max(0, a - b) channel by channel; b must be at least as large as a (a larger a is
// handled over the common part only).
void vImageSubtract(vImage_Buffer* a, const vImage_Buffer* b);
// T[i] = min(255, trunc(255 × (i / 255)^gamma)) on R, G and B.
void vImage_Gamma(vImage_Buffer* buffer, double gamma);
// Per-channel stretch and equalisation; alpha is left alone on systems before 10.7 (10.7.1 for
// the equalisation), stretched with the colours from then on, as gOSVersion says.
void ContrastStretch(vImage_Buffer* buffer);
void Equalization(vImage_Buffer* buffer);
// Saturation by factor s about the luminance weights 0.299, 0.587, 0.114; results truncated
// towards zero and limited to 0..255.
void vImageSatu(vImage_Buffer* buffer, double factor);

// Five levels of grey m: m > base + upper white, m < base + lower black, then below the blue limit
// blue, above the green limit green, else grey 128. All four bytes are written.
void vimageWGB(vImage_Buffer* buffer, int base, int upper, int lower, double scale);
// Three levels of the buffer's grey e against the reference's grey d: e > d + upper white,
// e < d + lower black, else grey 128.
void vimageWGB(vImage_Buffer* buffer, const vImage_Buffer* reference, int upper, int lower);
// As above with the lower margin weighted by the weight buffer's red byte h:
// lower × (((255 - h) / 255) × 0.5 + 0.5), 1 when h is 0.
void vimageWGB(vImage_Buffer* buffer, const vImage_Buffer* reference, const vImage_Buffer* weight, int upper,
               int lower);
// Pixels whose R, G and B lie in the band around each channel's median become white, the others
// black (alpha 255).
void vimageMostRGBisWhite(vImage_Buffer* buffer);
// litCount = pixels whose red byte is not 0, darkCount = the others.
void vimageCount_BW(const vImage_Buffer* buffer, long* litCount, long* darkCount);
// Colour-difference hue (0 <= hue < 360, 0 for grey), chroma and luma of one colour.
void rgb2hsl2(float r, float g, float b, float* hue, float* chroma, float* luma);

namespace q7n::matching {
// The steps of rgb2hsl2, for per-pixel loops that want the hue only when it decides something:
// the luma l = 0.3 r + 0.59 g + 0.11 b, the colour differences u = r - l, v = b - l and the chroma
// c = |(u, v)|; the hue is atan2(u, v) in degrees, 0 <= hue < 360, 0 when c is 0.
struct Hsl2Parts {
    double u, v;
    float c, l;
};
inline Hsl2Parts hsl2Parts(float r, float g, float b) {
    const float l = float(0.3 * r + 0.59 * g + 0.11 * b);
    const double u = double(r) - l, v = double(b) - l;
    return Hsl2Parts{u, v, float(std::sqrt(u * u + v * v)), l};
}
inline float hsl2Hue(const Hsl2Parts& p) {
    if (p.c == 0) return 0;
    float h = float(std::atan2(p.u, p.v) * 180.0 / M_PI);
    if (h < 0) h += 360;
    if (h >= 360) h = 0; // a tiny negative angle rounds up to 360 in float
    return h;
}
} // namespace q7n::matching
