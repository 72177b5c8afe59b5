// Fixture of the drawing-pass tests: an offscreen 32-bit world of 640 x 480 filled with a dark
// grey, R = 500, the default frame colours, the stage at a fixed position on side A, and pixel
// probes.
#pragma once

#include <optional>
#include <vector>

#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "imaging/quartz/port_painter.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_info.h"
#include "model/objects/universal_handle.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {

constexpr RGBColor kBase{0x2020, 0x2020, 0x2020};
constexpr RGBColor kGreen{0, 0xFFFF, 0};
constexpr RGBColor kRed{0xFFFF, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kYellow{0xFFFF, 0xFFFF, 0};
constexpr LongPoint kStage{100000, 80000};
constexpr int kCapsLockKey = 57;

inline bool same(RGBColor a, RGBColor b) {
    return (a.red >> 8) == (b.red >> 8) && (a.green >> 8) == (b.green >> 8) && (a.blue >> 8) == (b.blue >> 8);
}

class DrawPassTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // Smoothed lines and rounded outlines draw through contexts over the world's pixels.
        q7n::quartz::registerQuartz();
        boardview::iniFrameColor();
        const Rect bounds{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        saved.emplace();
        clear(kBase);
        setRealPos(kStage);
        gSide = 0;
    }
    void TearDown() override {
        input::inputState().reset();
        saved.reset();
        DisposeGWorld(world);
        BoardViewTest::TearDown();
    }

    void clear(RGBColor c) {
        SetGWorld(world, nullptr);
        const Rect all{0, 0, 480, 640};
        RGBForeColor(&c);
        PaintRect(&all);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
    }
    RGBColor px(short h, short v) {
        SetGWorld(world, nullptr);
        RGBColor c{};
        GetCPixel(h, v, &c);
        return c;
    }
    bool untouched(short h, short v) { return same(px(h, v), kBase); }
    // Pixels of r (exclusive right and bottom) that differ from the base colour.
    int changed(Rect r) {
        int n = 0;
        for (short v = r.top; v < r.bottom; ++v)
            for (short h = r.left; h < r.right; ++h) n += !untouched(h, v);
        return n;
    }
    int countColour(Rect r, RGBColor c) {
        int n = 0;
        for (short v = r.top; v < r.bottom; ++v)
            for (short h = r.left; h < r.right; ++h) n += same(px(h, v), c);
        return n;
    }

    // An object of the current side with a 100-byte information record, at a move point.
    OBJ** object(SInt16 kind, Rect frame, LongPoint move = kStage) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = frame;
        (**o).moveX = move.h;
        (**o).moveY = move.v;
        setBeginningDay(o);
        return o;
    }
    void attach(OBJ** o, SInt32 type) {
        auto a = reinterpret_cast<UniObj**>(NewHandleClear(kUniHeaderSize));
        (**a).type = type;
        addUniversalHandleTypes(o, a);
    }
    bool pass() { return boardview::drawObj(world); }

    GWorldPtr world = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved;
    hooks::Hooks<boardview::DrawKindHooks>::Scoped savedKinds;
    hooks::Hooks<boardview::DrawPassHooks>::Scoped savedPass;
};

} // namespace q7n::test
