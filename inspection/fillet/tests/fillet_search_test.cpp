// The fine search of the fillet judgement by the picture finder: the pyramid levels the
// preference gives, a picture found where it lies, NG samples searched by their own finder, and
// nothing found leaving the rectangle.
#include <gtest/gtest.h>

#include <random>

#include "checks/matching/picture_search.h"
#include "inspection/fillet/fillet_judge.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

GWorldPtr noise(short h, short w, unsigned seed) {
    GWorldPtr world = nullptr;
    Rect r{0, 0, h, w};
    EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    std::mt19937 rng(seed);
    for (short y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm);
        for (short x = 0; x < w; ++x, p += 4) {
            p[0] = 255;
            p[1] = UInt8(rng());
            p[2] = UInt8(rng());
            p[3] = UInt8(rng());
        }
    }
    return world;
}

class FilletSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::resetProgramState();
        gPreH = NewHandleClear(kPrefersSize);
        prefs::write<SInt32>(kPrefFindLevelSize, 12);
        prefs::write<SInt32>(kPrefFindAreaScale, 2);
    }
    void TearDown() override {
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
};

// The step unit of preference offset 40 (stored as 6 when below, the call counting with 8) and
// the levels a rectangle gets from it.
TEST_F(FilletSearchTest, LevelsFromThePreference) {
    struct Case {
        SInt32 unit;
        short w, h;
        short levels;
        SInt32 stored;
    };
    const Case cases[] = {
        {10, 100, 20, 3, 10}, // step 6: 20 exceeds 18 but not 24
        {10, 100, 18, 2, 10}, {10, 100, 25, 4, 10},
        {5, 100, 24, 2, 6}, // stored as 6, step 8 for this call: 24 does not exceed 24
        {5, 100, 25, 3, 6},   {5, 100, 33, 4, 6},
    };
    OBJ** o = newObj();
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefFindLevelSize, c.unit);
        EXPECT_EQ(FindObjLevels(o, Rect{0, 0, c.h, c.w}), c.levels) << c.unit << " " << c.h;
        EXPECT_EQ(prefs::read<SInt32>(kPrefFindLevelSize), c.stored);
    }
}

TEST_F(FilletSearchTest, FindsEachPictureWhereItLies) {
    // Picture worlds hold the field's coordinates; the capture shows the good picture 2 down and 3
    // right of where it was taught.
    GWorldPtr good = noise(120, 160, 7);
    GWorldPtr other = noise(120, 160, 9);
    GWorldPtr field = noise(120, 160, 11);
    const Rect from{0, 0, 118, 157}, to{2, 3, 120, 160};
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(good)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(field)), &from, &to, srcCopy, nullptr);
    const Rect taught{40, 50, 72, 90};
    OBJ** o = newObj();
    (**o).rect = taught;
    (**o).searchMargins = 0x0606;

    GWorldPtr pictures[2] = {other, good};
    Point points[2] = {{0, 0}, {0, 0}};
    short best = 2;
    Rect r = taught;
    const long score = FindFillet(o, field, pictures, points, &best, &r, 3);
    EXPECT_GT(score, 90);
    EXPECT_EQ(best, 1);
    EXPECT_EQ(points[1].v, 2);
    EXPECT_EQ(points[1].h, 3);
    EXPECT_EQ(r.top, taught.top + 2);
    EXPECT_EQ(r.left, taught.left + 3);

    // The good picture marked as an NG sample is searched by the NG finder over the inner half of
    // the search area (here 8 pixels around the rectangle), and its mark cleared.
    (**o).searchMargins = 0x1010;
    GWorldPtr near = noise(120, 160, 13);
    const Rect from1{0, 0, 119, 159}, to1{1, 1, 120, 160};
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(good)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(near)), &from1, &to1, srcCopy, nullptr);
    Point marked[2] = {{-1, -1}, {0, 0}};
    GWorldPtr ngFirst[2] = {good, other};
    best = 2;
    r = taught;
    EXPECT_GT(FindFillet(o, near, ngFirst, marked, &best, &r, 3), 90);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(marked[0].v, 1);
    EXPECT_EQ(marked[0].h, 1);
    DisposeGWorld(near);

    DisposeGWorld(field);
    DisposeGWorld(good);
    DisposeGWorld(other);
}

TEST_F(FilletSearchTest, NothingToSearchLeavesTheRectangle) {
    GWorldPtr field = noise(40, 40, 3);
    OBJ** o = newObj();
    const Rect outside{100, 100, 120, 130};
    GWorldPtr pictures[1] = {field};
    Point points[1] = {{5, 5}};
    short best = 1;
    Rect r = outside;
    EXPECT_EQ(FindFillet(o, field, pictures, points, &best, &r, 3), 0);
    EXPECT_EQ(r.top, outside.top);
    EXPECT_EQ(best, 0);
    DisposeGWorld(field);
}

} // namespace
} // namespace q7n::test
