// Marking and review on the simulated controller board: the moves and strokes of each kind of
// sequence, the marker cap around them, what a refused stroke or a Stop does, and the operator's
// decisions played by a scripted review editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "inspection/board_listeners.h"
#include "inspection/marking/bad_marking.h"
#include "inspection/marking/marking_thread.h"
#include "inspection/marking/tests/marking_sim_fixture.h"
#include "machine/loader_panel.h"
#include "machine/modem_line.h"
#include "machine/run_port.h"
#include "model/shell_state.h"
#include "platform/services/cooperative_threads.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;

// An SDX board of the in-line machine: the cap is event 13 and 15 ("G-653" both), the stroke 11.
class MarkingOnSdxTest : public MarkingSimTest {
protected:
    void SetUp() override {
        MarkingSimTest::SetUp();
        gContType = 3;
        options.markingCapEnable1 = 1;
        prefs::write<SInt32>(kPrefMarkerOffsetX, 100);
        prefs::write<SInt32>(kPrefMarkerOffsetY, 200);
        sim.clearRecord();
    }
};

TEST_F(MarkingOnSdxTest, ThreePlacesAreMarkedBetweenOpeningAndClosingTheCap) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    ngPlace(11000, 6000);
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingMark));
    EXPECT_EQ(actions(),
              (Lines{"cap", "move 5100,6200", "11", "move 8100,6200", "11", "move 11100,6200", "11", "cap"}));
    EXPECT_EQ(*get_threadEnd(), 1);
    EXPECT_EQ(q7n::threads::threadCount(), 0u); // the thread was disposed of
    EXPECT_TRUE(up.alerts.empty());
    // Three strokes take more than 16 ticks: the cursor turned between its two pictures, and the
    // arrow is back at the end.
    ASSERT_GE(cursors.size(), 2u);
    EXPECT_EQ(cursors.front(), 168);
    for (std::size_t i = 1; i + 1 < cursors.size(); ++i) EXPECT_NE(cursors[i], cursors[i - 1]);
    EXPECT_EQ(cursors.back(), 0);
}

TEST_F(MarkingOnSdxTest, APlaceCloseToTheLastMarkIsNotMarkedAgain) {
    ngPlace(5000, 6000);
    ngPlace(5015, 6005); // 15 and 5 units away: one mark
    ngPlace(5000, 6100); // 100 away in y: its own mark
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingMark));
    EXPECT_EQ(marks(), (Lines{"5100,6200", "5100,6300"}));
}

TEST_F(MarkingOnSdxTest, ARefusedStrokeIsAMarkingErrorAndTheCapStillCloses) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    sim.failCommand("G-651", 7);
    EXPECT_FALSE(doBadMarking(nullptr, kBadMarkingMark));
    // The first stroke failed (the machine's error handler takes the stage home meanwhile): the
    // second place is not visited, and the cap closes.
    EXPECT_EQ(marks(), (Lines{"5100,6200"}));
    const Lines all = actions();
    EXPECT_EQ(std::count(all.begin(), all.end(), "move 8100,6200"), 0);
    EXPECT_EQ(all.front(), "cap");
    EXPECT_EQ(all.back(), "cap");
    ASSERT_FALSE(up.alerts.empty());
    EXPECT_EQ(up.alerts.back(), "error: Marking Error");
}

// Every way a sequence breaks off answers false (so that no marking follows it) and still closes
// the cap.
TEST_F(MarkingOnSdxTest, BrokenOffSequencesAnswerFalseAndCloseTheCap) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* alert; // the last alert, or null for none
    } cases[] = {
        {"RefusedMove", [this] { sim.failCommand("J", 7); }, "error: Moving Error"},
        // A machine button pressed while the first place is marked.
        {"MachineButton",
         [this] {
             machine::runPort().inspectBreak = [this] {
                 sim.send("\x14G\r\n");
                 for (int i = 0; i < 2000 && GetModemLens() < 3; ++i)
                     std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 return short(0);
             };
         },
         "error: FindSerialEvent"},
        {"UserBreak", [] { machine::runPort().inspectBreak = [] { return short(1); }; }, nullptr},
    };
    for (const Case& c : cases) {
        sim.clearRecord();
        up.alerts.clear();
        machine::runPort().inspectBreak = [] { return short(0); };
        c.arrange();
        EXPECT_FALSE(doBadMarking(nullptr, kBadMarkingMark)) << c.name;
        const Lines all = actions();
        EXPECT_EQ(std::count(all.begin(), all.end(), "move 8100,6200"), 0) << c.name;
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back(), "cap") << c.name;
        if (c.alert) {
            ASSERT_FALSE(up.alerts.empty()) << c.name;
            EXPECT_EQ(up.alerts.back(), c.alert) << c.name;
        } else {
            EXPECT_TRUE(up.alerts.empty()) << c.name;
        }
    }
}

// A controller error that a move of the thread left in the error text is reported by the
// machine's error routine from the main loop, and the text is emptied.
TEST_F(MarkingOnSdxTest, AControllerErrorTextIsReportedByTheMainLoop) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    bool written = false;
    machine::runPort().inspectBreak = [&written] {
        if (!written) std::snprintf(gSDXErrorBuf, sizeof gSDXErrorBuf, "%s", "5 X axis step out");
        written = true;
        return short(0);
    };
    doBadMarking(nullptr, kBadMarkingMark);
    EXPECT_EQ(gSDXErrorBuf[0], 0);
    EXPECT_NE(std::find(up.calls.begin(), up.calls.end(), "eraseGlobalDp"), up.calls.end());
}

TEST_F(MarkingOnSdxTest, WithoutNGPlacesTheCapOpensAndClosesAndTheAnswerIsTheClosing) {
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingMark));
    EXPECT_EQ(actions(), (Lines{"cap", "cap"}));
    // Opening fails: nothing more happens and the sequence answers false.
    sim.clearRecord();
    sim.failCommand("G-653", 7);
    ngPlace(5000, 6000);
    EXPECT_FALSE(doBadMarking(nullptr, kBadMarkingMark));
    const Lines all = actions();
    EXPECT_EQ(std::count(all.begin(), all.end(), "cap"), 1);
    EXPECT_TRUE(marks().empty());
}

TEST_F(MarkingOnSdxTest, NothingToDoWithoutAMarkingUnitOrMarkingMode) {
    ngPlace(5000, 6000);
    struct Case {
        SInt16 unit;
        SInt32 mode;
        SInt32 edges;
    } cases[] = {
        {0, 1, 0}, // no marking unit
        {1, 0, 0}, // marking off
        {1, 2, 0}, // edge marking without the edges
    };
    for (const Case& c : cases) {
        gHasMarkingUnit = c.unit;
        myConfig[kConfigMarkingMode] = c.mode;
        EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingMark));
        EXPECT_TRUE(actions().empty());
        EXPECT_EQ(myJob, 0);
    }
}

TEST_F(MarkingOnSdxTest, CornersByTheMask) {
    ngPlace(5000, 6000);
    myConfig[kConfigEdgeLeft] = 1000;
    myConfig[kConfigEdgeTop] = 2000;
    myConfig[kConfigEdgeRight] = 30000;
    myConfig[kConfigEdgeBottom] = 25000;
    prefs::write<SInt32>(kPrefMarkerOffsetX, 0);
    prefs::write<SInt32>(kPrefMarkerOffsetY, 0);
    struct Case {
        SInt32 mask;
        Lines marks;
    } cases[] = {
        {0b0101, {"1000,2000", "30000,25000"}}, // left-top and right-bottom
        {0b1111, {"1000,2000", "30000,2000", "30000,25000", "1000,25000"}},
        {0, {"1000,2000"}}, // the first corner alone
    };
    for (const Case& c : cases) {
        sim.clearRecord();
        myConfig[kConfigEdgeMask] = c.mask;
        EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingCorners));
        EXPECT_EQ(marks(), c.marks) << c.mask;
        EXPECT_EQ(g4ConerMaked, 1);
    }
}

TEST_F(MarkingOnSdxTest, EdgeMarkingOnTheTopAndBottomEdges) {
    ngPlace(9000, 6000);
    ngPlace(5000, 7000);
    myConfig[kConfigMarkingMode] = 2;
    myConfig[kConfigEdgeLeft] = 1000;
    myConfig[kConfigEdgeTop] = 2000;
    myConfig[kConfigEdgeRight] = 30000;
    myConfig[kConfigEdgeBottom] = 25000;
    myConfig[kConfigEdgeMask] = 0b0101;
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingMark));
    // Top edge in ascending x, then the bottom edge; y is the edge plus the pen offset.
    EXPECT_EQ(marks(), (Lines{"5100,2200", "9100,2200", "5100,25200", "9100,25200"}));
}

TEST_F(MarkingOnSdxTest, TooManyPlacesMarkTheCornersAndNoEdgesFollow) {
    for (int i = 0; i < 3; ++i) ngPlace(5000 + 3000 * i, 6000);
    prefs::write<SInt32>(kPrefTooManyNGLimit, 3);
    myConfig[kConfigMarkingMode] = 3; // points, then edges
    myConfig[kConfigEdgeLeft] = 1000;
    myConfig[kConfigEdgeTop] = 2000;
    myConfig[kConfigEdgeRight] = 30000;
    myConfig[kConfigEdgeBottom] = 25000;
    myConfig[kConfigEdgeMask] = 0b1111;
    EXPECT_TRUE(doBadMarking2(nullptr, kBadMarkingMark));
    EXPECT_EQ(marks(), (Lines{"1100,2200", "30100,2200", "30100,25200", "1100,25200"}));
    EXPECT_EQ(g4ConerMaked, 1);
    EXPECT_EQ(myConfig[kConfigMarkingMode], 3); // put back
}

TEST_F(MarkingOnSdxTest, PointsThenEdges) {
    ngPlace(5000, 6000);
    myConfig[kConfigMarkingMode] = 3;
    myConfig[kConfigEdgeLeft] = 1000;
    myConfig[kConfigEdgeTop] = 2000;
    myConfig[kConfigEdgeRight] = 30000;
    myConfig[kConfigEdgeBottom] = 25000;
    myConfig[kConfigEdgeMask] = 0b0001;
    EXPECT_TRUE(doBadMarking2(nullptr, kBadMarkingMark));
    EXPECT_EQ(marks(), (Lines{"5100,6200", "5100,2200"}));
    EXPECT_EQ(myConfig[kConfigMarkingMode], 3);
}

// Review before edge marking: the places are reviewed alone, then the edges are marked with the
// bad-mark and marking-position objects hidden (they are no places of the edge marking), and those
// objects are shown again afterwards, except one deleted and kept only for the undo.
TEST_F(MarkingOnSdxTest, ReviewThenEdgesHidesTheMarkObjectsMeanwhile) {
    OBJ** part = ngPlace(5000, 6000);
    OBJ** markObject = ngPlace(9000, 6000, kKindMKNG);
    OBJ** deleted = ngPlace(12000, 6000, kKindMKNG);
    (**deleted).flags |= kObjFlagHidden;
    (**deleted).undoMark = 1;
    options.reviewBeforeMarking = true;
    myConfig[kConfigMarkingMode] = 2;
    myConfig[kConfigEdgeLeft] = 1000;
    myConfig[kConfigEdgeTop] = 2000;
    myConfig[kConfigEdgeRight] = 30000;
    myConfig[kConfigEdgeBottom] = 25000;
    myConfig[kConfigEdgeMask] = 0b0001;
    script({kScreenButtonNG, kScreenButtonNG});
    g4ConerMaked = 1; // the last board's corners were marked
    EXPECT_TRUE(doBadMarking2(nullptr, kBadMarkingMark));
    // The review only visits both places (no stroke); the top edge gets the part's mark alone.
    EXPECT_EQ(editor.positions, (std::vector<SInt32>{1, 2}));
    EXPECT_EQ(marks(), (Lines{"5100,2200"}));
    EXPECT_EQ((**markObject).flags & kObjFlagHidden, 0u);
    EXPECT_NE((**deleted).flags & kObjFlagHidden, 0u);
    EXPECT_NE((**part).flags & kObjFlagNG, 0u);
    EXPECT_EQ(myConfig[kConfigMarkingMode], 2);
}

// ---- the operator's decisions ---------------------------------------------------------------------

class ReviewOnSdxTest : public MarkingOnSdxTest {
protected:
    void SetUp() override {
        MarkingOnSdxTest::SetUp();
        a = ngPlace(5000, 6000);
        b = ngPlace(8000, 6000);
        c = ngPlace(11000, 6000);
    }
    OBJ** a = nullptr;
    OBJ** b = nullptr;
    OBJ** c = nullptr;
};

TEST_F(ReviewOnSdxTest, GoodIsNotMarkedUnlessGoodPlacesAreMarkedToo) {
    for (bool goodToo : {false, true}) {
        sim.clearRecord();
        options.markGoodToo = goodToo;
        (**b).flags |= kObjFlagNG;
        script({kScreenButtonNG, kScreenButtonGood, kScreenButtonNG});
        EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewThenMark));
        EXPECT_EQ(editorOpened > 0, true);
        EXPECT_EQ(editor.positions, (std::vector<SInt32>{1, 2, 3}));
        const Lines expected =
            goodToo ? Lines{"5100,6200", "8100,6200", "11100,6200"} : Lines{"5100,6200", "11100,6200"};
        EXPECT_EQ(marks(), expected) << goodToo;
        EXPECT_EQ((**b).flags & kObjFlagNG, 0u);
        EXPECT_NE((**a).flags & kObjFlagNG, 0u);
    }
}

TEST_F(ReviewOnSdxTest, TheReviewMovesToEachPlaceBeforeItsMark) {
    script({kScreenButtonNG, kScreenButtonNG, kScreenButtonNG});
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewThenMark));
    EXPECT_EQ(actions(), (Lines{"cap", "move 5000,6000", "move 5100,6200", "11", "move 8000,6000",
                                "move 8100,6200", "11", "move 11000,6000", "move 11100,6200", "11", "cap"}));
}

TEST_F(ReviewOnSdxTest, EndMarksThePlaceAndTheRestWithoutReview) {
    script({kScreenButtonNG, kScreenButtonEnd});
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewThenMark));
    EXPECT_EQ(editor.positions, (std::vector<SInt32>{1, 2}));
    EXPECT_EQ(marks(), (Lines{"5100,6200", "8100,6200", "11100,6200"}));
    // The third place was not visited for a review.
    const Lines all = actions();
    EXPECT_EQ(std::count(all.begin(), all.end(), "move 11000,6000"), 0);
}

TEST_F(ReviewOnSdxTest, EndInAReviewOnlyEndsAtOnce) {
    script({kScreenButtonNG, kScreenButtonEnd, kScreenButtonNG});
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewOnly));
    EXPECT_EQ(editor.positions, (std::vector<SInt32>{1, 2}));
    // Review only: no cap, no stroke.
    EXPECT_EQ(actions(), (Lines{"move 5000,6000", "move 8000,6000"}));
}

TEST_F(ReviewOnSdxTest, StopEndsTheSequenceAndThenStopsTheRun) {
    script({kScreenButtonNG, kScreenButtonStop});
    EXPECT_FALSE(doBadMarking(nullptr, kBadMarkingReviewThenMark));
    EXPECT_EQ(marks(), (Lines{"5100,6200"}));
    EXPECT_EQ(actions().back(), "cap");
    EXPECT_EQ(stopFlag, 1);
    EXPECT_EQ(runCommands, (Lines{"7 6"}));
    EXPECT_TRUE(up.alerts.empty());
}

// A quit (the application's signal) while the review waits at a place: nobody answers the
// review any more, so the sequence is broken off there instead of holding the quit until every
// place is decided. The cap closes; the run is not stopped with its eject.
TEST_F(ReviewOnSdxTest, AQuitBreaksTheReviewOffAtThePlaceItWaitsAt) {
    ScopedValue<SInt16> quit(gQuit, 0);
    script({kScreenButtonNG});
    int askedAfterQuit = 0;
    marking::markingHooks().reviewCommand = [&](badNGList* list) -> UInt16 {
        const UInt16 code = editor(list);
        if (list->position < 2) return code;
        gQuit = 1;
        // A sequence that does not see the quit is answered after a while, so that it ends.
        return ++askedAfterQuit > 50 ? kScreenButtonNG : kScreenButtonNone;
    };
    EXPECT_FALSE(doBadMarking(nullptr, kBadMarkingReviewThenMark));
    EXPECT_LE(askedAfterQuit, 1);
    EXPECT_EQ(marks(), (Lines{"5100,6200"}));
    const Lines all = actions();
    EXPECT_EQ(std::count(all.begin(), all.end(), "move 11000,6000"), 0) << "the third place was visited";
    EXPECT_EQ(all.back(), "cap");
    EXPECT_TRUE(runCommands.empty());
    EXPECT_TRUE(up.alerts.empty());
    EXPECT_EQ(*get_threadEnd(), 1);
}

TEST_F(ReviewOnSdxTest, PreviousAndNext) {
    struct Case {
        const char* name;
        std::vector<UInt16> commands;
        std::vector<SInt32> positions;
        Lines marks;
    } cases[] = {
        // Previous at the first place is as any other code: the place is marked, NG or not.
        {"PreviousAtFirst",
         {kScreenButtonPrevious, kScreenButtonNG, kScreenButtonNG},
         {1, 2, 3},
         {"5100,6200", "8100,6200", "11100,6200"}},
        // Next leaves the place unmarked; Previous goes back and reviews it again.
        {"NextThenPrevious",
         {kScreenButtonNext, kScreenButtonPrevious, kScreenButtonNG, kScreenButtonNG, kScreenButtonGood},
         {1, 2, 1, 2, 3},
         {"5100,6200", "8100,6200"}},
        // Next at the last place is as any other code.
        {"NextAtLast", {kScreenButtonGood, kScreenButtonGood, kScreenButtonNext}, {1, 2, 3}, {"11100,6200"}},
    };
    for (const Case& k : cases) {
        sim.clearRecord();
        for (OBJ** o : {a, b, c}) (**o).flags |= kObjFlagNG;
        script(k.commands);
        EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewThenMark)) << k.name;
        EXPECT_EQ(editor.positions, k.positions) << k.name;
        EXPECT_EQ(marks(), k.marks) << k.name;
    }
}

TEST_F(ReviewOnSdxTest, KeypadCategoryIsRecordedAndMarked) {
    script({0x5700, kScreenButtonGood, kScreenButtonGood});
    (**a).ngCode = 0x002A;
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewThenMark));
    EXPECT_EQ(UInt16((**a).ngCode), 0x052A);
    EXPECT_EQ(marks(), (Lines{"5100,6200"}));
}

TEST_F(ReviewOnSdxTest, AnEPObjectJudgedNGIsNotLearned) {
    (**b).kind = kKindEP;
    (**b).flags204 = 0x1000 | 0x4; // learning pending, and a mirror mark that stays
    (**c).kind = kKindEP;
    (**c).flags204 = 0x1000;
    script({kScreenButtonNG, kScreenButtonNG, kScreenButtonGood});
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewOnly));
    EXPECT_EQ((**b).flags204, 0x4);
    EXPECT_EQ((**c).flags204, 0x1000);
}

TEST_F(ReviewOnSdxTest, TheAutomaticReviewJudgesAPlaceNGAfterFourRounds) {
    prefs::write<SInt32>(kPrefAutoReviewMode, 1);
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewThenMark));
    EXPECT_TRUE(editor.positions.empty());
    EXPECT_EQ(marks(), (Lines{"5100,6200", "8100,6200", "11100,6200"}));
}

// One step of the thread runs it to its next yield: under review it moves to the place and waits
// for the decision, however often it is stepped, and goes on only once the decision is there.
TEST_F(ReviewOnSdxTest, EachStepRunsTheThreadToItsNextYield) {
    badNGList* list = getNgPoint(nullptr, 1, false);
    ASSERT_NE(list, nullptr);
    list->markMode = 1;
    list->reviewKind = kBadMarkingReviewThenMark;
    *get_threadEnd() = 0;
    EXPECT_EQ(markingThread(list), list);
    EXPECT_EQ(list->position, 1);
    EXPECT_EQ(markingThread(list), list);
    EXPECT_EQ(actions(), (Lines{"move 5000,6000"}));
    screenButton = kScreenButtonNext;
    EXPECT_EQ(markingThread(list), list);
    EXPECT_EQ(list->position, 2);
    EXPECT_EQ(screenButton, kScreenButtonNone);
    EXPECT_EQ(actions(), (Lines{"move 5000,6000", "move 8000,6000"}));
    EXPECT_EQ(*get_threadEnd(), 0);
    // A thread left waiting is dropped by its sequence, which then sees it ended.
    abandonMarkingThread();
    EXPECT_EQ(*get_threadEnd(), 1);
    disposeBadNGListPtr(list);
}

// In the demonstration a 3D object is reviewed with the 3D view when its NG kind is one of the 3D
// results (57 to 59); other places close the view; the end of the review disposes of the NG list.
TEST_F(MarkingOnSdxTest, ThreeDViewRequestsOfTheReview) {
    // The loader panel runs the loader in demonstration mode.
    struct DemoLoader {
        DemoLoader() { machine::createLoaderPanel(0).setDemoMode(true); }
        ~DemoLoader() { machine::disposeLoaderPanel(); }
    } demo;
    std::vector<std::string> views;
    marking::markingHooks().open3DReviewView = [&views](OBJ** o) {
        views.push_back("open " + std::to_string((**o).moveX));
    };
    marking::markingHooks().close3DReviewView = [&views] { views.push_back("close"); };
    // The review's panels that go with the NG list.
    struct Panels final : inspection::BoardListener {
        explicit Panels(std::vector<std::string>& v) : views(v) {}
        ~Panels() override { inspection::stopListeningToBoards(this); }
        void ngListDisposed() override { views.push_back("list disposed"); }
        std::vector<std::string>& views;
    } panels{views};
    inspection::listenToBoards(&panels);
    OBJ** withResult = ngPlace(5000, 6000, kKind3D);
    (**withResult).ngCode = 58;
    OBJ** other = ngPlace(8000, 6000, kKind3D);
    (**other).flags &= ~kObjFlagNG; // a place in the demonstration all the same
    (**other).ngCode = 1;
    script({kScreenButtonNG, kScreenButtonGood});
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingReviewOnly));
    EXPECT_EQ(editor.positions, (std::vector<SInt32>{1, 2}));
    EXPECT_EQ(views, (Lines{"open 5000", "close", "list disposed"}));
}

// ---- the MMCB board: over-marking, short strokes, the reachable range ----------------------------

class MarkingOnMmcbTest : public MarkingSimTest {
protected:
    void SetUp() override {
        MarkingSimTest::SetUp();
        gContType = 2;
        sim.clearRecord();
    }
};

TEST_F(MarkingOnMmcbTest, OverMarkingStrokesAboveAndBelowTheMark) {
    ngPlace(5000, 6000);
    gOverMarking = 1;
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingMark));
    // The mark's place first, then the short strokes 30 units above and below it and the stroke
    // back on it. The cap opens without a line on this board and closes with the pen's origin (15).
    EXPECT_EQ(actions(), (Lines{"move 5000,6000", "move 5000,5970", "22", "move 5000,6030", "22",
                                "move 5000,6000", "11", "15"}));
}

TEST_F(MarkingOnMmcbTest, MarkingPositionObjectsUseShortStrokesInsideARun) {
    prefs::write<SInt32>(kPrefMarkerOffsetX, -500);
    ngPlace(5000, 6000, kKindMKNG);
    ngPlace(5800, 6000, kKindMKNG); // within 1,000 of the first: the first gets the short stroke
    ngPlace(9000, 6000, kKindMKNG); // 3,200 further: the second ends its run
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingMark));
    EXPECT_EQ(strokes(), (Lines{"22", "11", "11"}));
}

TEST_F(MarkingOnMmcbTest, AnUnreachableMarkingPositionGoesToTheParkingPoint) {
    prefs::write<SInt32>(798, -20000); // the stage accepts the parking point
    prefs::write<SInt32>(802, -20000);
    prefs::write<SInt32>(kPrefMarkerOffsetX, 500);
    ngPlace(900, 6000, kKindMKNG); // 1,400: left of 500 + 1,000 on this stage of 45,000
    EXPECT_TRUE(doBadMarking(nullptr, kBadMarkingMark));
    EXPECT_EQ(marks(), (Lines{"-10000,-10000"}));
}

TEST(ReachableMarkingTarget, RangeShrinksOnTheSideOfTheOffset) {
    struct Case {
        LongPoint target, offset;
        SInt32 extentX;
        bool reachable;
    } cases[] = {
        {{2500, 100}, {500, 0}, 40000, true},     // left limit 500 + 2,000
        {{2499, 100}, {500, 0}, 40000, false},    //
        {{1500, 100}, {500, 0}, 45000, true},     // a large stage: margin 1,000
        {{1499, 100}, {500, 0}, 45000, false},    //
        {{37500, 100}, {-500, 0}, 40000, true},   // a negative offset lowers the right limit
        {{37501, 100}, {-500, 0}, 40000, false},  //
        {{40000, 100}, {500, 0}, 40000, true},    // the right limit stays
        {{5000, 299}, {0, 300}, 40000, false},    // y: the offset alone, no margin
        {{5000, 300}, {0, 300}, 40000, true},     //
        {{5000, 29700}, {0, -300}, 40000, true},  // extent y 30,000 less 300
        {{5000, 29701}, {0, -300}, 40000, false}, //
        {{-1, 100}, {0, 0}, 40000, false},        //
    };
    for (const Case& c : cases) {
        const LongPoint r = reachableMarkingTarget(c.target, c.offset, c.extentX, 30000);
        const bool kept = r.h == c.target.h && r.v == c.target.v;
        EXPECT_EQ(kept, c.reachable) << c.target.h << "," << c.target.v;
        if (!kept) {
            EXPECT_EQ(r.h, -10000);
            EXPECT_EQ(r.v, -10000);
        }
    }
}

} // namespace
} // namespace q7n::test
