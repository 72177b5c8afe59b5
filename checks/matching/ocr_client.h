// The client of the OCR add-in: character reading, the add-in's OCR fonts, the filtered preview
// image, and the add-in's presence at start-up and its end at quit.
//
// The add-in is a separate program reached through its message port; its requests travel in the
// add-in client's envelope (review/velkora_addin.h): a dictionary with `messageId` (the request
// code) and, for pictures, `image` (the picture's TIFF bytes) and `attribute` (the reading
// options). Requests never start the add-in: when it does not run they answer none at once;
// otherwise each waits up to 5 s to send and 5 s for the reply.
//
// Request codes: 101 read the characters (reply: archived array of result dictionaries with
// `ocr_text`, `ocr_confidences`, `ocr_rect`, `ocr_angle`), 102 the installed fonts (archived array
// of {`fontname`, `has0-9`, `hasA-Z`}), 103 a filtered preview (TIFF of R, G, B, A pixels), 9999
// quit. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"
#include "review/velkora_addin.h"

namespace q7n::matching {

inline constexpr UInt32 kOCRCommand = review::kAddinCommand; // 'ocr_'
inline constexpr std::size_t kOCRHeaderBytes = review::kAddinHeaderBytes;
inline constexpr unsigned kOCRReadRequest = 101;
inline constexpr unsigned kOCRFontsRequest = 102;
inline constexpr unsigned kOCRFilterRequest = 103;
inline constexpr unsigned kOCRQuitRequest = review::kAddinQuitRequest;
// The font sent when a caller gives no reading options.
inline constexpr const char* kOCRDefaultFontFile = "Industrial.omc";

// The image object of a 32-bit (A, R, G, B) buffer (the add-in client's).
using review::vImage2NSImage;

class OCRClient {
public:
    // Sends one request with the payload in the add-in client's envelope; true when a reply
    // payload (possibly empty) was stored into reply.
    bool send(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>* reply);
    // Request code with the picture and the options (none: {fontName: "Industrial.omc"}); the
    // reply payload, none when the picture has no pixels or the send failed.
    std::optional<std::vector<std::uint8_t>> ocrImage(unsigned code, const vImage_Buffer* image,
                                                      const plist::Dict* option);
    // The add-in's fonts; the built-in "Industrial" entry when the reply cannot be read; none
    // without a reply.
    std::optional<plist::Array> installedFonts();
    // Sends {messageId: code} alone; the reply payload or none.
    std::optional<std::vector<std::uint8_t>> getData(unsigned code);
    // Appends to the received data (made on the first call).
    void receivedData(const std::uint8_t* data, std::size_t length);
    const std::optional<std::vector<std::uint8_t>>& received() const { return receivedData_; }

private:
    std::optional<std::vector<std::uint8_t>> receivedData_;
};

// Reads the characters of the picture with the options; the array of result dictionaries, none
// when the add-in gave none. The text buffer and its size are not used.
std::optional<plist::Array> ocrImage(const vImage_Buffer* image, char* text, long textSize,
                                     const plist::Dict* attribute);
// The add-in's filtered preview of the source: on success dst describes a new A, R, G, B pixel
// block (freed by the caller with std::free) and the result is true.
Boolean ocrFilteredImage(const vImage_Buffer* src, const plist::Dict* attribute, vImage_Buffer* dst);
// At start-up: whether the add-in runs, starting it when it does not.
Boolean hasOCRApp();
// At quit: asks a running add-in to quit; whether it was running.
Boolean closeOCRApp();
// The installed machine-vision framework's version: 1 read, 0 no version text, -1 no framework.
// No such framework exists on this platform: always -1 with 0.0.0.
int HalconFrameworkVersion(int* major, int* minor, int* revision);

} // namespace q7n::matching
