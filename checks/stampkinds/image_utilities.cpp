// The image utilities the stamp kinds share: scaled previews, JPEG encoding and application
// pictures as QuickDraw pictures.
#include "checks/stampkinds/image_utilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "checks/matching/buffer_copies.h"
#include "imaging/formats/argb_images.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/world_copies.h"
#include "platform/cocoa/small_controls.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The image in its A, R, G, B form: itself when it has it, else a converted copy; null when it
// cannot be converted.
NSImagePtr argbForm(const NSImagePtr& image) {
    if (!image) return nullptr;
    if (checkARGB(image.get())) return image;
    return setImage_ARGB(image.get());
}

// Quality 0..1 on the encoder's 1..100 scale.
int encoderQuality(float quality) {
    const float q = std::isfinite(quality) ? std::clamp(quality, 0.0f, 1.0f) : 0.5f;
    return std::max(1, int(std::lround(q * 100.0f)));
}

// The image named in the application's pictures: the name as given, else with the picture kinds'
// extensions, since callers name pictures without them.
NSImagePtr applicationImage(const std::string& name) {
    if (name.empty()) return nullptr;
    if (NSImagePtr image = q7n::cocoa::namedImage(name)) return image;
    if (std::filesystem::path(name).has_extension()) return nullptr;
    for (const char* ext : {".png", ".tif", ".tiff", ".jpg"})
        if (NSImagePtr image = q7n::cocoa::namedImage(name + ext)) return image;
    return nullptr;
}

} // namespace

NSImagePtr makePreviewImage(const NSImagePtr& image, NSSize size) {
    const NSImagePtr argb = argbForm(image);
    vImage_Buffer pixels{};
    if (!argb || NSImage2VImage(argb.get(), &pixels) != 1 || pixels.width == 0 || pixels.height == 0)
        return image;
    // vImageScale replaces the block it is given, so it works on a copy the preview owns.
    OwnedVimageBuffer copy;
    if (!copyVimage(&pixels, &copy.b)) return image;
    const double f =
        std::min(double(size.width) / double(pixels.width), double(size.height) / double(pixels.height));
    if (!(f > 0) || !vImageScale(&copy.b, f)) return image;
    NSImagePtr preview = vImage2NSImage(&copy.b);
    return preview ? preview : image;
}

NSDataPtr makePreviewImage(const NSImagePtr& image) {
    if (!image || image->representations().empty()) return nullptr;
    const std::shared_ptr<NSImageRep>& first = image->representations().front();
    if (!first || first->pixelsWide() < 1 || first->pixelsHigh() < 1) return nullptr;
    std::shared_ptr<NSBitmapImageRep> drawn;
    const NSBitmapImageRep* bitmap = first->asBitmap();
    if (!bitmap) {
        drawn = first->drawnBitmap(first->pixelsWide(), first->pixelsHigh());
        bitmap = drawn.get();
    }
    if (!bitmap) return nullptr;
    q7n::codec::ArgbImage argb(bitmap->pixelsWide(), bitmap->pixelsHigh());
    for (long y = 0; y < argb.height; ++y) {
        std::uint8_t* out = argb.row(y);
        for (long x = 0; x < argb.width; ++x, out += 4) {
            std::uint8_t rgba[4];
            bitmap->rgbaAt(x, y, rgba);
            out[0] = rgba[3], out[1] = rgba[0], out[2] = rgba[1], out[3] = rgba[2];
        }
    }
    auto jpeg = q7n::codec::encodeJpeg(argb, encoderQuality(0.5f));
    if (!jpeg) return nullptr;
    return std::make_shared<NSData>(std::move(*jpeg));
}

Ptr vImage2Jpeg(const vImage_Buffer* buffer, float quality) {
    if (!buffer || !buffer->data || buffer->width == 0 || buffer->height == 0 ||
        buffer->rowBytes < buffer->width * 4)
        return nullptr;
    if (buffer->width > vImagePixelCount(q7n::codec::kMaxImageSide) ||
        buffer->height > vImagePixelCount(q7n::codec::kMaxImageSide))
        return nullptr;
    // The buffer's own pixels, A, R, G, B as the system keeps them, so that the colours come out
    // as they are shown.
    q7n::codec::ArgbImage argb(long(buffer->width), long(buffer->height));
    for (long y = 0; y < argb.height; ++y)
        std::memcpy(argb.row(y),
                    static_cast<const std::uint8_t*>(buffer->data) + std::size_t(y) * buffer->rowBytes,
                    std::size_t(argb.width) * 4);
    const auto jpeg = q7n::codec::encodeJpeg(argb, encoderQuality(quality));
    if (!jpeg) return nullptr;
    Ptr block = NewPtr(Size(jpeg->size()));
    if (!block) return nullptr;
    std::memcpy(block, jpeg->data(), jpeg->size());
    return block;
}

PicHandle ResImage2PicHandle(const char* name) {
    if (!name) return nullptr;
    const NSImagePtr argb = argbForm(applicationImage(name));
    vImage_Buffer pixels{};
    if (!argb || NSImage2VImage(argb.get(), &pixels) != 1) return nullptr;
    GWorldPtr world = vImage2GWorld(&pixels);
    if (!world) return nullptr;
    Rect bounds{};
    GetPortBounds(world, &bounds);
    PicHandle picture = getWorldPicture(world, bounds);
    DisposeGWorld(world);
    return picture;
}

void copySourceWidened(GWorldPtr source, GWorldPtr work) {
    PixMapHandle src = GetGWorldPixMap(source), dst = GetGWorldPixMap(work);
    const Rect sb = (**src).bounds, r = (**dst).bounds;
    const bool sixteen = (**src).pixelSize == 16;
    for (int y = r.top; y < r.bottom; ++y) {
        UInt8* d = pixelAddress(dst, r.left, y);
        for (int x = r.left; x < r.right; ++x, d += 4) {
            d[0] = 0xFF, d[1] = d[2] = d[3] = 0;
            if (y < sb.top || y >= sb.bottom || x < sb.left || x >= sb.right) continue;
            const UInt8* s = pixelAddress(src, x, y);
            if (sixteen) {
                const UInt16 v = load16(s);
                d[1] = UInt8(((v >> 10) & 31) << 3), d[2] = UInt8(((v >> 5) & 31) << 3),
                d[3] = UInt8((v & 31) << 3);
            } else {
                d[1] = s[1], d[2] = s[2], d[3] = s[3];
            }
        }
    }
}
