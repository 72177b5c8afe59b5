// Attachment chains: adding, replacing, freeing and copying with the blocks they own, and the
// small services built on attachments.
#include <cstring>

#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_impl.h"

namespace {

using q7n::HandleTable;
using q7n::HandleToId;
using q7n::test::StoreTest;
using namespace q7n::obj;
using namespace q7n::uni;

using Universal = StoreTest;

// Follows the chain by id: the object's universal field names the first attachment, each next
// field the following one, and an id that resolves to null ends the walk. The result is in chain
// order, so comparing it checks order as well as membership.
std::vector<SInt32> chainTypes(OBJ** o) {
    std::vector<SInt32> v;
    for (UniObj** u = fromId<UniObj>((**o).universal); u; u = fromId<UniObj>((**u).next))
        v.push_back((**u).type);
    return v;
}

// Byte i holds seed + i, cut to a byte, so blocks made with different seeds differ from their
// first byte on. The caller owns the handle until its id is stored in an attachment.
Handle handleBlockOf(long n, UInt8 seed) {
    Handle h = NewHandle(n);
    for (long i = 0; i < n; ++i) (*h)[i] = char(seed + i);
    return h;
}

TEST_F(Universal, NewAttachmentsHaveTheTableSizes) {
    const std::pair<long, long> kSizes[] = {{1, 78}, {2, 52},  {4, 204}, {5, 134}, {6, 108},
                                            {7, 78}, {8, 104}, {9, 84},  {10, 92}};
    OBJ** o = newObj();
    // Besides the size, each round checks that the new attachment carries its type and that a
    // lookup by type finds this very handle.
    for (auto [type, size] : kSizes) {
        UniObj** u = newUniversalHandleTypes(o, type);
        ASSERT_TRUE(u) << type;
        EXPECT_EQ(sizeOf(u), size);
        EXPECT_EQ((**u).type, type);
        EXPECT_EQ(getUniversalHandle(o, type), u);
    }
    EXPECT_EQ(newUniversalHandleTypes(o, 21), nullptr) << "owners build the other types";
    EXPECT_EQ(newUniversalHandleTypes(o, 3), nullptr);
}

TEST_F(Universal, AddingASecondOfATypeReplacesItAndKeepsTheOrder) {
    OBJ** o = newObj();
    newUniversalHandleTypes(o, 1);
    UniObj** first4 = newUniversalHandleTypes(o, 4);
    newUniversalHandleTypes(o, 5);
    (**first4).reserved[2] = 99;
    // Counted with all three attachments in place. Replacing one allocates one handle and releases
    // one, so the count must come out the same; a higher count would mean the old type 4 leaked.
    std::size_t live = HandleTable::instance().liveCount();
    UniObj** second4 = newUniversalHandleTypes(o, 4);
    EXPECT_EQ(HandleTable::instance().liveCount(), live) << "the first one is freed";
    // The replacement is appended, not put in the old slot: 1, 4, 5 loses its 4 and gets the new
    // one at the end, giving 1, 5, 4.
    EXPECT_EQ(chainTypes(o), (std::vector<SInt32>{1, 5, 4}));
    EXPECT_EQ(getUniversalHandle(o, 4), second4);

    // Detaching unlinks without freeing. Until the add below hands it back, the test owns d, and
    // its next id must be 0 so that it no longer leads into the old chain.
    UniObj** d = detachUniversalType(o, 5);
    ASSERT_TRUE(d);
    EXPECT_EQ(UInt32((**d).next), 0u);
    EXPECT_EQ(chainTypes(o), (std::vector<SInt32>{1, 4}));
    (**d).reserved[0] = 7;
    addUniversalHandleTypes(o, d);
    EXPECT_EQ((**d).reserved[0], 0) << "reserved words are cleared when added";
    // The second call finds no type 1 left and must change nothing. The chain was 1, 4, 5 after
    // the add, so 4, 5 remains.
    disposeUniversalType(o, 1);
    disposeUniversalType(o, 1);
    EXPECT_EQ(chainTypes(o), (std::vector<SInt32>{4, 5}));
}

// An object with one attachment of every kind of owned block.
OBJ** richObject() {
    OBJ** o = newObj();
    UniObj** list1 = newUniversalHandleTypes(o, kPicListTypeUniversal);
    // 48 bytes come before the entries, then three of 16 bytes each, 96 in all. Resizing may move
    // the block but not the handle, so list1 stays usable while the byte pointer has to be taken
    // afresh afterwards.
    SetHandleSize(reinterpret_cast<Handle>(list1), 48 + 16 * 3);
    // Clears offsets 32 to 95, the end of the head and all three entries. Growing a handle does
    // not promise zeroed bytes, and entry 1 must read as id 0 to count as empty.
    std::memset(bytes(list1) + 32, 0, 16 * 3 + 16);
    (**list1).version = 1;
    put32(list1, kPicListCount, 3);
    put32(list1, 48, HandleToId(handleBlockOf(30, 1)));
    // Entry k starts at 48 + 16 * k, so entry 0 is at 48 and entry 2 at 80; the one skipped is at
    // 64.
    put32(list1, 80, HandleToId(handleBlockOf(12, 2)));
    // entry 1 left empty

    UniObj** hist = newUniversalHandleTypes(o, kHistDeChecksUniversal);
    put32(hist, kDataLength, 64);
    put32(hist, kDataBlock, HandleToId(handleBlockOf(64, 3)));
    // A three-level chain of ownership: the big block names rec, rec names the pixels in its first
    // four bytes, and the attachment names only the big block. A copy or a dispose has to follow
    // the ids all the way down, or it shares or leaks the inner handles.
    Handle big = NewHandleClear(long(kHistBlockSize));
    Handle rec = NewHandleClear(16);
    Handle pixels = handleBlockOf(6 * 4, 4);
    UInt32 id = HandleToId(pixels);
    std::memcpy(*rec, &id, 4);
    id = HandleToId(rec);
    std::memcpy(*big + kHistBlockRecord, &id, 4);
    put32(hist, kDataSecond, HandleToId(big));

    UniObj** cell = newUniversalHandleTypes(o, kCellAid2TypeUniversal);
    Handle list = NewHandleClear(long(kAdjustListSize));
    for (int k = 0; k < kAdjustRecordCount; ++k) {
        Handle r = NewHandleClear(long(kAdjustRecordSize));
        // Record k gets 8 * (k + 1) bytes of data: 8, 16, 24 and so on, with 40 for record 4.
        // Later tests rely on these lengths.
        SInt32 len = 8 * (k + 1);
        std::memcpy(*r + kAdjustRecordDataLength, &len, 4);
        setAdjustData(r, handleBlockOf(len, UInt8(10 * k)));
        setAdjustRecord(list, k, r);
    }
    put32(cell, kCellAidList, HandleToId(list));
    return o;
}

TEST_F(Universal, CopyDuplicatesOwnedBlocksSoTheSourceCanGo) {
    OBJ** a = richObject();
    OBJ** b = newObj();
    newUniversalHandleTypes(b, 4); // replaced by the copy
    ASSERT_EQ(copyUniversalHandle(a, b), 0);
    // Equal chains mean that the type 4 put on the target beforehand is gone, since the source has
    // none: the copy replaces the target's chain instead of adding to it.
    EXPECT_EQ(chainTypes(b), chainTypes(a));
    UniObj** la = getUniversalHandle(a, 2);
    UniObj** lb = getUniversalHandle(b, 2);
    // Different ids at entry 0 show that the picture block was duplicated, not just its id carried
    // over.
    EXPECT_NE(get32(lb, 48), get32(la, 48));
    EXPECT_EQ(get32(lb, 64), 0u) << "the empty entry stays empty";
    EXPECT_EQ(getObjUniversalHandleSize(b), getObjUniversalHandleSize(a));
    // Freeing the source leaves the copy's blocks intact (the sanitizer sees any sharing).
    disposeObj(a);
    Handle pic = handleAt(getUniversalHandle(b, 2), 48);
    ASSERT_TRUE(pic);
    // The picture in entry 0 was filled with seed 1, so its first byte is 1.
    EXPECT_EQ((*pic)[0], 1);
    Handle list = handleAt(getUniversalHandle(b, 9), kCellAidList);
    ASSERT_TRUE(validAdjustList(list));
    // Record 4 was built with 8 * (4 + 1) = 40 bytes.
    EXPECT_EQ(adjustDataLength(adjustRecord(list, 4)), 40);
}

// The single-type copy goes through a different entry point, so it needs its own proof that the
// data block gets a new id and keeps its 64 bytes.
TEST_F(Universal, CopyOfOneTypeOwnsItsBlocksToo) {
    OBJ** a = richObject();
    OBJ** b = newObj();
    copyUniversalHandleType(a, b, kHistDeChecksUniversal);
    UniObj** hb = getUniversalHandle(b, kHistDeChecksUniversal);
    ASSERT_TRUE(hb);
    EXPECT_NE(get32(hb, kDataBlock), get32(getUniversalHandle(a, kHistDeChecksUniversal), kDataBlock));
    EXPECT_EQ(getHandleSize(handleAt(hb, kDataBlock)), 64);
}

TEST_F(Universal, CopyStopsWithMinusTwoWhenMemoryIsShort) {
    // The source is built before memory is limited, so only the copy runs into the shortage. Its
    // first attachment with pictures takes 96 + 30 + 12 = 138 of the 200 bytes; the 62 left are
    // too few for the 92 of the next one.
    OBJ** a = richObject();
    OBJ** b = newObj();
    gQuit = 1;
    setFreeMemory(kMemoryReserve + 200); // the first record fits, its picture blocks do too, the rest not
    short r = copyUniversalHandle(a, b);
    EXPECT_EQ(r, -2);
    // The check asks only for a shorter chain: after a failure the target may hold the attachments
    // copied so far.
    EXPECT_LT(chainTypes(b).size(), chainTypes(a).size());
}

TEST_F(Universal, PackCopyRemembersChildrenInsteadOfCopyingThem) {
    OBJ** a = newObj();
    UniObj** pack = newUniversalHandleTypes(a, SymbolObjTypeUniversal);
    ASSERT_TRUE(pack);
    SetHandleSize(reinterpret_cast<Handle>(pack), long(kPackHeadSize + 2 * kPackEntrySize));
    std::memset(bytes(pack) + kPackHeadSize, 0, 2 * kPackEntrySize);
    put32(pack, kPackCount, 2);
    // unused
    OBJ** child = asObj(NewHandleClear(kObjBaseSize));
    (**child).rect = Rect{10, 20, 40, 70};
    (**child).flags = 0x1234;
    put32(pack, kPackHeadSize + kPackInstance, HandleToId(asHandle(child)));
    put32(pack, kPackHeadSize + kPackPlacedCenter, 0x00050006);
    OBJ** b = newObj();
    ASSERT_EQ(copyUniversalHandle(a, b), 0);
    UniObj** pb = getUniversalHandle(b, SymbolObjTypeUniversal);
    // The copied entry has no instance, so two packs can't both own, and later both free, the same
    // child. What is kept instead is the child's flags and its frame size: for the rectangle 10,
    // 20, 40, 70 the width is 70 - 20 = 50 and the height 40 - 10 = 30.
    EXPECT_EQ(get32(pb, kPackHeadSize + kPackInstance), 0u);
    EXPECT_EQ(get32(pb, kPackHeadSize + kPackNgFrameFlags), 0x1234u);
    EXPECT_EQ(get16(pb, kPackHeadSize + kPackNgFrameWidth), 50);
    EXPECT_EQ(get16(pb, kPackHeadSize + kPackNgFrameHeight), 30);
    EXPECT_EQ(get32(pb, kPackHeadSize + kPackPlacedCenter), 0u);
    // Erasing the pack erases its child instance (the fixture checks nothing is left).
}

// The stored size counts the attachment plus chosen blocks, not everything it owns: for the type
// 10 attachment only the 64 data bytes are added to its 92, and the nested second block is left
// out.
TEST_F(Universal, StoredSizes) {
    OBJ** o = richObject();
    long pics = 96 + 30 + 12; // handle plus its pictures
    long hist = 92 + 64;      // handle plus the data length
    // The data lengths 8 to 40 add up to 120, so this comes to 84 + 8898 + 120 = 9102. With 138
    // and 156 for the others and 12 on top, the whole object gives 9408.
    long cell = 84 + 8898 + 8 * (1 + 2 + 3 + 4 + 5);
    EXPECT_EQ(getUniversalHandleSize(getUniversalHandle(o, 2)), pics);
    EXPECT_EQ(getUniversalHandleSize(getUniversalHandle(o, 10)), hist);
    EXPECT_EQ(getUniversalHandleSize(getUniversalHandle(o, 9)), cell);
    EXPECT_EQ(getObjUniversalHandleSize(o), pics + hist + cell + 12);
}

TEST_F(Universal, StampInfoKeepsTheDataAfterItsText) {
    OBJ** o = newObj();
    char out[64];
    EXPECT_FALSE(getStampInfoUniversal(o, 0, out, sizeof out));
    // The length passed includes the terminator: 6 for the five letters of "hello". The text
    // starts at offset 32, so whatever follows it starts at 38.
    setStampInfoUniversal(o, 0, 6, "hello");
    // An owner appends data after the text.
    UniObj** u = getUniversalHandle(o, kStampInfoTypeUniversal);
    SetHandleSize(reinterpret_cast<Handle>(u), 32 + 6 + 3);
    std::memcpy(bytes(u) + 38, "XYZ", 3);
    setStampInfoUniversal(o, 0, 9, "longer!!");
    // Looked up again because setting a longer text may have put a new handle in the chain. The
    // text now takes 9 bytes, so the appended data has moved from 38 to 32 + 9 = 41.
    u = getUniversalHandle(o, kStampInfoTypeUniversal);
    EXPECT_EQ(sizeOf(u), 32 + 9 + 3);
    EXPECT_EQ(std::memcmp(bytes(u) + 41, "XYZ", 3), 0);
    ASSERT_TRUE(getStampInfoUniversal(o, 0, out, sizeof out));
    EXPECT_STREQ(out, "longer!!");
    // A failed allocation changes nothing.
    setFreeMemory(0);
    gQuit = 1;
    setStampInfoUniversal(o, 0, 3, "no");
    EXPECT_EQ(getUniversalHandle(o, kStampInfoTypeUniversal), u);
}

TEST_F(Universal, AByteStringPayloadReplacesTheAttachmentOnlyOnceTheNewOneExists) {
    OBJ** o = newObj();
    newUniversalHandleTypes(o, 1);
    // A missing attachment gives no value at all, while an attachment with no payload gives an
    // empty vector, as checked further down. Callers must keep the two cases apart.
    EXPECT_FALSE(getUniversalPayload(o, kThroughHoleTypeUniversal));
    const std::vector<std::uint8_t> first{1, 2, 3, 4, 5};
    ASSERT_TRUE(setUniversalPayload(o, kThroughHoleTypeUniversal, first));
    UniObj** u = getUniversalHandle(o, kThroughHoleTypeUniversal);
    ASSERT_TRUE(u);
    // The payload follows a 32-byte head, and its length is not passed separately: five bytes make
    // a handle of 37.
    EXPECT_EQ(sizeOf(u), 32 + 5);
    EXPECT_EQ((**u).version, 0);
    EXPECT_EQ(getUniversalPayload(o, kThroughHoleTypeUniversal), first);
    // Replacing keeps one attachment of the type, at the end of the chain.
    (**u).version = 3;
    const std::size_t live = HandleTable::instance().liveCount();
    ASSERT_TRUE(setUniversalPayload(o, kThroughHoleTypeUniversal, {}));
    EXPECT_EQ(HandleTable::instance().liveCount(), live);
    EXPECT_EQ(chainTypes(o), (std::vector<SInt32>{1, kThroughHoleTypeUniversal}));
    // The version set to 3 above is back at 0, so replacing starts from a fresh head and carries
    // nothing over from the old one.
    EXPECT_EQ((**getUniversalHandle(o, kThroughHoleTypeUniversal)).version, 0);
    EXPECT_EQ(getUniversalPayload(o, kThroughHoleTypeUniversal), std::vector<std::uint8_t>{});
    // A failed allocation changes nothing.
    ASSERT_TRUE(setUniversalPayload(o, kThroughHoleTypeUniversal, first));
    // Taken again after the last successful set, since that call replaced the handle. The failed
    // call below must leave exactly this one attached, with its payload unchanged.
    u = getUniversalHandle(o, kThroughHoleTypeUniversal);
    setFreeMemory(0);
    gQuit = 1;
    EXPECT_FALSE(setUniversalPayload(o, kThroughHoleTypeUniversal, std::vector<std::uint8_t>(4096, 7)));
    EXPECT_EQ(getUniversalHandle(o, kThroughHoleTypeUniversal), u);
    EXPECT_EQ(getUniversalPayload(o, kThroughHoleTypeUniversal), first);
    EXPECT_FALSE(setUniversalPayload(nullptr, kThroughHoleTypeUniversal, first));
}

TEST_F(Universal, PackageName) {
    OBJ** o = newObj();
    // Starts with junk to show that a failed lookup still empties the buffer, so a caller that
    // ignores the result does not read old text.
    char out[64] = "junk";
    EXPECT_FALSE(getPackageNameFromObject(o, out, sizeof out));
    EXPECT_STREQ(out, "");
    setPackageNameToObject(o, "SOT-23");
    // Six letters plus 33, that is the 32-byte head and one terminator.
    EXPECT_EQ(sizeOf(getUniversalHandle(o, kPackageNameTypeUniversal)), 6 + 33);
    ASSERT_TRUE(getPackageNameFromObject(o, out, sizeof out));
    EXPECT_STREQ(out, "SOT-23");
    // Exactly 33 bytes: an attachment with an empty name.
    SetHandleSize(reinterpret_cast<Handle>(getUniversalHandle(o, kPackageNameTypeUniversal)), 33);
    EXPECT_TRUE(getPackageNameFromObject(o, out, sizeof out));
    EXPECT_STREQ(out, "");
    // A name without a terminator is read only as far as the handle goes.
    UniObj** u = getUniversalHandle(o, kPackageNameTypeUniversal);
    // 36 bytes leave room for four letters and no terminator, so the reader has to take its limit
    // from the handle size and end the string itself.
    SetHandleSize(reinterpret_cast<Handle>(u), 36);
    std::memcpy(bytes(u) + 32, "ABCD", 4);
    EXPECT_TRUE(getPackageNameFromObject(o, out, sizeof out));
    EXPECT_STREQ(out, "ABCD");
    // Setting an empty name removes the attachment rather than storing an empty one.
    setPackageNameToObject(o, "");
    EXPECT_EQ(getUniversalHandle(o, kPackageNameTypeUniversal), nullptr);
}

TEST_F(Universal, BarcodeKinds) {
    // The range runs past the barcode kinds on both sides and includes the gap at 206, so a plain
    // range check in isBarcodeType would fail here.
    for (int kind = 200; kind <= 210; ++kind) {
        bool barcode = kind == 204 || kind == 205 || kind == 207 || kind == 208;
        EXPECT_EQ(isBarcodeType(kind), barcode ? 1 : 0) << kind;
    }
    OBJ** o = newObj();
    (**o).kind = kKindBCQR;
    EXPECT_TRUE(isBarcodeObject(o));
    (**o).kind = kKindEP;
    EXPECT_FALSE(isBarcodeObject(o));
    EXPECT_FALSE(isBarcodeObject(nullptr));
}

TEST_F(Universal, SeparatedInspectionTargets) {
    OBJ** o = newObj();
    Handle prefs = NewHandleClear(2100);
    gPreH = prefs;
    (*prefs)[kPrefMachineNumber] = 2;
    struct {
        UInt8 flags, number;
        bool target;
    } cases[] = {{0, 1, true}, {2, 0, true}, {2, 2, true}, {2, 1, false}, {2, 3, false}, {1, 3, true}};
    // This machine is number 2. With flags 0 or 1 the object's number doesn't matter; with flags 2
    // an object is a target if its number is 0, meaning unset, or 2, so 1 and 3 are left to
    // others.
    for (auto c : cases) {
        (*prefs)[kPrefSeparatedFlags] = char(c.flags);
        (**o).machineNo = c.number;
        EXPECT_EQ(bool(isTargetObjectOfSeparatedInspection(o)), c.target)
            << int(c.flags) << " " << int(c.number);
    }
    // The global is cleared before the handle is disposed, so that it does not point to freed
    // preferences.
    gPreH = nullptr;
    DisposeHandle(prefs);
}

TEST_F(Universal, MachineNumberSettersSkipMarkersAndKado) {
    int redraws = 0;
    // The hook holds a reference to a local counter, so it must not be called once this test has
    // returned.
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().redrawCellMap = [&] { ++redraws; };
    auto v = makeList(5);
    for (auto o : v) (**o).moveX = 100, (**o).moveY = 200;
    (**v[1]).kind = -1;
    (**v[2]).kind = kKindKADO;
    (**v[4]).moveX = 101;
    // Of the five objects, v[1] has a negative kind, v[2] is KADO and v[4] is off by one in moveX.
    // Only v[0] and v[3] take the number, which makes upeddata 2, while the map is redrawn once
    // for the whole call.
    setMachineNumberAt(100, 200, 3);
    EXPECT_EQ((**v[0]).machineNo, 3);
    EXPECT_EQ((**v[1]).machineNo, 0);
    EXPECT_EQ((**v[2]).machineNo, 0);
    EXPECT_EQ((**v[3]).machineNo, 3);
    EXPECT_EQ((**v[4]).machineNo, 0);
    EXPECT_EQ(upeddata, 2);
    EXPECT_EQ(redraws, 1);

    for (auto o : v) (**o).blockNo = 1;
    (**v[4]).blockNo = 2;
    setMachineNumberInBlock(1, 2);
    EXPECT_EQ(getMachineNumberInBlock(1), 2);
    // 0 is the answer both for a block whose object has no number and, on the next line, for a
    // block without objects.
    EXPECT_EQ(getMachineNumberInBlock(2), 0);
    EXPECT_EQ(getMachineNumberInBlock(9), 0);

    // Active cells and every object of a block that holds one.
    (**v[4]).flags |= kObjFlagActiveCell;
    (**v[3]).blockNo = 2;
    // Only v[4] is active, but v[3] now shares its block 2 and gets the number too. v[0] is in
    // block 1 and keeps the 2 set before.
    setMachineNumberOfActiveCell(1);
    EXPECT_EQ((**v[4]).machineNo, 1);
    EXPECT_EQ((**v[3]).machineNo, 1);
    EXPECT_EQ((**v[0]).machineNo, 2);
}

TEST_F(Universal, SelectMachineNumberFromThePopUp) {
    auto v = makeList(2);
    (**v[0]).machineNo = 2;
    std::string items;
    int checked = 0, answer = 0;
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().popUpMachineNumber = [&](std::string_view i,
                                                                                    int c) {
        items = std::string(i);
        checked = c;
        return answer;
    };
    // An answer of 0 means that nothing was chosen, and the object keeps its number. Menu items
    // count from 1 with Unset first, so machine number 2 has item 3 checked.
    EXPECT_EQ(selectMachineNumber(0, v[0]), 0);
    EXPECT_EQ(items, "Unset;AOI #1;AOI #2;AOI #3");
    EXPECT_EQ(checked, 3);
    answer = 1;
    // Item n stores machine number n - 1, so item 1 resets v[0] to 0. The other object is not
    // touched.
    EXPECT_EQ(selectMachineNumber(0, v[0]), 1);
    EXPECT_EQ((**v[0]).machineNo, 0) << "item 1 is Unset";
    EXPECT_EQ((**v[1]).machineNo, 0);
    (**v[1]).kind = -2;
    // The menu would still answer 1 here, so the result 0 comes from the object being a marker,
    // not from the choice.
    EXPECT_EQ(selectMachineNumber(0, v[1]), 0) << "markers have no machine number";
    EXPECT_EQ(selectMachineNumber(0, nullptr), 0);
}

} // namespace
