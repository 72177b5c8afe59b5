// The command row's calls outward, as the shell makes them: plain calls of the subsystems below the
// shell, through their services bags only where no subsystem answers yet.
#include "app/command_row_services.h"

#include "app/cell_buttons.h"
#include "app/event_dispatch.h"
#include "app/main_window_functions.h"
#include "app/unbuilt_port.h"
#include "camera/bulk_trigger.h"
#include "camera/doal_lighting.h"
#include "editor/boardview/move_areas.h"
#include "files/file_hooks.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/run_results.h"
#include "machine/command_channel.h"
#include "machine/controller_errors.h"
#include "machine/controller_events.h"
#include "machine/controller_identity.h"
#include "machine/doors_signals.h"
#include "machine/fixed_positions.h"
#include "machine/loader_channel.h"
#include "machine/machine_events.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/pcb_sensor.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/base/not_yet.h"
#include "platform/system/run_loop.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/keyboard_mouse.h"

// Supplies the calls that the bag's slots start out with; callers reach them through
// commandRowServices(), so a replaced slot bypasses the function here. Most hand their arguments
// straight on to another subsystem. The posted command is deferred to the run loop, the remote key
// goes out only while a client is connected, and the object scans walk the current list anew.
// Nothing is cached, so an answer holds only for the moment of the call.
Q7N_HOOK_BAG(q7n::app::CommandRowServices);

namespace q7n::app {

namespace {
constexpr EventKind kPostedShellCommandKind = 4;
constexpr UInt16 kRemoteKeyPacket = 3;
} // namespace

// Returning means only that the command is queued. A caller must not count on its effect, such as
// the stamp palette being hidden after 2, in the statements that follow.
void CommandRowServices::defaultPostShellEvent(long command) {
    // Posted, not run: the command runs on the next turn of the run loop.
    runloop::RunLoop::main().addTimer(0, 0, false, [command] {
        EventRecord event{};
        event.what = kPostedShellCommandKind;
        // The cast keeps the low 32 bits of the long, so a command has to fit there.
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
    auto& tools = editToolPort();
    if (show)
        tools.openStampPalette();
    else
        tools.hideStampPalette();
}

void CommandRowServices::defaultForwardToRemoteClient(char letter) {
    // Without a client the letter is dropped, not kept for a later connection.
    if (!inspection::linePort().IsRemoteControl_ClientConnected()) return;
    linePort().RemoteControl_SendPacketNoWait(kRemoteKeyPacket, 0, &letter, 1);
}

short CommandRowServices::defaultDoSDXError(short code, const char* text) {
    return ::doSDXError(code, text);
}

long CommandRowServices::defaultInlineType() {
    return ::GetVelkoraInlineType();
}

// The cast keeps eight bits, so a world must lie in 0 to 255; 256 would arrive as 0.
void CommandRowServices::defaultSetLightWorld(short world) {
    ::SwitchWorld(UInt8(world));
}

bool CommandRowServices::defaultCloseDoor() {
    return ::CloseDoor();
}

long CommandRowServices::defaultUpDownCameraType() {
    return machine::upDownCameraType();
}

void CommandRowServices::defaultActiveLoaderButton(short, short) {
    Q7N_NOT_YET("ActiveLoaderButton");
}

// Stops at the first object with a nonzero mark: marks 0, 0, 2 answer true at the third object. An
// empty list answers false.
bool CommandRowServices::defaultSomeObjectInspected() {
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o))
        if ((**o).inspected != 0) return true;
    return false;
}

// Comparing each object with the first is enough, since marks that all equal the first also equal
// each other. Marks 0, 2, 2 answer true at the second object, and 2, 2 answer false. A true answer
// implies that defaultSomeObjectInspected is true as well, because two different marks cannot both
// be 0.
bool CommandRowServices::defaultInspectedMarksDiffer() {
    OBJ** first = getHeadObj();
    // An empty list has no first object to compare with, so it counts as not differing, as does a
    // list of one.
    if (first == nullptr) return false;
    for (OBJ** o = obj::next(first); o != nullptr; o = obj::next(o))
        if ((**o).inspected != (**first).inspected) return true;
    return false;
}

bool CommandRowServices::defaultPCBCheckAvailable(bool show) {
    return ::PCBCheckAvailable(show);
}

long CommandRowServices::defaultStageY() {
    return realPos.v;
}

long CommandRowServices::defaultBoardPutY() {
    return prefs::read<SInt32>(kPrefBoardPutY);
}

} // namespace q7n::app
