// What the application shell asks of the line, MES and remote-control links. The line layer fills
// the bag at start-up; until then each entry answers as a machine without line links: no partner,
// no MES, no placement-line link, no customer result or trace-system server, no line server, no
// LAN link.
#pragma once

#include "model/shell_state.h"
#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::services {

struct LineServices {
    static constexpr const char* kHookBag = "services.line";
    template <class Sig> using Slot = hooks::Slot<Sig>;

    // The placement-line software link.
    Slot<bool()> NeximInterface_isAvailable{"NeximInterface_isAvailable", [] { return false; }};
    Slot<void()> NeximInterface_openInterface{"NeximInterface_openInterface", [] {}};
    Slot<void()> NeximInterface_closeInterface{"NeximInterface_closeInterface", [] {}};
    // The customer result server's interface: whether its instance exists, made when it does
    // not (true when there is one afterwards), and its server opened on a port with a time-out
    // in seconds.
    Slot<bool()> TamoInterface_getInstance{"TamoInterface_getInstance", [] { return false; }};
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
    // Whether the remote-control client is connected to its partner.
    Slot<Boolean()> IsRemoteControl_ClientConnected{"IsRemoteControl_ClientConnected",
                                                    [] { return Boolean(false); }};
    // Sends a remote-control packet to the paired machine without waiting; 0 when sent.
    Slot<OSErr(UInt16 type, SInt32 value, const void* data, SInt32 length)> RemoteControl_SendPacketNoWait{
        "RemoteControl_SendPacketNoWait", [](UInt16, SInt32, const void*, SInt32) { return OSErr(0); }};
    // Closes the review-server LAN link.
    Slot<void()> RemoveLAN{"RemoveLAN", [] {}};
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
    // The line-controller link's events and the customer result server's periodic action.
    Slot<void()> VoskTCPEvent{"VoskTCPEvent", [] {}};
    Slot<void(short action, void* data)> TamoInterface_handleAction{"TamoInterface_handleAction",
                                                                    [](short, void*) {}};
    // Remote control: whether it is handled, the next key of the LAN link (0 none), the
    // receiver's button event and its action.
    Slot<bool()> IsHandleRemoteControl{"IsHandleRemoteControl", [] { return false; }};
    Slot<short()> GetTCPIPChar{"GetTCPIPChar", [] { return short(0); }};
    Slot<bool()> RemoteControlReceiver_SerialButton{"RemoteControlReceiver_SerialButton",
                                                    [] { return false; }};
    Slot<void()> RemoteControlReceiver_Action{"RemoteControlReceiver_Action", [] {}};
    // MES: enabled, its mode, the customer check of a barcode (0 or less refused, 1 the order ID
    // in order, 2 switch MES off), switching the mode, the plain check (0 refused) and the order ID.
    Slot<bool()> getMESEnable{"getMESEnable", [] { return false; }};
    Slot<bool()> getMESMode{"getMESMode", [] { return false; }};
    Slot<short(const char* barcode, char* order)> checkTORVA{"checkTORVA",
                                                             [](const char*, char*) { return short(0); }};
    Slot<void(short mode)> setMESMode{"setMESMode", [](short) {}};
    Slot<short(const char* barcode)> checkMES{"checkMES", [](const char*) { return short(1); }};
    Slot<void(const char* order)> SetTorvaOrderID{"SetTorvaOrderID", [](const char*) {}};
    // Whether a new NG cell list exists.
    Slot<bool()> SetNewNGCellList2{"SetNewNGCellList2", [] { return false; }};
    // Connects the LAN link; 0 connected. It may throw the Pascal text of its failure.
    Slot<long()> ConnectionLAN{"ConnectionLAN", [] { return 1L; }};
    // Shows a Pascal text in the TCP/IP error window.
    Slot<void(const unsigned char* text)> ErrorTCPIPWindow{"ErrorTCPIPWindow", [](const unsigned char*) {}};
    // The customer line system, the line controller and its events, the barcode reading window.
    Slot<void()> WVD_Startup{"WVD_Startup", [] {}};
    Slot<void()> VoskOpenController{"VoskOpenController", [] {}};
    Slot<void(short event, void* data)> VoskEvent{"VoskEvent", [](short, void*) {}};
    Slot<void()> showBarcodeReadingWindow{"showBarcodeReadingWindow", [] {}};
    // Sends a whole world to the review server; nothing without the LAN link.
    Slot<void(GWorldPtr world, Rect bounds)> SendGWorld{"SendGWorld", [](GWorldPtr, Rect) {}};

    // The end of a board. The partner machine of a double-sided model: waiting for its result
    // (negative: refused), its inspection state (4: it takes no barcode), the barcode handed to it
    // and its state cleared. Without a partner nothing waits and the state is 0.
    Slot<short(long ng, short mode)> RemoteControl_WaitInspection{"RemoteControl_WaitInspection",
                                                                  [](long, short) { return short(0); }};
    Slot<short()> remotePartnerInspectionState{"remotePartnerInspectionState", [] { return short(0); }};
    Slot<void(const char* barcode)> RemoteControl_BarcodeTransfer{"RemoteControl_BarcodeTransfer",
                                                                  [](const char*) {}};
    Slot<void()> clearRemotePartnerInspectionState{"clearRemotePartnerInspectionState", [] {}};
    // The trace system's result exchange at the end of a board: 0 done, anything else ends the
    // board. Without the trace system there is nothing to exchange.
    Slot<short(bool ok)> BTQ_sendInspectionResult{"BTQ_sendInspectionResult", [](bool) { return short(0); }};
    Slot<short()> BTQ_receiveInspectionResult{"BTQ_receiveInspectionResult", [] { return short(0); }};
    Slot<short()> BTQ_TCPInspectionEnd{"BTQ_TCPInspectionEnd", [] { return short(0); }};
    // The Dova link takes the board's result (true ends the board's end here); none: false.
    Slot<bool(unsigned char ng)> DOVA_inputAOIResult{"DOVA_inputAOIResult",
                                                     [](unsigned char) { return false; }};
    // The review-server LAN tested with the reply limit set: 0 when it answers.
    Slot<long(int mode)> CheckConnectionLAN{"CheckConnectionLAN", [](int) { return 0L; }};
    // The MES gets the board's result (0 NG, 1 OK), by the customer protocol when it is the one in
    // use. Without an MES nothing is sent.
    Slot<bool()> usesTorvaProtocol{"usesTorvaProtocol", [] { return false; }};
    Slot<void(const char* barcode, int ok)> sendMES{"sendMES", [](const char*, int) {}};
    Slot<void(const char* barcode, int ok)> sendTORVA{"sendTORVA", [](const char*, int) {}};
    // The NG cell list (world-list) editor: on, empty, a new list entry (the editor's error state)
    // and a board marked OK. Off: nothing to enter.
    Slot<bool()> isWorldListEdit{"isWorldListEdit", [] { return false; }};
    Slot<bool()> isWorldListEditEmpty{"isWorldListEditEmpty", [] { return true; }};
    Slot<short(short ng)> SetNewNGCellList{"SetNewNGCellList", [](short) { return short(0); }};
    Slot<void()> SetWorldListOK{"SetWorldListOK", [] {}};
    // The per-block barcode reading made ready for the next board.
    Slot<void()> BarcodeReading_Reset{"BarcodeReading_Reset", [] {}};
    // The automatic start file written again.
    Slot<void()> xml_write_autostart{"xml_write_autostart", [] {}};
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
};

inline LineServices& lineServices() {
    return hooks::Hooks<LineServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::LineServices>;
