// The window toolkit's side of the seams: alerts, event dispatch, the command row and the Qt toolkit.
#include "app/start_up_areas.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/command_row.h"
#include "app/event_dispatch.h"
#include "app/headless_results.h"
#include "app/idle_step.h"
#include "app/idling.h"
#include "app/message_line.h"
#include "app/program_commands.h"
#include "app/start_up_list.h"
#include "app/unbuilt_port.h"
#include "camera/live_capture.h"
#include "camera/up_down_cam.h"
#include "checks/matching/point_ops.h"
#include "checks/matching/shape_class.h"
#include "editor/boardview/obj_hit_test.h"
#include "files/barcode_change.h"
#include "files/file_hooks.h"
#include "files/variation_menu.h"
#include "imaging/filters/binarise.h"
#include "imaging/pixels/picture_worlds.h"
#include "inspection/judge/code_reading.h"
#include "inspection/results/result_hooks.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/shell_port.h"
#include "machine/controller_events.h"
#include "machine/doors_signals.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/pcb_sensor.h"
#include "machine/stage_moves.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/settings_hooks.h"
#include "model/shell_state.h"
#include "model/stamps/pack_drawing.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life_hooks.h"
#include "platform/base/pascal_strings.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"
#include "service/qt_printing.h"
#include "ui/calc_sheet.h"
#include "ui/find_program_window.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/open_save_panels.h"
#include "ui/panels/toggle_button.h"
#include "ui/progress_windows.h"
#include "ui/qt_toolkit.h"
#include "ui/shell_port.h"
#include "ui/small_controls.h"
#include "ui/snapshot_panel.h"
#include "ui/text_windows.h"
#include "ui/window_glue.h"
#include "ui/xy_list_win.h"

namespace q7n::app {

// What an open alert runs: the wait-loop idle, and the emptying of the controller's receive
// buffer.
void registerAlertServices() {
    auto& alerts = hooks::Hooks<ui::AlertServices>::get();
    alerts.idling = [](short mode) { return Idling3(mode, nullptr, 0); };
    alerts.clearModemBuffer = [] { ::clearModemBuffer(); };

    // The alert object's watch on the controller line, through the machine's one event-line reader.
    alerts.GetModemLen = [] { return ::GetModemLen(); };
    alerts.GetModemLine = [](char* line) {
        return ::GetModemLine(std::span<char, ModemLine::kBytes>(line, ModemLine::kBytes));
    };
    alerts.eventCode = [](std::string_view line) { return machine::parseEventLine(line).letter; };
    alerts.PCBSensor_IsCustom_Brell = [] { return PCBSensor_IsCustom_Brell(); };
    alerts.PCBSensor_IsWaitingInspection = [] { return PCBSensor_IsWaitingInspection(); };
    alerts.PCBSensor_ChangeToRemovePCBState = [] { PCBSensor_ChangeToRemovePCBState(); };
    alerts.DetectPCB = [](short code) { return ::DetectPCB(code); };
    // A critical alert pauses the machine: the pause button, live video (the grabber runs on), the
    // loader's frames, the error signal and the buzzer.
    alerts.unpauseVideo = [] { doSGUnPause(); };
    alerts.GetVelkoraInlineType = [] { return ::GetVelkoraInlineType(); };
    alerts.sendLoaderFrame = [](const char* frame) { return machine::sendLoaderFrame(frame); };
    alerts.MMCBErrorSignal = [](bool on) { return ::MMCBErrorSignal(on); };
    alerts.PatrolLightBuzzerOFF = [] { ::PatrolLightBuzzerOFF(); };
}

// The older windows' event dispatch, for the toolkit's modal loops and the wait-loop idle.
void registerEventDispatch() {
    auto& shell = ui::shellPort();
    shell.eventPass = [](EventRecord& event) { dispatchEvent(event); };
    shell.eventLoop2 = [] { return Boolean(EventLoop2() != nullEvent); };
}

// The window glue's calls of the shell and the desktop: function keys of the newer windows go to
// the function-key handler; a text shown in a new document of the desktop's editor for the stamp
// deletion's "Call TextEdit" and the program saver's report of broken stamp pictures.
void registerWindowGlue() {
    ui::shellPort().functionKeyJob = [](short code) { functionKeyJob(code); };
    auto showText = [](std::string_view title, std::string_view text) {
        const std::string t(title), body(text);
        LaunchTextEditAndNewDocument(t.c_str(), body.c_str());
    };
    hooks::Hooks<model::StampLifeHooks>::get().launchTextEdit = showText;
    hooks::Hooks<files::PanelFileHooks>::get().showTextDocument = showText;
}

// The settings' listings go to the one text window.
void registerTextWindows() {
    hooks::Hooks<model::SettingsHooks>::get().textWindow = [](std::string_view title, std::string_view text) {
        ui::showTextInTextWindow(title, text);
    };
}

// The table windows' text input box and the calculation sheet's undo for the program's undo
// command.
void registerTableWindows() {
    ui::registerCalcSheet();
    auto& table = ui::tableWindowPort();
    table.InPutBox = [](WindowRef window, const Rect* rect, const char* initial) {
        return ui::InPutBox(window, rect, initial);
    };
}

// The command row, the message line and the machine's button events, for the toolkit, the idle
// step, the model's information line and the program loader.
void registerCommandRow() {
    auto& shell = ui::shellPort();
    shell.drawMsgBlink = [](std::string_view text, short size) { drawMsg_blink(text, size); };

    // The information line of the model: in blue when asked, else in the port's colour.
    hooks::Hooks<model::ObjectEditHooks>::get().drawInfoLine = [](WindowPtr, std::string_view text,
                                                                  bool blue) {
        if (!blue) {
            drawMsg(text);
            return;
        }
        const qd::SavedPort saved(nullptr, qd::IfNoneWasCurrent::leaveAsIs);
        if (gMainWin != nullptr) SetPort(GetWindowPort(gMainWin));
        RGBColor before{};
        GetForeColor(&before);
        const RGBColor kBlue{0, 0, 0xFFFF};
        RGBForeColor(&kBlue);
        drawMsg(text);
        RGBForeColor(&before);
    };
    // The side switch draws the A/B cycle picture into itself.
    ui::toggleButtonHooks().DrawABABsequenceX_vuzo = [](QPainter& painter, const QRectF& bounds) {
        DrawABABsequenceX_vuzo(&painter, bounds);
    };
    hooks::Hooks<files::MainWindowFileHooks>::get().showMessageLine = [](std::string_view text) {
        drawMsg(text);
    };
}

void registerWindowToolkit() {
    ui::registerQtToolkit();
    ui::registerQtSnapshots();
    ui::registerQtProgressWindows();
    ui::registerQtSmallControls();
    ui::registerQtFindProgramWindow();
    // The program files' open panel, stamp chooser, lens choice and stamp rescaling.
    ui::registerOpenSavePanels();
    service::registerQtPrinting();
    registerHeadlessResults(runsWithoutDisplay());
}

void unregisterWindowToolkit() {
    service::unregisterQtPrinting();
    ui::unregisterOpenSavePanels();
    ui::unregisterQtFindProgramWindow();
    ui::unregisterQtSmallControls();
    ui::unregisterQtProgressWindows();
    ui::unregisterQtSnapshots();
    ui::unregisterQtToolkit();
}

} // namespace q7n::app
