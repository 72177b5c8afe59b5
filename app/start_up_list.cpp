#include "app/start_up_list.h"

#include <string_view>

#include "app/cell_buttons.h"
#include "app/command_row.h"
#include "app/command_row_services.h"
#include "app/event_dispatch.h"
#include "app/idle_shell.h"
#include "app/idle_step.h"
#include "app/idling.h"
#include "app/machine_buttons.h"
#include "app/main_keys.h"
#include "app/message_line.h"

#include "app/main_window_controller.h"
#include "calibration/calibration.h"
#include "camera/camera_registration.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "checks/color/pool_jobs.h"
#include "checks/led/lot_control.h"
#include "checks/led/lot_hooks.h"
#include "checks/matching/panels/focus_bar_widget.h"
#include "checks/matching/pool_jobs.h"
#include "editor/boardview/boardview_registration.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/result_banner.h"
#include "files/file_hooks.h"
#include "files/program_file.h"
#include "files/program_save.h"
#include "imaging/filters/contrast.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/picture_worlds.h"
#include "inspection/check_one.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/marker_kernels.h"
#include "machine/controller_events.h"
#include "machine/machine_hooks.h"
#include "machine/machine_registration.h"
#include "machine/pcb_sensor.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/store_hooks.h"
#include "model/settings/block_finding_prefs.h"
#include "model/stamps/pack_hooks.h"
#include "platform/qd/view_ports.h"
#include "platform/system/clock.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "ui/panels/toggle_button.h"
#include "ui/qt_toolkit.h"
#include "ui/quartz/quartz.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/line_services.h"
#include "ui/services/machine_services.h"
#include "ui/services/shell_state.h"
#include "ui/shell_hooks.h"

namespace q7n::app {

namespace {

// The inspection run's answers to what the shell asks of it.
void registerInspectionRunServices() {
    auto& run = services::inspectionRunServices();
    run.iniDiffCell = [] { return iniDiffCell() != nullptr; };
    run.disposeDCell = [] { disposeDCell(); };
}

// The live view's geometry, owned by the main window, for the camera layer.
void registerLiveViewGeometry() {
    auto& live = hooks::Hooks<camera::LiveViewHooks>::get();
    live.tvRect = [] { return tvRect; };
    live.tvRect2 = [] { return tvRect2; };
    live.findCommandJob = [] { return hooks::Hooks<machine::ShellHooks>::get().findCommandJob(); };
}

// The central idle step, for the toolkit's modal loops and the machine layer's waits.
void registerIdleStep() {
    ui::shellHooks().idleStep = [] { CocoaMainWindowIdle(); };
    // The older dialogs' filter runs the wait-loop idle and shows its error report.
    ui::shellHooks().idling = [](short mode) { return Idling(mode); };
    ui::shellHooks().idlingErrorMessage = [] { return std::string_view(gSerialIdling_ErrorMessage); };
    hooks::Hooks<machine::ShellHooks>::get().isRunning = [] { return gNowRun != 0; };
}

// The window toolkit's picture handles for the object store and the pack code: JPEG NG
// pictures at the toolkit's quality, turned pictures, JPEG drawing.
void registerPictureHooks() {
    auto& store = hooks::Hooks<model::ObjectStoreHooks>::get();
    store.pictureToJpeg = [](Handle picture) {
        return reinterpret_cast<Handle>(Pic2Jpeg(reinterpret_cast<PicHandle>(picture)));
    };
    store.turnPicture = [](PicHandle picture, float degrees) -> PicHandle {
        if (!picture) return nullptr;
        Rect bounds{};
        QDGetPictureBounds(picture, &bounds);
        return rotationPicture(picture, degrees, turnedFrame(bounds, degrees));
    };
    auto& pack = hooks::Hooks<model::PackHooks>::get();
    pack.makeErrPic = [](GWorldPtr world, Rect r) { return reinterpret_cast<Handle>(MakeErrPic(world, r)); };
    pack.drawJpegPicture = [](Handle jpeg, Rect at) {
        DrawJpegPicture(reinterpret_cast<PicHandle>(jpeg), &at);
    };
}

// What an open alert runs: the wait-loop idle, and the emptying of the controller's receive
// buffer.
void registerAlertServices() {
    auto& alerts = hooks::Hooks<ui::AlertServices>::get();
    alerts.idling = [](short mode) { return Idling3(mode, nullptr, 0); };
    alerts.clearModemBuffer = [] { services::machineServices().clearModemBuffer(); };

    // The alert object's watch on the controller line, through the machine's one event-line reader.
    alerts.GetModemLen = [] { return services::machineServices().GetModemLen(); };
    alerts.GetModemLine = [](char* line) { return services::machineServices().GetModemLine(line); };
    alerts.eventCode = [](std::string_view line) { return machine::parseEventLine(line).letter; };
    alerts.PCBSensor_IsCustom_Brell = [] { return PCBSensor_IsCustom_Brell(); };
    alerts.PCBSensor_IsWaitingInspection = [] {
        return services::machineServices().PCBSensor_IsWaitingInspection();
    };
    alerts.PCBSensor_ChangeToRemovePCBState = [] { PCBSensor_ChangeToRemovePCBState(); };
    alerts.DetectPCB = [](short code) { return services::machineServices().DetectPCB(code); };
    // The line links are told that an alert is open.
    alerts.resultServerAction = [](unsigned action) {
        services::lineServices().TamoInterface_handleAction(short(action), nullptr);
    };
    alerts.lineControllerEvent = [](short event) { services::lineServices().VoskEvent(event, nullptr); };
    // A critical alert pauses the machine: the pause button, live video, the loader's frames, the
    // error signal and the buzzer.
    alerts.activeCommandJob = [] { return ui::shellHooks().findCommandJob(); };
    alerts.activePauseButton = [] { ui::shellHooks().activePauseButton(); };
    alerts.unpauseVideo = [] { ui::shellHooks().unpauseVideo(); };
    alerts.GetVelkoraInlineType = [] { return services::machineServices().GetVelkoraInlineType(); };
    alerts.sendLoaderFrame = [](const char* frame) {
        return services::machineServices().sendLoaderFrame(frame);
    };
    alerts.MMCBErrorSignal = [](bool on) { return services::machineServices().MMCBErrorSignal(on); };
    alerts.PatrolLightBuzzerOFF = [] { services::machineServices().PatrolLightBuzzerOFF(); };
}

// The older windows' event dispatch, for the toolkit's modal loops and the wait-loop idle.
void registerEventDispatch() {
    auto& shell = ui::shellHooks();
    shell.eventPass = [](EventRecord& event) { dispatchEvent(event); };
    shell.eventLoop2 = [] { return Boolean(EventLoop2() != nullEvent); };
    hooks::Hooks<IdleShell>::get().EventLoop2 = [](EventRecord& event) { return EventLoop2(event) != 0; };
}

// The program files' save dialog and file-error alert for the image utilities.
void registerPictureWorldServices() {
    auto& bag = hooks::Hooks<pixels::PictureWorldHooks>::get();
    bag.getSaveFileName = [](FSSpec* spec, long, OSType type) {
        return ::getSaveFileName(spec, nullptr, type);
    };
    bag.diskError = [](short err) { return ::diskError(err); };
}

} // namespace

// The command row, the message line and the machine's button events, for the toolkit, the idle
// step, the model's information line and the program loader.
void registerCommandRow() {
    auto& shell = ui::shellHooks();
    shell.findCommandJob = [] { return findCommandJob(); };
    shell.activePauseButton = [] { activePauseButton(); };
    shell.drawMsg = [](std::string_view text) { drawMsg(text); };
    shell.drawMsgBlink = [](std::string_view text, short size) { drawMsg_blink(text, size); };

    auto& idle = hooks::Hooks<IdleShell>::get();
    idle.findCommandJob = [] { return findCommandJob(); };
    idle.activeStopButton = [] { activeStopButton(); };
    idle.activePauseButton = [] { activePauseButton(); };
    idle.activeRunButton = [] { activeRunButton(); };
    idle.hiliteGpButton = [](short button, short on) { hiliteGpButton(button, on); };
    idle.xc_printf = [](std::string_view text) { xc_printf("%.*s", int(text.size()), text.data()); };
    idle.serialButton = [](const char* line, short job) { return serialButton(line, job); };
    idle.drawMsg = [](std::string_view text, short size) { drawMsg(text, size); };
    idle.DrawLANStatICon = [] { DrawLANStatICon(); };
    idle.updateDropFrame = [](short flag) { updateDropFrame(flag); };
    idle.MainVuzoKeyDownMain = [](EventRecord& event) { MainVuzoKeyDownMain(&event); };

    // The information line of the model: in blue when asked, else in the port's colour.
    hooks::Hooks<model::ObjectEditHooks>::get().drawInfoLine = [](WindowPtr, std::string_view text,
                                                                  bool blue) {
        if (!blue) {
            drawMsg(text);
            return;
        }
        GrafPtr saved = nullptr;
        GetPort(&saved);
        if (gMainWin != nullptr) SetPort(GetWindowPort(gMainWin));
        RGBColor before{};
        GetForeColor(&before);
        const RGBColor kBlue{0, 0, 0xFFFF};
        RGBForeColor(&kBlue);
        drawMsg(text);
        RGBForeColor(&before);
        if (saved != nullptr) SetPort(saved);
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
}

void unregisterWindowToolkit() {
    ui::unregisterQtToolkit();
}

void registerStartUp() {
    // Pool kernels, before the pool's first job (OpenMPTasks).
    matching::registerPoolJobs();
    matching::registerFocusBar();
    camera::registerPoolJobs();
    color::registerPoolJobs();
    // The model's pack judgement checks each child with the run's per-object check.
    inspection::registerPackChecks();
    // The hardest contrast curve is the run's band binarisation.
    filters::setBandKernel(toBandWhite);
    // The red world's new frame is a grab of the live capture.
    hooks::Hooks<filters::RedWorldHooks>::get().capture = [] { return Boolean(capture() == 1); };
    // Contexts over ports and the painters that let the newer views' routines draw into them.
    quartz::registerQuartz();
    // Services of the subsystems to the shell and the toolkit.
    machine::registerServices();
    camera::registerServices();
    registerLiveViewGeometry();
    led::registerServices();
    led::lotControlHooks().inspectionRunning = [] { return gNowRun != 0; };
    boardview::registerServices();
    // The selection: the keys drop it, and a new selection shows its picture 0.
    mainKeysServices().resetSelObj = [] { boardview::resetSelObj(); };
    mainKeysServices().clearSelection = [] { boardview::selObj(nullptr); };
    boardview::selectionHooks().resetSelPicNum = [] { gSelPicNum = 0; };
    boardview::bannerHooks().clearNowRun = [] { gNowRun = 0; };
    boardview::bannerHooks().setLanCommandKey = [](SInt16 key) { gLanCommandKey = key; };
    boardview::bannerHooks().delayRunButton = [](double seconds) {
        // The Run button's timer holds an absolute time on the monotonic clock.
        delayRunButton(double(time::microseconds()) / 1e6 + seconds);
    };
    calibration::registerServices();
    registerInspectionRunServices();
    registerIdleStep();
    registerPictureHooks();
    registerAlertServices();
    registerEventDispatch();
    registerPictureWorldServices();
    registerCommandRow();
    // The block finders' limits live in the preference record.
    model::registerBlockFindingSettings();
}

} // namespace q7n::app
