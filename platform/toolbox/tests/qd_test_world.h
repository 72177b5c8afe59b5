// A small offscreen world made current for one test, with raw pixel access that does not go
// through the drawing layer under test.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

class TestWorld {
public:
    TestWorld(short depth, Rect bounds) : bounds_(bounds) {
        saved_.emplace();
        err_ = NewGWorld(&world_, depth, &bounds, nullptr, nullptr, 0);
        if (world_) SetGWorld(world_, nullptr);
    }
    ~TestWorld() {
        saved_.reset();
        if (world_) DisposeGWorld(world_);
    }
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    bool ok() const { return err_ == noErr && world_; }
    GWorldPtr world() const { return world_; }
    const Rect& bounds() const { return bounds_; }
    short depth() const { return (**world_->portPixMap).pixelSize; }

    // Host-order pixel value (32: 0xAARRGGBB, 16: the word, 1: the bit) at local (h, v).
    std::uint32_t px(int h, int v) const {
        const PixMap& pm = **world_->portPixMap;
        auto* row = reinterpret_cast<const std::uint8_t*>(pm.baseAddr) + (v - pm.bounds.top) * pm.rowBytes;
        int x = h - pm.bounds.left;
        if (pm.pixelSize == 32) {
            const std::uint8_t* p = row + x * 4;
            return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
                   p[3];
        }
        if (pm.pixelSize == 16) return std::uint32_t(row[x * 2] << 8 | row[x * 2 + 1]);
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    }
    void setPx(int h, int v, std::uint32_t value) {
        const PixMap& pm = **world_->portPixMap;
        auto* row = reinterpret_cast<std::uint8_t*>(pm.baseAddr) + (v - pm.bounds.top) * pm.rowBytes;
        int x = h - pm.bounds.left;
        if (pm.pixelSize == 32) {
            for (int k = 0; k < 4; ++k) row[x * 4 + k] = std::uint8_t(value >> (24 - 8 * k));
        } else {
            row[x * 2] = std::uint8_t(value >> 8);
            row[x * 2 + 1] = std::uint8_t(value);
        }
    }
    // Colour value of white and black at this depth, as the drawing layer composes them.
    std::uint32_t white() const { return depth() == 32 ? 0xFFFFFFFFu : depth() == 16 ? 0x7FFFu : 0u; }
    std::uint32_t black() const { return depth() == 32 ? 0xFF000000u : depth() == 16 ? 0u : 1u; }

    // Calls f(h, v) for every pixel of the world.
    void forEach(const std::function<void(int h, int v)>& f) const {
        for (int v = bounds_.top; v < bounds_.bottom; ++v)
            for (int h = bounds_.left; h < bounds_.right; ++h) f(h, v);
    }
    int count(std::uint32_t value) const {
        int n = 0;
        forEach([&](int h, int v) { n += px(h, v) == value; });
        return n;
    }

private:
    Rect bounds_;
    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
    QDErr err_ = noErr;
};

inline bool inRect(int h, int v, const Rect& r) {
    return h >= r.left && h < r.right && v >= r.top && v < r.bottom;
}

} // namespace q7n::test
