// PNG pictures inside picture handles: the marks, frames, conversions, turns, mirrors and resizes.
#include <gtest/gtest.h>

#include <cstring>
#include <png.h>

#include "imaging/formats/png_pictures.h"
#include "platform/qd/pictures.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "tests/support/test_pictures.h"

namespace {

using q7n::codec::ArgbImage;

// Pixel (x, y) of a w × h picture: a colour that names its place.
ArgbImage named(long w, long h) {
    ArgbImage img(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            UInt8* p = img.row(y) + x * 4;
            // The bytes are alpha, red, green, blue. Red names the column and green the row, so
            // pixel (2, 1) is 90, 50, 7; columns past 6 would wrap.
            p[0] = 255, p[1] = UInt8(10 + x * 40), p[2] = UInt8(10 + y * 40), p[3] = 7;
        }
    return img;
}

// Wraps the PNG bytes, with room made for the marks, in a handle typed as a picture. The handle
// holds PNG data in place of QuickDraw data, and the caller disposes of it.
PicHandle pngPicture(const ArgbImage& img) {
    auto png = q7n::codec::withPngMarkRoom(*q7n::codec::encodePng(img));
    return reinterpret_cast<PicHandle>(q7n::qd::newHandleWith(png));
}

// Accepts the start of either a handle's block or a pointer block. RecoverHandle tells which it
// is, and so which size call gives the length to decode. A failed decode is recorded as a test
// failure and yields an empty image.
ArgbImage decodeBlock(const void* data) {
    const Size n = RecoverHandle(static_cast<Ptr>(const_cast<void*>(data)))
                       ? GetHandleSize(RecoverHandle(static_cast<Ptr>(const_cast<void*>(data))))
                       : GetPtrSize(static_cast<Ptr>(const_cast<void*>(data)));
    auto img = q7n::codec::decodePng({static_cast<const UInt8*>(data), std::size_t(n)});
    EXPECT_TRUE(img);
    return img ? *img : ArgbImage{};
}

// Blue is 7 in every pixel of named, so red and green alone identify which source pixel arrived at
// a place.
std::array<UInt8, 2> rg(const ArgbImage& img, long x, long y) {
    return {img.row(y)[x * 4 + 1], img.row(y)[x * 4 + 2]};
}

TEST(PngPictureMarks, SetReadAndResetInPlace) {
    PicHandle pic = pngPicture(named(3, 2));
    Ptr data = *reinterpret_cast<Handle>(pic);
    const Size n = GetHandleSize(reinterpret_cast<Handle>(pic));
    ASSERT_TRUE(IsPngImage(data));
    // The marks lie at a fixed distance from the end of the data, so finding them depends on the
    // exact size of the block.
    ASSERT_EQ(PngMyFlagPtr(data), reinterpret_cast<UInt8*>(data) + n - 14);
    EXPECT_FALSE(IsPngNGImage(data));
    setPngNGImage(data, 1);
    // The repeated call shows that the mark is set, not toggled.
    setPngNGImage(data, 1);
    EXPECT_TRUE(IsPngNGImage(data));
    EXPECT_FALSE(IsPngLockImage(data));
    setPngLockImage(data, 1);
    // Bit 0 is the NG mark and bit 1 the lock mark. Both together give 0x03, and clearing NG below
    // must leave 0x02.
    EXPECT_EQ(*PngMyFlagPtr(data), 0x03);
    setPngNGImage(data, 0);
    EXPECT_EQ(*PngMyFlagPtr(data), 0x02);
    EXPECT_EQ(PicReserved0000_(pic), PngMyFlagPtr(data));
    // The placeholder of the reserved field reads 0 and keeps nothing.
    UInt8* reserved = PicReservedPtr32_(pic);
    ASSERT_TRUE(reserved);
    reserved[3] = 0x55;
    EXPECT_EQ(PicReservedPtr32_(pic)[3], 0);
    // Dirties the second mark byte as well, so that the reset has to clear both.
    data[n - 13] = 0x7F;
    resetPngNGLockImage(data);
    EXPECT_EQ(data[n - 14], 0);
    EXPECT_EQ(data[n - 13], 0);
    // The stored stream decodes: by the system's decoder as it is, and by libpng and OpenCV once
    // the two mark bytes are taken out.
    setPngNGImage(data, 1);
    std::span<const UInt8> bytes(reinterpret_cast<const UInt8*>(data), std::size_t(n));
    EXPECT_EQ(decodeBlock(data).pixels, named(3, 2).pixels);
    auto plain = q7n::codec::withoutPngMarks(bytes);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&img, plain.data(), plain.size()));
    EXPECT_EQ(img.width, 3u);
    // Only the header was read, so the reader's memory has to be released explicitly.
    png_image_free(&img);
    const cv::Mat m = q7n::test::decodePicture(plain);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.at<cv::Vec3b>(1, 2), cv::Vec3b(7, 50, 90)); // B, G, R of pixel (2, 1)
    DisposeHandle(reinterpret_cast<Handle>(pic));
}

TEST(PngPictureMarks, NonPngDataIsLeftAlone) {
    // The block starts out all zero, so any byte written by the mark setters would show in the
    // loop below.
    Ptr p = NewPtrClear(64);
    EXPECT_FALSE(IsPngImage(p));
    EXPECT_EQ(PngMyFlagPtr(p), nullptr);
    setPngNGImage(p, 1);
    resetPngNGLockImage(p);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    EXPECT_FALSE(IsPngNGImage(p));
    EXPECT_FALSE(IsPngImage(nullptr));
    EXPECT_EQ(rollPngImage(p, 64, 90), nullptr);
    EXPECT_EQ(mirrorPngImage(p, 64, true), nullptr);
    DisposePtr(p);
}

TEST(PngPictureFrames, FramesReadOnlyFromWholeHeaders) {
    // Eight bytes hold the signature and nothing else. That is enough for IsPngImage, but the
    // dimensions come later in the header, so the frame has to be empty.
    Ptr sig = NewPtr(8);
    std::memcpy(sig, q7n::codec::kPngSignature, 8);
    EXPECT_TRUE(IsPngImage(sig));
    const CGRect zero = GetPngFrame(static_cast<const void*>(sig));
    EXPECT_EQ(zero.size.width, 0);
    DisposePtr(sig);
    PicHandle pic = pngPicture(named(5, 4));
    const CGRect f = GetPngFrame(pic);
    EXPECT_EQ(f.size.width, 5);
    EXPECT_EQ(f.size.height, 4);
    const Rect r = GetPicFrame_(pic);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 5 && r.bottom == 4);
    const Rect none = GetPicFrame_(nullptr);
    EXPECT_TRUE(EmptyRect(&none));
    EXPECT_EQ(PicReserved0000_(nullptr), nullptr);
    DisposeHandle(reinterpret_cast<Handle>(pic));
}

TEST(PngPictureConversions, QuickDrawPictureBecomesPngWithItsMarks) {
    const ArgbImage img = named(6, 3);
    // The frame has top 5, left 5, bottom 8 and right 11, which is the image's 6 by 3 moved off
    // the origin, so a frame that lost its offset would be noticed.
    auto pict =
        *q7n::pict::encodeDirectBits(img, Rect{5, 5, 8, 11}, q7n::pict::DirectPacking::PackBitsComponent);
    pict[q7n::pict::kMarkByteOffset] = 0x03;
    PicHandle pic = reinterpret_cast<PicHandle>(q7n::qd::newHandleWith(pict));
    // The same accessor finds the marks in both forms: here in the QuickDraw header, and in the
    // PNG mark byte once the picture is converted.
    EXPECT_EQ(*PicReserved0000_(pic), 0x03);
    const Rect frame = GetPicFrame_(pic);
    EXPECT_TRUE(frame.left == 5 && frame.right == 11);
    PicHandle png = pict2pngPict(pic); // pic is disposed of
    ASSERT_TRUE(png);
    Ptr data = *reinterpret_cast<Handle>(png);
    ASSERT_TRUE(IsPngImage(data));
    EXPECT_EQ(*PngMyFlagPtr(data), 0x03);
    EXPECT_EQ(decodeBlock(data).pixels, img.pixels);
    EXPECT_EQ(pict2pngPict(png), png); // already PNG
    EXPECT_EQ(pict2pngPict(nullptr), nullptr);
    // Resizing the handle keeps the marks; the same size gives the same handle.
    const Rect same{0, 0, 3, 6};
    // Bottom 3 and right 6 are the present size, so no new picture is made and the handle stays
    // valid.
    EXPECT_EQ(resizePngImage(png, &same), png);
    const Rect bigger{0, 0, 6, 12};
    PicHandle resized = resizePngImage(png, &bigger);
    ASSERT_NE(resized, png);
    Ptr rd = *reinterpret_cast<Handle>(resized);
    EXPECT_EQ(*PngMyFlagPtr(rd), 0x03);
    EXPECT_EQ(GetPngFrame(resized).size.width, 12);
    DisposeHandle(reinterpret_cast<Handle>(resized));
}

TEST(PngPictureConversions, UnconvertiblePictureIsReturnedUnchanged) {
    // As big-endian words this reads as size 20 and a frame of 0, 0, 5, 5, followed by zeros, so
    // there is a plausible header but no picture to convert.
    const UInt8 junk[20] = {0, 20, 0, 0, 0, 0, 0, 5, 0, 5};
    PicHandle pic = reinterpret_cast<PicHandle>(q7n::qd::newHandleWith(junk));
    // When the conversion fails the input is not disposed of, so the caller still owns it.
    EXPECT_EQ(pict2pngPict(pic), pic);
    DisposeHandle(reinterpret_cast<Handle>(pic));
}

// One angle with the size expected from the 3 by 2 source. Two corners are followed because one
// alone could not tell a turn from a mirror image.
struct TurnCase {
    long angle;
    long width, height;
    // Where the source's top-left and top-right pixels land.
    long tlx, tly, trx, try_;
};

class PngTurns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(PngTurns, QuarterTurnsMoveCornersAndClearMarks) {
    const TurnCase& c = GetParam();
    const ArgbImage src = named(3, 2);
    PicHandle pic = pngPicture(src);
    Ptr data = *reinterpret_cast<Handle>(pic);
    // Marked before the turn, so the zero found in the result shows that the mark was dropped and
    // not merely absent.
    setPngNGImage(data, 1);
    Ptr turned = rollPngImage(data, GetHandleSize(reinterpret_cast<Handle>(pic)), c.angle);
    ASSERT_TRUE(turned);
    EXPECT_EQ(*PngMyFlagPtr(turned), 0);
    const ArgbImage out = decodeBlock(turned);
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    // For 90 degrees the top left pixel lands at (0, 2) and the top right one at (0, 0), so
    // positive angles turn counter-clockwise.
    EXPECT_EQ(rg(out, c.tlx, c.tly), rg(src, 0, 0));
    EXPECT_EQ(rg(out, c.trx, c.try_), rg(src, 2, 0));
    DisposePtr(turned);
    DisposeHandle(reinterpret_cast<Handle>(pic));
}

INSTANTIATE_TEST_SUITE_P(Angles, PngTurns,
                         ::testing::Values(TurnCase{90, 2, 3, 0, 2, 0, 0},  // counter-clockwise
                                           TurnCase{-90, 2, 3, 1, 0, 1, 2}, // clockwise
                                           TurnCase{270, 2, 3, 1, 0, 1, 2}, TurnCase{180, 3, 2, 2, 1, 0, 1},
                                           TurnCase{-180, 3, 2, 2, 1, 0, 1},
                                           TurnCase{45, 3, 2, 0, 0, 2, 0})); // no turn, re-encoded

TEST(PngPictureGeometry, MirrorsAndResizes) {
    const ArgbImage src = named(3, 2);
    PicHandle pic = pngPicture(src);
    Ptr data = *reinterpret_cast<Handle>(pic);
    const long n = GetHandleSize(reinterpret_cast<Handle>(pic));
    // True exchanges top and bottom, taking pixel (0, 0) to (0, 1); false exchanges left and
    // right, taking it to (2, 0).
    Ptr v = mirrorPngImage(data, n, true);
    Ptr h = mirrorPngImage(data, n, false);
    ASSERT_TRUE(v && h);
    EXPECT_EQ(rg(decodeBlock(v), 0, 1), rg(src, 0, 0));
    EXPECT_EQ(rg(decodeBlock(h), 2, 0), rg(src, 0, 0));
    // A target side of 1 is refused, whichever side it is.
    EXPECT_EQ(resizePngImage(data, n, 1, 5), nullptr);
    EXPECT_EQ(resizePngImage(data, n, 5, 1), nullptr);
    Ptr big = resizePngImage(data, n, 6, 4);
    ASSERT_TRUE(big);
    EXPECT_EQ(GetPngFrame(static_cast<const void*>(big)).size.width, 6);
    for (Ptr p : {v, h, big}) DisposePtr(p);
    DisposeHandle(reinterpret_cast<Handle>(pic));
}

TEST(PngPictureGeometry, BufferBecomesUnmarkedPngPicture) {
    vImage_Buffer b{};
    makeVimage_Buffer(2, 2, &b);
    // rowBytes covers any padding, so two rows of it fill the whole 2 by 2 buffer with opaque
    // white.
    std::memset(b.data, 0xFF, b.rowBytes * 2);
    PicHandle pic = vimage2PngPic(&b);
    ASSERT_TRUE(pic);
    Ptr data = *reinterpret_cast<Handle>(pic);
    EXPECT_TRUE(IsPngImage(data));
    // The new picture already has its mark byte, with nothing set in it.
    EXPECT_EQ(*PngMyFlagPtr(data), 0);
    EXPECT_EQ(vimage2PngPic(nullptr), nullptr);
    DisposeHandle(reinterpret_cast<Handle>(pic));
    // The conversion does not take over the pixels, so the buffer is released here.
    std::free(b.data);
}

} // namespace
