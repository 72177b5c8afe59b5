// The chip image operations on chips drawn in the lighting worlds: the chip-frame copy, the
// brightness equalisation, the band search, the fillet tables and the fillet fill, the label sorts
// and the illumination normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checks/chip/chip.h"
#include "checks/chip/chip_pixels.h"
#include "checks/chip/tests/chip_images.h"
#include "model/settings/sys_config.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using chipimg::ChipScene;
using chipimg::ChipSize;
using chipimg::ChipTruth;
using chipimg::ChipWorlds;
using q7n::chip::chipPixel;
using q7n::chip::OwnedBuffer;

// A buffer of the size, each pixel given by f(x, y) as red, green, blue.
template <class F> OwnedBuffer imgTestBuffer(int w, int h, F f) {
    OwnedBuffer b = q7n::chip::newChipBuffer(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = chipPixel(*b.get(), x, y);
            const chipimg::RGB c = f(x, y);
            p[0] = 255;
            p[1] = c.r;
            p[2] = c.g;
            p[3] = c.b;
        }
    return b;
}

// The board-view pixel of world kind at (x, y).
const std::uint8_t* imgBoardPixel(UInt8 kind, int x, int y) {
    GWorldPtr w = GetTargetWorld(kind, 0);
    PixMapHandle pm = GetGWorldPixMap(w);
    return reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm)) +
           std::ptrdiff_t(y) * GetPixRowBytes(pm) + std::ptrdiff_t(x) * 4;
}

// A landscape object is copied as it lies; a portrait one (taller than wide) is turned a quarter
// turn counter-clockwise, its top row becoming the left column; a world that does not exist gives
// nothing.
TEST(ChipImage, TargetImageIsTheChipFrame) {
    ChipWorlds worlds;
    for (bool portrait : {false, true}) {
        ChipScene scene;
        scene.size = ChipSize::C0603;
        scene.portrait = portrait;
        const ChipTruth t = worlds.draw(scene);
        OwnedBuffer b;
        ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, b.out()));
        const int ow = t.object.right - t.object.left, oh = t.object.bottom - t.object.top;
        ASSERT_EQ(b.width(), portrait ? oh : ow);
        ASSERT_EQ(b.height(), portrait ? ow : oh);
        EXPECT_EQ(b.width(), t.frameWidth);
        int differing = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                // Frame (x, y) comes from object (ow - 1 - y, x) when turned.
                const int sx = portrait ? ow - 1 - y : x, sy = portrait ? x : y;
                differing += std::memcmp(chipPixel(*b.get(), x, y) + 1,
                                         imgBoardPixel(1, t.object.left + sx, t.object.top + sy) + 1, 3) != 0;
            }
        EXPECT_EQ(differing, 0) << (portrait ? "portrait" : "landscape");
        // The left electrode of the chip frame is bright in world 1 either way.
        const Rect& e = t.leftElectrode;
        EXPECT_GT(chipPixel(*b.get(), (e.left + e.right) / 2, (e.top + e.bottom) / 2)[1], 200);
    }
    OwnedBuffer none;
    EXPECT_FALSE(GetTargetVimage(worlds.obj(), 10, none.out()));
    EXPECT_EQ(none.get()->data, nullptr);
}

// An object at an angle is cut out of the world turned about its base rectangle: the copy has the
// base rectangle's size and the turn keeps its centre where it was.
TEST(ChipImage, AngledObjectIsTurnedAboutItsBase) {
    ChipWorlds worlds;
    ChipScene scene;
    scene.size = ChipSize::C1206;
    const ChipTruth t = worlds.draw(scene);
    OBJ& o = **worlds.obj();
    o.rollAngle = 30;
    o.rect2 = t.object;
    o.rect = Rect{short(t.object.top - 20), short(t.object.left - 20), short(t.object.bottom + 20),
                  short(t.object.right + 20)};
    OwnedBuffer b;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, b.out()));
    EXPECT_EQ(b.width(), t.object.right - t.object.left);
    EXPECT_EQ(b.height(), t.object.bottom - t.object.top);
    const chipimg::RGB body = chipimg::chipLook(1, false, false).body;
    const std::uint8_t* centre = chipPixel(*b.get(), b.width() / 2, b.height() / 2);
    EXPECT_NEAR(centre[1], body.r, 8);
    EXPECT_NEAR(centre[3], body.b, 8);
    // Away from the centre the picture is not the upright one.
    o.rollAngle = 0;
    const Rect turnedRect = o.rect;
    o.rect = t.object;
    OwnedBuffer upright;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, upright.out()));
    o.rect = turnedRect;
    int differing = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            differing += std::abs(chipPixel(*b.get(), x, y)[1] - chipPixel(*upright.get(), x, y)[1]) > 40;
    EXPECT_GT(differing, b.width() * b.height() / 10);
    EXPECT_EQ(o.rect.top, t.object.top - 20) << "the object keeps its own rectangle";
}

// The mean moves to 128, the limit caps, the stretch spreads the result over the whole range and
// a power applies a gamma.
TEST(ChipImage, EqualizationShiftsLimitsAndStretches) {
    struct Case {
        int limit;
        double power;
        int lowOut, highOut;
    } cases[] = {
        {255, 0.0, 0, 255}, // 60, 100 -> 108, 148 -> stretched
        {120, 0.0, 0, 255}, // 108, 120 after the cap
        {255, 2.0, 0, 255}, // gamma keeps the ends
    };
    for (const Case& c : cases) {
        OwnedBuffer b = imgTestBuffer(8, 4, [](int x, int) {
            return x < 4 ? chipimg::RGB{60, 60, 60} : chipimg::RGB{100, 100, 100};
        });
        vImage_Equalization(b.get(), c.limit, c.power);
        EXPECT_EQ(chipPixel(*b.get(), 0, 0)[1], c.lowOut) << c.limit;
        EXPECT_EQ(chipPixel(*b.get(), 7, 3)[2], c.highOut) << c.limit;
    }
}

// The band's top is the last dark row above it and its bottom one past the first dark row below;
// a profile that never falls to the half level keeps the whole height.
TEST(ChipImage, PoleTopBottomFindsTheBrightBand) {
    ScopedValue dual2(gHasDOAL2, SInt32(0));
    ScopedValue dual198(gMMCBIs198_RGB, SInt32(0));
    OwnedBuffer band = imgTestBuffer(30, 40, [](int x, int y) {
        const bool lit = y >= 12 && y < 28 && x >= 10 && x < 20;
        return lit ? chipimg::RGB{220, 220, 220} : chipimg::RGB{30, 30, 30};
    });
    Rect r{0, 10, 40, 20};
    PoleTopBottom(band.get(), &r, 0);
    EXPECT_EQ(r.top, 11);
    EXPECT_EQ(r.bottom, 29);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 20);

    // With dual lighting red and blue add up: a white picture stays above the half level
    // everywhere.
    dual2.set(1);
    dual198.set(1);
    OwnedBuffer white = imgTestBuffer(30, 40, [](int, int y) {
        return y < 20 ? chipimg::RGB{255, 255, 255} : chipimg::RGB{250, 250, 250};
    });
    Rect w{0, 5, 40, 25};
    PoleTopBottom(white.get(), &w, 1);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.bottom, 40);
}

void imgSetFilletLevel(int level) {
    q7n::config::set<std::int8_t>(kConfigChipFilletDetectLevel, std::int8_t(level));
}

// Level 0 gives identity tables; 20 and then -20 rebuild once each, and a call at an unchanged
// level builds nothing.
TEST(ChipImage, FilletTablesFollowTheDetectLevel) {
    ChipWorlds worlds;
    const ChipTruth t = worlds.draw(ChipScene{});
    Chip chip{};
    OwnedBuffer image;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
    chip.parts[kChipLeftElectrode].rect = t.leftElectrode;
    chip.parts[kChipRightElectrode].rect = t.rightElectrode;
    const std::int8_t saved = q7n::config::get<std::int8_t>(kConfigChipFilletDetectLevel);

    imgSetFilletLevel(0);
    fillet_fill(worlds.obj(), &t.leftElectrode, &t.rightElectrode, image.get(), &chip);
    EXPECT_EQ(lastFilletDetectLevel(), 0);
    for (int j = 0; j < 256; ++j) {
        ASSERT_EQ(filletGammaTable(1)[j], j);
        ASSERT_EQ(filletGammaTable(2)[j], j);
    }
    for (int level : {20, -20}) {
        const long before = filletTableBuilds();
        imgSetFilletLevel(level);
        fillet_fill(worlds.obj(), &t.leftElectrode, &t.rightElectrode, image.get(), &chip);
        fillet_fill(worlds.obj(), &t.leftElectrode, &t.rightElectrode, image.get(), &chip);
        EXPECT_EQ(filletTableBuilds() - before, 1) << level;
        EXPECT_EQ(lastFilletDetectLevel(), level);
        const double d = level / 100.0;
        for (int j : {0, 64, 128, 200, 255}) {
            EXPECT_EQ(filletGammaTable(1)[j], int(std::rint(std::pow(j / 255.0, 1 / (1 + d)) * 255)));
            EXPECT_EQ(filletGammaTable(2)[j], int(std::rint(std::pow(j / 255.0, 1 / (1 - d)) * 255)));
        }
        // The fillets are still found at the edges of the range.
        EXPECT_GT(chip.parts[kChipLeftFillet].size, 0) << level;
        EXPECT_GT(chip.parts[kChipRightFillet].size, 0) << level;
    }
    imgSetFilletLevel(saved);
}

bool imgWithin(const Rect& found, const Rect& truth, int tolerance) {
    return std::abs(found.top - truth.top) <= tolerance && std::abs(found.left - truth.left) <= tolerance &&
           std::abs(found.bottom - truth.bottom) <= tolerance &&
           std::abs(found.right - truth.right) <= tolerance;
}

// The fillet beside each electrode, with red side light and with the blue of dual lighting, on
// every chip size; paint mode 0x02 marks the fillet pixels magenta in the caller's image.
TEST(ChipImage, FilletFillFindsBothFillets) {
    ChipWorlds worlds;
    const long savedPaint = paintView();
    for (bool dual : {false, true})
        for (ChipSize size : {ChipSize::C0402, ChipSize::C0603, ChipSize::C0805, ChipSize::C1206}) {
            ChipScene scene;
            scene.size = size;
            scene.dual = dual;
            scene.blur = 0.6;
            const ChipTruth t = worlds.draw(scene);
            OwnedBuffer image;
            ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
            Chip chip{};
            chip.parts[kChipLeftElectrode].rect = t.leftElectrode;
            chip.parts[kChipRightElectrode].rect = t.rightElectrode;
            setPaintView(0x02);
            fillet_fill(worlds.obj(), &t.leftElectrode, &t.rightElectrode, image.get(), &chip);
            const std::string what = std::string(chipimg::chipName(size)) + (dual ? " dual" : "");
            const Rect truths[2] = {t.leftFillet, t.rightFillet};
            const ChipPart* parts[2] = {&chip.parts[kChipLeftFillet], &chip.parts[kChipRightFillet]};
            for (int i = 0; i < 2; ++i) {
                const Rect& tr = truths[i];
                const ChipPart& p = *parts[i];
                EXPECT_TRUE(imgWithin(p.rect, tr, 3)) << what << " side " << i;
                EXPECT_NEAR(p.gravity.h, (tr.left + tr.right) / 2.0, 2.0) << what << " side " << i;
                EXPECT_NEAR(p.gravity.v, (tr.top + tr.bottom) / 2.0, 2.0) << what << " side " << i;
                EXPECT_GT(p.size, (tr.right - tr.left) * (tr.bottom - tr.top) / 2) << what;
                const std::uint8_t* mark = chipPixel(*image.get(), p.gravity.h, p.gravity.v);
                EXPECT_EQ(mark[1], 255) << what;
                EXPECT_EQ(mark[2], 0) << what;
                EXPECT_EQ(mark[3], 255) << what;
            }
            // The fillet colour is the side lamp's.
            EXPECT_GT(dual ? chip.parts[kChipLeftFillet].color[3] : chip.parts[kChipLeftFillet].color[1], 150)
                << what;
        }
    setPaintView(savedPaint);
}

// A chip without fillets leaves both fillet regions zero.
TEST(ChipImage, NoFilletGivesZeroRegions) {
    ChipWorlds worlds;
    const ChipTruth t = worlds.draw(ChipScene{});
    // Paint the fillets of world 9 over with the board.
    const chipimg::WorldLook look = chipimg::chipLook(9, false, false);
    PixMapHandle pm = GetGWorldPixMap(gDOAL_Worlds[0]);
    auto* base = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm));
    for (const Rect& f : {t.leftFillet, t.rightFillet}) {
        const Rect b = ChipWorlds::toBoard(f, t, false);
        for (int y = 2 * b.top - 4; y < 2 * b.bottom + 4; ++y)
            for (int x = 2 * b.left - 4; x < 2 * b.right + 4; ++x) {
                std::uint8_t* p = base + y * GetPixRowBytes(pm) + x * 4;
                p[1] = look.board.r;
                p[2] = look.board.g;
                p[3] = look.board.b;
            }
    }
    Chip chip{};
    chip.parts[kChipLeftFillet].size = 77;
    chip.parts[kChipLeftElectrode].rect = t.leftElectrode;
    chip.parts[kChipRightElectrode].rect = t.rightElectrode;
    OwnedBuffer image;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
    fillet_fill(worlds.obj(), &t.leftElectrode, &t.rightElectrode, image.get(), &chip);
    const ChipPart zero{};
    EXPECT_EQ(std::memcmp(&chip.parts[kChipLeftFillet], &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&chip.parts[kChipRightFillet], &zero, sizeof zero), 0);
}

TEST(ChipImage, LabelSorts) {
    ChipLabelRecord r[4]{};
    const long counts[4] = {5, 500, 100, 500};
    const short flags[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        r[i].count = counts[i];
        r[i].flag = flags[i];
        r[i].label = UInt16(i + 1);
    }
    LabelingSort_count(r, 4);
    EXPECT_EQ(r[0].count, 500);
    EXPECT_EQ(r[0].label, 2); // equal counts keep their order
    EXPECT_EQ(r[1].label, 4);
    EXPECT_EQ(r[2].count, 100);
    EXPECT_EQ(r[3].count, 5);
    LabelingSort_flag(r, 4);
    EXPECT_EQ(r[0].flag, 0);
    EXPECT_EQ(r[1].flag, 0);
    EXPECT_EQ(r[2].flag, 1);
    EXPECT_EQ(r[3].flag, 1);
}

// The equalisation divides by the tenth power of the mean tenth root of the clipped magnitudes;
// the normalisation turns a chip picture into a grey picture over the whole range.
TEST(ChipImage, IlluminationNormalisation) {
    std::vector<double> v = {1024, -1024, 1024, -1024};
    PS_Equalisation(v.data(), v.size(), 4096);
    EXPECT_DOUBLE_EQ(v[0], 1.0);
    EXPECT_DOUBLE_EQ(v[1], -1.0);
    std::vector<double> clipped = {1e6, 1};
    PS_Equalisation(clipped.data(), clipped.size(), 1.0); // both count as 1
    EXPECT_DOUBLE_EQ(clipped[0], 1e6);

    OwnedBuffer red = imgTestBuffer(3, 2, [](int x, int y) { return chipimg::RGB{UInt8(x * 10 + y), 7, 9}; });
    double* d = vImageDataToDouble(red.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[2], 20.0);
    EXPECT_EQ(d[4], 11.0);
    std::free(d);

    ChipWorlds worlds;
    worlds.draw(ChipScene{});
    OwnedBuffer b;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, b.out()));
    ASSERT_TRUE(PreprocessingSequence(b.get()));
    int lo = 255, hi = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* p = chipPixel(*b.get(), x, y);
            ASSERT_EQ(p[1], p[2]);
            ASSERT_EQ(p[1], p[3]);
            lo = std::min<int>(lo, p[1]);
            hi = std::max<int>(hi, p[1]);
        }
    EXPECT_EQ(lo, 0);
    EXPECT_GE(hi, 254);
}

// The body colour is learned only for a chip object with a picture; without world 1 there is
// nothing to learn and the caller goes on.
TEST(ChipImage, BodyColourNeedsAChipAndAPicture) {
    ChipWorlds worlds;
    worlds.draw(ChipScene{});
    const int picture = 1;
    (**worlds.obj()).kind = kKindRECT;
    EXPECT_FALSE(makeBodyRGB(worlds.obj(), &picture));
    (**worlds.obj()).kind = kKindCHIP;
    EXPECT_FALSE(makeBodyRGB(worlds.obj(), nullptr));
    ScopedValue noDOAL(gHasDOAL, SInt32(0));
    ScopedValue noWorld(gWorld, GWorldPtr(nullptr));
    ScopedValue noLive(gVDWorld, GWorldPtr(nullptr));
    EXPECT_TRUE(makeBodyRGB(worlds.obj(), &picture));
}

} // namespace
} // namespace q7n::test
