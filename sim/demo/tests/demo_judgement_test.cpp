// The demo programs judged by the run's per-object judgement on the fields the camera would show,
// for the demo board and the second board: with the camera where the markers put it, the good
// twin passes and the defective twin fails at its seeded faults only, each with a code of the basic
// judgement, also under mild sensor noise drawn afresh for every seed; a part moved within its
// search range stays OK; with the camera at the nominal fields (no markers), the good twin fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>

#include "editor/boardview/refind.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/filtering.h"
#include "inspection/judge/basic_judge.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/demo/demo.h"
#include "sim/demo/tests/demo_judgement_fixture.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

struct BoardCase {
    const char* name;
    DemoBoard (*make)();
};
const BoardCase kBoards[] = {{"demo", &demoBoard}, {"second", &secondBoard}};

class BoardJudgementTest : public DemoJudgementTest, public testing::WithParamInterface<BoardCase> {
protected:
    BoardJudgementTest() : DemoJudgementTest(GetParam().make()) {}

    struct Camera {
        bool aided = true; // where the markers put it, else at the nominal fields
        double noise = 0;  // sensor noise, sigma of 255
        std::uint32_t seed = 1;
    };
    // Judges every part of every field with the camera as told; the NG code of each NG part by
    // name.
    std::map<std::string, int> judge(const cv::Mat& picture, Camera camera) {
        std::map<std::string, int> ng;
        std::uint32_t seed = camera.seed;
        for (const StagePos& cell : board.cells) {
            cv::Mat view = board.optics.view(picture, camera.aided ? aided(cell) : cell);
            if (camera.noise > 0) view = withNoise(view, camera.noise, seed++);
            GWorldPtr world = viewWorld(board.optics, view);
            EXPECT_NE(world, nullptr);
            if (!world) return ng;
            gWorld = gVDWorld = world;
            std::size_t i = 0;
            for (OBJ** o = getHeadObjSide(kSideA); o; o = obj::next(o)) {
                if ((**o).kind < 0) continue;
                const DemoPart& part = board.parts[i++];
                if (!(part.cell == cell)) continue;
                (**o).inspected = 0;
                checkObjects(nullptr, world, o);
                if ((**o).flags & kObjFlagNG) ng[part.name] = (**o).ngCode;
            }
            gWorld = gVDWorld = nullptr;
            DisposeGWorld(world);
        }
        return ng;
    }
    // The good twin has no NG part; the defective twin exactly its seeded faults, each with a code
    // of the basic judgement; a part moved within its search range is OK on both.
    void expectTheVerdicts(Camera camera) {
        const std::map<std::string, int> good = judge(drawBoard(board, BoardForm::Good), camera);
        for (const auto& [name, code] : good) {
            ADD_FAILURE() << "good twin: " << name << " NG, code " << code;
        }

        const std::map<std::string, int> ng = judge(drawBoard(board, BoardForm::Defective), camera);
        std::set<std::string> faulty;
        for (const DemoPart* p : faultyParts(board)) faulty.insert(p->name);
        std::set<std::string> got;
        for (const auto& [name, code] : ng) {
            got.insert(name);
            EXPECT_TRUE(code >= 1 && code <= 4) << name << " code " << code;
        }
        EXPECT_EQ(got, faulty);
        for (const DemoPart& p : board.parts) {
            if (p.offset != cv::Point()) {
                EXPECT_FALSE(ng.contains(p.name)) << p.name << " moved within range";
            }
        }
    }
};

TEST_P(BoardJudgementTest, TheGoodTwinPassesAndTheDefectiveFailsAtItsFaultsOnly) {
    EXPECT_EQ(judge(nominal, Camera{false}).size(), 0u) << "the board it was taught on";
    expectTheVerdicts(Camera{});
}

// Each seed draws other noise for every field, so that one lucky draw does not pass it.
TEST_P(BoardJudgementTest, UnderSensorNoiseTheVerdictsStay) {
    for (std::uint32_t seed : {11u, 222u, 3333u, 44444u}) {
        SCOPED_TRACE(seed);
        expectTheVerdicts(Camera{true, 3.0, seed});
    }
}

TEST_P(BoardJudgementTest, WithoutTheMarkersTheGoodTwinFails) {
    EXPECT_GT(judge(drawBoard(board, BoardForm::Good), Camera{false}).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardJudgementTest, testing::ValuesIn(kBoards),
                         [](const testing::TestParamInfo<BoardCase>& c) {
                             return std::string(c.param.name);
                         });

} // namespace
} // namespace q7n::test
