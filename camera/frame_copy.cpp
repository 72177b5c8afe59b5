/*
 * Copies a digitiser frame into a 16- or 32-bit world, picking the nearest source pixel when the
 * sizes differ. The checks come before the first write, so a refused call leaves the world as it
 * was. A table of source columns is built once; each row then takes a whole-row copy, a per-pixel
 * copy or a packing to 16 bits.
 */
#include "camera/frame_copy.h"

#include "imaging/pixels/pixels.h"
#include "platform/toolbox/quickdraw.h"

#include <cstring>
#include <vector>

namespace q7n::camera {

bool copyFrameToWorld(const ArgbFrame& frame, GWorldPtr world, bool turn180) {
    if (!world || !frame.pixels || frame.width <= 0 || frame.height <= 0) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm) return false;
    const PixMap& map = **pm;
    const int depth = map.pixelSize;
    if (depth != 16 && depth != 32) return false;
    const int w = map.bounds.right - map.bounds.left;
    const int h = map.bounds.bottom - map.bounds.top;
    if (w <= 0 || h <= 0 || !map.baseAddr) return false;
    const std::size_t srcRow = frame.rowBytes ? frame.rowBytes : std::size_t(frame.width) * 4;
    // The source column of each world column, computed once.
    std::vector<int> columns(std::size_t(w), 0);
    for (int x = 0; x < w; ++x) {
        // The 64-bit product keeps a wide frame from overflowing. From 640 columns to 320, x = 319
        // reads column 638, or column 1 when turned.
        const int sx = int(std::int64_t(x) * frame.width / w);
        columns[std::size_t(x)] = turn180 ? frame.width - 1 - sx : sx;
    }
    const bool sameSize = w == frame.width && h == frame.height && !turn180;
    for (int y = 0; y < h; ++y) {
        int sy = int(std::int64_t(y) * frame.height / h);
        if (turn180) sy = frame.height - 1 - sy;
        const std::uint8_t* src = frame.pixels + std::size_t(sy) * srcRow;
        auto* dst = reinterpret_cast<std::uint8_t*>(map.baseAddr) + std::ptrdiff_t(y) * map.rowBytes;
        if (depth == 32) {
            if (sameSize) {
                std::memcpy(dst, src, std::size_t(w) * 4);
                continue;
            }
            for (int x = 0; x < w; ++x) std::memcpy(dst + x * 4, src + columns[std::size_t(x)] * 4, 4);
        } else {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = src + columns[std::size_t(x)] * 4;
                // Five bits per channel, alpha dropped: red 255, green 128, blue 0 pack to 0x7E00.
                store16(dst + x * 2, UInt16(((p[1] >> 3) << 10) | ((p[2] >> 3) << 5) | (p[3] >> 3)));
            }
        }
    }
    return true;
}

} // namespace q7n::camera
