// Scratch objects on the simulated machine: the controller simulator moves the stage, the camera
// simulator shows a board of textured green solder mask in which one coated area carries a scratch
// down to the copper, and the run's per-object judgement inspects coverage objects made as the
// stamp creation makes them over that area and over a clean one, and a matrix object between them.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "checks/stampkinds/matrix_stamp.h"
#include "checks/stampkinds/scratch_check.h"
#include "checks/stampkinds/scratch_stamp.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/tests/stampkinds/stamp_kind_sim_fixture.h"
#include "model/objects/obj_lists.h"
#include "model/objects/scratch_fields.h"

namespace q7n::test {
namespace {

constexpr int kScratchObjectSize = 120;

class ScratchOnSimulator : public StampKindOnSimulator {
protected:
    void SetUp() override {
        StampKindOnSimulator::SetUp();
        // The run reaches the checks as the application registers them.
        cv::Mat board = solderMaskBoard(5);
        // A copper scratch, a little ragged, through the left area.
        const int sx = kCentreX - 150, sy = kCentreY;
        for (int y = sy - 35; y < sy + 35; ++y) {
            const int x = sx - 10 + (y - sy) / 5 + ((y / 7) % 2);
            cv::rectangle(board, cv::Rect(x, y, 6, 1), cv::Scalar(70, 130, 205), cv::FILLED);
        }
        writeBoard(board);
    }

    static OBJ** placed(int x, int y, int dx, int dy) {
        return objectOver(x, y, kScratchObjectSize, kScratchObjectSize, dx, dy);
    }
};

TEST_F(ScratchOnSimulator, OnlyTheScratchedCoverageIsNG142) {
    int dx = 0, dy = 0;
    ASSERT_NO_FATAL_FAILURE(showField(dx, dy));

    struct Area {
        int x, y;
        bool scratched;
    };
    for (const Area& a : {Area{kCentreX - 150, kCentreY, true}, Area{kCentreX + 150, kCentreY, false}}) {
        SCOPED_TRACE(a.scratched ? "scratched" : "clean");
        OBJ** o = placed(a.x, a.y, dx, dy);
        initScratch(o, obj::scratch::kVariantCoverage);
        EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, o));
        EXPECT_EQ(((**o).flags & kObjFlagNG) != 0, a.scratched) << "result " << (**o).score;
        EXPECT_EQ((**o).ngCode, a.scratched ? 142 : 141);
        EXPECT_EQ((**o).inspected, 1);
    }

    OBJ** matrix = placed(kCentreX, kCentreY, dx, dy);
    (**matrix).kind = kKindMatrix;
    EXPECT_TRUE(checkObjOne(nullptr, gVDWorld, matrix));
    EXPECT_EQ((**matrix).flags & kObjFlagNG, 0u);
}

} // namespace
} // namespace q7n::test
