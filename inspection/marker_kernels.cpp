// Pixel kernels of the marker analysis.
#include "inspection/marker_kernels.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "imaging/fill/color_markers.h"
#include "imaging/pixels/pixel_area.h"
#include "inspection/marker_color.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/quickdraw.h"

namespace {

using q7n::px::PixelArea;

// The rectangle clipped to the map, for a 16- or 32-bit map with pixels.
bool areaOf(PixMapHandle map, const Rect* rect, PixelArea& a) {
    // A null rectangle is refused here, before the dereference, so the kernels treat it like an
    // unusable map.
    return rect && q7n::px::areaOf(map, *rect, a);
}

// The mark takes part in this test. At 16 bits a black pixel whose bit 15 is set (0x8000) counts
// as white; at 32 bits a white pixel whose alpha was cleared by rejectHiBit no longer does.
bool isWhite(const PixelArea& a, const UInt8* p) {
    if (a.depth() == 16) return p[0] != 0 || p[1] != 0;
    return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
}
void setWhite(const PixelArea& a, UInt8* p) {
    if (a.depth() == 16) {
        p[0] = 0x7F, p[1] = 0xFF;
    } else {
        p[0] = p[1] = p[2] = p[3] = 255;
    }
}
void setBlack(const PixelArea& a, UInt8* p) {
    if (a.depth() == 16) {
        p[0] = p[1] = 0;
    } else {
        p[0] = 255, p[1] = p[2] = p[3] = 0;
    }
}

void markBits(PixMapHandle map, const Rect* rect, bool set) {
    PixelArea a;
    if (!areaOf(map, rect, a)) return;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            if (a.depth() == 16)
                p[0] = set ? UInt8(p[0] | 0x80) : UInt8(p[0] & 0x7F);
            else
                p[0] = set ? 255 : 0;
        }
}

} // namespace

void rejectHiBit(PixMapHandle map, const Rect* rect) {
    markBits(map, rect, false);
}

void setHiBit(PixMapHandle map, const Rect* rect) {
    markBits(map, rect, true);
}

// The answer is 1 on every path, a missing rectangle or map included, so it tells nothing about
// success. Method 4 just writes pixels; the other methods leave the result of the colour analysis
// in gAutoCenter.
int toBandWhite(PixMapHandle map, const Rect* rect, short method, long level, short tolerance, short inset,
                unsigned char shape) {
    ClearMarkerErrorType();
    if (method == 3) {
        if (!rect) return 1;
        Rect window = *rect;
        gAutoCenter = myMachColor(map, &window, level, tolerance, inset, shape);
        return 1;
    }
    if (method != 4) {
        // A marker printed in one primary colour: the method is the colour's channel.
        if (!rect) return 1;
        q7n::inspection::installMarkerAnalysis();
        Rect window = *rect;
        // The level becomes a signed offset: 40 gives 13 - 16 = -3 and 90 gives 30 - 16 = 14.
        gAutoCenter = GetRGBMarker(map, &window, method, short(level / 3 - 16), shape);
        return 1;
    }
    PixelArea a;
    if (!areaOf(map, rect, a)) return 1;
    // Integer arithmetic on the 0 to 31 channel scale: level 40 gives 1240 / 100 = 12, so a mean
    // of 11 turns black and 12 turns white.
    const long threshold = level * 31 / 100;
    const bool deep16 = a.depth() == 16;
    UInt8 white[4] = {}, black[4] = {};
    setWhite(a, white);
    setBlack(a, black);
    const std::size_t pixBytes = deep16 ? 2 : 4;
    // Each row walked from its first pixel's address on.
    for (int v = a.r.top; v < a.r.bottom; ++v) {
        UInt8* p = a.at(a.r.left, v);
        for (int h = a.r.left; h < a.r.right; ++h, p += a.pb.pixBytes) {
            int mean;
            if (deep16) {
                const unsigned w = unsigned(p[0] << 8) | p[1];
                mean = int((((w >> 10) & 31) + ((w >> 5) & 31) + (w & 31)) / 3);
            } else {
                // Each channel is cut to 5 bits before the sum, so both depths compare on the same
                // scale: 255, 128, 0 gives (31 + 16 + 0) / 3 = 15.
                mean = ((p[1] >> 3) + (p[2] >> 3) + (p[3] >> 3)) / 3;
            }
            // The pixel's bytes chosen without a branch: on a noisy picture the threshold is
            // crossed at random.
            std::memcpy(p, mean < threshold ? black : white, pixBytes);
        }
    }
    return 1;
}

short cutNoiseDot(PixMapHandle map, const Rect* rect, short minimum) {
    PixelArea a;
    if (!areaOf(map, rect, a)) return 0;
    const int w = a.r.right - a.r.left, h = a.r.bottom - a.r.top;
    std::vector<UInt8> white;
    try {
        white.assign(std::size_t(w) * std::size_t(h), 0);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    for (int y = 0; y < h; ++y) {
        const UInt8* p = a.at(a.r.left, a.r.top + y);
        for (int x = 0; x < w; ++x, p += a.pb.pixBytes) white[std::size_t(y * w + x)] = isWhite(a, p);
    }
    // The outermost rows and columns are left out because they lack some of the eight neighbours.
    for (int y = 1; y < h - 1; ++y) {
        const UInt8* up = &white[std::size_t((y - 1) * w)];
        const UInt8* mid = up + w;
        const UInt8* down = mid + w;
        for (int x = 1; x < w - 1; ++x) {
            if (!mid[x]) continue;
            const int n =
                up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x + 1] + down[x - 1] + down[x] + down[x + 1];
            // A lone dot has n = 0 and goes from minimum 1 on; minimum 0 removes nothing, and 9
            // clears every inner white pixel.
            if (n < minimum) setBlack(a, a.at(a.r.left + x, a.r.top + y));
        }
    }
    return 0;
}

void mySeedCFill2(PixMapHandle map, const Rect* rect) {
    PixelArea a;
    if (!areaOf(map, rect, a) || a.empty()) return;
    // Along one line of pixels (a stepped pointer): black runs between two white pixels become
    // white.
    auto fillLine = [&](UInt8* first, std::ptrdiff_t step, int count) {
        UInt8* lastWhite = nullptr;
        UInt8* p = first;
        for (int i = 0; i < count; ++i, p += step) {
            if (!isWhite(a, p)) continue;
            // Without an earlier white the run is open and stays black, as does the run after the
            // last white: B W B B W B becomes B W W W W B.
            if (lastWhite)
                for (UInt8* k = lastWhite + step; k != p; k += step) setWhite(a, k);
            lastWhite = p;
        }
    };
    // Rows go first and the columns then read the filled result, so pixels whitened here can close
    // further gaps in the second pass; swapping the passes can change the picture.
    for (int v = a.r.top; v < a.r.bottom; ++v) fillLine(a.at(a.r.left, v), a.pb.pixBytes, a.width());
    for (int h = a.r.left; h < a.r.right; ++h) fillLine(a.at(h, a.r.top), a.pb.rowBytes, a.height());
}

UInt16* get_threadEnd() {
    return &q7n::qd::gThreadEnd;
}
