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

// The log line of a refused frame: its format, size and the bytes that claimed it.
void reportRefusedFrame(std::string_view format, std::int64_t width, std::int64_t height, std::size_t bytes);

} // namespace q7n
