// Under review, a side-view object with stored pictures is found again in the board image around
// it, and the stage follows the found offset before the operator decides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/matching/tests/block_texture_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/tests/marking_sim_fixture.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;

class View45ReviewTest : public MarkingSimTest {
protected:
    void SetUp() override {
        MarkingSimTest::SetUp();
        gContType = 3;
        sim.clearRecord();
    }

    // The pattern rectangle of the image as it stands (dh, dv) further on, recorded as a picture.
    static PicHandle recordShifted(const BlockTextureWorld& image, Rect pattern, int dh, int dv) {
        const Rect frame{0, 0, short(pattern.bottom - pattern.top), short(pattern.right - pattern.left)};
        BlockTextureWorld local(32, 1, frame);
        for (int v = pattern.top; v < pattern.bottom; ++v)
            for (int h = pattern.left; h < pattern.right; ++h) {
                const UInt32 p = image.get(h + dh, v + dv);
                local.set(h - pattern.left, v - pattern.top,
                          ((p >> 10 & 31) << 19) | ((p >> 5 & 31) << 11) | ((p & 31) << 3));
            }
        const q7n::qd::SavedGWorld saved;
        SetGWorld(local.w, nullptr);
        PicHandle pic = OpenPicture(&frame);
        ClosePicture();
        return pic;
    }
};

TEST_F(View45ReviewTest, TheStageFollowsTheFoundOffset) {
    BlockTextureWorld image(16, 11, Rect{0, 0, 260, 260});
    ScopedValue<GWorldPtr> board(gWorld, image.w);
    const Rect pattern{100, 110, 124, 134}; // centre (122, 112): 198 and 128 pixels from the view's
    OBJ** o = ngPlace(5000, 6000, kKindV45C);
    (**o).rect = pattern;
    (**o).searchMargins = UInt16(24 << 8 | 24);
    (**o).picNum = 1;
    obj::setPicSlot(o, 0, recordShifted(image, pattern, 7, -3));
    script({kScreenButtonNG});
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewThenMark));
    // The place (6,980, 7,280), then 7 pixels right and 3 up of it on the board: 70 and 30 stage
    // units against the axes; the mark at the place itself.
    EXPECT_EQ(actions(), (Lines{"move 6980,7280", "move 6910,7310", "move 6980,7280", "11"}));
}

TEST_F(View45ReviewTest, WithoutASearchMarginTheStageStays) {
    BlockTextureWorld image(16, 11, Rect{0, 0, 260, 260});
    ScopedValue<GWorldPtr> board(gWorld, image.w);
    OBJ** o = ngPlace(5000, 6000, kKindV45C);
    (**o).rect = Rect{100, 110, 124, 134};
    (**o).picNum = 1;
    obj::setPicSlot(o, 0, recordShifted(image, (**o).rect, 7, -3));
    script({kScreenButtonNG});
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewThenMark));
    EXPECT_EQ(actions(), (Lines{"move 6980,7280", "move 6980,7280", "11"}));
}

} // namespace
} // namespace q7n::test
