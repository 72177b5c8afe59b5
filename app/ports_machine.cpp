#include "app/ports_machine.h"
#include "inspection/run_state.h"

#include <span>
#include <string>
#include <string_view>

#include "app/apple_events.h"
#include "app/cell_buttons.h"
#include "app/idling.h"
#include "app/machine_buttons.h"
#include "app/main_window_controller.h"
#include "app/message_line.h"
#include "app/program_commands.h"
#include "app/unbuilt_port.h"
#include "calibration/fw_modes.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/field_capture.h"
#include "camera/live_capture.h"
#include "camera/up_down_cam.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/find_areas.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/block_queue.h"
#include "inspection/markers/position_aid.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run_results.h"
#include "machine/aging_test.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/barcode_reader.h"
#include "machine/calibration_port.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/controller_tools.h"
#include "machine/doors_signals.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/loader_hooks.h"
#include "machine/loader_sequencer.h"
#include "machine/loader_width.h"
#include "machine/machine_hooks.h"
#include "machine/mmcb_panel.h"
#include "machine/modem_line.h"
#include "machine/pcb_sensor.h"
#include "machine/run_port.h"
#include "machine/side_white_led.h"
#include "machine/stage_move_port.h"
#include "machine/stage_moves.h"
#include "machine/terminals.h"
#include "model/shell_state.h"
#include "platform/ui/line_peers.h"
#include "ui/message_window.h"

namespace q7n::app {

namespace {

// The camera path: the live video around a stage move, the up-down camera and the lighting world.
void registerCameraAnswers() {
    auto& camera = hooks::Hooks<machine::CameraKindHooks>::get();
    camera.doSGUnPause = [](short grabs) { doSGUnPause(grabs); };
    camera.stageArrived = [](short grabs) { camera::stageArrived(grabs); };
    camera.getHasUpDownCam = [] { return getHasUpDownCam(); };
    camera.setPosUpDownCam = [](long raised) { setPosUpDownCam(raised); };
    camera.SwitchWorld = [](long kind) { SwitchWorld(UInt8(kind)); };
    camera.IsSideWLEDSimultaneousLighting = [] { return IsSideWLEDSimultaneousLighting() != 0; };
}

// The shell: the menu around a long wait and the operator keys read from the controller line
// inside the machine's and the run's waits. The aging run's answer is the machine's own (its
// registerServices); the temporary calibration belongs to a tool not built yet and keeps its answer.
void registerShellAnswers() {
    auto& shell = hooks::Hooks<machine::ShellHooks>::get();
    shell.disableMenu = [](bool disable) { DisableMenu(disable ? 1 : 0); };
    machine::stageMovePort().selectRoboTypeTable = [](LongPoint target) { selectRoboTypeTable(&target); };
    shell.termEvent = [](long* code) {
        SInt32 prompt = code != nullptr ? SInt32(*code) : 0;
        const char key = termEvent(code != nullptr ? &prompt : nullptr);
        if (code != nullptr) *code = prompt;
        return short(key);
    };
}

// The inspection run: the marking unit, the position aid and distortion correction, and the start
// of a run when the loader reports a board in place.
void registerRunAnswers() {
    auto& run = machine::runPort();
    run.hasMarkingUnit = [] { return long(::hasMarkingUnit()); };
    run.setHasMarkingUnit = [](long flag) { ::setHasMarkingUnit(SInt16(flag)); };
    run.canFlushWorld = [] { return ::canFlushWorld() != 0; };
    run.setContRun = [](short mode) { ::setContRun(mode); };
    run.inspectBreak = [] { return short(::inspectBreak(gMainWin) ? 1 : 0); };
    run.clearFinshed = [] { clearFinshed = 0; };
}

// The loader's barcode wait: its message on the main window's message line while it waits,
// cleared by an empty text.
void registerLoaderAnswers() {
    auto& loader = machine::loaderHooks();
    loader.waitMessage = [](std::string_view text, short blinkTicks, bool) {
        static ui::CMessage* shown = nullptr;
        if (text.empty()) {
            delete shown;
            shown = nullptr;
            return;
        }
        if (shown == nullptr) shown = new ui::CMessage();
        shown->SetMessage(std::string(text).c_str());
        shown->SetBringTick(static_cast<unsigned long>(blinkTicks));
        shown->Draw();
    };
}

// The serial barcode reader: the code it reads is the print-out's board code (the one store the
// run and the windows read), and an "EMPTY" block code skips that block of the run.
void registerBarcodeReaderAnswers() {
    auto& reader = machine::barcodeReaderHooks();
    reader.ignoreBlock = [](short block, bool on) { inspection::ignoreBlock(block, on ? 1 : 0); };
}

// The move-point adjustment: the field's move and grab into the board world, the picture of an
// object's lighting world, the run's offsets and the overview map.
void registerAutoAdjustAnswers() {
    auto& adjust = machine::autoAdjustHooks();
    adjust.moveAndCaptre = [](LongPoint p) { return camera::moveAndCaptre(gMainWin, gWorld, p) != 0; };
    adjust.GetTargetWorld = [](UInt8 kind, UInt8 zoom) { return ::GetTargetWorld(kind, zoom); };
    adjust.ClearOffsets = [] { ::ClearOffsets(); };
}

// The controller board settings panel: a machine button read from the controller line (or
// forwarded by the remote-control receiver) during its corner test, the cross line over the live
// view and the bad-marking settings.
void registerSettingsPanelAnswers() {
    auto& panel = machine::mmcbPanelHooks();
    panel.serialButton = [](const char* line, short mode) {
        const bool press = line == nullptr ? ui::remoteSerialButton() != 0 : gSerialEvent != 0;
        serialButton(line, mode);
        return short(press ? 1 : 0);
    };
    panel.drawLiveViewCrossLine = [] {
        Rect tv = boardview::currentTvRect();
        boardview::drawCrossLine(gWorld, &tv, 1);
    };
}

// The service terminals: the idle step's guard the simple terminal holds while it reads the
// controller line itself, the robot layout, and the system process that restarts and shuts down.
void registerServiceToolAnswers() {
    auto& terminals = machine::terminalHooks();
    terminals.gPassMainIdle = [] { return long(gPassMainIdle); };
    terminals.setPassMainIdle = [](long on) { gPassMainIdle = SInt32(on); };
    terminals.isRoboType = [] { return isRoboType(); };
    machine::controllerToolHooks().SendAppleEventToSystemProcess = [](OSType id) {
        return SendAppleEventToSystemProcess(id);
    };
}

} // namespace

void registerMachinePorts() {
    registerSettingsPanelAnswers();
    registerCameraAnswers();
    registerShellAnswers();
    registerRunAnswers();
    registerLoaderAnswers();
    registerBarcodeReaderAnswers();
    registerAutoAdjustAnswers();
    registerServiceToolAnswers();
}

} // namespace q7n::app
