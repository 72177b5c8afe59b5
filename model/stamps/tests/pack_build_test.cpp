// Growing packs, keeping packs of one stamp alike, following child stamps, and the geometry that
// packs follow (moves, move points, turns, inner packs).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/objects/tests/picture_patterns.h"
#include "model/stamps/stamp_life_hooks.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/qd/view_ports.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/qd_wrappers.h"

namespace q7n::test {
namespace {

using namespace q7n::pack;

// Takes the edges in the order of Rect itself, top, left, bottom, right, so BR(0, 0, 10, 20) is 10
// high and 20 wide.
Rect BR(short t, short l, short b, short r) {
    return Rect{t, l, b, r};
}
bool sameRect(const Rect& a, const Rect& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Adds what the pack tests need beyond the fixture: the expected refusal texts, a stamp tied to a
// pack, and a way to make a child stamp vanish under the name that packs know it by.
class PackBuildTest : public PackTest {
protected:
    // The panels of n refusals to make a pack (the numbered error 128/68).
    static std::vector<std::string> refusals(int n) {
        return std::vector<std::string>(std::size_t(n), q7n::alerts::numberedText(128, 68));
    }
    // A pack stamp on side 2 holding the pack's record; the pack takes its number.
    OBJ** packStamp(const std::string& name, OBJ** pack) {
        // The stamp gets a copy of the record and the pack gets the stamp's number. That number
        // ties the two together, so tests can check that a change to the pack reaches its stamp,
        // or the reverse.
        OBJ** s = makeStamp(name, (**pack).rect, kKindPACK);
        copyUniversalHandleType(pack, s, SymbolObjTypeUniversal);
        (**pack).stampNo = (**s).stampNo;
        return s;
    }
    static void rename(OBJ** stamp, const std::string& name) {
        // The extra byte of the cleared handle ends the text with a zero. The records of the packs
        // are not touched and still hold the old name, which is how a test makes a child stamp
        // count as lost.
        Handle text = NewHandleClear(long(name.size() + 1));
        std::memcpy(*text, name.data(), name.size());
        DisposeHandle(q7n::obj::dataHandle(stamp));
        (**stamp).dataHandle = HandleToId(text);
    }
};

// ---- Building and keeping alike -----------------------------------------------------------------

TEST_F(PackBuildTest, AddingToATurnedPackKeepsTheChildrenWhereTheyWere) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** b = makeStamp("B", BR(0, 0, 10, 20)); // 10 high, 20 wide
    OBJ** pack = makePack(BR(90, 90, 110, 110), {{a, {0, 0}}});
    (**pack).rollFlag = 1;
    // Makes the instances, so that child() has something to return and the place of the first
    // child can be copied before the pack changes.
    ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    const Rect firstChild = (**child(pack, 0)).rect;

    SideScope side(kSideA);
    OBJ** o = newObj();
    const Rect placed = BR(100, 130, 110, 150);
    (**o).rect = placed;
    (**o).flags = kObjFlagZoomed;
    (**o).stampNo = (**b).stampNo;
    (**o).refCon = 1;
    // refCon 1 marks the object to be taken. The first child stands at {95, 95, 105, 105}; joined
    // with the placed {100, 130, 110, 150} that is {95, 95, 110, 150}, and a margin of 4 gives the
    // expected rectangle. The object is then hidden and its mark cleared.
    ASSERT_EQ(AddSymbolObj(pack, placed), pack);
    EXPECT_TRUE(sameRect((**pack).rect, BR(91, 91, 114, 154)))
        << "the rectangle lies across both children on the board";
    ASSERT_EQ(count(rec(pack)), 2);
    EXPECT_TRUE((**o).flags & kObjFlagHidden);
    EXPECT_EQ((**o).refCon, 0);
    EXPECT_EQ(stampName(rec(pack), 1), "B");

    // Walks the pack again so that the new entry gets its instance. The middle of the pack has
    // moved from (100, 100) to v 102.5, h 122.5, yet neither child may move on the board, which
    // holds only if the layout was adjusted to the new rectangle.
    ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    ASSERT_NE(child(pack, 1), nullptr);
    EXPECT_TRUE(sameRect((**child(pack, 1)).rect, placed)) << "the new child stays on its board place";
    EXPECT_TRUE(sameRect((**child(pack, 0)).rect, firstChild)) << "the old child does not move";
}

// The first marked object decides the mark; objects of another mark are refused, silently when
// something was taken.
TEST_F(PackBuildTest, MakingFromTheSelectionTakesOnlyTheFirstMark) {
    struct Case {
        const char* name;
        std::vector<SInt16> kinds; // in list order; kBCQR is a barcode
        std::vector<bool> takenWant;
        bool errorWant;
    };
    const Case cases[] = {
        {"ordinary first", {kKindRECT, kKindBCQR, kKindOVAL}, {true, false, true}, false},
        {"barcode first", {kKindBCQR, kKindRECT}, {true, false}, false},
    };
    // The operator names each new pack stamp.
    hooks::Hooks<model::StampLifeHooks>::Scoped lifeScope;
    int made = 0;
    // Stands in for the name dialog: it writes Pack1, then Pack2, and returns 1 so that the making
    // goes on.
    hooks::Hooks<model::StampLifeHooks>::get().inputName2 = [&made](char* name, bool, bool) {
        std::snprintf(name, 32, "Pack%d", ++made);
        return short(1);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.messages.clear();
        std::vector<OBJ**> objs;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            OBJ** s = makeStamp("K" + std::to_string(i), BR(0, 0, 10, 10), c.kinds[i]);
            SideScope side(kSideA);
            OBJ** o = newObj();
            (**o).kind = c.kinds[i];
            (**o).rect = BR(100, short(100 + 20 * i), 110, short(110 + 20 * i));
            (**o).flags = kObjFlagZoomed | kObjFlagSelected;
            (**o).stampNo = (**s).stampNo;
            objs.push_back(o);
        }
        SideScope side(kSideA);
        int want = 0;
        for (bool t : c.takenWant) want += t ? 1 : 0;
        // The result is the number of objects taken: 2 for rectangle, barcode, oval, where the
        // barcode is left out, and 1 when the barcode comes first.
        EXPECT_EQ(SelObjsToSymbolObj(), want);
        for (std::size_t i = 0; i < objs.size(); ++i) {
            // Taken objects are hidden and stay in the list, while refused ones remain visible.
            // The selection is cleared for both.
            EXPECT_EQ(bool((**objs[i]).flags & kObjFlagHidden), bool(c.takenWant[i])) << i;
            EXPECT_FALSE((**objs[i]).flags & kObjFlagSelected) << i;
        }
        EXPECT_EQ(presenter.messages, refusals(c.errorWant ? 1 : 0));
        OBJ** pack = getTailObj();
        ASSERT_EQ((**pack).kind, kKindPACK);
        EXPECT_EQ(count(rec(pack)), want);
        // The hidden originals and the pack are still in the list, so they are disposed of before
        // the next round builds its own.
        for (OBJ** o : objs) disposeObj(o);
        disposeObj(pack);
    }
}

TEST_F(PackBuildTest, MakingFromTheSelectionRefusesWhatCannotBePacked) {
    SideScope side(kSideA);
    OBJ** loose = newObj(); // no stamp
    (**loose).flags = kObjFlagSelected;
    EXPECT_EQ(SelObjsToSymbolObj(), 0);
    EXPECT_EQ(presenter.messages, refusals(1));
    presenter.messages.clear();
    EXPECT_FALSE((**loose).flags & kObjFlagHidden);

    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** turned = makePack(BR(0, 0, 40, 40), {{a, {0, 0}}});
    (**turned).flags |= kObjFlagSelected;
    (**turned).rollAngle = 30;
    // The selected pack stands at 30 degrees and is refused with a text of its own, not with the
    // numbered error that the object without a stamp got. Its record must still hold one entry.
    EXPECT_EQ(SelObjsToSymbolObj(), 0);
    EXPECT_EQ(presenter.messages,
              std::vector<std::string>{"It can't be added to Pack that angle designation is given.\r"
                                       "Operate it to Pack without an angle."});
    EXPECT_EQ(count(rec(turned)), 1);
}

TEST_F(PackBuildTest, AddingWithNothingMarkedGivesNull) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** pack = makePack(BR(90, 90, 110, 110), {{a, {0, 0}}});
    SideScope side(kSideA);
    OBJ** o = newObj();
    (**o).refCon = 2; // not the pack's mark
    // An object with another mark is not taken, so there is nothing to add and the result is null.
    // The mark is cleared even so, which keeps it from being picked up by a later call.
    EXPECT_EQ(AddSymbolObj(pack, BR(0, 0, 1, 1)), nullptr);
    EXPECT_EQ((**o).refCon, 0);
    EXPECT_EQ(count(rec(pack)), 1);
}

// force 0 with no shift keeps everything of the other pack but the entries; force 1 keeps its
// rectangle but clears the placed centres.
TEST_F(PackBuildTest, PropagationWithoutShiftKeepsTheOtherPacksPlace) {
    for (unsigned char force : {0, 1}) {
        SCOPED_TRACE(int(force));
        OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
        OBJ** b = makeStamp("B", BR(0, 0, 10, 10));
        OBJ** p = makePack(BR(100, 100, 140, 180), {{a, {-20, 0}}, {b, {20, 0}}});
        OBJ** q = makePack(BR(300, 50, 340, 130), {{a, {-20, 0}}, {b, {20, 0}}});
        (**q).stampNo = (**p).stampNo;
        // These values differ from what p holds and from the plain middle of q, which is 90, 320,
        // so a copied or recomputed centre would be noticed.
        setCenter(rec(q), 90.5f, 320.5f);
        setRotationFlag(rec(q), 0);
        setPlacedCenter(rec(q), 0, Point{320, 70});
        setPlacedCenter(rec(q), 1, Point{320, 110});
        setOffset(rec(p), 1, 25, 3); // p's layout changed

        UpdateSymbolObjects(p, 0, 0, force);
        EXPECT_TRUE(sameRect((**q).rect, BR(300, 50, 340, 130)));
        EXPECT_TRUE(sameRect(packRect(rec(q)), BR(300, 50, 340, 130)));
        EXPECT_DOUBLE_EQ(offsetX(rec(q), 1), 25.0) << "the layout is the pack's";
        EXPECT_DOUBLE_EQ(offsetY(rec(q), 1), 3.0);
        if (force == 0) {
            EXPECT_FLOAT_EQ(centerX(rec(q)), 90.5f);
            EXPECT_FLOAT_EQ(centerY(rec(q)), 320.5f);
            EXPECT_EQ(placedCenter(rec(q), 0).h, 70);
            EXPECT_EQ(placedCenter(rec(q), 1).h, 110);
        } else {
            EXPECT_EQ(placedCenter(rec(q), 0).h, 0);
            EXPECT_EQ(placedCenter(rec(q), 1).v, 0);
        }
        disposeObj(p);
        disposeObj(q);
    }
}

TEST_F(PackBuildTest, PropagationMovesTheOtherPacksByTheShift) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** p = makePack(BR(100, 100, 140, 180), {{a, {0, 0}}});
    OBJ** q = makePack(BR(300, 50, 340, 130), {{a, {0, 0}}});
    (**q).stampNo = (**p).stampNo;
    // The shift is given as horizontal, then vertical: the left edge goes from 50 to 56 and the
    // top from 300 to 296. The object's rectangle and the one in its record must move together.
    UpdateSymbolObjects(p, 6, -4, 0);
    EXPECT_TRUE(sameRect((**q).rect, BR(296, 56, 336, 136)));
    EXPECT_TRUE(sameRect(packRect(rec(q)), BR(296, 56, 336, 136)));
}

TEST_F(PackBuildTest, PacksOfAStampShowItsPictureCount) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** pack = makePack(BR(100, 100, 140, 180), {{a, {0, 0}}});
    OBJ** other = makePack(BR(200, 100, 240, 180), {{a, {0, 0}}});
    OBJ** ps = packStamp("P", pack);
    (**other).stampNo = SInt16((**ps).stampNo + 1);
    (**ps).picNum = 5;
    (**ps).flags |= kObjFlagStampPicLocked;
    // The count and the lock flag pass from the stamp to the packs with its number. Five pictures
    // need slots 0 to 4, so slot 4 must exist even though it holds no picture yet and its id is 0.
    UpdateSymbolPicture(ps);
    EXPECT_EQ((**pack).picNum, 5);
    EXPECT_GE(q7n::obj::picSlotCapacity(pack), 5) << "every counted slot exists";
    EXPECT_EQ(q7n::obj::picSlotId(pack, 4), 0u);
    EXPECT_TRUE((**pack).flags & kObjFlagStampPicLocked);
    EXPECT_EQ((**other).picNum, 0) << "another stamp's pack";
}

TEST_F(PackBuildTest, LostChildStampsReduceThePackOrEndIt) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** b = makeStamp("B", BR(0, 0, 10, 10));
    OBJ** pack = makePack(BR(100, 100, 140, 180), {{a, {-20, 0}}, {b, {20, 0}}});
    OBJ** ps = packStamp("P", pack);

    // One child lost: the pack keeps the other and fits it.
    rename(a, "A-gone");
    // The entry naming A finds no stamp and is dropped. B has its middle at h 140 + 20 = 160, v
    // 120, so it covers {115, 155, 125, 165}, and the margin of 4 gives {111, 151, 129, 169}.
    EXPECT_EQ(ReduceSymbolObj(pack), pack);
    ASSERT_NE(rec(pack), nullptr);
    EXPECT_EQ(count(rec(pack)), 1);
    EXPECT_EQ(stampName(rec(pack), 0), "B");
    EXPECT_TRUE(sameRect((**pack).rect, BR(111, 151, 129, 169))) << "the union of the kept child grown by 4";
    EXPECT_EQ(count(record(ps)), 1) << "the stamp took the reduced record";

    // Every child lost: a hidden plain object, and the pack stamp is gone.
    rename(b, "B-gone");
    // With no child left the record goes as well: the object stays in the list as a hidden
    // rectangle, while the stamp P, which would describe an empty pack, is removed.
    ReduceSymbolObj(pack);
    EXPECT_EQ(rec(pack), nullptr);
    EXPECT_EQ(getUniversalHandle(pack, SymbolObjTypeUniversal), nullptr);
    EXPECT_EQ((**pack).kind, kKindRECT);
    EXPECT_TRUE((**pack).flags & kObjFlagHidden);
    EXPECT_EQ(findStampName("P"), nullptr);
}

TEST_F(PackBuildTest, AChangedChildStampIsFollowedByEveryPackNamingIt) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** b = makeStamp("B", BR(0, 0, 10, 10));
    OBJ** pack = makePack(BR(100, 100, 140, 180), {{a, {-20, 0}}, {b, {20, 0}}});
    ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    // Kept as a handle and not as a rectangle: the entry naming B must still have the very same
    // instance afterwards, not an equal one made again.
    OBJ** kept = child(pack, 1);

    // Without erasing: the instance keeps its place and takes the find range, exchanged for a
    // child standing at a quarter turn.
    setAngle(rec(pack), 0, 90);
    (**a).searchMargins = 0x0305;
    EXPECT_EQ(ReNewSymbolObjStamp(a, 0, 0), 1);
    // The two bytes of the find range change places, 0x0305 becoming 0x0503, because at a quarter
    // turn width and height are exchanged.
    EXPECT_EQ((**child(pack, 0)).searchMargins, 0x0503);
    EXPECT_EQ(child(pack, 1), kept);

    // Erasing with a former quarter turn: the angle follows and the grown stamp refits the pack.
    (**a).rect = BR(0, 0, 10, 30);
    setAngle(rec(pack), 0, 300);
    const Rect before = (**pack).rect;
    EXPECT_EQ(ReNewSymbolObjStamp(a, 1, 1), 1);
    EXPECT_EQ(angle(rec(pack), 0), 30) << "300 + 90 past a full turn";
    ASSERT_NE(child(pack, 0), nullptr) << "made again from the changed stamp";
    EXPECT_FALSE(sameRect((**pack).rect, before));
    // The object and its record each hold the pack's rectangle, and a refit has to write both.
    EXPECT_TRUE(sameRect(packRect(rec(pack)), (**pack).rect));
    // A stamp that no pack names changes nothing, and the result is 0.
    EXPECT_EQ(ReNewSymbolObjStamp(makeStamp("Unused", BR(0, 0, 5, 5)), 1, 0), 0);
}

TEST_F(PackBuildTest, RenamingAChildStampFollowsItsNumberButNotIntoAPack) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** pack = makePack(BR(100, 100, 140, 180), {{a, {0, 0}}, {a, {20, 0}}});
    ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    OBJ** other = makeStamp("Other", BR(0, 0, 10, 10));
    OBJ** inner = makeStamp("Inner", BR(0, 0, 10, 10), kKindPACK);

    // Into an ordinary stamp: the entries take its number and lose their instances.
    EXPECT_EQ(ReNewSymbolObjStampRefName("A", "Other"), 2);
    EXPECT_EQ(stampName(rec(pack), 0), "Other");
    EXPECT_EQ(stampNumber(rec(pack), 1), (**other).stampNo);
    EXPECT_EQ(child(pack, 0), nullptr);

    // Into a pack stamp: renamed, reported once per entry, instances and numbers left alone.
    ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    ::testing::internal::CaptureStderr();
    // A pack may not hold a pack, so only the name follows. The entries go on carrying the number
    // of Other, and the instances made just before must survive, which is why they were made again
    // first.
    EXPECT_EQ(ReNewSymbolObjStampRefName("Other", "Inner"), 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "ReNewSymbolObjStampRefName PackInPack Other->Inner\n";
    EXPECT_EQ(err, line + line);
    EXPECT_EQ(stampName(rec(pack), 1), "Inner");
    EXPECT_NE(child(pack, 0), nullptr);
    EXPECT_EQ(stampNumber(rec(pack), 0), (**other).stampNo);
    (void)inner;
}

TEST_F(PackBuildTest, UnpackingGivesEveryChildBackAsABoardObject) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** b = makeStamp("B", BR(0, 0, 10, 10));
    makePack(BR(100, 100, 140, 180), {{a, {-20, 0}}, {b, {20, 0}}});
    OBJ** open = makePack(BR(300, 100, 340, 180), {{a, {0, 0}}});
    (**open).flags204 = kObjFlags204PackEdit; // under edit: left alone
    // The result counts the pack that was taken apart, not its children. The pack under edit stays
    // at the head of the list and the two children come after it.
    EXPECT_EQ(UnpackSymObject(), 1);
    SideScope side(kSideA);
    std::vector<SInt16> kinds, stamps;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        kinds.push_back((**o).kind);
        stamps.push_back((**o).stampNo);
    }
    EXPECT_EQ(kinds, (std::vector<SInt16>{kKindPACK, kKindRECT, kKindRECT})) << "the pack is gone";
    EXPECT_EQ(stamps[1], (**a).stampNo);
    EXPECT_EQ(stamps[2], (**b).stampNo);
    // The first child has its middle at 140 - 20 = 120 and is 10 wide, so its left edge is 115.
    EXPECT_EQ((**q7n::obj::next(getHeadObj())).rect.left, 115) << "the child keeps its board place";
}

// ---- Geometry -----------------------------------------------------------------------------------

TEST_F(PackBuildTest, TurningALayoutTurnsOffsetsAndBringsAnglesIntoRange) {
    struct Case {
        short turn;
        SInt32 before, after;
        double x, y; // offset (10, 0) turned by minus the turn
    };
    // The turn is taken off the stored angle and the result brought back into 0 to 359: 0 - 90
    // gives 270, and 300 + 90 = 390 gives 30.
    const Case cases[] = {
        {90, 0, 270, 0, -10}, {-90, 300, 30, 0, 10}, {180, 180, 0, -10, 0}, {0, 359, 359, 10, 0}};
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        OBJ** pack = makePack(BR(100, 100, 140, 180), {{a, {10, 0}}});
        setAngle(rec(pack), 0, c.before);
        // Instances are made first, since the later check for a null child would prove nothing
        // without them. They are dropped even for a turn of 0.
        ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
        trunSymbolObj(pack, c.turn);
        EXPECT_EQ(angle(rec(pack), 0), c.after);
        EXPECT_NEAR(offsetX(rec(pack), 0), c.x, 1e-9);
        EXPECT_NEAR(offsetY(rec(pack), 0), c.y, 1e-9);
        EXPECT_EQ(child(pack, 0), nullptr) << "instances are remade at the next walk";
        disposeObj(pack);
    }
}

TEST_F(PackBuildTest, MovingAPackMovesUnzoomedInstancesByHalfTruncated) {
    OBJ** z = makeStamp("Z", BR(0, 0, 10, 10));
    OBJ** u = makeStamp("U", BR(0, 0, 10, 10));
    (**u).flags &= ~kObjFlagZoomed;
    OBJ** pack = makePack(BR(100, 100, 140, 180), {{z, {-20, 0}}, {u, {20, 0}}});
    ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    setCenter(rec(pack), 140.0f, 120.0f);
    // Odd shifts of both signs show how the half is cut: 3 gives 1, -3 gives -1, -5 gives -2 and 7
    // gives 3. Integer division cuts toward zero, whereas a right shift would make -2 of -3.
    for (auto [dh, dv] : {std::pair{3L, -3L}, std::pair{-5L, 7L}}) {
        const Rect zr = (**child(pack, 0)).rect, ur = (**child(pack, 1)).rect;
        const Point zp = placedCenter(rec(pack), 0), up = placedCenter(rec(pack), 1);
        const float cx = centerX(rec(pack)), cy = centerY(rec(pack));
        // The caller moves the pack's own rectangle first; OffsetObjSymObj then brings the
        // instances, the placed centres and the record into line with it.
        OffsetRect(&(**pack).rect, short(dh), short(dv));
        ASSERT_NE(OffsetObjSymObj(pack, dh, dv), nullptr);
        EXPECT_EQ((**child(pack, 0)).rect.left, zr.left + dh);
        EXPECT_EQ((**child(pack, 0)).rect.top, zr.top + dv);
        EXPECT_EQ((**child(pack, 1)).rect.left, ur.left + dh / 2) << dh;
        EXPECT_EQ((**child(pack, 1)).rect.top, ur.top + dv / 2) << dv;
        EXPECT_EQ(placedCenter(rec(pack), 0).h, zp.h + dh);
        EXPECT_EQ(placedCenter(rec(pack), 1).v, up.v + dv / 2);
        EXPECT_FLOAT_EQ(centerX(rec(pack)), cx + float(dh));
        EXPECT_FLOAT_EQ(centerY(rec(pack)), cy + float(dv));
        EXPECT_TRUE(sameRect(packRect(rec(pack)), (**pack).rect));
    }
}

TEST_F(PackBuildTest, AMovePointReachesTheInstancesButNotThePixelFields) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** pack = makePack(BR(100, 100, 140, 180), {{a, {0, 0}}});
    ASSERT_EQ(SymObject(pack, kSymMake, nullptr), 1);
    setCenter(rec(pack), 140.0f, 120.0f);
    const Point placed = placedCenter(rec(pack), 0);
    (**pack).moveX = 250000;
    (**pack).moveY = -70000;
    (**pack).blockNo = 4;
    // Both coordinates lie outside the 16-bit range, so a field or cast that is too narrow would
    // show. The block number is not an argument: it comes from the pack and has to be set there
    // before the call.
    SetMovePointForSymbolObj(pack, 250000, -70000);
    EXPECT_EQ(SInt32((**child(pack, 0)).moveX), 250000);
    EXPECT_EQ(SInt32((**child(pack, 0)).moveY), -70000);
    EXPECT_EQ(SInt32((**child(pack, 0)).blockNo), 4);
    EXPECT_FLOAT_EQ(centerX(rec(pack)), 140.0f) << "the centre holds board pixels";
    EXPECT_FLOAT_EQ(centerY(rec(pack)), 120.0f);
    EXPECT_EQ(placedCenter(rec(pack), 0).h, placed.h);
    EXPECT_EQ(placedCenter(rec(pack), 0).v, placed.v);

    // Shifts the instance's point and does not replace it: 250000 + 10 and -70000 - 20.
    OffsetMovePointForSymbolObj(pack, 10, -20);
    EXPECT_EQ(SInt32((**child(pack, 0)).moveX), 250010);
    EXPECT_EQ(SInt32((**child(pack, 0)).moveY), -70020);
}

TEST_F(PackBuildTest, AnInstanceOfATurnedStampIsTurnedBackByTheRealTurn) {
    // A stamp 40 wide and 20 high kept at a quarter turn: its instance in a pack at no angle is
    // the stamp's object turned back, 20 wide and 40 high.
    OBJ** turned = makeStamp("T", BR(0, 0, 20, 40));
    (**turned).rollAngle = 90;
    OBJ** pack = makePack(BR(100, 100, 160, 160), {{turned, {0, 0}}});
    // Makes the instance of entry 0 directly, without a walk over the pack. The pack has no angle,
    // so what remains is to take the stamp's own 90 degrees away, and that exchanges width and
    // height.
    OBJ** copy = PrepareCopyobj(pack, 0, turned);
    ASSERT_NE(copy, nullptr);
    const Rect r = (**copy).rect;
    EXPECT_EQ(r.right - r.left, 20);
    EXPECT_EQ(r.bottom - r.top, 40);
}

TEST_F(PackBuildTest, RemovingAnInnerPack) {
    OBJ** a = makeStamp("A", BR(0, 0, 10, 10));
    OBJ** inner = makeStamp("Inner", BR(0, 0, 20, 20), kKindPACK);

    // The only child is the inner pack: the pack is hidden, its record unchanged.
    OBJ** lone = makePack(BR(100, 100, 140, 140), {{inner, {0, 0}}});
    // Taking out the last entry would leave an empty pack, so the pack is hidden and its record
    // stays as it was. The entry still counts in the result.
    EXPECT_EQ(RemovePackInPack(lone, inner), 1);
    EXPECT_TRUE((**lone).flags & kObjFlagHidden);
    EXPECT_EQ(count(rec(lone)), 1);
    EXPECT_EQ(stampName(rec(lone), 0), "Inner");

    // With other children the inner pack's entries go and the rest close up.
    OBJ** mixed = makePack(BR(100, 100, 140, 180), {{inner, {-20, 0}}, {a, {20, 0}}, {inner, {0, 0}}});
    // The instance is made while A is entry 1. Finding it under entry 0 afterwards shows that an
    // instance moves along with its entry when the inner packs on both sides of it go.
    ASSERT_NE(PrepareCopyobj(mixed, 1, a), nullptr);
    EXPECT_EQ(RemovePackInPack(mixed, inner), 2);
    EXPECT_FALSE((**mixed).flags & kObjFlagHidden);
    ASSERT_EQ(count(rec(mixed)), 1);
    EXPECT_EQ(stampName(rec(mixed), 0), "A");
    ASSERT_NE(child(mixed, 0), nullptr) << "the kept child keeps its instance";
    const Rect c = (**child(mixed, 0)).rect;
    EXPECT_TRUE(sameRect((**mixed).rect,
                         BR(short(c.top - 4), short(c.left - 4), short(c.bottom + 4), short(c.right + 4))));
    EXPECT_TRUE(sameRect(packRect(rec(mixed)), BR(0, 0, 0, 0))) << "the next judgement remakes the placement";

    // A stamp the pack does not name removes nothing.
    EXPECT_EQ(RemovePackInPack(lone, a), 0);
}

// ---- Load repairs -------------------------------------------------------------------------------

class PackRepairTest : public PackBuildTest {
protected:
    void SetUp() override {
        // The base comes first, so that the panel hook set below is the one that stays in force.
        PackBuildTest::SetUp();
        // The note panels apart from the error panels.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            (panel.style == ui::AlertStyle::Critical ? errors_ : notes).push_back(panel.message);
            // Answers with the code of the first button, as if it had been pressed, or with 0 for
            // a panel without buttons, so no panel can hold up the test.
            return panel.buttons.empty() ? 0 : panel.buttons.front().code;
        };
    }
    // The error panels shown.
    const std::vector<std::string>& errors() const { return errors_; }
    std::vector<std::string> notes, errors_;
};

TEST_F(PackRepairTest, WithoutTheConversionFlagOnlyZoomEditReferencesAndInnerPacks) {
    OBJ** hist = makeStamp("H", BR(0, 0, 10, 10), kKindHISTs);
    (**hist).rollAngle = 30;
    OBJ** inner = makeStamp("Inner", BR(0, 0, 20, 20), kKindPACK);
    OBJ** outerStamp = makeStamp("Outer", BR(0, 0, 40, 40), kKindPACK);
    OBJ** pack = makePack(BR(100, 100, 140, 180), {{hist, {-20, 0}}, {inner, {20, 0}}});
    // The outer stamp gets a copy of the same record, so the inner pack is named in two places.
    // That is the 2 in the expected error, and both records must be down to one entry.
    copyUniversalHandleType(pack, outerStamp, SymbolObjTypeUniversal);
    (**pack).flags &= ~kObjFlagZoomed;
    SideScope side(kSideA);
    OBJ** edited = newObj();
    newUniversalHandleTypes(edited, SymbolEdiRefTypeUniversal);

    // 0x1800 is the 0x800 of the conversion test plus bit 12, 0x1000. The repairs still run, but
    // the pack stays at angle 0 and the histogram stamp keeps its 30 degrees.
    EXPECT_EQ(PackHaveToZoom(0x1800), 1) << "bit 12 set: no conversion";
    EXPECT_TRUE((**pack).flags & kObjFlagZoomed);
    EXPECT_EQ(getUniversalHandle(edited, SymbolEdiRefTypeUniversal), nullptr);
    EXPECT_EQ((**pack).rollAngle, 0);
    EXPECT_EQ((**hist).rollAngle, 30);
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(count(rec(pack)), 1);
    EXPECT_EQ(stampName(rec(pack), 0), "H");
    ASSERT_EQ(count(record(outerStamp)), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"2 found PackInPack, and it was modified."});
}

TEST_F(PackRepairTest, TheConversionTurnsAPackToItsHistogramChild) {
    OBJ** plain = makeStamp("R", BR(0, 0, 10, 10));
    OBJ** hist = makeStamp("H", BR(0, 0, 10, 10), kKindHISTs);
    (**hist).rollAngle = 30;
    (**hist).rollRectFlag = 1;
    (**hist).rect2 = BR(2, 2, 8, 8);
    {
        SideScope side(kSideScratch);
        ASSERT_TRUE(addPic(hist, q7n::test::patternPicture(20, 10, [](int, int) { return 0x00FF00u; })));
    }
    // Pictures are turned through a context over a world.
    hooks::Hooks<PortContextHooks>::Scoped contexts;
    qd::registerPortContexts();
    OBJ** pack = makePack(BR(100, 100, 140, 180), {{plain, {10, 0}}, {hist, {-10, 0}}});

    long converted = 0;
    // The number of converted packs comes back through the second argument and is separate from
    // the result, which is 0 although one pack was converted.
    EXPECT_EQ(PackHaveToZoom(0x800, &converted), 0);
    EXPECT_EQ(converted, 1);
    // The angle comes from the second entry: the plain child before it has none, so the search
    // must not stop at the first child.
    EXPECT_EQ((**pack).rollAngle, 30);
    EXPECT_TRUE((**pack).flags & kObjFlagNG);
    EXPECT_EQ((**hist).rollAngle, 0) << "the marked stamps lose their angle";
    EXPECT_EQ((**hist).rollRectFlag, 0);
    EXPECT_TRUE(sameRect((**hist).rect, BR(2, 2, 8, 8))) << "straightened to its frame";
    ASSERT_EQ((**hist).picNum, 1);
    // The turned frame is rounded up: 20 cos 30 + 10 sin 30 is about 22.3 and gives 23, and 20 sin
    // 30 + 10 cos 30 is about 18.7 and gives 19.
    const Rect turned = pictureFrame(q7n::obj::picSlot(hist, 0));
    EXPECT_EQ(turned.right - turned.left, 23) << "20 x 10 turned by 30 degrees";
    EXPECT_EQ(turned.bottom - turned.top, 19);
    EXPECT_EQ((**hist).kindByte219, 0);
    // The offset (10, 0) becomes about (8.66, 5). The layout turns against the new pack angle, so
    // that pack angle and layout together leave the child where it was on the board.
    EXPECT_NEAR(offsetX(rec(pack), 0), 10 * std::cos(30 * M_PI / 180), 1e-9);
    EXPECT_NEAR(offsetY(rec(pack), 0), 10 * std::sin(30 * M_PI / 180), 1e-9);
    EXPECT_EQ(notes, std::vector<std::string>{"To Pack with the angle"}) << "no translation: the key";
    EXPECT_TRUE(errors().empty());
}

} // namespace
} // namespace q7n::test
