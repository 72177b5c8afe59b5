// The Doughnut object's record and geometry: a new Doughnut gets every default at its own offset
// and width and nothing else of the record moves; the ring's inner area is inset by a percentage
// of the smaller side but never by less than one pixel; a pad grows into a ring round it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "checks/stampkinds/doughnut_stamp.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/obj_lists.h"

namespace doughnut_stamp_test {

namespace dn = q7n::obj::doughnut;
using q7n::obj::get;
using q7n::obj::set;

struct DoughnutObj {
    OBJ** o = newObj();
    ~DoughnutObj() { disposeObj(o); }
};

struct FieldDefault {
    std::size_t offset;
    int width; // bytes
    long value;
};

// Every field a new Doughnut object sets, with its width: a field written one byte off or with
// the wrong width spoils its neighbour, which the untouched-bytes check below sees.
const std::vector<FieldDefault> kDefaults = {
    {dn::kStartAngle2, 2, 180}, {dn::kArcAngle2, 2, 0},
    {dn::kStartAngle1, 2, 0},   {dn::kArcAngle1, 2, 0},
    {dn::kInset, 1, 8},         {dn::kSens, 1, 16},
    {dn::kArea, 1, 1},          {dn::kRgb, 1, 3},
    {dn::kShape, 1, 0},         {dn::kShortNGOnly, 1, 0},
    {dn::kDetectBridge, 2, 0},  {dn::kRedEyeCheck, 2, 0},
    {dn::kRedEyeVolume, 2, 50}, {dn::kRedEyeSense, 2, 6500},
    {dn::kRedEyeDOAL, 2, 0},    {dn::kFoilResult, 2, 0},
    {kObjKind, 2, kKindDONUT},  {kObjWorldNo, 1, 4},
};

static long fieldValue(OBJ** o, const FieldDefault& f) {
    return f.width == 1 ? long(get<UInt8>(o, f.offset)) : long(get<SInt16>(o, f.offset));
}

TEST(DoughnutStamp, InitSetsEveryDefaultAndLeavesTheRestOfTheRecord) {
    DoughnutObj d;
    ASSERT_NE(d.o, nullptr);
    std::memset(*d.o, 0xA5, sizeof(OBJ));
    std::vector<unsigned char> before(sizeof(OBJ));
    std::memcpy(before.data(), *d.o, sizeof(OBJ));

    initDoughnut(d.o);

    std::vector<bool> owned(sizeof(OBJ), false);
    for (const FieldDefault& f : kDefaults) {
        EXPECT_EQ(fieldValue(d.o, f), f.value) << "offset " << f.offset;
        for (int i = 0; i < f.width; ++i) owned[f.offset + std::size_t(i)] = true;
    }
    const auto* after = reinterpret_cast<const unsigned char*>(*d.o);
    for (std::size_t i = 0; i < sizeof(OBJ); ++i)
        if (!owned[i]) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i << " changed";
        }
    // The switches and the newer-format marker belong to the object, not to the defaults.
    EXPECT_EQ(get<UInt8>(d.o, dn::kSwitches), 0xA5);
    EXPECT_EQ(get<UInt8>(d.o, dn::kNewerFormat), 0xA5);
    std::memset(*d.o, 0, sizeof(OBJ)); // no stray handle ids for the disposal
}

TEST(DoughnutStamp, InitOnNoObjectDoesNothing) {
    initDoughnut(nullptr);
    OBJ* none = nullptr;
    initDoughnut(&none);
    Rect outer{1, 2, 3, 4}, inner{5, 6, 7, 8};
    RectDoughnut(&none, &outer, &inner);
    EXPECT_EQ(outer.right, 4);
    EXPECT_EQ(inner.right, 8);
}

struct InnerCase {
    const char* what;
    Rect rect;
    int inset;
    short expected; // inset on every side
};

TEST(DoughnutStamp, InnerAreaInsetByPercentOfTheSmallerSideAtLeastOnePixel) {
    const InnerCase cases[] = {
        {"square, default 8 %", {100, 200, 200, 300}, 8, 8},
        {"wide: the height decides", {0, 0, 40, 100}, 8, 3}, // 3.2 → 3
        {"tall: the width decides", {0, 0, 100, 40}, 8, 3},
        {"inset 0 still leaves a one-pixel ring", {0, 0, 100, 100}, 0, 1},
        {"a small object keeps a one-pixel ring", {0, 0, 5, 5}, 8, 1}, // 0.4 → 1
        {"truncated, not rounded", {0, 0, 99, 99}, 10, 9},             // 9.9 → 9
        {"a negative inset reads as one pixel", {0, 0, 50, 50}, -20, 1},
        {"one axis below a pixel: the other's floor is 1", {0, 0, 4, 200}, 10, 1},
        {"half the side closes the ring", {10, 10, 30, 50}, 50, 10},
    };
    for (const InnerCase& c : cases) {
        DoughnutObj d;
        initDoughnut(d.o);
        (**d.o).rect = c.rect;
        set<SInt8>(d.o, dn::kInset, SInt8(c.inset));
        Rect outer{}, inner{};
        RectDoughnut(d.o, &outer, &inner);
        EXPECT_EQ(std::memcmp(&outer, &c.rect, sizeof(Rect)), 0) << c.what;
        EXPECT_EQ(inner.top, c.rect.top + c.expected) << c.what;
        EXPECT_EQ(inner.left, c.rect.left + c.expected) << c.what;
        EXPECT_EQ(inner.bottom, c.rect.bottom - c.expected) << c.what;
        EXPECT_EQ(inner.right, c.rect.right - c.expected) << c.what;
        // Either output may be left out.
        Rect only{};
        RectDoughnut(d.o, nullptr, &only);
        EXPECT_EQ(std::memcmp(&only, &inner, sizeof(Rect)), 0) << c.what;
    }
}

struct OuterCase {
    const char* what;
    Rect pad;
    int inset;
    Rect expected;
};

TEST(DoughnutStamp, PadGrowsIntoARingRoundIt) {
    const OuterCase cases[] = {
        // f = 100 / 92: 84 × f − 84 = 7.3 → 7.
        {"default inset", {100, 100, 184, 184}, 8, {93, 93, 191, 191}},
        // the smaller side decides: 20 × 100/80 − 20 = 5.
        {"wide pad", {0, 0, 20, 60}, 20, {-5, -5, 25, 65}},
        {"inset 0 still grows by a pixel", {10, 10, 30, 30}, 0, {9, 9, 31, 31}},
        // Above 99 the pad grows by its own smaller side rather than divide by zero.
        {"inset 100", {50, 50, 60, 70}, 100, {40, 40, 70, 80}},
        {"inset 127", {50, 50, 60, 70}, 127, {40, 40, 70, 80}},
        // 99: f = 100, grows by 99 × 10.
        {"inset 99", {100, 100, 110, 110}, 99, {-890, -890, 1100, 1100}},
        {"past the coordinate range stops at its edge",
         {0, 0, 1000, 1000},
         99,
         {-32768, -32768, 32767, 32767}},
    };
    for (const OuterCase& c : cases) {
        DoughnutObj d;
        initDoughnut(d.o);
        set<SInt8>(d.o, dn::kInset, SInt8(c.inset));
        Rect r = c.pad;
        OuterRectDoughnut(d.o, &r);
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
    }
}

TEST(DoughnutStamp, SectorStartIsCentredOnTheTurnedStart) {
    struct Case {
        int start, arc, turn, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0},         {90, 40, 0, 70}, {180, 60, 90, 240}, {300, 20, 90, 20}, // 390 → 30, less 10
        {270, 0, 90, 360},                                                            // exactly 360 stays
        {350, 100, 270, 210},                                                         // 620 → 260, less 50
    };
    for (const Case& c : cases)
        EXPECT_EQ(q7n::stampkinds::doughnutSectorStart(c.start, c.arc, c.turn), c.expected)
            << c.start << " " << c.arc << " " << c.turn;
}

} // namespace doughnut_stamp_test
