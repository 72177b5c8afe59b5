// The side white LED following the main light, and the system lighting levels of the preference
// record.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/side_white_led.h"
#include "machine/tests/simulated_board_fixture.h"

namespace q7n::test {
namespace {

// Drives the side LED's commands against a simulated board and compares the exact lines that
// arrive, then checks the stored system levels without any board. The LED tests depend on a hook
// that says whether the side LED follows the main light, and on globals the fixture resets around
// each test. The level test has no fixture, so it creates and disposes its own preference record.
class SideWhiteLedTest : public SimulatedBoardTest {
protected:
    void follow(bool on) {
        hooks::Hooks<machine::CameraKindHooks>::get().IsSideWLEDSimultaneousLighting = [on] { return on; };
    }
    void everything() {
        SIDE_WLED_PWM();
        SIDE_WLED_ON();
        SIDE_WLED_FF_ON();
        SIDE_WLED_FF_OFF();
        SIDE_WLED_OFF();
    }
};

TEST_F(SideWhiteLedTest, NothingIsSentUnlessTheSideLedFollowsTheMainLight) {
    start("MMCB-198");
    gContType = 2;
    // The fixture leaves -1 here; a real level means the silence cannot come from an unset one.
    gWLED_PWM0 = 120;
    everything();
    EXPECT_TRUE(sent().empty());
    // Nor on the RGB board with the second DOAL, even where it follows.
    follow(true);
    gHasDOAL2 = gMMCBIs198_RGB = 1;
    everything();
    ASSERT_TRUE(board->waitSent(std::chrono::seconds(1)));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(gHML_BLUE_STAT, 0);
}

TEST_F(SideWhiteLedTest, SwitchingOnTwiceSendsTheLevelAndTheOutputOnce) {
    // The flag picks the command form for the same level: 0 gives "2PWM ,120,,7", 1 gives "WPWM
    // ,,,,120,,,".
    const struct {
        SInt32 wpwm;
        const char* level;
    } cases[] = {{0, "2PWM ,120,,7"}, {1, "WPWM ,,,,120,,,"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        start("MMCB-198");
        gContType = 2;
        follow(true);
        gHasMMCB_WPWM = c.wpwm;
        gWLED_PWM0 = 120;
        EXPECT_EQ(SIDE_WLED_ON(), 0);
        EXPECT_EQ(SIDE_WLED_ON(), 0);
        EXPECT_EQ(SIDE_WLED_OFF(), 0);
        EXPECT_EQ(SIDE_WLED_OFF(), 0);
        EXPECT_EQ(SIDE_WLED_FF_ON(), 0);
        // Five calls leave four lines: each repeated call adds nothing, and FF_ON sends only O23.
        EXPECT_EQ(sent(), (std::vector<std::string>{c.level, "O24", "O-24", "O23"}));
        EXPECT_FALSE(board->output(24));
        EXPECT_TRUE(board->output(23));
        EXPECT_EQ(gHML_BLUE_PWM, 120);
        // Puts gHML_BLUE_PWM back to -1, so the second case does not start with 120 already
        // recorded.
        TearDown();
        SetUp();
    }
}

TEST(SystemLevels, StoredZeroReadsAndStoresTheDefault) {
    // The cleared record makes every level start as a stored zero.
    gPreH = NewHandleClear(kPrefersSize);
    const struct {
        std::size_t offset;
        long (*get)();
        void (*set)(long);
        long fallback;
    } cases[] = {
        {kPrefWLEDSysLevel, GetWLEDSysLevel, SetWLEDSysLevel, 200},
        {kPrefDOALSysLevel, GetDOALSysLevel, SetDOALSysLevel, 255},
        {kPrefDOALSysRestrainLevel, GetDOALSysRestrainLevel, SetDOALSysRestrainLevel, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(c.get(), c.fallback);
        EXPECT_EQ(prefs::read<SInt32>(c.offset), c.fallback) << "written back";
        c.set(37);
        EXPECT_EQ(c.get(), 37);
        EXPECT_EQ(prefs::read<SInt32>(c.offset), 37);
    }
    // Starts at 9 so that the 0 expected below must have been written by the call.
    unsigned char out = 9;
    const SInt32 saved = gIsDoubleSideModel;
    EXPECT_TRUE(SetupMMCBParameterForFWEM_Open(&out));
    EXPECT_EQ(out, 0);
    EXPECT_EQ(gIsDoubleSideModel, 1);
    gIsDoubleSideModel = saved;
    DisposeHandle(gPreH);
    gPreH = nullptr;
}

} // namespace
} // namespace q7n::test
