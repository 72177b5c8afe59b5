// Spreading an object's filter to the other objects of its stamp: board sides, the stamp list and
// pack members, with the search limits exchanged for objects turned a quarter against the source.
#include <gtest/gtest.h>

#include <vector>

#include "editor/params/same_filter_all.h"
#include "files/stamp_identity.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/picture_patterns.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/tests/pack_fixture.h"

namespace q7n::params {
namespace {

constexpr SInt32 kSourceFilter = 0x12345678;
// The two halves differ on purpose: exchanging them gives 0x0502, which equal limits would not
// show.
constexpr UInt16 kSourceLimits = 0x0205; // vertical 2, horizontal 5

class SameFilterAll : public test::PackTest {
protected:
    // The scope object lives until the return, so newObj runs with the wanted side selected. The
    // rectangle is 40 high and 60 wide, like the stamps the tests make.
    static OBJ** objectOn(long side, SInt16 stampNo, SInt16 rollFlag = 0) {
        SideScope scope(side);
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = {10, 10, 50, 70};
        (**o).stampNo = stampNo;
        (**o).rollFlag = rollFlag;
        return o;
    }
    // The member gets the stamp number, but the stamp's name is held in the pack's record entry,
    // so a test can let the two disagree.
    static OBJ** member(OBJ** pack, long i, SInt16 stampNo) {
        OBJ** head = nullptr;
        OBJ** m = newObj(&head);
        (**m).kind = kKindRECT;
        (**m).stampNo = stampNo;
        pack::setInstance(rec(pack), i, m);
        return m;
    }
};

TEST_F(SameFilterAll, EveryMateOfTheStampTakesTheFilterAndTheLimitsInItsOwnSense) {
    OBJ** stamp = makeStamp("S1", {0, 0, 40, 60});
    OBJ** otherStamp = makeStamp("S2", {0, 0, 40, 60});
    const SInt16 number = (**stamp).stampNo;
    OBJ** source = objectOn(kSideA, number);
    (**source).filterParam62 = kSourceFilter;
    (**source).searchMargins = kSourceLimits;
    ASSERT_TRUE(addPic(source, test::checkerPicture(60, 40, 4, 0xFFFFFFFF, 0xFF000000)));
    OBJ** sameSense = objectOn(kSideA, number, 2);
    OBJ** quarter = objectOn(kSideB, number, 1);
    OBJ** stranger = objectOn(kSideA, (**otherStamp).stampNo);
    OBJ** pack = makePack({100, 100, 200, 200}, {{stamp, {0.0, 0.0}}, {stamp, {10.0, 0.0}}});
    OBJ** named = member(pack, 0, number);
    OBJ** renamed = member(pack, 1, number);
    // The object keeps the matching number and only the name in its entry differs. That alone has
    // to keep the filter away from it.
    pack::setStampName(rec(pack), 1, "not S1");

    std::vector<short> picturesBefore;
    // The source has a picture but no flag to send it along, so these counts must be the same
    // after the call.
    for (OBJ** o : {sameSense, quarter, stamp, named, renamed, stranger})
        picturesBefore.push_back((**o).picNum);
    doSameFilterAll(source);

    struct Case {
        const char* what;
        OBJ** o;
        bool takes;
        UInt16 limits;
    };
    // A roll flag of 2 against the source's 0 keeps the limits as they are, while 1 is a quarter
    // turn and exchanges them, 0x0205 to 0x0502. Objects that take nothing stay at 0 in both
    // fields.
    for (const Case& c :
         {Case{"same sense", sameSense, true, kSourceLimits}, Case{"a quarter turned", quarter, true, 0x0502},
          Case{"the stamp", stamp, true, kSourceLimits}, Case{"a pack member", named, true, kSourceLimits},
          Case{"a member of another name", renamed, false, 0}, Case{"another stamp's", stranger, false, 0}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((**c.o).filterParam62, c.takes ? kSourceFilter : 0);
        EXPECT_EQ((**c.o).searchMargins, c.limits);
    }
    std::vector<short> picturesAfter;
    for (OBJ** o : {sameSense, quarter, stamp, named, renamed, stranger})
        picturesAfter.push_back((**o).picNum);
    EXPECT_EQ(picturesAfter, picturesBefore) << "the pictures stay unless they go along";
    // Objects on the board sides are reached directly, but the stamp list's own object also has to
    // carry a valid time stamp once its filter was changed.
    EXPECT_TRUE(isValidTimeStamp(stamp)) << "the stamp list's object is stamped";
    EXPECT_EQ((**source).filterParam62, kSourceFilter);
}

TEST_F(SameFilterAll, PicturesGoAlongWhenTheSourceSaysSo) {
    OBJ** stamp = makeStamp("S1", {0, 0, 40, 60});
    OBJ** source = objectOn(kSideA, (**stamp).stampNo);
    ASSERT_TRUE(addPic(source, test::checkerPicture(60, 40, 4, 0xFFFFFFFF, 0xFF000000)));
    // This flag on the source decides whether pictures are copied with the filter; the test before
    // leaves it unset and expects none to move.
    obj::set<UInt16>(source, kObjFilterState, kFilterStatePicturesAlong);
    OBJ** mate = objectOn(kSideB, (**stamp).stampNo);
    // The mate must start without pictures, or the count of 1 below would not prove that one
    // arrived.
    ASSERT_EQ((**mate).picNum, 0);
    doSameFilterAll(source);
    EXPECT_EQ((**mate).picNum, 1);
    EXPECT_EQ((**stamp).picNum, 1);
}

TEST_F(SameFilterAll, AnObjectWithoutAStampSharesWithNobody) {
    OBJ** source = objectOn(kSideA, 0);
    (**source).filterParam62 = kSourceFilter;
    OBJ** unstamped = objectOn(kSideA, 0);
    OBJ** onB = objectOn(kSideB, 0);
    // Number 0 means no stamp and is no group to match on. One unstamped object lies on the
    // source's side and one on the other, so both searches have to respect this.
    doSameFilterAll(source);
    EXPECT_EQ((**unstamped).filterParam62, 0);
    EXPECT_EQ((**onB).filterParam62, 0);
}

} // namespace
} // namespace q7n::params
