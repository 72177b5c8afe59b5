// The board counts on small generated sides: which objects count under the preference word at
// 2066, the NG total of packs, the average time, the per-block arrays with block numbers they do
// not hold, the pass counters, and the end-of-board services (run marks, second side, barcode
// program change) on the simulated controller, with recording doubles of the application.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/shell_port.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/run/board_counts.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/service_tools_port.h"
#include "inspection/run/tests/run_sim_fixture.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/barcode_reader.h"
#include "machine/lighting_state.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/pcb_sensor.h"
#include "machine/side_lamp.h"
#include "machine/tests/side_lamp_reset.h"
#include "model/model.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_count_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/stamps/pack_record.h"
#include "platform/toolbox/string_wrappers.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

constexpr UInt32 kNG = 0x8;
constexpr UInt32 kPassed = 0x2000000;

class BoardCountsTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        auto& h = inspection::boardCountHooks();
        h.SwitchSide = [this](short side) {
            calls.push_back("SwitchSide " + std::to_string(side));
            gSide = side;
        };
        h.lightRunButton = [this] { calls.push_back("lightRunButton"); };
    }
    void TearDown() override {
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    OBJ** add(SInt16 kind, UInt32 flags = 0, bool done = true, SInt32 micros = 0) {
        OBJ** o = newObj();
        (**o).kind = kind;
        (**o).flags = flags;
        (**o).inspected = done ? 1 : 0;
        (**o).inspectTime = micros;
        return o;
    }
    // A pack whose children carry the given flags (all finished).
    OBJ** pack(const std::vector<UInt32>& childFlags, UInt32 flags = 0, SInt16 code = 0) {
        OBJ** p = add(kKindPACK, flags);
        (**p).ngCode = code;
        const long n = long(childFlags.size());
        auto* rec = reinterpret_cast<SymbolObjUni**>(NewHandleClear(q7n::pack::recordSize(n)));
        (**rec).head.type = SymbolObjTypeUniversal;
        (**rec).head.version = 1;
        q7n::pack::setCount(rec, SInt32(n));
        // Attaching drops instance ids, so the children are made after it.
        addUniversalHandleTypes(p, reinterpret_cast<UniObj**>(rec));
        for (long i = 0; i < n; ++i) {
            OBJ** child = newDefaultObj(kObjBaseSize);
            (**child).flags = childFlags[std::size_t(i)];
            (**child).inspected = 1;
            (**child).inspectTime = 1000000;
            q7n::pack::setInstance(q7n::pack::record(p), i, child);
        }
        return p;
    }
    struct Count {
        long answer, total, ng;
        double average;
    };
    static Count count(unsigned char mode = 0) {
        Count c{};
        c.answer = getNGObj(&c.total, &c.ng, &c.average, mode);
        return c;
    }
    static void pref(std::size_t offset, SInt16 v) { prefs::write<SInt16>(offset, v); }

    hooks::Hooks<inspection::BoardCountHooks>::Scoped countScope;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReaderScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScopePort;
    // A DOAL machine in the plain world: the barcode's lighting world is switched on for its
    // capture and off again (no controller link: the lamp commands go nowhere).
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    ScopedValue<UInt8> wanted{gWantsWorld, 0};
    hooks::Hooks<machine::ShellHooks>::Scoped shellScope;
    hooks::Hooks<model::ObjectEditHooks>::Scoped editScope;
    ScopedValue<UInt8> needBarcode{gNeedReadingBarcode, 0};
    ScopedValue<SInt32> cleared{clearFinshed, 0};
    std::vector<std::string> calls;
};

TEST_F(BoardCountsTest, WithoutCountedObjectsTheAnswerAndTheAverageAreZero) {
    add(kKindRECT, kObjFlagHidden, true, 5000);
    add(kKindBADM, kNG, true, 5000);
    add(kKindMarker1, 0, true, 5000);
    add(kKindPTPCB, 0, true, 5000);
    const Count c = count();
    EXPECT_EQ(c.answer, 0);
    EXPECT_EQ(c.total, 0);
    EXPECT_EQ(c.ng, 0);
    EXPECT_EQ(c.average, 0.0);
}

TEST_F(BoardCountsTest, TheKindRuleFollowsThePreferenceBits) {
    struct Case {
        SInt16 kind;
        SInt16 rule;
        bool noFlash;
        bool counted;
    } cases[] = {
        {kKindRECT, 0, false, true},      {kKindThroughHole, 0, false, true},
        {kKindBADM, 0, false, false},     {32, 0, false, false},
        {kKindSLBL, 0, false, true},      {kKindFLXD, 0, false, true},
        {kKindEP, 0, false, true},        {kKindMarker1, 0, false, false},
        {kKindMarker3, 0x1, false, true}, {kKindMarker2, 0x1, false, true},
        {kKindIcon133, 0, false, false},  {kKindIcon134, 0x20, false, true},
        {kKindBCQR, 0, false, false},     {kKindBCQR, 0x8, false, true},
        {kKindBC39L, 0x8, false, true},   {kKindPACK, 0, false, true},
        {kKindPACK, 0, true, false},      {kKindPACK, 0x8, true, true},
        {kKindB_NB, 0x3F, false, false},  {kKindKADO, 0x3F, false, false},
    };
    for (const Case& c : cases) {
        pref(2066, c.rule);
        OBJ** o = add(c.kind);
        if (c.noFlash) q7n::obj::set<SInt16>(o, q7n::obj::count::kPackNoFlash, 1);
        EXPECT_EQ(inspection::isCountedObject(o), c.counted) << "kind " << c.kind << " rule " << c.rule;
        EXPECT_EQ(count().total, c.counted ? 1 : 0) << "kind " << c.kind << " rule " << c.rule;
        disposeObj(o);
    }
}

TEST_F(BoardCountsTest, AverageIsTheMeanOfTheFinishedCountedObjects) {
    add(kKindRECT, 0, true, 2000000);
    add(kKindRECT, kNG, true, 4000000);
    add(kKindRECT, 0, false, 9000000); // counted, not finished: not timed
    add(kKindBADM, 0, true, 9000000);  // not counted
    const Count c = count();
    EXPECT_EQ(c.answer, 2);
    EXPECT_EQ(c.total, 3);
    EXPECT_EQ(c.ng, 1);
    EXPECT_DOUBLE_EQ(c.average, 3.0);
}

TEST_F(BoardCountsTest, PacksCountTheirChildrenOrTheirOwnNG) {
    struct Case {
        const char* name;
        std::vector<UInt32> children;
        UInt32 packFlags;
        SInt16 code;
        SInt16 review;
        unsigned char mode;
        long total, ng;
    } cases[] = {
        {"two NG children of three", {kNG, 0, kNG}, kNG, 0, 0, 0, 3, 2},
        {"mode 2: the pack once", {kNG, 0, kNG}, kNG, 0, 0, 2, 1, 1},
        {"good pack", {0, 0}, 0, 0, 0, 0, 2, 0},
        {"NG by code 26 only", {0, 0}, kNG, 26, 0, 0, 2, 1},
        {"NG by code 26 with review bit 2: twice", {0, 0}, kNG, 26, 0x4, 0, 2, 2},
        {"review word without bit 2 adds nothing", {0, 0}, kNG, 26, 0x1, 0, 2, 1},
        {"code 22 with a review category in the high byte", {0}, kNG, 0x0316, 0, 0, 1, 1},
        {"code 128 is no shift code: once", {0}, kNG, 128, 0, 0, 1, 1},
        {"code 109 with review bit 2", {0}, kNG, 109, 0x4, 0, 1, 2},
        {"NG by another code counts nothing", {0}, kNG, 1, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        pref(1686, c.review);
        OBJ** p = pack(c.children, c.packFlags, c.code);
        const Count got = count(c.mode);
        EXPECT_EQ(got.total, c.total) << c.name;
        EXPECT_EQ(got.ng, c.ng) << c.name;
        EXPECT_EQ(got.answer, long(c.children.size())) << c.name << ": every finished child is timed";
        EXPECT_DOUBLE_EQ(got.average, 1.0) << c.name;
        disposeObj(p);
    }
}

TEST_F(BoardCountsTest, ModeOneClearsTheChildrenOfAGoodPackOnly) {
    OBJ** good = pack({kNG, kNG}, 0);
    OBJ** bad = pack({kNG}, kNG);
    count(0);
    EXPECT_TRUE((**q7n::pack::instance(q7n::pack::record(good), 0)).flags & kNG) << "mode 0 changes nothing";
    count(1);
    EXPECT_FALSE((**q7n::pack::instance(q7n::pack::record(good), 0)).flags & kNG);
    EXPECT_FALSE((**q7n::pack::instance(q7n::pack::record(good), 1)).flags & kNG);
    EXPECT_TRUE((**q7n::pack::instance(q7n::pack::record(bad), 0)).flags & kNG);
}

TEST_F(BoardCountsTest, TheFinalCountRaisesPassCountersAndFindsThoseOverTheLimit) {
    pref(1938, 3);
    OBJ** passed = add(kKindRECT, kPassed);
    q7n::obj::set<SInt32>(passed, q7n::obj::count::kPassCounter, 2);
    OBJ** ngPassed = add(kKindRECT, kPassed | kNG);
    OBJ** notPassable = add(kKindSLBL, kPassed);
    OBJ** v45 = add(kKindV45, kPassed);
    OBJ** old = add(kKindRECT);
    q7n::obj::set<SInt32>(old, q7n::obj::count::kPassCounter, 7);
    long total = 0, ng = 0, nPassed = 0, over = 0;
    double average = 0;
    getNGObj_final(&total, &ng, &nPassed, &over, &average, 0);
    EXPECT_EQ(total, 5);
    EXPECT_EQ(ng, 1);
    EXPECT_EQ(nPassed, 1);
    EXPECT_EQ(over, 2) << "the counter raised to the limit, and the one above it";
    EXPECT_EQ(q7n::obj::get<SInt32>(passed, q7n::obj::count::kPassCounter), 3);
    EXPECT_EQ(q7n::obj::get<SInt32>(ngPassed, q7n::obj::count::kPassCounter), 0);
    EXPECT_EQ(q7n::obj::get<SInt32>(notPassable, q7n::obj::count::kPassCounter), 0);
    EXPECT_FALSE((**v45).flags & kPassed) << "a V45 object loses its pass first";
    EXPECT_EQ(q7n::obj::get<SInt32>(v45, q7n::obj::count::kPassCounter), 0);

    pref(1938, 0);
    getNGObj_final(&total, &ng, &nPassed, &over, &average, 0);
    EXPECT_EQ(over, 0) << "no limit set";
}

TEST_F(BoardCountsTest, TheFinalCountAddsTheReviewWordAtAllAndClearsChildrenOnAnyMode) {
    pref(1686, 0x1);
    OBJ** ngPack = pack({0}, kNG, 26);
    OBJ** good = pack({kNG}, 0);
    long total = 0, ng = 0, nPassed = 0, over = 0;
    double average = 0;
    getNGObj_final(&total, &ng, &nPassed, &over, &average, 2);
    EXPECT_EQ(ng, 1 + 2) << "the good pack's NG child counts once in mode 2; the NG pack twice";
    getNGObj_final(&total, &ng, &nPassed, &over, &average, 2);
    EXPECT_FALSE((**q7n::pack::instance(q7n::pack::record(good), 0)).flags & kNG);
    EXPECT_EQ(ng, 2);
    (void)ngPack;
}

TEST_F(BoardCountsTest, BlockArraysTakeOnlyTheBlocksTheyHold) {
    struct Obj {
        SInt16 block;
        UInt32 flags;
        SInt16 exclusion;
    } objs[] = {{1, 0, 0},     {1, kNG, 0},  {127, kNG, 0},  {0, kNG, 0}, {128, kNG, 0},
                {200, kNG, 0}, {-1, kNG, 0}, {-32768, 0, 0}, {2, kNG, 1}, {3, kNG, 2}};
    for (const Obj& o : objs) {
        OBJ** r = add(kKindRECT, o.flags);
        (**r).blockNo = o.block;
        (**r).blockFlags = o.exclusion;
    }
    // Exactly the size the callers pass: the sanitizer reports any write beyond.
    unsigned long objects[kBlockCountSlots] = {};
    unsigned long ngs[kBlockCountSlots] = {};
    numberOfBlockNG(objects, ngs);
    EXPECT_EQ(objects[1], 2u);
    EXPECT_EQ(ngs[1], 1u);
    EXPECT_EQ(objects[127], 1u);
    EXPECT_EQ(ngs[127], 1u);
    EXPECT_EQ(objects[0], 0u) << "no block";
    EXPECT_EQ(objects[2], 0u) << "excluded by bit 0";
    EXPECT_EQ(objects[3], 1u) << "bit 1 does not exclude from the counts";
    unsigned long sum = 0;
    for (unsigned long n : objects) sum += n;
    EXPECT_EQ(sum, 4u);
}

TEST_F(BoardCountsTest, AllBlocksNG) {
    EXPECT_TRUE(AllBlockIsNGForVosk()) << "no blocks: 0 = 0";
    add(kKindRECT, kNG); // outside blocks
    EXPECT_TRUE(AllBlockIsNGForVosk());
    OBJ** a = add(kKindRECT, kNG);
    (**a).blockNo = 1;
    OBJ** b = add(kKindRECT, 0);
    (**b).blockNo = 2;
    EXPECT_FALSE(AllBlockIsNGForVosk());
    (**b).flags |= kNG;
    EXPECT_TRUE(AllBlockIsNGForVosk());
    OBJ** far = add(kKindRECT, 0);
    (**far).blockNo = 300;
    EXPECT_TRUE(AllBlockIsNGForVosk()) << "a block the arrays do not hold is not counted";
}

TEST_F(BoardCountsTest, LineTypeSwitches) {
    struct Case {
        UInt8 line;
        SInt16 bits;
        bool onlyAllBlocks, barcodeOnB;
    } cases[] = {{2, 0x4, true, false},
                 {2, 0x400, false, false},
                 {12, 0x400, false, true},
                 {12, 0x4, false, false},
                 {0, 0x404, false, false}};
    for (const Case& c : cases) {
        prefs::write<UInt8>(2049, c.line);
        pref(2122, c.bits);
        EXPECT_EQ(bool(OutputNGSignal_OnlyAllBlockNG()), c.onlyAllBlocks) << int(c.line) << " " << c.bits;
        EXPECT_EQ(bool(isUsingBCSonBSideforChansingProgram()), c.barcodeOnB) << int(c.line) << " " << c.bits;
    }
    EXPECT_EQ(getOppositeSide(0), 1);
    EXPECT_EQ(getOppositeSide(1), 0);
}

TEST_F(BoardCountsTest, RunMarksBecomeTheShownResults) {
    struct Case {
        SInt16 kind;
        UInt16 second;
        SInt16 code;
        UInt16 secondAfter;
        bool ngAfter;
        SInt16 codeAfter;
        UInt8 finishedAfter;
    } cases[] = {
        {kKindBADM, 0x10, 0, 0, true, 0, 1},       // a skipped bad mark shows as found
        {kKindLBADM, 0x10, 0, 0, true, 0, 1},      //
        {kKindB_NB, 0x10, 0, 0, true, 0, 1},       //
        {kKindBADM, 0, 0, 0, false, 0, 1},         // a bad mark not found stays good
        {kKindEP, 0x1000, 5, 0, false, 0, 1},      // its learning accepted with the board
        {kKindB_FM, 0, 0, 0, false, 0, 0},         // frames and marks unfinished
        {kKindMKNG, 0, 0, 0, false, 0, 0},         //
        {kKindMKAW, 0, 0, 0, false, 0, 0},         //
        {kKindRECT, 0x10, 255, 0, false, 0, 0},    // skipped inside a bad mark
        {kKindRECT, 0x10, 0x01FF, 0, false, 0, 0}, // with a review category
        {kKindRECT, 0x10, 1, 0x10, false, 1, 1},   // skipped with another code: kept
        {kKindRECT, 0, 255, 0, false, 255, 1},     // code 255 without the skip flag: kept
    };
    for (const Case& c : cases) {
        OBJ** o = add(c.kind, 0, true);
        (**o).flags204 = c.second;
        (**o).ngCode = c.code;
        EXPECT_EQ(RemoveFlagsForInspectionEnd(), 0);
        EXPECT_EQ((**o).flags204, c.secondAfter) << "kind " << c.kind << " code " << c.code;
        EXPECT_EQ(bool((**o).flags & kNG), c.ngAfter) << "kind " << c.kind << " code " << c.code;
        EXPECT_EQ((**o).ngCode, c.codeAfter) << "kind " << c.kind << " code " << c.code;
        EXPECT_EQ((**o).inspected, c.finishedAfter) << "kind " << c.kind << " code " << c.code;
        disposeObj(o);
    }
}

TEST_F(BoardCountsTest, EjectTipsShowTheBoardCounts) {
    std::string shown;
    q7n::test::BoardDisplayRecorder boardDisplay;
    boardDisplay.onDrawMsg = [&](std::string_view t) { shown = std::string(t); };
    bool stopLit = false;
    q7n::test::CommandButtonsStandIn commandRow;
    commandRow.onStop = [&] { stopLit = true; };
    // The line-stop counts on, with limits the board does not reach.
    prefs::write<SInt32>(kPrefQFBSOnOff, 1);
    prefs::write<SInt32>(kPrefQFBSNGs, 5);
    prefs::write<SInt32>(kPrefQFBSNGsTTL, 10);
    // Judged in 3 ms and 1 ms.
    OBJ** ng = add(kKindRECT, kNG, true, 3000);
    OBJ** good = add(kKindRECT, 0, true, 1000);
    ejectMoveTips();
    // The line-stop counts of the board: the NG object counts one NG board in a row.
    EXPECT_EQ(+(**ng).ngStopCounters[0], 1);
    EXPECT_EQ(+(**ng).ngStopCounters[1], 1);
    EXPECT_EQ(+(**good).ngStopCounters[0], 0);
    EXPECT_TRUE(stopLit);
    EXPECT_NE(shown.find("2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("NG:1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  2.00 ms per object"), std::string::npos) << shown;
}

// The second side of an A/B continuous check on the simulated controller: the side lamp goes
// out, side B is armed as a board of its own and the board sensor is watched again.
class SideSwitchTest : public RunOnSimulatorTest {
protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        auto& h = inspection::boardCountHooks();
        setABContinuous(false);
        h.SwitchSide = [this](short to) {
            calls.push_back("SwitchSide " + std::to_string(to));
            gSide = to;
        };
        h.lightRunButton = [this] { calls.push_back("lightRunButton"); };
        // A controller with a board sensor, read again once the next board is put in.
        gMMCBHasPCBCheckSensor = 1;
        gPCBCheckSensorOn = 0;
        q7n::machine::setSideLamp(1);
        sim.clearRecord();
    }
    bool sideLampOut() { return sent("O-11") && sent("O-12") && q7n::machine::gSideLampOnOff == 0; }
    bool sent(const std::string& command) {
        const auto c = commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }

    hooks::Hooks<inspection::BoardCountHooks>::Scoped countScope;
    hooks::Hooks<machine::MachineEventHooks>::Scoped eventsScope;
    hooks::Hooks<model::ObjectEditHooks>::Scoped editScope;
    ScopedValue<long> side{gSide, kSideA};
    ScopedValue<SInt32> cleared{clearFinshed, 0};
    ScopedValue<SInt32> runs{gRunCount, 0};
    std::vector<std::string> calls;
    SideLampReset sideLamp;
    // The stored A/B continuous check flag (bit 1 of its preference word).
    static void setABContinuous(bool on) { prefs::write<UInt32>(kPrefABContinuousFlags, on ? 2u : 0u); }
};

TEST_F(SideSwitchTest, SwitchNextSide) {
    EXPECT_FALSE(SwitchNextSide());
    EXPECT_TRUE(calls.empty()) << "no A/B continuous check: nothing happens";
    EXPECT_FALSE(sideLampOut());
    EXPECT_EQ(gPCBCheckSensorOn, 0);

    setABContinuous(true);
    EXPECT_FALSE(SwitchNextSide()) << "side A of a program without side B objects";
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(sideLampOut());
    EXPECT_EQ(gPCBCheckSensorOn, 1) << "the board sensor is watched for the next board";
    EXPECT_EQ(gRunCount, 0);

    calls.clear();
    gPCBCheckSensorOn = 0;
    {
        SideScope b(kSideB);
        newObj();
    }
    clearFinshed = 3;
    q7n::machine::setSideLamp(1);
    sim.clearRecord();
    EXPECT_TRUE(SwitchNextSide());
    // Side B is armed as a board of its own: the controller hears its start event.
    EXPECT_EQ(calls, (std::vector<std::string>{"SwitchSide 1", "lightRunButton"}));
    EXPECT_TRUE(sideLampOut());
    EXPECT_TRUE(sent("B06"));
    EXPECT_EQ(gRunCount, 1);
    EXPECT_EQ(gSide, kSideB);
    EXPECT_EQ(clearFinshed, 0);
    EXPECT_EQ(gPCBCheckSensorOn, 1);

    calls.clear();
    sim.clearRecord();
    EXPECT_FALSE(SwitchNextSide()) << "side B ends the pair";
    EXPECT_EQ(calls, (std::vector<std::string>{"SwitchSide 0"}));
    EXPECT_EQ(gSide, kSideA);
    EXPECT_TRUE(commands().empty());
}

// The program change by the barcode of the opposite side, with the barcode's field captured by
// the field capture on the simulated stage and camera and the code judged by the run's own
// judgement (on a machine without a code reader, which leaves a judged code good); the
// application is a recording double and the roll printer gives the number read.
class BarcodeChangeTest : public RunOnSimulatorTest {
protected:
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReaderScopeForChange;
    // The code's frame in the board world.
    static constexpr Rect kCodeFrame{60, 60, 100, 140};

protected:
    void SetUp() override {
        RunOnSimulatorTest::SetUp();
        openFieldCamera();
        // The DOAL machine's lighting worlds, made for its camera's frame.
        PrepareDOALWorld(gVDWorld);
        auto& h = inspection::boardCountHooks();
        q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber = [this] { return barcode; };
        h.doOpenFileFromBarcode = [this] {
            calls.push_back("doOpenFileFromBarcode in world " + std::to_string(gWantsWorld));
            return openAnswer;
        };
        // A field the stage reached, as the capture reports it, with the lighting world wanted.
        camera::shellPort().addPostionCorrespondence = [this](LongPoint, LongPoint p) {
            calls.push_back("move " + std::to_string(p.h) + "," + std::to_string(p.v) + " in world " +
                            std::to_string(gWantsWorld));
        };
    }

    void TearDown() override {
        camera::disposeDOALWorlds();
        RunOnSimulatorTest::TearDown();
    }

    hooks::Hooks<inspection::BoardCountHooks>::Scoped countScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped boardViewScopePort;
    hooks::Hooks<model::ObjectEditHooks>::Scoped editScope;
    hooks::Hooks<inspection::ServiceToolsPort>::Scoped toolsScope;
    ScopedValue<SInt32> doal{gHasDOAL, 1};
    ScopedValue<UInt8> wanted{gWantsWorld, 0};
    ScopedValue<UInt8> needBarcode{gNeedReadingBarcode, 0};
    ScopedValue<SInt32> runs{gRunCount, 0};
    // The moves hand their fields to the global views, as while a cell-image record is loaded.
    ScopedValue<bool> recordLoaded{camera::gCellImageRecordLoaded, true};
    std::vector<std::string> calls;
    std::string barcode;
    short openAnswer = 0;
};

TEST_F(BarcodeChangeTest, ProgramChangeByTheBarcodeOnTheOppositeSide) {
    ScopedValue<long> side{gSide, kSideA};
    prefs::write<UInt8>(2049, 12);
    prefs::write<SInt16>(2122, 0x400);
    EXPECT_EQ(changeProgramWithBCSOnOppositeSide(0), -3);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(up.alerts, (std::vector<std::string>{"error: Please create barcode stamp on opposite side"}));
    EXPECT_NE(readLog().find("[Vintaro] changeProgramWithBCSOnOppositeSide:-3"), std::string::npos);

    OBJ** code = nullptr;
    {
        SideScope b(kSideB);
        OBJ** hidden = newObj();
        (**hidden).kind = kKindBCQR;
        (**hidden).flags = kObjFlagHidden;
        code = newObj();
        (**code).kind = kKindBCQR;
        (**code).moveX = 100;
        (**code).moveY = 200;
        (**code).worldNo = 3;
        (**code).rect = kCodeFrame;
    }
    struct Case {
        const char* name;
        bool moves, judges; // judges: the code's frame lies in the captured world
        const char* barcode;
        short open;
        bool sideAObjects; // the arming finds something to inspect on the side
        short answer;
        bool needsNoMore;
    } cases[] = {
        {"move fails", false, true, "X1", 0, false, 0, false},
        {"judgement broken", true, false, "X1", 0, false, 0, false},
        {"unreadable", true, true, "", 0, false, -4, false},
        {"program not changed", true, true, "X1", 2, false, -2, false},
        {"arming refused: nothing to inspect", true, true, "X1", 0, false, -1, true},
        {"re-armed", true, true, "X1", 0, true, 1, true},
    };
    // The lighting world each step of the program change sees (the DOAL world wanted).
    inspection::boardCountHooks().lightRunButton = [this] {
        calls.push_back("lightRunButton in world " + std::to_string(gWantsWorld));
    };
    for (const Case& c : cases) {
        gNeedReadingBarcode = 0;
        calls.clear();
        if (c.sideAObjects && !getHeadObj()) newObj();
        // A move point beyond the stage's travel: the stage refuses the move.
        (**code).moveX = c.moves ? 100 : -5'000'000;
        (**code).inspected = 0;
        // A frame below the captured world breaks the judgement off.
        (**code).rect = kCodeFrame;
        if (!c.judges) OffsetRect(&(**code).rect, 0, 400);
        barcode = c.barcode;
        openAnswer = c.open;
        EXPECT_EQ(changeProgramWithBCSOnOppositeSide(5), c.answer) << c.name;
        EXPECT_EQ(bool(gNeedReadingBarcode), c.needsNoMore) << c.name;
        EXPECT_EQ(+(**code).inspected, c.moves && c.judges ? 1 : 0) << c.name << ": the code judged";
        if (c.moves)
            EXPECT_EQ(calls.at(0), "move 100,200 in world 3") << c.name;
        else
            EXPECT_TRUE(calls.empty()) << c.name << ": no field reached, nothing judged";
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"move 100,200 in world 3", "doOpenFileFromBarcode in world 3",
                                               "lightRunButton in world 0"}));
    EXPECT_EQ(gRunCount, 1) << "only the last case arms the run";
    calls.clear();
    EXPECT_EQ(changeProgramWithBCSOnOppositeSide(5), 0) << "once per board";
    EXPECT_TRUE(calls.empty());
    prefs::write<SInt16>(2122, 0);
    gNeedReadingBarcode = 0;
    EXPECT_EQ(changeProgramWithBCSOnOppositeSide(5), 0) << "not this line's rule";
    EXPECT_TRUE(calls.empty());
    (void)code;
}

} // namespace
} // namespace q7n::test
