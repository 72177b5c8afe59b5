// Moving a pack on the board: its record and its children follow through the pack geometry, in
// each child's own scale, and the record's pixel positions never take stage coordinates.
#include <cstring>

#include "editor/boardview/obj_geometry.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/pack_record.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using namespace q7n::pack;

// Builds a pack with one child in zoomed and one in unzoomed coordinates, so each test can see
// both scales react to the same move.
class PackMovesTest : public BoardViewTest {
protected:
    // A zoomed pack at (100, 100, 140, 180) whose record centre is (140, 120), with a zoomed and
    // an unzoomed child placed at known centres.
    OBJ** packWithChildren() {
        OBJ** pack = newObj();
        (**pack).kind = kKindPACK;
        (**pack).rect = Rect{100, 100, 140, 180};
        (**pack).flags = kObjFlagZoomed;
        // The record is allocated zeroed and sized for two children up front, since the instances
        // and centres are written into it below.
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(recordSize(2)));
        (**rec).head.type = SymbolObjTypeUniversal;
        (**rec).head.version = 1;
        setCount(rec, 2);
        setPackRect(rec, (**pack).rect);
        setCenter(rec, 140.0f, 120.0f);
        // Attaching a record clears its run-time fields: the instances come after.
        addUniversalHandleTypes(pack, reinterpret_cast<UniObj**>(rec));
        // The unzoomed child is stored at half scale: its centre, v 60 and h 80, doubles to 120
        // and 160, which lies inside the pack's zoomed rect.
        const Rect rects[2] = {Rect{110, 110, 130, 130}, Rect{55, 75, 65, 85}};
        const Point centres[2] = {Point{120, 120}, Point{60, 80}};
        for (long i = 0; i < 2; ++i) {
            OBJ** c = newDefaultObj(kObjBaseSize);
            (**c).rect = rects[i];
            (**c).flags = i == 0 ? UInt32(kObjFlagZoomed) : UInt32(0);
            (**c).moveX = 1;
            (**c).moveY = 2;
            setInstance(rec, i, c);
            setPlacedCenter(rec, i, centres[i]);
        }
        return pack;
    }
    static SymbolObjUni** rec(OBJ** pack) { return record(pack); }
    static Rect childRect(OBJ** pack, long i) { return (**instance(rec(pack), i)).rect; }

    hooks::Hooks<model::PackHooks>::Scoped packHooks;
};

// A zoomed child moves by the full distance and an unzoomed one by half of it, cut towards zero: 7
// gives 3, -5 gives -2, and a move of 1 leaves it in place.
TEST_F(PackMovesTest, MovingAPackMovesUnzoomedChildrenByHalfTruncated) {
    struct Case {
        long dh, dv;
        short zoomedH, zoomedV, halfH, halfV;
    };
    const Case cases[] = {
        {7, -5, 7, -5, 3, -2},
        {-7, 5, -7, 5, -3, 2},
        {1, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Folds both distances into one number that differs for each case: 695, -695 and 100.
        SCOPED_TRACE(c.dh * 100 + c.dv);
        OBJ** pack = packWithChildren();
        OffsetObj(pack, c.dh, c.dv);
        const Rect moved = (**pack).rect;
        const Rect kept = packRect(rec(pack));
        // Rect is four shorts without padding, so comparing the bytes compares the four edges.
        EXPECT_EQ(std::memcmp(&kept, &moved, sizeof moved), 0) << "the record knows where the pack is";
        EXPECT_FLOAT_EQ(centerX(rec(pack)), 140.0f + float(c.dh));
        EXPECT_FLOAT_EQ(centerY(rec(pack)), 120.0f + float(c.dv));
        EXPECT_EQ(childRect(pack, 0).left, 110 + c.zoomedH);
        EXPECT_EQ(childRect(pack, 0).top, 110 + c.zoomedV);
        EXPECT_EQ(childRect(pack, 1).left, 75 + c.halfH);
        EXPECT_EQ(childRect(pack, 1).top, 55 + c.halfV);
        // The centre kept in the record has to move by the same truncated half as the child's
        // rect, or the two would drift apart.
        const Point p1 = placedCenter(rec(pack), 1);
        EXPECT_EQ(p1.h, 80 + c.halfH);
        EXPECT_EQ(p1.v, 60 + c.halfV);
        disposeObj(pack);
    }
}

TEST_F(PackMovesTest, MovePointsReachTheChildrenButNotThePixelPositions) {
    OBJ** pack = packWithChildren();
    (**pack).blockNo = 3;
    // Stage position and block number both pass from the pack to its children in this call,
    // replacing what they held before.
    SetMovePoint(pack, 50000, -20000);
    for (long i = 0; i < 2; ++i) {
        OBJ** c = instance(rec(pack), i);
        EXPECT_EQ(SInt32{(**c).moveX}, 50000);
        EXPECT_EQ(SInt32{(**c).moveY}, -20000);
        EXPECT_EQ(int{(**c).blockNo}, 3);
    }
    EXPECT_FLOAT_EQ(centerX(rec(pack)), 140.0f) << "the record's centre is in image pixels";
    EXPECT_FLOAT_EQ(centerY(rec(pack)), 120.0f);
    EXPECT_EQ(placedCenter(rec(pack), 0).h, 120);
    EXPECT_EQ(placedCenter(rec(pack), 0).v, 120);

    (**pack).blockNo = 5;
    // The distance is added to the position set earlier, 50000 + 10 and -20000 - 10, and the
    // pack's new block number 5 goes along with it.
    OffsetMovePoint(pack, 10, -10);
    OBJ** c = instance(rec(pack), 1);
    EXPECT_EQ(SInt32{(**c).moveX}, 50010);
    EXPECT_EQ(SInt32{(**c).moveY}, -20010);
    EXPECT_EQ(int{(**c).blockNo}, 5);
}

TEST_F(PackMovesTest, APackUnderEditLeavesItsChildrenWhereTheyAre) {
    OBJ** pack = packWithChildren();
    (**pack).flags204 = UInt16((**pack).flags204 | kObjFlags204PackEdit);
    // Without the edit flag the zoomed child would follow to 118; with it the child's left edge
    // stays at 110 while the pack goes from 100 to 108.
    OffsetObj(pack, 8, 8);
    EXPECT_EQ(childRect(pack, 0).left, 110);
    EXPECT_EQ((**pack).rect.left, 108) << "the pack itself moves";
}

} // namespace
} // namespace q7n::test
