// The moves of an object: shifts with and without forgetting its caches, the marker record's
// search rectangle and the move point's marker and cell-aid followers, and the side's reference
// values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/imaging_access.h"
#include "model/obj_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/objects/platform_access.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/turns/turn_hooks.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/cell_list.h"

namespace q7n::test {
namespace {

using namespace q7n::model;
using q7n::obj::get;
using q7n::obj::set;

// Two recorders stand in for the marker hooks: a test moves an object and then reads from resized
// and placed which objects were reported, in call order. The recorders capture this, so they must
// not outlive the fixture. The Scoped members exist before SetUp runs and so bracket the change.
class ObjMovesTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The installs come before the recorders are set, so no install can replace a recorder.
        model::installImagingAccess();
        model::installPlatformAccess();
        // The marker records hear of a marker's new frame and move point.
        model::turnHooks().resizeMarker = [this](OBJ** o) { resized.push_back(o); };
        model::dupHooks().updateMarkerPosition = [this](OBJ** o) { placed.push_back(o); };
        const Rect bounds{0, 0, 10, 10};
        // A failed ASSERT here keeps the test body from running, so no polygon is recorded into a
        // null port.
        ASSERT_EQ(NewGWorld(&port, 32, &bounds, nullptr, nullptr, 0), noErr);
    }
    void TearDown() override {
        DisposeGWorld(port);
        StoreTest::TearDown();
    }

    // An object with a frame, a mask region, a rectangular polygon, a cached board position and
    // an empty image cache.
    OBJ** shaped(SInt16 kind, Rect frame) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = frame;
        // Region and polygon are both built from the frame, so one shift can be checked on all
        // three.
        RgnHandle mask = NewRgn();
        RectRgn(mask, &frame);
        (**o).maskRgn = q7n::obj::toId(mask);
        (**o).poly = q7n::obj::toId(polygonAlong(frame));
        // Nonzero marks: a move that forgets the cached position shows as 0, one that keeps it
        // leaves 77 and 88.
        set<SInt32>(o, kObjRealCentreX, 77);
        set<SInt32>(o, kObjRealCentreY, 88);
        // On an object without a cache this call creates an empty one; its false result is
        // expected and ignored.
        GetCacheWorld(o, nullptr);
        return o;
    }
    // Polygons are recorded in the current port: recorded in a world of the test's own.
    PolyHandle polygonAlong(Rect r) {
        const q7n::qd::SavedGWorld saved(port);
        PolyHandle poly = OpenPoly();
        MoveTo(r.left, r.top);
        LineTo(r.right, r.top);
        LineTo(r.right, r.bottom);
        LineTo(r.left, r.bottom);
        // The fifth point returns to the first, closing the outline.
        LineTo(r.left, r.top);
        ClosePoly();
        return poly;
    }
    static Rect maskBox(OBJ** o) { return (**q7n::obj::maskRgn(o)).rgnBBox; }
    static Rect polyBox(OBJ** o) { return (**q7n::obj::poly(o)).polyBBox; }
    // Tells only that a cache exists, not that it holds pictures.
    static bool cached(OBJ** o) { return cache::cacheOf(o) != nullptr; }

    GWorldPtr port = nullptr;
    std::vector<OBJ**> resized, placed;
    hooks::Hooks<model::TurnHooks>::Scoped savedTurns;
    hooks::Hooks<model::DupHooks>::Scoped savedDuplicates;
    hooks::Hooks<ui::CellListHooks>::Scoped savedCellList;
};

TEST_F(ObjMovesTest, OffsetMovesTheDrawnGeometryAndForgetsTheCaches) {
    const Rect f{10, 20, 30, 60};
    OBJ** o = shaped(kKindRECT, f);
    (**o).rect2 = Rect{1, 2, 3, 4};
    // The expected box is shifted from the measured one, so the check does not assume that the
    // polygon's box equals the frame.
    Rect polyMoved = polyBox(o);
    OffsetRect(&polyMoved, 5, -3);
    OffsetObj(o, 0, 0);
    EXPECT_EQ(get<SInt32>(o, kObjRealCentreX), 77) << "a shift by nothing touches nothing";
    EXPECT_TRUE(cached(o));

    // Horizontal shift first, then vertical: left 20 and right 60 become 25 and 65, top 10 and
    // bottom 30 become 7 and 27.
    OffsetObj(o, 5, -3);
    const Rect moved{7, 25, 27, 65};
    EXPECT_TRUE(EqualRect(&(**o).rect, &moved));
    Rect m = maskBox(o), p = polyBox(o);
    EXPECT_TRUE(EqualRect(&m, &moved));
    EXPECT_TRUE(EqualRect(&p, &polyMoved));
    const Rect r2{1, 2, 3, 4};
    EXPECT_TRUE(EqualRect(&(**o).rect2, &r2)) << "not a rotated rectangle";
    EXPECT_EQ(get<SInt32>(o, kObjRealCentreX), 0);
    EXPECT_EQ(get<SInt32>(o, kObjRealCentreY), 0);
    EXPECT_FALSE(cached(o));

    // The shift above dropped the cache and zeroed the centre, so both are set up again; otherwise
    // the closing checks could not show that they survive.
    GetCacheWorld(o, nullptr);
    (**o).rollRectFlag = 1;
    set<SInt32>(o, kObjRealCentreX, 9);
    OffsetObjExceptCash(o, 1, 1);
    const Rect r2moved{2, 3, 4, 5};
    EXPECT_TRUE(EqualRect(&(**o).rect2, &r2moved));
    EXPECT_EQ(get<SInt32>(o, kObjRealCentreX), 9) << "the caches stay";
    EXPECT_TRUE(cached(o));
}

// Only a marker object that has its record asks for the record's search rectangle to follow.
TEST_F(ObjMovesTest, AMarkerRecordIsAskedToFollowOnlyWhenTheMarkerHasOne) {
    // Each object covers one case: bare is a marker kind without a record, held has both, and part
    // has a record but is no marker kind.
    OBJ** bare = shaped(-1, Rect{0, 0, 10, 10});
    OBJ** held = shaped(-2, Rect{0, 0, 10, 10});
    OBJ** part = shaped(kKindRECT, Rect{0, 0, 10, 10});
    for (OBJ** o : {held, part}) (**o).blockMarker = q7n::obj::toId(NewHandleClear(16));
    for (OBJ** o : {bare, held, part}) OffsetObj(o, 4, 4);
    EXPECT_EQ((**bare).rect.left, 4);
    EXPECT_EQ(resized, (std::vector<OBJ**>{held}));
    for (OBJ** o : {held, part}) DisposeHandle(q7n::obj::blockMarker(o));
    // The ids are zeroed because their handles are gone; the objects must not keep naming disposed
    // blocks.
    for (OBJ** o : {held, part}) (**o).blockMarker = 0;
}

TEST_F(ObjMovesTest, MovePointsTheirCorrectionsAndFollowers) {
    OBJ** o = shaped(kKindRECT, Rect{100, 100, 120, 140});
    set<SInt32>(o, kObjMoveCorrectionX, 5);
    SetMovePoint(o, 1000, 2000);
    EXPECT_EQ(get<SInt32>(o, kObjMoveCorrectionX), 5) << "setting keeps the correction";
    EXPECT_EQ(get<SInt32>(o, kObjRealCentreY), 88) << "and the cached board position";
    // From (1000, 2000) to (1010, 1980); unlike setting, shifting also zeroes the correction and
    // the cached centre.
    OffsetMovePoint(o, 10, -20);
    EXPECT_EQ(int((**o).moveX), 1010);
    EXPECT_EQ(int((**o).moveY), 1980);
    EXPECT_EQ(get<SInt32>(o, kObjMoveCorrectionX), 0);
    EXPECT_EQ(get<SInt32>(o, kObjRealCentreY), 0);
    EXPECT_TRUE(placed.empty());

    // A cell aid's adjustment list takes the shifted move point as its reference.
    UniObj** cell = newUniversalHandleTypes(o, kCellAid2TypeUniversal);
    ASSERT_NE(cell, nullptr);
    Handle list = NewHandleClear(long(q7n::uni::kAdjustListSize));
    // The cell record refers to its list by id, not by pointer, and the id is copied in as bytes
    // at its offset.
    const UInt32 id = HandleToId(list);
    std::memcpy(reinterpret_cast<char*>(*cell) + q7n::uni::kCellAidList, &id, 4);
    OffsetMovePoint(o, 5, 6);
    SInt32 ref[2];
    // The reference is two 32-bit values from byte 24, x then y. The list started zeroed, so 1010
    // + 5 and 1980 + 6 can only come from the shift.
    std::memcpy(ref, *list + 24, 8);
    EXPECT_EQ(ref[0], 1015);
    EXPECT_EQ(ref[1], 1986);

    OBJ** marker = shaped(-1, Rect{0, 0, 10, 10});
    SetMovePoint(marker, 1, 1);
    OffsetMovePoint(marker, 1, 1);
    // One entry for the set and one for the shift. This marker has no record of its own, yet it is
    // reported, unlike in the frame case.
    EXPECT_EQ(placed, (std::vector<OBJ**>{marker, marker}));
}

TEST_F(ObjMovesTest, TheReferenceValuesOfTheCurrentSideAreCleared) {
    OBJ** a = newObj();
    OBJ** b = newObj();
    (**a).refCon = 5;
    (**b).refCon = 6;
    // No object is passed, so two with different nonzero values show that the clearing goes beyond
    // a single one.
    ClearObjRefcon();
    EXPECT_EQ(int((**a).refCon), 0);
    EXPECT_EQ(int((**b).refCon), 0);
}

} // namespace
} // namespace q7n::test
