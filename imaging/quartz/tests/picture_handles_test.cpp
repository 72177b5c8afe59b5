// Picture handles and their JPEG form: telling JPEG data from QuickDraw pictures, sizes, the
// conversions both ways, rotation, images over worlds and bundled texts.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/formats/argb_images.h"
#include "imaging/quartz/picture_handles.h"
#include "imaging/quartz/port_painter.h"
#include "platform/qd/pictures.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pict_codec.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_pictures.h"
#include "tests/support/test_support.h"

using q7n::test::TestWorld;

namespace {

// The test owns the handle and gives it back with dispose.
PicHandle handleOf(const std::vector<UInt8>& bytes) {
    return reinterpret_cast<PicHandle>(q7n::qd::newHandleWith(bytes));
}

void dispose(PicHandle h) {
    DisposeHandle(reinterpret_cast<Handle>(h));
}

// Copies the contents, so the bytes can still be compared after the handle has been changed or
// disposed.
std::vector<UInt8> bytesOf(PicHandle h) {
    auto s = q7n::qd::handleBytes(reinterpret_cast<Handle>(h));
    return {s.begin(), s.end()};
}

// A 40-byte version-2 picture header whose 16-bit size word reads FF D8.
std::vector<UInt8> pictureHeaderReadingFFD8() {
    // The buffer is longer than the header, so bytes 38 and 39 exist and start as 0; the cases
    // below set them one at a time.
    std::vector<UInt8> d(64, 0);
    d[0] = 0xFF, d[1] = 0xD8;
    d[2] = 0, d[3] = 0, d[4] = 0, d[5] = 0, d[6] = 0, d[7] = 10, d[8] = 0, d[9] = 10;
    const UInt8 header[8] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE};
    // The eight bytes land at offsets 10 to 17, so the header version sits at 16 and 17: FF FE is
    // −2. The case that clears byte 17 turns it into FF 00, which is neither −1 nor −2.
    std::memcpy(d.data() + 10, header, 8);
    return d;
}

// Fills the world with a pattern whose four quadrants differ, so that orientation shows.
void paintQuadrants(TestWorld& w) {
    const Rect b = w.bounds();
    // Pixels on the middle line belong to the right and lower quadrants. A world 60 wide and 40
    // high splits at h 30 and v 20, which is what the sample points in the tests rely on.
    const int midH = (b.left + b.right) / 2, midV = (b.top + b.bottom) / 2;
    w.forEach([&](int h, int v) {
        const bool right = h >= midH, lower = v >= midV;
        const std::uint32_t c = !right && !lower  ? 0xFFFF0000u // red top-left
                                : right && !lower ? 0xFF00FF00u // green top-right
                                : !right          ? 0xFF0000FFu // blue bottom-left
                                                  : 0xFFFFFFFFu;         // white bottom-right
        w.setPx(h, v, c);
    });
}

// The channels of a 32-bit pixel value.
int red(std::uint32_t p) {
    return int(p >> 16 & 0xFF);
}
int blue(std::uint32_t p) {
    return int(p & 0xFF);
}

class PictureHandles : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the registration has to bear being repeated within
    // one process.
    void SetUp() override { q7n::quartz::registerQuartz(); }
    q7n::test::TempRoot root_;
    // Each test starts at quality 25 and the former value returns afterwards, so a test may change
    // the quality without affecting the next one.
    q7n::test::ScopedValue<short> quality_{jpeg_quality, short(25)};
};

struct JpegCase {
    // Becomes part of the test's name through the generator below, so it must be unique and hold
    // only letters, digits and underscores.
    const char* name;
    std::vector<UInt8> bytes;
    bool jpeg;
};

std::vector<JpegCase> jpegCases() {
    std::vector<JpegCase> cases;
    cases.push_back({"jpeg_stream", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}, true});
    cases.push_back({"just_the_marker", {0xFF, 0xD8}, true});
    // One buffer is changed step by step and each case stores a copy of its present state, so the
    // order of these lines matters. Together the cases fix the rule for data with a picture
    // header: it is a picture when bytes 38 and 39 are both 0 or when either of the two low bits
    // of byte 39 is set, else JPEG.
    auto pict = pictureHeaderReadingFFD8();
    cases.push_back({"picture_with_zero_bytes_38_39", pict, false});
    pict[38] = 0x01;
    cases.push_back({"byte_38_set_low_bits_of_39_clear", pict, true});
    pict[39] = 0x01;
    cases.push_back({"byte_38_set_ng_mark_on_39", pict, false});
    pict[39] = 0x02;
    cases.push_back({"byte_38_set_lock_mark_on_39", pict, false});
    // Byte 39 is 4, so neither low bit is set, yet the pair is no longer zero: that is enough for
    // JPEG even with byte 38 at 0.
    pict[38] = 0, pict[39] = 0x04;
    cases.push_back({"byte_39_only_low_bits_clear", pict, true});
    auto shortPict = pictureHeaderReadingFFD8();
    // Cutting at 30 keeps the header version but removes bytes 38 and 39. The expected answer is a
    // picture, reached without reading past the end.
    shortPict.resize(30);
    cases.push_back({"picture_header_cut_before_38", shortPict, false});
    auto v1 = pictureHeaderReadingFFD8();
    // Without a known header version nothing marks the data as a picture, and the leading FF D8
    // decides alone.
    v1[17] = 0x00; // not header version -1 or -2
    cases.push_back({"other_header_version", v1, true});
    cases.push_back({"png", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, false});
    cases.push_back({"ordinary_picture_size", {0x01, 0x20, 0, 0, 0, 0, 0, 10, 0, 10}, false});
    cases.push_back({"ff_then_other", {0xFF, 0xD9}, false});
    cases.push_back({"one_byte", {0xFF}, false});
    cases.push_back({"empty", {}, false});
    return cases;
}

class IsPicIsJpeg : public ::testing::TestWithParam<JpegCase> {};

TEST_P(IsPicIsJpeg, TellsJpegFromPictures) {
    PicHandle h = handleOf(GetParam().bytes);
    // Only the empty case may come without a handle; for the others a null handle would make the
    // expectation below meaningless.
    ASSERT_TRUE(h || GetParam().bytes.empty());
    EXPECT_EQ(bool(isPicIsJpeg(h)), GetParam().jpeg);
    dispose(h);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsPicIsJpeg, ::testing::ValuesIn(jpegCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IsPicIsJpegNull, NullHandleIsNoJpeg) {
    EXPECT_FALSE(isPicIsJpeg(nullptr));
}

TEST_F(PictureHandles, MakeErrPicDecodesToTheRectsSize) {
    TestWorld w(32, Rect{0, 0, 150, 260});
    ASSERT_TRUE(w.ok());
    paintQuadrants(w);
    const Rect r{20, 30, 120, 230}; // 200 × 100
    PicHandle jpeg = MakeErrPic(w.world(), r);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(isPicIsJpeg(jpeg));
    const auto bytes = bytesOf(jpeg);
    // Decoding with a helper that yields an OpenCV matrix checks the size apart from sizeOfJpeg2,
    // which is tested on the same bytes below.
    const cv::Mat decoded = q7n::test::decodePicture(bytes);
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(decoded.cols, 200);
    EXPECT_EQ(decoded.rows, 100);
    // Starting at −1 shows that the call really wrote both sizes.
    long width = -1, height = -1;
    EXPECT_EQ(sizeOfJpeg2(bytes.data(), long(bytes.size()), &width, &height), 1);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    dispose(jpeg);
}

TEST_F(PictureHandles, ErrorPicturesUseTheSetQuality) {
    TestWorld w(32, Rect{0, 0, 64, 64});
    ASSERT_TRUE(w.ok());
    // The green channel changes sharply from pixel to pixel, for example 37 × 1 + 91 × 1 = 128 at
    // (1, 1). Such detail makes the size depend on the quality; a flat area would compress to
    // nearly the same length at both settings.
    w.forEach(
        [&](int h, int v) { w.setPx(h, v, 0xFF000000u | std::uint32_t((h * 37 + v * 91) % 256) << 8); });
    // Made at the fixture's quality of 25, before the setter raises it to 95.
    PicHandle low = MakeErrPic(w.world(), w.bounds());
    set_errPic_jpeg_quality(95);
    PicHandle high = MakeErrPic(w.world(), w.bounds());
    ASSERT_TRUE(low && high);
    EXPECT_LT(GetHandleSize(reinterpret_cast<Handle>(low)), GetHandleSize(reinterpret_cast<Handle>(high)));
    dispose(low);
    dispose(high);
}

TEST_F(PictureHandles, MakeErrPicOfNothingIsNull) {
    TestWorld w(32, Rect{0, 0, 10, 10});
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(MakeErrPic(nullptr, Rect{0, 0, 10, 10}), nullptr);
    // Top and bottom are both 5, so the rect is 4 wide but has no height.
    EXPECT_EQ(MakeErrPic(w.world(), Rect{5, 5, 5, 9}), nullptr);
}

TEST(SizeOfJpeg2, DataThatIsNoJpegLeavesTheOutputs) {
    // Each entry stops the search for the size at a different point. In the last one, a segment's
    // length counts its own two bytes, so a length of 0 gives the search no valid way forward.
    const std::vector<std::vector<UInt8>> notJpeg = {
        {},
        {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A},
        {0x00, 0xD8, 0xFF, 0xC0},
        {0xFF, 0xD8, 0xFF, 0xD9},                         // ends before any frame
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00}, // frame header cut short
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00},             // a segment of length 0
    };
    for (const auto& d : notJpeg) {
        // The presets 7 and 9 must survive: on failure the outputs are left as they were, not
        // zeroed.
        long width = 7, height = 9;
        EXPECT_EQ(sizeOfJpeg2(d.data(), long(d.size()), &width, &height), 0) << d.size();
        EXPECT_EQ(width, 7);
        EXPECT_EQ(height, 9);
    }
}

TEST_F(PictureHandles, Pic2JpegKeepsAJpegHandle) {
    TestWorld w(32, Rect{0, 0, 20, 30});
    ASSERT_TRUE(w.ok());
    PicHandle jpeg = MakeErrPic(w.world(), w.bounds());
    ASSERT_TRUE(jpeg);
    const auto before = bytesOf(jpeg);
    // The very same handle comes back, so there is one handle to dispose, not two.
    EXPECT_EQ(Pic2Jpeg(jpeg), jpeg);
    EXPECT_EQ(bytesOf(jpeg), before);
    dispose(jpeg);
}

TEST_F(PictureHandles, Pic2JpegTurnsAPictureIntoJpegOfItsFrame) {
    TestWorld w(32, Rect{0, 0, 40, 60});
    ASSERT_TRUE(w.ok());
    paintQuadrants(w);
    PicHandle picture = getWorldPicture(w.world(), Rect{0, 0, 40, 60});
    ASSERT_TRUE(picture);
    // Makes sure the conversion is really exercised; a handle already seen as JPEG would simply be
    // returned, as the test above shows.
    ASSERT_FALSE(isPicIsJpeg(picture));
    PicHandle jpeg = Pic2Jpeg(picture); // the picture is disposed
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(isPicIsJpeg(jpeg));
    auto image = q7n::codec::decodeJpeg(q7n::qd::handleBytes(reinterpret_cast<Handle>(jpeg)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 60);
    EXPECT_EQ(image->height, 40);
    // The top-left quadrant is red, the bottom-right white, within the loss of quality 25.
    const UInt8* tl = image->row(5) + 5 * 4;
    // The bytes of a pixel run alpha, red, green, blue. Both samples lie well inside their 30 × 20
    // quadrants, away from the borders where JPEG loss mixes the colours.
    EXPECT_GT(tl[1], 200);
    EXPECT_LT(tl[2], 60);
    const UInt8* br = image->row(35) + 55 * 4;
    EXPECT_GT(br[1], 200);
    EXPECT_GT(br[3], 200);
    dispose(jpeg);
}

TEST_F(PictureHandles, JpegBecomesAPictureOfItsSize) {
    TestWorld w(32, Rect{0, 0, 30, 50});
    ASSERT_TRUE(w.ok());
    paintQuadrants(w);
    PicHandle jpeg = MakeErrPic(w.world(), w.bounds());
    ASSERT_TRUE(jpeg);
    PicHandle picture = GetErrPic(jpeg);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(isPicIsJpeg(picture));
    Rect frame;
    QDGetPictureBounds(picture, &frame);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.bottom, 30);
    EXPECT_EQ(frame.right, 50);
    auto pixels = q7n::pict::decode(q7n::qd::handleBytes(reinterpret_cast<Handle>(picture)));
    ASSERT_TRUE(pixels);
    // Row 25 and column 40 lie beyond the middles at 15 and 25. A high red value there rules out
    // the green and blue quadrants beside it, so a mirrored picture would fail.
    EXPECT_GT(pixels->row(25)[40 * 4 + 1], 200); // white bottom-right
    dispose(picture);
    // GetErrPic leaves its argument with the caller, unlike Pic2Jpeg, so both handles are disposed
    // here.
    dispose(jpeg);

    EXPECT_EQ(GetErrPic(nullptr), nullptr);
    PicHandle notJpeg = handleOf({0x00, 0x20, 0, 0, 0, 0, 0, 10, 0, 10});
    EXPECT_EQ(GetErrPic(notJpeg), nullptr);
    // Begins with the JPEG marker but holds no image, so the failure has to come from decoding and
    // not from the check of the first bytes.
    const UInt8 damaged[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12, 0x34};
    EXPECT_EQ(Jpeg2Pic(damaged, sizeof damaged), nullptr);
    dispose(notJpeg);
}

TEST_F(PictureHandles, DrawJpegPictureDrawsBothForms) {
    TestWorld source(32, Rect{0, 0, 20, 20});
    ASSERT_TRUE(source.ok());
    source.forEach([&](int h, int v) { source.setPx(h, v, 0xFF0000FFu); }); // blue
    PicHandle jpeg = MakeErrPic(source.world(), source.bounds());
    PicHandle picture = getWorldPicture(source.world(), source.bounds());
    ASSERT_TRUE(jpeg && picture);

    // DrawJpegPicture names no port and draws into the current one. The test relies on the world
    // built last being current, so the target must be created after the source.
    TestWorld target(32, Rect{0, 0, 40, 40});
    ASSERT_TRUE(target.ok());
    target.forEach([&](int h, int v) { target.setPx(h, v, 0xFFFFFFFFu); });
    const Rect at{10, 10, 30, 30};
    DrawJpegPicture(jpeg, &at);
    // Limits instead of exact values allow for JPEG loss; the pixel outside the rect must stay
    // exactly white.
    EXPECT_GT(blue(target.px(20, 20)), 200);
    EXPECT_LT(red(target.px(20, 20)), 60);
    EXPECT_EQ(target.px(5, 5), 0xFFFFFFFFu);

    // An ordinary picture is drawn as it is, pixel for pixel.
    target.forEach([&](int h, int v) { target.setPx(h, v, 0xFFFFFFFFu); });
    DrawJpegPicture(picture, &at);
    EXPECT_EQ(target.px(10, 10), 0xFF0000FFu);
    // The last pixel inside is 29 and 30 is already outside, as a Rect's right and bottom edges
    // are exclusive.
    EXPECT_EQ(target.px(29, 29), 0xFF0000FFu);
    EXPECT_EQ(target.px(30, 30), 0xFFFFFFFFu);
    DrawJpegPicture(nullptr, &at);
    dispose(jpeg);
    dispose(picture);
}

TEST_F(PictureHandles, RotationByZeroCopiesThePicture) {
    TestWorld w(32, Rect{0, 0, 10, 16});
    ASSERT_TRUE(w.ok());
    paintQuadrants(w);
    PicHandle picture = getWorldPicture(w.world(), w.bounds());
    ASSERT_TRUE(picture);
    // The picture's own frame, a larger one elsewhere and an empty one: at angle 0 the destination
    // has no influence, not even when it is empty.
    for (Rect dest : {Rect{0, 0, 10, 16}, Rect{100, 100, 300, 400}, Rect{0, 0, 0, 0}}) {
        PicHandle copy = rotationPicture(picture, 0.0f, dest);
        ASSERT_TRUE(copy);
        // The copy must be a handle of its own, since the caller disposes both.
        EXPECT_NE(copy, picture);
        EXPECT_EQ(bytesOf(copy), bytesOf(picture));
        dispose(copy);
    }
    dispose(picture);
}

TEST_F(PictureHandles, RotationTurnsCounterClockwiseInsideTheDestination) {
    TestWorld w(32, Rect{0, 0, 20, 40}); // 40 wide, 20 high
    ASSERT_TRUE(w.ok());
    paintQuadrants(w);
    PicHandle picture = getWorldPicture(w.world(), w.bounds());
    ASSERT_TRUE(picture);
    // The destination's centre is (30, 30), so the turned picture covers h 20 to 40 and v 10 to
    // 50, and its quadrants meet at the centre.
    const Rect dest{0, 0, 60, 60};
    PicHandle turned = rotationPicture(picture, 90.0f, dest);
    ASSERT_TRUE(turned);
    Rect frame;
    QDGetPictureBounds(turned, &frame);
    EXPECT_EQ(frame.right - frame.left, 60);
    EXPECT_EQ(frame.bottom - frame.top, 60);
    auto pixels = q7n::qd::decodePicture(q7n::qd::handleBytes(reinterpret_cast<Handle>(turned)));
    ASSERT_TRUE(pixels);
    auto at = [&](int h, int v) {
        const UInt8* p = pixels->row(v) + h * 4;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    // Turned a quarter counter-clockwise about (30, 30): 20 wide, 40 high, the top-left (red)
    // quadrant now bottom-left, the top-right (green) top-left, the bottom-right (white) top-right.
    EXPECT_EQ(at(24, 45), 0xFFFF0000u);
    // The green quadrant's centre lies 10 right of and 5 above the picture's centre. A quarter
    // turn counter-clockwise brings it 5 left and 10 above, to (25, 20), in the same quadrant as
    // this sample.
    EXPECT_EQ(at(24, 15), 0xFF00FF00u);
    EXPECT_EQ(at(35, 15), 0xFFFFFFFFu);
    EXPECT_EQ(at(35, 45), 0xFF0000FFu);
    // The mask drops the alpha byte, so only the colour outside the picture is checked.
    EXPECT_EQ(at(5, 30) & 0xFFFFFFu, 0u); // outside the turned picture nothing was drawn
    dispose(turned);
    dispose(picture);
}

// A turn in the frame that holds the whole turned picture; the picture given stays as it was.
TEST_F(PictureHandles, TurnedPictureFillsTheTurnedFrame) {
    TestWorld w(32, Rect{0, 0, 20, 40}); // 40 wide, 20 high
    ASSERT_TRUE(w.ok());
    paintQuadrants(w);
    PicHandle picture = getWorldPicture(w.world(), w.bounds());
    ASSERT_TRUE(picture);
    // Copied before the turn, because the test must show that the source handle's bytes do not
    // change.
    const auto before = bytesOf(picture);
    PicHandle turned = turnedPicture(picture, 90.0f);
    ASSERT_TRUE(turned);
    EXPECT_EQ(bytesOf(picture), before);
    Rect frame;
    QDGetPictureBounds(turned, &frame);
    // The 40 × 20 picture has its centre at h 20, v 10. Turned it is 20 wide and 40 high, so v
    // runs from 10 − 20 = −10 to 30 and h from 20 − 10 = 10 to 30.
    EXPECT_EQ(frame.top, -10);
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.bottom, 30);
    EXPECT_EQ(frame.right, 30);
    auto pixels = q7n::qd::decodePicture(q7n::qd::handleBytes(reinterpret_cast<Handle>(turned)));
    ASSERT_TRUE(pixels);
    // Counts from the first decoded pixel, not in frame coordinates: at(5, 35) is h 15, v 25 in a
    // frame that starts at left 10, top −10.
    auto at = [&](int h, int v) {
        const UInt8* p = pixels->row(v) + h * 4;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    // Counter-clockwise: red (top-left) now bottom-left, green (top-right) top-left, no margin.
    EXPECT_EQ(at(5, 35), 0xFFFF0000u);
    EXPECT_EQ(at(5, 5), 0xFF00FF00u);
    EXPECT_EQ(at(15, 5), 0xFFFFFFFFu);
    EXPECT_EQ(at(15, 35), 0xFF0000FFu);
    dispose(turned);
    dispose(picture);

    EXPECT_EQ(turnedPicture(nullptr, 90.0f), nullptr);
    PicHandle empty = handleOf({0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0}); // a frame without pixels
    EXPECT_EQ(turnedPicture(empty, 90.0f), nullptr);
    dispose(empty);
}

TEST_F(PictureHandles, ImageOverAWorldSharesItsPixels) {
    for (short depth : {short(32), short(16)}) {
        // Bounds that do not start at 0 show that the image's size is taken from the differences:
        // 37 − 7 = 30 wide, 25 − 5 = 20 high.
        TestWorld w(depth, Rect{5, 7, 25, 37});
        ASSERT_TRUE(w.ok());
        CGImageRef image = GWorld2Image(w.world());
        ASSERT_TRUE(image);
        PixMapHandle pm = GetGWorldPixMap(w.world());
        EXPECT_EQ(CGImageGetWidth(image), 30u);
        EXPECT_EQ(CGImageGetHeight(image), 20u);
        EXPECT_EQ(CGImageGetBitsPerPixel(image), std::size_t(depth));
        EXPECT_EQ(CGImageGetBytesPerRow(image), std::size_t(GetPixRowBytes(pm)));
        // The same address means that no pixels were copied. The image therefore depends on the
        // world's memory and is released while the world still exists.
        EXPECT_EQ(q7n::cg::imagePixels(image), static_cast<void*>(GetPixBaseAddr(pm)));
        if (depth == 32) {
            EXPECT_EQ(CGImageGetBitmapInfo(image) & kCGBitmapAlphaInfoMask, kCGImageAlphaFirst);
        }
        CGImageRelease(image);
    }
    EXPECT_EQ(GWorld2Image(nullptr), nullptr);
}

class BundledText : public ::testing::Test {
protected:
    void SetUp() override { q7n::res::setFolder(root_.path()); }
    // The folder is a global setting. It is cleared before root_ is destroyed, so later tests do
    // not search this test's folder.
    void TearDown() override { q7n::res::setFolder({}); }
    void write(const std::string& file, const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the next line reads it. Binary mode keeps the bytes as given.
        std::ofstream(root_.path() / file, std::ios::binary) << text;
    }
    q7n::test::TempRoot root_;
};

TEST_F(BundledText, ReadsAtMostTheBufferLessOne) {
    std::string text;
    for (int i = 0; i < 150; ++i) text.push_back(char('a' + i % 26));
    write("notes.txt", text);
    char buffer[100];
    // With no zero byte left in the buffer, the terminator that strlen finds at 99 must have been
    // written by the call.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetTextResource("notes", buffer, sizeof buffer), 0);
    EXPECT_EQ(std::strlen(buffer), 99u);
    EXPECT_EQ(std::string(buffer), text.substr(0, 99));

    char small[100];
    write("short.txt", "twelve bytes");
    EXPECT_EQ(GetTextResource("short", small, sizeof small), 0);
    EXPECT_STREQ(small, "twelve bytes");
}

TEST_F(BundledText, FallsBackToTheTextExtension) {
    write("readme.text", "from .text");
    char buffer[32];
    EXPECT_EQ(GetTextResource("readme", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "from .text");
    // Both files now exist, and the changed result shows that .txt is looked for before .text.
    write("readme.txt", "from .txt");
    EXPECT_EQ(GetTextResource("readme", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "from .txt");
}

TEST_F(BundledText, MissingFileEmptiesTheBuffer) {
    char buffer[16] = "left over";
    EXPECT_EQ(GetTextResource("missing", buffer, sizeof buffer), -43);
    // The old contents must be gone after a failure, so a caller that ignores the result sees an
    // empty string.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetTextResource("missing", nullptr, 16), paramErr);
    // A size of 0 leaves no room even for the terminator, so it is refused like a null buffer.
    EXPECT_EQ(GetTextResource("missing", buffer, 0), paramErr);
}

TEST(TurnedFrame, HoldsThePictureTurnedOnTheSameCentre) {
    struct Case {
        Rect bounds;
        float angle;
        Rect expected;
    };
    // Rects are written top, left, bottom, right. The quarter and half turns must give exact
    // sizes: a tiny remainder in a float sine must not round up to an extra pixel. At 45 degrees
    // 28.28 becomes 29, and around the centre 20 that gives 6 to 35.
    const Case cases[] = {
        {Rect{0, 0, 20, 40}, 90, Rect{-10, 10, 30, 30}},
        {Rect{0, 0, 20, 40}, 180, Rect{0, 0, 20, 40}},
        {Rect{0, 0, 20, 40}, 270, Rect{-10, 10, 30, 30}},
        {Rect{10, 10, 30, 30}, 45, Rect{6, 6, 35, 35}}, // 20 × 20 turned: 28.28 wide, rounded up
    };
    for (const Case& c : cases) {
        const Rect r = turnedFrame(c.bounds, c.angle);
        EXPECT_EQ(r.top, c.expected.top) << c.angle;
        EXPECT_EQ(r.left, c.expected.left) << c.angle;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.angle;
        EXPECT_EQ(r.right, c.expected.right) << c.angle;
    }
}

class BundledImages : public BundledText {
protected:
    // A 4 × 3 TIFF: red, green, blue and white columns.
    void writeTiff(const std::string& file) {
        const UInt8 columns[4][4] = {
            {255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255}, {255, 255, 255, 255}};
        // Three equal rows of four pixels with four bytes each make 48 bytes, so a check may read
        // whichever row it likes.
        std::vector<UInt8> argb;
        for (int y = 0; y < 3; ++y)
            for (const auto& c : columns) argb.insert(argb.end(), c, c + 4);
        // The fields are data, height, width and bytes per row, with the height before the width.
        const vImage_Buffer buffer{argb.data(), 3, 4, 16};
        // ASSERT_EQ only leaves this helper, not the test that called it, so the test goes on and
        // fails at its own checks.
        ASSERT_EQ(vImageToTiffFile(&buffer, (root_.path() / file).c_str(), false, true), 0);
    }
    static void expectColumns(const UInt8* row) {
        const std::uint32_t expected[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
        for (int x = 0; x < 4; ++x) {
            const UInt8* p = row + x * 4;
            EXPECT_EQ(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3],
                      expected[x])
                << x;
        }
    }
};

TEST_F(BundledImages, TiffBecomesAnImageAndAPicture) {
    writeTiff("board.tif");
    CGImageRef image = GetTiffImage("board");
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image), 4u);
    EXPECT_EQ(CGImageGetHeight(image), 3u);
    std::uint8_t row[16];
    // Row 2 is the last of the three. All the pixels are opaque, so their premultiplied values
    // equal the plain ones in expectColumns.
    q7n::cg::readPremultipliedRow(image, 2, row);
    expectColumns(row);
    CGImageRelease(image);

    PicHandle picture = GetTiffResource("board");
    ASSERT_TRUE(picture);
    auto pixels = q7n::pict::decode(q7n::qd::handleBytes(reinterpret_cast<Handle>(picture)));
    ASSERT_TRUE(pixels);
    ASSERT_EQ(pixels->width, 4);
    ASSERT_EQ(pixels->height, 3);
    expectColumns(pixels->row(1));
    dispose(picture);
}

TEST_F(BundledImages, DamagedOrMissingImagesGiveNothing) {
    EXPECT_EQ(GetTiffImage("absent"), nullptr);
    EXPECT_EQ(GetTiffResource("absent"), nullptr);
    write("broken.tiff", "II*\0 not really a TIFF");
    EXPECT_EQ(GetTiffImage("broken"), nullptr);
    EXPECT_EQ(GetTiffResource("broken"), nullptr);
    // A Photoshop file cannot be read; the TIFF beside it is.
    write("logo.psd", "8BPS damaged");
    // Checked before the TIFF exists, so the picture found afterwards can only come from the TIFF.
    EXPECT_EQ(GetTiffResource("logo"), nullptr);
    // The earlier test writes .tif and this one .tiff; between them they show that both extensions
    // are found from the bare name.
    writeTiff("logo.tiff");
    PicHandle picture = GetTiffResource("logo");
    EXPECT_TRUE(picture);
    dispose(picture);
}

} // namespace
