// The angle check without the measuring program: the judgement of returned angles, a pack's angle
// child and angle area, the submission's early outs, and the angle limit menu driven through a
// scripted pop-up menu and float input panel on objects made as the editor makes them.
#include "checks/measure/angle_check.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "checks/measure/angle_link.h"
#include "files/stamp_reference_registration.h"
#include "machine/lighting_state.h"
#include "machine/origin_return.h"
#include "model/objects/angle_fields.h"
#include "model/objects/obj_info.h"
#include "model/objects/store_hooks.h"
#include "model/stamps/stamp_hooks.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::test {
namespace {

namespace af = q7n::obj::angle;
using q7n::measure::angleJudge;

SInt16 limitOf(OBJ** o) {
    return obj::get<SInt16>(o, af::kLimit);
}
SInt16 angleOf(OBJ** o) {
    return obj::get<SInt16>(o, af::kAngle);
}
UInt16 filterWordOf(OBJ** o) {
    return obj::get<UInt16>(o, af::kFilterBits);
}
bool isAngleNG(OBJ** o) {
    return ((**o).flags & kObjFlagNG) != 0;
}

class AngleCheck : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        // Finding an object reads its first picture, which gives it a picture table that goes
        // with the object, as in the application.
        files::registerStampReferencePictures();
        measure::setMeasurementq7nState(-1); // no program: nothing may be sent
    }
    void TearDown() override {
        measure::setMeasurementq7nState(0);
        PackTest::TearDown();
    }
    hooks::Hooks<model::ObjectStoreHooks>::Scoped storeGuard_;
    hooks::Hooks<model::StampHooks>::Scoped stampGuard_;

    // An angle object on side A as the editor places it: 60 x 80 pixels, zoomed.
    OBJ** angleObject(SInt16 limit, Rect r = Rect{100, 100, 160, 180}, long side = kSideA) {
        SideScope s(side);
        OBJ** o = newObj();
        (**o).kind = kKindANGLE;
        (**o).rect = r;
        (**o).viewRect = r;
        (**o).flags = kObjFlagZoomed;
        obj::set<SInt16>(o, af::kLimit, limit);
        return o;
    }
    // A pack whose children are made from stamps of the given kinds, each 40 x 60.
    OBJ** packOf(const std::vector<SInt16>& kinds) {
        std::vector<std::pair<OBJ**, std::pair<double, double>>> children;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            children.push_back(
                {makeStamp("A" + std::to_string(i), Rect{0, 0, 40, 60}, kinds[i]), {double(i) * 70 - 70, 0}});
        OBJ** pack = makePack(Rect{100, 100, 200, 320}, children);
        SymObject(pack, kSymMake, nullptr);
        return pack;
    }
};

// ---- Judgement ---------------------------------------------------------------------------------

struct JudgeCase {
    const char* name;
    SInt16 limit;
    float degrees;
    SInt16 stored;
    bool ng;
};

const JudgeCase kJudgeCases[] = {
    {"just under the limit is good", 5, 0.59f, 5, false},
    {"the next tenth is NG", 5, 0.6f, 6, true},
    {"negative truncates toward zero", 5, -0.55f, -5, false},
    {"negative beyond the limit is NG", 5, -0.61f, -6, true},
    {"on the limit is good", 12, 1.2f, 12, false},
    {"seven tenths stay seven", 7, 0.7f, 7, false},
    {"tracking passes 35.9 degrees", 359, 35.9f, 359, false},
    {"tracking fails 36 degrees", 359, 36.0f, 360, true},
    {"no angle found is NG", 60, -360.0f, af::kNoAngle, true},
    {"not a number reads as no angle", 60, std::numeric_limits<float>::quiet_NaN(), af::kNoAngle, true},
    {"a wild value reads as no angle", 60, 1.0e9f, af::kNoAngle, true},
};

class AngleJudgement : public AngleCheck, public ::testing::WithParamInterface<JudgeCase> {};

TEST_P(AngleJudgement, StoresTenthsAndJudgesByMagnitude) {
    const JudgeCase& c = GetParam();
    OBJ** o = angleObject(c.limit);
    obj::set<UInt16>(o, af::kFilterBits, UInt16(af::kPending | af::kFilterGray | af::kFilterContrastAT));
    angleJudge(o, c.degrees);
    EXPECT_EQ(angleOf(o), c.stored);
    EXPECT_EQ(isAngleNG(o), c.ng);
    EXPECT_EQ((**o).ngCode, c.ng ? af::kNgAngle : 0);
    EXPECT_EQ(filterWordOf(o), af::kFilterGray | af::kFilterContrastAT) << "pending cleared, filters kept";
}

INSTANTIATE_TEST_SUITE_P(Angles, AngleJudgement, ::testing::ValuesIn(kJudgeCases),
                         [](const ::testing::TestParamInfo<JudgeCase>& param) {
                             std::string s;
                             for (const char* p = param.param.name; *p; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

// A good judgement leaves an NG that another check found.
TEST_F(AngleCheck, AGoodAngleKeepsAnEarlierNG) {
    OBJ** o = angleObject(50);
    (**o).flags |= kObjFlagNG;
    (**o).ngCode = 22;
    angleJudge(o, 1.0f);
    EXPECT_TRUE(isAngleNG(o));
    EXPECT_EQ((**o).ngCode, 22);
    EXPECT_EQ(angleOf(o), 10);
}

// The pack's first angle child takes the pack's angle and NG; the second and the other children
// are left alone.
TEST_F(AngleCheck, APacksFirstAngleChildTakesTheResult) {
    OBJ** pack = packOf({kKindRECT, kKindANGLE, kKindANGLE});
    OBJ** first = child(pack, 1);
    OBJ** second = child(pack, 2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(measure::angleChildOf(pack), first);
    obj::set<SInt16>(pack, af::kLimit, 10);
    angleJudge(pack, -1.5f);
    EXPECT_TRUE(isAngleNG(pack));
    EXPECT_EQ((**pack).ngCode, af::kNgAngle);
    EXPECT_EQ(angleOf(first), -15);
    EXPECT_TRUE(isAngleNG(first));
    EXPECT_EQ((**first).ngCode, af::kNgAngle);
    EXPECT_EQ(angleOf(second), 0);
    EXPECT_FALSE(isAngleNG(second));
    EXPECT_FALSE(isAngleNG(child(pack, 0)));

    angleJudge(pack, 0.3f);
    EXPECT_EQ(angleOf(first), 3) << "a good angle is shown on the child too";
}

TEST_F(AngleCheck, APackWithoutAngleChildHasNone) {
    OBJ** pack = packOf({kKindRECT, kKindRECT});
    EXPECT_EQ(measure::angleChildOf(pack), nullptr);
    EXPECT_EQ(measure::angleChildOf(angleObject(5)), nullptr);
    obj::set<SInt16>(pack, af::kLimit, 5);
    angleJudge(pack, 2.0f);
    EXPECT_TRUE(isAngleNG(pack));
}

// ---- Angle area of a pack ----------------------------------------------------------------------

struct AreaCase {
    const char* name;
    Rect r;
    int insetLong, insetShort;
    Rect expected;
};

const AreaCase kAreaCases[] = {
    {"no insets", {0, 0, 100, 200}, 0, 0, {0, 0, 100, 200}},
    {"wide: long is horizontal", {0, 0, 100, 200}, 10, 20, {20, 20, 80, 180}},
    {"tall: long is vertical", {0, 0, 200, 100}, 10, 20, {20, 20, 180, 80}},
    {"square: height is the long side", {0, 0, 100, 100}, 10, 0, {10, 0, 90, 100}},
    {"negative grows", {50, 50, 150, 250}, -25, -10, {40, 0, 160, 300}},
    {"truncated to whole pixels", {0, 0, 33, 77}, 5, 5, {1, 3, 32, 74}},
    {"negative truncates toward zero", {0, 0, 33, 77}, -5, -5, {-1, -3, 34, 80}},
};

TEST(AngleArea, InsetsAlongTheLongAndShortSides) {
    for (const AreaCase& c : kAreaCases) {
        const Rect got = measure::angleAreaInset(c.r, c.insetLong, c.insetShort);
        EXPECT_TRUE(got.top == c.expected.top && got.left == c.expected.left &&
                    got.bottom == c.expected.bottom && got.right == c.expected.right)
            << c.name << ": " << got.top << "," << got.left << "," << got.bottom << "," << got.right;
    }
}

TEST_F(AngleCheck, APacksAngleAreaUsesItsOwnInsets) {
    OBJ** pack = packOf({kKindRECT});
    (**pack).rect = Rect{100, 100, 200, 300};
    obj::set<SInt16>(pack, af::kInsetLong, 10);
    obj::set<SInt16>(pack, af::kInsetShort, -20);
    const Rect a = getAngkeAreaInPack(pack);
    EXPECT_EQ(a.top, 80);
    EXPECT_EQ(a.bottom, 220);
    EXPECT_EQ(a.left, 120);
    EXPECT_EQ(a.right, 280);
}

// ---- Submission without the program -------------------------------------------------------------

// An object too small to show a measurable edge is NG with no angle, and its limit goes.
TEST_F(AngleCheck, TooSmallAnObjectIsNGWithoutAngle) {
    struct Small {
        Rect r;
        bool tooSmall;
    };
    const Small cases[] = {{{0, 0, 35, 80}, true}, {{0, 0, 36, 35}, true}, {{0, 0, 36, 36}, false}};
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 200, 200};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    for (const Small& c : cases) {
        OBJ** o = angleObject(50, c.r);
        EXPECT_FALSE(Send_Angle_Measure_Image(o, world, 0));
        EXPECT_EQ(limitOf(o), c.tooSmall ? 0 : 50);
        EXPECT_EQ(isAngleNG(o), c.tooSmall);
        EXPECT_EQ(angleOf(o), c.tooSmall ? af::kNoAngle : 0);
        EXPECT_EQ(filterWordOf(o) & af::kPending, 0) << "nothing was sent";
    }
    DisposeGWorld(world);
}

// Submitting a pack clears the limit of every angle child but the first and marks them finished;
// the first child's limit becomes the pack's only when an image can be sent.
TEST_F(AngleCheck, APacksSecondAngleChildIsNotMeasured) {
    OBJ** pack = packOf({kKindANGLE, kKindRECT, kKindANGLE});
    obj::set<SInt16>(child(pack, 0), af::kLimit, 15);
    obj::set<SInt16>(child(pack, 2), af::kLimit, 25);
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 400, 400};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    EXPECT_FALSE(Send_Angle_Measure_Image(pack, world, 0)) << "no program";
    EXPECT_EQ(limitOf(child(pack, 0)), 15);
    EXPECT_EQ(limitOf(child(pack, 2)), 0);
    EXPECT_EQ((**child(pack, 0)).inspected, 1);
    EXPECT_EQ((**child(pack, 2)).inspected, 1);
    EXPECT_EQ((**child(pack, 1)).inspected, 0);
    EXPECT_EQ(filterWordOf(pack) & af::kPending, 0);
    DisposeGWorld(world);
}

// A program that was available and has gone: the image never reaches it, so the object does not
// wait for an angle, the run is told nothing was sent, and the loss is reported once.
TEST_F(AngleCheck, AnImageTheProgramNeverGotLeavesTheObjectNotPending) {
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 300, 300};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    measure::setMeasurementq7nState(1); // found once; its port is gone
    OBJ** first = angleObject(50);
    obj::set<UInt16>(first, af::kFilterBits, af::kFilterGray);
    EXPECT_FALSE(Send_Angle_Measure_Image(first, world, 0));
    EXPECT_EQ(filterWordOf(first), af::kFilterGray);
    EXPECT_EQ(measure::measurementq7nState(), -1);
    OBJ** second = angleObject(50);
    EXPECT_FALSE(Send_Angle_Measure_Image(second, world, 0));
    EXPECT_EQ(filterWordOf(second), 0);
    EXPECT_EQ(alerts(measure::kAngleProcessLost), 1);
    DisposeGWorld(world);
}

// ---- The angle limit menu ------------------------------------------------------------------------

class AngleMenu : public AngleCheck {
protected:
    void SetUp() override {
        AngleCheck::SetUp();
        savedDOAL_ = gHasDOAL;
        gHasDOAL = 1;
        upeddata = 0;
        hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu =
            [this](const std::vector<std::string>& items, Point, short current, bool check) -> short {
            shown = items;
            shownCurrent = check ? current : 0;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i] == choose) return short(i + 1);
            return 0;
        };
        hooks::Hooks<machine::OriginHooks>::get().inputFloatNumVuzoWithTitle = [this](float* value,
                                                                                      const char* title) {
            typedTitle = title;
            typedFrom = *value;
            if (!typed) return 0;
            *value = *typed;
            return 1;
        };
    }
    void TearDown() override {
        gHasDOAL = savedDOAL_;
        AngleCheck::TearDown();
    }
    std::string checkedTitle() const {
        return shownCurrent > 0 ? shown[std::size_t(shownCurrent - 1)] : std::string();
    }

    std::string choose;
    std::optional<float> typed;
    std::vector<std::string> shown;
    short shownCurrent = 0;
    std::string typedTitle;
    float typedFrom = 0;
    hooks::Hooks<ui::UiInputHooks>::Scoped uiGuard_;
    hooks::Hooks<machine::OriginHooks>::Scoped angleGuard_;
    SInt32 savedDOAL_ = 0;
};

TEST_F(AngleMenu, ItemsShowAndCheckTheCurrentLimit) {
    struct Case {
        SInt16 limit;
        const char* checked;
        const char* myLimit;
    };
    const Case cases[] = {{0, "Non ", "my limit"}, {5, "0.5", "my limit"}, {10, "1.0", "my limit"},
                          {60, "6.0", "my limit"}, {7, "0.7", "0.7"},      {65, "6.5", "6.5"},
                          {359, "", "my limit"}};
    for (const Case& c : cases) {
        const auto items = measure::angleCheckMenuItems(c.limit, 0, false);
        ASSERT_EQ(items.size(), 14u);
        std::string checked;
        for (const auto& item : items)
            if (item.checked) checked = item.title;
        EXPECT_EQ(checked, c.checked) << "limit " << c.limit;
        EXPECT_EQ(items[13].title, c.myLimit) << "limit " << c.limit;
        EXPECT_EQ(items[13].tag, measure::kAngleMenuMyLimit);
    }
    const auto withDOAL = measure::angleCheckMenuItems(5, af::kLightingDOAL, true);
    ASSERT_EQ(withDOAL.size(), 16u);
    EXPECT_EQ(withDOAL[14].tag, measure::kAngleMenuSeparator);
    EXPECT_EQ(withDOAL[15].title, "DOAL");
    EXPECT_TRUE(withDOAL[15].checked);
    EXPECT_FALSE(measure::angleCheckMenuItems(5, 0, true)[15].checked);
}

// Limit 7 shows "0.7" in place of "my limit" and checks it.
TEST_F(AngleMenu, AnOwnLimitShowsItsValue) {
    OBJ** o = angleObject(7);
    choose = "nothing";
    EXPECT_FALSE(angleCheckMenuSelect(o, true));
    EXPECT_EQ(checkedTitle(), "0.7");
    EXPECT_EQ(shown.back(), "DOAL");
    EXPECT_EQ(limitOf(o), 7);
    EXPECT_EQ(upeddata, 0);
}

struct ChooseCase {
    const char* name;
    SInt16 limit;
    const char* choose;
    std::optional<float> typed;
    bool result;
    SInt16 limitAfter;
    bool changeBit;
};

const ChooseCase kChooseCases[] = {
    {"a fixed limit", 7, "1.0", {}, true, 10, true},
    {"not set", 30, "Non ", {}, true, 0, true},
    {"the same item still counts", 10, "1.0", {}, true, 10, false},
    {"an own limit typed", 10, "my limit", 1.26f, true, 13, true},
    {"an own limit cancelled", 10, "my limit", {}, false, 10, false},
    {"the same own limit", 7, "0.7", 0.7f, true, 7, false},
    {"nothing chosen", 10, "", {}, false, 10, false},
};

class AngleMenuChoice : public AngleMenu, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(AngleMenuChoice, StoresTheLimitAndMarksTheChange) {
    const ChooseCase& c = GetParam();
    OBJ** o = angleObject(c.limit);
    choose = c.choose;
    typed = c.typed;
    EXPECT_EQ(bool(angleCheckMenuSelect(o, true)), c.result);
    EXPECT_EQ(limitOf(o), c.limitAfter);
    EXPECT_EQ(((**o).changeBits & 0x2) != 0, c.changeBit);
    EXPECT_EQ(upeddata, c.result ? 1 : 0) << "the program is marked modified after any choice";
}

INSTANTIATE_TEST_SUITE_P(Menu, AngleMenuChoice, ::testing::ValuesIn(kChooseCases),
                         [](const ::testing::TestParamInfo<ChooseCase>& param) {
                             std::string s;
                             for (const char* p = param.param.name; *p; ++p)
                                 s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return s;
                         });

TEST_F(AngleMenu, TheOwnLimitPanelStartsFromTheLimit) {
    OBJ** o = angleObject(25);
    choose = "my limit";
    typed = 0.4f;
    EXPECT_TRUE(angleCheckMenuSelect(o, false));
    EXPECT_EQ(typedTitle, "my limit");
    EXPECT_FLOAT_EQ(typedFrom, 2.5f);
    EXPECT_EQ(limitOf(o), 4);
}

TEST_F(AngleMenu, DOALTogglesTheLighting) {
    OBJ** o = angleObject(5);
    choose = "DOAL";
    EXPECT_TRUE(angleCheckMenuSelect(o, true));
    EXPECT_EQ(obj::get<UInt8>(o, af::kLighting), af::kLightingDOAL);
    EXPECT_TRUE((**o).changeBits & 0x2);
    choose = "\xE2\x9C\x93 DOAL"; // the second mark of the menu is drawn into its title
    EXPECT_TRUE(angleCheckMenuSelect(o, true));
    EXPECT_EQ(obj::get<UInt8>(o, af::kLighting), 0);
    EXPECT_EQ(limitOf(o), 5);
}

// Without DOAL lighting on the machine, or when the caller does not offer it, there is no item.
TEST_F(AngleMenu, NoDOALItemWithoutDOAL) {
    OBJ** o = angleObject(5);
    choose = "nothing";
    angleCheckMenuSelect(o, false);
    EXPECT_EQ(shown.size(), 14u);
    gHasDOAL = 0;
    angleCheckMenuSelect(o, true);
    EXPECT_EQ(shown.size(), 14u);
}

// With the apply-to-same-stamp flag the limit and lighting reach the other objects of the stamp
// on both sides and among pack children, and never the unstamped ones.
TEST_F(AngleMenu, SameStampCopiesReachOnlyThatStamp) {
    OBJ** stamp = makeStamp("ANG", Rect{0, 0, 60, 80}, kKindANGLE);
    const SInt16 number = (**stamp).stampNo;
    OBJ** edited = angleObject(5);
    (**edited).stampNo = number;
    obj::set<UInt8>(edited, kObjKindByte219, 0x2);
    OBJ** sideB = angleObject(5, Rect{0, 0, 60, 80}, kSideB);
    (**sideB).stampNo = number;
    OBJ** unstamped = angleObject(5);
    OBJ** other = angleObject(5);
    (**other).stampNo = SInt16(number + 50);
    OBJ** pack = packOf({kKindANGLE});
    (**child(pack, 0)).stampNo = number;

    choose = "2.0";
    EXPECT_TRUE(angleCheckMenuSelect(edited, true));
    for (OBJ** o : {edited, sideB, stamp, child(pack, 0)}) EXPECT_EQ(limitOf(o), 20);
    EXPECT_EQ(limitOf(unstamped), 5);
    EXPECT_EQ(limitOf(other), 5);

    // The flag on an unstamped object reaches nobody.
    obj::set<UInt8>(unstamped, kObjKindByte219, 0x2);
    choose = "3.0";
    EXPECT_TRUE(angleCheckMenuSelect(unstamped, true));
    EXPECT_EQ(limitOf(unstamped), 30);
    for (OBJ** o : {edited, sideB, stamp}) EXPECT_EQ(limitOf(o), 20);

    // Without the flag nothing is copied.
    obj::set<UInt8>(edited, kObjKindByte219, 0);
    choose = "0.5";
    EXPECT_TRUE(angleCheckMenuSelect(edited, true));
    EXPECT_EQ(limitOf(sideB), 20);
}

// Choosing the limit already set changes no limit, yet dates the edited object and the objects its
// stamp reaches: a modification day on the board sides, a time stamp on the stamp side.
TEST_F(AngleMenu, TheSameItemStillDatesTheObjectsItReaches) {
    FakeClock clock;
    OBJ** stamp = makeStamp("ANG", Rect{0, 0, 60, 80}, kKindANGLE);
    OBJ** edited = angleObject(10);
    OBJ** sideB = angleObject(10, Rect{0, 0, 60, 80}, kSideB);
    for (OBJ** o : {edited, sideB}) {
        (**o).stampNo = (**stamp).stampNo;
        ASSERT_EQ(clearInfo(o), 1);
    }
    obj::set<UInt8>(edited, kObjKindByte219, 0x2);
    auto modifyDay = [](OBJ** o) {
        ObjInfo info{};
        EXPECT_TRUE(getObjDatas(o, &info));
        return info.modifyDay;
    };
    const UInt32 before = modifyDay(edited);
    const std::string stampedBefore((**stamp).timeStamp);
    clock.advanceSeconds(3600);

    choose = "1.0";
    EXPECT_TRUE(angleCheckMenuSelect(edited, true));
    EXPECT_EQ(limitOf(edited), 10);
    EXPECT_FALSE((**edited).changeBits & 0x2);
    EXPECT_EQ(upeddata, 1);
    EXPECT_EQ(modifyDay(edited), before + 3600);
    EXPECT_EQ(modifyDay(sideB), before + 3600);
    EXPECT_NE(std::string((**stamp).timeStamp), stampedBefore) << "the stamp's edit time stamped";
}

} // namespace
} // namespace q7n::test
