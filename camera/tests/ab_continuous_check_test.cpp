// The A/B continuous check as the operator meets it: the stored flag, the hidden gesture on the
// side button (the A and B keys held while clicking), the question that switching on asks, the
// A/B picture flag of the side button, and the in-line loader that rules the mode out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/ab_continuous_check.h"
#include "camera/live_capture.h"
#include "machine/loader_channel.h"
#include "machine/machine_hooks.h"
#include "machine/robo_mk_edit.h"
#include "machine/run_flag.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"

namespace {

using q7n::hooks::Hooks;
using q7n::test::ScopedValue;

// The mode's own bit in the stored word. The tests compare the whole word, so a change to a
// neighbouring bit shows up as well.
constexpr UInt32 kABTestModeBit = 0x2;
// Other settings share the word: a marker skip (bit 0) and the counted side checks (bit 5).
constexpr UInt32 kABTestNeighbourBits = 0x21;

// A machine with a preference record, side A shown, no inspection running, the side button dark;
// the operator's answers to the alert and the side button's calls are recorded.
class ABContinuousCheckTest : public ::testing::Test {
protected:
    // Takes the place of the command buttons. SetUp gives it callbacks that keep the button's
    // state in lit and log each access in calls.
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        // The record starts zero-filled, so the flag word is 0 and the mode is off until a test
        // stores something.
        gPreH = NewHandleClear(long(sizeof(Prefers)));
        q7n::input::inputState().reset();
        auto& button = q7n::camera::abSideButtonHooks();
        commandRow.onGetHilite = [this](short number) {
            calls.push_back("getHilite " + std::to_string(number));
            return lit;
        };
        commandRow.onHilite = [this](short number, short state) {
            calls.push_back("hiliteButton " + std::to_string(number) + " " + std::to_string(state));
            lit = state;
        };
        button.displaySwitchSideButton = [this] { calls.push_back("displaySwitchSideButton"); };
        // Changes gSide as well as logging the call, so that a test can check the side that
        // results.
        button.switchProgramSide = [this](short side) {
            calls.push_back("SwitchSide " + std::to_string(side));
            gSide = side;
        };
        // Answers the alert without a user: it logs the message and returns the code of the button
        // whose title equals reply. A title that no button carries fails the test instead of
        // passing unnoticed.
        Hooks<q7n::ui::AlertHooks>::get().runModal = [this](const q7n::ui::AlertPanel& panel,
                                                            q7n::ui::ModalSession&) {
            questions.push_back(panel.message);
            for (const auto& b : panel.buttons)
                if (b.title == reply) return b.code;
            ADD_FAILURE() << "no button " << reply;
            return 0;
        };
    }
    // Runs before the fixture's members are destroyed. Clearing gPreH keeps the disposed handle
    // from being used by a later test.
    void TearDown() override {
        q7n::input::inputState().reset();
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    static UInt32 flagWord() { return q7n::prefs::read<UInt32>(kPrefABContinuousFlags); }
    static void setFlagWord(UInt32 w) { q7n::prefs::write<UInt32>(kPrefABContinuousFlags, w); }
    // Releases all keys first, so each call sets the complete state and holdKeys(false, false)
    // means that neither is down.
    static void holdKeys(bool a, bool b) {
        auto& keys = q7n::input::inputState();
        keys.allReleased();
        if (a) keys.keyPressed(q7n::camera::kABGestureKeyA);
        if (b) keys.keyPressed(q7n::camera::kABGestureKeyB);
    }

    Hooks<q7n::camera::ABContinuousSideButtonHooks>::Scoped buttonScope;
    Hooks<q7n::machine::RoboMKEditHooks>::Scoped roboScope;
    Hooks<q7n::machine::ShellHooks>::Scoped shellScope;
    Hooks<q7n::ui::AlertHooks>::Scoped alertScope;
    // These members are constructed before SetUp runs. They give every test the same start: loader
    // type 0, side A (0), not editing, face 0 and no A/B picture.
    ScopedValue<SInt32> inlineType{gVelkoraInlineType, 0};
    ScopedValue<long> shownSide{gSide, 0L};
    ScopedValue<SInt16> editMode{gEditMode, SInt16(0)};
    ScopedValue<SInt32> face{isRenewalWindowFace, 0};
    ScopedValue<UInt8> picture{isSwitchSide_AB, UInt8(0)};
    std::vector<std::string> calls;
    std::vector<std::string> questions;
    // The title of the button that the operator presses; a test changes it to "Cancel" to decline.
    std::string reply = "OK";
    short lit = 0;
    ScopedValue<SInt32> running{gNowRun, 0};
};

TEST_F(ABContinuousCheckTest, TheInlineLoaderRulesTheModeOutWhateverIsStored) {
    // First shows the mode on with loader type 0, so that the refusals in the loop can only come
    // from the type.
    setFlagWord(kABTestModeBit);
    gSide = 1;
    EXPECT_TRUE(IsABContinuousCheckMode());
    EXPECT_EQ(ABContinuousCheckSide(), 1);

    // Any type with bit 0: the stored bit stays, every test reports off.
    for (SInt32 type : {1, 3, 0x11}) {
        // Types 3 and 0x11 carry further bits besides bit 0, which shows that the bit decides and
        // not the value 1.
        inlineType.set(type);
        gSide = 1;
        calls.clear();
        EXPECT_FALSE(IsABContinuousCheckMode()) << type;
        // -1 stands for the mode being off; otherwise the function returns the side shown.
        EXPECT_EQ(ABContinuousCheckSide(), -1) << type;
        EXPECT_FALSE(ABContinuousPutPCBPosition()) << type;
        EXPECT_EQ(gSide, 1) << type << ": the put position keeps side B";
        // The gesture declines, so the click switches the side as usual.
        holdKeys(true, true);
        EXPECT_FALSE(ABContinuousCheckButton()) << type;
        EXPECT_TRUE(questions.empty()) << type;
        EXPECT_EQ(flagWord(), kABTestModeBit) << type;
        EXPECT_EQ(lit, 0) << type;
        // Side A outside editing is the one state in which the picture could appear, so its
        // absence here is due to the loader type.
        gSide = 0;
        DrawABContinuousButton(nullptr, nullptr);
        EXPECT_EQ(isSwitchSide_AB, 0) << type << ": no A/B picture";
    }
    // A loader type without bit 0 leaves the mode to the stored bit.
    inlineType.set(2);
    EXPECT_TRUE(IsABContinuousCheckMode());
}

TEST_F(ABContinuousCheckTest, TheGestureNeedsBothKeys) {
    const struct {
        const char* name;
        bool a, b;
    } cases[] = {{"none", false, false}, {"only A", true, false}, {"only B", false, true}};
    for (const auto& c : cases) {
        // Both stored states are tried, since an incomplete gesture must neither set the mode nor
        // clear it.
        for (UInt32 stored : {0u, kABTestModeBit}) {
            setFlagWord(stored);
            holdKeys(c.a, c.b);
            calls.clear();
            EXPECT_FALSE(ABContinuousCheckButton()) << c.name;
            EXPECT_EQ(flagWord(), stored) << c.name;
            EXPECT_TRUE(questions.empty()) << c.name;
            // Exactly one entry is expected: button 11 is read, but neither lit, darkened nor
            // redrawn.
            EXPECT_EQ(calls, std::vector<std::string>{"getHilite 11"})
                << c.name << ": the button is only read";
        }
    }
}

// Three clicks in a row, each starting from what the last one left. The flag word goes 0x21, 0x21
// after Cancel, 0x23 after OK and 0x21 after switching off, while lit goes 0, 1, 0, 1. The
// button's state therefore turns over with every click and does not follow the mode.
TEST_F(ABContinuousCheckTest, SwitchingOnAsksSwitchingOffDoesNotAndTheClickIsAlwaysTaken) {
    setFlagWord(kABTestNeighbourBits);
    holdKeys(true, true);

    reply = "Cancel";
    EXPECT_TRUE(ABContinuousCheckButton()) << "the click is taken after Cancel too";
    EXPECT_EQ(questions, std::vector<std::string>{"Run side B immediately after side A?"});
    EXPECT_EQ(flagWord(), kABTestNeighbourBits) << "Cancel leaves the mode off";
    EXPECT_FALSE(IsABContinuousCheckMode());
    EXPECT_EQ(lit, 1) << "the button's state is still turned over";
    EXPECT_EQ(gSide, 0) << "the side is not switched";
    EXPECT_EQ(isSwitchSide_AB, 0);

    reply = "OK";
    questions.clear();
    calls.clear();
    EXPECT_TRUE(ABContinuousCheckButton());
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(flagWord(), kABTestNeighbourBits | kABTestModeBit) << "only bit 1 changes";
    EXPECT_EQ(lit, 0);
    EXPECT_EQ(isSwitchSide_AB, 1) << "side A outside editing shows the A/B picture";
    // The order counts: the state is read, its opposite is written, and then the button is
    // redrawn.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"getHilite 11", "hiliteButton 11 0", "displaySwitchSideButton"}));

    // The reply is still "OK", so a question would be answered and logged; the empty list proves
    // that none was asked.
    questions.clear();
    EXPECT_TRUE(ABContinuousCheckButton());
    EXPECT_TRUE(questions.empty()) << "switching off asks nothing";
    EXPECT_EQ(flagWord(), kABTestNeighbourBits);
    EXPECT_EQ(isSwitchSide_AB, 0);
    EXPECT_EQ(lit, 1);
}

TEST_F(ABContinuousCheckTest, ThePictureShowsOnlyOnSideAOutsideEditing) {
    const struct {
        bool mode;
        long side;
        SInt16 edit;
        UInt8 shown;
    } cases[] = {
        {true, 0, 0, 1}, {true, 1, 0, 0}, {true, 0, 1, 0}, {true, 1, 1, 0}, {false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        setFlagWord(c.mode ? kABTestModeBit : 0);
        gSide = c.side;
        gEditMode = c.edit;
        // Starts from the opposite of the expected value, so the check fails if the function
        // leaves the flag alone.
        isSwitchSide_AB = UInt8(1 - c.shown);
        calls.clear();
        DrawABContinuousButton(nullptr, nullptr);
        EXPECT_EQ(isSwitchSide_AB, c.shown) << c.mode << " side " << c.side << " edit " << c.edit;
        // The button is redrawn in every case, including those where the picture is not shown.
        EXPECT_EQ(calls, std::vector<std::string>{"displaySwitchSideButton"});
        // Editing hides the picture but does not end the mode: the side is still reported with
        // edit 1.
        EXPECT_EQ(ABContinuousCheckSide(), c.mode ? c.side : -1);
    }
}

// The first row meets all the conditions, and each of the others breaks just one of them, so a
// failure names the condition that is not respected.
TEST_F(ABContinuousCheckTest, ThePutPositionStartsTheNextBoardOnSideA) {
    const struct {
        const char* name;
        bool mode, running;
        long side;
        bool switched;
    } cases[] = {
        {"mode on, side B, idle", true, false, 1, true},
        {"inspection running", true, true, 1, false},
        {"side A", true, false, 0, false},
        {"mode off", false, false, 1, false},
    };
    for (const auto& c : cases) {
        setFlagWord(c.mode ? kABTestModeBit : 0);
        gNowRun = c.running ? 1 : 0;
        gSide = c.side;
        calls.clear();
        EXPECT_EQ(bool(ABContinuousPutPCBPosition()), c.switched) << c.name;
        EXPECT_EQ(gSide, c.switched ? 0 : c.side) << c.name;
        // The log must have an entry exactly when a switch is expected, so an attempt that left
        // gSide unchanged would be caught too.
        EXPECT_EQ(calls.empty(), !c.switched) << c.name;
    }
}

// The values 0x18, 0x11 and 0x30 all contain the bit of 16 together with another one and must
// still be refused. A test by mask instead of equality would accept them.
TEST_F(ABContinuousCheckTest, TheFHD2FaceIsOneValueNotABit) {
    const struct {
        SInt32 face;
        bool fhd2;
    } cases[] = {{16, true}, {0x18, false}, {0x11, false}, {0x30, false}, {0, false}, {2, false}};
    for (const auto& c : cases) {
        face.set(c.face);
        EXPECT_EQ(faceIsFHD2(), c.fhd2) << c.face;
    }
}

} // namespace
