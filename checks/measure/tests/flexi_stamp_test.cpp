// The flexible-PCB object around its check: the defaults of a new object, its drawing on a 32-bit
// board view (outline, icon, mask shading, the red cross of a machine without the check, the found
// spots, the turn of an angled object), the luminance sharpening and the diagnostic table file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "checks/measure/flexi_stamp.h"
#include "checks/measure/picture_sharpen.h"
#include "checks/measure/solder_ball_block.h"
#include "checks/measure/solder_ball_drawing.h"
#include "machine/controller_flags.h"
#include "model/objects/obj_lists.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace flexi_stamp_test {

using q7n::measure::SlblBall;

constexpr short kW = 320, kH = 240;
// 60 wide and 40 high, so that a quarter turn shows.
constexpr Rect kView{100, 100, 140, 160};
constexpr UInt16 kGround = 0x8080;

class FlexiDrawing : public ::testing::Test {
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
            if (RgnHandle r = q7n::obj::maskRgn(o)) {
                DisposeRgn(r);
                (**o).maskRgn = 0;
            }
            disposeObj(o);
        }
        saved_.reset();
        DisposeGWorld(world_);
    }
    // A grey ground, the pen white.
    void clear() {
        const Rect bounds{0, 0, kH, kW};
        const RGBColor grey{kGround, kGround, kGround};
        RGBForeColor(&grey);
        PaintRect(&bounds);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBForeColor(&white);
    }
    OBJ** object(SInt16 kind = kKindFLXD) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = Rect{10, 10, 50, 70};
        objs_.push_back(o);
        return o;
    }
    // A mask region of the rectangles given, in the coordinates of the object's rectangle.
    static void giveMask(OBJ** o, std::initializer_list<Rect> parts) {
        RgnHandle all = NewRgn();
        for (const Rect& p : parts) {
            RgnHandle one = NewRgn();
            RectRgn(one, &p);
            UnionRgn(all, one, all);
            DisposeRgn(one);
        }
        (**o).maskRgn = q7n::obj::toId(all);
    }
    static RGBColor at(int h, int v) {
        RGBColor c{};
        GetCPixel(short(h), short(v), &c);
        return c;
    }
    static bool ground(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red == kGround && c.green == kGround && c.blue == kGround;
    }
    static bool shaded(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red < 0x6000 && c.red > 0x2000 && c.red == c.green && c.green == c.blue;
    }
    static bool white(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red > 0xF000 && c.green > 0xF000 && c.blue > 0xF000;
    }
    static bool red(int h, int v) {
        const RGBColor c = at(h, v);
        return c.red > 0xE000 && c.green < 0x2000 && c.blue < 0x2000;
    }
    // Red at the point or one of its eight neighbours (a line's pixels may round either way).
    static bool redNear(int h, int v) {
        for (int dv = -1; dv <= 1; ++dv)
            for (int dh = -1; dh <= 1; ++dh)
                if (red(h + dh, v + dv)) return true;
        return false;
    }
    bool untouched() const {
        for (int v = 0; v < kH; ++v)
            for (int h = 0; h < kW; ++h)
                if (!ground(h, v)) return false;
        return true;
    }

    GWorldPtr world_ = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved_;
    std::vector<OBJ**> objs_;
    q7n::test::FakeClock clock_;
};

// A new object takes the defaults over whatever its bytes held, and its rectangle goes into
// zoomed coordinates once: an already zoomed object keeps its rectangle.
TEST_F(FlexiDrawing, DefaultsAndZoomedRectangle) {
    struct Case {
        const char* name;
        bool zoomed;
        Rect rect, expected;
    };
    // Without a camera view the view's centre is (0, 0): the rectangle doubles about the origin.
    const Case cases[] = {
        {"normal picture", false, Rect{10, 20, 30, 40}, Rect{20, 40, 60, 80}},
        {"already zoomed", true, Rect{10, 20, 30, 40}, Rect{10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ** o = object();
        (**o).rect = c.rect;
        (**o).flags = c.zoomed ? UInt32(kObjFlagZoomed) : 0u;
        (**o).worldNo = 3;
        q7n::obj::set<SInt8>(o, kObjFlexiBlack, 12);
        q7n::obj::set<SInt8>(o, kObjFlexiWhite, 7);
        q7n::obj::set<SInt16>(o, kObjFlexiIntegralW, 0);
        q7n::obj::set<SInt16>(o, kObjFlexiIntegralH, -3);
        q7n::obj::set<UInt8>(o, kObjFlexiBlackEx, 0);
        initFlexiPCB(o);
        EXPECT_EQ(q7n::obj::get<SInt8>(o, kObjFlexiBlack), 0);
        EXPECT_EQ(q7n::obj::get<UInt8>(o, kObjFlexiWhite), 0xFB) << "-5";
        EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjFlexiIntegralW), 48);
        EXPECT_EQ(q7n::obj::get<SInt16>(o, kObjFlexiIntegralH), 48);
        EXPECT_EQ(q7n::obj::get<UInt8>(o, kObjFlexiBlackEx), 50);
        EXPECT_EQ((**o).worldNo, 0) << "the main light";
        EXPECT_TRUE((**o).flags & kObjFlagZoomed);
        const Rect r = (**o).rect;
        EXPECT_TRUE(EqualRect(&r, &c.expected))
            << r.top << "," << r.left << "," << r.bottom << "," << r.right;
    }
    initFlexiPCB(nullptr);
}

// Mode 0 draws nothing at all, not even the icon; other kinds are not drawn here.
TEST_F(FlexiDrawing, NothingInModeZeroOrForOtherKinds) {
    drawFlexiPCBType(object(), kView, 0);
    EXPECT_TRUE(untouched());
    drawFlexiPCBType(object(kKindSLBL), kView, 1);
    EXPECT_TRUE(untouched());
    drawFlexiPCBType(nullptr, kView, 1);
    EXPECT_TRUE(untouched());
}

// The outline lies on the rectangle's own border pixels in the pen colour, the icon 2 pixels inside
// its top-left corner; outside the rectangle nothing changes.
TEST_F(FlexiDrawing, OutlineAndIcon) {
    drawFlexiPCBType(object(), kView, 2);
    const int midH = (kView.left + kView.right) / 2, midV = (kView.top + kView.bottom) / 2;
    EXPECT_TRUE(white(kView.left, midV));
    EXPECT_TRUE(white(kView.right - 1, midV));
    EXPECT_TRUE(white(midH, kView.top));
    EXPECT_TRUE(white(midH, kView.bottom - 1));
    EXPECT_TRUE(ground(kView.left - 1, midV));
    EXPECT_TRUE(ground(kView.right, midV));
    EXPECT_TRUE(ground(midH, kView.top - 1));
    EXPECT_TRUE(ground(midH, kView.bottom));
    EXPECT_TRUE(ground(kView.left + 1, midV)) << "the inside stays";
    EXPECT_FALSE(ground(kView.left + 10, kView.top + 10)) << "the icon";
    EXPECT_TRUE(ground(kView.left + 20, kView.top + 20)) << "the icon is 16 pixels";
}

// Where the machine cannot run the check the object is crossed out in red; otherwise not.
TEST_F(FlexiDrawing, RedCrossOnlyOnTheGatedMachine) {
    for (const SInt32 gated : {0, 1}) {
        SCOPED_TRACE(gated);
        clear();
        q7n::test::ScopedValue machine(gMMCBIs198_RGB, gated);
        drawFlexiPCBType(object(), kView, 2);
        const int cH = (kView.left + kView.right) / 2, cV = (kView.top + kView.bottom) / 2;
        EXPECT_EQ(redNear(cH, cV), gated != 0) << "the centre";
        // Two thirds of the way down the falling diagonal, and of the rising one.
        EXPECT_EQ(redNear(kView.left + 40, kView.top + 26), gated != 0);
        EXPECT_EQ(redNear(kView.right - 40, kView.top + 26), gated != 0);
        EXPECT_FALSE(redNear(cH, kView.top + 5)) << "between the diagonals";
    }
}

// In the current field (mode 1) the area outside the mask region is darkened to half and the
// inside keeps its picture; a rectangular region is mapped from the object's rectangle, any other
// from its own bounds. Mode 2 shades nothing.
TEST_F(FlexiDrawing, MaskShadingOutsideTheRegion) {
    struct Case {
        const char* name;
        std::initializer_list<Rect> parts;
        unsigned char mode;
        bool topLeft, topRight, bottomLeft, bottomRight; // shaded quadrants
    };
    // The object's rectangle is {10, 10, 50, 70}.
    const Case cases[] = {
        {"top half of the object", {Rect{10, 10, 30, 70}}, 1, false, false, true, true},
        {"left half of the object", {Rect{10, 10, 50, 40}}, 1, false, true, false, true},
        {"two diagonal squares", {Rect{0, 0, 10, 10}, Rect{10, 10, 20, 20}}, 1, false, true, true, false},
        {"other field", {Rect{10, 10, 30, 70}}, 2, false, false, false, false},
    };
    // One point in each quarter of the view rectangle, clear of the icon and the outline.
    const int qh[2] = {kView.left + 25, kView.right - 8}, qv[2] = {kView.top + 6, kView.bottom - 6};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        OBJ** o = object();
        giveMask(o, c.parts);
        drawFlexiPCBType(o, kView, c.mode);
        EXPECT_EQ(shaded(qh[0], qv[0]), c.topLeft);
        EXPECT_EQ(shaded(qh[1], qv[0]), c.topRight);
        EXPECT_EQ(shaded(qh[0], qv[1]), c.bottomLeft);
        EXPECT_EQ(shaded(qh[1], qv[1]), c.bottomRight);
        EXPECT_TRUE(ground(kView.left - 3, kView.bottom - 6)) << "nothing outside the rectangle";
    }
}

// The found spots of an NG object show in the current field only, in the turned context.
TEST_F(FlexiDrawing, FoundSpotsInTheCurrentField) {
    const Rect spot{50, 50, 60, 60};
    for (const unsigned char mode : {1, 2}) {
        SCOPED_TRACE(int(mode));
        clear();
        OBJ** o = object();
        (**o).flags |= kObjFlagNG;
        const std::vector<SlblBall> spots{{spot, 0, 0, 0}};
        Handle h = NewHandleClear(Size(q7n::measure::slblBlockSize(spots.size())));
        q7n::measure::writeSlblBlock(*h, spots);
        (**o).pointMem = q7n::obj::toId(h);
        drawFlexiPCBType(o, kView, mode);
        // The circle, 12 pixels outside the spot for this kind, crosses the column above the spot.
        bool crossed = false;
        for (int v = spot.top - 14; v <= spot.top - 10; ++v) crossed = crossed || !ground(55, v);
        EXPECT_EQ(crossed, mode == 1);
        EXPECT_TRUE(ground(55, 55));
    }
}

// The context is in the port's orientation and turned by the object's angle about the view
// rectangle's centre: a quarter turn stands the 60 × 40 rectangle upright.
TEST_F(FlexiDrawing, ContextTurnsWithTheObject) {
    struct Case {
        SInt16 angle;
        bool aboveFilled, leftEndFilled;
    };
    const Case cases[] = {{0, false, true}, {90, true, false}, {-90, true, false}, {180, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        clear();
        OBJ** o = object();
        (**o).rollAngle = c.angle;
        CGContextRef ctx = drawFlexiPCBTypeCGContext(o, kView);
        ASSERT_NE(ctx, nullptr);
        CGContextSetShouldAntialias(ctx, false);
        CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
        CGContextFillRect(
            ctx, CGRectMake(kView.left, kView.top, kView.right - kView.left, kView.bottom - kView.top));
        CGContextRestoreGState(ctx);
        CGContextRelease(ctx);
        // The centre (130, 120) is always covered; the turned shape reaches 10 above the top.
        EXPECT_TRUE(red(130, 120));
        EXPECT_EQ(red(130, kView.top - 5), c.aboveFilled);
        EXPECT_EQ(red(kView.left + 5, 120), c.leftEndFilled);
    }
}

// The candidates shown: each rectangle outlined 6 pixels outside it (no zoomed view here) in its
// kind's colour, bright red, dark blue, pair yellow, anything else white; inside stays.
TEST(FlexiDisplay, CandidatesOutlinedInTheirKindsColour) {
    constexpr int w = 120, h = 60;
    std::vector<UInt8> px(std::size_t(w * h * 4), 0);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 255;
    vImage_Buffer image{px.data(), h, w, std::size_t(w * 4)};
    struct Case {
        int item;
        double x;
        UInt8 r, g, b;
    };
    const Case cases[] = {
        {1, 10, 255, 0, 0}, {2, 40, 0, 0, 255}, {3, 70, 255, 255, 0}, {7, 100, 255, 255, 255}};
    q7n::measure::FlexiCandidates candidates;
    for (const Case& c : cases) candidates.push_back({c.item, NSMakeRect(c.x, 25, 4, 6), 0, 0});
    q7n::measure::displayResult(candidates, image, nullptr);
    auto at = [&](int x, int y) { return &px[std::size_t((y * w + x) * 4)]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const int x0 = int(c.x) - 6, y0 = 25 - 6, x1 = int(c.x) + 4 + 6 - 1, y1 = 25 + 6 + 6 - 1;
        for (const auto& [x, y] : {std::pair{x0, 28}, std::pair{x1, 28}, std::pair{int(c.x) + 2, y0},
                                   std::pair{int(c.x) + 2, y1}}) {
            const UInt8* p = at(x, y);
            EXPECT_EQ(p[1], c.r) << x << "," << y;
            EXPECT_EQ(p[2], c.g) << x << "," << y;
            EXPECT_EQ(p[3], c.b) << x << "," << y;
        }
        EXPECT_EQ(at(x0 - 1, 28)[1] + at(x0 - 1, 28)[3], 0) << "nothing outside the outline";
        EXPECT_EQ(at(int(c.x) + 2, 28)[1] + at(int(c.x) + 2, 28)[3], 0) << "nothing inside";
    }
}

// Luminance sharpening: a brightness edge steepens on both sides with the colour differences of
// each pixel kept; a colour edge of equal luminance is left alone; flat ground and alpha stay.
TEST(FlexiSharpen, LuminanceOnly) {
    struct Case {
        const char* name;
        UInt8 left[3], right[3];
        bool steeper;
    };
    const Case cases[] = {
        {"brightness edge", {100, 60, 40}, {160, 120, 100}, true},
        {"colour edge of equal luminance", {200, 100, 100}, {100, 151, 100}, false},
    };
    constexpr int w = 30, h = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UInt8> px(std::size_t(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                UInt8* p = &px[std::size_t((y * w + x) * 4)];
                const UInt8* from = x < w / 2 ? c.left : c.right;
                p[0] = 33;
                p[1] = from[0];
                p[2] = from[1];
                p[3] = from[2];
            }
        const std::vector<UInt8> before = px;
        vImage_Buffer b{px.data(), h, w, std::size_t(w * 4)};
        CIUnsharp2(&b);
        auto v = [&](const std::vector<UInt8>& p, int x, int ch) {
            return int(p[std::size_t((h / 2 * w + x) * 4 + ch)]);
        };
        EXPECT_EQ(v(px, 0, 1), c.left[0]) << "far from the edge";
        EXPECT_EQ(v(px, w - 1, 3), c.right[2]);
        EXPECT_EQ(v(px, w / 2, 0), 33) << "alpha kept";
        if (c.steeper) {
            EXPECT_LT(v(px, w / 2 - 1, 2), c.left[1]) << "dark side darker";
            EXPECT_GT(v(px, w / 2, 2), c.right[1]) << "bright side brighter";
            for (int x : {w / 2 - 1, w / 2}) {
                EXPECT_EQ(v(px, x, 1) - v(px, x, 2), v(before, x, 1) - v(before, x, 2))
                    << "hue kept at " << x;
                EXPECT_EQ(v(px, x, 2) - v(px, x, 3), v(before, x, 2) - v(before, x, 3));
            }
        } else {
            EXPECT_EQ(px, before);
        }
    }
    CIUnsharp2(nullptr);
}

// The table goes whole into a file named by the clock's moment to the millisecond under the
// desktop's "IMS" folder; a table of another length writes nothing.
TEST(FlexiDebugOut, TableFileNamedByTheMoment) {
    q7n::test::TempRoot root;
    const std::filesystem::path home = root.path() / "home";
    const char* savedHome = std::getenv("HOME");
    const std::string keepHome = savedHome ? savedHome : "";
    ::setenv("HOME", home.c_str(), 1);
    // 2023-11-14 22:13:20 UTC and 45 ms, shown one hour east.
    q7n::test::FakeClock clock(1'700'000'000, 3600);
    clock.advanceMicros(45'000);

    std::vector<int> table(256);
    for (int i = 0; i < 256; ++i) table[std::size_t(i)] = i * 3 - 100;
    const std::vector<int> shortTable(255, 1);
    EXPECT_FALSE(debugOut_IMS(shortTable));
    EXPECT_FALSE(std::filesystem::exists(home / "Desktop" / "IMS"));

    EXPECT_TRUE(debugOut_IMS(table));
    const std::filesystem::path file = home / "Desktop" / "IMS" / "IM_23 11 14 23:13:20:045.text";
    const std::filesystem::path named = q7n::measure::flexiDebugFilePath();
    EXPECT_EQ(named, file);
    std::ifstream in(file);
    ASSERT_TRUE(in.good()) << file;
    std::stringstream all;
    all << in.rdbuf();
    std::string expected;
    for (int v : table) expected += std::to_string(v) + "\n";
    EXPECT_EQ(all.str(), expected);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home / "Desktop" / "IMS"))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file left behind";
    if (savedHome)
        ::setenv("HOME", keepHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace flexi_stamp_test
