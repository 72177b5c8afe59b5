// Shifting and turning the worlds of a cell on generated worlds: which worlds move and by how
// much, the painted strip, and a stored correction applied once per cell.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/doal_lighting.h"
#include "checks/matching/adjust_pos.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"

namespace {

using q7n::test::TestWorld;

constexpr Rect kWorldsBounds{0, 0, 24, 32};
constexpr std::uint32_t kRed = 0xFFFF0000u;

// A marker pixel of the world's content: distinct per place, never red.
std::uint32_t content(int h, int v) {
    return 0xFF000000u | std::uint32_t((h + 1) << 8) | std::uint32_t(v + 1);
}

// Where the content marker of (h, v) went: (h + dx, v + dy) holds it, or it was not moved at all.
struct Shift {
    int dx, dy;
};
Shift measuredShift(const TestWorld& w) {
    const std::uint32_t centre = content(16, 12);
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
            if (w.px(16 + dx, 12 + dy) == centre) return {dx, dy};
    return {99, 99};
}

class CellAidWorlds : public ::testing::Test {
protected:
    // Fresh worlds of known content (also between the cases of a table).
    void SetUp() override {
        if (!haveSaved) {
            saved[0] = gWorld, saved[1] = gVDWorld, saved[2] = gWorld2, saved[3] = gVDWorld2;
            savedDOAL = gHasDOAL;
            haveSaved = true;
        }
        for (TestWorld* w : worlds) {
            ASSERT_TRUE(w->ok());
            w->forEach([&](int h, int v) { w->setPx(h, v, content(h, v)); });
        }
        gWorld = board.world();
        gVDWorld = live.world();
        gWorld2 = board2.world();
        gVDWorld2 = live2.world();
        gHasDOAL = 0;
        RotatItems10 = RotatItems20 = XY_Items10 = XY_Items20 = 0;
    }
    void TearDown() override {
        gWorld = saved[0], gVDWorld = saved[1], gWorld2 = saved[2], gVDWorld2 = saved[3];
        gHasDOAL = savedDOAL;
        RotatItems10 = RotatItems20 = XY_Items10 = XY_Items20 = 0;
        for (auto& [obj, list] : attached) {
            UniObj** att = getUniversalHandle(obj, kCellAid2TypeUniversal);
            if (att) std::memset(reinterpret_cast<UInt8*>(*att) + q7n::uni::kCellAidList, 0, 4);
            DisposeAdjustPosList(list);
            EraseObj(obj);
        }
    }
    // A cell-aid object whose attachment holds a list with record 0's offset (h, v).
    OBJ** cellAidWithOffset(short h, short v) {
        OBJ** o = newObj(&head);
        (**o).kind = 6;
        UniObj** att = newUniversalHandleTypes(o, kCellAid2TypeUniversal);
        EXPECT_TRUE(att);
        AdjustPosList** list = newAdjustPosListPtr(Rect{0, 0, 20, 20}, 4, 0, 0);
        EXPECT_TRUE(list);
        const Point offset{v, h};
        std::memcpy(reinterpret_cast<UInt8*>(*GetAdjustPosRecord(list, 0)) + q7n::adjust::kRecOffset, &offset,
                    sizeof offset);
        const UInt32 id = q7n::obj::toId(list);
        std::memcpy(reinterpret_cast<UInt8*>(*att) + q7n::uni::kCellAidList, &id, 4);
        attached.push_back({o, list});
        return o;
    }
    TestWorld board{32, kWorldsBounds}, live{32, kWorldsBounds}, board2{32, kWorldsBounds},
        live2{32, kWorldsBounds};
    TestWorld* worlds[4]{&board, &live, &board2, &live2};
    GWorldPtr saved[4]{};
    SInt32 savedDOAL = 0;
    bool haveSaved = false;
    OBJ** head = nullptr;
    std::vector<std::pair<OBJ**, AdjustPosList**>> attached;
};

TEST_F(CellAidWorlds, ShiftPerGeometry) {
    // worlds: board, live, board copy, live copy.
    struct Case {
        short h, v;
        bool zoomed;
        Shift expect[4];
    } cases[] = {
        {0, 0, true, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {3, -2, true, {{1, -1}, {3, -2}, {1, -1}, {3, -2}}},
        {-3, 2, true, {{-1, 1}, {-3, 2}, {-1, 1}, {-3, 2}}},
        {2, -1, false, {{2, -1}, {4, -2}, {2, -1}, {4, -2}}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Lighting bits are set too: without DOAL only the four worlds may move.
        CellAidOffsetWorlds(c.h, c.v, c.zoomed, 0x3FF, 0x3FF);
        for (int i = 0; i < 4; ++i) {
            const Shift s = measuredShift(*worlds[i]);
            EXPECT_EQ(s.dx, c.expect[i].dx) << c.h << "," << c.v << " world " << i;
            EXPECT_EQ(s.dy, c.expect[i].dy) << c.h << "," << c.v << " world " << i;
        }
        if (c.h == 0 && c.v == 0) {
            for (TestWorld* w : worlds) EXPECT_EQ(w->count(kRed), 0);
        }
    }
}

TEST_F(CellAidWorlds, MasksChooseTheWorlds) {
    CellAidOffsetWorlds(2, 2, false, 0, 1); // live worlds only
    EXPECT_EQ(measuredShift(*worlds[0]).dx, 0);
    EXPECT_EQ(measuredShift(*worlds[2]).dx, 0);
    EXPECT_EQ(measuredShift(*worlds[1]).dx, 4);
    EXPECT_EQ(measuredShift(*worlds[3]).dx, 4);
}

TEST_F(CellAidWorlds, UncoveredStripIsPaintedRed) {
    struct Case {
        short h, v;
    } cases[] = {{3, -2}, {-4, 0}, {0, 5}};
    for (const Case& c : cases) {
        SetUp();
        TestWorld& w = *worlds[0];
        CellAidOffsetWorld(w.world(), c.h, c.v);
        w.forEach([&](int h, int v) {
            const int sh = h - c.h, sv = v - c.v; // source of this pixel
            const bool covered = sh >= 0 && sh < 32 && sv >= 0 && sv < 24;
            EXPECT_EQ(w.px(h, v), covered ? content(sh, sv) : kRed)
                << c.h << "," << c.v << " at " << h << "," << v;
        });
    }
}

TEST_F(CellAidWorlds, OutputPictureCorrectionShiftsAWorldOncePerCell) {
    OBJ** aid = cellAidWithOffset(2, -1);
    CellAid2ForOutImage(aid, nullptr, 0);
    CellAid2ForOutImage(aid, nullptr, 0); // a second NG picture of the same lighting world
    EXPECT_EQ(measuredShift(*worlds[0]).dx, 2);
    EXPECT_EQ(measuredShift(*worlds[0]).dy, -1);
    EXPECT_EQ(XY_Items10, 1u);
    // The live geometry is another world: it is shifted once too.
    CellAid2ForOutImage(aid, nullptr, 1);
    CellAid2ForOutImage(aid, nullptr, 1);
    EXPECT_EQ(measuredShift(*worlds[1]).dx, 2);
    EXPECT_EQ(XY_Items20, 1u);
}

TEST_F(CellAidWorlds, TurnKeepsTheCentre) {
    TestWorld& w = *worlds[0];
    EXPECT_EQ(RotateGWorld(nullptr, 90.0f), 0);
    EXPECT_EQ(RotateGWorld(w.world(), 0.0f), 1);
    EXPECT_EQ(w.px(16, 12), content(16, 12));
    EXPECT_EQ(RotateGWorld(w.world(), 180.0f), 1);
    EXPECT_NE(w.px(4, 4), content(4, 4));
}

TEST_F(CellAidWorlds, SelectionTakesTheUnfinishedObjectsOfTheCell) {
    struct Case {
        SInt16 kind;
        UInt8 lighting;
        SInt16 redEye;
        bool zoomed, finished, otherCell;
    } objs[] = {
        {1, 3, 0, false, false, false},   // board geometry, lighting world 3
        {1, 0, 1, true, false, false},    // red-eye check: worlds 1 and 3, plus its own world 0
        {134, 0, 0, false, false, false}, // a label object needs live world 5
        {6, 2, 0, false, false, false},   // a cell-aid object with a lighting world: world 0 too
        {1, 7, 0, false, true, false},    // finished: not needed any more
        {1, 8, 0, true, false, true},     // another cell
    };
    OBJ** savedHead = getHeadObj();
    std::vector<OBJ**> made;
    for (const Case& c : objs) {
        OBJ** o = newObj(&head);
        made.push_back(o);
        (**o).kind = c.kind;
        q7n::obj::set<UInt8>(o, 195, c.lighting);
        q7n::obj::set<SInt16>(o, 384, c.redEye);
        if (c.zoomed) (**o).flags |= kObjFlagZoomed;
        (**o).inspected = c.finished ? 1 : 0;
        (**o).moveX = c.otherCell ? 9 : 1;
    }
    setHeadObj(head);
    UInt32 unzoomed = 0, zoomed = 0;
    getSelectTargetWorlds(made[0], &unzoomed, &zoomed);
    setHeadObj(savedHead);
    EXPECT_EQ(unzoomed, (1u << 3) | 1u | (1u << 2) | 1u);
    EXPECT_EQ(zoomed, 10u | 1u | (1u << 5));
    for (OBJ** o : made) EraseObj(o);
}

// A chip object adds the chip check's lighting worlds 1, 2 and 9 to its own.
TEST_F(CellAidWorlds, ChipObjectsAddTheChipChecksWorlds) {
    EXPECT_EQ(getCellAidWorldForChipType(nullptr), (1 << 1) | (1 << 2) | (1 << 9));
    OBJ** savedHead = getHeadObj();
    OBJ** chip = newObj(&head);
    (**chip).kind = kKindCHIP;
    q7n::obj::set<UInt8>(chip, 195, 4);
    (**chip).moveX = 1;
    setHeadObj(head);
    UInt32 unzoomed = 0, zoomed = 0;
    getSelectTargetWorlds(chip, &unzoomed, &zoomed);
    EXPECT_EQ(unzoomed, (1u << 4) | (1u << 1) | (1u << 2) | (1u << 9));
    EXPECT_EQ(zoomed, 0u);
    setHeadObj(savedHead);
    EraseObj(chip);
}

} // namespace
