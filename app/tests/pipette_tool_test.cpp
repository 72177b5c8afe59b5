// The stamp kinds' colour pick on the started application's main window, offscreen: a scripted
// press and circular drag over an object on the board view shows the pipette cursor, paints the
// pixels of the picked colour into the live view's layer while the button is held, and leaves
// the colour, the pick size and the press point in the object; the arrow comes back after.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <cstring>
#include <functional>
#include <map>

#include "app/main_window_controller.h"
#include "app/tests/started_application_fixture.h"
#include "checks/stampkinds/pipette.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/pick_fields.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::pipette_tool {
namespace {

// Fixture that paints a synthetic board picture with one coloured pad and puts an object around
// the pad, so the test knows each pixel the pick can meet. Its helpers turn window points into the
// global points the input state takes, and read back what the pick painted into the live view's
// layer.
class PipetteTool : public StartedApplicationTest {
protected:
    void SetUp() override {
        StartedApplicationTest::SetUp();
        tv_ = tvRect;
        // The pad and the object's margin must fit in the view: the object reaches 160 + 20 = 180
        // pixels across and 120 + 20 = 140 down, inside the 200 by 150 required here.
        ASSERT_GT(tv_.right - tv_.left, 200);
        ASSERT_GT(tv_.bottom - tv_.top, 150);
        // The board world covers the board view; window and world coordinates are one.
        ASSERT_EQ(NewGWorld(&board_, 32, &tv_, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(board_);
        pad_ = Rect{short(tv_.top + 60), short(tv_.left + 80), short(tv_.top + 120), short(tv_.left + 160)};
        for (short v = tv_.top; v < tv_.bottom; ++v)
            for (short h = tv_.left; h < tv_.right; ++h) {
                // Rows are stepped by the pixmap's own row bytes, which may exceed width times
                // four, and both offsets count from the view's corner because the world's bounds
                // start at tv_, not at zero.
                auto* p = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) +
                          std::size_t(v - tv_.top) * GetPixRowBytes(pm) + std::size_t(h - tv_.left) * 4;
                const bool pad = PtInRect(Point{v, h}, &pad_);
                // Bytes run alpha, red, green, blue: the pad is 200, 40, 40 and the background 40,
                // 120, 50, far enough apart that a pick on the pad should not take in the
                // background.
                p[0] = 0xFF, p[1] = pad ? 200 : 40, p[2] = pad ? 40 : 120, p[3] = pad ? 40 : 50;
            }
        obj_ = newObj();
        (**obj_).viewRect = Rect{short(pad_.top - 20), short(pad_.left - 20), short(pad_.bottom + 20),
                                 short(pad_.right + 20)};
        const q7n::qd::SavedPort saved;
        SetPort(GetWindowPort(gMainWin));
        // GetMouse answers in the current port's coordinates, so with the mouse at global zero it
        // yields the window's offset negated. A window whose content starts at global h 100 gives
        // origin_.h = -100, and global() maps window h 30 to 130.
        input::inputState().mouseMoved(Point{0, 0});
        GetMouse(&origin_);
    }
    void TearDown() override {
        disposeObj(obj_);
        DisposeGWorld(board_);
        StartedApplicationTest::TearDown();
    }
    Point global(Point window) const {
        return Point{short(window.v - origin_.v), short(window.h - origin_.h)};
    }
    bool paintedBlue(Point window) const {
        auto& main = hooks::Hooks<qd::MainWindowHooks>::get();
        CGImageRef image = main.viewImage(qd::mainView(2));
        if (image == nullptr) return false;
        const auto* p = static_cast<const std::uint8_t*>(cg::imagePixels(image)) +
                        std::size_t(window.v - tv_.top) * CGImageGetBytesPerRow(image) +
                        std::size_t(window.h - tv_.left) * 4;
        UInt32 word;
        // Copied out as one word so the comparison with the paint constant needs no alignment or
        // aliasing assumptions.
        std::memcpy(&word, p, 4);
        return word == stampkinds::kPipettePaintBlue;
    }

    GWorldPtr board_ = nullptr;
    OBJ** obj_ = nullptr;
    Rect tv_{}, pad_{};
    Point origin_{};
};

TEST_F(PipetteTool, ACircularDragPreviewsThePadAndLeavesThePick) {
    ScopedValue<GWorldPtr> shown(gWorld, board_);
    auto& in = input::inputState();
    const Point press{short(pad_.top + 30), short(pad_.left + 30)};
    const Point to{press.v, short(press.h + 20)};
    // inPad lies 45 pixels across and 25 up from the press, well outside the 20-pixel drag, so
    // blue there comes from matching colour, not from being dragged over. beside is still inside
    // the object's rect but on the background.
    const Point inPad{short(pad_.top + 5), short(pad_.right - 5)}, beside{short(pad_.bottom + 10), press.h};
    // The starting values are the failing ones, so a step that never runs fails the expectations
    // below.
    bool padBlue = false, besideBlue = true;
    QPoint hotSpot{-1, -1};
    // Keyed by the pump's call count, since the pick holds control until the button is released.
    // The picture is sampled at call 10 before the release, while the preview is still up.
    const std::map<int, std::function<void()>> steps{
        {2, [&] { in.mouseMoved(global(press)); }},
        {4,
         [&] {
             if (const QCursor* c = QGuiApplication::overrideCursor()) hotSpot = c->hotSpot();
             in.buttonPressed(global(press));
         }},
        {6, [&] { in.mouseMoved(global(to)); }},
        {10,
         [&] {
             padBlue = paintedBlue(inPad);
             besideBlue = paintedBlue(beside);
             in.buttonReleased(global(to));
         }},
    };
    int polls = 0;
    in.setPump([&] {
        const auto step = steps.find(++polls);
        if (step != steps.end()) step->second();
    });
    const short picked = get_spuit_color2(obj_, 31, 16);
    // The pump captures locals of this test by reference, so it has to go before they do.
    in.setPump(nullptr);
    in.flushButtonEvents();

    EXPECT_EQ(picked, 1);
    EXPECT_EQ(hotSpot, QPoint(0, 15)) << "the pipette's tip";
    EXPECT_TRUE(padBlue);
    EXPECT_FALSE(besideBlue);
    EXPECT_EQ(obj::get<SInt16>(obj_, obj::pick::kRed), 200);
    EXPECT_EQ(obj::get<SInt16>(obj_, obj::pick::kGreen), 40);
    // The press is kept relative to the object's view rect: 30 into the pad plus the 20 margin
    // gives 50 both ways.
    EXPECT_EQ(obj::get<SInt16>(obj_, obj::pick::kPressH), press.h - (**obj_).viewRect.left);
    EXPECT_EQ(obj::get<SInt16>(obj_, obj::pick::kPressV), press.v - (**obj_).viewRect.top);
    EXPECT_GT(obj::get<SInt16>(obj_, obj::pick::kSize), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace q7n::test::pipette_tool
