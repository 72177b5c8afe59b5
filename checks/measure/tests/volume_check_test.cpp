// The brightness check on generated worlds: the band's verdicts and scores at and beyond its
// edges, the floor from the configuration, zero tolerances, the percent scale's top, an area
// outside the world; the live probe's label and colours, its frame and label placement; the
// emphasis preview of the open setting dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "checks/matching/color_emphasis.h"
#include "checks/measure/volume_check.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/sys_config.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

class VolumeCheckTest : public StoreTest {
protected:
    static constexpr Rect kBounds{0, 0, 120, 160};

    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(NewGWorld(&world, 32, &kBounds, nullptr, nullptr, 0), noErr);
        obj = newObj();
        (**obj).rect = Rect{40, 50, 80, 110};
    }
    void TearDown() override {
        DisposeGWorld(world);
        model::resetProgramState();
        StoreTest::TearDown();
    }
    // Every pixel grey at the level.
    void fill(int level) {
        PixMapHandle pm = GetGWorldPixMap(world);
        for (int v = kBounds.top; v < kBounds.bottom; ++v)
            for (int h = kBounds.left; h < kBounds.right; ++h) {
                UInt8* p = pixelAddress(pm, h, v);
                p[0] = 255, p[1] = p[2] = p[3] = UInt8(level);
            }
    }
    void band(int base, int up, int low, int floor) {
        obj::set<UInt8>(obj, kObjVolumeStandard, UInt8(base));
        obj::set<SInt8>(obj, kObjVolumeUpper, SInt8(up));
        obj::set<SInt8>(obj, kObjVolumeLower, SInt8(low));
        obj::set<SInt16>(obj, kObjOwnPercent, SInt16(floor));
    }

    GWorldPtr world = nullptr;
    OBJ** obj = nullptr;
};

TEST_F(VolumeCheckTest, BandVerdictsAndScores) {
    ScopedValue config(myConfig[kConfigFirst], SInt32(60));
    struct Case {
        int base, up, low, floor, level; // level: 8-bit grey of the area
        short code;
        long score; // 777: left as it was
    };
    const Case cases[] = {
        {50, 10, -5, 60, 159, 28, 52}, // 62 %: 100 - 40 * 12 / 10
        {50, 10, -5, 60, 102, 29, 20}, // 40 %: 100 - 10 * 40 / 5
        {50, 10, -5, 60, 153, 0, 777}, // 60 %: diff equal to up
        {50, 10, -5, 60, 115, 0, 777}, // 45 %: diff equal to low
        {50, 10, -5, 60, 128, 0, 777}, // 50 %: on the standard
        {50, 10, -5, 0, 159, 28, 52},  // floor 0: the configuration's 60
        {50, 10, -5, 80, 159, 28, 76}, // 100 - 20 * 12 / 10
        {50, 0, -5, 60, 131, 28, 60},  // 51 %: a zero upper tolerance divides by 1
        {50, 0, -5, 60, 133, 28, 20},  // 52 %
        {50, 10, 0, 60, 125, 29, 60},  // 49 %: a zero lower tolerance divides by 1
        {50, 10, -5, 60, 255, 28, 0},  // 100 %: far out, clamped at 0
        {50, 10, -5, 60, 0, 29, 0},    // 0 %
        {99, 0, 0, 60, 255, 28, 60},   // 255 is 100 %
        {99, 0, 0, 60, 254, 0, 777},   // 254 is 99 %
    };
    for (const Case& c : cases) {
        fill(c.level);
        band(c.base, c.up, c.low, c.floor);
        long score = 777;
        EXPECT_EQ(VolumeCheck(obj, world, (**obj).rect, &score), c.code) << c.base << " " << c.level;
        EXPECT_EQ(score, c.score) << c.base << " " << c.level;
    }
}

TEST_F(VolumeCheckTest, AreaIsMeasuredWhereItCoversTheWorld) {
    ScopedValue config(myConfig[kConfigFirst], SInt32(60));
    band(50, 10, -5, 60);
    fill(20);
    // The right half of the world is bright: an area reaching past the world's edge is measured
    // over the part that lies in it.
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = kBounds.top; v < kBounds.bottom; ++v)
        for (int h = 80; h < kBounds.right; ++h) {
            UInt8* p = pixelAddress(pm, h, v);
            p[1] = p[2] = p[3] = 230;
        }
    long score = 777;
    EXPECT_EQ(VolumeCheck(obj, world, Rect{10, 120, 30, 400}, &score), measure::kVolumeBrighter);
    // An area beside the world or empty covers no pixel: it is not passed unseen.
    for (const Rect r : {Rect{10, 170, 30, 200}, Rect{-40, 10, -5, 30}, Rect{20, 20, 20, 60}}) {
        score = 777;
        EXPECT_EQ(VolumeCheck(obj, world, r, &score), measure::kVolumeDarker);
        EXPECT_EQ(score, 0);
    }
}

TEST_F(VolumeCheckTest, NoisyAreaJudgedByItsMean) {
    ScopedValue config(myConfig[kConfigFirst], SInt32(60));
    band(50, 10, -5, 0);
    std::mt19937 noise(3);
    std::normal_distribution<double> n(0.0, 12.0);
    auto noisy = [&](double mean) {
        PixMapHandle pm = GetGWorldPixMap(world);
        for (int v = kBounds.top; v < kBounds.bottom; ++v)
            for (int h = kBounds.left; h < kBounds.right; ++h) {
                UInt8* p = pixelAddress(pm, h, v);
                for (int c = 1; c < 4; ++c) p[c] = UInt8(std::clamp(mean + n(noise), 0.0, 255.0));
            }
    };
    long score = 777;
    noisy(138); // about 54 %
    EXPECT_EQ(VolumeCheck(obj, world, (**obj).rect, &score), 0);
    noisy(175); // about 68 %
    EXPECT_EQ(VolumeCheck(obj, world, (**obj).rect, &score), measure::kVolumeBrighter);
    EXPECT_LT(score, 60);
    noisy(95); // about 37 %
    EXPECT_EQ(VolumeCheck(obj, world, (**obj).rect, &score), measure::kVolumeDarker);
    EXPECT_EQ(score, 0);
}

TEST(VolumeProbe, LabelTextAndColourBands) {
    using measure::ProbeColour;
    struct Case {
        long p;
        const char* text;
        ProbeColour colour;
    };
    // Standard 50, upper 10, lower -5.
    const Case cases[] = {
        {50, "(50) 50", ProbeColour::blue},       {52, "(50) 52+", ProbeColour::blue},
        {53, "(50) 53+", ProbeColour::green},     {54, "(50) 54+", ProbeColour::green},
        {55, "(50) 55+", ProbeColour::magenta},   {60, "(50) 60+", ProbeColour::magenta},
        {61, "(50) 61+ upper", ProbeColour::red}, {49, "(50) 49-", ProbeColour::blue},
        {48, "(50) 48-", ProbeColour::green},     {47, "(50) 47-", ProbeColour::magenta},
        {45, "(50) 45-", ProbeColour::magenta},   {44, "(50) 44- lower", ProbeColour::red},
    };
    for (const Case& c : cases) {
        const measure::ProbeLabel l = measure::volumeProbeLabel(50, 10, -5, c.p);
        EXPECT_EQ(l.text, c.text);
        EXPECT_EQ(l.colour, c.colour) << c.p;
    }
}

TEST(VolumeProbe, FrameAndLabelStayInside) {
    const Rect bounds{0, 0, 100, 200};
    const Rect object{0, 0, 10, 30}; // 30 wide, 10 high
    Rect r = measure::volumeProbeRect(object, Point{50, 100}, false, bounds);
    EXPECT_EQ(r.top, 45);
    EXPECT_EQ(r.left, 85);
    EXPECT_EQ(r.bottom, 55);
    EXPECT_EQ(r.right, 115);
    r = measure::volumeProbeRect(object, Point{50, 100}, true, bounds);
    EXPECT_EQ(r.right - r.left, 10);
    EXPECT_EQ(r.bottom - r.top, 30);
    r = measure::volumeProbeRect(object, Point{98, 2}, false, bounds);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 100);
    Rect label = measure::volumeLabelRect(60, 16, Point{80, 100}, bounds);
    EXPECT_EQ(label.bottom, 40);
    EXPECT_EQ(label.left, 70);
    // Near the top the label is held 5 pixels inside the image area.
    label = measure::volumeLabelRect(60, 16, Point{10, 195}, bounds);
    EXPECT_EQ(label.top, 5);
    EXPECT_EQ(label.right, 195);
}

TEST_F(VolumeCheckTest, PreviewEmphasisesOnlyWhileTheDialogIsOpen) {
    std::mt19937 noise(5);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = kBounds.top; v < kBounds.bottom; ++v)
        for (int h = kBounds.left; h < kBounds.right; ++h) {
            UInt8* p = pixelAddress(pm, h, v);
            p[0] = 255, p[1] = UInt8(100 + noise() % 60), p[2] = UInt8(80 + noise() % 40), p[3] = 60;
        }
    const std::size_t bytes = std::size_t((**pm).rowBytes) * 120;
    std::vector<UInt8> before(bytes);
    std::memcpy(before.data(), (**pm).baseAddr, bytes);
    auto changed = [&] { return std::memcmp(before.data(), (**pm).baseAddr, bytes) != 0; };

    obj::set<UInt8>(obj, kObjEmphasisBits, kEmphasisRed);
    EXPECT_FALSE(measure::previewVolumeSetting(world));
    EXPECT_FALSE(changed());
    measure::setVolumeSettingOpen(obj);
    obj::set<UInt8>(obj, kObjEmphasisBits, 0);
    EXPECT_TRUE(measure::previewVolumeSetting(world));
    EXPECT_FALSE(changed());
    obj::set<UInt8>(obj, kObjEmphasisBits, kEmphasisRed);
    EXPECT_TRUE(measure::previewVolumeSetting(world));
    EXPECT_TRUE(changed());
    measure::clearVolumeSettingOpen();
    EXPECT_FALSE(measure::volumeSettingIsOpen());
    EXPECT_EQ(measure::volumeSettingObject(), nullptr);

    EXPECT_EQ(measure::clampEmphasisLevel(10), 30);
    EXPECT_EQ(measure::clampEmphasisLevel(120), 120);
    EXPECT_EQ(measure::clampEmphasisLevel(900), 300);
}

} // namespace
} // namespace q7n::test
