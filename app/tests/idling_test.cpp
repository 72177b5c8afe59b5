// The wait-loop idle: the codes of controller lines read from a real controller line, the inner
// event loop's codes, an alert kept alive by it and closed by the controller's stop key, and the
// loader frames of pause on the machine simulator.
#include <gtest/gtest.h>

#include <optional>

#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "app/ports_machine.h"
#include "app/tests/idle_fixture.h"
#include "camera/live_view_step.h"
#include "files/barcode_change.h"
#include "machine/machine_registration.h"
#include "machine/modem_line.h"
#include "machine/pcb_sensor.h"
#include "machine/tests/board_safety_fixture.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/toolbox/events.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/alerts.h"
#include "platform/ui/tests/scripted_presenter.h"
#include "sim/machine_sim.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

struct LineCase {
    const char* name;
    std::string bytes; // as the board sends them
    bool emergency;
    bool safety;
    short code;
    const char* errorMessage; // gSerialIdling_ErrorMessage afterwards
    const char* copy;         // the line handed back
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// The simulated board on the controller line: it sends the case's bytes and answers the status
// queries of the emergency and safety stops.
class IdlingLine : public BoardSafetyTest, public ::testing::WithParamInterface<LineCase> {
protected:
    // Sends bytes and returns once they wait at the system's end of the line.
    void deliver(const std::string& bytes) {
        sim.send(bytes);
        ASSERT_TRUE(sim.waitSent(std::chrono::seconds(2)));
        for (int i = 0; i < 2000 && GetModemLens() < long(bytes.size()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(GetModemLens(), long(bytes.size()));
    }
};

TEST_P(IdlingLine, CodeOfTheLine) {
    const LineCase& c = GetParam();
    IdleRecorder rec;
    setStatus("/@08=5", c.emergency ? "1" : "0");
    setStatus("/@08=6", c.safety ? "1" : "0");
    std::strcpy(gSerialIdling_ErrorMessage, "before");
    deliver(c.bytes);
    char copy[257] = "untouched";
    EXPECT_EQ(app::Idling2(0, copy), c.code);
    EXPECT_STREQ(gSerialIdling_ErrorMessage, c.errorMessage);
    EXPECT_STREQ(copy, c.copy);
}

const LineCase kLines[] = {
    {"ErrorWithText",
     "\x14"
     "1!20 Over travel\r",
     false, false, -20, "Over travel",
     "\x14"
     "1!20 Over travel"},
    {"ErrorWithoutText", "\x14!20\r", false, false, -20, "No message error event", "\x14!20"},
    {"OtherErrorKeepsTheMessage", "\x14!3\r", false, false, -3, "before", "\x14!3"},
    {"EmergencyStop", "\x14!5\r", true, false, -16, "before", "\x14!5"},
    {"SafetyStop", "\x14!6\r", false, true, -17, "before", "\x14!6"},
    {"StopKey",
     "\x14"
     "C\r",
     false, false, 67, "before",
     "\x14"
     "C"},
    {"UnitAndLetter",
     "\x14"
     "2A\r",
     false, false, 'A', "before",
     "\x14"
     "2A"},
    {"NoLeadByte", "OK\r", false, false, 0, "before", "OK"},
    {"IncompleteLine",
     "\x14"
     "C",
     false, false, 0, "before", "untouched"},
    {"UnterminatedOverlongLine", std::string(300, 'x'), false, false, 0, "before", "untouched"},
};

INSTANTIATE_TEST_SUITE_P(Lines, IdlingLine, ::testing::ValuesIn(kLines),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ControllerLineTest, OverlongLineIsDroppedAndTheNextLineRead) {
    IdleRecorder rec;
    board.send(std::string(300, 'x'));
    EXPECT_EQ(app::Idling(0), 0);
    board.send("\x14"
               "C\r");
    EXPECT_EQ(app::Idling(0), 67);
}

// The board sensor follows the events it is given: an idle sensor takes 'A' (a board arrived), a
// sensor waiting for its board takes 'B' back to idle.
TEST_F(ControllerLineTest, EventCodeGoesToTheBoardDetectionWhenAsked) {
    IdleRecorder rec;
    ScopedValue<SInt32> sensorFitted{gMMCBHasPCBCheckSensor, 1};
    ScopedValue<SInt32> sensor{gPCBCheckSensorOn, 0};
    board.send("\x14"
               "B\r");
    EXPECT_EQ(app::Idling3(0, nullptr, 1), 'B');
    EXPECT_EQ(gPCBCheckSensorOn, 0) << "an idle sensor does not take B";
    board.send("\x14"
               "A\r");
    EXPECT_EQ(app::Idling3(0, nullptr, 0), 'A'); // not asked
    EXPECT_EQ(gPCBCheckSensorOn, 0);
    board.send("\x14!4\r");
    EXPECT_EQ(app::Idling3(0, nullptr, 1), -4); // errors are not board events
    EXPECT_EQ(gPCBCheckSensorOn, 0);
    board.send("\x14"
               "A\r");
    EXPECT_EQ(app::Idling3(0, nullptr, 1), 'A');
    EXPECT_EQ(gPCBCheckSensorOn, 3);
    gPCBCheckSensorOn = 2;
    board.send("\x14"
               "B\r");
    EXPECT_EQ(app::Idling3(0, nullptr, 1), 'B');
    EXPECT_EQ(gPCBCheckSensorOn, 0);
}

struct EventCase {
    const char* name;
    EventKind what;
    UInt8 character;
    short code;
    bool keyHandled; // the main window's key handling took the character (the keyboard reader's)
};

void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

// The shell's event source with one scripted event: it notes whether the central idle step was
// kept out while the loop waited, and runs the live view's step meanwhile so that the step after
// the event shows in its job.
class OneEventSource : public HeadlessEventSource {
public:
    explicit OneEventSource(const EventRecord& event) : event_(event) {}
    bool waitNextEvent(EventMask, EventRecord& event, UInt32, RgnHandle) override {
        passDuringLoop = gPassMainIdle;
        doSGIdle(nullptr, 0);
        gCharCode = char(event_.message & charCodeMask);
        event = event_;
        event_ = EventRecord{};
        return event.what != nullEvent;
    }
    SInt32 passDuringLoop = -1;

private:
    EventRecord event_;
};

class InnerLoop : public ::testing::TestWithParam<EventCase> {
protected:
    FakeClock clock;
    IdleRecorder rec;
    ClearedPreferenceRecord preferences;
};

TEST_P(InnerLoop, EventGivesItsCode) {
    const EventCase& e = GetParam();
    // The keyboard barcode reader counts the digits the main window's key handling is given.
    constexpr SInt32 kReadingOn = 0x1, kKeyboardReader = 0x8;
    prefs::write<SInt32>(kPrefBarcodePort, kReadingOn | kKeyboardReader);
    setBarCodeKeyCount(0);
    clock.advanceSeconds(1); // a key at tick 0 would empty the reader's buffer
    EventRecord event{};
    event.what = e.what;
    event.message = e.character;
    OneEventSource source(event);
    setEventSource(&source);
    EXPECT_EQ(app::Idling(2), e.code);
    setEventSource(nullptr);
    EXPECT_EQ(source.passDuringLoop, 1);
    EXPECT_EQ(gPassMainIdle, 0);
    EXPECT_EQ(BarCodeKeyCount(), e.keyHandled ? 1 : 0);
    if (e.code == app::kIdlingEscape) {
        EXPECT_EQ(gCharCode, 0);
    }
    // The live view ran after the event, with the job of a moving stage.
    EXPECT_EQ(doSGIdleJob(), 1);
    // A lone digit the reader took is its button's menu shortcut once the reader's window has
    // passed: taken here, so that no later pass presses that button.
    clock.advanceSeconds(1);
    EXPECT_EQ(getMenuShortcutKey(), e.keyHandled ? char(e.character) : 0);
    setBarCodeKeyCount(0);
}

INSTANTIATE_TEST_SUITE_P(Events, InnerLoop,
                         ::testing::Values(EventCase{"NoEvent", nullEvent, 0, 0, false},
                                           EventCase{"ArrowDropped", keyDown, 30, 0, false},
                                           EventCase{"LeftArrowDropped", keyDown, 28, 0, false},
                                           EventCase{"OtherKey", keyDown, '4', 27, true},
                                           EventCase{"KeyWithoutCharacter", keyDown, 0, 27, false},
                                           EventCase{"Click", mouseDown, 0, 3, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// A print that ends in the first turn's print step (the network thread is stepped before it, and
// with it): that turn answers true, and four more follow.
void* endsThePrint(void* self) {
    if (!nowRollPrinttingMem) return self;
    nowRollPrintting = 0;
    return nullptr;
}

TEST(IdlingRollPrinter, FourMoreTurnsWhenTheThreadAsks) {
    IdleRecorder rec;
    Thread printer{};
    ASSERT_EQ(newThread(&printer, endsThePrint, &printer), 0);
    nowRollPrintting = 1;
    app::Idling(0);
    EXPECT_EQ(rec.calls, (Calls{"RollPrintingThread", "RollPrintingThread", "RollPrintingThread",
                                "RollPrintingThread", "RollPrintingThread", "RollPrintingThread"}));
    EXPECT_EQ(nowRollPrinttingMem, 1);
    disposeThread(&printer);
    machine::resetRollPrinterForTest();
}

// An alert that keeps the idle step running: the wait-loop idle runs in mode 1 every 0.1 s and
// the controller's stop key closes the alert.
TEST_F(ControllerLineTest, ExistingAlertRunsTheIdleAndClosesOnTheStopKey) {
    ScriptedAlertPresenter presenter(clock);
    IdleRecorder rec;
    hooks::Hooks<ui::AlertServices>::Scoped alertServices;
    hooks::Hooks<ui::AlertServices>::get().idling = [](short mode) { return app::Idling(mode); };
    // Every turn ends with the roll printer's step; the board presses its stop key in the fourth.
    std::vector<std::int64_t> times;
    int liveViews = 0; // turns in which the live view ran with the job of a moving stage
    doSGIdle(nullptr, 0);
    // The network thread is stepped at the start of each of the printer's turns.
    std::function<void()> turn = [&] {
        times.push_back(clock.monotonicMicros());
        if (doSGIdleJob() == 1) ++liveViews;
        doSGIdle(nullptr, 0);
        if (times.size() == 4)
            board.send("\x14"
                       "C\r");
    };
    Thread network{};
    newThread(
        &network,
        [](void* f) -> void* {
            (*static_cast<std::function<void()>*>(f))();
            return f;
        },
        &turn);
    presenter.answer(0, 50);
    EXPECT_EQ(myAlert("m", "OK", "Cancel", ""), ui::kAlertClosedByIdle);
    disposeThread(&network);
    ASSERT_EQ(times.size(), 5u);
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 100'000);
    EXPECT_EQ(liveViews, 5); // mode 1 each time
}

// Pause with an in-line loader on the machine simulator: one frame entering, one leaving, at least
// 28 ms apart as the board receives them.
TEST(IdleLoader, PauseFramesOnceEachAndSpaced) {
    using namespace std::chrono_literals;
    TempRoot root;
    sim::MachineSimulator sim{*sim::findBoardProfile("MMCB")};
    Debug_Close();
    resetControllerLineState();
    machine::resetSerialDriverForTest();
    configureControllerPort("usbserial-FXLINEUP", sim.slavePath());
    ASSERT_EQ(newModemPort(kModemBufferSize, 0), 0);
    gIsUSBSerial = 0;
    {
        IdleRecorder rec;
        gVelkoraInlineType = 1;
        gIdleCount = 100;
        // The board stamps a frame when its reader wakes; on a busy machine a late wake shortens
        // the gap after it without any fault of the sender, never most of them: the median keeps
        // the gate's 28 ms. A sender without the gate fails every round.
        std::optional<std::int64_t> gap;
        for (int round = 0; round < 5 && !(gap && *gap >= 28'000); ++round) {
            sim.clearRecord();
            const short commands[] = {7, 8, 8, 8, 7, 7, 8, 7};
            for (short c : commands) {
                rec.lightCommand(c);
                app::CocoaMainWindowIdle();
            }
            ASSERT_TRUE(sim.waitForLines(4, 2s));
            std::vector<std::string> frames;
            for (const auto& l : sim.received())
                if (l.loaderFrame) frames.push_back(l.text);
            ASSERT_EQ(frames, (std::vector<std::string>{"\x02RGB", "\x02RG0", "\x02RGB", "\x02RG0"}));
            gap = sim.medianFrameGap();
            ASSERT_TRUE(gap.has_value());
        }
        EXPECT_GE(*gap, 28'000);
    }
    CloseModemPort();
    machine::resetSerialDriverForTest();
    resetControllerLineState();
    Debug_Close();
}

} // namespace
} // namespace q7n::test
