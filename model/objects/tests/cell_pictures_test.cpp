// The cell picture list: keeping one camera frame per cell and the export block of the review
// server.
#include <bit>
#include <cstring>

#include "imaging/formats/jpeg_memory.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "platform/system/byte_order.h"

namespace {

using q7n::getBE32;
using q7n::test::StoreTest;

// Fixture in which a cell picture can be kept: preference bit 0x4 set, server version 111 and a
// live 64 × 48 frame. Tests take away one of these to see the picture refused.
class CellPictures : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(kPrefersSize);
        (*gPreH)[kPrefCellPictures] = 0x4;
        const Rect bounds{0, 0, 48, 64};
        ASSERT_EQ(NewGWorld(&frame, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(frame);
        // Four bytes a pixel, the first constant and the next two rising with x and y. The largest
        // values, 63 × 4 = 252 and 47 × 5 = 235, still fit a byte.
        for (int y = 0; y < 48; ++y) {
            auto* row = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm);
            for (int x = 0; x < 64; ++x) {
                row[4 * x] = 0xFF;
                row[4 * x + 1] = UInt8(x * 4);
                row[4 * x + 2] = UInt8(y * 5);
                row[4 * x + 3] = 128;
            }
        }
        auto& h = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
        // The member is read at each call, so a test can change the version after the set-up.
        h.reviewServerVersion = [this] { return serverVersion; };
        // The camera's live frame.
        savedFrame = gVDWorld;
        gVDWorld = frame;
        // The view point is the object's own move position, which lets a test choose the cell
        // through moveX and moveY.
        h.globalViewPoint = [](OBJ** o) {
            return std::pair<long, long>(long((**o).moveX), long((**o).moveY));
        };
        // Resolution 200: five stage units a pixel, half of it zoomed.
        q7n::prefs::write<SInt32>(kPrefResolution, 200);
    }
    void TearDown() override {
        // The live frame pointer is put back before the test's frame is disposed of, so it never
        // points to a freed world.
        gVDWorld = savedFrame;
        gCellPicList.reset();
        gDontClearCellPicture = false;
        DisposeGWorld(frame);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }
    // The rectangle is 20 wide and 10 high, well inside the frame, so a recorded size of 64 × 48
    // can't have come from the object.
    OBJ** objectInCell(long x, long y) {
        OBJ** o = newObj();
        (**o).moveX = SInt32(x);
        (**o).moveY = SInt32(y);
        (**o).rect = Rect{5, 6, 15, 26};
        return o;
    }

    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::Scoped editHooksGuard;
    q7n::hooks::Hooks<q7n::model::DupHooks>::Scoped duplicateHooksGuard;
    GWorldPtr frame = nullptr;
    GWorldPtr savedFrame = nullptr;
    long serverVersion = 111;
};

// Follows one picture from writing to decoding, then adds a second object in the same cell and a
// third in another.
TEST_F(CellPictures, OnePicturePerCellDescribingTheWholeFrame) {
    OBJ** o = objectInCell(1200, 3400);
    const UInt32 flags = (**o).flags;
    ASSERT_EQ(WriteCellPicture(o), 1);
    // The unary plus hands over a copy of the value, as the macro takes its arguments by
    // reference.
    EXPECT_EQ(+(**o).rect.right, 26) << "the object's rectangle is given back";
    EXPECT_EQ(+(**o).flags, flags);
    ASSERT_EQ(GetNumOfCellPicture(), 1);

    const CellPicNode& node = *gCellPicList->GetNode(0);
    EXPECT_EQ(node.params[0], kCellPicParamVersion);
    EXPECT_EQ(node.params[1], 1200u);
    EXPECT_EQ(node.params[2], 3400u);
    EXPECT_EQ(node.params[3], 0u);
    EXPECT_EQ(node.params[4], 0u);
    EXPECT_EQ(node.params[5], 64u);
    EXPECT_EQ(node.params[6], 48u);
    // 64 pixels of the full scale at resolution 200: 64 x 500 / 200 = 160 stage units, 1.6 mm.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(node.params[7]), 1.6f);
    // Likewise in height: 48 x 500 / 200 = 120 stage units, 1.2 mm.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(node.params[8]), 1.2f);
    EXPECT_EQ(node.params[9], 0u);
    EXPECT_EQ(node.params[10], 0u);

    Handle jpeg = ReadCellPicture(0);
    ASSERT_NE(jpeg, nullptr);
    GWorldPtr decoded = nullptr;
    ASSERT_EQ(Jpeg2Gworld(*jpeg, GetHandleSize(jpeg), &decoded, 32), noErr);
    const Rect b = (**GetGWorldPixMap(decoded)).bounds;
    EXPECT_EQ(b.right, 64);
    EXPECT_EQ(b.bottom, 48);
    DisposeGWorld(decoded);

    EXPECT_EQ(WriteCellPicture(objectInCell(1200, 3400)), 0)
        << "a second object of the same cell adds nothing";
    EXPECT_EQ(GetNumOfCellPicture(), 1);
    ASSERT_EQ(WriteCellPicture(objectInCell(1300, 3400)), 1);
    EXPECT_EQ(GetNumOfCellPicture(), 2);
    EXPECT_EQ(gCellPicList->GetNode(0)->params[1], 1300u) << "the newest entry comes first";
    // Two entries have the indexes 0 and 1, so 2 is the first one past the end and gives null.
    EXPECT_EQ(ReadCellPicture(2), nullptr);
}

// One row of the refusal test. Each row departs from the fixture's working values in a single
// point, so a refusal can be put down to that point.
struct Condition {
    const char* name;
    UInt8 prefByte;
    long server;
    bool frame;
};

class CellPictureConditions : public CellPictures, public ::testing::WithParamInterface<Condition> {};

TEST_P(CellPictureConditions, NothingIsKept) {
    const Condition& c = GetParam();
    (*gPreH)[kPrefCellPictures] = char(c.prefByte);
    serverVersion = c.server;
    // The fixture still holds the frame in its own member, so the tear-down disposes of it all the
    // same.
    if (!c.frame) gVDWorld = nullptr; // no camera frame
    EXPECT_EQ(WriteCellPicture(objectInCell(1, 2)), 0);
    EXPECT_EQ(GetNumOfCellPicture(), 0);
}

// 0x3 sets both bits below the switch but not 0x4 itself, and 110 is one below the version the
// other tests use.
INSTANTIATE_TEST_SUITE_P(Cases, CellPictureConditions,
                         ::testing::Values(Condition{"SwitchOff", 0x3, 111, true},
                                           Condition{"OldServer", 0x4, 110, true},
                                           Condition{"NoServer", 0x4, 0, true},
                                           Condition{"NoFrame", 0x4, 111, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Checks the layout byte by byte: a header space of the size asked for, then for each entry a
// big-endian length, eleven 32-bit parameters and the picture.
TEST_F(CellPictures, ExportBlockHoldsHeaderLengthsParametersAndPictures) {
    // Starting at -1 shows that the call writes both zeros itself when there is no list.
    long size = -1, count = -1;
    EXPECT_EQ(getDataWQ7N_datas(&size, &count, 16), nullptr) << "no list";
    EXPECT_EQ(size, 0);
    EXPECT_EQ(count, 0);

    gCellPicList = std::make_unique<CellPicList>();
    // This entry gets no picture. Added first, it comes last in the block, since new entries go to
    // the front.
    CellPicNode& empty = gCellPicList->AddNode();
    empty.params[0] = kCellPicParamVersion;
    empty.params[1] = 7;
    CellPicNode& full = gCellPicList->AddNode();
    full.params[0] = kCellPicParamVersion;
    full.params[7] = std::bit_cast<UInt32>(2.5f);
    full.jpeg = reinterpret_cast<Handle>(makePic(1000, 9));

    const char* block = getDataWQ7N_datas(&size, &count, 16);
    ASSERT_NE(block, nullptr);
    // The full entry takes 4 + 44 + 1000 = 1048 bytes, the one without a picture 4 + 44 = 48.
    EXPECT_EQ(size, 16 + 1048 + 48);
    EXPECT_EQ(count, 2);
    const char* p = block + 16;
    // The length word does not count itself: 44 + 1000 = 1044.
    EXPECT_EQ(getBE32(p), 1044u);
    EXPECT_EQ(getBE32(p + 4), kCellPicParamVersion);
    // Parameter 7 lies 7 × 4 = 28 bytes into the parameters, which start behind the length word.
    EXPECT_EQ(std::bit_cast<float>(getBE32(p + 4 + 28)), 2.5f);
    EXPECT_EQ(std::memcmp(p + 48, *full.jpeg, 1000), 0);
    p += 1048;
    EXPECT_EQ(getBE32(p), 44u);
    // Parameter 1 of the second entry: 4 bytes of length and 4 of parameter 0 come before it.
    EXPECT_EQ(getBE32(p + 8), 7u);

    // A second export replaces the first block.
    ASSERT_NE(getDataWQ7N_datas(&size, &count, 0), nullptr);
    // With a header space of 0 the size is that of the two entries alone.
    EXPECT_EQ(size, 1048 + 48);
}

// The same clearing call is made twice, so only the protection flag can explain why the picture
// stays the first time and goes the second.
TEST_F(CellPictures, ProtectedListSurvivesClearing) {
    ASSERT_EQ(WriteCellPicture(objectInCell(1, 2)), 1);
    gDontClearCellPicture = true;
    ClearCellPicture();
    EXPECT_EQ(GetNumOfCellPicture(), 1);
    gDontClearCellPicture = false;
    ClearCellPicture();
    EXPECT_EQ(GetNumOfCellPicture(), 0);
}

} // namespace
