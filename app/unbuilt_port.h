// What the application asks of subsystems that are not built yet, one bag per subsystem. Each
// slot answers as the machine does while that subsystem is absent (no link, no panel, nothing
// open) or marks the call as not yet built; the day the subsystem lands below the application,
// its slot is deleted and the application calls it.
#pragma once

#include "checks/chip/panels/chip_parts.h"
#include "checks/chip/panels/pick_up_lead.h"
#include "checks/color/panels/colour_code_window.h"
#include "checks/color/panels/solder_bridge_setting.h"
#include "checks/learndiff/ep_check.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "checks/learndiff/panels/hist_editor_window.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "checks/matching/panels/ocr_setting_panel.h"
#include "checks/measure/angle_check.h"
#include "checks/measure/corner_reference.h"
#include "checks/measure/panels/flexi_panel.h"
#include "checks/measure/panels/solder_ball_panel.h"
#include "checks/stampkinds/panels/bump_panel.h"
#include "checks/stampkinds/panels/doughnut_panel.h"
#include "checks/stampkinds/panels/matrix_panel.h"
#include "checks/stampkinds/panels/scratch_panel.h"
#include "checks/stampkinds/panels/slit_width_panel.h"
#include "checks/stampkinds/panels/through_hole_panel.h"
#include "editor/params/filter_params.h"
#include "editor/params/panels/edit_filter.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_record.h"
#include "model/objects/unconfigured_check.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/system_levels.h"
#include "model/shell_state.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_configured.h"
#include "platform/base/not_yet.h"
#include "platform/cocoa/find_program_file.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/date_wrappers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/file_manager.h"
#include "platform/toolbox/quickdraw_types.h"
#include <string>
#include <string_view>
#include <vector>

struct OBJ;

namespace q7n::app {

struct BoardMapPort {
    static constexpr const char* kHookBag = "app.boardMap";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The joined-screen window of the whole-board map's menu (without it nothing opens).
    Slot<void()> OpenJointScreenClass{"OpenJointScreenClass", [] {}};
};

inline BoardMapPort& boardMapPort() {
    return hooks::Hooks<BoardMapPort>::get();
}

struct BoardViewPort {
    static constexpr const char* kHookBag = "app.boardView";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Whether a control of the main window's own lies under a global point (it takes the click).
    Slot<bool(Point global)> carbonControlUnder{"carbonControlUnder", [](Point) { return false; }};
    // The main window's idle step, keys and clicks in NC teaching (main mode 1) are the board
    // view's NCIdle, NCHandleKeyDown and NCHandleMouseDown (editor/boardview/nc_placement.h).
    // Clicks on the board by tool are the board view's own: the mouse-down dispatch moveRect, the
    // move areas, the hand drag, the placing tools and the jump to the cell under the point (walker,
    // walkRound, putBlanceRect and jumpToCell).
    // The fiducial markers drawn again (not built yet: nothing drawn).
    Slot<void()> redrawMarkers{"redrawMarkers", [] {}};
    // The board image world the NC-import message is drawn into.
    Slot<void(std::string_view text)> drawIntoBoardImage{"drawIntoBoardImage", [](std::string_view) {}};
    // The main window refreshed for a frame change with scrolling to the selection.
    Slot<void()> frameChangeWithScroll{"frameChangeWithScroll", [] {}};
};

inline BoardViewPort& boardViewPort() {
    return hooks::Hooks<BoardViewPort>::get();
}

struct CameraPort {
    static constexpr const char* kHookBag = "app.camera";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The live view's screen map beside the board overview.
    Slot<void()> drawScreenMap{
        "drawScreenMap",
        [] { q7n::notConfigured("drawScreenMap", "the whole-board map's screen map is not drawn"); }};
    // The side-camera view control.
    Slot<void(short command)> sideCamView{"sideCamView", [](short) {}};
    // A click on the board while the run's commands are on stops the trigger sequence. Every
    // click on the command row is handed to the main window at the pointer's place, which the
    // row's own buttons do not follow off screen; until the main window's click knows the button
    // the row already served, it stops nothing (stopping it there halts the board).
    Slot<void()> boardClickStopsTrigger{"boardClickStopsTrigger", [] {}};
};

inline CameraPort& cameraPort() {
    return hooks::Hooks<CameraPort>::get();
}

struct ConfigPort {
    static constexpr const char* kHookBag = "app.config";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Opens the supervisor configuration panel; true when it was confirmed.
    Slot<Boolean()> Open_HS_ConfigVuzo_Win{"Open_HS_ConfigVuzo_Win", [] {
                                               Q7N_NOT_YET("Open_HS_ConfigVuzo_Win");
                                               return Boolean(false);
                                           }};
    // The operator's log-in; false when it failed or was cancelled. Without an operator list no
    // log-in is asked and it succeeds.
    Slot<Boolean(Boolean flag)> UserLogin{"UserLogin", [](Boolean) { return Boolean(true); }};
    // The operator list set-up and the machine capability report window (no operator list, no
    // report: nothing opens).
    Slot<void()> UserSetup{"UserSetup", [] {}};
    Slot<void()> Open_MachineCapabilityReport_Win{"Open_MachineCapabilityReport_Win", [] {}};
};

inline ConfigPort& configPort() {
    return hooks::Hooks<ConfigPort>::get();
}

struct LinePort {
    static constexpr const char* kHookBag = "app.line";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The placement-line software link.
    Slot<bool()> NeximInterface_isAvailable{"NeximInterface_isAvailable", [] { return false; }};
    Slot<void()> NeximInterface_openInterface{"NeximInterface_openInterface", [] {}};
    Slot<void()> NeximInterface_closeInterface{"NeximInterface_closeInterface", [] {}};
    // The customer result server's interface: whether its instance exists, made when it does
    // not (true when there is one afterwards), and its server opened on a port with a time-out
    // in seconds.
    Slot<bool()> TamoInterface_create{"TamoInterface_create", [] { return false; }};
    Slot<void(UInt16 port, UInt8 timeoutSeconds)> TamoInterface_serverOpen{"TamoInterface_serverOpen",
                                                                           [](UInt16, UInt8) {}};
    // The line server interface.
    Slot<bool()> ZUREdorivInterface_isAvailable{"ZUREdorivInterface_isAvailable", [] { return false; }};
    Slot<void()> ZUREdorivInterface_systemDisable{"ZUREdorivInterface_systemDisable", [] {}};
    Slot<void()> ZUREdorivInterface_systemEnable{"ZUREdorivInterface_systemEnable", [] {}};
    // Launch and end the customer trace-system server when it is configured.
    Slot<void()> BTQ_launchBTQServer{"BTQ_launchBTQServer", [] {}};
    Slot<void()> BTQ_terminateBTQServer{"BTQ_terminateBTQServer", [] {}};
    // Whether the remote partner ordered the shut-down.
    Slot<Boolean()> RemoteControlReceiver_Shutdown{"RemoteControlReceiver_Shutdown",
                                                   [] { return Boolean(false); }};
    // Sends a remote-control packet to the paired machine without waiting; 0 when sent.
    Slot<OSErr(UInt16 type, SInt32 value, const void* data, SInt32 length)> RemoteControl_SendPacketNoWait{
        "RemoteControl_SendPacketNoWait", [](UInt16, SInt32, const void*, SInt32) { return OSErr(0); }};
    // The MES operation number (0: no MES).
    Slot<SInt32()> getMESoperation{"getMESoperation", [] { return SInt32(0); }};
    // Remote control with a partner machine: its role (neither without the link); starting the server or the
    // client, and the client's wait for its server, which answers 3 once connected.
    Slot<Boolean()> IsRemoteControl_ServerMode{"IsRemoteControl_ServerMode", [] { return Boolean(false); }};
    Slot<Boolean()> IsRemoteControl_ClientMode{"IsRemoteControl_ClientMode", [] { return Boolean(false); }};
    Slot<void()> RemoteControlServer_Initialize{"RemoteControlServer_Initialize", [] {}};
    Slot<void()> RemoteControlClient_Initialize{"RemoteControlClient_Initialize", [] {}};
    Slot<SInt32()> RemoteControlClient_WaitServerConnected{"RemoteControlClient_WaitServerConnected",
                                                           [] { return SInt32(0); }};
    // The line controller's link and the remote-control receiver take their part of the idle step
    // as registered line peers (platform/ui/line_peers.h); whether remote control is handled is a
    // line link (machine/line_links.h).
    // Sends the recent programs' lot texts to the paired machine (no pairing: nothing sent).
    Slot<OSErr()> RemoteControl_SendLotInfomation{"RemoteControl_SendLotInfomation", [] { return OSErr(0); }};
    // Whether a new NG cell list exists.
    Slot<bool()> SetNewNGCellList2{"SetNewNGCellList2", [] { return false; }};
    // Shows a Pascal text in the TCP/IP error window.
    Slot<void(const unsigned char* text)> ErrorTCPIPWindow{"ErrorTCPIPWindow", [](const unsigned char*) {}};
    // Connects the LAN link again from the main window's LAN icon (the icon's button number).
    Slot<void(short item)> ReConnectionLAN{"ReConnectionLAN", [](short) {}};
    // The customer line system, the line controller and its events, the barcode reading window.
    Slot<void()> WVD_Startup{"WVD_Startup", [] {}};
    Slot<void()> VoskOpenController{"VoskOpenController", [] {}};
    Slot<void()> showBarcodeReadingWindow{"showBarcodeReadingWindow", [] {}};
    // Board barcodes: the per-block list takes a code (per-block reading off: nothing); the QDM
    // system is asked whether the board may be inspected; the exchange folder holds an autostart
    // file for a code; the keyboard-entry panel (1 a code was entered, 2 otherwise, 0 it cannot
    // be shown). Until the links are built the exchange-folder check lets every code pass (so
    // that no code is dropped for want of it) and the panel cannot be shown.
    Slot<void(const char* code)> BarcodeReading_AddBarcode{"BarcodeReading_AddBarcode", [](const char*) {}};
    Slot<void()> ZUREdorivInterface_GetCheckPermission{
        "ZUREdorivInterface_GetCheckPermission",
        [] { Q7N_NOT_YET("ZUREdorivInterface::GetCheckPermission"); }};
    Slot<bool(const char* code)> xml_reading{"xml_reading", [](const char*) {
                                                 Q7N_NOT_YET("xml_reading");
                                                 return true;
                                             }};
    Slot<int()> Open_BarCodeKeyboard{"Open_BarCodeKeyboard", [] {
                                         Q7N_NOT_YET("Open_BarCodeKeyboard");
                                         return 0;
                                     }};
    // The program change by barcode: the partner machine's client link (the barcode handed over,
    // true when it took it; its open state, the wait for it); the board flow told of the change;
    // the customer line system's automatic set-up mode.
    Slot<bool(std::string_view barcode)> sendBarcodeToPartner{"sendBarcodeToPartner",
                                                              [](std::string_view) { return false; }};
    Slot<void(short state)> setRemoteFileOpen{"setRemoteFileOpen", [](short) {}};
    Slot<void()> waitRemoteFileOpen{"waitRemoteFileOpen", [] {}};
    Slot<void(short action)> boardFlow{"boardFlow", [](short) {}};
    Slot<bool()> WVD_isAutomaticSetupMode{"WVD_isAutomaticSetupMode", [] { return false; }};
    // The Dova point-of-production link (not configured: off) and the TCP/IP log window.
    Slot<bool()> DOVA_Enabled{"DOVA_Enabled", [] { return false; }};
    Slot<bool()> isTCPIPWindowVisible{"isTCPIPWindowVisible", [] { return false; }};
    Slot<void()> OpenTCPIPWindow{"OpenTCPIPWindow", [] {}};
    Slot<void()> CloseTCPIPWindow{"CloseTCPIPWindow", [] {}};
};

inline LinePort& linePort() {
    return hooks::Hooks<LinePort>::get();
}

struct MachinePort {
    static constexpr const char* kHookBag = "app.machine";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // A robot-type controller is connected (none configured: no).
    Slot<bool()> robotController{"robotController", [] { return false; }};
};

inline MachinePort& machinePort() {
    return hooks::Hooks<MachinePort>::get();
}

struct ReviewPort {
    static constexpr const char* kHookBag = "app.review";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // Closes the group judgement window (none open: nothing to do).
    Slot<void()> closeGroupJudge{"closeGroupJudge", [] {}};
    // The overlay window: whether it is open, a four-character command ('show', 'hide', 'blow',
    // 'BLOW') and the main window's rectangle in screen coordinates from the top left.
    Slot<void(const Rect& rect)> MessageSend_Rect{"MessageSend_Rect", [](const Rect&) {}};
    // The overlay link's cell-mode idle.
    Slot<void()> NewCellMode_Idle{"NewCellMode_Idle", [] {}};
    // The show-hide window's key check.
    Slot<void()> Is_VuzoShowHide_KeyWindow{"Is_VuzoShowHide_KeyWindow", [] {}};
    // The overlay window's parameters (its opening and closing are the global view's port's,
    // editor/globalview/global_view_port.h).
    Slot<void()> WriteOverLayWinParam{"WriteOverLayWinParam", [] {}};
    // Refreshes the error-world list of the overlay window.
    Slot<void()> ErrorWorldListEdit{"ErrorWorldListEdit", [] {}};
    // After a program change: the group judgement's serial starts again (no group judgement:
    // nothing to reset).
    Slot<void()> resetGroupJudgeSerial{"resetGroupJudgeSerial", [] {}};
    // The overlay application: its flashing of objects stopped (none running: nothing to do).
    Slot<void()> stopFlashing{"stopFlashing", [] {}};
};

inline ReviewPort& reviewPort() {
    return hooks::Hooks<ReviewPort>::get();
}

struct ServiceToolsPort {
    static constexpr const char* kHookBag = "app.serviceTools";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The hour-meter window: opened (and counting) at start, then hidden.
    Slot<void()> StartUpHourMeterWindow{"StartUpHourMeterWindow", [] {}};
    Slot<void()> CloseHourMeterWindow{"CloseHourMeterWindow", [] {}};
    // Disposes of the hour-meter window (none made: nothing to do).
    Slot<void()> DisposeHourMeterWindow{"DisposeHourMeterWindow", [] {}};
    // Ends the robot link (no robot layout: nothing to end).
    Slot<void()> Quit_Robot{"Quit_Robot", [] {}};
    // Grants supervisor mode when its key medium is present (none present: nothing granted).
    Slot<void()> checkSupervisorMode{"checkSupervisorMode", [] {}};
    // Closes the supervisor window (none open: nothing to do).
    Slot<void()> closeSupervisorWindow{"closeSupervisorWindow", [] {}};
    // Whether supervisor mode is granted, and the supervisor window opened.
    Slot<bool()> isSupervisorMode{"isSupervisorMode", [] { return false; }};
    Slot<void()> openSupervisorWindow{"openSupervisorWindow", [] { Q7N_NOT_YET("openSupervisorWindow"); }};
    // Disposes of the barcode number buffers (none made: nothing to do).
    Slot<void()> disposeBlockBarCodeNumber{"disposeBlockBarCodeNumber", [] {}};
    // Open and close the heat-run window.
    Slot<void()> Open_HeatRun{"Open_HeatRun", [] { Q7N_NOT_YET("Open_HeatRun"); }};
    Slot<void()> Close_HeatRun{"Close_HeatRun", [] {}};
    // The hour meter counts the idle timer's ticks as a registered line peer
    // (platform/ui/line_peers.h).
    // Empties the last barcode (which a non-empty board barcode also becomes).
    Slot<void(const char* number)> SetBarCodeNumber_wildMatch{"SetBarCodeNumber_wildMatch",
                                                              [](const char*) {}};
    // The robot's log-in and execution; false without a robot.
    Slot<bool()> RobotLogIn{"RobotLogIn", [] { return false; }};
    Slot<bool()> Robot_Execution{"Robot_Execution", [] { return false; }};
    // The robot layout's step table is refreshed plainly (app/main_window_controller.h).
    // Printing and the service tools of the menus: the page set-up, the NG pictures of a window's
    // objects printed, the hour-meter window open and opened, the acceptance-test configuration
    // and the acceptance test. Without them nothing prints or opens.
    Slot<void()> doPageSetup{"doPageSetup", [] {}};
    Slot<void(WindowRef window)> printNGPicForWindow{"printNGPicForWindow", [](WindowRef) {}};
    Slot<bool()> isHourMeterWindowOpened{"isHourMeterWindowOpened", [] { return false; }};
    Slot<void()> OpenHourMeterWindow{"OpenHourMeterWindow", [] {}};
    Slot<void()> openAOITestConfiguration{"openAOITestConfiguration", [] {}};
    Slot<void()> doAOITest{"doAOITest", [] {}};
};

inline ServiceToolsPort& serviceToolsPort() {
    return hooks::Hooks<ServiceToolsPort>::get();
}

struct StampEditorPort {
    static constexpr const char* kHookBag = "app.stampEditor";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // At the end of the one-stamp view, the hidden objects of the current side disposed of. The
    // object store's disposeHideObj deletes every hidden object of the side, those the operator
    // hid before the view included; until the view keeps what it hid apart, nothing is disposed.
    Slot<void()> disposeHiddenObjects{"disposeHiddenObjects", [] {}};
};

inline StampEditorPort& stampEditorPort() {
    return hooks::Hooks<StampEditorPort>::get();
}

// The NG marking's settings dialog is asked of the controller board panel's bag
// (machine::MMCBPanelHooks::badMarkingSetting), which opens it from the panel too.

} // namespace q7n::app

extern template class q7n::hooks::Hooks<q7n::app::BoardMapPort>;
extern template class q7n::hooks::Hooks<q7n::app::BoardViewPort>;
extern template class q7n::hooks::Hooks<q7n::app::CameraPort>;
extern template class q7n::hooks::Hooks<q7n::app::ConfigPort>;
extern template class q7n::hooks::Hooks<q7n::app::LinePort>;
extern template class q7n::hooks::Hooks<q7n::app::MachinePort>;
extern template class q7n::hooks::Hooks<q7n::app::ReviewPort>;
extern template class q7n::hooks::Hooks<q7n::app::ServiceToolsPort>;
extern template class q7n::hooks::Hooks<q7n::app::StampEditorPort>;
