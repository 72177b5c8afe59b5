// Finding and launching the code-reading and OCR add-in, the companion program that reads codes and
// characters for the system (its requests are sent by the OCR client of checks/matching).
//
// The add-in runs as its own process named "VelkoraAddin" ("VelkoraAddin<n>" for an installed
// machine-vision framework of major version n above 11), started from the resource folder's
// "<name>.app"; it listens on the message port kVelkoraAddinPortName
// (platform/system/message_port_client.h).
//
// Every request to it, this file's and the OCR client's, travels in one envelope
// (VelkoraAddinClient::send): the command word 'ocr_' (bytes 5F 72 63 6F on this little-endian
// machine), the length word (payload length + 8: it counts the header), then the payload, a
// dictionary in the non-keyed archive (platform/system/typed_stream.h) holding `messageId` and the
// request's own keys. A reply's first 8 bytes are skipped; a reply missing or shorter than 8 bytes
// is no reply. Requests never start the add-in: when it does not run they fail at once; otherwise
// each waits up to 5 s to send and 5 s for the reply.
//
// Requests of this file: 1 whether codes can be read ({isHalconExist}), 111 decode the code in
// `image` of the type `attribute`.`decode` ({decode_text}), 9999 quit. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/hooks.h"
#include "platform/system/port_names.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::review {

// The add-in's port, shared with the add-in program.
inline constexpr const char* kVelkoraAddinPortName = msgport::kCodeReadingAddinPort;

inline constexpr UInt32 kAddinCommand = 0x6F63725F; // 'ocr_'
inline constexpr std::size_t kAddinHeaderBytes = 8;
inline constexpr unsigned kAddinHalconRequest = 1;
inline constexpr unsigned kAddinDecodeRequest = 111;
inline constexpr unsigned kAddinQuitRequest = 9999;

// Code types of a decode request: Data Matrix, QR code, micro QR code, any linear barcode.
enum AddinCodeType : int { kAddinDataMatrix = 1, kAddinQR = 2, kAddinMicroQR = 3, kAddinLinear = 4 };

// Bit 1 of the preference word kPrefAddInSwitch (model/settings/prefers.h): codes are decoded by
// the add-in (bit 0 switches its OCR on).
inline constexpr UInt32 kAddinDecodeSwitch = 0x2;
// The answer of isDecodeAvaiable that lets the inspection decode with the add-in.
inline constexpr int kDecodeWithAddin = 4;
// The longest text the add-in returns, with its terminating zero, as the inspection's buffer holds.
inline constexpr std::size_t kAddinTextBytes = 1024;

// The one envelope of the add-in's requests.
class VelkoraAddinClient {
public:
    // Sends one request with the payload; true when a reply payload (possibly empty) was stored
    // into reply (which may be null).
    bool send(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>* reply);
    // Sends {messageId: id} alone; the reply payload, none (logged) when the send failed.
    std::optional<std::vector<std::uint8_t>> getData(unsigned messageId);
};

// The image object a request carries for a 32-bit (A, R, G, B) buffer: its pixels as an R, G, B, A
// bitmap in TIFF form; none for a buffer without pixels or one that cannot be encoded.
std::optional<plist::Value> vImage2NSImage(const vImage_Buffer* buffer);

// What finding the add-in asks of the OCR client above: the installed machine-vision framework's
// version (1 read, 0 no version text, -1 no framework), whose major number names the add-in's
// variant. Unset: no framework.
struct AddinHooks {
    static constexpr const char* kHookBag = "review.addin";
    template <class Sig> using Slot = hooks::Slot<Sig>;
    Slot<int(int* major, int* minor, int* revision)> HalconFrameworkVersion{
        "HalconFrameworkVersion", [](int* major, int* minor, int* revision) {
            *major = *minor = *revision = 0;
            return -1;
        }};
};

inline AddinHooks& addinHooks() {
    return hooks::Hooks<AddinHooks>::get();
}

// The add-in's process name and its framework version (11 when none above was found), both chosen
// the first time the add-in is looked for.
const char* velkoraAddinProcessName();
int velkoraAddinVersion();

// Whether the add-in runs; with launch set, starts it from the resource folder when it does not
// and answers whether the start succeeded.
bool find_VelkoraAddin_app(unsigned char launch);

// Whether the add-in runs, starting it when it does not (every system this runs on is new enough).
bool didLaunchVelkoraAddin();
// Whether the add-in was running; if so it is asked to quit.
bool terminateVelkoraAddin();

// 1 when the add-in's reading is usable, -1 otherwise: asked once (starting the add-in when it does
// not run, and giving one it has just started the send time-out to open its port) and remembered
// for the life of the process, whatever the answer.
int VelkoraAddin_isHalconAvaiable();
// Usable, and the installed framework's major version (11 when none was found) is at least n.
bool VelkoraAddin_isHalconVersionAvaiable(int n);

// Decodes the code in a 32-bit (A, R, G, B) picture as the code type: text (kAddinTextBytes) gets
// the decoded text, or stays empty when nothing was read, the picture has no pixels or the add-in
// does not answer. Always 1.
int VelkoraAddin_DecodeImage(const vImage_Buffer* picture, int codeType, char* text);

// How codes may be decoded: the availability when it is not 1; otherwise kDecodeWithAddin when the
// preference switches decoding by the add-in on, else 1 (the inspection reads codes by other
// means).
int isDecodeAvaiable();

} // namespace q7n::review

extern template class q7n::hooks::Hooks<q7n::review::AddinHooks>;
