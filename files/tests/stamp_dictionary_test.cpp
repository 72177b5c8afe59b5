// Stamp dictionaries: what the writer puts under each key, and that writing, reading back and
// writing again through a binary property list gives the same bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "files/stamp_dictionary.h"
#include "files/tests/program_fixture.h"
#include "imaging/formats/png_pictures.h"
#include "model/objects/group_record.h"
#include "model/objects/universal_file.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/qd/gport.h"
#include "platform/system/byte_order.h"

namespace q7n::test {
namespace {

using plist::Dict;
using plist::Value;
using namespace q7n::obj;

// The tests share one path: a stamp is built by hand, makeDictionary turns it into a Dict, travel
// sends that through a binary property list, and array2obj fills a fresh object from newStamp,
// which is then compared with the first. Some tests change the Dict between writing and reading to
// imitate damaged data, and then skip travel.
class StampDictionaryTest : public ProgramTest {
protected:
    // An attachment of a type and size whose payload bytes count up (the words a conversion
    // reads as counts or handles are set by the caller).
    static UniObj** attach(OBJ** o, SInt32 type, long size, SInt32 version = 0, bool pattern = true) {
        Handle h = NewHandleClear(size);
        auto* u = reinterpret_cast<UniObj*>(*h);
        u->type = type;
        u->version = version;
        if (pattern)
            for (long i = 32; i < size; ++i) (*h)[i] = char(i * 7);
        addUniversalHandleTypes(o, reinterpret_cast<UniObj**>(h));
        return reinterpret_cast<UniObj**>(h);
    }
    // Stores v in host byte order at a byte offset from the start of the record, header included.
    // Copying with memcpy keeps this valid for offsets that are not a multiple of four.
    static void put32(UniObj** u, std::size_t at, UInt32 v) {
        std::memcpy(reinterpret_cast<char*>(*u) + at, &v, 4);
    }
    // Rect is top, left, bottom, right, so the default {10, 20, 40, 60} is 40 wide and 30 high.
    // The name gets a cleared block one byte longer than its text, which supplies the closing
    // zero, and the record keeps the id of that block, not a pointer.
    static OBJ** stamp(const char* name, Rect r = Rect{10, 20, 40, 60}) {
        SideScope scope(kSideStamp);
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).stampNo = 1;
        (**o).kind = kKindRECT;
        Handle h = NewHandleClear(Size(std::strlen(name) + 1));
        std::memcpy(*h, name, std::strlen(name));
        (**o).dataHandle = HandleToId(h);
        return o;
    }
    // Gives -1 for a key that is missing or not an integer, so a test that expects a flag of 0
    // fails when the flag was not written at all.
    static std::int64_t number(const Dict& d, const char* key) {
        const auto it = d.find(key);
        return it != d.end() && it->second.isInteger() ? std::int64_t(*it->second.number()) : -1;
    }
    static std::string text(const Dict& d, const char* key) {
        const auto it = d.find(key);
        return it != d.end() && it->second.string() ? *it->second.string() : std::string("<none>");
    }
    // The dictionary as it travels: a binary property list, parsed again.
    static Dict travel(const Dict& d) {
        const auto bytes = plist::serialize(Value(d), plist::Format::Binary);
        auto back = plist::parse(bytes);
        // The ASSERT macros of GoogleTest return without a value, so they cannot be used in a
        // function that returns a Dict. After a failure here the test goes on with an empty Dict,
        // which array2obj refuses because it has no "OBJ".
        EXPECT_TRUE(back && back->dict());
        return back && back->dict() ? *back->dict() : Dict{};
    }
    static OBJ** newStamp() {
        SideScope scope(kSideStamp);
        return newObj();
    }
};

TEST_F(StampDictionaryTest, WritingReadingAndWritingAgainGivesTheSameBytes) {
    OBJ** o = fullObject(kSideStamp, 1);
    (**o).kind = kKindRGN;
    std::memcpy((**o).uuid, "0123456789abcdef0123456789abcdef", 32);
    std::strcpy((**o).timeStamp, "2011-05-04 12:34:56 +0900");
    // One attachment of every kind that travels.
    UniObj** rc = attach(o, ReplaceColorTypeUniversal, 78);
    // Overwrites the first payload word, where the pattern bytes 224, 231, 238 and 245 would read
    // as a huge number.
    put32(rc, 32, 1);
    UniObj** pl = attach(o, kPicListTypeUniversal, 92, 2);
    Handle plBlock = NewHandle(5);
    std::memcpy(*plBlock, "abcde", 5);
    // The length has to match the block whose id follows it, and an id of 0 says that there is no
    // second block.
    put32(pl, q7n::uni::kDataLength, 5);
    put32(pl, q7n::uni::kDataBlock, HandleToId(plBlock));
    put32(pl, q7n::uni::kDataSecond, 0);
    attach(o, SolPasteTypeUniversal, 134);
    attach(o, ExtraPartTypeUniversal, 108);
    // Two entries are allocated and counted, but only the first gets a name; the second stays all
    // zero. The check of "refStamp0" below relies on the name being in entry 0.
    UniObj** pack = attach(o, SymbolObjTypeUniversal,
                           long(q7n::uni::kPackHeadSize + 2 * q7n::uni::kPackEntrySize), 0, false);
    put32(pack, q7n::uni::kPackCount, 2);
    std::strcpy(reinterpret_cast<char*>(*pack) + q7n::uni::kPackHeadSize + q7n::uni::kPackStampName, "child");
    attach(o, kCellAid2TypeUniversal, 84, 0, false);
    UniObj** hist = attach(o, kHistDeChecksUniversal, 92);
    Handle histBlock = NewHandle(3);
    std::memcpy(*histBlock, "xyz", 3);
    // The record and its block are written as one piece of data, here 92 + 3 = 95 bytes, so this
    // length is what tells the reader how much belongs to the block.
    put32(hist, q7n::uni::kDataLength, 3);
    put32(hist, q7n::uni::kDataBlock, HandleToId(histBlock));
    put32(hist, q7n::uni::kDataSecond, 0);
    attach(o, kChipDataTypeUniversal, 60);
    attach(o, kICLeadTypeUniversal, 44);
    attach(o, kICLead2TypeUniversal, 48);

    const Dict first = WriteStampLib::getSharedController().makeDictionary(o);
    // The parts written, joined by slashes. The test attaches no mask, poly, BM or past, so these
    // four come from fullObject.
    EXPECT_EQ(
        text(first, "handles"),
        "mask/poly/BM/past/ReColor/PicList/SP/EP/Pack/CellAid2/Hist/FutureUni1/FutureUni11/ICUni0/ICUni1");
    // The reader takes a record of this length only; the refusal test below tries 1000 and 1300
    // bytes, one on each side of it.
    EXPECT_EQ(ReadStampLib::getData(first, "OBJ").size(), 1242u);
    const Dict* refs = first.at("refStamps").dict();
    ASSERT_TRUE(refs);
    EXPECT_EQ(text(*refs, "refStamp0"), "child");

    OBJ** back = newStamp();
    ASSERT_EQ(ReadStampLib::getSharedController().array2obj(travel(first), back), 1);
    const Dict second = WriteStampLib::getSharedController().makeDictionary(back);
    // Comparing key by key names the key that differs. It cannot see a key that exists only in the
    // second dictionary; the comparison of the serialized bytes after the loop catches that.
    for (const auto& [key, value] : first) {
        const auto it = second.find(key);
        EXPECT_TRUE(it != second.end() && it->second == value) << key;
    }
    EXPECT_EQ(plist::serialize(Value(first), plist::Format::Binary),
              plist::serialize(Value(second), plist::Format::Binary));
    // The live stamp was left as it was: its record still reads in host order.
    const SInt32 moveX = (**o).moveX;
    // The record is written big-endian. Had the writer swapped the live stamp and not a copy,
    // 123456, which is 0x0001E240, would read as 0x40E20100 here.
    EXPECT_EQ(moveX, 123456);
    EXPECT_EQ(getUniversalHandle(o, kHistDeChecksUniversal), hist);
}

// Pack-editing references and picture lists of version 1 go out for the database's own lists and
// are not made into attachments again.
TEST_F(StampDictionaryTest, PackEditReferencesAndOldPictureListsAreWrittenButNotRestored) {
    OBJ** o = stamp("old");
    attach(o, SymbolEdiRefTypeUniversal, 104, 0, false);
    // Entry 0 stays zero and so has no picture. Entry 1 begins with the id of a picture of 12
    // bytes.
    UniObj** list = attach(o, kPicListTypeUniversal,
                           long(q7n::uni::kPicListEntries + 2 * q7n::uni::kPicListEntrySize), 1, false);
    put32(list, q7n::uni::kPicListCount, 2);
    put32(list, q7n::uni::kPicListEntries + q7n::uni::kPicListEntrySize,
          HandleToId(reinterpret_cast<Handle>(makePicture(Rect{0, 0, 2, 2}, 12))));
    const Dict d = WriteStampLib::getSharedController().makeDictionary(o);
    EXPECT_EQ(number(d, "has_PackEdit"), 1);
    EXPECT_EQ(number(d, "has_PicList"), 1);
    // The number in the key is the index of the entry: empty entry 0 gives no key, and entry 1
    // gives its 12 bytes under the key ending in 1. The flag for the list is set, yet "handles"
    // does not name it.
    EXPECT_EQ(d.count("PicListTypeUniversal0"), 0u);
    EXPECT_EQ(ReadStampLib::getData(d, "PicListTypeUniversal1").size(), 12u);
    EXPECT_EQ(text(d, "handles"), "PackEdit");
    OBJ** back = newStamp();
    ASSERT_EQ(ReadStampLib::getSharedController().array2obj(travel(d), back), 1);
    EXPECT_EQ(getUniversalHandle(back, SymbolEdiRefTypeUniversal), nullptr);
    EXPECT_EQ(getUniversalHandle(back, kPicListTypeUniversal), nullptr);
}

TEST_F(StampDictionaryTest, AStampWithoutPartsHasEveryPartFlagZero) {
    OBJ** o = stamp("plain");
    const Dict d = WriteStampLib::getSharedController().makeDictionary(o);
    for (const char* key : {"has_mask", "has_poly", "has_bockMaker", "has_past", "has_ReColor", "has_PicList",
                            "has_SolPrint", "has_EP", "has_Pack", "has_PackEdit", "has_CallAid2", "has_Hist"})
        EXPECT_EQ(number(d, key), 0) << key;
    EXPECT_EQ(text(d, "handles"), "");
    EXPECT_EQ(text(d, "stampName"), "plain");
    EXPECT_EQ(number(d, "width"), 40);
    EXPECT_EQ(number(d, "height"), 30);
    // Unlike the flags, which are written as 0, optional data has no key at all when there is
    // nothing to store.
    EXPECT_EQ(d.count("pictures"), 0u);
    EXPECT_EQ(d.count("minImage"), 0u);
    EXPECT_EQ(d.count("candidacy"), 0u);
}

TEST_F(StampDictionaryTest, PicturesComeBackInTheirOwnSlots) {
    OBJ** o = stamp("pics");
    // Room for three slots has to exist before picNum is raised and the slots are filled. An id of
    // 0 leaves slot 1 empty, and the sizes 20 and 30 differ so that exchanged pictures would show.
    ASSERT_EQ(FitObjHandleSizeWithNumPic(o, 3), 1);
    (**o).picNum = 3;
    setPicSlot(o, 0, makePicture(Rect{0, 0, 4, 4}, 20));
    setPicSlotId(o, 1, 0);
    setPicSlot(o, 2, makePicture(Rect{0, 0, 4, 4}, 30));
    const Dict d = WriteStampLib::getSharedController().makeDictionary(o);
    const Dict* pics = d.at("pictures").dict();
    ASSERT_TRUE(pics);
    // The keys carry the slot number, not a running count. Otherwise the third picture would
    // become "picture1" and come back in the wrong slot.
    EXPECT_EQ(pics->count("picture0"), 1u);
    EXPECT_EQ(pics->count("picture1"), 0u);
    EXPECT_EQ(pics->count("picture2"), 1u);

    OBJ** back = newStamp();
    ASSERT_EQ(ReadStampLib::getSharedController().array2obj(travel(d), back), 1);
    // The count covers the empty slot too: it is 3 although only two pictures were stored.
    ASSERT_EQ((**back).picNum, 3);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(picSlot(back, 0))), 20);
    EXPECT_EQ(picSlot(back, 1), nullptr);
    ASSERT_NE(picSlot(back, 2), nullptr);
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(picSlot(back, 2))), 30);
    EXPECT_EQ(std::memcmp(*picSlot(back, 2), *picSlot(o, 2), 30), 0);
}

TEST_F(StampDictionaryTest, TheThumbnailIsPictureZeroFittedInto32By32AsPlainPng) {
    // The longer side is brought down to 32 and the other follows. 64 by 40 is halved to 32 by 20;
    // 10 by 90 becomes 32 high and 10 * 32 / 90 = 3.6, rounded to 4, wide. 12 by 8 already fits
    // and is not enlarged.
    struct Case {
        long w, h, tw, th;
    } cases[] = {{64, 40, 32, 20}, {10, 90, 4, 32}, {12, 8, 12, 8}};
    for (const Case& c : cases) {
        vImage_Buffer buffer{};
        ASSERT_TRUE(makeVimage_Buffer(c.w, c.h, &buffer) && buffer.data);
        std::memset(buffer.data, 0xFF, buffer.rowBytes * buffer.height);
        PicHandle pic = vimage2PngPic(&buffer);
        // The pixels are released before the picture is used, so the picture has to hold its own
        // encoded bytes.
        std::free(buffer.data);
        ASSERT_NE(pic, nullptr);
        OBJ** o = stamp("thumb");
        addPic(o, pic);
        const Dict d = WriteStampLib::getSharedController().makeDictionary(o);
        const auto png = ReadStampLib::getData(d, "minImage");
        ASSERT_FALSE(png.empty()) << c.w;
        // Chunk by chunk, the stream ends exactly with its IEND chunk.
        bool plain = false;
        // A PNG starts with an 8-byte signature. Each chunk is a 4-byte big-endian length, a
        // 4-byte type, the data and a 4-byte checksum, hence the step of 12 plus the length. IEND
        // has no data, so the stream must end 12 bytes after it starts. The loop condition keeps
        // the reads of length and type inside the data.
        for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + getBE32(png.data() + at)) {
            if (std::memcmp(png.data() + at + 4, "IEND", 4) == 0) {
                plain = at + 12 == png.size();
                break;
            }
        }
        EXPECT_TRUE(plain) << c.w;
        auto image = NSImage::imageWithData(png);
        ASSERT_TRUE(image) << c.w;
        EXPECT_EQ(long(image->size().width), c.tw) << c.w;
        EXPECT_EQ(long(image->size().height), c.th) << c.w;
    }
}

TEST_F(StampDictionaryTest, AnEmptySlotTravelsWithThePictureItBorrows) {
    OBJ** o = stamp("borrows");
    ASSERT_EQ(FitObjHandleSizeWithNumPic(o, 2), 1);
    (**o).picNum = 2;
    setPicSlotId(o, 0, 0);
    setPicSlot(o, 1, makePicture(Rect{0, 0, 4, 4}, 24));
    PicHandle borrowed = makePicture(Rect{0, 0, 4, 4}, 18);
    // The hook answers for slot 0 with a picture the stamp does not own and for other slots with
    // their own. The sizes 18 and 24 tell below which picture went under which key.
    hooks::Hooks<model::ObjectStoreHooks>::get().getCopyObjPic = [&](OBJ** obj, short index) {
        return index == 0 ? borrowed : picSlot(obj, index);
    };
    const Dict d = WriteStampLib::getSharedController().makeDictionary(o);
    // The borrowed picture belongs to the test, not to the stamp. It is disposed before the
    // dictionary is examined, so the dictionary must hold a copy of the bytes.
    DisposeHandle(reinterpret_cast<Handle>(borrowed));
    const Dict* pics = d.at("pictures").dict();
    ASSERT_TRUE(pics);
    EXPECT_EQ(ReadStampLib::getData(*pics, "picture0").size(), 18u);
    EXPECT_EQ(ReadStampLib::getData(*pics, "picture1").size(), 24u);
}

TEST_F(StampDictionaryTest, ICAttachmentsTravelUpToTheFirstMissingType) {
    OBJ** o = stamp("ic");
    attach(o, 100, 40);
    attach(o, 101, 40);
    // Type 102 is absent, so the search ends there and 103 is not written, neither under its own
    // number nor moved up to "ICUni2".
    attach(o, 103, 40);
    const Dict d = WriteStampLib::getSharedController().makeDictionary(o);
    EXPECT_EQ(d.count("ICUni0"), 1u);
    EXPECT_EQ(d.count("ICUni1"), 1u);
    EXPECT_EQ(d.count("ICUni2"), 0u);
    EXPECT_EQ(d.count("ICUni3"), 0u);
    EXPECT_EQ(text(d, "handles"), "ICUni0/ICUni1");
}

TEST_F(StampDictionaryTest, AnExtraPartOfAnotherSizeTravelsAs108BytesWithAZeroPayload) {
    OBJ** o = stamp("ep");
    // The attachment has 64 bytes, not 108, and its payload pattern has no zero byte. Only type
    // and version 3 may survive, both big-endian; a single copied payload byte would fail the loop
    // at the end.
    attach(o, ExtraPartTypeUniversal, 64, 3);
    const Dict d = WriteStampLib::getSharedController().makeDictionary(o);
    const auto bytes = ReadStampLib::getData(d, "ExtraPartTypeUniversal");
    ASSERT_EQ(bytes.size(), 108u);
    EXPECT_EQ(getBE32(bytes.data()), std::uint32_t(ExtraPartTypeUniversal));
    EXPECT_EQ(getBE32(bytes.data() + 4), 3u);
    for (std::size_t i = 32; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(number(d, "has_EP"), 1);
}

TEST_F(StampDictionaryTest, TheSearchAreaIsDoubledUnlessTheStampIsInTheFullScale) {
    struct Case {
        UInt32 flags;
        long w, h;
    } cases[] = {{0, 80, 60}, {kObjFlagZoomed, 40, 30}};
    // The rectangle is 40 wide and 30 high. Without the flag it is written as 80 by 60, with
    // kObjFlagZoomed as 40 by 30.
    for (const Case& c : cases) {
        OBJ** o = stamp("cand", Rect{0, 0, 30, 40});
        (**o).flags = c.flags;
        // The block is larger than candidacySize on purpose: 4 bytes must be written, not the 6
        // that the handle holds.
        Handle block = NewHandle(6);
        std::memcpy(*block, "123456", 6);
        (**o).candidacyBlock = HandleToId(block);
        (**o).candidacySize = 4;
        const Dict d = WriteStampLib::getSharedController().makeDictionary(o);
        EXPECT_EQ(number(d, "w"), c.w);
        EXPECT_EQ(number(d, "h"), c.h);
        EXPECT_EQ(ReadStampLib::getData(d, "candidacy").size(), 4u);
        (**o).candidacyBlock = 0;
        (**o).candidacySize = 0;
        // The id and the size are cleared first, so the stamp is not left naming a disposed block.
        DisposeHandle(block);
    }
}

TEST_F(StampDictionaryTest, ARecordThatIsNotWholeIsRefusedAndTheTargetUntouched) {
    OBJ** o = stamp("whole");
    const Dict good = WriteStampLib::getSharedController().makeDictionary(o);
    const auto record = ReadStampLib::getData(good, "OBJ");
    struct Case {
        const char* what;
        std::size_t size;
        bool present;
    } cases[] = {{"missing", 0, false}, {"empty", 0, true}, {"short", 1000, true}, {"long", 1300, true}};
    for (const Case& c : cases) {
        Dict d = good;
        d.erase("OBJ");
        if (c.present) {
            std::vector<std::uint8_t> bytes(record.begin(), record.end());
            // Cuts the valid record short or pads it with zeros. The long case therefore starts
            // with a complete record and must still be refused for its length alone.
            bytes.resize(c.size, 0);
            d["OBJ"] = Value(plist::Data{bytes});
        }
        // The name and the other keys in d are still good. The number 77 and the missing name
        // block show that the reader checks the record before it stores anything in the target.
        OBJ** target = newStamp();
        (**target).stampNo = 77;
        EXPECT_EQ(ReadStampLib::getSharedController().array2obj(d, target), 0) << c.what;
        EXPECT_EQ((**target).stampNo, 77) << c.what;
        EXPECT_EQ(dataHandle(target), nullptr) << c.what;
    }
}

TEST_F(StampDictionaryTest, ABrokenMaskIsRepairedOrDropped) {
    // The mask spans 2 to 20 both ways. Inside a 40 by 40 stamp the swapped mask can be recovered;
    // a 10 by 10 stamp cannot contain it, so it is dropped.
    struct Case {
        Rect objRect;
        bool garbage;
        bool kept;
        const char* line;
    } cases[] = {
        {Rect{0, 0, 40, 40}, false, true, "DBread:RgnHandle recoveryed fix"},
        {Rect{0, 0, 10, 10}, false, false, "DBread:RgnHandle no recovery fix"},
        {Rect{0, 0, 40, 40}, true, false, "DBread:RgnHandle error fix"},
    };
    for (const Case& c : cases) {
        OBJ** o = stamp("fix", c.objRect);
        Rect m{2, 2, 20, 20};
        RgnHandle rgn = rect2rgn_mm(&m);
        (**o).maskRgn = HandleToId(reinterpret_cast<Handle>(rgn));
        (**o).kind = kKindRGN;
        Dict d = WriteStampLib::getSharedController().makeDictionary(o);
        // Every 16-bit word in host order: the flattened form of an old writer.
        std::vector<std::uint8_t> bytes(ReadStampLib::getData(d, "mask").begin(),
                                        ReadStampLib::getData(d, "mask").end());
        // The edge 20, stored as the bytes 00 14, becomes 14 00 and reads as 5120, which makes the
        // mask implausible until it is swapped back.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        // With equal bytes throughout, swapping changes nothing, so no repair can succeed.
        if (c.garbage) std::fill(bytes.begin(), bytes.end(), 0xEE);
        d["mask"] = Value(plist::Data{bytes});
        OBJ** back = newStamp();
        ASSERT_EQ(ReadStampLib::getSharedController().array2obj(d, back), 1);
        EXPECT_EQ(maskRgn(back) != nullptr, c.kept) << c.line;
        // A lost mask does not fail the read, but the kind has to fall back to a rectangle, since
        // a region stamp needs its mask.
        EXPECT_EQ((**back).kind, c.kept ? kKindRGN : kKindRECT) << c.line;
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
}

TEST_F(StampDictionaryTest, ACombinedFormOfTheWrongLengthIsLeftOut) {
    OBJ** o = stamp("hist");
    UniObj** hist = attach(o, kHistDeChecksUniversal, 92);
    Handle block = NewHandle(8);
    put32(hist, q7n::uni::kDataLength, 8);
    put32(hist, q7n::uni::kDataBlock, HandleToId(block));
    Dict d = WriteStampLib::getSharedController().makeDictionary(o);
    // The record of 92 bytes is followed by the block of 8. Dropping one byte leaves 99, while the
    // record still announces 8, so the reader skips this attachment and restores the rest of the
    // stamp.
    ASSERT_EQ(ReadStampLib::getData(d, "HistDeChecksUniversal").size(), 100u);
    std::vector<std::uint8_t> cut(ReadStampLib::getData(d, "HistDeChecksUniversal").begin(),
                                  ReadStampLib::getData(d, "HistDeChecksUniversal").end());
    cut.pop_back();
    d["HistDeChecksUniversal"] = Value(plist::Data{cut});
    OBJ** back = newStamp();
    ASSERT_EQ(ReadStampLib::getSharedController().array2obj(d, back), 1);
    EXPECT_EQ(getUniversalHandle(back, kHistDeChecksUniversal), nullptr);
}

} // namespace
} // namespace q7n::test
