// The largest frame the system takes from outside bytes: pictures (PICT, PNG, JPEG) and the masks
// of stored regions.
//
// The largest worlds the system makes are the camera frame and the whole-board map, which is put
// together from camera frames. A map is kept in memory only while both its sides are at most
// 30,000 pixels, and a map larger than 0x40000000 bytes of 16-bit pixels (536,870,912 pixels) is
// never stored as a JPEG picture; a camera frame is far smaller than either. No picture the system
// writes or reads is larger, so a frame beyond these bounds is damaged or hostile and is refused
// before a pixel is allocated. At 4 bytes a pixel, the largest frame decodes into 2 GiB.
//
// A frame within the bounds must also be one its data can hold: every decoder checks, before it
// allocates, that the bytes it was given could produce the pixels its header claims at the densest
// coding of its format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace q7n {

inline constexpr long kMaxFrameSide = 30000;
inline constexpr std::int64_t kMaxFramePixels = std::int64_t(0x40000000) / 2;

// Whether a frame of width x height pixels is within both bounds (and not empty).
constexpr bool frameWithinLimit(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide &&
           width * height <= kMaxFramePixels;
}

// Whether `bytes` of JPEG data could hold a frame of width x height pixels. Every 8 x 8 block of
// the full-resolution component takes at least two bits of Huffman-coded data in a sequential
// scan (a DC code and an end of block), so such a stream holds at most 256 pixels a byte; a
// progressive stream codes a block's first DC scan in one bit and may pass over it in every later
// scan, 512 pixels a byte. An arithmetic coder could pack a flat picture tighter still, but no
// picture the system writes or meets is so coded, and it is held to the progressive bound.
constexpr bool jpegDataCanHold(std::int64_t width, std::int64_t height, std::uint64_t bytes,
                               bool sequentialHuffman) {
    const std::uint64_t mostPixelsPerByte = sequentialHuffman ? 256 : 512;
    return width > 0 && height > 0 &&
           std::uint64_t(width) * std::uint64_t(height) <= bytes * mostPixelsPerByte;
}

// The log line of a refused frame: its format, size and the bytes that claimed it.
void reportRefusedFrame(std::string_view format, std::int64_t width, std::int64_t height, std::size_t bytes);

} // namespace q7n
