// Group checks of the run with a recording double of the one-object check: the judging order by
// the group bits, the turned copies judged on the scratch side and their results taken back, the
// found bits kept until the members are judged, a broken-off judgement that leaves the members as
// they were, the turned copies' cached pictures, and hiding a whole group.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/cache/cache_world.h"
#include "inspection/judge/dispatch.h"
#include "inspection/judge/group_checks.h"
#include "model/imaging_access.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/services/board_view_services.h"

namespace q7n::test {
namespace {

constexpr SInt16 kBit5 = 0x20, kBit6 = 0x40, kBit7 = 0x80, kBit8 = 0x100, kBit10 = 0x400;

class GroupChecksTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        keptPrefs = gPreH;
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        gSide = kSideA;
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
        inspection::judgeHooks().checkObjOne = [this](WindowRef, GWorldPtr, OBJ** o) {
            const bool turned = gSide == kSideScratch;
            sides += turned ? 'S' : 'A';
            bit8Seen.push_back(((**o).groupFlags & kBit8) != 0);
            if (long(sides.size()) == breakAt) return Boolean(false);
            const bool ng = turned ? ngTurned : ngUpright;
            (**o).inspected = 1;
            (**o).ngCode = SInt16(ng ? (turned ? 5 : 1) : 0);
            (**o).score = turned ? 180 : 0;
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
            SideScope scratch(kSideScratch);
            clearObjHiSpeed();
        }
        DisposeHandle(gPreH);
        gPreH = keptPrefs;
        StoreTest::TearDown();
    }
    void setFlags(SInt16 f) {
        for (OBJ** m : members) (**m).groupFlags = f;
    }

    hooks::Hooks<inspection::JudgeHooks>::Scoped keptJudge;
    Handle keptPrefs = nullptr;
    std::vector<OBJ**> members;
    OBJ** loner = nullptr;
    std::string sides;
    std::vector<bool> bit8Seen;
    bool ngUpright = false, ngTurned = false;
    long breakAt = -1;
};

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
        for (OBJ** m : members) {
            (**m).inspected = 0;
            (**m).flags &= ~kObjFlagNG;
            (**m).ngCode = SInt16(0xFFFF);
        }
        setFlags(c.flags);
        sides.clear();
        ngUpright = c.ngUpright;
        ngTurned = c.ngTurned;
        EXPECT_EQ(checkObjGroup(nullptr, nullptr, members[1]), members.back());
        EXPECT_EQ(sides, c.sides);
        for (OBJ** m : members) {
            EXPECT_EQ(bool((**m).flags & kObjFlagNG), c.membersNG);
            EXPECT_EQ(bool((**m).inspected), c.finished);
            EXPECT_EQ((**m).groupFlags & (kBit7 | kBit8), 0) << "found bits end with the judgement";
        }
        if (std::string(c.sides) == "SSS" && !c.ngTurned) {
            EXPECT_EQ(SInt32((**members[0]).score), 180) << "the members take the turned copies' results";
        }
        EXPECT_EQ((**members.front()).ngCode, c.ngCode);
        EXPECT_EQ(bool((**members.back()).groupFlags & kBit10), c.bit10);
        EXPECT_EQ(gSide, kSideA);
        EXPECT_EQ(getHeadObjSide(kSideScratch), nullptr) << "the turned copies are gone";
    }
}

TEST_F(GroupChecksTest, FoundTurnedKeepsBit8UntilTheMembersAreJudged) {
    setFlags(kBit6 | kBit7 | kBit8);
    ASSERT_EQ(checkObjGroup(nullptr, nullptr, members[0]), members.back());
    EXPECT_EQ(bit8Seen, std::vector<bool>(3, true));
    for (OBJ** m : members) EXPECT_EQ((**m).groupFlags & kBit8, 0);
}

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
        setFlags(c.flags);
        (**members.back()).groupFlags |= kBit10;
        sides.clear();
        breakAt = c.breakAt;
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
    hooks::Hooks<services::BoardViewServices>::Scoped keptView;
    std::vector<std::string> moves;
    services::boardViewServices().OffsetObjExceptCash = [&](OBJ** o, long dh, long dv) {
        moves.push_back(std::to_string(o == members[0]   ? 0
                                       : o == members[1] ? 1
                                                         : 2) +
                        ":" + std::to_string(dh) + "," + std::to_string(dv));
    };
    for (OBJ** m : members) {
        UniObj** record = NewGroupObjHandle(members[0], 1);
        ASSERT_NE(record, nullptr);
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
    EXPECT_EQ(moves, (std::vector<std::string>{"0:-2,3", "0:2,-3", "1:-2,3", "1:2,-3", "2:-2,3", "2:2,-3"}));
    EXPECT_EQ(obj::measureOffsetOf(members[0]).h, -1);
    EXPECT_EQ(obj::measureOffsetOf(members[0]).v, 4);
    EXPECT_EQ(obj::measureOffsetOf(members[1]).h, 1);
    EXPECT_EQ(obj::measureOffsetOf(members[1]).v, 1);
    EXPECT_EQ(obj::measureOffsetOf(members[2]).h, -1);
}

TEST_F(GroupChecksTest, TheTurnedCopiesJudgeFromTheirMembersCachedPicturesTurned) {
    model::installImagingAccess();
    prefs::write<SInt32>(kPrefImageCache, 1);
    // The member's picture and its cached world: 4 x 2 pixels of 32 bits counting up.
    GWorldPtr w = nullptr;
    const Rect bounds{0, 0, 2, 4};
    ASSERT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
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
            const std::uint32_t p = std::uint32_t(1 + 4 * v + h) * 0x01010101u;
            std::memcpy((*pm)->baseAddr + v * (*pm)->rowBytes + 4 * h, &p, 4);
        }
    const long rowBytes = (*pm)->rowBytes;
    OBJ** m = members[0];
    (**m).rect = Rect{10, 10, 12, 14};
    ASSERT_TRUE(addPic(m, getWorldPicture(w, bounds)));
    EXPECT_FALSE(GetCacheWorld(m, nullptr)) << "a new, empty cache";
    ASSERT_TRUE(ResistCacheWorld(m, w, 0, 0, 0));
    const std::vector<std::uint32_t> taught = pixelsOf(*cache::cacheOf(m)->pictSlots[0], rowBytes);

    std::vector<std::uint32_t> seen;
    inspection::judgeHooks().checkObjOne = [&](WindowRef, GWorldPtr, OBJ** o) {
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
    EXPECT_EQ(seen, std::vector<std::uint32_t>(taught.rbegin(), taught.rend())) << "turned by 180 degrees";
    EXPECT_EQ(pixelsOf(*cache::cacheOf(m)->pictSlots[0], rowBytes), taught) << "the member's own stays";
    EXPECT_EQ(getHeadObjSide(kSideScratch), nullptr);
    DisposeGWorld(w);
    disposeExpHandle(m);
    cache::setObjectAccess({});
}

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
    for (SInt16 f : {SInt16(0), SInt16(kBit6 | kBit7), SInt16(kBit5)}) {
        setFlags(f);
        EXPECT_EQ(checkObjGroupFind(nullptr, nullptr, members[0]), members[0]);
        EXPECT_EQ((**members[0]).groupFlags, f);
    }
}

} // namespace
} // namespace q7n::test
