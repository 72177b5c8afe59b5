// The controller line played by the machine simulator, for the toolkit's alerts that raise the
// machine's alarm: the alert runs the machine's own code, and what the board received is what
// the alert did (loader frames keep their STX).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/tests/controller_line_fixture.h"
#include "sim/machine_sim.h"
#include "tests/support/test_support.h"

namespace q7n::test {

class SimulatedLine {
public:
    SimulatedLine() {
        Debug_Close(); // the log opens again under this root
        resetControllerLineState();
        machine::resetSerialDriverForTest();
        configureControllerPort("usbserial-FXLINEUP", sim.slavePath());
        EXPECT_EQ(newModemPort(kModemBufferSize, 0), 0);
        gIsUSBSerial = 0; // a pseudo-terminal wants no extra CR after each command
    }
    ~SimulatedLine() {
        CloseModemPort();
        machine::resetSerialDriverForTest();
        resetControllerLineState();
        Debug_Close();
    }
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    // The texts of the lines the board received since the last clear(), once `count` arrived.
    std::vector<std::string> lines(std::size_t count) {
        EXPECT_TRUE(sim.waitForLines(count, std::chrono::seconds(2))) << count;
        std::vector<std::string> out;
        for (const sim::ReceivedLine& l : sim.received()) out.push_back(l.text);
        return out;
    }
    void clear() { sim.clearRecord(); }

    TempRoot root;
    sim::MachineSimulator sim{*sim::findBoardProfile("MMCB")};
    hooks::Hooks<machine::ErrorReportHooks>::Scoped errorHooks;
};

} // namespace q7n::test
