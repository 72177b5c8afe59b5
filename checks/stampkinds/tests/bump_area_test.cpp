// The bump area of a bump object as the board view's drags make it: the words a drag of either
// handle leaves, the refusal of a turned object with its text, the area cleared when the object's
// rectangle is taken whole or the area falls outside, and the operator's answer to the question.
// The pixel areas of the two sizes, with the sizes' defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "checks/stampkinds/bump_area.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/rect_compare.h"

namespace q7n::test::bump_area {
namespace {

using stampkinds::BumpArea;

constexpr Rect kObject{100, 200, 180, 320}; // 120 wide, 80 high

class BumpAreaTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu = [this](const std::vector<std::string>& items,
                                                                     Point, short, bool) {
            menus.push_back(items);
            return answer;
        };
    }
    OBJ** bump(BumpArea area = {}, SInt16 rollFlag = 0) {
        OBJ** o = newObj();
        (**o).kind = kKindCCCC;
        (**o).rect = kObject;
        (**o).rollFlag = rollFlag;
        stampkinds::setBumpArea(o, area);
        return o;
    }

    hooks::Hooks<ui::UiInputHooks>::Scoped input_;
    std::vector<std::vector<std::string>> menus;
    short answer = 2;
};

// The words a drag leaves: the bottom-right handle keeps the area's corner and ends it at the new
// rectangle's; the top-left handle moves the corner and keeps the far corner, or takes the new
// rectangle's size when there was no area.
TEST(BumpAreaDrag, EachHandleMovesItsOwnCorner) {
    struct Case {
        const char* name;
        BumpArea old;
        Rect drawn;
        short part;
        BumpArea expected;
    };
    const Case cases[] = {
        {"bottom-right, no area yet", {}, {100, 200, 160, 300}, 2, {0, 0, 60, 100}},
        {"bottom-right, an area inset", {10, 20, 40, 60}, {100, 200, 160, 300}, 2, {10, 20, 50, 80}},
        {"top-left, no area yet", {}, {110, 230, 170, 310}, 1004, {10, 30, 60, 80}},
        {"top-left, an area inset", {10, 20, 40, 60}, {120, 230, 180, 320}, 1004, {20, 30, 30, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BumpArea got = stampkinds::bumpAreaAfterDrag(kObject, c.old, c.drawn, c.part);
        EXPECT_EQ(got, c.expected) << got.top << " " << got.left << " " << got.height << " " << got.width;
    }
}

TEST_F(BumpAreaTest, ADragBecomesTheAreaOnlyWhenTheOperatorSaysSo) {
    struct Case {
        const char* name;
        BumpArea old;
        SInt16 rollFlag;
        Rect drawn;
        short part;
        short answer;
        short result;
        BumpArea after;
        int alerts, menus;
    };
    const Rect inside{110, 210, 160, 300}, around{90, 190, 200, 340};
    const BumpArea area{10, 20, 40, 60};
    const Case cases[] = {
        {"turned, with an area: refused", area, 1, inside, 2, 2, 1, area, 1, 0},
        {"turned, without an area: resized", {}, 1, inside, 2, 2, 0, {}, 0, 0},
        {"the whole object taken: area cleared", area, 0, around, 2, 2, 0, {}, 0, 0},
        {"answered as the frame", {}, 0, inside, 2, 2, 1, {0, 0, 50, 90}, 0, 1},
        {"answered no, the area still inside", area, 0, {100, 200, 170, 300}, 2, 1, 0, area, 0, 1},
        {"answered no, the area outside", area, 0, {100, 200, 140, 300}, 2, 1, 0, {}, 0, 1},
        {"another handle", area, 0, inside, 3, 2, 0, area, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        menus.clear();
        answer = c.answer;
        OBJ** o = bump(c.old, c.rollFlag);
        const int before = alerts(stampkinds::kBumpTurnedText);
        EXPECT_EQ(Resize_C4Bump(o, c.drawn, c.part, Point{50, 60}), c.result);
        EXPECT_EQ(stampkinds::getBumpArea(o), c.after);
        EXPECT_EQ(alerts(stampkinds::kBumpTurnedText) - before, c.alerts);
        ASSERT_EQ(int(menus.size()), c.menus);
        if (c.menus) {
            EXPECT_EQ(menus[0], (std::vector<std::string>{"Non", "Is this an Bump Array frame?"}));
        }
        EXPECT_EQ((**o).rect, kObject) << "the object itself is the board view's to change";
    }
}

// The pixel areas of the sizes (200 dpi, 10 um units): pi (v / 20)^2 / 5, half the divisor when
// zoomed; sizes of 0 or below take their defaults in the object first.
TEST_F(BumpAreaTest, TheSizesInPixelsWithTheirDefaults) {
    struct Case {
        SInt16 standard, minimum;
        bool zoomed;
        SInt16 storedStd, storedMin;
    };
    const Case cases[] = {{400, 300, false, 400, 300}, {0, -5, false, 90, 45}, {400, 300, true, 400, 300}};
    for (const Case& c : cases) {
        OBJ** o = bump();
        if (c.zoomed) (**o).flags |= kObjFlagZoomed;
        obj::set<SInt16>(o, kObjBumpDiameter, c.standard);
        obj::set<SInt16>(o, kObjBumpMinDiameter, c.minimum);
        double s = 0, m = 0;
        calc_B4BumpSizeOfPix(o, &s, &m);
        const double k = c.zoomed ? 2.5 : 5.0;
        EXPECT_NEAR(s, M_PI * std::pow(c.storedStd / 20.0, 2) / k, 1e-9);
        EXPECT_NEAR(m, M_PI * std::pow(c.storedMin / 20.0, 2) / k, 1e-9);
        EXPECT_EQ(obj::get<SInt16>(o, kObjBumpDiameter), c.storedStd);
        EXPECT_EQ(obj::get<SInt16>(o, kObjBumpMinDiameter), c.storedMin);
    }
}

} // namespace
} // namespace q7n::test::bump_area
