// A 32-bit world of the scratch tests, filled with one pixel word, and pixel words of colours.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

// The pixel word (read little-endian) of an opaque colour.
inline UInt32 scratchRgb(int r, int g, int b) {
    return 0xFFu | UInt32(r) << 8 | UInt32(g) << 16 | UInt32(b) << 24;
}

struct ScratchWorld {
    ScratchWorld(Rect bounds, UInt32 word) : r(bounds) {
        EXPECT_EQ(NewGWorld(&w, 32, &r, nullptr, nullptr, 0), noErr);
        fill(r, word);
    }
    ~ScratchWorld() { DisposeGWorld(w); }
    ScratchWorld(const ScratchWorld&) = delete;
    ScratchWorld& operator=(const ScratchWorld&) = delete;
    UInt32 at(int h, int v) const {
        UInt32 x;
        std::memcpy(&x, pixelAddress(GetGWorldPixMap(w), h, v), 4);
        return x;
    }
    void set(int h, int v, UInt32 x) const { std::memcpy(pixelAddress(GetGWorldPixMap(w), h, v), &x, 4); }
    void fill(const Rect& a, UInt32 x) const {
        for (int v = a.top; v < a.bottom; ++v)
            for (int h = a.left; h < a.right; ++h) set(h, v, x);
    }
    Rect r;
    GWorldPtr w = nullptr;
};

} // namespace q7n::test
