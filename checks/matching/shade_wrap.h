// The 3 × 3 mean ("grade") of a world rectangle, and the 32-bit image wrapper that owns or borrows
// its pixels.
#pragma once

#include <memory>

#include "imaging/vimage/vimage.h"
#include "platform/qd/cg_context.h"
#include "platform/toolbox/quickdraw.h"

// 3 × 3 mean of the rectangle's interior (the rectangle inset by 1), in place; the outer ring keeps
// its pixels and rectangles under 2 pixels wide or high are left alone. 16-bit channels become
// floor(sum × 29 / 256), red taken with the spare bit 15 as its sixth bit; 32-bit channels
// floor(sum × 7299 / 65536) with alpha 255. Returns 1. The vector path runs when gHasSSE allows;
// CPU_Blur_1 is its plain twin (both depths) and gives the same bytes.
long VecShade(PixMapHandle pixMap, Rect rect);
void SSE_Blur_1(PixMapHandle pixMap, Rect rect);
void SSE_Blur_1_32(PixMapHandle pixMap, Rect rect);
void CPU_Blur_1(PixMapHandle pixMap, Rect rect);

// The 16-bit blur's one work world, kept for the run of the program (so the blur runs on one
// thread at a time): 320 × 240 when first made; a dimension the rectangle exceeds becomes the
// rectangle's, rounded down to a multiple of 8, plus 8. Never shrunk. None when it cannot be made.
GWorldPtr SSE_Blur_1_StaticWorld(Rect rect);

namespace vyr {

class VImageWrap {
public:
    VImageWrap() = default;
    ~VImageWrap() { Dealloc(); }
    VImageWrap(const VImageWrap&) = delete;
    VImageWrap& operator=(const VImageWrap&) = delete;

    // Owned storage of height × row bytes, row bytes = width × ((bitsPerPixel + 7) / 8) rounded up
    // to a multiple of 16. Returns 1, or 0 (wrapper empty) when refused.
    int Alloc(int bitsPerPixel, long width, long height);
    // Lays the wrapper over someone else's pixels; they are never freed here.
    void Borrow(int bitsPerPixel, const vImage_Buffer& pixels);
    // Releases owned storage and empties the wrapper. Returns 0.
    int Dealloc();

    // A new drawing context over the pixels (device RGB, 8 bits per component, alpha first,
    // premultiplied, 32-bit big-endian), copy blending, no antialiasing; null when empty or not 32
    // bits. Owned pixels live as long as the context; the caller releases it.
    CGContextRef CreateContext();
    // A new image over the pixels (not copied), same layout. Owned pixels live as long as the image;
    // borrowed ones stay their owner's. The caller releases it.
    CGImageRef CreateCGImage();

    int bitsPerPixel = 32;
    vImage_Buffer image{nullptr, 0, 0, 0};
    void* storage = nullptr;
    UInt8 borrowed = 0;

private:
    std::shared_ptr<void> keeper_; // shares the owned storage with contexts and images made over it
};

} // namespace vyr
