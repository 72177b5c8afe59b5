// Pictures and image conversions of the drawing layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/qd/pictures.h"
#include "platform/qd/tests/gport_test_world.h"
#include "platform/system/byte_order.h"
#include "platform/toolbox/image_codecs.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/qd_wrappers.h"

namespace {

// Checks the conversions between images, pixel maps, picture handles and vImage buffers, using
// tiny inputs whose bytes are known. Most cases go out and back: pixels are encoded or recorded,
// then decoded again and compared, so a swapped channel or a wrong row step shows up. The fixture
// resets the port state around each test because recording and drawing go through the current
// port. The helper below gives a view of a pointer block's bytes; it owns nothing and must not be
// used after the block is disposed.
std::span<const UInt8> ptrBytes(Ptr p) {
    return {reinterpret_cast<const UInt8*>(p), std::size_t(GetPtrSize(p))};
}

class PictureConversions : public ::testing::Test {
protected:
    // Port state outlives a test object, so it is reset on both sides: a test that stops at a
    // failed ASSERT cannot leave its port current for the next one.
    void SetUp() override { q7n::qd::resetPorts(); }
    void TearDown() override { q7n::qd::resetPorts(); }
};

TEST_F(PictureConversions, PngEncodingInsertsTwoBytesBeforeIend) {
    CGImageRef image = createBitMapCGImage(1, 1);
    ASSERT_TRUE(image);
    auto* px = static_cast<UInt8*>(q7n::cg::imagePixels(image));
    // Alpha comes first and is 255, so premultiplied and plain colours are the same bytes and the
    // exact comparisons below hold either way.
    px[0] = 255, px[1] = 10, px[2] = 20, px[3] = 30;
    Ptr data = CGImage2Data(image, kUTTypePNG);
    ASSERT_TRUE(data);
    q7n::codec::ArgbImage same(1, 1);
    same.pixels = {255, 10, 20, 30};
    const auto encoder = *q7n::codec::encodePng(same);
    const auto bytes = ptrBytes(data);
    // IEND is a 12-byte chunk: length, type and checksum, with no data. For an encoder result of n
    // bytes, the first n - 12 stay in place, the two zeros land at n - 12 and n - 11, and IEND
    // moves to n - 10.
    ASSERT_EQ(bytes.size(), encoder.size() + 2);
    const std::size_t n = encoder.size();
    EXPECT_TRUE(std::equal(encoder.begin(), encoder.end() - 12, bytes.begin()));
    EXPECT_EQ(bytes[n - 12], 0);
    EXPECT_EQ(bytes[n - 11], 0);
    EXPECT_TRUE(std::equal(encoder.end() - 12, encoder.end(), bytes.begin() + std::ptrdiff_t(n - 10)));
    // The reader must get past the two zeros, which stand where a PNG chunk would start.
    CGImageRef back = Data2CGImage(data, GetPtrSize(data));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(q7n::cg::imagePixels(back), px, 4), 0);
    EXPECT_EQ(CGImage2Data(image, "public.tiff"), nullptr);
    DisposePtr(data);
    CGImageRelease(back);
    CGImageRelease(image);
}

TEST_F(PictureConversions, AlphaLastPixelsBecomeOpaqueArgb) {
    // Alpha 40 must be replaced, not applied: the colours stay 10, 20, 30 instead of being scaled
    // by 40/255.
    UInt8 rgba[4] = {10, 20, 30, 40};
    CGImageRef image = q7n::cg::createImageOver(rgba, 1, 1, 8, 32, 4, kCGImageAlphaLast, nullptr);
    ASSERT_TRUE(image);
    vImage_Buffer b{};
    ASSERT_EQ(CGImage2vImage(image, &b), 0);
    const auto* p = static_cast<const UInt8*>(b.data);
    EXPECT_EQ((std::array<UInt8, 4>{p[0], p[1], p[2], p[3]}), (std::array<UInt8, 4>{255, 10, 20, 30}));
    // The conversion allocates the pixels and the caller gives them back with free.
    std::free(b.data);
    CGImageRef argb = CGImage_RGBA2ARGB(image); // releases the old image
    ASSERT_TRUE(argb);
    EXPECT_TRUE(q7n::cg::hasContextLayout(argb));
    CGImageRelease(argb);
}

TEST_F(PictureConversions, BitmapImagesShareTheMapsPixels) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 4, 6};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMap& m = **GetGWorldPixMap(world);
    // Rect fields run top, left, bottom, right: rows 1 to 2 and columns 2 to 4, hence a width of
    // 3.
    const Rect part{1, 2, 3, 5};
    CGImageRef image = bitmap2CGImageInRect(&m, &part);
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image), 3u);
    // No copy: the image sees the world's pixel (2, 1) at its own (0, 0).
    auto* pixel = reinterpret_cast<UInt8*>(m.baseAddr) + m.rowBytes + 2 * 4;
    pixel[1] = 0x5A;
    EXPECT_EQ(static_cast<UInt8*>(q7n::cg::imagePixels(image))[1], 0x5A);
    // The image goes before the world, because its pixels are the world's memory.
    CGImageRelease(image);
    // A rectangle reaching past the 4 by 6 map is refused here, whereas GWorld2CGImageRef cuts it
    // to size.
    const Rect outside{0, 0, 9, 9};
    EXPECT_EQ(bitmap2CGImageInRect(&m, &outside), nullptr);
    // Only the record is copied, so the world's own map keeps its depth for the disposal below.
    PixMap plain = m;
    plain.pixelSize = 1;
    EXPECT_EQ(bitmap2CGImage(&plain), nullptr);
    DisposeGWorld(world);
}

TEST_F(PictureConversions, RecordedGPortPictureIsPngWithMarks) {
    GPortPtr screen = _NewPort();
    const Rect r{0, 0, 6, 8};
    EXPECT_EQ(_OpenPicture(nullptr), nullptr);
    const Rect empty{0, 0, 0, 5};
    EXPECT_EQ(_OpenPicture(&empty), nullptr);
    PicHandle pic = _OpenPicture(&r);
    ASSERT_TRUE(pic);
    // Opening has made a recording world current, so the drawing calls below need no port
    // argument. Closing must bring back the screen port.
    GPortPtr world = getCurrentPort();
    EXPECT_NE(world, screen);
    EXPECT_EQ(world->picRecording, 1);
    const RGBColor red{0xFFFF, 0, 0};
    _RGBForeColor(&red);
    // Covers rows 1 to 3 and columns 2 to 4, so column 3, row 2 is painted and the top-left pixel
    // is not.
    const Rect box{1, 2, 4, 5};
    _PaintRect(&box);
    _ClosePicture();
    EXPECT_EQ(getCurrentPort(), screen);
    // The handle returned at opening is the one that holds the PNG after closing.
    auto bytes = q7n::qd::handleBytes(reinterpret_cast<Handle>(pic));
    ASSERT_TRUE(q7n::codec::hasPngSignature(bytes));
    EXPECT_TRUE(q7n::codec::pngMarkOffset(bytes));
    auto pixels = q7n::codec::decodePng(bytes);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 8);
    // Painted pixels are red; the rest was never drawn and stays transparent.
    EXPECT_EQ(pixels->row(2)[3 * 4 + 0], 255);
    EXPECT_EQ(pixels->row(2)[3 * 4 + 1], 255);
    EXPECT_EQ(pixels->row(0)[0], 0);
    _ClosePicture(); // nothing recording: nothing happens

    // Drawn back into another world: the PNG form decodes by its signature.
    GPortPtr target = nullptr;
    const Rect big{0, 0, 6, 8};
    // Creating the world also makes it current: no port is set before the drawing that must land
    // in it.
    _NewGWorld(&target, 32, &big);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    _RGBBackColor(&white);
    _EraseRect(&big);
    _DrawPicture(pic, &big);
    EXPECT_EQ(q7n::test::pixelAt(target, 3, 2), (q7n::test::RGB8{255, 0, 0}));
    EXPECT_EQ(q7n::test::pixelAt(target, 0, 0), (q7n::test::RGB8{255, 255, 255}));
    DisposeHandle(reinterpret_cast<Handle>(pic));
}

TEST_F(PictureConversions, QuickDrawPictureOfAWorldDrawsLikeItsPng) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 5, 7};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMap& m = **GetGWorldPixMap(world);
    for (int v = 0; v < 5; ++v)
        for (int h = 0; h < 7; ++h) {
            UInt8* p = reinterpret_cast<UInt8*>(m.baseAddr) + v * m.rowBytes + h * 4;
            // Column steps of 30 and row steps of 40 stay below 256 (at most 180 and 160), so each
            // pixel is distinct and a shifted or swapped row is noticed.
            p[0] = 255, p[1] = UInt8(h * 30), p[2] = UInt8(v * 40), p[3] = 9;
        }
    PicHandle pict = GWorld2PicHandle(world, &bounds);
    ASSERT_TRUE(pict);
    EXPECT_TRUE(q7n::pict::hasVersion2Header(q7n::qd::handleBytes(reinterpret_cast<Handle>(pict))));
    CGImageRef image = PicHandle2CGImage(pict);
    ASSERT_TRUE(image);
    // Rows are compared one at a time, each side with its own stride, since padding after the 28
    // pixel bytes may differ.
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(
            std::memcmp(static_cast<UInt8*>(q7n::cg::imagePixels(image)) + v * CGImageGetBytesPerRow(image),
                        m.baseAddr + v * m.rowBytes, 7 * 4),
            0);
    CGImageRelease(image);
    KillPicture(pict);
    DisposeGWorld(world);
}

TEST_F(PictureConversions, BufferPictureHasTheFixedLayout) {
    const Rect r{0, 0, 3, 4};
    vImage_Buffer b{};
    makeVimage_Buffer(r, &b);
    ASSERT_TRUE(b.data);
    for (std::size_t i = 0; i < b.rowBytes * b.height; ++i) static_cast<UInt8*>(b.data)[i] = UInt8(i * 7);
    PicHandle pic = vImage2Picture(&b, &r);
    ASSERT_TRUE(pic);
    auto d = q7n::qd::handleBytes(reinterpret_cast<Handle>(pic));
    // 124 bytes come before the pixels and 4 after them; with 16-byte rows that makes 48 + 128 =
    // 176.
    ASSERT_EQ(d.size(), 3 * b.rowBytes + 128);
    EXPECT_EQ(q7n::getBE16(&d[0]), UInt16(d.size()));
    EXPECT_EQ(q7n::getBE32(&d[10]), 0x001102FFu);
    EXPECT_EQ(q7n::getBE32(&d[14]), 0x0C00FFFEu);
    EXPECT_EQ(q7n::getBE32(&d[20]), 72u << 16);
    EXPECT_EQ(q7n::getBE16(&d[40]), 0x001E);
    EXPECT_EQ(q7n::getBE16(&d[54]), 0x009A);
    // The high bit marks a pixel map and shares the word with the row size: 16 is stored as
    // 0x8010.
    EXPECT_EQ(q7n::getBE16(&d[60]), UInt16(b.rowBytes | 0x8000));
    EXPECT_EQ(q7n::getBE16(&d[72]), 1);
    EXPECT_EQ(q7n::getBE32(&d[94]), 0x20u);
    EXPECT_EQ(std::memcmp(&d[124], b.data, 3 * b.rowBytes), 0);
    EXPECT_EQ(q7n::getBE16(&d[124 + 3 * b.rowBytes]), 0x00FF);
    // The codec reads it back with its alpha.
    auto img = q7n::pict::decode(d);
    ASSERT_TRUE(img);
    for (long y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(img->row(y), static_cast<UInt8*>(b.data) + y * b.rowBytes, 16), 0);
    // One row of 5000 pixels at 4 bytes each. The refusal must come from the sizes alone, because
    // the small buffer behind it holds far less than 20000 bytes.
    vImage_Buffer wide{b.data, 1, 5000, 20000};
    const Rect wideRect{0, 0, 1, 5000};
    EXPECT_EQ(vImage2Picture(&wide, &wideRect), nullptr); // rows too long for the field
    DisposeHandle(reinterpret_cast<Handle>(pic));
    std::free(b.data);
}

TEST_F(PictureConversions, ThreadRecordingGrowsInBlocksOf8192) {
    Handle h = NewHandle(0);
    // Thread values are integers, so the handle is stored as an id, and 0 means that nothing is
    // recording.
    SetThreadValueInteger("gOpenPicture", long(q7n::HandleToId(h)));
    SetThreadValueInteger("gPicSize", 0);
    const char first[] = "abc";
    Write2PicHandle(first, 3);
    EXPECT_EQ(GetHandleSize(h), 8192);
    EXPECT_EQ(GetThreadValueInteger("gPicSize"), 3);
    // 3 + 8190 = 8193, one byte more than the first block holds, so the handle grows to two blocks
    // while gPicSize keeps the true length.
    std::vector<char> big(8190, 'x');
    Write2PicHandle(big.data(), long(big.size()));
    EXPECT_EQ(GetHandleSize(h), 16384);
    EXPECT_EQ(GetThreadValueInteger("gPicSize"), 8193);
    EXPECT_EQ(std::memcmp(*h, "abcx", 4), 0);
    EXPECT_EQ(GetThreadValueInteger("absent"), 0);
    SetThreadValueInteger("gOpenPicture", 0);
    Write2PicHandle(first, 3); // no recording handle: nothing
    DisposeHandle(h);
}

TEST_F(PictureConversions, SixteenBitWorldImagesAreWidened) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 2, 3};
    ASSERT_EQ(NewGWorld(&world, 16, &bounds, nullptr, nullptr, 0), noErr);
    PixMap& m = **GetGWorldPixMap(world);
    for (int v = 0; v < 2; ++v)
        for (int h = 0; h < 3; ++h) {
            // The 16-bit pixel is stored high byte first: 0x7C00 has its five red bits set and the
            // rest clear.
            m.baseAddr[v * m.rowBytes + h * 2] = 0x7C; // red
            m.baseAddr[v * m.rowBytes + h * 2 + 1] = 0x00;
        }
    const Rect tooBig{0, 0, 50, 50};
    CGImageRef image = GWorld2CGImageRef(world, &tooBig);
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image), 3u); // cut to the world's pixels
    const auto* p = static_cast<const UInt8*>(q7n::cg::imagePixels(image));
    // Widening maps the full 31 to 255; a plain shift by three would give 248.
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    CGImageRelease(image);
    DisposeGWorld(world);
}

} // namespace
