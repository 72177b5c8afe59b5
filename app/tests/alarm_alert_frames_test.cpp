// An alert's alarm reaches the in-line loader through the one loader-frame sender, as the
// application wires the machine's services: opening and closing alerts in quick succession still
// puts at least 28 ms between the frames on the wire.
#include <cstdint>
#include <string>
#include <vector>

#include "app/ports_machine.h"
#include "machine/tests/controller_line_fixture.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "ui/dialog_filter.h"
#include "ui/services/machine_services.h"

namespace q7n::test {
namespace {

class AlarmFramesTest : public ControllerLineTest {
protected:
    hooks::Hooks<services::MachineServices>::Scoped machine;
};

TEST_F(AlarmFramesTest, BackToBackAlertsKeepTheLoaderSpacing) {
    app::registerMachineServices();
    ScopedValue inlineType(gVelkoraInlineType, SInt32(1));
    auto& m = services::machineServices();
    // Only the frames are under test: the signal outputs stay off the line.
    m.writeErrorSignal = [](bool) { return true; };
    m.PatrolLightBuzzerOFF = [] {};
    m.clearModemBuffer = [] {};
    std::vector<std::uint64_t> sent;
    m.sendLoaderFrame = [&](const char* frame) {
        const bool ok = machine::sendLoaderFrame(frame);
        sent.push_back(time::microseconds());
        return ok;
    };

    DialogRef dialog = ui::newDialog(Rect{100, 100, 200, 300});
    for (int i = 0; i < 2; ++i) {
        ui::AlertDialogFilter alert(dialog);
    }
    ui::disposeDialog(dialog);

    ASSERT_EQ(sent.size(), 4u);
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_GE(sent[i] - sent[i - 1], 28'000u) << i;
    const std::string open = "\x02RRB\r\n", close = "\x02RR0\r\n";
    EXPECT_EQ(board.received(), open + close + open + close);
}

} // namespace
} // namespace q7n::test
