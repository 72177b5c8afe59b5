// What the application shell asks of the line, MES and remote-control links. The line layer fills
// the bag at start-up; until then each entry answers as a machine without line links: no partner,
// no MES, no placement-line link, no customer result or trace-system server, no line server, no
// LAN link.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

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
    // Remote control with a partner machine: whether it is handled at all and in which role (not
    // handled without the link); starting the server or the client, and the client's wait for
    // its server, which answers 3 once connected.
    Slot<Boolean()> IsHandleRemoteControl{"IsHandleRemoteControl", [] { return Boolean(false); }};
    Slot<Boolean()> IsRemoteControl_ServerMode{"IsRemoteControl_ServerMode", [] { return Boolean(false); }};
    Slot<Boolean()> IsRemoteControl_ClientMode{"IsRemoteControl_ClientMode", [] { return Boolean(false); }};
    Slot<void()> RemoteControlServer_Initialize{"RemoteControlServer_Initialize", [] {}};
    Slot<void()> RemoteControlClient_Initialize{"RemoteControlClient_Initialize", [] {}};
    Slot<SInt32()> RemoteControlClient_WaitServerConnected{"RemoteControlClient_WaitServerConnected",
                                                           [] { return SInt32(0); }};
};

inline LineServices& lineServices() {
    return hooks::Hooks<LineServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::LineServices>;
