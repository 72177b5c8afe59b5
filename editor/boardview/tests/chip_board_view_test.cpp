// The chip objects of a field judged by the run on the simulated machine, drawn by the board view
// into a 32-bit port and probed by pixels: every chip its frame and its two electrode-end bars;
// the NG chips their marks (region frames red for colour, pink for size, the angle line); the
// chip moved across its pads the shift arrow alone; the good and the missing chip nothing inside.
#include <gtest/gtest.h>

#include <optional>

#include "checks/chip/chip_drawing.h"
#include "editor/boardview/find_areas.h"
#include "editor/boardview/frame_shapes.h"
#include "imaging/quartz/port_painter.h"
#include "inspection/run/tests/chip/chip_board_scene.h"
#include "platform/toolbox/port_scopes.h"

namespace q7n::test::chipboard {
namespace {

struct ViewRGB {
    int r, g, b;
};
constexpr RGBColor kChipViewBase{0x2020, 0x2020, 0x2020};
constexpr RGBColor kChipViewFrame{0xFFFF, 0xFFFF, 0};

class ChipBoardViewOnSimulator : public ChipBoardOnSimulator {
protected:
    void SetUp() override {
        ChipBoardOnSimulator::SetUp();
        q7n::quartz::registerQuartz();
        // The shift arrow is the board view's, as the application registers it.
        chip::chipDrawingHooks().ArrowLineAngle = [](float x1, float y1, float x2, float y2, float cx,
                                                     float cy, float angle) {
            boardview::ArrowLineAngle(x1, y1, x2, y2, cx, cy, angle);
        };
        const Rect bounds{0, 0, short(kFieldH), short(kFieldW)};
        ASSERT_EQ(NewGWorld(&view, 32, &bounds, nullptr, nullptr, 0), noErr);
        saved.emplace();
    }
    void TearDown() override {
        saved.reset();
        if (view) DisposeGWorld(view);
        ChipBoardOnSimulator::TearDown();
    }

    // The judged objects drawn as the board view draws them over the field at full size, with
    // their result marks shown.
    void drawObjects() {
        SetGWorld(view, nullptr);
        const Rect all{0, 0, short(kFieldH), short(kFieldW)};
        RGBForeColor(&kChipViewBase);
        PaintRect(&all);
        for (std::size_t i = 0; i < objects.size(); ++i) {
            (**objects[i]).flags |= kObjFlagPackGeometryMark;
            RGBForeColor(&kChipViewFrame);
            PenSize(1, 1);
            boardview::DrawObjFrame(view, objects[i], kKindCHIP, viewRect(i), 1, 0, 0, 0);
        }
    }
    Rect viewRect(std::size_t i) const { return chipObjectRect(kChipPlaces[i]); }

    ViewRGB px(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(view);
        const auto* p = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm)) +
                        std::ptrdiff_t(v) * GetPixRowBytes(pm) + 4 * h;
        return {p[1], p[2], p[3]};
    }
    static bool frameColour(ViewRGB c) { return c.r > 200 && c.g > 200 && c.b < 60; }
    static bool red(ViewRGB c) { return c.r > 200 && c.g < 60 && c.b < 60; }
    static bool pink(ViewRGB c) { return c.r > 200 && c.g > 100 && c.g < 160 && c.b > 100 && c.b < 160; }
    static bool base(ViewRGB c) { return c.r == 0x20 && c.g == 0x20 && c.b == 0x20; }
    template <class Test> int count(Rect r, Test t) const {
        int n = 0;
        for (int v = r.top; v < r.bottom; ++v)
            for (int h = r.left; h < r.right; ++h) n += t(px(h, v));
        return n;
    }
    static int area(Rect r) { return (r.right - r.left) * (r.bottom - r.top); }

    GWorldPtr view = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved;
    hooks::Hooks<chip::ChipDrawingHooks>::Scoped drawingScope;
};

TEST_F(ChipBoardViewOnSimulator, JudgedChipsShowTheirMarks) {
    openCamera(goodPath);
    captureField(good);
    teachChips();
    openCamera(faultyPath);
    captureField(faulty);
    judgeChips();
    drawObjects();

    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        const Rect r = viewRect(i);
        const int width = r.right - r.left, mid = (r.top + r.bottom) / 2;
        // The frame (the port's lines run along the rectangle's edges), and the electrode-end
        // bars 3 pixels wide beyond its short sides, where the frame itself never reaches.
        EXPECT_GE(count(Rect{short(r.top - 1), r.left, short(r.top + 1), r.right}, frameColour), width - 2);
        EXPECT_GE(count(Rect{short(r.bottom - 1), r.left, short(r.bottom + 1), r.right}, frameColour),
                  width - 2);
        EXPECT_GE(
            count(Rect{short(mid - 1), short(r.left - 4), short(mid + 1), short(r.left - 1)}, frameColour),
            2);
        EXPECT_GE(
            count(Rect{short(mid - 1), short(r.right + 2), short(mid + 1), short(r.right + 5)}, frameColour),
            2);
    }
    const auto inside = [&](std::size_t i) {
        Rect in = viewRect(i);
        InsetRect(&in, 3, 3);
        return in;
    };
    const auto marked = [&](std::size_t i) {
        const Rect in = inside(i);
        return area(in) - count(in, base);
    };
    // The good chip and the missing one: nothing inside their frames.
    EXPECT_EQ(marked(0), 0);
    EXPECT_EQ(marked(4), 0);
    // The turned chip: its body framed pink (size) and the red angle line across it.
    EXPECT_GE(count(inside(1), pink), 120);
    EXPECT_GE(count(inside(1), red), 20);
    // The recoloured chip: its body framed red, nothing pink.
    EXPECT_GE(count(inside(3), red), 150);
    EXPECT_EQ(count(inside(3), pink), 0);
    // The shifted chip: the arrow alone, upwards from the body's centre past the frame.
    const Rect shifted = viewRect(2);
    EXPECT_EQ(count(inside(2), red) + count(inside(2), pink), 0);
    EXPECT_GE(marked(2), 30);
    const Rect above{short(shifted.top - 12), short(shifted.left + 10), short(shifted.top - 1),
                     short(shifted.right - 10)};
    EXPECT_GE(area(above) - count(above, base), 8) << "the arrow reaches above the frame";
}

} // namespace
} // namespace q7n::test::chipboard
