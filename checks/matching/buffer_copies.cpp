// Buffer copies, clipping, pasting, scaling and painting.
#include "checks/matching/buffer_copies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "checks/matching/buffers_impl.h"

using namespace q7n::matching;

namespace {

// One block takes height × rowBytes bytes, row padding included, so the copy keeps the source's
// stride and a single memcpy moves it. At least one byte is requested, because malloc(0) may
// answer null and would then look like refused memory. The destination header is written only
// after the block exists, so a refusal leaves it as it was.
Boolean duplicate(const vImage_Buffer* src, vImage_Buffer* dst, bool copy) {
    std::size_t bytes = src->height * src->rowBytes;
    void* p = copy ? std::malloc(bytes ? bytes : 1) : std::calloc(bytes ? bytes : 1, 1);
    if (!p) return false;
    if (copy && bytes) std::memcpy(p, src->data, bytes);
    *dst = vImage_Buffer{p, src->height, src->width, src->rowBytes};
    return true;
}

// Rejects null headers, missing pixels and zero sizes. The helpers below index rows without
// checking, so this runs before them.
bool usable(const vImage_Buffer* b) {
    return b && b->data && b->width && b->height;
}

// Moves w × h pixels of four bytes each, row by row, honouring both strides. Nothing is clipped
// here: callers must pass rectangles that already lie inside both buffers.
void copyPixels(const vImage_Buffer& s, int sx, int sy, const vImage_Buffer& d, int dx, int dy, int w,
                int h) {
    for (int y = 0; y < h; ++y)
        std::memmove(rowOf(d, std::size_t(dy + y)) + 4 * std::size_t(dx),
                     rowOf(s, std::size_t(sy + y)) + 4 * std::size_t(sx), 4 * std::size_t(w));
}

} // namespace

Boolean copyVimage(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!dst || !usable(src)) return false;
    return duplicate(src, dst, true);
}

// Only the source's sizes and stride are used; the new block comes from calloc and the source
// pixels are not read.
Boolean copyVimageClear(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!dst || !usable(src)) return false;
    return duplicate(src, dst, false);
}

// Unlike copyVimage this accepts a zero width or height as long as data is set. The result is then
// a header with that zero size over a small block, which still has to be freed.
Boolean vImageCopy(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!src || !dst || !src->data) return false;
    return duplicate(src, dst, true);
}

Boolean vImageCopyClear(const vImage_Buffer* src, vImage_Buffer* dst) {
    if (!src || !dst || !src->data) return false;
    return duplicate(src, dst, false);
}

// For a buffer 100 wide and 80 high, a rectangle from column -10 to 30 and row 5 to 20 is cut to
// columns 0 to 30. The new buffer is 30 × 15 with row bytes (120 + 15) & ~15 = 128.
Boolean vImaClip(vImage_Buffer* buffer, Rect rect) {
    if (!usable(buffer)) return false;
    Rect r = sect(rect, bufferBounds(*buffer));
    if (rectEmpty(r)) return false;
    std::size_t w = std::size_t(r.right - r.left), h = std::size_t(r.bottom - r.top);
    vImage_Buffer n;
    if (!allocBuffer(&n, w, h, compactRowBytes(w), false)) return false;
    copyPixels(*buffer, r.left, r.top, n, 0, 0, int(w), int(h));
    // The old block goes only after its pixels were copied, and the new header was built aside in
    // n, so the earlier refusals leave the buffer intact.
    std::free(buffer->data);
    *buffer = n;
    return true;
}

void vImagePaste(const vImage_Buffer* src, const vImage_Buffer* dst, Point point) {
    if (!usable(src) || !usable(dst)) return;
    Rect s = bufferBounds(*src);
    // The sums are formed as int and held within ±32767 before narrowing; a large offset would
    // otherwise wrap in a short and land the rectangle on the wrong side.
    Rect moved{short(std::clamp(s.top + point.v, -32767, 32767)),
               short(std::clamp(s.left + point.h, -32767, 32767)),
               short(std::clamp(s.bottom + point.v, -32767, 32767)),
               short(std::clamp(s.right + point.h, -32767, 32767))};
    Rect d = sect(moved, bufferBounds(*dst));
    if (rectEmpty(d)) return;
    // Subtracting the offset turns the clipped destination corner back into a source position.
    // With point.h = -5 the destination starts at column 0 and the source at column 5.
    copyPixels(*src, d.left - point.h, d.top - point.v, *dst, d.left, d.top, d.right - d.left,
               d.bottom - d.top);
}

// Nothing is scaled. Each rectangle is clipped on its own, then the two clipped corners are
// matched and the smaller width and height are copied.
void vImagePaste(const vImage_Buffer* src, const vImage_Buffer* dst, Rect srcRect, Rect dstRect) {
    if (!usable(src) || !usable(dst)) return;
    Rect s = sect(srcRect, bufferBounds(*src));
    Rect d = sect(dstRect, bufferBounds(*dst));
    if (rectEmpty(s) || rectEmpty(d)) return;
    int w = std::min(d.right - d.left, s.right - s.left);
    int h = std::min(d.bottom - d.top, s.bottom - s.top);
    copyPixels(*src, s.left, s.top, *dst, d.left, d.top, w, h);
}

// Only the rectangle's top-left corner counts; the size comes from the destination. With left =
// -20, a destination 50 wide and a source 100 wide, source columns 0 to 29 go to destination
// columns 0 to 29 and the other 20 stay untouched.
void vImageCopyBits(const vImage_Buffer* src, const vImage_Buffer* dst, Rect rect) {
    if (!usable(src) || !usable(dst)) return;
    long top = rect.top, left = rect.left;
    long bottom = top + long(dst->height), right = left + long(dst->width);
    long t = std::max(top, 0L), l = std::max(left, 0L);
    long b = std::min(bottom, long(src->height)), r = std::min(right, long(src->width));
    if (b <= t || r <= l) return;
    // The surviving part lands at the destination's corner even when cut at the source's top or left.
    copyPixels(*src, int(l), int(t), *dst, 0, 0, int(r - l), int(b - t));
}

Boolean vImageScale(vImage_Buffer* buffer, double factor) {
    if (!usable(buffer)) return false;
    double w = std::nearbyint(double(buffer->width) * factor),
           h = std::nearbyint(double(buffer->height) * factor);
    // Written as a negated test so that a NaN factor, for which every comparison is false, is
    // refused too. A width of 5 at factor 0.5 gives 2.5, which rounds to 2.
    if (!(w >= 1 && h >= 1 && w <= 32767 && h <= 32767)) return false;
    vImage_Buffer n;
    if (!allocBuffer(&n, std::size_t(w), std::size_t(h), compactRowBytes(std::size_t(w)), false))
        return false;
    vImageScale_ARGB8888(buffer, &n, nullptr, kvImageNoFlags);
    std::free(buffer->data);
    *buffer = n;
    return true;
}

// Width and height are scaled separately, so a buffer that is not square is distorted. Only the
// block is returned; for n = 5 the caller steps rows by (20 + 15) & ~15 = 32 bytes.
void* vImage_square_ARGB_data(const vImage_Buffer* buffer, int n) {
    if (!usable(buffer) || n < 1) return nullptr;
    vImage_Buffer d;
    if (!allocBuffer(&d, std::size_t(n), std::size_t(n), compactRowBytes(std::size_t(n)), false))
        return nullptr;
    vImageScale_ARGB8888(buffer, &d, nullptr, kvImageNoFlags);
    return d.data;
}

vImage_Error vImageCopyData(const vImage_Buffer* src, const vImage_Buffer* dst, int bytesPerPixel) {
    if (!src || !dst) return kvImageNullPointerArgument;
    if (src->width != dst->width || src->height != dst->height) return kvImageBufferSizeMismatch;
    if (bytesPerPixel < 0) return kvImageInvalidParameter;
    std::size_t n = src->width * std::size_t(bytesPerPixel);
    // The pixel bytes of a row must fit both strides, which may differ. Padding after them is not
    // copied.
    if (n > src->rowBytes || n > dst->rowBytes) return kvImageInvalidParameter;
    for (std::size_t y = 0; y < src->height; ++y) std::memmove(rowOf(*dst, y), rowOf(*src, y), n);
    return kvImageNoError;
}

vImage_Error vImageCopyArea_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dst, long srcX, long srcY,
                                     long dstX, long dstY, long width, long height) {
    if (!src || !dst) return kvImageNullPointerArgument;
    if (srcX < 0 || srcY < 0 || dstX < 0 || dstY < 0 || width < 0 || height < 0)
        return kvImageInvalidParameter;
    // The negative values were refused just before, so testing the far end is enough. An empty
    // area passes through this test as well and is refused when it starts beyond the buffer.
    auto fits = [](long at, long n, vImagePixelCount size) { return at + n <= long(size); };
    if (!fits(srcX, width, src->width) || !fits(srcY, height, src->height) ||
        !fits(dstX, width, dst->width) || !fits(dstY, height, dst->height))
        return kvImageInvalidParameter;
    if (height == 0 || width == 0) return kvImageNoError;
    copyPixels(*src, int(srcX), int(srcY), *dst, int(dstX), int(dstY), int(width), int(height));
    return kvImageNoError;
}

vImage_Error vImagePaint_ARGB8888(const vImage_Buffer* buffer, UInt8 alpha, UInt8 red, UInt8 green,
                                  UInt8 blue) {
    // Missing pixels are an error only when there is something to paint; an empty buffer goes on
    // and ends as an empty rectangle without error.
    if (!buffer || (!buffer->data && buffer->height && buffer->width)) return kvImageNullPointerArgument;
    return vImagePaintRect_ARGB8888(buffer, LongRect{0, 0, SInt32(buffer->width), SInt32(buffer->height)},
                                    alpha, red, green, blue);
}

vImage_Error vImagePaintRect_ARGB8888(const vImage_Buffer* buffer, LongRect r, UInt8 alpha, UInt8 red,
                                      UInt8 green, UInt8 blue) {
    if (!buffer) return kvImageNullPointerArgument;
    if (r.right < r.left || r.bottom < r.top) return kvImageInvalidParameter;
    // An empty rectangle succeeds wherever it lies, even without pixels, because this comes before
    // the bounds test.
    if (r.bottom == r.top || r.right == r.left) return kvImageNoError;
    // A rectangle reaching outside the buffer would write into foreign memory: refused.
    if (r.left < 0 || r.top < 0 || r.right > SInt64(buffer->width) || r.bottom > SInt64(buffer->height) ||
        !buffer->data)
        return kvImageInvalidParameter;
    // Bytes in memory order, so the result does not depend on the host's byte order.
    const UInt8 px[4] = {alpha, red, green, blue};
    for (SInt32 y = r.top; y < r.bottom; ++y) {
        UInt8* row = rowOf(*buffer, std::size_t(y));
        for (SInt32 x = r.left; x < r.right; ++x) std::memcpy(row + 4 * std::size_t(x), px, 4);
    }
    return kvImageNoError;
}

// Each colour channel becomes the larger of the two and alpha becomes 255 whatever both held.
// Source (40, 200, 10) over destination (90, 120, 10) gives (90, 200, 10). The destination is
// changed in place.
vImage_Error vImageAddMax_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dst) {
    if (!src || !dst) return kvImageNullPointerArgument;
    if (src->width != dst->width || src->height != dst->height) return kvImageBufferSizeMismatch;
    if (!src->data || !dst->data) return kvImageNullPointerArgument;
    for (std::size_t y = 0; y < src->height; ++y) {
        const UInt8* s = rowOf(*src, y);
        UInt8* d = rowOf(*dst, y);
        for (std::size_t x = 0; x < 4 * src->width; x += 4) {
            d[x] = 255;
            for (int c = 1; c < 4; ++c) d[x + c] = std::max(d[x + c], s[x + c]);
        }
    }
    return kvImageNoError;
}
