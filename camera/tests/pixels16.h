// Reading and filling the 16-bit (two bytes, high first) frame worlds of the camera tests.
#pragma once

#include "camera/camera_worlds.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

inline UInt16 pixel16(GWorldPtr w, int x, int y) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const auto* p =
        reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm) + 2 * x;
    return UInt16((p[0] << 8) | p[1]);
}

inline void fill16(GWorldPtr w, UInt16 value) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const Rect b = camera::worldBounds(w);
    auto* base = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm));
    for (int y = 0; y < b.bottom - b.top; ++y)
        for (int x = 0; x < b.right - b.left; ++x) {
            base[y * GetPixRowBytes(pm) + 2 * x] = UInt8(value >> 8);
            base[y * GetPixRowBytes(pm) + 2 * x + 1] = UInt8(value);
        }
}

} // namespace q7n::test
