// What the measurement checks answer to the run and the settings in the started application: the
// histogram check judges, and the preference's turn limit reaches the turn.
#include <gtest/gtest.h>

#include "app/tests/started_application_fixture.h"
#include "checks/matching/right_angle_turn.h"
#include "checks/measure/histogram_check.h"
#include "imaging/pixels/pixel_area.h"
#include "inspection/diff_cell_grid.h"
#include "model/settings/settings_hooks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

// Runs two checks against the started application. One builds a checkered field and an object
// record and puts them through the global histogram check; the other sets the turn limit through
// the settings hook and reads it back with the plain getter. The world, the object and the earlier
// limit are kept in members, so TearDown can release or restore them even after a failed
// expectation.
class MeasurePorts : public StartedApplicationTest {
protected:
    void TearDown() override {
        setTurn2RightAngleLimit(keptLimit_);
        // The turn-limit test creates neither a world nor an object, so both may still be null
        // here.
        if (world_) DisposeGWorld(world_);
        if (obj_) DisposeHandle(reinterpret_cast<Handle>(obj_));
        StartedApplicationTest::TearDown();
    }
    // A 64 x 64 field of 8-pixel squares, light and dark.
    GWorldPtr stripes() {
        const Rect b{0, 0, 64, 64};
        EXPECT_EQ(NewGWorld(&world_, 32, &b, nullptr, nullptr, 0), noErr);
        px::PixelArea a;
        EXPECT_TRUE(px::mapOf(GetGWorldPixMap(world_), a));
        for (int v = 0; v < 64; ++v)
            for (int h = 0; h < 64; ++h) a.set(h, v, (h / 8 + v / 8) % 2 ? 0xFFC8C8C8u : 0xFF282828u);
        return world_;
    }

    GWorldPtr world_ = nullptr;
    OBJ** obj_ = nullptr;
    // Read while the fixture is constructed, before SetUp and the test body, so it holds the value
    // from before the test's change.
    float keptLimit_ = getTurn2RightAngleLimit();
};

TEST_F(MeasurePorts, TheRunsHistogramQuestionIsAnsweredByTheMeasurementChecks) {
    GWorldPtr field = stripes();
    iniDiffCell();
    obj_ = reinterpret_cast<OBJ**>(NewHandleClear(kObjBaseSize));
    (**obj_).rect = Rect{8, 8, 40, 40};
    // The 32 x 32 rect covers 4 x 4 squares, 8 light and 8 dark, so the score of 50 falls short of
    // the 60 required.
    obj::set<UInt8>(obj_, kObjHistogramRequired, 60);
    obj::set<SInt8>(obj_, kObjHistogramUpper, 100);
    obj::set<SInt8>(obj_, kObjHistogramLower, 50);
    ::HistogramCheckObj(field, obj_);
    EXPECT_EQ((**obj_).ngCode, measure::kHistogramNgCode) << "half the squares are dark";
    EXPECT_EQ((**obj_).score, 50);
    disposeDCell();
}

TEST_F(MeasurePorts, ThePreferencesTurnLimitReachesTheTurn) {
    hooks::Hooks<model::SettingsHooks>::get().setTurn2RightAngleLimit(0.3f);
    EXPECT_FLOAT_EQ(getTurn2RightAngleLimit(), 0.3f);
}

} // namespace
} // namespace q7n::test
