// The chip check's work on the chip record of its objects: the adjustments after moving and
// scaling, and the outline points.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "checks/chip/chip_record.h"
#include "model/objects/tests/chip_record_fixture.h"
#include "model/objects/universal_file.h"
#include "model/objects/universal_handle.h"

namespace {

using q7n::test::ChipRecordTest;

// A taught region is multiplied by the object's height and width over the reference's. The first
// two cases give the body as {8, 25, 32, 75} in the 40 x 100 reference: doubled it is {16, 50, 64,
// 150}, halved {4, 12, 16, 37}, where 12.5 and 37.5 lose their fraction.
TEST_F(ChipRecordTest, ScalingMapsTheRegionsAndKeepsThemInsideTheImage) {
    struct Case {
        const char* name;
        Rect reference, object;
        float area;   // size factor
        Rect body;    // region 2 afterwards
        Point centre; // its centre afterwards
    } cases[] = {
        {"twice width and height", {50, 60, 90, 160}, {50, 60, 130, 260}, 4.0f, {16, 50, 64, 150}, {40, 100}},
        {"half", {0, 0, 40, 100}, {0, 0, 20, 50}, 0.25f, {4, 12, 16, 37}, {10, 25}},
        // Only the height doubles: the body of 24 rows becomes 48 and stays inside.
        {"taller, still landscape", {0, 0, 40, 100}, {0, 0, 80, 100}, 2.0f, {16, 25, 64, 75}, {40, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** ref = chipObject(c.reference);
        teach(ref);
        OBJ** o = chipObject(c.object);
        teach(o);
        (**o).inspected = 1;
        (**o).flags |= kObjFlagNG;
        // A copy by value, taken before the call, so the sizes are compared with the untouched
        // state and the memcmp below can show any write to the reference.
        const Chip taught = *getChipPartsPtr(ref);
        changeChipParamZoom(o, ref);
        const Chip* chip = getChipPartsPtr(o);
        for (int i = 0; i < 5; ++i) {
            // Sizes follow the area, not one side: a body of 1200 pixels becomes 4800 at factor 4
            // and 300 at 0.25. The cast drops a fraction.
            EXPECT_EQ(chip->parts[i].size, UInt16(float(taught.parts[i].size) * c.area)) << i;
            EXPECT_EQ(chip->result[i].color_match, 0);
            EXPECT_TRUE(EmptyRect(&chip->result[i].rect));
        }
        EXPECT_TRUE(EqualRect(&chip->parts[kChipBody].rect, &c.body));
        EXPECT_EQ(chip->parts[kChipBody].gravity.v, c.centre.v);
        EXPECT_EQ(chip->parts[kChipBody].gravity.h, c.centre.h);
        EXPECT_EQ((**o).inspected, 0);
        EXPECT_EQ((**o).flags & kObjFlagNG, 0u);
        EXPECT_EQ(std::memcmp(&taught, getChipPartsPtr(ref), sizeof(Chip)), 0); // the reference stays
    }
}

TEST_F(ChipRecordTest, RegionsMappedBeyondTheImageAreCut) {
    OBJ** ref = chipObject(Rect{0, 0, 40, 100});
    teach(ref);
    getChipPartsPtr(ref)->parts[kChipRightFillet].rect = Rect{10, 90, 30, 130}; // reaches past the image
    OBJ** o = chipObject(Rect{0, 0, 80, 200});
    teach(o);
    changeChipParamSize(o, ref);
    // Doubling {10, 90, 30, 130} gives a right edge of 260, which is cut to the object's width of
    // 200; the other three edges are inside and stay as scaled.
    const Rect expected{20, 180, 60, 200};
    EXPECT_TRUE(EqualRect(&getChipPartsPtr(o)->parts[kChipRightFillet].rect, &expected));
}

TEST_F(ChipRecordTest, RepositionKeepsTheRegionsCentredAndOnlyClearsFlagsOfOtherKinds) {
    OBJ** ref = chipObject(Rect{100, 100, 140, 200});
    teach(ref);
    OBJ** o = chipObject(Rect{300, 300, 350, 420}); // 10 taller, 20 wider
    teach(o);
    (**o).inspected = 1;
    (**o).flags |= kObjFlagNG;
    repositionChipParam(o, ref);
    const Chip* c = getChipPartsPtr(o);
    // Regions move by half the growth and keep their size: 5 down and 10 right takes {8, 25, 32,
    // 75} to {13, 35, 37, 85}, and the centre from (50, 20) to (60, 25).
    const Rect body{13, 35, 37, 85};
    EXPECT_TRUE(EqualRect(&c->parts[kChipBody].rect, &body));
    EXPECT_EQ(c->parts[kChipBody].gravity.h, 60);
    EXPECT_EQ(c->parts[kChipBody].gravity.v, 25);
    EXPECT_EQ(c->parts[kChipBody].size, 50 * 24); // sizes stay
    EXPECT_EQ(c->result[kChipBody].color_match, 0);
    EXPECT_EQ((**o).inspected, 0);

    OBJ** plain = chipObject(Rect{300, 300, 350, 420}, kKindRECT);
    teach(plain);
    (**plain).inspected = 1;
    (**plain).flags |= kObjFlagNG | kObjFlagSelected;
    const Chip before = *getChipPartsPtr(plain);
    repositionChipParam(plain, ref);
    EXPECT_EQ((**plain).inspected, 0);
    // The selected flag was set together with NG, so this shows that the NG bit alone is cleared
    // and other bits survive.
    const UInt32 flags = (**plain).flags;
    EXPECT_EQ(flags, UInt32(kObjFlagSelected));
    EXPECT_EQ(std::memcmp(&before, getChipPartsPtr(plain), sizeof(Chip)), 0);
    // Either object may be null; the calls only have to return.
    repositionChipParam(nullptr, ref);
    repositionChipParam(o, nullptr);
}

TEST_F(ChipRecordTest, OutlinePointsLieAroundTheObjectCentre) {
    OBJ** o = chipObject(Rect{200, 300, 240, 400});
    teach(o);
    EXPECT_EQ(getChipPartsFilletPoints(o, nullptr), 0);
    const ChipPointDictionary d = getChipPartsPointArray(o, nullptr, 1, 2);
    ASSERT_EQ(d.count("pointArray"), 1u);
    ASSERT_EQ(d.count("innerPointArray"), 1u);
    const std::vector<NSPoint>& outer = d.at("pointArray");
    const std::vector<NSPoint>& inner = d.at("innerPointArray");
    ASSERT_EQ(outer.size(), 5u);
    ASSERT_EQ(inner.size(), 5u);
    // Object centre (350, 220) plus (1, 2); the frame centre is (50, 20).
    const float outerExpected[5][2] = {{351, 222}, {391, 212}, {311, 212}, {311, 232}, {391, 232}};
    // The order is centre, then the corners right, left, left, right, the first two with the
    // smaller y. Outer corners lie 40 from the centre sideways, inner ones 25, and both 10 up or
    // down.
    const float innerExpected[5][2] = {{351, 222}, {376, 212}, {326, 212}, {326, 232}, {376, 232}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(outer[std::size_t(i)].x, outerExpected[i][0]) << i;
        EXPECT_FLOAT_EQ(outer[std::size_t(i)].y, outerExpected[i][1]) << i;
        EXPECT_FLOAT_EQ(inner[std::size_t(i)].x, innerExpected[i][0]) << i;
        EXPECT_FLOAT_EQ(inner[std::size_t(i)].y, innerExpected[i][1]) << i;
    }
    // This object was never taught, so there are no points at all, not even empty arrays under the
    // two keys.
    OBJ** none = chipObject(Rect{0, 0, 40, 100});
    EXPECT_TRUE(getChipPartsPointArray(none, nullptr, 0, 0).empty());
    EXPECT_FALSE(IsChipParts3DAvailable(none, nullptr));
}

} // namespace
