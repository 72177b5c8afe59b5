// The command row's calls outward, as the shell makes them: the machine layer directly, the other
// subsystems through their services bags.
#include "app/command_row_services.h"

#include "app/cell_buttons.h"
#include "app/event_dispatch.h"
#include "app/main_window_functions.h"
#include "camera/bulk_trigger.h"
#include "editor/boardview/move_areas.h"
#include "files/file_hooks.h"
#include "machine/controller_errors.h"
#include "machine/controller_identity.h"
#include "machine/fixed_positions.h"
#include "machine/machine_events.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/base/not_yet.h"
#include "platform/system/run_loop.h"
#include "platform/ui/alert_panels.h"
#include "ui/services/board_map_services.h"
#include "ui/services/camera_services.h"
#include "ui/services/edit_tool_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/line_services.h"
#include "ui/services/machine_services.h"
#include "ui/services/platform_services.h"

Q7N_HOOK_BAG(q7n::app::CommandRowServices);

namespace q7n::app {

namespace {
constexpr EventKind kPostedShellCommandKind = 4;
constexpr UInt16 kRemoteKeyPacket = 3;
} // namespace

void CommandRowServices::defaultPostShellEvent(long command) {
    // Posted, not run: the command runs on the next turn of the run loop.
    runloop::RunLoop::main().addTimer(0, 0, false, [command] {
        EventRecord event{};
        event.what = kPostedShellCommandKind;
        event.message = UInt32(command);
        handlePostEvent(event);
    });
}

void CommandRowServices::defaultSend2gMainWin(short flag) {
    app::send2gMainWin(flag);
}

void CommandRowServices::defaultStopTriggerSequence() {
    ::StopTriggerSequence();
}

void CommandRowServices::defaultSendStampPalette(bool show) {
    auto& tools = services::editToolServices();
    if (show)
        tools.openStampPalette();
    else
        tools.hideStampPalette();
}

bool CommandRowServices::defaultIsHiSpeedMode() {
    return ::isHiSpeedMode() != 0;
}

void CommandRowServices::defaultDoError(short list, short item) {
    doError_vuzo(list, item);
}

void CommandRowServices::defaultOpenGlobalView() {
    services::boardMapServices().openGlobalView();
}

void CommandRowServices::defaultSetCursor(short number) {
    services::platformServices().setCursor(number);
}

bool CommandRowServices::defaultLanConnected() {
    return gConnected == 1;
}

void CommandRowServices::defaultSetMainWindowMovable(bool movable) {
    setMainWindowVuzoMoveable(movable);
}

void CommandRowServices::defaultForwardToRemoteClient(char letter) {
    auto& line = services::lineServices();
    if (!line.IsRemoteControl_ClientConnected()) return;
    line.RemoteControl_SendPacketNoWait(kRemoteKeyPacket, 0, &letter, 1);
}

short CommandRowServices::defaultDoSDXError(short code, const char* text) {
    return ::doSDXError(code, text);
}

long CommandRowServices::defaultGetModemLen() {
    return services::machineServices().GetModemLen();
}

bool CommandRowServices::defaultGetModemLine(char* line) {
    return services::machineServices().GetModemLine(line);
}

short CommandRowServices::defaultDetectPCB(short letter) {
    return services::machineServices().DetectPCB(letter);
}

long CommandRowServices::defaultInlineType() {
    return services::machineServices().GetVelkoraInlineType();
}

bool CommandRowServices::defaultSendLoaderFrame(const char* frame) {
    return services::machineServices().sendLoaderFrame(frame);
}

bool CommandRowServices::defaultWriteErrorSignal(bool on) {
    return services::machineServices().writeErrorSignal(on);
}

bool CommandRowServices::defaultClearFinsh() {
    services::inspectionRunServices().clearFinsh();
    return true;
}

void CommandRowServices::defaultSetContRun(short mode) {
    services::inspectionRunServices().setContRun(mode);
}

bool CommandRowServices::defaultCanFlushWorld() {
    return services::inspectionRunServices().canFlushWorld();
}

void CommandRowServices::defaultSetLightWorld(short world) {
    services::cameraServices().SwitchWorld(world);
}

bool CommandRowServices::defaultCloseDoor() {
    return services::machineServices().CloseDoor();
}

long CommandRowServices::defaultUpDownCameraType() {
    return machine::upDownCameraType();
}

void CommandRowServices::defaultCloseGlobalView() {
    services::boardMapServices().closeGlobalDp();
}

long CommandRowServices::defaultEventOut(long event) {
    return ::eventOut(event);
}

void CommandRowServices::defaultActiveLoaderButton(short, short) {
    Q7N_NOT_YET("ActiveLoaderButton");
}

bool CommandRowServices::defaultMovePCBPutPosition() {
    return ::movePCBPutPosition(nullptr);
}

short CommandRowServices::defaultGotoOrigin(bool askLoader) {
    return ::gotoOrigin(askLoader);
}

void CommandRowServices::defaultClearSelection() {
    hooks::Hooks<files::InspectionFileHooks>::get().resetSelObj();
}

bool CommandRowServices::defaultSomeObjectInspected() {
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o))
        if ((**o).inspected != 0) return true;
    return false;
}

bool CommandRowServices::defaultInspectedMarksDiffer() {
    OBJ** first = getHeadObj();
    if (first == nullptr) return false;
    for (OBJ** o = obj::next(first); o != nullptr; o = obj::next(o))
        if ((**o).inspected != (**first).inspected) return true;
    return false;
}

bool CommandRowServices::defaultPCBCheckAvailable(bool show) {
    return services::machineServices().PCBCheckAvailable(show);
}

std::string CommandRowServices::defaultCurrentStampName() {
    Q7N_NOT_YET("getShapeObj");
    return {};
}

void CommandRowServices::defaultCalcMoveButtonArea() {
    boardview::calcMoveButtonArea();
}

long CommandRowServices::defaultStageY() {
    return realPos.v;
}

long CommandRowServices::defaultBoardPutY() {
    return prefs::read<SInt32>(kPrefBoardPutY);
}

} // namespace q7n::app
