// Marker objects: turning objects into markers, their block markers, and the conversions of the
// marker records when programs are loaded and saved.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/tests/live_camera_fixture.h"
#include "files/tests/program_fixture.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_map.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "inspection/tests/scoped_live_view.h"
#include "machine/robo_mk_edit.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/duplicate.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/turns/obj_rolls.h"
#include "model/turns/obj_turns.h"
#include "model/turns/turn_hooks.h"
#include "platform/system/alert_hook.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/alert_panels.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace marker_objects {
namespace {

constexpr Rect kTv{20, 20, 500, 660};
constexpr Rect kOnCentre{220, 300, 300, 380}; // holds the view's centre (340, 260)

std::vector<std::uint8_t> bytesOf(Handle h) {
    if (!h || !*h) return {};
    const auto* p = reinterpret_cast<const std::uint8_t*>(*h);
    return std::vector<std::uint8_t>(p, p + GetHandleSize(h));
}

// Objects on side A of a board whose move area is 0..40,000 x 0..30,000.
class MarkerObjects : public ::testing::Test {
protected:
    void SetUp() override {
        savedSide = gSide;
        gSide = 0;
        zoomScope.set(kTv);
        // Two plain objects at the corners span the side's move area.
        for (LongPoint corner : {LongPoint{0, 0}, LongPoint{40000, 30000}}) {
            OBJ** o = newObj(&head);
            (**o).moveX = corner.h;
            (**o).moveY = corner.v;
        }
        setHeadObjSide(head, 0);
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            alerts.push_back(panel.message);
            return 1;
        };
    }
    void TearDown() override {
        for (OBJ** o = head; o; o = obj::next(o)) disposeBlockMarkerHandle(o);
        setHeadObjSide(nullptr, 0);
        clearObj(head);
        resetMarkerTable();
        gSide = savedSide;
    }
    OBJ** object(LongPoint at, Rect rect = kOnCentre) {
        OBJ** o = newObj(&head);
        setHeadObjSide(head, 0);
        (**o).kind = 0;
        (**o).moveX = at.h;
        (**o).moveY = at.v;
        (**o).rect = rect;
        (**o).flags = 0xFFFFFFFE; // every flag but hidden
        (**o).stampNo = 7;
        return o;
    }
    // The object's record and block marker bytes.
    static std::vector<std::uint8_t> snapshot(OBJ** o) {
        std::vector<std::uint8_t> v = bytesOf(reinterpret_cast<Handle>(o));
        const std::vector<std::uint8_t> bm = bytesOf(obj::blockMarker(o));
        v.insert(v.end(), bm.begin(), bm.end());
        return v;
    }

    OBJ** head = nullptr;
    long savedSide = 0;
    std::vector<std::string> alerts;
    q7n::test::ScopedLiveView zoomScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<markers::EditorPort>::Scoped editScope;
    hooks::Hooks<machine::RoboMKEditHooks>::Scoped roboScope;
    hooks::Hooks<ui::AlertHooks>::Scoped alertScope;
};

TEST_F(MarkerObjects, ConversionsFillMasterSecondThirdAndRefuseTheRest) {
    OBJ** master = object({1000, 1000});
    changeToMaker(master);
    ASSERT_EQ((**master).kind, -1);
    EXPECT_EQ(+(**master).flags, 0xFFFFFFFEu & markers::kMarkerObjectFlagsKept);
    EXPECT_EQ((**master).inspected, 1);
    EXPECT_EQ((**master).stampNo, 0);
    Handle h = obj::blockMarker(master);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), long(kBlockMarkerSize));
    const MarkerRec& m = reinterpret_cast<BlockMarker*>(*h)->marker;
    EXPECT_EQ(markers::field<SInt16>(m, kMarkerType), 1);
    EXPECT_EQ(markers::field<SInt32>(m, kMarkerX), 1000);
    const Rect search = markers::field<Rect>(m, kMarkerSearchRect);
    EXPECT_EQ(std::memcmp(&search, &kOnCentre, sizeof search), 0);
    EXPECT_TRUE(markers::field<UInt32>(m, kMarkerFlags) & markers::kMarkerFlagVirtualCentre);
    EXPECT_EQ(getMarkerPercent(master), 50);

    OBJ** second = object({39000, 29000});
    changeToMaker(second);
    EXPECT_EQ((**second).kind, -2);
    OBJ** third = object({1000, 29000});
    changeToMaker(third);
    EXPECT_EQ((**third).kind, -3);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(findMarkerObj(-3, 0), third);
    EXPECT_EQ(findMarkerObj(-3, 4), nullptr);

    // A fourth is refused and stays as it was.
    OBJ** fourth = object({39000, 1000});
    const std::vector<std::uint8_t> before = snapshot(fourth);
    changeToMaker(fourth);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "cannot change to maker");
    EXPECT_EQ(snapshot(fourth), before);
}

TEST_F(MarkerObjects, PlacementAndViewCentreRefusals) {
    OBJ** master = object({1000, 1000});
    changeToMaker(master);
    // A second placed in the master's own corner region: the third's layout check refuses.
    OBJ** second = object({2000, 2000});
    changeToMaker(second);
    ASSERT_EQ((**second).kind, -2);
    OBJ** third = object({1000, 29000});
    std::vector<std::uint8_t> before = snapshot(third);
    changeToMaker(third);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], markerLayoutErrorText(kLayoutSecondMisplaced));
    EXPECT_EQ(snapshot(third), before);

    // An object whose rectangle misses the view's centre.
    OBJ** away = object({20000, 20000}, Rect{20, 20, 100, 100});
    before = snapshot(away);
    changeToMaker(away);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1], getSTR_ByID_ITEM(128, 56));
    EXPECT_EQ(snapshot(away), before);
}

TEST_F(MarkerObjects, BlockMarkersFromTheTableAndOlderSettings) {
    // A master takes the side's first table record, a bright colour for -1.
    ::marker[0].x = 4321;
    ::marker[0].words24[1] = -1;
    OBJ** master = object({1000, 1000});
    (**master).kind = -1;
    ASSERT_NE(markerVerUp25(master), nullptr);
    const MarkerRec& fromTable = markers::blockMarkerOf(master)->marker;
    EXPECT_EQ(+fromTable.x, 4321);
    EXPECT_EQ(markers::field<SInt16>(fromTable, kMarkerColor), 0x7FFF);
    // A third keeps the fresh record: binarisation 3, no dot count, the current flags.
    OBJ** third = object({1000, 29000});
    (**third).kind = -3;
    ASSERT_NE(markerVerUp25(third), nullptr);
    const MarkerRec& fresh = markers::blockMarkerOf(third)->marker;
    EXPECT_EQ(markers::field<SInt16>(fresh, kMarkerBWType), 3);
    EXPECT_EQ(markers::field<SInt32>(fresh, kMarkerDotCount), 0);
    EXPECT_EQ(markers::field<UInt32>(fresh, kMarkerFlags) & 0x20000010u, 0x20000010u);

    // Records of older programs: settings brought up to date, a dot count flagged.
    struct Case {
        UInt32 flags;
        SInt16 bwType;
        SInt32 dots;
        UInt32 wantFlags;
        SInt32 wantDots;
    } cases[] = {
        {0x11, 3, 5, 0x20000011, 0},
        {0x40000001, 3, 5, 0x40000041, 5},
        {0x01, 2, 5, 0x41, 5},
        {0x01, 2, 0, 0x01, 0},
    };
    for (const Case& c : cases) {
        MarkerRec& r = markers::blockMarkerOf(master)->marker;
        markers::setField<UInt32>(r, kMarkerFlags, c.flags);
        markers::setField<SInt16>(r, kMarkerBWType, c.bwType);
        markers::setField<SInt32>(r, kMarkerDotCount, c.dots);
        upDateMarkerV2();
        EXPECT_EQ(markers::field<UInt32>(r, kMarkerFlags), c.wantFlags) << std::hex << c.flags;
        EXPECT_EQ(markers::field<SInt32>(r, kMarkerDotCount), c.wantDots) << std::hex << c.flags;
    }
}

TEST_F(MarkerObjects, MatchTypeFollowsThePictureMatchByte) {
    OBJ** o = object({1000, 1000});
    (**o).kind = -1;
    EXPECT_FALSE(doChangeMarkerMacthType(o));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Don't change to macth type");
    ASSERT_NE(newBlockMarker(o), nullptr);
    for (UInt8 byPicture : {UInt8(1), UInt8(0)}) {
        (**o).kindByte102 = byPicture;
        markers::setField<UInt8>(markers::blockMarkerOf(o)->marker, kMarkerShapeFlags, 1);
        EXPECT_TRUE(doChangeMarkerMacthType(o));
        const MarkerRec& m = markers::blockMarkerOf(o)->marker;
        EXPECT_EQ(markers::field<SInt16>(m, kMarkerMatchType), byPicture ? 2 : 0);
        EXPECT_EQ(markers::field<UInt8>(m, kMarkerShapeFlags) & 1, 0);
    }
}

// The block markers of a master, a second and a third follow their objects through the model's
// turns, copies and deletions, with the slots filled as the application fills them.
class MarkerRecords : public MarkerObjects {
protected:
    void SetUp() override {
        MarkerObjects::SetUp();
        markers::registerMarkerObjects();
        markers::editorPort().MarkerEditResizeMarker = [this](OBJ** o) { resized.push_back(o); };
        machine::roboMKEditHooks().closeMarkerEdit = [this] { ++closes; };
    }
    // The marker edit panel stands open while the markers are edited.
    ScopedValue<bool> panelOpen{machine::gMarkerEditOpened, true};
    // Master, second and third, taught on the board as the operator teaches them.
    void teachChain() {
        master = object({1000, 1000}, kWide);
        changeToMaker(master);
        second = object({39000, 29000}, kWide);
        changeToMaker(second);
        third = object({1000, 29000}, kWide);
        changeToMaker(third);
        ASSERT_EQ((**master).kind, -1);
        ASSERT_EQ((**second).kind, -2);
        ASSERT_EQ((**third).kind, -3);
    }
    static Rect searchOf(OBJ** o) {
        return markers::field<Rect>(markers::blockMarkerOf(o)->marker, kMarkerSearchRect);
    }
    static LongPoint positionOf(OBJ** o) {
        const MarkerRec& m = markers::blockMarkerOf(o)->marker;
        return LongPoint{markers::field<SInt32>(m, kMarkerX), markers::field<SInt32>(m, kMarkerY)};
    }
    static std::size_t liveHandles() { return HandleTable::instance().liveCount(); }

    // 100 wide, 80 high, holding the view's centre.
    static constexpr Rect kWide{220, 300, 300, 400};
    OBJ** master = nullptr;
    OBJ** second = nullptr;
    OBJ** third = nullptr;
    std::vector<OBJ**> resized;
    int closes = 0;
    hooks::Hooks<model::DupHooks>::Scoped dupScope;
    hooks::Hooks<model::TurnHooks>::Scoped turnScope;
    hooks::Hooks<files::InspectionFileHooks>::Scoped fileScope;
};

TEST_F(MarkerRecords, ATurnedOrFlippedMarkerSearchesItsNewRectangle) {
    teachChain();
    // A quarter turn about the view's centre: 100 x 80 becomes 80 x 100.
    ASSERT_TRUE(doRollObj(master, 90, 340, 260));
    const Rect turned = (**master).rect;
    EXPECT_EQ(turned.right - turned.left, 80);
    EXPECT_EQ(turned.bottom - turned.top, 100);
    Rect search = searchOf(master);
    EXPECT_TRUE(EqualRect(&search, &turned));
    EXPECT_EQ(resized, std::vector<OBJ**>{master});
    // A flip into a rectangle lower down.
    Rect lower = turned;
    OffsetRect(&lower, 0, 40);
    ASSERT_TRUE(doMirrorObj(second, lower, (**second).rect, nullptr, 1));
    search = searchOf(second);
    EXPECT_TRUE(EqualRect(&search, &(**second).rect));
    EXPECT_EQ(search.top, lower.top);
    EXPECT_EQ(resized, (std::vector<OBJ**>{master, second}));
    // The third was not touched.
    search = searchOf(third);
    EXPECT_TRUE(EqualRect(&search, &kWide));
}

TEST_F(MarkerRecords, ACopiedMarkerCarriesItsOwnMovePoint) {
    teachChain();
    OBJ** copy = dupObj(master, LongPoint{5000, 6000}, 1, 0, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(markers::blockMarkerOf(copy), nullptr);
    EXPECT_NE(obj::blockMarker(copy), obj::blockMarker(master)) << "a record of its own";
    EXPECT_EQ(positionOf(copy).h, 5000);
    EXPECT_EQ(positionOf(copy).v, 6000);
    EXPECT_EQ(positionOf(master).h, 1000);
    EXPECT_EQ(positionOf(master).v, 1000);
}

// Only a panel that stands open is closed when its marker goes.
TEST_F(MarkerRecords, DisposingAMarkerLeavesAClosedPanelAlone) {
    teachChain();
    machine::gMarkerEditOpened = false;
    disposeMarker(master);
    EXPECT_EQ(closes, 0);
}

TEST_F(MarkerRecords, DisposingFreesTheChainThatFollows) {
    teachChain();
    const std::size_t before = liveHandles();
    disposeMarker(master);
    EXPECT_EQ(liveHandles(), before - 3);
    for (OBJ** o : {master, second, third}) EXPECT_EQ(obj::blockMarker(o), nullptr);
    EXPECT_EQ(closes, 1);

    // Chains of kinds in list order; the object disposed and the records that go with it.
    struct Case {
        std::vector<short> kinds;
        std::size_t start;
        std::vector<bool> freed;
    } cases[] = {
        {{-1, -2, -3}, 1, {false, true, true}}, {{-1, -2, -3}, 2, {false, false, true}},
        {{-1, 0, -2}, 0, {true, false, false}}, // a plain object breaks the chain
        {{-1, -3}, 0, {true, false}},           // a third only after a second
        {{-2, -2}, 0, {true, false}},
    };
    for (const Case& c : cases) {
        std::vector<OBJ**> chain;
        for (short kind : c.kinds) {
            OBJ** o = object({1000, 1000});
            (**o).kind = kind;
            ASSERT_NE(newBlockMarker(o), nullptr);
            chain.push_back(o);
        }
        const std::size_t count = liveHandles();
        disposeMarker(chain[c.start]);
        std::size_t gone = 0;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(obj::blockMarker(chain[i]) == nullptr, c.freed[i]) << c.start << " " << i;
            gone += c.freed[i] ? 1 : 0;
        }
        EXPECT_EQ(liveHandles(), count - gone);
    }
}

// A saved and loaded program keeps its marker objects' records.
class MarkerProgram : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        markers::registerMarkerObjects();
        hooks::Hooks<files::InspectionFileHooks>::get().markerAfterLoad = [](MarkerRec* m) {
            markerAfterLoad(m);
        };
    }
    hooks::Hooks<files::InspectionFileHooks>::Scoped inspectionScope;
};

TEST_F(MarkerProgram, SaveAndLoadKeepEveryMarkerRecord) {
    std::vector<std::vector<std::uint8_t>> saved;
    {
        SideScope scope(kSideA);
        const short kinds[] = {-1, -2, -3, -1, -2};
        const short blocks[] = {0, 0, 0, 3, 3};
        for (int i = 0; i < 5; ++i) {
            OBJ** o = newObj();
            (**o).kind = kinds[i];
            (**o).blockNo = blocks[i];
            (**o).rect = Rect{short(10 + i), 20, 50, 80};
            (**o).moveX = 1000 * (i + 1);
            (**o).moveY = -700 * (i + 1);
            Handle h = newBlockMarker(o);
            ASSERT_NE(h, nullptr);
            MarkerRec& m = reinterpret_cast<BlockMarker*>(*h)->marker;
            // Every field of its own value, as an edited marker has them.
            markers::setField<SInt32>(m, kMarkerBWLevel, 41 + i);
            markers::setField<SInt16>(m, kMarkerMatchType, SInt16(i % 3));
            markers::setField<Point>(m, kMarkerNominalSize, Point{short(20 + i), short(30 + i)});
            markers::setField<double>(m, kMarkerVirtualCenterX, 0.25 * i);
            markers::setField<double>(m, kMarkerVirtualCenterY, -1.5 * i);
            markers::setField<SInt32>(m, kMarkerDotCount, i == 1 ? 0 : 17);
            markers::setField<UInt32>(m, kMarkerFlags,
                                      0x20000011u | (i == 1 ? 0 : markers::kMarkerFlagDotCount));
            markers::setField<SInt32>(m, kMarkerResult, i);
            saved.push_back(std::vector<std::uint8_t>(*h, *h + kMarkerRecSize));
        }
    }
    FSSpec spec{};
    q7n::fm::makeSpec(dir() / "markers", &spec);
    ASSERT_EQ(doSaveSub(nullptr, &spec, 0), 1);
    clearProgram();
    resetMarkerTable();
    FSSpec load = spec;
    ASSERT_EQ(doLoad(nullptr, &load), 1);
    std::vector<std::vector<std::uint8_t>> loaded;
    for (OBJ** o : objects(kSideA)) {
        Handle h = obj::blockMarker(o);
        ASSERT_NE(h, nullptr);
        loaded.push_back(std::vector<std::uint8_t>(*h, *h + kMarkerRecSize));
    }
    EXPECT_EQ(loaded, saved);
    // The side's table holds the first master's and second's records, as older readers want.
    EXPECT_EQ(std::memcmp(&::marker[0], saved[0].data(), kMarkerRecSize), 0);
    EXPECT_EQ(std::memcmp(&::marker[1], saved[1].data(), kMarkerRecSize), 0);
}

// The marker editor's idle keeps the live view running: the camera grabs a frame.
TEST(MarkerEditorIdle, RefreshesTheLiveView) {
    ScopedValue<Handle> prefs{gPreH, NewHandleClear(long(sizeof(Prefers)))};
    {
        LiveCamera camera;
        const int before = camera.grabs();
        MKIdle();
        EXPECT_GT(camera.grabs(), before);
    }
    DisposeHandle(gPreH);
}

} // namespace
} // namespace marker_objects
} // namespace q7n::test
