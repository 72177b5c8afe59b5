#include "review/links/barcode_link.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/pixels/pixels.h"
#include "inspection/judge/code_reading.h"
#include "machine/barcode_reader.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/cocoa/desktop_launch.h"
#include "platform/log/debug_log.h"
#include "platform/services/running_processes.h"
#include "platform/system/keyed_archive.h"
#include "platform/system/message_port_client.h"
#include "platform/system/port_names.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/command_buttons.h"
#include "review/message_port.h"

namespace q7n::review {

namespace {

constexpr UInt32 kDataId = fourCC("data");
constexpr UInt32 kPicture = fourCC("iQ7B");
constexpr UInt32 kStatus = fourCC("iQ7D");
constexpr UInt32 kQuit = fourCC("iQ7C");
constexpr std::size_t kPictureHeader = 16;
// The status dictionary's board counters of side A.
constexpr std::size_t kConfigBoardsInspectedA = 32;
constexpr std::size_t kConfigNGBoardsA = 38;
// Codes decoded by the review server when the LAN link is on (bit 2 of the byte).
constexpr UInt8 kDecodeByReviewServer = 0x4;

struct SharedText {
    char text[kBarcodeTextBytes] = {};
    bool busy = false;
};

SharedText& shared() {
    static SharedText s;
    return s;
}

// The length of text cut to at most limit bytes on a whole character: a UTF-8 sequence that does
// not fit goes whole.
std::size_t wholeCharacters(const char* text, std::size_t length, std::size_t limit) {
    if (length <= limit) return length;
    std::size_t cut = limit;
    while (cut > 0 && (UInt8(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

void put(std::vector<std::uint8_t>& out, UInt32 v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

std::vector<std::uint8_t> message(UInt32 command, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> m;
    m.reserve(kMessageDataHeader + payload.size());
    put(m, command);
    put(m, UInt32(payload.size()));
    m.insert(m.end(), payload.begin(), payload.end());
    return m;
}

const char* conditions() {
    switch (ui::activeCommandJob()) {
    case 6:
        return "検査中";
    case 7:
        return "停止";
    case 8:
        return "一時停止";
    default:
        return "待機中";
    }
}

std::string mainWindowTitle() {
    if (gMainWin == nullptr) return {};
    Str255 title = {};
    xGetWTitle(gMainWin, title);
    return std::string(reinterpret_cast<const char*>(title + 1), title[0]);
}

} // namespace

const char* lastBarcodeText() {
    return shared().text;
}

Boolean find_iQ7N_app(Boolean launch) {
    if (FindLaunchedApp(kBarcodeProcessName) != 0) return true;
    if (!launch) return false;
    return launchMyResourceApp(kBarcodeProcessName) != 0;
}

Boolean has_iQ7N() {
    return find_iQ7N_app(true);
}

SInt16 iQ7NSendBarcodeImage(GWorldPtr world, Rect rect) {
    if (!find_iQ7N_app(true)) return -1;
    const short width = short(rect.right - rect.left);
    const short height = short(rect.bottom - rect.top);
    if (world == nullptr || width <= 0 || height <= 0) return -1;
    const Rect bounds{0, 0, height, width};
    GWorldPtr copy = nullptr;
    if (NewGWorld(&copy, 32, &bounds, nullptr, nullptr, 0) != 0 || copy == nullptr) return -1;
    PixMapHandle pm = GetGWorldPixMap(copy);
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)), reinterpret_cast<const BitMap*>(*pm),
             &rect, &bounds, srcCopy, nullptr);
    const std::size_t rowBytes = std::size_t(GetPixRowBytes(pm));
    const UInt8* pixels = pixelAddress(pm, 0, 0);
    std::vector<std::uint8_t> payload;
    payload.reserve(kPictureHeader + rowBytes * std::size_t(height));
    put(payload, UInt32(reinterpret_cast<std::uintptr_t>(pixels)));
    put(payload, UInt32(height));
    put(payload, UInt32(width));
    put(payload, UInt32(rowBytes));
    payload.insert(payload.end(), pixels, pixels + rowBytes * std::size_t(height));
    DisposeGWorld(copy);

    const std::vector<std::uint8_t> m = message(kPicture, payload);
    SharedText& s = shared();
    s.text[0] = 0;
    s.busy = true;
    const SInt16 status = SendMessageWait(msgport::kBarcodeProcessPort, kDataId, m.data(), m.size(), nullptr);
    s.busy = false;
    if (status != 0) DebugPrintfWithTime("iQ7NSendBarcodeImage:%d", int(status));
    return status;
}

Boolean iQ7NSendBarcodeImage_read(GWorldPtr world, Rect rect, char* text) {
    if (text == nullptr) return false;
    text[0] = 0;
    if (prefs::read<SInt32>(inspection::kPrefCodeLanSwitch) != 0 &&
        (prefs::read<UInt8>(inspection::kPrefCodeLogBits) & kDecodeByReviewServer) != 0)
        return false;
    if (iQ7NSendBarcodeImage(world, rect) == -1) return false;
    // A text that arrived before a time-out counts all the same.
    const SharedText& s = shared();
    if (s.text[0] == 0 || std::strcmp(s.text, kBarcodeNotRead) == 0) return false;
    std::memcpy(text, s.text, std::strlen(s.text) + 1);
    return true;
}

long Measureiq7n_Action(std::span<const std::uint8_t> m) {
    if (m.size() < kMessageDataHeader) return 0;
    UInt32 command = 0;
    std::memcpy(&command, m.data(), sizeof command);
    if (command != kPicture) return 0;
    // The text up to its zero or the message's end, cut to the buffer on a whole character.
    const auto* text = reinterpret_cast<const char*>(m.data() + kMessageDataHeader);
    const std::size_t available = m.size() - kMessageDataHeader;
    const std::size_t length = wholeCharacters(text, strnlen(text, available), kBarcodeTextBytes - 1);
    SharedText& s = shared();
    std::memcpy(s.text, text, length);
    s.text[length] = 0;
    if (s.busy) return 0;
    if (std::strcmp(s.text, kBarcodeNotRead) == 0) return 0;
    machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber(s.text);
    inspection::codeReadingHooks().clearRollPrinterBarCodeNumberLast();
    return 0;
}

SInt16 iQ7NSendInfo() {
    plist::Dict status;
    status["Type"] = plist::Value(3);
    status["pcbName"] = plist::Value(mainWindowTitle());
    status["conditions"] = plist::Value(std::string(conditions()));
    status["TTL_check"] = plist::Value(number3(myConfig[kConfigBoardsInspectedA]));
    status["TTL_NG"] = plist::Value(number3(myConfig[kConfigNGBoardsA]));
    const std::vector<std::uint8_t> archived = keyed::archive(plist::Value(std::move(status)));
    const std::vector<std::uint8_t> m = message(kStatus, archived);
    return SendMessage(msgport::kBarcodeProcessPort, kDataId, m.data(), m.size());
}

Boolean close_iq7n() {
    if (!find_iQ7N_app(false)) return false;
    MessageSend_Command(kQuit, msgport::kBarcodeProcessPort);
    return true;
}

std::string number3(long n) {
    const bool negative = n < 0;
    std::string digits = std::to_string(negative ? -static_cast<long long>(n) : static_cast<long long>(n));
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

} // namespace q7n::review
