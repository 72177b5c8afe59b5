// The object filter chain: which gradation operator a code runs on which area, the fillet variant,
// and the order and arguments of the chain's steps, watched through recording operators.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "checks/matching/shade_wrap.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/boardview/zoom_attribute.h"
#include "imaging/filters/grade.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/side_led.h"
#include "inspection/run_state.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/controller_flags.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
#include "platform/qd/view_ports.h"
#include "platform/system/system_globals.h"
#include "platform/toolbox/pictures.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using Direct = std::function<void(PixMapHandle, Rect*)>;

// The pixels after one operator over area of a fresh patterned world.
std::vector<UInt16> after(Rect area, const std::function<void(PixMapHandle, Rect*)>& op) {
    const Rect bounds{0, 0, 120, 120};
    PixelWorld world(bounds, [](int h, int v) { return smoothPattern(h, v, 3); });
    Rect r = area;
    op(world.pixels(), &r);
    return world.all();
}

TEST(Gradation, CodeRunsTheOperatorOfItsDirectionAndLevel) {
    const Rect wide{10, 10, 50, 110}, tall{10, 10, 110, 50};
    struct Case {
        const char* name;
        Rect area;
        short code;
        Direct direct;
    };
    const Case cases[] = {
        {"0x12 wide", wide, 0x12, [](PixMapHandle p, Rect* r) { GradeBigH(p, r, 1); }},
        {"0x11 wide", wide, 0x11, [](PixMapHandle p, Rect* r) { GradeBigV(p, r, 1); }},
        {"0x12 tall", tall, 0x12, [](PixMapHandle p, Rect* r) { GradeBigV(p, r, 1); }},
        {"0x11 tall", tall, 0x11, [](PixMapHandle p, Rect* r) { GradeBigH(p, r, 1); }},
        {"0x10", wide, 0x10, [](PixMapHandle p, Rect* r) { GradeBigHV(p, r, 1); }},
        {"0x33", wide, 0x33, [](PixMapHandle p, Rect* r) { GradeBigUD(p, r, 3); }},
        {"0x22 wide", wide, 0x22, [](PixMapHandle p, Rect* r) { GradeBigH(p, r, 2); }},
        {"0x21 wide", wide, 0x21, [](PixMapHandle p, Rect* r) { GradeBigV(p, r, 2); }},
        {"0x22 tall", tall, 0x22, [](PixMapHandle p, Rect* r) { GradeBigV(p, r, 2); }},
        {"0x21 tall", tall, 0x21, [](PixMapHandle p, Rect* r) { GradeBigH(p, r, 2); }},
        {"0x00", wide, 0x00, [](PixMapHandle p, Rect* r) { Grade(p, r); }},
        {"0x01 wide", wide, 0x01, [](PixMapHandle p, Rect* r) { GradeV(p, r, 0); }},
        {"0x02 wide", wide, 0x02, [](PixMapHandle p, Rect* r) { GradeH(p, r, 0); }},
        {"0x03", wide, 0x03, [](PixMapHandle p, Rect* r) { GradeUD(p, r); }},
    };
    for (const Case& c : cases) {
        const auto got = after(c.area, [&](PixMapHandle p, Rect* r) { doGrade(p, r, c.code); });
        EXPECT_EQ(got, after(c.area, c.direct)) << c.name;
    }
    // From level 2 on the two large operators differ on this picture, so the swap above is seen.
    EXPECT_NE(after(wide, [](PixMapHandle p, Rect* r) { GradeBigH(p, r, 2); }),
              after(wide, [](PixMapHandle p, Rect* r) { GradeBigV(p, r, 2); }));
}

TEST(Gradation, ModesAboveThreeChangeNothing) {
    const Rect area{10, 10, 50, 110};
    const auto untouched = after(area, [](PixMapHandle, Rect*) {});
    for (short code : {short(0x05), short(0x15), short(0x0F)})
        EXPECT_EQ(after(area, [&](PixMapHandle p, Rect* r) { doGrade(p, r, code); }), untouched) << code;
}

class FilterChainTest : public BoardViewTest {
protected:
    void SetUp() override {
        // The shading and fillet operators build their work buffers once per process; build them
        // before the handle count is taken.
        after(Rect{10, 10, 50, 110}, [](PixMapHandle p, Rect* r) {
            short kernel = 2;
            GradeForFillet(p, r, &kernel, 0);
            if (gHasSSE) VecShade(p, *r);
        });
        BoardViewTest::SetUp();
    }
    OBJ** object(UInt32 flags, short code = 0) {
        OBJ** o = newObj();
        (**o).flags = flags;
        (**o).filterParam68 = code;
        return o;
    }
};

TEST_F(FilterChainTest, FilletVariantWithColourPickUp) {
    constexpr UInt32 kPickUp = 0x200;
    const Rect wide{10, 10, 50, 110};
    auto fillet = [](short kernel, short d) {
        return [kernel, d](PixMapHandle p, Rect* r) {
            short k = kernel;
            GradeForFillet(p, r, &k, d);
        };
    };
    auto shade = [](PixMapHandle p, Rect* r) {
        if (gHasSSE)
            VecShade(p, *r);
        else
            Grade(p, r);
    };
    struct Case {
        short code;
        Direct direct;
    };
    const Case cases[] = {
        {0x00, fillet(2, 0)},
        {0x11, fillet(2, 2)}, // mode 1 on a wide area: vertical
        {0x02, fillet(2, 1)}, // mode 2 on a wide area: horizontal
        {0x20, shade},
        {0x21, [](PixMapHandle p, Rect* r) { GradeBigV(p, r, 1); }},
        {0x30,
         [=](PixMapHandle p, Rect* r) {
             shade(p, r);
             fillet(4, 0)(p, r);
         }},
        {0x32,
         [=](PixMapHandle p, Rect* r) {
             GradeBigH(p, r, 1);
             fillet(4, 1)(p, r);
         }},
        {0x52, [](PixMapHandle p, Rect* r) { GradeBigH(p, r, 3); }},
        {0x13, [](PixMapHandle p, Rect* r) { GradeBigUD(p, r, 1); }},
    };
    for (const Case& c : cases) {
        OBJ** o = object(kPickUp, c.code);
        EXPECT_EQ(after(wide, [&](PixMapHandle p, Rect* r) { doGrade(p, r, o); }), after(wide, c.direct))
            << std::hex << c.code;
        // Without the pick-up the code alone decides.
        (**o).flags = 0;
        EXPECT_EQ(after(wide, [&](PixMapHandle p, Rect* r) { doGrade(p, r, o); }),
                  after(wide, [&](PixMapHandle p, Rect* r) { doGrade(p, r, c.code); }))
            << std::hex << c.code;
    }
}

// The chain's steps seen in what they leave in the pixels: the chain over an area of a patterned
// world against the operators it should run, applied directly in their order to the same picture.
class ChainTest : public FilterChainTest {
protected:
    using Steps = std::function<void(CGrafPtr port, PixMapHandle pixels, Rect* area)>;

    void SetUp() override {
        // The colour, letter and relief operators keep work buffers of their own once used: they
        // are made before the handle count is taken.
        direct([](CGrafPtr port, PixMapHandle pixels, Rect* area) {
            ::PickUpColorEffect(port, *area, 1, 15, 0);
            ::EmphasisColor(port, *area, 4, 2, 250);
            ::HiContrast(pixels, *area, 0, 3);
            ::averaging(pixels, area, 1001);
            ::moji(pixels, *area, 15);
            ::autoBW_forML(port, area, 1);
            ::autoBW(pixels, area, 0);
            ::Edge(pixels, area);
            GWorldPtr relief = nullptr;
            if (NewGWorld(&relief, (**pixels).pixelSize, area, nullptr, nullptr, 0) != noErr) return;
            ::preparBump(GetGWorldPixMap(relief), 5);
            ::HiContrast2(pixels, GetGWorldPixMap(relief), *area, 5, 3);
            ::HiContrast2(pixels, nullptr, *area, 3, 7);
            DisposeGWorld(relief);
        });
        FilterChainTest::SetUp();
        prefs::write<SInt32>(kPrefSideLedIsBlue, 1);
        prefs::write<SInt32>(kPrefColorEmphasisParam, 250);
        myConfig[kConfigBumpSize] = 3;
    }
    void TearDown() override {
        myConfig[kConfigBumpSize] = 0;
        FilterChainTest::TearDown();
    }
    // The world after the object's chain.
    std::vector<UInt16> chained(OBJ** o) const {
        PixelWorld world(kBounds, [](int h, int v) { return smoothPattern(h, v, 5); });
        TestFilters2(world.w, o, kArea);
        return world.all();
    }
    // The world after the steps.
    std::vector<UInt16> direct(const Steps& steps) const {
        PixelWorld world(kBounds, [](int h, int v) { return smoothPattern(h, v, 5); });
        Rect area = kArea;
        steps(world.w, world.pixels(), &area);
        return world.all();
    }
    // The picture before any step.
    std::vector<UInt16> untouched() const {
        return direct([](CGrafPtr, PixMapHandle, Rect*) {});
    }

    static constexpr Rect kBounds{0, 0, 100, 100};
    static constexpr Rect kArea{10, 10, 50, 90};
    ScopedValue<SInt32> rgb{gMMCBIs198_RGB, 0};
    ScopedValue<SInt32> blue{gSideLedIsBlue, 0};
};

TEST_F(ChainTest, StepsRunInTheirOrder) {
    OBJ** o = object(0x200 | 0x400 | 0x800 | 0x1000 | 0x10000);
    (**o).filterParam72 = 15; // no letter search
    (**o).kindByte102 = 4;
    (**o).kindByte103 = 2;
    (**o).filterParam62 = 0x00020001;
    (**o).filterByte76 = 5;
    const auto expected = direct([o](CGrafPtr port, PixMapHandle pixels, Rect* area) {
        ::PickUpColorEffect(port, *area, 1, 15, 0);
        ::EmphasisColor(port, *area, 4, 2, 250);
        ::autoBW(pixels, area, 0);
        ::Edge(pixels, area);
        doGrade(pixels, area, o);
        GWorldPtr relief = nullptr;
        ASSERT_EQ(NewGWorld(&relief, (**pixels).pixelSize, area, nullptr, nullptr, 0), noErr);
        ::preparBump(GetGWorldPixMap(relief), 5);
        ::HiContrast2(pixels, GetGWorldPixMap(relief), *area, 5, 0x00020001);
        DisposeGWorld(relief);
    });
    EXPECT_NE(expected, untouched());
    EXPECT_EQ(chained(o), expected);
    // The edge before the gradation: the other order leaves other pixels.
    EXPECT_NE(direct([o](CGrafPtr, PixMapHandle pixels, Rect* area) {
                  doGrade(pixels, area, o);
                  ::Edge(pixels, area);
              }),
              direct([o](CGrafPtr, PixMapHandle pixels, Rect* area) {
                  ::Edge(pixels, area);
                  doGrade(pixels, area, o);
              }));
}

TEST_F(ChainTest, PlainHighContrastLeavesOutOnlyTheBump) {
    OBJ** o = object(0x400 | 0x800 | 0x1000 | 0x10000);
    (**o).filterParam62 = SInt32(0xFFF10003);
    (**o).filterParam72 = -16;
    const auto expected = direct([o](CGrafPtr, PixMapHandle pixels, Rect* area) {
        ::HiContrast(pixels, *area, 0, long(SInt32(0xFFF10003)));
        ::Edge(pixels, area);
        doGrade(pixels, area, o);
    });
    EXPECT_NE(expected, untouched());
    EXPECT_EQ(chained(o), expected);
}

TEST_F(ChainTest, LetterStepByLevelBaseAndBoard) {
    const Steps smoothing = [](CGrafPtr, PixMapHandle p, Rect* r) { ::averaging(p, r, 1001); };
    const Steps letters = [](CGrafPtr, PixMapHandle p, Rect* r) { ::moji(p, *r, 15); };
    const Steps blackWhite = [](CGrafPtr, PixMapHandle p, Rect* r) { ::autoBW(p, r, 0); };
    const Steps blueLamp = [](CGrafPtr port, PixMapHandle, Rect* r) { ::autoBW_forML(port, r, 1); };
    const Steps redLamp = [](CGrafPtr port, PixMapHandle, Rect* r) { ::autoBW_forML(port, r, 2); };
    struct Case {
        SInt16 level;
        SInt32 base;
        SInt32 rgbBoard;
        UInt8 mlByte;
        SInt32 blueLed;
        const Steps* step;
    };
    const Case cases[] = {
        {-16, 20, 0, 0, 0, &smoothing}, // smoothing only, never a letter search
        {5, 20, 0, 0, 0, &letters},     {15, 20, 0, 0, 0, &blackWhite}, {5, 0, 0, 0, 0, &blackWhite},
        {15, 0, 1, 1, 1, &blueLamp},    {15, 0, 1, 1, 0, &redLamp},     {15, 0, 1, 0, 1, &blackWhite},
        {15, 0, 0, 1, 1, &blackWhite},
    };
    for (const Case& c : cases) {
        OBJ** o = object(0x10000);
        (**o).filterParam72 = c.level;
        obj::set<UInt8>(o, 216, c.mlByte);
        prefs::write<SInt32>(kPrefLetterBaseLevel, c.base);
        gMMCBIs198_RGB = c.rgbBoard;
        gSideLedIsBlue = c.blueLed;
        EXPECT_EQ(chained(o), direct(*c.step))
            << c.level << " " << c.base << " " << c.rgbBoard << " " << int(c.mlByte);
    }
    // The steps the cases tell apart leave different pixels.
    EXPECT_NE(direct(smoothing), direct(blackWhite));
    EXPECT_NE(direct(letters), direct(blackWhite));
}

TEST_F(ChainTest, SmallBumpUsesTheConfiguredSizeInPlaceAndKeepsTheObjects) {
    const auto expected = direct(
        [](CGrafPtr, PixMapHandle pixels, Rect* area) { ::HiContrast2(pixels, nullptr, *area, 3, 7); });
    for (SInt8 bump : {SInt8(1), SInt8(0), SInt8(-4)}) {
        OBJ** o = object(0x1000);
        (**o).filterParam62 = 7;
        (**o).filterByte76 = UInt8(bump);
        EXPECT_EQ(chained(o), expected) << int(bump);
        EXPECT_EQ(SInt8((**o).filterByte76), bump);
    }
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// The live test on a board world of a generated picture, with the object's chain the edge step
// only: the picture test is seen in what reaches the preview, the live test in what reaches the
// main window's port.
class LiveFilterTest : public FilterChainTest {
protected:
    void SetUp() override {
        FilterChainTest::SetUp();
        auto& shell = filterTestHooks();
        shell.preViewPic = [this](OBJ** o, long index) {
            previews.push_back(index);
            // What the preview draws: the slot's picture, drawn into a world of the frame.
            PixelWorld shown((**o).rect);
            CGrafPtr port = nullptr;
            GDHandle gd = nullptr;
            GetGWorld(&port, &gd);
            SetGWorld(shown.w, nullptr);
            const Rect r = (**o).rect;
            DrawPicture(obj::picSlot(o, int(index)), &r);
            SetGWorld(port, gd);
            previewCentre = shown.get((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        };
        machine::autoAdjustHooks().GetTargetWorld = [this](short screen, long) {
            screens.push_back(screen);
            return lighting.w;
        };
        qd::gMainWindowPort = qd::MainWindowPort{window, shownLive.w};
        gWorld = board.w;
    }
    void TearDown() override {
        gWorld = nullptr;
        FilterChainTest::TearDown();
    }
    // An object over frame with n pictures of the board there.
    OBJ** withPictures(int n) {
        OBJ** o = object(0x800); // the edge step only
        (**o).rect = frame;
        SetHandleSize(Handle(o), objSizeForPictures(n));
        for (int i = 0; i < n; ++i) obj::setPicSlot(o, i, GWorld2PicHandle(board.w, &frame));
        (**o).picNum = SInt16(n);
        return o;
    }
    // The centre of the frame in the board picture, and after the edge step over the frame.
    UInt16 boardCentre() const {
        return board.get((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }
    UInt16 edgedCentre() const {
        PixelWorld copy(Rect{0, 0, 200, 240}, [](int h, int v) { return smoothPattern(h, v, 9); });
        Rect r = frame;
        ::Edge(copy.pixels(), &r);
        return copy.get((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }

    const Rect frame{40, 50, 80, 110};
    PixelWorld board{Rect{0, 0, 200, 240}, [](int h, int v) { return smoothPattern(h, v, 9); }};
    PixelWorld lighting{Rect{0, 0, 200, 240}, [](int h, int v) { return smoothPattern(h, v, 11); }};
    // The main window's port, blank until the live test shows its result there.
    PixelWorld shownLive{Rect{0, 0, 600, 800}};
    int windowTag = 0;
    WindowRef window = reinterpret_cast<WindowRef>(&windowTag);
    ScopedValue<SInt16> savedSelPicNum{gSelPicNum, 0};
    ScopedValue<int> analysis{analyzeFromVuzo, 0};
    std::vector<long> previews;
    std::vector<short> screens;
    UInt16 previewCentre = 0;
    hooks::Hooks<FilterTestHooks>::Scoped savedShell;
    hooks::Hooks<inspection::ShellPort>::Scoped savedInspectionShell;
    hooks::Hooks<machine::AutoAdjustHooks>::Scoped savedAdjust;
    hooks::Hooks<qd::MainWindowHooks>::Scoped savedWindow;
    q7n::test::ScopedValue<q7n::qd::MainWindowPort> savedWindowPort{q7n::qd::gMainWindowPort,
                                                                    q7n::qd::gMainWindowPort};
    ScopedValue<GWorldPtr> savedBoardWorld{gWorld, nullptr};
};

TEST_F(LiveFilterTest, PictureTestOnlyForAnExistingCurrentPicture) {
    ASSERT_NE(edgedCentre(), boardCentre()) << "the edge step shows in the frame's centre";
    const auto blank = shownLive.all();
    struct Case {
        int pictures;
        SInt16 selected;
        bool analysis;
        bool live;
        bool preview;
    };
    const Case cases[] = {
        {3, 1, false, true, true},  // picture test and live test
        {3, 3, false, true, false}, // no picture 3: live test only
        {0, 0, false, true, false},
        {3, 0, true, false, true}, // analysis mode: no live test
    };
    for (const Case& c : cases) {
        OBJ** o = withPictures(c.pictures);
        gSelPicNum = c.selected;
        analysis.set(c.analysis ? 1 : 0);
        previews.clear();
        for (int v = 0; v < 600; ++v)
            for (int h = 0; h < 800; ++h) shownLive.set(h, v, 0);
        const auto boardBefore = board.all();
        const UInt32 own = c.pictures ? obj::picSlotId(o, c.selected % c.pictures) : 0;

        TestFilters(window, o);
        EXPECT_EQ(shownLive.all() != blank, c.live) << c.pictures << " " << c.selected << " " << c.analysis;
        EXPECT_EQ(previews.size(), c.preview ? 1u : 0u);
        if (c.preview) {
            EXPECT_EQ(previews.front(), c.selected);
            EXPECT_EQ(previewCentre, edgedCentre()) << "the preview shows the filtered picture";
            EXPECT_EQ(obj::picSlotId(o, c.selected), own) << "the slot gets its own picture back";
        }
        EXPECT_EQ(board.all(), boardBefore) << "the chain works on copies";
    }
}

TEST_F(LiveFilterTest, AnalysisModeTakesTheObjectsLightingWorld) {
    OBJ** o = withPictures(1);
    (**o).worldNo = 2;
    analysis.set(1);
    TestFilters(nullptr, o);
    EXPECT_EQ(screens, std::vector<short>{2});
    screens.clear();
    analysis.set(0);
    TestFilters(nullptr, o);
    EXPECT_TRUE(screens.empty()) << "outside the analysis mode the board world is the source";
}

} // namespace
} // namespace q7n::test
