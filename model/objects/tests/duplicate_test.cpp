// Copies of objects and group instances, the cell, the duplicate map, and arrays of copies.
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/dup_array.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/duplicate.h"
#include "model/objects/group_numbers.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/object_images.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/undo.h"
#include "model/settings/prefers.h"
#include "platform/cocoa/small_controls.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::dup_test {
namespace {

// An object counts as having no id when every byte of objId is zero. The tests use this to check
// that a copy does not carry the id of its source.
bool noId(OBJ** o) {
    for (UInt8 b : (**o).objId)
        if (b != 0) return false;
    return true;
}

// The fixture replaces the hooks of the copy code with lambdas that use its own members. `restore`
// is declared after `selected`, `frames` and `arranged`, so it is destroyed before them, and the
// hooks are not left pointing at dead members.
class Duplicates : public q7n::test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        auto& h = q7n::model::dupHooks();
        // The lambda reads `selected` when it is called, so a test can assign the selection at any
        // time after SetUp.
        h.selection = [this] { return selected; };
        h.arrangeBlock = [this] {
            ++arranged;
            // The fixed 7 stands for the highest number in use after the blocks are renumbered;
            // the test of the empty array relies on it when it expects a counter of at least 8.
            return short(7);
        };
        h.previewFrame = [this](WindowPtr, OBJ**, Rect r) { frames.push_back(r); };
        // The camera view of a VGA live view, one pixel a board unit (10 um).
        ::tvRect = Rect{0, 0, 480, 640};
        // The preferences block must exist before the resolution is written, and TearDown disposes
        // it and nulls the global so that no later test finds a stale handle.
        gPreH = NewHandleClear(kPrefersSize);
        q7n::prefs::write<SInt32>(kPrefResolution, 1000);
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // New objects go to the end of the list, so tests find the copies made from an object by
    // walking on with next() from it.
    OBJ** placed(Rect r, SInt16 kind = 0) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).kind = kind;
        return o;
    }
    std::vector<OBJ**> selected;
    std::vector<Rect> frames;
    int arranged = 0;
    q7n::hooks::Hooks<q7n::model::DupHooks>::Scoped restore;
    q7n::test::ScopedValue<Rect> restoreView{::tvRect, ::tvRect};
};

TEST_F(Duplicates, ANearMissTakesDragCopiesAlwaysAndPlainObjectsOnlyForASelectedEnclosingCopy) {
    struct Case {
        const char* name;
        SInt32 ref;
        // Only plain objects, those with a refCon of 0, depend on this flag: -1 is taken without
        // it and 2 is refused even with it.
        bool copySelected;
        SInt32 x, y;
        Rect rect;
        bool hidden;
        short taken;
    };
    // Target (1000, 1000), distance 100: the square 900 <= x < 1100, 900 <= y < 1100. The copy's
    // rectangle is (10, 10, 30, 30); grown by 3 it holds (7, 7, 33, 33).
    const Case cases[] = {
        {"drag copy, copy not selected", -1, false, 1000, 1000, {50, 50, 60, 60}, false, 1},
        {"made by a copy, never", 2, true, 1000, 1000, {10, 10, 30, 30}, false, 0},
        {"plain, copy not selected", 0, false, 1000, 1000, {10, 10, 30, 30}, false, 0},
        {"plain, inside the grown copy", 0, true, 1000, 1000, {7, 7, 33, 33}, false, 1},
        {"plain, beyond the grown copy", 0, true, 1000, 1000, {6, 7, 33, 33}, false, 0},
        {"on the left and top edges", -1, false, 900, 900, {50, 50, 60, 60}, false, 1},
        {"on the right edge", -1, false, 1100, 1000, {50, 50, 60, 60}, false, 0},
        {"on the bottom edge", -1, false, 1000, 1100, {50, 50, 60, 60}, false, 0},
        {"deleted", -1, false, 1000, 1000, {50, 50, 60, 60}, true, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty store; otherwise an object left by an earlier case could
        // be the near miss and hide the result of this one.
        q7n::model::resetProgramState();
        OBJ** old = placed(c.rect);
        (**old).moveX = c.x;
        (**old).moveY = c.y;
        (**old).refCon = c.ref;
        if (c.hidden) (**old).flags |= kObjFlagHidden;
        OBJ** copy = placed(Rect{10, 10, 30, 30});
        if (c.copySelected) (**copy).flags |= kObjFlagSelected;
        LongPoint target{1000, 1000};
        EXPECT_EQ(checkNearMiss(copy, &target, 100), c.taken) << c.name;
        // A take does two things: the target snaps to the position of the object found, so (1000,
        // 1000) becomes (900, 900) in the edge case, and that object is hidden because the copy
        // replaces it. A refusal leaves the target and the hidden flag as they were.
        if (c.taken) {
            EXPECT_EQ(target.h, c.x) << c.name;
            EXPECT_EQ(target.v, c.y) << c.name;
            EXPECT_TRUE((**old).flags & kObjFlagHidden) << c.name;
        } else {
            EXPECT_EQ(target.h, 1000) << c.name;
            EXPECT_EQ(bool((**old).flags & kObjFlagHidden), c.hidden) << c.name;
        }
    }
}

TEST_F(Duplicates, SymbolNumberingCutsAtFifteenCharacters) {
    struct Case {
        const char* symbol;
        const char* expected;
    };
    const Case cases[] = {
        {"R1", "R1(1.2)"},
        {"ABCDEFGHIJ", "ABCDEFGHIJ(1.2)"},      // 15: whole
        {"ABCDEFGHIJK", "ABCDEFGHIJK(1.2"},     // 16: cut to 15
        {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"}, // 20: the first 15
    };
    for (const Case& c : cases) {
        OBJ** o = placed(Rect{0, 0, 10, 10});
        ASSERT_TRUE(setObjSymbol(o, c.symbol, 0));
        // The numbers 1 and 2 become the suffix "(1.2)", five characters long. Symbol and suffix
        // are joined first and then cut, so a symbol of 11 characters loses just the closing
        // bracket and one of 15 loses the whole suffix.
        anotherSym(o, 1, 2);
        char out[64] = {};
        ASSERT_TRUE(getObjSymbol(o, out));
        EXPECT_STREQ(out, c.expected) << c.symbol;
    }
    // Without a symbol nothing is added.
    OBJ** bare = placed(Rect{0, 0, 10, 10});
    anotherSym(bare, 1, 2);
    char out[64] = {};
    // The buffer is zeroed beforehand and the return value is not checked, so the test holds
    // whether or not getObjSymbol writes anything for an object without a symbol.
    getObjSymbol(bare, out);
    EXPECT_STREQ(out, "");
}

TEST_F(Duplicates, DuplicabilityFollowsKindBlockAndSerial) {
    struct Case {
        SInt16 kind;
        SInt16 block;
        UInt8 serial;
        UInt8 allow;
        short expected;
    };
    // A result of 0 refuses the copy, while 1 and 2 are two ways of allowing it. Kind 204 gives 2
    // inside a block; outside one it needs both a serial and `allow`. Kind 150 with a serial and
    // `allow` gives 1 without a block but 0 in block 2, so the serial does not help there. Kind
    // 206 gives 1 with or without a block.
    const Case cases[] = {
        {-1, 0, 0, 0, 1},  {-3, 4, 0, 0, 1},  {5, 0, 0, 0, 1},   {135, 0, 0, 0, 1}, {199, 0, 0, 0, 1},
        {206, 0, 0, 0, 1}, {206, 3, 0, 0, 1}, {204, 3, 0, 0, 2}, {208, 1, 0, 0, 2}, {204, 0, 0, 0, 0},
        {204, 0, 5, 0, 0}, {204, 0, 5, 1, 1}, {204, 0, 0, 1, 0}, {150, 2, 5, 1, 0}, {150, 0, 5, 1, 1},
    };
    for (const Case& c : cases) {
        OBJ** o = placed(Rect{0, 0, 10, 10}, c.kind);
        (**o).blockNo = c.block;
        (**o).params464[496 - 464] = c.serial;
        EXPECT_EQ(_canType(o, c.allow), c.expected)
            << c.kind << " block " << c.block << " serial " << int(c.serial) << " allow " << int(c.allow);
    }
}

TEST_F(Duplicates, TheDuplicateMapRunsAgainstAPositivePitch) {
    const Rect map{0, 0, 100, 200};
    struct Case {
        long i, j, px, py;
        Rect expected;
        bool copy;
    };
    // One step each way splits the map of 100 by 200 into cells 50 high and 100 wide, each drawn 1
    // inside its border: the bottom-right one is (51, 101, 99, 199). With a positive pitch index 0
    // is the right column or bottom row, with a negative one the left or top. A pitch of 0 counts
    // as positive, as the last case shows.
    const Case cases[] = {
        {0, 0, 1, 1, {51, 101, 99, 199}, false}, // the source bottom-right
        {1, 1, 1, 1, {1, 1, 49, 99}, true},      {0, 0, -1, -1, {1, 1, 49, 99}, false},
        {1, 0, 1, -1, {1, 1, 49, 99}, true},     {0, 1, 0, 0, {1, 101, 49, 199}, true},
    };
    for (const Case& c : cases) {
        Rect out{};
        // The return value separates copies from the source: it is false only for i = 0 and j = 0,
        // wherever the pitch puts that cell.
        EXPECT_EQ(bool(getDupMapRect(&out, &map, 1, 1, c.i, c.j, c.px, c.py)), c.copy) << c.i << "," << c.j;
        EXPECT_EQ(out, c.expected) << c.i << "," << c.j << " pitch " << c.px << "," << c.py;
    }
}

TEST_F(Duplicates, ACopyLeavesTheSourceItsOkPictureAndNoteAndHasNoIdOfItsOwn) {
    OBJ** src = newObj();
    q7n::test::fillRichObject(src, 5);
    (**src).flags |= kObjFlagActiveCell;
    // The source is given the active-cell flag just before this call, so its absence in the copy
    // shows that dupObj clears it and does not merely inherit a clear flag.
    OBJ** copy = dupObj(src, LongPoint{1200, 3400}, 1, 0, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(ReadOKPicture(src), nullptr);
    ASSERT_NE(getObjNotePtr(src), nullptr);
    EXPECT_STREQ(getObjNotePtr(src), "check the solder");
    EXPECT_FALSE(noId(src));
    EXPECT_TRUE(noId(copy));
    EXPECT_EQ(ReadOKPicture(copy), nullptr);
    EXPECT_EQ(getObjNotePtr(copy), nullptr);
    EXPECT_EQ(long((**copy).moveX), 1200);
    EXPECT_EQ(long((**copy).moveY), 3400);
    EXPECT_EQ((**copy).refCon, kRefDupCopy);
    EXPECT_FALSE((**copy).flags & kObjFlagActiveCell);
    EXPECT_EQ((**copy).picNum, (**src).picNum);
    // Copying the data once more onto an existing copy must not take the picture away from the
    // source either.
    EXPECT_TRUE(dupData(src, copy));
    EXPECT_NE(ReadOKPicture(src), nullptr);
}

TEST_F(Duplicates, ACopyOutsideTheStageTravelIsRefused) {
    // The hook accepts only positions with h below 10000, so the 20000 used below is refused for
    // the single object and for the group alike.
    q7n::model::dupHooks().checkMoveLimit = [](LongPoint p, long margin) {
        return margin == 500 && p.h < 10000;
    };
    OBJ** src = placed(Rect{0, 0, 10, 10});
    (**src).groupNo = 3;
    const long before = countObj(short(gSide));
    EXPECT_EQ(dupObj(src, LongPoint{20000, 0}, 1, 0, 0), nullptr);
    EXPECT_EQ(dupGroupObj(src, LongPoint{20000, 0}, 1, 0, 0), nullptr);
    // The count must not change: a refused copy may not leave a half-made object in the list.
    EXPECT_EQ(countObj(short(gSide)), before);
    // Each refusal shows the numbered "outside the travel" error.
    EXPECT_EQ(presenter.messages, std::vector<std::string>(2, q7n::alerts::numberedText(128, 3)));
}

TEST_F(Duplicates, AGroupCopyIsANewInstanceWithoutIds) {
    std::vector<OBJ**> members;
    for (int i = 0; i < 3; ++i) {
        OBJ** o = newObj();
        q7n::test::fillRichObject(o, UInt8(i + 1));
        (**o).groupNo = 4;
        (**o).groupSubNo = 1;
        (**o).groupFlags = 0;
        (**o).flags &= ~UInt32(kObjFlagSelected | kObjFlagActiveCell);
        members.push_back(o);
    }
    (**members[1]).flags |= kObjFlagSelected;
    // The counter is read before the call because the new instance gets the next sub-number. The
    // group number stays 4; the sub-number alone tells the copies from their source instance.
    const short subBefore = GetGroupSubNum();
    OBJ** last = dupGroupObj(members[0], LongPoint{500, 600}, 0, 9, 0);
    ASSERT_NE(last, nullptr);
    std::vector<OBJ**> copies;
    // The copies are appended in member order after the last source member, so the walk from
    // members[2] meets exactly the new instance, and copies[i] belongs to members[i].
    for (OBJ** o = q7n::obj::next(members[2]); o; o = q7n::obj::next(o)) copies.push_back(o);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies.back(), last);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        OBJ** c = copies[i];
        EXPECT_TRUE(noId(c)) << i;
        EXPECT_EQ((**c).groupNo, 4) << i;
        EXPECT_EQ((**c).groupSubNo, subBefore + 1) << i;
        EXPECT_EQ((**c).undoMark, kUndoMarkAdded) << i;
        // The 9 is the fourth argument of dupGroupObj, and every member of the instance gets it.
        EXPECT_EQ((**c).blockNo, 9) << i;
        EXPECT_EQ((**c).picNum, 0) << i;
        // Selected from the first selected member on.
        EXPECT_EQ(bool((**c).flags & kObjFlagSelected), i >= 1) << i;
        // The sources keep their pictures even though the whole group was copied.
        EXPECT_NE(ReadOKPicture(members[i]), nullptr) << i;
    }
    EXPECT_EQ(undoJob, kUndoAdded);
}

TEST_F(Duplicates, DeletingTheCellHidesItsObjectsForUndo) {
    OBJ** a = placed(Rect{0, 0, 10, 10});
    OBJ** b = placed(Rect{0, 0, 10, 10});
    (**a).flags |= kObjFlagActiveCell;
    EXPECT_EQ(activeCell(), a);
    // Deletion only hides the object and marks it for undo; it stays in the list. The active flag
    // is cleared as well, which is why activeCell finds nothing afterwards, and the object outside
    // the cell keeps its state.
    delCell();
    EXPECT_TRUE((**a).flags & kObjFlagHidden);
    EXPECT_FALSE((**a).flags & kObjFlagActiveCell);
    EXPECT_EQ((**a).undoMark, kUndoMarkHideShow);
    EXPECT_FALSE((**b).flags & kObjFlagHidden);
    EXPECT_EQ(undoJob, kUndoHideShow);
    EXPECT_EQ(activeCell(), nullptr);
}

// A live world of the given bounds, given back at the end of the test.
class LiveWorld {
public:
    explicit LiveWorld(Rect bounds) {
        // A failed allocation is recorded but does not stop the test, since a constructor cannot
        // return from it.
        EXPECT_EQ(NewGWorld(&world_, 32, &bounds, nullptr, nullptr, 0), noErr);
    }
    ~LiveWorld() { DisposeGWorld(world_); }
    // The destructor disposes the world, so a copy of this object would dispose the same world
    // twice.
    LiveWorld(const LiveWorld&) = delete;
    LiveWorld& operator=(const LiveWorld&) = delete;
    GWorldPtr get() const { return world_; }

private:
    GWorldPtr world_ = nullptr;
};

TEST_F(Duplicates, TheTestTilingCoversTheWorldFromTheObjectsColumnAndRow) {
    // A camera whose frame is the view: one world, 70 wide and 100 high.
    LiveWorld board(Rect{0, 0, 100, 70});
    // The scoped values are declared after the world and therefore destroyed before it, so the
    // globals no longer point at the world when it is disposed.
    q7n::test::ScopedValue boardWorld(gWorld, board.get());
    q7n::test::ScopedValue frameWorld(gVDWorld, board.get());
    OBJ** o = placed(Rect{45, 35, 65, 55}, 5); // 20 by 20
    (**o).moveX = 777;
    (**o).flags |= kObjFlagActiveCell;
    // The source gets a non-zero id so that the check on each tile shows the id being cleared.
    for (int i = 0; i < 16; ++i) (**o).objId[i] = UInt8(i + 1);
    makeTestObj(o);
    EXPECT_EQ(q7n::obj::next(o), nullptr) << "an object that is not selected is not tiled";
    (**o).flags |= kObjFlagSelected;
    makeTestObj(o);
    // Columns start at left 15 and run while the right edge stays left of 70; rows start at top 5
    // and run while the bottom stays above 100.
    std::vector<Rect> tiles;
    for (OBJ** c = q7n::obj::next(o); c; c = q7n::obj::next(c)) {
        tiles.push_back((**c).rect);
        EXPECT_TRUE(noId(c));
        EXPECT_FALSE((**c).flags & kObjFlagActiveCell);
        EXPECT_EQ(long((**c).moveX), 777);
    }
    std::vector<Rect> expected;
    // The start is the object's position modulo its size: 35 gives column 15 and 45 gives row 5.
    // The columns 15 and 35 fit, since 55 would end at 75; the rows 5, 25, 45 and 65 fit, since 85
    // would end at 105. That makes 2 * 4 = 8 tiles, row by row, one of them on the object's own
    // place.
    for (short top = 5; top + 20 < 100; top = short(top + 20))
        for (short left = 15; left + 20 < 70; left = short(left + 20))
            expected.push_back(Rect{top, left, short(top + 20), short(left + 20)});
    EXPECT_EQ(tiles, expected);
    EXPECT_EQ(tiles.size(), 8u);
    // An empty rectangle would never leave its row.
    OBJ** flat = placed(Rect{10, 10, 10, 30}, 5);
    (**flat).flags |= kObjFlagSelected;
    makeTestObj(flat);
    EXPECT_EQ(q7n::obj::next(flat), nullptr);
}

TEST_F(Duplicates, WhileAZoomViewIsShownTheTestTilingOfAZoomObjectCoversTheFrameWorld) {
    // The board world shows 40 by 40; the frame world behind the zoom view is 80 by 80.
    LiveWorld board(Rect{0, 0, 40, 40});
    LiveWorld frame(Rect{0, 0, 80, 80});
    q7n::test::ScopedValue boardWorld(gWorld, board.get());
    q7n::test::ScopedValue frameWorld(gVDWorld, frame.get());
    struct Case {
        const char* name;
        UInt32 zoomFlag;
        std::size_t tiles; // 20 by 20 tiles from (5, 5) while the far edges stay inside
    };
    // Tiles start at 5. In a world of 40 the second would end at 45, leaving 1 by 1; in one of 80
    // those at 5, 25 and 45 fit and the next would end at 85, giving 3 by 3 = 9.
    const Case cases[] = {{"a plain object tiles the board world", 0, 1},
                          {"a zoom object tiles the frame world", kObjFlagZoomed, 9}};
    for (const Case& c : cases) {
        q7n::model::resetProgramState();
        OBJ** o = placed(Rect{5, 5, 25, 25}, 5);
        (**o).flags |= kObjFlagSelected | c.zoomFlag;
        makeTestObj(o);
        std::size_t n = 0;
        for (OBJ** t = q7n::obj::next(o); t; t = q7n::obj::next(t)) {
            const Rect r = (**t).rect;
            EXPECT_LE(r.right, c.zoomFlag ? 80 : 40) << c.name;
            ++n;
        }
        EXPECT_EQ(n, c.tiles) << c.name;
    }
}

TEST_F(Duplicates, AStagePositionUpdateMovesTheCellOrEverything) {
    q7n::model::dupHooks().realPos = []() -> LongPoint { return {1100, 1950}; };
    for (short all : {short(0), short(1)}) {
        q7n::model::resetProgramState();
        OBJ** cell = placed(Rect{0, 0, 10, 10});
        (**cell).flags |= kObjFlagActiveCell;
        OBJ** plain = placed(Rect{0, 0, 10, 10});
        // This object is hidden and also carries the active-cell flag, so it shows that hidden
        // objects stay put in both modes, even when they belong to the cell.
        OBJ** hidden = placed(Rect{0, 0, 10, 10});
        (**hidden).flags |= kObjFlagHidden | kObjFlagActiveCell;
        const short changes = upeddata;
        // Objects move by the real position minus the given one: 1100 - 1000 = 100 in x and 1950 -
        // 2000 = -50 in y.
        updatePosition(LongPoint{1000, 2000}, all);
        EXPECT_EQ(long((**cell).moveX), 100) << all;
        EXPECT_EQ(long((**cell).moveY), -50) << all;
        EXPECT_EQ(long((**plain).moveX), all ? 100 : 0) << all;
        EXPECT_EQ(long((**hidden).moveX), 0) << all;
        // The change counter rises by one per call, not per object moved: with `all` set, two
        // objects move and it still rises by one.
        EXPECT_EQ(upeddata, changes + 1) << all;
    }
}

// ---- Arrays ---------------------------------------------------------------------------------------

long same(long v) {
    return v;
}

TEST(ArrayFitting, ACopyOutsideTheFrameMovesByWholeFrameWidthsAndHalvesOnOvershoot) {
    const Rect f0{0, 0, 200, 200};
    struct Case {
        const char* name;
        Rect a;
        long dx;
        long acceptedDx;
        long moveShift;
        long step;
        int rounds;
    };
    // In the second case the object would lie at 350 to 370, and one step of 200 brings it to 150
    // to 170. In the last one 0 to 150 goes to 120 to 270, back by 200 to -80 to 70, then on by
    // the halved step of 100 to 20 to 170. The shift is the sum, -200 + 100 = -100.
    const Case cases[] = {
        {"inside at once", {100, 100, 120, 120}, 50, 50, 0, 200, 1},
        {"one width back from the right", {100, 100, 120, 120}, 250, 50, -200, 200, 2},
        {"two widths back from the right", {100, 100, 120, 120}, 450, 50, -400, 200, 2},
        {"one width on from the left", {100, 100, 120, 120}, -230, -30, 200, 200, 2},
        // A wide object overshoots to the left after its first move back: the step halves.
        {"overshooting both sides", {100, 0, 120, 150}, 120, 20, -100, 100, 3},
    };
    for (const Case& c : cases) {
        Rect u = f0;
        u = Rect{std::min(u.top, c.a.top), std::min(u.left, c.a.left), std::max(u.bottom, c.a.bottom),
                 std::max(u.right, c.a.right)};
        ArrayPlace p;
        p.dx = c.dx;
        p.sx = 200;
        p.sy = 200;
        int rounds = 0;
        ArrayFit fit = ArrayFit::Moved;
        // The bound on the rounds ends a fit that never settles; the loop then leaves with Moved
        // and the check for Accepted fails instead of the test hanging.
        while (fit == ArrayFit::Moved && rounds < kArrayFitRounds) {
            // Both conversions are the identity, so pixels and board units are equal here and the
            // expected numbers can be read directly. Two widths are taken back in one round, and
            // the last round only accepts.
            fit = fitArrayCopy(&p, c.a, u, f0, same, same);
            ++rounds;
        }
        EXPECT_EQ(fit, ArrayFit::Accepted) << c.name;
        EXPECT_EQ(p.dx, c.acceptedDx) << c.name;
        // The shift equals the accepted dx minus the requested one, for example 50 - 250 = -200;
        // it is the distance the stage has to make up for the copy.
        EXPECT_EQ(p.mx, c.moveShift) << c.name;
        EXPECT_EQ(p.sx, c.step) << c.name;
        EXPECT_EQ(rounds, c.rounds) << c.name;
        EXPECT_EQ(p.dy, 0) << c.name;
    }
    // A step of nothing can never bring the copy back.
    ArrayPlace stuck;
    stuck.dx = 1000;
    EXPECT_EQ(fitArrayCopy(&stuck, Rect{100, 100, 120, 120}, f0, f0, same, same), ArrayFit::NeverFits);
}

TEST_F(Duplicates, AnEmptyArrayStillRenumbersTheBlocksAndRaisesTheSubNumberCounter) {
    selected = {placed(Rect{10, 10, 20, 20}, 5)};
    // The counter starts at 2, below the 7 that the arrange hook returns, so only the raise to one
    // past that number can satisfy the check for 8. It happens although no copy is made.
    SetGroupSubNum(2);
    const long before = countObj(short(gSide));
    EXPECT_EQ(dupArrayObjSub(0, 1.0, 1.0, nullptr, 1), 1);
    EXPECT_EQ(countObj(short(gSide)), before);
    EXPECT_EQ(arranged, 1);
    EXPECT_GE(GetGroupSubNum(), 8);
    selected.clear();
    // An empty selection gives 0, whereas a count of zero with something selected gives 1.
    EXPECT_EQ(dupArrayObjSub(3, 1.0, 1.0, nullptr, 1), 0);
}

TEST_F(Duplicates, ACopyThatNeverFitsIsSkippedAndReportedQuickly) {
    OBJ** o = placed(Rect{100, 100, 120, 120}, 5);
    selected = {o};
    // A resolution so fine that a pixel is less than a board unit: the frame steps are 0 board
    // units, so no step can bring a copy back.
    q7n::prefs::write<SInt32>(kPrefResolution, 1000000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dupArrayObjSub(2, 10.0, 0.0, nullptr, 1), 1);
    // The time limit catches a fit that goes on trying steps of zero for each copy.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(q7n::obj::next(o), nullptr); // nothing was made
    ASSERT_EQ(presenter.messages.size(), 1u);
    // Both skipped copies are reported in a single message, and the array still returns 1 and
    // renumbers the blocks.
    EXPECT_NE(presenter.messages[0].find("2 copies"), std::string::npos);
    EXPECT_EQ(arranged, 1);
}

TEST_F(Duplicates, TheStopRectangleEndsTheArrayWithItsEndSteps) {
    const Rect stop{0, 0, 10, 10};
    // The operator holds the button inside the stop rectangle, or beside it.
    for (Point press : {Point{5, 5}, Point{50, 50}}) {
        // The reset comes before the new object is placed, so the selection holds a handle of the
        // current store. The messages and the arrange count belong to the fixture and are cleared
        // by hand.
        q7n::model::resetProgramState();
        presenter.messages.clear();
        arranged = 0;
        selected = {placed(Rect{100, 100, 120, 120}, 5)};
        q7n::test::ScriptedInput script;
        // `press` is captured by value, and the pointer is moved there before the button goes
        // down.
        script.at(0, [press](q7n::input::InputFeed& f) {
            f.mouseMoved(press);
            f.buttonPressed(press);
        });
        const bool inside = press.v == 5;
        EXPECT_EQ(dupArrayObjSub(3, 0.1, 0.0, &stop, 1), 1);
        EXPECT_EQ(presenter.messages,
                  inside ? std::vector<std::string>{"User stoped"} : std::vector<std::string>{});
        long copies = 0;
        for (OBJ** c = q7n::obj::next(selected[0]); c; c = q7n::obj::next(c)) ++copies;
        // With the button held inside the rectangle the stop is seen before the first copy, so
        // none is made; a press beside it is ignored and all three appear. Either way the call
        // returns 1 and the blocks are renumbered once.
        EXPECT_EQ(copies, inside ? 0 : 3);
        EXPECT_EQ(arranged, 1);
    }
}

TEST_F(Duplicates, KindOneThirtySixIsArrayedButNotPreviewed) {
    // Kind 5 comes last on purpose: its object stays selected for the repeated preview after the
    // loop. With 136 last, no frames would be recorded and the comparison there would check
    // nothing.
    for (SInt16 kind : {SInt16(136), SInt16(5)}) {
        q7n::model::resetProgramState();
        frames.clear();
        OBJ** o = placed(Rect{100, 100, 120, 120}, kind);
        (**o).moveX = 5000;
        selected = {o};
        EXPECT_EQ(dupArrayPreview(2, 0.1, 0.0, nullptr), 1);
        EXPECT_EQ(frames.size(), kind == 136 ? 0u : 2u) << kind;
        ASSERT_EQ(dupArrayObjSub(2, 0.1, 0.0, nullptr, 1), 1);
        std::vector<OBJ**> copies;
        for (OBJ** c = q7n::obj::next(o); c; c = q7n::obj::next(c)) copies.push_back(c);
        // The preview ran before this array, so exactly two objects after the source also shows
        // that previewing adds nothing to the list.
        ASSERT_EQ(copies.size(), 2u) << kind;
        for (std::size_t k = 0; k < copies.size(); ++k) {
            // A pitch of 0.1 is 10 pixels at the resolution set by the fixture, so the copies
            // start at 110 and 120.
            const short shift = short(10 * (k + 1));
            EXPECT_EQ((**copies[k]).rect, (Rect{100, short(100 + shift), 120, short(120 + shift)})) << kind;
            EXPECT_EQ(long((**copies[k]).moveX), 5000) << kind; // inside the frame: the stage need not move
            EXPECT_TRUE(noId(copies[k])) << kind;
        }
    }
    // A second identical preview frames the same rectangles again, which erases them.
    frames.clear();
    dupArrayPreview(2, 0.1, 0.0, nullptr);
    // The frames are copied because the second preview appends to the same vector.
    const std::vector<Rect> first = frames;
    dupArrayPreview(2, 0.1, 0.0, nullptr);
    ASSERT_EQ(frames.size(), 2 * first.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(frames[first.size() + i], first[i]);
    EXPECT_EQ(dupArrayPreview(0, 0.1, 0.0, nullptr), 0);
    // A pitch of zero in both directions is refused like a count of zero, since every copy would
    // lie on the source.
    EXPECT_EQ(dupArrayPreview(2, 0.0, 0.0, nullptr), 0);
}

} // namespace
} // namespace q7n::dup_test
