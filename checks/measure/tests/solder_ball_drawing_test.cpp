// The solder-ball object on a 32-bit board view: its icon, the ball count over its frame, the red
// cross on a machine that cannot check, and the found balls' circles blinking on a fake clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "camera/doal_flags.h"
#include "checks/measure/picture_sharpen.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/solder_ball_drawing.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace solder_ball_drawing_test {

using q7n::measure::SlblBall;

constexpr short kW = 320, kH = 240;
constexpr Rect kView{100, 100, 140, 140};
// A ball whose circle (6 outside) passes through (55, 44) and leaves its centre (55, 55) alone.
constexpr Rect kBallA{50, 50, 60, 60};
constexpr Rect kBallB{150, 200, 160, 210};

class SolderBallDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::qd::registerPortContexts();
        const Rect bounds{0, 0, kH, kW};
        ASSERT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
        saved_.emplace(world_);
        clear();
        SolderBall_InitDrawResult();
    }
    void TearDown() override {
        for (OBJ** o : objs_) {
            disposePointMemHandle(o);
            disposeObj(o);
        }
        saved_.reset();
        DisposeGWorld(world_);
    }
    void clear() {
        const Rect bounds{0, 0, kH, kW};
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        PaintRect(&bounds);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&white);
    }
    // An NG object of the kind whose block holds the balls (no block for nullptr).
    OBJ** object(SInt16 kind, const std::vector<SlblBall>* balls, bool ng = true) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = Rect{10, 10, 69, 69};
        if (ng) (**o).flags |= kObjFlagNG;
        if (balls) {
            Handle h = NewHandleClear(Size(q7n::measure::slblBlockSize(balls->size())));
            q7n::measure::writeSlblBlock(*h, *balls);
            (**o).pointMem = q7n::obj::toId(h);
        }
        objs_.push_back(o);
        return o;
    }
    static RGBColor at(int h, int v) {
        RGBColor c{};
        GetCPixel(short(h), short(v), &c);
        return c;
    }
    static bool red(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red > 0x7000 && c.green < 0x3000 && c.blue < 0x3000;
    }
    static bool black(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red < 0x1000 && c.green < 0x1000 && c.blue < 0x1000;
    }
    // The circle of a ball rectangle grown by g: its top middle is drawn, its centre not.
    static bool circleOf(const Rect& ball, int g) {
        const int mid = (ball.left + ball.right) / 2;
        return !black(mid, ball.top - g) && black(mid, (ball.top + ball.bottom) / 2);
    }
    // The count box lies just above the view rectangle's top-left corner.
    static bool countBox() {
        for (int h = kView.left; h < kView.left + 6; ++h)
            if (red(h, kView.top - 1)) return true;
        return false;
    }

    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
    std::vector<OBJ**> objs_;
    q7n::test::FakeClock clock_;
};

// What the board view shows of an object by its verdict and block: the count and circles only for
// an NG object with balls; a block of 0 balls, no block or an OK object show neither.
TEST_F(SolderBallDrawing, CountAndCirclesOnlyForFoundBalls) {
    const std::vector<SlblBall> none, two{{kBallA, 0, 0, 0}, {kBallB, 0, 0, 0}};
    struct Case {
        const char* name;
        const std::vector<SlblBall>* balls;
        bool ng;
        bool shown;
    };
    const Case cases[] = {
        {"two balls, NG", &two, true, true},
        {"block of 0 balls", &none, true, false},
        {"no block", nullptr, true, false},
        {"two balls, not NG", &two, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        SolderBall_InitDrawResult();
        OBJ** o = object(kKindSLBL, c.balls, c.ng);
        drawSloderBallType(o, kView, 1);
        EXPECT_EQ(countBox(), c.shown);
        EXPECT_EQ(circleOf(kBallA, 6), c.shown);
        EXPECT_EQ(circleOf(kBallB, 6), c.shown);
        // The frame is always drawn, in the port's colour.
        EXPECT_FALSE(black(kView.left, (kView.top + kView.bottom) / 2));
    }
}

// Only the current field's objects (show-result flag 1) draw their circles; the icon sits in the
// middle of the frame either way.
TEST_F(SolderBallDrawing, ResultOnlyWithTheShowFlag) {
    const std::vector<SlblBall> one{{kBallA, 0, 0, 0}};
    OBJ** o = object(kKindSLBL, &one);
    drawSloderBallType(o, kView, 2);
    EXPECT_FALSE(circleOf(kBallA, 6));
    EXPECT_TRUE(countBox());
    EXPECT_FALSE(black((kView.left + kView.right) / 2, (kView.top + kView.bottom) / 2)) << "the icon";
}

// The blink on the clock in use: one object refreshed every 0.25 s shows its circles on every
// other toggle; two objects drawn by turns each restart the cycle and always show theirs; mode 2
// and the flexible-board kind always show them.
TEST_F(SolderBallDrawing, BlinkCycleOnTheClock) {
    const std::vector<SlblBall> a{{kBallA, 0, 0, 0}}, b{{kBallB, 0, 0, 0}};
    OBJ** first = object(kKindSLBL, &a);
    OBJ** second = object(kKindSLBL, &b);
    OBJ** flex = object(kKindFLXD, &a);
    struct Step {
        OBJ** obj;
        unsigned char mode;
        bool shown;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one object",
         {{first, 0, true}, {first, 0, true}, {first, 0, false}, {first, 0, false}, {first, 0, true}}},
        {"two objects by turns",
         {{first, 0, true}, {second, 0, true}, {first, 0, true}, {second, 0, true}, {first, 0, true}}},
        {"mode 2", {{first, 2, true}, {first, 2, true}, {first, 2, true}, {first, 2, true}}},
        {"flexible board", {{flex, 0, true}, {flex, 0, true}, {flex, 0, true}, {flex, 0, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolderBall_InitDrawResult();
        int i = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(i++);
            clear();
            drawSloderBallResult(s.obj, s.mode, 0, 0, nullptr);
            const Rect ball = s.obj == second ? kBallB : kBallA;
            // Flexible-board spots are drawn 12 outside (the detail view).
            EXPECT_EQ(circleOf(ball, (**s.obj).kind == kKindFLXD ? 12 : 6), s.shown);
            clock_.advanceMicros(250'000);
        }
    }
}

// Where and in which colour a spot is drawn: the stored offsets are taken back unless the caller
// gives its own; the flag word picks cyan (1) or light green (2), else the NG frame colour.
TEST_F(SolderBallDrawing, SpotPlaceAndColour) {
    struct Case {
        const char* name;
        SlblBall ball;
        long dx, dy;
        int centreH, top; // the circle's top middle
        RGBColor colour;
    };
    const RGBColor frameRed{0xFFFF, 0, 0}, cyan{0, 0xFFFF, 0xFFFF}, lightGreen{0x7FFF, 0xFFFF, 0x7FFF};
    const Case cases[] = {
        {"stored offsets taken back", {kBallA, 0, 5, 20}, 0, 0, 35, 39, frameRed},
        {"caller's offset instead", {kBallA, 0, 5, 20}, 30, 40, 85, 84, frameRed},
        {"flag 1", {kBallA, 1, 0, 0}, 0, 0, 55, 44, cyan},
        {"flag 2", {kBallA, 2, 0, 0}, 0, 0, 55, 44, lightGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        SolderBall_InitDrawResult();
        const std::vector<SlblBall> balls{c.ball};
        drawSloderBallResult(object(kKindSLBL, &balls), 2, c.dx, c.dy, nullptr);
        const RGBColor got = at(c.centreH, c.top);
        EXPECT_NEAR(got.red, c.colour.red, 0x1000);
        EXPECT_NEAR(got.green, c.colour.green, 0x1000);
        EXPECT_NEAR(got.blue, c.colour.blue, 0x1000);
    }
}

// In the detail view (no blink) the spot under the main window's mouse is shown magnified twice,
// one and a half times its view width to its left, instead of its circle; the others keep theirs.
TEST_F(SolderBallDrawing, MagnifierReplacesTheCircleUnderTheMouse) {
    q7n::hooks::Hooks<q7n::measure::SolderBallDrawHooks>::Scoped scope;
    const Rect spot{100, 150, 110, 160};
    const std::vector<SlblBall> balls{{spot, 0, 0, 0}, {kBallA, 0, 0, 0}};
    OBJ** flex = object(kKindFLXD, &balls);
    for (bool over : {false, true}) {
        SCOPED_TRACE(over);
        q7n::measure::solderBallDrawHooks().mainWindowMouse = [over] {
            return over ? Point{105, 155} : Point{-32768, -32768};
        };
        clear();
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&white);
        PaintRect(&spot);
        drawSloderBallResult(flex, 0, 0, 0, nullptr);
        // The view rectangle is the spot grown by 12 (34 wide); the magnifier doubles it about its
        // centre and moves it 51 to the left: centre (104, 105).
        // The circle's top (the spot itself is painted, so only its edge tells).
        EXPECT_EQ(!black((spot.left + spot.right) / 2, spot.top - 12), !over);
        const RGBColor m = at(104, 105);
        EXPECT_EQ(m.red > 0xC000 && m.green > 0xC000, over) << "the magnified spot";
        EXPECT_TRUE(circleOf(kBallA, 12)) << "the other spot keeps its circle";
    }
}

// A lighting kind of 5 becomes 1 when drawn; the red cross marks a machine that cannot check.
TEST_F(SolderBallDrawing, LightingKindAndMachineCross) {
    q7n::test::ScopedValue doal(gHasDOAL, SInt32(0));
    q7n::test::ScopedValue prefs(gPreH, NewHandleClear(sizeof(Prefers)));
    OBJ** o = object(kKindSLBL, nullptr, false);
    (**o).worldNo = 5;
    drawSloderBallType(o, kView, 0);
    EXPECT_EQ((**o).worldNo, 1);
    EXPECT_TRUE(red(kView.left + 5, kView.top + 5)) << "the cross";

    gHasDOAL = 1;
    const SInt32 saved = getDOALFlags();
    setDOALFlags(saved | kDOALNewLeaveSide);
    clear();
    drawSloderBallType(o, kView, 0);
    EXPECT_FALSE(red(kView.left + 5, kView.top + 5));
    setDOALFlags(saved);
    DisposeHandle(gPreH);
}

// The sharpening: flat ground stays, an edge gains contrast on both sides, alpha is kept.
TEST(SolderBallSharpen, UnsharpMaskSteepensEdgesOnly) {
    constexpr int w = 40, h = 20;
    std::vector<UInt8> px(std::size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            UInt8* p = &px[std::size_t((y * w + x) * 4)];
            p[0] = 77;
            p[1] = p[2] = p[3] = x < w / 2 ? 100 : 150;
        }
    vImage_Buffer b{px.data(), h, w, std::size_t(w * 4)};
    CIUnsharp(&b);
    auto v = [&](int x, int c) { return px[std::size_t((h / 2 * w + x) * 4 + c)]; };
    EXPECT_EQ(v(0, 1), 100) << "far from the edge";
    EXPECT_EQ(v(w - 1, 3), 150);
    EXPECT_LT(v(w / 2 - 1, 2), 100) << "dark side darker";
    EXPECT_GT(v(w / 2, 2), 150) << "bright side brighter";
    EXPECT_EQ(v(w / 2, 0), 77) << "alpha kept";
    CIUnsharp(nullptr);
}

} // namespace solder_ball_drawing_test
