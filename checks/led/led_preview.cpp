// The preview's pixel steps work on 32-bit worlds (bytes alpha, red, green, blue) through their
// base address and row bytes, cut to the world's bounds.
#include "checks/led/led_preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "checks/led/led_settings.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::led {
namespace {

// Intersects r with the world's bounds. A rectangle wholly outside comes back inverted rather than
// empty, so callers must loop with < or test it before using its width and height.
Rect clipped(GWorldPtr world, Rect r) {
    Rect bounds{};
    GetPortBounds(world, &bounds);
    return Rect{std::max(r.top, bounds.top), std::max(r.left, bounds.left), std::min(r.bottom, bounds.bottom),
                std::min(r.right, bounds.right)};
}

// Checks no bounds, so h and v must come from a rectangle already cut by clipped.
UInt8* at(GWorldPtr world, int h, int v) {
    return pixelAddress(GetGWorldPixMap(world), h, v);
}

bool isRed(const UInt8* p) {
    return p[1] == 255 && p[2] == 0 && p[3] == 0;
}

} // namespace

long sideLampLevelFromSlider(double value) {
    return std::lround(value * 255.0);
}

void averageTwoFrames(GWorldPtr world, Rect r, const std::function<void()>& step) {
    if (!world) return;
    r = clipped(world, r);
    // Inverted sides would turn negative in w and h and make the array size below enormous.
    // Returning here also means that step is not run.
    if (r.right <= r.left || r.bottom <= r.top) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<float> sums(std::size_t(w) * h * 3, 0.0f);
    for (int frame = 0; frame < 2; ++frame) {
        // Runs before the pixels are read, so each pass adds what the world holds after its own
        // step; the sums stay outside the world until both passes are done.
        if (step) step();
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x) {
                const UInt8* p = at(world, r.left + x, r.top + v);
                float* s = &sums[(std::size_t(v) * w + x) * 3];
                s[0] += p[1], s[1] += p[2], s[2] += p[3];
            }
    }
    for (int v = 0; v < h; ++v)
        for (int x = 0; x < w; ++x) {
            UInt8* p = at(world, r.left + x, r.top + v);
            const float* s = &sums[(std::size_t(v) * w + x) * 3];
            // Two bytes add up to at most 510, so the half always fits a byte: 100 and 101 give
            // 100.5, stored as 100. Alpha keeps its value.
            p[1] = UInt8(s[0] * 0.5f), p[2] = UInt8(s[1] * 0.5f), p[3] = UInt8(s[2] * 0.5f);
        }
}

void fillLedHoles(GWorldPtr mask, Rect r) {
    if (!mask) return;
    r = clipped(mask, r);
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            UInt8* p = at(mask, h, v);
            if (isRed(p)) continue;
            // An empty range answers false, so pixels in r's last column or its first two are
            // never filled; the column search does the same for rows.
            auto redInRow = [&](int from, int to) { // columns from..to-1
                for (int x = from; x < to; ++x)
                    if (isRed(at(mask, x, v))) return true;
                return false;
            };
            auto redInColumn = [&](int from, int to) {
                for (int y = from; y < to; ++y)
                    if (isRed(at(mask, h, y))) return true;
                return false;
            };
            // Right and down reach the last column and row; left and up stop before the first.
            if (!redInRow(h + 1, r.right) || !redInRow(r.left + 1, h)) continue;
            if (!redInColumn(v + 1, r.bottom) || !redInColumn(r.top + 1, v)) continue;
            p[1] = 255, p[2] = 0, p[3] = 0;
        }
}

int ledLightness(GWorldPtr picture, GWorldPtr mask, Rect r) {
    if (!picture || !mask) return 0;
    // The same h and v index both worlds, so r must lie inside both. Picture pixels outside the
    // mask's bounds are therefore not cleared.
    r = clipped(mask, clipped(picture, r));
    long sum = 0, count = 0;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            UInt8* p = at(picture, h, v);
            if (isRed(at(mask, h, v))) {
                sum += p[1] + p[2] + p[3];
                ++count;
            } else {
                p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
    // Each pixel added three channels: (100, 110, 120) and (50, 50, 50) sum to 480, and 480 / 6
    // gives 80.
    return count == 0 ? 0 : int(sum / (3 * count));
}

std::string lightnessText(int lightness, bool optionHeld, long storedLevel) {
    char text[32];
    if (optionHeld)
        std::snprintf(text, sizeof text, "%ld", storedLevel);
    else
        std::snprintf(text, sizeof text, "%d%%", int(std::lround(lightness * 100.0 / 255.0)));
    return text;
}

bool previewIsHorizontal(OBJ** object) {
    // Decided before the object is looked at, so this variant answers true even without one.
    if (gLEDItem & 0x1) return true;
    if (!object || !*object || gBubbleCheckItem != 0) return false;
    const Rect& r = (**object).rect;
    return r.right - r.left > r.bottom - r.top;
}

// Halves are truncated but the size is added back whole, so odd sizes survive: in a 640 by 480
// picture, size 101 spans 270 to 371 across and 366 to 467 down.
SizeMarks sizeMarks(int width, int height, int outerPixels, int innerPixels) {
    const int ch = width / 2, cv = height - kSizeMarkRise;
    auto centred = [&](int size) {
        if (size <= 0) return Rect{0, 0, 0, 0};
        const int top = cv - size / 2, left = ch - size / 2;
        return Rect{short(top), short(left), short(top + size), short(left + size)};
    };
    return SizeMarks{centred(outerPixels), centred(innerPixels)};
}

} // namespace q7n::led
