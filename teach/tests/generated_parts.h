// Pieces of the generated boards of the automatic paste's tests: the laminate's steady noise and
// a QFN-like part whose four quarter turns all look different.
#pragma once

#include <array>
#include <cstdint>

namespace q7n::test {

// A steady noise of +-6 from the place.
inline int boardNoise(int x, int y, int salt) {
    std::uint32_t v =
        std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(salt) * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return int(v % 13) - 6;
}

// A QFN-like part of 44 x 28: a dark body, pads along the long sides, the pin-1 dot.
inline std::array<int, 3> qfnPixel(int x, int y) {
    constexpr int w = 44, h = 28;
    if ((y < 5 || y >= h - 5) && x >= 4 && x < w - 4 && (x - 4) % 6 < 3) return {205, 200, 185};
    if (y < 5 || y >= h - 5 || x < 2 || x >= w - 2) return {40, 110, 60};
    const int dx = x - 8, dy = y - 10;
    if (dx * dx + dy * dy <= 6) return {235, 235, 230};
    return {45, 45, 50};
}

} // namespace q7n::test
