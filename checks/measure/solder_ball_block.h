// The result block of a solder-ball object: the balls found by its last check, kept in the object's
// point-memory handle (OBJ byte 166) from one check of the object to the next.
//
// Layout (native byte order; the block never goes into a program file):
//   +0   4 bytes  code 'SLBL', written as the 16-bit words 0x424C then 0x534C, so that a 32-bit
//                 read on this little-endian host gives 0x534C424C (the result text reads it so)
//   +4   2 bytes  0
//   +6   2 bytes  number of balls n (signed 16-bit)
//   +8   8 bytes  0
//   +16 + 16*i    ball i, 16 bytes:
//        +0  8 bytes  rectangle (top, left, bottom, right; 16-bit each) in image coordinates
//        +8  4 bytes  flag word: 0 for a solder ball (the flexible-board check writes 1 and 2)
//        +12 2 bytes  vertical offset of the mask region (cell-aid position adjustment)
//        +14 2 bytes  horizontal offset of the mask region
// The block is 16 + 16*n bytes; it exists only when at least one ball was found. Blocks of the
// same form come from the flexible-board check and are drawn by the same drawing.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/toolbox/memory.h"

namespace q7n::measure {

inline constexpr std::size_t kSlblHeaderSize = 16;
inline constexpr std::size_t kSlblEntrySize = 16;
inline constexpr std::size_t kSlblOffCodeLow = 0;  // 16-bit 0x424C
inline constexpr std::size_t kSlblOffCodeHigh = 2; // 16-bit 0x534C
inline constexpr std::size_t kSlblOffZero = 4;     // 16-bit 0
inline constexpr std::size_t kSlblOffCount = 6;    // 16-bit n
inline constexpr std::size_t kSlblOffPad = 8;      // 8 bytes 0
// Offsets inside one entry.
inline constexpr std::size_t kSlblEntRect = 0; // Rect, 8 bytes
inline constexpr std::size_t kSlblEntFlag = 8; // UInt32
inline constexpr std::size_t kSlblEntDv = 12;  // SInt16
inline constexpr std::size_t kSlblEntDh = 14;  // SInt16
inline constexpr UInt16 kSlblCodeLow = 0x424C;
inline constexpr UInt16 kSlblCodeHigh = 0x534C;
// The code as one native 32-bit word ('SLBL').
inline constexpr UInt32 kSlblCode = 0x534C424C;

static_assert(sizeof(Rect) == 8, "an entry's rectangle is four 16-bit words");

constexpr std::size_t slblBlockSize(std::size_t balls) {
    return kSlblHeaderSize + kSlblEntrySize * balls;
}

// One entry of the block.
struct SlblBall {
    Rect rect{};
    UInt32 flag = 0;
    SInt16 dv = 0;
    SInt16 dh = 0;
};

// Writes the block of the balls into bytes of at least slblBlockSize(balls.size()).
inline void writeSlblBlock(char* p, const std::vector<SlblBall>& balls) {
    std::memset(p, 0, slblBlockSize(balls.size()));
    std::memcpy(p + kSlblOffCodeLow, &kSlblCodeLow, 2);
    std::memcpy(p + kSlblOffCodeHigh, &kSlblCodeHigh, 2);
    const SInt16 n = SInt16(balls.size());
    std::memcpy(p + kSlblOffCount, &n, 2);
    for (std::size_t i = 0; i < balls.size(); ++i) {
        char* e = p + kSlblHeaderSize + kSlblEntrySize * i;
        std::memcpy(e + kSlblEntRect, &balls[i].rect.top, 2);
        std::memcpy(e + kSlblEntRect + 2, &balls[i].rect.left, 2);
        std::memcpy(e + kSlblEntRect + 4, &balls[i].rect.bottom, 2);
        std::memcpy(e + kSlblEntRect + 6, &balls[i].rect.right, 2);
        std::memcpy(e + kSlblEntFlag, &balls[i].flag, 4);
        std::memcpy(e + kSlblEntDv, &balls[i].dv, 2);
        std::memcpy(e + kSlblEntDh, &balls[i].dh, 2);
    }
}

// A new handle holding the block of the balls; null when there are none or memory is short.
inline Handle newSlblBlock(const std::vector<SlblBall>& balls) {
    if (balls.empty()) return nullptr;
    Handle h = NewHandleClear(Size(slblBlockSize(balls.size())));
    if (h && *h) writeSlblBlock(*h, balls);
    return h;
}

// The balls of a block of `size` bytes; nothing when the bytes are not an 'SLBL' block or are
// shorter than the count they announce (a block is never read past its end).
inline std::optional<std::vector<SlblBall>> readSlblBlock(const char* p, std::size_t size) {
    if (!p || size < kSlblHeaderSize) return std::nullopt;
    UInt32 code;
    std::memcpy(&code, p, 4);
    SInt16 n;
    std::memcpy(&n, p + kSlblOffCount, 2);
    if (code != kSlblCode || n < 0 || size < slblBlockSize(std::size_t(n))) return std::nullopt;
    std::vector<SlblBall> out(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char* e = p + kSlblHeaderSize + kSlblEntrySize * i;
        std::memcpy(&out[i].rect.top, e + kSlblEntRect, 2);
        std::memcpy(&out[i].rect.left, e + kSlblEntRect + 2, 2);
        std::memcpy(&out[i].rect.bottom, e + kSlblEntRect + 4, 2);
        std::memcpy(&out[i].rect.right, e + kSlblEntRect + 6, 2);
        std::memcpy(&out[i].flag, e + kSlblEntFlag, 4);
        std::memcpy(&out[i].dv, e + kSlblEntDv, 2);
        std::memcpy(&out[i].dh, e + kSlblEntDh, 2);
    }
    return out;
}

// The balls of a handle's block (see readSlblBlock).
inline std::optional<std::vector<SlblBall>> readSlblBlock(Handle h) {
    if (!h || !*h) return std::nullopt;
    return readSlblBlock(*h, std::size_t(GetHandleSize(h)));
}

} // namespace q7n::measure
