// The central idle step against recording doubles of the ports it asks: the port calls of each
// kind of pass and what the plain calls below did (the board sensor, the controller's event count,
// the run's world flush), the run interlock, the remote keys and their polling rate, the start-up
// wait and the passes that start the companions.
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/inspection_info.h"
#include "app/message_line.h"
#include "app/tests/idle_fixture.h"
#include "app/tests/qt_application.h"
#include "camera/live_view_step.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/measure/tests/scripted_angle_program.h"
#include "editor/boardview/cell_map.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/camera_kind_flag.h"
#include "machine/line_links.h"
#include "machine/modem_line.h"
#include "machine/pcb_sensor.h"
#include "machine/tests/controller_line_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/shell_state.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/keyboard_mouse.h"
#include "tests/support/scoped_value.h"
#include "ui/main_window.h"

namespace q7n::test {
namespace {

const Calls kAfterCommand = {"RollPrintingThread"};
const Calls kUpToMouse = {"VoskTCPEvent", "TamoInterface_handleAction(5,_)"};

Calls join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct TraceCase {
    const char* name;
    std::function<void(IdleRecorder&)> setUp;
    Calls expected;
    SInt16 serialEventsAdded = 0;     // controller events the pass counted
    short liveViewJob = 0;            // the job the live view last ran with in the pass; 0 it did not run
    SInt32 mainMode = 0;              // the main window's mode (1 NC-data teaching, 2 marker editing)
    std::vector<short> litAfter = {}; // the command row's buttons on after the pass
    SInt32 sensorAfter = 0;           // the board sensor's pushed state after the pass
};

void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.name;
}

class IdleTrace : public IdleStepTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(IdleTrace, PassCallsThePortsInOrder) {
    ScopedValue<SInt32> sensorFitted{gMMCBHasPCBCheckSensor, 0};
    ScopedValue<SInt32> sensor{gPCBCheckSensorOn, 0};
    ScopedValue<SInt16> events{gSerialEvent, 0};
    // The main window's object keeps the mode; its end clears gMainWindowClass again.
    std::optional<ui::CMainWindow> mainWindow;
    if (GetParam().mainMode != 0) {
        mainWindow.emplace();
        gMainWindowClass = &*mainWindow;
        mainWindow->setMainMode(GetParam().mainMode);
    }
    GetParam().setUp(rec);
    doSGIdle(nullptr, 0);
    app::CocoaMainWindowIdle();
    EXPECT_EQ(rec.calls, GetParam().expected);
    EXPECT_EQ(gSerialEvent, GetParam().serialEventsAdded);
    EXPECT_EQ(doSGIdleJob(), GetParam().liveViewJob);
    EXPECT_EQ(rec.litButtons(), GetParam().litAfter);
    EXPECT_EQ(gPCBCheckSensorOn, GetParam().sensorAfter);
}

const TraceCase kTraces[] = {
    {"Stopped",
     [](IdleRecorder& r) { r.lightCommand(app::kButtonStop); },
     join({{"Stamp_palette_event(0)"},
           kUpToMouse,
           {"RemoteControlReceiver_SerialButton", "isOpenedMarkerEditVuzo", "RemoteControlReceiver_Action"},
           kAfterCommand}),
     0,
     7,
     0,
     {app::kButtonStop}},
    {"StartsRun",
     [](IdleRecorder& r) {
         // The board sensor's start button turns the stopped machine's command into Run: the
         // sensor's pushed state is taken, counted as a controller event and handled at once as
         // the controller's start key.
         gMMCBHasPCBCheckSensor = 1;
         gPCBCheckSensorOn = 6;
         r.lightCommand(app::kButtonStop);
     },
     join({{"Stamp_palette_event(0)"},
           kUpToMouse,
           // The start key: the remote key is asked, the line's run event goes out, the results
           // and the roll printer's number are cleared for the new board; an empty board barcode is
           // refilled from the serial reader's multi-block code, which is the printout's number.
           // With no program loaded the arming refuses the start and switches Stop on: the rest of
           // the pass is a stopped machine's.
           {"RemoteControlReceiver_SerialButton", "VoskEvent(6,_)", "GetRollPrinterBarCodeNumber",
            "SetRollPrinterBarCodeNumber(\"\")", "GetRollPrinterBarCodeNumber",
            "SetRollPrinterBarCodeNumber(\"\")", "GetRollPrinterBarCodeNumber", "GetRollPrinterBarCodeNumber",
            "RemoteControlReceiver_SerialButton", "isOpenedMarkerEditVuzo", "RemoteControlReceiver_Action"},
           kAfterCommand}),
     // The start key took the event.
     0,
     7,
     0,
     {app::kButtonStop},
     0},
    {"Running",
     [](IdleRecorder& r) { r.lightCommand(app::kButtonRun); },
     join({{"Stamp_palette_event(0)"},
           kUpToMouse,
           {"RemoteControlReceiver_SerialButton", "RemoteControlReceiver_Action", "VoskEvent(5,_)"},
           kAfterCommand}),
     0,
     0,
     0,
     {app::kButtonSelect}},
    {"RunEnds",
     [](IdleRecorder& r) {
         gNowRun = 1; // the previous pass ran a step: the palette is left alone
         r.lightCommand(app::kButtonRun);
     },
     join({kUpToMouse,
           {"RemoteControlReceiver_SerialButton", "RemoteControlReceiver_Action", "VoskEvent(5,_)"},
           kAfterCommand}),
     0,
     0,
     0,
     {app::kButtonSelect}},
    {"AlertOpen", [](IdleRecorder&) { gAlertDialogCount = 1; },
     join({{"Stamp_palette_event(0)", "RollPrintingThread"}}), 0, 1},
    {"InnerLoopRuns", [](IdleRecorder&) { gPassMainIdle = 1; }, join({{"Stamp_palette_event(0)"}})},
    // The marker editor's idle is the live view's step without a window, which it asks of the
    // camera itself.
    {"MarkerEditing", [](IdleRecorder&) {}, join({{"Stamp_palette_event(0)"}}), 0, 0, 2},
    {"NCTeaching", [](IdleRecorder&) {}, join({{"Stamp_palette_event(0)", "NCIdle"}}), 0, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Passes, IdleTrace, ::testing::ValuesIn(kTraces),
                         [](const auto& p) { return std::string(p.param.name); });

// With an alert open, the pass reads the controller line itself and keeps its event's code for the
// alert.
TEST_F(ControllerLineTest, AlertPassStoresTheControllerCode) {
    IdleRecorder rec;
    gIdleCount = 100;
    gAlertDialogCount = 1;
    board.send("\x14"
               "C\r");
    app::CocoaMainWindowIdle();
    EXPECT_EQ(gSerialReturnItem, 67);
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "VoskTCPEvent"), 0) << "no main part";
}

TEST_F(IdleStepTest, RunStartsOnlyWhenTheRunStepRan) {
    rec.lightCommand(app::kButtonRun);
    app::CocoaMainWindowIdle();
    EXPECT_EQ(gNowRun, 1);
    // Another pass with an inner loop running starts no inspection step, and clears the mark.
    gPassRunIdle = 1;
    rec.lightCommand(app::kButtonRun);
    rec.calls.clear();
    app::CocoaMainWindowIdle();
    EXPECT_EQ(gNowRun, 0);
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "VoskEvent(5,_)"), 0) << "no inspection step";
}

TEST_F(IdleStepTest, PassEnteredDuringAPassReturnsAtOnce) {
    rec.lightCommand(app::kButtonStop);
    int nested = 0;
    rec.answerWith(machine::roboMKEditHooks().isOpenedMarkerEditVuzo, [&] {
        ++nested;
        app::CocoaMainWindowIdle(); // a redraw that the pass caused runs the step
        return false;
    });
    const long before = app::idlePassCount();
    app::CocoaMainWindowIdle();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "Stamp_palette_event(0)"), 1)
        << ::testing::PrintToString(rec.calls);
    EXPECT_EQ(app::idlePassCount(), before + 1) << "the pass entered inside is not counted";
    // And the step runs again afterwards.
    rec.calls.clear();
    app::CocoaMainWindowIdle();
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "Stamp_palette_event(0)"), 1);
    EXPECT_EQ(app::idlePassCount(), before + 2);
}

// The run step gives the arrow back after a tool cursor, except while the histogram editor is the
// key window: the editor keeps the cursor its frames need.
TEST_F(IdleStepTest, TheArrowStaysAwayWhileTheHistogramEditorIsTheKeyWindow) {
    ensureApplication();
    constexpr short kToolCursor = 5;
    for (const bool editorKey : {false, true}) {
        SCOPED_TRACE(editorKey ? "editor key" : "no editor");
        if (editorKey) {
            ASSERT_TRUE(learndiff::StartUp_VuzoHistDe());
            learndiff::Open_VuzoHistDe(nullptr);
            learndiff::histEditorWindow()->activateWindow();
            for (int i = 0; i < 50 && !learndiff::Is_VuzoHistDe_KeyWindow(); ++i)
                QApplication::processEvents();
            ASSERT_TRUE(learndiff::Is_VuzoHistDe_KeyWindow());
        }
        setCursor(kToolCursor);
        gCursorUse = 1;
        rec.lightCommand(app::kButtonRun);
        app::CocoaMainWindowIdle();
        EXPECT_EQ(getCursorType(), editorKey ? kToolCursor : 0);
        EXPECT_EQ(gCursorUse, editorKey ? 1 : 0);
        learndiff::ShutDown_VuzoHistDe();
        gCursorUse = 0;
        setCursor(0);
    }
}

// What the command step did in the last pass: 6 ran the inspection step, else 7 (the stopped
// machine's step, which asks nothing).
short commandOfPass(const Calls& calls) {
    for (const std::string& c : calls)
        if (c == "VoskEvent(5,_)") return 6;
    return 7;
}

TEST_F(IdleStepTest, InterlockTurnsRunIntoStopUntilItDrains) {
    // The debug overlay over the live view, shown by one print with the keys D and B held: the
    // pass's prints land in it after a mark.
    QWidget* live = rec.mainWindow().getMainMyView(2);
    auto& keys = input::inputState();
    keys.keyPressed(app::kOverlayToggleKey1);
    keys.keyPressed(app::kOverlayToggleKey2);
    app::xc_printf(" ");
    keys.reset();
    QLabel* overlay = live->findChild<QLabel*>("TEXT");
    ASSERT_NE(overlay, nullptr);
    Calls prints;
    clearFinshed = 2;

    // Passes every 1/100 s: the counter drains at the first pass and again once 1/30 s has passed.
    struct Step {
        short command;
        SInt32 counterAfter;
    };
    const Step steps[] = {{7, 1}, {7, 1}, {7, 1}, {7, 1}, {7, 0}, {6, 0}, {6, 0}};
    for (const Step& s : steps) {
        rec.lightCommand(app::kButtonRun); // the operator's Run stays pressed
        rec.calls.clear();
        overlay->setText(">");
        app::CocoaMainWindowIdle();
        if (overlay->text() != ">") prints.push_back(overlay->text().mid(1).toStdString());
        EXPECT_EQ(commandOfPass(rec.calls), s.command);
        EXPECT_EQ(clearFinshed, s.counterAfter);
        clock.advanceMicros(10'000);
    }
    EXPECT_EQ(prints.front(), " *** Interlock VuzoMainIdle 2 ***");
    EXPECT_EQ(prints.back(), " *** Interlock VuzoMainIdle 1 ***");

    // Run holds once accepted, even when the counter rises again.
    clearFinshed = 1;
    rec.lightCommand(app::kButtonRun);
    rec.calls.clear();
    app::CocoaMainWindowIdle();
    EXPECT_EQ(commandOfPass(rec.calls), 6);
    EXPECT_EQ(clearFinshed, 1);
}

struct KeyCase {
    const char* name;
    short key;
    bool canFlush;
    Calls keyCalls; // after the key was read
    Calls commandCalls;
    std::vector<short> pressed; // the command row's buttons on once the key was handled
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class RemoteKeys : public IdleStepTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RemoteKeys, KeyPressesItsButtonAndSetsTheCommand) {
    const KeyCase& k = GetParam();
    ScopedValue<bool> remoteControl{machine::lineLinks().remoteControl, true};
    rec.answer(boardview::bannerHooks().GetTCPIPChar, k.key);
    // The run's world list: with the overlay's NG list on, worlds may be flushed only once the
    // list's judgement is complete.
    ClearedPreferenceRecord prefers;
    prefs::write<UInt8>(kPrefNGCellsToOverlay, k.canFlush ? 0 : 0x2);
    hooks::Hooks<inspection::RunResultHooks>::Scoped runResults;
    inspection::runResultHooks().canFlushWorldListEdit = [] { return false; };
    rec.mainWindow();
    std::vector<short> pressed;
    rec.remoteButton([&] {
        pressed = rec.litButtons();
        return short(0);
    });
    app::CocoaMainWindowIdle();
    EXPECT_EQ(between(rec.calls, "GetTCPIPChar", "RemoteControlReceiver_SerialButton"), k.keyCalls);
    EXPECT_EQ(between(rec.calls, "RemoteControlReceiver_Action", "RollPrintingThread"), k.commandCalls);
    EXPECT_EQ(pressed, k.pressed);
}

const KeyCase kKeys[] = {
    // Stop tells the line of the stop.
    {"Stop", app::kRemoteKeyStop, true, {"VoskEvent(6,_)"}, {}, {app::kButtonStop}},
    // Pause presses Pause and runs the eject operation, which leaves no run command: the arrow.
    {"Pause", app::kRemoteKeyPause, true, {}, {}, {app::kButtonPause}},
    // Run presses Run; with no program loaded the arming refuses the start and switches Stop on.
    {"RunWhenWorldsMayBeFlushed", app::kRemoteKeyRun, true, {}, {"VoskEvent(5,_)"}, {app::kButtonStop}},
    {"RunWhenWorldsMayNotBeFlushed", app::kRemoteKeyRun, false, {}, {}, {app::kButtonStop}},
};

INSTANTIATE_TEST_SUITE_P(Keys, RemoteKeys, ::testing::ValuesIn(kKeys),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(IdleStepTest, RemoteKeysArePolledAtMostEvery31Ticks) {
    ScopedValue<bool> remoteControl{machine::lineLinks().remoteControl, true};
    std::vector<UInt32> polls;
    rec.answerWith(boardview::bannerHooks().GetTCPIPChar, [&] {
        polls.push_back(time::ticks());
        return short(0);
    });
    const UInt32 start = time::ticks();
    for (int pass = 0; pass < 100; ++pass) {
        app::CocoaMainWindowIdle();
        clock.advanceMicros(1'000'000 / 120 + 1); // the timer's rate
    }
    ASSERT_GE(polls.size(), 2u);
    EXPECT_EQ(polls.front(), start);
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_GE(polls[i] - polls[i - 1], 31u);
        EXPECT_LE(polls[i] - polls[i - 1], 32u); // and polled again as soon as allowed
    }
}

TEST_F(IdleStepTest, KeyReceivedOutsideTheStepIsTakenByTheNextPoll) {
    ScopedValue<bool> remoteControl{machine::lineLinks().remoteControl, true};
    rec.mainWindow();
    gLanCommandKey = app::kRemoteKeyStop;
    app::CocoaMainWindowIdle();
    EXPECT_EQ(gLanCommandKey, 0);
    EXPECT_EQ(between(rec.calls, "GetTCPIPChar", "RemoteControlReceiver_SerialButton"),
              (Calls{"VoskEvent(6,_)"}));
    EXPECT_EQ(rec.litButtons(), std::vector<short>{app::kButtonStop});
    EXPECT_EQ(between(rec.calls, "RemoteControlReceiver_Action", "RollPrintingThread"), Calls{});
}

struct WaitCase {
    double upSeconds;
    bool sideCamera;
    SInt32 angleCam;
    SInt32 expectedWait;
    SInt32 expectedCount; // gIdleCount after one pass from 0
    const char* message;  // the message line written, or null
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << "up " << c.upSeconds << " s, side camera " << c.sideCamera << ", angle camera " << c.angleCam;
}

class StartUpWait : public ::testing::TestWithParam<WaitCase> {
protected:
    FakeClock clock;
    IdleRecorder rec;
};

TEST_P(StartUpWait, PassesCountOnlyAfterTheWait) {
    const WaitCase& w = GetParam();
    clock.advanceSeconds(w.upSeconds);
    ScopedValue<SInt32> sideCamera{gHasSideCamera, w.sideCamera ? 2 : 0};
    gUseAngleCam = w.angleCam;
    rec.mainWindow();
    app::CocoaMainWindowIdle();
    EXPECT_EQ(gStartupWait, w.expectedWait);
    EXPECT_EQ(gIdleCount, w.expectedCount);
    EXPECT_EQ(rec.messageLine(), w.message ? w.message : "");
}

INSTANTIATE_TEST_SUITE_P(
    Waits, StartUpWait,
    ::testing::Values(WaitCase{10, false, 0, 90, 0, "Wait to the initialization for 80 seconds."},
                      WaitCase{89.5, false, 0, 90, 0, "Wait to the initialization for 0 seconds."},
                      WaitCase{90.1, false, 0, 90, 1, nullptr},
                      WaitCase{61, true, 0, 90, 0, "Wait to the initialization for 29 seconds."},
                      WaitCase{61, false, 1, 90, 0, "Wait to the initialization for 29 seconds."},
                      WaitCase{61, true, 1, 60, 1, nullptr},
                      WaitCase{30, true, 1, 60, 0, "Wait to the initialization for 30 seconds."}));

TEST_F(IdleStepTest, CompanionAtPass29AndDeferredStartUpAtPass30OnceEach) {
    // The angle-measurement program runs (in the recorder's process table) and listens on its
    // port in a runtime folder of this test's own.
    TempRoot root;
    ScriptedAngleProgram angleProgram;
    rec.angleProgram.running("measurementq7n");
    gIdleCount = 27;
    int foundAt = -1, deferredAt = -1;
    for (int pass = 0; pass < 40; ++pass) {
        app::CocoaMainWindowIdle();
        if (foundAt < 0 && measure::measurementq7nState() != 0) foundAt = int(gIdleCount);
        if (deferredAt < 0 && std::count(rec.calls.begin(), rec.calls.end(), "WriteOverLayWinParam") != 0)
            deferredAt = int(gIdleCount);
    }
    EXPECT_EQ(gIdleCount, 67);
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "WVD_Startup"), 1);
    // The companion is looked for in the pass that counted 29 (found running, nothing started),
    // the deferred start-up runs in the next one and ends by telling the companion to show itself.
    EXPECT_EQ(foundAt, 29);
    EXPECT_EQ(measure::measurementq7nState(), 1);
    EXPECT_EQ(deferredAt, 30);
    EXPECT_EQ(angleProgram.waitForMessages(1),
              (std::vector<std::vector<std::uint8_t>>{{0x57, 0x67, 0x6E, 0x61, 0, 0, 0, 0}})); // "angW"
    // The deferred start-up's first recorded step: the overlay window's parameters (the camera's
    // buffers and the capture board's speed check come before it, plain calls into lower layers;
    // the check is not made on this machine, so no shut-down is asked).
    auto deferred = std::find(rec.calls.begin(), rec.calls.end(), "WriteOverLayWinParam");
    const Calls deferredSteps{"has_iQ7N", "WVD_Startup", "VoskOpenController", "VoskEvent(1,_)",
                              "showBarcodeReadingWindow"};
    ASSERT_GE(rec.calls.end() - deferred, std::ptrdiff_t(deferredSteps.size() + 1));
    EXPECT_EQ(Calls(deferred + 1, deferred + 1 + std::ptrdiff_t(deferredSteps.size())), deferredSteps);
    // Nothing more in that pass: the next pass starts.
    EXPECT_EQ(*(deferred + 1 + std::ptrdiff_t(deferredSteps.size())), "Stamp_palette_event(0)");
    EXPECT_EQ(angleProgram.messages().size(), 1u);
}

TEST_F(IdleStepTest, DeferredStartUpShowsTheInspectionInfoWhenTheDefaultSaysSo) {
    ensureApplication();
    TempRoot root;
    for (bool wanted : {false, true}) {
        // Each case is a fresh start of the application.
        resetIdleGlobals();
        app::InspectionInfo::setShowWindowAtPreference(wanted);
        gIdleCount = 27;
        for (int pass = 0; pass < 5; ++pass) app::CocoaMainWindowIdle();
        const app::InspectionInfo* info = app::InspectionInfo::existing();
        EXPECT_EQ(info != nullptr && info->isShowWindow(), wanted) << wanted;
    }
    app::ShowInspectionInfo(0);
}

TEST_F(IdleStepTest, GoldStampMarkFollowsTheSelectedObjectsFilter) {
    // A selected instance of stamp 5 whose filter differs from its stamp's.
    Handle record = NewHandleClear(long(sizeof(OBJ)));
    const ScopedValue<OBJ**> selection(gSelObj, reinterpret_cast<OBJ**>(record));
    (**gSelObj).kind = 3;
    (**gSelObj).stampNo = 5;
    (**gSelObj).changeBits = 1;
    const ScopedValue<UInt8> mark(gGoldStampDrawed, UInt8(0));
    // A refresh of the main window's drop frame shows the selected object's preview again, its
    // picture number brought back within the object's pictures (it has none): a number beyond
    // them tells that no refresh came.
    ScopedValue<SInt16> picture(gSelPicNum, 0);
    auto refreshed = [&] {
        const bool was = gSelPicNum == 0;
        gSelPicNum = 3;
        return was;
    };
    refreshed();
    app::CocoaMainWindowIdle();
    EXPECT_TRUE(refreshed());
    EXPECT_EQ(gGoldStampDrawed, 1);
    app::CocoaMainWindowIdle(); // drawn already: no second refresh
    EXPECT_FALSE(refreshed());
    (**gSelObj).changeBits = 0;
    app::CocoaMainWindowIdle(); // the preview's redraw clears the mark
    EXPECT_TRUE(refreshed());
    // Without a selection, or for an object that is no stamp instance, nothing is refreshed.
    (**gSelObj).stampNo = 0;
    app::CocoaMainWindowIdle();
    EXPECT_FALSE(refreshed());
    DisposeHandle(record);
}

} // namespace
} // namespace q7n::test
