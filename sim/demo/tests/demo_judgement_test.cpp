// The demo program judged by the run's per-object judgement on the fields the camera would show:
// with the camera where the markers put it, the good board passes and the defective board fails at
// its four faults only, each with a code of the basic judgement; with the camera at the nominal
// fields (no markers), the good board fails.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "files/tests/program_fixture.h"
#include "imaging/pixels/live_view.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/judge/basic_judge.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/filtering.h"
#include "inspection/run/run_results.h"
#include "inspection/run/run_state.h"
#include "inspection/run/step_machine.h"
#include "inspection/run/tests/cell_aid_judgement.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/quickdraw.h"
#include "sim/demo/demo.h"
#include "ui/services/board_view_services.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

class DemoJudgementTest : public ProgramTest {
protected:
    void SetUp() override {
        prepareFilterChain();
        if (HasFatalFailure()) return;
        ProgramTest::SetUp();
        savedPrefs = gPreH;
        gPreH = NewHandleClear(kPrefersSize);
        // The machine's preference record as the demo's file holds it.
        iniSysConfig();
        applyDemoPreferences(board);
        savedWorld = gWorld;
        savedVDWorld = gVDWorld;
        gNowReTry = 0;
        Analysis = 0;
        inspection::registerObjectChecks();
        services::boardViewServices().addObjPicture = [](GWorldPtr, OBJ**, Boolean) { return Boolean(true); };
        ASSERT_TRUE(buildDemoProgram(board, nominal, ProgramOptions{}));
    }
    void TearDown() override {
        gWorld = savedWorld;
        gVDWorld = savedVDWorld;
        clearProgram();
        resetMarkerTable();
        DisposeHandle(gPreH);
        gPreH = savedPrefs;
        ProgramTest::TearDown();
    }

    // Judges every part of every field with the camera where `cameraAt` puts it; the NG code of
    // each NG part by name.
    template <class CameraAt> std::map<std::string, int> judge(const cv::Mat& picture, CameraAt cameraAt) {
        std::map<std::string, int> ng;
        std::map<std::pair<long, long>, std::string> names;
        for (const DemoPart& p : board.parts) names[{p.centre.x, p.centre.y}] = p.name;
        for (const StagePos& cell : board.cells) {
            GWorldPtr world = viewWorld(board.optics, board.optics.view(picture, cameraAt(cell)));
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
    // The camera where the markers' aid moves it: the field's place on the real board.
    StagePos aided(const StagePos& cell) const {
        const cv::Point2d p =
            board.placement.place(cv::Point2d(double(cell.x), double(cell.y)), board.markers[0].centre);
        return StagePos{std::lround(p.x), std::lround(p.y)};
    }

    DemoBoard board = demoBoard();
    cv::Mat nominal = drawBoard(board, BoardForm::Nominal);
    Handle savedPrefs = nullptr;
    GWorldPtr savedWorld = nullptr;
    GWorldPtr savedVDWorld = nullptr;
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<services::BoardViewServices>::Scoped boardViewScope;
};

TEST_F(DemoJudgementTest, TheGoodBoardPassesAndTheDefectiveFailsAtItsFaultsOnly) {
    const auto onAided = [this](const StagePos& c) { return aided(c); };
    EXPECT_EQ(judge(nominal, [](const StagePos& c) { return c; }).size(), 0u) << "the board it was taught on";
    EXPECT_EQ(judge(drawBoard(board, BoardForm::Good), onAided).size(), 0u);

    const std::map<std::string, int> ng = judge(drawBoard(board, BoardForm::Defective), onAided);
    std::set<std::string> faulty;
    for (const DemoPart* p : faultyParts(board)) faulty.insert(p->name);
    std::set<std::string> got;
    for (const auto& [name, code] : ng) {
        got.insert(name);
        EXPECT_TRUE(code >= 1 && code <= 4) << name << " code " << code;
    }
    EXPECT_EQ(got, faulty);
}

TEST_F(DemoJudgementTest, WithoutTheMarkersTheGoodBoardFails) {
    EXPECT_GT(judge(drawBoard(board, BoardForm::Good), [](const StagePos& c) { return c; }).size(), 0u);
}

} // namespace
} // namespace q7n::test
