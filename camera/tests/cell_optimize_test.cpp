// The capture-cell optimisation on programs taught with newObj: gathering objects into shared
// fields, keeping their board positions, NG marks, the candidate search against a plain search of
// every field, the progress window on a fake clock, and the view cell rectangles of the global
// view.
//
// The machine of these tests: a camera with its digital zoom in front (so the zoom counts as on),
// objects taught in the zoomed picture, one 640 x 480 image world, and a resolution of 500, so
// that one pixel is one stage unit. The live view rectangle stands in the middle of the frame, so
// that the view's centre is the frame's centre. The board view's conversions and the inspection
// run's board positions are wired as the application wires them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "camera/cell_optimize.h"
#include "camera/tests/zoom_camera.h"
#include "files/program_records.h"
#include "files/variation_menu.h"
#include "imaging/labelling/bump_objects.h"
#include "imaging/numeric/image_debug.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/progress_window.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::camera;

constexpr Rect kOptFrame{0, 0, 480, 640};
constexpr Rect kOptView{120, 160, 360, 480}; // centre (320, 240), as the frame's
constexpr SInt32 kOptResolution = 500;

class CellOptimizeTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        prefs::write<SInt32>(kPrefResolution, kOptResolution);
        ASSERT_EQ(NewGWorld(&world_, 32, &kOptFrame, nullptr, nullptr, 0), 0);
        gWorld = gVDWorld = world_;
        gSide = kSideA;
        ::tvRect = kOptView;
        // The inspection run's board position: the move point plus the view centre's distance to
        // the picture's centre.
        auto& cells = cellOptimizeHooks();
        cells.getRealLongPoint = [](LongPoint cell, const Rect* r, unsigned char zoomed) {
            const Rect view = kOptView;
            const DoublePoint c = fRect2Center(r), t = fRect2Center(&view);
            auto real = [&](double px) {
                return SInt32(std::trunc(px * (zoomed ? 500.0 : 1000.0) / kOptResolution));
            };
            return LongPoint{cell.h + real(t.h - c.h), cell.v + real(t.v - c.v)};
        };
        numeric::imageDebugHooks().getObjRealLongPoint = [](OBJ** o) {
            const Rect r = (**o).rect;
            return cellOptimizeHooks().getRealLongPoint(LongPoint{(**o).moveX, (**o).moveY}, &r,
                                                        ((**o).flags & kObjFlagZoomed) ? 1 : 0);
        };
        boardDisplay.onUpdateMap = [this] { ++mapUpdates; };
        cells.removeRoboTypeTable = [this] { ++tableClears; };
    }
    void TearDown() override {
        model::resetProgramState();
        gWorld = gVDWorld = nullptr;
        DisposeGWorld(world_);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    // An object taught in the zoomed picture at board position p (its centre), seen from move
    // point m, w x h pixels.
    static OBJ** taught(LongPoint p, LongPoint m, short w = 20, short h = 20, SInt16 kind = 0) {
        OBJ** o = newObj();
        const short ch = short(320 + (m.h - p.h)), cv = short(240 + (m.v - p.v));
        (**o).rect = Rect{short(cv - h / 2), short(ch - w / 2), short(cv - h / 2 + h), short(ch - w / 2 + w)};
        (**o).moveX = m.h;
        (**o).moveY = m.v;
        (**o).flags = kObjFlagZoomed;
        (**o).kind = kind;
        return o;
    }
    static LongPoint move(OBJ** o) { return LongPoint{(**o).moveX, (**o).moveY}; }
    static LongPoint where(OBJ** o) { return numeric::imageDebugHooks().getObjRealLongPoint(o); }
    static bool isNG(OBJ** o) { return ((**o).flags & kObjFlagNG) != 0; }

    GWorldPtr world_ = nullptr;
    int mapUpdates = 0, tableClears = 0;
    ZoomCamera zoomCamera{1};
    q7n::test::ScopedValue<Rect> viewScope{::tvRect, ::tvRect};
    hooks::Hooks<model::DupHooks>::Scoped dupScope;
    hooks::Hooks<CellOptimizeHooks>::Scoped cellScope;
    hooks::Hooks<files::VariationShellHooks>::Scoped shellScope;
    hooks::Hooks<numeric::ImageDebugHooks>::Scoped debugScope;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

void expectPoint(LongPoint got, LongPoint want, const char* what) {
    EXPECT_EQ(got.h, want.h) << what;
    EXPECT_EQ(got.v, want.v) << what;
}

// Objects of one program, each seen from the move point of its own old field.
TEST_F(CellOptimizeTest, ObjectsSharingAFieldEndOnOneMovePointCentredOnTheirUnion) {
    struct Case {
        const char* what;
        LongPoint pa, pb; // board positions
        short wa, wb;     // widths (heights 20)
        bool together;
    };
    // Extents: the picture grown by 8 pixels each way; a field is 640 x 480.
    const Case cases[] = {
        {"near each other", {10020, 10000}, {10280, 9980}, 20, 20, true},
        // The first candidate field that holds a starts 40 units left of it on the 50-unit
        // lattice, so b's extent must end before a + 600.
        {"581 apart: one field", {10000, 10000}, {10581, 10000}, 20, 20, true},
        {"582 apart: two fields", {10000, 10000}, {10582, 10000}, 20, 20, false},
        {"a wide one beside a small one", {10000, 10000}, {10300, 10000}, 300, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        OBJ** a = taught(c.pa, {10000, 10000}, c.wa);
        OBJ** b = taught(c.pb, {10300, 10000}, c.wb);
        EXPECT_EQ(OptimizationCells(1, 0), c.together ? 1 : 2);
        expectPoint(where(a), c.pa, "a keeps its board position");
        expectPoint(where(b), c.pb, "b keeps its board position");
        EXPECT_FALSE(isNG(a) || isNG(b));
        if (!c.together) continue;
        expectPoint(move(a), move(b), "one move point");
        const long halfA = c.wa / 2 + 8, halfB = c.wb / 2 + 8;
        const long left = std::min(c.pa.h - halfA, c.pb.h - halfB),
                   right = std::max(c.pa.h + halfA, c.pb.h + halfB);
        const long top = std::min(c.pa.v, c.pb.v) - 18, bottom = std::max(c.pa.v, c.pb.v) + 18;
        expectPoint(move(a), LongPoint{SInt32((left + right) / 2), SInt32((top + bottom) / 2)},
                    "the union's centre");
    }
    EXPECT_EQ(mapUpdates, 4);
    EXPECT_EQ(tableClears, 4);
}

// Objects taught in the live view (without the zoom flag) are measured in the zoomed picture,
// which doubles the view about its centre, and their pictures move by half the zoomed shift.
TEST_F(CellOptimizeTest, ObjectsOfTheLiveViewMoveByHalfTheZoomedShift) {
    hooks::Hooks<labelling::LabellingHooks>::Scoped labelScope;
    labelling::labellingHooks().unZoomToZoomRect = [](Rect* r) {
        const Rect view = kOptView;
        const Point c = Rect2Center(r), t = Rect2Center(&view);
        const short w = short(r->right - r->left), h = short(r->bottom - r->top);
        const short ch = short(2 * c.h - t.h), cv = short(2 * c.v - t.v);
        *r = Rect{short(cv - h), short(ch - w), short(cv + h), short(ch + w)};
    };
    // In the view one pixel is two units: the picture centre is the view's centre plus half the
    // move point's distance to the board position.
    auto inView = [](LongPoint p, LongPoint m) {
        OBJ** o = newObj();
        const short ch = short(320 + (m.h - p.h) / 2), cv = short(240 + (m.v - p.v) / 2);
        (**o).rect = Rect{short(cv - 10), short(ch - 10), short(cv + 10), short(ch + 10)};
        (**o).moveX = m.h;
        (**o).moveY = m.v;
        return o;
    };
    OBJ** a = inView({10020, 10000}, {10000, 10000});
    OBJ** b = inView({10280, 9980}, {10300, 10000});
    EXPECT_EQ(OptimizationCells(1, 0), 1);
    // Extents: 40 zoomed pixels grown by 8 each way, 28 units either side of the positions.
    expectPoint(move(a), {(9992 + 10308) / 2, (9952 + 10028) / 2}, "the union's centre");
    expectPoint(move(b), move(a), "one move point");
    expectPoint(where(a), {10020, 10000}, "a keeps its board position");
    expectPoint(where(b), {10280, 9980}, "b keeps its board position");
    EXPECT_EQ((**a).rect.left, 375) << "moved 65 view pixels";
}

TEST_F(CellOptimizeTest, AContainedObjectTakesTheLargerExtentAndFollowsIt) {
    const LongPoint field{20000, 20000};
    OBJ** small = taught({20010, 20000}, field, 10, 10);
    OBJ** large = taught({20000, 20000}, field, 200, 150);
    OBJ** apart = taught({21000, 20000}, {21000, 20000});
    std::vector<Cells> cells = getCellsPtr_(1, kOptView);
    ASSERT_EQ(cells.size(), 3u);
    getCellsPtr(cells);
    // Larger areas first; the small one now counts with the large one's extent, before the
    // object of the other field, by creation order.
    ASSERT_EQ(cells[0].object, small);
    ASSERT_EQ(cells[1].object, large);
    EXPECT_EQ(cells[0].area, cells[1].area);
    EXPECT_EQ(cells[0].extent.left, cells[1].extent.left);
    EXPECT_EQ(cells[0].extent.bottom, cells[1].extent.bottom);
    EXPECT_EQ(cells[0].position.h, 20010) << "its own position stays";
    EXPECT_EQ(cells[2].object, apart);

    EXPECT_EQ(OptimizationCells(1, 0), 2);
    expectPoint(move(small), move(large), "placed with the large one");
    expectPoint(where(small), {20010, 20000}, "the small one stays on the board");
    expectPoint(where(large), {20000, 20000}, "the large one stays on the board");
}

TEST_F(CellOptimizeTest, MarkersKeepTheirFieldsAndObjectsTooLargeAreNG) {
    const LongPoint field{30000, 30000};
    OBJ** marker = taught({30100, 30000}, field, 700, 20, -1); // wider than any field
    OBJ** beside = taught({30000, 30000}, field);
    OBJ** huge = taught({40000, 40000}, {40000, 40000}, 630, 20);
    const Rect hugeRect = (**huge).rect;
    EXPECT_EQ(OptimizationCells(1, 0), 3);
    expectPoint(move(marker), field, "the marker's move point");
    EXPECT_FALSE(isNG(marker));
    EXPECT_FALSE(isNG(beside));
    expectPoint(where(beside), {30000, 30000}, "the object beside it keeps its board position");
    EXPECT_TRUE(isNG(huge));
    EXPECT_EQ(int((**huge).inspected), 1);
    expectPoint(move(huge), {40000, 40000}, "an NG object keeps its move point");
    EXPECT_TRUE(EqualRect(&(**huge).rect, &hugeRect));
}

// A run of one key is re-centred only when the search placed something there and no marker
// holds it.
TEST_F(CellOptimizeTest, OnlyRunsWhoseHighestStateIsPlacedAreRecentred) {
    struct Case {
        const char* what;
        std::vector<SInt32> states;
        bool recentred;
    };
    const Case cases[] = {
        {"placed objects", {kCellPlaced, kCellPlaced}, true},
        {"placed objects with a marker", {kCellPlaced, kCellFixed}, false},
        {"an old field", {kCellFree}, false},
    };
    const LongPoint field{50000, 50000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        std::vector<Cells> cells;
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            const LongPoint p{SInt32(50100 + 30 * long(i)), 50050};
            OBJ** o = taught(p, field);
            Cells cell;
            cell.object = o;
            cell.move = cell.oldMove = field;
            cell.key = cellKey(field);
            cell.position = p;
            cell.extent = LongRect{p.h - 18, p.v - 18, p.h + 18, p.v + 18};
            // As the search leaves it for a field whose centre is the move point.
            cell.pictureOffset = LongPoint{0, 0};
            cell.state = c.states[i];
            cells.push_back(cell);
        }
        const std::vector<Cells> fields = getMapCellsPtr(cells);
        ASSERT_EQ(fields.size(), 1u);
        reArrangement(cells, fields, false, Point{0, 0});
        const LongPoint want =
            c.recentred ? LongPoint{SInt32(50100 + 15 * long(c.states.size() - 1)), 50050} : field;
        for (const Cells& cell : cells) {
            expectPoint(move(cell.object), want, "move point");
            expectPoint(where(cell.object), cell.position, "board position");
        }
    }
}

TEST_F(CellOptimizeTest, CellKeysKeepTheSignOfEachWord) {
    EXPECT_NE(cellKey({-100, 5}), cellKey({0, 5}));
    EXPECT_NE(cellKey({5, -100}), cellKey({5, 0}));
    EXPECT_EQ(cellKey({-100, 5}), 0xFFFFFF9C00000005ull);
    EXPECT_LT(cellKey({0, 5}), cellKey({-100, 5})) << "compared as unsigned";
    // Two markers there are two fields.
    taught({-100, 5}, {-100, 5}, 20, 20, -1);
    taught({0, 5}, {0, 5}, 20, 20, -1);
    EXPECT_EQ(OptimizationCells(1, 0), 2);
}

// Every field of the lattice tested against every extent, in scan order.
CellField plainBestCellField(const std::vector<LongRect>& free, std::size_t self, LongPoint p, long g,
                             long h) {
    CellField best;
    for (long v = p.v - h; v < p.v + h; v += kCellSearchStep)
        for (long x = p.h - g; x < p.h + g; x += kCellSearchStep) {
            const LongRect field{SInt32(x), SInt32(v), SInt32(x + g), SInt32(v + h)};
            if (!extentInField(free[self], field)) continue;
            long score = 0;
            for (const LongRect& e : free) score += extentInField(e, field) ? 1 : 0;
            if (score > best.score) best = CellField{LongPoint{SInt32(x), SInt32(v)}, score};
        }
    return best;
}

TEST_F(CellOptimizeTest, TheSearchTakesTheFirstBestFieldInScanOrder) {
    struct Case {
        const char* what;
        std::vector<LongRect> free;
        LongPoint topLeft;
        long score;
    };
    // Position (1000, 1000), fields 640 x 480: the lattice starts at (360, 520).
    const Case cases[] = {
        {"alone: the smallest v, then h, that holds it", {{990, 995, 1010, 1005}}, {410, 570}, 1},
        {"a neighbour to the right", {{990, 995, 1010, 1005}, {1500, 995, 1520, 1005}}, {910, 570}, 2},
        {"a neighbour below", {{990, 995, 1010, 1005}, {990, 1400, 1010, 1420}}, {410, 970}, 2},
        {"too wide for any field", {{600, 995, 1240, 1005}}, {0, 0}, 0},
        {"exactly as wide as a field", {{700, 995, 1340, 1005}}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CellField got = bestCellField(c.free, 0, {1000, 1000}, 640, 480);
        EXPECT_EQ(got.score, c.score);
        expectPoint(got.topLeft, c.topLeft, "top-left");
    }
    // Random neighbourhoods against the plain search, odd field sizes and negative positions
    // included.
    std::mt19937 rng(7);
    std::uniform_int_distribution<long> coord(-1500, 1500), size(0, 400);
    for (int round = 0; round < 200; ++round) {
        const long g = 100 + (round * 37) % 700, h = 80 + (round * 53) % 500;
        std::vector<LongRect> free;
        const int n = 1 + round % 25;
        for (int i = 0; i < n; ++i) {
            const long x = coord(rng), y = coord(rng) / 2;
            free.push_back(
                LongRect{SInt32(x), SInt32(y), SInt32(x + size(rng) / 2), SInt32(y + size(rng) / 3)});
        }
        const LongPoint p{SInt32((free[0].left + free[0].right) / 2),
                          SInt32((free[0].top + free[0].bottom) / 2)};
        const CellField fast = bestCellField(free, 0, p, g, h);
        const CellField plain = plainBestCellField(free, 0, p, g, h);
        ASSERT_EQ(fast.score, plain.score) << "round " << round;
        if (plain.score > 0) {
            ASSERT_EQ(fast.topLeft.h, plain.topLeft.h) << "round " << round;
            ASSERT_EQ(fast.topLeft.v, plain.topLeft.v) << "round " << round;
        }
    }
}

// A board of 2,000 parts taught on a 500-unit grid of fields, with a few markers and hidden parts.
TEST_F(CellOptimizeTest, ALargeProgramOptimisedTwiceKeepsItsFields) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<long> boardX(0, 15000), boardY(0, 10000), side(6, 60);
    std::vector<OBJ**> parts;
    std::set<std::uint64_t> taughtKeys;
    for (int i = 0; i < 2000; ++i) {
        const LongPoint p{SInt32(boardX(rng)), SInt32(boardY(rng))};
        const LongPoint m{SInt32((p.h + 250) / 500 * 500), SInt32((p.v + 200) / 400 * 400)};
        OBJ** o = taught(p, m, short(side(rng)), short(side(rng)), i % 250 == 0 ? -1 : 0);
        if (i % 97 == 0)
            (**o).flags |= kObjFlagHidden;
        else
            taughtKeys.insert(cellKey(m));
        parts.push_back(o);
    }
    std::vector<LongPoint> before;
    for (OBJ** o : parts) before.push_back(where(o));

    const long first = OptimizationCells(1, 0);
    std::set<std::uint64_t> keys;
    std::vector<std::tuple<LongPoint, Rect, UInt32>> after;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        OBJ** o = parts[i];
        after.emplace_back(move(o), (**o).rect, UInt32((**o).flags));
        if (!((**o).flags & kObjFlagHidden)) keys.insert(cellKey(move(o)));
        if (isNG(o)) continue;
        const LongPoint now = where(o);
        ASSERT_EQ(now.h, before[i].h) << i;
        ASSERT_EQ(now.v, before[i].v) << i;
    }
    EXPECT_EQ(first, long(keys.size()));
    EXPECT_LT(first, long(taughtKeys.size())) << "fewer fields than were taught";

    EXPECT_EQ(OptimizationCells(1, 0), first);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        OBJ** o = parts[i];
        const auto& [m, r, flags] = after[i];
        ASSERT_EQ(move(o).h, m.h) << i;
        ASSERT_EQ(move(o).v, m.v) << i;
        ASSERT_TRUE(EqualRect(&(**o).rect, &r)) << i;
        ASSERT_EQ(UInt32((**o).flags), flags) << i;
    }
}

TEST_F(CellOptimizeTest, OnlyTheActiveCellTakesPartWithoutItsFlag) {
    OBJ** in = taught({60020, 60000}, {60000, 60000});
    OBJ** in2 = taught({60280, 60000}, {60300, 60000});
    OBJ** out = taught({60150, 60010}, {60400, 60000});
    (**in).flags |= kObjFlagActiveCell;
    (**in2).flags |= kObjFlagActiveCell;
    const Rect outRect = (**out).rect;
    EXPECT_EQ(OptimizationCells(0, 0), 1);
    expectPoint(move(in), move(in2), "the cell's objects share a field");
    expectPoint(move(out), {60400, 60000}, "the object outside the cell stays");
    EXPECT_TRUE(EqualRect(&(**out).rect, &outRect));
    EXPECT_EQ(long((**out).refCon), 0);
    EXPECT_EQ(long((**in).refCon), 1);
}

TEST_F(CellOptimizeTest, NoObjectChangesNothingButTheRobotTable) {
    OBJ** hidden = taught({1000, 1000}, {1000, 1000});
    (**hidden).flags |= kObjFlagHidden;
    EXPECT_EQ(OptimizationCells(1, 1), 0);
    EXPECT_EQ(tableClears, 1);
    EXPECT_EQ(mapUpdates, 0);
    EXPECT_EQ(undoJob, kUndoNone);
}

TEST_F(CellOptimizeTest, UndoGivesBackTheFieldsAndAFailedCopyRollsBack) {
    ScopedValue<UInt8> undoOn{undoswitch, 1};
    taught({70020, 70000}, {70000, 70000});
    taught({70280, 70000}, {70300, 70000});
    auto snapshot = [] {
        std::vector<std::array<long, 6>> s;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            const Rect r = (**o).rect;
            s.push_back({(**o).moveX, (**o).moveY, r.top, r.left, r.bottom, r.right});
        }
        return s;
    };
    const auto start = snapshot();
    EXPECT_EQ(OptimizationCells(1, 1), 1);
    EXPECT_NE(snapshot(), start);
    doUnDo();
    EXPECT_EQ(snapshot(), start) << "one undo gives every object back";
    clearUndo(nullptr);

    // The first copy gets its memory, the second is refused: the first object goes back, the
    // undo buffer is emptied and the second moves without a copy.
    long calls = 0;
    const std::int64_t plenty = std::int64_t(1) << 40;
    q7n::memory::setMemorySource([&] {
        constexpr std::int64_t kBudget = std::int64_t(1) << 42;
        const std::int64_t f = ++calls == 2 ? 0 : plenty;
        return std::optional<q7n::memory::ProcessMemory>(
            q7n::memory::ProcessMemory{std::uint64_t(kBudget - f), std::uint64_t(kBudget - f)});
    });
    EXPECT_EQ(OptimizationCells(1, 1), 1);
    setFreeMemory(plenty);
    EXPECT_GT(calls, 1);
    EXPECT_EQ(undoJob, kUndoNone);
    EXPECT_EQ(countObj(kSideUndo), 0);
    const auto now = snapshot();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], start[0]) << "the object moved before the refusal is back";
    EXPECT_NE(now[1], start[1]);
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) EXPECT_FALSE(isNG(o));
}

TEST_F(CellOptimizeTest, ALongSearchShowsItsProgressAndHoldsTheIdleTimer) {
    FakeClock clock;
    clock.advanceOnRead(300'000);
    struct Seen {
        std::string title;
        double maximum = 0, value = 0;
        SInt32 block = 0;
        bool visible = false;
    };
    std::vector<Seen> seen;
    hooks::Hooks<cocoa::ProgressWindowHooks>::Scoped progressScope;
    hooks::Hooks<cocoa::ProgressWindowHooks>::get().changed = [&](MyProgressWindow* w) {
        seen.push_back(Seen{w->title(), w->indicator().maximum, w->indicator().value, full_block_timer_idle,
                            w->isVisible()});
    };
    ScopedValue<SInt32> block{full_block_timer_idle, 0};
    for (int i = 0; i < 40; ++i) taught({SInt32(80000 + 2000 * i), 80000}, {SInt32(80000 + 2000 * i), 80000});
    EXPECT_EQ(OptimizationCells(1, 0), 40);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().title, "Optimization Cell");
    EXPECT_EQ(seen.back().maximum, 40);
    EXPECT_GT(seen.back().value, 0);
    for (const Seen& s : seen) EXPECT_GT(s.block, 0) << "the idle timer is held meanwhile";
    EXPECT_EQ(full_block_timer_idle, 0);
    EXPECT_EQ(MyProgressWindow::getSharedController(), nullptr) << "the window is gone at the end";
}

// The global view of side A: a 100 x 100 view from the board origin at one pixel per 100 units.
TEST_F(CellOptimizeTest, ViewCellRectanglesFollowTheGlobalView) {
    ScopedValue<GlobalView> view{gGView[kSideA], GlobalView{}};
    gGView[kSideA].viewRect.bottom = 100;
    gGView[kSideA].viewRect.right = 100;
    OBJ** a = taught({1100, 2100}, {1000, 2000});
    OBJ** b = taught({1200, 2150}, {1000, 2000});
    OBJ** c = taught({9000, 9000}, {9000, 9000});
    const Rect untouched{1, 2, 3, 4};
    for (OBJ** o : {a, b, c}) (**o).kindRect = untouched;

    set_viewCellRect(Rect{0, 0, 100, 100});
    for (OBJ** o : {a, b, c}) EXPECT_TRUE(EqualRect(&(**o).kindRect, &untouched)) << "scale 0: nothing";

    gGView[kSideA].scale = 0.01;
    set_viewCellRect(Rect{0, 0, 100, 100});
    // The field (1000, 2000) to (1640, 2480) is (10, 20) to (16, 24) in the view, (84, 76) to
    // (90, 80) turned, then three quarters of it about its centre.
    const Rect want{77, 85, 80, 90};
    EXPECT_TRUE(EqualRect(&(**a).kindRect, &want));
    EXPECT_TRUE(EqualRect(&(**b).kindRect, &want));
    const Rect far{7, 5, 10, 10};
    EXPECT_TRUE(EqualRect(&(**c).kindRect, &far));
    expectPoint(move(a), {1000, 2000}, "move points stay");

    // At one pixel per 1,000 units the field is less than a pixel: widened by one on each side.
    gGView[kSideA].scale = 0.001;
    set_viewCellRect(Rect{0, 0, 100, 100});
    const Rect dot{97, 98, 99, 100};
    EXPECT_TRUE(EqualRect(&(**a).kindRect, &dot));
}

// The form with a view rectangle takes every visible object and records no undo.
TEST_F(CellOptimizeTest, TheViewFormGathersEveryObjectWithoutUndo) {
    ScopedValue<UInt8> undoOn{undoswitch, 1};
    OBJ** a = taught({10020, 10000}, {10000, 10000});
    OBJ** b = taught({10280, 9980}, {10300, 10000});
    EXPECT_EQ(OptimizationCells(kOptView), 1);
    expectPoint(move(a), move(b), "one move point");
    expectPoint(where(a), {10020, 10000}, "a keeps its board position");
    EXPECT_EQ(undoJob, kUndoNone);
    EXPECT_EQ(mapUpdates, 1);
}

TEST_F(CellOptimizeTest, TheGridDrawingFormDoesNothing) {
    OBJ** a = taught({1100, 2100}, {1000, 2000});
    OptimizationCells(nullptr, CGRectZero);
    expectPoint(move(a), {1000, 2000}, "no move");
    EXPECT_EQ(tableClears, 0);
}

} // namespace
} // namespace q7n::test
