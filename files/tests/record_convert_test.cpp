// Byte order of the stored records: every converter is its own inverse and puts the fields the
// layout names at the widths it names.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "files/files.h"
#include "model/markers/marker_record.h"
#include "model/settings/sys_config.h"
#include "platform/toolbox/memory.h"

namespace {

struct RecordCase {
    const char* name;
    std::size_t size;
    std::function<void(std::uint8_t*)> convert;
    std::vector<std::size_t> zeroWords; // run-time pointer words cleared by the routine
};

std::vector<RecordCase> cases() {
    return {
        {"TPrint", 120, [](std::uint8_t* p) { TPrintConvertToHost(reinterpret_cast<TPrint*>(p)); }, {70, 74}},
        {"GlobalView",
         62,
         [](std::uint8_t* p) { GlobalViewConvertToHost(reinterpret_cast<GlobalView*>(p)); },
         {54}},
        {"MarkerRec",
         90,
         [](std::uint8_t* p) { MarkerConvertToHost(reinterpret_cast<MarkerRec*>(p)); },
         {30}},
        {"AidParam", 42, [](std::uint8_t* p) { AidParamConvertToHost(reinterpret_cast<AidParam*>(p)); }, {}},
        {"BlockMarker",
         152,
         [](std::uint8_t* p) { BlockMarkerConvertToHost(reinterpret_cast<BlockMarker*>(p)); },
         {30}},
        {"OBJ v4", 1242, [](std::uint8_t* p) { OBJConvertToHost(reinterpret_cast<OBJ*>(p), 4); }, {}},
        {"OBJ v3", 1242, [](std::uint8_t* p) { OBJConvertToHost(reinterpret_cast<OBJ*>(p), 3); }, {}},
        {"OLDOBJ", 108, [](std::uint8_t* p) { OLDOBJConvertToHost(p); }, {}},
        {"UniObj", 32, [](std::uint8_t* p) { UniObjConvertToHost(reinterpret_cast<UniObj*>(p)); }, {}},
        {"VDUserPara", 22, [](std::uint8_t* p) { VDUserParaConvertToHost(p); }, {}},
        {"MyFrameColor", 32, [](std::uint8_t* p) { MyFrameColorConvertToHost(p); }, {}},
        {"info record", 100, [](std::uint8_t* p) { q7n::files::convertInfoBytes(p, 100); }, {44, 48}},
    };
}

TEST(RecordConvert, EveryConverterIsItsOwnInverseExceptPointerWords) {
    std::mt19937 rng(7);
    for (const auto& c : cases()) {
        std::vector<std::uint8_t> before(c.size);
        for (auto& b : before) b = std::uint8_t(rng());
        std::vector<std::uint8_t> rec = before;
        c.convert(rec.data());
        EXPECT_NE(rec, before) << c.name << " converted nothing";
        c.convert(rec.data());
        std::vector<std::uint8_t> expected = before;
        for (std::size_t at : c.zeroWords) std::memset(expected.data() + at, 0, 4);
        EXPECT_EQ(rec, expected) << c.name;
    }
}

TEST(RecordConvert, FieldsLandBigEndianAtTheirWidths) {
    OBJ rec{};
    rec.moveX = 0x01020304;    // +34, 32-bit
    rec.kind = 0x0506;         // +56, 16-bit
    rec.runWords220[0] = 0x0A; // +220, version 4 only
    std::uint8_t* b = reinterpret_cast<std::uint8_t*>(&rec);
    OBJConvertToHost(&rec, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(b + 34, b + 38), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(b[56], 0x05);
    EXPECT_EQ(b[57], 0x06);
    EXPECT_EQ(b[223], 0x0A);

    MarkerRec m{};
    m.double34 = 1.0; // 3F F0 00 ...
    MarkerConvertToHost(&m);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(&m)[34], 0x3F);
}

TEST(RecordConvert, Version3RecordKeepsTheBytesFrom220) {
    std::vector<std::uint8_t> rec(1242);
    for (std::size_t i = 0; i < rec.size(); ++i) rec[i] = std::uint8_t(i * 7);
    const std::vector<std::uint8_t> before = rec;
    OBJConvertToHost(reinterpret_cast<OBJ*>(rec.data()), 3);
    EXPECT_TRUE(std::equal(rec.begin() + 220, rec.end(), before.begin() + 220));
    EXPECT_NE(rec, before);
}

// A whole record is converted from plain lists of its fields, a short one rule by rule: cut at any
// size, a record converts as the whole one does up to the field the cut splits, and not past it.
TEST(RecordConvert, ShortRecordsConvertAsTheWholeOneUpToTheCut) {
    struct Cut {
        const char* name;
        std::size_t size;
        std::function<void(std::uint8_t*, std::size_t)> convert;
    } const records[] = {
        {"OBJ v2", kObjBaseSize,
         [](std::uint8_t* p, std::size_t n) { q7n::files::convertObjBytes(p, n, 2); }},
        {"OBJ v3", kObjBaseSize,
         [](std::uint8_t* p, std::size_t n) { q7n::files::convertObjBytes(p, n, 3); }},
        {"OBJ v4", kObjBaseSize,
         [](std::uint8_t* p, std::size_t n) { q7n::files::convertObjBytes(p, n, 4); }},
        {"info record", 100, [](std::uint8_t* p, std::size_t n) { q7n::files::convertInfoBytes(p, n); }},
    };
    std::mt19937 rng(11);
    for (const Cut& c : records) {
        std::vector<std::uint8_t> original(c.size);
        for (auto& b : original) b = std::uint8_t(rng());
        std::vector<std::uint8_t> whole = original;
        c.convert(whole.data(), whole.size());
        for (std::size_t cut = 0; cut <= original.size(); ++cut) {
            std::vector<std::uint8_t> rec = original;
            c.convert(rec.data(), cut);
            // A field split by the cut starts at most three bytes before it.
            const std::size_t sure = cut < 3 ? 0 : cut - 3;
            ASSERT_TRUE(std::equal(rec.begin(), rec.begin() + std::ptrdiff_t(sure), whole.begin()))
                << c.name << " cut at " << cut;
            ASSERT_TRUE(std::equal(rec.begin() + std::ptrdiff_t(cut), rec.end(),
                                   original.begin() + std::ptrdiff_t(cut)))
                << c.name << " cut at " << cut;
        }
    }
}

// Copying a stored record and converting it on the way gives what converting the copy in place
// gives, for every version and for records cut short, and leaves the stored bytes as they were.
TEST(RecordConvert, CopyingWhileConvertingEqualsConvertingTheCopy) {
    std::mt19937 rng(5);
    std::vector<std::uint8_t> stored(kObjBaseSize);
    for (auto& b : stored) b = std::uint8_t(rng());
    const std::vector<std::uint8_t> storedBefore = stored;
    for (const short version : {1, 2, 3, 4}) {
        for (const std::size_t size : {std::size_t(kObjBaseSize), q7n::files::kObjSizeV2,
                                       q7n::files::kOldObjSize, std::size_t(400), std::size_t(33)}) {
            std::vector<std::uint8_t> expected = stored;
            if (version == 1)
                q7n::files::convertOldObjBytes(expected.data(), size);
            else
                q7n::files::convertObjBytes(expected.data(), size, version);
            std::vector<std::uint8_t> copied(kObjBaseSize, 0xEE);
            q7n::files::copyObjBytes(copied.data(), stored.data(), size, version);
            ASSERT_TRUE(std::equal(copied.begin(), copied.begin() + std::ptrdiff_t(size), expected.begin()))
                << "version " << version << " size " << size;
            ASSERT_TRUE(std::all_of(copied.begin() + std::ptrdiff_t(size), copied.end(), [](std::uint8_t b) {
                return b == 0xEE;
            })) << "nothing written past the stored size";
        }
    }
    EXPECT_EQ(stored, storedBefore);
}

TEST(RecordConvert, ConfigurationRevisionCounterStoredTwice) {
    std::vector<std::uint8_t> table(kMyConfigSize, 0);
    const std::uint16_t revision = 0x0102;
    std::memcpy(table.data() + kConfigRevision, &revision, 2);
    table[2170] = 'D'; // the database name stays as it lies
    const std::int32_t word0 = 0x11223344;
    std::memcpy(table.data(), &word0, 4);
    myConfigConvertToHost(table.data());
    EXPECT_EQ(table[2730], 0x02);
    EXPECT_EQ(table[2731], 0x01);
    EXPECT_EQ(table[2732], 0x01);
    EXPECT_EQ(table[2733], 0x02);
    EXPECT_EQ(table[2170], 'D');
    EXPECT_EQ(table[0], 0x11);
    // A second conversion gives back everything but the big-endian twin.
    myConfigConvertToHost(table.data());
    std::int32_t back;
    std::memcpy(&back, table.data(), 4);
    EXPECT_EQ(back, word0);
}

TEST(RecordConvert, PolygonCountFromHandleWhenSizeWordDisagrees) {
    Handle h = NewHandleClear(30);
    // Size word 0x0100 (big-endian 01 00 reads as 256 once converted): disagrees with 30 bytes.
    (*h)[0] = 0x01;
    for (int i = 10; i < 30; ++i) (*h)[i] = char(i);
    SWAP_PolyFile(reinterpret_cast<PolyHandle>(h), 0);
    // Five points: bytes 10 .. 29 all exchanged in pairs.
    for (int i = 10; i < 30; i += 2) {
        EXPECT_EQ((*h)[i], char(i + 1)) << i;
        EXPECT_EQ((*h)[i + 1], char(i)) << i;
    }
    // A count larger than the handle never reaches past it.
    SWAP_PolyFile(reinterpret_cast<PolyHandle>(h), 1000);
    DisposeHandle(h);
}

TEST(RecordConvert, PictureSizeWordOnlyAndNullAccepted) {
    SWAP_PicFile(nullptr);
    Handle h = NewHandleClear(12);
    (*h)[0] = 1;
    (*h)[2] = 9;
    SWAP_PicFile(reinterpret_cast<PicHandle>(h));
    EXPECT_EQ((*h)[0], 0);
    EXPECT_EQ((*h)[1], 1);
    EXPECT_EQ((*h)[2], 9);
    DisposeHandle(h);
}

} // namespace
