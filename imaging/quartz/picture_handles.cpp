// Picture handles and their JPEG form. The JPEG coding is the platform's codec (imaging/formats);
// pictures are decoded and recorded by the toolbox (platform/toolbox/pictures.h).
#include "imaging/quartz/picture_handles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/formats/jpeg_world_buffer.h"
#include "imaging/formats/tiff_images.h"
#include "imaging/quartz/quartz_text.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/pictures.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_wrappers.h"
#include "platform/toolbox/quickdraw.h"

// Read at each encode, so a change affects only pictures compressed afterwards.
short jpeg_quality = 25;

void set_errPic_jpeg_quality(short quality) {
    jpeg_quality = quality;
}

namespace {

// The span only views the handle's bytes; it must not be used once the handle is disposed or
// resized.
std::span<const UInt8> bytesOf(PicHandle pic) {
    return q7n::qd::handleBytes(reinterpret_cast<Handle>(pic));
}

bool startsWithSoi(std::span<const UInt8> data) {
    return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

PicHandle handleWith(const void* data, std::size_t length) {
    return reinterpret_cast<PicHandle>(
        q7n::qd::newHandleWith(std::span<const UInt8>(static_cast<const UInt8*>(data), length)));
}

// Ties a 32-bit world to a scope, so early returns still dispose it. A failed creation leaves
// world null, which users test before drawing. Copying is barred because two owners would dispose
// the same world.
struct WorldOwner {
    GWorldPtr world = nullptr;
    explicit WorldOwner(const Rect& bounds) {
        if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != 0) world = nullptr;
    }
    ~WorldOwner() {
        if (world) DisposeGWorld(world);
    }
    WorldOwner(const WorldOwner&) = delete;
    WorldOwner& operator=(const WorldOwner&) = delete;
};

} // namespace

Boolean isPicIsJpeg(PicHandle pic) {
    const auto data = bytesOf(pic);
    if (!startsWithSoi(data)) return false;
    if (!q7n::pict::hasVersion2Header(data)) return true;
    // A QuickDraw picture whose size word reads FF D8: only the system's JPEG streams carry a
    // non-zero pair at 38-39 with the two mark bits of byte 39 clear. Data too short to hold
    // them is the picture.
    if (data.size() < q7n::pict::kHeaderEnd) return false;
    // For example, bytes 00 04 mean JPEG (non-zero, low two bits clear), while 00 00 and 00 02
    // mean a QuickDraw picture.
    const UInt8 b38 = data[38], b39 = data[q7n::pict::kMarkByteOffset];
    return (b38 != 0 || b39 != 0) && (b39 & 0x03) == 0;
}

bool isNGSamplePic(PicHandle pic) {
    return q7n::pict::isNGSamplePicture(bytesOf(pic));
}

int sizeOfJpeg2(const void* data, long length, long* width, long* height) {
    if (!data || length < 4) return 0;
    const std::span<const UInt8> d(static_cast<const UInt8*>(data), std::size_t(length));
    if (!startsWithSoi(d)) return 0;
    // Walk the markers up to the first frame header: SOF0-SOF15 without DHT (C4), JPG (C8) and
    // DAC (CC).
    std::size_t at = 2;
    // Each round needs four bytes: the FF, the marker code and a two-byte length.
    while (at + 4 <= d.size()) {
        if (d[at] != 0xFF) return 0;
        const UInt8 marker = d[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // These markers stand alone with no length field, so only their two bytes are skipped;
        // reading a length here would lose the segment boundaries.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return 0; // no frame header before the scan
        // The big-endian length counts its own two bytes but not the marker, so a value below 2 is
        // malformed.
        const std::size_t len = std::size_t(d[at + 2]) << 8 | d[at + 3];
        if (len < 2) return 0;
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // Height sits at offsets 5-6 and width at 7-8 from the marker, after the length and
            // one precision byte. That takes a length of at least 7 and nine bytes of data in all.
            if (len < 7 || at + 9 > d.size()) return 0;
            const long h = long(d[at + 5]) << 8 | d[at + 6];
            const long w = long(d[at + 7]) << 8 | d[at + 8];
            if (w == 0 || h == 0) return 0;
            // Both outputs are written only here, after every check has passed, and either pointer
            // may be null.
            if (width) *width = w;
            if (height) *height = h;
            return 1;
        }
        // Steps over the marker and its segment: one at offset 2 with length 16 leads to offset
        // 20.
        at += 2 + len;
    }
    return 0;
}

PicHandle Jpeg2Pic(const void* data, long length) {
    if (!data || length < 2) return nullptr;
    const std::span<const UInt8> d(static_cast<const UInt8*>(data), std::size_t(length));
    if (!startsWithSoi(d)) return nullptr;
    auto image = q7n::codec::decodeJpeg(d);
    // Rect coordinates are signed 16-bit values, so a side above 32767 could not be stored in the
    // frame.
    if (!image || image->width > 0x7FFF || image->height > 0x7FFF) return nullptr;
    const Rect frame{0, 0, short(image->height), short(image->width)};
    auto bytes = q7n::pict::encodeDirectBits(*image, frame, q7n::pict::DirectPacking::PackBitsComponent);
    if (!bytes) return nullptr;
    return handleWith(bytes->data(), bytes->size());
}

// Takes over the input unless it is returned as it stands: past the early return, every path
// reaches the dispose at the end. Callers must go on with the returned handle and drop the old
// one, even when the result is null.
PicHandle Pic2Jpeg(PicHandle pic) {
    if (!pic) return nullptr;
    if (startsWithSoi(bytesOf(pic))) return pic;
    PicHandle result = nullptr;
    Rect bounds;
    QDGetPictureBounds(pic, &bounds);
    if (!EmptyRect(&bounds)) {
        WorldOwner w(bounds);
        if (w.world) {
            {
                q7n::qd::SavedGWorld to(w.world);
                DrawPicture(pic, &bounds);
            }
            UInt32 length = 0;
            Ptr jpeg = GWorldToJPEG(w.world, bounds, jpeg_quality, &length);
            // The bytes are copied into a handle of their own, because the encoder reuses its
            // buffer at the next call.
            if (jpeg && length > 0) result = handleWith(jpeg, length);
        }
    }
    DisposeHandle(reinterpret_cast<Handle>(pic));
    return result;
}

PicHandle MakeErrPic(GWorldPtr world, Rect rect) {
    UInt32 length = 0;
    Ptr jpeg = GWorldToJPEG(world, rect, jpeg_quality, &length);
    // The encoder keeps its buffer only until its next call: the handle gets a copy.
    if (!jpeg || length == 0) return nullptr;
    return handleWith(jpeg, length);
}

PicHandle GetErrPic(PicHandle pic) {
    if (!pic) return nullptr;
    const auto data = bytesOf(pic);
    return Jpeg2Pic(data.data(), long(data.size()));
}

void DrawJpegPicture(PicHandle pic, const Rect* rect) {
    if (!pic || !rect) return;
    // The decode attempt decides how to draw: null, whether for data that is not JPEG or for a
    // stream that cannot be decoded, falls through to drawing the handle directly. The decoded
    // copy is disposed here; pic stays the caller's.
    if (PicHandle decoded = GetErrPic(pic)) {
        DrawPicture(decoded, rect);
        DisposeHandle(reinterpret_cast<Handle>(decoded));
        return;
    }
    DrawPicture(pic, rect);
}

PicHandle rotationPicture(PicHandle pic, float angle, Rect destination) {
    if (!pic) return nullptr;
    const auto data = bytesOf(pic);
    // Tested before the frame is looked at, so a picture with an empty frame can still be copied.
    if (angle == 0) return handleWith(data.data(), data.size());
    Rect frame;
    QDGetPictureBounds(pic, &frame);
    if (EmptyRect(&frame)) return nullptr;
    // Moves the destination into the picture's coordinates; it later serves as the area read out
    // of the world.
    centerRectRect(&destination, &frame);
    // Kept apart from frame, since the offset below is the distance between the two top-left
    // corners.
    Rect worldRect = frame;
    EnoughRect(&worldRect, 2);
    WorldOwner w(worldRect);
    if (!w.world) return nullptr;
    CGContextRef ctx = nullptr;
    if (QDCreateCGContextForPort(w.world, &ctx) != noErr || !ctx) return nullptr;
    // The context addresses the world's pixels from its top-left corner.
    Rect local = frame;
    // With the frame's left at 0 and the world's left at -50, the picture starts at column 50 of
    // the context.
    OffsetRect(&local, short(-worldRect.left), short(-worldRect.top));
    CGDrawPicture(w.world, pic, &local, ctx, 1.0f, CGFloat(double(angle) * std::numbers::pi / 180.0));
    // Pending drawing has to reach the world's pixels before getWorldPicture reads them.
    CGContextFlush(ctx);
    CGContextRelease(ctx);
    return getWorldPicture(w.world, destination);
}

Rect turnedFrame(Rect bounds, float angle) {
    const double w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    const double rad = double(angle) * std::numbers::pi / 180.0;
    // Absolute values make the box formula hold in every quadrant: each side of the box is the sum
    // of both original sides' projections on that axis.
    const double c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    // Within a thousandth of a pixel of a whole size is that size (cos 90° is not exactly 0).
    auto whole = [](double v) { return short(std::min(32767.0, std::ceil(v - 1e-3))); };
    // A 100 by 40 picture turned 90 degrees gives 40 by 100; turned 45 degrees, both sides are 140
    // * 0.7071 = 98.99, rounded up to 99.
    const short tw = whole(w * c + h * s), th = whole(w * s + h * c);
    // Halves are taken from the top-left corner in whole pixels. For bounds 100 wide and 40 high
    // at the origin, the centre is (50, 20) and the 90-degree frame runs from left 30, top -30 to
    // right 70, bottom 70.
    const Point centre{short(bounds.top + (bounds.bottom - bounds.top) / 2),
                       short(bounds.left + (bounds.right - bounds.left) / 2)};
    Rect out{short(centre.v - th / 2), short(centre.h - tw / 2), 0, 0};
    // Bottom and right are built from the finished corner, so an odd size loses nothing to the
    // halving above.
    out.bottom = short(out.top + th);
    out.right = short(out.left + tw);
    return out;
}

PicHandle turnedPicture(PicHandle pic, float angle) {
    if (!pic) return nullptr;
    Rect bounds{};
    QDGetPictureBounds(pic, &bounds);
    return rotationPicture(pic, angle, turnedFrame(bounds, angle));
}

CGImageRef GWorld2Image(GWorldPtr world) {
    if (!world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || !GetPixBaseAddr(pm)) return nullptr;
    LockPixels(pm);
    Rect bounds;
    GetPortBounds(world, &bounds);
    const short depth = GetPixDepth(pm);
    // Alpha first and not premultiplied at 32 bits; the spare bit first at 16.
    const std::size_t bitsPerComponent = depth == 16 ? 5 : 8;
    const CGBitmapInfo info = depth == 16 ? CGBitmapInfo(kCGImageAlphaNoneSkipFirst) : kCGImageAlphaFirst;
    // The null owner means nothing keeps the world alive for the image, unlike in GetTiffImage;
    // the caller must release the image before disposing the world.
    return q7n::cg::createImageOver(GetPixBaseAddr(pm), bounds.right - bounds.left,
                                    bounds.bottom - bounds.top, bitsPerComponent, std::size_t(depth),
                                    std::size_t(GetPixRowBytes(pm)), info, nullptr);
}

namespace {

// The first bundled file name.<ext> that exists, in the order of the extensions.
std::vector<std::filesystem::path> bundledFiles(std::string_view name,
                                                std::initializer_list<const char*> exts) {
    // Collects all the candidates that exist, so that bundledImage can try the next one when a
    // file cannot be read.
    std::vector<std::filesystem::path> found;
    for (const char* ext : exts) {
        std::filesystem::path p = q7n::res::folder() / (std::string(name) + ext);
        // The error_code form reports a missing or unreachable path as false instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) found.push_back(std::move(p));
    }
    return found;
}

std::optional<q7n::codec::ArgbImage> bundledImage(std::string_view name,
                                                  std::initializer_list<const char*> exts) {
    // An empty name would otherwise match a file called by the bare extension.
    if (name.empty()) return std::nullopt;
    // There is no Photoshop reader: such a file is passed over for the TIFF forms.
    for (const auto& file : bundledFiles(name, exts))
        if (auto image = q7n::formats::readTiff(file)) return image;
    return std::nullopt;
}

} // namespace

CGImageRef GetTiffImage(std::string_view name) {
    auto image = bundledImage(name, {".tiff", ".tif"});
    if (!image || image->width > 0x7FFF || image->height > 0x7FFF) return nullptr;
    const Rect bounds{0, 0, short(image->height), short(image->width)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    const std::size_t rowBytes = std::size_t(GetPixRowBytes(pm));
    // Copied row by row because the world's stride may be larger than the image's width * 4 bytes.
    for (long y = 0; y < image->height; ++y)
        std::memcpy(GetPixBaseAddr(pm) + std::size_t(y) * rowBytes, image->row(y),
                    std::size_t(image->width) * 4);
    // The world lives exactly as long as the image over its pixels.
    std::shared_ptr<void> owner(world, [](void* w) { DisposeGWorld(static_cast<GWorldPtr>(w)); });
    // The image takes over the owner, so releasing the image is what disposes the world; until the
    // owner exists, an early return would have to dispose it by hand.
    return q7n::cg::createImageOver(GetPixBaseAddr(pm), image->width, image->height, 8, 32, rowBytes,
                                    kCGImageAlphaFirst, std::move(owner));
}

PicHandle GetTiffResource(std::string_view name) {
    auto image = bundledImage(name, {".psd", ".tiff", ".tif"});
    if (!image || image->width > 0x7FFF || image->height > 0x7FFF) return nullptr;
    const Rect frame{0, 0, short(image->height), short(image->width)};
    auto bytes = q7n::pict::encodeDirectBits(*image, frame, q7n::pict::DirectPacking::Unpacked);
    if (!bytes) return nullptr;
    return handleWith(bytes->data(), bytes->size());
}

OSErr GetTextResource(std::string_view name, char* buffer, long size) {
    if (!buffer || size < 1) return paramErr;
    // Emptied before the lookup, so the buffer holds a valid empty string on every later failure.
    buffer[0] = 0;
    std::filesystem::path file;
    for (const char* ext : {".txt", ".text"}) {
        std::filesystem::path p = q7n::res::folder() / (std::string(name) + ext);
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) {
            file = p;
            break;
        }
    }
    if (file.empty()) return fnfErr;
    std::ifstream in(file, std::ios::binary);
    if (!in) return ioErr;
    // One byte is held back for the terminator; a size of 1 reads nothing and yields an empty
    // string.
    in.read(buffer, size - 1);
    const std::streamsize got = in.gcount();
    // A file shorter than the buffer sets the end and fail flags, which is the normal case here,
    // so only bad() counts as a read error.
    if (in.bad()) {
        buffer[0] = 0;
        return ioErr;
    }
    buffer[got] = 0;
    return noErr;
}
