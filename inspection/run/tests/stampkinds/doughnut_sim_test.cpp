// Doughnut objects on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board of green solder mask with three round tinned lands, one of them with
// copper splashed onto its margin, and the run's per-object judgement inspects Doughnut objects made
// as the stamp creation makes them over the three lands.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "checks/stampkinds/doughnut_check.h"
#include "checks/stampkinds/doughnut_stamp.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/stampkinds/stamp_kind_sim_fixture.h"
#include "model/objects/doughnut_fields.h"
#include "model/objects/obj_lists.h"

namespace q7n::test {
namespace {

constexpr int kLandRadius = 15; // the tinned land
constexpr int kObjectSide = 80; // the object's rectangle: the ring from 20 to 40 pixels out
constexpr SInt8 kObjectInset = 25;

struct Land {
    int x, y; // centre on the board picture
    bool splashed;
};

class DoughnutOnSimulator : public StampKindOnSimulator {
protected:
    void SetUp() override {
        StampKindOnSimulator::SetUp();
        // The run reaches the check as the application registers it.
        cv::Mat board = solderMaskBoard(0);
        lands = {
            {kCentreX - 150, kCentreY, false}, {kCentreX, kCentreY, true}, {kCentreX + 150, kCentreY, false}};
        for (const Land& l : lands) {
            cv::circle(board, cv::Point(l.x, l.y), kLandRadius, cv::Scalar(190, 200, 205), cv::FILLED);
            // Copper splashed over a quarter of the margin, clear of the land itself.
            if (l.splashed)
                cv::ellipse(board, cv::Point(l.x, l.y), cv::Size(34, 34), 0, 200, 290,
                            cv::Scalar(60, 120, 220), 10);
        }
        writeBoard(board);
    }

    // A Doughnut object as the stamp creation makes one, over the land as the field shows it.
    static OBJ** doughnutOver(const Land& l, int dx, int dy) {
        OBJ** o = objectOver(l.x, l.y, kObjectSide, kObjectSide, dx, dy);
        initDoughnut(o);
        obj::set<SInt8>(o, obj::doughnut::kInset, kObjectInset);
        return o;
    }

    std::vector<Land> lands;
};

TEST_F(DoughnutOnSimulator, OnlyTheLandWithCopperOnItsMarginIsNG113) {
    int dx = 0, dy = 0;
    ASSERT_NO_FATAL_FAILURE(showField(dx, dy));
    for (const Land& l : lands) {
        SCOPED_TRACE(std::string("land at ") + std::to_string(l.x) + (l.splashed ? ", splashed" : ", clean"));
        OBJ** o = doughnutOver(l, dx, dy);
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, l.splashed);
        EXPECT_EQ((**o).ngCode, l.splashed ? stampkinds::kDoughnutNGColour : 0);
        if (l.splashed) {
            EXPECT_GT((**o).score, 5) << "a good part of the ring shows copper";
        } else {
            EXPECT_EQ((**o).score, 0);
        }
    }
}

} // namespace
} // namespace q7n::test
