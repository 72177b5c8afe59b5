// The chip measurement on chips drawn in the lighting worlds: known electrodes, body and fillets
// over sizes, orientations, lighting, blur and noise; what is refused; the editor's single step,
// its debug painting and the profile handed to its graph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "checks/chip/chip.h"
#include "checks/chip/chip_pixels.h"
#include "checks/chip/tests/chip_images.h"
#include "inspection/board_view_port.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using chipimg::ChipScene;
using chipimg::ChipSize;
using chipimg::ChipTruth;
using chipimg::ChipWorlds;
using q7n::chip::chipPixel;
using q7n::chip::OwnedBuffer;

// Puts the chip hooks back as they were.
struct ParamHooksGuard {
    q7n::chip::ChipHooks saved = q7n::chip::chipHooks();
    ~ParamHooksGuard() { q7n::chip::chipHooks() = saved; }
};

struct ParamPaintGuard {
    long saved = paintView();
    ~ParamPaintGuard() { setPaintView(saved); }
};

std::string paramSceneName(const ChipScene& s) {
    return std::string(chipimg::chipName(s.size)) + (s.portrait ? " portrait" : " landscape") +
           (s.dual ? " dual" : "") + " blur " + std::to_string(s.blur) + (s.colouredBody ? " coloured" : "");
}

// The centre of the found rectangle lies within half a pixel of the drawn one and the record
// keeps it as integer halves; each side within 2 pixels.
void expectParamElectrode(const ChipPart& p, const Rect& truth, const std::string& what) {
    const std::string found = what + " found " + std::to_string(p.rect.left) + ".." +
                              std::to_string(p.rect.right) + " x " + std::to_string(p.rect.top) + ".." +
                              std::to_string(p.rect.bottom);
    EXPECT_NEAR((p.rect.left + p.rect.right) / 2.0, (truth.left + truth.right) / 2.0, 0.5) << found;
    EXPECT_NEAR((p.rect.top + p.rect.bottom) / 2.0, (truth.top + truth.bottom) / 2.0, 0.5) << found;
    EXPECT_EQ(p.gravity.h, (p.rect.left + p.rect.right) / 2) << found;
    EXPECT_EQ(p.gravity.v, (p.rect.top + p.rect.bottom) / 2) << found;
    EXPECT_NEAR(p.rect.left, truth.left, 2) << found;
    EXPECT_NEAR(p.rect.right, truth.right, 2) << found;
    EXPECT_NEAR(p.rect.top, truth.top, 2) << found;
    EXPECT_NEAR(p.rect.bottom, truth.bottom, 2) << found;
    EXPECT_EQ(p.size, UInt16((p.rect.bottom - p.rect.top) * (p.rect.right - p.rect.left))) << found;
}

// Every size, landscape and portrait, with and without dual lighting, sharp to blurred, dark and
// coloured bodies, noise +-3: both electrodes where they were drawn, the body between them, the
// fillets beside them.
TEST(ChipParam, KnownChipsAreMeasured) {
    ChipWorlds worlds;
    unsigned seed = 1;
    for (ChipSize size : {ChipSize::C0402, ChipSize::C0603, ChipSize::C0805, ChipSize::C1206})
        for (bool portrait : {false, true})
            for (bool dual : {false, true})
                for (double blur : {0.0, 0.6, 1.2}) {
                    ChipScene scene;
                    scene.size = size;
                    scene.portrait = portrait;
                    scene.dual = dual;
                    scene.blur = blur;
                    scene.colouredBody = (seed % 2) == 0;
                    scene.seed = seed++;
                    const ChipTruth t = worlds.draw(scene);
                    const std::string what = paramSceneName(scene);
                    OwnedBuffer image;
                    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out())) << what;
                    Chip chip{};
                    ASSERT_EQ(makeChipParam(worlds.obj(), image.get(), &chip), 1) << what;
                    expectParamElectrode(chip.parts[kChipLeftElectrode], t.leftElectrode, what + " left");
                    expectParamElectrode(chip.parts[kChipRightElectrode], t.rightElectrode, what + " right");
                    const ChipPart& body = chip.parts[kChipBody];
                    EXPECT_NEAR(body.rect.left, t.body.left, 2) << what;
                    EXPECT_NEAR(body.rect.right, t.body.right, 2) << what;
                    EXPECT_GT(body.size, (t.body.right - t.body.left) * (t.body.bottom - t.body.top) / 2)
                        << what;
                    const chipimg::RGB drawn = chipimg::chipLook(1, dual, scene.colouredBody).body;
                    EXPECT_NEAR(body.color[1], drawn.r, 12) << what;
                    EXPECT_NEAR(body.color[3], drawn.b, 12) << what;
                    EXPECT_GT(chip.parts[kChipLeftFillet].size, 0) << what;
                    EXPECT_GT(chip.parts[kChipRightFillet].size, 0) << what;
                    EXPECT_LT(chip.parts[kChipLeftFillet].gravity.h,
                              chip.parts[kChipLeftElectrode].rect.left + 1)
                        << what;
                    EXPECT_GE(chip.parts[kChipRightFillet].gravity.h,
                              chip.parts[kChipRightElectrode].rect.right - 1)
                        << what;
                }
}

// Electrodes in the outer 5 % of the picture are no chip: nothing is found and the electrode
// regions stay zero.
TEST(ChipParam, ElectrodesAtTheBorderAreNotFound) {
    ChipWorlds worlds;
    for (bool dual : {false, true})
        for (ChipSize size : {ChipSize::C0603, ChipSize::C1206}) {
            ChipScene scene;
            scene.size = size;
            scene.dual = dual;
            scene.tight = true;
            worlds.draw(scene);
            OwnedBuffer image;
            ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
            Chip chip{};
            EXPECT_EQ(makeChipParam(worlds.obj(), image.get(), &chip), 0) << paramSceneName(scene);
            const ChipPart zero{};
            EXPECT_EQ(std::memcmp(&chip.parts[kChipLeftElectrode], &zero, sizeof zero), 0);
            EXPECT_EQ(std::memcmp(&chip.parts[kChipRightElectrode], &zero, sizeof zero), 0);
        }
}

// A picture of bare board gives a flat profile: the step ends before any threshold is tried, and
// the editor learns that nothing was found.
TEST(ChipParam, FlatProfileFailsAtOnce) {
    ChipWorlds worlds;
    ParamHooksGuard hooks;
    ParamPaintGuard paint;
    ChipScene scene;
    scene.noise = 0;
    scene.at = Point{20, 20};
    worlds.draw(scene);
    (**worlds.obj()).rect = Rect{300, 400, 360, 500}; // bare board
    long reported = 99;
    q7n::chip::chipHooks().ShowWindowOfChipParts = [] { return true; };
    q7n::chip::chipHooks().indexOfFindPole = [] { return 0L; };
    q7n::chip::chipHooks().setResultFindPole = [&](long step) { reported = step; };
    setPaintView(q7n::chip::kChipPaintSampling);
    OwnedBuffer image;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
    Chip chip{};
    EXPECT_EQ(makeChipParam(worlds.obj(), image.get(), &chip), 0);
    EXPECT_EQ(reported, -1);
    // The profile handed to the graph is flat: its mean and mean plus deviation round alike.
    EXPECT_EQ(sampleCopy.count, 100);
    EXPECT_EQ(std::rint(sampleCopy.mean),
              std::rint(sampleCopy.mean + (sampleCopy.meanPlusSigma - sampleCopy.mean) / 2));
}

// In the editor a step code of at most 4 runs that step alone and reports it when it finds the
// chip; the steps of the list as a whole report the step that found it.
TEST(ChipParam, EditorRunsTheChosenStep) {
    ChipWorlds worlds;
    ParamHooksGuard hooks;
    ChipScene scene;
    scene.size = ChipSize::C1206;
    worlds.draw(scene);
    long reported = 99, chosen = 4;
    q7n::chip::chipHooks().ShowWindowOfChipParts = [] { return true; };
    q7n::chip::chipHooks().indexOfFindPole = [&] { return chosen; };
    q7n::chip::chipHooks().setResultFindPole = [&](long step) { reported = step; };
    for (long step : {4L, 0L, 2L, 5L}) {
        chosen = step;
        OwnedBuffer image;
        ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
        Chip chip{};
        EXPECT_EQ(makeChipParam(worlds.obj(), image.get(), &chip), 1) << step;
        // Code 5 runs the whole list, whose first step (1) finds this chip.
        EXPECT_EQ(reported, step == 5 ? 1 : step);
    }
}

// The paint bits: any mode blackens the working picture; 0x01 whitens the body pixels, 0x04 fills
// the electrodes blue, 0x08 rings the centres; the caller's picture receives it.
TEST(ChipParam, DebugPaintingShowsTheRegions) {
    ChipWorlds worlds;
    ParamPaintGuard paint;
    const ChipTruth t = worlds.draw(ChipScene{});
    struct Case {
        long mode;
        int x, y; // where to look, relative to the regions
        UInt8 r, g, b;
    };
    const int bodyX = (t.body.left + t.body.right) / 2, bodyY = (t.body.top + t.body.bottom) / 2;
    const int e1x = (t.leftElectrode.left + t.leftElectrode.right) / 2;
    const Case cases[] = {
        {0x01, bodyX, bodyY, 255, 255, 255},
        {0x01, 1, 1, 0, 0, 0},
        {0x04, e1x, bodyY + 3, 0, 0, 255},
        {0x08 | 0x04, e1x + 1, bodyY, 0, 0, 0},
    };
    for (const Case& c : cases) {
        setPaintView(c.mode);
        OwnedBuffer image;
        ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
        Chip chip{};
        ASSERT_EQ(makeChipParam(worlds.obj(), image.get(), &chip), 1);
        int y = c.y, x = c.x;
        if (c.mode & 0x08) {
            x = chip.parts[kChipLeftElectrode].gravity.h + 1;
            y = chip.parts[kChipLeftElectrode].gravity.v;
        }
        const std::uint8_t* p = chipPixel(*image.get(), x, y);
        EXPECT_EQ(p[1], c.r) << c.mode;
        EXPECT_EQ(p[2], c.g) << c.mode;
        EXPECT_EQ(p[3], c.b) << c.mode;
    }
    // Without a paint mode the picture comes back as world 1 showed it.
    setPaintView(0);
    OwnedBuffer image;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
    Chip chip{};
    ASSERT_EQ(makeChipParam(worlds.obj(), image.get(), &chip), 1);
    EXPECT_GT(chipPixel(*image.get(), e1x, bodyY)[1], 150);
}

// The graph keeps at most 2,048 profile values, whatever the width of the picture.
TEST(ChipParam, SampleCopyKeepsAtMost2048Values) {
    ParamPaintGuard paint;
    ChipWorlds worlds(2560, 120);
    ChipScene scene;
    scene.at = Point{10, 10};
    worlds.draw(scene);
    (**worlds.obj()).rect = Rect{0, 100, 100, 2500};
    sampleCopy.count = 0;
    setPaintView(q7n::chip::kChipPaintSampling);
    OwnedBuffer image;
    ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
    ASSERT_EQ(image.width(), 2400);
    Chip chip{};
    makeChipParam(worlds.obj(), image.get(), &chip);
    EXPECT_EQ(sampleCopy.count, 2048);
    EXPECT_EQ(sampleCopy.height, 100);
    EXPECT_EQ(sampleCopy.object, worlds.obj());
}

// One region from a rectangle: its centre by integer halves, its area and its mean colour; an
// empty rectangle keeps the colour.
TEST(ChipParam, ResamplingSetsARegion) {
    OwnedBuffer b = q7n::chip::newChipBuffer(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            std::uint8_t* p = chipPixel(*b.get(), x, y);
            p[1] = UInt8(x * 10);
            p[2] = 50;
            p[3] = UInt8(y);
        }
    ChipPart part{};
    part.color[0] = 7;
    resampling_pole_param(&part, b.get(), Rect{2, 3, 5, 6});
    EXPECT_EQ(part.gravity.v, 3);
    EXPECT_EQ(part.gravity.h, 4);
    EXPECT_EQ(part.size, 9);
    EXPECT_EQ(part.color[0], 7);
    EXPECT_EQ(part.color[1], 40);
    EXPECT_EQ(part.color[2], 50);
    EXPECT_EQ(part.color[3], 3);
    resampling_pole_param(&part, b.get(), Rect{4, 4, 4, 8});
    EXPECT_EQ(part.size, 0);
    EXPECT_EQ(part.color[1], 40);
    // No picture data: nothing is measured.
    vImage_Buffer empty{};
    Chip chip{};
    EXPECT_EQ(makeChipParam(nullptr, &empty, &chip), 0);
}

// A stored pair whose gap the chip cannot have (inner edges 19 pixels into the body) refuses every
// profile step; the stored-record search then decides. It is tried only for a pair at least 80
// board units wide; it finds the pair, stored 5 across and 3 down from the drawn chip, again by the
// electrodes' outer edges, keeps the stored widths and takes the heights from the picture; a pair
// reaching past the picture's edge cannot be placed and the step fails.
TEST(ChipParam, StoredRecordSearchFindsThePairAgain) {
    ChipWorlds worlds;
    const q7n::inspection::BoardViewPort savedPort = q7n::inspection::boardViewPort();
    ChipScene scene;
    scene.size = ChipSize::C1206;
    const ChipTruth t = worlds.draw(scene);
    // the chip editor keeps a taught record in the object's type-11 attachment
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(kChipHandleSize));
    ASSERT_NE(u, nullptr);
    (**u).type = kChipDataTypeUniversal;
    addUniversalHandleTypes(worlds.obj(), u);
    Chip* stored = getChipPartsPtr(worlds.obj());
    ASSERT_NE(stored, nullptr);
    initChipParam(stored);
    // A stored pair like the drawn one changes nothing.
    stored->parts[kChipLeftElectrode].rect = t.leftElectrode;
    stored->parts[kChipRightElectrode].rect = t.rightElectrode;
    {
        OwnedBuffer image;
        ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
        Chip chip{};
        ASSERT_EQ(makeChipParam(worlds.obj(), image.get(), &chip), 1);
        expectParamElectrode(chip.parts[kChipLeftElectrode], t.leftElectrode, "stored left");
        expectParamElectrode(chip.parts[kChipRightElectrode], t.rightElectrode, "stored right");
    }
    Rect s1 = t.leftElectrode, s3 = t.rightElectrode;
    s1.right = short(s1.right + 19);
    s3.left = short(s3.left - 19);
    OffsetRect(&s1, 5, 3);
    OffsetRect(&s3, 5, 3);
    Rect past = s1;
    past.left = -5;
    struct Case {
        const char* name;
        long unitsPerPixel;
        Rect left;
        bool found;
    } cases[] = {
        {"narrower than 80 units", 0, s1, false},
        {"moved pair", 25, s1, true},
        {"past the edge", 25, past, false},
    };
    ClearedPreferenceRecord preferences;
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefResolution, c.unitsPerPixel ? 1000 / c.unitsPerPixel : 0);
        stored = getChipPartsPtr(worlds.obj());
        ASSERT_NE(stored, nullptr);
        stored->parts[kChipLeftElectrode].rect = c.left;
        stored->parts[kChipRightElectrode].rect = s3;
        OwnedBuffer image;
        ASSERT_TRUE(GetTargetVimage(worlds.obj(), 1, image.out()));
        Chip chip{};
        ASSERT_EQ(makeChipParam(worlds.obj(), image.get(), &chip), c.found ? 1 : 0) << c.name;
        const Rect& l = chip.parts[kChipLeftElectrode].rect;
        const Rect& r = chip.parts[kChipRightElectrode].rect;
        if (!c.found) {
            const ChipPart zero{};
            EXPECT_EQ(std::memcmp(&chip.parts[kChipLeftElectrode], &zero, sizeof zero), 0) << c.name;
            EXPECT_EQ(std::memcmp(&chip.parts[kChipRightElectrode], &zero, sizeof zero), 0) << c.name;
            continue;
        }
        EXPECT_EQ(l.left, t.leftElectrode.left) << c.name;
        EXPECT_EQ(l.right - l.left, s1.right - s1.left) << c.name;
        EXPECT_EQ(r.right, t.rightElectrode.right) << c.name;
        EXPECT_EQ(r.right - r.left, s3.right - s3.left) << c.name;
        for (const Rect* e : {&l, &r}) {
            EXPECT_NEAR(e->top, t.leftElectrode.top, 1) << c.name;
            EXPECT_NEAR(e->bottom, t.leftElectrode.bottom, 1) << c.name;
        }
    }
    q7n::inspection::boardViewPort() = savedPort;
}

} // namespace
} // namespace q7n::test
