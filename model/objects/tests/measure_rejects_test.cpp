// The places the paste-area measurement leaves out: which objects of the camera field give a
// rectangle and in what order, how a pack's member table is walked, and which conversion each
// port and mode takes.
#include <cstring>

#include "imaging/fill/solder_paint.h"
#include "imaging/labelling/bump_objects.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/measure_rejects.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_impl.h"

namespace {

using q7n::test::StoreTest;
using namespace q7n::obj;
using namespace q7n::uni;

constexpr LongPoint kRejectField{200, 100}; // h, v

// Objects are told apart by the top of their rectangle. Within a test each place has its own
// value, so the list of tops shows both which objects were taken and in what order.
class MeasureRejects : public StoreTest {
protected:
    OBJ** place(SInt16 kind, short top, LongPoint at = kRejectField, UInt32 flags = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = Rect{top, 10, short(top + 5), 20};
        (**o).moveX = at.h;
        (**o).moveY = at.v;
        (**o).flags = flags;
        return o;
    }
    // A pack whose table handle holds `entries` entries but claims `count`; members are given by
    // kind (negative: an empty entry), each with its own rectangle top.
    OBJ** pack(const std::vector<std::pair<SInt16, short>>& members, long count) {
        // The pack itself lies at top 500, so its own rectangle would stand out among those of its
        // members.
        OBJ** p = place(kKindPACK, 500);
        UniObj** table = newUniversalHandleTypes(p, SymbolObjTypeUniversal);
        EXPECT_TRUE(table);
        const std::size_t n = members.size();
        SetHandleSize(reinterpret_cast<Handle>(table), long(kPackHeadSize + n * kPackEntrySize));
        // An entry left at zero has no instance, which is how a negative kind becomes an empty
        // entry.
        std::memset(*reinterpret_cast<Handle>(table) + kPackHeadSize, 0, n * kPackEntrySize);
        // The claimed count is written apart from the real table size, so that a test can make the
        // two disagree.
        put32(table, kPackCount, UInt32(count));
        for (std::size_t i = 0; i < n; ++i) {
            if (members[i].first < 0) continue;
            // The child comes from a cleared handle and not from newObj, so it is not linked into
            // the side's list and is found through the pack's table.
            OBJ** child = asObj(NewHandleClear(kObjBaseSize));
            (**child).kind = members[i].first;
            (**child).rect = Rect{members[i].second, 30, short(members[i].second + 5), 40};
            put32(table, kPackHeadSize + i * kPackEntrySize + kPackInstance,
                  q7n::HandleToId(asHandle(child)));
        }
        return p;
    }
    static std::vector<short> tops(const std::vector<q7n::model::RejectPlace>& places) {
        std::vector<short> t;
        for (const auto& p : places) t.push_back(p.rect.top);
        return t;
    }
};

TEST_F(MeasureRejects, FieldObjectsOfPaintedKindsInListOrderWithPackMembersFirst) {
    place(0, 1);
    place(11, 2, kRejectField, kObjFlagZoomed);
    place(5, 3);                                // kind not painted
    place(4, 4, LongPoint{200, 101});           // another field
    place(3, 5, kRejectField, kObjFlagHidden);  // hidden
    pack({{2, 6}, {7, 7}, {-1, 0}, {1, 8}}, 4); // members of kinds 2 and 1 only
    OBJ** quiet = pack({{0, 9}}, 1);
    (**quiet).flags204 |= 0x400; // its members are not painted
    place(1, 10);
    const auto places = q7n::model::measureRejectPlaces(kRejectField);
    // Members 6 and 8 appear at the pack's position in the list, after 2 and before 10. The member
    // of kind 7, the empty entry and the pack's own rectangle give nothing.
    EXPECT_EQ(tops(places), (std::vector<short>{1, 2, 6, 8, 10}));
    ASSERT_EQ(places.size(), 5u);
    EXPECT_FALSE(places[0].zoomed);
    EXPECT_TRUE(places[1].zoomed);
}

TEST_F(MeasureRejects, PackCountBeyondItsTableIsCutToTheTable) {
    // The table holds two entries, so the walk has to be bounded by the size of the handle and not
    // by the million claimed. The two real members are still listed.
    pack({{0, 6}, {0, 7}}, 1000000);
    EXPECT_EQ(tops(q7n::model::measureRejectPlaces(kRejectField)), (std::vector<short>{6, 7}));
}

// One row of the conversion table. For {false, 0, true, true, 400} the object starts at top 1,
// toView is called with zoomed set, and the rectangle comes back with top 401.
struct ConversionCase {
    bool cameraWorld;
    short mode;
    bool forView;
    bool zoomed;
    short shift; // added to the rectangle's top by the conversion taken, 0 none
};

TEST_F(MeasureRejects, EachPortAndModeTakesItsConversion) {
    // Each conversion moves the rectangle by its own amount, so the amount names the one taken.
    q7n::hooks::Hooks<q7n::labelling::LabellingHooks>::Scoped zoomScope;
    q7n::hooks::Hooks<q7n::model::RejectConversions>::Scoped viewScope;
    // OffsetRect takes the horizontal distance first, so the second amount moves the top, which is
    // the edge checked at the end.
    q7n::labelling::labellingHooks().zoomToUnZoomRect = [](Rect* r) { OffsetRect(r, 0, 100); };
    q7n::labelling::labellingHooks().unZoomToZoomRect = [](Rect* r) { OffsetRect(r, 0, 200); };
    q7n::model::rejectConversions().toView = [](Rect* r, bool zoomed) {
        OffsetRect(r, 0, zoomed ? 400 : 300);
    };
    // On another port, mode 1 converts unzoomed places to zoomed scale, mode 0 converts zoomed
    // places back, and the view setting hands both to toView. On the camera world the view setting
    // converts unzoomed places to zoomed scale, and the other rows there expect no change.
    const ConversionCase cases[] = {
        {false, 1, false, false, 200}, {false, 1, false, true, 0}, {false, 0, false, true, 100},
        {false, 0, false, false, 0},   {false, 2, false, true, 0}, {false, 0, true, false, 300},
        {false, 0, true, true, 400},   {true, 1, false, false, 0}, {true, 0, false, true, 0},
        {true, 0, true, false, 200},   {true, 0, true, true, 0},
    };
    const Rect frame{0, 0, 8, 8};
    GWorldPtr camera = nullptr;
    GWorldPtr other = nullptr;
    ASSERT_EQ(MyNewGWorld(&camera, 16, &frame), noErr);
    ASSERT_EQ(MyNewGWorld(&other, 16, &frame), noErr);
    GWorldPtr savedCamera = gVDWorld;
    // Being gVDWorld is what makes a port the camera world. Both ports have the same depth and
    // frame, so identity alone separates the cases.
    gVDWorld = camera;
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.cameraWorld << " mode " << c.mode << " view "
                                        << c.forView << " zoomed " << c.zoomed);
        // Without the reset the objects of earlier cases would stay in the list and the count of
        // one rectangle below would fail.
        q7n::model::resetProgramState();
        place(0, 1, kRejectField, c.zoomed ? UInt32(kObjFlagZoomed) : 0u);
        const auto rects =
            q7n::model::measureRejectRects(c.cameraWorld ? camera : other, kRejectField, c.mode, c.forView);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(rects[0].top, 1 + c.shift);
    }
    // The global gets its former world back before the camera is disposed, so that it does not
    // point at a disposed world.
    gVDWorld = savedCamera;
    MyDisposeGWorld(camera);
    MyDisposeGWorld(other);
}

TEST_F(MeasureRejects, RegisteredPlacesArePaintedAndListed) {
    q7n::hooks::Hooks<q7n::imaging::SolderPaintHooks>::Scoped scoped;
    // Registration connects the object list to the painting code: PaintMeasureReject is called
    // below without being handed any objects and still finds the two placed here.
    q7n::model::registerMeasureRejects();
    place(0, 1);
    place(2, 3);
    const Rect frame{0, 0, 16, 32};
    GWorldPtr w = nullptr;
    ASSERT_EQ(MyNewGWorld(&w, 16, &frame), noErr);
    Rect list[kMeasureRejectPlaces + 1] = {};
    EXPECT_EQ(PaintMeasureReject(w, kRejectField, 0, list), 2);
    // The rectangles come back in the order the objects were placed, and the return value tells
    // how many entries were filled.
    EXPECT_EQ(list[0].top, 1);
    EXPECT_EQ(list[1].top, 3);
    // Neither object lies in this field, so the same port now yields no places.
    EXPECT_EQ(PaintMeasureReject(w, LongPoint{0, 0}, 0, list), 0);
    MyDisposeGWorld(w);
}

} // namespace
