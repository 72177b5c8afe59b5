// _copyBits: the copy between the images of two GPorts.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/qd/copy_bits.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"

namespace {

// The test is half-open: rectangles that only touch do not meet, and an empty or inverted one
// meets nothing, since its start is not below its own end.
bool meets(const Rect& a, const Rect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Shifts a rectangle so that the port's top-left corner becomes pixel (0, 0) of its image. A
// rectangle that starts outside the port gets negative coordinates, which the copying loops drop.
Rect portRelative(const Rect& r, const Rect& portRect) {
    return Rect{short(r.top - portRect.top), short(r.left - portRect.left), short(r.bottom - portRect.top),
                short(r.right - portRect.left)};
}

// Repeats the top three bits below the five, so both ends of the range stay exact: 0 gives 0, 31
// gives 255, and 16 gives 128 | 4 = 132.
UInt8 portWiden5(unsigned c) {
    return UInt8((c << 3) | (c >> 2));
}

// A copy of rectangle r of an image (rows from r's top-left), at the image's depth or widened to
// 32 bits.
struct Copied {
    std::vector<UInt8> bytes;
    // Points into bytes, so it holds only as long as that vector keeps its block.
    vImage_Buffer buf{};
    int depth = 0;
};

void copyOut(const vImage_Buffer& img, int depth, const Rect& r, bool widen, Copied& out) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    out.depth = widen ? 32 : depth;
    const std::size_t rowBytes = std::size_t(w) * std::size_t(out.depth / 8);
    // Pixels of r outside the image are skipped below and keep this zero, which in 32 bits means
    // transparent.
    out.bytes.assign(rowBytes * std::size_t(h), 0);
    out.buf = vImage_Buffer{out.bytes.data(), vImagePixelCount(h), vImagePixelCount(w), rowBytes};
    for (int y = 0; y < h; ++y) {
        const long sy = r.top + y;
        if (sy < 0 || sy >= long(img.height)) continue;
        for (int x = 0; x < w; ++x) {
            const long sx = r.left + x;
            if (sx < 0 || sx >= long(img.width)) continue;
            const UInt8* p = static_cast<const UInt8*>(img.data) + std::size_t(sy) * img.rowBytes +
                             std::size_t(sx) * (depth / 8);
            UInt8* q = out.bytes.data() + std::size_t(y) * rowBytes + std::size_t(x) * (out.depth / 8);
            if (depth == out.depth) {
                std::memcpy(q, p, std::size_t(depth / 8));
            } else {
                // 16-bit pixels are stored high byte first, five bits per colour; they have no
                // alpha, so the widened pixel is made opaque.
                const unsigned v = unsigned(p[0] << 8) | p[1];
                q[0] = 255, q[1] = portWiden5((v >> 10) & 31), q[2] = portWiden5((v >> 5) & 31),
                q[3] = portWiden5(v & 31);
            }
        }
    }
}

} // namespace

void _copyBits(GPort* src, GPort* dst, const Rect* srcRect, const Rect* dstRect, short, RgnHandle) {
    if (!src || !dst || !srcRect || !dstRect || !src->image || !dst->image || !src->image->data ||
        !dst->image->data)
        return;
    // A partial overlap is enough here; the parts that stick out are cut pixel by pixel in the
    // loops.
    if (!meets(*srcRect, src->portRect) || !meets(*dstRect, dst->portRect)) return;
    // A depth of 0 counts as 32 bits.
    const int sd = src->depth ? src->depth : 32, dd = dst->depth ? dst->depth : 32;
    if ((sd != 16 && sd != 32) || (dd != 16 && dd != 32)) return;
    const Rect sr = portRelative(*srcRect, src->portRect);
    const Rect dr = portRelative(*dstRect, dst->portRect);
    const bool sameSize =
        sr.right - sr.left == dr.right - dr.left && sr.bottom - sr.top == dr.bottom - dr.top;
    // With equal sizes and separate pixel blocks the source is read in place, without a copy.
    vImage_Buffer from = *src->image;
    int fromDepth = sd;
    Rect fromRect = sr;
    Copied copied, scaled;
    if (!sameSize) {
        // Resized through 32-bit pixels into an image of the destination rectangle's size.
        copyOut(*src->image, sd, sr, true, copied);
        scaled.depth = 32;
        const std::size_t rowBytes = std::size_t(dr.right - dr.left) * 4;
        scaled.bytes.assign(rowBytes * std::size_t(dr.bottom - dr.top), 0);
        scaled.buf = vImage_Buffer{scaled.bytes.data(), vImagePixelCount(dr.bottom - dr.top),
                                   vImagePixelCount(dr.right - dr.left), rowBytes};
        CopyBitsMap a, b;
        const Rect ca{0, 0, short(copied.buf.height), short(copied.buf.width)};
        const Rect cb{0, 0, short(scaled.buf.height), short(scaled.buf.width)};
        newSetPixBaseParam(&copied.buf, &ca, 32, &a);
        newSetPixBaseParam(&scaled.buf, &cb, 32, &b);
        copying_Different_Size(&a, &b, &ca, &cb, srcCopy, 0);
        from = scaled.buf, fromDepth = 32, fromRect = cb;
    } else if (src->image->data == dst->image->data) {
        copyOut(*src->image, sd, sr, false, copied);
        from = copied.buf, fromRect = Rect{0, 0, short(copied.buf.height), short(copied.buf.width)};
    }
    const vImage_Buffer& to = *dst->image;
    for (int y = dr.top; y < dr.bottom; ++y) {
        const long fy = fromRect.top + (y - dr.top);
        if (y < 0 || y >= long(to.height) || fy < 0 || fy >= long(from.height)) continue;
        for (int x = dr.left; x < dr.right; ++x) {
            const long fx = fromRect.left + (x - dr.left);
            if (x < 0 || x >= long(to.width) || fx < 0 || fx >= long(from.width)) continue;
            const UInt8* p = static_cast<const UInt8*>(from.data) + std::size_t(fy) * from.rowBytes +
                             std::size_t(fx) * std::size_t(fromDepth / 8);
            UInt8* q = static_cast<UInt8*>(to.data) + std::size_t(y) * to.rowBytes +
                       std::size_t(x) * std::size_t(dd / 8);
            if (fromDepth == 32 && dd == 32) {
                // Pixels with alpha 0 leave the destination as it was; others replace it whole,
                // without blending, even when partly transparent.
                if (p[0] != 0) std::memcpy(q, p, 4);
            } else if (fromDepth == 16 && dd == 16) {
                q[0] = p[0], q[1] = p[1];
            } else if (fromDepth == 16) {
                const unsigned v = unsigned(p[0] << 8) | p[1];
                q[0] = 255, q[1] = portWiden5((v >> 10) & 31), q[2] = portWiden5((v >> 5) & 31),
                q[3] = portWiden5(v & 31);
            } else {
                // Keeps the top five bits of each colour and drops the alpha. Widened values come
                // back unchanged: 132 >> 3 is 16 again.
                const unsigned v = unsigned(p[1] >> 3) << 10 | unsigned(p[2] >> 3) << 5 | unsigned(p[3] >> 3);
                q[0] = UInt8(v >> 8), q[1] = UInt8(v);
            }
        }
    }
    // Reached only after the pixels are written; the early returns above leave the view alone.
    if (dst->view) flashTvLayer(dst->view);
}
