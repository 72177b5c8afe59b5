// Per-pixel operations of the image toolkit.
#include "checks/matching/point_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks/matching/buffers_impl.h"
#include "platform/system/system_globals.h"

using namespace q7n::matching;

namespace {

// Gate for the loops below: a null descriptor, null data or a zero side makes the calling
// operation return without touching a pixel. rowBytes is not checked here.
bool pointUsable(const vImage_Buffer* b) {
    return b && b->data && b->width && b->height;
}

// fn receives the address of the pixel's alpha byte and its x and y, so that a caller can look up
// the same position in a second buffer.
template <typename Fn> void eachPixel(const vImage_Buffer* b, Fn fn) {
    if (!pointUsable(b)) return;
    for (std::size_t y = 0; y < b->height; ++y) {
        UInt8* p = rowOf(*b, y);
        for (std::size_t x = 0; x < b->width; ++x) fn(p + 4 * x, x, y);
    }
}

inline int grey3(const UInt8* p) {
    return (p[1] + p[2] + p[3]) / 3;
}

// v is narrowed to a byte without limiting, so callers must pass 0..255; alpha keeps its value.
inline void setGrey(UInt8* p, int v) {
    p[1] = p[2] = p[3] = UInt8(v);
}

inline void setAll(UInt8* p, UInt8 a, UInt8 r, UInt8 g, UInt8 b) {
    p[0] = a;
    p[1] = r;
    p[2] = g;
    p[3] = b;
}

// Runs a source-to-destination call into a temporary block and copies the result back. A refused
// block leaves the buffer unchanged.
template <typename Fn> void throughTemp(vImage_Buffer* b, Fn fn) {
    if (!pointUsable(b)) return;
    // The block is sized by rowBytes, padding included, so that it can share the buffer's stride.
    std::size_t bytes = b->height * b->rowBytes;
    void* tmp = std::malloc(bytes);
    if (!tmp) return;
    vImage_Buffer t{tmp, b->height, b->width, b->rowBytes};
    // Only a successful call is copied back, so an error also leaves the buffer as it was. Each
    // row copies 4 × width bytes, which keeps the block's uninitialised padding out of the buffer.
    if (fn(b, &t) == kvImageNoError)
        for (std::size_t y = 0; y < b->height; ++y) std::memcpy(rowOf(*b, y), rowOf(t, y), 4 * b->width);
    std::free(tmp);
}

// Version gates in gOSVersion's decimal form (101300 is 10.13).
constexpr SInt32 kVersion10_7 = 100700;
constexpr SInt32 kVersion10_7_1 = 100701;

} // namespace

// A level of 0 or less turns every pixel white, one above 255 every pixel black.
void vImageBW(vImage_Buffer* buffer, int level) {
    eachPixel(buffer,
              [level](UInt8* p, std::size_t, std::size_t) { setGrey(p, grey3(p) >= level ? 255 : 0); });
}

void vImageGray(vImage_Buffer* buffer) {
    eachPixel(buffer, [](UInt8* p, std::size_t, std::size_t) {
        // R 100, G 50, B 200 gives 29.35 + 29.9 + 22.8 = 82.05, stored as 82.
        double y = (0.587 * p[2] + 0.299 * p[1]) + 0.114 * p[3];
        setGrey(p, int(y));
    });
}

void vimageInvert(vImage_Buffer* buffer) {
    eachPixel(buffer, [](UInt8* p, std::size_t, std::size_t) {
        for (int c = 1; c < 4; ++c) p[c] = UInt8(255 - p[c]);
    });
}

void vImageSubtract(vImage_Buffer* a, const vImage_Buffer* b) {
    if (!pointUsable(a) || !pointUsable(b)) return;
    std::size_t h = std::min(a->height, b->height), w = std::min(a->width, b->width);
    for (std::size_t y = 0; y < h; ++y) {
        UInt8* p = rowOf(*a, y);
        const UInt8* q = rowOf(*b, y);
        // x is a byte offset, and c starts at 1 to skip alpha. The difference is taken in int and
        // held at 0: 40 - 60 gives 0, where a bare byte conversion would wrap to 236.
        for (std::size_t x = 0; x < 4 * w; x += 4)
            for (int c = 1; c < 4; ++c) p[x + c] = UInt8(std::max(0, p[x + c] - q[x + c]));
    }
}

void vImage_Gamma(vImage_Buffer* buffer, double gamma) {
    if (!pointUsable(buffer)) return;
    UInt8 t[256];
    for (int i = 0; i < 256; ++i) {
        double v = std::trunc(255.0 * std::pow(i / 255.0, gamma));
        // With a negative gamma the power exceeds 1, and is infinite for i = 0, so the value is
        // limited before the byte conversion. With gamma 2, entry 128 becomes 64.
        t[i] = UInt8(std::clamp(v, 0.0, 255.0));
    }
    // The null table is alpha's, which therefore passes through unchanged.
    vImageTableLookUp_ARGB8888(buffer, buffer, nullptr, t, t, t, kvImageNoFlags);
}

void ContrastStretch(vImage_Buffer* buffer) {
    vImage_Flags flags =
        gOSVersion < kVersion10_7 ? (kvImageLeaveAlphaUnchanged | kvImageEdgeExtend) : kvImageNoFlags;
    throughTemp(buffer, [flags](const vImage_Buffer* s, const vImage_Buffer* d) {
        return vImageContrastStretch_ARGB8888(s, d, flags);
    });
}

void Equalization(vImage_Buffer* buffer) {
    vImage_Flags flags =
        gOSVersion < kVersion10_7_1 ? (kvImageLeaveAlphaUnchanged | kvImageEdgeExtend) : kvImageNoFlags;
    throughTemp(buffer, [flags](const vImage_Buffer* s, const vImage_Buffer* d) {
        return vImageEqualization_ARGB8888(s, d, flags);
    });
}

// Each output is Y + s × (channel - Y), with Y the weighted luminance, so factor 1 is the identity
// and larger factors move colours away from grey. With s = 2, the pixel 200, 100, 100 has Y =
// 129.9; red reaches 270.1 and is limited to 255, green and blue become 70.
void vImageSatu(vImage_Buffer* buffer, double s) {
    // Rows of the matrix as (× G, × R, × B), summed in the order of vImageGray so that factor 0
    // gives exactly its grey.
    const double m[3][3] = {
        {0.587 - 0.587 * s, 0.299 + 0.701 * s, 0.114 - 0.114 * s},
        {0.587 + 0.413 * s, 0.299 - 0.299 * s, 0.114 - 0.114 * s},
        {0.587 - 0.587 * s, 0.299 - 0.299 * s, 0.114 + 0.886 * s},
    };
    eachPixel(buffer, [&m](UInt8* p, std::size_t, std::size_t) {
        // All three channels are read first because the loop overwrites them while later rows
        // still need the originals.
        double r = p[1], g = p[2], b = p[3];
        for (int c = 0; c < 3; ++c) {
            double v = std::trunc((m[c][0] * g + m[c][1] * r) + m[c][2] * b);
            p[c + 1] = UInt8(std::clamp(v, 0.0, 255.0));
        }
    });
}

void vimageWGB(vImage_Buffer* buffer, int base, int upper, int lower, double scale) {
    int white = base + upper, black = base + lower;
    // With scale 0 the inner limits coincide with the outer ones, so the blue and green branches
    // can't be reached and three levels remain.
    int green = white, blue = black;
    if (scale != 0) {
        // Products to the nearest integer, ties to even (the default rounding mode).
        green = base + int(std::nearbyint(upper * scale));
        blue = base + int(std::nearbyint(lower * scale));
    }
    eachPixel(buffer, [=](UInt8* p, std::size_t, std::size_t) {
        int m = grey3(p);
        // The outer limits are tested first because a very bright or dark grey usually passes the
        // green or blue test too. Base 100, upper 40, lower -40 and scale 0.5 give limits 140, 60,
        // 120 and 80: 141 is white, 130 green, 100 grey, 70 blue and 59 black.
        if (m > white) {
            setAll(p, 255, 255, 255, 255);
        } else if (m < black) {
            setAll(p, 255, 0, 0, 0);
        } else if (m < blue) {
            setAll(p, 255, 0, 0, 255);
        } else if (m > green) {
            setAll(p, 255, 0, 255, 0);
        } else {
            setAll(p, 255, 128, 128, 128);
        }
    });
}

namespace {

// Both limits are exclusive, so a grey equal to either becomes 128. White is tested first and wins
// if the limits cross.
void classify3(UInt8* p, int e, int whiteLimit, int blackLimit) {
    if (e > whiteLimit) {
        setAll(p, 255, 255, 255, 255);
    } else if (e < blackLimit) {
        setAll(p, 255, 0, 0, 0);
    } else {
        setAll(p, 255, 128, 128, 128);
    }
}

// b is dereferenced unchecked, so callers test it with pointUsable first.
bool covers(const vImage_Buffer* ref, const vImage_Buffer* b) {
    return pointUsable(ref) && ref->width >= b->width && ref->height >= b->height;
}

} // namespace

// With d = 90, upper 20 and lower -20, greys 70 to 110 become 128. A reference smaller than the
// buffer leaves the buffer unchanged.
void vimageWGB(vImage_Buffer* buffer, const vImage_Buffer* reference, int upper, int lower) {
    if (!pointUsable(buffer) || !covers(reference, buffer)) return;
    eachPixel(buffer, [&](UInt8* p, std::size_t x, std::size_t y) {
        int d = grey3(rowOf(*reference, y) + 4 * x);
        classify3(p, grey3(p), d + upper, d + lower);
    });
}

void vimageWGB(vImage_Buffer* buffer, const vImage_Buffer* reference, const vImage_Buffer* weight, int upper,
               int lower) {
    if (!pointUsable(buffer) || !covers(reference, buffer) || !covers(weight, buffer)) return;
    eachPixel(buffer, [&](UInt8* p, std::size_t x, std::size_t y) {
        int d = grey3(rowOf(*reference, y) + 4 * x);
        int h = rowOf(*weight, y)[4 * x + 1];
        // The factor falls from 1 at h = 0 to 0.5 at h = 255, where a lower of -30 acts as -15.
        // The upper margin is not weighted.
        float f = h == 0 ? 1.0f : (float(255 - h) / 255.0f) * 0.5f + 0.5f;
        // The weighted margin to the nearest integer, ties to even.
        int margin = int(std::nearbyint(float(lower) * f));
        classify3(p, grey3(p), d + upper, d + margin);
    });
}

void vimageMostRGBisWhite(vImage_Buffer* buffer) {
    if (!pointUsable(buffer)) return;
    std::vector<vImagePixelCount> h(4 * 256);
    // Channel order follows the pixel bytes; hist[0] collects alpha and is not used.
    vImagePixelCount* hist[4] = {&h[0], &h[256], &h[512], &h[768]};
    vImageHistogramCalculation_ARGB8888(buffer, hist, kvImageDoNotTile);
    int lo[4] = {}, hi[4] = {};
    unsigned long long half = static_cast<unsigned long long>(buffer->height * buffer->width) / 2;
    for (int c = 1; c < 4; ++c) {
        unsigned long long sum = 0;
        for (int i = 0; i < 256; ++i) {
            sum += hist[c][i];
            // The running sum reaches half the pixel count by i = 255 at the latest, so each
            // channel gets a band.
            if (sum >= half) {
                // The band is open towards the nearer end of the range: a median of 100 accepts
                // 0..148, one of 200 accepts 152..256, which for a byte means up to 255.
                if (i <= 127) {
                    lo[c] = 0;
                    hi[c] = i + 48;
                } else {
                    lo[c] = i - 48;
                    hi[c] = 256;
                }
                break;
            }
        }
    }
    eachPixel(buffer, [&](UInt8* p, std::size_t, std::size_t) {
        bool in = true;
        for (int c = 1; c < 4; ++c) in = in && p[c] >= lo[c] && p[c] <= hi[c];
        if (in) {
            setAll(p, 255, 255, 255, 255);
        } else {
            setAll(p, 255, 0, 0, 0);
        }
    });
}

// Either result pointer may be null; an unusable buffer counts as 0 and 0.
void vimageCount_BW(const vImage_Buffer* buffer, long* litCount, long* darkCount) {
    long lit = 0, dark = 0;
    if (pointUsable(buffer)) {
        for (std::size_t y = 0; y < buffer->height; ++y) {
            const UInt8* p = rowOf(*buffer, y);
            for (std::size_t x = 0; x < buffer->width; ++x) (p[4 * x + 1] ? lit : dark)++;
        }
    }
    if (litCount) *litCount = lit;
    if (darkCount) *darkCount = dark;
}

// Null outputs are skipped, and the arc tangent is computed only when the hue is wanted. Pure red
// (255, 0, 0) has luma 76.5, u = 178.5 and v = -76.5, hence a hue of about 113 degrees.
void rgb2hsl2(float r, float g, float b, float* hue, float* chroma, float* luma) {
    const q7n::matching::Hsl2Parts p = q7n::matching::hsl2Parts(r, g, b);
    if (hue) *hue = q7n::matching::hsl2Hue(p);
    if (chroma) *chroma = p.c;
    if (luma) *luma = p.l;
}
