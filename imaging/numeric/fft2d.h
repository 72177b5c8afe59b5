// Two-dimensional FFT measures on 32-bit ARGB buffers, and numbered debug dumps of pictures.
//
// The square transform keeps the zero frequency at the centre (N/2, N/2) of the spectrum. The
// correlation of two pictures gives the shift of the second picture's content against the first
// with sub-pixel precision and a score (the mean of the correlation surface scaled to 0-255: a
// single sharp peak scores low). offsetRowWorld uses it on local-bit-pattern pictures of 256 x 256
// windows to bring a second image world into register with a first.
//
// Buffers smaller than the transform are read as if padded with zeros; nothing outside a buffer
// is ever read. A picture whose grey values are all 0 is transformed unscaled.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cocoa/bitmap_image.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/vimage_buffer.h"

struct MPTaskRec;

struct DSPSplitComplex {
    float* realp;
    float* imagp;
};
// A set-up for transforms of up to 2^log2n points: the twiddle factors cos and sin(2 pi k / 2^log2n)
// for k below 2^(log2n - 1), made once so that every one-dimensional transform only reads them.
struct FFTSetupRec {
    long log2n;
    std::vector<float> cosTable{};
    std::vector<float> sinTable{};
    // The same factors stage by stage: the stage of span 2h keeps cos and sin(pi j / h), j < h, at
    // h - 1 + j, so that every stage reads its factors in order.
    std::vector<float> stageCos{};
    std::vector<float> stageSin{};
};
using FFTSetup = FFTSetupRec*;
inline constexpr int kFFTDirection_Forward = 1;
inline constexpr int kFFTDirection_Inverse = -1;

FFTSetup vDSP_create_fftsetup(long log2n, int radix);
void vDSP_destroy_fftsetup(FFTSetup setup);

// In place on 2^log2n split-complex values (element i at i x stride), direction +1 forward
// (exp(-2 pi i jk / N)), -1 inverse; unscaled. Nothing happens when log2n exceeds the set-up's
// order, is below 1, or the data is missing.
void vDSP_fft_zip(FFTSetup setup, DSPSplitComplex* data, long stride, long log2n, int direction);
// In place on N x N split-complex values (N = 2^log2n), direction +1 forward, -1 inverse; neither
// direction scales. The unnamed arguments are not used.
void my_vDSP_fft2d_zip(FFTSetup setup, DSPSplitComplex* data, long, long, long log2n, long, int direction);
// The spectrum of the buffer's grey values ((R + G + B) / 3) over N x N pixels from its top-left
// corner, N = 2^max(floor(log2 width), 7), each divided by (sum / 255). The arrays are allocated
// here and freed by the caller with std::free, as is the returned setup (vDSP_destroy_fftsetup).
// Null (and empty arrays) for an empty buffer or without memory.
FFTSetup vDSP_FFT2D_Compare(const vImage_Buffer* buffer, DSPSplitComplex* spectrum, long* count, long* log2n);
// The shift (x, y) of b's content against a; *score as described above (256 when the surface is
// flat, so that such a window never wins).
CGPoint vDSP_FFT2D_Comp(const vImage_Buffer* a, const vImage_Buffer* b, float* score);

// 1 when w2 was moved into register (shift receives the move), 0 when no move was needed or the
// worlds are 256 pixels high or less, -1 when the shift is at or beyond limit (w2 untouched).
int offsetRowWorld(GWorldPtr w1, GWorldPtr w2, Point* shift, long limit);
// The window job of offsetRowWorld on a pool task: world1 and world2 are the window worlds, param1
// the window's slot. 0.
SInt32 MP_vDSP_FFT2D_Comp(MPTaskRec* record);

// The radial profile of the white blob (all of R, G, B 255) of a black-and-white buffer around
// the centre of centreRect, or its centroid without one: one radius per angle step, at most 360
// values into profile (*count receives how many). The ratio of the largest to the smallest radius.
float preGetHZ(const vImage_Buffer* buffer, float* profile, const Rect* centreRect, long* count = nullptr);
// The strongest non-zero harmonic of the values, 0 when none.
int GetHZ_(const float* values, long count);
// The lobe count of the white blob: 4 for a square, 3 for a triangle, 2 for an ellipse; 0 for a
// buffer so small that its profile has fewer than 360 values.
int GetHZ(const vImage_Buffer* buffer);
// The phase-only picture of the buffer, in place (grey).
void vDSP_Phase_Image(vImage_Buffer* buffer);

// The phase-only transform of one tile, in place: the tile is resampled to N x N (N the power of two
// nearest its larger side, ties to the lower, at least 256), its grey values transformed, every
// coefficient divided by (its magnitude + 1), transformed back unscaled, re + im stretched to 0..255
// into R, G and B (alpha kept) and resampled back to the tile's size. Nothing happens for an empty
// buffer or without memory.
void vDSP_FFT2D_Invert(vImage_Buffer* buffer);
// The transform size exponent of a width x height tile.
long vDSP_FFT2D_InvertOrder(unsigned long width, unsigned long height);
// Every buffer transformed in place, spread over the worker tasks one buffer per task and batch,
// each batch joined before the next; without a pool (or from inside a task) one after another on
// the calling thread. The results are the same bytes either way.
void MP_vDSP_FFT2D_Invert(vImage_Buffer* buffers, long count);
// The task body: transforms the buffer named by the record's ptrParam, nothing without one. 0.
SInt32 _MP_vDSP_FFT2D_Invert(MPTaskRec* record);

// Dumps into "IMS" of the desktop folder as IM_<number>_<second>; number -1 takes the next value
// of the function's own counter. A missing IMS folder writes nothing.
void writeGWorldImage(GWorldPtr world, int number, int second);
void write_NSImageImage(const NSImage* image, int number, int second);
void write_vImageImage(const vImage_Buffer* buffer, int number, int second);
void writePixMapImage(PixMapHandle pixMap, Rect rect, int number, int second);
void writePNGImage(const void* bytes, long length, int number, int second);

namespace q7n::numeric {
// The local-bit-pattern kernel offsetRowWorld turns its windows with; filled at start-up by the
// layer that owns it. Without it a window has no pattern: it is emptied, an empty window is never
// measured, and offsetRowWorld measures nothing and returns 0.
struct FftHooks {
    static constexpr const char* kHookBag = "imaging.fft";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    Slot<void(vImage_Buffer* buffer)> vImage_LBP{"vImage_LBP", noPattern};

    static void noPattern(vImage_Buffer* buffer);
};

inline FftHooks& fftHooks() {
    return q7n::hooks::Hooks<FftHooks>::get();
}
// The folder the dumps write into.
std::filesystem::path dumpFolder();
} // namespace q7n::numeric

extern template class q7n::hooks::Hooks<q7n::numeric::FftHooks>;
