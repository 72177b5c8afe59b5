// The add-in's request envelope, its availability and code decoding.
//
// The availability is asked of the add-in once per process and then answered from memory: an add-in
// started later does not change it. Threading: main thread only.
#include <cstdio>
#include <cstring>
#include <exception>

#include "model/settings/prefers.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/message_port_client.h"
#include "platform/system/typed_stream.h"
#include "review/message_port.h"
#include "review/velkora_addin.h"

namespace q7n::review {

namespace {

plist::Dict addinRequest(unsigned messageId) {
    return plist::Dict{{"messageId", plist::Value(std::int64_t(messageId))}};
}

// The remembered availability: whether the add-in was asked, and its answer.
struct HalconAnswer {
    bool asked = false;
    bool exists = false;
};

HalconAnswer& halconAnswer() {
    static HalconAnswer a;
    return a;
}

// Asks the add-in whether it can read codes. One that was just started opens its port a moment
// later: it is given the send time-out to do so, so that the one answer of the process is not lost
// to the start.
bool askHalconExists(bool justStarted) {
    VelkoraAddinClient client;
    std::optional<std::vector<std::uint8_t>> reply;
    const std::int64_t deadline = time::clock().monotonicMicros() + msgport::kSendTimeoutMicros;
    for (;;) {
        std::vector<std::uint8_t> answer;
        if (client.send(typedstream::archive(plist::Value(addinRequest(kAddinHalconRequest))), &answer)) {
            reply = std::move(answer);
            break;
        }
        if (!justStarted || time::clock().monotonicMicros() >= deadline) break;
        time::clock().sleepMicros(msgport::kWaitStepMicros * 10);
    }
    if (!reply) {
        DebugPrintfWithTime("%s res:%d", "-[VelkoraAddinClient getData:]", 0);
        return false;
    }
    const auto dict = typedstream::unarchive(*reply);
    const plist::Value* exists = dict ? dict->find("isHalconExist") : nullptr;
    const auto yes = exists ? exists->number() : std::nullopt;
    return yes && *yes != 0;
}

} // namespace

bool VelkoraAddinClient::send(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>* reply) {
    try {
        if (!find_VelkoraAddin_app(0)) return false;
        std::vector<std::uint8_t> message(kAddinHeaderBytes + payload.size());
        const UInt32 command = kAddinCommand;
        // The length word counts the header too.
        const UInt32 length = UInt32(payload.size() + kAddinHeaderBytes);
        std::memcpy(message.data(), &command, 4);
        std::memcpy(message.data() + 4, &length, 4);
        if (!payload.empty()) std::memcpy(message.data() + kAddinHeaderBytes, payload.data(), payload.size());
        std::vector<std::uint8_t> answer;
        const SInt16 status =
            SendMessageWait(kVelkoraAddinPortName, kMessageIdData, message.data(), message.size(), &answer);
        if (status != 0 || answer.size() < kAddinHeaderBytes) return false;
        if (reply) reply->assign(answer.begin() + std::ptrdiff_t(kAddinHeaderBytes), answer.end());
        return true;
    } catch (const std::exception& e) {
        DebugPrintfWithTime("%s", e.what());
        return false;
    }
}

std::optional<std::vector<std::uint8_t>> VelkoraAddinClient::getData(unsigned messageId) {
    std::vector<std::uint8_t> reply;
    if (!send(typedstream::archive(plist::Value(addinRequest(messageId))), &reply)) {
        DebugPrintfWithTime("%s res:%d", "-[VelkoraAddinClient getData:]", 0);
        return std::nullopt;
    }
    return reply;
}

std::optional<plist::Value> vImage2NSImage(const vImage_Buffer* buffer) {
    if (buffer == nullptr || buffer->data == nullptr || buffer->width == 0 || buffer->height == 0 ||
        buffer->rowBytes < buffer->width * 4)
        return std::nullopt;
    auto rep = NSBitmapImageRep::make(long(buffer->width), long(buffer->height), 4,
                                      NSBitmapFormatAlphaNonpremultiplied);
    if (!rep) return std::nullopt;
    const auto* base = static_cast<const std::uint8_t*>(buffer->data);
    for (vImagePixelCount y = 0; y < buffer->height; ++y) {
        const std::uint8_t* from = base + y * buffer->rowBytes;
        std::uint8_t* to = rep->row(long(y));
        for (vImagePixelCount x = 0; x < buffer->width; ++x, from += 4, to += 4) {
            to[0] = from[1];
            to[1] = from[2];
            to[2] = from[3];
            to[3] = from[0];
        }
    }
    auto tiff = cocoa::encodeTiff(*rep);
    if (!tiff) return std::nullopt;
    return plist::Value(plist::Image{std::move(*tiff)});
}

bool didLaunchVelkoraAddin() {
    // Every system this runs on is newer than the oldest one the add-in needs.
    return find_VelkoraAddin_app(1);
}

bool terminateVelkoraAddin() {
    if (!find_VelkoraAddin_app(0)) return false;
    VelkoraAddinClient client;
    (void)client.getData(kAddinQuitRequest);
    return true;
}

int VelkoraAddin_isHalconAvaiable() {
    HalconAnswer& a = halconAnswer();
    if (!a.asked) {
        // Marked first: an answer that throws is not asked again either.
        a.asked = true;
        const bool wasRunning = find_VelkoraAddin_app(0);
        if (didLaunchVelkoraAddin()) a.exists = askHalconExists(!wasRunning);
    }
    return a.exists ? 1 : -1;
}

bool VelkoraAddin_isHalconVersionAvaiable(int n) {
    return VelkoraAddin_isHalconAvaiable() == 1 && velkoraAddinVersion() >= n;
}

int VelkoraAddin_DecodeImage(const vImage_Buffer* picture, int codeType, char* text) {
    if (text == nullptr) return 1;
    text[0] = 0;
    try {
        auto image = vImage2NSImage(picture);
        if (!image) return 1;
        plist::Dict request = addinRequest(kAddinDecodeRequest);
        request.emplace("image", std::move(*image));
        request.emplace("attribute", plist::Dict{{"decode", plist::Value(codeType)}});
        VelkoraAddinClient client;
        std::vector<std::uint8_t> reply;
        if (!client.send(typedstream::archive(plist::Value(std::move(request))), &reply)) return 1;
        const auto answer = typedstream::unarchive(reply);
        const plist::Value* decoded = answer ? answer->find("decode_text") : nullptr;
        if (decoded && decoded->string() && !decoded->string()->empty())
            std::snprintf(text, kAddinTextBytes, "%s", decoded->string()->c_str());
    } catch (const std::exception& e) {
        DebugPrintfWithTime("%s", e.what());
        text[0] = 0;
    }
    return 1;
}

int isDecodeAvaiable() {
    const int available = VelkoraAddin_isHalconAvaiable();
    if (available != 1) return available;
    return (prefs::read<UInt32>(kPrefAddInSwitch) & kAddinDecodeSwitch) ? kDecodeWithAddin : 1;
}

} // namespace q7n::review
