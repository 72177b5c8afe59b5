// The editor's services on a board image: fitting a found paste block to a regular shape, and
// finding the area object whose mask, as the current view shows it, meets a drawn region.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "checks/measure/area_display.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/stage_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/tests/cleared_preferences.h"
#include "platform/qd/region_masks.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"

namespace {

using q7n::hooks::Hooks;

// A 16-bit board image (also the live frame) cleared to black, with the paste painted yellow.
class AreaServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::qd::registerPortContexts();
        const Rect bounds{0, 0, 480, 640};
        ASSERT_EQ(NewGWorld(&board, 16, &bounds, nullptr, nullptr, 0), 0);
        savedBoard = gWorld;
        savedLive = gVDWorld;
        gWorld = gVDWorld = board;
        saved.emplace(board);
        paint(bounds, 0, 0, 0);
    }
    void TearDown() override {
        clearObj();
        saved.reset();
        gWorld = savedBoard;
        gVDWorld = savedLive;
        DisposeGWorld(board);
    }
    static void paint(const Rect& r, UInt16 red, UInt16 green, UInt16 blue, bool oval = false) {
        const RGBColor c{red, green, blue};
        RGBForeColor(&c);
        if (oval)
            PaintOval(&r);
        else
            PaintRect(&r);
    }
    static OBJ** areaObject(Rect rect) {
        OBJ** o = newObj();
        (**o).kind = kKindSOLD;
        (**o).rect = rect;
        (**o).maskRgn = q7n::HandleToId(reinterpret_cast<Handle>(rect2rgn_mm(&rect)));
        return o;
    }

    GWorldPtr board = nullptr, savedBoard = nullptr, savedLive = nullptr;
    std::optional<q7n::qd::SavedGWorld> saved;
};

// A clean block takes the shape it has; a ragged one stays as it was. The block's size raises
// the similarity it needs.
TEST_F(AreaServicesTest, ShapeFitReplacesTheMaskOnlyForAGoodFit) {
    struct Case {
        const char* name;
        bool oval;
        bool ragged;
        long pixels;
        bool fitted;
    };
    const Case kCases[] = {
        {"a clean rectangle", false, false, 1200, true},
        {"a clean oval", true, false, 900, true},
        {"a rectangle with a bite out of it", false, true, 2000, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        paint(Rect{0, 0, 480, 640}, 0, 0, 0);
        Rect block{100, 200, 140, 260};
        paint(block, 0xFFFF, 0xFFFF, 0, c.oval);
        if (c.ragged) paint(Rect{100, 200, 125, 230}, 0, 0, 0);
        OBJ** o = areaObject(Rect{90, 190, 150, 270});
        const UInt32 maskBefore = (**o).maskRgn;
        EXPECT_EQ(ToLikeShape(o, &block, c.pixels), c.fitted);
        if (!c.fitted) {
            EXPECT_EQ((**o).maskRgn, maskBefore);
            EXPECT_EQ((**o).rect.left, 190);
            continue;
        }
        RgnHandle mask = q7n::obj::maskRgn(o);
        ASSERT_NE(mask, nullptr);
        Rect r{};
        GetRegionBounds(mask, &r);
        EXPECT_EQ(r.top, block.top);
        EXPECT_EQ(r.left, block.left);
        EXPECT_EQ(r.bottom, block.bottom);
        EXPECT_EQ(r.right, block.right);
        EXPECT_EQ((**o).rect.left, block.left);
        EXPECT_EQ(bool(PtInRgn(Point{block.top, block.left}, mask)), !c.oval) << "the corner";
        EXPECT_TRUE(PtInRgn(Point{120, 230}, mask)) << "the middle";
    }
}

// The object under a region, by where the view shows it: stage at (10000, 20000), a live view of
// 640 x 480 pixels (6400 x 4800 board units at the resolution 100), ten board units a pixel.
TEST_F(AreaServicesTest, ObjectUnderARegionByWhereTheViewShowsIt) {
    q7n::test::ScopedLiveView view{Rect{0, 0, 480, 640}, -1};
    Hooks<q7n::model::DupHooks>::Scoped dupScope;
    q7n::test::ScopedResolution resolution{100};
    const LongPoint savedStage = getRealPos();
    setRealPos(LongPoint{10000, 20000});

    struct Case {
        const char* name;
        UInt32 flags;
        bool mask;
        SInt32 fieldX, fieldY;
        Rect drawn;
        bool found;
    };
    const Rect original{205, 305, 210, 310};
    const Case kCases[] = {
        {"shown in the view: taken where it is", q7n::measure::kAreaFlagShownInView, true, 50000, 50000,
         original, true},
        {"shown in the view: not moved", q7n::measure::kAreaFlagShownInView, true, 10500, 20300,
         Rect{175, 255, 180, 260}, false},
        {"bit 6: always taken and moved", q7n::measure::kAreaFlagInViewCoordinates, true, 12000, 20000,
         Rect{205, 105, 210, 110}, true},
        {"field in the view window: moved", 0, true, 10500, 20300, Rect{175, 255, 180, 260}, true},
        {"field in the view window: not where it was", 0, true, 10500, 20300, original, false},
        {"field outside the view window", 0, true, 14000, 20000, Rect{205, -95, 210, -90}, false},
        {"no mask", q7n::measure::kAreaFlagShownInView, false, 10000, 20000, original, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        clearObj();
        OBJ** o = areaObject(Rect{200, 300, 220, 340});
        if (!c.mask) disposeMaskHandle(o);
        (**o).flags = c.flags;
        (**o).moveX = c.fieldX;
        (**o).moveY = c.fieldY;
        RgnHandle drawn = rect2rgn_mm(&c.drawn);
        EXPECT_EQ(CheckSectRgn(drawn), c.found ? o : nullptr);
        DisposeRgn_mm(drawn);
    }
    // The first object of the list wins.
    clearObj();
    OBJ** first = areaObject(Rect{200, 300, 220, 340});
    OBJ** second = areaObject(Rect{200, 300, 220, 340});
    (**first).flags = (**second).flags = q7n::measure::kAreaFlagShownInView;
    RgnHandle drawn = rect2rgn_mm(&original);
    EXPECT_EQ(CheckSectRgn(drawn), first);
    EXPECT_EQ(CheckSectRgn(nullptr), nullptr);
    DisposeRgn_mm(drawn);
    setRealPos(savedStage);
}

} // namespace
