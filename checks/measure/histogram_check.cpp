// The histogram check: the 32-bin grey table of an object's shape and the share inside a window.
#include "checks/measure/histogram_check.h"

#include <cstdio>
#include <cstring>

#include "imaging/pixels/pixel_area.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/object_shape.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::measure {

namespace {

// Grey bin of an 8-bit R + G + B sum: the mean, truncated, on the 5-bit scale.
constexpr std::array<std::uint8_t, 766> kGreyBin8 = [] {
    std::array<std::uint8_t, 766> t{};
    for (std::size_t s = 0; s < t.size(); ++s) t[s] = std::uint8_t((s / 3) >> 3);
    return t;
}();

bool hasOwnShape(OBJ** obj) {
    const SInt16 kind = (**obj).kind;
    return kind == kKindOVAL || kind == kKindRGN || kind == kKindPOLY;
}

// The object's shape painted black on white into a new 32-bit world of rect's bounds; null when
// the world cannot be made.
GWorldPtr paintedShape(OBJ** obj, const Rect& rect) {
    GWorldPtr shape = nullptr;
    if (NewGWorld(&shape, 32, &rect, nullptr, nullptr, 0) != noErr) return nullptr;
    q7n::inspection::paintObjShape(obj, shape, rect);
    return shape;
}

int greyBin(const UInt8* p, int bytesPerPixel) {
    if (bytesPerPixel == 4) return kGreyBin8[std::size_t(p[1] + p[2] + p[3])];
    const px::Levels c = px::levelsAt(p, bytesPerPixel);
    return (c.r + c.g + c.b) / 3;
}

// The bin of a pixel for the kind: grey for 0, else the red, green or blue level on the 5-bit
// scale; -1 (not counted) when that channel level is 0.
int binOf(const UInt8* p, int bytesPerPixel, int kind) {
    if (kind == 0) return greyBin(p, bytesPerPixel);
    int level = 0;
    if (bytesPerPixel == 4) {
        level = p[kind] >> 3;
    } else {
        const px::Levels c = px::levelsAt(p, bytesPerPixel);
        level = kind == 1 ? c.r : (kind == 2 ? c.g : c.b);
    }
    return level == 0 ? -1 : level;
}

void countRect(const px::PixelArea& area, int kind, Histogram32& table) {
    const int bpp = area.bytesPerPixel();
    for (int v = area.r.top; v < area.r.bottom; ++v) {
        const UInt8* p = area.at(area.r.left, v);
        if (bpp == 4 && kind == 0) {
            for (int h = area.r.left; h < area.r.right; ++h, p += 4)
                ++table[kGreyBin8[std::size_t(p[1] + p[2] + p[3])]];
        } else {
            for (int h = area.r.left; h < area.r.right; ++h, p += bpp)
                if (const int b = binOf(p, bpp, kind); b >= 0) ++table[std::size_t(b)];
        }
    }
}

void countShape(const px::PixelArea& area, const px::PixelArea& shape, int kind, Histogram32& table) {
    const int bpp = area.bytesPerPixel();
    for (int v = area.r.top; v < area.r.bottom; ++v) {
        const UInt8* p = area.at(area.r.left, v);
        const UInt8* m = shape.at(area.r.left, v);
        for (int h = area.r.left; h < area.r.right; ++h, p += bpp, m += 4)
            if (m[1] == 0)
                if (const int b = binOf(p, bpp, kind); b >= 0) ++table[std::size_t(b)];
    }
}

} // namespace

Histogram32 histogramOf(GWorldPtr world, OBJ** obj, int kind) {
    Histogram32 table{};
    if (kind < 0 || kind > 3 || !world || !obj || !*obj) return table;
    const Rect rect = (**obj).rect;
    px::PixelArea area;
    if (!px::areaOf(GetGWorldPixMap(world), rect, area) || area.empty()) return table;
    if (!hasOwnShape(obj)) {
        countRect(area, kind, table);
        return table;
    }
    GWorldPtr painted = paintedShape(obj, rect);
    if (!painted) return table;
    px::PixelArea shape;
    if (px::areaOf(GetGWorldPixMap(painted), area.r, shape)) countShape(area, shape, kind, table);
    DisposeGWorld(painted);
    return table;
}

int histogramShare(const Histogram32& table, double lo, double hi) {
    std::uint64_t total = 0, inside = 0;
    for (std::size_t b = 0; b < table.size(); ++b) {
        total += table[b];
        const double level = double(b) * 0.03125;
        if (lo <= level && level <= hi) inside += table[b];
    }
    if (total == 0) return -1;
    // In whole numbers: a share like 290 of 1,000 is 29, where 0.29 x 100 in floating point
    // truncates to 28.
    return int(inside * 100 / total);
}

} // namespace q7n::measure

Ptr getHistogramTable32(GrafPtr world, OBJ** obj, int kind) {
    const q7n::measure::Histogram32 table = q7n::measure::histogramOf(world, obj, kind);
    Ptr block = NewPtr(Size(sizeof(table)));
    if (block) std::memcpy(block, table.data(), sizeof(table));
    return block;
}

Boolean HistogramCheckObj(GrafPtr world, OBJ** obj) {
    using namespace q7n::measure;
    if (!obj || !*obj) return true;
    const double lo = q7n::obj::get<SInt8>(obj, kObjHistogramLower) / 100.0;
    const double hi = q7n::obj::get<SInt8>(obj, kObjHistogramUpper) / 100.0;
    const int required = q7n::obj::get<UInt8>(obj, kObjHistogramRequired);
    const int measured = histogramShare(histogramOf(world, obj, 0), lo, hi);
    // A shape that covers no pixel proves nothing: it fails with share 0.
    const int share = measured < 0 ? 0 : measured;
    if (measured < 0 || share < required) {
        (**obj).flags |= kObjFlagNG;
        (**obj).ngCode = kHistogramNgCode;
        char key[1024];
        char text[1100];
        GetCStringsByKey(kHistogramNgKey, key);
        std::snprintf(text, sizeof(text), "%s %d%%", key, share);
        setUniInspectionResultMessage(kHistogramMessageSlot, text);
    }
    (**obj).score = share;
    return true;
}
