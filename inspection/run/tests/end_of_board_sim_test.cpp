// The end of an NG board on the simulated controller with a marking unit: the NG places are
// marked before the board's result, and a marking that breaks off ends the board without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspection/marking/tests/marking_sim_fixture.h"
#include "inspection/run/end_of_board.h"
#include "inspection/run/service_tools_port.h"
#include "machine/controller_flags.h"
#include "machine/loader_hooks.h"
#include "model/settings/sys_config.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;

class EndOfBoardMarkingTest : public MarkingSimTest {
protected:
    void SetUp() override {
        MarkingSimTest::SetUp();
        gContType = 3;
        options.markingCapEnable1 = 1;
        prefs::write<SInt32>(kPrefMarkerOffsetX, 100);
        prefs::write<SInt32>(kPrefMarkerOffsetY, 200);
        // The barcode is required before inspection: a broken-off board must not keep it.
        prefs::write<SInt16>(1530, 0x23);
        auto& tools = inspection::serviceToolsPort();
        tools.GetRollPrinterBarCodeNumber = [this] { return barcode; };
        tools.SetRollPrinterBarCodeNumber = [this](const char* t) { barcode = t; };
        // The barcode was read before the inspection: the loader holds it as the board's (block
        // -1), so the reader has nothing more to say.
        machine::loaderHooks().getBlockBarCodeNumber = [this](long block) {
            return block == -1 ? barcode : std::string();
        };
        sim.clearRecord();
    }

    hooks::Hooks<inspection::ServiceToolsPort>::Scoped toolsScope;
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped endScope;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderScope;
    ScopedValue<SInt16> contFlag{runContFlag, 0};
    std::string barcode = "LOT-7";
};

TEST_F(EndOfBoardMarkingTest, NGPlacesAreMarkedBeforeTheBoardIsCountedNG) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    // An NG board that is not a repeat run leaves the run.
    EXPECT_FALSE(endOfInspects(nullptr));
    EXPECT_EQ(marks(), (Lines{"5100,6200", "8100,6200"}));
    EXPECT_EQ(myConfig[38], 1); // one NG board on side A
    EXPECT_EQ(myConfig[36], 2);
    // The barcode went to the cell images.
    EXPECT_STREQ(gBarCodeNumberForCell, "LOT-7");
    EXPECT_EQ(barcode, "");
}

TEST_F(EndOfBoardMarkingTest, ABrokenOffMarkingEndsTheBoardWithoutResult) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    sim.failCommand("G-651", 7);
    EXPECT_FALSE(endOfInspects(nullptr));
    EXPECT_EQ(marks(), (Lines{"5100,6200"}));
    // The board's result never came: no NG board counted, and the barcode is not kept.
    EXPECT_EQ(myConfig[38], 0);
    EXPECT_EQ(barcode, "");
    ASSERT_FALSE(up.alerts.empty());
    EXPECT_EQ(up.alerts.back(), "error: Marking Error");
}

} // namespace
} // namespace q7n::test
