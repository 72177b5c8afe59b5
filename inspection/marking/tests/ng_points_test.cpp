// The NG place list: which objects become places (a group once, the four corners when there are
// too many), where each lies, the orders of the places and the operator's category.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/up_down_cam.h"
#include "inspection/marking/ng_points.h"
#include "inspection/marking/tests/marking_fixture.h"
#include "inspection/run_state.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

class NgPointsTest : public MarkingModelTest {};

std::vector<std::pair<SInt32, SInt32>> placesOf(const badNGList* list) {
    std::vector<std::pair<SInt32, SInt32>> out;
    for (int i = 0; i < list->pointCount; ++i) out.emplace_back(list->entries[i].x, list->entries[i].y);
    return out;
}

TEST_F(NgPointsTest, AGroupIsOnePlaceAtItsUnionPosition) {
    prefs::write<SInt32>(kPrefGroupJudgement, 1);
    // Three NG members of one instance side by side: 20, 0 and -20 pixels from the centre; their
    // union is centred on the view, so the place is the field's move point.
    OBJ* members[3];
    for (int i = 0; i < 3; ++i) {
        OBJ** o = place(5000, 6000, true, kKindRECT, 20 - 20 * i);
        (**o).groupNo = 4;
        (**o).groupSubNo = 1;
        members[i] = *o;
    }
    // The same group with another sub-number is a place of its own.
    OBJ** other = place(9000, 6000, true, kKindRECT, 10);
    (**other).groupNo = 4;
    (**other).groupSubNo = 2;
    EXPECT_EQ(getBadMarkingNum(), 2);
    ListOwner list(getNgPoint(nullptr, 1, false));
    ASSERT_TRUE(list);
    EXPECT_EQ(placesOf(list.list), (std::vector<std::pair<SInt32, SInt32>>{{5000, 6000}, {8900, 6000}}));
    EXPECT_EQ(*list->entries[0].object, members[0]);

    // Without the group judgement every member is a place at its own position.
    prefs::write<SInt32>(kPrefGroupJudgement, 0);
    EXPECT_EQ(getBadMarkingNum(), 4);
    ListOwner each(getNgPoint(nullptr, 1, false));
    ASSERT_TRUE(each);
    EXPECT_EQ(placesOf(each.list), (std::vector<std::pair<SInt32, SInt32>>{
                                       {4800, 6000}, {5000, 6000}, {5200, 6000}, {8900, 6000}}));
}

TEST_F(NgPointsTest, AGroupWhoseFirstMemberIsGoodStillCounts) {
    prefs::write<SInt32>(kPrefGroupJudgement, 1);
    OBJ** a = place(1000, 1000, false);
    OBJ** b = place(1000, 1000, true);
    for (OBJ** o : {a, b}) {
        (**o).groupNo = 2;
        (**o).groupSubNo = 1;
    }
    EXPECT_EQ(getBadMarkingNum(), 1);
}

TEST_F(NgPointsTest, WhichObjectsArePlaces) {
    place(1000, 1000, true);                             // NG
    place(2000, 1000, false);                            // good
    (**place(3000, 1000, true)).flags |= kObjFlagHidden; // hidden NG
    OBJ** threeD = place(4000, 1000, false, kKind3D);    // a 3D object, good
    place(5000, 1000, true, kKindMarker1);               // NG marker
    EXPECT_EQ(getBadMarkingNum(), 2);
    // In a repeat run a 3D object is a place whatever its result.
    ScopedValue<SInt16> repeatRun{runContFlag, 2};
    EXPECT_EQ(getBadMarkingNum(), 3);
    EXPECT_TRUE(isDemoDe3DView(threeD));
    (**threeD).flags |= kObjFlagHidden;
    EXPECT_FALSE(isDemoDe3DView(threeD));

    // The review of all objects takes every active object, good or NG, and no hidden or
    // switched-off one.
    ListOwner all(getOkNgPoint(nullptr));
    ASSERT_TRUE(all);
    EXPECT_EQ(placesOf(all.list), (std::vector<std::pair<SInt32, SInt32>>{{1000, 1000}, {2000, 1000}}));
}

TEST_F(NgPointsTest, NoPlaceGivesNoList) {
    place(1000, 1000, false);
    EXPECT_EQ(getNgPoint(nullptr, 1, true), nullptr);
    (**getHeadObj()).flags |= kObjFlagHidden;
    EXPECT_EQ(getOkNgPoint(nullptr), nullptr);
}

TEST_F(NgPointsTest, TooManyPlacesGiveFourZeroEntriesOnlyWithAllEdgesSet) {
    prefs::write<SInt32>(kPrefTooManyNGLimit, 5);
    for (int i = 0; i < 5; ++i) place(1000 * (i + 1), 2000);
    struct Case {
        SInt32 edges[4];
        bool forMarking;
        int entries;
        bool zeros;
    } cases[] = {
        {{100, 200, 9000, 8000}, true, 4, true},
        {{100, 200, 9000, 0}, true, 5, false},     // one edge unset: the full list
        {{0, 200, 9000, 8000}, true, 5, false},    //
        {{100, 200, 9000, 8000}, false, 5, false}, // the review lists every place
    };
    for (const Case& c : cases) {
        setEdges(c.edges[0], c.edges[1], c.edges[2], c.edges[3]);
        ListOwner list(getNgPoint(nullptr, 1, c.forMarking));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->pointCount, c.entries);
        bool zeros = true;
        for (int i = 0; i < list->pointCount; ++i)
            zeros = zeros && !list->entries[i].object && list->entries[i].x == 0 && list->entries[i].y == 0;
        EXPECT_EQ(zeros, c.zeros);
    }
    // Four places stay below the limit; a limit of 0 is off.
    setEdges(100, 200, 9000, 8000);
    EXPECT_FALSE(checkTooManyNgs(4));
    EXPECT_TRUE(checkTooManyNgs(6));
    prefs::write<SInt32>(kPrefTooManyNGLimit, 0);
    EXPECT_FALSE(checkTooManyNgs(1000));
}

TEST_F(NgPointsTest, RemakeNgPointPutsTheFourCornersInOrder) {
    prefs::write<SInt32>(kPrefTooManyNGLimit, 1);
    place(1000, 1000);
    setEdges(100, 200, 9000, 8000);
    ListOwner list(getNgPoint(nullptr, 2, true));
    ASSERT_TRUE(list);
    list->edgeRect = LongRect{100, 200, 9000, 8000};
    remakeNgPoint(list.list);
    EXPECT_EQ(list->markMode, 1);
    EXPECT_EQ(g4ConerMaked, 1);
    EXPECT_EQ(placesOf(list.list),
              (std::vector<std::pair<SInt32, SInt32>>{{100, 200}, {9000, 200}, {9000, 8000}, {100, 8000}}));
}

TEST_F(NgPointsTest, MarkingOffsetAndCellPositions) {
    struct Case {
        SInt16 kind;
        long markMode;
        SInt32 x, y;
    } cases[] = {
        {kKindRECT, 1, 5000 - 30, 6000 - 40}, // point marking: the marking offset is taken off
        {kKindRECT, 2, 5000, 6000},           // edge marking: the object's own place
        {kKindEP, 1, 7000, 8000},             // EP: its field's move point, offset or not
        {kKindSLBL, 1, 7000, 8000},           //
    };
    for (const Case& c : cases) {
        model::resetProgramState();
        OBJ** o = place(7000, 8000, true, c.kind, 200, 200); // 2,000 left of and above the field
        (**o).badMarkX = 30;
        (**o).badMarkY = 40;
        ListOwner list(getNgPoint(nullptr, c.markMode, true));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->entries[0].x, c.x) << c.kind << " mode " << c.markMode;
        EXPECT_EQ(list->entries[0].y, c.y) << c.kind << " mode " << c.markMode;
    }
}

// ---- orders -----------------------------------------------------------------------------------------

NGPointEntry at(OBJ** o, SInt32 x, SInt32 y) {
    return NGPointEntry{o, x, y};
}

TEST_F(NgPointsTest, PositionOrders) {
    const NGPointEntry a = at(nullptr, 100, 10), b = at(nullptr, 50, 20), neg = at(nullptr, -5, 10);
    EXPECT_LT(compareLongPointXY(&a, &b), 0);   // by y first
    EXPECT_GT(compareLongPointXY(&neg, &a), 0); // a negative x after the others of its row
    EXPECT_LT(compareLongPointXY(&neg, &b), 0); // but before the next row
    EXPECT_EQ(compareLongPointXY(&a, &a), 0);
    EXPECT_GT(compareLongPointX(&a, &b), 0);
    EXPECT_LT(compareLongPointY(&a, &b), 0);
    EXPECT_EQ(compareLongPointX(&a, &a), 0);
    // The extreme coordinates do not overflow.
    const NGPointEntry lo = at(nullptr, -2147483647 - 1, 0), hi = at(nullptr, 2147483647, 0);
    EXPECT_LT(compareLongPointX(&lo, &hi), 0);
}

TEST_F(NgPointsTest, OrdersByObject) {
    OBJ** s12 = place(0, 0);
    OBJ** s3 = place(0, 0);
    (**s12).stampNo = 12;
    (**s3).stampNo = 3;
    const NGPointEntry e12 = at(s12, 900, 0), e3 = at(s3, 100, 0);
    EXPECT_LT(compareByStamp(&e12, &e3), 0); // the higher stamp number first
    (**s3).stampNo = 12;
    EXPECT_GT(compareByStamp(&e12, &e3), 0); // equal: by position
    (**s12).ngCode = SInt16(0x0105);
    (**s3).ngCode = SInt16(0x0903);
    EXPECT_LT(compareNGType(&e12, &e3), 0); // the higher NG kind first, the category ignored
    (**s12).blockNo = 2;
    (**s3).blockNo = 1;
    EXPECT_GT(sortByBlock(&e12, &e3), 0);
    // Entries without an object: by position, except by block where they compare equal.
    const NGPointEntry c1 = at(nullptr, 5, 0), c2 = at(nullptr, 1, 0);
    EXPECT_GT(compareByStamp(&c1, &c2), 0);
    EXPECT_GT(compareNGComment(&c1, &c2), 0);
    EXPECT_EQ(sortByBlock(&c1, &c2), 0);
}

TEST_F(NgPointsTest, CommentOrder) {
    struct Case {
        const char *a, *b;
        int expected; // sign, with a placed left of b
    } cases[] = {
        {"", "A", -1},         // empty first
        {"A", "", 1},          //
        {"B", "A", 1},         //
        {"AB", "ABC", -1},     // one begins the other: by position (a lies left)
        {"ABC", "AB", -1},     //
        {"A", "A", -1},        // equal: by position
        {"\xC3\xA9", "A", -1}, // bytes compare signed: 0xC3 is below 'A'
    };
    OBJ** oa = place(0, 0);
    OBJ** ob = place(0, 0);
    ASSERT_TRUE(setBeginningDay(oa) && setBeginningDay(ob)); // the record that holds the texts
    for (const Case& c : cases) {
        setObjComment(oa, c.a);
        setObjComment(ob, c.b);
        const NGPointEntry ea = at(oa, 10, 0), eb = at(ob, 20, 0);
        const int r = compareNGComment(&ea, &eb);
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << '"' << c.a << "\" / \"" << c.b << '"';
    }
}

TEST_F(NgPointsTest, NameOrders) {
    auto stamp = [](short number, const std::string& name) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        Handle text = NewHandleClear(long(name.size() + 1));
        std::memcpy(*text, name.data(), name.size());
        (**s).dataHandle = HandleToId(text);
    };
    struct Case {
        std::string a, b;
        int expected;
        bool text; // also a symbol text
    } cases[] = {
        {"R2", "R10", -1, true},         // digit runs by their number
        {"R10", "R2", 1, true},          //
        {"R02", "R2", 0, true},          // the same number: equal
        {"r1", "R1", 1, true},           // case-sensitive
        {"C1", "C1", 0, true},           //
        {"\xFF", "\xFE\x41", 1, false},  // not text of the system's encoding: unsigned bytes
        {"\xFF", "\xFF\x41", -1, false}, // the shorter first
        {"\xFF", "\xFF", -1, false},     // equal: by position
    };
    OBJ** oa = place(0, 0);
    OBJ** ob = place(0, 0);
    (**oa).stampNo = 1;
    (**ob).stampNo = 2;
    short next = 1;
    for (const Case& c : cases) {
        stamp(next, c.a);
        stamp(short(next + 1), c.b);
        (**oa).stampNo = next;
        (**ob).stampNo = short(next + 1);
        next = short(next + 2);
        const NGPointEntry ea = at(oa, 10, 0), eb = at(ob, 20, 0);
        const int r = compareStampName(&ea, &eb);
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.a << " / " << c.b;
        setObjSymbol(oa, c.a.c_str(), 0);
        setObjSymbol(ob, c.b.c_str(), 0);
        const int s = compareSymbol(&ea, &eb);
        if (c.text) {
            EXPECT_EQ((s > 0) - (s < 0), c.expected) << "symbol " << c.a;
        }
    }
    // A missing stamp: by position.
    (**oa).stampNo = 999;
    const NGPointEntry ea = at(oa, 30, 0), eb = at(ob, 20, 0);
    EXPECT_GT(compareStampName(&ea, &eb), 0);
}

TEST_F(NgPointsTest, SortKeyChoosesTheOrder) {
    OBJ** a = place(0, 0);
    OBJ** b = place(0, 0);
    (**a).stampNo = 3;
    (**b).stampNo = 12;
    (**a).blockNo = 2;
    (**b).blockNo = 1;
    struct Case {
        long key;
        bool upDown;
        OBJ** first;
    } cases[] = {
        {0, false, a}, // list order
        {5, false, b}, // stamp 12 first
        {1, false, a}, // position: a lies above b
        {1, true, b},  // with an up-down camera: by block
    };
    for (const Case& c : cases) {
        NGPointEntry entries[2] = {at(a, 0, 10), at(b, 0, 20)};
        badNGList list{};
        list.pointCount = 2;
        list.entries = entries;
        gHasUpDownCam = c.upDown ? 1 : 0;
        sortNgPoints(&list, c.key);
        EXPECT_EQ(entries[0].object, c.first) << c.key;
    }
    gHasUpDownCam = 0;
}

// ---- the operator's category --------------------------------------------------------------------

TEST_F(NgPointsTest, TenKeyCategories) {
    struct Case {
        UInt16 code;
        SInt32 letterMode, autoReview;
        UInt16 before, after;
    } cases[] = {
        {0x5700, 0, 0, 0x0A2A, 0x052A}, // keypad 5
        {0x5300, 0, 0, 0x002A, 0x012A}, // keypad 1
        {0x5B00, 0, 0, 0x002A, 0x082A}, // keypad 8 (its key code skips one)
        {0x5C00, 0, 0, 0x002A, 0x092A}, // keypad 9
        {0x5200, 0, 0, 0x072A, 0x002A}, // keypad 0 clears the category
        {0x5C01, 0, 0, 0x002A, 0xC92A}, // without letters: 201
        {0x5C01, 2, 0, 0x002A, 0x0A2A}, // letter A: 10
        {0x5C1A, 2, 0, 0x002A, 0x232A}, // letter Z: 35
        {0x5C01, 2, 1, 0x002A, 0xC92A}, // the automatic review turns the letters off
        {0x1234, 0, 0, 0x052A, 0x002A}, // anything else: 0
    };
    OBJ** o = place(0, 0);
    for (const Case& c : cases) {
        prefs::write<SInt32>(kPrefTenKeyLetterMode, c.letterMode);
        prefs::write<SInt32>(kPrefAutoReviewMode, c.autoReview);
        (**o).ngCode = SInt16(c.before);
        SetTenKeyResult(o, c.code);
        EXPECT_EQ(UInt16((**o).ngCode), c.after) << std::hex << c.code;
    }
}

TEST_F(NgPointsTest, TenKeyCategoryReachesTheGroupMembersWithAnNGPicture) {
    prefs::write<SInt32>(kPrefGroupJudgement, 1);
    OBJ** a = place(0, 0);
    OBJ** withPicture = place(0, 0);
    OBJ** withoutPicture = place(0, 0);
    OBJ** otherInstance = place(0, 0);
    for (OBJ** o : {a, withPicture, withoutPicture, otherInstance}) {
        (**o).groupNo = 7;
        (**o).groupSubNo = 1;
        (**o).ngCode = 0x0001;
    }
    (**otherInstance).groupSubNo = 2;
    (**withPicture).errPic = HandleToId(NewHandleClear(4));
    (**otherInstance).errPic = HandleToId(NewHandleClear(4));
    SetTenKeyResult(a, 0x5400);
    EXPECT_EQ(UInt16((**a).ngCode), 0x0201);
    EXPECT_EQ(UInt16((**withPicture).ngCode), 0x0201);
    EXPECT_EQ(UInt16((**withoutPicture).ngCode), 0x0001);
    EXPECT_EQ(UInt16((**otherInstance).ngCode), 0x0001);
    // A good object keeps its members as they are.
    (**a).flags &= ~kObjFlagNG;
    SetTenKeyResult(a, 0x5500);
    EXPECT_EQ(UInt16((**withPicture).ngCode), 0x0201);
}

} // namespace
} // namespace q7n::test
