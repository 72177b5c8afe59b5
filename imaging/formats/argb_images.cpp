// ARGB images and buffers: pixels move sample by sample; turning, cropping and scaling draw
// through the drawing layer's bitmap contexts, whose 32-bit layout is the ARGB bitmap's own.
#include "imaging/formats/argb_images.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "imaging/formats/bitmap_worlds.h"
#include "platform/base/not_yet.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/qd/cg_turned_images.h"
#include "platform/qd/gport.h"
#include "platform/qd/ns_images.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/pictures.h"

namespace {

constexpr double kPiForTurns = 3.14159265358979323846;

// Writes the low byte first whatever the machine's byte order, so packed data reads the same
// everywhere: 0x01020304 is stored as 04 03 02 01.
void putPackedWord(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// Reverses putPackedWord. The bytes are widened before the shift, because a byte of 128 or more
// shifted left by 24 as an int would run into the sign bit.
std::uint32_t getPackedWord(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// The image takes its size from the bitmap, which has to be read before the pointer is moved away.
NSImagePtr argbImageOfRep(std::shared_ptr<NSBitmapImageRep> rep) {
    auto image = std::make_shared<NSImage>(rep->size());
    image->addRepresentation(std::move(rep));
    return image;
}

// Replaces a leading tilde just when it stands alone or before a slash; "~name/x" stays as it is.
// Without HOME the tilde becomes nothing, so "~/a.tif" turns into "/a.tif". A null path gives an
// empty one.
std::filesystem::path expandHomeTilde(const char* path) {
    std::string p = path ? path : "";
    if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) {
        const char* home = std::getenv("HOME");
        p = std::string(home ? home : "") + p.substr(1);
    }
    return p;
}

// A zeroed 32-bit buffer with a bitmap context over it; the context is released with the holder.
struct ArgbContextOver {
    // Null when the context could not be made, so users test it before drawing. The pixels are not
    // owned here: the buffer must outlive this holder, and its owner frees it.
    CGContextRef context = nullptr;
    explicit ArgbContextOver(const vImage_Buffer& buffer)
        : context(q7n::cg::createContext(buffer, 32, nullptr)) {}
    ~ArgbContextOver() {
        if (context) CGContextRelease(context);
    }
    // A copy would release the same context a second time.
    ArgbContextOver(const ArgbContextOver&) = delete;
    ArgbContextOver& operator=(const ArgbContextOver&) = delete;
};

// Takes over the one reference its maker handed out and gives it back on every way out of the
// function. The image may be null, which callers test.
struct ArgbImageRef {
    CGImageRef image;
    explicit ArgbImageRef(CGImageRef i) : image(i) {}
    ~ArgbImageRef() {
        if (image) CGImageRelease(image);
    }
    ArgbImageRef(const ArgbImageRef&) = delete;
    ArgbImageRef& operator=(const ArgbImageRef&) = delete;
};

// The clearing matters because drawing covers just part of the buffer in some uses; pixels it does
// not reach stay transparent black. On success the caller owns the memory and releases it with
// std::free.
bool zeroedArgbBuffer(long width, long height, vImage_Buffer* buffer) {
    if (!makeVimage_Buffer(width, height, buffer) || !buffer->data) return false;
    std::memset(buffer->data, 0, buffer->rowBytes * buffer->height);
    return true;
}

// The rectangle of the 32-bit source, cut to its size, into a new buffer of the cut size.
bool cutArgbBuffer(const vImage_Buffer& src, Rect rect, vImage_Buffer* out) {
    // Edges are compared as long, so the short rectangle and the unsigned buffer sizes meet in one
    // signed type. A rectangle from -5 to 10 is cut to 0 to 10 and gives 10 pixels, not 15.
    const long top = std::max<long>(rect.top, 0), left = std::max<long>(rect.left, 0);
    const long bottom = std::min<long>(rect.bottom, long(src.height));
    const long right = std::min<long>(rect.right, long(src.width));
    // A rectangle wholly outside the source is refused before anything is allocated.
    if (bottom <= top || right <= left) return false;
    if (!makeVimage_Buffer(right - left, bottom - top, out) || !out->data) return false;
    // Rows are copied one at a time because source and result may differ in row length; the
    // padding at the row ends is not carried over.
    for (long y = top; y < bottom; ++y)
        std::memcpy(static_cast<std::uint8_t*>(out->data) + std::size_t(y - top) * out->rowBytes,
                    static_cast<const std::uint8_t*>(src.data) + std::size_t(y) * src.rowBytes +
                        std::size_t(left) * 4,
                    std::size_t(right - left) * 4);
    return true;
}

} // namespace

// The format must equal alpha-first exactly. A bitmap that also carries the non-premultiplied or
// the floating-point flag fails, since the code behind this test reads the bytes as plain ARGB.
bool checkARGB(const NSImage* image) {
    const NSBitmapImageRep* rep = getBitmapRep(image);
    return rep && rep->samplesPerPixel() == 4 && rep->bitsPerSample() == 8 &&
           rep->bitmapFormat() == NSBitmapFormatAlphaFirst;
}

// Row bytes are a multiple of 16 and larger than the pixels need: width 3 needs 12 and gets 16,
// width 4 needs 16 and gets 32. Code walking the rows must therefore step by bytesPerRow and not
// by width × 4.
std::shared_ptr<NSBitmapImageRep> MakeNewImageRep_ARGB(long width, long height) {
    return NSBitmapImageRep::make(width, height, 4, NSBitmapFormatAlphaFirst, (width * 4 + 16) & ~15L);
}

// Null does not just mean failure: an image that already is ARGB gives null too, so callers fall
// back to the image they had. Anything else goes through TIFF, which turns whatever the image
// holds into a bitmap with readable samples.
NSImagePtr setImage_ARGB(const NSImage* image) {
    if (!image || checkARGB(image)) return nullptr;
    const auto tiff = image->TIFFRepresentation();
    if (!tiff) return nullptr;
    NSImagePtr decoded = NSImage::imageWithData(*tiff);
    if (!decoded) return nullptr;
    const NSBitmapImageRep* src = getBitmapRep(decoded.get());
    // Pixel counts come from the bitmap where there is one, because an image's size is in points
    // and can differ from them.
    const long w = src ? src->pixelsWide() : long(decoded->size().width);
    const long h = src ? src->pixelsHigh() : long(decoded->size().height);
    auto rep = MakeNewImageRep_ARGB(w, h);
    if (!rep) return nullptr;
    if (!src) return decoded;
    const int samples = src->samplesPerPixel();
    // Alpha is taken over just from four-sample bitmaps with one of these flags. From a bitmap
    // with format 0 the pixels come out opaque: alpha 128 becomes 255 and the colour bytes stay as
    // they were.
    const bool keepAlpha =
        samples == 4 &&
        (src->bitmapFormat() & (NSBitmapFormatAlphaNonpremultiplied | NSBitmapFormatFloatingPointSamples));
    const int colour = samples == 4 && (src->bitmapFormat() & NSBitmapFormatAlphaFirst) ? 1 : 0;
    // With three samples this index lies beyond the pixel, but keepAlpha is false then and it is
    // not read.
    const int alpha = colour ? 0 : 3;
    for (long y = 0; y < h; ++y) {
        const std::uint8_t* s = src->row(y);
        std::uint8_t* d = rep->row(y);
        for (long x = 0; x < w; ++x, s += samples, d += 4) {
            d[0] = keepAlpha ? s[alpha] : 255;
            // A single grey sample is repeated in red, green and blue; otherwise the three colour
            // bytes are copied from where they start, after the alpha if that comes first.
            if (samples == 1) {
                d[1] = d[2] = d[3] = s[0];
            } else {
                std::memcpy(d + 1, s + colour, 3);
            }
        }
    }
    NSImagePtr out = argbImageOfRep(rep);
    out->setCacheMode(NSImageCacheNever);
    return out;
}

// A failed decode needs no test of its own, since the image form answers null for a null image.
NSImagePtr setImage_ARGB(const NSData* data) {
    if (!data) return nullptr;
    NSImagePtr image = NSImage::imageWithData(data->span());
    return setImage_ARGB(image.get());
}

// Colours are kept: the result is the ARGB copy, or the very same pointer when setImage_ARGB
// answers null, so the caller may end up sharing its input.
NSImagePtr grayImage(const NSImagePtr& image) {
    NSImagePtr argb = setImage_ARGB(image.get());
    return argb ? argb : image;
}

// The buffer borrows the bitmap's pixels. It must not be freed, writing to it changes the image,
// and it is valid only while the image lives. On 0 the buffer is left untouched.
int NSImage2VImage(NSImage* image, vImage_Buffer* buffer) {
    if (!buffer || !checkARGB(image)) return 0;
    NSBitmapImageRep* rep = getBitmapRep(image);
    buffer->data = rep->bitmapData();
    buffer->height = vImagePixelCount(rep->pixelsHigh());
    buffer->width = vImagePixelCount(rep->pixelsWide());
    buffer->rowBytes = std::size_t(rep->bytesPerRow());
    return 1;
}

// The borrowed pixels are copied into the packed data, so nothing has to be freed and the result
// may outlive the image.
NSDataPtr NSImage2vImageData(NSImage* image) {
    vImage_Buffer buffer{};
    if (!NSImage2VImage(image, &buffer)) return nullptr;
    return vImage2NSData(&buffer);
}

// Packs a header of little-endian words, the first one 0, followed by the rows with their padding.
// A buffer without pixels yields the header alone, which NSData2vImage refuses to read back.
NSDataPtr vImage2NSData(const vImage_Buffer* buffer) {
    if (!buffer) return nullptr;
    const std::size_t pixels = buffer->data ? buffer->height * buffer->rowBytes : 0;
    std::vector<std::uint8_t> bytes(kPackedBufferHeaderSize + pixels);
    putPackedWord(bytes.data(), 0);
    putPackedWord(bytes.data() + kPackedHeightOffset, std::uint32_t(buffer->height));
    putPackedWord(bytes.data() + kPackedWidthOffset, std::uint32_t(buffer->width));
    putPackedWord(bytes.data() + kPackedRowBytesOffset, std::uint32_t(buffer->rowBytes));
    if (pixels) std::memcpy(bytes.data() + kPackedBufferHeaderSize, buffer->data, pixels);
    return std::make_shared<NSData>(std::move(bytes));
}

// The buffer is emptied before any check, so after a 0 its data is null and passing it to
// std::free does no harm. After a 1 the caller owns the pixels.
int NSData2vImage(const NSData* data, vImage_Buffer* buffer) {
    if (!buffer) return 0;
    *buffer = vImage_Buffer{};
    if (!data || data->length() < kPackedBufferHeaderSize) {
        q7n::reportFault("images", "packed image buffer shorter than its header");
        return 0;
    }
    const std::uint8_t* p = data->bytes();
    // The 32-bit header words are widened to 64 bits so that height × rowBytes and width × 2
    // cannot wrap around; a wrapped product could pass the length check below and let the copy run
    // past the data.
    const std::uint64_t height = getPackedWord(p + kPackedHeightOffset);
    const std::uint64_t width = getPackedWord(p + kPackedWidthOffset);
    const std::uint64_t rowBytes = getPackedWord(p + kPackedRowBytesOffset);
    // Rows must hold at least 16-bit pixels, and the data every row the header announces.
    if (height == 0 || width == 0 || rowBytes < width * 2 ||
        height * rowBytes > data->length() - kPackedBufferHeaderSize) {
        q7n::reportFault("images", "packed image buffer with inconsistent sizes or truncated pixels");
        return 0;
    }
    void* pixels = std::malloc(height * rowBytes);
    if (!pixels) return 0;
    std::memcpy(pixels, p + kPackedBufferHeaderSize, height * rowBytes);
    buffer->data = pixels;
    buffer->height = vImagePixelCount(height);
    buffer->width = vImagePixelCount(width);
    buffer->rowBytes = std::size_t(rowBytes);
    return 1;
}

// Copies the pixels, so the caller still owns the buffer and frees it. The bitmap is made with the
// buffer's own row length, which is why a single memcpy over all rows is enough. A buffer without
// data gives null, so the result of a failed step can be passed in directly.
NSImagePtr vImage2NSImage(const vImage_Buffer* buffer) {
    if (!buffer || !buffer->data) return nullptr;
    auto rep = NSBitmapImageRep::make(long(buffer->width), long(buffer->height), 4, NSBitmapFormatAlphaFirst,
                                      long(buffer->rowBytes));
    if (!rep) return nullptr;
    std::memcpy(rep->bitmapData(), buffer->data, buffer->rowBytes * buffer->height);
    return argbImageOfRep(rep);
}

// Cuts a part out of the image without scaling. An image that cannot be brought to ARGB is
// returned whole, while an empty rectangle or one outside the image gives null. A rectangle that
// sticks out yields a smaller picture than asked for.
NSImagePtr Image2Image(const NSImagePtr& image, NSRect rect) {
    if (!image) return nullptr;
    // src points into this image's pixels, so argb has to stay alive until the cut is done.
    NSImagePtr argb = image;
    vImage_Buffer src{};
    if (!NSImage2VImage(argb.get(), &src)) {
        argb = setImage_ARGB(image.get());
        if (!argb || !NSImage2VImage(argb.get(), &src)) return image;
    }
    const double H = image->size().height;
    const long left = std::lround(rect.origin.x);
    // The rectangle counts from the bottom edge and the buffer's rows from the top. In an image
    // 100 high, y 10 with height 20 starts at row 100 - 30 = 70.
    const long top = std::lround(H - (double(rect.origin.y) + rect.size.height));
    const long w = std::lround(rect.size.width), h = std::lround(rect.size.height);
    if (w <= 0 || h <= 0) return nullptr;
    const Rect qd{short(top), short(left), short(top + h), short(left + w)};
    vImage_Buffer part{};
    if (!cutArgbBuffer(src, qd, &part)) return nullptr;
    NSImagePtr out = vImage2NSImage(&part);
    std::free(part.data);
    return out;
}

// Scales the part src of the image to size by drawing the whole image enlarged and shifted. The
// empty-rectangle test also keeps the divisions for the scale from dividing by zero.
NSImagePtr Image2ARGBImage(const NSImage* image, NSRect src, NSSize size) {
    if (!image || NSIsEmptyRect(src)) return nullptr;
    auto rep = MakeNewImageRep_ARGB(long(size.width), long(size.height));
    if (!rep) return nullptr;
    ArgbImageRef cg(CGImageCreateWithNSImage(image));
    if (!cg.image) return nullptr;
    // The context draws straight into the bitmap's own memory, so no copy is needed afterwards and
    // this buffer must not be freed.
    const vImage_Buffer over{rep->bitmapData(), vImagePixelCount(rep->pixelsHigh()),
                             vImagePixelCount(rep->pixelsWide()), std::size_t(rep->bytesPerRow())};
    ArgbContextOver ctx(over);
    if (!ctx.context) return nullptr;
    // With src starting at x 50 and 100 wide, a target width of 200 gives sx 2 and places the
    // image at x -100. The wanted part then begins at 0, and the context clips the rest.
    const double sx = size.width / src.size.width, sy = size.height / src.size.height;
    CGContextSetBlendMode(ctx.context, kCGBlendModeNormal);
    CGContextSetAlpha(ctx.context, 1.0);
    q7n::cg::drawImageThroughTransform(ctx.context,
                                       CGRectMake(float(-src.origin.x * sx), float(-src.origin.y * sy),
                                                  float(image->size().width * sx),
                                                  float(image->size().height * sy)),
                                       cg.image);
    return argbImageOfRep(rep);
}

// Draws the picture turned by an angle in degrees into a new buffer, which the caller frees with
// std::free. The buffer is emptied first, so a picture that is missing, empty or not decodable
// leaves null data behind.
void Pic2Vimage_Buffer_Angle(PicHandle picture, float angle, vImage_Buffer* buffer) {
    if (!buffer) return;
    *buffer = vImage_Buffer{};
    if (!picture || !*picture) return;
    Rect frame{};
    QDGetPictureBounds(picture, &frame);
    // The edges are widened before subtracting, so the extent of a frame reaching from negative to
    // positive coordinates is not squeezed into a short.
    const long W = long(frame.right) - frame.left, H = long(frame.bottom) - frame.top;
    if (W <= 0 || H <= 0) return;
    // Decoded before the buffer is made: a damaged picture's frame (up to 32767 pixels a side) is
    // refused by the decoder instead of costing gigabytes of zeroed memory for nothing.
    ArgbImageRef pict(PicHandle2CGImage(picture));
    if (!pict.image) return;
    // The comparison is exact: just 90 and 270 swap the sides, and any other angle keeps the
    // picture's own width and height.
    const bool quarter = angle == 90.0f || angle == 270.0f;
    if (!zeroedArgbBuffer(quarter ? H : W, quarter ? W : H, buffer)) {
        *buffer = vImage_Buffer{};
        return;
    }
    ArgbContextOver ctx(*buffer);
    if (!ctx.context) return;
    // Turning about the origin moves the picture out of the buffer, and the shift brings it back.
    // By 90 degrees (x, y) goes to (-y, x), so x needs + H; by 270 it goes to (y, -x), so y needs
    // + W; by 180 both are needed. The shift is set before the turn because the transform set last
    // acts on the points first.
    if (angle != 0.0f) {
        if (angle == 90.0f)
            CGContextTranslateCTM(ctx.context, CGFloat(H), 0);
        else if (angle == 270.0f)
            CGContextTranslateCTM(ctx.context, 0, CGFloat(W));
        else
            CGContextTranslateCTM(ctx.context, CGFloat(W), CGFloat(H));
        CGContextRotateCTM(ctx.context, CGFloat(double(angle) * kPiForTurns / 180.0));
    }
    q7n::cg::drawImageThroughTransform(ctx.context, CGRectMake(0, 0, float(W), float(H)), pict.image);
}

// A failed draw leaves the data null; vImage2NSImage then answers null and std::free does nothing,
// so no branch is needed.
NSImagePtr Pic2NSImage_Angle(PicHandle picture, float angle) {
    vImage_Buffer buffer{};
    Pic2Vimage_Buffer_Angle(picture, angle, &buffer);
    NSImagePtr image = vImage2NSImage(&buffer);
    std::free(buffer.data);
    return image;
}

// Draws the picture at full size first and then shrinks the pixels. The extent that shutUpRect
// leaves in r becomes the size of the result. Both buffers belong to this function, and small
// starts out zeroed so that it can be freed even when it was never made.
NSImagePtr Pic2SmallNSImage(PicHandle picture, Rect target) {
    if (!picture || !*picture || target.right <= target.left || target.bottom <= target.top) return nullptr;
    vImage_Buffer full{};
    Pic2Vimage_Buffer_Angle(picture, 0, &full);
    if (!full.data) return nullptr;
    Rect r{0, 0, short(full.height), short(full.width)};
    shutUpRect(&target, &r);
    vImage_Buffer small{};
    NSImagePtr image;
    if (makeVimage_Buffer(r.right - r.left, r.bottom - r.top, &small) && small.data) {
        // Both matrices lie over the existing buffers without copying, and take rows before
        // columns. The row lengths are passed along because the rows may be padded.
        const cv::Mat from(int(full.height), int(full.width), CV_8UC4, full.data, full.rowBytes);
        cv::Mat to(int(small.height), int(small.width), CV_8UC4, small.data, small.rowBytes);
        // The target already has the right size and type, so resize writes into small's memory and
        // allocates none of its own. INTER_AREA averages the source pixels that fall on a target
        // pixel. The four channels are treated alike, so the ARGB order does not matter.
        cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
        image = vImage2NSImage(&small);
    }
    std::free(small.data);
    std::free(full.data);
    return image;
}

// Gives a picture of rect's size, turned about the middle of rect or of the whole image. The angle
// goes to the context as it is, in radians, unlike the degrees of Pic2Vimage_Buffer_Angle.
// Fractions of the size are dropped, and a side below 1 gives null.
NSImagePtr CropRotateNSImage(const NSImage* image, NSRect rect, float angle, bool aboutImageCentre) {
    if (!image) return nullptr;
    const long w = long(std::floor(rect.size.width)), h = long(std::floor(rect.size.height));
    vImage_Buffer buffer{};
    if (w <= 0 || h <= 0 || !zeroedArgbBuffer(w, h, &buffer)) return nullptr;
    const double cx = aboutImageCentre ? image->size().width / 2.0 : rect.origin.x + rect.size.width / 2.0;
    const double cy = aboutImageCentre ? image->size().height / 2.0 : rect.origin.y + rect.size.height / 2.0;
    {
        ArgbImageRef cg(CGImageCreateWithNSImage(image));
        ArgbContextOver ctx(buffer);
        // If the image or the context cannot be had, the buffer stays cleared and the result is a
        // transparent picture of the requested size, not null.
        if (cg.image && ctx.context) {
            // The centre of rotation goes to the middle of the result, turned there.
            CGContextTranslateCTM(ctx.context, CGFloat(w / 2.0), CGFloat(h / 2.0));
            CGContextRotateCTM(ctx.context, CGFloat(-angle));
            // Set last, this acts first: the centre moves to the origin, is turned there and then
            // goes to the middle. For a 100 × 50 result a centre at (200, 150) ends at (50, 25).
            CGContextTranslateCTM(ctx.context, CGFloat(-cx), CGFloat(-cy));
            CGContextSetBlendMode(ctx.context, kCGBlendModeNormal);
            CGContextSetAlpha(ctx.context, 1.0);
            q7n::cg::drawImageThroughTransform(
                ctx.context, CGRectMake(0, 0, image->size().width, image->size().height), cg.image);
        }
    }
    // The result is an RGBA bitmap of packed rows.
    auto rep = NSBitmapImageRep::make(w, h, 4, 0, w * 4);
    if (rep) {
        for (long y = 0; y < h; ++y) {
            const std::uint8_t* s =
                static_cast<const std::uint8_t*>(buffer.data) + std::size_t(y) * buffer.rowBytes;
            std::uint8_t* d = rep->row(y);
            for (long x = 0; x < w; ++x, s += 4, d += 4) {
                // The context leaves alpha first, while format 0 wants it last, so the colours
                // move one place forward and alpha goes to the end.
                d[0] = s[1];
                d[1] = s[2];
                d[2] = s[3];
                d[3] = s[0];
            }
        }
    }
    std::free(buffer.data);
    return rep ? argbImageOfRep(rep) : nullptr;
}

// Returns 0 or -1 and reports a reason with each failure. A null path is caught together with a
// missing image, before anything is encoded.
int GWorldToTiffFile(GWorldPtr world, const char* path) {
    NSImagePtr image = GWorldToNSImage(world);
    if (!image || !path) {
        q7n::reportFault("tiff", "no world pixels to write as TIFF");
        return -1;
    }
    const auto tiff = image->TIFFRepresentation();
    std::string error;
    if (!tiff) {
        q7n::reportFault("tiff", "the world cannot be encoded as TIFF");
        return -1;
    }
    if (!q7n::cocoa::writeFileReplacing(expandHomeTilde(path), *tiff, &error)) {
        q7n::reportFault("tiff", error);
        return -1;
    }
    return 0;
}

// Unlike GWorldToTiffFile, this reports just a failed write; bad arguments and a failed encoding
// give -1 silently. alphaFirst tells how the bytes are already laid out and does not rearrange
// them, so a wrong value swaps channels in the file.
int vImageToTiffFile(const vImage_Buffer* buffer, const char* path, bool createFolder, bool alphaFirst) {
    if (!buffer || !buffer->data || !path) return -1;
    auto rep = NSBitmapImageRep::make(long(buffer->width), long(buffer->height), 4,
                                      alphaFirst ? NSBitmapFormatAlphaFirst : 0, long(buffer->rowBytes));
    if (!rep) return -1;
    std::memcpy(rep->bitmapData(), buffer->data, buffer->rowBytes * buffer->height);
    const std::filesystem::path file = expandHomeTilde(path);
    if (createFolder && file.has_parent_path()) {
        std::error_code ec;
        // The error code keeps this from throwing and is not looked at: a folder that could not be
        // made shows up as the failed write below.
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    const auto tiff = q7n::cocoa::encodeTiff(*rep);
    std::string error;
    if (!tiff) return -1;
    if (!q7n::cocoa::writeFileReplacing(file, *tiff, &error)) {
        q7n::reportFault("tiff", error);
        return -1;
    }
    return 0;
}

// Reads the red of each pixel of the drawn bitmap and lets the sum go. The answer is 1 for any
// image that is not null, even when no bitmap could be drawn.
int makeThumbnail(const NSImage* image) {
    if (!image) return 0;
    auto bitmap = image->lockFocusBitmap();
    if (bitmap) {
        unsigned sum = 0;
        for (long y = 0; y < bitmap->pixelsHigh(); ++y)
            for (long x = 0; x < bitmap->pixelsWide(); ++x) {
                std::uint8_t rgba[4];
                bitmap->rgbaAt(x, y, rgba);
                sum += rgba[0];
            }
        (void)sum;
    }
    return 1;
}

// A null, empty or nonexistent path gives fnfErr. For a folder the answer is noErr with spec left
// unfilled, so a caller must not read spec on noErr alone unless it knows the path is a file.
OSErr GetRefNumFromFullPath(const char* path, FSSpec* spec) {
    if (!path || !*path) return fnfErr;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(st)) return fnfErr;
    // Tested before spec, so asking whether a folder exists works with a null spec; a file needs
    // one and gives paramErr without it.
    if (std::filesystem::is_directory(st)) return noErr;
    if (!spec) return paramErr;
    return q7n::fm::makeSpec(path, spec);
}

OSErr GetRefNumFromFullPath(std::string_view path, FSSpec* spec) {
    char buffer[1024];
    // A string view need not end in a zero, so the path is copied and ended here. One byte is kept
    // for that zero: a longer path is cut to 1023 bytes and looked up in that form.
    const std::size_t n = std::min(path.size(), sizeof buffer - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
    return GetRefNumFromFullPath(static_cast<const char*>(buffer), spec);
}
