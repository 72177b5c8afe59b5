// Pixel kernels of the marker analysis.
#include "inspection/marker_kernels.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "imaging/fill/colour_markers.h"
#include "inspection/marker_colour.h"
#include "platform/toolbox/quickdraw.h"

namespace {

struct KernelArea {
    UInt8* base = nullptr;
    long rowBytes = 0;
    int depth = 0;
    Rect bounds{};
    Rect r{};
    UInt8* at(int h, int v) const {
        return base + long(v - bounds.top) * rowBytes + long(h - bounds.left) * (depth / 8);
    }
};

// The rectangle clipped to the map, for a 16- or 32-bit map with pixels.
bool kernelAreaOf(PixMapHandle map, const Rect* rect, KernelArea& a) {
    if (!map || !*map || !rect || !(**map).baseAddr) return false;
    a.base = reinterpret_cast<UInt8*>((**map).baseAddr);
    a.rowBytes = (**map).rowBytes;
    a.depth = (**map).pixelSize;
    a.bounds = (**map).bounds;
    if (a.depth != 16 && a.depth != 32) return false;
    return SectRect(rect, &a.bounds, &a.r);
}

bool isWhite(const KernelArea& a, const UInt8* p) {
    if (a.depth == 16) return p[0] != 0 || p[1] != 0;
    return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
}
void setWhite(const KernelArea& a, UInt8* p) {
    if (a.depth == 16) {
        p[0] = 0x7F, p[1] = 0xFF;
    } else {
        p[0] = p[1] = p[2] = p[3] = 255;
    }
}
void setBlack(const KernelArea& a, UInt8* p) {
    if (a.depth == 16) {
        p[0] = p[1] = 0;
    } else {
        p[0] = 255, p[1] = p[2] = p[3] = 0;
    }
}

void markBits(PixMapHandle map, const Rect* rect, bool set) {
    KernelArea a;
    if (!kernelAreaOf(map, rect, a)) return;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            if (a.depth == 16)
                p[0] = set ? UInt8(p[0] | 0x80) : UInt8(p[0] & 0x7F);
            else
                p[0] = set ? 255 : 0;
        }
}

UInt16 gThreadEnd = 0;

} // namespace

void rejectHiBit(PixMapHandle map, const Rect* rect) {
    markBits(map, rect, false);
}

void setHiBit(PixMapHandle map, const Rect* rect) {
    markBits(map, rect, true);
}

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
        gAutoCenter = GetRGBMarker(map, &window, method, short(level / 3 - 16), shape);
        return 1;
    }
    KernelArea a;
    if (!kernelAreaOf(map, rect, a)) return 1;
    const long threshold = level * 31 / 100;
    for (int v = a.r.top; v < a.r.bottom; ++v)
        for (int h = a.r.left; h < a.r.right; ++h) {
            UInt8* p = a.at(h, v);
            int mean;
            if (a.depth == 16) {
                const unsigned w = unsigned(p[0] << 8) | p[1];
                mean = int((((w >> 10) & 31) + ((w >> 5) & 31) + (w & 31)) / 3);
            } else {
                mean = ((p[1] >> 3) + (p[2] >> 3) + (p[3] >> 3)) / 3;
            }
            if (mean < threshold)
                setBlack(a, p);
            else
                setWhite(a, p);
        }
    return 1;
}

short cutNoiseDot(PixMapHandle map, const Rect* rect, short minimum) {
    KernelArea a;
    if (!kernelAreaOf(map, rect, a)) return 0;
    const int w = a.r.right - a.r.left, h = a.r.bottom - a.r.top;
    std::vector<UInt8> white;
    try {
        white.assign(std::size_t(w) * std::size_t(h), 0);
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            white[std::size_t(y * w + x)] = isWhite(a, a.at(a.r.left + x, a.r.top + y));
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            if (!white[std::size_t(y * w + x)]) continue;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy) n += white[std::size_t((y + dy) * w + x + dx)];
            if (n < minimum) setBlack(a, a.at(a.r.left + x, a.r.top + y));
        }
    return 0;
}

void mySeedCFill2(PixMapHandle map, const Rect* rect) {
    KernelArea a;
    if (!kernelAreaOf(map, rect, a)) return;
    // Along one line of pixels: black runs between two white pixels become white.
    auto fillLine = [&](int count, const std::function<UInt8*(int)>& px) {
        int lastWhite = -1;
        for (int i = 0; i < count; ++i) {
            if (!isWhite(a, px(i))) continue;
            if (lastWhite >= 0)
                for (int k = lastWhite + 1; k < i; ++k) setWhite(a, px(k));
            lastWhite = i;
        }
    };
    for (int v = a.r.top; v < a.r.bottom; ++v)
        fillLine(a.r.right - a.r.left, [&](int i) { return a.at(a.r.left + i, v); });
    for (int h = a.r.left; h < a.r.right; ++h)
        fillLine(a.r.bottom - a.r.top, [&](int i) { return a.at(h, a.r.top + i); });
}

UInt16* get_threadEnd() {
    return &gThreadEnd;
}
