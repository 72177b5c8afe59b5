// Paste area objects judged on generated camera fields. The field is a dark green board with camera
// noise; paste is grey deposits (the paste colour of a new area record) drawn where a case puts
// them, and the objects are made as the area editor makes them: kind 10, the pad as mask and frame,
// an area record with the editor's defaults, and the preference words the defaults write.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "camera/camera_kind.h"
#include "camera/doal_worlds.h"
#include "checks/measure/area_check.h"
#include "checks/measure/area_record.h"
#include "checks/measure/area_rendering.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "inspection/board_view_port.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "model/objects/measure_rejects.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/settings/block_finding_prefs.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {

// The board units of one board-world pixel on the tests' machine.
inline constexpr long kUnitsPerPixel = 5;

class AreaFieldTest : public StoreTest {
protected:
    static constexpr Rect kField{0, 0, 240, 320};
    static constexpr LongPoint kFieldAt{38000, 2000};

    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(kPrefersSize));
        // The paste area words of a new preference record (retry base R = 1).
        InitSolPasteParam();
        model::registerBlockFindingSettings();
        model::registerSolderPaintSettings();
        model::registerMeasureRejects();
        prefs::write<SInt32>(kPrefResolution, SInt32(1000 / kUnitsPerPixel));
        clock.advanceSeconds(1000);
        resetRun();
    }
    void TearDown() override {
        disposeAreaCheckState();
        DisposeAreaMeasureWorlds();
        if (board) DisposeGWorld(board);
        if (boardView) DisposeGWorld(boardView);
        gWorld = savedWorld;
        gVDWorld = savedVDWorld;
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // A new board world of the depth, the live frame and board world at once, and the scratch
    // worlds made at the same depth.
    void makeBoard(short depth) {
        ASSERT_EQ(NewGWorld(&board, depth, &kField, nullptr, nullptr, 0), noErr);
        gWorld = gVDWorld = board;
        screenDepth.emplace(depth);
        std::mt19937 noise(7);
        std::normal_distribution<double> n(0.0, 3.0);
        for (int v = kField.top; v < kField.bottom; ++v)
            for (int h = kField.left; h < kField.right; ++h)
                put(h, v, 30 + n(noise), 90 + n(noise), 40 + n(noise));
    }
    // A machine whose board world (half size, at (20, 20)) is not the live frame: the frame is the
    // field drawn on (board), full-resolution objects are judged in it.
    void makeFrameAndBoardView(short depth) {
        const Rect frame{0, 0, 480, 640}, view{20, 20, 260, 340};
        ASSERT_EQ(NewGWorld(&board, depth, &frame, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&boardView, depth, &view, nullptr, nullptr, 0), noErr);
        gVDWorld = board;
        gWorld = boardView;
        screenDepth.emplace(depth);
        std::mt19937 noise(11);
        std::normal_distribution<double> n(0.0, 3.0);
        for (int v = frame.top; v < frame.bottom; ++v)
            for (int h = frame.left; h < frame.right; ++h)
                put(h, v, 30 + n(noise), 90 + n(noise), 40 + n(noise));
    }
    // Grey paste (8-bit level 165 with camera noise) over the rectangle.
    void paste(Rect r) {
        std::mt19937 noise(UInt32(r.top * 1000 + r.left));
        std::normal_distribution<double> n(0.0, 3.0);
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) put(h, v, 165 + n(noise), 165 + n(noise), 165 + n(noise));
    }
    void put(int h, int v, double r, double g, double b) {
        auto c = [](double x) { return int(std::clamp(x, 0.0, 255.0)); };
        UInt8* p = pixelAddress(GetGWorldPixMap(board), h, v);
        if ((**GetGWorldPixMap(board)).pixelSize == 16) {
            store16(p, UInt16((c(r) >> 3) << 10 | (c(g) >> 3) << 5 | (c(b) >> 3)));
        } else {
            p[0] = 255, p[1] = UInt8(c(r)), p[2] = UInt8(c(g)), p[3] = UInt8(c(b));
        }
    }

    // An area object on the pad, as the editor makes it: the pad is its frame and its mask.
    OBJ** areaObject(Rect pad, bool withRecord = true) {
        OBJ** o = newObj();
        (**o).kind = kKindSOLD;
        (**o).rect = pad;
        (**o).moveX = kFieldAt.h;
        (**o).moveY = kFieldAt.v;
        RgnHandle mask = NewRgn();
        RectRgn(mask, &pad);
        (**o).maskRgn = obj::toId(mask);
        if (withRecord) {
            UniObj** u = newUniversalHandleTypes(o, SolPasteTypeUniversal);
            EXPECT_NE(u, nullptr);
            SolPasteParam& p = reinterpret_cast<AreaTypeUni*>(*u)->param;
            p.baseColor16 = measure::kDefaultBaseColor16;
            p.baseColor32 = measure::kDefaultBaseColor32;
            p.sense = measure::kDefaultSense;
            p.levelShift = measure::kDefaultLevelShift;
            p.outside = measure::kDefaultOutside;
            p.inside = measure::kDefaultInside;
            p.version = 0x0201; // green colour-up 2, format 1: taught values made at the first measurement
            p.set.posDiffX = measure::kDefaultPosDiff;
            p.set.posDiffY = measure::kDefaultPosDiff;
            p.set.shapeDiff = measure::kDefaultShapeDiff;
            p.result = p.set;
        }
        return o;
    }
    static SolPasteParam& record(OBJ** o) { return (**measure::areaRecordOf(o)).param; }

    // The run's part of one judgement: the NG state cleared before, the object finished after.
    void judge(OBJ** o) {
        (**o).flags &= ~UInt32(kObjFlagNG);
        (**o).ngCode = 0;
        EXPECT_TRUE(InspectAreaMeasure(o, board));
        (**o).inspected = 1;
    }
    // The same object judged again on a new rendering of its field, as the editor's trial does.
    void judgeAgain(OBJ** o) {
        for (OBJ** a = getHeadObj(); a; a = obj::next(a)) (**a).inspected = 0;
        gRechekStart10 = 1;
        judge(o);
    }
    static bool isNG(OBJ** o) { return ((**o).flags & kObjFlagNG) != 0; }
    void resetRun() {
        gSolderAreaResult = 0;
        gSolderAreaOrigin = 0;
        gSendSolderRate = 0;
    }

    // The scratch worlds are made at the main screen's depth.
    struct ScreenDepth {
        explicit ScreenDepth(short depth) {
            GDHandle screen = GetMainDevice();
            map = (**screen).gdPMap;
            saved = (**map).pixelSize;
            (**map).pixelSize = depth;
        }
        ~ScreenDepth() { (**map).pixelSize = saved; }
        PixMapHandle map;
        short saved;
    };

    FakeClock clock;
    GWorldPtr board = nullptr;
    GWorldPtr boardView = nullptr;
    GWorldPtr savedWorld = gWorld, savedVDWorld = gVDWorld;
    std::optional<ScreenDepth> screenDepth;
    ScopedValue<UInt8> fw{isFWVideo, 1};
    ScopedValue<SInt32> doal{gHasDOAL, 0};
    ScopedValue<SInt16> analysis{Analysis, 0};
    ScopedValue<SInt32> turbo{turboSw, 0};
    ScopedValue<UInt8> recheck10{gRechekStart10, 0};
    ScopedValue<std::uint32_t> lastTick{gLastTickForAreaMeasure, 0};
    hooks::Hooks<inspection::BoardViewPort>::Scoped keepBoardView;
    hooks::Hooks<imaging::BlockFindingHooks>::Scoped keepFinder;
    hooks::Hooks<imaging::SolderPaintHooks>::Scoped keepPaint;
    hooks::Hooks<measure::AreaCheckHooks>::Scoped keepOverlay;
};

} // namespace q7n::test
