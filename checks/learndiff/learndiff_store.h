// The stored form of a learned-difference node: what `ULearnDiff::Save` writes into a program file
// (or a memory buffer) and `ULearnDiff::Load` reads back.
//
// The stream is the data record (214 bytes, big-endian), the matching rectangles (8 bytes each,
// top, left, bottom, right as big-endian i16), then the images and the mask drawing records:
// - world path: learned, difference, difference2 (with mode bit 0x0002), the mask records, the
//   counter (with mode bit 0x0004); each world as height x row bytes in memory order (the 16-bit
//   counters little-endian); with mode bit 0x0100 in the stored record every block is preceded by
//   a 26-byte "gWld" header and may be zlib-compressed (read only, never written);
// - planar path (mode bit 0x0020): "vImg" records of learned, difference, difference2 and, with
//   bit 0x0004, counter, each when the image exists; then the mask records.
//
// Guarantees:
// - Save, load, save gives the same bytes.
// - Every count and size read from the stream (rectangles, image sizes, row bytes, mask counts and
//   points, compressed lengths) is checked against the bytes left before anything is allocated or
//   copied. A damaged stream gives its code and leaves the node without images; the parameters
//   already taken over stay.
// - Codes: 0; 1 unsupported version; 2 row bytes of a stored image unlike the world made for it;
//   3 a mask record without its mark; 4 an image header without "gWld" or "vImg"; -1 the
//   decompression failed; -39 the stream ended early; -108 no memory, a world that cannot be made,
//   a memory save buffer that is full or missing; otherwise the file system's code.
#pragma once

#include <cstdint>

#include "platform/base/mac_types.h"

namespace q7n::learndiff {

// The data record, in stored byte positions.
namespace learn_record {
inline constexpr long kSize = 214;
inline constexpr long kMajorVersion = 0; // u8: 1
inline constexpr long kMinorVersion = 1; // u8: 0 for learn modes 2 and 6, else 2
inline constexpr long kLearnMode = 2;    // bit 0x0100 cleared on writing
inline constexpr long kWidth = 4;        // learnedRect right - left
inline constexpr long kHeight = 6;       // learnedRect bottom - top
inline constexpr long kRowBytes = 8;     // u32, the learned world's (0 without one)
inline constexpr long kLearnCount = 12;  // u32
inline constexpr long kLearnWeight = 16; // f32
inline constexpr long kLearnStepWeight = 20;
inline constexpr long kLearnDownWeight = 22; // f32
inline constexpr long kRGBLimit = 26;        // three f32: red, green, blue
inline constexpr long kRGBWeight = 38;       // three u8: red, green, blue; then a zero byte
inline constexpr long kRGBWeightTotal = 42;
inline constexpr long kLearnStartCount = 44;
inline constexpr long kMinArea = 46;
inline constexpr long kMaxHeight = 48;
inline constexpr long kMaxWidth = 50;
inline constexpr long kMinHeight = 52;
inline constexpr long kMinWidth = 54;
inline constexpr long kMaxHeightPerWidth = 56; // f32
inline constexpr long kMaxWidthPerHeight = 60; // f32
inline constexpr long kMinDensity = 64;        // f32
inline constexpr long kMovePosition = 68;      // two i32
inline constexpr long kModeSixMark = 76;       // 2 for learn mode 6, else 0
inline constexpr long kAddLearnCount = 78;
inline constexpr long kMaskCount = 80;            // mask records after the images
inline constexpr long kCounterResetValue = 82;    // u8
inline constexpr long kCounterShrinkPercent = 83; // u8
inline constexpr long kCounterRowBytes = 84;      // u16, 0 unless the counter world is stored
inline constexpr long kProtectImageFlags = 86;
inline constexpr long kReserved = 88; // 116 zero bytes
inline constexpr long kMatchingRectCount = 204;
inline constexpr long kMatchingWidth = 206; // v then h
inline constexpr long kBoundsOrigin = 210;  // top then left
inline constexpr long kRectSize = 8;        // one stored matching rectangle
inline constexpr UInt8 kCurrentMajor = 1;
inline constexpr UInt8 kHighestMinor = 2;
} // namespace learn_record

// The header before a pixel block in the headed form.
namespace gworld_header {
inline constexpr long kSize = 26;
inline constexpr long kMark = 0;        // "gWld"
inline constexpr long kFlags = 4;       // u16: 1 zlib-compressed, 0 raw
inline constexpr long kPackedBytes = 6; // u32: bytes of the compressed block
inline constexpr UInt16 kCompressed = 1;
} // namespace gworld_header

// The header of a planar image record; the red, green and blue planes follow, height x row
// bytes each. The shared alpha plane is not stored.
namespace vimage_header {
inline constexpr long kSize = 56;
inline constexpr long kMark = 0;      // "vImg"
inline constexpr long kHasAlpha = 4;  // u16: 0
inline constexpr long kType = 6;      // u16: the record's pixel type
inline constexpr long kSpare = 8;     // two i16: the image's top and left
inline constexpr long kHeight = 12;   // u32
inline constexpr long kWidth = 16;    // u32
inline constexpr long kRowBytes = 20; // u32
} // namespace vimage_header

} // namespace q7n::learndiff
