// Bitmap images to and from image worlds: one pass sample by sample where both sides are plain
// 8-bit samples, the copy emulation where a world must be scaled or widened.
#include "imaging/formats/bitmap_worlds.h"

#include <algorithm>
#include <cstring>

#include "imaging/iutil/rotation.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// A world's pixels while they are locked; the lock ends with the view.
class BitmapLockedWorld {
public:
    // The lock is taken here and given back by the destructor, so a caller only has to test ok().
    // When there is no pixel map or LockPixels refuses, pm_ goes back to null and the destructor
    // leaves the world alone.
    explicit BitmapLockedWorld(GWorldPtr world) {
        if (!world) return;
        pm_ = GetGWorldPixMap(world);
        if (!pm_ || !*pm_ || !LockPixels(pm_)) {
            pm_ = nullptr;
            return;
        }
        base_ = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm_));
        rowBytes_ = GetPixRowBytes(pm_);
        depth_ = GetPixDepth(pm_);
        bounds_ = (*pm_)->bounds;
        // The pixel code below knows only 2-byte and 4-byte pixels. Other depths make ok() false,
        // but pm_ stays set because the lock was taken and must still be released.
        if (depth_ != 16 && depth_ != 32) base_ = nullptr;
    }
    ~BitmapLockedWorld() {
        if (pm_) UnlockPixels(pm_);
    }
    BitmapLockedWorld(const BitmapLockedWorld&) = delete;
    BitmapLockedWorld& operator=(const BitmapLockedWorld&) = delete;

    bool ok() const { return base_ != nullptr; }
    int depth() const { return depth_; }
    long width() const { return long(bounds_.right) - bounds_.left; }
    long height() const { return long(bounds_.bottom) - bounds_.top; }
    const Rect& bounds() const { return bounds_; }
    // y counts from 0 at the top row, not in the world's own coordinates. Callers working with a
    // rect subtract bounds().top first, and bounds().left for at(). Neither method checks its
    // range.
    std::uint8_t* row(long y) const { return base_ + y * rowBytes_; }
    std::uint8_t* at(long x, long y) const { return row(y) + x * (depth_ / 8); }

private:
    PixMapHandle pm_ = nullptr;
    std::uint8_t* base_ = nullptr;
    long rowBytes_ = 0;
    int depth_ = 0;
    Rect bounds_{};
};

// Packs the top five bits of each sample as 0RRRRRGGGGGBBBBB, high byte first whatever the host's
// byte order. For example r 255, g 128, b 8 gives 0x7C00 | 0x0200 | 0x0001 = 0x7E01, stored as 7E
// 01.
void putBitmapPixel16(std::uint8_t* p, unsigned r, unsigned g, unsigned b) {
    const unsigned v = ((r << 7) & 0x7C00) | ((g & 0xF8) << 2) | (b >> 3);
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

// The reverse of putBitmapPixel16. The three low bits lost in packing come back as zero, so white
// (0x7FFF) reads as 248, 248, 248 and not 255.
void getBitmapPixel16(const std::uint8_t* p, std::uint8_t rgb[3]) {
    const unsigned v = unsigned(p[0]) << 8 | p[1];
    rgb[0] = std::uint8_t((v >> 7) & 0xF8);
    rgb[1] = std::uint8_t((v >> 2) & 0xF8);
    rgb[2] = std::uint8_t((v << 3) & 0xF8);
}

// The world pixel at p as R, G, B, A.
void worldPixelRgba(const std::uint8_t* p, int depth, std::uint8_t out[4]) {
    // A 16-bit pixel carries no alpha and is reported as opaque. A 32-bit pixel lies in memory as
    // A, R, G, B, so its first byte moves to the end.
    if (depth == 16) {
        getBitmapPixel16(p, out);
        out[3] = 255;
    } else {
        out[0] = p[1];
        out[1] = p[2];
        out[2] = p[3];
        out[3] = p[0];
    }
}

// Offset of the colour samples in a pixel of the bitmap: 1 for alpha-first four samples.
int bitmapColourOffset(const NSBitmapImageRep& rep) {
    return rep.samplesPerPixel() == 4 && (rep.bitmapFormat() & NSBitmapFormatAlphaFirst) ? 1 : 0;
}

// The bitmap a copy reads from: the first representation when it is a bitmap, else the image
// drawn into one at its size (kept alive by holder).
const NSBitmapImageRep* copySourceBitmap(const NSImage* image, std::shared_ptr<NSBitmapImageRep>& holder) {
    // The returned pointer belongs either to the image or to holder, so the caller must keep both
    // until it has finished reading. holder stays empty when the image's own bitmap is used.
    if (!image || image->representations().empty()) return nullptr;
    if (NSBitmapImageRep* rep = getBitmapRep(image)) return rep;
    holder = image->lockFocusBitmap();
    return holder.get();
}

// The kinds differ in more than depth: to16 and to32 take their extent from the bitmap's size,
// to32pixels from its pixel counts, and only to32 can carry alpha over.
enum class BitmapCopyKind { to16, to32, to32pixels };

// Copies pixel for pixel from the top left corner, without scaling. What the bitmap does not reach
// in the world keeps its old contents.
void copyImageToWorld(const NSImage* image, GWorldPtr world, BitmapCopyKind kind) {
    BitmapLockedWorld w(world);
    // A world of the other depth would be written with pixels of the wrong size, past its rows.
    if (!w.ok() || w.depth() != (kind == BitmapCopyKind::to16 ? 16 : 32)) return;
    std::shared_ptr<NSBitmapImageRep> holder;
    const NSBitmapImageRep* rep = copySourceBitmap(image, holder);
    if (!rep || !rep->bitmapData()) return;
    const int samples = rep->samplesPerPixel();
    // Samples other than 3 or 4 are read as 4 at 16 bits; at 32 bits they copy nothing.
    const int step = samples == 3 ? 3 : 4;
    if (kind != BitmapCopyKind::to16 && samples != 3 && samples != 4) return;
    long cols = 0, rows = 0;
    if (kind == BitmapCopyKind::to32pixels) {
        cols = rep->pixelsWide();
        rows = rep->pixelsHigh();
    } else {
        // The size is in points and need not match the pixels: a bitmap 200 pixels wide with a
        // size of 100 gives 100 columns here, the left half, where to32pixels gives all 200.
        cols = long(rep->size().width);
        rows = long(rep->size().height);
    }
    // Never past the bitmap's pixels nor the world's bounds.
    cols = std::min({cols, rep->bytesPerRow() / step, w.width()});
    rows = std::min({rows, rep->pixelsHigh(), w.height()});
    // Alpha-first samples have the same byte order as a 32-bit world pixel, so the four bytes can
    // be copied as they are. The other 32-bit cases get an alpha of 255.
    const bool keepAlpha =
        kind == BitmapCopyKind::to32 && samples == 4 && (rep->bitmapFormat() & NSBitmapFormatAlphaFirst);
    for (long y = 0; y < rows; ++y) {
        const std::uint8_t* s = rep->row(y);
        std::uint8_t* d = w.row(y);
        for (long x = 0; x < cols; ++x, s += step) {
            if (kind == BitmapCopyKind::to16) {
                putBitmapPixel16(d + 2 * x, s[0], s[1], s[2]);
            } else if (keepAlpha) {
                std::memcpy(d + 4 * x, s, 4);
            } else {
                d[4 * x] = 255;
                std::memcpy(d + 4 * x + 1, s, 3);
            }
        }
    }
}

// Makes a world with its origin at 0, 0, which the caller must release with DisposeGWorld. Null
// for an empty size, a side over 32767 or a failed allocation.
GWorldPtr newBitmapWorld(long width, long height, short depth) {
    // Rect holds 16-bit coordinates. Without the upper limit a width of 40000 would turn negative
    // in the cast to short.
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
    const Rect bounds{0, 0, short(height), short(width)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0) != noErr) return nullptr;
    return world;
}

// The new world has the size that copyImageToWorld will fill for the same kind, so the two must
// choose between points and pixels alike. The output is cleared before anything can fail, so a
// caller never sees a stale pointer.
void copyImageToNewWorld(const NSImage* image, GWorldPtr* out, short depth, BitmapCopyKind kind) {
    if (!out) return;
    *out = nullptr;
    if (!image) return;
    long w = long(image->size().width), h = long(image->size().height);
    if (kind == BitmapCopyKind::to32pixels) {
        // An image whose first representation is not a bitmap has no pixel counts to ask for, so
        // its size in points stands.
        if (NSBitmapImageRep* rep = getBitmapRep(image)) {
            w = rep->pixelsWide();
            h = rep->pixelsHigh();
        }
    }
    *out = newBitmapWorld(w, h, depth);
    if (*out) copyImageToWorld(image, *out, kind);
}

NSImagePtr bitmapImageOf(std::shared_ptr<NSBitmapImageRep> rep, NSSize size) {
    auto image = std::make_shared<NSImage>(size);
    // The representation takes the image's size, one point to a pixel for the callers here. This
    // has to come before the move below, which leaves rep empty.
    rep->setSize(size);
    image->addRepresentation(std::move(rep));
    return image;
}

// The rect of the pixels (world or pixel map) as an aligned RGBA bitmap; outside them white.
NSImagePtr rectBitmapImage(const BitmapLockedWorld* w, Rect rect, bool opaque) {
    // rect is in the world's coordinates and may reach outside its bounds. The sides are widened
    // to long before subtracting, so that a rect from -20000 to 20000 gives 40000 and does not
    // wrap as a short.
    const long rw = long(rect.right) - rect.left, rh = long(rect.bottom) - rect.top;
    auto rep = MakeNewImageRep(rw, rh);
    if (!rep) return nullptr;
    NSImagePtr image = bitmapImageOf(rep, NSMakeSize(float(rw), float(rh)));
    if (!w || !w->ok()) return image;
    const Rect& b = w->bounds();
    // The part of rect that the world really has. If the two do not meet, a range comes out empty,
    // the loops write nothing and the white fill remains.
    const Rect in{std::max(rect.top, b.top), std::max(rect.left, b.left), std::min(rect.bottom, b.bottom),
                  std::min(rect.right, b.right)};
    const bool whole =
        in.top == rect.top && in.left == rect.left && in.bottom == rect.bottom && in.right == rect.right;
    // 255 in every byte is opaque white. The fill is skipped when rect lies wholly inside the
    // world, since the loop then writes every pixel.
    if (!whole) std::memset(rep->bitmapData(), 255, std::size_t(rep->bytesPerRow()) * std::size_t(rh));
    for (long y = in.top; y < in.bottom; ++y) {
        // Skips the columns left of the world: with rect.left -10 and bounds.left 0, writing
        // starts 40 bytes into the row.
        std::uint8_t* d = rep->row(y - rect.top) + 4 * (in.left - rect.left);
        for (long x = in.left; x < in.right; ++x, d += 4) {
            worldPixelRgba(w->at(x - b.left, y - b.top), w->depth(), d);
            if (opaque) d[3] = 255;
        }
    }
    return image;
}

} // namespace

// Looks at the first representation only; a bitmap further down the list is not found. The pointer
// is owned by the image, and although the image is const the bitmap can be written through it, as
// CopyGWorld2NSImage does.
NSBitmapImageRep* getBitmapRep(const NSImage* image) {
    if (!image || image->representations().empty()) return nullptr;
    return image->representations().front()->asBitmap();
}

void CopyNSImageToGWorld16(const NSImage* image, GWorldPtr world) {
    copyImageToWorld(image, world, BitmapCopyKind::to16);
}

void CopyNSImageToGWorld32(const NSImage* image, GWorldPtr world) {
    copyImageToWorld(image, world, BitmapCopyKind::to32);
}

void CopyNSImageToGWorld32pixels(const NSImage* image, GWorldPtr world) {
    copyImageToWorld(image, world, BitmapCopyKind::to32pixels);
}

void CopyNSImageToNewGWorld16(const NSImage* image, GWorldPtr* out) {
    copyImageToNewWorld(image, out, 16, BitmapCopyKind::to16);
}

void CopyNSImageToNewGWorld32(const NSImage* image, GWorldPtr* out) {
    copyImageToNewWorld(image, out, 32, BitmapCopyKind::to32);
}

void CopyNSImageToNewGWorld32pixels(const NSImage* image, GWorldPtr* out) {
    copyImageToNewWorld(image, out, 32, BitmapCopyKind::to32pixels);
}

// The caller owns the world and releases it with DisposeGWorld. Its size is the image's size in
// points, truncated; NSImage2GWorldByPixels goes by the bitmap's pixels instead.
GWorldPtr NSImage2GWorld(const NSImage* image) {
    GWorldPtr world = nullptr;
    CopyNSImageToNewGWorld32(image, &world);
    return world;
}

GWorldPtr NSImage2GWorldByPixels(const NSImage* image) {
    GWorldPtr world = nullptr;
    CopyNSImageToNewGWorld32pixels(image, &world);
    return world;
}

// The pixels are copied, so the world may be disposed of as soon as this returns. The alpha byte
// of a 32-bit world goes along unchanged: where it is 0 the image is transparent.
NSImagePtr GWorldToNSImage(GWorldPtr world) {
    BitmapLockedWorld w(world);
    if (!w.ok()) return nullptr;
    auto rep = NSBitmapImageRep::make(w.width(), w.height(), 4, 0);
    if (!rep) return nullptr;
    for (long y = 0; y < w.height(); ++y) {
        std::uint8_t* d = rep->row(y);
        for (long x = 0; x < w.width(); ++x, d += 4) worldPixelRgba(w.at(x, y), w.depth(), d);
    }
    return bitmapImageOf(rep, NSMakeSize(float(w.width()), float(w.height())));
}

// A null world still gives an image of rect's size, with no pixels copied into it. The form
// without a rect returns null instead.
NSImagePtr GWorld2NSImage(GWorldPtr world, Rect rect) {
    if (!world) return rectBitmapImage(nullptr, rect, false);
    BitmapLockedWorld w(world);
    return rectBitmapImage(&w, rect, false);
}

NSImagePtr GWorld2NSImage(GWorldPtr world) {
    if (!world) return nullptr;
    Rect bounds{};
    GetPortBounds(world, &bounds);
    return GWorld2NSImage(world, bounds);
}

// A 32-bit world is converted directly; a 16-bit one goes through a temporary 32-bit world that is
// disposed of here.
NSImagePtr NSGWorld2Image(GWorldPtr world) {
    GWorldPtr wide = nullptr;
    {
        BitmapLockedWorld w(world);
        if (!w.ok()) return nullptr;
        if (w.depth() == 32) return GWorldToNSImage(world);
        // Widen through the copy emulation, as every other 16-to-32 copy of the system does.
        wide = newBitmapWorld(w.width(), w.height(), 32);
        if (!wide) return nullptr;
        // The source rect is in the world's own coordinates, while the new world starts at 0, 0.
        // Both have the same size, so QDCopyBits changes the depth but does not scale.
        const Rect from = w.bounds();
        const Rect to{0, 0, short(w.height()), short(w.width())};
        QDCopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)),
                   reinterpret_cast<const BitMap*>(*GetGWorldPixMap(wide)), &from, &to, srcCopy, nullptr);
    }
    NSImagePtr image = GWorldToNSImage(wide);
    DisposeGWorld(wide);
    return image;
}

// Scales src, in the world's coordinates, to the size of dst. Only the size of dst counts: top 10,
// left 20, bottom 110, right 220 gives an image 200 wide and 100 high. An empty dst gives null,
// because newBitmapWorld refuses it.
NSImagePtr NSGWorld2Image(GWorldPtr world, Rect src, Rect dst) {
    if (!world) return nullptr;
    const Rect to{0, 0, short(dst.bottom - dst.top), short(dst.right - dst.left)};
    GWorldPtr temp = newBitmapWorld(to.right, to.bottom, 32);
    if (!temp) return nullptr;
    QDCopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)),
               reinterpret_cast<const BitMap*>(*GetGWorldPixMap(temp)), &src, &to, srcCopy, nullptr);
    NSImagePtr image = GWorldToNSImage(temp);
    DisposeGWorld(temp);
    return image;
}

NSImagePtr NSGWorld2Image(GWorldPtr world, Rect rect) {
    // Passing the same rect as source and destination makes the copy one to one.
    return NSGWorld2Image(world, rect, rect);
}

NSImagePtr NSGWorld2Image(GWorldPtr world, Rect rect, NSRect viewFrame) {
    const NSRect r = NSMakeRect(0, 0, float(rect.right - rect.left), float(rect.bottom - rect.top));
    const NSRect fit = NSProportionalRect(viewFrame, r, false);
    // Only the size of the fitted rect is used, with fractions dropped: 66.7 becomes 66. A side
    // below 1 becomes 0, and the result is then null.
    const Rect dst{0, 0, short(fit.size.height), short(fit.size.width)};
    return NSGWorld2Image(world, rect, dst);
}

NSImagePtr NSPic2Image(PicHandle picture) {
    if (!picture || !*picture) return nullptr;
    Rect frame{};
    QDGetPictureBounds(picture, &frame);
    // With the frame moved to 0, 0 its right and bottom are the width and height used for the
    // world below, and the picture is drawn from the world's corner. Left 30, top 50, right 230,
    // bottom 150 becomes 0, 0, 200, 100.
    OffsetRect(&frame, short(-frame.left), short(-frame.top));
    GWorldPtr world = newBitmapWorld(frame.right, frame.bottom, 32);
    if (!world) return nullptr;
    {
        // DrawPicture draws into the current port, so the world has to be current for the call.
        // The block ends this before the world is read and disposed of, so that no disposed world
        // stays current.
        const q7n::qd::SavedGWorld saved(world);
        DrawPicture(picture, &frame);
    }
    NSImagePtr image = NSGWorld2Image(world);
    DisposeGWorld(world);
    return image;
}

// A bitmap is laid unscaled at the top left of rect and cut to it; any other image is scaled to
// fill rect. The result is 0 only when the temporary world for the second way cannot be made. 1
// does not mean that pixels changed: a world that cannot be locked, or a bitmap without 3 or 4
// samples, also gives 1.
int DrawImage2GWorld(const NSImage* image, GWorldPtr world, Rect rect) {
    NSBitmapImageRep* rep = getBitmapRep(image);
    if (rep && rep->bitmapData()) {
        BitmapLockedWorld w(world);
        if (!w.ok()) return 1;
        const int samples = rep->samplesPerPixel();
        if (samples != 3 && samples != 4) return 1;
        const Rect& b = w.bounds();
        const long top = std::max(rect.top, b.top), left = std::max(rect.left, b.left);
        // Three limits apply on each axis: rect, the world's bounds and the bitmap's own extent
        // from rect's corner. A 50-pixel-high bitmap in a rect from 10 to 100 stops at row 60.
        const long bottom = std::min({long(rect.bottom), long(b.bottom), long(rect.top) + rep->pixelsHigh()});
        const long right = std::min({long(rect.right), long(b.right), long(rect.left) + rep->pixelsWide()});
        const int off = bitmapColourOffset(*rep);
        for (long y = top; y < bottom; ++y) {
            // The source starts at the pixel that falls on the first visible column: with
            // rect.left -5 and a world starting at 0, five pixels are skipped. off steps over a
            // leading alpha sample so that s points at red.
            const std::uint8_t* s = rep->row(y - rect.top) + samples * (left - rect.left) + off;
            for (long x = left; x < right; ++x, s += samples) {
                std::uint8_t* d = w.at(x - b.left, y - b.top);
                if (w.depth() == 16) {
                    putBitmapPixel16(d, s[0], s[1], s[2]);
                } else {
                    // The bitmap's alpha is neither blended nor kept; the pixels replace what was
                    // there and are opaque.
                    d[0] = 255;
                    std::memcpy(d + 1, s, 3);
                }
            }
        }
        return 1;
    }
    // Anything that is not a plain bitmap is scaled into the rectangle by the copy emulation.
    GWorldPtr temp = NSImage2GWorld(image);
    if (!temp) return 0;
    if (world) {
        Rect from{};
        GetPortBounds(temp, &from);
        QDCopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(temp)),
                   reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)), &from, &rect, srcCopy, nullptr);
    }
    DisposeGWorld(temp);
    return 1;
}

// Overwrites the colours of the image's own bitmap in place, unscaled from the top left. Pixels
// beyond the smaller of the two keep their contents, and the bitmap keeps its size and alpha.
void CopyGWorld2NSImage(GWorldPtr world, NSImage* image) {
    NSBitmapImageRep* rep = getBitmapRep(image);
    BitmapLockedWorld w(world);
    if (!rep || !w.ok()) return;
    const int samples = rep->samplesPerPixel();
    if (samples != 3 && samples != 4) return;
    const int off = bitmapColourOffset(*rep);
    const long rows = std::min(rep->pixelsHigh(), w.height()), cols = std::min(rep->pixelsWide(), w.width());
    for (long y = 0; y < rows; ++y) {
        std::uint8_t* d = rep->row(y) + off;
        for (long x = 0; x < cols; ++x, d += samples) {
            // The pixel goes through a local buffer because worldPixelRgba writes four bytes.
            // Written straight into a 3-sample bitmap, the fourth would land on the next pixel, or
            // past the end of the row.
            std::uint8_t rgba[4];
            worldPixelRgba(w.at(x, y), w.depth(), rgba);
            std::memcpy(d, rgba, 3);
        }
    }
}

// Works like GWorld2NSImage with a rect, but on a bare pixel map: nothing is locked here, so the
// caller must keep the pixels in place during the call.
NSImagePtr PixMapToNSImageWithRect(PixMapHandle map, Rect rect) {
    if (!map || !*map) return nullptr;
    const PixMap& pm = **map;
    if (!pm.baseAddr || (pm.pixelSize != 16 && pm.pixelSize != 32)) return nullptr;
    const long rw = long(rect.right) - rect.left, rh = long(rect.bottom) - rect.top;
    auto rep = MakeNewImageRep(rw, rh);
    if (!rep) return nullptr;
    // The part of rect outside the map's bounds stays opaque white, as the loop covers only the
    // overlap.
    std::memset(rep->bitmapData(), 255, std::size_t(rep->bytesPerRow()) * std::size_t(rh));
    const Rect& b = pm.bounds;
    const long top = std::max(rect.top, b.top), left = std::max(rect.left, b.left);
    const long bottom = std::min(rect.bottom, b.bottom), right = std::min(rect.right, b.right);
    const auto* base = reinterpret_cast<const std::uint8_t*>(pm.baseAddr);
    const int bpp = pm.pixelSize / 8;
    for (long y = top; y < bottom; ++y) {
        std::uint8_t* d = rep->row(y - rect.top) + 4 * (left - rect.left);
        for (long x = left; x < right; ++x, d += 4) {
            worldPixelRgba(base + (y - b.top) * pm.rowBytes + (x - b.left) * bpp, pm.pixelSize, d);
            // The map's own alpha byte is dropped, whereas GWorld2NSImage with a rect keeps the
            // one from a 32-bit world.
            d[3] = 255;
        }
    }
    return bitmapImageOf(rep, NSMakeSize(float(rw), float(rh)));
}

// Only the origins of ra and rb are used, truncated to whole numbers; the sizes come from the
// images themselves. placement may be null and is written only on success, with the joined world's
// bounds.
NSImagePtr CreateUnionImage(const NSImage* a, NSRect ra, const NSImage* b, NSRect rb, NSRect* placement) {
    GWorldPtr wa = NSImage2GWorld(a);
    GWorldPtr wb = NSImage2GWorld(b);
    GWorldPtr joined = nullptr;
    if (wa && wb) {
        // Point holds the vertical coordinate first, so y comes before x.
        const Point pa{short(ra.origin.y), short(ra.origin.x)};
        const Point pb{short(rb.origin.y), short(rb.origin.x)};
        CreateUnionGWorld(wa, pa, wb, pb, &joined);
    }
    // The joined world is separate from its two sources, which are released whether or not the
    // join worked; one may exist without the other.
    if (wa) DisposeGWorld(wa);
    if (wb) DisposeGWorld(wb);
    if (!joined) return nullptr;
    Rect bounds{};
    GetPortBounds(joined, &bounds);
    if (placement)
        *placement = NSMakeRect(bounds.left, bounds.top, float(bounds.right - bounds.left),
                                float(bounds.bottom - bounds.top));
    NSImagePtr image = GWorldToNSImage(joined);
    DisposeGWorld(joined);
    return image;
}

namespace {

// Going through TIFF yields a freshly decoded bitmap whatever representation the image has. With
// imageSize it is redrawn at the image's size in points; otherwise the world takes the decoded
// pixel counts.
GWorldPtr worldFromTiff(const NSImage* image, bool imageSize) {
    if (!image) return nullptr;
    const auto tiff = image->TIFFRepresentation();
    if (!tiff) return nullptr;
    NSImagePtr decoded = NSImage::imageWithData(*tiff);
    NSBitmapImageRep* rep = getBitmapRep(decoded.get());
    if (!rep) return nullptr;
    // rep is a bare pointer into decoded or scaled, so both must live until the last pixel has
    // been read.
    std::shared_ptr<NSBitmapImageRep> scaled;
    if (imageSize) {
        scaled = rep->drawnBitmap(long(image->size().width), long(image->size().height));
        if (!scaled) return nullptr;
        rep = scaled.get();
    }
    GWorldPtr world = newBitmapWorld(rep->pixelsWide(), rep->pixelsHigh(), 32);
    BitmapLockedWorld w(world);
    // A world that could not be made ends up here too: the view of a null world is not ok, and
    // null is returned.
    if (!w.ok()) return world;
    for (long y = 0; y < w.height(); ++y) {
        std::uint8_t* d = w.row(y);
        for (long x = 0; x < w.width(); ++x, d += 4) {
            std::uint8_t rgba[4];
            // rgbaAt gives R, G, B, A for the decoded bitmap, so this loop needs no cases for
            // sample count or alpha position. The world wants alpha first, hence the reordering.
            rep->rgbaAt(x, y, rgba);
            d[0] = rgba[3];
            std::memcpy(d + 1, rgba, 3);
        }
    }
    return world;
}

} // namespace

GWorldPtr NSImage2GWorld_ByTiff(const NSImage* image) {
    return worldFromTiff(image, false);
}

GWorldPtr NewGWorldFromNSImage(const NSImage* image) {
    return worldFromTiff(image, true);
}

std::shared_ptr<NSBitmapImageRep> MakeNewImageRep(long width, long height) {
    // Rows are a multiple of 16 bytes and always longer than the pixels need: width 3 (12 bytes)
    // gives 28 & ~15 = 16, and width 4 (16 bytes) gives 32. Code using these bitmaps must step by
    // row() or bytesPerRow(), never by width × 4.
    return NSBitmapImageRep::make(width, height, 4, 0, (width * 4 + 16) & ~15L);
}
