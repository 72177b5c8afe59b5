// The basic stamp file read into the paste buffer, and the stamp-database pickup: the search over a
// candidacy cache laid out as the stamp database writes it, the candidates it leaves for the
// window, and the paste of the one chosen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "database/candidacy_cache.h"
#include "editor/boardview/tests/stamp_paste_fixture.h"
#include "files/stamp_dictionary.h"
#include "files/stamp_identity.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/system/typed_stream.h"
#include "platform/toolbox/image_codecs.h"
#include "teach/stamp_pickup.h"
#include "teach/tests/candidacy_fixture.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::teach;

// Each of these has 32 characters, so with its terminator it takes 33 bytes at the start of a
// cache record.
const std::string kUuidA(32, 'a');
const std::string kUuidB(32, 'b');
const std::string kUuidC(32, 'c');

// ---- The search -----------------------------------------------------------------------------

// A cache segment as the stamp database writes it: the header, then one record per stamp.
struct CacheEntry {
    std::string uuid;
    PicAnalysisBlock block;
};
// The count in the header is passed apart from the entries, so a test can claim more records than
// it supplies. The segment's length follows entries.size(), whatever the header says.
std::vector<std::uint8_t> cacheOf(const std::vector<CacheEntry>& entries, std::int64_t countInHeader) {
    const std::int64_t size = db::candidacyRecordSize(std::size_t(kPicAnalysisBytes));
    // The zero fill leaves the bytes between a uuid's terminator and its analysis block defined.
    std::vector<std::uint8_t> segment(db::kCandidacyHeaderSize + entries.size() * std::size_t(size), 0);
    // The header starts with two little-endian 64-bit numbers: the record count at byte 0 and the
    // size of one record at byte 8.
    db::writeLittle64(segment.data(), countInHeader);
    db::writeLittle64(segment.data() + 8, size);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* r = segment.data() + db::kCandidacyHeaderSize + i * std::size_t(size);
        // The extra byte copies the terminator. A uuid must fit with it below kCandidacyUuidField,
        // because the block is written from that offset next and would overwrite a longer tail.
        std::memcpy(r, entries[i].uuid.c_str(), entries[i].uuid.size() + 1);
        std::memcpy(r + db::kCandidacyUuidField, entries[i].block.bytes.data(),
                    entries[i].block.bytes.size());
    }
    return segment;
}

class PickupSearchTest : public CandidacyTest {};

TEST_F(PickupSearchTest, TheCacheOffersTheStampsThatLookLikeTheObjectBestFirst) {
    // The target shares its size and painter with the entry of kUuidA, which stands second in the
    // cache. Its place at the front of the result must therefore come from the ranking, not from
    // the order of the records.
    const PicAnalysisBlock target = block(60, 40, padAndBar, 1);
    const std::vector<CacheEntry> entries = {
        {kUuidB, block(60, 40, plainBlue, 2)},
        {kUuidA, block(60, 40, padAndBar, 3)},
        {kUuidC, block(200, 200, padAndBar, 4)}, // far larger: no candidate
    };
    // Despite its name this is a stop flag: false lets the search go on, and the true value passed
    // further down ends it with an empty result.
    const std::atomic<bool> running{false};
    const std::vector<std::uint8_t> cache = cacheOf(entries, 3);
    const std::vector<PickupResult> found = pickupStamps(cache, {target}, 60, 40, running);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].uuid, kUuidA);
    EXPECT_EQ(found[0].angle, 0);
    for (const PickupResult& r : found) EXPECT_NE(r.uuid, kUuidC);
    // A lower match is a better one, and equal values may stand side by side. Whether the plain
    // stamp of kUuidB is offered at all is left open.
    for (std::size_t i = 1; i < found.size(); ++i) EXPECT_LE(found[i - 1].match, found[i].match);

    // A header that counts more records than the segment holds is read as far as it goes.
    const std::vector<std::uint8_t> short_ = cacheOf({entries[1]}, 1000);
    // The header claims 1000 records but the segment has room for one, so exactly that one must
    // come back.
    const std::vector<PickupResult> fromShort = pickupStamps(short_, {target}, 60, 40, running);
    ASSERT_EQ(fromShort.size(), 1u);
    EXPECT_EQ(fromShort[0].uuid, kUuidA);

    const std::atomic<bool> stopped{true};
    EXPECT_TRUE(pickupStamps(cache, {target}, 60, 40, stopped).empty()) << "a stopped search ends at once";
    EXPECT_TRUE(pickupStamps({}, {target}, 60, 40, running).empty()) << "no cache";
}

// Gives an empty vector when the encoding fails.
std::vector<std::uint8_t> pngOf(long w, long h) {
    codec::ArgbImage image(w, h);
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            // Four bytes per pixel, the first at full value. The products stay within a byte for
            // the 40 x 20 image used here: 39 * 6 = 234 and 19 * 12 = 228. An image wider than 43
            // or higher than 22 would wrap round.
            std::uint8_t* p = image.row(y) + 4 * x;
            p[0] = 255, p[1] = std::uint8_t(x * 6), p[2] = std::uint8_t(y * 12), p[3] = 40;
        }
    return codec::encodePng(image).value_or(std::vector<std::uint8_t>{});
}

// The parameter day holds Unix seconds, not a count of days: the caller adds 3600 to it for a
// stamp one hour newer.
plist::Dict record(const std::string& uuid, std::int64_t day, double match, long angle) {
    plist::Dict d;
    d["uuid"] = plist::Value(uuid);
    d["stampName"] = plist::Value("DB/" + uuid.substr(0, 1));
    d["M_Day"] = plist::Value(dateOfUnix(day));
    d["match"] = plist::Value(match);
    d["angle"] = plist::Value(angle);
    d["minImage"] = plist::Value(plist::Data{pngOf(40, 20)});
    return d;
}

// Each rejected record has a single reason to go. The first has the best match of the three and
// falls to its equal time stamp alone; the third has a uuid the program does not hold, so its
// match of 10000 is what drops it.
TEST_F(PickupSearchTest, AStampTheProgramHoldsWithTheSameTimeStampIsNotOfferedAgain) {
    constexpr std::int64_t kTaught = 1'700'000'000;
    OBJ** held = stamp(1, "R1");
    setUuid(held, kUuidA);
    setTimeStampText(held, timeStampText(kTaught));

    const plist::Array records = {
        plist::Value(record(kUuidA, kTaught, 1.0, 0)),         // the program's own
        plist::Value(record(kUuidA, kTaught + 3600, 2.0, 90)), // updated in the database since
        plist::Value(record(kUuidB, kTaught, 10000, 0)),       // no candidate
    };
    const std::vector<DBCandidate> offered = pickupStampsFinished(records);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].uuid, kUuidA);
    EXPECT_FLOAT_EQ(offered[0].match, 2.0f);
    EXPECT_EQ(offered[0].angle, 90);
    ASSERT_NE(offered[0].image, nullptr);
    EXPECT_EQ(offered[0].image->size().width, 20) << "turned back by 90 degrees: width and height swap";
    EXPECT_EQ(offered[0].image->size().height, 40);
}

// ---- The basic stamp and the paste of a database stamp --------------------------------------

class BasicStampTest : public StampPasteFixture {
protected:
    void SetUp() override { pasteSetUp('/'); }
    // A stamp of the list with a 40 x 20 frame.
    static OBJ** makeStamp(short number, const std::string& uuid) {
        OBJ** s = libraryStamp(number, "LIB/S" + std::to_string(number));
        (**s).kind = kKindRECT;
        setUuid(s, uuid);
        return s;
    }
    // Walks the side's list from its head and keeps that order, which the checks on pasted[0] and
    // pasted[1] rely on. Hidden objects are included, so a caller that wants the visible ones must
    // filter.
    static std::vector<OBJ**> side(long which) {
        std::vector<OBJ**> out;
        for (OBJ** o = getHeadObjSide(which); o; o = obj::next(o)) out.push_back(o);
        return out;
    }

    TempRoot root;
};

TEST_F(BasicStampTest, TheStampWrittenComesBackAloneIntoThePasteBuffer) {
    EXPECT_EQ(ReadBasicStampPasteSide(), 0) << "no file yet";
    OBJ** s = makeStamp(4, kUuidA);
    {
        // The paste side is current just inside this block, so the object lands there and side A
        // is current again afterwards. The later size of 1 shows that reading replaces the
        // buffer's contents instead of adding to them.
        SideScope paste(kSidePaste);
        newObj(); // what was pasted before
    }
    ASSERT_TRUE(WriteBasicStamp(s));
    EXPECT_EQ(ReadBasicStampPasteSide(), 1);
    const std::vector<OBJ**> pasted = side(kSidePaste);
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(uuidOf(pasted[0]), kUuidA);
    EXPECT_EQ((**pasted[0]).rect.right, 40);
    EXPECT_EQ(gSide, kSideA) << "the current side comes back";

    OBJ** loose = newObj(); // on side A, not a stamp
    EXPECT_FALSE(WriteBasicStamp(loose));
}

TEST_F(BasicStampTest, ADictionaryThatDoesNotReadEndsTheReadingAndLeavesNoEmptyObject) {
    WriteStampLib& writer = WriteStampLib::getSharedController();
    plist::Array dicts;
    for (short n : {1, 2, 3})
        dicts.push_back(plist::Value(writer.makeDictionary(makeStamp(n, std::string(32, char('0' + n))))));
    (*dicts[2].dict())["OBJ"] = plist::Value(plist::Data{std::vector<std::uint8_t>(100, 0)});
    // The file is written directly here, not through WriteBasicStamp, which takes one stamp, so
    // its folder has to exist first.
    std::filesystem::create_directories(basicStampPath().parent_path());
    const std::vector<std::uint8_t> bytes = typedstream::archive(plist::Value(dicts));
    std::string error;
    ASSERT_TRUE(cocoa::writeFileReplacing(basicStampPath(), bytes, &error)) << error;

    // The two dictionaries before the damaged one are kept and counted. The buffer's size must
    // equal this result, or a half-made third object was left behind.
    EXPECT_EQ(ReadBasicStampPasteSide(), 2);
    const std::vector<OBJ**> pasted = side(kSidePaste);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_EQ(uuidOf(pasted[0]), std::string(32, '1'));
    EXPECT_EQ(uuidOf(pasted[1]), std::string(32, '2'));
}

TEST_F(BasicStampTest, ADatabaseStampFoundAt90IsPastedAt270WhereTheObjectWas) {
    makeStamp(5, kUuidB);
    SideScope sideA(kSideA);
    OBJ** o = newObj();
    (**o).rect = Rect{200, 300, 240, 380};
    (**o).viewRect = Rect{200, 300, 241, 381};
    DBCandidate chosen;
    chosen.uuid = kUuidB;
    chosen.angle = 90;
    EXPECT_EQ(replaceObj_formDB(nullptr, o, nullptr), 0);
    ASSERT_EQ(replaceObj_formDB(nullptr, o, &chosen), 1);
    EXPECT_TRUE((**o).flags & kObjFlagHidden);
    OBJ** pasted = nullptr;
    // The replaced object is hidden but still in the list, so the pasted one is found as the
    // object without the hidden flag.
    for (OBJ** p : side(kSideA))
        if (!((**p).flags & kObjFlagHidden)) pasted = p;
    ASSERT_NE(pasted, nullptr);
    const Rect r = (**pasted).rect;
    // The stamp's frame is 40 x 20. The candidate was found at 90, so the paste turns it by 360 -
    // 90 = 270, which swaps width and height.
    EXPECT_EQ(r.right - r.left, 20) << "standing: turned to 270";
    EXPECT_EQ(r.bottom - r.top, 40);
    EXPECT_EQ(stampAngle, 0) << "the cursor's angle comes back";

    // No stamp with this uuid was made in this test, so the lookup fails and the call returns 0.
    chosen.uuid = kUuidC;
    EXPECT_EQ(replaceObj_formDB(nullptr, o, &chosen), 0) << "a stamp the program does not hold";
}

} // namespace
} // namespace q7n::test
