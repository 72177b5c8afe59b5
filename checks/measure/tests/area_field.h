// Paste fields for the area tests: a camera field of a board (dark solder resist) with printed
// paste deposits, and solder-paste area objects placed on it as the area editor makes them (kind
// 10, a mask region, the area record). The board world is the live frame unless a separate live
// frame twice its size is asked for (full-resolution objects are then placed in frame
// coordinates). The pixels are written as the camera layer keeps them: 32-bit alpha, red, green,
// blue, or 16-bit 1-5-5-5, high byte first.
//
// AreaField owns its worlds and objects and gives back every global it changes when it ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "checks/measure/area_rendering.h"
#include "imaging/fill/solder_paint.h"
#include "imaging/filters/hsl.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/run_results.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/objects/universal_handle.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace q7n::test::area {

// A 15-bit colour as the paste colour word holds it.
constexpr UInt16 rgb555(int r, int g, int b) {
    return UInt16((r & 31) << 10 | (g & 31) << 5 | (b & 31));
}

// Hue and lightness of a 15-bit colour in the paint engine's table.
struct HueLight {
    int hue;
    int light;
};
inline HueLight hueLight(UInt16 c) {
    MakeHSLTable16();
    const unsigned t = GetmyRGB2HSL16Table2()[c & 0x7FFF];
    return HueLight{int(t >> 10) & 31, int(t) & 31};
}
// The first 15-bit colour that satisfies pred; 0xFFFF when none does.
inline UInt16 findColour(const std::function<bool(UInt16 code, HueLight hl)>& pred) {
    for (unsigned c = 0; c < 0x8000; ++c)
        if (pred(UInt16(c), hueLight(UInt16(c)))) return UInt16(c);
    return 0xFFFF;
}

// The paint engine's words as a new machine's preferences hold them for the area measurement.
inline q7n::imaging::BlockFindingSettings areaBlockSettings() {
    q7n::imaging::BlockFindingSettings s;
    s.gapNarrow = 2;
    s.gapWide = 4;
    s.minArea = 25;
    s.minSide = 6;
    s.maxAspect = 15;
    s.maxGapPercent = 30;
    return s;
}
inline q7n::imaging::SolderPaintSettings areaPaintSettings() {
    q7n::imaging::SolderPaintSettings s;
    s.saturationBoost = 0;
    s.smoothingPasses = 1;
    s.longestStreak = 2;
    s.joinDistance = 3;
    return s;
}

class AreaField {
public:
    // depth 16 or 32; liveFrame: a separate live frame twice the board's size.
    explicit AreaField(short depth = 32, bool liveFrame = false, short width = 320, short height = 240)
        : savedVD_(gVDWorld), savedWorld_(gWorld), savedDOAL_(gHasDOAL), savedSide_(gSide),
          savedHead_(getHeadObjSide(0)), savedAnalysis_(Analysis) {
        blockBag().settings = areaBlockSettings;
        paintBag().paintSettings = areaPaintSettings;
        q7n::qd::resetDevices();
        if (depth == 16) SetDepth(GetMainDevice(), 16, 1, 1);
        DisposeAreaMeasureWorlds();
        const Rect board{0, 0, height, width};
        NewGWorld(&board_, depth, &board, nullptr, nullptr, 0);
        if (liveFrame) {
            const Rect frame{0, 0, short(2 * height), short(2 * width)};
            NewGWorld(&live_, depth, &frame, nullptr, nullptr, 0);
        }
        gWorld = board_;
        gVDWorld = live_ ? live_ : board_;
        gHasDOAL = 0;
        gSide = 0;
        setHeadObjSide(nullptr, 0);
        Analysis = 0;
        fill(board_, kResist, 3, 1);
        if (live_) fill(live_, kResist, 3, 2);
    }
    ~AreaField() {
        DisposeAreaMeasureWorlds();
        clearObj(getHeadObjSide(0));
        setHeadObjSide(savedHead_, 0);
        gSide = savedSide_;
        gVDWorld = savedVD_;
        gWorld = savedWorld_;
        gHasDOAL = savedDOAL_;
        Analysis = savedAnalysis_;
        if (live_) DisposeGWorld(live_);
        DisposeGWorld(board_);
        q7n::qd::resetDevices();
        blockBag().settings = savedBlock_;
        paintBag().paintSettings = savedPaint_;
    }
    AreaField(const AreaField&) = delete;
    AreaField& operator=(const AreaField&) = delete;

    GWorldPtr board() const { return board_; }
    // The paint engine's smoothing passes (the preference word) for this field.
    void setSmoothing(SInt32 passes) {
        paintBag().paintSettings = [passes] {
            q7n::imaging::SolderPaintSettings s = areaPaintSettings();
            s.smoothingPasses = passes;
            return s;
        };
    }
    GWorldPtr live() const { return gVDWorld; }

    // Paints a paste deposit of colour (15-bit) into world over r, each channel moved by up to
    // +-noise 8-bit levels.
    void paste(GWorldPtr world, Rect r, UInt16 colour, int noise = 0, unsigned seed = 7) {
        const int R = ((colour >> 10) & 31) * 255 / 31, G = ((colour >> 5) & 31) * 255 / 31,
                  B = (colour & 31) * 255 / 31;
        fillRect(world, r, R, G, B, noise, seed);
    }
    void paste(Rect r, UInt16 colour, int noise = 0) { paste(board_, r, colour, noise); }

    // A solder-paste area object over rect with the mask region (a rectangle, or mask when given)
    // at the field position field, paste colour, sense and level shift.
    OBJ** addArea(Rect rect, Rect maskRect, UInt16 colour, SInt32 sense = 0, SInt32 level = 0,
                  SInt32 field = 0) {
        OBJ** o = newObj();
        (**o).kind = kKindSOLD;
        (**o).rect = rect;
        (**o).moveX = field;
        (**o).moveY = 100;
        RgnHandle mask = NewRgn();
        RectRgn(mask, &maskRect);
        q7n::obj::setField(o, kObjMaskRgn, reinterpret_cast<Handle>(mask));
        UniObj** rec = newUniversalHandleTypes(o, SolPasteTypeUniversal);
        EXPECT_NE(rec, nullptr);
        auto* area = reinterpret_cast<AreaTypeUni*>(*rec);
        area->param.baseColor16 = SInt16(colour);
        area->param.sense = sense;
        area->param.levelShift = level;
        area->param.version = 2;
        return o;
    }
    static SolPasteParam& record(OBJ** o) {
        return reinterpret_cast<AreaTypeUni*>(*getUniversalHandle(o, SolPasteTypeUniversal))->param;
    }

    static UInt32 pixel(GWorldPtr world, short h, short v) {
        PixMapHandle pm = GetGWorldPixMap(world);
        const char* p = GetPixBaseAddr(pm) + long(v) * GetPixRowBytes(pm);
        return GetPixDepth(pm) == 16 ? load16(p + 2 * h) : load32(p + 4 * h);
    }

    // The board colour: dark green solder resist.
    static constexpr int kResist[3] = {28, 70, 36};

private:
    static q7n::imaging::BlockFindingHooks& blockBag() {
        return q7n::hooks::Hooks<q7n::imaging::BlockFindingHooks>::get();
    }
    static q7n::imaging::SolderPaintHooks& paintBag() {
        return q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::get();
    }
    static void fill(GWorldPtr world, const int (&c)[3], int noise, unsigned seed) {
        Rect b;
        GetPortBounds(world, &b);
        fillRect(world, b, c[0], c[1], c[2], noise, seed);
    }
    static void fillRect(GWorldPtr world, Rect r, int R, int G, int B, int noise, unsigned seed) {
        PixMapHandle pm = GetGWorldPixMap(world);
        Rect b;
        GetPortBounds(world, &b);
        SectRect(&r, &b, &r);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> jitter(-noise, noise);
        auto ch = [&](int v) { return std::clamp(v + (noise ? jitter(random) : 0), 0, 255); };
        const bool deep = GetPixDepth(pm) == 32;
        for (short v = r.top; v < r.bottom; ++v) {
            char* row = GetPixBaseAddr(pm) + long(v) * GetPixRowBytes(pm);
            for (short h = r.left; h < r.right; ++h) {
                const int r8 = ch(R), g8 = ch(G), b8 = ch(B);
                if (deep)
                    store32(row + 4 * h, 0xFF000000u | UInt32(r8) << 16 | UInt32(g8) << 8 | UInt32(b8));
                else
                    store16(row + 2 * h, rgb555(r8 >> 3, g8 >> 3, b8 >> 3));
            }
        }
    }

    GWorldPtr board_ = nullptr;
    GWorldPtr live_ = nullptr;
    GWorldPtr savedVD_;
    GWorldPtr savedWorld_;
    SInt32 savedDOAL_;
    long savedSide_;
    OBJ** savedHead_;
    SInt16 savedAnalysis_;
    decltype(q7n::imaging::BlockFindingHooks::settings) savedBlock_{blockBag().settings};
    decltype(q7n::imaging::SolderPaintHooks::paintSettings) savedPaint_{paintBag().paintSettings};
};

} // namespace q7n::test::area
