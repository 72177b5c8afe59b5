// Stamp renumbering: numbers 1 ... N in the order of the old numbers, references following.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/objects/tests/store_fixture.h"
#include "model/stamps/tests/stamp_fixture.h"
#include "platform/ui/progress_bar.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::uni;

class StampRenumber : public StampTest {
protected:
    // A group record whose member entries name the given stamp numbers.
    static void setGroupMembers(OBJ** o, SInt16 groupNo, const std::vector<int>& numbers) {
        disposeUniversalType(o, kGroupTypeUniversal);
        Handle h = NewHandleClear(long(kGroupMembers + kGroupMemberSize * numbers.size()));
        auto** u = reinterpret_cast<UniObj**>(h);
        (**u).type = kGroupTypeUniversal;
        put32(u, kGroupMemberCount, UInt32(numbers.size()));
        for (std::size_t m = 0; m < numbers.size(); ++m)
            put32(u, kGroupMembers + kGroupMemberSize * m, UInt32(numbers[m]));
        addUniversalHandleTypes(o, u);
        (**o).groupNo = groupNo;
    }
    static std::vector<int> members(OBJ** o) {
        std::vector<int> v;
        UniObj** u = getUniversalHandle(o, kGroupTypeUniversal);
        for (UInt32 m = 0; u && m < get32(u, kGroupMemberCount); ++m)
            v.push_back(int(SInt32(get32(u, kGroupMembers + kGroupMemberSize * m))));
        return v;
    }
    static std::vector<int> numbers(const std::vector<OBJ**>& v) {
        std::vector<int> n;
        for (OBJ** o : v) n.push_back((**o).stampNo);
        return n;
    }
};

TEST_F(StampRenumber, StampsTakeOneToNInTheOrderOfTheirNumbersAndReferencesFollow) {
    struct Case {
        const char* what;
        std::vector<int> before;     // the stamps in list order
        std::vector<int> after;      // their numbers afterwards
        std::vector<int> usersAfter; // a side-A user of each stamp number of `before`, afterwards
    };
    const Case cases[] = {
        {"gaps close", {9, 2, 5}, {3, 1, 2}, {3, 1, 2}},
        {"number 0 goes last", {0, 4, 7}, {3, 1, 2}, {0, 1, 2}}, // users of 0 use no stamp
        {"already 1..N", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        // A repeated number: the first stamp of it keeps the references, the second is given the
        // next number, so that no two stamps share one.
        {"repeat at the end", {1, 2, 3, 4, 4}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 4}},
        {"repeat before a taken number", {1, 4, 4, 5}, {1, 2, 3, 4}, {1, 2, 2, 4}},
        {"repeat after a gap", {1, 3, 3}, {1, 2, 3}, {1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<OBJ**> stamps, users;
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            const std::string name = "S" + std::to_string(i);
            stamps.push_back(stamp(SInt16(c.before[i]), name.c_str()));
            users.push_back(placed(i % 2 ? kSideB : kSideA, SInt16(c.before[i])));
        }
        CleanupZData();
        EXPECT_EQ(numbers(stamps), c.after);
        EXPECT_EQ(numbers(users), c.usersAfter);
        // Every stamp number is unique afterwards.
        std::vector<int> sorted = numbers(stamps);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        model::resetProgramState();
    }
}

TEST_F(StampRenumber, GroupLinksAndMemberEntriesFollowTheirStamps) {
    OBJ** s2 = stamp(2, "A");
    OBJ** s5 = stamp(5, "B");
    OBJ** s9 = stamp(9, "C");
    (**s9).groupNo = 4;
    // A group stamp made from stamp 9 (its +170), with members of 9.
    OBJ** g = stamp(11, "G");
    setGroupMembers(g, 4, {9, 9});
    (**g).srcStampNo = 9;
    OBJ** user = placed(kSideA, 9);
    setGroupMembers(user, 1, {9, 5, 2});
    (**user).srcStampNo = 9;
    OBJ** other = placed(kSideB, 5);

    const long count = CleanupZData();
    EXPECT_EQ((**s2).stampNo, 1);
    EXPECT_EQ((**s5).stampNo, 2);
    EXPECT_EQ((**s9).stampNo, 3);
    EXPECT_EQ((**g).stampNo, 4);
    EXPECT_EQ((**user).stampNo, 3);
    EXPECT_EQ((**user).srcStampNo, 3);
    // Only the entries of the record's own old number follow with it.
    EXPECT_EQ(members(user), (std::vector<int>{3, 5, 2}));
    EXPECT_EQ((**g).srcStampNo, 3);
    EXPECT_EQ(members(g), (std::vector<int>{3, 3}));
    EXPECT_EQ((**other).stampNo, 2);
    // Four stamps changed number, three member entries were rewritten.
    EXPECT_EQ(count, 4 + 3);
}

TEST_F(StampRenumber, SideBRecordsMatchABlockWordOnceAndTakeTheGroupNumber) {
    OBJ** s = stamp(7, "A");
    (**s).blockNo = 3;
    (**s).groupNo = 6;
    stamp(8, "B");
    OBJ** byBlock = placed(kSideB, 3);
    (**byBlock).groupNo = 2;
    OBJ** byNumber = placed(kSideB, 7); // not matched: the block word stands in for the number
    OBJ** sideA = placed(kSideA, 7);
    CleanupZData();
    EXPECT_EQ((**byBlock).stampNo, 1);
    EXPECT_EQ((**byBlock).groupNo, 6);
    EXPECT_EQ((**byBlock).refCon, 1);
    EXPECT_EQ((**byNumber).stampNo, 7);
    EXPECT_EQ((**sideA).stampNo, 1);
}

// The number maps are kept between renumberings: nothing of one program's stamps may reach the
// next one's references, neither their old numbers nor their side-B block words.
TEST_F(StampRenumber, ARenumberingLeavesNothingForTheNext) {
    OBJ** s = stamp(7, "A");
    (**s).blockNo = 3;
    stamp(12, "B");
    placed(kSideB, 3);
    placed(kSideA, 12);
    CleanupZData();
    model::resetProgramState();

    OBJ** only = stamp(20, "C");
    OBJ** oldBlock = placed(kSideB, 3);
    OBJ** oldNumber = placed(kSideA, 7);
    OBJ** oldSecond = placed(kSideA, 12);
    OBJ** user = placed(kSideB, 20);
    EXPECT_EQ(CleanupZData(), 1); // stamp 20 alone changes
    EXPECT_EQ((**only).stampNo, 1);
    EXPECT_EQ((**user).stampNo, 1);
    EXPECT_EQ((**oldBlock).stampNo, 3);
    EXPECT_EQ((**oldBlock).refCon, 0);
    EXPECT_EQ((**oldNumber).stampNo, 7);
    EXPECT_EQ((**oldSecond).stampNo, 12);
}

// A pass that runs longer than a second shows its progress against the number of records it walks,
// counted only once the second has gone by; a quick pass shows nothing.
TEST_F(StampRenumber, ALongPassShowsItsProgressAgainstTheRecordsItWalks) {
    double firstShare = -1; // of the bar, at its first drawing
    q7n::hooks::Hooks<q7n::ui::ProgressBarHooks>::Scoped restoreBar;
    q7n::hooks::Hooks<q7n::ui::ProgressBarHooks>::get().barChanged = [&firstShare](WindowRef, long value,
                                                                                   long most) {
        if (firstShare < 0 && most > 0) firstShare = double(value) / double(most);
    };
    stamp(5, "A");
    for (int i = 0; i < 2000; ++i) placed(i % 3 == 2 ? kSideB : kSideA, 5);
    for (bool slow : {false, true}) {
        q7n::test::FakeClock clock;
        // Each reading of the clock moves it on by a fifth of a second: the pass reads it at its
        // start and every 256th record, so it is past a second at the 1,536th of the 2,000.
        if (slow) clock.advanceOnRead(200'000);
        firstShare = -1;
        for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) (**s).stampNo = 5;
        CleanupZData(1);
        closeProgressBar();
        if (slow)
            EXPECT_NEAR(firstShare, 1536.0 / 2000.0, 0.01);
        else
            EXPECT_EQ(firstShare, -1);
    }
}

TEST_F(StampRenumber, PackChildrenAreResolvedByNameAndAMissingOneIsLoggedOnce) {
    EXPECT_EQ(CleanupZData(), 0) << "no stamps";

    stamp(5, "A");
    stamp(8, "B");
    OBJ** pack = placed(kSideA, 0, kKindPACK);
    setPackChildren(pack, {"B", "Gone", "A", "Gone2"});
    SymbolObjUni** rec = q7n::pack::record(pack);
    q7n::pack::setStampNumber(rec, 0, 8);
    q7n::pack::setStampNumber(rec, 1, 4);
    q7n::pack::setStampNumber(rec, 2, 5);
    q7n::pack::setStampNumber(rec, 3, 6);
    // Two stamps renumbered and two child entries re-resolved.
    EXPECT_EQ(CleanupZData(), 2 + 2);
    rec = q7n::pack::record(pack);
    EXPECT_EQ(q7n::pack::stampNumber(rec, 0), 2);
    EXPECT_EQ(q7n::pack::stampNumber(rec, 1), 4);
    EXPECT_EQ(q7n::pack::stampNumber(rec, 2), 1);
    EXPECT_EQ(q7n::pack::stampNumber(rec, 3), 6);
    EXPECT_TRUE(logged("wasn't found. /  / Gone"));
    EXPECT_FALSE(logged("Gone2"));
    EXPECT_EQ(CleanupZData_ForPack(), 0);
}

// The packs of sides A and B and of the stamps are all resolved, whichever side they are on, and
// the first missing child is the one of the first side in the order A, B, stamps, not the first
// made.
TEST_F(StampRenumber, PacksOfEverySideAreResolvedInTheOrderOfTheSides) {
    stamp(5, "A");
    stamp(8, "B");
    OBJ** onStamps = stamp(9, "P", kKindPACK);
    OBJ** onB = placed(kSideB, 0, kKindPACK);
    for (int i = 0; i < 5; ++i) placed(i % 2 ? kSideA : kSideB, 8);
    OBJ** onA = placed(kSideA, 0, kKindPACK);
    const std::pair<OBJ**, const char*> packs[] = {{onStamps, "GoneS"}, {onB, "GoneB"}, {onA, "GoneA"}};
    for (const auto& [pack, gone] : packs) {
        setPackChildren(pack, {"B", gone, "A"});
        SymbolObjUni** rec = q7n::pack::record(pack);
        q7n::pack::setStampNumber(rec, 0, 8);
        q7n::pack::setStampNumber(rec, 2, 5);
    }
    // Three stamps renumbered (5, 8, 9 to 1, 2, 3) and two entries of each pack re-resolved.
    EXPECT_EQ(CleanupZData(), 3 + 3 * 2);
    for (const auto& [pack, gone] : packs) {
        SCOPED_TRACE(gone);
        SymbolObjUni** rec = q7n::pack::record(pack);
        EXPECT_EQ(q7n::pack::stampNumber(rec, 0), 2);
        EXPECT_EQ(q7n::pack::stampNumber(rec, 1), 0);
        EXPECT_EQ(q7n::pack::stampNumber(rec, 2), 1);
    }
    EXPECT_TRUE(logged("GoneA"));
    EXPECT_FALSE(logged("GoneB"));
    EXPECT_FALSE(logged("GoneS"));
}

} // namespace
} // namespace q7n::test
