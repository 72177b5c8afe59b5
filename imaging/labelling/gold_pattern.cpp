// Gold-pattern extras, profile alignment and world images.
#include "imaging/labelling/gold_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "imaging/formats/argb_images.h"
#include "imaging/formats/png_pictures.h"
#include "imaging/labelling/bump_objects.h"
#include "imaging/labelling/labelling.h"
#include "imaging/labelling/work_world.h"
#include "imaging/vimage/vimage.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/gport.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/control_utilities.h"

using q7n::labelling::BlobArray;
using q7n::labelling::WorldImage;

namespace q7n::labelling {

// Returns null for a width or height of zero or less. The pixels start zeroed, and buffer_ points
// into data_ of the same object, so data_ must not be resized afterwards.
std::unique_ptr<WorldImage> WorldImage::Alloc(long width, long height) {
    if (width <= 0 || height <= 0) return nullptr;
    auto image = std::unique_ptr<WorldImage>(new WorldImage);
    // Rounds the row length up to a multiple of 16 bytes: a width of 5 needs 20 bytes and gets 32.
    // Code that walks the image has to step by rowBytes, not by width * 4.
    const std::size_t rowBytes = (std::size_t(width) * 4 + 15) & ~std::size_t(15);
    image->data_.assign(rowBytes * std::size_t(height), 0);
    image->buffer_ =
        vImage_Buffer{image->data_.data(), vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    return image;
}

// Keeps only a header over the caller's memory, with no copy and no check of the size. That memory
// has to outlive the image, and writes through the image land in it.
std::unique_ptr<WorldImage> WorldImage::Borrow(void* data, long width, long height, std::size_t rowBytes) {
    auto image = std::unique_ptr<WorldImage>(new WorldImage);
    image->buffer_ = vImage_Buffer{data, vImagePixelCount(height), vImagePixelCount(width), rowBytes};
    image->notOwner_ = true;
    return image;
}

} // namespace q7n::labelling

namespace {

// An owned copy of a buffer's rows (height x row bytes).
struct OwnedBuffer {
    // Must stay declared before the buffer, because members are initialised in declaration order
    // and the buffer takes its address from here. A copied struct would still point at the
    // source's pixels.
    std::vector<UInt8> pixels;
    vImage_Buffer buffer{};
    OwnedBuffer(std::size_t height, std::size_t width, std::size_t rowBytes)
        : pixels(height * rowBytes, 0), buffer{pixels.data(), height, width, rowBytes} {}
    // Copies height * rowBytes bytes in one go, padding included, so the last row of the source
    // must be readable over its full row length too.
    explicit OwnedBuffer(const vImage_Buffer& from) : OwnedBuffer(from.height, from.width, from.rowBytes) {
        std::memcpy(pixels.data(), from.data, pixels.size());
    }
};

// Pixels are 4 bytes with alpha at byte 0 and red, green, blue at 1, 2, 3. Coordinates are not
// checked here, so callers keep them within the buffer.
inline UInt8* at(const vImage_Buffer& b, std::size_t x, std::size_t y) {
    return static_cast<UInt8*>(b.data) + y * b.rowBytes + x * 4;
}

bool bufferUsable(const vImage_Buffer* b) {
    return b && b->data && b->width > 0 && b->height > 0 && b->rowBytes >= b->width * 4;
}

// The header of a world's pixels from its first pixel, r's height and width, the world's row
// bytes; false unless the world is 32-bit and holds that many pixels.
bool headerFromFirstPixel(GWorldPtr world, const Rect& r, vImage_Buffer* out) {
    vImage_Buffer whole{};
    if (!q7n::labelling::worldBuffer(world, &whole)) return false;
    const long h = r.bottom - r.top, w = r.right - r.left;
    // The signed test for zero or less comes first; a negative size cast to size_t would become
    // huge.
    if (h <= 0 || w <= 0 || std::size_t(h) > whole.height || std::size_t(w) > whole.width) return false;
    *out = vImage_Buffer{whole.data, vImagePixelCount(h), vImagePixelCount(w), whole.rowBytes};
    return true;
}

// Copies the rows of src over dst where both have pixels.
void copyRows(const vImage_Buffer& src, const vImage_Buffer& dst) {
    const std::size_t rows = std::min(src.height, dst.height);
    // Limits the copy to pixel bytes, so the two buffers may have different row lengths and the
    // padding of the destination keeps its content.
    const std::size_t bytes = std::min(src.width, dst.width) * 4;
    for (std::size_t y = 0; y < rows; ++y)
        std::memcpy(static_cast<UInt8*>(dst.data) + y * dst.rowBytes,
                    static_cast<const UInt8*>(src.data) + y * src.rowBytes, bytes);
}

// The 3 x 3 edge filters of the profile alignment: kind 100 the rows (-1, 0, 1), (-2, 0, 2),
// (-1, 0, 1), kind 102 the mirrored kernel; alpha untouched, edges extended, results 0 .. 255.
void edgeFilter(vImage_Buffer* b, int kind) {
    // Both kernels sum to 0, so flat areas give 0. On a vertical step from 10 to 50 one kernel
    // yields 4 * 40 = 160 and the other -160, which is cut to 0: each kind keeps the edges of one
    // direction.
    static const std::int16_t k100[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
    static const std::int16_t k102[9] = {1, 0, -1, 2, 0, -2, 1, 0, -1};
    // The filter reads the neighbours of each pixel, so it writes to a second buffer. If the
    // convolution fails, nothing is copied back and b stays unfiltered.
    OwnedBuffer out(b->height, b->width, b->rowBytes);
    const Pixel_8888 background = {0, 0, 0, 0};
    if (vImageConvolve_ARGB8888(b, &out.buffer, nullptr, 0, 0, kind == 100 ? k100 : k102, 3, 3, 1, background,
                                kvImageLeaveAlphaUnchanged | kvImageEdgeExtend) == kvImageNoError)
        copyRows(out.buffer, *b);
}

// The offset with the smallest sum of absolute profile differences; the first of equal sums.
float bestOffset(const std::vector<float>& pattern, const std::vector<float>& search) {
    // A search profile that is no longer than the pattern leaves no room to shift, so the offset
    // is 0 without a comparison.
    if (search.size() <= pattern.size()) return 0;
    // A starting bound: if no sum falls below it, the offset stays 0.
    double best = 940032000.0;
    std::size_t offset = 0;
    // Every place the pattern fits, the last one (search - pattern) included.
    for (std::size_t i = 0; i + pattern.size() <= search.size(); ++i) {
        // With pattern (1, 5) and search (0, 1, 5, 2) the sums are 5, 0 and 7 for shifts 0, 1 and
        // 2, so the result is 1.
        double s = 0;
        for (std::size_t k = 0; k < pattern.size(); ++k)
            s += std::fabs(double(search[i + k]) - double(pattern[k]));
        if (s < best) {
            best = s;
            offset = i;
        }
    }
    return float(offset);
}

// Adds up the red channel of each row, giving one value per row; comparing two such profiles finds
// a vertical shift.
std::vector<float> rowProfile(const vImage_Buffer& b) {
    std::vector<float> p(b.height, 0.f);
    for (std::size_t y = 0; y < b.height; ++y) {
        // A float holds whole numbers exactly up to 16,777,216, which covers a row of 65,793
        // pixels at 255.
        float s = 0;
        for (std::size_t x = 0; x < b.width; ++x) s += at(b, x, y)[1];
        p[y] = s;
    }
    return p;
}

// Subtracts the smaller from the larger, since a negative result would wrap in a UInt8: 10 and 250
// give 240.
UInt8 absDiff(UInt8 a, UInt8 b) {
    return UInt8(a > b ? a - b : b - a);
}

} // namespace

// The column counterpart of rowProfile, for horizontal shifts. The caller provides room for
// buffer->width floats; with an unusable buffer they are left untouched.
void sampleingX(const vImage_Buffer* buffer, float* sums) {
    if (!bufferUsable(buffer) || !sums) return;
    for (std::size_t x = 0; x < buffer->width; ++x) {
        float s = 0;
        for (std::size_t y = 0; y < buffer->height; ++y) s += at(*buffer, x, y)[1];
        sums[x] = s;
    }
}

int C4PatternMatching(const vImage_Buffer* a, const vImage_Buffer* b, float*, int, CGPoint* point,
                      const vImage_Buffer*) {
    // The offset is handed back only through point, as the return value is 0 on each path. It is
    // set to (0, 0) before the buffers are checked, so unusable input leaves a defined answer.
    if (!point) return 0;
    *point = CGPoint{0, 0};
    if (!bufferUsable(a) || !bufferUsable(b)) return 0;
    // Here a is the pattern and b the area searched, so an axis on which b is not larger than a
    // gives 0. The filters overwrite their input, hence the copies.
    OwnedBuffer ca(*a), cb(*b);
    edgeFilter(&ca.buffer, 102);
    edgeFilter(&cb.buffer, 102);
    const float dy = bestOffset(rowProfile(ca.buffer), rowProfile(cb.buffer));
    // Fresh copies of the unfiltered input; reusing ca and cb would run the second filter over the
    // results of the first.
    OwnedBuffer da(*a), db(*b);
    edgeFilter(&da.buffer, 100);
    edgeFilter(&db.buffer, 100);
    std::vector<float> pa(a->width), pb(b->width);
    sampleingX(&da.buffer, pa.data());
    sampleingX(&db.buffer, pb.data());
    const float dx = bestOffset(pa, pb);
    *point = CGPoint{dx, dy};
    return 0;
}

// Compares the object's first picture with the current image and labels what differs. No value
// means there is no picture to compare, while an empty list can also mean an empty rectangle or a
// failed work world; getGoldPatExtra treats the two differently.
std::optional<BlobArray> differenceInPicture(vImage_Buffer* current, Rect r, OBJ** obj, UInt8 copy) {
    const q7n::labelling::BumpObject o = q7n::labelling::readBumpObject(obj);
    PicHandle picture = obj ? q7n::formats::objectAccess().firstPicture(obj) : nullptr;
    if (o.pictureCount == 0 || !picture) return std::nullopt;
    const short w = short(r.right - r.left), h = short(r.bottom - r.top);
    BlobArray list;
    if (w <= 0 || h <= 0) return list;
    q7n::labelling::WorkWorld world(w, h);
    if (!world.ok()) return list;
    const Rect bounds{0, 0, h, w};
    q7n::labelling::labellingHooks().drawPictureInWorld(world.world(), picture, &bounds);
    vImage_Buffer p = world.buffer();
    // The edges are computed on a copy because p is still needed unfiltered for the difference
    // below.
    OwnedBuffer e(p);
    q7n::labelling::labellingHooks().sobel4(&e.buffer);
    const bool haveCurrent = bufferUsable(current);
    for (std::size_t y = 0; y < p.height; ++y)
        for (std::size_t x = 0; x < p.width; ++x) {
            UInt8* px = at(p, x, y);
            // Drops pixels on an edge of the picture (above 63) or with red below 201, so only its
            // bright, even areas are compared. The edge image is separate, so zeroing p does not
            // disturb later tests.
            if (at(e.buffer, x, y)[1] > 63 || px[1] < 201) {
                std::memset(px, 0, 4);
                continue;
            }
            const bool inside = haveCurrent && x < current->width && y < current->height;
            // Where the current image has no pixel, the comparison is with 0 and the picture's own
            // value remains as the difference.
            const UInt8* c = inside ? at(*current, x, y) : nullptr;
            for (int ch = 1; ch < 4; ++ch) px[ch] = absDiff(px[ch], c ? c[ch] : 0);
        }
    list = labeling_goldpat(&p, 64, 64, false);
    // Overwrites the caller's image with the difference picture; the labelling above has already
    // read p.
    if (copy && haveCurrent) copyRows(p, *current);
    return list;
}

BlobArray getGoldPatExtra(GWorldPtr current, GWorldPtr reference, Rect r1, Rect r2, int threshold, OBJ** obj,
                          UInt8 display, int maskCount) {
    BlobArray list;
    vImage_Buffer A{}, B{};
    // Both headers take their size from r1 and start at the first pixel of their world, so one
    // pair of x and y addresses matching pixels in both.
    if (!headerFromFirstPixel(current, r1, &A) || !headerFromFirstPixel(reference, r1, &B)) return list;
    const q7n::labelling::BumpObject o = q7n::labelling::readBumpObject(obj);
    const bool same =
        r1.top == r2.top && r1.left == r2.left && r1.bottom == r2.bottom && r1.right == r2.right;
    // The inner rectangle r2 relative to the top left of r1, with both ends counted: r1.left 100
    // and r2 from 120 to 160 give columns 20 to 60. When r1 equals r2 there is no inner area and
    // each pixel takes the outer test.
    const long il = r2.left - r1.left, it = r2.top - r1.top, ir = r2.right - r1.left, ib = r2.bottom - r1.top;
    auto inside = [&](std::size_t x, std::size_t y) {
        return !same && long(x) >= il && long(x) <= ir && long(y) >= it && long(y) <= ib;
    };

    // Works on a copy so the reference world keeps its pixels. Outside the inner area the colours
    // are inverted, 200 becoming 55, so dark places of the reference turn bright.
    OwnedBuffer ref(B);
    for (std::size_t y = 0; y < B.height; ++y)
        for (std::size_t x = 0; x < B.width; ++x)
            if (!inside(x, y)) {
                UInt8* p = at(ref.buffer, x, y);
                for (int ch = 1; ch < 4; ++ch) p[ch] = UInt8(255 - p[ch]);
            }
    OwnedBuffer D(B.height, B.width, B.rowBytes);
    // With a kernel of zeros the dilation is a plain maximum over 9 x 9 pixels. Bright values of
    // the inverted reference spread 4 pixels each way, which gives edges of the current image some
    // tolerance in position.
    const unsigned char kernel[81] = {};
    vImageDilate_ARGB8888(&ref.buffer, &D.buffer, 0, 0, kernel, 9, 9, kvImageNoFlags);

    // The edge image gets its own copy because the inner test below still reads the original
    // colours from A.
    OwnedBuffer S(A);
    q7n::labelling::labellingHooks().sobel4(&S.buffer);

    // Both masks start zeroed. Each pixel is written to just one of them, so it stays black in the
    // other.
    OwnedBuffer out(A.height, A.width, A.width * 4), in(A.height, A.width, A.width * 4);
    for (std::size_t y = 0; y < A.height; ++y)
        for (std::size_t x = 0; x < A.width; ++x) {
            UInt8* d = at(D.buffer, x, y);
            UInt8 px[3];
            vImage_Buffer* target;
            if (!inside(x, y)) {
                const UInt8* s = at(S.buffer, x, y);
                // Signed, because the reference can exceed the edge value. An edge of 200 over a
                // reference of 60 gives 140 and counts; 180 over 60 gives 120 and does not.
                const int e = int(s[1]) - int(d[1]);
                if (!display) {
                    const UInt8 v = e >= 129 ? 255 : 0;
                    px[0] = px[1] = px[2] = v;
                } else if (e >= 129) {
                    // For display the dilated reference is the background, and a hit shows its
                    // edge strength in red.
                    px[0] = s[1];
                    px[1] = d[2];
                    px[2] = d[3];
                } else {
                    px[0] = d[1];
                    px[1] = d[2];
                    px[2] = d[3];
                }
                target = &out.buffer;
            } else {
                const UInt8* a = at(A, x, y);
                const UInt8 R = a[1], G = a[2], Bl = a[3];
                // Hits are pixels where blue is strictly the largest and at least 97, such as (40,
                // 60, 120), or bright ones such as (210, 150, 140). An even grey of 100 fails both
                // tests.
                const bool hit = (R < Bl && G < Bl && Bl >= 97) || (R >= 201 && G >= 129 && Bl >= 129);
                if (!hit) {
                    px[0] = px[1] = px[2] = 0;
                } else if (!display) {
                    px[0] = px[1] = px[2] = 255;
                } else {
                    px[0] = 255;
                    px[1] = G;
                    px[2] = Bl;
                }
                target = &in.buffer;
            }
            // Also stores the result in D, which becomes the display picture. This is done after d
            // has been read, and no later pixel reads this one.
            std::memcpy(d + 1, px, 3);
            UInt8* t = at(*target, x, y);
            t[0] = 255;
            std::memcpy(t + 1, px, 3);
        }

    // Display mode only paints: it changes the current world through A and returns an empty list.
    // The fallback to D applies when differenceInPicture has no value, not when its list is empty.
    if (display) {
        std::optional<BlobArray> difference;
        if (maskCount == 0) difference = differenceInPicture(&A, r1, obj, 1);
        if (!difference) copyRows(D.buffer, A);
        return {};
    }
    // The outer and inner masks are labelled separately because each has its own minimum count,
    // and the inner blobs must be marked before the lists are joined.
    list = labeling_goldpat(&out.buffer, threshold, o.minCount, false);
    BlobArray inner = labeling_goldpat(&in.buffer, threshold, o.innerMinCount, false);
    for (auto& entry : inner) entry.extraInGold = true;
    appendBumpArray(&list, &inner);
    // Passes 0 for copy, so the current world is not painted over when blobs are being collected.
    if (maskCount == 0)
        if (auto difference = differenceInPicture(&A, r1, obj, 0)) appendBumpArray(&list, &*difference);
    return list;
}

std::unique_ptr<WorldImage> makeVImage32FromGWorld(GWorldPtr world, Rect r, bool copy) {
    if (!world) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || !(**pm).baseAddr) return nullptr;
    const PixMap& map = **pm;
    const Rect& bounds = map.bounds;
    const long width = r.right - r.left, height = r.bottom - r.top;
    // Pixels outside the world are not the world's to read.
    if (width <= 0 || height <= 0 || r.left < bounds.left || r.top < bounds.top || r.right > bounds.right ||
        r.bottom > bounds.bottom)
        return nullptr;
    const int bytes = map.pixelSize / 8;
    // r is in the world's coordinates, so the origin of the bounds is subtracted: with bounds.left
    // 5, r.left 8 and 4 bytes per pixel the first pixel lies 12 bytes into its row.
    UInt8* first = reinterpret_cast<UInt8*>(map.baseAddr) +
                   std::ptrdiff_t(r.top - bounds.top) * map.rowBytes +
                   std::ptrdiff_t(r.left - bounds.left) * bytes;
    // A 16-bit world has to be converted, so the result is an owned image even when copy is false,
    // and changes to it do not reach the world.
    if (map.pixelSize == 16) {
        auto image = WorldImage::Alloc(width, height);
        const vImage_Buffer& b = image->buffer();
        // Scales 5 bits to 8 with rounding: 0 gives 0, 16 gives 4095 / 31 = 132 and 31 gives 255.
        auto full = [](unsigned c5) { return UInt8((255 * c5 + 15) / 31); };
        for (long y = 0; y < height; ++y) {
            const UInt8* s = first + std::ptrdiff_t(y) * map.rowBytes;
            UInt8* d = at(b, 0, std::size_t(y));
            for (long x = 0; x < width; ++x, s += 2, d += 4) {
                // Reads the high byte first whatever the machine's byte order: one alpha bit, then
                // 5 bits each of red, green and blue.
                const unsigned v = unsigned(s[0]) << 8 | s[1];
                d[0] = (v & 0x8000) ? 0xFF : 0x00;
                d[1] = full((v >> 10) & 31);
                d[2] = full((v >> 5) & 31);
                d[3] = full(v & 31);
            }
        }
        return image;
    }
    if (map.pixelSize != 32) return nullptr;
    // The borrowed image points straight into the world: it is valid only while the world's pixels
    // exist, and writing to it changes the world.
    if (!copy) return WorldImage::Borrow(first, width, height, std::size_t(map.rowBytes));
    auto image = WorldImage::Alloc(width, height);
    const vImage_Buffer src{first, vImagePixelCount(height), vImagePixelCount(width),
                            std::size_t(map.rowBytes)};
    copyRows(src, image->buffer());
    return image;
}

// Asks for no copy, so a 32-bit target world has to outlive the returned image.
std::unique_ptr<WorldImage> GetWorldImage(UInt8 lighting, Rect r, UInt8 zoom) {
    return makeVImage32FromGWorld(q7n::labelling::labellingHooks().getTargetWorld(lighting, zoom), r, false);
}

std::unique_ptr<WorldImage> GetDOALRawWorldImage(Rect r, UInt8 zoom) {
    return makeVImage32FromGWorld(q7n::labelling::labellingHooks().getDOALRawWorld(zoom), r, false);
}

namespace {
// Takes the image from a turned version of the world when the hook supplies one, otherwise from
// the world itself. The result is therefore owned in the first case and, for 32-bit worlds,
// borrowed in the second.
std::unique_ptr<WorldImage> zeroAngleImage(GWorldPtr world, Rect r, OBJ** obj, SInt32 a, SInt32 b) {
    if (!world) return nullptr;
    GWorldPtr turned = q7n::labelling::labellingHooks().forAngleWorld(obj, world, short(a), short(b));
    if (!turned) return makeVImage32FromGWorld(world, r, false);
    // The copy is required: the turned world is disposed of on the next line, and a borrowed image
    // would point at freed pixels.
    auto image = makeVImage32FromGWorld(turned, r, true);
    DisposeGWorld(turned);
    return image;
}
} // namespace

std::unique_ptr<WorldImage> CreateZeroAngleWorldImage(UInt8 lighting, Rect r, OBJ** obj, SInt32 a, SInt32 b) {
    // The object's zoom state chooses which world is read, so r has to be in the coordinates of
    // that world.
    const UInt8 zoom = q7n::labelling::readBumpObject(obj).zoomed() ? 1 : 0;
    return zeroAngleImage(q7n::labelling::labellingHooks().getTargetWorld(lighting, zoom), r, obj, a, b);
}

std::unique_ptr<WorldImage> CreateZeroAngleDOALRawWorldImage(Rect r, OBJ** obj, SInt32 a, SInt32 b) {
    const UInt8 zoom = q7n::labelling::readBumpObject(obj).zoomed() ? 1 : 0;
    return zeroAngleImage(q7n::labelling::labellingHooks().getDOALRawWorld(zoom), r, obj, a, b);
}

// Draws through a work world of the buffer's size, since CopyBits needs a pixel map as its source.
// The final CopyBits scales when r differs in size from the buffer.
void vImageDrawToTV(const vImage_Buffer* buffer, Rect r, bool blend) {
    if (!bufferUsable(buffer)) return;
    WindowRef main = q7n::labelling::labellingHooks().mainWindow();
    BitMap* window = main ? unQDWinPix(main) : nullptr;
    if (!window) return;
    q7n::labelling::WorkWorld world(short(buffer->width), short(buffer->height));
    if (!world.ok()) return;
    vImage_Buffer w = world.buffer();
    const BitMap* worldMap = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world.world()));
    const Rect whole{0, 0, short(buffer->height), short(buffer->width)};
    if (blend) {
        // Fetches what the window shows now, scaled to the buffer's size, as the destination of
        // the blend.
        CopyBits(window, worldMap, &r, &whole, srcCopy, nullptr);
        // Premultiplied source over destination: s + d * (255 - source alpha) / 255.
        for (std::size_t y = 0; y < w.height; ++y)
            for (std::size_t x = 0; x < w.width; ++x) {
                const UInt8* s = at(*buffer, x, y);
                UInt8* d = at(w, x, y);
                // Source 100 with alpha 128 over 200 gives 100 + (200 * 127 + 127) / 255 = 200.
                // The limit of 255 catches sources whose colours exceed their alpha. Alpha is
                // blended last-read safe only because s and d are separate buffers.
                for (int ch = 0; ch < 4; ++ch)
                    d[ch] = UInt8(std::min(255, s[ch] + (d[ch] * (255 - s[0]) + 127) / 255));
            }
    } else {
        copyRows(*buffer, w);
    }
    CopyBits(worldMap, window, &whole, &r, srcCopy, nullptr);
}

void CIImage2vImage(CGImageRef image, vImage_Buffer* buffer) {
    if (!image || !bufferUsable(buffer)) return;
    CGContextRef c = q7n::cg::createContext(*buffer, 32, nullptr);
    if (!c) return;
    // The image is stretched over the full buffer, so its proportions change when the two shapes
    // differ.
    const CGRect whole{{0, 0}, {CGFloat(buffer->width), CGFloat(buffer->height)}};
    CGContextDrawImage(c, whole, image);
    CGContextRelease(c);
}

// Finds the sibling file for number n: given /data/5AB/5AB and n = 7 it looks up /data/7AB/7AB.
// The tag comes from the given file's name, and a name with neither tag ends in -1.
OSErr autoC4VirtualFile(FSSpec* out, OSType* type, FSSpec* given, long n) {
    if (n == 0 || !given) return -1;
    if (type) *type = 0;
    // The name is a Pascal string, so a first byte of 0 means it is empty.
    if (given->name[0] == 0) return -1;
    char path[1024] = {};
    OSType fileType = 0, creator = 0;
    if (GetFullPath(given, path, &fileType, &creator) != noErr) return -1;
    const std::filesystem::path full(path);
    const std::string name = full.filename().string();
    // AB is tested first, so a name that contains both tags counts as AB.
    const char* tag = name.find("AB") != std::string::npos   ? "AB"
                      : name.find("CD") != std::string::npos ? "CD"
                                                             : nullptr;
    if (!tag) return -1;
    const std::string d = std::to_string(n) + tag;
    // Goes up two levels, past the file and its folder, because folder and file carry the same
    // name.
    const std::filesystem::path lookup = full.parent_path().parent_path() / d / d;
    std::error_code ec;
    // A folder of that name is no virtual-screen file: the lookup would answer success with no
    // file to hand back.
    if (std::filesystem::is_directory(lookup, ec)) return fnfErr;
    FSSpec found{};
    const OSErr err = GetRefNumFromFullPath(lookup.string().c_str(), &found);
    // The outputs are filled only on success; after a failed lookup type stays 0 and out is
    // unchanged.
    if (err == noErr) {
        if (out) *out = found;
        if (type) *type = kVirtualScreenFileType;
    }
    return err;
}
