// The cell map drawn into a 32-bit world: where the cells land, which one is filled, the colours
// of judged cells, the joining of near misses, the representative of a cell, the hidden extra
// code readers and the sides that have no map.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "editor/boardview/cell_map.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/rect_compare.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// A white 32-bit world of the map's size, current while it lives.
class CellMapWorld {
public:
    // The current port is saved before SetGWorld changes it, so the destructor has something to
    // return to. The erase paints the whole world white, and a pixel that reads kMapWhite later is
    // therefore one the map left alone or painted white itself.
    explicit CellMapWorld(Rect bounds) : bounds_(bounds) {
        saved_.emplace();
        NewGWorld(&w_, 32, &bounds, nullptr, nullptr, 0);
        SetGWorld(w_, nullptr);
        EraseRect(&bounds);
    }
    // The order matters: the saved port comes back first, so the world is no longer the current
    // port when it is disposed of.
    ~CellMapWorld() {
        saved_.reset();
        DisposeGWorld(w_);
    }
    // The destructor disposes of the world, so a copy would dispose of the same one twice.
    CellMapWorld(const CellMapWorld&) = delete;
    CellMapWorld& operator=(const CellMapWorld&) = delete;

    // Red, green and blue of a pixel as 0xRRGGBB.
    UInt32 rgb(int h, int v) const {
        PixMapHandle pm = GetGWorldPixMap(w_);
        // The world's top left corner is bounds_, not necessarily (0, 0), so it is subtracted
        // before the row and the 4-byte pixel are counted off.
        const auto* p = reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pm)) +
                        (v - bounds_.top) * GetPixRowBytes(pm) + 4 * (h - bounds_.left);
        // Byte 0 of the four carries no colour and is skipped.
        return UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
    }
    // Halves are cut off: farMark gives (1 + 33) / 2 = 17 across and (1 + 25) / 2 = 13 down.
    UInt32 centre(const Rect& r) const { return rgb((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

private:
    Rect bounds_;
    GWorldPtr w_ = nullptr;
    // Held as an optional so that the destructor can end it by hand before the world goes.
    std::optional<q7n::qd::SavedGWorld> saved_;
};

constexpr UInt32 kMapWhite = 0xFFFFFF, kMapBlack = 0x000000;

// RGBColor has 16 bits per component and the world 8, so only the high byte counts: 0xC0C0 becomes
// 0xC0.
UInt32 mapRgbOf(RGBColor c) {
    return UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | UInt32(c.blue >> 8);
}

// Draws the cell map of objects placed at chosen stage positions and collects what the drawing
// reports: status texts and the call back to the normal message go to said, while alerts arrive in
// presenter.messages. Every test needs a CellMapWorld alive while it draws, since the map goes to
// the current port.
class CellMapTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        iniFrameColor();
        auto& h = cellMapHooks();
        // The prefix tells a text on the display from the normal message, and one list keeps the
        // order of both.
        boardDisplay.onDrawMsg = [this](std::string_view t) { said.push_back("msg " + std::string(t)); };
        h.drawNormalMsg = [this] { said.push_back("normal msg"); };
        // These switches are globals that outlive a test, so each test starts with them off.
        gkSelectCellDraw = false;
        gStopNearMissMsg = false;
        gDrawCellMsg = false;
    }
    void TearDown() override {
        gkSelectCellDraw = false;
        gDrawCellMsg = false;
        BoardViewTest::TearDown();
    }
    // All objects get the same frame, 60 wide and 40 high, so that only stage position, kind and
    // flags tell them apart.
    OBJ** cellObject(SInt32 x, SInt32 y, SInt16 kind = kKindRECT) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).rect = Rect{100, 100, 140, 160};
        return o;
    }
    void draw(LongPoint where) {
        // drawCellPoint takes a pointer it could write through; the copy keeps map the same for
        // the next draw of the test.
        Rect m = map;
        drawCellPoint(&m, where);
    }

    // Cells at (0, 0) and (4000, 2000) in a map of 200 x 100 with a TV picture of 640 x 480 at
    // 500 pixels per cm: a field is 1280 x 960 units, the scale 98 / (600 + 2000), the half
    // mark 16 x 12, the map inset to (13, 17, 87, 183); the axes run reversed.
    Rect map{0, 0, 100, 200};
    const Rect farMark{1, 1, 25, 33};       // cell (4000, 2000): centre (17, 13)
    const Rect nearMark{76, 151, 100, 183}; // cell (0, 0): centre (167, 88)
    hooks::Hooks<CellMapHooks>::Scoped savedHooks;
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    std::vector<std::string> said;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(CellMapTest, CellsLandReversedAndScaledWithTheStageCellFilled) {
    CellMapWorld world(map);
    OBJ** origin = cellObject(0, 0);
    OBJ** far = cellObject(4000, 2000);
    // The offset is 3 and -4 units, a distance of exactly 5: near enough to fill the cell, but not
    // the exact position that the active flag asks for.
    draw(LongPoint{4003, 1996}); // within 5 units of the far cell

    EXPECT_EQ((**far).kindRect, farMark);
    EXPECT_EQ((**origin).kindRect, nearMark);
    EXPECT_EQ(world.centre(farMark), kMapBlack) << "the cell under the stage is filled";
    EXPECT_EQ(world.centre(nearMark), kMapWhite) << "other cells are outlined";
    // The left edge of the mark, 5 pixels below its corner, shows that the white cell does have an
    // outline.
    EXPECT_EQ(world.rgb(nearMark.left, nearMark.top + 5), kMapBlack);
    // Only a cell at exactly the stage position is the active cell.
    EXPECT_EQ((**far).flags & kObjFlagActiveCell, 0u);
    draw(LongPoint{4000, 2000});
    EXPECT_NE((**far).flags & kObjFlagActiveCell, 0u);
    EXPECT_EQ((**origin).flags & kObjFlagActiveCell, 0u);
    EXPECT_TRUE(said.empty());
    EXPECT_TRUE(presenter.messages.empty());
}

TEST_F(CellMapTest, JudgedCellsTakeTheirFrameColours) {
    const UInt32 judged = mapRgbOf(getFrameColor(0)), ng = mapRgbOf(getFrameColor(1));
    // With equal colours a cell that took the wrong one would still pass.
    ASSERT_NE(judged, ng);
    struct Case {
        const char* name;
        UInt8 inspected;
        bool ngFlag;
        UInt32 colour;
    };
    for (const Case& c : {Case{"not judged", 0, false, kMapBlack}, Case{"judged good", 1, false, judged},
                          Case{"judged NG", 3, true, ng}}) {
        SCOPED_TRACE(c.name);
        model::resetProgramState();
        CellMapWorld world(map);
        OBJ** o = cellObject(0, 0);
        (**o).inspected = c.inspected;
        if (c.ngFlag) (**o).flags |= kObjFlagNG;
        // The second cell gives the map its extent of 4000 x 2000, which puts cell (0, 0) at
        // nearMark.
        cellObject(4000, 2000);
        // The stage stands on the judged cell so that it is filled; an outlined cell would show
        // white at its centre whatever its colour.
        draw(LongPoint{0, 0});
        EXPECT_EQ(world.centre(nearMark), c.colour);
    }
}

TEST_F(CellMapTest, ANearMissJoinsTheCellBeforeItKeepingItsBoardPlace) {
    CellMapWorld world(map);
    OBJ** first = cellObject(1000, 1000);
    OBJ** near = cellObject(1015, 1015);
    // Copied before the draw, because joining the cell moves the frame.
    const Rect before = (**near).rect;
    draw(LongPoint{0, 0});
    EXPECT_EQ(SInt32((**near).moveX), 1000);
    EXPECT_EQ(SInt32((**near).moveY), 1000);
    // The frame moves with the field so that the object stays where it is on the board: 15
    // units are 7.5 pixels at 500 pixels per cm.
    const int dh = (**near).rect.left - before.left, dv = (**near).rect.top - before.top;
    // Doubling avoids the half pixel: for a shift of -7.5 both -7 and -8 pass, as 2 * -7 + 15 = 1
    // and 2 * -8 + 15 = -1. A shift the other way fails.
    EXPECT_LE(std::abs(2 * dh + 15), 1) << dh;
    EXPECT_LE(std::abs(2 * dv + 15), 1) << dv;
    EXPECT_EQ((**near).kindRect, (**first).kindRect);
    EXPECT_EQ(presenter.messages,
              (std::vector<std::string>{alerts::numberedText(kCellMapMessages, kNearMissMessage)}));
    EXPECT_TRUE(said.empty());

    presenter.messages.clear();
    // Both objects now have the same stage position, so no near miss is left to report.
    draw(LongPoint{0, 0});
    EXPECT_TRUE(presenter.messages.empty()) << "one cell from then on";
}

TEST_F(CellMapTest, AMarkerIsNeverJoinedToItsNeighbour) {
    CellMapWorld world(map);
    cellObject(1000, 1000);
    // At 10 units it is closer than the 15 that join two plain objects in the test above, so only
    // its kind can keep it apart.
    OBJ** marker = cellObject(1010, 1010, kKindMarker1);
    draw(LongPoint{0, 0});
    EXPECT_EQ(SInt32((**marker).moveX), 1010);
    EXPECT_TRUE(said.empty());
    EXPECT_TRUE(presenter.messages.empty()) << "no near miss";
}

TEST_F(CellMapTest, TheObjectWithoutZoomRepresentsItsCell) {
    CellMapWorld world(map);
    // A zoom object representing the cell would shrink its mark on the live board.
    OBJ** zoomed = cellObject(4000, 2000);
    (**zoomed).flags |= kObjFlagZoomed;
    // Made after the zoomed object, so simply taking the first object of the cell would pick the
    // wrong one.
    OBJ** plain = cellObject(4000, 2000);
    cellObject(0, 0);
    draw(LongPoint{0, 0});
    EXPECT_EQ((**plain).kindRect, farMark);
    EXPECT_EQ((**zoomed).kindRect, farMark);
}

TEST_F(CellMapTest, ExtraCodeReadersAreHiddenButTheLast) {
    CellMapWorld world(map);
    cellObject(0, 0, kKindBCIL);
    cellObject(4000, 2000, kKindBCIL);
    draw(LongPoint{0, 0});
    std::vector<bool> hidden;
    // Goes through the object list from its head; the expected pair means that the reader made
    // first is hidden and the later one stays.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) hidden.push_back(((**o).flags & kObjFlagHidden) != 0);
    EXPECT_EQ(hidden, (std::vector<bool>{true, false}));
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(presenter.messages, (std::vector<std::string>{alerts::numberedText(129, 76)}));
}

TEST_F(CellMapTest, SelectionShowsTheChosenCellsAndCountsThem) {
    CellMapWorld world(map);
    OBJ** chosen = cellObject(4000, 2000);
    (**chosen).flags |= kObjFlagActiveCell;
    cellObject(0, 0);
    gkSelectCellDraw = true;
    draw(LongPoint{0, 0});
    EXPECT_EQ(world.centre(farMark), 0xC0C0C0u);
    // In an ordinary draw this cell would be black, since the stage stands on it.
    EXPECT_EQ(world.centre(nearMark), kMapWhite) << "the stage cell is not filled in the selection";
    EXPECT_EQ(said, (std::vector<std::string>{"msg 1 of 2 cells chosen"}));
    said.clear();
    gkSelectCellDraw = false;
    // The first draw after a selection brings the normal message back. The other tests, which
    // never select, expect nothing to be said.
    draw(LongPoint{0, 0});
    EXPECT_EQ(said, (std::vector<std::string>{"normal msg"}));
}

TEST_F(CellMapTest, NothingIsDrawnForOtherSidesOrWithoutVisibleObjects) {
    CellMapWorld world(map);
    OBJ** hidden = cellObject(0, 0);
    (**hidden).flags |= kObjFlagHidden;
    draw(LongPoint{0, 0});
    EXPECT_EQ((**hidden).kindRect, (Rect{0, 0, 0, 0}));

    // Set before the object is made and kept through the draw, then put back before the checks.
    gSide = kSideStamp;
    OBJ** stamp = cellObject(0, 0);
    draw(LongPoint{0, 0});
    gSide = kSideA;
    EXPECT_EQ((**stamp).kindRect, (Rect{0, 0, 0, 0}));
    // Probes every seventh pixel both ways. A filled mark, which the stage cell would get, is far
    // larger than 7 x 7 and cannot slip between the probes.
    for (int h = 0; h < 200; h += 7)
        for (int v = 0; v < 100; v += 7) ASSERT_EQ(world.rgb(h, v), kMapWhite) << h << "," << v;
}

TEST_F(CellMapTest, CellShapesFollowTheBlockAndTheKind) {
    // A filled mark of 21 x 21 at (10, 10): which points the shape paints.
    struct Point3 {
        int h, v;
        bool painted;
    };
    struct Case {
        const char* name;
        SInt16 kind;
        SInt16 blockFlags;
        std::vector<Point3> points;
    };
    const std::vector<Case> cases = {
        {"plain cell", kKindRECT, 0, {{10, 10, true}, {20, 20, true}, {30, 30, true}}},
        {"hidden block: two diagonals",
         kKindRECT,
         kObjBlockHidden,
         {{10, 10, true}, {20, 20, true}, {20, 10, false}, {10, 20, false}}},
        {"special block: a triangle moved in",
         kKindRECT,
         kObjBlockSpecial,
         {{10, 10, false}, {20, 12, false}, {20, 20, true}}},
        {"marker: a round rectangle moved in",
         kKindMarker1,
         0,
         {{10, 10, false}, {10, 13, false}, {20, 20, true}, {11, 20, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so the shape of the case before leaves no paint behind.
        CellMapWorld world(map);
        OBJ** o = cellObject(0, 0, c.kind);
        (**o).blockFlags = c.blockFlags;
        // The right and bottom edges are exclusive: pixels 10 to 30 belong to the mark and (20,
        // 20) is its middle.
        Rect mark{10, 10, 31, 31};
        drawOneCell(o, &mark, 1);
        for (const Point3& p : c.points)
            EXPECT_EQ(world.rgb(p.h, p.v), p.painted ? kMapBlack : kMapWhite) << p.h << "," << p.v;
        model::resetProgramState();
    }
}

} // namespace
} // namespace q7n::test
