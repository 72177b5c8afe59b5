// Image sources and the picture-handle conversion through the picture-file form: pictures the
// toolbox records, the resources' PNG pictures, and handles that hold no picture.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/qd/image_source.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// A picture of a 6 x 4 world recorded with the toolbox: red on the left half, blue on the right.
PicHandle recordHalvesPicture() {
    // Rect fields run top, left, bottom, right, so {0, 0, 4, 6} is 4 rows high and 6 columns wide.
    const Rect frame{0, 0, 4, 6};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &frame, nullptr, nullptr, 0) != noErr) return nullptr;
    const q7n::qd::SavedGWorld saved(world);
    PicHandle picture = OpenPicture(&frame);
    const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
    const Rect left{0, 0, 4, 3}, right{0, 3, 4, 6};
    RGBForeColor(&red);
    PaintRect(&left);
    RGBForeColor(&blue);
    PaintRect(&right);
    // The picture has to be closed while the world it was recorded on still exists. It outlives
    // that world, and the caller must dispose of it.
    ClosePicture();
    DisposeGWorld(world);
    return picture;
}

// Puts arbitrary bytes behind a PicHandle without checking them, which lets the table pass handles
// that hold no picture. The caller disposes of the handle.
PicHandle handleOfBytes(const std::vector<UInt8>& bytes) {
    return reinterpret_cast<PicHandle>(q7n::qd::newHandleWith(bytes));
}

// Returns the four bytes in A, R, G, B order. Stepping by the image's own row length allows for
// padded rows. There is no bounds check, so h and v must lie inside the image.
std::vector<UInt8> pixelOf(CGImageRef image, std::size_t h, std::size_t v) {
    const auto* p =
        static_cast<const UInt8*>(q7n::cg::imagePixels(image)) + v * CGImageGetBytesPerRow(image) + h * 4;
    return {p[0], p[1], p[2], p[3]};
}

// make runs when the loop reaches the case, not when the table is built. Size and pixels are
// compared only once an image has come back, so unreadable cases leave them zero or empty.
struct PictureCase {
    std::string name;
    std::function<PicHandle()> make;
    bool readable;
    std::size_t width, height;
    // Expected A, R, G, B at the top-left and bottom-right pixels (checked when not empty).
    std::vector<UInt8> topLeft, bottomRight;
};

TEST(PictureHandleImages, EachHandleGivesItsImageOrNone) {
    // The lambdas capture this buffer by reference, so a change made by one case is seen by the
    // cases after it.
    std::vector<UInt8> garbage(600, 0x5A);
    const std::vector<PictureCase> cases = {
        {"recorded picture", recordHalvesPicture, true, 6, 4, {255, 255, 0, 0}, {255, 0, 0, 255}},
        {"no handle", [] { return PicHandle(nullptr); }, false, 0, 0, {}, {}},
        {"empty handle", [] { return handleOfBytes({}); }, false, 0, 0, {}, {}},
        {"garbage bytes", [&] { return handleOfBytes(garbage); }, false, 0, 0, {}, {}},
        {"JPEG mark then garbage",
         [&] {
             // FF D8 is the marker that opens a JPEG stream. It overwrites the shared buffer, so
             // this case must stay after the plain garbage one.
             garbage[0] = 0xFF, garbage[1] = 0xD8;
             return handleOfBytes(garbage);
         },
         false,
         0,
         0,
         {},
         {}},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PicHandle picture = c.make();
        CGImageRef image = picHandle2CGImage(picture);
        // The image keeps its own pixels: the picture may go before it is read.
        if (picture) DisposeHandle(reinterpret_cast<Handle>(picture));
        ASSERT_EQ(image != nullptr, c.readable);
        if (!image) continue;
        EXPECT_EQ(CGImageGetWidth(image), c.width);
        EXPECT_EQ(CGImageGetHeight(image), c.height);
        EXPECT_EQ(pixelOf(image, 0, 0), c.topLeft);
        // For the 6 x 4 picture this is pixel (5, 3), inside the blue half.
        EXPECT_EQ(pixelOf(image, c.width - 1, c.height - 1), c.bottomRight);
        CGImageRelease(image);
    }
}

TEST(PictureHandleImages, ResourcePictureInPngFormReadsAtItsFrame) {
    PicHandle thumb = GetPicture(2011); // a resource: kept by the resources, not disposed here
    ASSERT_TRUE(thumb);
    Rect frame{};
    QDGetPictureBounds(thumb, &frame);
    CGImageRef image = picHandle2CGImage(thumb);
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image), std::size_t(frame.right - frame.left));
    EXPECT_EQ(CGImageGetHeight(image), std::size_t(frame.bottom - frame.top));
    const auto bytes = q7n::qd::handleBytes(reinterpret_cast<Handle>(thumb));
    const auto decoded = q7n::qd::decodePicture(bytes);
    ASSERT_TRUE(decoded);
    // The loop uses one offset for both buffers, which holds only while the image's rows are
    // exactly width * 4 bytes, without padding.
    const UInt8* px = static_cast<const UInt8*>(q7n::cg::imagePixels(image));
    long opaque = 0;
    // i stands on a pixel's alpha byte. Pixels that are not fully opaque are left out of the
    // comparison, and i / 4 in the message is the pixel's index.
    for (std::size_t i = 0; i < decoded->pixels.size(); i += 4)
        if (decoded->pixels[i] == 255) {
            ++opaque;
            EXPECT_EQ(std::memcmp(px + i, decoded->pixels.data() + i, 4), 0) << i / 4;
        }
    // Without this check, a picture with no opaque pixel would pass with nothing compared.
    EXPECT_GT(opaque, 0);
    CGImageRelease(image);
}

TEST(ImageSources, ReadTheHintedFormFirstThenBySignature) {
    q7n::codec::ArgbImage one(2, 1);
    one.pixels = {255, 1, 2, 3, 255, 4, 5, 6};
    const std::vector<UInt8> png = *q7n::codec::encodePng(one);
    // The zero header pushes the PNG signature away from the start of the data, so the unhinted
    // case below expects no image from these bytes.
    std::vector<UInt8> pictureFile(kPictureFileHeaderSize, 0);
    pictureFile.insert(pictureFile.end(), png.begin(), png.end());
    struct {
        const char* name;
        std::vector<UInt8> bytes;
        std::string_view hint;
        std::size_t count;
    } const cases[] = {
        {"picture file of a PNG picture", pictureFile, kUTTypePICT, 1},
        {"picture file without the hint", pictureFile, "", 0},
        {"bare PNG with the picture hint", png, kUTTypePICT, 1},
        {"bare PNG without a hint", png, "", 1},
        {"header alone", std::vector<UInt8>(kPictureFileHeaderSize, 0), kUTTypePICT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CGImageSourceRef source = CGImageSourceCreateWithData(c.bytes, c.hint);
        // Non-empty bytes give a source even when nothing in them can be read; the failure shows
        // as a count of 0. Empty data, checked after the loop, gives no source at all.
        ASSERT_TRUE(source);
        EXPECT_EQ(CGImageSourceGetCount(source), c.count);
        CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0);
        EXPECT_EQ(image != nullptr, c.count == 1);
        EXPECT_EQ(CGImageSourceCreateImageAtIndex(source, 1), nullptr);
        // The source goes before the image's pixels are read, so the image must not depend on it.
        CGImageSourceRelease(source);
        if (!image) continue;
        EXPECT_EQ(CGImageGetWidth(image), 2u);
        EXPECT_EQ(pixelOf(image, 1, 0), (std::vector<UInt8>{255, 4, 5, 6}));
        CGImageRelease(image);
    }
    EXPECT_EQ(CGImageSourceCreateWithData({}, kUTTypePICT), nullptr);
    EXPECT_EQ(CGImageSourceGetCount(nullptr), 0u);
    EXPECT_EQ(picHandle2CGImage_({}), nullptr);
    // This variant takes the bytes of the picture-file form, header included, rather than a
    // handle.
    CGImageRef direct = picHandle2CGImage_(pictureFile);
    ASSERT_TRUE(direct);
    CGImageRelease(direct);
}

} // namespace
