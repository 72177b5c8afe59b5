// The companion message hub: the system's own message port, on which the companion applications
// (the overlay window, the side-camera review, the barcode process, the code-reading add-in, the
// angle-measuring and the packing applications) send to the system, the dispatcher of what
// arrives, and the two rings in which the overlay window's NG images and flush messages wait for
// the idle step.
//
// The port is a Unix-domain sequenced-packet socket "<runtime folder>/<port name>", open to this
// user only. A sender connects, sends one packet (the 32-bit message id in host order, then the
// message's data) and receives one packet, the reply data; no message of this system has reply
// data, so every reply is empty. The main run loop takes what arrived (a repeating timer), so the
// dispatcher runs on the main thread.
//
// A 'data' message is a Message_Data: a command (a four-character code as a host-order 32-bit
// word), the payload length (32-bit, host order) and the payload. A message too short for what its
// command needs is ignored; nothing is read past its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/base/not_yet.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/events.h"

namespace q7n::review {

// A four-character code as the companions write it: the big-endian reading of the letters.
constexpr UInt32 fourCC(const char (&code)[5]) {
    return UInt32(UInt8(code[0])) << 24 | UInt32(UInt8(code[1])) << 16 | UInt32(UInt8(code[2])) << 8 |
           UInt32(UInt8(code[3]));
}

inline constexpr UInt32 kMessageIdData = fourCC("data");
inline constexpr UInt32 kMessageIdString = fourCC("str ");
// Message_Data: command at 0, payload length at 4, payload from 8.
inline constexpr std::size_t kMessageDataHeader = 8;
inline constexpr std::size_t kNgCellSlots = 1024;
inline constexpr std::size_t kFlashSlots = 25;
// A received packet larger than this is refused (the biggest, a rendered NG image, is far smaller).
inline constexpr std::size_t kMaxMessageBytes = std::size_t(64) << 20;
inline constexpr const char* kNgImageBufferFull = "The buffer of NG_Image is full.";

// Where the hub hands messages on. The handlers of the companion links that are not built yet
// log their debt when such a message arrives; the shell fills the window and key slots.
struct MessageHubHooks {
    static constexpr const char* kHookBag = "review.messageHub";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    using Bytes = std::span<const std::uint8_t>;

    // Packing application (review/links/trap_path_link.h): 'RDIM', 'tpck', 'tpop'. Without the
    // link nothing is taken.
    Slot<void(Bytes message)> packingAction{"packingAction", [](Bytes) {}};
    // Barcode process application (review/links/barcode_link.h): a decoded text ('iQ7B'), a
    // request for the system's data ('iQ7D'). Without the link nothing is taken.
    Slot<void(Bytes message)> barcodeText{"barcodeText", [](Bytes) {}};
    Slot<void()> sendBarcodeInfo{"sendBarcodeInfo", [] {}};
    // Overlay window application: marking it open ('open' while gOpenedOverLayWinQ7N,
    // review/review_windows.h, is not set).
    Slot<void()> markOverlayOpen{"markOverlayOpen", [] { Q7N_NOT_YET("setOpenedOverLayWinQ7N"); }};
    // Overlay window application: a rendered NG image and a board's flush message, from the drain.
    Slot<void(Bytes message)> SendNGCellImage{"SendNGCellImage",
                                              [](Bytes) { Q7N_NOT_YET("SendNGCellImage"); }};
    Slot<void(Bytes message)> RecvMessagePort_PCBDatas{
        "RecvMessagePort_PCBDatas", [](Bytes) { Q7N_NOT_YET("RecvMessagePort_PCBDatas"); }};
    // Angle-measuring application ('angA', 'opcv', 'angR'): it clears the command word of any
    // other message, which then goes to the side-camera review's handler (HS_MessageAction,
    // review/side_camera.h). Without the measurement checks no message is theirs.
    Slot<void(std::vector<std::uint8_t>& message)> angleAction{
        "angleAction", [](std::vector<std::uint8_t>& message) {
            std::fill_n(message.begin(), std::min<std::size_t>(4, message.size()), std::uint8_t(0));
        }};
    // Main window (which 'show' brings to the front by a plain call): its key handler ('char')
    // and its message line. Without a main window nothing happens.
    Slot<void(EventRecord& event)> handleKeyDown{"handleKeyDown", [](EventRecord&) {}};
    Slot<void(const char* text)> messageLine{"messageLine", [](const char*) {}};
};

inline MessageHubHooks& messageHubHooks() {
    return hooks::Hooks<MessageHubHooks>::get();
}

// The last buffered count the overlay window application reported ('bufN').
extern SInt32 gOLWQ7N_Bufferd_Count;

// Opens the system's own port under that name and lets the main run loop take what arrives. A
// port of that name that another live process holds is left alone (the port stays closed and the
// reason is logged); a stale one is replaced.
void initMessagePort(const char* name);
// Closes the port (its file goes) when it is open; otherwise nothing.
void closeMessagePort();
bool messagePortOpen();
// Takes the messages that arrived and answers each; how many were handled.
int pumpMessagePort();

// Handles one received message; the reply data for the sender (always empty).
std::vector<std::uint8_t> MessageAction(UInt32 messageId, std::span<const std::uint8_t> data);

// Works off the rings: every pending NG image (oldest first) and their number; else one flush
// message and 1; else 0.
long arrival_OLWQ7N_Flash();
// Empties both rings (a new session).
void resetMessageRings();

} // namespace q7n::review

extern template class q7n::hooks::Hooks<q7n::review::MessageHubHooks>;
