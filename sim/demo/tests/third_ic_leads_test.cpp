// The third board's IC objects as the program teaches them: framed round body, leads and a margin
// and taught with the lead editor's own learning in their lighting world, on boards laid out by
// several seeds. Each side learns the leads it has and no other count; the IC whose body carries a
// marking learns them once the operator has drawn the trap over its body.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "camera/camera_registration.h"
#include "checks/chip/ic_body.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/ic_param.h"
#include "checks/color/pool_jobs.h"
#include "checks/stampkinds/ic_body_ports.h"
#include "files/tests/program_fixture.h"
#include "model/objects/obj_info.h"
#include "model/settings/sys_config.h"
#include "sim/demo/third_program.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

// The counts an IC of the board has, left, right, top and bottom as the object's frame sees it.
std::array<int, 4> trueCounts(const ThirdPart& part) {
    const LeadRow row = leadRow(part.package);
    if (row.sides == 4) return {row.perSide, row.perSide, row.perSide, row.perSide};
    // Two rows run along the part's x: across the frame when the part lies flat.
    if (part.upright()) return {row.perSide, row.perSide, 0, 0};
    return {0, 0, row.perSide, row.perSide};
}

class ThirdICLeads : public ProgramTest, public testing::WithParamInterface<std::uint32_t> {
protected:
    // The DOAL worlds made from the field's frames by the application's kernels, as the run makes
    // them.
    static void SetUpTestSuite() {
        camera::registerPoolJobs();
        color::registerPoolJobs();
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

TEST_P(ThirdICLeads, EachSideLearnsItsOwnCount) {
    const ThirdBoard board = thirdBoard(GetParam());
    ASSERT_TRUE(buildThirdProgram(board, drawThirdBoard(board, BoardForm::Nominal), ProgramOptions{}));
    int taught = 0;
    for (OBJ** o : objects(kSideA)) {
        if ((**o).kind != kKindICType) continue;
        char name[256] = {};
        ASSERT_TRUE(getObjName(o, name));
        const ThirdPart* part = nullptr;
        for (const ThirdPart& p : board.parts)
            if (p.name == name) part = &p;
        ASSERT_NE(part, nullptr) << name;
        IC_Check_Param p{};
        ASSERT_EQ(OH2LeadParams(o, &p), 0) << name;
        const std::array<int, 4> want = trueCounts(*part);
        for (std::size_t side = 0; side < 4; ++side) {
            SCOPED_TRACE(testing::Message() << name << " side " << side);
            EXPECT_EQ(p.numofLead[side], want[side]);
        }
        ++taught;
    }
    EXPECT_GT(taught, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThirdICLeads, testing::Values(kThirdSeed, 11u, 12u, 13u, 14u));

} // namespace
} // namespace q7n::test
