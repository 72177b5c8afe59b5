// Helpers of the port tests: a fresh ring per test and pixel access to a port's store in port
// coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/qd/qd.h"

namespace q7n::test {

struct RGB8 {
    int r, g, b;
    bool operator==(const RGB8&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const RGB8& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// The pixel at port coordinates (h, v) of a world made by _NewGWorld, as 8-bit channels (a 5-bit
// channel widened by shifting left 3, so white reads 248 at 16 bits).
inline RGB8 pixelAt(const GPort* port, int h, int v) {
    const vImage_Buffer& b = *port->image;
    const auto* row =
        static_cast<const unsigned char*>(b.data) + std::size_t(v - port->portRect.top) * b.rowBytes;
    const int x = h - port->portRect.left;
    if (port->depth == 16) {
        const unsigned w = unsigned(row[x * 2]) << 8 | row[x * 2 + 1];
        return RGB8{int((w >> 10) & 31) << 3, int((w >> 5) & 31) << 3, int(w & 31) << 3};
    }
    return RGB8{row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
}

// The raw bytes of a pixel (2 or 4).
inline std::uint32_t rawAt(const GPort* port, int h, int v) {
    const vImage_Buffer& b = *port->image;
    const auto* row =
        static_cast<const unsigned char*>(b.data) + std::size_t(v - port->portRect.top) * b.rowBytes;
    const int x = h - port->portRect.left;
    if (port->depth == 16) return std::uint32_t(row[x * 2]) << 8 | row[x * 2 + 1];
    return std::uint32_t(row[x * 4]) << 24 | std::uint32_t(row[x * 4 + 1]) << 16 |
           std::uint32_t(row[x * 4 + 2]) << 8 | row[x * 4 + 3];
}

// Fills every pixel of the world with the colour (opaque), without drawing calls.
inline void fillWorld(GPort* port, int r, int g, int b) {
    const vImage_Buffer& buf = *port->image;
    for (std::size_t y = 0; y < buf.height; ++y) {
        auto* row = static_cast<unsigned char*>(buf.data) + y * buf.rowBytes;
        for (std::size_t x = 0; x < buf.width; ++x) {
            if (port->depth == 16) {
                const unsigned w = unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3);
                row[x * 2] = static_cast<unsigned char>(w >> 8);
                row[x * 2 + 1] = static_cast<unsigned char>(w);
            } else {
                row[x * 4] = 255;
                row[x * 4 + 1] = static_cast<unsigned char>(r);
                row[x * 4 + 2] = static_cast<unsigned char>(g);
                row[x * 4 + 3] = static_cast<unsigned char>(b);
            }
        }
    }
}

// White as the world stores it.
inline RGB8 white(const GPort* port) {
    return port->depth == 16 ? RGB8{248, 248, 248} : RGB8{255, 255, 255};
}

// Every test starts with a fresh ring.
class PortTest : public ::testing::Test {
protected:
    void SetUp() override { q7n::qd::resetPorts(); }
    void TearDown() override { q7n::qd::resetPorts(); }
};

} // namespace q7n::test
