// The chip check in the run on the simulated machine: five chips taught on a good board, then a
// board where one lies 6 pixels off its place, one is turned, one is moved across its pads, one
// has another body colour and one is missing. The turned chip's body size limit is tightened, so
// that it also fails its size.
#include <gtest/gtest.h>

#include <string>

#include "inspection/run/tests/chip/chip_board_scene.h"

namespace q7n::test::chipboard {
namespace {

std::string chipSlotText(int slot) {
    return getUniInspectionResultMessage(slot);
}

TEST_F(ChipBoardOnSimulator, FiveChipsAreJudgedWithTheirCodes) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    // The taught board: every chip is good where it was taught.
    judgeChips();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((**objects[i]).ngCode, 0);
        EXPECT_EQ((**objects[i]).flags & kObjFlagNG, 0u);
        const auto found = obj::chipFoundOffsetOf(objects[i]);
        EXPECT_EQ(found.h, 0);
        EXPECT_EQ(found.v, 0);
    }

    openCamera(faultyPath);
    captureField(faulty);
    judgeChips();
    constexpr SInt16 kExpected[5] = {0, kChipNGAngle, kChipNGShift, kChipNGColour, kChipNGNoChip};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((**objects[i]).ngCode, kExpected[i]);
        EXPECT_EQ(((**objects[i]).flags & kObjFlagNG) != 0, kExpected[i] != 0);
        EXPECT_EQ((**objects[i]).rect.left, taught[i].left) << "the taught place again";
        EXPECT_EQ((**objects[i]).rect.top, taught[i].top);
    }
    // The regions that failed: the recoloured body its colour, the turned body its tightened
    // size; the shifted chip's regions all pass.
    const auto negative = [&](std::size_t i, bool colour) {
        std::string out;
        const Chip* c = getChipPartsPtr(objects[i]);
        for (int j = 0; j < 5; ++j)
            if ((colour ? c->result[j].color_match : c->result[j].size_match) < 0) out += char('0' + j);
        return out;
    };
    EXPECT_EQ(negative(3, true), "2");
    EXPECT_EQ(negative(3, false), "");
    EXPECT_EQ(negative(1, false), "2");
    EXPECT_EQ(negative(2, true), "");
    EXPECT_EQ(negative(2, false), "");
    EXPECT_EQ(negative(0, true) + negative(0, false), "");
    // The good chip is found where it lies.
    const auto moved = obj::chipFoundOffsetOf(objects[0]);
    EXPECT_NEAR(moved.h, kMovedBy, 0.5);
    EXPECT_NEAR(moved.v, 0, 0.5);
    // The turned chip's angle and the shifted chip's shift (upwards: positive) are kept.
    EXPECT_GT(obj::get<SInt16>(objects[1], kObjChipAngleResult), kAngleLimit);
    EXPECT_LE(obj::get<SInt16>(objects[1], kObjChipAngleResult), 10);
    EXPECT_GT(obj::get<SInt16>(objects[2], kObjChipShiftResult), kShiftLimit);
    EXPECT_EQ(obj::get<SInt16>(objects[2], kObjChipAngleResult), 0);
    EXPECT_EQ(chipSlotText(17), "The part size of the Chip are different.");
    EXPECT_EQ(chipSlotText(15), "There is no chip.");
    EXPECT_EQ(chipSlotText(16), "The colors of the Chip are different.");
    EXPECT_EQ(chipSlotText(18), "Chip angle over.");
    EXPECT_EQ(chipSlotText(19), "Chip shift too much.");
}

} // namespace
} // namespace q7n::test::chipboard
