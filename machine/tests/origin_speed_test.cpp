// The origin speeds read from the board: the slow pass's speed by the board's resolution, and the
// user's own value when it lies in range.
#include <string>

#include <gtest/gtest.h>

#include "machine/board_parameters.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/prefers.h"

namespace q7n::test {
namespace {

struct SpeedCase {
    const char* resolution; // as the board writes it
    SInt32 user;            // the user's value in the preference record
    SInt16 slow;            // the slow pass's speed read
    SInt32 userAfter;       // the user's value kept (0: cleared)
};

TEST_F(SimulatedBoardTest, OriginSlowSpeedByResolutionAndUser) {
    start("MMCB");
    const SpeedCase cases[] = {
        {"10.30", 0, 700, 0},     {"100.18", 0, 1500, 0},   {"100,60", 0, 4000, 0},
        {"100.90", 0, 3000, 0},   {"50", 0, 500, 0},        {"100.60", 1000, 1000, 1000},
        {"100.60", 300, 4000, 0}, {"10.30", 20001, 700, 0},
    };
    for (const SpeedCase& c : cases) {
        gOriginSlowSpeed = 500;
        board->setParameter(1, 1, c.resolution);
        prefs::write<SInt32>(kPrefOriginSlowSpeed, c.user);
        ReadMMCBOriginSpeed();
        EXPECT_EQ(gOriginSlowSpeed, c.slow) << c.resolution << " user " << c.user;
        EXPECT_EQ(prefs::read<SInt32>(kPrefOriginSlowSpeed), c.userAfter)
            << c.resolution << " user " << c.user;
        EXPECT_EQ(MMCBOriginXSpeed, 20000) << c.resolution;
    }
}

} // namespace
} // namespace q7n::test
