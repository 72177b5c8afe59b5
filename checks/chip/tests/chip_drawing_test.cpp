// The chip object's drawing, probed by pixels in a 32-bit world: the frame and the electrode-end
// bars, the NG marks of a judged chip (red and pink region frames, the angle line, the shift arrow,
// the found offset), an upright chip, and the editor's profile graph.
#include <cstring>
#include <optional>
#include <vector>

#include "checks/chip/chip_drawing.h"
#include "checks/chip/chip_param.h"
#include "imaging/quartz/port_painter.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace {

constexpr RGBColor kChipTestBase{0x2020, 0x2020, 0x2020};
constexpr RGBColor kChipTestFrame{0, 0xFFFF, 0};

enum class ChipTint { Base, Green, Red, Pink, Other };

// What a pixel shows; a smoothed line lying between two rows tints both at half strength, so a
// colour is told by its leading channel.
ChipTint chipTintOf(RGBColor c) {
    const int r = c.red >> 8, g = c.green >> 8, b = c.blue >> 8;
    if (r < 0x30 && g < 0x30 && b < 0x30) return ChipTint::Base;
    if (r > 0xD0 && g >= 0x60 && g < 0xB0 && b >= 0x60 && b < 0xB0) return ChipTint::Pink;
    if (g > r + 0x30 && g > b + 0x30) return ChipTint::Green;
    if (r > g + 0x40 && r > b + 0x40) return ChipTint::Red;
    return ChipTint::Other;
}

struct ChipArrow {
    float x1, y1, x2, y2, cx, cy, angle;
};

class ChipDrawingTest : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        q7n::quartz::registerQuartz();
        const Rect bounds{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        saved.emplace(world);
        RGBForeColor(&kChipTestBase);
        PaintRect(&bounds);
        RGBForeColor(&kChipTestFrame);
        PenSize(1, 1);
        q7n::chip::chipDrawingHooks().ArrowLineAngle = [this](float x1, float y1, float x2, float y2,
                                                              float cx, float cy, float angle) {
            arrows.push_back(ChipArrow{x1, y1, x2, y2, cx, cy, angle});
        };
    }
    void TearDown() override {
        saved.reset();
        DisposeGWorld(world);
        StoreTest::TearDown();
    }

    ChipTint at(short h, short v) {
        RGBColor c{};
        GetCPixel(h, v, &c);
        return chipTintOf(c);
    }
    // Pixels of r (right and bottom exclusive) of the tint.
    int count(Rect r, ChipTint t) {
        int n = 0;
        for (short v = r.top; v < r.bottom; ++v)
            for (short h = r.left; h < r.right; ++h) n += at(h, v) == t;
        return n;
    }
    // Whether the outline of r is drawn in the tint: each side mostly, probed one pixel either
    // side of the edge (the port's outline of r runs along its top - 1 and its right).
    bool framed(Rect r, ChipTint t) {
        // A line crossing a side may cover a few of its pixels.
        const short len = short(r.right - r.left - 8);
        const short hei = short(r.bottom - r.top - 8);
        const Rect sides[4] = {
            {short(r.top - 1), short(r.left + 2), short(r.top + 2), short(r.right - 2)},
            {short(r.bottom - 2), short(r.left + 2), short(r.bottom + 1), short(r.right - 2)},
            {short(r.top + 2), short(r.left - 1), short(r.bottom - 2), short(r.left + 2)},
            {short(r.top + 2), short(r.right - 2), short(r.bottom - 2), short(r.right + 1)}};
        return count(sides[0], t) >= len && count(sides[1], t) >= len && count(sides[2], t) >= hei &&
               count(sides[3], t) >= hei;
    }

    // A judged chip object whose record's results are those the check leaves: the regions found
    // where they were taught (landscape chip frame 100 x 40).
    OBJ** judgedChip(Rect r, bool ng = true) {
        OBJ** o = newObj();
        (**o).kind = kKindCHIP;
        (**o).rect = r;
        (**o).inspected = 1;
        if (ng) (**o).flags |= kObjFlagNG | kObjFlagPackGeometryMark;
        auto** u = reinterpret_cast<UniObj**>(NewHandleClear(kChipHandleSize));
        (**u).type = kChipDataTypeUniversal;
        addUniversalHandleTypes(o, u);
        Chip* c = getChipPartsPtr(o);
        initChipParam(c);
        const Rect rects[5] = {
            {10, 0, 30, 10}, {10, 10, 30, 25}, {8, 25, 32, 75}, {10, 75, 30, 90}, {10, 90, 30, 100}};
        for (int i = 0; i < 5; ++i) {
            c->parts[i].rect = rects[i];
            c->result[i].rect = rects[i];
            c->result[i].color_match = 100;
            c->result[i].size_match = 950;
        }
        return o;
    }

    GWorldPtr world = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved;
    std::vector<ChipArrow> arrows;
    q7n::hooks::Hooks<q7n::chip::ChipDrawingHooks>::Scoped restoreHooks;
};

// Object {100, 100, 140, 200} drawn at twice its size: view {200, 200, 280, 400}; the left electrode
// lies at {220, 220, 260, 250}, the body at {216, 250, 264, 350}, the right electrode at
// {220, 350, 260, 380}.
constexpr Rect kObjectRect{100, 100, 140, 200};
constexpr Rect kViewRect{200, 200, 280, 400};
constexpr Rect kLeftView{220, 220, 260, 250};
constexpr Rect kBodyView{216, 250, 264, 350};
constexpr Rect kRightView{220, 350, 260, 380};

TEST_F(ChipDrawingTest, FrameAndElectrodeBarsOnlyWithoutTheNGFlag) {
    OBJ** o = judgedChip(kObjectRect, false);
    getChipPartsPtr(o)->result[kChipBody].color_match = -500; // results alone draw nothing
    (**o).kindWord184 = 20;
    DrawChipParts(o, &kViewRect, 0, 0, 0);
    EXPECT_TRUE(framed(kViewRect, ChipTint::Green));
    // Bars 3 pixels deep left and right of the frame, as tall as it: their outer sides.
    EXPECT_GE(count(Rect{205, 196, 275, 199}, ChipTint::Green), 70);
    EXPECT_GE(count(Rect{205, 402, 275, 405}, ChipTint::Green), 70);
    EXPECT_EQ(count(Rect{195, 190, 285, 196}, ChipTint::Green), 0);
    EXPECT_EQ(count(Rect{195, 195, 285, 405}, ChipTint::Red), 0);
    EXPECT_EQ(count(Rect{195, 195, 285, 405}, ChipTint::Pink), 0);
    EXPECT_TRUE(arrows.empty());

    // Another kind draws nothing.
    const Rect elsewhere{300, 100, 340, 200};
    (**o).kind = kKindRECT;
    DrawChipParts(o, &elsewhere, 0, 0, 0);
    EXPECT_EQ(count(Rect{295, 95, 345, 205}, ChipTint::Green), 0);
}

TEST_F(ChipDrawingTest, FailedRegionsAreFramedRedForColourAndPinkForSizeWithTheAngleLine) {
    OBJ** o = judgedChip(kObjectRect);
    Chip* c = getChipPartsPtr(o);
    c->result[kChipRightElectrode].color_match = -420;
    c->result[kChipLeftElectrode].size_match = -300;
    c->result[kChipLeftElectrode].color_match = 420; // passed its colour
    (**o).kindWords198[1] = 7;                       // angle result
    DrawChipParts(o, &kViewRect, 0, 0, 0);
    EXPECT_TRUE(framed(kViewRect, ChipTint::Green));
    EXPECT_TRUE(framed(kRightView, ChipTint::Red));
    EXPECT_TRUE(framed(kLeftView, ChipTint::Pink));
    // The angle line joins the electrode centres (235, 240) and (365, 240), through the body.
    EXPECT_GE(count(Rect{238, 260, 242, 340}, ChipTint::Red), 80);
    // The body failed nothing: remembered, not framed.
    EXPECT_EQ(
        count(Rect{212, 260, 220, 340}, ChipTint::Red) + count(Rect{212, 260, 220, 340}, ChipTint::Pink), 0);
    EXPECT_TRUE(arrows.empty());
    // The colour and pen are given back.
    RGBColor fore;
    GetForeColor(&fore);
    EXPECT_EQ(chipTintOf(fore), ChipTint::Green);
}

TEST_F(ChipDrawingTest, AShiftedChipShowsTheArrowAlone) {
    OBJ** o = judgedChip(kObjectRect);
    (**o).kindWord184 = 15; // shift result, percent
    DrawChipParts(o, &kViewRect, 0, 0, 0);
    EXPECT_EQ(count(Rect{195, 195, 285, 405}, ChipTint::Red), 0);
    EXPECT_EQ(count(Rect{195, 195, 285, 405}, ChipTint::Pink), 0);
    ASSERT_EQ(arrows.size(), 1u);
    // From the body's centre up by its height, turned about its start.
    const ChipArrow& a = arrows[0];
    EXPECT_FLOAT_EQ(a.x1, 300);
    EXPECT_FLOAT_EQ(a.y1, 240);
    EXPECT_FLOAT_EQ(a.x2, 300);
    EXPECT_FLOAT_EQ(a.y2, 240 - 48);
    EXPECT_FLOAT_EQ(a.cx, 300);
    EXPECT_FLOAT_EQ(a.cy, 240);

    arrows.clear();
    (**o).kindWord184 = -15;
    DrawChipParts_NGDisp(o, world, &kViewRect, 12, 0, 0, 0);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_FLOAT_EQ(arrows[0].y2, 240 + 48);
    EXPECT_FLOAT_EQ(arrows[0].angle, 12);
}

TEST_F(ChipDrawingTest, TheFoundOffsetMovesTheMarksLowByteAcross) {
    OBJ** o = judgedChip(kObjectRect);
    getChipPartsPtr(o)->result[kChipBody].color_match = -420;
    // 5 pixels right (low byte), 3 up (high byte): twice that in the view.
    (**o).kindWords198[2] = SInt16(UInt16(0xFD05));
    DrawChipParts(o, &kViewRect, 0, 0, 0);
    EXPECT_TRUE(framed(Rect{210, 260, 258, 360}, ChipTint::Red));
    EXPECT_FALSE(framed(kBodyView, ChipTint::Red));
}

TEST_F(ChipDrawingTest, AnUprightChipIsTurnedBackFromItsChipFrame) {
    // 40 wide and 100 tall: the chip frame is the image turned a quarter counter-clockwise, so the
    // body {8, 25, 32, 75} of the frame lies at {25, 8, 75, 32} of the object.
    const Rect object{100, 300, 200, 340};
    OBJ** o = judgedChip(object);
    getChipPartsPtr(o)->result[kChipBody].size_match = -100;
    DrawChipParts(o, &object, 0, 0, 0);
    EXPECT_TRUE(framed(object, ChipTint::Green));
    EXPECT_TRUE(framed(Rect{125, 308, 175, 332}, ChipTint::Pink));
    // Bars above and below: their outer sides.
    EXPECT_GE(count(Rect{95, 305, 98, 335}, ChipTint::Green), 30);
    EXPECT_GE(count(Rect{201, 305, 204, 335}, ChipTint::Green), 30);
    EXPECT_EQ(count(Rect{88, 295, 95, 345}, ChipTint::Green), 0);
}

TEST_F(ChipDrawingTest, AWidePenDrawsTheFrameThreeWideAndIsGivenBack) {
    OBJ** o = judgedChip(kObjectRect, false);
    PenSize(5, 5);
    DrawChipParts(o, &kViewRect, 0, 0, 0);
    PenState pen;
    GetPenState(&pen);
    EXPECT_EQ(pen.pnSize.h, 5);
    // The frame is at most three pixels deep: nothing green five rows in.
    EXPECT_EQ(count(Rect{204, 220, 206, 380}, ChipTint::Green), 0);
    // The bars reach two pixels below the frame (extra 2 for a pen of 3 or more).
    EXPECT_GT(count(Rect{280, 195, 282, 200}, ChipTint::Green), 0);
}

TEST_F(ChipDrawingTest, TheProfileGraphShowsItsLinesAndNothingWhenEmpty) {
    OBJ** o = judgedChip(kObjectRect, false);
    drawSamplingInfo0(o);
    EXPECT_EQ(sampleCopy.count, 0);
    EXPECT_EQ(sampleCopy.object, o);
    const Rect graph{20, 20, 120, 220};
    drawSamplingInfo(&graph);
    EXPECT_EQ(count(Rect{15, 15, 125, 225}, ChipTint::Base), 110 * 210);

    sampleCopy.count = 100;
    sampleCopy.height = 100;
    for (int i = 0; i < 100; ++i) sampleCopy.values[i] = 20; // a flat profile
    sampleCopy.mean = 40;
    sampleCopy.meanPlusSigma = 80;
    drawSamplingInfo(&graph);
    // y maps onto the rectangle's rows: the profile at row 40, mu + sigma (green) at row 100.
    EXPECT_GE(count(Rect{38, 30, 42, 210}, ChipTint::Red), 170);
    EXPECT_GE(count(Rect{98, 30, 102, 210}, ChipTint::Green), 170);
    EXPECT_GE(count(Rect{78, 30, 82, 210}, ChipTint::Other), 170); // purple threshold at mu + sigma / 2
    EXPECT_GE(count(Rect{58, 30, 62, 210}, ChipTint::Other), 170); // white at mu
    EXPECT_EQ(count(Rect{44, 30, 56, 210}, ChipTint::Base), 12 * 180);
    sampleCopy.count = 0;
}

} // namespace
