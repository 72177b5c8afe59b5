// Threading: main thread only. Invariants: gStreamer is null or a handle the daemon accepted;
// gConnected is 1 only between a connect's start and its first failure; the header assembly holds
// at most one header's pieces, which begin with "MQ7N".
#include "line/lan_link.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "inspection/board_listeners.h"
#include "inspection/shell_port.h"
#include "line/lan_header.h"
#include "line/lan_reply.h"
#include "machine/doors_signals.h"
#include "machine/machine_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/log/debug_log.h"
#include "platform/services/machine_info.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/alerts.h"

// Carries messages between the inspection system and the review server through the streamer
// daemon. ConnectionLAN opens the link and exchanges the greeting; after that the senders build a
// header, and all of them end in SendTCPIP2, which reopens the link if the handle is null and
// waits until the daemon has taken every byte. Incoming headers are first offered to the streamer
// client, which takes the replies to marks, and only the others reach the callers. After a fatal
// send error gConnected is 0, and sends return 0 without sending until it is 1 again.
q7n::line::TCPStreamerRef gStreamer = nullptr;
// Set from the reply to the connect message; GetTCPIPStrings_ForBarCode waits longer for a server
// of version 130 or more.
SInt16 gServerVersion = 0;
long gSendPicID = 0;
// The limit on SendWait's count, which rises once per second shown. With 5, a send gives up at the
// sixth display, about 8 seconds after its start; 0 or less means no limit.
SInt32 gLAN_ReplyLimit = 0;
SInt16 gLanCommandKey = 0;

namespace {

using namespace q7n;
using namespace q7n::line;

constexpr std::uint32_t kSendIdleTicks = 30;
// At 60 ticks a second this is 3 seconds: a send that finishes sooner shows nothing and leaves the
// signal tower alone.
constexpr std::uint32_t kSendShowTicks = 180;
// With kRecvPollTicks this makes 600 ticks, so RecvTCPIP waits about 10 seconds for a header.
constexpr int kRecvPolls = 100;
constexpr long kRecvPollTicks = 6;
constexpr long kDefaultPort = 5884;
constexpr int kEscapeKeyCode = 0x35;

bool escapeHeld() {
    return input::inputState().keyDown(kEscapeKeyCode);
}

HeaderAssembly& assembly() {
    static HeaderAssembly a;
    return a;
}

SInt32 pref(std::size_t offset) {
    return prefs::read<SInt32>(offset);
}

bool connectedNow() {
    return lanLinkEnabled() && gConnected == 1 && gStreamer != nullptr;
}

// The TCP/IP window's texts go to the log until that window exists.
void errorTCPIPWindow(const std::string& text) {
    DebugPrintfWithTime("[TCPIP] %s", text.c_str());
}

// Header and body go out in one call, so nothing else can be sent between them. Without a body the
// header goes alone.
void sendWithHeader(const LanHeader& h, const void* body, long length, long& result) {
    if (length > 0 && body)
        result = SendCatchData(h.data(), long(h.size()), body, length);
    else
        result = SendTCPIP2(h.data(), long(h.size()), false);
}

// One poll of the daemon for the bytes a header still lacks; a whole header that the streamer
// client did not take is copied to buffer and its size returned.
long pollingStreamerRcv(char* buffer, bool discard) {
    char piece[kLanHeaderSize];
    long got = 0;
    if (gStreamer) {
        // Asks only for what the current header lacks, so bytes behind it stay with the daemon for
        // the next reader. When discarding, it asks for a full header's size.
        got = TCPStreamer_Recv(gStreamer, piece, long(discard ? sizeof piece : assembly().wanted()));
        // An error counts as no bytes; the callers' own polling limits end the wait.
        if (got < 0) got = 0;
    }
    const auto header =
        assembly().poll(std::span<const char>(piece, std::size_t(got)), time::ticks(), discard);
    if (!header) return 0;
    if (TCPStreamer_CheckMarkReply(gStreamer, *header)) return 0;
    if (buffer) std::memcpy(buffer, header->data(), kLanHeaderSize);
    return long(kLanHeaderSize);
}

// The wait's display and its signal tower, put back however the send ends.
class SendWait {
public:
    ~SendWait() { restore(); }
    void show(long seconds) {
        char text[128];
        std::snprintf(text, sizeof text, "%s: %ld sec", "Waiting for the server reply", seconds);
        inspection::shellPort().runMessageLine(text);
        hooks::Hooks<ui::AlertServices>::get().hsEmergency(0);
        // towerOn_ becomes true whatever signTower returns, so the tower is switched on once per
        // wait and restore() switches it off.
        if (!towerOn_) towerOn_ = signTower(true) || true;
        // count_ runs from 0 to 29 and starts again, so the log gets one line for every 30
        // displays.
        if (count_ == 0) DebugPrintfWithTime("Waiting for the server reply: %ld sec", seconds);
        count_ = (count_ + 1) % 30;
        shown_ = true;
    }
    int count() const { return count_; }
    void restore() {
        // Does nothing if the wait was never shown, so a quick send does not wipe another text
        // from the message line.
        if (!shown_) return;
        inspection::shellPort().runMessageLine("");
        if (towerOn_) signTower(false);
        shown_ = towerOn_ = false;
    }

private:
    bool shown_ = false;
    bool towerOn_ = false;
    int count_ = 0;
};

// While the link is connected it takes part in arming a board: its connection check.
class LanBoardListener final : public inspection::BoardListener {
public:
    // A link that is not connected passes, because CheckConnectionLAN then returns 0 without
    // sending.
    bool connectionPasses(short mode) override { return CheckConnectionLAN(mode) == 0; }
    void listen(bool on) {
        // Makes repeated calls harmless: CloseTCPIP switches off a listener that may never have
        // been on.
        if (on == listening_) return;
        listening_ = on;
        if (on)
            inspection::listenToBoards(this);
        else
            inspection::stopListeningToBoards(this);
    }

private:
    bool listening_ = false;
};

LanBoardListener& boardListener() {
    static LanBoardListener listener;
    return listener;
}

// gConnected must leave 1, or the next SendTCPIP2 would find the null handle and open the link
// again.
void failSend() {
    gConnected = 0;
    CloseTCPIP();
}

} // namespace

bool lanLinkEnabled() {
    return pref(kPrefReviewLanLink) != 0;
}

// Tells only that a handle exists; the TCP connection behind it may be down.
bool connectedLAN() {
    return gStreamer != nullptr;
}

// Throws LanOpenError on failure and returns at once when a handle exists. After "Connection
// error" the handle is still set, so whoever catches the error must call CloseTCPIP.
OSErr OpenTCPIP(UInt16 port, UInt32 address, int reconnectTime) {
    if (gStreamer) return 0;
    gStreamer = TCPStreamer_Open(address, port);
    if (!gStreamer) throw LanOpenError{"Open error"};
    plist::Dict params;
    params["reconnectTime"] = plist::Value(reconnectTime);
    if (const int r = TCPStreamer_SetParams(gStreamer, plist::Value(params)); r != 0)
        DebugPrintfWithTime("[OPenTCPIP] setParam[%d] param:%s", r, "reconnectTime");
    SInt32 wait = pref(kPrefLanOpenWait);
    // Only the low 16 bits count. If they are 0, the default of 10 seconds is used and also
    // written back to the settings.
    if ((wait & 0xFFFF) == 0) {
        wait = 10;
        prefs::write<SInt32>(kPrefLanOpenWait, wait);
    }
    const SInt16 seconds = SInt16(wait & 0xFFFF);
    bool connected = false;
    // Ten checks for each second, 6 ticks apart: a setting of 10 gives 100 checks and 600 ticks.
    // Holding escape ends the wait early and leads to the same error as running out of time.
    for (long check = 0; seconds > 0 && check < long(seconds) * 10 && !connected; ++check) {
        connected = TCPStreamer_CheckConnection(gStreamer) != 0;
        if (connected || escapeHeld()) break;
        time::sleepTicks(6);
    }
    if (!connected) throw LanOpenError{"Connection error"};
    return 0;
}

// Can be called with no link open. It leaves gConnected to the caller: RemoveLAN sets -1, the
// error paths set 0.
void CloseTCPIP() {
    boardListener().listen(false);
    if (gStreamer) TCPStreamer_Close(gStreamer);
    gStreamer = nullptr;
    // Drops a half-received header, which would otherwise be joined to the first bytes of the next
    // connection.
    assembly().reset(time::ticks());
}

namespace {

// Both settings must be on to give 3 seconds; otherwise the 0 tells the daemon not to reconnect
// once an established connection drops.
int reconnectTime() {
    const bool both = pref(kPrefLanNoConnectNoStart) != 0 && (pref(kPrefLanAlertFlags) & 2) != 0;
    return both ? 3 : 0;
}

void openFromSettings() {
    const SInt32 port = pref(kPrefLanPort) & 0xFFFF;
    OpenTCPIP(UInt16(port != 0 ? port : kDefaultPort), UInt32(pref(kPrefLanAddress)), reconnectTime());
}

} // namespace

// Returns 0 both for a finished greeting and for a link switched off in the settings.
long ConnectionLAN() {
    if (!lanLinkEnabled()) return 0;
    // Must come before the greeting, because SendTCPIP2 sends nothing and still returns 0 unless
    // gConnected is 1.
    gConnected = 1;
    try {
        openFromSettings();
        char name[256] = {};
        if (!GetComputerName(name)) std::strcpy(name, "unknow computer name");
        const LanHeader h = connectHeader(name, false);
        if (const long err = SendTCPIP2(h.data(), long(h.size()), false); err != 0) return err;
        char reply[kLanHeaderSize];
        if (RecvTCPIP(reply) != 0) throw LanOpenError{"No acknowledge"};
        if (std::string_view(reply, 4) != kLanMagic) throw LanOpenError{"Header unmuch"};
        const auto parsed = parseHeader(std::span<const char>(reply, sizeof reply));
        if (!parsed || parsed->subType != 2) throw LanOpenError{"Command unmuch"};
        gServerVersion = SInt16(parsed->version);
        // Only now does the link take part in arming a board, after the server has answered
        // properly.
        boardListener().listen(true);
        return 0;
    } catch (const LanOpenError& e) {
        errorTCPIPWindow(e.text);
        CloseTCPIP();
        gConnected = 0;
        return -1;
    }
}

void RemoveLAN() {
    CloseTCPIP();
    gConnected = -1;
}

// Blocks until the daemon has taken all bytes, the user cuts the link, or an error or limit ends
// the wait. With the link off or already failed it returns 0, so 0 does not prove that anything
// was sent.
long SendTCPIP2(const void* bytes, long length, bool waitCheck) {
    if (!lanLinkEnabled() || gConnected != 1) return 0;
    try {
        // Returns at once when a handle exists; otherwise the link is opened again here, without
        // the greeting of ConnectionLAN.
        openFromSettings();
    } catch (const LanOpenError& e) {
        errorTCPIPWindow(e.text);
        failSend();
        return -1;
    }
    const auto* p = static_cast<const char*>(bytes);
    long remaining = bytes ? length : 0;
    const std::uint32_t start = time::ticks();
    SendWait wait;
    long lastSecond = -1;
    short event = 0;
    bool linkDown = false;
    auto& alerts = hooks::Hooks<ui::AlertServices>::get();
    while (remaining > 0) {
        const std::uint32_t elapsed = time::ticks() - start;
        if (elapsed >= kSendIdleTicks) event = alerts.idling(1);
        if (elapsed >= kSendShowTicks) {
            // With waitCheck set, a link still down after 3 seconds is an error. Without it, the
            // loop goes on waiting for the link.
            if (waitCheck && linkDown) {
                DebugPrintfWithTime("[TCPIP] SendTCPIP2 err:%ld", -1L);
                failSend();
                return -1;
            }
            const long second = long(elapsed - kSendShowTicks) / 60;
            // The loop passes about once per tick, so this limits the display to one update a
            // second, on which the meaning of wait.count() also rests.
            if (second != lastSecond) {
                lastSecond = second;
                wait.show(second);
            }
        }
        if (gLAN_ReplyLimit > 0 && wait.count() > gLAN_ReplyLimit) return -1; // the state stays
        time::sleepTicks(1);
        if (event == 'C' || hooks::Hooks<machine::ShellHooks>::get().stopButtonPressed()) {
            // Cleared so that refusing the question does not bring it up again on the next pass.
            event = 0;
            // 1 is the default, "Cancel"; the alternate "OK" cuts the link.
            if (myAlert("DISCONNECT?", "Cancel", "OK", nullptr) == 0) {
                errorTCPIPWindow("Transmission was canceled.");
                failSend();
                DebugPrintfWithTime("SendTCPIP:LAN was cut_off by the user's operation.");
                return -1;
            }
        }
        const long n = TCPStreamer_Send(gStreamer, p, remaining);
        if (n >= 0) {
            // The daemon may take only a part, or 0 when its buffer is full; the rest is offered
            // on the next pass.
            const long taken = std::min(n, remaining);
            p += taken;
            remaining -= taken;
            linkDown = false;
        } else if (n == -1) {
            // -1 counts as a link that may come back and is tried again; any other negative result
            // below is final.
            linkDown = true;
        } else {
            DebugPrintfWithTime("TCPStreamer_Send err:%ld", n);
            errorTCPIPWindow("Send Error");
            failSend();
            return -1;
        }
    }
    return 0;
}

long SendTCPIP(const void* bytes, long length) {
    return SendTCPIP2(bytes, length, false);
}

long SendTCPIP(const char* text) {
    return text ? SendTCPIP2(text, long(std::strlen(text)), false) : 0;
}

// Copies header and body into one block, so that one SendTCPIP2 call carries the whole message. A
// negative length or a failed allocation returns before anything is sent.
long SendCatchData(const void* header, long headerLength, const void* body, long bodyLength) {
    if (headerLength < 0 || bodyLength < 0) return -50;
    std::unique_ptr<char[]> joined(new (std::nothrow) char[std::size_t(headerLength + bodyLength) + 1]);
    if (!joined) {
        DebugPrintfWithTime("SendCatchData: no memory for %ld bytes", headerLength + bodyLength);
        return -108;
    }
    if (headerLength) std::memcpy(joined.get(), header, std::size_t(headerLength));
    if (bodyLength) std::memcpy(joined.get() + headerLength, body, std::size_t(bodyLength));
    const long err = SendTCPIP2(joined.get(), headerLength + bodyLength, false);
    // The header is not a terminated string, so the precision keeps the print within its bytes.
    if (err != 0)
        DebugPrintfWithTime("SendCatchData[%.*s] err:%d", int(std::min<long>(headerLength, 80)),
                            static_cast<const char*>(header), int(err));
    return err;
}

long CheckConnectionLAN(int waitCheck) {
    if (!connectedNow()) return 0;
    // The mark is placed before the check message is sent, so it covers all earlier data but not
    // the check. With 1080 bytes sent so far, the mark stands at 1080, and the 80 bytes of the
    // check wait for a later mark.
    const long mark = TCPStreamer_AddMark(gStreamer);
    const LanHeader h = connectionCheckHeader(mark);
    return SendTCPIP2(h.data(), long(h.size()), waitCheck != 0);
}

char lanSideLetter() {
    return gSide == 0 ? 'A' : 'B';
}

// A sent text is followed by a connection check, whose echo lets the daemon release the text. The
// result is that of the text alone.
long SendStrings(const char* text, long length, const char* name) {
    long r = 0;
    sendWithHeader(textHeader(lanSideLetter(), name ? name : "", length), text, length, r);
    if (r == 0) CheckConnectionLAN(0);
    return r;
}

long SendCellData(const void* data, long length, long number, const char* name) {
    long r = 0;
    sendWithHeader(dataHeader(14, lanSideLetter(), name ? name : "", length, number), data, length, r);
    if (r == 0) CheckConnectionLAN(0);
    return r;
}

// Unlike SendCellData, this places no mark, so the data stays held until a later check confirms
// it.
long SendDatas(const void* data, long length, long number, const char* name) {
    long r = 0;
    sendWithHeader(dataHeader(13, lanSideLetter(), name ? name : "", length, number), data, length, r);
    return r;
}

long SendErrorStrings(const char* text, long length, const char* name, const char* field5,
                      const char* field4) {
    long r = 0;
    // The header must announce 0 bytes when there is no text, or the server would take the next
    // message for the body.
    const long n = text ? length : 0;
    sendWithHeader(
        errorTextHeader(lanSideLetter(), name ? name : "", n, field5 ? field5 : "", field4 ? field4 : ""),
        text, n, r);
    return r;
}

namespace {

long sendPicture(int type, const void* jpeg, long length, const char* name) {
    long r = 0;
    // The id is the current gSendPicID, which is not advanced here, and tvsize(0, 0) gives "1234".
    sendWithHeader(pictureHeader(type, lanSideLetter(), name ? name : "", length, gSendPicID, tvsize(0, 0)),
                   jpeg, length, r);
    return 0;
}

long sendControl(const LanHeader& h) {
    return SendTCPIP2(h.data(), long(h.size()), false);
}

} // namespace

long SendJPEG_2(const void* jpeg, long length, const char* name) {
    return sendPicture(2, jpeg, length, name);
}
long SendJPEG_5(const void* jpeg, long length, const char* name) {
    return sendPicture(5, jpeg, length, name);
}
long SendJPEG_8(const void* jpeg, long length, const char* name, int kind) {
    // Keeps the message type between 8 and 12: a kind of 3 is sent as 8, and 20 as 12.
    return sendPicture(std::clamp(kind, 8, 12), jpeg, length, name);
}
long SendJPEG_19(const void* jpeg, long length, const char* name) {
    return sendPicture(19, jpeg, length, name);
}
SInt16 Send_05(long) {
    return SInt16(sendControl(reviewEndHeader(pref(kPrefLanSendResults) != 0)));
}
long Send_013() {
    return sendControl(runStartHeader());
}
long SendANK() {
    return sendControl(acknowledgeHeader());
}
long SendClose3D() {
    return sendControl(close3DHeader());
}
long TRXLW_LotStart() {
    const long r = sendControl(lotStartHeader());
    if (r != 0) DebugPrintfWithTime("TRXLW_LotStart error:%d", int(r));
    return r;
}
long TRXLW_LotEnd(Boolean lotControl) {
    const long r = sendControl(lotEndHeader(lotControl));
    if (r != 0) DebugPrintfWithTime("TRXLW_LotEnd error:%d", int(r));
    return r;
}

// Does not wait: returns 0 unless a whole header is there. The key comes only from an 01 03
// message, while lengthField is filled for any header that parses and is 0 otherwise.
short GetTCPIPChar(long* lengthField) {
    if (lengthField) *lengthField = 0;
    if (!connectedNow()) return 0;
    char header[kLanHeaderSize];
    if (pollingStreamerRcv(header, false) < long(kLanHeaderSize)) return 0;
    // Each header that reaches this point is acknowledged, even one that parseHeader then refuses;
    // replies to marks were taken out earlier and are not.
    SendANK();
    const auto p = parseHeader(std::span<const char>(header, sizeof header));
    if (!p) return 0;
    if (lengthField) *lengthField = p->length;
    return (p->type == 1 && p->subType == 3) ? remoteKeyOf(std::span<const char>(header, sizeof header)) : 0;
}

short GetTCPIPChar() {
    return GetTCPIPChar(nullptr);
}

void ChearTCPIPChar() {
    gLanCommandKey = 0;
    if (!gStreamer) return;
    pollingStreamerRcv(nullptr, true);
}

short RecvTCPIP(char* header) {
    for (int i = 0; i < kRecvPolls; ++i) {
        if (pollingStreamerRcv(header, false) >= long(kLanHeaderSize)) return 0;
        time::sleepTicks(kRecvPollTicks);
    }
    return -1;
}

// Returns 0 with the text, -1 on timeout or without a link, and -2 when the scan reports an
// escape. The buffer must hold kReplyMaxText + 1 bytes.
long GetTCPIPStrings(char* buffer, long timeoutTicks, const char* expectedName) {
    if (buffer) buffer[0] = 0;
    if (!connectedNow()) return -1;
    const std::uint32_t deadline = time::ticks() + std::uint32_t(std::max<long>(timeoutTicks, 0));
    if (timeoutTicks <= 0) return -1;
    std::vector<char> gathered;
    gathered.reserve(kReplyBufferBytes);
    const std::string_view expected = expectedName ? expectedName : "";
    auto consumed = [](std::span<const char> h) { return TCPStreamer_CheckMarkReply(gStreamer, h); };
    // The signed difference stays right when the tick counter wraps: with the deadline at 5 and
    // the ticks at 0xFFFFFFFB, 10 ticks are left.
    while (std::int32_t(deadline - time::ticks()) > 0) {
        const std::size_t want = replyWanted(gathered);
        if (want > 0) {
            char piece[kReplyBufferBytes];
            const long got = TCPStreamer_Recv(gStreamer, piece, long(want));
            if (got > 0) gathered.insert(gathered.end(), piece, piece + got);
        }
        bool progressed = true;
        // One read may complete a step that only uses up bytes, such as a mark's reply, so
        // scanning goes on until a pass uses none.
        while (progressed && !gathered.empty()) {
            const ReplyScan scan = scanReply(gathered, expected, consumed);
            progressed = scan.used > 0;
            gathered.erase(gathered.begin(), gathered.begin() + std::ptrdiff_t(scan.used));
            if (scan.step == ReplyStep::Text) {
                if (buffer) std::snprintf(buffer, kReplyMaxText + 1, "%s", scan.text.c_str());
                return 0;
            }
            if (scan.step == ReplyStep::Escape) return -2;
        }
        time::sleepTicks(1);
        hooks::Hooks<ui::AlertServices>::get().idling(1);
    }
    return -1;
}

long GetTCPIPStrings_ForBarCode(char* buffer, long timeoutTicks, const char* expectedName) {
    long r = -1;
    if (gServerVersion >= 130) {
        const std::uint32_t start = time::ticks();
        // Only -1 repeats the wait; a text or an escape leaves the loop at once.
        while ((r = GetTCPIPStrings(buffer, timeoutTicks, expectedName)) == -1) {
            if (escapeHeld()) {
                r = -2;
                break;
            }
            const std::uint32_t seconds = (time::ticks() - start) / 60;
            char line[128];
            std::snprintf(line, sizeof line, "%s %02u:%02u:%02u", "Waiting for the barcode decoding",
                          seconds / 3600, seconds / 60 % 60, seconds % 60);
            inspection::shellPort().runMessageLine(line);
            // The link is tested too, because GetTCPIPStrings returns -1 at once without it and
            // the loop would spin for the rest of the minute.
            if (seconds >= 60 || !connectedNow()) {
                if (buffer) std::strcpy(buffer, "!readError");
                DebugPrintfWithTime("There was no reply from ZQ-Hub/RcQ7N of barcode decoding. Barcode "
                                    "decoding failed.");
                break;
            }
        }
        inspection::shellPort().runMessageLine("");
    } else {
        r = GetTCPIPStrings(buffer, timeoutTicks, expectedName);
    }
    // Turns the error text into an empty buffer and -1, whether it was written above or came as
    // the reply itself, so callers never see it as a barcode.
    if (buffer && std::strcmp(buffer, "!readError") == 0) {
        buffer[0] = 0;
        return -1;
    }
    return r;
}

bool isLANBufferCount() {
    return gStreamer && TCPStreamer_SendDataAvailable(gStreamer) != 0;
}

void SendImmediate(Boolean on) {
    TCPStreamer_SetSendImmediate(gStreamer, on);
}

long getReconnectedCount() {
    // No handle, or an answer that is not a dictionary, counts as 0. The daemon counts per
    // session, so a new open starts from 0 again.
    if (!gStreamer) return 0;
    const auto info = TCPStreamer_GetParam(gStreamer, "reconnectInfo");
    if (!info || !info->dict()) return 0;
    return long(plist::numberIn(*info->dict(), "reconnectCount"));
}
