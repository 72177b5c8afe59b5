// The entry points through which the system asks about and uses the link with a partner machine of
// a double-sided pair. No machine of this system is put into client or server mode, so the mode
// predicates answer false, the sends send nothing and give 0, and the start-up pairing is
// skipped; the packet codec (line/remote_control_packets.h) and the client
// (line/remote_control_client.h) are what a machine in that mode would use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/mac_types.h"

namespace q7n::line {

Boolean IsHandleRemoteControl();
Boolean IsRemoteControl_ServerConnected();
Boolean IsRemoteControl_ClientConnected();
Boolean RemoteControl_connected();
long RemoteControl_ConnectedClientNum();
// The send that waits for the acknowledgement: nothing is sent, 0. (The modes, the send without
// waiting and the lot texts' send are still the application's line port's, app/unbuilt_port.h.)
OSErr RemoteControl_SendPacket(UInt16 type, SInt32 subType, UInt64 flags, const void* data, SInt32 length,
                               UInt64* packetID = nullptr);
void RemoteControl_doAction(int action);
void RemoteControl_SendParaPreference();
OSErr RemoteControl_BarcodeTransfer(Boolean flag);
void RemoteControl_SetMaintenanceMode(Boolean on);
Boolean RemoteControl_IsMaintenanceMode();
// The receiver's file-open state, at once.
short RemoteControl_WaitFileOpenFinished(long number);
// Clears the inspection's running flag; 0.
short RemoteControl_WaitInspection(long ng, short mode);
// Copies the partner's words out of its preference record (nothing for a record too short to hold
// them all, which is refused as a whole, or none).
void RemoteControl_ReceiveParaPreference(std::span<const std::uint8_t> record);
// A keyed archive of {fileName, fNumber, lotNum}: the recent-file entry of that name takes the
// texts, the lot number also becomes the current one. Missing data, a damaged archive or an unknown
// name change nothing. 0.
OSErr RemoteControl_RegisterLotInfomation(std::span<const std::uint8_t> archived);
// The partner's inspection state (bits 1, 2, 4, 256, 512) as the notices told it; 0 without a partner.
short remotePartnerInspectionState();
void clearRemotePartnerInspectionState();
// The receiver's file-open state.
short remoteFileOpenState();

} // namespace q7n::line
