// The robot marker tables over the controller line to the simulated board: the type-1 board takes
// the tables and the point program, another board gets neither.
#include <gtest/gtest.h>

#include <string>

#include "inspection/markers/robot_markers.h"
#include "inspection/shell_port.h"
#include "machine/command_channel.h"
#include "machine/controller_identity.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/settings/robot_marker_prefs.h"
#include "sim/board_profiles.h"
#include "sim/distortion_sim.h"

namespace q7n::test {
namespace robot_line {
namespace {

// The fixture pairs the simulated board with a SimDistortion, so a test can check both the raw
// lines sent and what the board side made of them. A test begins with startBoard rather than
// start, since tables stays null until then.
class RobotMarkersOnTheLine : public SimulatedBoardTest {
protected:
    // The order matters: the board must be running before tables can be built on it and the
    // controller type asked, and the rectangle must be stored before iniRobotMarkers derives the
    // corners from it.
    void startBoard(const char* profile) {
        start(profile);
        tables = std::make_unique<sim::SimDistortion>(*board);
        gContType = getControlerType();
        prefs::write<SInt32>(kPrefRobotOriginX, 1000);
        prefs::write<SInt32>(kPrefRobotOriginY, 800);
        prefs::write<SInt32>(kPrefRobotSpanX, 900);
        prefs::write<SInt32>(kPrefRobotSpanY, 700);
        iniRobotMarkers(4);
    }
    // The tables were built on the board, so they go before the base fixture's teardown.
    void TearDown() override {
        tables.reset();
        SimulatedBoardTest::TearDown();
    }
    // Searching backwards from position 0 can match only at the start of the line, so this finds a
    // command whatever its arguments.
    bool sentStartingWith(const std::string& prefix) const {
        for (const std::string& s : sent())
            if (s.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::unique_ptr<sim::SimDistortion> tables;
    hooks::Hooks<inspection::ShellPort>::Scoped shellScope;
};

TEST_F(RobotMarkersOnTheLine, TypeOneBoardTakesTablesAndPointProgram) {
    startBoard("SDX");
    ASSERT_EQ(gContType, 1);
    // Corner 2 lies diagonally opposite the origin: 1000 - 900 = 100 and 800 - 700 = 100.
    const markers::FloatCorner c2 = markers::robotCorner(kPrefRobotNominal, 2);
    EXPECT_EQ(c2.x, 100);
    EXPECT_EQ(c2.y, 100);
    // Moving one corner by (3, -2) makes the two tables differ, so sending one in place of the
    // other would show.
    markers::setRobotCorner(kPrefRobotMeasured, 2, markers::FloatCorner{103, 98});
    sendDistortionPrm();
    doSorking();
    ASSERT_TRUE(tables->measured());
    ASSERT_TRUE(tables->nominal());
    const std::array<double, 8> measured{1000, 800, 100, 800, 103, 98, 1000, 100};
    const std::array<double, 8> nominal{1000, 800, 100, 800, 100, 100, 1000, 100};
    EXPECT_EQ(*tables->measured(), measured);
    EXPECT_EQ(*tables->nominal(), nominal);
    EXPECT_TRUE(wasSent("M654 1000,800,100,800,103,98,1000,100"));
    EXPECT_TRUE(wasSent("M655 1000,800,100,800,100,100,1000,100"));
    // The point program in the board's units of 5 stage units: corner x 1000 goes as 200.
    EXPECT_TRUE(wasSent("M1 [J 200,160] W2 G2"));
    const std::vector<sim::ProgramLine> program = tables->program();
    // Four corner moves and a closing line; index 2 is the third corner, 100 / 5 = 20 on both
    // axes.
    ASSERT_EQ(program.size(), 5u);
    EXPECT_EQ(program[2].x, 20);
    EXPECT_EQ(program[2].y, 20);
    EXPECT_EQ(tables->runs(), 1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(RobotMarkersOnTheLine, OtherBoardsGetNoTablesAndTheCalibrationRunsUncorrected) {
    startBoard("MMCB");
    ASSERT_EQ(gContType, 2);
    prefs::write<SInt32>(kPrefDistortionValid, 1);
    // The -1 means not yet seen: the hook keeps only the flag at its first call, and a final 0
    // also proves that it ran.
    SInt32 validWhileMeasuring = -1;
    inspection::shellPort().runMessageLine = [&](const char*) {
        if (validWhileMeasuring < 0) validWhileMeasuring = prefs::read<SInt32>(kPrefDistortionValid);
    };
    sendDistortionPrm();
    doSorking();
    // The search finds no picture here, so the calibration fails and restores the record.
    EXPECT_FALSE(doRobotMarkers2(nullptr, 0));
    EXPECT_EQ(validWhileMeasuring, 0);
    EXPECT_EQ(prefs::read<SInt32>(kPrefDistortionValid), 1);
    EXPECT_FALSE(sentStartingWith("M654"));
    EXPECT_FALSE(sentStartingWith("M655"));
    // The space after M1 keeps longer command numbers such as M10 from matching.
    EXPECT_FALSE(sentStartingWith("M1 "));
    EXPECT_FALSE(tables->measured());
}

} // namespace
} // namespace robot_line
} // namespace q7n::test
