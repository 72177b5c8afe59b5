// The colour pipette on the started application's main window, offscreen: a scripted press, drags
// and release on the live view sample the object's picture (the sample square from the drag, the
// tolerance, the click position), paint what the colour selects into the live view's layer, show
// the pipette's cursor meanwhile, and take nothing from a click outside the live view or without
// a picture; the single-dot pipette reads the work world at its click.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <array>
#include <cstring>
#include <functional>
#include <map>

#include "app/main_window_controller.h"
#include "app/tests/started_application_fixture.h"
#include "checks/color/spuit_tool.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_zoom.h"
#include "machine/lighting_state.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

// Opaque pixel words as the worlds hold them (bytes A, R, G, B).
void putPixel(GWorldPtr world, int x, int y, int r, int g, int b) {
    PixMapHandle pm = GetGWorldPixMap(world);
    auto* p = reinterpret_cast<std::uint8_t*>(GetPixBaseAddr(pm)) + std::size_t(y) * GetPixRowBytes(pm) +
              std::size_t(x) * 4;
    p[0] = 0xFF, p[1] = std::uint8_t(r), p[2] = std::uint8_t(g), p[3] = std::uint8_t(b);
}

class SpuitTool : public StartedApplicationTest {
protected:
    void SetUp() override {
        StartedApplicationTest::SetUp();
        Rect bounds{0, 0, 240, 320};
        ASSERT_EQ(NewGWorld(&picture_, 32, &bounds, nullptr, nullptr, 0), noErr);
        savedWorld_ = gVDWorld;
        gVDWorld = picture_;
        tv_ = tvRect;
        ASSERT_GT(tv_.right - tv_.left, 100);
        // The object's rectangle as the live view shows it, for a zoomed object.
        object_ = Rect{40, 60, 100, 180};
        view_ = object_;
        RectToViewRect(&view_, short(1));
        // Window coordinates of the port the pipette reads, from global positions.
        const q7n::qd::SavedPort saved;
        SetPort(GetWindowPort(gMainWin));
        input::inputState().mouseMoved(Point{0, 0});
        GetMouse(&origin_);
    }
    void TearDown() override {
        gVDWorld = savedWorld_;
        DisposeGWorld(picture_);
        StartedApplicationTest::TearDown();
    }
    // The global position of a window point.
    Point global(Point window) const {
        return Point{short(window.v - origin_.v), short(window.h - origin_.h)};
    }
    // The window point over image pixel (x, y) of the object (its top-left pixel for a scaled view).
    Point over(int x, int y) const {
        const double sx = double(view_.right - view_.left) / (object_.right - object_.left);
        const double sy = double(view_.bottom - view_.top) / (object_.bottom - object_.top);
        return Point{short(view_.top + std::ceil((y - object_.top) * sy)),
                     short(view_.left + std::ceil((x - object_.left) * sx))};
    }
    // Runs a sampling with the script: at each poll of the input-state service the step of that
    // number, if any.
    bool run(color::SpuitColor& spuit, std::map<int, std::function<void()>> steps, int angle = 0) {
        int polls = 0;
        input::inputState().setPump([&] {
            const auto step = steps.find(++polls);
            if (step != steps.end()) step->second();
        });
        const bool sampled = spuit.spuitInRect(object_, angle, 1, true, 0);
        // The script's steps end with the call; a sampling that ended at its click leaves the
        // button held.
        auto& in = input::inputState();
        in.setPump(nullptr);
        if (in.button()) in.buttonReleased(in.mouse());
        in.flushButtonEvents();
        return sampled;
    }

    GWorldPtr picture_ = nullptr;
    GWorldPtr savedWorld_ = nullptr;
    ScopedValue<SInt32> doal_{gHasDOAL, 0};
    Rect tv_{}, object_{}, view_{};
    Point origin_{};
};

TEST_F(SpuitTool, DragsOfNineAndSixtyPixelsAverageSquaresOfOneAndSix) {
    // Red with one green pixel under the click.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) putPixel(picture_, x, y, 200, 0, 0);
    const Point click = over(100, 70);
    putPixel(picture_, 100, 70, 0, 200, 0);
    color::SpuitColor spuit;
    struct Seen {
        int red, green, range;
    };
    std::vector<Seen> seen;
    QPoint hotSpot{-1, -1};
    auto& in = input::inputState();
    const auto note = [&] { seen.push_back({spuit.red(), spuit.green(), spuit.range()}); };
    const bool sampled = run(spuit, {{2, [&] { in.mouseMoved(global(click)); }},
                                     {4, [&] { in.buttonPressed(global(click)); }},
                                     {6,
                                      [&] {
                                          in.mouseMoved(global(Point{click.v, short(click.h + 9)}));
                                      }},
                                     {9,
                                      [&] {
                                          note();
                                          if (const QCursor* c = QGuiApplication::overrideCursor())
                                              hotSpot = c->hotSpot();
                                          in.mouseMoved(global(Point{short(click.v + 60), click.h}));
                                      }},
                                     {12, [&] {
                                          note();
                                          in.buttonReleased(global(Point{short(click.v + 60), click.h}));
                                      }}});
    ASSERT_TRUE(sampled);
    ASSERT_EQ(seen.size(), 2u);
    // Nine pixels: the one green pixel under the click.
    EXPECT_EQ(seen[0].red, 0);
    EXPECT_EQ(seen[0].green, 200);
    // Sixty: a square of six view pixels, so k x k picture pixels of which one is green.
    const int k =
        std::max(1, int(std::ceil(6.0 * (object_.right - object_.left) / (view_.right - view_.left))));
    EXPECT_EQ(seen[1].green, 200 / (k * k));
    EXPECT_EQ(seen[1].red, 200 * (k * k - 1) / (k * k));
    // The tolerance grows with the drag: about twice its length in picture pixels.
    EXPECT_LT(seen[0].range, seen[1].range);
    EXPECT_EQ(spuit.range(), seen[1].range);
    EXPECT_EQ(spuit.point_x(), click.h - object_.left);
    EXPECT_EQ(spuit.point_y(), click.v - object_.top);
    // The pipette's cursor while sampling, the arrow after.
    EXPECT_EQ(hotSpot, QPoint(1, 15));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The live view's layer image at a window point: whether it shows the paint colour.
bool paintedAt(Point window, const Rect& tv, UInt32 paint) {
    auto& main = hooks::Hooks<qd::MainWindowHooks>::get();
    CGImageRef image = main.viewImage(qd::mainView(2));
    if (image == nullptr) return false;
    const auto* p = static_cast<const std::uint8_t*>(cg::imagePixels(image)) +
                    std::size_t(window.v - tv.top) * CGImageGetBytesPerRow(image) +
                    std::size_t(window.h - tv.left) * 4;
    UInt32 word;
    std::memcpy(&word, p, 4);
    return word == paint;
}

TEST_F(SpuitTool, BrightnessOnlyPaintsEveryHueOfTheSameBrightness) {
    // Thirds of the object: bright red, bright green, dark red.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const int third = (x - object_.left) * 3 / (object_.right - object_.left);
            third <= 0   ? putPixel(picture_, x, y, 255, 0, 0)
            : third == 1 ? putPixel(picture_, x, y, 0, 255, 0)
                         : putPixel(picture_, x, y, 90, 0, 0);
        }
    const Point click = over(object_.left + 10, 70);
    const Point green = over(object_.left + 60, 70), dark = over(object_.right - 10, 70);
    constexpr UInt32 kBlue = 0xFF0000FFu;
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        SpuitProc proc{nullptr, nullptr, mode, nullptr};
        color::SpuitColor spuit;
        spuit.setMyProc(&proc);
        spuit.setPaintColor(kBlue);
        auto& in = input::inputState();
        bool green_ = false, dark_ = false, red_ = false;
        const Point to{click.v, short(click.h + 12)};
        ASSERT_TRUE(run(spuit, {{2, [&] { in.mouseMoved(global(click)); }},
                                {4, [&] { in.buttonPressed(global(click)); }},
                                {6, [&] { in.mouseMoved(global(to)); }},
                                {9, [&] {
                                     red_ = paintedAt(click, tv_, kBlue);
                                     green_ = paintedAt(green, tv_, kBlue);
                                     dark_ = paintedAt(dark, tv_, kBlue);
                                     in.buttonReleased(global(to));
                                 }}}));
        EXPECT_TRUE(red_);
        EXPECT_EQ(green_, mode == 2);
        EXPECT_FALSE(dark_);
        EXPECT_EQ(spuit.red(), 255);
    }
}

TEST_F(SpuitTool, AClickOutsideTheLiveViewOrWithoutAPictureSamplesNothing) {
    struct Case {
        const char* what;
        Point click;
        bool picture;
    };
    const Point inside = over(100, 70);
    const Case cases[] = {
        {"outside the live view", Point{short(tv_.bottom + 5), short(tv_.left + 5)}, true},
        {"beside the object's picture", Point{short(tv_.top + 300), short(tv_.left + 400)}, true},
        {"no picture of that kind", inside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gVDWorld = c.picture ? picture_ : nullptr;
        color::SpuitColor spuit;
        auto& in = input::inputState();
        const Point to{c.click.v, short(c.click.h + 30)};
        EXPECT_FALSE(run(spuit, {{2, [&] { in.mouseMoved(global(c.click)); }},
                                 {4, [&] { in.buttonPressed(global(c.click)); }},
                                 {6, [&] { in.mouseMoved(global(to)); }},
                                 {9, [&] { in.buttonReleased(global(to)); }}}));
        EXPECT_EQ(spuit.red() + spuit.green() + spuit.blue() + spuit.range(), 0);
    }
    gVDWorld = picture_;
}

// The single-dot pipette reads the work world at the click, window and world coordinates being
// one; the point is kept relative to the object.
TEST_F(SpuitTool, TheSingleDotPipetteReadsTheWorkWorldAtTheClick) {
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) putPixel(picture_, x, y, 10, 20, 30);
    putPixel(picture_, 150, 90, 240, 120, 60);
    ScopedValue<GWorldPtr> work(gWorld, picture_);
    const Point click{90, 150};
    auto& in = input::inputState();
    int polls = 0;
    in.setPump([&] {
        if (++polls == 2) in.mouseMoved(global(click));
        if (polls == 4) in.buttonPressed(global(click));
    });
    color::SpuitColor spuit;
    EXPECT_FALSE(spuit.spuitAtPoint(object_, 0));
    in.setPump(nullptr);
    in.buttonReleased(global(click));
    in.flushButtonEvents();
    EXPECT_EQ(spuit.red(), 240);
    EXPECT_EQ(spuit.green(), 120);
    EXPECT_EQ(spuit.blue(), 60);
    EXPECT_EQ(spuit.point_x(), click.h - object_.left);
    EXPECT_EQ(spuit.point_y(), click.v - object_.top);
    EXPECT_EQ(spuit.range(), 0);
}

} // namespace
} // namespace q7n::test
