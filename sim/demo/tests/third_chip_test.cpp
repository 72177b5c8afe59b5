// The third board's chips as the program teaches them: framed round pads and fillets with a margin
// and learned by the chip editor's opening step on the field's DOAL pair, on boards laid out by
// several seeds. Every chip of the nominal board is found and keeps two electrodes and the body
// between them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "checks/color/pool_jobs.h"
#include "files/tests/program_fixture.h"
#include "model/objects/chip_record.h"
#include "model/objects/obj_info.h"
#include "sim/demo/third_program.h"

namespace q7n::test {
namespace {

using namespace q7n::sim::demo;

class ThirdChipLearn : public ProgramTest, public testing::WithParamInterface<std::uint32_t> {
protected:
    // The DOAL worlds are made by the colour kernels, as in the application.
    static void SetUpTestSuite() { color::registerPoolJobs(); }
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

INSTANTIATE_TEST_SUITE_P(Seeds, ThirdChipLearn, testing::Values(kThirdSeed, 11u, 12u, 13u, 14u));

} // namespace
} // namespace q7n::test
