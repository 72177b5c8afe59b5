// The four-orientation search on its four threads: a part turned four ways in one search image is
// found once in each turn at its place, and the search leaves its tables to the caller only when
// all four threads have ended, whether the caller joins them or polls them (run under
// ThreadSanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "teach/auto_paste_match.h"
#include "teach/tests/generated_parts.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

std::array<int, 3> turnedPart(int k, int x, int y) {
    constexpr int w = 44, h = 28;
    switch (k) {
    case 1:
        return qfnPixel(w - 1 - y, x);
    case 2:
        return qfnPixel(w - 1 - x, h - 1 - y);
    case 3:
        return qfnPixel(y, h - 1 - x);
    default:
        return qfnPixel(x, y);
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
        for (int x = 0; x < 400; ++x) put(image.b, x, y, {40, 110, 60}, boardNoise(x, y, 0));
    struct Placed {
        int turn, left, top;
    };
    const Placed parts[] = {{0, 30, 40}, {1, 200, 30}, {2, 60, 200}, {3, 300, 180}};
    for (const Placed& p : parts) {
        const int w = (p.turn & 1) ? 28 : 44, h = (p.turn & 1) ? 44 : 28;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                put(image.b, p.left + x, p.top + y, turnedPart(p.turn, x, y),
                    boardNoise(p.left + x + 7, p.top + y, 0));
    }
    OwnedArgb picture{44, 28};
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 44; ++x) put(picture.b, x, y, qfnPixel(x, y), 0);

    // Joined by a worker thread's caller, and polled by the main thread's while its run loop turns.
    for (const WorkerWait wait : {WorkerWait::join, WorkerWait::turnMainRunLoop}) {
        SCOPED_TRACE(wait == WorkerWait::join ? "joined" : "polled");
        FourTurnFinds finds;
        searchFourTurns(picture.b, image.b, 0.7f, finds, wait);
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
}

} // namespace
} // namespace q7n::test
