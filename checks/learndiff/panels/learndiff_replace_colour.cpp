/*
 * Works the tolerance out once into a low and high limit per 5-bit channel, then walks the part of
 * the rectangle inside the world's bounds, unpacking each pixel, testing its three channels and
 * overwriting matches in place.
 */
#include "checks/learndiff/panels/learndiff_replace_colour.h"

#include <algorithm>

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {

namespace {

struct ChannelRange {
    int low, high;
    bool holds(int v) const { return v >= low && v <= high; }
};

// Limits stay within what five bits hold: channel 30 with tolerance 4 gives 26..31, channel 2
// gives 0..6.
ChannelRange rangeAround(int channel, int tolerance) {
    return {std::max(0, channel - tolerance), std::min(31, channel + tolerance)};
}

} // namespace

SInt16 replaceColor16(GWorldPtr world, const Rect* rect, SInt16 target, SInt16 newColour, SInt16 tolerance) {
    if (!world || !rect) return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    // The loop loads and stores two bytes per pixel, so a world of another depth must be turned
    // away before it.
    if (!pm || !*pm || (**pm).pixelSize != 16) return 0;
    Rect area;
    if (!SectRect(rect, &(**pm).bounds, &area)) return 0;
    const int tol = std::max<int>(0, tolerance);
    const auto t = UInt16(target);
    const ChannelRange red = rangeAround((t >> 10) & 31, tol);
    const ChannelRange green = rangeAround((t >> 5) & 31, tol);
    const ChannelRange blue = rangeAround(t & 31, tol);
    // The spare top bit of a stored pixel is the first stored byte's bit 7: replaced pixels clear it.
    const auto replacement = UInt16(UInt16(newColour) & 0x7FFF);
    for (int v = area.top; v < area.bottom; ++v) {
        for (int h = area.left; h < area.right; ++h) {
            UInt8* p = pixelAddress(pm, h, v);
            const UInt16 pixel = load16(p);
            if (red.holds((pixel >> 10) & 31) && green.holds((pixel >> 5) & 31) && blue.holds(pixel & 31))
                store16(p, replacement);
        }
    }
    return 0;
}

} // namespace q7n::learndiff
