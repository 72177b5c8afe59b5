// The group record: its bytes when made, centring, counters, renumbering, selection, angles and
// the stamp names block, with damaged stored blocks.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_impl.h"
#include "model/settings/prefers.h"
#include "platform/system/byte_order.h"

namespace {

using q7n::HandleToId;
using q7n::model::MemorySink;
using q7n::model::MemorySource;
using q7n::test::StoreTest;
using namespace q7n::group;
using Bytes = std::vector<std::uint8_t>;

class GroupTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::prefs::write<SInt32>(kPrefSeparatorChar, SInt32('/'));
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    static void setName(OBJ** o, const std::string& name) {
        disposeDataHandle(o);
        Handle h = NewHandleClear(long(name.size()) + 1);
        std::memcpy(*h, name.c_str(), name.size() + 1);
        (**o).dataHandle = HandleToId(h);
    }
    static std::string nameOf(OBJ** o) {
        Handle h = q7n::obj::dataHandle(o);
        return h ? std::string(*h) : std::string();
    }
    // An object of the current side.
    static OBJ** member(Rect r, SInt16 group, SInt16 sub = 0, SInt16 kind = kKindRECT) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).viewRect = r;
        (**o).kind = kind;
        (**o).groupNo = group;
        (**o).groupSubNo = sub;
        return o;
    }
    static OBJ** stamp(short number, const std::string& name) {
        SideScope side(kSideStamp);
        OBJ** s = newObj();
        (**s).stampNo = number;
        setName(s, name);
        return s;
    }
    // Gives every record of the run from first its own copy of a new record.
    static void giveRecords(OBJ** first, SInt16 group) {
        UniObj** g = NewGroupObjHandle(first, group);
        ASSERT_NE(g, nullptr);
        for (OBJ** o = first; o && (**o).groupNo == group; o = q7n::obj::next(o))
            addUniversalHandleTypes(o, q7n::uni::duplicateAttachment(g));
        DisposeHandle(reinterpret_cast<Handle>(g));
    }
};

TEST_F(GroupTest, ANewRecordHoldsItsMembersRelativeToTheRoundedCentre) {
    // Union (-11, -21, 20, 40): centre (4.5, 9.5) rounds half away from zero to (5, 10).
    OBJ** a = member(Rect{-11, -21, 0, 0}, 7, 0, kKindRECT);
    OBJ** b = member(Rect{10, 20, 20, 40}, 7, 0, kKindOVAL);
    OBJ** c = member(Rect{0, 0, 5, 5}, 7, 0, kKindPOLY);
    member(Rect{0, 0, 1, 1}, 8); // another group ends the run
    (**a).srcStampNo = 12;
    (**b).groupFlags = kGroupTouched;
    (void)c;
    UniObj** g = NewGroupObjHandle(a, 7);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(g)), 204 + 36 * 3);
    EXPECT_EQ((**g).type, kGroupTypeUniversal);
    EXPECT_EQ((**g).version, 1);
    EXPECT_EQ(SInt32(q7n::uni::get32(g, 32)), 7);
    EXPECT_EQ(SInt32(q7n::uni::get32(g, 164)), 3);
    const Rect u = groupRectOf(g);
    EXPECT_EQ(u.top, -11);
    EXPECT_EQ(u.left, -21);
    EXPECT_EQ(u.right, 40);
    struct Want {
        SInt32 stamp;
        SInt16 kind;
        Rect rect;
        SInt32 state;
    } want[] = {{12, kKindRECT, {-16, -31, -5, -10}, 0},
                {0, kKindOVAL, {5, 10, 15, 30}, kEntryTouched},
                {0, kKindPOLY, {-5, -10, 0, -5}, 0}};
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(groupEntryStamp(g, i), want[i].stamp);
        EXPECT_EQ(groupEntryKind(g, i), want[i].kind);
        const Rect r = groupEntryRect(g, i);
        EXPECT_EQ(r.top, want[i].rect.top);
        EXPECT_EQ(r.left, want[i].rect.left);
        EXPECT_EQ(r.bottom, want[i].rect.bottom);
        EXPECT_EQ(r.right, want[i].rect.right);
        EXPECT_EQ(groupEntryState(g, i), want[i].state);
    }
    // Entries sit at 168 + 36i: the kind of the second entry.
    SInt16 kind = 0;
    std::memcpy(&kind, q7n::uni::bytes(g) + 168 + 36 + 4, 2);
    EXPECT_EQ(kind, kKindOVAL);
    DisposeHandle(reinterpret_cast<Handle>(g));
    EXPECT_EQ(NewGroupObjHandle(a, 9), nullptr);
}

TEST_F(GroupTest, CentreAndRectanglesFollowTheMembers) {
    OBJ** a = member(Rect{0, 0, 10, 10}, 3);
    OBJ** b = member(Rect{20, 30, 30, 41}, 3);
    giveRecords(a, 3);
    EXPECT_EQ(UpDateGroupCenter(a), b);
    const DoublePoint c = groupCenterOf(getGroupRecord(b));
    EXPECT_DOUBLE_EQ(c.v, 15.0);
    EXPECT_DOUBLE_EQ(c.h, 20.5);
    EXPECT_EQ(GetGroupRect(b).right, 41);
    EXPECT_EQ(GetGroupEnd(a), b);
    OBJ** lone = member(Rect{0, 0, 1, 1}, 0);
    EXPECT_EQ(UpDateGroupCenter(lone), lone);
    EXPECT_EQ(GetGroupRect(lone).right, 0);
    EXPECT_EQ(GetGroupObjViewRect(a).bottom, 30);

    // Entry rectangles moved off centre are re-centred on their union (truncated centre).
    UniObj** g = getGroupRecord(a);
    setGroupEntryRect(g, 0, Rect{100, 100, 110, 110});
    setGroupEntryRect(g, 1, Rect{120, 131, 130, 141});
    const Rect u = SetGroupRect(a);
    EXPECT_EQ(u.top, 100);
    EXPECT_EQ(u.right, 141);
    EXPECT_EQ(groupEntryRect(g, 0).top, -15);
    EXPECT_EQ(groupEntryRect(g, 0).left, -20);
    EXPECT_EQ(groupEntryRect(g, 1).right, 21);

    // The whole instance, not just the object, must lie inside the tested rectangle.
    Rect inside{0, 0, 30, 41};
    Rect small{0, 0, 10, 10};
    EXPECT_TRUE(RectInGroupRect(a, &inside));
    EXPECT_FALSE(RectInGroupRect(a, &small));
    (**a).groupFlags = kGroupOpen;
    EXPECT_TRUE(RectInGroupRect(a, &small));
}

TEST_F(GroupTest, MovingAnInstanceMovesEveryMemberAndItsCentre) {
    OBJ** before = member(Rect{0, 0, 5, 5}, 3, 1); // another instance of the group stays
    OBJ** a = member(Rect{0, 0, 10, 10}, 3);
    OBJ** b = member(Rect{20, 30, 30, 41}, 3);
    OBJ** after = member(Rect{0, 0, 5, 5}, 0);
    giveRecords(a, 3);
    EXPECT_EQ(OffsetGroupObj(b, 7, -2), b);
    EXPECT_EQ((**a).rect.left, 7);
    EXPECT_EQ((**a).rect.top, -2);
    EXPECT_EQ((**b).rect.right, 48);
    for (OBJ** o : {a, b}) EXPECT_TRUE((**o).groupFlags & kGroupMoved);
    for (OBJ** o : {before, after}) {
        EXPECT_EQ((**o).rect.left, 0);
        EXPECT_FALSE((**o).groupFlags & kGroupMoved);
    }
    EXPECT_DOUBLE_EQ(groupCenterOf(getGroupRecord(a)).h, 27.5);
    EXPECT_EQ(OffsetGroupObj(after, 7, 7), after); // ungrouped: nothing moves
    EXPECT_EQ((**after).rect.left, 0);
}

TEST_F(GroupTest, NumbersAndAngles) {
    // Members of one source instance share one new sub-number; the next instance gets the next.
    OBJ** a = member(Rect{0, 0, 1, 1}, 4, 0);
    OBJ** b = member(Rect{0, 0, 1, 1}, 4, 0);
    OBJ** c = member(Rect{0, 0, 1, 1}, 4, 2);
    gGroupSubID = 1;
    EXPECT_EQ(AutoIncrementGroupSubNum(a), 2);
    (**b).groupSubNo = 0;
    EXPECT_EQ(AutoIncrementGroupSubNum(b), 2);
    EXPECT_EQ(AutoIncrementGroupSubNum(c), 3);
    EXPECT_EQ(AutoIncrementGroupSubNum(nullptr), 0);
    EXPECT_EQ(IDMem, 0);
    SetGroupNum(5);
    SetGroupNum(2);
    EXPECT_EQ(GetGroupNum(), 5);
    EXPECT_EQ(AddMaxGroupSubNum(4), 7);
    ClearGroupID();
    EXPECT_EQ(GetGroupNum() + GetGroupSubNum() + IDMem + SubIDMem, 0);

    struct Turn {
        long start, add, want;
    } turns[] = {{0, 90, 90},     {90, 90, 180}, {180, 90, 270},   {270, 90, 0},  {0, -90, -90},
                 {-90, -90, 180}, {350, 20, 10}, {-350, -20, -10}, {180, 180, 0}, {-100, -80, 180}};
    giveRecords(a, 4);
    UniObj** g = getGroupRecord(a);
    for (const Turn& t : turns) {
        q7n::uni::put32(g, kAngle, UInt32(SInt32(t.start)));
        EXPECT_EQ(AddGroupAngle(a, t.add), t.want) << t.start << " + " << t.add;
        EXPECT_EQ(groupAngleOf(g), t.want);
    }
    // An open instance turns the entries of the object's stamp only.
    (**a).groupFlags = kGroupOpen;
    (**a).stampNo = 9;
    setGroupEntryStamp(g, 1, 9);
    setGroupEntryAngle(g, 1, -90);
    q7n::uni::put32(g, kAngle, 30);
    EXPECT_EQ(AddGroupAngle(a, -90), 0);
    EXPECT_EQ(groupEntryAngle(g, 1), 180);
    EXPECT_EQ(groupEntryAngle(g, 0), 0);
    EXPECT_EQ(groupAngleOf(g), 30);
    EXPECT_EQ(AddGroupAngle(member(Rect{0, 0, 1, 1}, 0), 90), 0); // no record
}

TEST_F(GroupTest, RenumberingAfterALoadMovesNumbersAboveTheCounters) {
    OBJ** a = member(Rect{0, 0, 1, 1}, 2, 0);
    OBJ** b = member(Rect{0, 0, 1, 1}, 2, 0);
    OBJ** c = member(Rect{0, 0, 1, 1}, 6, 3);
    OBJ** free = member(Rect{0, 0, 1, 1}, 0, 0);
    giveRecords(a, 2);
    disposeUniversalType(b, kGroupTypeUniversal);
    gGroupID = 5;
    gGroupSubID = 4;
    ReGroupNumber();
    EXPECT_EQ((**a).groupNo, 7);
    EXPECT_EQ((**c).groupNo, 6); // not below the counter
    EXPECT_EQ((**c).groupSubNo, 7);
    EXPECT_EQ((**a).groupSubNo, 0);
    EXPECT_EQ((**free).groupNo, 0);
    ASSERT_NE(getGroupRecord(b), nullptr); // the member that lost its record has a copy again
    EXPECT_EQ(groupMemberCount(getGroupRecord(b)), 2);
    EXPECT_EQ(gGroupID, 8);
    EXPECT_EQ(gGroupSubID, 8);
}

// Members without a record on both sides of the one that has it, the group renumbered: each gets
// a copy, the one in front of its donor too (its number and the donor's compared once both moved).
TEST_F(GroupTest, RenumberingRepairsMembersInFrontOfAndBehindTheirDonor) {
    OBJ** front = member(Rect{0, 0, 1, 1}, 2, 0);
    OBJ** donor = member(Rect{0, 0, 1, 1}, 2, 0);
    OBJ** behind = member(Rect{0, 0, 1, 1}, 2, 0);
    OBJ** other = member(Rect{0, 0, 1, 1}, 4, 0);
    giveRecords(donor, 2);
    disposeUniversalType(behind, kGroupTypeUniversal);
    gGroupID = 3;
    gGroupSubID = 1;
    ReGroupNumber();
    for (OBJ** o : {front, donor, behind}) {
        EXPECT_EQ((**o).groupNo, 5);
        ASSERT_NE(getGroupRecord(o), nullptr);
        EXPECT_EQ(groupMemberCount(getGroupRecord(o)), groupMemberCount(getGroupRecord(donor)));
    }
    EXPECT_EQ((**other).groupNo, 4);
    EXPECT_EQ(getGroupRecord(other), nullptr);
}

// The repair of members without a record, the plain way: each walks the list from its head for
// the first other member of its group holding a record at that moment.
void plainRecordRepair() {
    std::vector<OBJ**> without;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o))
        if ((**o).groupNo != 0 && !getGroupRecord(o)) without.push_back(o);
    for (OBJ** o : without)
        for (OBJ** s = getHeadObj(); s; s = q7n::obj::next(s)) {
            if (s == o || (**s).groupNo != (**o).groupNo || !getGroupRecord(s)) continue;
            addUniversalHandleTypes(o, q7n::uni::duplicateAttachment(getGroupRecord(s)));
            break;
        }
}

// A generated side: groups whose members are spread over the list, interleaved with other groups
// and ungrouped objects; some members hold their own record (each marked with its own angle, so that
// a copy shows its donor), the others lost theirs; some groups have no record left at all.
void generatedGroups(unsigned seed, int objects, int groups) {
    std::uint32_t x = seed * 2654435761u + 1;
    auto draw = [&x](std::uint32_t n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x % n;
    };
    for (int i = 0; i < objects; ++i) {
        OBJ** o = newObj();
        (**o).rect = (**o).viewRect = Rect{0, 0, 4, 4};
        (**o).kind = kKindRECT;
        (**o).groupNo = draw(5) == 0 ? SInt16(0) : SInt16(1 + draw(std::uint32_t(groups)));
        // Groups whose number is a multiple of 7 are broken: none of their members kept a record.
        if ((**o).groupNo == 0 || (**o).groupNo % 7 == 0 || draw(3) != 0) continue;
        UniObj** g = NewGroupObjHandle(o, (**o).groupNo);
        ASSERT_NE(g, nullptr);
        q7n::uni::put32(g, kAngle, UInt32(i));
        addUniversalHandleTypes(o, g);
    }
}

// Every object's group number and the bytes of its record, in list order.
std::vector<Bytes> groupState() {
    std::vector<Bytes> state;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        Bytes b{std::uint8_t((**o).groupNo >> 8), std::uint8_t((**o).groupNo)};
        if (UniObj** g = getGroupRecord(o)) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(*g);
            b.insert(b.end(), p, p + GetHandleSize(reinterpret_cast<Handle>(g)));
        }
        state.push_back(std::move(b));
    }
    return state;
}

// The one-pass repair after a load and on one side against the plain walk, on generated programs:
// the same donor for every member, bit for bit, also for members in front of every donor, groups
// with one member and groups with no record left.
TEST_F(GroupTest, RecordRepairGivesWhatThePlainWalkGives) {
    struct Case {
        unsigned seed;
        int objects, groups;
    } cases[] = {{1, 40, 3}, {2, 300, 20}, {3, 300, 150}, {4, 1000, 7}, {5, 2000, 400}};
    for (const Case& c : cases) {
        for (bool whole : {true, false}) {
            generatedGroups(c.seed, c.objects, c.groups);
            plainRecordRepair();
            const std::vector<Bytes> want = groupState();
            clearObjHiSpeed();
            generatedGroups(c.seed, c.objects, c.groups);
            gGroupID = gGroupSubID = 0; // nothing renumbered: the repair alone differs
            if (whole)
                ReGroupNumber();
            else
                RepairGroupMemberRecords(kSideA);
            EXPECT_EQ(groupState(), want) << "seed " << c.seed << (whole ? " after a load" : " on one side");
            clearObjHiSpeed();
        }
    }
}

TEST_F(GroupTest, SelectingAnInstance) {
    OBJ** a = member(Rect{0, 0, 1, 1}, 2);
    OBJ** b = member(Rect{0, 0, 1, 1}, 2);
    OBJ** other = member(Rect{0, 0, 1, 1}, 3);
    auto selected = [](OBJ** o) { return ((**o).flags & kObjFlagSelected) != 0; };
    auto touched = [](OBJ** o) { return ((**o).groupFlags & kGroupTouched) != 0; };
    groupSelect(b);
    EXPECT_TRUE(selected(a) && selected(b));
    EXPECT_FALSE(selected(other));
    EXPECT_TRUE(touched(b));
    EXPECT_FALSE(touched(a));
    groupInOneSelect(a);
    EXPECT_TRUE(touched(a));
    EXPECT_FALSE(touched(b));
    UnSelectoGroupMember(a);
    EXPECT_TRUE(selected(a));
    EXPECT_FALSE(selected(b));
    groupUnSelect(a);
    EXPECT_FALSE(selected(a) || touched(a));
    // An open instance acts on the object alone.
    (**a).groupFlags = kGroupOpen;
    (**b).groupFlags = kGroupOpen;
    groupSelect(a);
    EXPECT_TRUE(selected(a));
    EXPECT_FALSE(selected(b));
}

TEST_F(GroupTest, StampInformationRefitsEntriesAndReachesTheOtherStamps) {
    OBJ** m1 = stamp(1, "GP_7/Rect.0");
    OBJ** m2 = stamp(2, "GP_7/Oval.1");
    SideScope side(kSideStamp);
    (**m1).groupNo = (**m2).groupNo = 7;
    (**m1).rect = Rect{0, 0, 20, 20};
    (**m2).rect = Rect{0, 0, 10, 10};
    giveRecords(m1, 7);
    UniObj** g = getGroupRecord(m1);
    setGroupEntryStamp(g, 0, 1);
    setGroupEntryStamp(g, 1, 2);
    setGroupEntryRect(g, 0, Rect{-10, -10, 10, 10});
    setGroupEntryRect(g, 1, Rect{0, 0, 4, 4}); // the stamp grew to 10 x 10 around (2, 2)
    UpdateStampGroupInformation(m1);
    const Rect e = groupEntryRect(g, 1);
    EXPECT_EQ(e.bottom - e.top, 10);
    EXPECT_EQ(e.right - e.left, 10);
    UniObj** copy = getGroupRecord(m2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(groupEntryStamp(copy, 1), 2);
    EXPECT_EQ(groupEntryRect(copy, 1).bottom - groupEntryRect(copy, 1).top, 10);
}

// Two group stamps in no folder, made from the source stamp LIB/R0603, and one placed member.
class GroupNames : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        stamp(5, "LIB/R0603");
        s1 = stamp(1, "Rect.0");
        s2 = stamp(2, "GP_7/Oval.1");
        SideScope side(kSideStamp);
        (**s1).groupNo = (**s2).groupNo = 7;
        (**s1).srcStampNo = 5;
        giveRecords(s1, 7);
        for (OBJ** s : {s1, s2}) {
            UniObj** g = getGroupRecord(s);
            setGroupEntryStamp(g, 0, 1);
            setGroupEntryStamp(g, 1, 2);
        }
    }
    OBJ** s1 = nullptr;
    OBJ** s2 = nullptr;
};

TEST_F(GroupNames, TheBlockHoldsTheSourceAndMemberNames) {
    EXPECT_EQ(GetGroupNameAddSize(s1), 256 + 256 * 2);
    EXPECT_EQ(AddGroupStampName(s1), 768);
    EXPECT_EQ(AddGroupStampName(s1), 0); // already attached
    UniObj** g = getGroupRecord(s1);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(g)), 460 + 292 * 2);
    EXPECT_EQ(groupStampNames(s1), (std::vector<std::string>{"LIB/R0603", "Rect.0", "GP_7/Oval.1"}));
    EXPECT_STREQ(reinterpret_cast<const char*>(q7n::uni::bytes(g)) + 204 + 72 + 256, "Rect.0");
    long size = 0;
    Ptr block = GetGroupStampNameForSaveFile(s1, &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 768);
    EXPECT_EQ(std::memcmp(block, q7n::uni::bytes(g) + 276, 768), 0);
    DisposePtr(block);
    DelGroupStampName(s1);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(getGroupRecord(s1))), 204 + 36 * 2);
    EXPECT_EQ((**s1).groupFlags & kGroupNamesAttached, 0);
    OBJ** loose = member(Rect{0, 0, 1, 1}, 0);
    EXPECT_EQ(GetGroupStampNameForSaveFile(loose, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(GetGroupNameAddSize(loose), 0);
}

TEST_F(GroupNames, AStampWithoutFolderTakesItsGroupsFolder) {
    ASSERT_EQ(AddGroupStampName(s1), 768);
    AddGroupFolderNameInFile(s1);
    EXPECT_EQ(nameOf(s1), "GP_7/Rect.0");
    // The member name outside the folder now names the stamp.
    EXPECT_EQ(groupStampNames(s1)[1], "GP_7/Rect.0");
    // A name with a folder is kept.
    ASSERT_EQ(AddGroupStampName(s2), 768);
    AddGroupFolderNameInFile(s2);
    EXPECT_EQ(nameOf(s2), "GP_7/Oval.1");
}

// Writes a group stamp's attachments with its names and reads them into a fresh stamp.
TEST_F(GroupNames, StoredNamesTravelAfterTheRecordAndDamagedBlocksLoseNothingElse) {
    SideScope side(kSideStamp);
    (**s1).groupFlags = kGroupNamesAttached;
    MemorySink sink;
    ASSERT_EQ(writeObjUniversalHandle(s1, sink), 0);
    EXPECT_EQ((**s1).groupFlags & kGroupNamesAttached, 0); // cleared once written
    const Bytes good = sink.bytes();
    // total, version, record length, record (bare + names), end mark.
    const std::uint32_t recLen = 204 + 72 + 768;
    ASSERT_EQ(good.size(), 4 + 4 + 4 + recLen + 4);
    EXPECT_EQ(q7n::getBE32(&good[0]), 4 + recLen + 4 + 4);
    EXPECT_EQ(q7n::getBE32(&good[8]), recLen);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&good[12 + 276])), "LIB/R0603");

    enum Expect { kLoads, kFails };
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> harm;
        Expect expect;
        std::vector<std::string> names;
    };
    auto setLen = [](Bytes& b, std::uint32_t rec) {
        const std::uint32_t cut = recLen - rec;
        b.erase(b.begin() + 12 + rec, b.begin() + 12 + recLen);
        q7n::putBE32(&b[0], q7n::getBE32(&b[0]) - cut);
        q7n::putBE32(&b[8], rec);
    };
    const Damage cases[] = {
        {"whole", [](Bytes&) {}, kLoads, {"LIB/R0603", "Rect.0", "GP_7/Oval.1"}},
        {"names block cut short",
         [&](Bytes& b) { setLen(b, 204 + 72 + 256 + 10); },
         kLoads,
         {"LIB/R0603", "Rect.0"}},
        {"member count beyond the record", [](Bytes& b) { q7n::putBE32(&b[12 + 164], 40); }, kLoads, {}},
        {"a name without terminator",
         [](Bytes& b) { std::memset(&b[12 + 276 + 512], 'x', 256); },
         kLoads,
         {"LIB/R0603", "Rect.0", std::string(256, 'x')}},
        {"a length word too large", [](Bytes& b) { q7n::putBE32(&b[8], 0x7FFFFFF0u); }, kFails, {}},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        Bytes b = good;
        d.harm(b);
        OBJ** o = newObj();
        (**o).stampNo = 1;
        (**o).groupNo = 7;
        (**o).groupFlags = kGroupNamesAttached; // as the stored record says
        setName(o, "Rect.0");
        MemorySource src(b);
        std::int64_t left = std::int64_t(b.size());
        std::uint32_t feature = 0x100;
        const short result = readObjUniversalHandle(o, src, &left, &feature);
        if (d.expect == kFails) {
            EXPECT_NE(result, 0);
            disposeObj(o);
            continue;
        }
        ASSERT_EQ(result, 0);
        UniObj** g = getGroupRecord(o);
        ASSERT_NE(g, nullptr);
        // A name is cut at its terminator or its slot's end; a cut slot keeps what is there.
        EXPECT_EQ(groupStampNames(o), d.names);
        // The readers' steps after a group stamp: the folder, then the names dropped.
        AddGroupFolderNameInFile(o);
        DelGroupStampName(o);
        EXPECT_EQ((**o).groupFlags & kGroupNamesAttached, 0);
        // The entries themselves are intact whatever happened to the names.
        g = getGroupRecord(o);
        EXPECT_EQ(groupEntryStamp(g, 0), 1);
        EXPECT_EQ(groupEntryStamp(g, 1), 2);
        if (std::string(d.what) != "member count beyond the record") {
            EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(g)), 204 + 72);
        }
        disposeObj(o);
    }
}

} // namespace
