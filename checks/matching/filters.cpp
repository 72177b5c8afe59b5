// Convolution filters, edges and morphology of the image toolkit.
#include "checks/matching/filters.h"

#include "platform/qd/copy_bits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/buffers_impl.h"
#include "checks/matching/canny_impl.h"
#include "checks/matching/point_ops.h"
#include "platform/base/not_yet.h"
#include "platform/qd/copy_bits.h"

using namespace q7n::matching;

namespace {

// Blurs pictures, finds edges and grows or shrinks bright areas, mostly in place on 32-bit
// buffers. The in-place filters compute into a separate block of the same geometry and copy the
// pixels back once the result is there, so a refused allocation leaves the picture as it was. The
// kernels come from blurKernel and edgeKernel or from the four Sobel constants, and the
// convolutions leave alpha alone and extend the border pixels. Sobel2_DePercent and vImageCanny
// chain these steps: they blur first, because the edge steps after it react to noise.
constexpr vImage_Flags kFilterFlags = kvImageLeaveAlphaUnchanged | kvImageEdgeExtend; // 9
// Needed as an argument only; with edge extension the background colour does not enter the result.
constexpr Pixel_8888 kNoBackground = {0, 0, 0, 0};

// Blocks are released with free, so they may own only memory from malloc or its relatives.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<void, FreeDeleter>;

bool filterUsable(const vImage_Buffer* b) {
    return b && b->data && b->width && b->height;
}

std::size_t blockBytes(const vImage_Buffer& b) {
    return b.height * b.rowBytes;
}

// Copies the pixels of a result block with the buffer's geometry back over the buffer; the spare
// bytes after each row stay as they were.
void copyBack(const vImage_Buffer& b, const void* block) {
    for (std::size_t y = 0; y < b.height; ++y)
        std::memcpy(rowOf(b, y), static_cast<const UInt8*>(block) + y * b.rowBytes, 4 * b.width);
}

KernelParam makeKernel(int h, int w, int divisor, std::initializer_list<int> k) {
    KernelParam p{};
    p.kernelHeight = h;
    p.kernelWidth = w;
    p.divisor = divisor;
    int i = 0;
    // The weights are listed row by row from the top; entries not given stay 0. The list must fit
    // in the kernel array.
    for (int v : k) p.kernel[i++] = SInt16(v);
    return p;
}

// A copy of the buffer's header over a new block with the convolution of the buffer. Null when the
// block is refused.
Block convolved(const vImage_Buffer& b, const KernelParam& k, vImage_Buffer* out) {
    // The convolution cannot write over its own source, hence the second block. The caller must
    // hold the returned block for as long as it uses out, which just points into it.
    Block block(std::malloc(blockBytes(b)));
    if (!block) return nullptr;
    *out = vImage_Buffer{block.get(), b.height, b.width, b.rowBytes};
    vImageConvolve_ARGB8888(&b, out, nullptr, 0, 0, k.kernel, UInt32(k.kernelHeight), UInt32(k.kernelWidth),
                            k.divisor, kNoBackground, kFilterFlags);
    return block;
}

void convolveInPlace(vImage_Buffer* b, const KernelParam& k) {
    if (!filterUsable(b)) return;
    vImage_Buffer t;
    Block block = convolved(*b, k, &t);
    if (block) copyBack(*b, block.get());
}

// Results are clamped to 0 .. 255, so one kernel shows only brightness changes of one sign. Its
// negated twin shows the others, and the two are used together where both flanks of a line count.
const KernelParam kSobelXPlus = makeKernel(3, 3, 1, {-1, 0, 1, -2, 0, 2, -1, 0, 1});
const KernelParam kSobelXMinus = makeKernel(3, 3, 1, {1, 0, -1, 2, 0, -2, 1, 0, -1});
const KernelParam kSobelYPlus = makeKernel(3, 3, 1, {-1, -2, -1, 0, 0, 0, 1, 2, 1});
const KernelParam kSobelYMinus = makeKernel(3, 3, 1, {1, 2, 1, 0, 0, 0, -1, -2, -1});

inline UInt8* px(const vImage_Buffer& b, std::size_t x, std::size_t y) {
    return rowOf(b, y) + 4 * x;
}

} // namespace

// The divisor equals the sum of the weights (20, 52 and 6 in the fixed kernels), so a flat area
// keeps its value. Sizes without a kernel of their own, such as 6, 8 or 40, get the 3 × 3 one.
KernelParam blurKernel(int size) {
    switch (size) {
    case 5:
        return makeKernel(5, 5, 20,
                          {0, 0, 1, 0, 0, 0, 1, 2, 1, 0, 1, 2, 4, 2, 1, 0, 1, 2, 1, 0, 0, 0, 1, 0, 0});
    case 7:
        return makeKernel(7, 7, 52,
                          {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0, 1, 2, 4, 2, 1, 0, 1, 2, 4, 8,
                           4, 2, 1, 0, 1, 2, 4, 2, 1, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    default:
        break;
    }
    if (size >= 9 && size <= 31) {
        // The kernel needs a centre, so even sizes go up by one: 10 becomes 11, and 30 becomes 31,
        // the largest.
        int n = (size & 1) ? size : size + 1;
        KernelParam p{};
        p.kernelHeight = p.kernelWidth = n;
        int h = (n - 1) / 2, sum = 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                // Weights fall by 1 for each step away from the centre, counted along rows and
                // columns, down to 0. Size 9 has 5 in the centre, 1 at distance 4, and a divisor
                // of 85.
                int v = std::max(0, h + 1 - std::abs(r - h) - std::abs(c - h));
                p.kernel[r * n + c] = SInt16(v);
                sum += v;
            }
        p.divisor = sum;
        return p;
    }
    return makeKernel(3, 3, 6, {0, 1, 0, 1, 2, 1, 0, 1, 0});
}

// The divisor is 1 in all kinds, so wide kernels saturate early: the positive weights of kind 104
// add up to 16, and a step of 10 already gives 160. Kinds not listed get the 3 × 3 kernel with -4
// in the centre, which answers on pixels darker than their four neighbours.
KernelParam edgeKernel(int kind) {
    switch (kind) {
    case 5:
        return makeKernel(5, 5, 1,
                          {0, 0, 1, 0, 0, 0, 1, 2, 1, 0, 1, 2, -16, 2, 1, 0, 1, 2, 1, 0, 0, 0, 1, 0, 0});
    case 100:
        return kSobelXPlus;
    case 101:
        return kSobelXMinus;
    case 102:
        return kSobelYPlus;
    case 103:
        return kSobelYMinus;
    case 104:
        return makeKernel(3, 9, 1, {-1, -1, -1, -1, 0,  1,  1,  1,  1, -2, -2, -2, -2, 0,
                                    2,  2,  2,  2,  -1, -1, -1, -1, 0, 1,  1,  1,  1});
    case 105:
        return makeKernel(9, 3, 1, {-1, -2, -1, -1, -2, -1, -1, -2, -1, -1, -2, -1, 0, 0,
                                    0,  1,  2,  1,  1,  2,  1,  1,  2,  1,  1,  2,  1});
    case 106:
        // A diagonal gradient: the negative weights lie just above the diagonal from upper left to
        // lower right, the positive ones just below it. Kind 107 is the same with the signs
        // reversed.
        return makeKernel(5, 5, 1,
                          {0, -1, 0, 0, 0, 1, 0, -2, 0, 0, 0, 2, 0, -2, 0, 0, 0, 2, 0, -1, 0, 0, 0, 1, 0});
    case 107:
        return makeKernel(5, 5, 1,
                          {0, 1, 0, 0, 0, -1, 0, 2, 0, 0, 0, -2, 0, 2, 0, 0, 0, -2, 0, 1, 0, 0, 0, -1, 0});
    case 110:
        return makeKernel(7, 7, 1,
                          {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, -42,
                           3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    case 111:
        return makeKernel(3, 3, 1, {1, 1, 1, 1, -8, 1, 1, 1, 1});
    default:
        return makeKernel(3, 3, 1, {0, 1, 0, 1, -4, 1, 0, 1, 0});
    }
}

// The result is 0 even when the buffer was unusable or no memory was available, so it tells the
// caller nothing about success.
int vImageBlur(vImage_Buffer* buffer, int size) {
    convolveInPlace(buffer, blurKernel(size));
    return 0;
}

// The caller supplies the memory of dst, which must be separate from src. Width and height must
// agree, while the row lengths may differ.
Boolean vImageBlurNonFree(const vImage_Buffer* src, const vImage_Buffer* dst, int size) {
    if (!filterUsable(src) || !dst || !dst->data || dst->width != src->width || dst->height != src->height)
        return false;
    const KernelParam k = blurKernel(size);
    vImageConvolve_ARGB8888(src, dst, nullptr, 0, 0, k.kernel, UInt32(k.kernelHeight), UInt32(k.kernelWidth),
                            k.divisor, kNoBackground, kFilterFlags);
    return true;
}

vImage_Error vI_blur(GWorldPtr world, Rect rect, int width, int height) {
    if (!world || rectEmpty(rect)) return kvImageInvalidParameter;
    GWorldPtr a = nullptr, b = nullptr;
    if (NewGWorld(&a, 32, &rect, nullptr, nullptr, 0) != noErr) return kvImageMemoryAllocationError;
    if (NewGWorld(&b, 32, &rect, nullptr, nullptr, 0) != noErr) {
        DisposeGWorld(a);
        return kvImageMemoryAllocationError;
    }
    bool deep16 = GetPixDepth(GetGWorldPixMap(world)) == 16;
    if (deep16) SSE_16to32World(world, a, rect);
    vImage_Buffer sa, sb;
    GWorld2vImage_Buffer(a, rect, &sa);
    GWorld2vImage_Buffer(b, rect, &sb);
    // The tent filter needs odd sides: 4 becomes 5, and 0 or a negative size becomes 1, which does
    // not blur in that direction.
    UInt32 kh = UInt32(std::max(1, height)), kw = UInt32(std::max(1, width));
    if ((kh & 1) == 0) ++kh;
    if ((kw & 1) == 0) ++kw;
    vImage_Error err =
        vImageTentConvolve_ARGB8888(&sa, &sb, nullptr, 0, 0, kh, kw, nullptr, kvImageEdgeExtend);
    if (deep16) SSE_32to16World(b, world, rect);
    DisposeGWorld(a);
    DisposeGWorld(b);
    return err;
}

int vImageEdge(vImage_Buffer* buffer, int kind) {
    convolveInPlace(buffer, edgeKernel(kind));
    return 0;
}

Boolean vImageEdgeNonFree(const vImage_Buffer* src, vImage_Buffer* dst, int kind) {
    if (!filterUsable(src) || !dst) return false;
    // A dst without memory gets a new block, which then belongs to the caller and is released with
    // free. A dst that has memory is used with its own geometry, without a size check, so it must
    // fit src.
    if (!dst->data) {
        void* p = std::malloc(blockBytes(*src));
        if (!p) return false;
        *dst = vImage_Buffer{p, src->height, src->width, src->rowBytes};
    }
    KernelParam k = edgeKernel(kind);
    vImageConvolve_ARGB8888(src, dst, nullptr, 0, 0, k.kernel, UInt32(k.kernelHeight), UInt32(k.kernelWidth),
                            k.divisor, kNoBackground, kFilterFlags);
    return true;
}

void Sobel4(vImage_Buffer* buffer) {
    if (!filterUsable(buffer)) return;
    std::array<vImage_Buffer, 4> r;
    std::array<Block, 4> blocks;
    const KernelParam* ks[4] = {&kSobelXPlus, &kSobelXMinus, &kSobelYPlus, &kSobelYMinus};
    for (int k = 0; k < 4; ++k) {
        // All four results are made from the untouched picture before it is overwritten below.
        blocks[std::size_t(k)] = convolved(*buffer, *ks[k], &r[std::size_t(k)]);
        if (!blocks[std::size_t(k)]) return;
    }
    for (std::size_t y = 0; y < buffer->height; ++y)
        for (std::size_t x = 0; x < buffer->width; ++x) {
            int m = 0;
            for (auto& rb : r) {
                const UInt8* p = px(rb, x, y);
                // The strongest direction is chosen by the sum of the channels, then averaged:
                // sums of 300, 0, 90 and 0 give 100.
                m = std::max(m, p[1] + p[2] + p[3]);
            }
            UInt8* d = px(*buffer, x, y);
            d[1] = d[2] = d[3] = UInt8(m / 3);
        }
}

// Combines two Sobel results by the largest single channel, where Sobel4 takes a mean. Mode 1
// selects the vertical pair with direction -1 but the horizontal pair with other directions. The
// direction's sign matters just in mode 0, which joins one horizontal and one vertical kernel.
void Sobel2(vImage_Buffer* buffer, int direction, int mode) {
    if (!filterUsable(buffer)) return;
    const KernelParam *k0, *k1;
    if (direction == -1) {
        if (mode == 1) {
            k0 = &kSobelYPlus;
            k1 = &kSobelYMinus;
        } else {
            k0 = &kSobelXPlus;
            k1 = &kSobelXMinus;
        }
    } else {
        direction = std::clamp(direction, 0, 1);
        if (mode == 0) {
            k0 = direction == 0 ? &kSobelXPlus : &kSobelXMinus;
            k1 = direction == 0 ? &kSobelYPlus : &kSobelYMinus;
        } else if (mode == 1) {
            k0 = &kSobelXPlus;
            k1 = &kSobelXMinus;
        } else {
            k0 = &kSobelYPlus;
            k1 = &kSobelYMinus;
        }
    }
    vImage_Buffer r0, r1;
    Block b0 = convolved(*buffer, *k0, &r0);
    if (!b0) return;
    Block b1 = convolved(*buffer, *k1, &r1);
    if (!b1) return;
    for (std::size_t y = 0; y < buffer->height; ++y)
        for (std::size_t x = 0; x < buffer->width; ++x) {
            const UInt8* p = px(r0, x, y);
            const UInt8* q = px(r1, x, y);
            int m = std::max({p[1], p[2], p[3], q[1], q[2], q[3]});
            UInt8* d = px(*buffer, x, y);
            d[1] = d[2] = d[3] = UInt8(m);
        }
}

// Measures how much of the rectangle is edge in both directions. The result is a fraction from 0
// to 1, the smaller of the two shares: in 100 × 50 pixels, 500 horizontal and 200 vertical hits
// give min(0.1, 0.04) = 0.04. Stripes in one direction therefore score low. A refused input or
// allocation also gives 0.
float Sobel2_DePercent(GWorldPtr world, Rect rect, Boolean draw) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    if (!pm || rectEmpty(rect)) return 0;
    const short depth = GetPixDepth(pm);
    if (depth != 32 && depth != 16) return 0;
    Rect full = (**pm).bounds;
    // The base address belongs to the upper-left corner of the bounds, so the area must be clipped
    // to them before rows are addressed.
    Rect r = sect(rect, full);
    if (rectEmpty(r)) return 0;
    int w = r.right - r.left, h = r.bottom - r.top;
    vImage_Buffer t;
    if (!allocBuffer(&t, std::size_t(w), std::size_t(h), toolkitRowBytes(std::size_t(w), 4), false)) return 0;
    // Owns the work pixels from here on, so each later return frees them.
    Block tBlock(t.data);
    auto worldRow = [&](int y) {
        return reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) +
               std::ptrdiff_t(y - full.top) * GetPixRowBytes(pm) + std::ptrdiff_t(r.left - full.left) * 4;
    };
    // A 16-bit world reaches the 32-bit work buffer through the copy emulation (source copy), and
    // the drawn result goes back the same way.
    PixMap work{};
    // This pixel map shares the memory of t, so what is drawn into t can be copied back through it
    // without another buffer.
    work.baseAddr = static_cast<Ptr>(t.data);
    work.rowBytes = SInt32(t.rowBytes);
    work.bounds = Rect{0, 0, short(h), short(w)};
    work.pixelSize = 32;
    const Rect workRect = work.bounds;
    const auto* worldBits = reinterpret_cast<const BitMap*>(*pm);
    const auto* workBits = reinterpret_cast<const BitMap*>(&work);
    if (depth == 16) {
        QDCopyBits(worldBits, workBits, &r, &workRect, srcCopy, nullptr);
    } else {
        for (int y = 0; y < h; ++y)
            std::memcpy(rowOf(t, std::size_t(y)), worldRow(r.top + y), std::size_t(w) * 4);
    }
    vImageBlur(&t, 7);
    Block xb(std::malloc(blockBytes(t))), yb(std::malloc(blockBytes(t)));
    if (!xb || !yb) return 0;
    std::memcpy(xb.get(), t.data, blockBytes(t));
    std::memcpy(yb.get(), t.data, blockBytes(t));
    vImage_Buffer X{xb.get(), t.height, t.width, t.rowBytes}, Y{yb.get(), t.height, t.width, t.rowBytes};
    // Mode 1 gives changes along rows and mode 2 along columns, each with both signs, so rising
    // and falling edges count alike.
    Sobel2(&X, 0, 1);
    Sobel2(&Y, 0, 2);
    long countX = 0, countY = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const UInt8* p = px(X, std::size_t(x), std::size_t(y));
            const UInt8* q = px(Y, std::size_t(x), std::size_t(y));
            // One channel is enough, since Sobel2 writes the same value to all three.
            bool ex = p[1] > 48, ey = q[1] > 48;
            countX += ex;
            countY += ey;
            if (draw) {
                // t can be overwritten here because the edge pictures are separate copies.
                UInt8* d = px(t, std::size_t(x), std::size_t(y));
                d[0] = 255;
                // The strengths are joined bit by bit, not added: 64 and 20 give 84, but 60 and 52
                // give 60. Pixels below both thresholds turn black.
                for (int c = 1; c < 4; ++c) d[c] = (ex || ey) ? UInt8(p[c] | q[c]) : 0;
            }
        }
    if (draw && depth == 16) QDCopyBits(workBits, worldBits, &workRect, &r, srcCopy, nullptr);
    if (draw && depth == 32)
        for (int y = 0; y < h; ++y)
            std::memcpy(worldRow(r.top + y), rowOf(t, std::size_t(y)), std::size_t(w) * 4);
    // Both shares are fractions of the rectangle's pixels.
    float pixels = float(w) * float(h);
    return std::min(float(countX) / pixels, float(countY) / pixels);
}

namespace {

// Replaces each pixel by the smallest (erode) or largest (dilate) value in a window around it.
// Alpha takes part as well, since no flag excludes it. On an error the buffer keeps its pixels.
vImage_Error morphInPlace(vImage_Buffer* b, int width, int height, bool erode) {
    if (!filterUsable(b)) return kvImageNullPointerArgument;
    if (width < 1 || height < 1) return kvImageInvalidKernelSize;
    if ((width & 1) == 0) ++width;
    if ((height & 1) == 0) ++height;
    // Capping after the rounding keeps the sides odd, as 33 is odd itself: 4 becomes 5, and 40
    // becomes 41 and then 33.
    width = std::min(width, 33);
    height = std::min(height, 33);
    // An all-zero kernel makes the window flat, so no position in it is favoured.
    std::vector<unsigned char> kernel(std::size_t(width * height), 0);
    Block block(std::malloc(blockBytes(*b)));
    if (!block) return kvImageMemoryAllocationError;
    vImage_Buffer t{block.get(), b->height, b->width, b->rowBytes};
    vImage_Error e = erode ? vImageErode_ARGB8888(b, &t, 0, 0, kernel.data(), vImagePixelCount(height),
                                                  vImagePixelCount(width), kvImageNoFlags)
                           : vImageDilate_ARGB8888(b, &t, 0, 0, kernel.data(), vImagePixelCount(height),
                                                   vImagePixelCount(width), kvImageNoFlags);
    if (e == kvImageNoError) copyBack(*b, block.get());
    return e;
}

void alternate(vImage_Buffer* a, vImage_Buffer* b, int count, bool erodeFirst) {
    if (count <= 0 || !filterUsable(a) || !b || !b->data || b->width < a->width || b->height < a->height)
        return;
    static const unsigned char k3[9] = {};
    // The scratch memory is used with the picture's size but its own row length, so it may be
    // larger than the picture. Its contents are lost.
    vImage_Buffer bb{b->data, a->height, a->width, b->rowBytes};
    vImage_Buffer* from = a;
    vImage_Buffer* to = &bb;
    // The number of passes is even, so the last one writes into a and no final copy is needed.
    // With count 2 and erosion first the passes are erode, erode, dilate, dilate, going a to b to
    // a to b to a.
    for (int pass = 0; pass < 2 * count; ++pass) {
        bool erode = (pass < count) == erodeFirst;
        if (erode) {
            vImageErode_ARGB8888(from, to, 0, 0, k3, 3, 3, kvImageNoFlags);
        } else {
            vImageDilate_ARGB8888(from, to, 0, 0, k3, 3, 3, kvImageNoFlags);
        }
        std::swap(from, to);
    }
}

} // namespace

vImage_Error vImageErode(vImage_Buffer* buffer, int width, int height) {
    return morphInPlace(buffer, width, height, true);
}

vImage_Error vImageDilate(vImage_Buffer* buffer, int width, int height) {
    return morphInPlace(buffer, width, height, false);
}

// Inside the picture, count 1 removes bright spots less than 3 pixels wide, and larger shapes get
// roughly their old size back.
void vImageErodeDilate(vImage_Buffer* buffer, vImage_Buffer* scratch, int count) {
    alternate(buffer, scratch, count, true);
}

void vImageDilateErode(vImage_Buffer* buffer, vImage_Buffer* scratch, int count) {
    alternate(buffer, scratch, count, false);
}

void q7n::matching::cannyThreshold(const float* mag, int w, int h, float low, float high,
                                   std::uint8_t* edge) {
    auto m = [&](int x, int y) { return mag[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t v = 0;
            float mm = m(x, y);
            if (mm > high) {
                v = 255;
            } else if (mm > low && x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                // A pixel between the thresholds becomes an edge only when exactly one of the four
                // opposite neighbour pairs is strong on both sides. With low 20 and high 50, a 30
                // between 60 on the left and 70 on the right is kept, but not if the pixels above
                // and below are strong too. Strength is read from mag, so a pixel accepted here
                // does not help its neighbours.
                int lines = (m(x - 1, y) > high && m(x + 1, y) > high) +
                            (m(x - 1, y - 1) > high && m(x + 1, y + 1) > high) +
                            (m(x, y - 1) > high && m(x, y + 1) > high) +
                            (m(x + 1, y - 1) > high && m(x - 1, y + 1) > high);
                if (lines == 1) v = 255;
            }
            edge[std::size_t(y) * std::size_t(w) + std::size_t(x)] = v;
        }
}

// The thresholds are compared with gradient lengths, not with grey values: a difference of 100
// between the left and right columns already gives 400. Frame pixels keep length 0, because the
// gradient needs all eight neighbours.
void vImageCanny(vImage_Buffer* buffer, float low, float high) {
    if (!filterUsable(buffer)) return;
    vImageGray(buffer);
    vImageBlur(buffer, 3);
    int w = int(buffer->width), h = int(buffer->height);
    std::vector<float> mag(std::size_t(w) * std::size_t(h), 0.0f), ang(mag.size(), 0.0f);
    auto p = [&](int x, int y) { return int(px(*buffer, std::size_t(x), std::size_t(y))[1]); };
    auto at = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            int gx = (p(x + 1, y - 1) + 2 * p(x + 1, y) + p(x + 1, y + 1)) -
                     (p(x - 1, y - 1) + 2 * p(x - 1, y) + p(x - 1, y + 1));
            int gy = (p(x - 1, y + 1) + 2 * p(x, y + 1) + p(x + 1, y + 1)) -
                     (p(x - 1, y - 1) + 2 * p(x, y - 1) + p(x + 1, y - 1));
            mag[at(x, y)] = std::sqrt(float(gx * gx + gy * gy));
            ang[at(x, y)] = std::atan2(float(gy), float(gx)) * 180.0f / float(M_PI);
        }
    // Suppression in place, in scan order: a pixel may compare with neighbours already set to 0.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            float a = ang[at(x, y)], m = mag[at(x, y)];
            // Picks the two neighbours along the gradient. Opposite angles share a pair, and rows
            // count downwards, so 45 degrees points to the lower right. Angles near 0 and 180, and
            // those exactly on a sector limit such as 22.5, keep the left and right pair.
            int dx1 = -1, dy1 = 0, dx2 = 1, dy2 = 0; // left and right
            if ((a > 22.5f && a < 67.5f) || (a > -157.5f && a < -112.5f)) {
                dx1 = -1, dy1 = -1, dx2 = 1, dy2 = 1;
            } else if ((a > 67.5f && a < 112.5f) || (a > -112.5f && a < -67.5f)) {
                dx1 = 0, dy1 = -1, dx2 = 0, dy2 = 1;
            } else if ((a > 112.5f && a < 157.5f) || (a > -67.5f && a < -22.5f)) {
                dx1 = 1, dy1 = -1, dx2 = -1, dy2 = 1;
            }
            // Both comparisons are strict, and the scan order decides ties: in a row of 0, 50, 50,
            // 0 the first 50 fails against the second and becomes 0, after which the second
            // passes. A two-pixel ridge thus thins to one instead of vanishing.
            if (!(m > mag[at(x + dx1, y + dy1)] && m > mag[at(x + dx2, y + dy2)])) mag[at(x, y)] = 0;
        }
    std::vector<std::uint8_t> edge(mag.size());
    cannyThreshold(mag.data(), w, h, low, high, edge.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            UInt8* d = px(*buffer, std::size_t(x), std::size_t(y));
            d[1] = d[2] = d[3] = edge[at(x, y)];
        }
}
