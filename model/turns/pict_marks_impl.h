// The marks a turned or flipped picture inherits from the one it replaces: the 4-byte tag at
// offset 36 and, between two extended version-2 headers, bit 0 of byte 39.
#pragma once

#include <cstring>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::turns {

inline bool pictHasBytes(PicHandle p, long n) {
    return p && *p && GetHandleSize(reinterpret_cast<Handle>(p)) >= n;
}

// Bytes 00 11 02 FF 0C 00 at offset 10, then the version word FFFE or FFFF.
inline bool pictExtendedHeader(PicHandle p) {
    if (!pictHasBytes(p, 40)) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(*p);
    static const unsigned char head[6] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00};
    return std::memcmp(b + 10, head, 6) == 0 && b[16] == 0xFF && (b[17] == 0xFE || b[17] == 0xFF);
}

inline void pictCarryMarks(PicHandle from, PicHandle to) {
    if (!pictHasBytes(from, 40) || !pictHasBytes(to, 40)) return;
    auto* f = reinterpret_cast<unsigned char*>(*from);
    auto* t = reinterpret_cast<unsigned char*>(*to);
    const bool flag = pictExtendedHeader(from) && (f[39] & 1);
    std::memcpy(t + 36, f + 36, 4);
    if (flag && pictExtendedHeader(to)) t[39] |= 1;
}

} // namespace q7n::turns
