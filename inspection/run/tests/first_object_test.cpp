// The first-object phase on small sides taught on the generated board and judged by the run's own
// judgement (an NG is a part missing from the board the camera shows), with recording doubles of
// the parts above the run; the stage moves, the lighting worlds, the pending prompt
// and the controller events go to the simulated controller board, the field captures and the
// barcode reader grab from the simulated camera, and the Z focus, the markers, the position aid,
// the target frames and the last board's results are the run's own: the prelude before a special
// start object, the barcode, the markers, the side check with its two passes and messages, bad
// marks before their block, the corner reference and the target-frame judges beyond one
// collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/shell_port.h"
#include "camera/tests/scripted_digitiser.h"
#include "camera/up_down_cam.h"
#include "inspection/board_view_port.h"
#include "inspection/check_one.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/end_of_board_hooks.h"
#include "inspection/run/first_object.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run/tests/taught_board.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/barcode_reader.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "machine/tests/side_lamp_reset.h"
#include "model/model.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/settings/prefers.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

constexpr UInt32 kFirstNG = 0x8;
constexpr UInt32 kFirstPhase = 0x400000;
constexpr std::size_t kCollected = 1024;
// A move point beyond the stage's travel: the stage refuses it and the capture fails.
constexpr SInt32 kUnreachable = -5'000'000;

class FirstObjectTest : public TaughtBoardTest {
protected:
    void SetUp() override {
        TaughtBoardTest::SetUp();
        auto& h = inspection::firstObjectHooks();
        auto rec = [this](std::string s) { calls.push_back(std::move(s)); };
        // A field the stage reached, as the capture reports it, the lighting world wanted for it
        // and whether the Z focus stamp of the field was used by then.
        camera::shellPort().addPostionCorrespondence = [this, rec](LongPoint, LongPoint p) {
            rec("move " + std::to_string(p.h) + "," + std::to_string(p.v));
            capturedInWorld.push_back(gWantsWorld);
            if (zStamp) zFocusedAtMove.push_back((**zStamp).inspected != 0);
        };
        q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber = [rec](const char* n) {
            rec(std::string("rollPrinter ") + n);
        };
        boardDisplay.onDrawMsg = [rec](std::string_view t) { rec("message " + std::string(t)); };
        h.showSideButton = [rec](long s) { rec("sideButton " + std::to_string(s)); };
    }
    // The DOAL machine's captures sort their pairs into the DOAL worlds; the next test starts
    // without them.
    void TearDown() override {
        camera::disposeDOALWorlds();
        TaughtBoardTest::TearDown();
    }
    // Puts an object's move point beyond the stage's travel.
    static void unreachable(OBJ** o) { (**o).moveX = (**o).moveY = kUnreachable; }
    // A target-frame judge's group and switch, as the program file holds them.
    static void targetFrame(OBJ** judge, SInt16 group, UInt8 on) {
        obj::set<SInt16>(judge, kObjBadBlockLink, group);
        obj::set<UInt8>(judge, kObjBadBlockLinkKept, on);
    }

    // A part at its place k of the field (x, y) beside the board's field.
    OBJ** add(SInt16 kind, SInt16 block = 0, long x = 0, long y = 0, int k = 0) {
        OBJ** o = part(LongPoint{kBoardField.h + SInt32(x), kBoardField.v + SInt32(y)}, place(k));
        (**o).kind = kind;
        (**o).blockNo = block;
        return o;
    }
    OBJ** addOn(long onSide, SInt16 kind, int k) {
        SideScope s(onSide);
        return add(kind, 0, 0, 0, k);
    }
    // The judgements of every object of both sides.
    static long judgedNow() {
        long n = 0;
        for (long onSide : {kSideA, kSideB})
            for (OBJ** o = getHeadObjSide(onSide); o; o = obj::next(o)) n += judgements(o);
        return n;
    }
    unsigned char first(OBJ** start) { return CheckFirstObject(start, nullptr, nullptr); }
    bool called(const std::string& c) const {
        return std::find(calls.begin(), calls.end(), c) != calls.end();
    }
    long count(const std::string& prefix) const {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    // Whether the controller board received a command since the last clearRecord().
    bool sent(const std::string& command) {
        const auto c = commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }
    // The marker table of a side is the current one.
    static bool markersOf(long onSide) { return mkp == &::marker[2 * onSide]; }

    hooks::Hooks<inspection::FirstObjectHooks>::Scoped firstScope;
    hooks::Hooks<camera::PictureGrabHooks>::Scoped grabScope;
    hooks::Hooks<machine::CameraKindHooks>::Scoped cameraKindScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventsScope;
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped toolsScope;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReaderScope;
    hooks::Hooks<inspection::BoardCountHooks>::Scoped countsScope;
    hooks::Hooks<model::ObjectEditHooks>::Scoped editScope;
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped endScope;
    ScopedValue<AidParam> subAidA{subAid[0], AidParam{}};
    ScopedValue<AidParam> subAidB{subAid[1], AidParam{}};
    ScopedValue<short> subAidBlock{myBlockNo, 0};
    // The moves hand their fields to the global views, as while a cell-image record is loaded.
    ScopedValue<bool> recordLoaded{camera::gCellImageRecordLoaded, true};
    ScopedValue<SInt16> contFlag{runContFlag, 1};
    ScopedValue<long> pendProm{gPendProm, 0};
    ScopedValue<SInt16> position{gMyPosition, 0};
    ScopedValue<SInt32> turbo{turboSw, 0};
    ScopedValue<SInt32> tht{gMMCBIsTHT, 0};
    ScopedValue<SInt32> rgb{gMMCBIs198_RGB, 0};
    ScopedValue<UInt8> errorSignal{errorEvent, 0};
    ScopedValue<long> side{gSide, kSideA};
    ScopedValue<SInt32> cleared{clearFinshed, 0};
    ScopedValue<MarkerRec*> currentMarkers{mkp, &::marker[0]};

    std::vector<std::string> calls;
    std::vector<UInt8> capturedInWorld;
    // A Z focus stamp, and at each field reached whether it had been used.
    OBJ** zStamp = nullptr;
    std::vector<bool> zFocusedAtMove;
    ScopedValue<long> lampState{q7n::machine::gSideLampOnOff, 0};
    ScopedValue<SInt32> sideCamera{gHasSideCamera, 0};
    q7n::test::BoardDisplayRecorder boardDisplay;
};

TEST_F(FirstObjectTest, OrdinaryAndPlainStartObjects) {
    struct Case {
        SInt16 kind;
        unsigned char answer;
    } cases[] = {{kKindRECT, 2},    {kKindPACK, 2},    {kKindPTPCB, 1},
                 {kKindMarker3, 2}, {kKindMarker2, 2}, {kKindB_NB, 2}};
    for (const Case& c : cases) {
        OBJ** o = add(c.kind);
        EXPECT_EQ(first(o), c.answer) << "kind " << c.kind;
        disposeObj(o);
    }
    EXPECT_EQ(judgedNow(), 0);
    EXPECT_EQ(CheckFirstObject(nullptr, nullptr, nullptr), 2);
}

TEST_F(FirstObjectTest, ThePreludeAwaitsThePendingMoveAndPutsTheSideLampOut) {
    struct Case {
        const char* name;
        SInt16 kind;
        long prompt;
        bool comes; // the controller sends the prompt
        long lamp;
        SInt32 rgbBoard;
        SInt16 position;
        unsigned char answer;
        long lampAfter; // the side lamp as the prelude leaves it
        long promptAfter;
        int grabs;      // frames the camera gave
        bool outOfHome; // the controller was told the board leaves the put position
    } cases[] = {
        {"pending prompt awaited", kKindB_NB, '>', true, 0, 0, 0, 1, 0, 0, 0, false},
        {"prompt never came", kKindB_NB, '>', false, 0, 0, 0, 0, 0, '>', 0, false},
        // Awaited, the prompt that never comes would stop the tick.
        {"another prompt is not awaited", kKindB_NB, 'E', false, 1, 0, 0, 1, 1, 'E', 0, false},
        {"lamp on: off, two grabs, a live-view step", kKindB_NB, 0, true, 2, 0, 0, 1, 0, 0,
         3, // the live-view step grabs a frame of its own
         false},
        {"the RGB board keeps its lamp", kKindB_NB, 0, true, 1, 1, 0, 1, 1, 0, 0, false},
        {"put position left", kKindB_NB, 0, true, 0, 0, 4, 1, 0, 0, 0, true},
        {"an ordinary object has no prelude", kKindRECT, '>', false, 2, 0, 4, 2, 2, '>', 0, false},
    };
    // The camera path open in front of a scripted digitiser that counts its grabs, in place of the
    // simulated camera.
    closeSimulatedCameraPath();
    fieldCamera.reset();
    auto owned = std::make_unique<ScriptedDigitiser>();
    ScriptedDigitiser* dig = owned.get();
    dig->width = 640;
    dig->height = 480;
    camera::installDigitiser(std::move(owned));
    doSetUpRecode(nullptr, 0);
    ASSERT_TRUE(cameraPathOpen());
    SideLampReset sideLamp;
    for (const Case& c : cases) {
        gMMCBIs198_RGB = c.rgbBoard;
        q7n::machine::setSideLamp(c.lamp);
        calls.clear();
        sim.clearRecord();
        const int grabsBefore = dig->grabs;
        gPendProm = c.prompt;
        if (c.comes) sim.sendPrompt();
        gMyPosition = c.position;
        OBJ** o = add(c.kind);
        // A target-frame judge switched on but in no group: the prelude, then nothing to judge.
        if (c.kind == kKindB_NB) targetFrame(o, 0, 1);
        EXPECT_EQ(first(o), c.answer) << c.name;
        EXPECT_TRUE(calls.empty()) << c.name;
        EXPECT_EQ(q7n::machine::gSideLampOnOff, c.lampAfter) << c.name;
        EXPECT_EQ(sent("O-11") && sent("O-12"), c.lampAfter != c.lamp) << c.name << ": the lamp's outputs";
        EXPECT_EQ(dig->grabs - grabsBefore, c.grabs) << c.name;
        EXPECT_EQ(gPendProm, c.promptAfter) << c.name;
        EXPECT_EQ(sent("O-4"), c.outOfHome) << c.name;
        if (c.position == 4 && c.kind != kKindRECT) {
            EXPECT_EQ(gMyPosition, 9) << c.name;
        }
        disposeObj(o);
    }
    doCloseRecode();
    camera::installDigitiser(nullptr);
}

TEST_F(FirstObjectTest, Barcode) {
    // A DOAL machine: the barcode is read in its own lighting world (the side lamp switched to it
    // before the move).
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    ScopedValue<UInt8> wanted{gWantsWorld, 0};
    // The simulated board shows no code: the reader finds none.
    struct Case {
        const char* name;
        bool moves;
        bool errorSignal;
        SInt16 pref970;
        unsigned char answer;
        std::vector<std::string> calls;
        bool errorEvent;    // the controller was told of an error (unread, or a move beyond the travel)
        bool alert = false; // the barcode's error alert shown
    } cases[] = {
        {"unreadable, silent", true, false, 0, 0, {}, false},
        {"unreadable, told", true, false, 1, 0, {}, true, true},
        {"unreadable with the error signal up", true, true, 1, 0, {}, false},
        {"move failed", false, false, 1, 0, {}, true},
    };
    SideLampReset sideLamp;
    for (const Case& c : cases) {
        q7n::machine::resetSideLampState();
        calls.clear();
        up.alerts.clear();
        sim.clearRecord();
        gWantsWorld = 0;
        realPos = {0, 0};
        // The controller's error signal, raised by an earlier error of the board.
        errorEvent = c.errorSignal ? 1 : 0;
        prefs::write<SInt16>(970, c.pref970);
        OBJ** o = add(kKindBC39, 0, 300, 400);
        if (!c.moves) unreachable(o);
        (**o).worldNo = 2;
        (**o).flags = kFirstNG;
        EXPECT_EQ(first(o), c.answer) << c.name;
        // The reader grabs the code's field and the fields about it (its own joined frames).
        std::vector<std::string> others, moves;
        for (const std::string& call : calls) (call.starts_with("move ") ? moves : others).push_back(call);
        EXPECT_EQ(others, c.calls) << c.name;
        EXPECT_EQ(q7n::machine::gSideLampOnOff, 2) << c.name << ": the side lamp in its flip-flop";
        EXPECT_TRUE(sent("O12")) << c.name;
        if (c.moves) {
            ASSERT_FALSE(moves.empty()) << c.name;
            EXPECT_EQ(moves.front(), "move " + std::to_string(kBoardField.h + 300) + "," +
                                         std::to_string(kBoardField.v + 400))
                << c.name;
        }
        // The barcode's own alert (a move beyond the travel has the stage's alert besides).
        EXPECT_EQ(std::count(up.alerts.begin(), up.alerts.end(), "error: Barcode read error!"),
                  c.alert ? 1 : 0)
            << c.name;
        EXPECT_EQ(gWantsWorld, 2) << c.name << ": the object's lighting world, before the move";
        EXPECT_EQ(sent("B05"), c.errorEvent) << c.name;
        if (c.moves) {
            EXPECT_EQ(realPos.h, kBoardField.h + 300) << c.name;
            EXPECT_EQ(realPos.v, kBoardField.v + 400) << c.name;
            EXPECT_EQ((**o).inspected, 1) << c.name;
            EXPECT_EQ((**o).flags & (kFirstNG | kFirstPhase), kFirstPhase) << c.name;
        } else {
            EXPECT_EQ((**o).inspected, 0) << c.name;
        }
        disposeObj(o);
    }
}

TEST_F(FirstObjectTest, MastersAndFollowingMarkers) {
    struct Case {
        const char* name;
        std::vector<SInt16> kinds; // the master first
        std::vector<SInt16> blocks;
        std::set<int> ng;
        bool aid; // the markers were measured; else the master has no marker to measure
        bool pending;
        unsigned char answer;
        bool popsBlock;
    } cases[] = {
        {"markers only", {-1, -2}, {0, 0}, {}, true, false, 3, false},
        {"the master alone", {-1}, {0}, {}, true, false, 3, false},
        {"aid failed", {-1, -2, 0}, {0, 0, 0}, {}, false, false, 0, false},
        {"master NG", {-1, -2, 0}, {0, 0, 0}, {0}, true, false, 4, false},
        {"second marker NG", {-1, -2, 0}, {0, 0, 0}, {1}, true, false, 4, false},
        {"third marker NG", {-1, -2, -3, 0}, {0, 0, 0, 0}, {2}, true, false, 4, false},
        {"objects follow", {-1, -2, -3, 0}, {0, 0, 0, 0}, {}, true, false, 1, false},
        {"only blocks follow", {-1, -2, 0}, {0, 0, 5}, {}, true, true, 1, true},
        {"block marker, its block follows", {-1, -2, 0}, {3, 3, 3}, {}, true, false, 1, false},
        {"block marker, another block follows", {-1, 0}, {3, 4}, {}, true, true, 1, true},
        {"block markers only", {-1, -2}, {3, 3}, {}, true, false, 3, false},
    };
    for (const Case& c : cases) {
        calls.clear();
        std::vector<OBJ**> objs;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            objs.push_back(add(c.kinds[i], c.blocks[i]));
            // The leading markers as their measurement left them.
            if (c.aid && c.kinds[i] < 0) (**objs.back()).inspected = 1;
            if (c.ng.count(int(i))) (**objs.back()).flags |= kFirstNG;
        }
        // The last object's block waits in the run's queue.
        if (c.pending) (**objs.back()).blockFlags = kObjBlockPending;
        // A block master carries its block's sub aid; the sub aid of the side is on from the
        // board before.
        if (c.blocks[0] != 0) {
            ASSERT_NE(newBlockMarker(objs.front()), nullptr) << c.name;
            markers::blockMarkerOf(objs.front())->aid.word0 = 7;
        }
        subAid[markers::aidSide()].word0 = 1;
        myBlockNo = 0;
        EXPECT_EQ(first(objs.front()), c.answer) << c.name;
        // The sub aid is switched off, and a block master's made the side's once the aid stands.
        const bool registered = c.aid && c.ng.count(0) == 0 && c.blocks[0] != 0;
        EXPECT_EQ(subAid[markers::aidSide()].word0, registered ? 7 : 0) << c.name;
        EXPECT_EQ(myBlockNo, registered ? c.blocks[0] : 0) << c.name;
        if (c.pending) {
            EXPECT_EQ(((**objs.back()).blockFlags & kObjBlockPending) == 0, c.popsBlock)
                << c.name << ": the waiting block taken up";
        }
        for (OBJ** o : objs) disposeObj(o);
    }
}

TEST_F(FirstObjectTest, BadMarksBeforeTheirBlock) {
    // A DOAL machine: the mark is judged in its own lighting world, the plain world follows.
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    ScopedValue<UInt8> wanted{gWantsWorld, 0};
    prefs::write<UInt8>(1826, 0x4);
    // A Z camera with a manual focus stamp at the marks' field (focus height 0: the Z axis stays).
    ScopedValue<SInt32> upDown{gHasUpDownCam, 3};
    zStamp = add(kKindZFocus, 0, 50, 60, 1);
    (**zStamp).rect = Rect{0, 0, 0, 0};
    obj::set<SInt16>(zStamp, kObjZFocusSubType, kZFocusManual);
    struct Case {
        const char* name;
        bool ng;
        SInt16 exclusion;
        UInt8 finishedBefore;
        bool moves;
        unsigned char answer;
        bool skipped;
    } cases[] = {
        {"found: the block is skipped", true, 0, 0, true, 1, true},
        {"not found", false, 0, 0, true, 1, false},
        {"excluded by bit 1", true, 2, 0, true, 2, false},
        {"excluded by bit 2", true, 4, 0, true, 2, false},
        {"finished already", true, 0, 1, true, 2, false},
        {"move failed", true, 0, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        (**zStamp).inspected = 0;
        OBJ** mark = add(kKindBADM, 7, 50, 60);
        teach();
        // A mark found is painted on this board where it was taught clear.
        showBoard(c.ng ? std::set<OBJ**>{mark} : std::set<OBJ**>{});
        calls.clear();
        up.alerts.clear();
        zFocusedAtMove.clear();
        capturedInWorld.clear();
        if (!c.moves) unreachable(mark);
        (**mark).blockFlags = c.exclusion;
        (**mark).inspected = c.finishedBefore;
        (**mark).worldNo = 1;
        // In the board world, as the step machine hands it over.
        EXPECT_EQ(CheckFirstObject(mark, nullptr, gWorld), c.answer) << c.name;
        // A block skipped before stays skipped.
        EXPECT_EQ(((**mark).blockFlags & kObjBlockSkipped) != 0, c.skipped || c.exclusion == kObjBlockSkipped)
            << c.name << ": the block skipped";
        EXPECT_FALSE((**mark).flags & kFirstNG) << c.name << ": a bad mark found leaves no NG";
        EXPECT_EQ(bool((**mark).flags204 & 0x10), c.skipped) << c.name;
        if (c.answer == 1) {
            EXPECT_EQ((**mark).inspected, 1) << c.name;
            EXPECT_EQ(zFocusedAtMove, std::vector<bool>{true}) << c.name << ": the Z axis goes first";
            EXPECT_EQ(judgements(mark), 1) << c.name;
            EXPECT_EQ(capturedInWorld, std::vector<UInt8>{1}) << c.name << ": captured in its lighting world";
            EXPECT_EQ(gWantsWorld, 0) << c.name << ": the plain world after the mark";
        }
        disposeObj(mark);
    }
}

TEST_F(FirstObjectTest, BadMarksWaitForTheirBlockUnlessAskedOrMarkerFollows) {
    struct Case {
        const char* name;
        UInt8 pref;
        long sideCam;
        SInt16 nextKind;
        SInt16 nextBlock;
        unsigned char answer;
    } cases[] = {
        {"not asked", 0, 0, kKindRECT, 8, 2},
        {"asked, the block's object follows", 0x4, 0, kKindRECT, 7, 2},
        {"asked, the block's marker follows", 0x4, 0, kKindMarker1, 7, 1},
        {"asked, another block follows", 0x4, 0, kKindRECT, 8, 1},
        {"asked, side camera of type 2", 0x4, 2, kKindRECT, 7, 1},
    };
    for (const Case& c : cases) {
        prefs::write<UInt8>(1826, c.pref);
        gHasSideCamera = SInt32(c.sideCam);
        OBJ** mark = add(kKindBADM, 7);
        OBJ** next = add(c.nextKind, c.nextBlock, 0, 0, 1);
        teach();
        // In the board world, as the step machine hands it over.
        EXPECT_EQ(CheckFirstObject(mark, nullptr, gWorld), c.answer) << c.name;
        disposeObj(mark);
        disposeObj(next);
    }
}

class SideCheckTest : public FirstObjectTest {
protected:
    // The field whose middle the generated board's right edge (picture column 4096) runs down, the
    // empty conveyor beyond it: the stage's X runs against the machine's (stage x = 45000 - moveX)
    // and a field's centre is board picture pixel 0.4 times the stage position.
    static constexpr LongPoint kBoardEdgeField{45000 - 4096 * 5 / 2, kBoardField.v};

    // Side A: its side check, an object; side B the same.
    void SetUp() override {
        FirstObjectTest::SetUp();
        checkA = addOn(kSideA, 128, 0);
        objA = addOn(kSideA, kKindRECT, 1);
        checkB = addOn(kSideB, 129, 2);
        objB = addOn(kSideB, kKindRECT, 3);
        teach(getHeadObjSide(kSideA));
        teach(getHeadObjSide(kSideB));
    }
    OBJ** checkA = nullptr;
    OBJ** objA = nullptr;
    OBJ** checkB = nullptr;
    OBJ** objB = nullptr;
};

TEST_F(SideCheckTest, RightSideGoesOnWithTheNextObject) {
    EXPECT_EQ(first(checkA), 1);
    EXPECT_EQ(gSide, kSideA);
    EXPECT_EQ(judgements(checkA), 1);
    EXPECT_EQ(judgedNow(), 1);
    EXPECT_EQ((**checkA).inspected, 1);
    EXPECT_TRUE((**checkA).flags & kFirstPhase);
    EXPECT_EQ(clearFinshed, 0) << "the last board's results stay";
    EXPECT_TRUE(markersOf(kSideA));
}

TEST_F(SideCheckTest, WrongSideFlipsToTheSideTheBoardShows) {
    ScopedValue<SInt32> gainIndex{gFwGainIndex, 3};
    // The board shows side B: side A's check finds nothing where it was taught.
    showBoard({checkA});
    EXPECT_EQ(first(checkA), 1);
    EXPECT_EQ(gSide, kSideB);
    EXPECT_EQ(judgements(checkA), 1);
    EXPECT_EQ(judgements(checkB), 1);
    EXPECT_EQ(judgedNow(), 2);
    EXPECT_FALSE((**checkB).flags & kFirstNG);
    EXPECT_EQ((**checkB).inspected, 1) << "the new side's head is finished";
    EXPECT_TRUE(markersOf(kSideB));
    EXPECT_TRUE(called("sideButton 1"));
    EXPECT_EQ(gFwGainIndex, 0) << "the new side's objects are prepared for the board";
    EXPECT_EQ(clearFinshed, 2) << "cleared on the side left and on the side taken";
    EXPECT_EQ(runContFlag, 1);
}

TEST_F(SideCheckTest, NoRightSideRestoresTheStartingSide) {
    struct Case {
        const char* name;
        SInt16 endAsNG;
        SInt16 noSwitch;
        long ab;
        long startSide;
        std::string text;
        unsigned char answer;
    } cases[] = {
        {"both sides NG", 0, 0, -1, kSideA, "The board does not show side A.", 0},
        {"both sides NG, ended as NG", 0x20, 0, -1, kSideA, "", 4},
        {"no automatic switch", 0, 1, -1, kSideA, "The board shows the wrong side.", 0},
        {"A-B continuous check on side B", 0, 0, 1, kSideB, "The board cannot be checked for side B.", 0},
    };
    // The board shows neither side.
    showBoard({checkA, checkB});
    for (const Case& c : cases) {
        calls.clear();
        up.alerts.clear();
        sim.clearRecord();
        (**checkA).flags &= ~kFirstNG;
        (**checkB).flags &= ~kFirstNG;
        (**checkA).inspected = (**checkB).inspected = 0;
        runContFlag = 1;
        gSide = c.startSide;
        mkp = nullptr;
        // Bit 1 of the same word switches the A/B continuous check on.
        prefs::write<SInt16>(2066, SInt16(c.endAsNG | (c.ab >= 0 ? 2 : 0)));
        prefs::write<SInt16>(1106, c.noSwitch);
        EXPECT_EQ(first(c.startSide == kSideA ? checkA : checkB), c.answer) << c.name;
        EXPECT_EQ(gSide, c.startSide) << c.name;
        EXPECT_EQ(runContFlag, 0) << c.name;
        EXPECT_TRUE(markersOf(c.startSide)) << c.name;
        EXPECT_TRUE(called("sideButton " + std::to_string(c.startSide))) << c.name;
        if (c.answer == 0) {
            EXPECT_EQ(up.alerts, std::vector<std::string>{"error: " + c.text}) << c.name;
            // The error signal was raised and put out again: the board's error output (event 5).
            EXPECT_TRUE(sent("B05")) << c.name;
            EXPECT_EQ(errorEvent, 0) << c.name;
        } else {
            EXPECT_TRUE(up.alerts.empty()) << c.name;
            EXPECT_TRUE((**checkA).flags & kFirstNG) << c.name << ": the side's side-check object is NG";
        }
    }
}

TEST_F(SideCheckTest, BrokenJudgementStopsTheRun) {
    // The check's frame lies below the captured world: its judgement breaks off.
    OffsetRect(&(**checkA).rect, 0, 400);
    EXPECT_EQ(sideCheck(nullptr, nullptr, checkA), 1);
    EXPECT_TRUE(called("message User stop"));
    EXPECT_EQ(runContFlag, 0);
    EXPECT_EQ(gSide, kSideA);
}

TEST_F(SideCheckTest, MoveFailureStops) {
    unreachable(checkA);
    EXPECT_EQ(sideCheck(nullptr, nullptr, checkA), 0);
    EXPECT_EQ(runContFlag, 0);
}

TEST_F(SideCheckTest, NotTheCurrentSidesCheckIsLeftAlone) {
    EXPECT_EQ(sideCheck(nullptr, nullptr, checkB), 1) << "side B's object while side A is current";
    (**checkA).inspected = 1;
    EXPECT_EQ(sideCheck(nullptr, nullptr, checkA), 1) << "finished";
    (**checkA).inspected = 0;
    (**checkA).flags |= kObjFlagHidden;
    EXPECT_EQ(sideCheck(nullptr, nullptr, checkA), 1) << "hidden";
    EXPECT_EQ(judgedNow(), 0);
}

TEST_F(SideCheckTest, TheOtherSidesHeadMustBeItsSideCheck) {
    showBoard({checkA});
    {
        SideScope b(kSideB);
        (**checkB).kind = kKindRECT;
    }
    EXPECT_EQ(first(checkA), 0);
    EXPECT_EQ(gSide, kSideA);
    EXPECT_EQ(up.alerts, std::vector<std::string>{"error: The board does not show side B."});
}

// A corner reference heading the other side is measured before that side's check. Found, the side
// check behind it is captured and judged after it and the board goes on with that side; one that
// cannot be measured (its field beyond the stage's reach) stops the side before its check.
TEST_F(SideCheckTest, ACornerReferenceAtTheOtherSidesHeadIsMeasuredFirst) {
    struct Case {
        const char* name;
        LongPoint field;
        unsigned char answer;
        int cornerJudged, checkBJudged;
        std::vector<std::string> moves;
    };
    const std::string boardMove =
        "move " + std::to_string(kBoardField.h) + "," + std::to_string(kBoardField.v);
    const std::string edgeMove =
        "move " + std::to_string(kBoardEdgeField.h) + "," + std::to_string(kBoardEdgeField.v);
    const Case cases[] = {
        {"found", kBoardEdgeField, 1, 1, 1, {boardMove, edgeMove, boardMove}},
        {"out of reach", LongPoint{kUnreachable, kUnreachable}, 0, 0, 0, {boardMove}},
    };
    OBJ** corner = nullptr;
    {
        SideScope b(kSideB);
        corner = newObj();
        (**corner).kind = kKindKADO;
        // Across the middle of the board world, so that the board's edge runs down its middle.
        (**corner).rect = Rect{90, 80, 190, 280};
        // The corner reference heads the side: corner, side check, object.
        obj::setNext(objB, nullptr);
        obj::setNext(corner, checkB);
        setHeadObj(corner);
        updatePrevious();
    }
    // The board shows side B.
    showBoard({checkA});
    ScopedValue<long> offsetX{gRazuRuvOffsetX, 0};
    ScopedValue<long> offsetY{gRazuRuvOffsetY, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (**corner).moveX = c.field.h;
        (**corner).moveY = c.field.v;
        (**checkA).inspected = (**checkB).inspected = (**corner).inspected = 0;
        gSide = kSideA;
        mkp = &::marker[0];
        runContFlag = 1;
        gRazuRuvOffsetX = gRazuRuvOffsetY = 0;
        calls.clear();
        const int checkABefore = judgements(checkA), cornerBefore = judgements(corner),
                  checkBBefore = judgements(checkB);
        const long judgedBefore = judgedNow();
        // In the board world, as the step machine hands it over.
        EXPECT_EQ(sideCheck(nullptr, gWorld, checkA), c.answer);
        EXPECT_EQ(judgements(checkA) - checkABefore, 1);
        EXPECT_EQ(judgements(corner) - cornerBefore, c.cornerJudged);
        EXPECT_EQ(judgements(checkB) - checkBBefore, c.checkBJudged);
        EXPECT_EQ(judgedNow() - judgedBefore, 1 + c.cornerJudged + c.checkBJudged) << "nothing else";
        // The fields in the order they were captured: side A's check, the corner, side B's check.
        std::vector<std::string> moves;
        for (const std::string& call : calls)
            if (call.rfind("move ", 0) == 0) moves.push_back(call);
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(gSide, kSideB);
        EXPECT_TRUE(called("sideButton 1"));
        EXPECT_EQ((**corner).inspected, c.cornerJudged);
        if (c.answer == 1) {
            EXPECT_TRUE(markersOf(kSideB));
            EXPECT_FALSE(isNG(checkB));
            EXPECT_EQ((**checkB).inspected, 1);
            // The edge was measured where it runs, down the middle of the field.
            EXPECT_GT((**corner).score, 0);
            EXPECT_LE(std::labs(obj::measureOffsetOf(corner).h), 2) << obj::measureOffsetOf(corner).h;
        }
    }
}

TEST_F(SideCheckTest, MessagesAreNeverUsedAsFormats) {
    EXPECT_EQ(inspection::sideMessage(6, kSideB), "The board does not show side B.");
    EXPECT_EQ(inspection::sideMessage(7, kSideB), "The board shows the wrong side.");
}

TEST_F(FirstObjectTest, TargetFramesBeyondOneCollectionAreReachedOnTheNextTick) {
    constexpr int kJudges = 1100;
    // Judges share their positions, so that a collection needs few moves; a collection ends at
    // the end of a position.
    constexpr int kPerPosition = 32;
    std::vector<OBJ**> judges;
    std::set<OBJ**> missing;
    for (int i = 0; i < kJudges; ++i) {
        // Positions run away from the board's field.
        OBJ** o = add(kKindB_NB, 0, 10 * (i / kPerPosition), 0, i % kPerPosition);
        targetFrame(o, SInt16(1 + i % 3), 1);
        if (i % 100 == 0) missing.insert(o);
        judges.push_back(o);
    }
    OBJ** switchedOff = add(kKindB_NB, 0, 0, 0, kPerPosition);
    targetFrame(switchedOff, 1, 0);
    OBJ** noGroup = add(kKindB_NB, 0, 0, 0, kPerPosition + 1);
    targetFrame(noGroup, 0, 1);
    teach();
    // Some judges find their frames empty.
    showBoard(missing);
    calls.clear();

    EXPECT_EQ(first(judges.front()), 1);
    EXPECT_EQ(std::size_t(judgedNow()), kCollected);
    EXPECT_EQ(up.alerts, (std::vector<std::string>{"error: TargetFrame is max 1024"}));
    EXPECT_EQ(count("move"), long(kCollected / kPerPosition)) << "one move per position";

    OBJ** nextStart = nullptr;
    for (OBJ** o : judges)
        if (!(**o).inspected) {
            nextStart = o;
            break;
        }
    ASSERT_NE(nextStart, nullptr);
    EXPECT_EQ(first(nextStart), 1);
    EXPECT_EQ(judgedNow(), kJudges);
    for (OBJ** o : judges) EXPECT_EQ((**o).inspected, 1);
    EXPECT_EQ(up.alerts.size(), 1u) << "the second collection fits: no second alert";
    // Each judge that found its frame empty has its frames' objects skipped and is itself no NG
    // any more.
    for (OBJ** o : missing) EXPECT_NE((**o).flags204 & 0x10, 0);
    for (OBJ** o : judges) EXPECT_EQ((**o).flags & kFirstNG, 0u);
    EXPECT_EQ((**switchedOff).inspected, 0);
    EXPECT_EQ((**noGroup).inspected, 0);
    for (OBJ** o : judges) EXPECT_EQ(judgements(o), 1) << "no judge is judged twice";
    EXPECT_EQ(first(switchedOff), 2) << "a judge switched off is an ordinary object";
}

TEST_F(FirstObjectTest, TargetFrameMoveFailureStopsTheRun) {
    OBJ** o = add(kKindB_NB, 0, 5, 5);
    targetFrame(o, 1, 1);
    unreachable(o);
    EXPECT_EQ(first(o), 0);
    EXPECT_EQ(runContFlag, 0);
    EXPECT_EQ(judgements(o), 0);
}

} // namespace
} // namespace q7n::test
