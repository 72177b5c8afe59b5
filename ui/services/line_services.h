// What the application shell asks of the line, MES and remote-control links. Without a
// registration the machine has no partner, no MES, no customer trace-system server, no
// placement-line link and no LAN link.
#pragma once

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"

namespace q7n::services {

struct LineServices {
    static constexpr const char* kHookBag = "services.line";
    template <class Sig> using Slot = hooks::Slot<Sig>;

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
    // Closes the placement-line software link.
    Slot<void()> NeximCloseInterface{"NeximInterface::closeInterface", [] {}};
    // Closes the review-server LAN link.
    Slot<void()> RemoveLAN{"RemoveLAN", [] {}};
    // The MES operation number (0: no MES).
    Slot<SInt32()> getMESoperation{"getMESoperation", [] { return SInt32(0); }};
};

inline LineServices& lineServices() {
    return hooks::Hooks<LineServices>::get();
}

} // namespace q7n::services

extern template class q7n::hooks::Hooks<q7n::services::LineServices>;
