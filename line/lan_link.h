// The review server's LAN link: one link per system, kept in globals and driven by plain functions
// on the main thread. The TCP connection belongs to the streamer daemon (line/streamer_client.h);
// this is the message layer above it: the connect handshake, sending with a visible wait and the
// operator's cut-off, the polling of incoming headers, the text-reply wait and the link state.
//
// State (gConnected, model/shell_state.h; this link is its writer): -1 not connected yet or removed,
// 1 connected (set when a connect starts), 0 failed or cut. Only a new connect leaves 0. Every
// operation does nothing (answering 0 or -1) while the link is switched off in the preference record.
//
// Waits keep the machine alive: a send that has waited 30 ticks runs the idle step (mode 1) on each
// pass; from 180 ticks on it shows the seconds it waits in the message line and lights the signal
// tower, and the controller's Stop or the Stop button asks "DISCONNECT?". Opening failures travel
// as a thrown LanOpenError whose text the catcher logs for the TCP/IP window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "line/streamer_client.h"
#include "platform/base/mac_types.h"

namespace q7n::line {

// An opening or connect failure ("Open error", "Connection error", "No acknowledge", "Header
// unmuch", "Command unmuch").
struct LanOpenError {
    std::string text;
};

} // namespace q7n::line

extern q7n::line::TCPStreamerRef gStreamer;
extern SInt16 gServerVersion;
// The picture id that picture headers carry (the object number of the picture's object).
extern long gSendPicID;
// A remote key kept for the idle step's next poll; cleared when pending input is discarded.
extern SInt16 gLanCommandKey;
// 0 normally; positive: a send that has shown more seconds of waiting than this fails at once.
extern SInt32 gLAN_ReplyLimit;

// Whether the link is switched on in the preference record.
bool lanLinkEnabled();
// Whether a streamer handle exists.
bool connectedLAN();
// Connects and handshakes: 0, the send error, or -1 (state 0, the failure logged).
long ConnectionLAN();
// Closes the link; the state becomes -1.
void RemoveLAN();
// Opens the streamer on the server (nothing when it is open): 0, or throws LanOpenError.
OSErr OpenTCPIP(UInt16 port, UInt32 address, int reconnectTime);
void CloseTCPIP();
// Hands all bytes over: 0, else -1 (the state becomes 0, except at the reply limit).
long SendTCPIP2(const void* bytes, long length, bool waitCheck);
long SendTCPIP(const void* bytes, long length);
long SendTCPIP(const char* text);
// Header and body in one send: 0, the send error, -108 without memory.
long SendCatchData(const void* header, long headerLength, const void* body, long bodyLength);
// When connected: a mark in the daemon and the 01 08 check carrying it. 0 when not connected or
// when the check was handed over.
long CheckConnectionLAN(int waitCheck);

long SendStrings(const char* text, long length, const char* name);
long SendCellData(const void* data, long length, long number, const char* name);
long SendDatas(const void* data, long length, long number, const char* name);
// The two fields are used only when exactly 5 and 4 characters long.
long SendErrorStrings(const char* text, long length, const char* name, const char* field5 = nullptr,
                      const char* field4 = nullptr);
long SendJPEG_2(const void* jpeg, long length, const char* name);
long SendJPEG_5(const void* jpeg, long length, const char* name);
long SendJPEG_8(const void* jpeg, long length, const char* name, int kind);
long SendJPEG_19(const void* jpeg, long length, const char* name);
SInt16 Send_05(long number);
long Send_013();
long SendANK();
long SendClose3D();
long TRXLW_LotStart();
long TRXLW_LotEnd(Boolean lotControl);

// The remote key of a header that arrived (acknowledged with 01 06), 0 for none or another.
short GetTCPIPChar();
short GetTCPIPChar(long* lengthField);
// Discards pending input.
void ChearTCPIPChar();
// 0 when a header arrived within 10 s (into an 80-byte buffer), else -1.
short RecvTCPIP(char* header);
// The decoding text (buffer of at least 944 bytes): 0, -1 on time-out or when off, -2 on Escape.
long GetTCPIPStrings(char* buffer, long timeoutTicks, const char* expectedName);
long GetTCPIPStrings_ForBarCode(char* buffer, long timeoutTicks, const char* expectedName);
bool isLANBufferCount();
void SendImmediate(Boolean on);
long getReconnectedCount();
// The side letter of picture and text messages: 'A' for board side A, 'B' for the others.
char lanSideLetter();
