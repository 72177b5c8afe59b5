// SlitWidth objects on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board of textured green solder mask with three routed slits (the light fixture
// under the board shows through them), one of them narrower than the others, and the run's per-object
// judgement inspects SlitWidth objects made as the stamp creation makes them (their limits learned from the
// first slit) over the three slits.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "checks/stampkinds/slit_width_check.h"
#include "checks/stampkinds/slit_width_stamp.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/stampkinds/stamp_kind_sim_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/slit_width_fields.h"

namespace q7n::test {
namespace {

constexpr int kSlitObjectWidth = 60, kSlitObjectHeight = 140;

struct Slot {
    int x, y;   // centre on the board picture
    int height; // the slit's width across the object, pixels
    bool narrow;
};

class SlitWidthOnSimulator : public StampKindOnSimulator {
protected:
    void SetUp() override {
        StampKindOnSimulator::SetUp();
        // The run reaches the check as the application registers it.
        cv::Mat board = solderMaskBoard(6);
        slots = {{kCentreX - 150, kCentreY, 40, false},
                 {kCentreX, kCentreY, 16, true},
                 {kCentreX + 150, kCentreY, 44, false}};
        for (const Slot& s : slots)
            cv::rectangle(board, cv::Rect(s.x - 60, s.y - s.height / 2, 120, s.height),
                          cv::Scalar(200, 200, 200), cv::FILLED);
        writeBoard(board);
    }

    // A SlitWidth object over the slit as the field shows it, made as the stamp creation makes one.
    static OBJ** slitOver(const Slot& s, int dx, int dy) {
        OBJ** o = objectOver(s.x, s.y, kSlitObjectWidth, kSlitObjectHeight, dx, dy);
        initSlitWidth(o);
        return o;
    }

    std::vector<Slot> slots;
};

TEST_F(SlitWidthOnSimulator, OnlyTheNarrowSlitIsNG103) {
    int dx = 0, dy = 0;
    ASSERT_NO_FATAL_FAILURE(showField(dx, dy));

    // The stamp learns its limits from the first slit; its objects share them.
    OBJ** taught = slitOver(slots[0], dx, dy);
    const SInt16 min = obj::get<SInt16>(taught, obj::slit::kMin),
                 max = obj::get<SInt16>(taught, obj::slit::kMax);
    EXPECT_EQ(max - min, 2 * stampkinds::kSlitStartMargin);
    EXPECT_GT(min, 0) << "the first trial found the slit";
    EXPECT_EQ(obj::get<UInt16>(taught, obj::slit::kOptions), obj::slit::kLPF | obj::slit::kRCut);

    for (const Slot& s : slots) {
        SCOPED_TRACE(std::string("slit at ") + std::to_string(s.x) + (s.narrow ? ", narrow" : ", good"));
        OBJ** o = slitOver(s, dx, dy);
        obj::set<SInt16>(o, obj::slit::kMin, min);
        obj::set<SInt16>(o, obj::slit::kMax, max);
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, s.narrow);
        EXPECT_EQ((**o).ngCode, s.narrow ? stampkinds::kSlitNGNarrow : stampkinds::kSlitOK);
        EXPECT_EQ(s.narrow, (**o).score < min) << "score " << (**o).score;
    }
}

} // namespace
} // namespace q7n::test
