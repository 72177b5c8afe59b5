// The covering object of a lead-gap object that is a pack member: found among the members of the
// packs of its field, the members already judged put after the others, and under a turned pack
// the lead-gap object judged turned back by the pack's angle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/pixels/live_view_worlds.h"
#include "inspection/fillet/fillet_hooks.h"
#include "inspection/fillet/fillet_judge.h"
#include "inspection/fillet/fillet_leads.h"
#include "inspection/fillet/short_points.h"
#include "inspection/judge/dispatch.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::test {
namespace {

// The leads the last lead-gap check found, published for the fillet judgement while it lives.
struct PublishedLeads {
    explicit PublishedLeads(std::vector<Rect>& leads) {
        gleadRectList = leads.data();
        gleadCount = long(leads.size());
    }
    ~PublishedLeads() {
        gleadRectList = savedList;
        gleadCount = savedCount;
    }
    PublishedLeads(const PublishedLeads&) = delete;
    PublishedLeads& operator=(const PublishedLeads&) = delete;
    Rect* savedList = gleadRectList;
    long savedCount = gleadCount;
};

class FilletPacksTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::resetProgramState();
        gPreH = NewHandleClear(kPrefersSize);
    }
    void TearDown() override {
        model::resetProgramState();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // An object of the field (linked into the side list), zoomed so that no view conversion
    // applies.
    OBJ** add(SInt16 kind, Rect r) {
        OBJ** o = newObj();
        place(o, kind, r);
        return o;
    }
    // A pack member: an object linked into no list.
    static OBJ** member(SInt16 kind, Rect r) {
        OBJ** o = newDefaultObj(kObjBaseSize);
        place(o, kind, r);
        return o;
    }
    static void place(OBJ** o, SInt16 kind, Rect r) {
        (**o).kind = kind;
        (**o).rect = r;
        (**o).flags = kObjFlagZoomed;
        (**o).moveX = 5;
        (**o).moveY = 9;
    }
    OBJ** pack(Rect r, const std::vector<OBJ**>& members) {
        OBJ** p = add(kKindPACK, r);
        const long n = long(members.size());
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(pack::recordSize(n)));
        (**rec).head.type = SymbolObjTypeUniversal;
        (**rec).head.version = 1;
        pack::setCount(rec, SInt32(n));
        pack::setPackRect(rec, r);
        addUniversalHandleTypes(p, reinterpret_cast<UniObj**>(rec)); // (drops any instance it holds)
        for (long i = 0; i < n; ++i) pack::setInstance(rec, i, members[std::size_t(i)]);
        return p;
    }
    static std::vector<OBJ**> members(OBJ** p) {
        std::vector<OBJ**> out;
        SymbolObjUni** rec = pack::record(p);
        for (long i = 0; i < pack::packEntries(rec); ++i) out.push_back(pack::instance(rec, i));
        return out;
    }
};

// The members of the field's packs come before the field's own objects: a member that meets the
// lead-gap object and is not judged yet covers it. A pack is looked into when the lead-gap object
// lies inside it (after its found shift) or belongs to it; a hidden pack is not.
TEST_F(FilletPacksTest, PackPhaseFindsAMember) {
    struct Case {
        const char* what;
        bool gapInPack;     // the lead-gap object is an entry of the pack
        Rect packRect;      //
        UInt16 packShift;   // low byte horizontal, high byte vertical
        bool hidden;        //
        bool followParents; // the first entry is the parent and is passed over
        bool coverFound;    // else the field's object
    };
    const Case cases[] = {
        {"member of the pack", true, Rect{100, 100, 300, 300}, 0, false, false, true},
        {"not a member, inside the pack", false, Rect{100, 100, 300, 300}, 0, false, false, true},
        {"not a member, sticking out of the pack", false, Rect{60, 60, 240, 240}, 0, false, false, false},
        {"not a member, inside once shifted", false, Rect{60, 60, 240, 240}, 0x1414, false, false, true},
        {"hidden pack", true, Rect{100, 100, 300, 300}, 0, true, false, false},
        {"the parent is passed over", true, Rect{100, 100, 300, 300}, 0, false, true, false},
    };
    for (const Case& c : cases) {
        model::resetProgramState();
        OBJ** gap = member(kKindICGAP, Rect{150, 150, 170, 250});
        OBJ** cover = member(kKindRECT, Rect{152, 155, 168, 165});
        OBJ** far = member(kKindRECT, Rect{280, 280, 290, 290});
        std::vector<OBJ**> entries{cover, far};
        if (c.gapInPack) entries.push_back(gap);
        OBJ** p = pack(c.packRect, entries);
        obj::set<UInt16>(p, kObjPackOffset, c.packShift);
        if (c.hidden) (**p).flags |= kObjFlagHidden;
        (*gPreH)[kPrefPackOptions] = c.followParents ? char(kPackOptionAnchorKeys) : char(0);
        pack::setFlags(pack::record(p), c.followParents ? kPackFollowParents : 0);
        OBJ** fieldObject = add(kKindRECT, Rect{155, 200, 165, 210});
        OBJ** found = reinterpret_cast<OBJ**>(1);
        OBJ** got = CheckIncudeFilletRect(gap, &found);
        EXPECT_EQ(got, c.coverFound ? cover : fieldObject) << c.what;
        EXPECT_EQ(found, c.coverFound ? p : nullptr) << c.what;
        if (!c.gapInPack) DisposeHandle(reinterpret_cast<Handle>(gap));
    }
}

// A member judged already is passed over; when no member covers the lead-gap object, the members
// judged under it are put after the others in the last pack looked into (their order words raised
// by 100, and the sub-order words by 10 when any is in use), and the order words are 0 again.
TEST_F(FilletPacksTest, JudgedMembersGoLast) {
    struct Case {
        const char* what;
        SInt32 anchor; // the sub-order word of every entry
        SInt32 coverAnchorAfter;
    };
    for (const Case& c : {Case{"without sub-orders", 0, 0}, Case{"with sub-orders", 3, 13}}) {
        model::resetProgramState();
        OBJ** gap = member(kKindICGAP, Rect{150, 150, 170, 250});
        OBJ** cover = member(kKindRECT, Rect{152, 155, 168, 165});
        OBJ** far = member(kKindRECT, Rect{280, 280, 290, 290});
        OBJ** other = member(kKindRECT, Rect{110, 280, 120, 290});
        (**cover).inspected = 1;
        (**far).inspected = 1; // judged, but not under the lead-gap object
        OBJ** p = pack(Rect{100, 100, 300, 300}, {cover, far, gap, other});
        SymbolObjUni** rec = pack::record(p);
        for (long i = 0; i < 4; ++i) pack::setAnchorKey(rec, i, c.anchor);
        EXPECT_EQ(CheckIncudeFilletRect(gap, nullptr), nullptr) << c.what;
        const std::vector<OBJ**> expected{far, gap, other, cover};
        EXPECT_EQ(members(p), expected) << c.what;
        EXPECT_EQ(pack::anchorKey(rec, 3), c.coverAnchorAfter) << c.what;
        for (long i = 0; i < 4; ++i) EXPECT_EQ(pack::refCon(rec, i), 0) << c.what;
    }
}

// Under a pack turned a quarter, the covering object takes the pack's angle for its judgement and
// the tall lead-gap object is judged turned back: the covering object follows the leads across
// the field instead of down it. Both objects have their own geometry again afterwards.
TEST_F(FilletPacksTest, TurnedPackTurnsTheLeads) {
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    hooks::Hooks<inspection::fillet::FilletHooks>::Scoped filletScope;
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 480, 640};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    const Rect gapRect{100, 300, 300, 320};
    OBJ** gap = member(kKindICGAP, gapRect);
    OBJ** cover = member(kKindRECT, Rect{100, 302, 110, 318});
    (**cover).picNum = 1;
    OBJ** p = pack(Rect{100, 210, 300, 410}, {cover, gap}); // centred on the lead-gap object
    std::vector<Rect> leads;
    for (short i = 0; i < 5; ++i) leads.push_back(Rect{short(100 + 40 * i), 301, short(110 + 40 * i), 319});
    const PublishedLeads published(leads);
    std::vector<Rect> judgedAt;
    SInt16 packAngle = 0;
    inspection::judgeHooks().checkObjOneInWorld = [&](WindowRef, GWorldPtr, OBJ** o) {
        judgedAt.push_back((**o).rect);
        EXPECT_EQ((**o).rollAngle, packAngle) << "the covering object takes the pack's angle";
        EXPECT_EQ((**gap).rollRectFlag, packAngle != 0 ? 1 : 0);
        EXPECT_EQ((**gap).rollAngle, -packAngle);
        return Boolean(true);
    };
    struct Case {
        SInt16 angle;
        bool across; // the covering object moves horizontally
    };
    for (const Case& c : {Case{0, false}, Case{90, true}}) {
        packAngle = c.angle;
        (**p).rollAngle = c.angle;
        judgedAt.clear();
        (**cover).inspected = 0;
        EXPECT_TRUE(CheckIncudeFilletObj(nullptr, world, gap)) << c.angle;
        ASSERT_EQ(judgedAt.size(), 5u) << c.angle;
        for (std::size_t i = 1; i < judgedAt.size(); ++i) {
            const int dh = judgedAt[i].left - judgedAt[0].left, dv = judgedAt[i].top - judgedAt[0].top;
            EXPECT_EQ(std::abs(dh), c.across ? int(40 * i) : 0) << c.angle << " lead " << i;
            EXPECT_EQ(std::abs(dv), c.across ? 0 : int(40 * i)) << c.angle << " lead " << i;
        }
        EXPECT_EQ((**cover).rollAngle, 0) << c.angle;
        EXPECT_TRUE(EqualRect(&(**gap).rect, &gapRect)) << c.angle;
        EXPECT_EQ(SInt16{(**gap).rollRectFlag}, 0) << c.angle;
        EXPECT_EQ((**gap).rollAngle, 0) << c.angle;
        EXPECT_EQ(UInt32{(**gap).poly}, 0u) << c.angle;
    }
    DisposeGWorld(world);
}

// A pack covering the leads judges its members where they stand: they go with it to every lead
// and are back in their places afterwards.
TEST_F(FilletPacksTest, PackCoveringObjectTakesItsMembersAlong) {
    hooks::Hooks<inspection::JudgeHooks>::Scoped judgeScope;
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, 480, 640};
    ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
    OBJ** gap = add(kKindICGAP, Rect{100, 300, 300, 320}); // tall: the cover follows the leads down
    const Rect innerRect{102, 304, 108, 316};
    OBJ** inner = member(kKindRECT, innerRect);
    OBJ** cover = pack(Rect{100, 302, 110, 318}, {inner});
    (**cover).picNum = 1;
    std::vector<Rect> leads;
    for (short i = 0; i < 3; ++i) leads.push_back(Rect{short(100 + 40 * i), 301, short(110 + 40 * i), 319});
    const PublishedLeads published(leads);
    std::vector<Rect> memberAt;
    inspection::judgeHooks().checkObjOneInWorld = [&](WindowRef, GWorldPtr, OBJ** o) {
        EXPECT_EQ(o, cover);
        memberAt.push_back((**inner).rect);
        return Boolean(true);
    };
    EXPECT_TRUE(CheckIncudeFilletObj(nullptr, world, gap));
    ASSERT_EQ(memberAt.size(), leads.size());
    for (std::size_t i = 0; i < memberAt.size(); ++i) {
        EXPECT_EQ(memberAt[i].top, innerRect.top + 40 * int(i)) << "lead " << i;
        EXPECT_EQ(memberAt[i].left, innerRect.left) << "lead " << i;
    }
    EXPECT_TRUE(EqualRect(&(**inner).rect, &innerRect)) << "the member is back in its place";
    DisposeGWorld(world);
}

} // namespace
} // namespace q7n::test
