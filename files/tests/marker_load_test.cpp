// The marker records a program load reads, handed to the marker search's load rules in host
// order: the side's marker pair and the block marker of each marker object.
#include <algorithm>
#include <vector>

#include "files/tests/program_fixture.h"
#include "model/markers/marker_record.h"
#include "model/settings/prefers.h"

namespace q7n::test {
namespace {

class MarkerLoadTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        usePreferenceRecord();
    }
    void TearDown() override {
        resetMarkerTable();
        ProgramTest::TearDown();
    }
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
};

TEST_F(MarkerLoadTest, EveryLoadedMarkerRecordPassesTheLoadRules) {
    fullObject(kSideA, 0);
    ::marker[0].x = 1111;
    ::marker[1].x = 2222;
    ::marker[0].words24[1] = -1; // stored colour -1
    FSSpec spec{};
    q7n::fm::makeSpec(dir() / "markers", &spec);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    clearProgram();
    resetMarkerTable();

    std::vector<SInt32> seen;
    hooks::Hooks<files::InspectionFileHooks>::get().markerAfterLoad = [&](MarkerRec* m) {
        seen.push_back(m->x);
        if (m->words24[1] == -1) m->words24[1] = 0x7FFF;
    };
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    // Side A's pair in host order, and the object's block marker.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], 1111);
    EXPECT_EQ(seen[1], 2222);
    EXPECT_NE(std::find(seen.begin(), seen.end(), 999), seen.end());
    // What the rules changed is what the table keeps.
    EXPECT_EQ(::marker[0].words24[1], 0x7FFF);
}

} // namespace
} // namespace q7n::test
