// The extension buttons on objects taught from a generated, noisy board: picture stepping while
// the button is held (on a fake clock), the re-check of the selected objects pass by pass with
// their lighting, the re-check of the current object with its current picture, the disabled
// buttons and the trash box; and, on the simulated controller board, the lamp commands of a
// re-check with DOAL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "camera/doal_worlds.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "editor/boardview/exten_buttons.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/tests/boardview_fixture.h"
#include "imaging/filters/contrast.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/judge/dispatch.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "machine/lighting_state.h"
#include "machine/tests/simulated_board_fixture.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_judge_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/tests/board_display_recorder.h"
#include "model/objects/undo.h"
#include "model/program_state.h"
#include "model/shell_state.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "review/message_port.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"

namespace q7n::test {
namespace {

using namespace q7n::boardview;

// Rect fields run top, left, bottom, right, so the board is 480 high and 640 wide. The first frame
// is 40 high and 60 wide, the second 30 by 60. They do not overlap, so two objects taught on them
// have separate pixels.
constexpr Rect kExtenBoard{0, 0, 480, 640};
constexpr Rect kExtenFrame{200, 270, 240, 330};
constexpr Rect kExtenFrame2{100, 100, 130, 160};

// A board of soft ramps with sensor noise: what a camera gives, never two pixels alike by rule.
UInt16 noisyExtenBoard(int h, int v, std::mt19937& rng) {
    // Each channel is shifted by -1, 0 or 1 and then clamped to five bits. For h 270, v 200 the
    // ramps give r = (90 + 28) % 32 = 22, g = (100 + 60) % 32 = 0 and b = 42 % 32 = 10, which is
    // 0xD80A before noise. There the clamp matters: a noise of -1 on green stays 0 instead of
    // setting bits outside its field.
    std::uniform_int_distribution<int> noise(-1, 1);
    auto channel = [&](int base) { return UInt16(std::clamp(base + noise(rng), 0, 31)); };
    const int r = (h / 3 + v / 7) % 32, g = (v / 2 + (h * v) / 900) % 32, b = ((h + v) / 11) % 32;
    return UInt16(0x8000 | channel(r) << 10 | channel(g) << 5 | channel(b));
}

// The board view's fixture with the main window's buttons and the message line recorded.
class ExtenButtonsTest : public BoardViewTest {
protected:
    // The base fixture is set up first, then its globals and hooks are overridden for these tests.
    // The Scoped members were constructed before this runs, so they already hold the earlier
    // values and put them back after TearDown.
    void SetUp() override {
        BoardViewTest::SetUp();
        gSide = kSideA;
        undoswitch = 1;
        auto& buttons = previewButtonsPort();
        // Each question about a button is logged before it is answered. With disabled at its
        // default of -1 no button number used here matches, so the buttons count as enabled until
        // a test names one.
        buttons.getEnabled2 = [this](short number) {
            asked.push_back(number);
            return number != disabled;
        };
        buttons.hiliteButton2 = [this](short number, bool on) { hilites.emplace_back(number, on); };
        boardDisplay.onDrawMsg = [this](std::string_view t) { messages.emplace_back(t); };
        // A press or a queued click left by an earlier test would otherwise be taken for the
        // operator holding the button in this one.
        input::inputState().reset();
        // The fixed seed makes each run see the same pixels. Both worlds draw from this one
        // generator in turn, so they share the ramps but differ in noise, like two grabs of one
        // scene.
        std::mt19937 rng(151);
        board = std::make_unique<PixelWorld>(kExtenBoard,
                                             [&](int h, int v) { return noisyExtenBoard(h, v, rng); });
        frame = std::make_unique<PixelWorld>(kExtenBoard,
                                             [&](int h, int v) { return noisyExtenBoard(h, v, rng); });
        gWorld = gVDWorld = board->w;
        gSelPicNum = 0;
    }
    // The order matters: undo, the paste object and the global world pointers are cleared or put
    // back while the two worlds still exist. The worlds are freed only then, so no global restored
    // here is left pointing at them, and the base TearDown comes last.
    void TearDown() override {
        input::inputState().reset();
        clearUndo(nullptr);
        clearPasteObj();
        gWorld = savedWorld;
        gVDWorld = savedLive;
        testPic = savedTestPic;
        model::resetProgramState();
        camera::disposeDOALWorlds();
        review::resetMessageRings();
        board.reset();
        frame.reset();
        BoardViewTest::TearDown();
    }
    // An object as the operator draws it, with its pictures taken from the board.
    OBJ** taught(Rect r, int pictures, UInt32 flags = kObjFlagSelected, SInt16 kind = kKindRECT) {
        OBJ** o = newObj();
        (**o).rect = r;
        (**o).kind = kind;
        (**o).flags = 0;
        for (int i = 0; i < pictures; ++i) EXPECT_TRUE(addObjPicture(board->w, o, false));
        EXPECT_EQ((**o).picNum, pictures);
        (**o).flags = flags;
        return o;
    }

    short disabled = -1;
    std::vector<short> asked;
    std::vector<std::pair<short, bool>> hilites;
    std::vector<std::string> messages;
    std::unique_ptr<PixelWorld> board;
    std::unique_ptr<PixelWorld> frame;
    // Read when the fixture object is constructed, before SetUp points the globals at the test
    // worlds, so these are the values from before the test.
    GWorldPtr savedWorld = gWorld;
    GWorldPtr savedLive = gVDWorld;
    GWorldPtr savedTestPic = testPic;
    // These savers restore in their destructors, which run after TearDown. Code in TearDown
    // therefore still sees the test's hooks and values.
    ScopedValue<WindowRef> mainWin{gMainWin, nullptr};
    ScopedValue<SInt16> selPic{gSelPicNum, SInt16(0)};
    ScopedValue<SInt16> analysis{Analysis, SInt16(0)};
    ScopedValue<OBJ**> selected{gSelObj, static_cast<OBJ**>(nullptr)};
    ScopedValue<short> modified{upeddata, short(0)};
    hooks::Hooks<PreviewButtonsPort>::Scoped savedButtons;
    ScopedValue<PreviewSlider> slider{gPreviewSlider, PreviewSlider{}};
    hooks::Hooks<RecheckServices>::Scoped savedRecheck;
    hooks::Hooks<model::ObjectEditHooks>::Scoped savedEdit;
    hooks::Hooks<camera::PictureGrabHooks>::Scoped savedGrab;
    hooks::Hooks<inspection::JudgeHooks>::Scoped savedJudge;
    q7n::test::BoardDisplayRecorder boardDisplay;
};

// ---- picture stepping ----------------------------------------------------------------------

// The picture numbers shown while the button is held, with the tick each came at.
struct ExtenSteps {
    std::vector<std::pair<std::uint32_t, SInt16>> seen;
};

class ExtenSteppingTest : public ExtenButtonsTest {
protected:
    // Runs a command with the button held from the start; released after releaseAfter ticks
    // (never when 0). Every change of the current picture is recorded with its tick.
    SInt16 hold(OBJ** o, SInt16 command, std::uint32_t releaseAfter = 0) {
        // The fake clock has to exist before the start tick is read, or the recorded times would
        // mix two clocks.
        FakeClock clock;
        const std::uint32_t start = time::ticks();
        // Pressed before the command starts, so its first look at the button already finds it
        // down.
        input::inputState().buttonPressed(Point{10, 10});
        SInt16 last = -1;
        // The pump is where time-dependent things happen during the blocking command: it notes a
        // changed picture with its tick and lets go of the button when the time has come. Since
        // last starts at -1, its first run records whatever picture is current then.
        input::inputState().setPump([&] {
            const std::uint32_t now = time::ticks() - start;
            if (gSelPicNum != last) {
                steps.seen.emplace_back(now, gSelPicNum);
                last = gSelPicNum;
            }
            // The check of button() makes the release happen once, although the pump keeps running
            // after that tick.
            if (releaseAfter != 0 && now >= releaseAfter && input::inputState().button())
                input::inputState().buttonReleased(Point{10, 10});
        });
        const SInt16 result = extenButton(gMainWin, o, command);
        // The pump refers to locals of this function, so it must be removed before they go out of
        // scope.
        input::inputState().setPump({});
        return result;
    }
    // Entries pile up over several calls of hold; a test that runs more than one clears them in
    // between.
    ExtenSteps steps;
};

TEST_F(ExtenSteppingTest, HoldingNextStepsAfterThirtyThenHalvedDelaysDownToFiveUntilTheLast) {
    OBJ** o = taught(kExtenFrame, 10);
    gSelPicNum = 0;
    EXPECT_EQ(hold(o, kExtenNextPicture), 5) << "the last picture ends the stepping";
    EXPECT_EQ(gSelPicNum, 9);
    ASSERT_EQ(steps.seen.size(), 9u) << "pictures 2 to 10, one step each";
    EXPECT_EQ(steps.seen.front().second, 1) << "the click itself steps once";
    // Nine pictures seen means eight gaps. Each delay is half the one before in whole numbers, 30,
    // 15, 7, and the next half, 3, is raised to the floor of 5, which then stays.
    const std::uint32_t delays[] = {30, 15, 7, 5, 5, 5, 5, 5};
    for (std::size_t k = 1; k < steps.seen.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "step " << k);
        EXPECT_EQ(steps.seen[k].second, SInt16(k + 1));
        // Gaps are measured between neighbouring steps and not from the start, so a tick or two of
        // lateness in one step does not add up in the later ones.
        const std::uint32_t gap = steps.seen[k].first - steps.seen[k - 1].first;
        EXPECT_GT(gap, delays[k - 1]) << "more than the delay has passed";
        EXPECT_LE(gap, delays[k - 1] + 2) << "and not much more";
    }
    EXPECT_EQ(hilites.back(), std::make_pair(short(5), false));
}

TEST_F(ExtenSteppingTest, ReleasingStopsPreviousStepsAtTheFirstAndRedrawOnlyClamps) {
    OBJ** o = taught(kExtenFrame, 10);
    struct Case {
        const char* what;
        SInt16 command;
        SInt16 from;
        std::uint32_t releaseAfter;
        SInt16 result;
        SInt16 picture;
    } cases[] = {
        {"next, released after two held steps", kExtenNextPicture, 2, 50, 5, 5},
        {"previous, held down to the first", kExtenPreviousPicture, 9, 0, 6, 0},
        {"previous from the first stays there", kExtenPreviousPicture, 0, 0, 6, 0},
        {"redraw past the end shows the last", kExtenRedrawPicture, 12, 0, 4, 9},
        {"redraw of a negative index shows the first", kExtenRedrawPicture, -3, 0, 4, 0},
    };
    // In the first case the click shows picture 3 at once, 4 follows after 31 or 32 ticks and 5
    // about 16 later, near tick 48. The next step would need more than 7 further ticks, about tick
    // 55, so a release at 50 leaves picture 5. A releaseAfter of 0 keeps the button down, and
    // those commands must end by themselves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steps.seen.clear();
        gSelPicNum = c.from;
        EXPECT_EQ(hold(o, c.command, c.releaseAfter), c.result);
        EXPECT_EQ(gSelPicNum, c.picture);
        // Cases that never release leave the button down; without the reset that state would leak
        // into the next case.
        input::inputState().reset();
    }
    // With no pictures the next command answers 4, as the redraw cases do, and not the 5 of a
    // step.
    OBJ** bare = taught(kExtenFrame2, 0);
    gSelPicNum = 3;
    EXPECT_EQ(hold(bare, kExtenNextPicture), 4) << "no pictures: nothing to step through";
}

// ---- disabled buttons and the trash box ------------------------------------------------------

TEST_F(ExtenButtonsTest, ADisabledButtonGivesZeroAndLeavesEverythingAsItWas) {
    // Command 1002 has no button of its own: it is paired with button 2, so disabling 2 must stop
    // both commands.
    const struct {
        SInt16 command;
        short button;
    } cases[] = {{1, 1}, {2, 2}, {1002, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
    OBJ** o = taught(kExtenFrame, 3);
    upeddata = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        disabled = c.button;
        asked.clear();
        hilites.clear();
        // Picture 1 of 0 to 2 has a neighbour on both sides, so a step in either direction that
        // slipped through would change the index.
        gSelPicNum = 1;
        (**o).inspected = 1;
        EXPECT_EQ(extenButton(gMainWin, o, c.command), 0);
        EXPECT_EQ(asked, std::vector<short>{c.button}) << "the button the command belongs to is asked";
        EXPECT_EQ(gSelPicNum, 1);
        EXPECT_EQ((**o).picNum, 3);
        EXPECT_EQ((**o).inspected, 1) << "nothing judged";
        EXPECT_EQ(countObjNoHidden(kSideA), 1) << "nothing cut";
        EXPECT_EQ(upeddata, 0);
        // The whole list is compared, so the refused button must not light up even briefly; the
        // one call allowed is the closing one for number 0.
        EXPECT_EQ(hilites, (std::vector<std::pair<short, bool>>{{0, false}}));
    }
}

TEST_F(ExtenButtonsTest, TheTrashBoxCutsTheObjectAndAnswersZero) {
    OBJ** keep = taught(kExtenFrame2, 1, 0);
    OBJ** o = taught(kExtenFrame, 2);
    EXPECT_EQ(extenButton(gMainWin, o, kExtenTrash), 0);
    // Two objects were taught, so a count of 1 shows that one has gone; the next check shows that
    // it was not the unselected one.
    EXPECT_EQ(countObjNoHidden(kSideA), 1);
    EXPECT_FALSE((**keep).flags & kObjFlagHidden);
    EXPECT_EQ(hilites, (std::vector<std::pair<short, bool>>{{4, true}, {0, false}}));
}

TEST_F(ExtenButtonsTest, AddingAPictureShowsItAndMarksTheProgramChanged) {
    OBJ** o = taught(kExtenFrame, 2);
    testPic = frame->w;
    gSelPicNum = 0;
    upeddata = 0;
    EXPECT_EQ(extenButton(gMainWin, o, kExtenAddPicture), kExtenAddPicture);
    EXPECT_EQ((**o).picNum, 3);
    EXPECT_EQ(gSelPicNum, 2) << "the new picture is the current one";
    // Slider values are picture indexes counted from 0, so three pictures give a maximum of 3 - 1
    // = 2, and the new picture sits at that end.
    EXPECT_DOUBLE_EQ(gPreviewSlider.maximum, 2.0) << "the slider spans the three pictures";
    EXPECT_DOUBLE_EQ(gPreviewSlider.value, 2.0);
    EXPECT_GT(upeddata, 0) << "the program is marked changed";
}

// ---- the current object with its current picture ------------------------------------------------

class ExtenCurrentRecheckTest : public ExtenButtonsTest {
protected:
    // A snapshot taken while the judgement runs. It has to be copied then, because the pictures
    // and Analysis are back to their old state by the time the command returns.
    struct Judged {
        OBJ** obj;
        SInt16 count;
        UInt32 firstSlot;
        SInt16 analysis;
    };
    void SetUp() override {
        ExtenButtonsTest::SetUp();
        // Stands in for the real judgement, so no pixels are examined. It marks the object as
        // inspected and reports success, but leaves the NG flag and code alone.
        inspection::judgeHooks().checkObjOneInWorld = [this](WindowRef, GWorldPtr, OBJ** o) {
            judged.push_back({o, (**o).picNum, obj::picSlotId(o, 0), Analysis});
            (**o).inspected = 1;
            return Boolean(true);
        };
    }
    std::vector<Judged> judged;
};

TEST_F(ExtenCurrentRecheckTest, JudgesWithTheCurrentPictureAloneAndPutsThePicturesBack) {
    struct Case {
        const char* what;
        SInt16 kind;
        SInt16 selPic;
        int lent; // slot lent to the judgement; -1 all pictures
    } cases[] = {
        {"the current picture", kKindRECT, 1, 1},
        {"an index equal to the count takes the last", kKindRECT, 3, 2},
        {"an index past the count takes the last", kKindRECT, 7, 2},
        {"a chip is judged with all its pictures", kKindCHIP, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ** o = taught(kExtenFrame, 3, kObjFlagSelected, c.kind);
        // The slot ids are noted before the command, so that both the picture lent to the
        // judgement and the order put back afterwards can be checked against them.
        std::vector<UInt32> slots;
        for (int i = 0; i < 3; ++i) slots.push_back(obj::picSlotId(o, i));
        (**o).flags |= kObjFlagNG;
        (**o).ngCode = 12;
        judged.clear();
        gSelPicNum = c.selPic;
        EXPECT_EQ(extenButton(gMainWin, o, kExtenRecheckCurrentNoWait), kExtenRecheckCurrentNoWait);
        ASSERT_EQ(judged.size(), 1u);
        EXPECT_EQ(judged[0].obj, o);
        EXPECT_EQ(judged[0].count, c.lent < 0 ? 3 : 1);
        // With three pictures an index of 3 or 7 is limited to 2, so slot 2 is lent. For the chip,
        // lent is -1 and the first slot must be its ordinary slot 0, with the count still at 3.
        EXPECT_EQ(judged[0].firstSlot, slots[c.lent < 0 ? 0 : c.lent]);
        EXPECT_EQ(judged[0].analysis, 1) << "a single re-check shows its analysis";
        EXPECT_EQ((**o).picNum, 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(obj::picSlotId(o, i), slots[i]) << "slot " << i;
        // The recording judge does not touch the flag, so its absence proves that the command
        // itself cleared it.
        EXPECT_FALSE((**o).flags & kObjFlagNG) << "the old verdict is cleared first";
        EXPECT_EQ((**o).ngCode, 0);
        EXPECT_EQ(Analysis, 0);
    }
}

TEST_F(ExtenCurrentRecheckTest, ButtonTwoWaitsForTheNextClickAndTheNoWaitCommandDoesNot) {
    OBJ** o = taught(kExtenFrame, 2);
    // A click already waiting: button 2 takes it before it returns, 1002 leaves it.
    input::inputState().buttonPressed(Point{5, 5});
    input::inputState().buttonReleased(Point{5, 5});
    // The no-wait command must run first: it leaves the press and the release queued, and button 2
    // then finds the press it waits for. Nothing else in this test would deliver a click later.
    EXPECT_EQ(extenButton(gMainWin, o, kExtenRecheckCurrentNoWait), kExtenRecheckCurrentNoWait);
    EXPECT_TRUE(input::inputState().hasButtonEvent()) << "no click was waited for";
    EXPECT_EQ(asked, std::vector<short>{2}) << "enabled like button 2";
    EXPECT_EQ(extenButton(gMainWin, o, kExtenRecheckCurrent), kExtenRecheckCurrent);
    EXPECT_EQ(judged.size(), 2u);
    input::ButtonEvent e;
    // Button 2 took the press, so the oldest event left in the queue must be the release.
    EXPECT_TRUE(input::inputState().takeButtonEvent(&e)) << "only the press was taken";
    EXPECT_EQ(e.what, mouseUp);
}

// ---- the selected objects, pass by pass ------------------------------------------------------

class ExtenSelectedRecheckTest : public ExtenButtonsTest {
protected:
    // The filters' tables live as long as the process: made here, before the handle count.
    static void SetUpTestSuite() { makeCoustomHiconTable(0); }
    void SetUp() override {
        ExtenButtonsTest::SetUp();
        inspection::registerObjectChecks();
        // Every picture grab of an object, with the lighting index it was taken for.
        hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj = [this](OBJ** o) {
            // The index is copied at the moment of the grab, so the list shows both the order of
            // the passes and the lighting each was made with.
            grabs.emplace_back(o, (**o).gainSet);
            return false;
        };
        testPic = frame->w;
    }
    std::vector<std::pair<OBJ**, SInt16>> grabs;
};

TEST_F(ExtenSelectedRecheckTest, EachLightingIndexHasItsPassAndItsOwnFrame) {
    struct Case {
        const char* what;
        UInt32 extraFlags;        // of the object at index 0
        std::vector<int> grabbed; // 0: the object at 0, 3: the object at 3
    } cases[] = {
        {"plain objects: each grabbed with its lighting", 0, {0, 3}},
        {"a colour pick-up captures for index 0 first; index 3 is grabbed anew", 0x200, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty program; selected objects left from the case before would
        // be re-checked too and add grabs of their own.
        model::resetProgramState();
        grabs.clear();
        // Listed first, judged last: its lighting index is 3.
        OBJ** atThree = taught(kExtenFrame2, 1);
        (**atThree).gainSet = 3;
        OBJ** atZero = taught(kExtenFrame, 1, kObjFlagSelected | c.extraFlags);
        // Two objects that must be left out for different reasons: one lacks the selected flag,
        // the other has it but is hidden as well.
        OBJ** notSelected = taught(Rect{300, 400, 330, 450}, 1, 0);
        OBJ** hidden = taught(Rect{300, 100, 330, 150}, 1, kObjFlagSelected | kObjFlagHidden);
        for (OBJ** o : {atThree, atZero}) {
            (**o).inspected = 1;
            (**o).flags |= kObjFlagNG;
        }
        gRedWorldPtr = frame->w;
        EXPECT_EQ(extenButton(gMainWin, atThree, kExtenRecheckSelected), kExtenRecheckSelected);

        // The order is part of the check. Plain objects give (atZero, 0) and then (atThree, 3),
        // against their order in the list; with the colour pick-up only (atThree, 3) remains.
        std::vector<std::pair<OBJ**, SInt16>> expected;
        for (int g : c.grabbed) expected.emplace_back(g == 0 ? atZero : atThree, SInt16(g));
        EXPECT_EQ(grabs, expected);
        namespace jf = q7n::obj::judge;
        for (OBJ** o : {atZero, atThree})
            EXPECT_EQ(obj::get<UInt8>(o, jf::kJudgeCounter), 1) << "judged once";
        for (OBJ** o : {notSelected, hidden})
            EXPECT_EQ(obj::get<UInt8>(o, jf::kJudgeCounter), 0) << "not judged";
        EXPECT_EQ((**atThree).gainSet, 3) << "an object keeps its own lighting index";
        EXPECT_EQ(gRechekStart + gRechekStart10 + gRechekStart20, 0);
        EXPECT_EQ(Analysis, 0);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), "Re-checking the selected objects...");
    }
}

TEST_F(ExtenSelectedRecheckTest, AMarkerGetsOnlyAMarkerSearch) {
    // Taught as a rectangle so that it gets its picture the usual way, then turned into kind -1.
    // It stays selected, so its kind alone keeps it from being grabbed and judged.
    OBJ** marker = taught(kExtenFrame, 1);
    (**marker).kind = -1;
    (**marker).inspected = 1;
    EXPECT_EQ(extenButton(gMainWin, marker, kExtenRecheckSelected), kExtenRecheckSelected);
    EXPECT_TRUE(grabs.empty());
    EXPECT_EQ((**marker).inspected, 1) << "a marker is never judged here";
}

// ---- the lamps on the simulated controller board ---------------------------------------------

class ExtenRecheckLampsTest : public SimulatedBoardTest {
protected:
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        // Clears objects and state of earlier tests before the simulated controller is started
        // under its board name.
        model::resetProgramState();
        start("MMCB-198");
    }
    void TearDown() override {
        model::resetProgramState();
        SimulatedBoardTest::TearDown();
    }
    // The output commands the board received.
    std::vector<std::string> outputs() const {
        // Keeps what starts with O followed by a minus or a digit, such as O21 or O-20; other
        // traffic is dropped so that the lists compared hold lamp commands alone. The cast is
        // needed because isdigit is undefined for negative char values.
        std::vector<std::string> out;
        for (const std::string& s : sent())
            if (s.size() > 1 && s[0] == 'O' &&
                (s[1] == '-' || std::isdigit(static_cast<unsigned char>(s[1]))))
                out.push_back(s);
        return out;
    }
    ScopedValue<WindowRef> mainWin{gMainWin, nullptr};
    // The lamp states are globals, so they are saved and zeroed here and come back when the
    // fixture is destroyed.
    ScopedValue<SInt32> ffState{gDOAL_FF_Stat, 0};
    ScopedValue<SInt32> doalState{gDOAL_Stat, 0};
    ScopedValue<SInt32> whiteState{gWLED_Stat, 0};
    ScopedValue<UInt8> wants{gWantsWorld, UInt8(0)};
    ScopedValue<Boolean> ffMode{gSideLampFF_Mode, Boolean(false)};
    hooks::Hooks<PreviewButtonsPort>::Scoped savedButtons;
    ScopedValue<PreviewSlider> savedSlider{gPreviewSlider, PreviewSlider{}};
    hooks::Hooks<camera::PictureGrabHooks>::Scoped savedGrab;
};

TEST_F(ExtenRecheckLampsTest, TheFullFieldLightGoesOnOnlyForAnObjectWithALightingWorldOnADOALMachine) {
    struct Case {
        const char* what;
        // The first four numbers are the state before the command, world is what the object asks
        // for, and the list is the exact traffic expected. Lamps that are on go off before the
        // full-field light comes on: with DOAL and white both on that is O-19, O-20, O21, and with
        // both off only O21.
        SInt32 hasDOAL, doalOn, whiteOn, fullFieldOn;
        UInt8 world;
        std::vector<std::string> commands;
        SInt32 fullFieldAfter;
    } cases[] = {
        {"no DOAL on the machine", 0, 0, 1, 0, 1, {}, 0},
        {"white LED on", 1, 0, 1, 0, 1, {"O-20", "O21"}, 1},
        {"DOAL and white LED on", 1, 1, 1, 0, 1, {"O-19", "O-20", "O21"}, 1},
        {"white LED off", 1, 0, 0, 0, 1, {"O21"}, 1},
        {"full-field light already on", 1, 0, 1, 1, 1, {}, 1},
        {"no lighting world asked", 1, 0, 1, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model::resetProgramState();
        // The board's record keeps growing, so without this a case would also see the commands of
        // start-up and of earlier cases.
        board->clearRecord();
        gHasDOAL = c.hasDOAL;
        gDOAL_Stat = c.doalOn;
        gWLED_Stat = c.whiteOn;
        gDOAL_FF_Stat = c.fullFieldOn;
        // Starting from 0 shows that the 2 expected below was written by this re-check.
        gWantsWorld = 0;
        OBJ** o = newObj();
        (**o).kind = kKindRECT;
        (**o).rect = kExtenFrame;
        (**o).flags = kObjFlagSelected;
        (**o).worldNo = c.world;
        EXPECT_EQ(extenButton(gMainWin, o, kExtenRecheckSelected), kExtenRecheckSelected);
        EXPECT_EQ(outputs(), c.commands);
        EXPECT_EQ(gDOAL_FF_Stat, c.fullFieldAfter);
        // The other two lamps and the grabber are checked just in the cases where the lighting was
        // switched; elsewhere the white LED may rightly still be on.
        if (!c.commands.empty()) {
            EXPECT_EQ(gDOAL_Stat, 0);
            EXPECT_EQ(gWLED_Stat, 0);
            EXPECT_EQ(gWantsWorld, 2) << "the grabber was idled for the new lighting";
        }
        // The fixture has no saver for this global, so it is put back by hand after each case.
        gHasDOAL = 0;
    }
}

} // namespace
} // namespace q7n::test
