// Group checks of the run with a recording double of the one-object check: the judging order by
// the group bits, the turned copies judged on the scratch side and their results taken back, the
// found bits kept until the members are judged, a broken-off judgement that leaves the members as
// they were, the turned copies' cached pictures, hiding a whole group, and rebuilding a group after
// the member edit of one instance.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "inspection/board_view_port.h"
#include "inspection/judge/dispatch.h"
#include "inspection/judge/group_checks.h"
#include "inspection/markers/position_aid.h"
#include "model/imaging_access.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/group_forming.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/cell_list.h"

namespace q7n::test {
namespace {

// Bits of groupFlags as these tests use them: 5 lets a group be judged either way up, 6 asks for a
// find, 7 marks it found and 8 found turned by 180 degrees. Bit 8 counts only together with 6 and
// 7. Bit 10, read on the last member, tells that the judgement ended NG.
constexpr SInt16 kBit5 = 0x20, kBit6 = 0x40, kBit7 = 0x80, kBit8 = 0x100, kBit10 = 0x400;

// Three members of group 1 and one ungrouped object on side A, with a double in place of the
// one-object check. The double writes different results for upright members and turned copies, so
// a test can tell from a member's fields which judgement they came from.
class GroupChecksTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        keptPrefs = gPreH;
        // A cleared preferences block gives each test zero settings, so a test that needs a
        // preference must write it itself. TearDown disposes of the block and puts the earlier
        // handle back.
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        gSide = kSideA;
        // Squares of 20 with gaps of 10 between them: the lefts are 10, 40 and 70. Code 0xFFFF and
        // score 7 are values the double never writes, so finding them later shows that no result
        // reached the member.
        for (short i = 0; i < 3; ++i) {
            OBJ** o = newObj();
            (**o).rect = Rect{10, short(10 + 30 * i), 30, short(30 + 30 * i)};
            (**o).groupNo = 1;
            (**o).groupSubNo = 1;
            (**o).ngCode = SInt16(0xFFFF);
            (**o).score = 7;
            members.push_back(o);
        }
        loner = newObj();
        (**loner).rect = Rect{100, 100, 120, 120};
        // Turned copies live on the scratch side, so the current side alone tells the double which
        // way up it is judging. It logs the call, then writes code 0 for good, 1 for NG upright or
        // 5 for NG turned, and the angle 0 or 180 as the score.
        inspection::judgeHooks().checkObjOneInWorld = [this](WindowRef, GWorldPtr, OBJ** o) {
            const bool turned = gSide == kSideScratch;
            sides += turned ? 'S' : 'A';
            bit8Seen.push_back(((**o).groupFlags & kBit8) != 0);
            // The call is logged before this test, so breakAt counts from 1 and the broken-off
            // call still shows in sides, but it writes nothing to its object. The default of -1
            // can't match, as the log already holds at least one letter.
            if (long(sides.size()) == breakAt) return Boolean(false);
            const bool ng = turned ? ngTurned : ngUpright;
            (**o).inspected = 1;
            (**o).ngCode = SInt16(ng ? (turned ? 5 : 1) : 0);
            (**o).score = turned ? 180 : 0;
            // The flag is cleared as well as set, so that a good second judgement does not keep
            // the NG of the first.
            if (ng)
                (**o).flags |= kObjFlagNG;
            else
                (**o).flags &= ~kObjFlagNG;
            return Boolean(true);
        };
    }
    void TearDown() override {
        clearObj();
        {
            // clearObj works on the current side, so the scratch side is cleared in a scope of its
            // own. The scope closes before the base class tears the store down.
            SideScope scratch(kSideScratch);
            clearObjHiSpeed();
        }
        DisposeHandle(gPreH);
        gPreH = keptPrefs;
        StoreTest::TearDown();
    }
    // Replaces the whole word instead of adding bits, so found bits and bit 10 left from an
    // earlier case are gone too.
    void setFlags(SInt16 f) {
        for (OBJ** m : members) (**m).groupFlags = f;
    }

    hooks::Hooks<inspection::JudgeHooks>::Scoped keptJudge;
    Handle keptPrefs = nullptr;
    std::vector<OBJ**> members;
    OBJ** loner = nullptr;
    // One letter for each call of the double: A for an object judged on its own side, S for one on
    // the scratch side. "AAASSS" is thus three members upright, then their three turned copies.
    std::string sides;
    // Whether the judged object carried bit 8 at the moment of each call, in the order of sides.
    std::vector<bool> bit8Seen;
    bool ngUpright = false, ngTurned = false;
    long breakAt = -1;
};

// Each row gives the flags, what the double answers each way up, the expected calls and the state
// the members end in. In row 3 the upright calls write code 1 and NG, the turned calls come out
// good, and the members end with code 0 and no NG flag.
TEST_F(GroupChecksTest, JudgesInTheOrderOfTheGroupBitsAndEndsOnNoNG) {
    struct Case {
        const char* name;
        SInt16 flags;
        bool ngUpright, ngTurned;
        const char* sides;
        bool membersNG; // the members' NG flag after the judgement
        bool finished;  // the members' finished mark after it
        SInt16 ngCode;
        bool bit10;
    } cases[] = {
        {"0 only", 0, true, false, "AAA", true, true, 1, true},
        {"0, good: no second judgement", kBit5, false, true, "AAA", false, true, 0, false},
        {"0 NG, then 180 good: the copies' results", kBit5, true, false, "AAASSS", false, true, 0, false},
        {"0 NG, then 180 NG: the 0-degree results stay", kBit5, true, true, "AAASSS", true, true, 1, true},
        // NG turned copies give their count only (bit 10); the members stay unjudged.
        {"found turned: 180 only, NG", kBit6 | kBit7 | kBit8, false, true, "SSS", false, false,
         SInt16(0xFFFF), true},
        {"found turned, good at 180", kBit6 | kBit7 | kBit8, false, false, "SSS", false, true, 0, false},
        {"either way, found turned: 180 first, good", kBit5 | kBit6 | kBit7 | kBit8, true, false, "SSS",
         false, true, 0, false},
        {"either way, found turned: 180 NG, then 0", kBit5 | kBit6 | kBit7 | kBit8, false, true, "SSSAAA",
         false, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the marks of the previous judgement must go first;
        // otherwise an old finished mark or code could pass for a new result.
        for (OBJ** m : members) {
            (**m).inspected = 0;
            (**m).flags &= ~kObjFlagNG;
            (**m).ngCode = SInt16(0xFFFF);
        }
        setFlags(c.flags);
        sides.clear();
        ngUpright = c.ngUpright;
        ngTurned = c.ngTurned;
        // The middle member is passed on purpose: the whole group is judged whichever member is
        // given, and the last member comes back.
        EXPECT_EQ(checkObjGroup(nullptr, nullptr, members[1]), members.back());
        EXPECT_EQ(sides, c.sides);
        for (OBJ** m : members) {
            EXPECT_EQ(bool((**m).flags & kObjFlagNG), c.membersNG);
            EXPECT_EQ(bool((**m).inspected), c.finished);
            EXPECT_EQ((**m).groupFlags & (kBit7 | kBit8), 0) << "found bits end with the judgement";
        }
        // Only a good turned judgement without an upright one is checked here; a score of 180 can
        // come from nothing but the copies.
        if (std::string(c.sides) == "SSS" && !c.ngTurned) {
            EXPECT_EQ(SInt32((**members[0]).score), 180) << "the members take the turned copies' results";
        }
        EXPECT_EQ((**members.front()).ngCode, c.ngCode);
        // Bit 10 is looked for on the last member alone. It is set even in the row where NG copies
        // leave the members unjudged.
        EXPECT_EQ(bool((**members.back()).groupFlags & kBit10), c.bit10);
        EXPECT_EQ(gSide, kSideA);
        EXPECT_EQ(getHeadObjSide(kSideScratch), nullptr) << "the turned copies are gone";
    }
}

// The flags call for a turned judgement only, so the three calls are made on the copies. Three
// true entries show that each copy still carried bit 8 while judged, and also that there were
// exactly three calls.
TEST_F(GroupChecksTest, FoundTurnedKeepsBit8UntilTheMembersAreJudged) {
    setFlags(kBit6 | kBit7 | kBit8);
    ASSERT_EQ(checkObjGroup(nullptr, nullptr, members[0]), members.back());
    EXPECT_EQ(bit8Seen, std::vector<bool>(3, true));
    for (OBJ** m : members) EXPECT_EQ((**m).groupFlags & kBit8, 0);
}

// The breaks fall at different stages: on the second turned copy, on the very first call, and on
// the first turned copy after three upright NG calls (3 + 1 = 4). A break returns null instead of
// the last member.
TEST_F(GroupChecksTest, ABrokenOffJudgementLeavesEveryMemberAsItWas) {
    struct Case {
        SInt16 flags;
        long breakAt;
    } cases[] = {{kBit6 | kBit7 | kBit8, 2}, {kBit5 | kBit6 | kBit7 | kBit8, 1}, {kBit5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        for (OBJ** m : members) {
            (**m).inspected = 0;
            (**m).flags &= ~kObjFlagNG;
            (**m).ngCode = SInt16(0xFFFF);
            (**m).score = 7;
        }
        // Bit 10 is added after the flags are set, because setFlags would wipe it. It stands for
        // the result of an earlier judgement, which a broken-off one must not touch.
        setFlags(c.flags);
        (**members.back()).groupFlags |= kBit10;
        sides.clear();
        breakAt = c.breakAt;
        // ngTurned stays false, so in the first case copy 1 is judged good before copy 2 breaks
        // off. Had its results been taken over early, member 0 would show score 180 and a finished
        // mark.
        ngUpright = true; // the upright judgement before a turned one shows NG
        EXPECT_EQ(checkObjGroup(nullptr, nullptr, members[0]), nullptr);
        const bool uprightFirst = c.flags == kBit5;
        for (OBJ** m : members) {
            EXPECT_EQ((**m).groupFlags & (kBit7 | kBit8), 0);
            if (uprightFirst) continue; // the upright judgement itself wrote its members
            EXPECT_EQ((**m).inspected, 0);
            EXPECT_EQ((**m).ngCode, SInt16(0xFFFF));
            EXPECT_EQ(SInt32((**m).score), 7);
            EXPECT_FALSE((**m).flags & kObjFlagNG);
        }
        EXPECT_TRUE((**members.back()).groupFlags & kBit10) << "bit 10 is left alone";
        EXPECT_EQ(getHeadObjSide(kSideScratch), nullptr);
    }
}

// Checks the choice of order by itself, without judging. Bits 5, 6 and 7 without 8 mean found
// upright, so 0 degrees goes first and 180 stays as the second try.
TEST_F(GroupChecksTest, GroupJudgingOrderTable) {
    using inspection::GroupOrder;
    struct Case {
        SInt16 flags;
        GroupOrder order;
    } cases[] = {
        {0, GroupOrder::Only0},
        {kBit5, GroupOrder::ZeroThen180},
        {kBit6 | kBit8, GroupOrder::Only0}, // bit 8 without bit 7 is no find
        {kBit7 | kBit8, GroupOrder::Only0}, // nor without bit 6
        {kBit6 | kBit7 | kBit8, GroupOrder::Only180},
        {kBit5 | kBit6 | kBit7 | kBit8, GroupOrder::OneEightyThen0},
        {kBit5 | kBit6 | kBit7, GroupOrder::ZeroThen180},
    };
    for (const auto& c : cases) EXPECT_EQ(inspection::groupJudgingOrder(c.flags), c.order) << c.flags;
}

TEST_F(GroupChecksTest, AFoundGroupsMembersAreJudgedShiftedByItsOffset) {
    // Where each member stands while it is judged: its frame's shift from where it was taught.
    std::vector<Rect> taught;
    for (OBJ** m : members) taught.push_back((**m).rect);
    std::vector<std::string> judgedAt;
    // The fixture's double is copied out first and captured by value, because the next statement
    // replaces the hook; calling through the hook from inside the new one would recurse without
    // end.
    const auto judge = inspection::judgeHooks().checkObjOneInWorld;
    inspection::judgeHooks().checkObjOneInWorld = [&, judge](WindowRef w, GWorldPtr world, OBJ** o) {
        // The lookup by handle works because bits 6 and 7 without 8 judge the members themselves.
        // A turned copy would not be in the list and would give an index past its end.
        const std::size_t i = std::size_t(std::find(members.begin(), members.end(), o) - members.begin());
        judgedAt.push_back(std::to_string(i) + ":" + std::to_string((**o).rect.left - taught[i].left) + "," +
                           std::to_string((**o).rect.top - taught[i].top));
        return judge(w, world, o);
    };
    for (OBJ** m : members) {
        UniObj** record = NewGroupObjHandle(members[0], 1);
        ASSERT_NE(record, nullptr);
        // The group was found 3 down and 2 to the left. Each member gets its own record with the
        // same offset and starts with a measure offset of 1, 1.
        const SInt16 v = 3, h = -2;
        std::memcpy(reinterpret_cast<char*>(*record) + group::kFoundV, &v, 2);
        std::memcpy(reinterpret_cast<char*>(*record) + group::kFoundH, &h, 2);
        addUniversalHandleTypes(m, record);
        obj::setMeasureOffset(m, {1, 1});
    }
    prefs::write<UInt8>(1538, 1);                    // the group's offset goes into the measure offset
    (**members[1]).flags |= kObjFlagSearchMargin182; // searched with limits: its own offset only
    setFlags(kBit6 | kBit7);
    ASSERT_EQ(checkObjGroup(nullptr, nullptr, members[0]), members.back());
    // Entries read index, then shift across, then shift down. Member 1 is shifted like the others;
    // its search limits change only what is added to its measure offset.
    EXPECT_EQ(judgedAt, (std::vector<std::string>{"0:-2,3", "1:-2,3", "2:-2,3"}));
    for (std::size_t i = 0; i < members.size(); ++i)
        EXPECT_TRUE(EqualRect(&(**members[i]).rect, &taught[i])) << i << ": moved back after its judgement";
    // The found offset is added to the one already there: across 1 - 2 = -1, down 1 + 3 = 4.
    // Member 1 is flagged as searched with limits and keeps 1, 1.
    EXPECT_EQ(obj::measureOffsetOf(members[0]).h, -1);
    EXPECT_EQ(obj::measureOffsetOf(members[0]).v, 4);
    EXPECT_EQ(obj::measureOffsetOf(members[1]).h, 1);
    EXPECT_EQ(obj::measureOffsetOf(members[1]).v, 1);
    EXPECT_EQ(obj::measureOffsetOf(members[2]).h, -1);
}

TEST_F(GroupChecksTest, TheTurnedCopiesJudgeFromTheirMembersCachedPicturesTurned) {
    // Installing the imaging access changes hooks that other tests share, so the scope is opened
    // before it.
    hooks::Hooks<ui::CellListHooks>::Scoped cellListAccess;
    model::installImagingAccess();
    prefs::write<SInt32>(kPrefImageCache, 1);
    // The member's picture and its cached world: 4 x 2 pixels of 32 bits counting up.
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, 2, 4};
    ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    // Reads the 2 rows of 4 pixels into one list, stepping by rowBytes since a row may be padded
    // beyond its 16 bytes of pixels. The cache buffers are read with the world's stride.
    auto pixelsOf = [](const char* base, long rowBytes) {
        std::vector<std::uint32_t> px;
        for (int v = 0; v < 2; ++v)
            for (int h = 0; h < 4; ++h) {
                std::uint32_t p;
                std::memcpy(&p, base + v * rowBytes + 4 * h, 4);
                px.push_back(p);
            }
        return px;
    };
    for (int v = 0; v < 2; ++v)
        for (int h = 0; h < 4; ++h) {
            // Pixels are numbered 1 to 8 row by row and the number fills all four bytes, so the
            // value is the same in either byte order. Row 1, column 2 gives 7, stored as
            // 0x07070707.
            const std::uint32_t p = std::uint32_t(1 + 4 * v + h) * 0x01010101u;
            std::memcpy((*pm)->baseAddr + v * (*pm)->rowBytes + 4 * h, &p, 4);
        }
    const long rowBytes = (*pm)->rowBytes;
    OBJ** m = members[0];
    (**m).rect = Rect{10, 10, 12, 14};
    ASSERT_TRUE(addPic(m, getWorldPicture(w, bounds)));
    EXPECT_FALSE(GetCacheWorld(m, nullptr)) << "a new, empty cache";
    ASSERT_TRUE(ResistCacheWorld(m, w, 0, 0, 0));
    // The reference is read from the cache and not from the world, so the later comparisons are
    // between like buffers.
    const std::vector<std::uint32_t> taught = pixelsOf(*cache::cacheOf(m)->pictSlots[0], rowBytes);

    std::vector<std::uint32_t> seen;
    // This double replaces the fixture's without calling it, so sides stays empty here. It takes
    // the pixels during the call because the copies are gone once checkObjGroup returns.
    inspection::judgeHooks().checkObjOneInWorld = [&](WindowRef, GWorldPtr, OBJ** o) {
        // A turned copy names its member in undoPartner; this picks the copy of m out of the three
        // judged.
        if (o != m && (**o).undoPartner == obj::toId(m)) {
            const CacheWorld* c = cache::cacheOf(o);
            EXPECT_NE(c, nullptr) << "the copy has its member's cache";
            if (c && c->pictSlots[0]) seen = pixelsOf(*c->pictSlots[0], rowBytes);
        }
        (**o).inspected = 1;
        return Boolean(true);
    };
    setFlags(kBit6 | kBit7 | kBit8); // judged turned only
    ASSERT_EQ(checkObjGroup(nullptr, nullptr, members[0]), members.back());
    // A half turn moves pixel (v, h) to (1 - v, 3 - h), so index i in the row-by-row list becomes
    // 7 - i. The expected picture is therefore the taught list read backwards.
    EXPECT_EQ(seen, std::vector<std::uint32_t>(taught.rbegin(), taught.rend())) << "turned by 180 degrees";
    EXPECT_EQ(pixelsOf(*cache::cacheOf(m)->pictSlots[0], rowBytes), taught) << "the member's own stays";
    EXPECT_EQ(getHeadObjSide(kSideScratch), nullptr);
    DisposeGWorld(w);
    disposeExpHandle(m);
}

// The result is the number of objects hidden: 0 for null, 1 for an ungrouped object, 3 for the
// group, whichever member is passed.
TEST_F(GroupChecksTest, HideObjHidesTheWholeGroupOrTheObjectAlone) {
    EXPECT_EQ(HideObj(nullptr), 0);
    EXPECT_EQ(HideObj(loner), 1);
    EXPECT_TRUE((**loner).flags & kObjFlagHidden);
    for (OBJ** m : members) EXPECT_FALSE((**m).flags & kObjFlagHidden);
    (**loner).flags &= ~kObjFlagHidden;
    EXPECT_EQ(HideObj(members[1]), 3);
    for (OBJ** m : members) EXPECT_TRUE((**m).flags & kObjFlagHidden);
    EXPECT_FALSE((**loner).flags & kObjFlagHidden);
}

TEST_F(GroupChecksTest, AGroupWithoutAFindAreaOrAlreadyFoundIsNotSought) {
    // No find is asked for without bit 6, and with 6 and 7 together the group is already found. In
    // each case the object passed in comes back and the flags stay as they were.
    for (SInt16 f : {SInt16(0), SInt16(kBit6 | kBit7), SInt16(kBit5)}) {
        setFlags(f);
        EXPECT_EQ(checkObjGroupFind(nullptr, nullptr, members[0]), members[0]);
        EXPECT_EQ((**members[0]).groupFlags, f);
    }
}

// Group 1 of two members (stamps "LIB/R" and "LIB/C") on side A, a second instance of it on side
// A in block 4 and a third on side B; the first instance is edited and closed. The board view's
// group paste is a double that places the group stamp's members around the point.
class GroupRebuildTest : public StampTest {
protected:
    void SetUp() override {
        StampTest::SetUp();
        gSide = kSideA;
        gGroupID = 0;
        stamp(1, "LIB/R");
        stamp(2, "LIB/C");
        // The instance spans 0 to 30 across before the edit, and doGrouping takes the selected
        // objects, so both are selected just for that call.
        edited = {member(1, Rect{0, 0, 10, 10}), member(2, Rect{0, 20, 10, 30})};
        for (OBJ** o : edited) (**o).flags |= kObjFlagSelected;
        ASSERT_EQ(doGrouping(), 1);
        for (OBJ** o : edited) {
            (**o).flags &= ~kObjFlagSelected;
            (**o).groupFlags = SInt16((**o).groupFlags | kBit5 | kBit6);
            UniObj** g = getGroupRecord(o);
            // Unequal extents, 3 down and 5 across at an angle of 90, make it visible whether the
            // range is turned when the new group is formed.
            uni::put16(g, group::kFindExtentV, 3);
            uni::put16(g, group::kFindExtentH, 5);
            uni::put32(g, group::kAngle, 90);
        }
        // Both copies are taken before the edit below and so keep the old shape: A spans 100 to
        // 130 at 180 degrees, B 200 to 230 at 90.
        otherA = instanceCopy(kSideA, 7, 100, 180, {"R12", "C7"});
        otherB = instanceCopy(kSideB, 8, 200, 90, {"R13", "C8"});
        // The edit: the second member moved, a comment on the first.
        (**edited[1]).rect = Rect{0, 40, 10, 50};
        ASSERT_TRUE(setBeginningDay(edited[0]));
        ASSERT_TRUE(setObjComment(edited[0], "polarity"));

        // The double notes the globals as they stand during the paste, since the cursor angle and
        // the aid stop are put back afterwards. It places the members by shifting alone and does
        // not turn them, so expected places need no rotation.
        inspection::boardViewPort().StampPastes = [this](OBJ** st, DoublePoint where, Boolean inView) {
            pastes.push_back({gSide, (**st).groupNo, where.v, where.h, getNowSpampCusAngle2(),
                              gStopUnAidPosition, bool(inView)});
            // The request is logged before it fails. The cast gives this return the same type as
            // the last one, which a lambda without a stated return type needs.
            if (gSide == failOnSide) return static_cast<OBJ**>(nullptr);
            UniObj** g = getGroupRecord(st);
            OBJ** firstMade = nullptr;
            for (long i = 0; i < groupMemberCount(g); ++i) {
                OBJ** o = newObj();
                (**o).stampNo = SInt16(groupEntryStamp(g, i));
                (**o).groupNo = (**st).groupNo;
                (**o).groupSubNo = SInt16(50 + gSide);
                // Entry rectangles are relative to the group's centre, so adding the paste point
                // gives the place on the board.
                Rect r = groupEntryRect(g, i);
                OffsetRect(&r, short(where.h), short(where.v));
                (**o).rect = r;
                // Each new member gets a duplicate of the record, so that changing or freeing one
                // member's record leaves the others alone.
                addUniversalHandleTypes(o, uni::duplicateAttachment(g));
                if (!firstMade) firstMade = o;
            }
            return firstMade;
        };
    }
    OBJ** member(short stampNo, Rect r) {
        OBJ** o = placed(kSideA, stampNo);
        (**o).rect = r;
        return o;
    }
    // A copy of the first instance on a side, moved right by dh, in block 4, at an angle, its
    // members named.
    std::vector<OBJ**> instanceCopy(long side, SInt16 sub, short dh, SInt32 angle,
                                    const std::vector<std::string>& names) {
        // newObj adds to the current side, so the side is switched for the whole copy and comes
        // back on return.
        SideScope scope(side);
        std::vector<OBJ**> out;
        for (std::size_t i = 0; i < edited.size(); ++i) {
            OBJ** o = newObj();
            EXPECT_TRUE(copyObj(edited[i], o));
            (**o).groupSubNo = sub;
            OffsetRect(&(**o).rect, dh, 0);
            (**o).blockNo = 4;
            (**o).moveX = SInt32(1000 * side + 10 * SInt32(i));
            (**o).moveY = 77;
            uni::put32(getGroupRecord(o), group::kAngle, UInt32(angle));
            EXPECT_TRUE(setBeginningDay(o));
            EXPECT_TRUE(setObjName(o, names[i].c_str()));
            out.push_back(o);
        }
        return out;
    }
    // The side's objects of a group, in list order.
    static std::vector<OBJ**> ofGroup(long side, SInt16 group) {
        std::vector<OBJ**> out;
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o))
            if ((**o).groupNo == group) out.push_back(o);
        return out;
    }
    static std::string nameOf(OBJ** o) {
        char text[64] = {};
        getObjNameOrComment(o, text);
        return text;
    }

    // One call of the paste double: what was asked for and the global state it was made under.
    struct Paste {
        long side;
        SInt16 group;
        double v, h;
        short cursorAngle;
        UInt8 aidStopped;
        bool inView;
    };
    hooks::Hooks<inspection::BoardViewPort>::Scoped keptView;
    std::vector<OBJ**> edited, otherA, otherB;
    std::vector<Paste> pastes;
    long failOnSide = -1;
};

TEST_F(GroupRebuildTest, EveryOtherInstanceTakesTheEditedShape) {
    // The result is also 2 when one paste fails, so it must not be read as the number of instances
    // replaced.
    EXPECT_EQ(ModifyGroup2(edited[0]), 2);
    EXPECT_EQ(gSide, kSideA);
    EXPECT_EQ(getNowSpampCusAngle2(), 0) << "the stamp cursor comes back";
    EXPECT_EQ(gStopUnAidPosition, 0);
    // Pasted at the old centres, turned by their angle less the edited one's (90).
    ASSERT_EQ(pastes.size(), 2u);
    EXPECT_EQ(pastes[0].side, kSideA);
    EXPECT_EQ(pastes[0].group, 2);
    // The centre comes from the old shape: across (100 + 130) / 2 = 115, down (0 + 10) / 2 = 5; on
    // side B (200 + 230) / 2 = 215. The cursor angles are 180 - 90 = 90 and 90 - 90 = 0.
    EXPECT_DOUBLE_EQ(pastes[0].v, 5);
    EXPECT_DOUBLE_EQ(pastes[0].h, 115);
    EXPECT_EQ(pastes[0].cursorAngle, 90);
    EXPECT_EQ(pastes[1].side, kSideB);
    EXPECT_DOUBLE_EQ(pastes[1].h, 215);
    EXPECT_EQ(pastes[1].cursorAngle, 0);
    for (const Paste& p : pastes) {
        EXPECT_EQ(p.aidStopped, 1) << "the position aid is off for the paste";
        EXPECT_FALSE(p.inView);
    }
    EXPECT_TRUE(ofGroup(kSideA, 1).empty());
    EXPECT_TRUE(ofGroup(kSideB, 1).empty());

    // Side A: the edited instance, selected, and the replaced one.
    const std::vector<OBJ**> a = ofGroup(kSideA, 2);
    // Two members of the edited instance come first in the list, then the two pasted ones; the
    // indexes below rely on that order.
    ASSERT_EQ(a.size(), 4u);
    const Rect moved{0, 40, 10, 50};
    EXPECT_TRUE(EqualRect(&(**a[1]).rect, &moved)) << "the edit is kept";
    for (int i = 0; i < 2; ++i) {
        OBJ** m = a[std::size_t(i)];
        EXPECT_TRUE((**m).flags & kObjFlagSelected);
        EXPECT_TRUE((**m).flags & kObjFlagStampPicLocked);
        EXPECT_EQ((**m).groupFlags & (kBit5 | kBit6), kBit5 | kBit6);
        UniObj** g = getGroupRecord(m);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(SInt16(uni::get16(g, group::kFindExtentV)), 5) << "the range turned with the quarter";
        EXPECT_EQ(SInt16(uni::get16(g, group::kFindExtentH)), 3);
    }
    // The edited shape spans 0 to 50, so its centre is 25 and the second member starts 40 - 25 =
    // 15 right of it. Pasted at 115, its left edge lands at 130.
    const Rect pastedSecond{0, 130, 10, 140};
    EXPECT_TRUE(EqualRect(&(**a[3]).rect, &pastedSecond));
    EXPECT_EQ(nameOf(a[2]), "polarity") << "the edited member's comment";
    EXPECT_EQ(nameOf(a[3]), "C7") << "no comment: the instance keeps its own name";
    for (int i = 2; i < 4; ++i) {
        OBJ** m = a[std::size_t(i)];
        EXPECT_EQ((**m).blockNo, 4);
        EXPECT_EQ(SInt32((**m).moveX), 10 * (i - 2)) << "the replaced member's camera field";
        EXPECT_EQ(SInt32((**m).moveY), 77);
        EXPECT_FALSE((**m).flags & kObjFlagSelected);
        EXPECT_EQ((**m).groupFlags & (kBit5 | kBit6), kBit5 | kBit6) << "sought as the group was";
        EXPECT_EQ(SInt16(uni::get16(getGroupRecord(m), group::kFindExtentV)), 5);
    }
    const std::vector<OBJ**> b = ofGroup(kSideB, 2);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(nameOf(b[1]), "C8");
    // instanceCopy gave 1000 for side B plus 10 for the second member, so the camera field came
    // from the matching replaced member.
    EXPECT_EQ(SInt32((**b[1]).moveX), 1010);

    // The new group stamps carry the old names; the old group stamps are gone.
    EXPECT_TRUE(ofGroup(kSideStamp, 1).empty());
    std::vector<std::string> names;
    for (OBJ** st : ofGroup(kSideStamp, 2)) names.push_back(nameText(st));
    EXPECT_EQ(names, (std::vector<std::string>{"GP_1/>R.0", "GP_1/>C.1"}));
    for (OBJ** m : a) EXPECT_NE(getShapeObj2((**m).stampNo), nullptr);
}

// Side A's paste works and side B's fails, so both groups exist at the end: 2 for what was
// rebuilt, 1 for the instance that stayed, together with the stamps it refers to.
TEST_F(GroupRebuildTest, AFailedPasteLeavesThatInstanceAndTellsOnce) {
    failOnSide = kSideB;
    EXPECT_EQ(ModifyGroup2(edited[0]), 2);
    EXPECT_EQ(presenter.messages.size(), 1u);
    const std::vector<OBJ**> b = ofGroup(kSideB, 1);
    ASSERT_EQ(b.size(), 2u) << "the instance that could not be replaced stays";
    for (OBJ** m : b) {
        EXPECT_FALSE((**m).flags & kObjFlagHidden);
        EXPECT_EQ((**m).blockNo, 4);
    }
    EXPECT_EQ(nameOf(b[0]), "R13");
    for (OBJ** m : b) {
        OBJ** st = getShapeObj2((**m).stampNo);
        ASSERT_NE(st, nullptr) << "its group stamps stay";
        EXPECT_EQ((**st).groupNo, 1);
    }
    std::vector<std::string> names;
    for (OBJ** st : ofGroup(kSideStamp, 2)) names.push_back(nameText(st));
    // The stamps of group 1 are still in use and hold the GP_1 names, so the new ones take GP_2.
    // Compare the test above, where the old stamps are gone and GP_1 is free again.
    EXPECT_EQ(names, (std::vector<std::string>{"GP_2/>R.0", "GP_2/>C.1"})) << "no name twice";
    EXPECT_EQ(ofGroup(kSideA, 2).size(), 4u);
}

TEST_F(GroupRebuildTest, AnInstanceOfOneMemberLosesItsGroup) {
    SideScope scope(kSideA);
    OBJ** alone = placed(kSideA, 3);
    (**alone).groupNo = 9;
    (**alone).groupSubNo = 1;
    // With no second member there is nothing to form a group from: group and stamp numbers are
    // cleared, 0 comes back and nothing is pasted.
    EXPECT_EQ(ModifyGroup2(alone), 0);
    EXPECT_EQ((**alone).groupNo, 0);
    EXPECT_EQ((**alone).stampNo, 0);
    EXPECT_TRUE(pastes.empty());
    EXPECT_EQ(ofGroup(kSideA, 1).size(), 4u) << "the other groups are left alone";

    // Ungrouped objects side by side are no instance.
    OBJ** loose = placed(kSideA, 3);
    placed(kSideA, 3);
    EXPECT_EQ(ModifyGroup2(loose), 0);
    EXPECT_TRUE(ofGroup(kSideA, 2).empty());
    // Nothing was added or deleted: two members each of the edited instance and its copy, the lone
    // object and the two loose ones make 7.
    EXPECT_EQ(countObj(kSideA), 7);
}

} // namespace
} // namespace q7n::test
