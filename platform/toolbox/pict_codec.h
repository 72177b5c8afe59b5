// The QuickDraw picture (PICT version 2) codec for the opcodes the system writes and reads.
//
// A picture is a big-endian stream: a 16-bit size (the low 16 bits of the picture's length), the
// frame (top, left, bottom, right), then word-aligned opcodes from the version opcode 0x0011
// 0x02FF and the header opcode 0x0C00 to the end opcode 0x00FF.
//
// Reading renders the pixel opcodes into an ArgbImage of the frame's size, in stream order:
//   - 0x0090 BitsRect, 0x0091 BitsRgn, 0x0098 PackBitsRect, 0x0099 PackBitsRgn: one-bit bitmaps
//     and indexed pixel maps (1, 2, 4, 8 bits) with their colour table;
//   - 0x009A DirectBitsRect, 0x009B DirectBitsRgn: 16- and 32-bit pixel maps, unpacked (packing
//     1, or rows under 8 bytes), 24-bit rows (2), PackBits words (3) and PackBits per component
//     (4, three components or four with alpha first);
//   - 0x8200 CompressedQuickTime with JPEG data ('jpeg'), placed by the translation and scale of
//     its matrix.
// Each bits opcode maps its source rectangle onto its destination rectangle (nearest pixel);
// mask regions are skipped and the whole rectangle drawn. Pixels no opcode drew stay transparent
// (all bytes 0). Opcodes of vector drawing, colours, text and comments are stepped over; an
// opcode this codec cannot size ends the reading with what was drawn so far. A damaged stream
// never reads outside its data.
//
// Writing produces the system's own two forms: one DirectBitsRect of 32-bit pixels, unpacked with
// four components (the layout vImage2Picture writes) or PackBits per component with three, and
// one CompressedQuickTime opcode of JPEG data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/image_codecs.h"

namespace q7n::pict {

// Offsets in a version-2 picture.
inline constexpr std::size_t kFrameOffset = 2;
inline constexpr std::size_t kReservedOffset = 36; // last reserved 32-bit field of the header
inline constexpr std::size_t kMarkByteOffset = 39; // the system's picture marks (bit 0 NG, bit 1 lock)
inline constexpr std::size_t kHeaderEnd = 40;

// True when bytes 10-17 are the version opcode, version 2, the header opcode and 0xFFFE or 0xFFFF.
bool hasVersion2Header(std::span<const std::uint8_t> data);
// True for a picture the operator taught as an NG sample: a version-2 picture whose mark byte has
// bit 0 set.
bool isNGSamplePicture(std::span<const std::uint8_t> data);
// The frame of bytes 2-9; nothing for data shorter than 10 bytes.
std::optional<Rect> pictureFrame(std::span<const std::uint8_t> data);

// The picture drawn into an image of its frame's size; nothing when it is not a version-2 picture,
// its frame is empty or beyond the frame limit (frame_limits.h), or larger than its bytes could
// fill (512 pixels a byte, PackBits of a one-bit bitmap at its densest). A pixel map inside is
// refused in the same way before its pixels are allocated.
std::optional<codec::ArgbImage> decode(std::span<const std::uint8_t> data);

enum class DirectPacking {
    Unpacked,          // packing 1, four components (A, R, G, B as they are)
    PackBitsComponent, // packing 4, three components (R, G, B; alpha reads back as 255)
};

// A picture of one direct-bits opcode holding the image (its size must be the frame's), with the
// header, default highlight and wide-open clip of the system's pictures. Row bytes of more than
// 0x3FFF do not fit the field: nothing then.
std::optional<std::vector<std::uint8_t>> encodeDirectBits(const codec::ArgbImage& image, const Rect& frame,
                                                          DirectPacking packing);
// A picture of one CompressedQuickTime opcode of the image as JPEG of the quality.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const codec::ArgbImage& image, const Rect& frame,
                                                    int quality);

// PackBits of one row of bytes (the toolbox's PackBits), and its reverse into exactly n bytes
// (false when the source runs out or a run overflows).
std::vector<std::uint8_t> packBits(std::span<const std::uint8_t> row);
bool unpackBits(std::span<const std::uint8_t> src, std::size_t* used, std::uint8_t* out, std::size_t n);

} // namespace q7n::pict
