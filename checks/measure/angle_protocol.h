// The messages between the system and its angle-measurement program "measurementq7n": the codes,
// the two port names, the layouts and pure builders and readers of every message. Both sides
// include this header (the program is built apart and links none of the system's state), so it
// holds no state and depends on nothing but the standard library.
//
// Every message is a Message_Data: a four-character code, a length word counting the bytes after
// the first 8, then the payload. Every word is an unsigned 32-bit little-endian number; a code is
// the word whose most significant byte is its first letter ("angW" = 0x616E6757), so its letters
// lie reversed in the message. Messages travel with the message id 'data'.
//
// The readers never read past the end of what they are given: a message too short for its own
// length words reads as nothing (std::nullopt), and a result reply whose count promises more
// records than it carries yields the whole records it carries.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/system/port_names.h"

namespace q7n::angle {

// A four-character code as a word: the first letter in the most significant byte.
constexpr std::uint32_t code(const char (&letters)[5]) {
    return std::uint32_t(std::uint8_t(letters[0])) << 24 | std::uint32_t(std::uint8_t(letters[1])) << 16 |
           std::uint32_t(std::uint8_t(letters[2])) << 8 | std::uint32_t(std::uint8_t(letters[3]));
}

// Commands to the program (8 bytes: code, 0).
inline constexpr std::uint32_t kAngW = code("angW"); // show (after a start, and at start-up)
inline constexpr std::uint32_t kAngT = code("angT"); // bring to the front (the pack panel)
inline constexpr std::uint32_t kAngE = code("angE"); // quit
inline constexpr std::uint32_t kAngC = code("angC"); // forget the images of the last run
inline constexpr std::uint32_t kAngR = code("angR"); // the results of the images sent (also the reply)
inline constexpr std::uint32_t kAngA = code("angA"); // the angle of the last filtered image (also the reply)
// Submissions to the program.
inline constexpr std::uint32_t kAngI = code("angI"); // an image to measure
inline constexpr std::uint32_t kAngF = code("angF"); // the filter bits of the images that follow
inline constexpr std::uint32_t kOpcv = code("opcv"); // an image to filter (also the reply)
static_assert(kAngW == 0x616E6757);

// The message id of a Message_Data.
inline constexpr std::uint32_t kMessageIdData = code("data");

// The two ports: the system's own (every companion sends there) and the program's.
inline constexpr const char* kSystemPortName = msgport::kSystemPort;
inline constexpr const char* kProgramPortName = msgport::kMeasurementPort;
// The program's process name and its bundle in the system's resources folder.
inline constexpr const char* kProgramName = "measurementq7n";
inline constexpr const char* kProgramBundle = "measurementq7n.app";

// The filter parameter the system always asks for.
inline constexpr std::uint32_t kFilterParameter = 200;
// The angle the program returns when it found none.
inline constexpr float kNoAngle = -360.0f;
// The filter bits are the low 15 bits of the object's filter word.
inline constexpr std::uint32_t kFilterBitsMask = 0x7FFF;

// Message_Data.
inline constexpr std::size_t kCodeAt = 0;
inline constexpr std::size_t kLengthAt = 4;
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kCommandBytes = 8;

// "angI": a 48-byte header, then height × row bytes bytes of pixels as the world stores them.
namespace image {
inline constexpr std::size_t kZero8At = 8;
inline constexpr std::size_t kHeightAt = 12;
inline constexpr std::size_t kWidthAt = 16;
inline constexpr std::size_t kRowBytesAt = 20;
inline constexpr std::size_t kWord24At = 24;
inline constexpr std::size_t kWord28At = 28;
inline constexpr std::size_t kFilterBitsAt = 32;
inline constexpr std::size_t kPixelBytesAt = 36;
inline constexpr std::size_t kZero40At = 40;
inline constexpr std::size_t kReferenceAt = 44;
inline constexpr std::size_t kPixelsAt = 48;
// The length word: the pixel bytes and the 40 header bytes after the first 8.
inline constexpr std::size_t kLengthExtra = kPixelsAt - kHeaderBytes;
} // namespace image

// "opcv", both ways: a 24-byte header, then height × row bytes bytes of 32-bit pixels.
namespace filter {
inline constexpr std::size_t kParameterAt = 8;
inline constexpr std::size_t kHeightAt = 12;
inline constexpr std::size_t kWidthAt = 16;
inline constexpr std::size_t kRowBytesAt = 20;
inline constexpr std::size_t kPixelsAt = 24;
inline constexpr std::size_t kLengthExtra = kPixelsAt - kHeaderBytes;
} // namespace filter

// "angF": 12 bytes, the filter bits at 8.
inline constexpr std::size_t kFilterSettingBytes = 12;
inline constexpr std::size_t kFilterSettingBitsAt = 8;

// The "angA" reply: 12 bytes, the angle in degrees (a float) at 8.
inline constexpr std::size_t kAngleReplyBytes = 12;
inline constexpr std::size_t kAngleAt = 8;

// The "angR" reply: the record count at 8, from 12 records of 20 bytes: the reference, the angle
// in degrees (a float) and three words the system does not read.
inline constexpr std::size_t kResultCountAt = 8;
inline constexpr std::size_t kResultRecordsAt = 12;
inline constexpr std::size_t kResultRecordBytes = 20;

// Words in the messages.
inline std::uint32_t getWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}
inline void putWord(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = std::uint8_t(value);
    bytes[at + 1] = std::uint8_t(value >> 8);
    bytes[at + 2] = std::uint8_t(value >> 16);
    bytes[at + 3] = std::uint8_t(value >> 24);
}
inline float getFloat(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::uint32_t w = getWord(bytes, at);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}
inline void putFloat(std::span<std::uint8_t> bytes, std::size_t at, float value) {
    std::uint32_t w;
    std::memcpy(&w, &value, sizeof w);
    putWord(bytes, at, w);
}

// The code of a message; nothing when it is shorter than a Message_Data header.
inline std::optional<std::uint32_t> messageCode(std::span<const std::uint8_t> message) {
    if (message.size() < kHeaderBytes) return std::nullopt;
    return getWord(message, kCodeAt);
}

// ---- Builders ------------------------------------------------------------------------------

// A command: code, 0.
inline std::vector<std::uint8_t> buildCommand(std::uint32_t command) {
    std::vector<std::uint8_t> m(kCommandBytes, 0);
    putWord(m, kCodeAt, command);
    return m;
}

// An image header of the "angI" layout (code given) over pixels of height × rowBytes bytes; the
// pixels are copied as they are. An empty message when pixels holds fewer bytes than that.
struct ImageHeader {
    std::uint32_t code = kAngI;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t rowBytes = 0;
    std::uint32_t word24 = 0;
    std::uint32_t word28 = 0;
    std::uint32_t filterBits = 0;
    std::uint32_t reference = 0;
};
inline std::vector<std::uint8_t> buildImage(const ImageHeader& h, std::span<const std::uint8_t> pixels) {
    const std::uint64_t n = std::uint64_t(h.height) * h.rowBytes;
    if (pixels.size() < n || n > 0xFFFFFFFFull - image::kLengthExtra) return {};
    std::vector<std::uint8_t> m(image::kPixelsAt + std::size_t(n), 0);
    putWord(m, kCodeAt, h.code);
    putWord(m, kLengthAt, std::uint32_t(n + image::kLengthExtra));
    putWord(m, image::kHeightAt, h.height);
    putWord(m, image::kWidthAt, h.width);
    putWord(m, image::kRowBytesAt, h.rowBytes);
    putWord(m, image::kWord24At, h.word24);
    putWord(m, image::kWord28At, h.word28);
    putWord(m, image::kFilterBitsAt, h.filterBits);
    putWord(m, image::kPixelBytesAt, std::uint32_t(n));
    putWord(m, image::kReferenceAt, h.reference);
    if (n != 0) std::memcpy(m.data() + image::kPixelsAt, pixels.data(), std::size_t(n));
    return m;
}

// An "opcv" message (request or reply) over pixels of height × rowBytes bytes; empty when pixels
// holds fewer.
struct FilterHeader {
    std::uint32_t parameter = kFilterParameter;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t rowBytes = 0;
};
inline std::vector<std::uint8_t> buildFilter(const FilterHeader& h, std::span<const std::uint8_t> pixels) {
    const std::uint64_t n = std::uint64_t(h.height) * h.rowBytes;
    if (pixels.size() < n || n > 0xFFFFFFFFull - filter::kLengthExtra) return {};
    std::vector<std::uint8_t> m(filter::kPixelsAt + std::size_t(n), 0);
    putWord(m, kCodeAt, kOpcv);
    putWord(m, kLengthAt, std::uint32_t(n + filter::kLengthExtra));
    putWord(m, filter::kParameterAt, h.parameter);
    putWord(m, filter::kHeightAt, h.height);
    putWord(m, filter::kWidthAt, h.width);
    putWord(m, filter::kRowBytesAt, h.rowBytes);
    if (n != 0) std::memcpy(m.data() + filter::kPixelsAt, pixels.data(), std::size_t(n));
    return m;
}

// "angF" with the filter bits.
inline std::vector<std::uint8_t> buildFilterSetting(std::uint32_t filterBits) {
    std::vector<std::uint8_t> m(kFilterSettingBytes, 0);
    putWord(m, kCodeAt, kAngF);
    putWord(m, kLengthAt, std::uint32_t(kFilterSettingBytes - kHeaderBytes));
    putWord(m, kFilterSettingBitsAt, filterBits);
    return m;
}

// The "angA" reply.
inline std::vector<std::uint8_t> buildAngleReply(float degrees) {
    std::vector<std::uint8_t> m(kAngleReplyBytes, 0);
    putWord(m, kCodeAt, kAngA);
    putWord(m, kLengthAt, std::uint32_t(kAngleReplyBytes - kHeaderBytes));
    putFloat(m, kAngleAt, degrees);
    return m;
}

// One record of the "angR" reply.
struct ResultRecord {
    std::uint32_t reference = 0;
    float degrees = 0;
    std::uint32_t extra[3] = {0, 0, 0};
};
inline std::vector<std::uint8_t> buildResultReply(std::span<const ResultRecord> records) {
    std::vector<std::uint8_t> m(kResultRecordsAt + records.size() * kResultRecordBytes, 0);
    putWord(m, kCodeAt, kAngR);
    putWord(m, kLengthAt, std::uint32_t(m.size() - kHeaderBytes));
    putWord(m, kResultCountAt, std::uint32_t(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::size_t at = kResultRecordsAt + i * kResultRecordBytes;
        putWord(m, at, records[i].reference);
        putFloat(m, at + 4, records[i].degrees);
        for (std::size_t k = 0; k < 3; ++k) putWord(m, at + 8 + 4 * k, records[i].extra[k]);
    }
    return m;
}

// ---- Readers -------------------------------------------------------------------------------

// An "angI"-layout message (any code) and a view of its pixels (inside the message).
struct ImageMessage {
    ImageHeader header;
    std::span<const std::uint8_t> pixels;
};
inline std::optional<ImageMessage> readImage(std::span<const std::uint8_t> m) {
    if (m.size() < image::kPixelsAt) return std::nullopt;
    ImageMessage out;
    out.header.code = getWord(m, kCodeAt);
    out.header.height = getWord(m, image::kHeightAt);
    out.header.width = getWord(m, image::kWidthAt);
    out.header.rowBytes = getWord(m, image::kRowBytesAt);
    out.header.word24 = getWord(m, image::kWord24At);
    out.header.word28 = getWord(m, image::kWord28At);
    out.header.filterBits = getWord(m, image::kFilterBitsAt);
    out.header.reference = getWord(m, image::kReferenceAt);
    const std::uint64_t n = std::uint64_t(out.header.height) * out.header.rowBytes;
    if (getWord(m, image::kPixelBytesAt) != n || m.size() - image::kPixelsAt < n) return std::nullopt;
    out.pixels = m.subspan(image::kPixelsAt, std::size_t(n));
    return out;
}

// An "opcv" message and a view of its pixels; nothing when it carries fewer than height × row
// bytes bytes of pixels or is not an "opcv".
struct FilterMessage {
    FilterHeader header;
    std::span<const std::uint8_t> pixels;
};
inline std::optional<FilterMessage> readFilter(std::span<const std::uint8_t> m) {
    if (m.size() < filter::kPixelsAt || getWord(m, kCodeAt) != kOpcv) return std::nullopt;
    FilterMessage out;
    out.header.parameter = getWord(m, filter::kParameterAt);
    out.header.height = getWord(m, filter::kHeightAt);
    out.header.width = getWord(m, filter::kWidthAt);
    out.header.rowBytes = getWord(m, filter::kRowBytesAt);
    const std::uint64_t n = std::uint64_t(out.header.height) * out.header.rowBytes;
    if (m.size() - filter::kPixelsAt < n) return std::nullopt;
    out.pixels = m.subspan(filter::kPixelsAt, std::size_t(n));
    return out;
}

// The filter bits of an "angF".
inline std::optional<std::uint32_t> readFilterSetting(std::span<const std::uint8_t> m) {
    if (m.size() < kFilterSettingBytes || getWord(m, kCodeAt) != kAngF) return std::nullopt;
    return getWord(m, kFilterSettingBitsAt);
}

// The angle of an "angA" reply.
inline std::optional<float> readAngleReply(std::span<const std::uint8_t> m) {
    if (m.size() < kAngleReplyBytes || getWord(m, kCodeAt) != kAngA) return std::nullopt;
    return getFloat(m, kAngleAt);
}

// The records of an "angR" reply: as many whole records as both the count and the message allow.
inline std::optional<std::vector<ResultRecord>> readResultReply(std::span<const std::uint8_t> m) {
    if (m.size() < kResultRecordsAt || getWord(m, kCodeAt) != kAngR) return std::nullopt;
    const std::size_t carried = (m.size() - kResultRecordsAt) / kResultRecordBytes;
    const std::size_t n = std::min<std::size_t>(getWord(m, kResultCountAt), carried);
    std::vector<ResultRecord> records(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = kResultRecordsAt + i * kResultRecordBytes;
        records[i].reference = getWord(m, at);
        records[i].degrees = getFloat(m, at + 4);
        for (std::size_t k = 0; k < 3; ++k) records[i].extra[k] = getWord(m, at + 8 + 4 * k);
    }
    return records;
}

} // namespace q7n::angle
