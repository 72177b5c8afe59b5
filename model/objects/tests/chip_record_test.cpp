// The chip record in its object: the byte layout, the upgrade of records of the earlier form, the
// refused version, the body-colour list, and the payload's bytes through a save and a load.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "model/objects/chip_record.h"
#include "model/objects/tests/chip_record_fixture.h"
#include "model/objects/universal_file.h"
#include "model/objects/universal_handle.h"

namespace {

using q7n::model::MemorySink;
using q7n::model::MemorySource;
using q7n::test::ChipRecordTest;

// The expected offsets follow from the element sizes: a result takes 12 bytes and a part 28, with
// the parts starting at 60. So parts[2].size lies at 60 + 2 * 28 + 12 = 128, and the 24 colours of
// 4 bytes from 202 end where numOfTrap begins, at 298. Moving or resizing a field breaks records
// already stored.
TEST_F(ChipRecordTest, FieldsLieAtTheirOffsetsInHostOrder) {
    Chip c{};
    auto* b = reinterpret_cast<UInt8*>(&c);
    struct Field {
        const char* name;
        void* at;
        std::size_t offset;
    } fields[] = {
        {"result[0].rect", &c.result[0].rect, 0},
        {"result[1].color_match", &c.result[1].color_match, 20},
        {"result[4].size_match", &c.result[4].size_match, 58},
        {"parts[0].gravity", &c.parts[0].gravity, 60},
        {"parts[1].rect", &c.parts[1].rect, 92},
        {"parts[2].size", &c.parts[2].size, 128},
        {"parts[2].colorEnable", &c.parts[2].colorEnable, 130},
        {"parts[2].sizeEnable", &c.parts[2].sizeEnable, 131},
        {"parts[3].colorLimit", &c.parts[3].colorLimit, 160},
        {"parts[3].sizeLimit", &c.parts[3].sizeLimit, 164},
        {"parts[4].color", &c.parts[4].color, 196},
        {"numOfBodyColor", &c.numOfBodyColor, 200},
        {"bodyColor[1]", &c.bodyColor[1], 206},
        {"numOfTrap", &c.numOfTrap, 298},
    };
    // Each offset is a pointer difference from the start of the record, and the field's name is
    // streamed so that a failure tells which row of the table moved.
    for (const Field& f : fields)
        EXPECT_EQ(static_cast<UInt8*>(f.at) - b, std::ptrdiff_t(f.offset)) << f.name;
    c.numOfBodyColor = 0x0102;
    EXPECT_EQ(b[200], 0x02); // the low byte first: the stored bytes are the memory's
    EXPECT_EQ(b[201], 0x01);
}

TEST_F(ChipRecordTest, DefaultsJudgeEveryColourAndTheSizesBetweenTheFillets) {
    Chip c;
    // The fill with 0xAB makes a field that initChipParam leaves unset show up; on a zeroed record
    // the checks for 0 below would pass without any work done.
    std::memset(&c, 0xAB, sizeof c);
    initChipParam(&c);
    const float colour[5] = {0.4f, 0.6f, 0.3f, 0.6f, 0.4f}, size[5] = {0.5f, 0.4f, 0.3f, 0.4f, 0.5f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.parts[i].colorEnable, 1);
        // Only the parts 1 to 3 are judged by size. The two end parts still get a size limit, 0.5,
        // although their check starts switched off.
        EXPECT_EQ(c.parts[i].sizeEnable, (i >= 1 && i <= 3) ? 1 : 0);
        EXPECT_FLOAT_EQ(c.parts[i].colorLimit, colour[i]);
        EXPECT_FLOAT_EQ(c.parts[i].sizeLimit, size[i]);
        EXPECT_EQ(c.parts[i].size, 0);
        EXPECT_EQ(c.result[i].color_match, 0);
    }
    EXPECT_EQ(c.numOfBodyColor, 0);
    EXPECT_EQ(c.numOfTrap, 0);
}

TEST_F(ChipRecordTest, ShortRecordsGrowToTheFullFormKeepingEveryStoredByte) {
    struct Case {
        long size;
        // The sizes count the 32-byte header. A handle of 232 holds 200 payload bytes and ends
        // just before numOfBodyColor, 182 ends inside the parts, and 32 has no payload at all.
        // From 332 up the size stays as it is, so 333 and 400 are not cut back.
        long expected;
    } cases[] = {{232, 332}, {182, 332}, {282, 332}, {32, 332}, {332, 332}, {333, 333}, {400, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        OBJ** o = chipObject(Rect{0, 0, 40, 100});
        UniObj** u = attachRecord(o, c.size);
        const std::vector<UInt8> before = payload(u);
        Chip* chip = getChipPartsPtr(o);
        ASSERT_NE(chip, nullptr);
        // The address is taken from the handle again after the call, because growing a handle may
        // move its block. A Chip pointer obtained before such a growth must not be kept.
        EXPECT_EQ(reinterpret_cast<UInt8*>(chip), reinterpret_cast<UInt8*>(*u) + 32);
        ASSERT_EQ(GetHandleSize(reinterpret_cast<Handle>(u)), c.expected);
        const std::vector<UInt8> after = payload(u);
        // Stored bytes keep their place and the added ones are zero, which is why a record of 232
        // bytes reads as having no body colours and no traps.
        for (std::size_t i = 0; i < after.size(); ++i)
            ASSERT_EQ(after[i], i < before.size() ? before[i] : 0) << "payload byte " << i;
        if (c.size == 232) {
            EXPECT_EQ(chip->numOfBodyColor, 0);
            EXPECT_EQ(chip->numOfTrap, 0);
        }
        // A second access changes nothing.
        EXPECT_EQ(getChipPartsPtr(o), reinterpret_cast<Chip*>(reinterpret_cast<UInt8*>(*u) + 32));
        EXPECT_EQ(payload(u), after);
    }
    EXPECT_TRUE(panels.empty());
}

TEST_F(ChipRecordTest, AnotherVersionIsRefusedWithTheAlertAndReadsAsAbsent) {
    OBJ** o = chipObject(Rect{0, 0, 40, 100});
    // The size of 232 would be grown if the version were 0, so the unchanged payload below shows
    // that the version is checked before the record is enlarged.
    UniObj** u = attachRecord(o, 232, 1);
    const std::vector<UInt8> before = payload(u);
    EXPECT_EQ(getChipPartsPtr(o), nullptr);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].informative, "this version is not readable.");
    ASSERT_EQ(panels[0].buttons.size(), 1u);
    EXPECT_EQ(panels[0].buttons[0].title, "OK");
    EXPECT_EQ(payload(u), before); // neither grown nor touched
    EXPECT_FALSE(clearChipChecksUniversal(o));
    Rect body = getChipBody_Rect(o);
    EXPECT_TRUE(EmptyRect(&body));

    OBJ** none = chipObject(Rect{0, 0, 40, 100});
    EXPECT_EQ(getChipPartsPtr(none), nullptr);
    EXPECT_EQ(getChipPartsPtr(nullptr), nullptr);
    EXPECT_FALSE(addBody_Color(none, 1, 2, 3));
    // The three panels come from getChipPartsPtr, clearChipChecksUniversal and getChipBody_Rect on
    // the refused record. An object without a record and a null object add none: absence is
    // silent.
    EXPECT_EQ(panels.size(), 3u); // the refused record alerts on each access
}

TEST_F(ChipRecordTest, BodyColourListHoldsTwentyFourAndCloses) {
    OBJ** o = chipObject(Rect{0, 0, 40, 100});
    teach(o);
    for (int i = 0; i < kMaxBodyColors; ++i)
        ASSERT_TRUE(addBody_Color(o, UInt8(i), UInt8(i + 1), UInt8(i + 2)));
    // This is a copy by value, so the comparison after the refused twenty-fifth colour covers the
    // whole record, the count included.
    const Chip before = *getChipPartsPtr(o);
    EXPECT_FALSE(addBody_Color(o, 200, 201, 202));
    EXPECT_EQ(std::memcmp(&before, getChipPartsPtr(o), sizeof(Chip)), 0);
    // The values start at 9 so that the zeros expected after the failed read can only come from
    // getBody_Color, which clears its outputs when the index is out of range.
    UInt8 r = 9, g = 9, b = 9;
    EXPECT_TRUE(getBody_Color(o, &r, &g, &b, 23));
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{23, 24, 25}));
    EXPECT_EQ(getChipPartsPtr(o)->bodyColor[23][0], 0); // appended entries are good colours
    EXPECT_FALSE(getBody_Color(o, &r, &g, &b, 24));
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(ChipRecordTest, RemovingMovesTheLaterEntriesDown) {
    OBJ** o = chipObject(Rect{0, 0, 40, 100});
    teach(o);
    for (UInt8 i = 1; i <= 3; ++i)
        ASSERT_TRUE(addBody_Color(o, UInt8(10 * i), UInt8(10 * i + 1), UInt8(10 * i + 2)));
    getChipPartsPtr(o)->bodyColor[2][0] = 0x40; // an NG colour moves with its flag
    // With three entries the valid indexes are 0 to 2, so 3 is the first one past the end. Both
    // refusals must leave the list whole for the removal that follows.
    EXPECT_FALSE(removeBody_Color(o, 3));
    EXPECT_FALSE(removeBody_Color(o, -1));
    ASSERT_TRUE(removeBody_Color(o, 0));
    const Chip* c = getChipPartsPtr(o);
    EXPECT_EQ(c->numOfBodyColor, 2);
    // After the first of three entries is gone, the old second and third lie in slots 0 and 1, and
    // the vacated slot 2 is zeroed instead of keeping a second copy of the last colour.
    const UInt8 expected[3][4] = {{0, 20, 21, 22}, {0x40, 30, 31, 32}, {0, 0, 0, 0}};
    EXPECT_EQ(std::memcmp(c->bodyColor, expected, sizeof expected), 0);
    ASSERT_TRUE(removeBody_Color(o, 1));
    ASSERT_TRUE(removeBody_Color(o, 0));
    EXPECT_FALSE(removeBody_Color(o, 0)); // empty
    // A damaged count reads no entry outside the table.
    getChipPartsPtr(o)->numOfBodyColor = 30;
    UInt8 r, g, b;
    // Index 25 is below the count of 30, so a check against the count alone would let it through;
    // the table's limit of 24 has to refuse it.
    EXPECT_FALSE(getBody_Color(o, &r, &g, &b, 25));
    EXPECT_FALSE(addBody_Color(o, 1, 1, 1));
    getChipPartsPtr(o)->numOfBodyColor = -3;
    EXPECT_FALSE(addBody_Color(o, 1, 1, 1));
    EXPECT_FALSE(removeBody_Color(o, 0));
}

TEST_F(ChipRecordTest, SavedAndLoadedPayloadKeepsItsMemoryBytes) {
    OBJ** o = chipObject(Rect{0, 0, 40, 100});
    teach(o);
    ASSERT_TRUE(addBody_Color(o, 1, 2, 3));
    // The default limit of this part is 0.6, so 0.55 after the load proves that the value came
    // from the file and not from a fresh initialisation.
    getChipPartsPtr(o)->parts[1].colorLimit = 0.55f;
    UniObj** u = getUniversalHandle(o, kChipDataTypeUniversal);
    const std::vector<UInt8> inMemory = payload(u);

    MemorySink sink;
    ASSERT_EQ(writeObjUniversalHandle(o, sink), 0);
    const std::vector<std::uint8_t>& file = sink.bytes();
    // The payload lies in the file byte for byte as in memory, after the big-endian header.
    auto at = std::search(file.begin(), file.end(), inMemory.begin(), inMemory.end());
    ASSERT_NE(at, file.end());
    // The header takes the 32 bytes before the payload. Its type is stored high byte first, so the
    // small type number shows in the fourth byte and the first is 0, unlike the payload's
    // low-byte-first numbers.
    const std::size_t headerAt = std::size_t(at - file.begin()) - 32;
    EXPECT_EQ(file[headerAt + 3], kChipDataTypeUniversal);
    EXPECT_EQ(file[headerAt], 0);

    OBJ** loaded = newObj();
    MemorySource src(file);
    std::int64_t left = std::int64_t(file.size());
    const std::uint32_t feature = 0x100;
    ASSERT_EQ(readObjUniversalHandle(loaded, src, &left, &feature), 0);
    // The lookup by type on a new object shows that the load attached the record under the type it
    // was saved with; the accessors below depend on that.
    UniObj** back = getUniversalHandle(loaded, kChipDataTypeUniversal);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(payload(back), inMemory);
    UInt8 r, g, b;
    ASSERT_TRUE(getBody_Color(loaded, &r, &g, &b, 0));
    EXPECT_EQ(b, 3);
    EXPECT_FLOAT_EQ(getChipPartsPtr(loaded)->parts[1].colorLimit, 0.55f);
}

} // namespace
