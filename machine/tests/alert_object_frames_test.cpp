// A critical alert of the newer windows reaches the in-line loader through the one loader-frame
// sender: the pause frame when it opens, the resume frame when it closes, and never two frames on
// the wire less than 28 ms apart, however quickly alerts follow each other.
#include <cstdint>
#include <string>
#include <vector>

#include "controller_line_fixture.h"
#include "machine/controller_events.h"
#include "machine/machine_registration.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alert_services.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

class AlertObjectFramesTest : public ControllerLineTest {
protected:
    hooks::Hooks<ui::AlertServices>::Scoped alertServices;
};

TEST_F(AlertObjectFramesTest, CriticalAlertsSendPauseAndResumeFramesAtLeast28msApart) {
    ScopedValue inlineType(gVelkoraInlineType, SInt32(1));
    std::vector<std::uint64_t> sent;
    auto& a = hooks::Hooks<ui::AlertServices>::get();
    a.GetVelkoraInlineType = [] { return long(gVelkoraInlineType); };
    a.sendLoaderFrame = [&](const char* frame) {
        const bool ok = machine::sendLoaderFrame(frame);
        sent.push_back(time::microseconds());
        return ok;
    };

    doError_vuzo(128, 1);
    stopMachine();
    removeMachine();
    doNote_vuzo(128, 1); // not critical: no frame

    ASSERT_EQ(sent.size(), 4u);
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - sent[i - 1], 28'000u) << i;
    const std::string pause = "\x02RRB\r\n", resume = "\x02RR0\r\n";
    EXPECT_EQ(board.received(), pause + resume + pause + resume);
}

} // namespace
} // namespace q7n::test
