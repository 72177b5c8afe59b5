// The side's reference on generated LED pictures: the average of stored pictures (PNG bytes in the
// objects as the LED check stores them), the centre-mask strip and the end bands of the edge mask,
// the LED area and base of a generated package, and the bubble threshold.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "checks/led/led_check.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_settings.h"
#include "checks/led/tests/led_scene.h"
#include "checks/matching/buffer_bridge.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/qd/gport.h"
#include "tests/support/test_pictures.h"

// Named: the test program compiles several files as one.
namespace q7n::test::led_reference_test {
namespace {

// A 32-bit buffer the test owns.
struct Picture {
    OwnedVimageBuffer own;
    Picture(int w, int h) { makeVimage_Buffer(w, h, &own.b); }
    vImage_Buffer* b() { return &own.b; }
    int width() const { return int(own.b.width); }
    int height() const { return int(own.b.height); }
    UInt8* at(int x, int y) const {
        return static_cast<UInt8*>(own.b.data) + std::size_t(y) * own.b.rowBytes + 4 * std::size_t(x);
    }
    void put(int x, int y, int r, int g, int bl) {
        UInt8* p = at(x, y);
        p[0] = 255, p[1] = UInt8(std::clamp(r, 0, 255)), p[2] = UInt8(std::clamp(g, 0, 255)),
        p[3] = UInt8(std::clamp(bl, 0, 255));
    }
    void grey(int x, int y, int v) { put(x, y, v, v, v); }
    void fillGrey(int v) {
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) grey(x, y, v);
    }
    int red(int x, int y) const { return at(x, y)[1]; }
};

// The pixels of a buffer, freed with it.
struct Owned {
    vImage_Buffer b{nullptr, 0, 0, 0};
    ~Owned() { std::free(b.data); }
    const UInt8* at(int x, int y) const {
        return static_cast<const UInt8*>(b.data) + std::size_t(y) * b.rowBytes + 4 * std::size_t(x);
    }
};

class LedReferenceTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        led::resetLedSettings();
    }
    void TearDown() override {
        // The stored pictures are the LED check's own handles.
        for (OBJ** o = getHeadObj(); o; o = obj::next(o))
            if (Handle h = obj::field(o, kObjLedPicture)) {
                DisposeHandle(h);
                obj::setField(o, kObjLedPicture, nullptr);
            }
        led::resetLedSettings();
        StoreTest::TearDown();
    }

    // An LED object of the current side holding the bytes as its stored picture.
    static OBJ** storedObject(const std::vector<uchar>& bytes, bool marked = true) {
        OBJ** o = ledscene::ledObject(Rect{10, 10, 40, 40}, 4);
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        setLedStoredPicture(o, h, 0, 0);
        if (!marked) obj::set<SInt16>(o, kObjLedPictureMark, SInt16(0));
        return o;
    }
    // PNG bytes of a picture of one colour with the given pattern added per pixel.
    template <typename F> static std::vector<uchar> png(int w, int h, F colour) {
        cv::Mat m(h, w, CV_8UC3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                auto [r, g, b] = colour(x, y);
                m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(b), uchar(g), uchar(r));
            }
        return q7n::test::encodePicture(m);
    }
    static std::vector<uchar> flat(int w, int h, int v) {
        return png(w, h, [v](int, int) { return std::tuple{v, v, v}; });
    }
};

TEST_F(LedReferenceTest, AverageTruncatesTheMeanOfTheStoredPictures) {
    OBJ** a = storedObject(flat(40, 30, 10));
    OBJ** b = storedObject(png(40, 30, [](int x, int) { return std::tuple{11, 11 + x % 3, 200}; }));
    Owned average, edge;
    std::vector<OBJ**> list;
    ASSERT_EQ(makeAverageVim(&average.b, &edge.b, &list), 2);
    EXPECT_EQ(list, (std::vector<OBJ**>{a, b}));
    ASSERT_EQ(average.b.width, 40u);
    ASSERT_EQ(average.b.height, 30u);
    for (int x : {0, 1, 2, 39}) {
        const UInt8* p = average.at(x, 17);
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 10) << "(10 + 11) / 2";
        EXPECT_EQ(p[2], (10 + 11 + x % 3) / 2);
        EXPECT_EQ(p[3], 105);
    }
    ASSERT_NE(edge.b.data, nullptr);
    EXPECT_EQ(edge.b.width, 40u);
    // The bubble check's edge mask carries the white bar over the package's end, blurred.
    EXPECT_GT(edge.at(20, 0)[1], 128);
    EXPECT_LT(edge.at(2, 15)[1], 16) << "a flat picture has no edge";

    gBubbleCheckItem = 1;
    Owned average2, edge2;
    ASSERT_EQ(makeAverageVim(&average2.b, &edge2.b, nullptr), 2);
    EXPECT_LT(edge2.at(20, 0)[1], 16) << "no bar for the check with terminals";
}

// A picture of another size is left out of the sums (not read past them) and its object stays in
// the list; so do bytes that are no image. Objects without the mark are not listed.
TEST_F(LedReferenceTest, PicturesOfAnotherSizeOrUndecodableAreLeftOutButListed) {
    struct Case {
        const char* what;
        std::vector<uchar> second;
    };
    const std::vector<uchar> garbage(300, 0x5A);
    const Case cases[] = {{"wider", flat(60, 30, 250)},
                          {"taller", flat(40, 90, 250)},
                          {"smaller", flat(8, 8, 250)},
                          {"not an image", garbage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        OBJ** a = storedObject(flat(40, 30, 20));
        OBJ** b = storedObject(c.second);
        storedObject(flat(40, 30, 250), false);
        OBJ** d = storedObject(flat(40, 30, 40));
        Owned average, edge;
        std::vector<OBJ**> list;
        ASSERT_EQ(makeAverageVim(&average.b, &edge.b, &list), 2);
        EXPECT_EQ(list, (std::vector<OBJ**>{a, b, d}));
        EXPECT_EQ(average.at(20, 15)[1], 30);
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            DisposeHandle(obj::field(o, kObjLedPicture));
            obj::setField(o, kObjLedPicture, nullptr);
        }
    }
}

// The LED check stores PNG or JPEG bytes; both decode to 32-bit pixels with alpha 255.
TEST_F(LedReferenceTest, StoredPicturesDecodeFromPngAndJpeg) {
    using led::StoredPicture;
    cv::Mat grey(24, 36, CV_8UC3, cv::Scalar(60, 120, 180));
    const std::vector<uchar> jpeg = q7n::test::encodePicture(grey, true);
    struct Case {
        const char* what;
        std::vector<uchar> bytes;
        bool marked;
        StoredPicture expected;
    };
    const Case cases[] = {{"png", flat(36, 24, 77), true, StoredPicture::decoded},
                          {"jpeg", jpeg, true, StoredPicture::decoded},
                          {"unmarked", flat(36, 24, 77), false, StoredPicture::none},
                          {"garbage", std::vector<uchar>(64, 0x11), true, StoredPicture::none}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** o = storedObject(c.bytes, c.marked);
        Owned out;
        NSSize size{};
        EXPECT_EQ(led::decodeStoredPicture(o, &out.b, &size), c.expected);
        if (c.expected != StoredPicture::decoded) {
            EXPECT_EQ(out.b.data, nullptr);
            continue;
        }
        EXPECT_EQ(out.b.width, 36u);
        EXPECT_EQ(out.b.height, 24u);
        EXPECT_EQ(int(size.width), 36);
        const UInt8* p = out.at(35, 23);
        EXPECT_EQ(p[0], 255);
        if (c.bytes == jpeg) {
            EXPECT_NEAR(p[1], 180, 3);
            EXPECT_NEAR(p[3], 60, 3);
        } else {
            EXPECT_EQ(p[2], 77);
        }
    }
    EXPECT_EQ(led::decodeStoredPicture(nullptr, nullptr), StoredPicture::none);
}

TEST_F(LedReferenceTest, NoStoredPictureLeavesTheBuffersUntouched) {
    ledscene::ledObject(Rect{10, 10, 40, 40}, 4);
    storedObject(flat(20, 20, 90), false);
    int sentinel = 0;
    vImage_Buffer average{&sentinel, 7, 7, 28}, edge{&sentinel, 7, 7, 28};
    std::vector<OBJ**> list;
    EXPECT_EQ(makeAverageVim(&average, &edge, &list), 0);
    EXPECT_EQ(average.data, &sentinel);
    EXPECT_EQ(edge.height, 7u);
    EXPECT_TRUE(list.empty());
}

// The average's package: a bright body (x 20..80, y 10..70) on a dark board, with noise.
class LedCenterMaskTest : public LedReferenceTest {
protected:
    void SetUp() override {
        LedReferenceTest::SetUp();
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 3.0);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool body = x >= 20 && x < 80 && y >= 10 && y < 70;
                const int v = body ? 200 : 40;
                average.put(x, y, v + int(noise(rng)), v + int(noise(rng)), v - 30 + int(noise(rng)));
            }
        edge.fillGrey(100);
        edge.grey(50, 40, 32);
        edge.grey(51, 40, 33);
        edge.grey(40, 40, 32);
        edge.grey(41, 40, 33);
    }
    Picture average{100, 80}, edge{100, 80};
};

TEST_F(LedCenterMaskTest, StripIsScaledByTheLevelAndPlacedByTheVariant) {
    struct Case {
        int level;
        int item;
        int scaled;   // R of a 100 pixel in the strip
        int from, to; // the strip's columns
    };
    // The strip spans rows 22 to 57 and 12 columns about the body's middle (50) or 40 % (44).
    const Case cases[] = {{-30, 0, 20, 44, 56},
                          {0, 0, 50, 44, 56},
                          {30, 0, 80, 44, 56},
                          {-10, 0, 40, 44, 56},
                          {0, 1, 50, 38, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " item " << c.item);
        edge.fillGrey(100);
        edge.grey(c.from + 3, 40, 32);
        edge.grey(c.from + 4, 40, 33);
        gLEDCenterMaskLevel = c.level;
        gLEDItem = c.item;
        led::applyCenterMask(average.b(), edge.b());
        EXPECT_EQ(edge.red(c.from, 30), c.scaled);
        EXPECT_EQ(edge.red(c.to - 1, 57), c.scaled);
        EXPECT_EQ(edge.at(c.to - 1, 57)[3], c.scaled) << "blue too";
        EXPECT_EQ(edge.red(c.from - 1, 30), 100) << "left of the strip";
        EXPECT_EQ(edge.red(c.to, 30), 100) << "right of the strip";
        EXPECT_EQ(edge.red(c.from, 21), 100) << "above the strip";
        EXPECT_EQ(edge.red(c.from, 58), 100) << "below the strip";
        EXPECT_EQ(edge.red(c.from + 3, 40), 32) << "R of 32 is no edge";
        EXPECT_EQ(edge.red(c.from + 4, 40), int(33 * (0.5 + c.level / 100.0)));
    }
}

TEST_F(LedCenterMaskTest, RebuiltEdgeMaskDimsTheSeamOnlyForTheTerminalCheck) {
    // A slightly darker seam down the body's middle (still above the body's Otsu level).
    for (int y = 10; y < 70; ++y) average.put(50, y, 170, 170, 140);
    Owned made;
    EXPECT_FALSE(led::rebuildEdgeMask(nullptr, &made.b));
    auto seamAndSide = [&] { return std::pair{int(made.at(51, 40)[1]), int(made.at(20, 40)[1])}; };
    gBubbleCheckItem = 0;
    gLEDCenterMaskLevel = -30;
    ASSERT_TRUE(led::rebuildEdgeMask(average.b(), &made.b));
    const auto [bubbleSeam, bubbleSide] = seamAndSide();
    EXPECT_GT(bubbleSeam, 60) << "the bubble check keeps the seam";
    gBubbleCheckItem = 1;
    ASSERT_TRUE(led::rebuildEdgeMask(average.b(), &made.b));
    const auto [dimSeam, dimSide] = seamAndSide();
    gLEDCenterMaskLevel = 30;
    ASSERT_TRUE(led::rebuildEdgeMask(average.b(), &made.b));
    const auto [brightSeam, brightSide] = seamAndSide();
    EXPECT_LT(dimSeam * 2, brightSeam);
    EXPECT_EQ(dimSide, brightSide) << "the body's side is outside the strip";
    EXPECT_GT(dimSide, 40);
}

TEST_F(LedReferenceTest, EndBandsFollowTheHeight) {
    struct Case {
        int height;
        int band; // rows dilated at either end
    };
    for (Case c : {Case{100, 8}, Case{50, 4}, Case{12, 0}, Case{13, 1}}) {
        SCOPED_TRACE(c.height);
        Picture mask(60, c.height);
        mask.fillGrey(0);
        // Specks just inside and just outside the top band, and inside the bottom band.
        mask.grey(5, c.band > 0 ? c.band - 1 : 0, 200);
        mask.grey(5, c.band + 2 < c.height ? c.band + 2 : c.height - 1, 200);
        mask.grey(55, c.height - 1 - (c.band > 1 ? 1 : 0), 200);
        led::dilateEdgeBands(mask.b());
        if (c.band == 0) {
            EXPECT_EQ(mask.red(12, 0), 0) << "no white bar";
            EXPECT_EQ(mask.red(6, 0), 0) << "no dilation";
            continue;
        }
        EXPECT_GT(mask.red(6, c.band - 1), 0) << "the speck in the band spread";
        EXPECT_EQ(mask.red(6, c.band + 2), 0) << "the speck outside stayed";
        EXPECT_EQ(mask.red(5, c.band + 2), 200);
        EXPECT_GT(mask.red(54, c.height - 1), 0);
        // White bars over 0.2 to 0.8 of the width in the first and last two rows.
        for (int y : {0, 1, c.height - 2, c.height - 1}) {
            EXPECT_EQ(mask.red(12, y), 255) << y;
            EXPECT_EQ(mask.red(47, y), 255) << y;
            EXPECT_NE(mask.red(48, y) == 255 && mask.red(11, y) == 255, true) << y;
        }
    }
}

// A generated package: the lit body with a stem above it, the stem 8 pixels wide in its upper
// rows and 9 in its lower ones; all rows of the board above the body.
class LedAreaTest : public LedReferenceTest {
protected:
    void SetUp() override {
        LedReferenceTest::SetUp();
        gBubbleCheckItem = 0;
        ledscene::LedWorld scene(100, 80, 9);
        scene.package(Rect{30, 20, 70, 80});
        scene.fill(Rect{10, 40, 20, 48}, ledscene::kBody, 3.0);
        scene.fill(Rect{20, 40, 30, 49}, ledscene::kBody, 3.0);
        CopyWorld2Vimage(scene.world, scene.bounds, &average.b);
    }
    Owned average;
};

TEST_F(LedAreaTest, RowsCrossedByMoreThanEightLedPixelsLeaveNoBase) {
    Owned area, base;
    const Rect led = makeLedAreaVim(&average.b, &area.b, &base.b);
    EXPECT_EQ(led.top, 10);
    EXPECT_EQ(led.left, 20);
    EXPECT_EQ(led.bottom, 70);
    EXPECT_EQ(led.right, 80);
    ASSERT_EQ(area.b.width, 100u);
    ASSERT_EQ(base.b.height, 80u);
    auto isRed = [&](int x, int y) {
        const UInt8* p = area.at(x, y);
        return p[1] == 255 && p[2] == 0 && p[3] == 0;
    };
    auto rgb = [&](int x, int y) {
        const UInt8* p = base.at(x, y);
        return std::tuple{int(p[1]), int(p[2]), int(p[3])};
    };
    EXPECT_TRUE(isRed(44, 15));
    EXPECT_TRUE(isRed(50, 50));
    EXPECT_FALSE(isRed(10, 50));
    // Rows 10..19: 8 LED pixels, the base there turns green; rows 20..: 9 or more, black.
    EXPECT_EQ(rgb(44, 15), (std::tuple{0, 255, 0}));
    EXPECT_EQ(rgb(40, 19), (std::tuple{0, 255, 0}));
    EXPECT_EQ(rgb(44, 25), (std::tuple{0, 0, 0}));
    EXPECT_EQ(rgb(50, 50), (std::tuple{0, 0, 0}));
    EXPECT_EQ(rgb(10, 50), (std::tuple{0, 0, 0}));
}

// The LED mask of a picture without lit pixels is black; the base stays the copy of the average.
TEST_F(LedReferenceTest, WithoutLedTheRectangleIsEmptyAndTheBaseTheAverage) {
    ledscene::LedWorld scene(60, 40, 4); // the dark board only
    Owned average, area, base;
    CopyWorld2Vimage(scene.world, scene.bounds, &average.b);
    const Rect led = makeLedAreaVim(&average.b, &area.b, &base.b);
    EXPECT_EQ(led.bottom - led.top, 0);
    EXPECT_EQ(led.right - led.left, 0);
    ASSERT_NE(area.b.data, nullptr);
    for (int y : {0, 20, 39})
        for (int x : {0, 30, 59}) {
            EXPECT_EQ(area.at(x, y)[1], 0);
            EXPECT_EQ(std::memcmp(base.at(x, y), average.at(x, y), 4), 0);
        }
    EXPECT_EQ(getBubbleCheckThreshold(&average.b, &area.b), 168);
}

TEST_F(LedReferenceTest, ThresholdIsTheMeanOfTheLargestAndTheAverageGreyOfTheLedArea) {
    Picture average(30, 20), area(30, 20);
    average.fillGrey(250); // outside the LED area: not counted
    area.fillGrey(0);
    for (int x = 0; x < 10; ++x) {
        area.put(x, 5, 255, 0, 0);
        average.put(x, 5, 100, 101, 102 + x); // greys 101, 101, 102, ...
    }
    area.put(3, 9, 255, 0, 1); // not pure red
    long sum = 0;
    for (int x = 0; x < 10; ++x) sum += (303 + x) / 3;
    EXPECT_EQ(getBubbleCheckThreshold(average.b(), area.b()), int(((303 + 9) / 3 + sum / 10) / 2));
    vImage_Buffer empty{nullptr, 0, 0, 0};
    EXPECT_EQ(getBubbleCheckThreshold(&empty, area.b()), 168);
    area.fillGrey(0);
    EXPECT_EQ(getBubbleCheckThreshold(average.b(), area.b()), 168);
}

} // namespace
} // namespace q7n::test::led_reference_test
