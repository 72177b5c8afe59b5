// The pack record: creating packs, flags, and the orders of the children.
#include <climits>

#include "model/stamps/main_mode.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/tests/pack_fixture.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using namespace q7n::pack;

Rect RecR(short t, short l, short b, short r) {
    return Rect{t, l, b, r};
}

class PackRecordTest : public PackTest {
protected:
    // Board objects on side A, each using a stamp; `marked` objects carry a packing mark.
    std::vector<OBJ**> boardObjects(int n, int marked) {
        std::vector<OBJ**> v;
        for (int i = 0; i < n; ++i) {
            OBJ** s = makeStamp("S" + std::to_string(i), RecR(0, 0, 10, 10));
            // The side is switched only while the object is made and filled. The scope ends with
            // each turn, so the next makeStamp runs on the side the caller had.
            SideScope side(kSideA);
            OBJ** o = newObj();
            (**o).rect = RecR(100, short(100 + 20 * i), 110, short(110 + 20 * i));
            (**o).flags = kObjFlagZoomed;
            (**o).stampNo = (**s).stampNo;
            (**o).rollFlag = 1;
            // Mark 1 is a plain mark; a barcode kind written here instead makes the pack a barcode
            // pack.
            if (i < marked) (**o).refCon = 1;
            v.push_back(o);
        }
        return v;
    }
    static std::vector<std::string> names(OBJ** pack) {
        std::vector<std::string> v;
        for (long i = 0; i < packEntries(record(pack)); ++i) v.emplace_back(stampName(record(pack), i));
        return v;
    }
};

TEST_F(PackRecordTest, CreatingWithNoMarkedObjectAddsNothing) {
    boardObjects(2, 0);
    SideScope side(kSideA);
    EXPECT_EQ(NewSymbolObjWithName(RecR(0, 0, 10, 10), LongPoint{1, 2}, 3, nullptr), nullptr);
    EXPECT_EQ(countObj(kSideA), 2);
    SideScope empty(kSideB);
    EXPECT_EQ(NewSymbolObj(RecR(0, 0, 10, 10), LongPoint{1, 2}, 3), nullptr);
}

TEST_F(PackRecordTest, AFailedStampCreationLeavesTheSideVisible) {
    auto objs = boardObjects(3, 2);
    (**objs[2]).flags |= kObjFlagHidden; // hidden before: shown again with the others
    SideScope side(kSideA);
    // The default stamp creation only writes a log line and fails.
    EXPECT_EQ(NewSymbolObjWithName(RecR(95, 95, 115, 135), LongPoint{1, 2}, 3, nullptr), nullptr);
    EXPECT_EQ(countObj(kSideA), 3) << "no pack left behind";
    for (OBJ** o : objs) EXPECT_FALSE((**o).flags & kObjFlagHidden);
}

TEST_F(PackRecordTest, CreatingMakesOneEntryPerMarkedObject) {
    auto objs = boardObjects(3, 2);
    // The first object's stamp is gone: its entry keeps an empty name and angle 0.
    (**objs[0]).stampNo = 77;
    (**objs[1]).refCon = kKindBCQR;
    SideScope side(kSideA);
    char name[] = "P";
    // The rectangle passed in is grown by 4 on each side, so (95, 95, 115, 135) becomes (91, 91,
    // 119, 139). Its centre stays at v 105, h 115, from which the children's offsets are taken.
    OBJ** pack = NewSymbolObjWithName(RecR(95, 95, 115, 135), LongPoint{7, 8}, 3, name);
    ASSERT_NE(pack, nullptr);
    // The pack's own stamp is made under the name given.
    OBJ** made = findStampName("P");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ((**made).kind, kKindPACK);
    EXPECT_EQ((**pack).kind, kKindPACK);
    EXPECT_EQ(SInt32((**pack).moveX), 7) << "packed field read by value";
    EXPECT_EQ((**pack).blockNo, 3);
    EXPECT_EQ(UInt32((**pack).flags), kObjFlagZoomed);
    Rect grown = RecR(91, 91, 119, 139);
    EXPECT_EQ(std::memcmp(&(**pack).rect, &grown, sizeof grown), 0);
    SInt16 barcode = 0;
    std::memcpy(&barcode, reinterpret_cast<char*>(*pack) + kObjBarcodePack, 2);
    EXPECT_EQ(barcode, 1) << "the last mark was a barcode kind";
    SymbolObjUni** rec = record(pack);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(count(rec), 2);
    EXPECT_EQ(names(pack), (std::vector<std::string>{"", "S1"}));
    // Object 0 has rollFlag 1 as well, but without its stamp the entry gets no angle; entry 1
    // turns the same flag into 90 degrees.
    EXPECT_EQ(angle(rec, 0), 0);
    EXPECT_EQ(angle(rec, 1), 90);
    // Grown rectangle centre (105, 115); object 1 centre (105, 125).
    EXPECT_DOUBLE_EQ(offsetX(rec, 1), 10.0);
    EXPECT_DOUBLE_EQ(offsetY(rec, 1), 0.0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE((**objs[std::size_t(i)]).flags & kObjFlagHidden);
        EXPECT_EQ((**objs[std::size_t(i)]).refCon, 0);
    }
    EXPECT_FALSE((**objs[2]).flags & kObjFlagHidden);
}

TEST_F(PackRecordTest, UpdateSymbolInOffsetKeepsTheChildrenInPlace) {
    OBJ** s = makeStamp("A", RecR(0, 0, 10, 10));
    OBJ** pack = makePack(RecR(100, 100, 140, 180), {{s, {5, -3}}});
    // The pack centre goes from v 120, h 140 to v 130, h 130. To stay at v 117, h 145 the child
    // needs 5 + 10 = 15 across and -3 - 10 = -13 down.
    UpdateSymbolInOffset(record(pack), RecR(110, 90, 150, 170));
    EXPECT_DOUBLE_EQ(offsetX(record(pack), 0), 15.0);
    EXPECT_DOUBLE_EQ(offsetY(record(pack), 0), -13.0);
}

// Bit 0 survives only when some entry can lead.
struct LeadCase {
    const char* name;
    std::vector<std::pair<SInt16, UInt16>> stamps; // kind, find range
    UInt32 want;
};

class FollowFlagTest : public PackRecordTest, public ::testing::WithParamInterface<LeadCase> {};

TEST_P(FollowFlagTest, BitZeroNeedsAChildThatCanLead) {
    std::vector<std::pair<OBJ**, std::pair<double, double>>> children;
    int i = 0;
    for (auto [kind, range] : GetParam().stamps) {
        OBJ** s = makeStamp("K" + std::to_string(i++), RecR(0, 0, 10, 10), kind);
        (**s).searchMargins = range;
        children.push_back({s, {0, 0}});
    }
    OBJ** pack = makePack(RecR(0, 0, 40, 40), children);
    // The return value counts the packs that took the flags. Bit 4 has no such condition and stays
    // in all three cases.
    EXPECT_EQ(setSymbolObjFlag(pack, 0x11, 0), 1);
    EXPECT_EQ(getSymbolObjFlag(pack), GetParam().want);
}

// Two kKindHISTs stamps without search margins cannot lead, so 0x11 drops to 0x10. One with
// margins of 5 is enough to keep bit 0, and so is a kKindRECT stamp whose margins are 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FollowFlagTest,
    ::testing::Values(LeadCase{"all_histograms", {{kKindHISTs, 0}, {kKindHISTs, 0}}, 0x10},
                      LeadCase{"histogram_with_search", {{kKindHISTs, 0}, {kKindHISTs, 5}}, 0x11},
                      LeadCase{"plain_child", {{kKindHISTs, 0}, {kKindRECT, 0}}, 0x11}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PackRecordTest, FlagsReachEveryPackOfTheStampButNotOneUnderEdit) {
    OBJ** s = makeStamp("A", RecR(0, 0, 10, 10));
    OBJ** p1 = makePack(RecR(0, 0, 40, 40), {{s, {0, 0}}});
    OBJ** p2 = makePack(RecR(0, 50, 40, 90), {{s, {0, 0}}});
    OBJ** p3 = makePack(RecR(0, 100, 40, 140), {{s, {0, 0}}});
    (**p3).flags204 |= kObjFlags204PackEdit;
    // Setting the flags through p1 reaches p2 as well, which makes 2; p3 is under edit, is not
    // counted and keeps 0.
    EXPECT_EQ(setSymbolObjFlag(p1, 0x4, 0), 2);
    EXPECT_EQ(getSymbolObjFlag(p2), 0x4u);
    EXPECT_EQ(getSymbolObjFlag(p3), 0u);
}

class AnchorTest : public PackRecordTest {
protected:
    // The areas are 196, 144 and 100, so the entries already stand in parent order, largest first.
    // The orders expected below start from A, B, C.
    OBJ** threeChildren() {
        OBJ** a = makeStamp("A", RecR(0, 0, 14, 14));
        OBJ** b = makeStamp("B", RecR(0, 0, 12, 12));
        OBJ** c = makeStamp("C", RecR(0, 0, 10, 10));
        OBJ** pack = makePack(RecR(100, 100, 140, 180), {{a, {-20, 0}}, {b, {0, 0}}, {c, {20, 0}}});
        (*gPreH)[kPrefPackOptions] = char(kPackOptionAnchorKeys);
        // The ordering reads kind, size and gain set from the instances, which the tests change
        // directly, so they must exist before a shift or sort.
        SymObject(pack, kSymMake, nullptr);
        return pack;
    }
};

TEST_F(AnchorTest, ShiftingTwiceMakesTheThirdChildTheParent) {
    OBJ** pack = threeChildren();
    // A copy of the same stamp with its entries in another order follows the new order.
    OBJ** twin = makePack(RecR(200, 100, 240, 180), {});
    {
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(recordSize(3)));
        std::memcpy(*rec, *record(pack), std::size_t(recordSize(3)));
        // The copy brought the pack's instance links with it. They are cleared so that the two
        // records do not point to the same instances.
        for (long i = 0; i < 3; ++i) setInstance(rec, i, nullptr);
        // Reversed.
        std::vector<UInt8> e0(q7n::uni::kPackEntrySize);
        std::memcpy(e0.data(), bytes(rec) + 78, e0.size());
        // Entry 2 starts 700 bytes after entry 0. Swapping these two reverses three entries, since
        // the middle one stays.
        std::memcpy(bytes(rec) + 78, bytes(rec) + 78 + 700, e0.size());
        std::memcpy(bytes(rec) + 78 + 700, e0.data(), e0.size());
        disposeUniversalType(twin, SymbolObjTypeUniversal);
        addUniversalHandleTypes(twin, reinterpret_cast<UniObj**>(rec));
    }
    (**pack).stampNo = (**twin).stampNo = 42;
    SymObjectShiftAnchorKey(pack);
    // One shift moves the parent to the end and brings up the next: A, B, C becomes B, C, A. The
    // second gives C, A, B.
    EXPECT_EQ(names(pack), (std::vector<std::string>{"B", "C", "A"}));
    SymObjectShiftAnchorKey(pack);
    EXPECT_EQ(names(pack), (std::vector<std::string>{"C", "A", "B"}));
    for (long i = 0; i < 3; ++i) EXPECT_EQ(anchorKey(record(pack), i), i + 1);
    EXPECT_EQ(names(twin), names(pack));
    for (long i = 0; i < 3; ++i) EXPECT_EQ(anchorKey(record(twin), i), i + 1);
}

TEST_F(AnchorTest, KindsSeventeenToTwentyOneStayBehindTheParent) {
    OBJ** pack = threeChildren();
    (**instance(record(pack), 1)).kind = kKindDONUT;
    SymObjectShiftAnchorKey(pack);
    // B may not be the parent, so the shift passes over it and C leads after a single step;
    // without such a kind the order would be B, C, A.
    EXPECT_EQ(names(pack), (std::vector<std::string>{"C", "A", "B"}));
}

TEST_F(AnchorTest, AChildWithAGainSetBlocksShiftingAndClearsTheKeys) {
    OBJ** pack = threeChildren();
    setFlags(record(pack), kPackFollowParents);
    for (long i = 0; i < 3; ++i) setAnchorKey(record(pack), i, SInt32(3 - i));
    (**instance(record(pack), 2)).gainSet = 1;
    SymObjectShiftAnchorKey(pack);
    for (long i = 0; i < 3; ++i) EXPECT_EQ(anchorKey(record(pack), i), 0);
    // Parent order: the largest first; the gain-set child loses 10,000 and goes last.
    EXPECT_EQ(names(pack), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(AnchorTest, NothingMovesInPackEditingMode) {
    OBJ** pack = threeChildren();
    // Mode 3 lasts only for this scope; left set, it would keep later tests from moving anything.
    ScopedValue<SInt32> packEditing{gMainMode, 3};
    SymObjectShiftAnchorKey(pack);
    SymObjectClearAnchorKey(pack);
    EXPECT_EQ(names(pack), (std::vector<std::string>{"A", "B", "C"}));
    for (long i = 0; i < 3; ++i) EXPECT_EQ(anchorKey(record(pack), i), 0);
}

TEST_F(AnchorTest, ParentOrderPutsTheLargestChildFirst) {
    OBJ** pack = threeChildren();
    setFlags(record(pack), kPackFollowParents);
    (**instance(record(pack), 2)).rect = RecR(0, 0, 30, 30);
    (**instance(record(pack), 0)).flags &= ~kObjFlagZoomed; // unzoomed: four times its area
    // C has 30 x 30 = 900. A has 14 x 14 = 196, times four for being unzoomed 784, and B is the
    // smallest, so A comes second.
    SymObjectSortBigArea(pack, record(pack));
    EXPECT_EQ(names(pack), (std::vector<std::string>{"C", "A", "B"}));
    for (long i = 0; i < 3; ++i) EXPECT_EQ(refCon(record(pack), i), 0);
}

TEST_F(AnchorTest, SortingByRefConComparesKeysFarApart) {
    OBJ** pack = threeChildren();
    SymbolObjUni** rec = record(pack);
    // Their difference overflows a 32-bit comparison.
    setRefCon(rec, 0, INT_MAX);
    // INT_MAX minus INT_MIN is 4294967295, which does not fit in 32 bits and would wrap to -1,
    // reversing the order of A and B.
    setRefCon(rec, 1, INT_MIN);
    setRefCon(rec, 2, 0);
    SortSymbolObj(pack, rec);
    EXPECT_EQ(names(pack), (std::vector<std::string>{"B", "C", "A"}));
    // Both sorts leave refCon at 0, so a caller cannot use it to hold something across a sort.
    for (long i = 0; i < 3; ++i) EXPECT_EQ(refCon(rec, i), 0);
}

TEST_F(AnchorTest, UseSymbolInStampFindsEntriesByName) {
    OBJ** pack = threeChildren();
    EXPECT_EQ(UseSymbolInStamp("B", pack), 1);
    EXPECT_EQ(UseSymbolInStamp("D", pack), 0);
    EXPECT_EQ(getHasNewGroupNumofStamp(pack), 3);
    // A null pack is accepted and gives 0, so callers need no check of their own.
    EXPECT_EQ(getHasNewGroupNumofStamp(nullptr), 0);
}

} // namespace
} // namespace q7n::test
