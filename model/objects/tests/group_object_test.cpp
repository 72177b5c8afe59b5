// The combined object of a group instance: its mask by the members' kinds, the colour-replacement
// holes, its picture, and the marked pictures it passes over.
#include <cstring>
#include <vector>

#include "model/objects/group_hooks.h"
#include "model/objects/group_object.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_impl.h"
#include "platform/toolbox/regions.h"
#include "tests/support/rect_compare.h"

namespace {

using q7n::test::StoreTest;

// Checks the single object built from a group instance: its rectangle, its region mask and the
// picture taken for it. SetUp puts two members on side A, each with its own copy of the group
// record, and the tests pass either member to MakeGroupObject, then probe the mask with points
// inside, between and cut out of the members. The picture tests feed hand-made headers to
// isMarkedPicture and then let chosenPicture pick between a marked and a plain picture.
class GroupObject : public StoreTest {
protected:
    // A RECT (0, 0, 10, 10) and a BC39 (0, 20, 10, 30) forming group 3 on side A.
    void SetUp() override {
        StoreTest::SetUp();
        // This scope ends with SetUp, so a test that works on side A opens its own.
        SideScope side(kSideA);
        for (auto [r, kind] :
             {std::pair{Rect{0, 0, 10, 10}, kKindRECT}, std::pair{Rect{0, 20, 10, 30}, kKindBC39}}) {
            OBJ** o = newObj();
            (**o).rect = r;
            (**o).kind = SInt16(kind);
            (**o).groupNo = 3;
            (**o).groupSubNo = 2;
            m.push_back(o);
        }
        // The record is built from the run of members, so both must already carry group number 3.
        // Each member then receives a duplicate, which leaves this first handle to be disposed
        // here.
        UniObj** g = NewGroupObjHandle(m.front(), 3);
        for (OBJ** o : m) addUniversalHandleTypes(o, q7n::uni::duplicateAttachment(g));
        DisposeHandle(reinterpret_cast<Handle>(g));
    }
    std::vector<OBJ**> m;
    q7n::hooks::Hooks<q7n::model::GroupHooks>::Scoped groupRestore;
};

TEST_F(GroupObject, TheShapesOnlySwitchLeavesOtherKindsOutOfTheMask) {
    SideScope side(kSideA);
    for (bool shapesOnly : {true, false}) {
        OBJ** made = MakeGroupObject(m[1], shapesOnly);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ((**made).kind, kKindRGN);
        // The rectangle spans both members in either pass, even when the mask leaves out the BC39
        // member that was passed in.
        EXPECT_EQ((**made).rect, (Rect{0, 0, 10, 30}));
        EXPECT_EQ((**made).groupNo, 3);
        EXPECT_EQ((**made).groupSubNo, 2);
        EXPECT_EQ(q7n::obj::next(made), nullptr);
        RgnHandle mask = q7n::obj::maskRgn(made);
        ASSERT_NE(mask, nullptr);
        EXPECT_TRUE(PtInRgn(Point{5, 5}, mask));
        // Points are given as v, h, so (5, 25) lies in the BC39 member, which covers h 20 to 30.
        EXPECT_EQ(PtInRgn(Point{5, 25}, mask) != 0, !shapesOnly) << shapesOnly;
        EXPECT_FALSE(PtInRgn(Point{5, 15}, mask)); // between the members
        EXPECT_EQ((**made).picNum, 1);
        EraseObj(made);
    }
    // Both combined objects were erased in the loop, so only the two members are left on the side.
    EXPECT_EQ(countObj(kSideA), 2);
    OBJ** lone = newObj();
    (**lone).rect = Rect{0, 0, 5, 5};
    EXPECT_EQ(MakeGroupObject(lone, false), nullptr);
}

TEST_F(GroupObject, AColourReplacementAreaIsCutOutOfTheMask) {
    SideScope side(kSideA);
    Handle h = NewHandleClear(64);
    auto** replace = reinterpret_cast<UniObj**>(h);
    (**replace).type = ReplaceColorTypeUniversal;
    q7n::uni::put16(replace, 44, 60); // percent
    q7n::uni::put16(replace, 36, 4);  // sample size
    // The attachment is handed over to the member, so unlike the fixture's record it is not
    // disposed here.
    addUniversalHandleTypes(m[0], replace);
    short askedPercent = 0, askedSize = 0;
    // The lambda writes to locals by reference, so it must not be called after this test body
    // returns. For an area of (0, 0, 10, 10) it answers (3, 3, 7, 7): (1, 1) stays in the mask and
    // (5, 5) falls in the hole.
    q7n::model::groupHooks().replaceInsideRect = [&](Rect area, short percent, short size) {
        askedPercent = percent;
        askedSize = size;
        return Rect{short(area.top + 3), short(area.left + 3), short(area.bottom - 3), short(area.right - 3)};
    };
    OBJ** made = MakeGroupObject(m[0], true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(askedPercent, 60);
    EXPECT_EQ(askedSize, 4);
    RgnHandle mask = q7n::obj::maskRgn(made);
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(PtInRgn(Point{1, 1}, mask));
    EXPECT_FALSE(PtInRgn(Point{5, 5}, mask));
    EraseObj(made);
}

TEST_F(GroupObject, MarkedPicturesAreKnownByTheirHeader) {
    auto picture = [](std::vector<UInt8> at10, UInt8 byte39, long size = 48) {
        Handle h = NewHandleClear(size);
        auto* b = reinterpret_cast<UInt8*>(*h);
        std::memcpy(b + 10, at10.data(), at10.size());
        // A 39-byte handle ends at index 38, so byte 39 is written only when it exists.
        if (size > 39) b[39] = byte39;
        return reinterpret_cast<PicHandle>(h);
    };
    // Each refused row differs from the first accepted row in one value only, so a failure points
    // at the check that broke.
    struct Case {
        std::vector<UInt8> head;
        UInt8 byte39;
        long size;
        bool marked;
    } cases[] = {
        {{0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE}, 0x01, 48, true},
        {{0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFF}, 0x03, 48, true},
        {{0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE}, 0x02, 48, false}, // bit 0 clear
        {{0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFD}, 0x01, 48, false}, // not extended
        {{0x00, 0x11, 0x01, 0xFF, 0x0C, 0x00, 0xFF, 0xFE}, 0x01, 48, false}, // version 1
        {{0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE}, 0x01, 39, false}, // too short for byte 39
    };
    for (const Case& c : cases) {
        PicHandle p = picture(c.head, c.byte39, c.size);
        EXPECT_EQ(q7n::group::isMarkedPicture(p), c.marked) << int(c.byte39) << " " << c.size;
        DisposeHandle(reinterpret_cast<Handle>(p));
    }
    EXPECT_FALSE(q7n::group::isMarkedPicture(nullptr));
}

TEST_F(GroupObject, TheChosenPictureSkipsMarkedOnes) {
    SideScope side(kSideA);
    Handle marked = NewHandleClear(48);
    const UInt8 head[] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE};
    std::memcpy(*marked + 10, head, sizeof head);
    (*marked)[39] = 1;
    // Left all zero, this handle lacks the header bytes and so counts as unmarked.
    Handle plain = NewHandleClear(48);
    ASSERT_TRUE(addPic(m[0], reinterpret_cast<PicHandle>(marked)));
    ASSERT_TRUE(addPic(m[0], reinterpret_cast<PicHandle>(plain)));
    EXPECT_EQ(q7n::group::chosenPicture(m[0]), reinterpret_cast<PicHandle>(plain));
    EXPECT_EQ(q7n::group::chosenPicture(m[1]), nullptr); // no pictures at all
}

} // namespace
