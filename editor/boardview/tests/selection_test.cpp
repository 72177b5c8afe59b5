// Selection of board objects: the message line of the selected object, the group that comes
// with a member, the selection list's entries and its order, and the pruning of frameless objects.
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/boardview/obj_selection.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/stamps/pack_record.h"
#include "platform/geometry/units.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;
using q7n::obj::set;

// Returned as an array so that a single expectation compares all four edges, in the order top,
// left, bottom, right that Rect initializers use here.
std::array<short, 4> selectionBox(Rect r) {
    return {r.top, r.left, r.bottom, r.right};
}

// Every test reads what selection reported from three recorders: lines for the message line,
// palette for the objects passed to the palette's select slot (null included), refreshes for drop
// frame updates. The scoped hooks and the display recorder are declared after these, so they are
// destroyed first, while the recorders that the callbacks write to still exist.
class SelectionTest : public BoardViewTest {
protected:
    void SetUp() override {
        BoardViewTest::SetUp();
        // The stamp palette window hears of every selection through its port.
        auto& stampPalette = hooks::Hooks<model::StampPaletteHooks>::get();
        stampPalette.exists = [] { return true; };
        stampPalette.select = [this](OBJ** o) {
            palette.push_back(o);
            return short(1);
        };
        boardDisplay.onUpdateDropFrame = [this](bool) { ++refreshes; };
        boardDisplay.onDrawMsg = [this](std::string_view t) { lines.emplace_back(t); };
    }
    // The view frame is set one pixel down and right of the frame, so a test can tell which of the
    // two was copied: {10, 20, 30, 40} gets the view frame {11, 21, 31, 41}.
    OBJ** object(SInt16 kind, Rect frame, UInt32 flags = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).rect = frame;
        (**o).viewRect = Rect{short(frame.top + 1), short(frame.left + 1), short(frame.bottom + 1),
                              short(frame.right + 1)};
        (**o).flags = flags;
        return o;
    }
    // Expected texts go through the same formatter as the message line, so the tests fix which
    // parts appear and in what order, not how a length is written. The result is a std::string
    // because the buffer ends with the call.
    static std::string len(long board) {
        char s[kLengthTextSize]{};
        return robLong2Str(s, SInt32(board));
    }

    std::vector<std::string> lines;
    std::vector<OBJ**> palette;
    int refreshes = 0;
    hooks::Hooks<model::StampPaletteHooks>::Scoped savedPalette;
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// A zero part is left out, but the text is never empty: with both parts zero, Y is still written.
// Negative lengths count as non-zero.
TEST_F(SelectionTest, LengthPairsNameOnlyTheirNonZeroParts) {
    struct Case {
        long x, y;
        std::string want;
    } cases[] = {
        {0, 0, "Y=" + len(0)},
        {0, 700, "Y=" + len(700)},
        {500, 0, "X=" + len(500)},
        {100, -200, "X=" + len(100) + ",Y=" + len(-200)},
    };
    for (const Case& c : cases) {
        char out[80]{};
        getXYMeterStrZeorIsX(c.x, c.y, out);
        EXPECT_EQ(out, c.want) << c.x << "," << c.y;
    }
}

TEST_F(SelectionTest, MessageLineNamesTheSelectedObject) {
    // The margins word 0x0A05 set below holds 10 in its high byte and 5 in its low byte. The
    // larger one goes along the frame's longer side: a frame 20 wide and 10 high gives X=10, Y=5,
    // and one 10 wide and 20 high gives X=5, Y=10.
    const std::string shift10x5 =
        " Shift limit X=" + len(pixelToRealZoom(10L, 0)) + ",Y=" + len(pixelToRealZoom(5L, 0));
    const std::string shift5x10 =
        " Shift limit X=" + len(pixelToRealZoom(5L, 0)) + ",Y=" + len(pixelToRealZoom(10L, 0));
    struct Case {
        const char* name;
        SInt16 kind;
        Rect frame;
        UInt32 flags;
        SInt16 theta;
        std::string want;
    } cases[] = {
        {"rectangle", kKindRECT, {0, 0, 10, 20}, 0, 0, "[]Rectangle"},
        {"polygon", kKindPOLY, {0, 0, 10, 20}, 0, 0, "[]Polygon"},
        {"marker 1", kKindMarker1, {0, 0, 10, 20}, 0, 0, "[]Marker 1"},
        {"marker 2", kKindMarker2, {0, 0, 10, 20}, 0, 0, "[]Marker 2"},
        {"region", kKindSOLD, {0, 0, 10, 20}, 0, 0, "[]Region"},
        {"no shape name", kKindCHIP, {0, 0, 10, 20}, 0, 0, "[]"},
        {"wide second area",
         kKindRECT,
         {0, 0, 10, 20},
         kObjFlagSearchMargin182,
         25,
         "[]Rectangle" + shift10x5 + " Theta=2.5"},
        {"tall second area", kKindOVAL, {0, 0, 20, 10}, kObjFlagSearchMargin182, 0, "[]Oval" + shift5x10},
    };
    for (const Case& c : cases) {
        lines.clear();
        OBJ** o = object(c.kind, c.frame, c.flags);
        // The margins are set in every case, so the cases without kObjFlagSearchMargin182 also
        // show that the flag, not the value, brings the shift text. Theta is in tenths: 25 reads
        // 2.5, and 0 adds no text.
        set<UInt16>(o, kObjFindMargins2, 0x0A05);
        set<SInt16>(o, kObjThetaValue, c.theta);
        selObj(o);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], c.want) << c.name;
        EXPECT_EQ(gSelObj, o);
        EXPECT_TRUE((**o).flags & kObjFlagSelected);
    }
}

TEST_F(SelectionTest, SelectingTakesTheGroupAndDropsTheRest) {
    OBJ** other = object(kKindRECT, {0, 0, 5, 5}, kObjFlagSelected);
    std::vector<OBJ**> group;
    for (int i = 0; i < 3; ++i) {
        OBJ** m = object(kKindRECT, {0, 0, 5, 5});
        (**m).groupNo = 2;
        (**m).groupSubNo = 1;
        group.push_back(m);
    }
    // It has the same group and sub number as the three members and differs in bit 0x1 of
    // groupFlags, which makes it select alone.
    OBJ** alone = object(kKindRECT, {0, 0, 5, 5});
    (**alone).groupNo = 2;
    (**alone).groupSubNo = 1;
    (**alone).groupFlags = 0x1;
    selObj(group[1]);
    EXPECT_FALSE((**other).flags & kObjFlagSelected);
    for (OBJ** m : group) EXPECT_TRUE((**m).flags & kObjFlagSelected);
    EXPECT_EQ(gSelObj, group[1]);

    selObj(alone);
    for (OBJ** m : group) EXPECT_FALSE((**m).flags & kObjFlagSelected);
    EXPECT_TRUE((**alone).flags & kObjFlagSelected);

    // The palette hears of every selection; a reset refreshes once, a second reset not at all.
    resetSelObj();
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ(palette.back(), nullptr);
    resetSelObj();
    // The counter runs from the start of the test, so 1 also means that neither selObj call above
    // refreshed the drop frame.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(SelectionTest, TheSelectionBecomesTheActiveCells) {
    OBJ** was = object(kKindRECT, {0, 0, 5, 5}, kObjFlagActiveCell);
    OBJ** picked = object(kKindRECT, {0, 0, 5, 5});
    OBJ** also = object(kKindRECT, {0, 0, 5, 5});
    // This makes picked the selected object; also then gets only the flag. Both must become
    // active, so setSelObjActive has to go by the flags and not by gSelObj alone.
    selOneObj(picked);
    (**also).flags |= kObjFlagSelected;
    // A non-zero refCon is planted so that the zeros expected below can only come from the call,
    // for unselected objects too.
    for (OBJ** o : {was, picked, also}) (**o).refCon = 7;
    setSelObjActive();
    EXPECT_FALSE((**was).flags & kObjFlagActiveCell);
    EXPECT_TRUE((**picked).flags & kObjFlagActiveCell);
    EXPECT_TRUE((**also).flags & kObjFlagActiveCell);
    for (OBJ** o : {was, picked, also}) EXPECT_EQ((**o).refCon, 0);

    // Selecting one object alone drops the others' flags, also when it is selected already.
    selOneObj(picked);
    EXPECT_FALSE((**also).flags & kObjFlagSelected);
    EXPECT_EQ(gSelObj, picked);
}

// No stamp 9 is created here, so both objects refer to a missing stamp. The plain object loses its
// number and the palette is told null; the placement point keeps the number and is itself passed
// on.
TEST_F(SelectionTest, ADeletedStampIsForgottenUnlessTheObjectIsAnNCPoint) {
    OBJ** lost = object(kKindRECT, {0, 0, 5, 5});
    (**lost).stampNo = 9;
    OBJ** nc = object(kKindRECT, {0, 0, 5, 5}, kObjFlagPlacementPoint);
    (**nc).stampNo = 9;
    selObj(lost);
    EXPECT_EQ((**lost).stampNo, 0);
    EXPECT_EQ(palette.back(), nullptr);
    selObj(nc);
    EXPECT_EQ((**nc).stampNo, 9);
    EXPECT_EQ(palette.back(), nc);
}

TEST_F(SelectionTest, SelectionListEntriesAndPruning) {
    OBJ** a = object(kKindRECT, {10, 20, 30, 40}, kObjFlagSelected);
    (**a).rollAngle = -45;
    object(kKindRECT, {0, 0, 5, 5}, kObjFlagSelected | kObjFlagHidden); // hidden: not listed
    object(kKindRECT, {0, 0, 0, 0}, kObjFlagSelected);                  // no frame: deleted
    OBJ** ncPoint = object(kKindRECT, {0, 0, 0, 0}, kObjFlagPlacementPoint);
    OBJ** b = object(kKindOVAL, {50, 5, 60, 15}, kObjFlagSelected);
    object(kKindRECT, {1, 1, 2, 2}); // not selected

    long count = -1;
    Rect bounds{};
    Handle list = getSelList(&count, &bounds);
    ASSERT_NE(list, nullptr);
    // Six objects were made and only the selected one without a frame is gone. The hidden and the
    // unselected object stay on the board although they are not listed.
    EXPECT_EQ(countObj(short(gSide)), 5);
    EXPECT_EQ((**ncPoint).kind, kKindRECT);
    ASSERT_EQ(count, 2);
    // Two entries of 32 bytes plus the end entry make 96 bytes.
    ASSERT_GE(GetHandleSize(list), 3 * 32);
    const char* p = *list;
    // Fields are copied out by byte offset, which pins the entry layout: id at 0, frame at 4, view
    // frame at 12, roll angle at 24. The pointer goes into the handle's block, so these readers
    // are valid only until DisposeHandle.
    auto u32 = [&](long at) {
        SInt32 v;
        std::memcpy(&v, p + at, 4);
        return v;
    };
    auto rect = [&](long at) {
        Rect r;
        std::memcpy(&r, p + at, 8);
        return r;
    };
    EXPECT_EQ(UInt32(u32(0)), q7n::obj::toId(a));
    EXPECT_EQ(selectionBox(rect(4)), selectionBox(Rect{10, 20, 30, 40}));
    EXPECT_EQ(selectionBox(rect(12)), selectionBox(Rect{11, 21, 31, 41}));
    EXPECT_EQ(u32(20), 0);
    EXPECT_EQ(u32(24), -45);
    EXPECT_EQ(u32(28), 0);
    EXPECT_EQ(UInt32(u32(32)), q7n::obj::toId(b));
    EXPECT_EQ(u32(64), 0); // the end entry
    // The union of both listed frames: top 10 and right 40 come from a, left 5 and bottom 60 from
    // b.
    EXPECT_EQ(selectionBox(bounds), selectionBox(Rect{10, 5, 60, 40}));
    DisposeHandle(list);
}

TEST_F(SelectionTest, NoSelectionGivesNoList) {
    object(kKindRECT, {0, 0, 5, 5});
    // Count and bounds start with values the call must overwrite: both are reset even when no list
    // is returned.
    long count = -1;
    Rect bounds{1, 1, 1, 1};
    EXPECT_EQ(getSelList(&count, &bounds), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(selectionBox(bounds), selectionBox(Rect{0, 0, 0, 0}));
}

TEST_F(SelectionTest, APackInEditModeKeptSelectedStillFitsTheList) {
    object(kKindRECT, {0, 0, 5, 5}, kObjFlagSelected);
    OBJ** pack = object(kKindPACK, {0, 0, 8, 8}, kObjFlagSelected);
    (**pack).flags204 = kObjFlags204PackEdit;
    long count = 0;
    Rect bounds{};
    Handle list = getSelList(&count, &bounds);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 2);
    // The size is checked against the returned count, so a pack that is counted without room
    // reserved for it would show here: (2 + 1) * 32 = 96 bytes. The end entry then starts at byte
    // 64.
    EXPECT_GE(GetHandleSize(list), (count + 1) * 32);
    SInt32 end;
    std::memcpy(&end, *list + count * 32, 4);
    EXPECT_EQ(end, 0);
    DisposeHandle(list);
}

// The keys must be compared, not subtracted: INT_MAX - (INT_MIN + 1) is 4294967294, which wraps to
// -2 in 32 bits and would sort the largest key before the smallest.
TEST_F(SelectionTest, SortKeysFarApartStillOrder) {
    SelListEntry e[4]{};
    const SInt32 keys[] = {INT_MAX, INT_MIN + 1, 0, -7};
    for (int i = 0; i < 4; ++i) e[i].sortKey = keys[i];
    std::qsort(e, 4, sizeof(SelListEntry), compareSelList);
    EXPECT_EQ(e[0].sortKey, INT_MIN + 1);
    EXPECT_EQ(e[1].sortKey, -7);
    EXPECT_EQ(e[2].sortKey, 0);
    EXPECT_EQ(e[3].sortKey, INT_MAX);
}

} // namespace
} // namespace q7n::test
