// The client of the streamer daemon "tcpstreamerd", the process that holds the review server's TCP
// connection: a small handle and one function per request, each a message-port request
// (platform/system/message_port_client.h) on the daemon's port.
//
// The daemon is started from the resource folder when its port is missing, and looked for again
// after each tick, 61 times at most. A request waits as the shared message-port client waits
// (up to 5 s to deliver); the reply of a request up to 10 s. All integers of the requests are in
// host byte order. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

namespace q7n::line {

// The daemon's port and its program's file name in the resource folder.
inline constexpr const char* kStreamerPort = "com.velkora.q7n.tcpstreamerd";
inline constexpr const char* kStreamerProgram = "tcpstreamerd";
// The request ids (four characters read big-endian).
inline constexpr UInt32 kReqOpen = 0x6f70656e;          // 'open'
inline constexpr UInt32 kReqReopen = 0x72656f70;        // 'reop'
inline constexpr UInt32 kReqClose = 0x636c6f73;         // 'clos'
inline constexpr UInt32 kReqQuit = 0x71756974;          // 'quit'
inline constexpr UInt32 kReqSend = 0x736e6420;          // 'snd '
inline constexpr UInt32 kReqForceSend = 0x46736e64;     // 'Fsnd'
inline constexpr UInt32 kReqConnected = 0x636f6e6e;     // 'conn'
inline constexpr UInt32 kReqRemoteClosed = 0x72636f73;  // 'rcos'
inline constexpr UInt32 kReqHasBytes = 0x68617362;      // 'hasb'
inline constexpr UInt32 kReqSendAvailable = 0x7361766c; // 'savl'
inline constexpr UInt32 kReqRecv = 0x72637620;          // 'rcv '
inline constexpr UInt32 kReqSetParams = 0x7350726d;     // 'sPrm'
inline constexpr UInt32 kReqGetParam = 0x6750726d;      // 'gPrm'
inline constexpr UInt32 kReqAddMark = 0x6164644d;       // 'addM'
inline constexpr UInt32 kReqTruncMark = 0x7472756e;     // 'trun'
inline constexpr UInt32 kReqAbortTime = 0x6162746d;     // 'abtm'

inline constexpr int kStreamerLookups = 61;
inline constexpr double kStreamerReplySeconds = 10.0;
// A send the port refuses for its size is tried again in halves, down to this size.
inline constexpr long kStreamerSmallestPiece = 4096;

struct TCPStreamer {
    UInt32 address = 0;
    UInt16 port = 0;
    bool sendImmediate = false;
    bool remoteClosed = false;
    double normalAbortReadyTime = 0;
};
using TCPStreamerRef = TCPStreamer*;

TCPStreamerRef TCPStreamer_Open(UInt32 address, UInt16 port, void* unused = nullptr);
TCPStreamerRef TCPStreamer_ReOpen();
void TCPStreamer_Close(TCPStreamerRef s);
void TCPStreamer_SilentClose(TCPStreamerRef s);
TCPStreamerRef TCPStreamer_SetSendImmediate(TCPStreamerRef s, bool flag);
long TCPStreamer_Send(TCPStreamerRef s, const void* bytes, long count);
long TCPStreamer_ForceSend(TCPStreamerRef s, const void* bytes, long count, bool force);
long TCPStreamer_SendImmediate(TCPStreamerRef s, const void* bytes, long count, bool force);
int TCPStreamer_CheckConnection(TCPStreamerRef s);
int TCPStreamer_RemoteClosed(TCPStreamerRef s);
int TCPStreamer_HasBytesAvailable(TCPStreamerRef s);
int TCPStreamer_SendDataAvailable(TCPStreamerRef s);
long TCPStreamer_Recv(TCPStreamerRef s, void* buffer, long capacity);
int TCPStreamer_SetParams(TCPStreamerRef s, const plist::Value& dictionary);
std::optional<plist::Value> TCPStreamer_GetParam(TCPStreamerRef s, const std::string& key);
long TCPStreamer_AddMark(TCPStreamerRef s);
void TCPStreamer_TruncMark(TCPStreamerRef s, long mark);
// True when the 80-byte LAN header concerned the daemon only (a connection-check echo, 01 11,
// 16 01); a remote Escape is noted (the abort time) but left to the caller.
bool TCPStreamer_CheckMarkReply(TCPStreamerRef s, std::span<const char> header);
void TCPStreamer_SetNormalAbortReadyTime(TCPStreamerRef s, double absoluteTime);
inline bool TCPStreamer_IsThread(TCPStreamerRef) {
    return true;
}
inline bool TCPStreamer_CanResend(TCPStreamerRef) {
    return true;
}

} // namespace q7n::line
