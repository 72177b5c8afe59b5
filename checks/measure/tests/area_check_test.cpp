// The paste area check on generated 16- and 32-bit fields: which pads it finds good, shifted,
// grown or missing; that each limit is inclusive; that a block goes to the first object touching
// it; the reuse of a field rendering for 180 ticks; the retries per phase; and the faults it must
// not pass (an object without its area record, a mask with no pixel).
#include "checks/measure/tests/area_check_fixture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/system/folders.h"
#include "platform/system/tests/scripted_presenter.h"
#include "tests/support/rect_compare.h"

namespace q7n::test {
namespace {

struct PadCase {
    const char* name;
    Rect pad;
    std::optional<Rect> paste; // none: no paste printed
    SInt16 code;               // expected NG code (0 good)
};

// 40 x 30 pads, each alone in its part of the field. The shift limit is 20 board units, 4 pixels;
// the growth limit 200 % of the 144-pixel ring outside the pad, the loss limit 200 % of the
// 136-pixel ring inside it; the paste printed across the pad has the pad's area but covers half of it.
const PadCase kPads[] = {
    {"taught", {30, 30, 60, 70}, Rect{30, 30, 60, 70}, 0},
    {"shifted past the limit", {30, 120, 60, 160}, Rect{30, 126, 60, 166}, measure::kAreaShifted},
    {"grown past the limit", {30, 210, 60, 250}, Rect{27, 207, 63, 253}, measure::kAreaTooMuch},
    {"missing", {120, 30, 150, 70}, std::nullopt, measure::kAreaNotFound},
    {"shifted to the limit", {120, 120, 150, 160}, Rect{120, 124, 150, 164}, 0},
    {"lower part missing", {120, 210, 150, 250}, Rect{120, 210, 140, 250}, measure::kAreaTooLittle},
    {"printed across the pad", {190, 30, 220, 70}, Rect{175, 40, 235, 60}, measure::kAreaShapeDiffers},
};

class AreaCheck : public AreaFieldTest, public testing::WithParamInterface<short> {};

TEST_P(AreaCheck, PadsAreJudgedByTheirPaste) {
    makeBoard(GetParam());
    std::vector<OBJ**> objs;
    for (const PadCase& c : kPads) {
        if (c.paste) paste(*c.paste);
        objs.push_back(areaObject(c.pad));
    }
    for (OBJ** o : objs) judge(o);
    for (std::size_t i = 0; i < objs.size(); ++i) {
        SCOPED_TRACE(kPads[i].name);
        EXPECT_EQ((**objs[i]).ngCode, kPads[i].code);
        EXPECT_EQ(isNG(objs[i]), kPads[i].code != 0);
    }
    // The taught pad: its taught values made from the mask; the paste found within a pixel of its
    // outline (the rendering loses the blurred edge), in place and covering it.
    const SolPasteParam& taught = record(objs[0]);
    EXPECT_EQ(taught.set.dots, 40 * 30);
    EXPECT_EQ(taught.set.large, 2 * 144);
    EXPECT_EQ(taught.set.small, -2 * 136);
    EXPECT_LE(std::abs(taught.result.dots), 136);
    EXPECT_LE(std::abs(taught.result.posDiffX), kUnitsPerPixel);
    EXPECT_LE(std::abs(taught.result.posDiffY), kUnitsPerPixel);
    EXPECT_GE(taught.result.shapeDiff, 85);
    // The shifted one is measured in board units.
    EXPECT_NEAR(record(objs[1]).result.posDiffX, 6 * kUnitsPerPixel, kUnitsPerPixel);
    EXPECT_EQ(record(objs[1]).result.posDiffY, taught.result.posDiffY);
    EXPECT_EQ(gSendSolderRate, 1);
}

// Each limit holds with equality and fails one step past it; without retries, so that a pass
// stands as judged.
TEST_P(AreaCheck, EachLimitIsGoodAtItsValueAndNGOnePast) {
    makeBoard(GetParam());
    paste(Rect{30, 33, 60, 73}); // 3 pixels right of the pad
    OBJ** o = areaObject(Rect{30, 30, 60, 70});
    prefs::write<SInt32>(kPrefAreaRetryBase, 0);
    judge(o);
    ASSERT_EQ((**o).ngCode, 0);
    const SolPasteParam measured = record(o);
    ASSERT_EQ(measured.result.posDiffX, 3 * kUnitsPerPixel);

    struct Limit {
        const char* name;
        void (*set)(SolPasteParam&, const SolPasteParam& measured, int past);
        SInt16 codePast;
    };
    const Limit limits[] = {
        {"shift",
         [](SolPasteParam& p, const SolPasteParam& m, int past) {
             p.set.posDiffX = SInt16(m.result.posDiffX - past);
         },
         measure::kAreaShifted},
        {"growth",
         [](SolPasteParam& p, const SolPasteParam& m, int past) { p.set.large = m.result.dots - past; },
         measure::kAreaTooMuch},
        {"loss",
         [](SolPasteParam& p, const SolPasteParam& m, int past) { p.set.small = m.result.dots + past; },
         measure::kAreaTooLittle},
        {"shape",
         [](SolPasteParam& p, const SolPasteParam& m, int past) {
             p.set.shapeDiff = SInt16(m.result.shapeDiff + past);
         },
         measure::kAreaShapeDiffers},
    };
    for (const Limit& l : limits) {
        for (int past : {0, 1}) {
            SCOPED_TRACE(testing::Message() << l.name << (past ? " one past" : " at the limit"));
            record(o).set = measured.set;
            l.set(record(o), measured, past);
            judgeAgain(o);
            EXPECT_EQ((**o).ngCode, past ? l.codePast : 0);
            EXPECT_EQ(isNG(o), past != 0);
        }
    }
}

// A block belongs to the object judged first; a small pad that only touches the corner of its
// neighbour's paste finds nothing of its own, and the search alone does not give it that block.
TEST_P(AreaCheck, ABlockGoesToTheFirstObjectThatTouchesIt) {
    makeBoard(GetParam());
    paste(Rect{120, 120, 150, 166});
    OBJ** big = areaObject(Rect{120, 120, 150, 160});
    OBJ** corner = areaObject(Rect{146, 162, 152, 168});
    judge(big);
    judge(corner);
    EXPECT_EQ((**big).ngCode, 0);
    EXPECT_EQ((**corner).ngCode, measure::kAreaNotFound);
    EXPECT_TRUE(isNG(corner));
}

// All area objects of a field share one rendering for 180 ticks: the blocks a judgement took stay
// taken, so the same pad judged again on that rendering is found only by the search alone (the
// recovery bit); from the 181st tick the field is rendered anew.
TEST_P(AreaCheck, ARenderingServesTheFieldFor180Ticks) {
    makeBoard(GetParam());
    paste(Rect{30, 30, 60, 70});
    OBJ** o = areaObject(Rect{30, 30, 60, 70});
    for (long ticks : {180L, 181L}) {
        SCOPED_TRACE(ticks);
        judgeAgain(o);
        ASSERT_EQ((**o).ngCode, 0);
        clock.advanceMicros(ticks * 1'000'000 / 60 + 1);
        (**o).inspected = 0;
        judge(o);
        EXPECT_EQ((**o).ngCode, ticks <= 180 ? measure::kAreaRecovered : 0);
        EXPECT_FALSE(isNG(o));
    }
}

// An NG pass is rendered again 2 R times with the level shift, then 2 R times with the sense;
// every pass counts in the run totals. A pad good on the first pass is not retried.
TEST_P(AreaCheck, RetriesRunTwiceRPerPhaseWhileTheObjectStaysNG) {
    makeBoard(GetParam());
    paste(Rect{30, 40, 60, 80}); // 10 pixels off: shifted whatever the level or sense
    paste(Rect{120, 30, 150, 70});
    OBJ** shifted = areaObject(Rect{30, 30, 60, 70});
    OBJ** good = areaObject(Rect{120, 30, 150, 70});
    struct Case {
        SInt32 r;
        int passes;
    };
    for (const Case c : {Case{0, 1}, Case{1, 5}, Case{2, 9}}) {
        SCOPED_TRACE(testing::Message() << "R = " << c.r);
        prefs::write<SInt32>(kPrefAreaRetryBase, c.r);
        resetRun();
        judgeAgain(shifted);
        EXPECT_EQ((**shifted).ngCode, measure::kAreaShifted);
        EXPECT_FLOAT_EQ(gSolderAreaOrigin, float(c.passes * 1200));
        resetRun();
        judgeAgain(good);
        EXPECT_EQ((**good).ngCode, 0);
        EXPECT_FLOAT_EQ(gSolderAreaOrigin, 1200.0f);
        EXPECT_FLOAT_EQ(gSolderAreaResult, float(record(good).result.dots + 1200));
    }
}

// A plain component placed over part of a pad is cut out of the mask for the judgement: the pad is
// judged by the paste beside it, its taught values count the cut, and the stored mask and frame come
// back unchanged. A component over the whole pad leaves the mask uncut.
TEST_P(AreaCheck, ComponentsOverAPadAreCutOutOfItsMaskForTheJudgementOnly) {
    makeBoard(GetParam());
    paste(Rect{30, 30, 60, 70});
    paste(Rect{120, 30, 150, 70});
    OBJ** cut = areaObject(Rect{30, 30, 60, 70});
    OBJ** covered = areaObject(Rect{120, 30, 150, 70});
    for (Rect part : {Rect{20, 20, 70, 45}, Rect{110, 20, 160, 80}}) {
        OBJ** plain = newObj();
        (**plain).kind = 0;
        (**plain).rect = part;
        (**plain).moveX = kFieldAt.h;
        (**plain).moveY = kFieldAt.v;
        (**plain).inspected = 1;
    }
    RgnHandle before = NewRgn();
    CopyRgn(obj::maskRgn(cut), before);
    judge(cut);
    EXPECT_EQ((**cut).ngCode, 0);
    EXPECT_TRUE(EqualRgn(obj::maskRgn(cut), before));
    EXPECT_EQ((**cut).rect, (Rect{30, 30, 60, 70}));
    const SolPasteParam& p = record(cut);
    EXPECT_EQ(p.set.subDots, 15 * 30);
    EXPECT_EQ(p.set.dots, 25 * 30);
    EXPECT_EQ(p.set.rect, (Rect{30, 45, 60, 70}));
    DisposeRgn(before);

    // The whole pad under a component: the mask stays whole (nothing cut); the paste is painted
    // over in the field and found by the search of the pad alone.
    judge(covered);
    EXPECT_EQ(record(covered).set.subDots, 0);
    EXPECT_EQ(record(covered).set.dots, 40 * 30);
    EXPECT_EQ((**covered).ngCode & ~measure::kAreaRecovered, 0);
}

// A turned pad is judged with its mask turned and the stored mask is the same afterwards; with the
// turn suppressed (word 106) the upright mask covers the paste only in part.
TEST_P(AreaCheck, ATurnedPadIsJudgedWithItsMaskTurned) {
    makeBoard(GetParam());
    paste(Rect{90, 50, 150, 70}); // the 60 x 20 pad turned a quarter about its centre (120, 60)
    OBJ** o = areaObject(Rect{110, 30, 130, 90});
    (**o).rollAngle = 90;
    (**o).rect = Rect{90, 30, 150, 90}; // the frame holds the pad either way
    RgnHandle before = NewRgn();
    CopyRgn(obj::maskRgn(o), before);
    for (SInt16 suppressed : {0, 1}) {
        SCOPED_TRACE(suppressed);
        (**o).rollRectFlag = suppressed;
        judgeAgain(o);
        EXPECT_EQ((**o).ngCode, suppressed ? measure::kAreaShapeDiffers : 0);
        EXPECT_TRUE(EqualRgn(obj::maskRgn(o), before));
    }
    DisposeRgn(before);
}

// Where the board world is not the live frame, full-resolution objects are judged in the frame
// with a rendering of their own (and a pixel there is half a board-world pixel); the field's other
// objects are not rendered with them.
TEST_P(AreaCheck, FullResolutionObjectsAreJudgedInTheLiveFrame) {
    makeFrameAndBoardView(GetParam());
    paste(Rect{100, 100, 160, 180});
    paste(Rect{100, 310, 160, 390}); // 10 frame pixels (25 board units) off its pad
    OBJ** good = areaObject(Rect{100, 100, 160, 180});
    OBJ** shifted = areaObject(Rect{100, 300, 160, 380});
    OBJ** reduced = areaObject(Rect{60, 60, 80, 90}); // an object of the board world
    for (OBJ** o : {good, shifted}) (**o).flags |= kObjFlagZoomed;
    judge(good);
    judge(shifted);
    EXPECT_EQ((**good).ngCode, 0);
    EXPECT_EQ((**shifted).ngCode, measure::kAreaShifted);
    EXPECT_NEAR(record(shifted).result.posDiffX, 25, 3);
    EXPECT_EQ(+(**reduced).inspected, 0);
    EXPECT_FALSE(isNG(reduced));
}

// The editor's trial in analysis: only selected objects are rendered and judged, each judgement
// shows its mismatch for 30 ticks, and a fresh rendering is made for every object.
TEST_P(AreaCheck, AnalysisJudgesTheSelectedObjectAndPausesToShowIt) {
    makeBoard(GetParam());
    paste(Rect{30, 30, 60, 70});
    paste(Rect{120, 30, 150, 70});
    OBJ** selected = areaObject(Rect{30, 30, 60, 70});
    OBJ** other = areaObject(Rect{120, 30, 150, 70});
    (**selected).flags |= kObjFlagSelected;
    ScopedValue<SInt16> analysing{Analysis, 1};
    const std::uint32_t before = time::ticks();
    judge(selected);
    EXPECT_EQ((**selected).ngCode, 0);
    EXPECT_GE(time::ticks() - before, 30u);
    EXPECT_EQ(gOverLayTVWin, nullptr);
    judge(other);
    EXPECT_EQ((**other).ngCode, measure::kAreaNotFound) << "an unselected object is not rendered in analysis";
}

// Each variant keeps its own rendering: a fresh rendering of the board world's objects does not
// make an old rendering of the field's full-resolution objects look fresh (its blocks would be taken
// already, and the object found only by the search alone).
TEST_P(AreaCheck, AFreshRenderingOfOneVariantDoesNotRenewTheOthers) {
    makeFrameAndBoardView(GetParam());
    paste(Rect{100, 100, 160, 180});
    OBJ** full = areaObject(Rect{100, 100, 160, 180});
    (**full).flags |= kObjFlagZoomed;
    OBJ** reduced = areaObject(Rect{60, 60, 80, 90});
    judge(full);
    ASSERT_EQ((**full).ngCode, 0);
    clock.advanceSeconds(60);
    // The next board: the board world's object first, then the full-resolution one.
    for (OBJ** o : {full, reduced}) (**o).inspected = 0;
    judge(reduced);
    judge(full);
    EXPECT_EQ((**full).ngCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, AreaCheck, testing::Values(short(16), short(32)),
                         [](const testing::TestParamInfo<short>& i) {
                             return std::to_string(i.param) + "bit";
                         });

class AreaCheckFaults : public AreaFieldTest {};

// An area object that cannot be judged is NG, never passed: without its record (with a line in the
// log), or with a mask that holds no pixel; without the IIDC camera path nothing is measured.
TEST_F(AreaCheckFaults, WhatCannotBeJudgedIsNeverPassed) {
    makeBoard(32);
    paste(Rect{30, 30, 60, 70});
    paste(Rect{120, 30, 150, 70});
    OBJ** bare = areaObject(Rect{30, 30, 60, 70}, false);
    OBJ** empty = areaObject(Rect{120, 30, 150, 70});
    SetEmptyRgn(obj::maskRgn(empty));
    Debug_Close();
    const auto log = folders::path(folders::Folder::Logs) / kLogFileName;
    std::filesystem::remove(log);

    judge(bare);
    judge(empty);
    EXPECT_TRUE(isNG(bare));
    EXPECT_EQ((**bare).ngCode, measure::kAreaNotFound);
    EXPECT_TRUE(isNG(empty));
    EXPECT_EQ(record(empty).result.shapeDiff, 0);
    Debug_Close();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("area record"), std::string::npos) << text.str();

    ScopedValue<UInt8> noFW{isFWVideo, 0};
    OBJ** other = areaObject(Rect{30, 120, 60, 160});
    judge(other);
    EXPECT_FALSE(isNG(other));
    EXPECT_EQ((**other).ngCode, 0);
}

// The automatic sensitivity setting on a field without paste: the alert, false, nothing judged or
// stored.
TEST_F(AreaCheckFaults, TheAutomaticSettingWithoutPasteAlertsAndJudgesNothing) {
    makeBoard(16);
    OBJ** o = areaObject(Rect{30, 30, 60, 70});
    const SolPasteParam before = record(o);
    ScopedValue<SInt32> autoSetting{gAreaAutoSettingParam, 1};
    ScriptedOperator alerts(clock);
    alerts.answer(0);
    EXPECT_FALSE(InspectAreaMeasure(o, board));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, measure::kAreaAutoEmptyError);
    EXPECT_FALSE(isNG(o));
    EXPECT_EQ((**o).ngCode, 0);
    EXPECT_EQ(std::memcmp(&record(o), &before, sizeof before), 0);
}

// The reset of a passed object: match 100, no excess or shortfall, the middle of its limits.
TEST_F(AreaCheckFaults, APassedObjectsResultGoesBackToItsStart) {
    OBJ** o = areaObject(Rect{30, 30, 60, 70});
    SolPasteParam& p = record(o);
    p.set.large = 288;
    p.set.small = -280;
    p.result.large = 400;
    p.result.small = -300;
    p.result.shapeDiff = 12;
    measure::resetSolderAreaResult(o);
    EXPECT_EQ(p.result.shapeDiff, 100);
    EXPECT_EQ(p.result.large, 0);
    EXPECT_EQ(p.result.small, 0);
    EXPECT_EQ(p.result.dots, 4);
    measure::resetSolderAreaResult(areaObject(Rect{0, 0, 4, 4}, false)); // nothing to reset
}

} // namespace
} // namespace q7n::test
