// The third board's chips as the program teaches them: framed round pads and fillets with a margin
// and learned by the chip editor's opening step on the field's DOAL pair, on boards laid out by
// several seeds. Every chip of the nominal board is found and keeps two electrodes and the body
// between them; judged by the chip check on its field as the run captures it, a chip keeps its
// verdict and code when the board lies one view pixel otherwise.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "checks/chip/chip_check.h"
#include "checks/color/pool_jobs.h"
#include "checks/matching/pool_jobs.h"
#include "files/tests/program_fixture.h"
#include "model/objects/chip_record.h"
#include "model/objects/obj_info.h"
#include "sim/demo/third_program.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

class ThirdChipLearn : public ProgramTest, public testing::WithParamInterface<std::uint32_t> {
protected:
    // The DOAL worlds are made by the colour kernels and pictures found by the matching ones, as in
    // the application.
    static void SetUpTestSuite() {
        color::registerPoolJobs();
        matching::registerPoolJobs();
    }
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
    }
    void TearDown() override {
        clearProgram();
        resetMarkerTable();
        ProgramTest::TearDown();
    }
};

bool empty(const Rect& r) {
    return r.bottom <= r.top || r.right <= r.left;
}

TEST_P(ThirdChipLearn, EveryChipIsFound) {
    const ThirdBoard board = thirdBoard(GetParam());
    ASSERT_TRUE(buildThirdProgram(board, drawThirdBoard(board, BoardForm::Nominal), ProgramOptions{}));
    int chips = 0;
    for (OBJ** o : objects(kSideA)) {
        if ((**o).kind != kKindCHIP) continue;
        ++chips;
        char name[256] = {};
        ASSERT_TRUE(getObjName(o, name));
        SCOPED_TRACE(name);
        const Chip* c = getChipPartsPtr(o);
        if (!c) {
            ADD_FAILURE() << "no record";
            continue;
        }
        for (int j = 1; j < 4; ++j) EXPECT_FALSE(empty(c->parts[j].rect)) << "region " << j;
        EXPECT_LT(c->parts[1].rect.right, c->parts[3].rect.left);
    }
    EXPECT_GT(chips, 0);
}

// Each field's chips judged with the camera at the field's move point and one view pixel (5 stage
// units) off it along each axis: the picture search takes the chip where it lies and the verdict
// and code are those at the move point.
TEST_P(ThirdChipLearn, AChipMovedByOneViewPixelKeepsItsVerdict) {
    const ThirdBoard board = thirdBoard(GetParam());
    const BoardScene nominal = drawThirdBoard(board, BoardForm::Nominal);
    ASSERT_TRUE(buildThirdProgram(board, nominal, ProgramOptions{}));
    ThirdChipCamera camera(board);
    constexpr long kViewPixel = 5;
    const long moves[][2] = {{0, 0}, {kViewPixel, 0}, {-kViewPixel, 0}, {0, kViewPixel}, {0, -kViewPixel}};
    int judged = 0;
    for (const StagePos& cell : board.cells) {
        std::vector<OBJ**> chips;
        for (OBJ** o : objects(kSideA))
            if ((**o).kind == kKindCHIP && (**o).moveX == cell.x && (**o).moveY == cell.y) chips.push_back(o);
        if (chips.empty()) continue;
        const StagePos s = board.optics.stageOf(cell);
        std::vector<std::pair<bool, int>> atPlace;
        for (const auto& m : moves) {
            ASSERT_TRUE(camera.hold(nominal, StagePoint{s.x + m[0], s.y + m[1]}));
            for (std::size_t k = 0; k < chips.size(); ++k) {
                OBJ** o = chips[k];
                const bool pass = CheckChipParts(nullptr, gWorld, o, 0) != 0;
                const std::pair<bool, int> verdict{pass, int((**o).ngCode)};
                if (m[0] == 0 && m[1] == 0) {
                    atPlace.push_back(verdict);
                    ++judged;
                    continue;
                }
                char name[256] = {};
                getObjName(o, name);
                EXPECT_EQ(verdict, atPlace[k]) << name << " moved by " << m[0] << ", " << m[1];
            }
        }
    }
    EXPECT_GT(judged, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThirdChipLearn, testing::Values(kThirdSeed, 11u, 12u, 13u, 14u));

} // namespace
} // namespace q7n::test
