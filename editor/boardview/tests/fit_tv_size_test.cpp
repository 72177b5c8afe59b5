// Fitting a loaded program to the TV picture: nothing moves when the picture is the one the
// program was taught in or the shift comes out as nothing; otherwise, once the operator agrees,
// both sides shift by half the shift (scaled about the camera's reference when the millimetre-to-dot
// panel gives a resolution), the global views follow, and objects pushed out of the picture come
// back with their cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera_kind.h"
#include "camera/live_capture.h"
#include "checks/matching/auto_paste.h"
#include "editor/boardview/fit_tv_size.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/sys_config.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using boardview::OffsetForLargeScreen;
using boardview::tvFitFor;

// The first test reads the shift table through tvFitFor alone; the others set the present picture
// in tv, the taught size in the configuration and objects on one or both sides, run
// OffsetForLargeScreen, and read back frames, cells and what the hooks recorded. The scoped
// members make camera type 1 and PCI value 0 the starting point, and a test that needs another
// value lays a scoped value of its own over them.
class FitTvSizeTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        std::memset(myConfig, 0, sizeof myConfig);
        // The side current at the call is recorded with the distance, so a view shifted while the
        // wrong side is selected shows up as a wrong entry.
        model::dupHooks().offsetGlobalViewStart = [this](LongPoint d) {
            starts.push_back({gSide, d.h, d.v});
        };
        matching::autoPasteHooks().autoDeal = [this] {
            ++deals;
            return true;
        };
        // With a panel the wording of the question arrives here and not in presenter.messages, so
        // the text is kept for the test to search.
        boardview::viewHooks().Open_MM2DotConvert = [this](char* text) {
            panelText = text;
            ++panels;
            return panelAnswer;
        };
    }
    void stored(SInt32 w, SInt32 h) {
        config::set<SInt32>(kConfigSavedTVWidth, w);
        config::set<SInt32>(kConfigSavedTVHeight, h);
    }
    // The object is created while its side is selected and the scope ends on return, so a test can
    // mix sides without touching gSide. Rects are written top, left, bottom, right.
    static OBJ** object(long side, Rect r, SInt32 cellX = 1000, SInt32 cellY = 2000) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).moveX = cellX;
        (**o).moveY = cellY;
        return o;
    }

    struct Start {
        long side;
        SInt32 dx, dy;
        // Lets a whole list of calls be compared at once, so that their order and number count
        // too.
        bool operator==(const Start&) const = default;
    };
    std::vector<Start> starts;
    int deals = 0, panels = 0;
    short panelAnswer = 0;
    std::string panelText;
    ScopedValue<UInt8> camera{isFWVideo, 1};
    ScopedValue<SInt32> face{isRenewalWindowFace, 0};
    ScopedValue<SInt32> pci{isPCIVideo, 0};
    // The autoDeal lambda points at this fixture, so the paste hooks must not outlive it; the
    // scope puts the earlier ones back.
    hooks::Hooks<matching::AutoPasteHooks>::Scoped savedPaste;
};

TEST_F(FitTvSizeTest, TheShiftFollowsTheStoredWidthAndTheCamera) {
    // In the type 1 rows the horizontal shift is 320 less the stored width: 320 - 640 = -320, 320
    // - 512 = -192, and 0 at 320. In the type 3 rows it is 512 less the width, except in PCI mode
    // 1, where 640 gives -132 instead of -128. A shift does not imply rearrange: type 4 without
    // mode bits moves by 128 and leaves it false.
    const struct Case {
        const char* name;
        SInt32 w0, h0;
        UInt8 camera;
        SInt32 mode, pci;
        Point shift; // v, h
        bool rearrange, refit;
    } cases[] = {
        {"640 on type 1: centred in 1280 x 960", 640, 480, 1, 0, 0, {-240, -320}, true, false},
        {"320 on type 1: the 640 x 480 reference", 320, 240, 1, 0, 0, {0, 0}, false, false},
        {"512 on type 1", 512, 384, 1, 0, 0, {-144, -192}, true, false},
        {"632 on type 1", 632, 472, 1, 0, 0, {-232, -312}, true, false},
        {"640 on type 3", 640, 480, 3, 0, 0, {-96, -128}, true, false},
        {"640 on type 3 in PCI mode 1", 640, 480, 3, 0, 1, {-96, -132}, true, false},
        {"320 on type 3", 320, 240, 3, 0, 0, {144, 192}, true, false},
        {"type 4 without mode bits", 512, 384, 4, 0, 0, {96, 128}, false, false},
        {"type 4 bit 1, 792 wide", 792, 600, 4, 0x2, 2, {-128, -160}, true, true},
        {"type 4 bit 2", 600, 400, 4, 0x4, 0, {192, 192}, false, false},
        {"type 4 bit 3", 640, 480, 4, 0x8, 0, {60, 320}, true, true},
        {"type 4 bit 4", 640, 480, 4, 0x10, 0, {480, 320}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fit = tvFitFor(c.w0, c.h0, c.camera, c.mode, c.pci);
        EXPECT_EQ(fit.shift.h, c.shift.h);
        EXPECT_EQ(fit.shift.v, c.shift.v);
        EXPECT_EQ(fit.rearrange, c.rearrange);
        EXPECT_EQ(fit.refit, c.refit);
    }
}

TEST_F(FitTvSizeTest, NothingMovesWhenThereIsNothingToFit) {
    const struct Case {
        const char* name;
        SInt32 w0, h0;
        UInt8 camera;
        Rect tvNow;
    } cases[] = {
        {"the same picture", 640, 480, 1, {0, 0, 480, 640}},
        {"no camera", 640, 480, 0, {0, 0, 240, 320}},
        {"no stored height", 640, 0, 1, {0, 0, 240, 320}},
        {"no stored width", 0, 480, 1, {0, 0, 240, 320}},
        {"320 x 240 on type 1: no shift though the size differs", 320, 240, 1, {0, 0, 480, 640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        tv = c.tvNow;
        // Lies over the fixture's type 1 for this pass only, so just the second row runs without a
        // camera.
        ScopedValue<UInt8> kind{isFWVideo, c.camera};
        stored(c.w0, c.h0);
        OBJ** a = object(kSideA, {100, 100, 140, 160});
        OffsetForLargeScreen();
        EXPECT_EQ((**a).rect, (Rect{100, 100, 140, 160}));
        EXPECT_TRUE(presenter.messages.empty());
        // Neither the caution nor the panel may appear, since there is no change to agree to.
        EXPECT_EQ(panels, 0);
        EXPECT_TRUE(starts.empty());
    }
}

TEST_F(FitTvSizeTest, ACancelledCautionLeavesEverything) {
    tv = {0, 0, 240, 320};
    stored(640, 480);
    OBJ** a = object(kSideA, {100, 100, 140, 160});
    // For the caution 2 is Cancel; the tests that go ahead answer 1.
    presenter.answer = 2;
    OffsetForLargeScreen();
    ASSERT_EQ(presenter.messages.size(), 1u);
    // Both widths are shown doubled: the stored 640 as 1280 and the present 320 as 640.
    EXPECT_NE(presenter.messages[0].find("( 1280 to 640 )"), std::string::npos) << presenter.messages[0];
    EXPECT_EQ((**a).rect, (Rect{100, 100, 140, 160}));
    EXPECT_EQ((**a).moveX, 1000);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(deals, 0);
}

TEST_F(FitTvSizeTest, AnAgreedFitShiftsBothSidesAndTheirGlobalViews) {
    // A program taught at 640 x 480 on a 320 x 240 picture: S = (-320, -240), objects move by half.
    tv = {0, 0, 240, 320};
    stored(640, 480);
    OBJ** a = object(kSideA, {200, 200, 240, 260});
    OBJ** b = object(kSideB, {200, 300, 220, 340});
    presenter.answer = 1;
    OffsetForLargeScreen();
    // Half of S is (-160, -120): top 200 becomes 80 and left 200 becomes 40. Side B gets the same
    // shift, its left edge going from 300 to 140.
    EXPECT_EQ((**a).rect, (Rect{80, 40, 120, 100}));
    EXPECT_EQ((**b).rect, (Rect{80, 140, 100, 180}));
    EXPECT_EQ((**b).moveX, 1000) << "an object that stays inside keeps its cell";
    EXPECT_EQ((**a).moveY, 2000);
    // The views get the full S, twice the distance the objects move, and side A is handled before
    // side B.
    EXPECT_EQ(starts, (std::vector<Start>{{kSideA, -320, -240}, {kSideB, -320, -240}}));
    EXPECT_GE(deals, 2) << "the cells of each side arranged anew";
}

TEST_F(FitTvSizeTest, ObjectsPushedOutOfThePictureComeBackWithTheirCells) {
    tv = {0, 0, 240, 320};
    stored(640, 480);
    // The shift alone would leave top -110, left -150, bottom -90 and right -110. Centred on (160,
    // 120) the 40 x 20 frame has left 140 and top 110, which gives the 290 and 220 below.
    OBJ** out = object(kSideA, {10, 10, 30, 50}); // shifted by (-160, -120) it leaves the picture
    presenter.answer = 1;
    OffsetForLargeScreen();
    // Back to the middle of the picture: moved on by (290, 220) pixels, 2 units a pixel.
    EXPECT_EQ((**out).rect, (Rect{110, 140, 130, 180}));
    EXPECT_EQ((**out).moveX, 1000 + 2 * 290);
    EXPECT_EQ((**out).moveY, 2000 + 2 * 220);
}

TEST_F(FitTvSizeTest, ThePanelChoosesScalingOrAPlainShift) {
    ScopedValue<SInt32> capture{isPCIVideo, 8}; // a capture board: the millimetre-to-dot panel asks
    const struct Case {
        const char* name;
        short answer;
        Rect want;
    } cases[] = {
        // A plain shift of (-160, -120).
        {"the panel answers 0", 0, {580, 540, 620, 600}},
        // k = 500 / 250 = 2: e = c - (656, 496) = (74, 224) added to the shift.
        {"the panel gives a resolution", 250, {804, 614, 844, 674}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        tv = {0, 0, 960, 1280};
        // The stored height equals the present 960, so a different width is enough to start a fit.
        // The vertical shift is still the -240 of the 640 row in the table, halved to -120.
        stored(640, 960);
        // An answer of 0 from the panel is no cancel: the objects still move, only without the
        // scaling.
        panelAnswer = c.answer;
        OBJ** o = object(kSideA, {700, 700, 740, 760});
        OffsetForLargeScreen();
        // The frame's centre c is (730, 720). With a resolution the left edge is 700 - 160 + 74 =
        // 614 and the top 700 - 120 + 224 = 804; the size stays 60 x 40, as only the position is
        // scaled.
        EXPECT_EQ((**o).rect, c.want);
        EXPECT_NE(panelText.find("( 1280 to 2560 )"), std::string::npos) << panelText;
        EXPECT_TRUE(presenter.messages.empty()) << "the panel asks instead of the caution";
    }
}

} // namespace
} // namespace q7n::test
