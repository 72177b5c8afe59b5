// Deep copies, record exchange and the paste buffer.
#include <cstring>

#include "model/objects/tests/object_images.h"
#include "model/objects/tests/store_fixture.h"

namespace {

using q7n::HandleToId;
using q7n::test::deepImage;
using q7n::test::fillRichObject;
using q7n::test::patternHandle;
using q7n::test::StoreTest;
using namespace q7n::obj;

class ObjCopy : public StoreTest {
protected:
    q7n::test::FakeClock clock;
};

// The fields a copy starts without, as offset and width.
struct Cleared {
    std::size_t at;
    std::size_t width;
};
constexpr Cleared kValueFieldsCleared[] = {
    {132, 4}, {166, 4}, {178, 4}, {202, 2}, {220, 4}, {224, 4}, {264, 4}, {380, 2}, {382, 2},
    {394, 4}, {398, 4}, {422, 4}, {426, 4}, {434, 2}, {436, 4}, {462, 1}, {463, 1},
};
// Point memory (+166) holds results of the last run and is not among them.
constexpr std::size_t kOwnedHandleFields[] = {80, 84, 92, 98, 120, 124, 162};

// Reads through memcpy because some of the offsets, 98 and 162 among them, are not multiples of 4.
UInt32 word(OBJ** o, std::size_t at) {
    UInt32 v;
    std::memcpy(&v, reinterpret_cast<char*>(*o) + at, 4);
    return v;
}

TEST_F(ObjCopy, CopyIsFieldIdenticalExceptWhatACopyStartsWithoutAndSourceIsUnchanged) {
    OBJ** src = newObj();
    fillRichObject(src, 5);
    const auto srcBefore = deepImage(src);
    // The copy goes into the scratch list, so it does not appear among the objects of the source's
    // side.
    OBJ** dst = newObj(&gObj[kSideScratch]);
    ASSERT_TRUE(copyObj(src, dst));

    EXPECT_EQ(deepImage(src), srcBefore) << "the source is unchanged";
    EXPECT_NE(ReadOKPicture(src), nullptr) << "the source keeps its OK picture";
    ASSERT_NE(getObjNotePtr(src), nullptr);
    EXPECT_STREQ(getObjNotePtr(src), "check the solder");

    // The same object built again, less what a copy starts without, is what the copy must be.
    OBJ** ref = newObj(&gObj[kSideScratch]);
    fillRichObject(ref, 5);
    // Note, OK picture and point memory are released by their own functions first. Zeroing the raw
    // fields below would otherwise drop a handle, such as the one at +166, without freeing its
    // block.
    clearObjNotePtr(ref);
    ClearOKPicture(ref);
    disposePointMemHandle(ref);
    for (const Cleared& c : kValueFieldsCleared)
        std::memset(reinterpret_cast<char*>(*ref) + c.at, 0, c.width);
    // The images are equal although the handle fields of the two records differ, as checked below,
    // so deepImage compares what the handles hold and not their ids.
    EXPECT_EQ(deepImage(dst), deepImage(ref));

    for (const Cleared& c : kValueFieldsCleared) {
        const auto* b = reinterpret_cast<const UInt8*>(*dst) + c.at;
        for (std::size_t i = 0; i < c.width; ++i) EXPECT_EQ(b[i], 0) << "+" << c.at;
    }
    for (std::size_t at : kOwnedHandleFields) {
        EXPECT_NE(word(dst, at), 0u) << "+" << at << " was copied";
        EXPECT_NE(word(dst, at), word(src, at)) << "+" << at << " is a handle of the copy's own";
    }
    // Equal ids would mean that both objects own the same picture, and erasing them would free it
    // twice.
    for (int i = 0; i < (**src).picNum; ++i) EXPECT_NE(picSlotId(dst, i), picSlotId(src, i));
    EXPECT_EQ(ReadOKPicture(dst), nullptr);
    EXPECT_EQ(getObjNotePtr(dst), nullptr);
    EXPECT_EQ(std::memcmp((**dst).objId, (**src).objId, 16), 0) << "a copy keeps the object id";
    EXPECT_EQ(prev(dst), nullptr) << "the copy keeps its own previous link";
}

TEST_F(ObjCopy, CopyingOverARecordFreesWhatItHeld) {
    OBJ** a = newObj();
    fillRichObject(a, 1, 3);
    OBJ** b = newObj();
    fillRichObject(b, 9, 1);
    // The source comes first and the destination second. Here b loses its single picture and takes
    // three from a, and the next call brings the three back over a.
    ASSERT_TRUE(copyObj(a, b));
    // A second copy over the first must not leave the first copy's handles behind; the
    // fixture's handle count at the end tells.
    ASSERT_TRUE(copyObj(b, a));
    EXPECT_EQ(+(**a).picNum, 3);
}

TEST_F(ObjCopy, StampNameDataTravelsAsItIs) {
    OBJ** stamp = newObj();
    // The name has 11 characters, so 12 bytes include the closing zero that the string comparison
    // below depends on.
    Handle name = NewHandle(12);
    std::memcpy(*name, "PARTS:R0603", 12);
    (**stamp).dataHandle = HandleToId(name);
    OBJ** copy = newObj(&gObj[kSideScratch]);
    ASSERT_TRUE(copyObj(stamp, copy));
    ASSERT_NE(dataHandle(copy), nullptr);
    EXPECT_NE(dataHandle(copy), name);
    EXPECT_STREQ(*dataHandle(copy), "PARTS:R0603");
}

TEST_F(ObjCopy, PackCopyKeepsItsPictureCountWithEmptySlots) {
    OBJ** pack = newObj();
    (**pack).kind = kKindPACK;
    addPic(pack, makePic(20, 1));
    addPic(pack, makePic(20, 2));
    // A pack borrows some pictures: an empty slot within the count.
    PicHandle first = picSlot(pack, 0);
    setPicSlotId(pack, 0, 0);
    DisposeHandle(reinterpret_cast<Handle>(first));
    OBJ** copy = newObj(&gObj[kSideScratch]);
    ASSERT_TRUE(copyObj(pack, copy));
    // The count stays 2 although one slot is empty. Closing the gap would move the second picture
    // to index 0.
    EXPECT_EQ(+(**copy).picNum, 2);
    EXPECT_EQ(picSlot(copy, 0), nullptr);
    ASSERT_NE(picSlot(copy, 1), nullptr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(picSlot(copy, 1))), 20);
}

TEST_F(ObjCopy, AllocationFailureReturnsToTheCallerWithoutEndingTheProgram) {
    int quits = 0;
    // Counts attempts to end the program, so the test can show that a failed copy comes back as a
    // plain false.
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().forceQuit = [&] { ++quits; };
    presenter.answer = 0; // the low-memory alert: go on
    OBJ** src = newObj();
    fillRichObject(src, 3);
    // The old error picture is disposed before its field is overwritten, so that no block is left
    // without an owner.
    disposeErrPic(src);
    setField(src, kObjErrPic, patternHandle(200000, 7));
    const auto before = deepImage(src);
    OBJ** dst = newObj(&gObj[kSideScratch]);
    // The error picture needs 200000 bytes and 100000 are left above the reserve, so the copy
    // fails on that picture even if smaller blocks still fit.
    setFreeMemory(kMemoryReserve + 100000);

    EXPECT_FALSE(copyObj(src, dst));
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(alerts("ExitToShell"), 0);
    EXPECT_TRUE(logged("Object copy Error"));
    // Memory is given back before the comparison, so that the checks themselves do not run short.
    setFreeMemory(std::int64_t(1) << 40);
    EXPECT_EQ(deepImage(src), before) << "the source is untouched";
    EXPECT_EQ(errPic(dst), nullptr);
    // The half-made copy owns only its own handles: erasing both frees each handle once.
}

// Edits of every kind a window makes: plain fields, the values a copy clears, pictures, the
// owned handles, the NG hole list, the note, the OK picture and the attachments.
void editEverything(OBJ** o) {
    (**o).rect = Rect{1, 2, 3, 4};
    (**o).kind = kKindCHIP;
    // Exclusive or with a value other than zero changes a byte whatever it held, so the edit
    // cannot leave the object as it was by chance.
    for (std::size_t at :
         {std::size_t(kObjRunWords220), std::size_t(kObjOriginalCentreX), std::size_t(kObjMachineNo)})
        reinterpret_cast<UInt8*>(*o)[at] ^= 0x5A;
    addPic(o, reinterpret_cast<PicHandle>(patternHandle(44, 0x51)));
    disposePolyHandle(o);
    // The old block is freed before the new one takes its field, for point memory just as for the
    // other replaced handles.
    disposePointMemHandle(o);
    setField(o, kObjPointMem, patternHandle(12, 0x33));
    setObjNotePtr(o, "edited");
    ClearOKPicture(o);
    setObjName(o, "renamed");
    disposeUniversalHandle(o);
}

TEST_F(ObjCopy, BackupRestoresTheObjectByteForByteAndCanRestoreAgain) {
    // Created first so that the object has a predecessor. Restoring must bring back the contents
    // without disturbing this link.
    OBJ** neighbour = newObj();
    OBJ** o = newObj();
    fillRichObject(o, 5, 3);
    const auto before = deepImage(o);
    // A backup has to keep more than copyObj does: note, OK picture and point memory, which a
    // plain copy starts without, must come back as well.
    ObjectBackup backup(o);
    ASSERT_TRUE(backup.ok());
    EXPECT_EQ(deepImage(o), before) << "taking the backup leaves the object alone";

    editEverything(o);
    // Guards the test itself: without a real difference the comparison after the restore would
    // prove nothing.
    ASSERT_NE(deepImage(o), before);
    ASSERT_TRUE(backup.restore());
    EXPECT_EQ(deepImage(o), before) << "hole list, note and OK picture included";
    EXPECT_EQ(prev(o), neighbour) << "the object keeps its place in the list";
    ASSERT_NE(getObjNotePtr(o), nullptr);
    EXPECT_STREQ(getObjNotePtr(o), "check the solder");

    // The backup still holds its own blocks: a second Cancel after more edits works the same.
    editEverything(o);
    ASSERT_TRUE(backup.restore());
    EXPECT_EQ(deepImage(o), before);
}

TEST_F(ObjCopy, BackupThatGoesWithoutRestoreLeavesTheEditedObject) {
    OBJ** o = newObj();
    fillRichObject(o, 7);
    std::vector<UInt8> edited;
    {
        // The inner block ends the life of the backup before the object is compared, so its
        // clean-up is part of what is tested.
        ObjectBackup backup(o);
        ASSERT_TRUE(backup.ok());
        editEverything(o);
        edited = deepImage(o);
    }
    // The erased copy owned duplicates only; the fixture's handle count tells whether it freed
    // anything twice or left anything behind.
    EXPECT_EQ(deepImage(o), edited);
    EXPECT_STREQ(getObjNotePtr(o), "edited");
}

TEST_F(ObjCopy, BackupWithoutObjectOrMemoryKeepsNothing) {
    ObjectBackup none(nullptr);
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(none.restore());

    presenter.answer = 0; // the low-memory alert: go on
    OBJ** o = newObj();
    fillRichObject(o, 3);
    disposePointMemHandle(o);
    // Point memory is the block made too large because a plain copy leaves it out. The failure
    // thus shows that the backup tries to keep it: 200000 bytes against 100000 above the reserve.
    setField(o, kObjPointMem, patternHandle(200000, 7));
    const auto before = deepImage(o);
    setFreeMemory(kMemoryReserve + 100000);
    ObjectBackup shortOfMemory(o);
    setFreeMemory(std::int64_t(1) << 40);
    EXPECT_FALSE(shortOfMemory.ok());
    // A backup that failed halfway must refuse to restore, or it would overwrite the object with
    // incomplete contents.
    EXPECT_FALSE(shortOfMemory.restore());
    EXPECT_EQ(deepImage(o), before);
}

TEST_F(ObjCopy, CopyStateHandleCarriesDataBlockFieldsAndRecords) {
    OBJ** a = newObj();
    fillRichObject(a, 2);
    (**a).blockNo = 7;
    (**a).blockFlags = kObjBlockFlagOwnZ;
    (**a).zMovePoint = 12345;
    OBJ** b = newObj();
    // Zero means success here, unlike copyObj, which returns true.
    EXPECT_EQ(copyStateHandle(a, b), 0);
    EXPECT_EQ(+(**b).blockNo, 7);
    EXPECT_EQ(+(**b).blockFlags, kObjBlockFlagOwnZ);
    EXPECT_EQ(+(**b).zMovePoint, 12345);
    ASSERT_NE(getObjInfoHandle(b), nullptr);
    // The number comes from the information record that fillRichObject put on a. The record
    // travels, while the note below stays with the source.
    EXPECT_EQ(getObjNumber(b), 4711);
    EXPECT_EQ(getObjNotePtr(b), nullptr);
    EXPECT_NE(getObjNotePtr(a), nullptr);
    ASSERT_NE(blockMarker(b), nullptr);
    // The marker is a block of b's own, so either object can be erased without touching the
    // other's.
    EXPECT_NE(blockMarker(b), blockMarker(a));
    EXPECT_EQ(GetHandleSize(pastResult(b)), kPastResultSize);
}

// ---- Exchange ---------------------------------------------------------------------------------

TEST_F(ObjCopy, SwapExchangesContentsAndSizesButNotLinks) {
    auto v = makeList(3);
    OBJ** a = v[0];
    OBJ** c = v[2];
    // Five pictures make this record larger than c's, so the exchange has to resize both handles.
    fillRichObject(a, 11, 5);
    (**a).undoPartner = 77;
    (**c).undoPartner = 88;
    const auto imageA = deepImage(a);
    const auto imageC = deepImage(c);
    const long sizeA = GetHandleSize(asHandle(a));
    const long sizeC = GetHandleSize(asHandle(c));
    // With equal sizes the size checks after the exchange would pass even if nothing had been
    // exchanged.
    ASSERT_NE(sizeA, sizeC);

    ASSERT_TRUE(swapObj(a, c));
    // The images match although undoPartner is 77 in one record and 88 in the other, so deepImage
    // leaves that field out and it is checked separately below.
    EXPECT_EQ(deepImage(a), imageC);
    EXPECT_EQ(deepImage(c), imageA);
    EXPECT_EQ(GetHandleSize(asHandle(a)), sizeC);
    EXPECT_EQ(GetHandleSize(asHandle(c)), sizeA);
    EXPECT_EQ(+(**a).undoPartner, 77u);
    EXPECT_EQ(+(**c).undoPartner, 88u);
    // The stamp numbers move with the contents while the handles keep their places, so the
    // expected ends are read from the records after the exchange.
    EXPECT_EQ(order(), (std::vector<int>{(**a).stampNo, 2, (**c).stampNo}));
    EXPECT_EQ(next(a), v[1]);
    EXPECT_EQ(prev(c), v[1]);

    ASSERT_TRUE(swapObj(a, c));
    EXPECT_EQ(deepImage(a), imageA) << "the exchange is its own inverse";
}

TEST_F(ObjCopy, SwapWithoutMemoryChangesNothing) {
    auto v = makeList(2);
    fillRichObject(v[0], 4);
    const auto a = deepImage(v[0]);
    const auto b = deepImage(v[1]);
    presenter.answer = 0;
    // Just 100 bytes above the reserve is too little for the exchange. It must fail before either
    // record is altered, as both images are compared afterwards.
    setFreeMemory(kMemoryReserve + 100);
    EXPECT_FALSE(swapObj(v[0], v[1]));
    setFreeMemory(std::int64_t(1) << 40);
    EXPECT_EQ(deepImage(v[0]), a);
    EXPECT_EQ(deepImage(v[1]), b);
}

// ---- Paste buffer -----------------------------------------------------------------------------

struct PasteCase {
    SInt16 kind;
    bool pictureLock;
    SInt16 pastedKind;
    short pastedPictures;
};

class PasteBuffer : public ObjCopy, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteBuffer, CopyEntersTheBufferInItsPastedForm) {
    const PasteCase& c = GetParam();
    OBJ** src = newObj();
    fillRichObject(src, 6, 2);
    (**src).kind = c.kind;
    (**src).flags = c.pictureLock ? UInt32(kObjFlagStampPicLocked) : 0u;
    const auto before = deepImage(src);

    ASSERT_TRUE(toPasteObj(src));
    OBJ** pasted = getPasteObj();
    // One object went in, so the buffer must hold a single entry with nothing after it.
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(next(pasted), nullptr);
    EXPECT_EQ(+(**pasted).kind, c.pastedKind);
    // The source has two pictures. They follow it into the buffer when the lock is set, and
    // otherwise the pasted object has none.
    EXPECT_EQ(+(**pasted).picNum, c.pastedPictures);
    EXPECT_EQ(errPic(pasted), nullptr);
    EXPECT_EQ(pastResult(pasted), nullptr);
    const UInt8 zeros[16] = {};
    EXPECT_EQ(std::memcmp((**pasted).objId, zeros, 16), 0)
        << "what is placed from the buffer is a new object";
    EXPECT_EQ(deepImage(src), before);
}

// Kinds -1, -3, 128 and 132 turn into rectangles, while 133 and chips keep their kind. Both lock
// states occur among the converted kinds, so the number of pictures is seen to follow the lock and
// not the conversion.
INSTANTIATE_TEST_SUITE_P(Kinds, PasteBuffer,
                         ::testing::Values(PasteCase{-1, true, kKindRECT, 2},
                                           PasteCase{-3, false, kKindRECT, 0},
                                           PasteCase{128, false, kKindRECT, 0},
                                           PasteCase{132, true, kKindRECT, 2}, PasteCase{133, false, 133, 0},
                                           PasteCase{kKindCHIP, true, kKindCHIP, 2}));

TEST_F(ObjCopy, PasteRectIsTheUnionAndEmptyBufferGivesZeros) {
    // Starts at ones, so a call that left the rectangle alone would not pass for one that wrote
    // zeros.
    Rect r{1, 1, 1, 1};
    getPasteRect(&r);
    // The combined bits are zero only if all four edges are zero.
    EXPECT_EQ(r.top | r.left | r.bottom | r.right, 0);
    OBJ** a = newObj();
    (**a).rect = Rect{10, 20, 30, 40};
    OBJ** b = newObj();
    (**b).rect = Rect{5, 35, 25, 60};
    ASSERT_TRUE(toPasteObj(a));
    // The second call adds to the buffer and does not replace the first object, which is why the
    // union covers both.
    ASSERT_TRUE(toPasteObj(b));
    getPasteRect(&r);
    // Top and left take the smaller values, 5 and 20, and bottom and right the larger, 30 and 60.
    // The edges come from different objects, so neither rectangle alone would satisfy the checks.
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.bottom, 30);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(countObj(kSidePaste), 2);
    clearPasteObj();
    EXPECT_EQ(getPasteObj(), nullptr);
}

} // namespace
