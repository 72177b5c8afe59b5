// The third board's lead-gap objects as the program teaches them: one over each row of an IC's
// leads, made a lead-gap object by the type step and given its lighting image and gap level in its
// panel, on boards laid out by several seeds. Judged by the run's lead-gap check on each field as
// the camera sees the good twin where the markers' aid puts it, every row passes; on the defective
// twin the row with a bridge of tin between two leads is NG and the rows of faultless ICs pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera_registration.h"
#include "camera/doal_worlds.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/lead_gap.h"
#include "checks/color/pool_jobs.h"
#include "checks/matching/pool_jobs.h"
#include "checks/stampkinds/ic_body_ports.h"
#include "files/tests/program_fixture.h"
#include "model/objects/obj_info.h"
#include "sim/demo/third_program.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

class ThirdLeadGaps : public ProgramTest, public testing::WithParamInterface<std::uint32_t> {
protected:
    // The DOAL worlds are made by the application's kernels, as the run makes them.
    static void SetUpTestSuite() {
        camera::registerPoolJobs();
        color::registerPoolJobs();
        matching::registerPoolJobs();
    }
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
        stampkinds::registerICBodyPorts();
    }
    void TearDown() override {
        clearProgram();
        resetMarkerTable();
        ProgramTest::TearDown();
    }
    hooks::Hooks<chip::ICBodyHooks>::Scoped bodyPorts;
};

const ThirdPart* partNamed(const ThirdBoard& board, OBJ** o) {
    char name[256] = {};
    if (!getObjName(o, name)) return nullptr;
    for (const ThirdPart& p : board.parts)
        if (p.name == name) return &p;
    return nullptr;
}

TEST_P(ThirdLeadGaps, EveryGoodRowPassesAndTheBridgedRowIsNG) {
    const ThirdBoard board = thirdBoard(GetParam());
    ASSERT_TRUE(buildThirdProgram(board, drawThirdBoard(board, BoardForm::Nominal), ProgramOptions{}));
    const BoardScene good = drawThirdBoard(board, BoardForm::Good);
    const BoardScene defective = drawThirdBoard(board, BoardForm::Defective);
    ThirdChipCamera camera(board);
    int rows = 0, bridgedNG = 0, bridges = 0;
    for (const StagePos& cell : board.cells) {
        std::vector<OBJ**> gaps;
        for (OBJ** o : objects(kSideA))
            if ((**o).kind == kKindICGAP && (**o).moveX == cell.x && (**o).moveY == cell.y) gaps.push_back(o);
        if (gaps.empty()) continue;
        // Both twins lie in the machine as the aid finds them.
        const cv::Point2d placed =
            board.placement.place(cv::Point2d(double(cell.x), double(cell.y)), board.markers[0].centre);
        const StagePos s = board.optics.stageOf(StagePos{std::lround(placed.x), std::lround(placed.y)});
        for (const BoardScene* twin : {&good, &defective}) {
            ASSERT_TRUE(camera.hold(*twin, StagePoint{s.x, s.y}));
            std::vector<const ThirdPart*> bridged;
            for (OBJ** o : gaps) {
                const ThirdPart* part = partNamed(board, o);
                ASSERT_NE(part, nullptr);
                const short answer = checkLegShort(nullptr, GetTargetWorld((**o).worldNo, 0), o);
                const bool defect = twin == &defective && part->fault != ThirdFault::None;
                SCOPED_TRACE(testing::Message() << part->name << (twin == &good ? " good" : " defective")
                                                << " row at " << (**o).rect.top << "," << (**o).rect.left);
                ++rows;
                if (!defect) {
                    EXPECT_EQ(answer, 0);
                }
                if (defect && part->fault == ThirdFault::LeadBridge) {
                    if (answer != 0) ++bridgedNG;
                    bool seen = false;
                    for (const ThirdPart* b : bridged) seen = seen || b == part;
                    if (!seen) bridged.push_back(part);
                }
            }
            bridges += int(bridged.size());
        }
    }
    EXPECT_GT(rows, 0);
    // Each bridge lies between two leads of one row: that row alone is NG.
    EXPECT_EQ(bridgedNG, bridges);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThirdLeadGaps, testing::Values(kThirdSeed, 11u, 12u, 13u, 14u));

} // namespace
} // namespace q7n::test
