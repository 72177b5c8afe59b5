// The deferred queue steps on small boards: which objects each step re-opens, what it leaves for
// later steps, and what it tells the blocks, the calibration and the up-down camera; the target
// frames and the picture-change edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "camera/shell_port.h"
#include "camera/up_down_cam.h"
#include "checks/matching/boardview_port.h"
#include "files/variation_menu.h"
#include "imaging/pixels/pixel_area.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/position_aid.h"
#include "inspection/object_picture.h"
#include "inspection/run/cell_order.h"
#include "inspection/run/first_object.h"
#include "inspection/run/run_queues.h"
#include "inspection/run/tests/taught_board.h"
#include "inspection/run_state.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/calibration_port.h"
#include "machine/machine_events.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/toolbox/quickdraw.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::test::queue_steps {
namespace {

constexpr UInt32 kNG = 0x8;
constexpr UInt32 kBit22 = 0x400000;
constexpr UInt32 kDeferred = 0x800000;
constexpr SInt16 kBrevander = 0x8;
constexpr SInt16 kWaitingZ = 0x10;
constexpr SInt16 kReopenedByBlock = 0x2;

class RunQueuesTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The progress window of the full-automatic re-positioning.
        matching::boardViewPort()._DrawProgress_FullAutoRePos = [this](int done, int all, const char* setup) {
            calls.push_back("progress " + std::to_string(done) + "/" + std::to_string(all) + " " + setup);
        };
        machine::calibrationPort().ResetTempCalibrate = [this] { calls.push_back("ResetTempCalibrate"); };
        hooks::Hooks<machine::MachineEventHooks>::get().SetTempCalibrate = [this](long n) {
            calls.push_back("SetTempCalibrate " + std::to_string(n));
        };
    }

    OBJ** add(SInt16 kind = 0, SInt32 x = 1000, SInt32 y = 1000) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).moveX = x;
        (**o).moveY = y;
        (**o).rect = Rect{10, 10, 20, 20};
        return o;
    }
    static void deferredFor(OBJ** o, UInt8 deferral) {
        (**o).inspected = 1;
        (**o).flags |= kDeferred;
        obj::set<UInt8>(o, kObjZFocusFlag, deferral);
    }
    static bool open(OBJ** o) { return (**o).inspected == 0; }
    static bool pending(OBJ** o) { return ((**o).blockFlags & kObjBlockPending) != 0; }
    // The master marker of a block, carrying the block's sub aid (its first word the block).
    OBJ** blockMaster(SInt16 block) {
        OBJ** o = add(-1);
        (**o).blockNo = block;
        (**o).inspected = 1;
        EXPECT_NE(newBlockMarker(o), nullptr);
        markers::blockMarkerOf(o)->aid.word0 = block;
        return o;
    }
    // The side's sub aid now: the block loaded (0 none) and whether it is on.
    static short subAidBlock() { return myBlockNo; }
    static SInt16 subAidState() { return subAid[markers::aidSide()].word0; }
    bool called(const std::string& c) const {
        for (const auto& s : calls)
            if (s == c) return true;
        return false;
    }

    hooks::Hooks<matching::BoardViewPort>::Scoped progressRestore;
    hooks::Hooks<files::VariationShellHooks>::Scoped selectionRestore;
    hooks::Hooks<machine::CalibrationPort>::Scoped calibrationRestore;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventsRestore;
    ScopedValue<SInt32> zCount{gzFocusCount, 1};
    ScopedValue<SInt32> afCount{gzAutoFocusCount, 1};
    ScopedValue<SInt32> gainIndex{gFwGainIndex, 0};
    ScopedValue<SInt32> brevCount{gBrevanderBlockCount, 0};
    ScopedValue<SInt16> tries{gTryCount, 0};
    ScopedValue<SInt16> retrying{gNowReTry, 0};
    ScopedValue<SInt32> loops{gLoopCapture, 0};
    ScopedValue<SInt32> temp{gTryTempCount, 0};
    ScopedValue<SInt16> editMode{gEditMode, 0};
    ScopedValue<SInt32> retrySetting{myConfig[41], 1};
    ScopedValue<SInt32> retriesAllowed{myConfig[3], 1};
    ScopedValue<SInt32> hiSpeed{myConfig[10], 0};
    ScopedValue<AidParam> subAidA{subAid[0], AidParam{}};
    ScopedValue<AidParam> subAidB{subAid[1], AidParam{}};
    ScopedValue<short> subAidBlockNo{myBlockNo, 0};
    std::vector<std::string> calls;
    // The up-down camera fitted (3: the type whose Z-focus objects wait for the camera).
    ScopedValue<SInt32> upDownType{gHasUpDownCam, 0};
};

// Each focus queue takes back only what its own check deferred at the present camera setup, and
// nothing at all when its check deferred nothing.
TEST_F(RunQueuesTest, FocusQueuesTakeTheirOwnDeferralsOnly) {
    struct Case {
        const char* what;
        UInt8 deferral;
        SInt16 gainSet;
        SInt16 exclusion;
        bool hidden;
        bool byZ, byAF;
    };
    const Case cases[] = {
        {"Z focus", 1, 0, 0, false, true, false},
        {"autofocus", 2, 0, 0, false, false, true},
        {"marker bit kept beside the kind", 1 | 4, 0, 0, false, true, false},
        {"other camera setup", 1, 3, 0, false, false, false},
        {"excluded", 2, 0, 0x1, false, false, false},
        {"hidden", 1, 0, 0, true, false, false},
        {"not deferred by a focus check", 0, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int pass = 0; pass < 2; ++pass) {
            OBJ** o = add();
            deferredFor(o, c.deferral);
            (**o).gainSet = c.gainSet;
            (**o).blockFlags = c.exclusion;
            if (c.hidden) (**o).flags |= 1;
            long n = 0;
            if (pass == 0)
                popZfocusObj(&n);
            else
                popZAutofocusObj(&n);
            const bool expected = pass == 0 ? c.byZ : c.byAF;
            EXPECT_EQ(open(o), expected);
            EXPECT_EQ(n, expected ? 1 : 0);
            if (expected) {
                EXPECT_EQ((**o).flags & (kDeferred | kBit22), 0u);
            }
            model::resetProgramState();
        }
    }
    gzFocusCount = 0;
    OBJ** o = add();
    deferredFor(o, 1);
    long n = 0;
    popZfocusObj(&n);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(open(o));
}

// The retry setting as a step loads it: loop captures in the hundreds, retries in the units.
TEST_F(RunQueuesTest, RetrySettingLoad) {
    struct Case {
        SInt32 setting, allowed, hiSpeed, temp;
        SInt16 tries;
        SInt32 loops, stored;
    };
    const Case cases[] = {
        {203, 1, 0, 0, 3, 2, 203}, {100, 1, 0, 0, 0, 1, 101}, {203, 0, 0, 0, 0, 2, 203},
        {203, 1, 2, 0, 3, 0, 203}, {201, 1, 0, 4, 4, 2, 201}, {201, 0, 0, 4, 0, 2, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting * 1000 + c.allowed * 100 + c.hiSpeed * 10 + c.temp);
        myConfig[41] = c.setting;
        myConfig[3] = c.allowed;
        myConfig[10] = c.hiSpeed;
        gTryTempCount = c.temp;
        gNowReTry = 1;
        inspection::queues::loadRetrySetting();
        EXPECT_EQ(gTryCount, c.tries);
        EXPECT_EQ(gLoopCapture, c.loops);
        EXPECT_EQ(myConfig[41], c.stored);
        EXPECT_EQ(gNowReTry, 0);
    }
}

// A repeat re-opens the NG objects that no other pass holds, uses up one retry, queues every
// block with an NG object again and starts the block of the first one at once; with no retry left
// nothing is repeated.
TEST_F(RunQueuesTest, RetryReopensFreeNGObjectsAndTakesTheirBlock) {
    // An NG block object first in the list, so that its block is the one taken again.
    OBJ** ngInBlock = add();
    OBJ** ng = add();
    OBJ** good = add();
    blockMaster(4);
    OBJ** ngLaterBlock = add();
    (**ngInBlock).blockNo = 4;
    (**ngLaterBlock).blockNo = 5;
    for (OBJ** o : {good, ng, ngInBlock, ngLaterBlock}) (**o).inspected = 1;
    for (OBJ** o : {ng, ngInBlock, ngLaterBlock}) (**o).flags |= kNG | kBit22;
    (**ng).groupFlags = 0x180 | 0x2;

    gTryCount = 0;
    (**good).refCon = 5; // left over from an earlier pass
    EXPECT_EQ(popRetryObj(), 0);
    EXPECT_EQ((**good).refCon, 0) << "the reference values are cleared first";
    EXPECT_FALSE(open(ng));

    gTryCount = 2;
    calls.clear();
    // The sub aid of the board before is on.
    subAid[markers::aidSide()].word0 = 1;
    EXPECT_EQ(popRetryObj(), 3);
    EXPECT_EQ(gTryCount, 1);
    EXPECT_EQ(gNowReTry, 1);
    EXPECT_TRUE(open(ng) && open(ngInBlock) && open(ngLaterBlock));
    EXPECT_FALSE(open(good));
    EXPECT_EQ((**ng).flags & kBit22, 0u);
    EXPECT_EQ((**ng).groupFlags, 0x2);
    EXPECT_NE((**ng).flags & kNG, 0u) << "an ordinary object stays NG until judged again";
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(pending(ngInBlock)) << "the first NG block is taken at once";
    EXPECT_TRUE(pending(ngLaterBlock)) << "the later NG block waits in the queue";
    // The block's own sub aid replaces the board's.
    EXPECT_EQ(subAidBlock(), 4);
    EXPECT_EQ(subAidState(), 4);
}

TEST_F(RunQueuesTest, RetrySkipsDeferredExcludedAndHiddenNGObjects) {
    OBJ** deferredNG = add();
    OBJ** excludedNG = add();
    OBJ** hiddenNG = add();
    for (OBJ** o : {deferredNG, excludedNG, hiddenNG}) {
        (**o).inspected = 1;
        (**o).flags |= kNG;
    }
    (**deferredNG).flags |= kDeferred;
    (**excludedNG).blockFlags = 0x2;
    (**hiddenNG).flags |= 1;
    gTryCount = 1;
    EXPECT_EQ(popRetryObj(), 0);
    EXPECT_EQ(gNowReTry, 0);
    for (OBJ** o : {deferredNG, excludedNG, hiddenNG}) EXPECT_FALSE(open(o));
}

// The camera-setup step walks the indices upward and stops at the first that has objects: each
// call re-opens one setup's objects and selects that setup's calibration.
TEST_F(RunQueuesTest, CameraSetupsOneIndexPerStepInOrder) {
    // A block still waiting in the queue ahead of the blocks the passes re-open.
    OBJ** blockHead = add();
    (**blockHead).blockNo = 9;
    (**blockHead).inspected = 1;
    (**blockHead).blockFlags = kObjBlockPending;
    OBJ** normal = add();
    OBJ** five = add();
    OBJ** two = add();
    OBJ** twoInBlock = add();
    OBJ** twoKept = add();
    OBJ** brevTwo = add();
    (**normal).inspected = 1;
    for (OBJ** o : {five, two, twoInBlock, twoKept, brevTwo}) {
        (**o).inspected = 1;
        (**o).flags |= kDeferred;
    }
    (**five).gainSet = 5;
    for (OBJ** o : {two, twoInBlock, twoKept, brevTwo}) (**o).gainSet = 2;
    (**twoInBlock).blockNo = 7;
    (**twoKept).flags204 = 0x800;
    (**brevTwo).blockNo = 7;
    (**brevTwo).blockFlags = kBrevander;
    blockMaster(9);

    long n = 0;
    CheckFwGainIndexPendeing(&n, 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(gFwGainIndex, 2);
    EXPECT_TRUE(open(two) && open(twoInBlock));
    EXPECT_FALSE(open(five) || open(twoKept) || open(brevTwo) || open(normal));
    EXPECT_EQ((**two).flags & kDeferred, 0u);
    EXPECT_EQ((**twoInBlock).blockFlags & kReopenedByBlock, kReopenedByBlock);
    EXPECT_NE((**normal).flags & kDeferred, 0u) << "what waits for no setup is left out of this pass";
    EXPECT_TRUE(called("SetTempCalibrate 2"));
    EXPECT_EQ(subAidBlock(), 0) << "the first re-opened object lies in no block";

    (**two).inspected = (**twoInBlock).inspected = 1;
    n = 0;
    calls.clear();
    CheckFwGainIndexPendeing(&n, 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(gFwGainIndex, 5);
    EXPECT_TRUE(open(five));
    EXPECT_TRUE(called("SetTempCalibrate 5"));

    (**five).inspected = 1;
    n = 0;
    calls.clear();
    CheckFwGainIndexPendeing(&n, 1);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(calls.empty());

    // The Brevander-block objects get their own pass from index 1 again.
    gFwGainIndex = 0;
    (**brevTwo).blockFlags = kBrevander | kWaitingZ;
    (**brevTwo).flags |= kBit22;
    CheckFwGainIndexPendeing(&n, 2);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(open(brevTwo));
    EXPECT_EQ((**brevTwo).blockFlags, kBrevander | kReopenedByBlock);
    EXPECT_EQ((**brevTwo).flags & (kBit22 | kDeferred), 0u);
    EXPECT_EQ(subAidBlock(), 9) << "the next block's sub aid is loaded";
}

TEST_F(RunQueuesTest, CameraSetupsLeaveHiddenObjectsAloneWhileEditing) {
    OBJ** o = add();
    (**o).inspected = 1;
    (**o).flags |= kDeferred | 1;
    (**o).gainSet = 1;
    gEditMode = 1;
    long n = 0;
    CheckFwGainIndexPendeing(&n, 0);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(open(o));
}

// A Brevander block object deferred for its Z pass, at height z, with a camera setup of its own
// or none.
OBJ** brevanderObject(short block, SInt32 z, SInt16 gainSet) {
    OBJ** o = newObj();
    (**o).moveX = 1000 * block;
    (**o).rect = Rect{10, 10, 20, 20};
    (**o).blockNo = block;
    (**o).blockFlags = kBrevander | kWaitingZ;
    (**o).flags |= kDeferred;
    (**o).inspected = 1;
    (**o).zMovePoint = z;
    (**o).gainSet = gainSet;
    return o;
}

// Without a type-3 up-down camera every Brevander block runs in one step, and objects with their
// own camera setup wait for it.
TEST_F(RunQueuesTest, BrevanderBlocks) {
    OBJ** a1 = brevanderObject(1, 300, 0);
    OBJ** a2 = brevanderObject(1, 300, 0);
    OBJ** b1 = brevanderObject(2, 0, 0);
    OBJ** withSetup = brevanderObject(2, 0, 4);
    OBJ** outside = add();
    (**outside).inspected = 1;
    gBrevanderBlockCount = 3;

    long n = 0;
    popBrevanderBlock(&n, 1);
    EXPECT_FALSE(open(withSetup));
    EXPECT_NE((**withSetup).flags & kDeferred, 0u);
    EXPECT_NE((**outside).flags & kDeferred, 0u);
    EXPECT_TRUE(open(a1) && open(a2));
    // Re-opened by block puts the blocks back in the run's queue; the first is taken up at once
    // for its sub aid, the next waits.
    EXPECT_EQ((**a1).blockFlags & kReopenedByBlock, 0);
    EXPECT_EQ((**b1).blockFlags & kReopenedByBlock, kReopenedByBlock);
    EXPECT_TRUE(called("ResetTempCalibrate"));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(open(b1));
    EXPECT_EQ(gBrevanderBlockCount, 0);
    n = 0;
    popBrevanderBlock(&n, 1);
    EXPECT_EQ(n, 0);
}

// A target-frame judge skips the objects that its group's frames enclose in their cell.
TEST_F(RunQueuesTest, TargetFramesSkipEnclosedObjects) {
    auto frameObj = [&](SInt16 kind, SInt16 group, Rect r, SInt32 x) {
        OBJ** o = add(kind, x, 0);
        obj::set<SInt16>(o, kObjBadBlockLink, group);
        obj::set<UInt8>(o, kObjBadBlockLinkKept, 1);
        (**o).rect = r;
        return o;
    };
    OBJ** judge = frameObj(132, 3, Rect{0, 0, 5, 5}, 0);
    (**judge).flags |= kNG;
    (**judge).ngCode = 1;
    frameObj(133, 3, Rect{0, 0, 100, 100}, 500);
    frameObj(133, 4, Rect{0, 0, 100, 100}, 600);
    OBJ** inside = add(0, 500, 0);
    (**inside).rect = Rect{10, 10, 20, 20};
    OBJ** across = add(0, 500, 0);
    (**across).rect = Rect{90, 90, 110, 110};
    OBJ** otherCell = add(0, 700, 0);
    (**otherCell).rect = Rect{10, 10, 20, 20};
    OBJ** otherGroup = add(0, 600, 0);
    (**otherGroup).rect = Rect{10, 10, 20, 20};

    TragetFrames_NG_Job(judge);
    EXPECT_EQ((**judge).flags & kNG, 0u);
    EXPECT_EQ((**judge).ngCode, 0);
    EXPECT_NE((**judge).flags204 & 0x10, 0);
    EXPECT_TRUE((**inside).inspected);
    EXPECT_EQ((**inside).ngCode, 255);
    EXPECT_NE((**inside).flags204 & 0x10, 0);
    for (OBJ** o : {across, otherCell, otherGroup}) EXPECT_FALSE((**o).inspected);

    OBJ** ungrouped = frameObj(132, 0, Rect{0, 0, 5, 5}, 0);
    (**ungrouped).flags |= kNG;
    (**inside).inspected = 0;
    TragetFrames_NG_Job(ungrouped);
    EXPECT_NE((**ungrouped).flags & kNG, 0u) << "a judge without a group skips nothing";
}

Rect shifted(Rect r, int dh, int dv) {
    OffsetRect(&r, short(dh), short(dv));
    return r;
}

// A board of 200 x 240 pixels in blocks of random colours, moved by (dh, dv).
struct BlockBoard {
    BlockBoard(int dh, int dv) {
        const Rect bounds{0, 0, 200, 240};
        EXPECT_EQ(NewGWorld(&w, 32, &bounds, nullptr, nullptr, 0), noErr);
        px::PixelArea a;
        EXPECT_TRUE(px::mapOf(GetGWorldPixMap(w), a));
        for (int v = 0; v < 200; ++v)
            for (int h = 0; h < 240; ++h) {
                std::uint32_t x = std::uint32_t((h - dh + 600) / 6) * 73856093u ^
                                  std::uint32_t((v - dv + 600) / 6) * 19349663u;
                x = (x ^ (x >> 13)) * 0x5bd1e995u;
                a.set(h, v, 0xFF000000u | ((x ^ (x >> 15)) & 0x00F8F8F8u));
            }
    }
    ~BlockBoard() { DisposeGWorld(w); }
    BlockBoard(const BlockBoard&) = delete;
    BlockBoard& operator=(const BlockBoard&) = delete;
    GWorldPtr w = nullptr;
};

TEST_F(RunQueuesTest, ChangePictureEditFinishesTheCellAndRepositions) {
    // The parts taught on the board as the editors teach them; the board then lies 6 pixels right
    // and 3 up in the camera's picture.
    constexpr int dh = 6, dv = -3;
    const BlockBoard taughtBoard(0, 0), movedBoard(dh, dv);
    ScopedValue<Rect> liveView{tvRect, Rect{0, 0, 200, 240}};
    hooks::Hooks<machine::AutoAdjustHooks>::Scoped adjustRestore;
    machine::autoAdjustHooks().GetTargetWorld = [&](UInt8, UInt8) { return movedBoard.w; };
    const Rect a{40, 40, 80, 100}, b{110, 120, 160, 170}, c{60, 150, 100, 200};
    OBJ** first = add(0);
    OBJ** pack = add(14);
    OBJ** gap = add(5);
    OBJ** otherCell = add(1, 2000, 0);
    OBJ** hidden = add(2);
    (**hidden).flags |= 1;
    for (auto [o, frame] : {std::pair{first, a}, std::pair{pack, b}, std::pair{gap, c}}) {
        (**o).rect = frame;
        ASSERT_TRUE(inspection::addObjPicture(taughtBoard.w, o, false));
    }
    constexpr long kFARP = long('F') << 24 | long('A') << 16 | long('R') << 8 | long('P');
    EXPECT_FALSE(doChangePictureEdit(nullptr, first, 0));
    EXPECT_TRUE(doChangePictureEdit(nullptr, first, 1));
    EXPECT_FALSE((**first).inspected);

    gTryCount = 3;
    EXPECT_TRUE(doChangePictureEdit(nullptr, first, kFARP));
    EXPECT_TRUE((**first).inspected);
    EXPECT_FALSE((**otherCell).inspected);
    // The parts of the cell that the repositioning takes are on their parts again; the gain set
    // comes back after it. The pass starts by clearing the undo state, and the hidden object, kept
    // only to be undone, goes with it.
    EXPECT_EQ((**first).rect, shifted(a, dh, dv));
    EXPECT_EQ((**pack).rect, shifted(b, dh, dv));
    EXPECT_EQ((**gap).rect, c);
    const std::vector<std::string> expected{"SetTempCalibrate -1", "progress 3/4 Normal setups"};
    EXPECT_EQ(calls, expected);
    // The repositioned objects are no longer selected afterwards.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) EXPECT_FALSE((**o).flags & 0x4) << (**o).kind;
    EXPECT_EQ(gSelObj, nullptr);
    EXPECT_EQ(gTryCount, 0);

    // A custom camera setup shows its stored name.
    model::resetProgramState();
    calls.clear();
    OBJ** custom = add(0);
    (**custom).gainSet = 2;
    (**custom).rect = a;
    ASSERT_TRUE(inspection::addObjPicture(taughtBoard.w, custom, false));
    ScopedValue<SInt32> nameWord{myConfig[(200 + 160 + 32) / 4], 0};
    std::memcpy(config::bytes() + 200 + 160 + 32, "Red", 3);
    EXPECT_TRUE(doChangePictureEdit(nullptr, custom, kFARP));
    EXPECT_TRUE(called("progress 1/1 Red"));

    // A placement point on the side makes the edit impossible.
    OBJ** point = add(0);
    (**point).flags |= 0x100;
    EXPECT_FALSE(doChangePictureEdit(nullptr, custom, kFARP));
    EXPECT_EQ(presenter.messages.size(), 1u);
}

// The target-frame passes with every judge's field captured on the simulated stage and camera
// and judged by the run's own judgement, the judges taught on the generated board.
class TargetFramePassTest : public TaughtBoardTest {
protected:
    // A judge at its place k of the field (x, y) stage units beside the board's field.
    OBJ** add(SInt16 kind, SInt32 x, SInt32 y, int k = 0) {
        OBJ** o = part(LongPoint{kBoardField.h + x, kBoardField.v + y}, place(k));
        (**o).kind = kind;
        return o;
    }
};

// The target-frame judges of a side are judged in passes of at most 1,024; a side with more
// reaches the rest on the next pass instead of judging the first 1,024 again for ever.
TEST_F(TargetFramePassTest, TargetFramePassesReachEveryJudge) {
    // The judges judged so far.
    auto judged = [] {
        long n = 0;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) n += judgements(o) != 0;
        return n;
    };
    // The fields the stage reached, as the capture reports them.
    long moves = 0;
    constexpr long kJudgesPerField = 32;
    ScopedValue<bool> recordLoaded{camera::gCellImageRecordLoaded, true};
    camera::shellPort().addPostionCorrespondence = [&](LongPoint, LongPoint) { ++moves; };
    for (long total : {1024L, 1100L}) {
        SCOPED_TRACE(total);
        model::resetProgramState();
        up.alerts.clear();
        std::set<OBJ**> missing;
        for (long i = 0; i < total; ++i) {
            // Judges share their fields, so that a pass needs few moves; a pass ends at the end
            // of a field. The judges of every tenth field find their frames empty: the pass goes on
            // past them.
            const long field = i / kJudgesPerField;
            OBJ** j = add(132, SInt32(field % 10), SInt32(field / 10), int(i % kJudgesPerField));
            obj::set<SInt16>(j, kObjBadBlockLink, 1);
            obj::set<UInt8>(j, kObjBadBlockLinkKept, 1);
            if (field % 10 == 7) missing.insert(j);
        }
        OBJ** off = add(132, 0, 0, kJudgesPerField);
        obj::set<SInt16>(off, kObjBadBlockLink, 1); // switch off: a block mark, not a frame judge
        teach();
        showBoard(missing);
        moves = 0;
        EXPECT_EQ(TargetFramePass(nullptr, nullptr), 1);
        EXPECT_EQ(judged(), std::min(total, 1024L));
        EXPECT_EQ(up.alerts.size(), 1u) << "the pass was full";
        long passes = 1;
        // The step machine's next start object: another pass while it is a judge still to judge.
        auto judgeLeft = [&] {
            OBJ** start = getNoInspectArea();
            return start && start != off && (**start).kind == 132;
        };
        while (judgeLeft() && passes < 5) {
            EXPECT_EQ(TargetFramePass(nullptr, nullptr), 1);
            ++passes;
        }
        EXPECT_EQ(judged(), total);
        EXPECT_EQ(passes, total > 1024 ? 2 : 1);
        EXPECT_EQ(moves, (total + kJudgesPerField - 1) / kJudgesPerField) << "every field is reached once";
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            EXPECT_EQ(+(**o).inspected, o == off ? 0 : 1);
        }
    }
    // A failed move stops the run: the judge's move point is beyond the stage's travel.
    model::resetProgramState();
    OBJ** j = add(132, -5'000'000, -5'000'000);
    obj::set<SInt16>(j, kObjBadBlockLink, 1);
    obj::set<UInt8>(j, kObjBadBlockLinkKept, 1);
    ScopedValue<SInt16> cont{runContFlag, 1};
    EXPECT_EQ(TargetFramePass(nullptr, nullptr), 0);
    EXPECT_EQ(runContFlag, 0);
    EXPECT_FALSE((**j).inspected);
}

} // namespace
} // namespace q7n::test::queue_steps
