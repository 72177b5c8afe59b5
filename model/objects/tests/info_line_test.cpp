// The main window's information line.
#include <cstring>
#include <string>

#include "imaging/labelling/bump_objects.h"
#include "model/imaging_access.h"
#include "model/objects/obj_cache.h"
#include "model/objects/tests/store_fixture.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/cell_list.h"

namespace {

using q7n::test::StoreTest;

// Puts fixed figures and a recorder behind the information line, so that its text, colour and
// memory sum can be compared exactly.
class InfoLine : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The image cache reads the objects' cache fields.
        q7n::model::installImagingAccess();
        auto& h = q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::get();
        // sideBytes has three entries, so the side passed in must lie between 0 and 2.
        h.sideObjSize = [this](long side) -> std::int64_t { return sideBytes[side]; };
        h.keptProgramsSize = [this]() -> std::int64_t { return kept; };
        h.packJudgeValue = [](OBJ**, int request) -> long { return request == 15 ? 300 : 0; };
        h.drawInfoLine = [this](WindowPtr, std::string_view text, bool blue) {
            line = std::string(text);
            drawnBlue = blue;
        };
    }
    OBJ** add(long side, SInt16 kind, SInt32 score, short pictures = 0, UInt32 flags = 0) {
        // newObj adds to the current side, so the scope chooses the list that receives the object
        // and then puts the former side back.
        SideScope s(side);
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).score = score;
        (**o).flags = flags;
        for (short i = 0; i < pictures; ++i) addPic(o, makePic(10, UInt8(i)));
        return o;
    }
    // The window must not be null for the line to be drawn, but the recorder ignores it, so the
    // address of a plain int will do.
    WindowPtr window() { return reinterpret_cast<WindowPtr>(&windowStandIn); }

    // The object's image cache holding the drawn picture 0 of a world (its whole pixel memory).
    static void cachePicture(OBJ** o, Rect bounds) {
        GWorldPtr world = nullptr;
        // A failed assertion here leaves this helper and not the test that called it.
        ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        GetCacheWorld(o, nullptr);
        EXPECT_TRUE(ResistCacheWorld(o, world, 0, 0, 0));
        // The world is disposed at once, yet its pixels are still counted in the memory sum later,
        // so the cache needs a block of its own.
        DisposeGWorld(world);
    }

    // The hooks set in SetUp capture this fixture, so they must not stay installed after it is
    // gone.
    q7n::hooks::Hooks<q7n::model::ObjectEditHooks>::Scoped editHooksGuard;
    q7n::hooks::Hooks<q7n::labelling::ObjectAccess>::Scoped labellingAccessGuard;
    q7n::hooks::Hooks<q7n::ui::CellListHooks>::Scoped cellListGuard;
    std::int64_t sideBytes[3] = {10 * 1024, 20 * 1024, 5 * 1024};
    std::int64_t kept = 0;
    std::string line;
    bool drawnBlue = false;
    int windowStandIn = 0;
};

TEST_F(InfoLine, CountsScoresAndMemory) {
    // The hidden object and kind -1 are left out, so side A counts the scores 90 and 80. With 70
    // on side B the mean is 240 / 3 = 80. Pictures are 2 + 3 = 5, without those of the hidden
    // object, the stamp or the NG picture.
    add(kSideA, kKindRECT, 90, 2);
    add(kSideA, kKindRECT, 50, 1, kObjFlagHidden);
    add(kSideA, -1, 10);
    OBJ** cached = add(kSideB, kKindCHIP, 70, 3);
    // 420 bytes of cache record and a 32 by 19 block of 32-byte rows: 1028 bytes.
    cachePicture(cached, Rect{0, 0, 19, 8});
    add(kSideStamp, kKindRECT, 0, 4);
    OBJ** ng = add(kSideA, kKindRECT, 80);
    Handle jpeg = NewHandleClear(2048);
    (*jpeg)[0] = char(0xFF);
    (*jpeg)[1] = char(0xD8);
    ASSERT_TRUE(addErrPic(ng, reinterpret_cast<PicHandle>(jpeg)));

    // 10 + 20 + 5 KiB of objects, 1 KiB of cache, 2 KiB of NG picture.
    EXPECT_EQ(dispInfo(nullptr, 0), 38);
    EXPECT_TRUE(line.empty()) << "nothing drawn without a window";

    // The sum is 35840 + 1028 + 2048 = 38916 bytes, which is 38 whole KiB.
    EXPECT_EQ(dispInfo(window(), 0), 38);
    EXPECT_EQ(line, "A:2  B:1  Stamps:1  Pictures:5  Score:80  Memory:38k");
    EXPECT_FALSE(drawnBlue);

    // The kept programs raise the sum to 2136068 bytes, about 2.04 MiB, and the text goes from k
    // to M with one decimal.
    kept = 2 * 1024 * 1024;
    dispInfo(window(), 0);
    EXPECT_EQ(line.substr(line.find("Memory:")), "Memory:2.0M");
    disposeExpHandle(cached);
}

TEST_F(InfoLine, PacksScoreByTheirJudgementAndTurnTheLineBlueWithGroups) {
    OBJ** pack = add(kSideA, kKindPACK, 0);
    UniObj** rec = newUniversalHandleTypes(pack, SymbolObjTypeUniversal);
    ASSERT_NE(rec, nullptr);
    // The entries need room before they are cleared. Resizing may move the block, so *rec is read
    // anew for each write below.
    ASSERT_TRUE(setHandleSize(reinterpret_cast<Handle>(rec),
                              long(q7n::uni::kPackHeadSize + 3 * q7n::uni::kPackEntrySize)));
    // Three empty child entries: no instances made yet.
    std::memset(reinterpret_cast<char*>(*rec) + q7n::uni::kPackHeadSize, 0, 3 * q7n::uni::kPackEntrySize);
    const SInt32 three = 3;
    std::memcpy(reinterpret_cast<char*>(*rec) + q7n::uni::kPackCount, &three, 4);
    OBJ** member = add(kSideA, kKindRECT, 60);
    (**member).groupNo = 4;
    for (int i = 0; i < 3; ++i) {
        OBJ** s = add(kSideStamp, kKindRECT, 0);
        (**s).groupNo = 4;
    }

    dispInfo(window(), 0);
    // The pack's judgement of 300 is divided by its three entries, so the mean is (100 + 60) / 2 =
    // 80.
    EXPECT_EQ(line.substr(0, line.find("  Memory")), "A:2  B:0  Stamps:3  Pictures:0  Score:80");
    EXPECT_FALSE(drawnBlue);
    // With groups: the member counts as its three group stamps, the pack's sum is not divided.
    dispInfo(window(), 1);
    // Side A is 1 pack + 3 = 4, the stamps are 3 times 3 = 9, and the score is (300 + 60) / 4 =
    // 90.
    EXPECT_EQ(line.substr(0, line.find("  Memory")), "A:4  B:0  Stamps:9  Pictures:0  Score:90");
    EXPECT_TRUE(drawnBlue);
}

} // namespace
