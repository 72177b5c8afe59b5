// Clearing the last board's results, the retry setting, the world flush and the break poll, with
// recording doubles of the board view, the overlay application and the main window's buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera/live_capture.h"
#include "checks/matching/barcode_strings.h"
#include "checks/matching/ocr_param.h"
#include "files/file_hooks.h"
#include "files/variation_menu.h"
#include "inspection/board_listeners.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/position_aid.h"
#include "inspection/run/line_port.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/shell_state.h"
#include "model/stamps/pack_hooks.h"
#include "model/stamps/tests/pack_fixture.h"
#include "platform/ui/alert_services.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/line_peers_stand_in.h"
#include "tests/support/rect_compare.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using inspection::runResultHooks;

// The run state clearFinsh writes, given back after each test so that later tests of the step
// machine start from a plain board.
struct RunStateGuard {
    ScopedValue<SInt16> tries{gTryCount, 0};
    ScopedValue<SInt32> loops{gLoopCapture, 0};
    ScopedValue<SInt16> retrying{gNowReTry, 0};
    ScopedValue<SInt32> temp{gTryTempCount, 0};
    ScopedValue<SInt32> area{gTryCountForAreaCheck, 0};
    ScopedValue<SInt32> cleared{clearFinshed, 0};
    ScopedValue<SInt16> redraw{invalTv, 0};
    ScopedValue<SInt32> barcodes{gBarcodeCheckCount, 0};
    ScopedValue<long> offsetX{gRazuRuvOffsetX, 0};
    ScopedValue<long> offsetY{gRazuRuvOffsetY, 0};
};

class RunResultsTest : public StoreTest {
protected:
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        StoreTest::SetUp();
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        auto& h = runResultHooks();
        boardDisplay.onUpdateMap = [this] { calls.push_back("updateMap"); };
        inspection::listenToBoards(&followers);
        h.overlayMessage = [this](const char* text, short size) {
            calls.push_back(std::string(text) + " " + std::to_string(size));
        };
        h.canFlushWorldListEdit = [this] { return allJudged; };
        h.FlushWorldListEdit = [this] { calls.push_back("FlushWorldListEdit"); };
        lineController.onLineEvent = [this](unsigned long e) {
            calls.push_back("VoskEvent " + std::to_string(e));
        };
        auto& shell = hooks::Hooks<machine::ShellHooks>::get();
        shell.stopButtonPressed = [this] {
            ++polls;
            return stopPressed;
        };
        commandRow.onPause = [this] { calls.push_back("activePauseButton"); };
        shell.termEvent = [](long*) { return short(0); };
        inspection::resetBreakPoll();
    }
    void TearDown() override {
        inspection::stopListeningToBoards(&followers);
        DisposeHandle(gPreH);
        gPreH = nullptr;
        StoreTest::TearDown();
    }

    RunStateGuard runState;
    hooks::Hooks<inspection::RunResultHooks>::Scoped resultScope;
    hooks::Hooks<files::VariationShellHooks>::Scoped variationScope;
    hooks::Hooks<files::InspectionFileHooks>::Scoped fileScope;
    hooks::Hooks<model::PackHooks>::Scoped packScope;
    hooks::Hooks<inspection::BoardViewPort>::Scoped viewScope;
    hooks::Hooks<inspection::LinePort>::Scoped lineScope;
    hooks::Hooks<machine::ErrorReportHooks>::Scoped errorReportScope;
    LinePeersStandIn lineController;
    hooks::Hooks<machine::ShellHooks>::Scoped shellScope;
    hooks::Hooks<ui::AlertServices>::Scoped alertScope;
    ScopedValue<SInt32> runSetting{myConfig[41], 0};
    ScopedValue<SInt32> hiSpeed{myConfig[kConfigHiSpeed], 0};
    ScopedValue<SInt32> retriesOn{myConfig[3], 1};
    ScopedValue<SInt16> analysis{Analysis, 0};
    // The retry state a board's clearing sets is the run's; later tests start without retries.
    ScopedValue<SInt16> tryCount{gTryCount, 0};
    ScopedValue<SInt32> loopCapture{gLoopCapture, 0};
    std::vector<std::string> calls;
    // The stamp list window and the partner machine, which follow the results cleared.
    struct Followers final : inspection::BoardListener {
        explicit Followers(std::vector<std::string>& c) : calls(c) {}
        void resultsClearing() override { calls.push_back("UpdateTTLEuroStampList"); }
        void resultsCleared(long) override { calls.push_back("partner"); }
        std::vector<std::string>& calls;
    } followers{calls};
    ScopedValue<SInt16> stampListOnly{gIsEuroOnlyStampMode, 0};
    bool allJudged = true, stopPressed = false;
    int polls = 0;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// The run setting holds retries in its last two digits and loop captures in the hundreds.
TEST_F(RunResultsTest, RetriesAndLoopCapturesFromTheRunSetting) {
    struct Case {
        SInt32 setting, hiSpeed, retriesOn;
        SInt16 tries;
        SInt32 loops, stored;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 0, 1},                             // made at least 1: one retry, and it stays 1
        {-7, 0, 1, 1, 0, 1},    {205, 0, 1, 5, 2, 205}, // 5 retries, 2 loop captures
        {205, 2, 1, 5, 0, 205},                         // high-speed mode 2: no loop captures
        {100, 0, 1, 0, 1, 101},                         // no retry on this board, one on the next
        {300, 2, 1, 0, 0, 301}, {205, 0, 0, 0, 2, 205}, // retries switched off
    };
    for (const Case& c : cases) {
        myConfig[41] = c.setting;
        myConfig[kConfigHiSpeed] = c.hiSpeed;
        myConfig[3] = c.retriesOn;
        gTryCount = 99;
        gLoopCapture = 99;
        EXPECT_EQ(clearFinsh(), 1);
        EXPECT_EQ(gTryCount, c.tries) << c.setting;
        EXPECT_EQ(gLoopCapture, c.loops) << c.setting;
        EXPECT_EQ(myConfig[41], c.stored) << c.setting;
    }
    myConfig[kConfigHiSpeed] = 0;
    EXPECT_EQ(loopCaptureFrom(205), 2);
    myConfig[kConfigHiSpeed] = 2;
    EXPECT_EQ(loopCaptureFrom(205), 0);
}

// The review server's image mode needs the review application, which never runs with this
// system: with every setting of the mode on, both bits of word 1974 ask for no loop capture.
TEST_F(RunResultsTest, ReviewImageModeWaitsForTheReviewApplication) {
    bool erased = false;
    runResultHooks().eraseImageBuffer = [&] { erased = true; };
    for (std::size_t at : {std::size_t(854), std::size_t(1498), std::size_t(1510), std::size_t(1514)})
        prefs::write<SInt16>(at, 1);
    prefs::write<SInt16>(1574, 2);
    prefs::write<SInt16>(1974, 3);
    myConfig[41] = 5;
    clearFinsh();
    EXPECT_EQ(gLoopCapture, 0);
    EXPECT_FALSE(erased);
}

TEST_F(RunResultsTest, ClearingABoardResetsEveryObjectAndPutsTheCornerReferenceFirst) {
    OBJ** judged = newObj();
    (**judged).inspected = 1;
    (**judged).ngCode = 3;
    (**judged).flags = kObjFlagNG | 0x400000 | 0x10000000;
    (**judged).inspectTime = 1234;
    obj::setField(judged, kObjErrPic, NewHandle(16));
    OBJ** cellAid = newObj();
    (**cellAid).kind = kKindCELLA;
    obj::set<SInt16>(cellAid, 72, 5);
    obj::set<SInt16>(cellAid, 74, -3);
    OBJ** hidden = newObj();
    (**hidden).inspected = 1;
    (**hidden).ngCode = 2;
    (**hidden).flags = kObjFlagHidden | kObjFlagNG;
    OBJ** shownAgain = newObj();
    (**shownAgain).flags = kObjFlagHidden | kObjFlagHiddenForMoment;
    obj::set<UInt8>(shownAgain, 219, 0x8);
    OBJ** corner = newObj();
    (**corner).kind = 131;
    // Every object lies in a block, the corner reference's the second.
    for (OBJ** o : {judged, cellAid, hidden, shownAgain}) (**o).blockNo = 1;
    (**corner).blockNo = 2;
    auto pending = [](OBJ** o) { return ((**o).blockFlags & kObjBlockPending) != 0; };
    ScopedValue<SInt16> edit{gEditMode, 0};
    stampListOnly.set(1);
    const SInt32 before = clearFinshed;
    // The board's position aid, which the clearing drops.
    AidParam aiding = mainAid[markers::aidSide()];
    aiding.word0 = 2;
    ScopedValue<AidParam> aid{mainAid[markers::aidSide()], aiding};

    clearFinsh();
    EXPECT_EQ(clearFinshed, before + 1);
    EXPECT_EQ((**judged).inspected, 0);
    EXPECT_EQ(SInt16((**judged).ngCode), 0);
    EXPECT_EQ(UInt32((**judged).flags), 0u);
    EXPECT_EQ(SInt32((**judged).inspectTime), 0);
    EXPECT_EQ(obj::errPic(judged), nullptr); // freed: the fixture counts the handles
    EXPECT_EQ(obj::get<SInt16>(cellAid, 72), 0);
    EXPECT_EQ(obj::get<SInt16>(cellAid, 74), 0);
    // Hidden in the stamp-list-only mode: its verdict stays.
    EXPECT_EQ((**hidden).inspected, 1);
    EXPECT_EQ(SInt16((**hidden).ngCode), 2);
    EXPECT_TRUE((**hidden).flags & kObjFlagNG);
    // Hidden for the run only: shown again outside edit mode.
    EXPECT_EQ(UInt32((**shownAgain).flags & (kObjFlagHidden | kObjFlagHiddenForMoment)), 0u);
    EXPECT_EQ(getHeadObj(), corner);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"updateMap", "UpdateTTLEuroStampList", "VoskEvent 6", "partner"}));
    EXPECT_EQ(mainAid[markers::aidSide()].word0, 0);
    // Every block is queued again, and the first of the list is taken up at once.
    EXPECT_FALSE(pending(corner));
    EXPECT_TRUE(pending(judged) && pending(cellAid) && pending(shownAgain));
    // With an object outside the blocks to inspect first the pending blocks are left alone;
    // offsets kept by the preference stay.
    calls.clear();
    (**judged).blockNo = 0;
    prefs::write<UInt8>(1986, 1);
    clearFinsh();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"updateMap", "UpdateTTLEuroStampList", "VoskEvent 6", "partner"}));
    EXPECT_TRUE(pending(corner) && pending(cellAid) && pending(shownAgain));
}

// A board cleared while the position aid corrects the side drops the selection; without an aid
// the selection stays.
TEST_F(RunResultsTest, ClearingABoardDropsTheSelectionWhileTheSideIsAided) {
    hooks::Hooks<model::PackHooks>::get().clearSelection = [this] { calls.push_back("clearSelection"); };
    for (const SInt16 state : {SInt16(0), SInt16(1)}) {
        SCOPED_TRACE(state);
        AidParam aid{};
        aid.word0 = state;
        aid.longs2[0] = 25;
        ScopedValue<AidParam> side{mainAid[markers::aidSide()], aid};
        calls.clear();
        clearFinsh();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "clearSelection"), state);
    }
}

// The angle measurement's offset goes with the board; the byte the judgement counter shares with
// the set-up mark stays.
TEST_F(RunResultsTest, ClearingABoardDropsTheAngleOffsetAndKeepsTheSetUpMark) {
    OBJ** angle = newObj();
    (**angle).kind = 21;
    obj::set<SInt16>(angle, obj::judge::kAngleMeasureOffset, SInt16(0x0203));
    obj::set<UInt8>(angle, obj::judge::kJudgeCounter, 1);
    clearFinsh();
    EXPECT_EQ(obj::get<SInt16>(angle, obj::judge::kAngleMeasureOffset), 0);
    EXPECT_EQ(obj::get<UInt8>(angle, obj::judge::kJudgeCounter), 1);
}

TEST_F(RunResultsTest, ClearingABoardDropsTheDecodedCodeTexts) {
    OBJ** code = newObj();
    (**code).kind = kKindBCDM;
    Barcode_SetString(code, "DM-118");
    OBJ** other = newObj();
    (**other).kind = kKindRECT;
    clearFinsh();
    EXPECT_EQ(getUniversalHandle(code, kBarcodeStringTypeUniversal), nullptr);
    char text[16] = "kept";
    Barcode_GetString(code, text, sizeof text);
    EXPECT_STREQ(text, "kept") << "no text left to read";
}

TEST_F(RunResultsTest, ClearingABoardDropsTheReadOCRTextsAndKeepsTheSettings) {
    OBJ** ocr = newObj();
    (**ocr).kind = kKindOCR;
    const q7n::plist::Dict param{{"ocr_proc", 0},
                                 {"match_string", "R47"},
                                 {"result_string", q7n::plist::Array{q7n::plist::Dict{{"ocr_text", "R47"}}}}};
    setParamToObj(ocr, &param);
    clearFinsh();
    const auto left = paramFromObj(ocr);
    ASSERT_TRUE(left);
    EXPECT_FALSE(left->contains("result_string"));
    EXPECT_EQ(q7n::matching::ocrString(*left, "match_string"), "R47");
}

TEST_F(RunResultsTest, InspectRectOfTheActiveOrAllVisibleObjects) {
    LongRect r{};
    EXPECT_EQ(getInspectRect(&r, 1, true), 0);
    OBJ** active = newObj();
    (**active).flags = kObjFlagActiveCell;
    OBJ** other = newObj();
    OBJ** hidden = newObj();
    (**hidden).flags = kObjFlagHidden | kObjFlagActiveCell;
    EXPECT_EQ(getInspectRect(&r, 2, false), 1);
    EXPECT_FALSE((**active).flags & 0x10);
    EXPECT_TRUE((**other).flags & 0x10); // left out: keeps the mark
    EXPECT_TRUE((**hidden).flags & 0x10);
    EXPECT_LE(r.left, r.right);
    EXPECT_EQ(getInspectRect(&r, 2, true), 2);
    EXPECT_FALSE((**other).flags & 0x10);
}

TEST_F(RunResultsTest, WorldsFlushOnlyWhenTheOverlayJudgedEverything) {
    EXPECT_TRUE(canFlushWorld()); // world-list editing off: at once
    EXPECT_TRUE(calls.empty());
    prefs::write<UInt8>(846, 2);
    allJudged = false;
    EXPECT_FALSE(canFlushWorld());
    EXPECT_EQ(calls, (std::vector<std::string>{"judge isn't completed 15"}));
    calls.clear();
    allJudged = true;
    EXPECT_TRUE(canFlushWorld());
    EXPECT_EQ(calls, (std::vector<std::string>{"FlushWorldListEdit"}));
}

TEST_F(RunResultsTest, BreakPollIsThrottledByTicks) {
    FakeClock clock;
    // Moves the clock to the start of a tick.
    auto toTick = [&](std::int64_t tick) {
        clock.advanceMicros((tick * 1'000'000 + 59) / 60 - std::int64_t(time::microseconds()));
    };
    struct Case {
        SInt16 analysis;
        std::int64_t gapTicks;
    };
    for (const Case c : {Case{0, 6}, Case{1, 2}}) {
        Analysis = c.analysis;
        inspection::resetBreakPoll();
        polls = 0;
        EXPECT_FALSE(inspectBreak(nullptr));
        EXPECT_EQ(polls, 1);
        const std::int64_t start = time::ticks();
        toTick(start + c.gapTicks - 1);
        EXPECT_FALSE(inspectBreak(nullptr)); // too soon: no look at the mouse
        EXPECT_EQ(polls, 1);
        toTick(start + c.gapTicks);
        EXPECT_FALSE(inspectBreak(nullptr));
        EXPECT_EQ(polls, 2) << c.analysis;
    }
}

// The stop button: the in-line conveyor gets the framed "B" no sooner than 28 ms after its last
// frame; without one the error signal goes on. Either way the pause button is lit.
TEST_F(RunResultsTest, StopButtonBreaksOffThroughTheConveyorOrTheErrorSignal) {
    FakeClock clock;
    stopPressed = true;
    ScopedValue<UInt8> error{errorEvent, 0};
    ScopedValue<SInt32> inLine{gVelkoraInlineType, 0};
    EXPECT_TRUE(inspectBreak(nullptr));
    EXPECT_EQ(errorEvent, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"activePauseButton"}));

    errorEvent = 0;
    gVelkoraInlineType = 1;
    clock.advanceMicros(1'000'000);
    const std::uint64_t last = time::microseconds();
    ScopedValue<std::uint64_t> gate{ch2microsec, last + 10'000}; // a frame went out 18 ms ago
    EXPECT_TRUE(inspectBreak(nullptr));
    EXPECT_EQ(errorEvent, 0);
    EXPECT_GT(time::microseconds(), last + 10'000); // waited for the conveyor
    EXPECT_EQ(ch2microsec, time::microseconds() + kLoaderFrameGapMicros);
}

// The aid's analysis rectangle keeps its size and turns its centre about the first rectangle's.
TEST(AidAnalysisRect, TurnsTheCentreAndKeepsTheSize) {
    const Rect around{0, 0, 100, 100};
    const Rect r{0, 90, 10, 110}; // centre (5, 100)
    EXPECT_EQ(getAidAnalysisRect(&around, &r, 0), r);
    EXPECT_EQ(getAidAnalysisRect(&around, &r, 180), (Rect{90, -10, 100, 10}));
}

// A pack's members are judged again on the next board: their finished marks and NG go.
class PackResultsTest : public PackTest {
protected:
    RunStateGuard runState;
    ScopedValue<SInt32> runSetting{myConfig[41], 0};
    hooks::Hooks<inspection::RunResultHooks>::Scoped resultScope;
    hooks::Hooks<files::VariationShellHooks>::Scoped variationScope;
    hooks::Hooks<files::InspectionFileHooks>::Scoped fileScope;
    hooks::Hooks<model::PackHooks>::Scoped packScope;
    hooks::Hooks<inspection::LinePort>::Scoped lineScope;
};

TEST_F(PackResultsTest, ClearingABoardReopensThePacksMembers) {
    OBJ** a = makeStamp("A", Rect{0, 0, 20, 20});
    OBJ** b = makeStamp("B", Rect{0, 0, 20, 20});
    OBJ** pack = makePack(Rect{100, 100, 200, 200}, {{a, {-20, 0}}, {b, {20, 0}}});
    ASSERT_NE(SymObject(pack, kSymMake, nullptr), 0);
    for (long i = 0; i < 2; ++i) {
        ASSERT_TRUE(child(pack, i));
        (**child(pack, i)).inspected = 1;
        (**child(pack, i)).flags |= kObjFlagNG;
    }
    EXPECT_EQ(clearFinshNewGroup(a), nullptr); // not a pack
    clearFinsh();
    for (long i = 0; i < 2; ++i) {
        EXPECT_EQ((**child(pack, i)).inspected, 0) << i;
        EXPECT_FALSE((**child(pack, i)).flags & kObjFlagNG) << i;
    }
}

} // namespace
} // namespace q7n::test
