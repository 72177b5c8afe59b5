// A generated LED package as the camera shows it: a dark board with camera noise, the package's
// lit yellow body (the phosphor under the resin), optionally a darker ring round the body and
// dark round islands in the resin (air bubbles) whose surroundings are brighter by a given step.
// The object is taught as the system teaches one: made in the object list, kind 136, its frame
// the package with a margin of board around it.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>

#include "imaging/pixels/pixels.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test::ledscene {

struct RGB {
    int r, g, b;
};

inline constexpr RGB kBoard{40, 45, 35};  // dark solder mask
inline constexpr RGB kBody{235, 205, 70}; // the lit yellow phosphor
inline constexpr RGB kRing{150, 120, 40}; // the package's darker rim
inline constexpr short kKindLed = 136;

// A 32-bit world of the given size, the board colour with noise everywhere.
struct LedWorld {
    GWorldPtr world = nullptr;
    Rect bounds{};
    std::mt19937 noise;

    LedWorld(int width, int height, unsigned seed = 7) : noise(seed) {
        bounds = Rect{0, 0, short(height), short(width)};
        NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
        fill(bounds, kBoard, 3.0);
    }
    ~LedWorld() { DisposeGWorld(world); }
    LedWorld(const LedWorld&) = delete;
    LedWorld& operator=(const LedWorld&) = delete;

    UInt8* at(int h, int v) const { return pixelAddress(GetGWorldPixMap(world), h, v); }
    // Alpha 255 in every pixel, as the camera's worlds carry it.
    void put(int h, int v, double r, double g, double b) {
        auto c = [](double x) { return UInt8(std::clamp(std::lround(x), 0L, 255L)); };
        UInt8* p = at(h, v);
        p[0] = 255, p[1] = c(r), p[2] = c(g), p[3] = c(b);
    }
    void fill(Rect r, RGB c, double sigma) {
        std::normal_distribution<double> n(0.0, sigma);
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) put(h, v, c.r + n(noise), c.g + n(noise), c.b + n(noise));
    }
    // A filled disc of radius rad about (h, v).
    void disc(int h, int v, double rad, RGB c, double sigma = 1.0) {
        std::normal_distribution<double> n(0.0, sigma);
        for (int y = int(v - rad) - 1; y <= int(v + rad) + 1; ++y)
            for (int x = int(h - rad) - 1; x <= int(h + rad) + 1; ++x)
                if (std::hypot(x - h, y - v) <= rad)
                    put(x, y, c.r + n(noise), c.g + n(noise), c.b + n(noise));
    }
    // The package: a rim of `ring` pixels (none for 0) round the lit body.
    void package(Rect body, int ring = 0) {
        if (ring > 0)
            fill(Rect{short(body.top - ring), short(body.left - ring), short(body.bottom + ring),
                      short(body.right + ring)},
                 kRing, 3.0);
        fill(body, kBody, 3.0);
    }
    // A bubble: a dark disc in the body, its surroundings brighter by (dr, dg) than its centre.
    void bubble(int h, int v, double rad, int dr, int dg) {
        disc(h, v, rad, RGB{kBody.r - dr, kBody.g - dg, kBody.b}, 0.5);
    }
};

// An LED package object over the package rectangle grown by margin (taught in the object list).
inline OBJ** ledObject(Rect package, int margin) {
    OBJ** o = newObj();
    (**o).kind = kKindLed;
    (**o).rect = Rect{short(package.top - margin), short(package.left - margin),
                      short(package.bottom + margin), short(package.right + margin)};
    return o;
}

} // namespace q7n::test::ledscene
