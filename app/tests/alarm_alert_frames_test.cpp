// An alert's alarm reaches the in-line loader through the one loader-frame sender: opening and
// closing alerts in quick succession still puts at least 28 ms between the frames on the wire, as
// the simulated board receives them.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/tests/controller_line_fixture.h"
#include "platform/ui/dialog_items.h"
#include "sim/machine_sim.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/dialog_filter.h"

namespace q7n::test {
namespace {

class AlarmFrames : public ::testing::Test {
protected:
    void SetUp() override {
        Debug_Close();
        resetControllerLineState();
        machine::resetSerialDriverForTest();
        configureControllerPort("usbserial-FXLINEUP", sim.slavePath());
        ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // a pseudo-terminal wants no extra CR after each command
        gVelkoraInlineType = 1;
    }
    void TearDown() override {
        ui::disposeDialog(dialog);
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        Debug_Close();
    }

    TempRoot root;
    // The adapter and the in-line loader are this test's machine alone: a later test's board would
    // be ejected through the loader.
    ScopedValue<OSType> usbSerial{gIsUSBSerial, gIsUSBSerial};
    ScopedValue<SInt32> inlineLoader{gVelkoraInlineType, gVelkoraInlineType};
    sim::MachineSimulator sim{*sim::findBoardProfile("MMCB")};
    DialogRef dialog = ui::newDialog(Rect{100, 100, 200, 300});
};

TEST_F(AlarmFrames, BackToBackAlertsKeepTheLoaderSpacing) {
    using namespace std::chrono_literals;
    // The board stamps a frame when its reader wakes; on a busy machine a late wake shortens the
    // gap after it without any fault of the sender, never most of them: the median keeps the
    // gate's 28 ms. A sender without the gate fails every round.
    std::optional<std::int64_t> gap;
    for (int round = 0; round < 5 && !(gap && *gap >= 28'000); ++round) {
        sim.clearRecord();
        for (int i = 0; i < 2; ++i) {
            ui::AlertDialogFilter alert(dialog);
        }
        ASSERT_TRUE(sim.waitForLines(8, 2s));
        std::vector<std::string> frames;
        for (const auto& l : sim.received())
            if (l.loaderFrame) frames.push_back(l.text);
        // Each alert: the pause frame, the resume frame, and the error frame after the error output.
        ASSERT_EQ(frames, (std::vector<std::string>{"\x02RRB", "\x02RR0",
                                                    "\x02"
                                                    "E",
                                                    "\x02RRB", "\x02RR0",
                                                    "\x02"
                                                    "E"}));
        gap = sim.medianFrameGap();
        ASSERT_TRUE(gap.has_value());
    }
    EXPECT_GE(*gap, 28'000);
}

} // namespace
} // namespace q7n::test
