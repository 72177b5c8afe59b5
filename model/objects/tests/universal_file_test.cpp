// The on-file form of attachments: exact bytes, round trips of every type, and damaged blocks.
#include <cmath>
#include <cstring>
#include <limits>

#include "model/objects/tests/store_fixture.h"
#include "model/objects/universal_impl.h"
#include "platform/system/byte_order.h"

namespace {

using q7n::HandleTable;
using q7n::HandleToId;
using q7n::model::MemorySink;
using q7n::model::MemorySource;
using q7n::test::StoreTest;
using namespace q7n::obj;
using namespace q7n::uni;
using Bytes = std::vector<std::uint8_t>;

// Writes an object's chain of attachments into a block of bytes in memory and reads such blocks
// back into fresh objects, checking exact layout, round trips, version rules and the refusal of
// damaged input. Helpers build records with patterned contents, and normalized() turns a record
// and the blocks it owns into bytes that can be compared between objects. The damage tests cut or
// patch a block that was written correctly and expect the result -1. Objects are left for
// StoreTest's TearDown, which resets the program state and then compares the number of live
// handles.
class UniFile : public StoreTest {
protected:
    // Expects the write to succeed; tests of failing writes call writeObjUniversalHandle with a
    // sink of their own.
    Bytes write(OBJ** o) {
        MemorySink sink;
        EXPECT_EQ(writeObjUniversalHandle(o, sink), 0);
        return sink.bytes();
    }
    // Reads a block into a fresh object; the result code in *result.
    OBJ** read(const Bytes& b, short* result, std::uint32_t feature = 0x100, std::int64_t left = -1) {
        OBJ** o = newObj();
        MemorySource src(b);
        // A negative count means the whole block. Any other value plays a caller whose count of
        // bytes left disagrees with the length of the source.
        left_ = left < 0 ? std::int64_t(b.size()) : left;
        *result = readObjUniversalHandle(o, src, &left_, &feature);
        return o;
    }
    // Holds the bytes left over by the latest read; the next read overwrites it.
    std::int64_t left_ = 0;
};

// Builds a record whose 32-byte header is zero but for type and version and whose body has the
// pattern i * 7 + type. Where the body holds counts, data lengths or handle ids, the caller must
// set them before writing, or the pattern would be taken for real values. The object's chain takes
// the record over.
UniObj** attach(OBJ** o, SInt32 type, long size, SInt32 version = 0) {
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(size));
    for (long i = 32; i < size; ++i) bytes(u)[i] = UInt8(i * 7 + type);
    (**u).type = type;
    (**u).version = version;
    addUniversalHandleTypes(o, u);
    return u;
}

// The bytes go up in steps of 3 from the seed and wrap, so blocks with different seeds can be told
// apart. Callers store the id of the result in a record, which then owns the block.
Handle blockOf(long n, UInt8 seed) {
    Handle h = NewHandle(n);
    for (long i = 0; i < n; ++i) (*h)[i] = char(seed + 3 * i);
    return h;
}

// The record with its handle ids zeroed, followed by the contents of the blocks it owns, so
// that two objects can be compared byte for byte.
Bytes normalized(UniObj** u) {
    // Works on a copy, so zeroing the ids does not cut the object off from its blocks.
    Bytes b(bytes(u), bytes(u) + sizeOf(u));
    auto zero = [&](std::size_t at) {
        // Records vary in length, so a field that would lie past the end is skipped.
        if (at + 4 <= b.size()) std::memset(b.data() + at, 0, 4);
    };
    auto append = [&](Handle h) {
        if (h)
            b.insert(b.end(), reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
        // The end byte is added for a missing block too, so an empty entry in the middle of a list
        // still takes its place in the comparison.
        b.push_back(0xEE);
    };
    zero(28);
    switch ((**u).type) {
    case kPicListTypeUniversal:
        // A version 1 list has entries of 16 bytes starting at 48, each with a picture handle id
        // in front; other versions hold a single data block.
        if ((**u).version == 1) {
            for (long i = 0; i < pictureListCount(u); ++i) {
                append(handleAt(u, 48 + 16 * std::size_t(i)));
                zero(48 + 16 * std::size_t(i));
            }
        } else {
            append(handleAt(u, kDataBlock));
            zero(kDataBlock);
            zero(kDataSecond);
        }
        break;
    case kHistDeChecksUniversal:
        append(handleAt(u, kDataBlock));
        zero(kDataBlock);
        zero(kDataSecond);
        break;
    case kCellAid2TypeUniversal: {
        // The handle is fetched from the record itself, so zeroing the copy on the next line does
        // not lose it. A dropped list ends the comparison here.
        Handle list = handleAt(u, kCellAidList);
        zero(kCellAidList);
        if (!list) break;
        Bytes lb(reinterpret_cast<UInt8*>(*list), reinterpret_cast<UInt8*>(*list) + kAdjustListSize);
        // The record ids inside the list differ between two equal objects, so they are blanked as
        // well.
        std::memset(lb.data() + kAdjustListRecords, 0, 20);
        b.insert(b.end(), lb.begin(), lb.end());
        for (int k = 0; k < kAdjustRecordCount; ++k) {
            // The record is dereferenced unchecked, so each of the kAdjustRecordCount places must
            // be filled, as everyType does.
            Handle rec = adjustRecord(list, k);
            Bytes rb(reinterpret_cast<UInt8*>(*rec), reinterpret_cast<UInt8*>(*rec) + kAdjustRecordSize);
            std::memset(rb.data() + kAdjustRecordData, 0, 4);
            b.insert(b.end(), rb.begin(), rb.end());
            append(adjustData(rec));
        }
        break;
    }
    case ExtraPartTypeUniversal:
        zero(60);
        break;
    default:
        break;
    }
    return b;
}

std::vector<Bytes> normalizedChain(OBJ** o) {
    std::vector<Bytes> v;
    // Follows the ids from record to record until one resolves to null, so the order of the
    // attachments is compared too.
    for (UniObj** u = fromId<UniObj>((**o).universal); u; u = fromId<UniObj>((**u).next))
        v.push_back(normalized(u));
    return v;
}

// One attachment of every type the model converts, and two it keeps opaque. Fields that the
// reader clears by rule (run-time words, handle ids, the pack's cleared word) are zero here.
OBJ** everyType() {
    OBJ** o = newObj();
    UniObj** rc = attach(o, ReplaceColorTypeUniversal, 78 + 8, 1);
    // The entry count must agree with the record size: 78 bytes hold one colour entry and each
    // further one takes 8, so 86 bytes hold 2.
    put32(rc, 32, 2);

    UniObj** g = attach(o, kGroupTypeUniversal, 204 + 36, 0);
    // Members of 36 bytes start at 168, so 168 + 2 * 36 = 240 bytes, the size given above, hold
    // exactly the 2 members counted here.
    put32(g, 164, 2);
    UniObj** sp = attach(o, SolPasteTypeUniversal, 134, 0);
    (void)sp;

    UniObj** ep = attach(o, ExtraPartTypeUniversal, 108, 0);
    for (std::size_t at : {32, 44, 48, 52, 56, 60}) put32(ep, at, 0);

    UniObj** pk = attach(o, SymbolObjTypeUniversal, long(kPackHeadSize + 2 * kPackEntrySize), 0);
    put32(pk, 32, 2);
    // Whole numbers are used because a fraction does not survive the file, as
    // PackFloatsTravelAsWholeNumbers shows with 12.5.
    float f90 = 90.0f, f7 = 7.0f;
    std::memcpy(bytes(pk) + 46, &f90, 4);
    std::memcpy(bytes(pk) + 50, &f7, 4);
    for (int i = 0; i < 2; ++i) {
        std::size_t e = kPackHeadSize + kPackEntrySize * std::size_t(i);
        put32(pk, e + kPackInstance, 0);
        put32(pk, e + kPackPlacedCenter, 0);
        put32(pk, e + kPackRefCon, 0); // attaching a pack record clears its sort keys
        put16(pk, e + 26, 0);
    }

    attach(o, SymbolEdiRefTypeUniversal, 104, 0);

    UniObj** ca = attach(o, kCellAid2TypeUniversal, 84, 0);
    put32(ca, kCellAidWord36, 0);
    Handle list = NewHandle(long(kAdjustListSize));
    for (std::size_t i = 0; i < kAdjustListSize; ++i) (*list)[i] = char(i * 5);
    // With this version the list comes back unchanged; 0x9100 would be converted on reading and
    // 0x9000 dropped, as CellAidListVersions checks.
    std::uint32_t version = 0x9200;
    std::memcpy(*list, &version, 4);
    std::memset(*list + 8, 0, 4);
    for (int k = 0; k < kAdjustRecordCount; ++k) {
        Handle r = blockOf(long(kAdjustRecordSize), UInt8(k));
        SInt32 len = k == 2 ? 0 : 4 * (k + 1) + 2; // a length that is not a multiple of 4 too
        std::memcpy(*r + kAdjustRecordDataLength, &len, 4);
        std::memset(*r + kAdjustRecordFloat, 0, 4);
        for (std::size_t at : {12, 14}) std::memset(*r + at, 0, 2);
        for (std::size_t at : {52, 56, 60, 64, 72, 76}) std::memset(*r + at, 0, 4);
        // The first three lengths are 6, 10 and 0. Length and block must agree, so the record with
        // length 0 gets no block at all.
        setAdjustData(r, len ? blockOf(len, UInt8(40 + k)) : nullptr);
        setAdjustRecord(list, k, r);
    }
    // From here the attachment owns the list, its records and their data, so they are freed along
    // with the object.
    put32(ca, kCellAidList, HandleToId(list));

    UniObj** hd = attach(o, kHistDeChecksUniversal, 92, 0);
    // The length matches the block's 21 bytes; a length larger than the block makes the write
    // fail.
    put32(hd, kDataLength, 21);
    put32(hd, kDataBlock, HandleToId(blockOf(21, 77)));
    put32(hd, kDataSecond, 0);

    // Version 2 keeps one data block instead of a table of entries, so it takes the other branch
    // in normalized().
    UniObj** v2 = attach(o, kPicListTypeUniversal, 92, 2);
    put32(v2, kDataLength, 10);
    put32(v2, kDataBlock, HandleToId(blockOf(10, 5)));
    put32(v2, kDataSecond, 0);
    return o;
}

TEST_F(UniFile, AnObjectWithoutAttachmentsWritesFourZeroBytes) {
    OBJ** o = newObj();
    EXPECT_EQ(write(o), (Bytes{0, 0, 0, 0}));
    short r = 1;
    OBJ** back = read(Bytes{0, 0, 0, 0, 0xAB}, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(UInt32((**back).universal), 0u);
    // Five bytes go in and the empty block uses four, so one is left for whatever follows in the
    // file.
    EXPECT_EQ(left_, 1) << "exactly the four bytes are taken";
}

TEST_F(UniFile, ExactBytesOfAPackageName) {
    OBJ** o = newObj();
    setPackageNameToObject(o, "AB");
    // The record is 35 bytes: a 32-byte header, 'A', 'B' and a zero. The first word counts all
    // that follows it: 4 + 4 + 35 + 4 = 47, where the last 4 are the zero word that ends the
    // block.
    Bytes expected = {0, 0, 0, 47, 0, 0, 0, 1, 0, 0, 0, 35, 0, 0, 0, 21};
    expected.resize(expected.size() + 28, 0); // version, reserved words, next link
    expected.insert(expected.end(), {'A', 'B', 0, 0, 0, 0, 0});
    EXPECT_EQ(write(o), expected);
}

TEST_F(UniFile, ReplaceColourPayloadIsBigEndian) {
    OBJ** o = newObj();
    UniObj** u = attach(o, ReplaceColorTypeUniversal, 86, 1);
    put32(u, 32, 2);
    put32(u, 36, 0x01020304);
    put16(u, 64, 0x0A0B);
    put16(u, 78, 0x1122); // second colour entry, first word
    Bytes b = write(o);
    // Three words of 4 bytes precede the first record, the last of them its length, so a field at
    // offset n in the record is found at 12 + n in the block.
    const std::size_t rec = 12;
    EXPECT_EQ(q7n::getBE32(&b[rec + 32]), 2u);
    EXPECT_EQ(q7n::getBE32(&b[rec + 36]), 0x01020304u);
    EXPECT_EQ(q7n::getBE16(&b[rec + 64]), 0x0A0B);
    EXPECT_EQ(q7n::getBE16(&b[rec + 78]), 0x1122) << "entries beyond the first follow the count";
    EXPECT_EQ(get32(u, 36), 0x01020304u) << "the object itself is untouched";
}

TEST_F(UniFile, GroupWrittenOnSideAUsesTheRecordsMemberCount) {
    OBJ** o = newObj();
    UniObj** g = attach(o, kGroupTypeUniversal, 204 + 36, 0);
    put32(g, 164, 2);
    // 168 + 36 + 32 = 236 is the last word of the 240-byte record, so a writer that converted too
    // few members would miss it.
    put32(g, 168 + 36 + 32, 0x0A0B0C0D); // last word of the second member
    Bytes b = write(o);
    EXPECT_EQ(q7n::getBE32(&b[12 + 164]), 2u);
    EXPECT_EQ(q7n::getBE32(&b[12 + 168 + 36 + 32]), 0x0A0B0C0Du);
}

TEST_F(UniFile, EveryTypeRoundTripsByteForByte) {
    OBJ** a = everyType();
    // The version-1 picture list (with an empty entry in the middle) and an opaque type travel
    // on a second object, as an object holds one attachment per type.
    OBJ** a2 = newObj();
    // Room for three entries, the middle one without a picture, so the reader has to keep the
    // later picture in its own place.
    UniObj** pl = attach(a2, kPicListTypeUniversal, 48 + 16 * 3, 1);
    put32(pl, 32, 3);
    put32(pl, 48, HandleToId(blockOf(33, 1)));
    put32(pl, 64, 0);
    put32(pl, 80, HandleToId(blockOf(2, 9)));
    // The odd size of 57 bytes and version 3 show that an opaque record is carried as it stands.
    attach(a2, kChipDataTypeUniversal, 57, 3);

    for (OBJ** src : {a, a2}) {
        Bytes b = write(src);
        // The start value is neither success nor the usual error, so a reader that leaves the
        // result unset is noticed.
        short r = -9;
        OBJ** back = read(b, &r);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(left_, 0) << "the whole block is read";
        auto want = normalizedChain(src);
        auto got = normalizedChain(back);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "attachment " << i;
        Bytes again = write(back);
        EXPECT_EQ(again.size(), b.size());
    }
}

TEST_F(UniFile, PackFloatsTravelAsWholeNumbers) {
    const std::pair<float, float> cases[] = {
        {90.0f, 90.0f}, {12.5f, 12.0f}, {0.0f, 0.0f}, {16777215.0f, 16777215.0f}};
    // Each value goes through a real write and read: 12.5 comes back as 12, while 16777215 still
    // fits a float exactly and survives.
    for (auto [in, out] : cases) {
        OBJ** o = newObj();
        UniObj** pk = attach(o, SymbolObjTypeUniversal, 78, 0);
        // No entries are attached, so the count must replace the pattern that attach left here.
        put32(pk, 32, 0);
        std::memcpy(bytes(pk) + 46, &in, 4);
        short r;
        OBJ** back = read(write(o), &r);
        ASSERT_EQ(r, 0);
        float got;
        std::memcpy(&got, bytes(getUniversalHandle(back, SymbolObjTypeUniversal)) + 46, 4);
        EXPECT_EQ(got, out) << in;
    }
    // Values no integer holds are saturated instead of being undefined.
    EXPECT_EQ(packFloatConvert(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_TRUE(std::isfinite(packFloatConvert(1e30f)));
    EXPECT_TRUE(std::isfinite(packFloatConvert(-1e30f)));
}

TEST_F(UniFile, EmptyPictureEntryWritesZeroLengthAndReadsBackEmpty) {
    OBJ** o = newObj();
    UniObj** pl = attach(o, kPicListTypeUniversal, 48 + 16 * 2, 1);
    put32(pl, 32, 2);
    put32(pl, 48, 0);
    put32(pl, 64, HandleToId(blockOf(4, 0x30)));
    Bytes b = write(o);
    // The record takes 48 + 2 * 16 = 80 bytes after the 12 in front. The picture data follows: a
    // length of 0 with no bytes for the empty entry, then 4 and the second picture.
    const std::size_t after = 12 + 80;
    EXPECT_EQ(q7n::getBE32(&b[after]), 0u);
    EXPECT_EQ(q7n::getBE32(&b[after + 4]), 4u);
    // blockOf(4, 0x30) gives 30 33 36 39. The first two bytes change places in the file, hence 33
    // 30 here, and reading swaps them back, so the object has 30 in front again.
    EXPECT_EQ(b[after + 8], 0x33) << "the picture's size word is swapped";
    EXPECT_EQ(b[after + 9], 0x30);
    short r;
    OBJ** back = read(b, &r);
    ASSERT_EQ(r, 0);
    UniObj** got = getUniversalHandle(back, kPicListTypeUniversal);
    EXPECT_EQ(handleAt(got, 48), nullptr);
    ASSERT_NE(handleAt(got, 64), nullptr);
    EXPECT_EQ((*handleAt(got, 64))[0], 0x30);
}

TEST_F(UniFile, DataLengthWithoutABlockIsStoredAsZero) {
    OBJ** o = newObj();
    UniObj** hd = attach(o, kHistDeChecksUniversal, 92, 0);
    // There is no block to back these 500 bytes. If the length were written as it is, the reader
    // would take the package name record that follows for data.
    put32(hd, kDataLength, 500);
    put32(hd, kDataBlock, 0);
    put32(hd, kDataSecond, 0);
    setPackageNameToObject(o, "X");
    Bytes b = write(o);
    EXPECT_EQ(q7n::getBE32(&b[12 + 80]), 0u);
    short r;
    OBJ** back = read(b, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NE(getUniversalHandle(back, kPackageNameTypeUniversal), nullptr) << "the next record still reads";
}

Bytes cellAidBlock(OBJ** o, std::uint32_t version) {
    UniObj** ca = attach(o, kCellAid2TypeUniversal, 84, 0);
    Handle list = NewHandleClear(long(kAdjustListSize));
    std::memcpy(*list, &version, 4);
    // The two floats differ so that the version test can see whether reading changed the one at
    // 40.
    float f36 = 3.0f, f40 = 99.0f;
    std::memcpy(*list + 36, &f36, 4);
    std::memcpy(*list + 40, &f40, 4);
    for (int k = 0; k < kAdjustRecordCount; ++k)
        setAdjustRecord(list, k, NewHandleClear(long(kAdjustRecordSize)));
    put32(ca, kCellAidList, HandleToId(list));
    MemorySink sink;
    writeObjUniversalHandle(o, sink);
    return sink.bytes();
}

// A measured record names its work buffer by id: a copy of the list must not name the original's
// (it would use or free a block it does not own), and disposing of the list frees it.
TEST_F(UniFile, AdjustListCopiesAndDisposesOfTheirOwnWorkBuffers) {
    const std::size_t before = HandleTable::instance().liveCount();
    Handle list = NewHandleClear(long(kAdjustListSize));
    Handle rec = NewHandleClear(long(kAdjustRecordSize));
    Handle work = NewHandleClear(64);
    // The kind marks this block as a work buffer; an id in the record leading to a block of
    // another kind does not count, as tested further down.
    HandleTable::instance().setKind(work, kAdjustWorkBufferKind);
    const std::uint32_t id = HandleToId(work);
    std::memcpy(*rec + kAdjustRecordFloat, &id, 4);
    // One place is filled and the rest stay zero, so copying and disposing also have to cope with
    // missing records.
    setAdjustRecord(list, 0, rec);

    Handle copy = copyAdjustList(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(adjustWorkBuffer(adjustRecord(copy, 0)), nullptr);
    EXPECT_EQ(adjustWorkBuffer(rec), work);
    // The copy goes first, while the original is still in use: had it taken over the buffer's id,
    // this call would free a block that the original still names.
    disposeAdjustList(copy);
    EXPECT_EQ(HandleTable::instance().kindOf(work), kAdjustWorkBufferKind) << "the original's buffer stays";

    // A block of another kind under the id is not the record's to free.
    Handle other = NewHandleClear(8);
    const std::uint32_t otherId = HandleToId(other);
    Handle list2 = NewHandleClear(long(kAdjustListSize));
    Handle rec2 = NewHandleClear(long(kAdjustRecordSize));
    std::memcpy(*rec2 + kAdjustRecordFloat, &otherId, 4);
    setAdjustRecord(list2, 0, rec2);
    disposeAdjustList(list2);
    // The block must have survived the disposal of a list that named it; the test then frees it
    // itself to keep the handle count even.
    EXPECT_EQ(GetHandleSize(other), 8);
    DisposeHandle(other);

    disposeAdjustList(list);
    EXPECT_EQ(HandleTable::instance().liveCount(), before) << "list, record and work buffer are all freed";
}

TEST_F(UniFile, CellAidListVersions) {
    struct {
        std::uint32_t version;
        bool kept;
        std::uint32_t after;
        float f40;
    } cases[] = {{0x9100, true, 0x9200, 1.5f},
                 {0x9000, false, 0, 0},
                 {0x10000, false, 0, 0},
                 {0x9300, true, 0x9300, 99.0f}};
    // 0x9100 is raised to 0x9200 and its float at 40 becomes 1.5, half of the 3.0 at 36. 0x9300
    // passes unchanged with its 99, and 0x9000 and 0x10000 lose their list.
    for (auto c : cases) {
        SCOPED_TRACE(c.version);
        Bytes b = cellAidBlock(newObj(), c.version);
        short r;
        OBJ** back = read(b, &r);
        ASSERT_EQ(r, 0);
        UniObj** ca = getUniversalHandle(back, kCellAid2TypeUniversal);
        ASSERT_TRUE(ca);
        // Even when the list is dropped, the read succeeds and the 84-byte attachment stays, so
        // users of the record must expect a null list.
        EXPECT_EQ(sizeOf(ca), 84);
        Handle list = handleAt(ca, kCellAidList);
        EXPECT_EQ(list != nullptr, c.kept);
        if (!list) continue;
        std::uint32_t v;
        float f40;
        std::memcpy(&v, *list, 4);
        std::memcpy(&f40, *list + 40, 4);
        EXPECT_EQ(v, c.after);
        EXPECT_EQ(f40, c.f40);
    }
}

TEST_F(UniFile, ExtraPartBlockOfOldFilesAndWithTheLearnedDataReader) {
    OBJ** o = newObj();
    attach(o, ExtraPartTypeUniversal, 108, 0);
    // Offset of the length word of the learned-data block, which follows the 108-byte record
    // directly.
    const std::size_t block = 12 + 108;
    // An old file (feature word below 256) whose extra part is the last attachment and has no
    // block: the zero word is the end mark and is given back.
    Bytes old = write(o);
    EXPECT_EQ(q7n::getBE32(&old[block]), 0u) << "written without the learned data: an empty block";
    old.erase(old.begin() + long(block), old.begin() + long(block) + 4);
    // The total in front must shrink by the four bytes just removed, or it would claim more than
    // the block holds.
    q7n::putBE32(&old[0], q7n::getBE32(&old[0]) - 4);
    short r;
    OBJ** back = read(old, &r, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(left_, 0);
    EXPECT_NE(getUniversalHandle(back, ExtraPartTypeUniversal), nullptr);
    // An old file with a block: skipped.
    setPackageNameToObject(o, "P");
    Bytes b = write(o);
    Bytes skipped = b;
    // The length word is big-endian, so its last byte makes it 2, for the two bytes inserted
    // behind it. With feature word 0 they are passed over and the package name is still found.
    skipped[block + 3] = 2;
    skipped.insert(skipped.begin() + long(block) + 4, {'x', 'y'});
    back = read(skipped, &r, 0);
    EXPECT_EQ(r, 0);
    EXPECT_NE(getUniversalHandle(back, kPackageNameTypeUniversal), nullptr);
    // A block stored little-endian by an older writer, read by the learned-difference check.
    Bytes withData = b;
    withData[block] = 3, withData[block + 3] = 0; // 03 00 00 00 : 3 little-endian
    withData.insert(withData.begin() + long(block) + 4, {'a', 'b', 'c'});
    std::string seen;
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().loadExtraPart =
        [&](OBJ**, q7n::model::ByteSource& in, std::uint32_t len, std::string& name) {
            seen.resize(len);
            name = "part-1";
            // The extra read of one byte must fail: the source handed to the loader ends with its
            // own block, so a loader cannot run into the next record.
            return in.read(seen.data(), len) && !in.read(seen.data(), 1);
        };
    back = read(withData, &r, 0x100);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(seen, "abc");
    // The name set by the loader ends up in a block of its own, whose handle the record keeps at
    // kExtraName.
    Handle name = handleAt(getUniversalHandle(back, ExtraPartTypeUniversal), kExtraName);
    ASSERT_TRUE(name);
    EXPECT_STREQ(*name, "part-1");
    // A loader that fails: the error alert, -1.
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().loadExtraPart =
        [](OBJ**, q7n::model::ByteSource&, std::uint32_t, std::string&) { return false; };
    read(withData, &r, 0x100);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(alerts("Extra parts data read error."), 1);
}

TEST_F(UniFile, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
    OBJ** a = everyType();
    Bytes full = write(a);
    // A length of 0 is included: empty input is an error, unlike the four zero bytes of an object
    // without attachments.
    for (std::size_t n = 0; n < full.size(); ++n) {
        // The data ends early: both the source and the count of bytes left say so.
        Bytes cut(full.begin(), full.begin() + long(n));
        short r = 0;
        read(cut, &r);
        ASSERT_EQ(r, -1) << "prefix of " << n << " bytes";
        // The file is longer but the caller's count of bytes left ends early.
        read(full, &r, 0x100, std::int64_t(n));
        ASSERT_EQ(r, -1) << "left " << n;
    }
}

TEST_F(UniFile, OversizedLengthsAreRefused) {
    auto patched = [&](OBJ** o, std::size_t at, std::uint32_t v) {
        // The object is written anew for each patch, so every case has exactly one damaged word.
        Bytes b = write(o);
        q7n::putBE32(&b[at], v);
        return b;
    };
    short r;
    OBJ** pn = newObj();
    setPackageNameToObject(pn, "ABC");
    read(patched(pn, 0, 0x7FFFFFF0), &r);
    EXPECT_EQ(r, -1) << "total length";
    read(patched(pn, 8, 1000), &r);
    EXPECT_EQ(r, -1) << "record length beyond the data";
    // The header alone takes 32 bytes, so 12 cannot be a record even though the data is there.
    read(patched(pn, 8, 12), &r);
    EXPECT_EQ(r, -1) << "record shorter than its header";
    read(patched(pn, 8, 0xFFFFFFFF), &r);
    EXPECT_EQ(r, -1) << "record length that would be negative";

    OBJ** hd = newObj();
    UniObj** h = attach(hd, kHistDeChecksUniversal, 92, 0);
    put32(h, kDataLength, 8);
    put32(h, kDataBlock, HandleToId(blockOf(8, 1)));
    put32(h, kDataSecond, 0);
    // The data length sits at offset 80 of the record, behind the 12 bytes in front; the block
    // really holds 8 bytes.
    read(patched(hd, 12 + 80, 9000), &r);
    EXPECT_EQ(r, -1) << "data block length";
    read(patched(hd, 12 + 80, 0x80000000), &r);
    EXPECT_EQ(r, -1) << "negative data block length";

    OBJ** pl = newObj();
    UniObj** p = attach(pl, kPicListTypeUniversal, 52, 1);
    put32(p, 32, 1);
    put32(p, 48, HandleToId(blockOf(6, 1)));
    Bytes b = write(pl);
    // This count is little-endian in the block, unlike the words that patched() changes; a
    // big-endian 5 would read as 0x05000000 and no longer test a slightly wrong count.
    q7n::putLE32(&b[12 + 32], 5); // more pictures than the record has entries
    read(b, &r);
    EXPECT_EQ(r, -1) << "picture count";
    // The record is 52 bytes long, so the length of its picture, really 6, comes right after it.
    read(patched(pl, 12 + 52, 600), &r);
    EXPECT_EQ(r, -1) << "picture length";

    OBJ** ca = newObj();
    Bytes cb = cellAidBlock(ca, 0x9200);
    // 12 + 84 steps past the attachment record into the list written behind it.
    q7n::putBE32(&cb[12 + 84 + 3298 + 1108], 4000); // first record's data beyond the record
    read(cb, &r);
    EXPECT_EQ(r, -1) << "cell-aid data length";

    OBJ** ep = newObj();
    attach(ep, ExtraPartTypeUniversal, 108, 0);
    read(patched(ep, 12 + 108, 77), &r);
    EXPECT_EQ(r, -1) << "extra-part block length";
}

TEST_F(UniFile, AttachmentsReadBeforeAnErrorStay) {
    OBJ** o = newObj();
    setPackageNameToObject(o, "A");
    attach(o, SolPasteTypeUniversal, 134, 0);
    Bytes b = write(o);
    // The name record is 32 + 2 = 34 bytes with its closing zero, so the length word of the second
    // record is at 46.
    q7n::putBE32(&b[12 + 34], 0x10000); // the second record claims more than the block holds
    short r;
    OBJ** back = read(b, &r);
    EXPECT_EQ(r, -1);
    // The result -1 does not mean that the object is unchanged: records completed before the error
    // stay attached, and the caller still has to dispose of them with the object.
    EXPECT_NE(getUniversalHandle(back, kPackageNameTypeUniversal), nullptr);
    EXPECT_EQ(getUniversalHandle(back, SolPasteTypeUniversal), nullptr);
}

TEST_F(UniFile, WriteErrorsGiveMinusOneAndALogLine) {
    OBJ** a = everyType();
    std::size_t full = write(a).size();
    // The sink gives up at the very start, inside the second word, further on in the block, and
    // within the last four bytes, so an error in the closing word must be reported too.
    for (std::size_t failAfter : {std::size_t(0), std::size_t(6), std::size_t(100), full - 2}) {
        MemorySink sink(failAfter);
        Debug_Close();
        // The log is closed and removed before each write; otherwise the line from the previous
        // round would satisfy the check below.
        std::filesystem::remove(q7n::folders::path(q7n::folders::Folder::Logs) / kLogFileName);
        EXPECT_EQ(writeObjUniversalHandle(a, sink), -1) << failAfter;
        EXPECT_TRUE(logged("doSave write err:")) << failAfter;
    }
    // A data length that its block cannot back is not written from beyond the block.
    OBJ** o = newObj();
    UniObj** h = attach(o, kHistDeChecksUniversal, 92, 0);
    // The length claims 100 bytes while the block has 8.
    put32(h, kDataLength, 100);
    put32(h, kDataBlock, HandleToId(blockOf(8, 1)));
    put32(h, kDataSecond, 0);
    MemorySink sink;
    EXPECT_EQ(writeObjUniversalHandle(o, sink), -1);
}

TEST_F(UniFile, VersionCheckDropsNewerAttachmentsAndTellsOnce) {
    auto v = makeList(3);
    for (auto o : v) (**o).flags |= kObjFlagZoomed;
    // Version 2 is too new for the colour record and version 3 for the picture list. The third
    // object carries 1 and 2, which are still accepted.
    attach(v[0], ReplaceColorTypeUniversal, 78, 2);
    attach(v[0], kPicListTypeUniversal, 52, 3);
    setPackageNameToObject(v[0], "keep");
    attach(v[1], ReplaceColorTypeUniversal, 78, 3);
    attach(v[2], ReplaceColorTypeUniversal, 78, 1);
    attach(v[2], kPicListTypeUniversal, 52, 2);
    checkUniversalHandleVersion();
    EXPECT_EQ(getUniversalHandle(v[0], ReplaceColorTypeUniversal), nullptr);
    EXPECT_EQ(getUniversalHandle(v[0], kPicListTypeUniversal), nullptr);
    EXPECT_NE(getUniversalHandle(v[0], kPackageNameTypeUniversal), nullptr);
    EXPECT_EQ(getUniversalHandle(v[1], ReplaceColorTypeUniversal), nullptr);
    EXPECT_NE(getUniversalHandle(v[2], ReplaceColorTypeUniversal), nullptr);
    EXPECT_NE(getUniversalHandle(v[2], kPicListTypeUniversal), nullptr);
    ASSERT_EQ(presenter.messages.size(), 1u);
    // The alert counts objects, not attachments: three attachments are dropped, but they belong to
    // the first two objects.
    EXPECT_NE(presenter.messages[0].find("(2)"), std::string::npos) << presenter.messages[0];
    EXPECT_EQ((**v[0]).flags & kObjFlagZoomed, 0u) << "no FireWire camera: no zoomed objects";
    q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().isFireWireCamera = [] { return true; };
    (**v[0]).flags |= kObjFlagZoomed;
    // The same call clears the zoomed flag or leaves it depending on the camera hook, so the flag
    // is set again before this second run.
    checkUniversalHandleVersion();
    EXPECT_NE((**v[0]).flags & kObjFlagZoomed, 0u);
}

} // namespace
