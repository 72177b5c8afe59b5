// The OCR picture of a filter set: the binarisation keeps the asked share of brightest pixels
// white; the object's area comes out turned by its placement into reading direction, found again
// by its picture where the part lies off its taught place; a missing image and a world that
// cannot be made are told apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "checks/matching/ocr_check.h"
#include "checks/matching/tests/test_buffers.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// ---- Binarisation ----

// A grey picture of 100 × 100 whose pixel i (row by row) is grey level i × 256 / 10,000: every
// level below 256 holds about the same count, so the brightest 30 % lie above 178.
struct OcrGreyRamp : OwnedBuf {
    OcrGreyRamp() : OwnedBuf(100, 100) {
        for (std::size_t i = 0; i < 10000; ++i) {
            const auto v = std::uint8_t(i * 256 / 10000);
            set(i % 100, i / 100, 255, v, v, v);
        }
    }
};

double whiteShare(const OwnedBuf& b) {
    std::size_t white = 0;
    for (std::size_t y = 0; y < b.b.height; ++y)
        for (std::size_t x = 0; x < b.b.width; ++x) {
            const std::uint8_t* p = b.px(x, y);
            EXPECT_EQ(p[0], 255);
            EXPECT_TRUE((p[1] == 255 && p[2] == 255 && p[3] == 255) || (p[1] == 0 && p[2] == 0 && p[3] == 0));
            if (p[1] == 255) ++white;
        }
    return double(white) / double(b.b.width * b.b.height);
}

TEST(OCRBinaryFilter, TheBrightestShareTurnsWhite) {
    // A marking picture: 30 % of its pixels are paper above 200, the rest ink and shadow below 150.
    OwnedBuf marking(50, 40);
    for (std::size_t y = 0; y < 40; ++y)
        for (std::size_t x = 0; x < 50; ++x) {
            const std::size_t i = y * 50 + x;
            const bool paper = i % 10 < 3;
            const auto v = std::uint8_t(paper ? 201 + i % 50 : i % 150);
            marking.set(x, y, 255, v, std::uint8_t(v / 2), std::uint8_t(v + (255 - v) / 2));
        }
    OCR_BinaryFilter(&marking.b, 0.3f);
    EXPECT_NEAR(whiteShare(marking), 0.3, 0.01);
    // Exactly the paper became white: its average of red, green and blue is the brighter.
    for (std::size_t y = 0; y < 40; ++y)
        for (std::size_t x = 0; x < 50; ++x)
            EXPECT_EQ(marking.px(x, y)[1] == 255, (y * 50 + x) % 10 < 3) << x << "," << y;

    struct Case {
        float fraction;
        double low, high;
    };
    // The threshold is the first level from the top where the share passes the fraction; that
    // level itself turns black, so the white share stays at or just under the fraction. Nothing
    // passes a fraction of 1: everything turns white.
    for (const Case c : {Case{0.3f, 0.29, 0.30}, Case{0.5f, 0.49, 0.50}, Case{0.05f, 0.04, 0.05},
                         Case{0.0f, 0.0, 0.0}, Case{1.0f, 1.0, 1.0}}) {
        OcrGreyRamp ramp;
        OCR_BinaryFilter(&ramp.b, c.fraction);
        const double share = whiteShare(ramp);
        EXPECT_GE(share, c.low) << c.fraction;
        EXPECT_LE(share, c.high) << c.fraction;
    }

    // The average of the three colours decides, not the red alone.
    OwnedBuf two(2, 1);
    two.set(0, 0, 255, 255, 0, 0);     // average 85
    two.set(1, 0, 255, 100, 100, 100); // average 100
    OCR_BinaryFilter(&two.b, 0.5f);
    EXPECT_EQ(two.px(0, 0)[1], 0);
    EXPECT_EQ(two.px(1, 0)[1], 255);
    OCR_BinaryFilter(nullptr, 0.3f); // nothing to do
}

// ---- The OCR picture of an object ----

// A board image in the live world whose every pixel names its place: red the column, green the
// row, blue a hash of both (a texture the picture search can lock onto).
std::uint32_t ocrBoardPixel(int h, int v) {
    const auto hash = std::uint32_t((h * 73 + v * 151 + (h * v) % 97) * 2654435761u >> 24);
    return 0xFF000000u | (std::uint32_t(h & 0xFF) << 16) | (std::uint32_t(v & 0xFF) << 8) | (hash & 0xFF);
}

class OCRImageTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(live.ok());
        fill(0, 0);
        gVDWorld = live.world();
    }
    void TearDown() override {
        clearObj();
        StoreTest::TearDown();
    }
    // The board moved by (dh, dv): the pixel at (h, v) shows what lay at (h - dh, v - dv).
    void fill(int dh, int dv) {
        live.forEach([&](int h, int v) { live.setPx(h, v, ocrBoardPixel(h - dh, v - dv)); });
    }
    // An OCR object read in the live frame (its zoom flag), 30 wide and 10 high at (20, 10).
    OBJ** ocrObject(SInt16 rotation) {
        OBJ** o = newObj();
        (**o).kind = kKindOCR;
        (**o).rect = Rect{10, 20, 20, 50};
        (**o).flags |= kObjFlagZoomed;
        (**o).rollFlag = rotation;
        return o;
    }
    std::uint32_t pixelOf(const vImage_Buffer& b, std::size_t x, std::size_t y) {
        const auto* p = static_cast<const std::uint8_t*>(b.data) + y * b.rowBytes + x * 4;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }

    TestWorld live{32, Rect{0, 0, 60, 80}};
    ScopedValue<GWorldPtr> liveWorld{gVDWorld, nullptr};
    ScopedValue<GWorldPtr> boardWorld{gWorld, nullptr};
    const plist::Dict param{};
    const plist::Dict set{};
};

// Placed a quarter turn further each time, the object's area comes out turned back a quarter
// counter-clockwise more: the corner that lands at the top left walks round the area.
TEST_F(OCRImageTest, ThePlacementTurnsThePictureIntoReadingDirection) {
    const Rect r{10, 20, 20, 50};
    struct Case {
        SInt16 rotation;
        std::size_t width, height;
        int cornerH, cornerV; // the board pixel at the picture's top left
    };
    for (const Case c : {Case{0, 30, 10, r.left, r.top}, Case{1, 10, 30, r.right - 1, r.top},
                         Case{2, 30, 10, r.right - 1, r.bottom - 1}, Case{3, 10, 30, r.left, r.bottom - 1},
                         Case{5, 10, 30, r.right - 1, r.top}}) {
        SCOPED_TRACE("rotation " + std::to_string(c.rotation));
        OBJ** o = ocrObject(c.rotation);
        matching::OCRImage image;
        ASSERT_EQ(matching::prepareOCRImage(nullptr, gVDWorld, o, param, set, 1, &image),
                  matching::OCRImageStatus::Ready);
        EXPECT_EQ(image.buffer.width, c.width);
        EXPECT_EQ(image.buffer.height, c.height);
        EXPECT_GE(image.buffer.rowBytes, 4 * image.buffer.width);
        EXPECT_EQ(image.buffer.rowBytes % 16, 0u);
        EXPECT_EQ(pixelOf(image.buffer, 0, 0), ocrBoardPixel(c.cornerH, c.cornerV));
        EXPECT_EQ(image.score, 100) << "no pictures: no search";
        matching::freeOCRImage(&image);
        EXPECT_EQ(image.buffer.data, nullptr);
    }
}

// The stored reading direction adds to the placement (a quarter more on a part placed at a
// quarter: a half turn); the set binarises at its level, and its erosion wipes out a white speck.
TEST_F(OCRImageTest, TheReadingDirectionAddsToThePlacementAndTheSetBinarises) {
    const Rect r{10, 20, 20, 50};
    OBJ** o = ocrObject(1);
    const plist::Dict turned = {{"ocr_direction", plist::Value(1)}};
    matching::OCRImage image;
    ASSERT_EQ(matching::prepareOCRImage(nullptr, gVDWorld, o, turned, set, 1, &image),
              matching::OCRImageStatus::Ready);
    EXPECT_EQ(image.buffer.width, 30u);
    EXPECT_EQ(image.buffer.height, 10u);
    EXPECT_EQ(pixelOf(image.buffer, 0, 0), ocrBoardPixel(r.right - 1, r.bottom - 1));
    matching::freeOCRImage(&image);

    // A dark area with one bright pixel: at level 50 the brighter half turns white; eroded, the
    // speck is gone.
    live.forEach(
        [&](int h, int v) { live.setPx(h, v, 0xFF000000u | std::uint32_t((h + v) % 2 ? 0x101010 : 0)); });
    live.setPx(30, 15, 0xFFFFFFFFu);
    (**o).rollFlag = 0;
    const plist::Dict upright = {{"ocr_direction", plist::Value(0)}};
    for (const bool erode : {false, true}) {
        const plist::Dict filter = {{"binary_level", plist::Value(50)}, {"image_erode", plist::Value(erode)}};
        ASSERT_EQ(matching::prepareOCRImage(nullptr, gVDWorld, o, upright, filter, 1, &image),
                  matching::OCRImageStatus::Ready);
        EXPECT_EQ(pixelOf(image.buffer, 10, 5), erode ? 0xFF000000u : 0xFFFFFFFFu) << erode;
        for (std::size_t y = 0; y < 10; ++y)
            for (std::size_t x = 0; x < 30; ++x) {
                const std::uint32_t px = pixelOf(image.buffer, x, y);
                EXPECT_TRUE(px == 0xFF000000u || px == 0xFFFFFFFFu) << x << "," << y;
            }
        matching::freeOCRImage(&image);
    }
}

// Taught where it lies, the part is then found 3 pixels right and 2 up: the picture read is the
// part's own, and the found offset says where it was.
TEST_F(OCRImageTest, ThePositionSearchFollowsAMovedPart) {
    OBJ** o = ocrObject(0);
    (**o).searchMargins = (6 << 8) | 6;
    ASSERT_TRUE(addPic(o, GWorld2PicHandle(gVDWorld, &(**o).rect)));
    fill(3, -2);
    matching::OCRImage image;
    ASSERT_EQ(matching::prepareOCRImage(nullptr, gVDWorld, o, param, set, 1, &image),
              matching::OCRImageStatus::Ready);
    EXPECT_GE(image.score, 85);
    EXPECT_EQ(image.offsetH, 3);
    EXPECT_EQ(image.offsetV, -2);
    const obj::MeasureOffset stored = obj::measureOffsetOf(o);
    EXPECT_EQ(stored.h, 3);
    EXPECT_EQ(stored.v, -2);
    // The part's own pixels, as they lay when it was taught.
    EXPECT_EQ(pixelOf(image.buffer, 0, 0), ocrBoardPixel(20, 10));
    EXPECT_EQ(pixelOf(image.buffer, 29, 9), ocrBoardPixel(49, 19));
    matching::freeOCRImage(&image);
}

// No image of the lighting: nothing to judge. A world that cannot be made for the object (its
// rectangle turned inside out): told apart, so that the check can fail it.
TEST_F(OCRImageTest, NoImageAndNoWorldAreToldApart) {
    OBJ** o = ocrObject(0);
    matching::OCRImage image;
    gVDWorld = nullptr;
    EXPECT_EQ(matching::prepareOCRImage(nullptr, nullptr, o, param, set, 0, &image),
              matching::OCRImageStatus::NoWorld);
    EXPECT_EQ(image.buffer.data, nullptr);

    gVDWorld = live.world();
    (**o).rect = Rect{20, 50, 10, 20};
    EXPECT_EQ(matching::prepareOCRImage(nullptr, gVDWorld, o, param, set, 0, &image),
              matching::OCRImageStatus::NoMemory);
    EXPECT_EQ(image.buffer.data, nullptr);
    matching::freeOCRImage(&image); // harmless on an empty picture
}

} // namespace
} // namespace q7n::test
