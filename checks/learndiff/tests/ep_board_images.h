// Generated board images for the extra-part tests: pads on a green board with sensor noise,
// shifted as boards shift under the camera, with bright magenta blobs where a test plants them.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

struct Blob {
    short left, top, size;
};

// A board image of w x h: pads on green, channel noise, shifted by (dh, dv); blobs bright magenta.
inline GWorldPtr boardImage(short w, short h, unsigned seed, std::vector<Blob> blobs = {}, short dh = 0,
                            short dv = 0) {
    const Rect r{0, 0, h, w};
    GWorldPtr world = nullptr;
    EXPECT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-3, 3);
    PixMapHandle pm = GetGWorldPixMap(world);
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) {
            const int bx = x - dh, by = v - dv;
            const bool pad = (bx / 20) % 2 == 0 && (by / 15) % 2 == 0;
            int rgb[3] = {40, 110, 50};
            if (pad) rgb[0] = rgb[1] = rgb[2] = 190;
            for (const Blob& b : blobs)
                if (x >= b.left && x < b.left + b.size && v >= b.top && v < b.top + b.size)
                    rgb[0] = 250, rgb[1] = 20, rgb[2] = 250;
            UInt32 px = 0xFF000000u;
            for (int c = 0; c < 3; ++c) px |= UInt32(std::clamp(rgb[c] + noise(rng), 0, 255)) << (16 - 8 * c);
            store32(pixelAddress(pm, x, v), px);
        }
    return world;
}

} // namespace q7n::test
