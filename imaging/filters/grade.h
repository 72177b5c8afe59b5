// Smoothing ("grade") filters on a rectangle of a 16- or 32-bit pixel map: the separable box mean
// with four direction modes and its end-strip form, the white clip, the 3 × 3 mean, the eight-pixel
// line mean, the blur and the fillet convolution. Every operator reads from a copy of the rectangle
// and writes into the image, so each output pixel depends only on input pixels. Rectangles are
// clipped to the pixel map; when a work buffer cannot be had the image is left unchanged.
#pragma once

#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

// Box mean: mode 1 horizontal (half-width size, half-height 1), 2 vertical (half-width 1,
// half-height size), 0 and 3 both (size each), 4 both but only grey pixels replaced. Near the edges
// only pixels inside the rectangle count. Each channel is the rounded mean.
void GradeBig(PixMapHandle pixMap, const Rect* rect, short size, short mode);
void GradeBigH(PixMapHandle pixMap, const Rect* rect, short size);
void GradeBigV(PixMapHandle pixMap, const Rect* rect, short size);
void GradeBigHV(PixMapHandle pixMap, const Rect* rect, short size);
// WhiteCut at 16 and GradeBig mode 3 on the two end quarters of the rectangle's longer side.
void GradeBigUD(PixMapHandle pixMap, const Rect* rect, short size);
// Pixels brighter than level in all three channels become grey level (8 × level at 32 bits).
void WhiteCut(PixMapHandle pixMap, Rect rect, short level);
// 3 × 3 mean of the rectangle inset by one (the outer ring is kept).
void Grade(PixMapHandle pixMap, const Rect* rect);
// Mean of the eight pixels at offsets -4 .. +3 along the row or column, then the white clip at
// level when level is not 0. The pixel layout is the pixel map's own.
void GradeH(PixMapHandle pixMap, const Rect* rect, short level);
void GradeV(PixMapHandle pixMap, const Rect* rect, short level);
void GradeUD(PixMapHandle pixMap, const Rect* rect);
// Blur of the rectangle through a 32-bit copy; the second world of the longer form is ignored.
void GaussianBlur(GWorldPtr world, Rect rect, float radius);
void GaussianBlur(GWorldPtr world, GWorldPtr unused, Rect rect, float radius);
// The blur's kernel size for a radius: 7 for 2, else trunc(radius) + 3, made odd.
int GaussianBlurKernelSize(float radius);
// 3 × 3 convolution for the fillet check: mode 1 horizontal (1 3 1)/5, 2 vertical, other modes the
// cross /7; alpha kept, edges extended. The short* argument is ignored. Returns 1.
short GradeForFillet(PixMapHandle pixMap, const Rect* rect, short* unused, short mode);

namespace q7n::filters {

// The answer of the blur when no blur was done.
constexpr int kNoBlur = -1;

// The vector 3 × 3 mean and the buffer blur belong to the matching toolkit above this layer; it
// fills them at start-up. Without the mean, Grade uses its plain loop; without the blur,
// GaussianBlur and the noise grade leave the image unchanged.
struct GradeHooks {
    static constexpr const char* kHookBag = "imaging.grade";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    // The 3 × 3 mean of the rectangle inset by one (the outer ring is kept).
    Slot<long(PixMapHandle pixMap, Rect rect)> VecShade{"VecShade", plainShade};
    // The blur of a 32-bit buffer in place with a kernel of size × size; 0 when done, kNoBlur
    // when nothing was blurred.
    Slot<int(vImage_Buffer* buffer, int size)> vImageBlur{"vImageBlur",
                                                          [](vImage_Buffer*, int) { return kNoBlur; }};

    static long plainShade(PixMapHandle pixMap, Rect rect);
};

inline GradeHooks& gradeHooks() {
    return q7n::hooks::Hooks<GradeHooks>::get();
}

} // namespace q7n::filters

extern template class q7n::hooks::Hooks<q7n::filters::GradeHooks>;
