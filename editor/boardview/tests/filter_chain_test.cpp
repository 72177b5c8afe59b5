// The object filter chain: which gradation operator a code runs on which area, the fillet variant,
// and the order and arguments of the chain's steps, watched through recording operators.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "checks/matching/shade_wrap.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "editor/boardview/tests/pixel_world.h"
#include "editor/boardview/zoom_attribute.h"
#include "imaging/filters/grade.h"
#include "imaging/pixels/live_view.h"
#include "imaging/pixels/side_led.h"
#include "machine/controller_flags.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "platform/qd/pictures.h"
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

// Every operator of the chain replaced by one that writes down its name and arguments.
class ChainRecordingTest : public FilterChainTest {
protected:
    void SetUp() override {
        FilterChainTest::SetUp();
        auto& ops = filterChainOps();
        auto note = [this](std::string s) { calls.push_back(std::move(s)); };
        ops.PickUpColorEffect = [=](GWorldPtr, Rect, SInt16 p, SInt16 l) {
            note("pickUp " + std::to_string(p) + " " + std::to_string(l));
        };
        ops.EmphasisColor = [=](GWorldPtr, Rect, UInt8 a, UInt8 b, SInt32 p) {
            note("emphasis " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(p));
        };
        ops.HiContrast = [=](PixMapHandle, Rect, long code) { note("hiContrast " + std::to_string(code)); };
        ops.averaging = [=](PixMapHandle, Rect*, short size) { note("averaging " + std::to_string(size)); };
        ops.moji = [=](PixMapHandle, Rect, long level) { note("moji " + std::to_string(level)); };
        ops.autoBW_forML = [=](CGrafPtr, Rect*, long mode) { note("autoBW_forML " + std::to_string(mode)); };
        ops.autoBW = [=](PixMapHandle, Rect*, long offset) { note("autoBW " + std::to_string(offset)); };
        ops.Edge = [=](PixMapHandle, const Rect*) { note("edge"); };
        ops.doGrade = [=](PixMapHandle, Rect*, OBJ**) { note("grade"); };
        ops.preparBump = [=](PixMapHandle, short size) { note("preparBump " + std::to_string(size)); };
        ops.HiContrast2 = [=](PixMapHandle, PixMapHandle relief, Rect, long bump, long code) {
            note(std::string("hiContrast2 ") + (relief ? "relief " : "in-place ") + std::to_string(bump) +
                 " " + std::to_string(code));
        };
        prefs::write<SInt16>(kPrefColorPickUpParam, 9);
        prefs::write<SInt32>(kPrefColorEmphasisParam, 250);
        myConfig[kConfigBumpSize] = 3;
    }
    void TearDown() override {
        myConfig[kConfigBumpSize] = 0;
        FilterChainTest::TearDown();
    }
    std::vector<std::string> run(OBJ** o) {
        calls.clear();
        TestFilters2(world.w, o, Rect{10, 10, 50, 90});
        return calls;
    }

    PixelWorld world{Rect{0, 0, 100, 100}};
    std::vector<std::string> calls;
    hooks::Hooks<FilterChainOps>::Scoped savedOps;
    ScopedValue<SInt32> rgb{gMMCBIs198_RGB, 0};
    ScopedValue<SInt32> blue{gSideLedIsBlue, 0};
};

using Calls = std::vector<std::string>;

TEST_F(ChainRecordingTest, StepsRunInTheirOrder) {
    OBJ** o = object(0x200 | 0x400 | 0x800 | 0x1000 | 0x10000);
    (**o).filterParam72 = 15; // no letter search
    (**o).kindByte102 = 4;
    (**o).kindByte103 = 2;
    (**o).filterParam62 = 0x00020001;
    (**o).filterByte76 = 5;
    EXPECT_EQ(run(o), (Calls{"pickUp 9 15", "emphasis 4 2 250", "autoBW 0", "edge", "grade", "preparBump 5",
                             "hiContrast2 relief 5 131073"}));
}

TEST_F(ChainRecordingTest, PlainHighContrastLeavesOutOnlyTheBump) {
    OBJ** o = object(0x400 | 0x800 | 0x1000 | 0x10000);
    (**o).filterParam62 = SInt32(0xFFF10003);
    (**o).filterParam72 = -16;
    EXPECT_EQ(run(o), (Calls{"hiContrast " + std::to_string(long(SInt32(0xFFF10003))), "edge", "grade"}));
}

TEST_F(ChainRecordingTest, LetterStepByLevelBaseAndBoard) {
    struct Case {
        SInt16 level;
        SInt32 base;
        SInt32 rgbBoard;
        UInt8 mlByte;
        SInt32 blueLed;
        const char* call;
    };
    const Case cases[] = {
        {-16, 20, 0, 0, 0, "averaging 1001"}, // smoothing only, never a letter search
        {5, 20, 0, 0, 0, "moji 15"},          {15, 20, 0, 0, 0, "autoBW 0"},
        {5, 0, 0, 0, 0, "autoBW 0"},          {15, 0, 1, 1, 1, "autoBW_forML 1"},
        {15, 0, 1, 1, 0, "autoBW_forML 2"},   {15, 0, 1, 0, 1, "autoBW 0"},
        {15, 0, 0, 1, 1, "autoBW 0"},
    };
    for (const Case& c : cases) {
        OBJ** o = object(0x10000);
        (**o).filterParam72 = c.level;
        obj::set<UInt8>(o, 216, c.mlByte);
        prefs::write<SInt32>(kPrefLetterBaseLevel, c.base);
        gMMCBIs198_RGB = c.rgbBoard;
        gSideLedIsBlue = c.blueLed;
        EXPECT_EQ(run(o), Calls{c.call})
            << c.level << " " << c.base << " " << c.rgbBoard << " " << int(c.mlByte);
    }
}

TEST_F(ChainRecordingTest, SmallBumpUsesTheConfiguredSizeInPlaceAndKeepsTheObjects) {
    for (SInt8 bump : {SInt8(1), SInt8(0), SInt8(-4)}) {
        OBJ** o = object(0x1000);
        (**o).filterParam62 = 7;
        (**o).filterByte76 = UInt8(bump);
        EXPECT_EQ(run(o), Calls{"hiContrast2 in-place 3 7"}) << int(bump);
        EXPECT_EQ(SInt8((**o).filterByte76), bump);
    }
}

} // namespace
} // namespace q7n::test

namespace q7n::test {
namespace {

// The live test on a board world of a generated picture: the chain's steps are recorded, and its
// edge step paints its area white so that what reaches the preview can be seen.
class LiveFilterTest : public ChainRecordingTest {
protected:
    void SetUp() override {
        ChainRecordingTest::SetUp();
        filterChainOps().Edge = [this](PixMapHandle pm, const Rect* r) {
            calls.push_back("edge");
            for (int v = r->top; v < r->bottom; ++v)
                for (int h = r->left; h < r->right; ++h) {
                    const Rect& b = (**pm).bounds;
                    auto* p = reinterpret_cast<unsigned char*>(GetPixBaseAddr(pm)) +
                              (v - b.top) * GetPixRowBytes(pm) + 2 * (h - b.left);
                    p[0] = 0x7F, p[1] = 0xFF;
                }
        };
        auto& shell = filterTestHooks();
        shell.selPicNum = [this] { return selected; };
        shell.analyzeFromVuzo = [this] { return analysis; };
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
        zoomHooks().GetTargetWorld = [this](short screen, long) {
            screens.push_back(screen);
            return lighting.w;
        };
        gWorld = board.w;
    }
    void TearDown() override {
        gWorld = nullptr;
        ChainRecordingTest::TearDown();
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

    const Rect frame{40, 50, 80, 110};
    PixelWorld board{Rect{0, 0, 200, 240}, [](int h, int v) { return smoothPattern(h, v, 9); }};
    PixelWorld lighting{Rect{0, 0, 200, 240}, [](int h, int v) { return smoothPattern(h, v, 11); }};
    SInt16 selected = 0;
    bool analysis = false;
    std::vector<long> previews;
    std::vector<short> screens;
    UInt16 previewCentre = 0;
    hooks::Hooks<FilterTestHooks>::Scoped savedShell;
    hooks::Hooks<ZoomAttributeHooks>::Scoped savedZoom;
    ScopedValue<GWorldPtr> savedBoardWorld{gWorld, nullptr};
};

TEST_F(LiveFilterTest, PictureTestOnlyForAnExistingCurrentPicture) {
    struct Case {
        int pictures;
        SInt16 selected;
        bool analysis;
        int chains;
        bool preview;
    };
    const Case cases[] = {
        {3, 1, false, 2, true},  // picture test and live test
        {3, 3, false, 1, false}, // no picture 3: live test only
        {0, 0, false, 1, false},
        {3, 0, true, 1, true}, // analysis mode: no live test
    };
    for (const Case& c : cases) {
        OBJ** o = withPictures(c.pictures);
        selected = c.selected;
        analysis = c.analysis;
        previews.clear();
        calls.clear();
        const auto boardBefore = board.all();
        const UInt32 own = c.pictures ? obj::picSlotId(o, c.selected % c.pictures) : 0;

        TestFilters(nullptr, o);
        EXPECT_EQ(int(calls.size()), c.chains) << c.pictures << " " << c.selected << " " << c.analysis;
        EXPECT_EQ(previews.size(), c.preview ? 1u : 0u);
        if (c.preview) {
            EXPECT_EQ(previews.front(), c.selected);
            EXPECT_EQ(previewCentre, 0x7FFF) << "the preview shows the filtered picture";
            EXPECT_EQ(obj::picSlotId(o, c.selected), own) << "the slot gets its own picture back";
            EXPECT_NE(board.get(80, 60), 0x7FFF);
        }
        EXPECT_EQ(board.all(), boardBefore) << "the chain works on copies";
    }
}

TEST_F(LiveFilterTest, AnalysisModeTakesTheObjectsLightingWorld) {
    OBJ** o = withPictures(1);
    (**o).worldNo = 2;
    analysis = true;
    TestFilters(nullptr, o);
    EXPECT_EQ(screens, std::vector<short>{2});
    screens.clear();
    analysis = false;
    TestFilters(nullptr, o);
    EXPECT_TRUE(screens.empty()) << "outside the analysis mode the board world is the source";
}

} // namespace
} // namespace q7n::test
