// Threading: main thread only.
#include "checks/matching/ocr_client.h"

#include <cstdlib>
#include <cstring>

#include "platform/cocoa/bitmap_image.h"
#include "platform/log/debug_log.h"
#include "platform/system/typed_stream.h"
#include "review/velkora_addin.h"

namespace q7n::matching {

namespace {

plist::Dict defaultOCRAttributes() {
    return plist::Dict{{"fontName", plist::Value(kOCRDefaultFontFile)}};
}

plist::Dict requestOf(unsigned code) {
    return plist::Dict{{"messageId", plist::Value(std::int64_t(code))}};
}

} // namespace

bool OCRClient::send(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>* reply) {
    // The envelope is the add-in client's, shared by every request to the add-in.
    return review::VelkoraAddinClient().send(payload, reply);
}

std::optional<std::vector<std::uint8_t>> OCRClient::ocrImage(unsigned code, const vImage_Buffer* image,
                                                             const plist::Dict* option) {
    // A caller's dictionary replaces the default whole and is not merged with it: options without
    // a fontName go out without one.
    const plist::Dict attributes = option ? *option : defaultOCRAttributes();
    auto picture = vImage2NSImage(image);
    // A picture that cannot be converted ends the request here, before anything is sent.
    if (!picture) return std::nullopt;
    plist::Dict request = requestOf(code);
    request.emplace("image", std::move(*picture));
    request.emplace("attribute", attributes);
    const std::vector<std::uint8_t> payload = typedstream::archive(plist::Value(std::move(request)));
    std::vector<std::uint8_t> reply;
    // Only a failed send gives none at this point. A reply with no bytes comes back as an empty
    // vector, so callers must still check the contents.
    if (!send(payload, &reply)) return std::nullopt;
    return reply;
}

std::optional<plist::Array> OCRClient::installedFonts() {
    std::vector<std::uint8_t> reply;
    if (!send(typedstream::archive(plist::Value(requestOf(kOCRFontsRequest))), &reply)) return std::nullopt;
    // The array is copied out while the unarchived value is alive, since fonts ends with this if
    // statement. An unreadable reply falls through to the built-in entry, which keeps it distinct
    // from a failed send.
    if (auto fonts = typedstream::unarchive(reply); fonts && fonts->isArray()) return *fonts->array();
    return plist::Array{plist::Value(plist::Dict{{"fontname", plist::Value("Industrial")},
                                                 {"has0-9", plist::Value(true)},
                                                 {"hasA-Z", plist::Value(true)}})};
}

std::optional<std::vector<std::uint8_t>> OCRClient::getData(unsigned code) {
    std::vector<std::uint8_t> reply;
    if (!send(typedstream::archive(plist::Value(requestOf(code))), &reply)) {
        DebugPrintfWithTime("%s res:%d", "-[OCRClient getData:]", 0);
        return std::nullopt;
    }
    return reply;
}

void OCRClient::receivedData(const std::uint8_t* data, std::size_t length) {
    // Made before the length is looked at, so even an empty call leaves received() holding a
    // value. Later blocks are appended in call order, and nothing in this class clears them.
    if (!receivedData_) receivedData_.emplace();
    // A null pointer counts as no bytes, whatever length was given, so the insert below is
    // skipped.
    if (data == nullptr) length = 0;
    DebugPrintfWithTime("receivedData:0x%lx length:%ld",
                        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(data)), long(length));
    if (length != 0) receivedData_->insert(receivedData_->end(), data, data + length);
}

std::optional<plist::Array> ocrImage(const vImage_Buffer* image, char*, long, const plist::Dict* attribute) {
    if (image == nullptr || image->data == nullptr) return std::nullopt;
    OCRClient client;
    const auto reply = client.ocrImage(kOCRReadRequest, image, attribute);
    if (!reply) return std::nullopt;
    auto results = typedstream::unarchive(*reply);
    if (!results || !results->isArray()) return std::nullopt;
    return *results->array();
}

// The fields of dst are written only after the last check has passed, so a false result leaves
// them as the caller had them.
Boolean ocrFilteredImage(const vImage_Buffer* src, const plist::Dict* attribute, vImage_Buffer* dst) {
    if (src == nullptr || src->data == nullptr || dst == nullptr) return false;
    OCRClient client;
    const auto reply = client.ocrImage(kOCRFilterRequest, src, attribute);
    if (!reply || reply->empty()) return false;
    const auto image = NSImage::imageWithData(*reply);
    if (!image || image->representations().empty()) return false;
    NSBitmapImageRep* rep = image->representations().front()->asBitmap();
    // The copy loop steps four bytes per pixel, so a picture with another sample count is refused.
    if (rep == nullptr || rep->samplesPerPixel() != 4) return false;
    const long width = rep->pixelsWide(), height = rep->pixelsHigh();
    // The new block keeps the decoded picture's row stride, padding included. With 3 pixels in a
    // 16-byte row, the loop writes 12 bytes and leaves the last 4 unset.
    const std::size_t rowBytes = std::size_t(rep->bytesPerRow());
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(rowBytes * std::size_t(height)));
    if (pixels == nullptr) return false;
    // R, G, B, A to A, R, G, B (the channel map 3, 0, 1, 2).
    for (long y = 0; y < height; ++y) {
        const std::uint8_t* from = rep->row(y);
        std::uint8_t* to = pixels + std::size_t(y) * rowBytes;
        for (long x = 0; x < width; ++x, from += 4, to += 4) {
            // A pixel stored as 10, 20, 30, 255 becomes 255, 10, 20, 30.
            to[0] = from[3];
            to[1] = from[0];
            to[2] = from[1];
            to[3] = from[2];
        }
    }
    dst->data = pixels;
    dst->width = vImagePixelCount(width);
    dst->height = vImagePixelCount(height);
    dst->rowBytes = rowBytes;
    return true;
}

Boolean hasOCRApp() {
    // Every system this runs on is newer than the oldest one the add-in needs.
    return review::find_VelkoraAddin_app(1);
}

Boolean closeOCRApp() {
    // This passes 0 where hasOCRApp passes 1, so that quitting does not start an add-in that is
    // not running.
    if (!review::find_VelkoraAddin_app(0)) return false;
    OCRClient client;
    (void)client.getData(kOCRQuitRequest);
    // True tells that the add-in was found running; whether the quit request got a reply is
    // ignored.
    return true;
}

int HalconFrameworkVersion(int* major, int* minor, int* revision) {
    if (major) *major = 0;
    if (minor) *minor = 0;
    if (revision) *revision = 0;
    return -1;
}

} // namespace q7n::matching
