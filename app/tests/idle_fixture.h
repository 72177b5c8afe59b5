// Recording doubles of the ports the central idle step and the wait-loop idle ask (the subsystems
// not built yet and the shell's own parts): each slot notes its name (and its whole-number and text
// arguments) in one call list and answers the "nothing there" value, unless the test gives it an
// answer. The peers on the line (platform/ui/line_peers.h) are one registered stand-in that notes
// its calls under the names of the peers' functions in the same list. What the step calls plainly (the
// controller line, the loader sender, the inspection run, the stamp dock, the live view, the system watch,
// the main window's command row and message line) runs for real and is judged by what it did. Time runs on a
// fake clock, started well past the start-up wait.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QAbstractButton>

#include "app/command_row.h"
#include "app/idle_step.h"
#include "app/idling.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/start_up.h"
#include "app/tests/qt_application.h"
#include "app/unbuilt_port.h"
#include "camera/live_hooks.h"
#include "checks/measure/angle_link.h"
#include "editor/boardview/cell_capture.h"
#include "editor/boardview/nc_placement.h"
#include "editor/boardview/result_banner.h"
#include "editor/globalview/global_view_port.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "imaging/cache/sleep_queue.h"
#include "inspection/board_view_port.h"
#include "inspection/judge/code_reading.h"
#include "inspection/markers/editor_port.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/barcode_reader.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "machine/robo_mk_edit.h"
#include "machine/roll_printer.h"
#include "platform/services/running_processes.h"
#include "platform/system/run_loop.h"
#include "platform/ui/alert_services.h"
#include "tests/support/line_peers_stand_in.h"
#include "tests/support/test_support.h"
#include "ui/modal_state.h"

namespace q7n::test {

// Where the idle step looks for the angle-measurement program: an empty process table of its own
// (a program running on the machine is not this test's), the state not looked for yet.
struct AngleProgramLookup {
    AngleProgramLookup()
        : proc(std::filesystem::temp_directory_path() /
               ("q7n-idle-proc-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        std::filesystem::create_directories(proc);
        setProcessTableRoot(proc);
        measure::setMeasurementq7nState(0);
    }
    ~AngleProgramLookup() {
        measure::setMeasurementq7nState(0);
        setProcessTableRoot("/proc");
        std::error_code ec;
        std::filesystem::remove_all(proc, ec);
    }
    AngleProgramLookup(const AngleProgramLookup&) = delete;
    AngleProgramLookup& operator=(const AngleProgramLookup&) = delete;
    // Makes a process of that name appear in the table.
    void running(const char* name) {
        const auto entry = proc / "4242";
        std::filesystem::create_directories(entry);
        std::filesystem::create_symlink(std::string("/opt/somewhere/") + name, entry / "exe");
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path proc;
};

using Calls = std::vector<std::string>;

// The calls between two markers of a trace (both excluded).
inline Calls between(const Calls& calls, const std::string& from, const std::string& to) {
    auto a = std::find(calls.begin(), calls.end(), from);
    if (a == calls.end()) return {"<no " + from + ">"};
    auto b = std::find(a + 1, calls.end(), to);
    if (b == calls.end()) return {"<no " + to + ">"};
    return Calls(a + 1, b);
}

// Puts the idle globals back to their start values.
inline void resetIdleGlobals() {
    app::resetIdleStepState();
    gNowRun = 0;
    gPassMainIdle = 0;
    gPassSerial = 0;
    gPassRunIdle = 0;
    gIdleCount = 0;
    gStartupWait = 90;
    gExtraBarcodeEraceReserve = 0;
    gCursorUse = 0;
    invalTv = 0;
    gLanCommandKey = 0;
    gGoldStampDrawed = 0;
    gReviewWaitStart = 0;
    gDrawMsgDebugItem = 0;
    gSerialIdling_ErrorMessage[0] = 0;
    gCharCode = 0;
    gAlertDialogCount = 0;
    gSerialReturnItem = 0;
    clearFinshed = 0;
    gConnected = -1;
    gUseAngleCam = 0;
    gSideLampFF_Mode = false;
}

class IdleRecorder {
public:
    IdleRecorder() {
        resetIdleGlobals();
        recordAll();
    }
    ~IdleRecorder() {
        // A Run the pass lit posts the palette's hiding for the run loop's next turn: that turn
        // comes here, under this test's slots, not inside a later test's alert.
        runloop::RunLoop::main().fireDueTimers();
        disposeThread(&gLAN_Thread);
        DeleteStampPalette();
        if (row_) {
            app::releaseButtons();
            row_.reset();
            myMainWinQ7N = nullptr;
        }
        resetIdleGlobals();
    }
    IdleRecorder(const IdleRecorder&) = delete;
    IdleRecorder& operator=(const IdleRecorder&) = delete;

    Calls calls;

    // The main window of the VGA layout (offscreen) with its command row, built on first use: the
    // step asks the row for its command, presses its buttons and writes its message line.
    app::WinQ7NController& mainWindow() {
        if (!row_) {
            ensureApplication();
            row_ = std::make_unique<app::WinQ7NController>("VGA");
            EXPECT_TRUE(row_->loadWindowOnly());
            myMainWinQ7N = row_.get();
            row_->assignMY_View();
            app::initButtons1();
            lightCommand(0);
        }
        return *row_;
    }
    // Lights that button of the row alone (0: none); the row's command is then that button. A
    // test's own main window with its row registered serves as well.
    void lightCommand(short number) {
        if (app::myButtoms1() == nullptr || app::myButtoms1()->empty()) mainWindow();
        for (const app::ButtonRecord& r : *app::myButtoms1())
            if (auto* b = qobject_cast<QAbstractButton*>(r.button.data()))
                b->setChecked(r.buttonID == number);
    }
    // The buttons of the row now on.
    std::vector<short> litButtons() const {
        std::vector<short> on;
        if (const auto* rs = app::myButtoms1())
            for (const app::ButtonRecord& r : *rs)
                if (app::getHilite(short(r.buttonID))) on.push_back(short(r.buttonID));
        return on;
    }
    // The message line's text.
    std::string messageLine() { return mainWindow().getMainMyView(1)->char_Message; }

    // Records the slot's calls and answers value.
    template <class R, class... A, class V> void answer(hooks::Slot<R(A...)>& slot, V value) {
        const std::string name = slot.name();
        slot = [this, name, value](A... args) -> R {
            note(name, args...);
            return R(value);
        };
    }
    // Records the slot's calls and runs f for its answer.
    template <class R, class... A, class F> void answerWith(hooks::Slot<R(A...)>& slot, F f) {
        const std::string name = slot.name();
        slot = [this, name, f](A... args) -> R {
            note(name, args...);
            return f(args...);
        };
    }
    // Records the remote-control receiver's button reads and runs f for the button.
    template <class F> void remoteButton(F f) {
        peers.onSerialButton = [this, f] {
            note("RemoteControlReceiver_SerialButton");
            return short(f());
        };
    }
    // Records the slot's calls and answers the nothing-there value.
    template <class R, class... A> void record(hooks::Slot<R(A...)>& slot) {
        const std::string name = slot.name();
        slot = [this, name](A... args) -> R {
            note(name, args...);
            if constexpr (!std::is_void_v<R>) return R{};
        };
    }

private:
    template <class T> static void appendArg(std::string& s, const T& v) {
        if constexpr (std::is_same_v<T, bool>)
            s += v ? "1" : "0";
        else if constexpr (std::is_integral_v<T>)
            s += std::to_string(static_cast<long long>(v));
        else if constexpr (std::is_same_v<T, const char*>)
            s += v ? "\"" + std::string(v) + "\"" : "null";
        else if constexpr (std::is_same_v<T, std::string_view>)
            s += "\"" + std::string(v) + "\"";
        else
            s += "_";
    }
    template <class... A> void note(const std::string& name, const A&... args) {
        std::string s = name;
        if constexpr (sizeof...(A) > 0) {
            s += "(";
            bool first = true;
            ((s += first ? "" : ",", first = false, appendArg(s, args)), ...);
            s += ")";
        }
        calls.push_back(std::move(s));
    }

    void recordAll();

public:
    // The angle-measurement program is looked for in a process table of the recorder's own.
    AngleProgramLookup angleProgram;
    // The peers on the line, noting their calls.
    LinePeersStandIn peers;

private:
    std::unique_ptr<app::WinQ7NController> row_;

    hooks::Hooks<globalview::GlobalViewPort>::Scoped globalView_;
    hooks::Hooks<app::BoardMapPort>::Scoped boardMap_;
    hooks::Hooks<app::BoardViewPort>::Scoped boardView_;
    hooks::Hooks<app::CameraPort>::Scoped camera_;
    hooks::Hooks<edit::StampPaletteWindowHooks>::Scoped paletteWindow_;
    hooks::Hooks<app::LinePort>::Scoped line_;
    hooks::Hooks<app::MachinePort>::Scoped machine_;
    hooks::Hooks<app::ReviewPort>::Scoped review_;
    hooks::Hooks<app::ServiceToolsPort>::Scoped tools_;
    hooks::Hooks<app::StampEditorPort>::Scoped stampEditor_;
    hooks::Hooks<inspection::LinePort>::Scoped runLine_;
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped runTools_;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReader_;
    hooks::Hooks<inspection::CodeReadingHooks>::Scoped codeReading_;
    hooks::Hooks<markers::EditorPort>::Scoped markerEditor_;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped roboEditor_;
    hooks::Hooks<boardview::BannerHooks>::Scoped banner_;
    hooks::Hooks<boardview::NCModeHooks>::Scoped ncMode_;
    hooks::Hooks<inspection::BoardViewPort>::Scoped runBoardView_;
    hooks::Hooks<boardview::CellCaptureHooks>::Scoped cellCapture_;
    hooks::Hooks<machine::ShellHooks>::Scoped machineShell_;
    hooks::Hooks<cache::SleepHooks>::Scoped sleep_;
    hooks::Hooks<machine::CameraKindHooks>::Scoped cameraKind_;
    hooks::Hooks<camera::LiveViewHooks>::Scoped liveView_;
    hooks::Hooks<ui::AlertServices>::Scoped alerts_;
    hooks::Hooks<inspection::ArmingHooks>::Scoped arming_;
    hooks::Hooks<inspection::RunResultHooks>::Scoped runResults_;
    hooks::Hooks<machine::ErrorReportHooks>::Scoped errorReport_;
};

inline void IdleRecorder::recordAll() {
    // The run's own answers start unfilled, whatever an earlier test registered.
    inspection::armingHooks() = inspection::ArmingHooks{};
    inspection::runResultHooks() = inspection::RunResultHooks{};
    hooks::Hooks<machine::ShellHooks>::get() = machine::ShellHooks{};
    hooks::Hooks<cache::SleepHooks>::get() = cache::SleepHooks{};

    // The barcode reader's offset editor is asked whether it is open.
    record(q7n::machine::barcodeReaderHooks().is_InLineBCReaderEdit);
    // Each turn of the roll printer steps a running network thread first: a thread of the LAN
    // link's here marks the turn (no print runs, so the turn answers false).
    machine::resetRollPrinterForTest();
    newThread(
        &gLAN_Thread,
        [](void* self) -> void* {
            static_cast<IdleRecorder*>(self)->calls.push_back("RollPrintingThread");
            return self;
        },
        this);
    record(q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber);
    record(q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber);

    auto& c = app::cameraPort();
    record(c.drawScreenMap);

    // The NC teaching's idle asks the main window for the object being placed first.
    boardview::ncModeHooks().ncTeachObject = [this]() -> OBJ** {
        note("NCIdle");
        return nullptr;
    };
    // The traced passes run no NC placement: an object without frame is not taken over.
    inspection::boardViewPort().doDcideNCRect = [](WindowRef, OBJ**) { return Boolean(false); };

    // The stamp palette's idle event asks its window once whether it is shown (here it is not).
    NewCSpList_();
    edit::paletteWindow().paletteVisible = [this] {
        note("Stamp_palette_event", short(0));
        return false;
    };
    record(machine::roboMKEditHooks().isOpenedMarkerEditVuzo);

    auto& rv = app::reviewPort();
    record(rv.NewCellMode_Idle);
    record(rv.Is_VuzoShowHide_KeyWindow);
    record(rv.WriteOverLayWinParam);
    record(globalview::globalViewPort().openOverLayWinQ7N_Window);
    record(rv.ErrorWorldListEdit);
    record(inspection::codeReadingHooks().has_iQ7N);

    auto& l = app::linePort();
    peers.onTcpEvents = [this] { note("VoskTCPEvent"); };
    peers.onRemoteAction = [this] { note("RemoteControlReceiver_Action"); };
    record(l.SetNewNGCellList2);
    record(l.ErrorTCPIPWindow);
    record(l.WVD_Startup);
    record(l.VoskOpenController);
    record(l.showBarcodeReadingWindow);
    record(boardview::bannerHooks().GetTCPIPChar);
    remoteButton([] { return short(0); });
    // The MES checks, the customer interface and the line events.
    peers.onResultServer = [this](short action) { note("TamoInterface_handleAction", action, nullptr); };
    record(inspection::codeReadingHooks().getMESEnable);
    record(inspection::codeReadingHooks().getMESMode);
    record(inspection::codeReadingHooks().checkTORVA);
    record(inspection::codeReadingHooks().setMESMode);
    record(inspection::codeReadingHooks().checkMES);
    record(inspection::codeReadingHooks().SetTorvaOrderID);
    peers.onLineEvent = [this](unsigned long event) { note("VoskEvent", event, nullptr); };

    auto& t = app::serviceToolsPort();
    record(t.SetBarCodeNumber_wildMatch);
    record(t.RobotLogIn);
    record(t.Robot_Execution);
}

// The recorder on a fake clock 100 s after start (past the start-up wait), with the pass count
// far from the passes that start the companions.
class IdleStepTest : public ::testing::Test {
protected:
    IdleStepTest() {
        clock.advanceSeconds(100);
        gIdleCount = 100;
    }
    FakeClock clock;
    IdleRecorder rec;
};

} // namespace q7n::test
