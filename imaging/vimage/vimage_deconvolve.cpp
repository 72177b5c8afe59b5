// Richardson-Lucy deconvolution of ARGB8888 buffers, in floating point on planes of the whole
// buffer: the symbols it sharpens are small, so plainness wins over speed here.
#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/vimage/vimage.h"

namespace {

// A kernel ready for rlConvolve. Both sizes must be odd so that h / 2 and w / 2 name the centre;
// the entry point checks this before building one.
struct RLKernel {
    int h = 0;
    int w = 0;
    std::vector<float> k; // row by row from the row above, already divided by the divisor
};

// Scales the integer kernel to floats, with a divisor of 0 counting as 1. Mirroring reverses the
// whole array, which flips rows and columns together: in a 3 x 3 kernel entry 1 (top middle) goes
// to 8 - 1 = 7 (bottom middle).
RLKernel rlKernel(const std::int16_t* kernel, std::uint32_t h, std::uint32_t w, std::int32_t divisor,
                  bool mirror) {
    RLKernel r{int(h), int(w), std::vector<float>(std::size_t(h) * w)};
    const float d = divisor == 0 ? 1.0f : float(divisor);
    for (std::size_t i = 0; i < r.k.size(); ++i) r.k[mirror ? r.k.size() - 1 - i : i] = float(kernel[i]) / d;
    return r;
}

// One channel plane (width × height floats) convolved with the kernel; outside the plane the
// border is repeated, or the background value is taken.
void rlConvolve(const std::vector<float>& in, std::vector<float>& out, int width, int height,
                const RLKernel& k, bool extend, float background) {
    // Sizes the output as well, so callers may pass an empty vector. It must not be the input,
    // whose values this would wipe.
    out.assign(in.size(), 0.0f);
    const int ry = k.h / 2, rx = k.w / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float s = 0;
            for (int j = 0; j < k.h; ++j)
                for (int i = 0; i < k.w; ++i) {
                    // Kernel row j lies on image row y + j - ry, without flipping: a height of 3
                    // covers y - 1 to y + 1.
                    int yy = y + j - ry, xx = x + i - rx;
                    float v;
                    if (yy < 0 || yy >= height || xx < 0 || xx >= width) {
                        if (!extend) {
                            v = background;
                        } else {
                            // Each coordinate is clamped on its own, so a position beyond a corner
                            // takes the corner pixel.
                            yy = std::clamp(yy, 0, height - 1);
                            xx = std::clamp(xx, 0, width - 1);
                            v = in[std::size_t(yy) * std::size_t(width) + std::size_t(xx)];
                        }
                    } else {
                        v = in[std::size_t(yy) * std::size_t(width) + std::size_t(xx)];
                    }
                    s += k.k[std::size_t(j * k.w + i)] * v;
                }
            out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = s;
        }
}

} // namespace

// Handles the channels one after another: a channel is read completely into observed, refined in
// float planes and written once at the end. Because of that order dest may be the very same buffer
// as src. Nothing is rounded between iterations.
vImage_Error vImageRichardsonLucyDeConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                                     void*, vImagePixelCount offX, vImagePixelCount offY,
                                                     const std::int16_t* kernel, const std::int16_t* kernel2,
                                                     std::uint32_t kh, std::uint32_t kw, std::uint32_t kh2,
                                                     std::uint32_t kw2, std::int32_t divisor,
                                                     std::int32_t divisor2, const Pixel_8888 backgroundColor,
                                                     std::uint32_t iterations, vImage_Flags flags) {
    if (!src || !dest || !src->data || !dest->data || !kernel) return kvImageNullPointerArgument;
    if (offX != 0) return kvImageInvalidOffset_X;
    if (offY != 0) return kvImageInvalidOffset_Y;
    if (kh == 0 || kw == 0 || (kh & 1) == 0 || (kw & 1) == 0) return kvImageInvalidKernelSize;
    // The second sizes matter only with a second kernel; without one they may be 0.
    if (kernel2 && (kh2 == 0 || kw2 == 0 || (kh2 & 1) == 0 || (kw2 & 1) == 0))
        return kvImageInvalidKernelSize;
    if (dest->width > src->width || dest->height > src->height) return kvImageRoiLargerThanInputBuffer;
    const int width = int(dest->width), height = int(dest->height);
    if (width == 0 || height == 0) return kvImageNoError;
    const RLKernel k1 = rlKernel(kernel, kh, kw, divisor, false);
    // The correction pass has to send each ratio back to the pixels that fed it in the blur, hence
    // the mirrored kernel when no second one is given. For a symmetric kernel both are the same.
    const RLKernel k2 =
        kernel2 ? rlKernel(kernel2, kh2, kw2, divisor2, false) : rlKernel(kernel, kh, kw, divisor, true);
    // Background fill must be asked for; any other flags, even none, repeat the border.
    const bool extend = (flags & kvImageBackgroundColorFill) == 0;
    const bool keepAlpha = flags & kvImageLeaveAlphaUnchanged;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    // blurred and correction get their size from rlConvolve.
    std::vector<float> observed(n), estimate(n), blurred, ratio(n), correction;
    for (int c = 0; c < 4; ++c) {
        auto at = [&](const vImage_Buffer* b, int x, int y) {
            return static_cast<std::uint8_t*>(b->data) + std::size_t(y) * b->rowBytes + std::size_t(x) * 4 +
                   std::size_t(c);
        };
        // Alpha is copied before any filtering, so the iterations run on the three colours only.
        if (c == 0 && keepAlpha) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) *at(dest, x, y) = *at(src, x, y);
            continue;
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                observed[std::size_t(y) * std::size_t(width) + std::size_t(x)] = float(*at(src, x, y));
        // With 0 iterations this is already the result, and the source comes out unchanged.
        estimate = observed;
        // Read even when the edge is extended, so backgroundColor must not be null.
        const float bg = float(backgroundColor[c]);
        for (std::uint32_t it = 0; it < iterations; ++it) {
            rlConvolve(estimate, blurred, width, height, k1, extend, bg);
            // The guard avoids dividing by zero where the estimate is black all around; the ratio
            // 0 keeps such pixels black.
            for (std::size_t i = 0; i < n; ++i)
                ratio[i] = blurred[i] > 1e-6f ? observed[i] / blurred[i] : 0.0f;
            // Ratios are centred on 1, so outside the image 1 stands for "no correction". The
            // background colour would be on the wrong scale here.
            rlConvolve(ratio, correction, width, height, k2, extend, 1.0f);
            // The update only multiplies, so a pixel that is 0 stays 0 through every later
            // iteration.
            for (std::size_t i = 0; i < n; ++i) estimate[i] *= correction[i];
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Sharpening can push a bright edge past 255, so the value is clipped after
                // rounding. In the default rounding mode lrint takes halves to the even number:
                // 2.5 gives 2.
                const float v = estimate[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                *at(dest, x, y) = std::uint8_t(std::clamp(std::lrint(v), 0L, 255L));
            }
    }
    return kvImageNoError;
}
