// A board-like picture for the imaging benchmarks: smooth shading, pads and tracks with sharp
// edges and a little noise, in a 32-bit world and, pixel for pixel, in a BGR image for OpenCV.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstddef>

#include "platform/toolbox/quickdraw.h"

namespace q7n::bench {

struct BoardPicture {
    GWorldPtr world = nullptr;
    cv::Mat bgr;
    BoardPicture(short width, short height) {
        const Rect frame{0, 0, height, width};
        NewGWorld(&world, 32, &frame, nullptr, nullptr, 0);
        PixMapHandle pm = GetGWorldPixMap(world);
        auto* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        bgr.create(height, width, CV_8UC3);
        unsigned noise = 12345;
        for (int y = 0; y < height; ++y) {
            UInt8* p = base + std::ptrdiff_t(y) * rowBytes;
            auto* q = bgr.ptr<UInt8>(y);
            for (int x = 0; x < width; ++x, p += 4, q += 3) {
                noise = noise * 1103515245u + 12345u;
                const int n = int((noise >> 16) & 15) - 8;
                const bool pad = ((x / 37) % 5 == 0) && ((y / 53) % 3 == 0);
                const bool track = (y % 97) < 6;
                int r = 40 + (x * 60) / width + n, g = 110 + (y * 50) / height + n, b = 50 + n;
                if (pad) r = g = b = 200 + n;
                if (track) g = 160 + n;
                p[0] = 0xFF;
                p[1] = UInt8(std::clamp(r, 0, 255));
                p[2] = UInt8(std::clamp(g, 0, 255));
                p[3] = UInt8(std::clamp(b, 0, 255));
                q[0] = p[3];
                q[1] = p[2];
                q[2] = p[1];
            }
        }
    }
    ~BoardPicture() { DisposeGWorld(world); }
    BoardPicture(const BoardPicture&) = delete;
    BoardPicture& operator=(const BoardPicture&) = delete;
};

} // namespace q7n::bench
