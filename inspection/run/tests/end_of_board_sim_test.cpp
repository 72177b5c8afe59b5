// The end of an NG board on the simulated controller with a marking unit: the NG places are
// marked before the board's result, and a marking that breaks off ends the board without one; the
// review mode by the settings, the marking sequences by unit and mode, the board's mark objects, and
// a review the operator stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspection/marking/marking_prefs.h"
#include "inspection/marking/tests/marking_sim_fixture.h"
#include "inspection/run/end_of_board.h"
#include "inspection/run/service_tools_port.h"
#include "machine/barcode_reader.h"
#include "machine/controller_flags.h"
#include "machine/loader_hooks.h"
#include "model/settings/sys_config.h"
#include "tests/support/scoped_value.h"

namespace q7n::test {
namespace {

using Lines = std::vector<std::string>;
// The configuration's "review without marking" switch.
constexpr std::size_t kConfigReviewWithoutMarking = 42;

class EndOfBoardMarkingTest : public MarkingSimTest {
protected:
    void SetUp() override {
        MarkingSimTest::SetUp();
        gContType = 3;
        options.markingCapEnable1 = 1;
        prefs::write<SInt32>(kPrefMarkerOffsetX, 100);
        prefs::write<SInt32>(kPrefMarkerOffsetY, 200);
        // The barcode is required before inspection: a broken-off board must not keep it.
        prefs::write<SInt16>(1530, 0x23);
        q7n::machine::barcodeReaderHooks().GetRollPrinterBarCodeNumber = [this] { return barcode; };
        q7n::machine::barcodeReaderHooks().SetRollPrinterBarCodeNumber = [this](const char* t) {
            barcode = t;
        };
        // The barcode was read before the inspection: the loader holds it as the board's (block
        // -1), so the reader has nothing more to say.
        machine::loaderHooks().getBlockBarCodeNumber = [this](long block) {
            return block == -1 ? barcode : std::string();
        };
        // The review editor opened, by the kind of its review.
        marking::markingHooks().openReviewEditor = [this](badNGList* list) {
            ++editorOpened;
            reviews.push_back(list->reviewKind);
        };
        sim.clearRecord();
    }
    // The board's edges for the corner marking (the pen offset is added to each corner).
    static void edges(SInt32 mask) {
        myConfig[kConfigEdgeLeft] = 1000;
        myConfig[kConfigEdgeTop] = 2000;
        myConfig[kConfigEdgeRight] = 30000;
        myConfig[kConfigEdgeBottom] = 25000;
        myConfig[kConfigEdgeMask] = mask;
    }
    // Whether the board's result reached the controller (events 41, NG, and 42, good).
    bool resultSent() {
        const Lines all = commands();
        return std::find(all.begin(), all.end(), "G-641") != all.end() ||
               std::find(all.begin(), all.end(), "G-642") != all.end();
    }

    hooks::Hooks<inspection::ServiceToolsPort>::Scoped toolsScope;
    hooks::Hooks<machine::BarcodeReaderHooks>::Scoped barcodeReaderScope;
    hooks::Hooks<inspection::EndOfBoardHooks>::Scoped endScope;
    hooks::Hooks<machine::LoaderHooks>::Scoped loaderScope;
    ScopedValue<SInt16> contFlag{runContFlag, 0};
    std::string barcode = "LOT-7";
    std::vector<SInt16> reviews;
};

TEST_F(EndOfBoardMarkingTest, NGPlacesAreMarkedBeforeTheBoardIsCountedNG) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    // An NG board that is not a repeat run leaves the run.
    EXPECT_FALSE(endOfInspects(nullptr));
    EXPECT_EQ(marks(), (Lines{"5100,6200", "8100,6200"}));
    EXPECT_EQ(myConfig[38], 1); // one NG board on side A
    EXPECT_EQ(myConfig[36], 2);
    // The barcode went to the cell images.
    EXPECT_STREQ(gBarCodeNumberForCell, "LOT-7");
    EXPECT_EQ(barcode, "");
}

TEST_F(EndOfBoardMarkingTest, ABrokenOffMarkingEndsTheBoardWithoutResult) {
    ngPlace(5000, 6000);
    ngPlace(8000, 6000);
    sim.failCommand("G-651", 7);
    EXPECT_FALSE(endOfInspects(nullptr));
    EXPECT_EQ(marks(), (Lines{"5100,6200"}));
    // The board's result never came: no NG board counted, and the barcode is not kept.
    EXPECT_EQ(myConfig[38], 0);
    EXPECT_EQ(barcode, "");
    ASSERT_FALSE(up.alerts.empty());
    EXPECT_EQ(up.alerts.back(), "error: Marking Error");
}

// A review on the PC that the operator stops ends the board without its result, and the barcode
// is not kept.
TEST_F(EndOfBoardMarkingTest, AReviewStoppedByTheOperatorEndsTheBoardWithoutResult) {
    prefs::write<SInt16>(854, 1); // review on the PC
    gHasMarkingUnit = 0;
    myConfig[kConfigMarkingMode] = 0;
    ngPlace(5000, 6000);
    script({kScreenButtonStop});
    EXPECT_FALSE(endOfInspects(nullptr));
    EXPECT_EQ(reviews, std::vector<SInt16>{kBadMarkingReviewOnly});
    EXPECT_TRUE(strokes().empty());
    EXPECT_FALSE(resultSent());
    EXPECT_EQ(myConfig[38], 0);
    EXPECT_EQ(barcode, "");
}

// The review of an NG board by the review-on-PC setting, the marking unit and the setting "review
// without marking": a review only, a review with the marks, or the marks alone; a marking unit of
// type 1 marks the places after any review.
TEST_F(EndOfBoardMarkingTest, ReviewModeByUnitAndSettings) {
    struct Case {
        SInt16 reviewOnPC;
        SInt16 unit;
        SInt32 markingMode;
        SInt32 reviewOnly;
        std::vector<SInt16> reviews;
        bool marked;
    } cases[] = {
        {1, 0, 0, 0, {kBadMarkingReviewOnly}, false},
        {1, 2, 1, 0, {kBadMarkingReviewThenMark}, true},
        {1, 2, 1, 1, {kBadMarkingReviewOnly}, false},
        {0, 2, 1, 0, {}, true},
        {0, 2, 1, 1, {}, false},
        {0, 1, 1, 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.reviewOnPC) + " " + std::to_string(c.unit) + " " +
                     std::to_string(c.markingMode) + " " + std::to_string(c.reviewOnly));
        model::resetProgramState();
        sim.clearRecord();
        barcode = "LOT-7";                // read before this board's inspection
        screenButton = kScreenButtonNone; // the operator's last decision, as a new run starts
        reviews.clear();
        prefs::write<SInt16>(854, c.reviewOnPC);
        gHasMarkingUnit = c.unit;
        myConfig[kConfigMarkingMode] = c.markingMode;
        myConfig[kConfigReviewWithoutMarking] = c.reviewOnly;
        ngPlace(5000, 6000);
        // The operator ends the review at its first place: a review only ends there, a review with
        // the marks marks the place.
        script({kScreenButtonEnd});
        endOfInspects(nullptr);
        EXPECT_EQ(reviews, c.reviews);
        EXPECT_EQ(marks(), c.marked ? Lines{"5100,6200"} : Lines{});
    }
}

// Which marking sequences run: the NG places on a type-1 unit, the corners in mode 2 without
// marking, and the mark objects of a board whose marking is off (finished 2 by the marking, and
// without their NG afterwards).
TEST_F(EndOfBoardMarkingTest, MarkingSequencesByUnitAndMode) {
    struct Case {
        SInt16 unit;
        SInt32 markingMode;
        SInt32 reviewOnly;
        bool ng;
        bool markObject;
        Lines marks;
    } cases[] = {
        {1, 1, 0, true, false, {"5100,6200"}},
        {1, 1, 0, false, false, {}},
        {2, 2, 1, true, false, {"1100,2200", "30100,25200"}},
        {1, 0, 0, false, true, {"8100,6200"}},
        {0, 1, 0, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + " " + std::to_string(c.markingMode) + " " +
                     std::to_string(c.reviewOnly) + " " + std::to_string(c.ng) + " " +
                     std::to_string(c.markObject));
        model::resetProgramState();
        sim.clearRecord();
        barcode = "LOT-7";                // read before this board's inspection
        screenButton = kScreenButtonNone; // the operator's last decision, as a new run starts
        gHasMarkingUnit = c.unit;
        myConfig[kConfigMarkingMode] = c.markingMode;
        myConfig[kConfigReviewWithoutMarking] = c.reviewOnly;
        edges(0b0101);
        OBJ** place = ngPlace(5000, 6000);
        if (!c.ng) (**place).flags &= ~kObjFlagNG;
        OBJ** mark = nullptr;
        if (c.markObject) {
            mark = ngPlace(8000, 6000, kKindMKAW);
            (**mark).flags &= ~kObjFlagNG;
        }
        // The mark as the marking sequence leaves it, before the end of the board puts it back.
        int finishedWhileMarked = -1;
        marking::markingHooks().setScreenButtonIsStop = [&](SInt16) {
            if (mark) finishedWhileMarked = (**mark).inspected;
        };
        endOfInspects(nullptr);
        EXPECT_EQ(marks(), c.marks);
        EXPECT_EQ(myConfig[kConfigMarkingMode], c.markingMode);
        if (mark && c.unit != 0) {
            EXPECT_EQ(finishedWhileMarked, 2);
            EXPECT_FALSE((**mark).flags & kObjFlagNG);
            EXPECT_EQ((**mark).kind, kKindMKAW);
        }
    }
}

// Marking with mark objects (the review without marking: no review marks the places first): the NG
// places are set aside, the chosen marks are marked (on an NG board the mark for good boards is
// not), and every object is put back whether the marking finished or broke off.
TEST_F(EndOfBoardMarkingTest, MarkObjectsAreMarkedAndEveryObjectPutBack) {
    for (const bool breaks : {false, true}) {
        SCOPED_TRACE(breaks);
        model::resetProgramState();
        sim.clearRecord();
        barcode = "LOT-7";                // read before this board's inspection
        screenButton = kScreenButtonNone; // the operator's last decision, as a new run starts
        gHasMarkingUnit = 2;
        myConfig[kConfigMarkingMode] = 1;
        myConfig[kConfigReviewWithoutMarking] = 1;
        OBJ** place = ngPlace(5000, 6000);
        OBJ** always = ngPlace(8000, 6000, kKindMKAW);
        OBJ** onGood = ngPlace(11000, 6000, kKindMKOK);
        (**always).flags &= ~kObjFlagNG;
        (**onGood).flags &= ~kObjFlagNG;
        if (breaks) sim.failCommand("G-651", 7);
        EXPECT_FALSE(endOfInspects(nullptr)); // an NG board, or broken off
        EXPECT_EQ(marks(), Lines{"8100,6200"});
        EXPECT_EQ((**always).kind, kKindMKAW);
        EXPECT_FALSE((**always).flags & kObjFlagNG);
        EXPECT_EQ((**onGood).kind, kKindMKOK);
        EXPECT_TRUE((**place).flags & kObjFlagNG);
        EXPECT_EQ((**place).inspected, 1);
        EXPECT_EQ(resultSent(), !breaks);
        EXPECT_EQ(myConfig[kConfigMarkingMode], 1);
    }
}

} // namespace
} // namespace q7n::test
