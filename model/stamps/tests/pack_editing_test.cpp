// Editing packs as temporary objects, and bringing packs up to date for drawing.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/stamps/tests/pack_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"

namespace q7n::test {
namespace {

using namespace q7n::pack;

// Top, left, bottom, right, as in Rect itself.
Rect ER(short t, short l, short b, short r) {
    return Rect{t, l, b, r};
}

class PackEditingTest : public PackTest {
protected:
    void SetUp() override {
        PackTest::SetUp();
        auto& h = hooks::Hooks<model::PackHooks>::get();
        h.setMainMode = [this](long m) { mode = m; };
        // The text arrives as a view, so it is copied into a string that is still valid when the
        // test reads it.
        h.drawMsgAtSize = [this](std::string_view t, short) { messages.emplace_back(t); };
        // A child's frame drawn goes to the board view.
        h.drawObjFrame2 = [this](CGrafPtr, OBJ**, Rect, short, int, int, int) { ++drawn; };
    }
    // A pack of two children at fractional offsets around its centre, instances made.
    OBJ** twoChildPack(Rect at = ER(100, 100, 140, 180)) {
        // The stamps are made once per test. A second pack therefore has the same children as the
        // first, which the tests with two packs of one stamp rely on.
        if (!a) {
            a = makeStamp("A", ER(0, 0, 10, 10));
            b = makeStamp("B", ER(0, 0, 10, 10));
        }
        // The quarter pixels matter: offsets worked out again from whole-pixel rectangles would
        // lose them, and the exact comparisons would fail.
        OBJ** p = makePack(at, {{a, {-20.25, 0.25}}, {b, {20.25, -0.25}}});
        // Makes the instances without a drawing; makePack alone leaves the entries without any,
        // and such a pack can't be opened.
        SymObject(p, kSymMake, nullptr);
        return p;
    }
    // Flattens the layout to x, y per entry, here {-20.25, 0.25, 20.25, -0.25}, so that two
    // layouts can be compared exactly with one ==.
    static std::vector<double> offsets(OBJ** pack) {
        std::vector<double> v;
        for (long i = 0; i < packEntries(record(pack)); ++i) {
            v.push_back(offsetX(record(pack), i));
            v.push_back(offsetY(record(pack), i));
        }
        return v;
    }
    // Walks side A's list and keeps the shown objects marked as edit children. The result is in
    // list order, and the tests take index 0 and 1 as the pack's first and second child.
    static std::vector<OBJ**> temporaries() {
        std::vector<OBJ**> v;
        SideScope side(kSideA);
        for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
            if (((**o).flags204 & kObjFlags204EditChild) && !((**o).flags & kObjFlagHidden)) v.push_back(o);
        return v;
    }

    OBJ** a = nullptr;
    OBJ** b = nullptr;
    // The panels asked about a save that meets an open pack.
    int asked() const { return alerts("a pack is edited"); }

    // Last mode requested through the hook: 3 while a pack is open, 0 after the edit is finished
    // or cancelled.
    long mode = 0;
    int drawn = 0;
    std::vector<std::string> messages;
};

TEST_F(PackEditingTest, OpeningAndFinishingAtOnceKeepsEveryOffsetExactly) {
    OBJ** pack = twoChildPack();
    const auto before = offsets(pack);
    SideScope side(kSideA);
    OBJ** other = newObj(); // an ordinary object, hidden while the pack is open
    (**other).rect = ER(0, 0, 5, 5);
    EXPECT_EQ(SymbolEdit(pack), 3) << "the pack and its two children stay shown";
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(temporaries().size(), 2u);
    EXPECT_TRUE((**other).flags & kObjFlagHidden);
    EXPECT_TRUE((**pack).flags204 & kObjFlags204PackEdit);

    // The same call closes a pack that is open, so calling SymbolEdit twice makes a full round
    // trip.
    SymbolEdit(pack);
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE((**pack).flags204 & kObjFlags204PackEdit);
    // Compared exactly, without a tolerance: a child that wasn't moved must keep its stored
    // offset, not get one derived again from its rectangle.
    EXPECT_EQ(offsets(pack), before);
    EXPECT_EQ(count(record(pack)), 2);
    EXPECT_FALSE((**other).flags & kObjFlagHidden);
    // What remains is the pack and the ordinary object.
    EXPECT_EQ(countObj(kSideA), 2) << "the temporary objects are gone";
    EXPECT_NE(child(pack, 0), nullptr) << "the instances are made again without drawing";
}

TEST_F(PackEditingTest, OpeningAPackWithoutInstancesChangesNothing) {
    a = makeStamp("A", ER(0, 0, 10, 10));
    // There is no SymObject call here, so the record has an entry but no instance behind it.
    // Opening must then return 0 and leave the objects and the mode alone.
    OBJ** pack = makePack(ER(100, 100, 140, 180), {{a, {0, 0}}});
    SideScope side(kSideA);
    EXPECT_EQ(SymbolEdit(pack), 0);
    EXPECT_EQ(countObj(kSideA), 1);
    EXPECT_FALSE((**pack).flags & kObjFlagHidden);
    EXPECT_EQ(mode, 0);
}

TEST_F(PackEditingTest, MovingOneChildChangesEveryPackOfTheStamp) {
    OBJ** p = twoChildPack();
    // q has the same two child stamps and layout as p, and with p's stampNo it counts as another
    // pack of the same stamp.
    OBJ** q = twoChildPack(ER(300, 50, 340, 130));
    (**q).stampNo = (**p).stampNo;
    SideScope side(kSideA);
    ASSERT_GT(SymbolEdit(p), 0);
    auto temps = temporaries();
    ASSERT_EQ(temps.size(), 2u);
    // Moves the second child 6 to the right through the hook, while p is still open.
    model::groupHooks().offsetObj(temps[1], 6, 0);
    SymbolEdit(p);

    // The distance between the children goes from 40.5 to 46.5. Comparing the distance instead of
    // single offsets also allows the pack's centre to shift, and the tolerance of 1 covers
    // whole-pixel positions.
    EXPECT_NEAR(offsetX(record(p), 1) - offsetX(record(p), 0), 40.5 + 6.0, 1.0) << "the child moved away";
    // Exact again: q must hold the very numbers p has, not a layout worked out separately.
    EXPECT_EQ(offsets(q), offsets(p)) << "the other pack has the same layout";
    EXPECT_EQ(count(record(q)), 2);
}

TEST_F(PackEditingTest, CancellingLeavesTheRecordAndTheOtherPacks) {
    OBJ** p = twoChildPack();
    OBJ** q = twoChildPack(ER(300, 50, 340, 130));
    (**q).stampNo = (**p).stampNo;
    // Serves for q as well, since both packs were built with the same offsets.
    const auto before = offsets(p);
    const Rect qRect = (**q).rect;
    SideScope side(kSideA);
    ASSERT_GT(SymbolEdit(p), 0);
    auto temps = temporaries();
    model::groupHooks().offsetObj(temps[0], 9, 9);
    // The cancel is given a temporary child, not the pack, and must find the open pack from it.
    EXPECT_EQ(CancelSymbolEdit(temps[0]), 2);
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE((**p).flags204 & kObjFlags204PackEdit);
    EXPECT_EQ(offsets(p), before);
    EXPECT_EQ(offsets(q), before);
    EXPECT_EQ(std::memcmp(&(**q).rect, &qRect, sizeof qRect), 0);
    // The two packs are left and the temporary children are gone.
    EXPECT_EQ(countObj(kSideA), 2);
}

TEST_F(PackEditingTest, ASaveDuringEditingIsRefusedUnlessTheEditIsCompleted) {
    OBJ** pack = twoChildPack();
    SideScope side(kSideA);
    ASSERT_GT(SymbolEdit(pack), 0);
    presenter.answer = 1; // "OK", the default button
    // Refusing must leave the pack open, so that the second question below still has an edit to
    // complete.
    EXPECT_EQ(CheckSymbolEditingBeforeSave(), -1);
    EXPECT_TRUE((**pack).flags204 & kObjFlags204PackEdit);
    presenter.answer = 0; // "completes it", the second button
    EXPECT_EQ(CheckSymbolEditingBeforeSave(), 0);
    EXPECT_FALSE((**pack).flags204 & kObjFlags204PackEdit);
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(count(record(pack)), 2);
    // Called with nothing open, it must not bring the question back; the count of panels stays at
    // 2.
    SymbolEdit_OUT();
    EXPECT_EQ(CheckSymbolEditingBeforeSave(), 0) << "nothing open: no question";
    EXPECT_EQ(asked(), 2);
}

// The save's guard walks the board only once this process has marked an object for editing, so
// every way of marking must count. Each case runs in a fresh process that has marked nothing
// before.
TEST_F(PackEditingTest, EveryWayOfMarkingMakesTheSaveGuardLook) {
    // In this style the child process starts the test program again and runs up to the statement
    // under test, so it inherits no marks from tests that ran earlier in the parent. A plain fork
    // would copy them, and the guard would look whether or not the case marked anything.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*mark)(OBJ** pack);
    } cases[] = {
        {"the pack opened", [](OBJ** pack) { SymbolEdit(pack); }},
        {"temporary children made alone", [](OBJ** pack) { MakeTempSymbolObj(pack, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The block runs in the child process alone, so the packs it makes don't reach the next
        // case. The result comes back as the exit code, 0 when the save was refused and exactly
        // one panel was shown. _exit skips the normal exit handlers.
        EXPECT_EXIT(
            {
                OBJ** pack = twoChildPack();
                SideScope side(kSideA);
                c.mark(pack);
                presenter.answer = 1; // "OK": the save is refused
                _exit(CheckSymbolEditingBeforeSave() == -1 && asked() == 1 ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(PackEditingTest, TheLastShownChildCannotBeDeletedWithoutOption) {
    OBJ** pack = twoChildPack();
    SideScope side(kSideA);
    ASSERT_GT(SymbolEdit(pack), 0);
    auto temps = temporaries();
    ASSERT_EQ(temps.size(), 2u);
    // The second child is neither selected nor the one asked about, so one child would remain. The
    // object is handed back as deletable, without a message.
    EXPECT_EQ(isCanCutChildrenObj(temps[0], 1), temps[0]) << "the other child stays";
    EXPECT_TRUE(presenter.messages.empty());
    (**temps[1]).flags |= kObjFlagSelected; // both would go
    EXPECT_EQ(isCanCutChildrenObj(temps[0], 1), nullptr);
    EXPECT_EQ(presenter.messages,
              std::vector<std::string>{"At least one is necessary. It can't be deleted."});
    // With Option held the same selection is allowed, though both children would go.
    input::inputState().keyPressed(58); // Option
    EXPECT_EQ(isCanCutChildrenObj(temps[0], 0), temps[0]);
    // Releases the key, so that the last check passes because the pack isn't an edit child and not
    // because of Option.
    input::inputState().reset();
    EXPECT_EQ(isCanCutChildrenObj(pack, 1), pack) << "not an edit child";
}

// ---- Borrowed and turned pictures ---------------------------------------------------------------

TEST_F(PackEditingTest, EditingGivesThePackAndItsChildrenPicturesOfTheirOwn) {
    hooks::Hooks<model::StampHooks>::Scoped stampHooks;
    std::vector<OBJ**> filled, refreshed;
    auto& s = hooks::Hooks<model::StampHooks>::get();
    s.fillBorrowedPictures = [&](OBJ** o) { filled.push_back(o); };
    s.refreshBorrowedPictures = [&](OBJ** o) { refreshed.push_back(o); };
    struct Case {
        SInt16 kind;
        bool childRefreshed; // the stamp takes no outline from this kind, so the child still
                             // has its picture change when it is rebuilt
    };
    // The two kinds differ in whether the stamp takes an outline from the child, and so in whether
    // the child's own pictures are refreshed at the close.
    for (const Case& c : {Case{kKindRECT, false}, Case{kKindICGAP, true}}) {
        SCOPED_TRACE(c.kind);
        // Both lists start empty in each round, so a handle recorded in the first can't satisfy
        // the second.
        filled.clear();
        refreshed.clear();
        OBJ** pack = twoChildPack();
        (**child(pack, 0)).picNum = 1; // shows a picture it borrows
        SideScope side(kSideA);
        ASSERT_GT(SymbolEdit(pack), 0);
        auto temps = temporaries();
        ASSERT_EQ(temps.size(), 2u);
        // The pack comes first, then the child whose instance was given a picture. The second
        // child's picNum was left alone, so it isn't in the list.
        EXPECT_EQ(filled, (std::vector<OBJ**>{pack, temps[0]})) << "the child without pictures borrows none";

        (**temps[1]).kind = c.kind;
        (**temps[1]).changeBits = kObjChangePictures;
        SymbolEdit(pack);
        // The edit is closed by now and its temporary objects are gone, so the handle is only
        // compared and must not be dereferenced.
        const bool childRefreshed =
            std::find(refreshed.begin(), refreshed.end(), temps[1]) != refreshed.end();
        EXPECT_EQ(childRefreshed, c.childRefreshed);
        disposeObj(pack);
    }
}

TEST_F(PackEditingTest, ATurnedPackGivesItsStampItsPicturesUnturned) {
    OBJ** pack = twoChildPack();
    // Made after the two child stamps, so it gets a number of its own. The pack is pointed at it
    // in place of the fixture's 99.
    OBJ** packStamp = makeStamp("P", ER(0, 0, 40, 80), kKindPACK);
    (**pack).stampNo = (**packStamp).stampNo;
    (**pack).rollFlag = 1; // a quarter turn from its stamp
    GWorldPtr world = nullptr;
    const Rect frame = ER(0, 0, 20, 40); // 40 wide, 20 high
    ASSERT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
    PicHandle own = getWorldPicture(world, frame);
    // The picture was already made from the world, which is not needed after that.
    DisposeGWorld(world);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(addPic(pack, own));
    // Kept to show later that the pack still holds the same picture, not a turned copy put in its
    // place.
    const UInt32 ownId = q7n::obj::picSlotId(pack, 0);

    SideScope side(kSideA);
    ASSERT_GT(SymbolEdit(pack), 0);
    // Closing without any change is enough to hand the pictures to the stamp.
    SymbolEdit(pack);

    ASSERT_GE((**packStamp).picNum, 1);
    Rect stampFrame{};
    QDGetPictureBounds(q7n::obj::picSlot(packStamp, 0), &stampFrame);
    // The 40 x 20 picture arrives as 20 x 40, since undoing a quarter turn swaps width and height.
    EXPECT_EQ(stampFrame.right - stampFrame.left, 20) << "turned back a quarter";
    EXPECT_EQ(stampFrame.bottom - stampFrame.top, 40);
    EXPECT_EQ(q7n::obj::picSlotId(pack, 0), ownId) << "the pack keeps its own picture";
    Rect packFrame{};
    QDGetPictureBounds(q7n::obj::picSlot(pack, 0), &packFrame);
    EXPECT_EQ(packFrame.right - packFrame.left, 40);
}

// ---- Drawing ------------------------------------------------------------------------------------

TEST_F(PackEditingTest, DrawingWithoutAPortRemakesAndRefitsWithoutDrawing) {
    OBJ** pack = twoChildPack();
    (**pack).flags |= kObjFlagPackGeometryMark;
    // Without their instances the children must be made again from the changed offsets.
    for (long i = 0; i < 2; ++i) eraseInstance(record(pack), i);
    // The second child goes from x 20.25 to 40.25. The check below asks for more than 15 of those
    // 20, leaving room for rounding in the refit.
    setOffset(record(pack), 1, 40.25, -0.25); // the layout widened by 20
    const Rect before = (**pack).rect;
    EXPECT_TRUE(DrawSymbolObj(nullptr, pack, 0));
    EXPECT_NE(child(pack, 0), nullptr);
    EXPECT_NE(child(pack, 1), nullptr);
    // The geometry mark is set, so it is the null port alone that keeps the frames from being
    // drawn.
    EXPECT_EQ(drawn, 0);
    const Rect after = (**pack).rect;
    EXPECT_GT(after.right - after.left, before.right - before.left + 15);
    // The record keeps its own copy of the rectangle, and a refit has to update both.
    const Rect kept = packRect(record(pack));
    EXPECT_EQ(std::memcmp(&kept, &after, sizeof after), 0);
    EXPECT_FALSE(DrawSymbolObj(nullptr, a, 0)) << "not a pack";
}

TEST_F(PackEditingTest, SmallDifferencesLeaveTheRectangle) {
    // A layout 2 wider must leave the rectangle byte for byte as it was, while one 8 wider must
    // widen it by the full 8. The values between are not pinned down here.
    for (double widen : {2.0, 8.0}) {
        SCOPED_TRACE(widen);
        OBJ** pack = twoChildPack();
        // The first drawing may adjust the rectangle itself, so the baseline is read after it.
        DrawSymbolObj(nullptr, pack, 0); // settled
        const Rect settled = (**pack).rect;
        for (long i = 0; i < 2; ++i) eraseInstance(record(pack), i);
        setOffset(record(pack), 1, offsetX(record(pack), 1) + widen, offsetY(record(pack), 1));
        DrawSymbolObj(nullptr, pack, 0);
        const Rect now = (**pack).rect;
        if (widen < 3)
            EXPECT_EQ(std::memcmp(&now, &settled, sizeof now), 0);
        else
            EXPECT_EQ(now.right - now.left, settled.right - settled.left + 8);
        disposeObj(pack);
    }
}

TEST_F(PackEditingTest, ALostChildStampIsReportedOnceAndDropped) {
    OBJ** pack = twoChildPack();
    // Eight zeroed bytes hold the four letters and leave a terminating zero.
    Handle text = NewHandleClear(8);
    std::memcpy(*text, "gone", 4);
    // The old text is freed before its id is overwritten. The stamp keeps its number, so a
    // matching number alone must not save the entry that still names "A".
    DisposeHandle(q7n::obj::dataHandle(a));
    (**a).dataHandle = HandleToId(text);
    EXPECT_TRUE(DrawSymbolObj(nullptr, pack, 0));
    EXPECT_EQ(messages, std::vector<std::string>{"[A] wasn't found."});
    ASSERT_EQ(count(record(pack)), 1);
    // The entries close up, so B moves from index 1 to index 0.
    EXPECT_EQ(stampName(record(pack), 0), "B");
    EXPECT_TRUE(DrawSymbolObj(nullptr, pack, 0));
    // The lost entry is no longer in the record, so the second drawing has nothing to report.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(PackEditingTest, NgFramesAreMappedIntoTheViewAndTurnWithThePack) {
    OBJ** pack = twoChildPack();
    (**pack).rect = ER(100, 100, 140, 180); // centre (h 140, v 120)
    SymbolObjUni** rec = record(pack);
    // Writes the fields straight into the entry's bytes. The entry's address is worked out afresh
    // on each call, and memcpy makes the writes independent of alignment.
    auto ngFrame = [&](long i, UInt32 flags, SInt16 w, SInt16 h, double x, double y) {
        UInt8* e = bytes(rec) + q7n::uni::kPackHeadSize + q7n::uni::kPackEntrySize * std::size_t(i);
        std::memcpy(e + q7n::uni::kPackNgFrameFlags, &flags, 4);
        std::memcpy(e + q7n::uni::kPackNgFrameWidth, &w, 2);
        std::memcpy(e + q7n::uni::kPackNgFrameHeight, &h, 2);
        setOffset(rec, i, x, y);
    };
    ngFrame(0, kObjFlagNG | kObjFlagZoomed, 10, 6, -20.6, 0); // centre (120, 120) after truncation
    ngFrame(1, kObjFlagZoomed, 10, 10, 0, 0);                 // no NG: not framed
    struct Case {
        Rect view;
        SInt16 rollFlag;
        Rect want;
    };
    // In the second row the view is twice the pack's size: the offset -20 becomes -40 from the
    // centre (80, 40) and the 10 x 6 frame becomes 20 x 12 around (40, 40). In the third row that
    // centre turns to (80, 0), while the frame keeps its width and height.
    const Case cases[] = {
        {ER(100, 100, 140, 180), 0, ER(117, 115, 123, 125)}, // the pack's own rectangle
        {ER(0, 0, 80, 160), 0, ER(34, 30, 46, 50)},          // twice the size
        {ER(0, 0, 80, 160), 1, ER(-6, 70, 6, 90)},           // turned a quarter about the view centre
    };
    for (const Case& c : cases) {
        (**pack).rollFlag = c.rollFlag;
        auto frames = SymbolNGFrameRects(pack, c.view);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(std::memcmp(&frames[0], &c.want, sizeof(Rect)), 0)
            << frames[0].top << "," << frames[0].left << "," << frames[0].bottom << "," << frames[0].right;
    }
    ngFrame(1, kObjFlagNG, 4, 4, 20, 0); // recorded unzoomed: doubled
    (**pack).rollFlag = 0;
    auto frames = SymbolNGFrameRects(pack, ER(100, 100, 140, 180));
    ASSERT_EQ(frames.size(), 2u);
    // The 4 x 4 size doubles to 8 x 8 but the offset of 20 does not, so the frame lies around (h
    // 160, v 120).
    const Rect doubled = ER(116, 156, 124, 164);
    EXPECT_EQ(std::memcmp(&frames[1], &doubled, sizeof(Rect)), 0);
}

} // namespace
} // namespace q7n::test
