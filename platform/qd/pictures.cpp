// Pictures and image conversions: the picture codecs of the toolbox behind the drawing layer's
// images, and the recording of GPort pictures as PNG data.
#include "platform/qd/pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/qd/copy_bits.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/qd_wrappers.h"

namespace {

using q7n::codec::ArgbImage;

// The image's pixels with straight (not premultiplied) colour.
ArgbImage straightPixels(CGImageRef image) {
    // Each row is read premultiplied into the result and then divided in place, so no second
    // buffer is needed. The codecs take and give straight colour; imageOf is the way back.
    ArgbImage out(long(CGImageGetWidth(image)), long(CGImageGetHeight(image)));
    for (long y = 0; y < out.height; ++y) {
        UInt8* p = out.row(y);
        q7n::cg::readPremultipliedRow(image, std::size_t(y), p);
        for (long x = 0; x < out.width; ++x, p += 4) {
            // Opaque pixels are the same in both forms and stay untouched.
            const unsigned a = p[0];
            if (a == 255) continue;
            // Adding a / 2 rounds to nearest: alpha 128 with colour 64 gives (16320 + 64) / 128 =
            // 128. The clamp catches a colour larger than its alpha, which would overflow the
            // byte, and alpha 0 gives black instead of a division by zero.
            for (int c = 1; c < 4; ++c) p[c] = a ? UInt8(std::min(255u, (p[c] * 255u + a / 2) / a)) : 0;
        }
    }
    return out;
}

// A new bitmap image (row bytes width × 4) of straight pixels.
CGImageRef imageOf(const ArgbImage& pixels) {
    // The row bytes are exactly width * 4, so the loop below can use one index for source and
    // destination without caring about rows.
    CGImageRef image = q7n::cg::createImage(pixels.width, pixels.height, std::size_t(pixels.width) * 4);
    if (!image) return nullptr;
    auto* out = static_cast<UInt8*>(q7n::cg::imagePixels(image));
    for (std::size_t i = 0; i < pixels.pixels.size(); i += 4) {
        const unsigned a = pixels.pixels[i];
        out[i] = UInt8(a);
        // Premultiplies with rounding: colour 128 at alpha 128 gives (16384 + 127) / 255 = 64, the
        // value straightPixels turns back into 128.
        for (int c = 1; c < 4; ++c) out[i + c] = UInt8((pixels.pixels[i + c] * a + 127) / 255);
    }
    return image;
}

// Copies the bytes into a block the caller frees with DisposePtr; null when the memory cannot be
// had.
Ptr newPtrWith(const std::vector<UInt8>& bytes) {
    Ptr p = NewPtr(Size(bytes.size()));
    if (p && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// A null rectangle counts as empty, so callers test the pointer and the size in one step. Zero or
// negative width or height is empty too.
bool emptyRect(const Rect* r) {
    return !r || r->right <= r->left || r->bottom <= r->top;
}

// Each thread has its own values, so a picture being written on one thread does not disturb
// another and no lock is needed. The std::less<> comparison lets find take a string_view without
// building a string.
std::map<std::string, long, std::less<>>& threadDictionary() {
    thread_local std::map<std::string, long, std::less<>> dictionary;
    return dictionary;
}

// PNG data, which _ClosePicture stores in its handles, is recognised by its signature before the
// picture decoder is tried. The caller releases the image.
CGImageRef decodePictureImage(PicHandle picture) {
    auto bytes = q7n::qd::handleBytes(reinterpret_cast<Handle>(picture));
    if (bytes.empty()) return nullptr;
    if (q7n::codec::hasPngSignature(bytes)) return Data2CGImage(bytes.data(), long(bytes.size()));
    return PicHandle2CGImage(picture);
}

} // namespace

// A borrowed view of picture data: the bytes are neither copied nor freed here, so they must
// outlive the object.
struct QDPict {
    const void* data;
    long size;
};

// Tries the bytes as a toolbox picture first and, if that fails, as PNG or JPEG data, since a
// picture handle may hold either. An empty handle gives null.
CGImageRef PicHandle2CGImage(PicHandle picture) {
    auto bytes = q7n::qd::handleBytes(reinterpret_cast<Handle>(picture));
    if (bytes.empty()) return nullptr;
    if (auto pixels = q7n::pict::decode(bytes)) return imageOf(*pixels);
    return Data2CGImage(bytes.data(), long(bytes.size()));
}

PicHandle GWorld2PicHandle(GWorldPtr world, const Rect* rect) {
    if (!world || emptyRect(rect)) return nullptr;
    // The picture is opened, drawn and closed with this world as the port; the scope object must
    // therefore live until after QDClosePicture.
    const q7n::qd::SavedGWorld saved(world);
    PicHandle picture = QDOpenPicture(rect);
    const BitMap* bits = reinterpret_cast<const BitMap*>(*QDGetGWorldPixMap(world));
    // Drawing is recorded while a picture is open, so copying the pixels onto themselves puts them
    // into the picture and leaves the world as it was.
    CopyBits(bits, bits, rect, rect, srcCopy, nullptr);
    QDClosePicture();
    return picture;
}

PicHandle getWorldPicture(GWorldPtr world, Rect rect) {
    PicHandle picture = nullptr;
    if (world && !emptyRect(&rect)) {
        PixMapHandle pm = QDGetGWorldPixMap(world);
        // The lock state is remembered and put back at the end, so a world that the caller had
        // already locked stays locked.
        const GWorldFlags state = GetPixelsState(pm);
        LockPixels(pm);
        GWorldPtr sixteen = nullptr;
        // Pictures are always made of 16-bit pixels: a 32-bit world goes through a 16-bit copy.
        if (GetPixDepth(pm) == 32) {
            // The copy's bounds are the same rectangle, so rect names the same pixels in both
            // worlds and can be passed on unchanged.
            if (NewGWorld(&sixteen, 16, &rect, nullptr, nullptr, 0) == noErr && sixteen) {
                CopyBits(reinterpret_cast<const BitMap*>(*pm),
                         reinterpret_cast<const BitMap*>(*QDGetGWorldPixMap(sixteen)), &rect, &rect, srcCopy,
                         nullptr);
            }
        }
        // If the 16-bit copy of a 32-bit world could not be made, nothing is recorded and the null
        // picture is reported below.
        if (GetPixDepth(pm) != 32 || sixteen) picture = GWorld2PicHandle(sixteen ? sixteen : world, &rect);
        if (sixteen) DisposeGWorld(sixteen);
        SetPixelsState(pm, state);
    }
    if (!picture) {
        std::printf("*** getWorldPicture Error! ****\n");
        return nullptr;
    }
    // A picture whose first word is 0xFFFF is no picture.
    if (GetHandleSize(reinterpret_cast<Handle>(picture)) >= 2 &&
        reinterpret_cast<const UInt8*>(*picture)[0] == 0xFF &&
        reinterpret_cast<const UInt8*>(*picture)[1] == 0xFF) {
        KillPicture(picture);
        return nullptr;
    }
    return picture;
}

// Writes a version 2 picture by hand: header, clip region, one unpacked 32-bit pixel map and the
// end code. The rows go in as they are, from the buffer's first row, and rect gives only the size
// and the frame. The caller owns the handle.
PicHandle vImage2Picture(const vImage_Buffer* buffer, const Rect* rect) {
    if (!buffer || !buffer->data || emptyRect(rect)) return nullptr;
    const std::size_t height = std::size_t(rect->bottom - rect->top);
    const std::size_t width = std::size_t(rect->right - rect->left);
    // The picture's row-bytes field has 14 bits; wider rows would be stored wrong.
    if (buffer->height < height || buffer->width < width || buffer->rowBytes < width * 4 ||
        buffer->rowBytes > 0x3FFF)
        return nullptr;
    // The fields around the rows take 126 bytes, 124 before them and 2 after, so 128 is enough;
    // the two left over stay zero from NewHandleClear. A field added below must still fit in this
    // room, because the final copy cuts off whatever exceeds it.
    const std::size_t size = height * buffer->rowBytes + 128;
    Handle h = NewHandleClear(Size(size));
    if (!h) return nullptr;
    q7n::BEWriter w;
    auto rectOut = [&](const Rect& r) {
        w.s16(r.top);
        w.s16(r.left);
        w.s16(r.bottom);
        w.s16(r.right);
    };
    // The size field has only 16 bits and gets the low part: 70000 is stored as 4464.
    w.u16(std::uint16_t(size & 0xFFFF));
    rectOut(*rect);
    // The version opcode and version 2, followed by the extended header with its resolution as
    // 16.16 fixed point, 72 dots per inch.
    w.u16(0x0011);
    w.u16(0x02FF);
    w.u16(0x0C00);
    w.u16(0xFFFE);
    w.u16(0);
    w.u32(72u << 16);
    w.u32(72u << 16);
    rectOut(*rect);
    w.u32(0);
    w.u16(0x001E);
    // A clip region of 10 bytes, its size word and one rectangle, wide enough to cut nothing off.
    w.u16(0x0001);
    w.u16(10);
    rectOut(Rect{-32767, -32767, 32767, 32767});
    // The opcode for direct pixels, which needs no colour table.
    w.u16(0x009A);
    w.u32(0x000000FF);
    // The top bit marks a pixel map rather than a one-bit bitmap. It shares the word with the row
    // bytes, so these must be within the limit tested above: at 4 bytes a pixel, 4095 pixels
    // (16380 bytes) is the widest row.
    w.u16(std::uint16_t(buffer->rowBytes | 0x8000));
    rectOut(*rect);
    w.u16(0);
    // Pack type 1 means unpacked rows, which is why the loop below can write them raw.
    w.u16(1);
    w.u32(0);
    w.u32(72u << 16);
    w.u32(72u << 16);
    w.u16(16);
    w.u16(32);
    w.u16(4);
    w.u16(8);
    w.u32(0x20);
    w.zeros(8);
    rectOut(*rect);
    rectOut(*rect);
    w.u16(0);
    // Whole rows are written, padding included, because the picture declares the buffer's own row
    // bytes. Writing only width * 4 bytes would shift every row after the first.
    for (std::size_t y = 0; y < height; ++y)
        w.raw(static_cast<const UInt8*>(buffer->data) + y * buffer->rowBytes, buffer->rowBytes);
    w.u16(0x00FF);
    std::memcpy(*h, w.bytes().data(), std::min(w.size(), size));
    return reinterpret_cast<PicHandle>(h);
}

// Keeps the caller's pointer without copying. Null data or a size of zero or less gives no object,
// so an existing one has data to show.
QDPictRef MyCreateQDPictWithData(const void* data, long size) {
    if (!data || size <= 0) return nullptr;
    return new QDPict{data, size};
}

// Does nothing, because the data belongs to whoever passed it in.
void MyReleaseProc(void*, const void*, long) {}

// Deletes only the small object; the data it points to is left to its owner.
void QDPictRelease(QDPictRef pict) {
    if (!pict) return;
    MyReleaseProc(nullptr, pict->data, pict->size);
    delete pict;
}

// A null object gives null data and size 0; size itself may be null if the caller does not want
// it.
const void* QDPictGetData(QDPictRef pict, long* size) {
    if (size) *size = pict ? pict->size : 0;
    return pict ? pict->data : nullptr;
}

// Appends bytes to the handle whose id this thread keeps under gOpenPicture; gPicSize holds the
// number of bytes written so far. Both must be set for the thread before the first call, as a
// missing value reads as 0.
void Write2PicHandle(const void* bytes, long length) {
    Handle h = q7n::IdToHandle(q7n::HandleId(GetThreadValueInteger("gOpenPicture")));
    if (!h || !bytes || length <= 0) return;
    const long written = GetThreadValueInteger("gPicSize");
    // A negative count would put the copy before the start of the block.
    if (written < 0) return;
    const long needed = written + length;
    if (GetHandleSize(h) < needed) {
        // Grows in steps of 8192 bytes so that many small writes seldom resize: 8000 written plus
        // 500 more needs 8500 and gives 16384. The handle is therefore usually longer than its
        // data, and gPicSize tells the true length.
        SetHandleSize(h, Size((needed + 8191) / 8192 * 8192));
        // When the handle cannot grow, these bytes are dropped and the count stays, so it still
        // matches what the handle holds.
        if (MemError() != noErr) return;
    }
    // The handle is dereferenced only now, because resizing may have moved the block.
    std::memcpy(*h + written, bytes, std::size_t(length));
    SetThreadValueInteger("gPicSize", needed);
}

// A key that was never set on this thread reads as 0, the same as one set to 0.
long GetThreadValueInteger(std::string_view key) {
    auto& d = threadDictionary();
    auto it = d.find(key);
    return it == d.end() ? 0 : it->second;
}

void SetThreadValueInteger(std::string_view key, long value) {
    threadDictionary()[std::string(key)] = value;
}

// Only PNG is recognised by its signature; everything else is tried as JPEG and gives null if that
// fails. The caller releases the image.
CGImageRef Data2CGImage(const void* data, long size) {
    if (!data || size <= 0) return nullptr;
    std::span<const UInt8> bytes(static_cast<const UInt8*>(data), std::size_t(size));
    auto pixels =
        q7n::codec::hasPngSignature(bytes) ? q7n::codec::decodePng(bytes) : q7n::codec::decodeJpeg(bytes);
    return pixels ? imageOf(*pixels) : nullptr;
}

CGImageRef Data2ThumbnailImage(const void* data, long size, long maximum) {
    CGImageRef image = Data2CGImage(data, size);
    // A maximum of zero or less means no limit. An image that already fits is also returned at its
    // own size and is never enlarged.
    if (!image || maximum <= 0) return image;
    const long w = long(CGImageGetWidth(image)), h = long(CGImageGetHeight(image));
    if (w <= maximum && h <= maximum) return image;
    const double scale = double(maximum) / double(std::max(w, h));
    // Both sides shrink by the same factor, but neither below one pixel: 2000 by 5 with maximum
    // 100 has scale 0.05 and becomes 100 by 1, not 100 by 0.
    CGImageRef thumb = resizeCGImage(image, std::max(1L, long(w * scale)), std::max(1L, long(h * scale)));
    // The full image is released even if the resize failed, so the caller only ever owns the
    // returned one.
    CGImageRelease(image);
    return thumb;
}

// Encodes as PNG or JPEG; any other type gives null. The result is a block to be freed with
// DisposePtr, and its length is found with GetPtrSize.
Ptr CGImage2Data(CGImageRef image, std::string_view type) {
    if (!image) return nullptr;
    // The encoders take straight colour; with the premultiplied values, half-transparent pixels
    // would come out too dark.
    const ArgbImage pixels = straightPixels(image);
    if (type == kUTTypePNG) {
        auto png = q7n::codec::encodePng(pixels);
        if (!png || png->empty()) return nullptr;
        return newPtrWith(q7n::codec::withPngMarkRoom(*png));
    }
    if (type == kUTTypeJPEG) {
        auto jpeg = q7n::codec::encodeJpeg(pixels, 90);
        return jpeg && !jpeg->empty() ? newPtrWith(*jpeg) : nullptr;
    }
    return nullptr;
}

// Copies row by row, so padding at the end of the buffer's rows is left out. The bytes are not
// converted: the buffer must already hold alpha first and premultiplied colour. It stays the
// caller's.
CGImageRef vImage2CGImageRef(const vImage_Buffer* buffer) {
    if (!buffer || !buffer->data || buffer->width == 0 || buffer->height == 0 ||
        buffer->rowBytes < buffer->width * 4)
        return nullptr;
    CGImageRef image = q7n::cg::createImage(long(buffer->width), long(buffer->height), buffer->width * 4);
    if (!image) return nullptr;
    auto* out = static_cast<UInt8*>(q7n::cg::imagePixels(image));
    for (std::size_t y = 0; y < buffer->height; ++y)
        std::memcpy(out + y * buffer->width * 4,
                    static_cast<const UInt8*>(buffer->data) + y * buffer->rowBytes, buffer->width * 4);
    return image;
}

// Gives the buffer its own copy of the pixels, alpha first, which the caller frees with free. On
// an error the buffer is left without data, so freeing it is still harmless.
int CGImage2vImage(CGImageRef image, vImage_Buffer* buffer) {
    if (!buffer) return paramErr;
    *buffer = vImage_Buffer{nullptr, 0, 0, 0};
    if (!image) return paramErr;
    const std::size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
    const std::size_t rowBytes = CGImageGetBytesPerRow(image);
    const auto* src = static_cast<const UInt8*>(q7n::cg::imagePixels(image));
    const bool standard32 = CGImageGetBitsPerPixel(image) == 32;
    // Rows that are a multiple of 16 bytes long are copied in one block with their row bytes kept;
    // others go into a buffer with its own row bytes, one row at a time.
    if (standard32 && rowBytes % 16 == 0) {
        buffer->data = std::malloc(rowBytes * height);
        if (!buffer->data) return memFullErr;
        std::memcpy(buffer->data, src, rowBytes * height);
        *buffer = vImage_Buffer{buffer->data, height, width, rowBytes};
    } else {
        makeVimage_Buffer(long(width), long(height), buffer);
        if (!buffer->data) return memFullErr;
        for (std::size_t y = 0; y < height; ++y) {
            auto* out = static_cast<UInt8*>(buffer->data) + y * buffer->rowBytes;
            if (standard32)
                std::memcpy(out, src + y * rowBytes, width * 4);
            else
                q7n::cg::readPremultipliedRow(image, y, out); // 16-bit pixels widened
        }
    }
    // Rows of 16-bit images were already widened to this order, and premultiplied alpha-first
    // pixels have it from the start, so both are finished here.
    if (!standard32 ||
        (CGImageGetBitmapInfo(image) & kCGBitmapAlphaInfoMask) == kCGImageAlphaPremultipliedFirst)
        return noErr;
    for (std::size_t y = 0; y < height; ++y) {
        auto* p = static_cast<UInt8*>(buffer->data) + y * buffer->rowBytes;
        for (std::size_t x = 0; x < width; ++x, p += 4) {
            // Other 32-bit pixels are read as red, green, blue and a fourth byte that is dropped:
            // 10, 20, 30, 40 becomes 255, 10, 20, 30. The three are saved first because the writes
            // overlap them.
            const UInt8 r = p[0], g = p[1], b = p[2];
            p[0] = 255;
            p[1] = r;
            p[2] = g;
            p[3] = b;
        }
    }
    return noErr;
}

// Takes over the image on success: the old one is released and the new one returned, or the same
// one if its layout already fits. On null the old image has not been released and is still the
// caller's.
CGImageRef CGImage_RGBA2ARGB(CGImageRef image) {
    if (!image || q7n::cg::hasContextLayout(image)) return image;
    vImage_Buffer b{};
    CGImageRef out = nullptr;
    if (CGImage2vImage(image, &b) == noErr) out = vImage2CGImageRef(&b);
    std::free(b.data);
    if (!out) return nullptr;
    CGImageRelease(image);
    return out;
}

// Draws the image scaled into a new one of the given size, without keeping its proportions; the
// original is not released. Data2ThumbnailImage works out proportional sizes before calling this.
CGImageRef resizeCGImage(CGImageRef image, long width, long height) {
    if (!image || width <= 0 || height <= 0) return nullptr;
    CGImageRef out = q7n::cg::createImage(width, height, std::size_t(width) * 4);
    if (!out) return nullptr;
    CGContextRef c = getCGImageContext(out);
    if (!c) {
        CGImageRelease(out);
        return nullptr;
    }
    CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image);
    CGContextRelease(c);
    return out;
}

CGImageRef createRasterCGImage(CGImageRef image, CGSize size) {
    if (!image) return nullptr;
    long width = long(size.width), height = long(size.height);
    // A size of 0 by 0 means the image's own size. If just one side is 0, the test below refuses
    // it. Fractions are cut off, so 10.9 becomes 10.
    if (size.width == 0 && size.height == 0) {
        width = long(CGImageGetWidth(image));
        height = long(CGImageGetHeight(image));
    }
    if (width <= 0 || height <= 0) return nullptr;
    CGImageRef out = q7n::cg::createImage(width, height, std::size_t(width) * 4);
    CGContextRef c = out ? getCGImageContext(out) : nullptr;
    if (!c) {
        // out may be null here, which CGImageRelease accepts.
        CGImageRelease(out);
        return nullptr;
    }
    // Copy mode replaces the pixels, alpha included, instead of blending them with what the new
    // image holds.
    CGContextSetBlendMode(c, kCGBlendModeCopy);
    CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image);
    CGContextRelease(c);
    return out;
}

CGImageRef GWorld2CGImageRef(GWorldPtr world, const Rect* rect) {
    if (!world || emptyRect(rect)) return nullptr;
    PixMapHandle pm = QDGetGWorldPixMap(world);
    if (!pm || !*pm || !(**pm).baseAddr) return nullptr;
    // The first rows of the pixels, never more than the world holds.
    const Rect held = (**pm).bounds;
    const long width = std::min<long>(long(rect->right) - rect->left, long(held.right) - held.left);
    const long height = std::min<long>(long(rect->bottom) - rect->top, long(held.bottom) - held.top);
    GWorldPtr wide = nullptr;
    if ((**pm).pixelSize == 16) {
        if (QDNewGWorld(&wide, 32, rect, nullptr, nullptr, 0) != noErr || !wide) return nullptr;
        // Widens the 16-bit pixels into a temporary world with the same rectangle; from here pm
        // means that world, and the copy below sees only 32-bit pixels.
        QDCopyBits(reinterpret_cast<const BitMap*>(*pm),
                   reinterpret_cast<const BitMap*>(*QDGetGWorldPixMap(wide)), rect, rect, srcCopy, nullptr);
        pm = QDGetGWorldPixMap(wide);
    }
    CGImageRef image = nullptr;
    const PixMap& m = **pm;
    if (m.pixelSize == 32) {
        // The image takes the world's row bytes, padding and all, so that the rows can be copied
        // in one block.
        image =
            width > 0 && height > 0 ? q7n::cg::createImage(width, height, std::size_t(m.rowBytes)) : nullptr;
        if (image)
            std::memcpy(q7n::cg::imagePixels(image), m.baseAddr,
                        std::size_t(m.rowBytes) * std::size_t(height));
    }
    // Disposed of only after the copy, since m refers to its pixel map.
    if (wide) QDDisposeGWorld(wide);
    return image;
}

CGImageRef bitmap2CGImageInRect(const PixMap* map, const Rect* rect) {
    if (!map || emptyRect(rect) || (map->pixelSize != 16 && map->pixelSize != 32)) return nullptr;
    Ptr base = map->baseAddr;
    // With this bit set, baseAddr holds a handle, not a pointer, and needs one more dereference to
    // reach the pixels.
    if (map->pmVersion & 2) base = base ? *reinterpret_cast<Ptr*>(base) : nullptr;
    Rect inside{};
    // The rectangle must lie wholly inside the bounds; one that sticks out is refused, not
    // clipped, as its rows would reach past the map's pixels.
    if (!base || !SectRect(rect, &map->bounds, &inside) || !EqualRect(&inside, rect)) return nullptr;
    // With bounds starting at 0, 0, row bytes 400 and 32-bit pixels, a rectangle at top 2, left 3
    // starts at 2 * 400 + 3 * 4 = 812.
    const std::size_t offset = std::size_t(rect->top - map->bounds.top) * std::size_t(map->rowBytes) +
                               std::size_t(rect->left - map->bounds.left) * std::size_t(map->pixelSize / 8);
    // The map's row bytes are passed on, so a narrow rectangle still steps by full rows of the
    // map. 16-bit pixels have 5 bits a colour and an unused top bit.
    return q7n::cg::createImageOver(base + offset, long(rect->right) - rect->left,
                                    long(rect->bottom) - rect->top, map->pixelSize == 32 ? 8 : 5,
                                    std::size_t(map->pixelSize), std::size_t(map->rowBytes),
                                    map->pixelSize == 32 ? CGBitmapInfo(kCGImageAlphaPremultipliedFirst)
                                                         : CGBitmapInfo(kCGImageAlphaNoneSkipFirst),
                                    nullptr);
}

CGImageRef bitmap2CGImage(const PixMap* map) {
    return map ? bitmap2CGImageInRect(map, &map->bounds) : nullptr;
}

// Starts recording into a cleared 32-bit world and returns a handle that stays empty until
// _ClosePicture fills it with PNG data. The world carries the handle and the previous port, so it
// must be the current port when _ClosePicture is called.
PicHandle _OpenPicture(const Rect* rect) {
    GPortPtr previous = getCurrentPort();
    if (!previous || emptyRect(rect)) return nullptr;
    Handle h = NewHandle(0);
    if (!h) return nullptr;
    GPortPtr world = nullptr;
    _NewGWorld(&world, 32, rect);
    if (!world) {
        DisposeHandle(h);
        return nullptr;
    }
    // The world's pixels start undefined: a picture holds only what is drawn.
    if (world->image && world->image->data)
        std::memset(world->image->data, 0, world->image->rowBytes * world->image->height);
    world->picRecording = 1;
    world->picSavePort = previous;
    world->picHandle = h;
    return reinterpret_cast<PicHandle>(h);
}

// Does nothing unless the current port is a recording one. If copying or encoding the pixels
// fails, the handle stays without picture data, but the world is still disposed of and the old
// port restored.
void _ClosePicture() {
    GPortPtr port = getCurrentPort();
    if (!port || !port->picHandle || !port->picSavePort) return;
    // Both values are read now because the port that holds them is gone before they are last used.
    Handle h = port->picHandle;
    GPortPtr saved = port->picSavePort;
    if (CGImageRef image = vImage2CGImageRef(port->image)) {
        if (Ptr png = CGImage2Data(image, kUTTypePNG)) {
            const Size n = GetPtrSize(png);
            SetHandleSize(h, n);
            if (MemError() == noErr) std::memcpy(*h, png, std::size_t(n));
            DisposePtr(png);
        }
        CGImageRelease(image);
    }
    port->picRecording = 0;
    // The handle was given to the caller of _OpenPicture, so the port lets go of it before it is
    // disposed of.
    port->picHandle = nullptr;
    _DisposeGWorld(port);
    _SetPort(saved);
}

// Scales the picture to fill rect in the current port. An undecodable or empty picture, such as
// one still being recorded, draws nothing.
void _DrawPicture(PicHandle picture, const Rect* rect) {
    GPortPtr port = getCurrentPort();
    if (!picture || emptyRect(rect) || !port || !port->ctx) return;
    CGImageRef image = decodePictureImage(picture);
    if (!image) return;
    CGContextDrawImage(port->ctx, Rect2CGRect(*rect, port), image);
    CGImageRelease(image);
}

// The counterpart of _DrawPicture for toolbox ports: it makes a temporary drawing context on the
// port's own 16-bit or 32-bit pixels.
void DrawPicture_png(PicHandle picture, const Rect* rect) {
    GrafPtr port = nullptr;
    QDGetPort(&port);
    if (!picture || emptyRect(rect) || !port) return;
    PixMapHandle pm = QDGetPortPixMap(port);
    if (!pm || !*pm || !(**pm).baseAddr) return;
    const PixMap& m = **pm;
    if (m.pixelSize != 16 && m.pixelSize != 32) return;
    CGImageRef image = decodePictureImage(picture);
    if (!image) return;
    const vImage_Buffer pixels{m.baseAddr, vImagePixelCount(m.bounds.bottom - m.bounds.top),
                               vImagePixelCount(m.bounds.right - m.bounds.left), std::size_t(m.rowBytes)};
    if (CGContextRef c = q7n::cg::createContext(pixels, m.pixelSize, nullptr)) {
        const CGFloat portHeight = CGFloat(m.bounds.bottom - m.bounds.top);
        // The context counts y upwards from the bottom: in a port 100 high, a rect from top 10 to
        // bottom 30 starts at y 100 - 30 = 70 and is 20 high.
        CGContextDrawImage(c,
                           CGRectMake(rect->left, portHeight - rect->bottom,
                                      CGFloat(rect->right - rect->left), CGFloat(rect->bottom - rect->top)),
                           image);
        CGContextRelease(c);
    }
    CGImageRelease(image);
}

// Draws an already decoded image the way _DrawPicture does; the image stays the caller's and is
// not released.
void _DrawCGImage(CGImageRef image, const Rect* rect) {
    GPortPtr port = getCurrentPort();
    if (!image || emptyRect(rect) || !port || !port->ctx) return;
    CGContextDrawImage(port->ctx, Rect2CGRect(*rect, port), image);
}
