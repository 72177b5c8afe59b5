// A generated 32-bit world for the spectrum tests: its red level (0 to 31) at (h, v) given by a
// function, green and blue 0.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

struct RedWorld {
    RedWorld(short w, short h, const std::function<int(int, int)>& level) {
        const Rect r{0, 0, h, w};
        EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world);
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x) {
                auto* p = reinterpret_cast<UInt8*>((**pm).baseAddr + v * (**pm).rowBytes) + 4 * x;
                p[0] = 0;
                p[1] = UInt8(level(x, v) << 3);
                p[2] = p[3] = 0;
            }
    }
    ~RedWorld() { DisposeGWorld(world); }
    RedWorld(const RedWorld&) = delete;
    RedWorld& operator=(const RedWorld&) = delete;
    GWorldPtr world = nullptr;
};

} // namespace q7n::test
