// The four-orientation search on its four threads: a part turned four ways in one search image is
// found once in each turn at its place, and the search leaves its tables to the caller only when
// all four threads have ended (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "teach/auto_paste_match.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

int fourNoise(int x, int y) {
    std::uint32_t v = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return int(v % 13) - 6;
}

// A 44 x 28 part: pads along its long sides and a pin-1 dot, so that no turn looks like another.
std::array<int, 3> partPixel(int x, int y) {
    constexpr int w = 44, h = 28;
    if ((y < 5 || y >= h - 5) && x >= 4 && x < w - 4 && (x - 4) % 6 < 3) return {205, 200, 185};
    if (y < 5 || y >= h - 5 || x < 2 || x >= w - 2) return {40, 110, 60};
    const int dx = x - 8, dy = y - 10;
    if (dx * dx + dy * dy <= 6) return {235, 235, 230};
    return {45, 45, 50};
}

std::array<int, 3> turnedPart(int k, int x, int y) {
    constexpr int w = 44, h = 28;
    switch (k) {
    case 1:
        return partPixel(w - 1 - y, x);
    case 2:
        return partPixel(w - 1 - x, h - 1 - y);
    case 3:
        return partPixel(y, h - 1 - x);
    default:
        return partPixel(x, y);
    }
}

void put(vImage_Buffer& b, int x, int y, std::array<int, 3> c, int n) {
    auto* p = static_cast<UInt8*>(b.data) + std::size_t(y) * b.rowBytes + std::size_t(x) * 4;
    p[0] = 255;
    for (int k = 0; k < 3; ++k) p[1 + k] = UInt8(std::clamp(c[std::size_t(k)] + n, 0, 255));
}

TEST(FourTurnSearchTest, APartTurnedFourWaysIsFoundOnceInEachTurnAtItsPlace) {
    OwnedArgb image{400, 300};
    ASSERT_TRUE(image.ok());
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) put(image.b, x, y, {40, 110, 60}, fourNoise(x, y));
    struct Placed {
        int turn, left, top;
    };
    const Placed parts[] = {{0, 30, 40}, {1, 200, 30}, {2, 60, 200}, {3, 300, 180}};
    for (const Placed& p : parts) {
        const int w = (p.turn & 1) ? 28 : 44, h = (p.turn & 1) ? 44 : 28;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                put(image.b, p.left + x, p.top + y, turnedPart(p.turn, x, y),
                    fourNoise(p.left + x + 7, p.top + y));
    }
    OwnedArgb picture{44, 28};
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 44; ++x) put(picture.b, x, y, partPixel(x, y), 0);

    FourTurnFinds finds;
    searchFourTurns(picture.b, image.b, 0.7f, finds);
    std::vector<PasteFind> placed;
    resolveFinds(finds, image.b, 0, 0, [&](const PasteFind& f) {
        placed.push_back(f);
        return true;
    });
    ASSERT_EQ(placed.size(), 4u);
    for (const Placed& p : parts) {
        const auto at = std::find_if(placed.begin(), placed.end(), [&](const PasteFind& f) {
            return std::abs(f.x - p.left) <= 1 && std::abs(f.y - p.top) <= 1;
        });
        ASSERT_NE(at, placed.end()) << "turn " << p.turn;
        EXPECT_EQ(at->turn, p.turn);
    }
}

} // namespace
} // namespace q7n::test
