// The platform's image input and output: PNG and JPEG streams to and from plain 32-bit pixels.
//
// Pixels travel as ArgbImage: bytes A, R, G, B in memory order, rows packed (width × 4 bytes),
// colour not premultiplied. PNG streams kept inside picture handles carry two picture-mark bytes
// in front of their final IEND chunk, which no PNG decoder accepts; decodePng finds and skips
// them itself, so every stream of the system decodes whether it carries the marks or not.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace q7n::codec {

struct ArgbImage {
    long width = 0;
    long height = 0;
    std::vector<std::uint8_t> pixels; // height rows of width × 4 bytes

    ArgbImage() = default;
    ArgbImage(long w, long h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4, 0) {}
    std::uint8_t* row(long y) { return pixels.data() + std::size_t(y) * std::size_t(width) * 4; }
    const std::uint8_t* row(long y) const { return pixels.data() + std::size_t(y) * std::size_t(width) * 4; }
};

// The 8-byte PNG signature.
inline constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Bytes of the IEND chunk that ends every PNG stream (length 0, type, CRC).
inline constexpr std::size_t kPngIendSize = 12;

// Inline: the loader asks it of every picture it reads.
inline bool hasPngSignature(std::span<const std::uint8_t> data) {
    return data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0;
}

// Where a PNG stream of the system keeps its two mark bytes: the offset of the first one
// (size − 14) when the chunks, walked from the signature, end 2 bytes short of an IEND chunk
// that closes the data; nothing for a plain PNG stream or data that is not PNG.
std::optional<std::size_t> pngMarkOffset(std::span<const std::uint8_t> data);
// The stream with the two mark bytes taken out (a copy of a stream without them).
std::vector<std::uint8_t> withoutPngMarks(std::span<const std::uint8_t> data);
// A plain PNG stream with two zero bytes put in front of its IEND chunk (size + 2).
std::vector<std::uint8_t> withPngMarkRoom(std::span<const std::uint8_t> plainPng);

// Decoders: nothing when the data is not a stream of that format or is damaged. A frame beyond
// the frame limit (frame_limits.h), or larger than the stream's data could hold at the format's
// densest coding, is refused before its pixels are allocated, so hostile headers cannot ask for
// huge blocks.
std::optional<ArgbImage> decodePng(std::span<const std::uint8_t> data);
std::optional<ArgbImage> decodeJpeg(std::span<const std::uint8_t> data);

// Whether picture data could hold the frame its header declares: within the frame limit, and no
// more pixels than its coded data could give at the densest coding of its format. Each is false
// for data whose header it cannot read. The decoders above ask the first two of themselves; the
// others are for data handed to decoders that do not (the toolkit's readers of picture files).
// PNG (with or without marks): the rows against its image-data chunks at deflate's densest.
bool pngDataCanHold(std::span<const std::uint8_t> data);
// JPEG: the first frame header against the whole stream (frame_limits.h, jpegDataCanHold).
bool jpegStreamCanHold(std::span<const std::uint8_t> data);
// GIF: the logical screen and the first image against the data, at LZW's densest coding (a
// 12-bit code standing for 4,096 pixels).
bool gifDataCanHold(std::span<const std::uint8_t> data);
// BMP: plain rows against the pixel data; run-length rows at 255 pixels from every two bytes.
bool bmpDataCanHold(std::span<const std::uint8_t> data);

// Encoders: a plain PNG stream (RGB when every alpha is 255, else RGBA), encoded in one pass; a
// baseline JPEG of quality 1 … 100 (alpha dropped). Nothing for an empty image.
std::optional<std::vector<std::uint8_t>> encodePng(const ArgbImage& image);
std::optional<std::vector<std::uint8_t>> encodeJpeg(const ArgbImage& image, int quality);

// The largest side the encoders take (the coordinate range of a world).
inline constexpr long kMaxImageSide = 32767;

} // namespace q7n::codec
