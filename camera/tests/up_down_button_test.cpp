// The up-down camera's button on the simulated machine: the height menu over the side's objects,
// the Z axis panel's replies (scripted at the window seam), the plate rise input, the block height
// check, the button's action with the controller's stop conditions and the mouse hold, and the
// button's look in a world's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera/tests/up_down_fixture.h"
#include "camera/up_down_button.h"
#include "camera/z_windows_port.h"
#include "machine/controller_flags.h"
#include "machine/origin_return.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::test {
namespace {

constexpr int kUdButtonOptionKey = 58;
constexpr Point kUdButtonMouse{100, 100};
// Bit 21 of a board object's flags: it lies in the field of view under the camera.
constexpr UInt32 kUdButtonInView = kObjFlagPackGeometryMark;

// Scripts the operator for the tests: menuAnswer names the item picked in a menu and panelReplies
// holds the panel's answers in order. What was shown or asked is recorded, so a test sets the
// script, calls the button's code and then checks the records.
class UpDownButtonTest : public UpDownCamTest {
protected:
    // The globals outlive a single test, so they are put back to a known state here before the
    // hooks are filled in.
    void SetUp() override {
        UpDownCamTest::SetUp();
        upeddata = 0;
        gMyPosition = 0;
        needGotoOrigin = 0;
        camera::resetUpDownButtonForTest();
        auto& menus = hooks::Hooks<ui::UiInputHooks>::get();
        // Picks by the item's text and answers with its one-based position, as a pop-up menu does:
        // " 3.0" after "NEW or Modify" and "-" gives 3. An empty or unlisted answer gives 0, which
        // means that nothing was chosen.
        menus.popUpTextMenu = [this](const std::vector<std::string>& items, Point at, short current, bool) {
            shownMenus.push_back(items);
            preSelected = current;
            menuAt = at;
            if (menuAnswer.empty()) return short(0);
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i] == menuAnswer) return short(i + 1);
            return short(0);
        };
        auto& windows = camera::zWindowsPort();
        // Call n gets reply n. Once the script has run out, the panel answers as if cancelled:
        // reply 0 and no height.
        windows.NewMovePointZ_Block = [this](long height, long standardMode, long* result) {
            panelCalls.push_back({height, standardMode});
            const std::size_t n = panelCalls.size() - 1;
            const PanelReply r =
                n < panelReplies.size() ? panelReplies[n] : PanelReply{0, camera::kNoMovePoint};
            *result = r.value;
            return r.reply;
        };
        windows.setZAxisMoveLimit = [this](long state) {
            limitWindowStates.push_back(state);
            return 0L;
        };
        input::inputState().reset();
        input::inputState().mouseMoved(kUdButtonMouse);
    }
    // Clears the movable limit as well, which SetUp does not touch; a test that sets it would
    // otherwise hold the axis still in the next one.
    void TearDown() override {
        input::inputState().reset();
        gMyPosition = 0;
        needGotoOrigin = 0;
        gZdeMovableLimit = 0;
        camera::resetUpDownButtonForTest();
        UpDownCamTest::TearDown();
    }

    // Heights are in hundredths of a millimetre, so 500 is listed as 5.0. The flags are added to
    // those addObj has set, while block and height are overwritten.
    static OBJ** withHeight(long height, SInt16 block = 0, UInt32 flags = 0) {
        OBJ** o = addObj(kKindRECT, LongPoint{1000, 1000});
        (**o).zMovePoint = SInt32(height);
        (**o).blockNo = block;
        (**o).flags |= flags;
        return o;
    }
    static long heightOfObj(OBJ** o) { return (**o).zMovePoint; }
    static bool special(OBJ** o) { return ((**o).blockFlags & kObjBlockSpecial) != 0; }
    // The listed heights of the last menu (the items between the separators).
    std::vector<std::string> listedHeights() const {
        std::vector<std::string> out;
        if (shownMenus.empty()) return out;
        // A listed height starts with a space, which tells it from the commands and the
        // separators.
        for (const std::string& item : shownMenus.back())
            if (!item.empty() && item[0] == ' ') out.push_back(item);
        return out;
    }
    // Answers the mixed-heights alert with its button of that title.
    void answerAlertsWith(const std::string& title) {
        // The title is captured by value because the hook runs long after this call has returned.
        // If no button has that title, the first one is taken, or code 1 when the panel has no
        // buttons.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this, title](const ui::AlertPanel& panel,
                                                                     ui::ModalSession&) {
            alerts.push_back(panel.message);
            for (const ui::AlertButton& b : panel.buttons)
                if (b.title == title) return b.code;
            return panel.buttons.empty() ? 1 : panel.buttons.front().code;
        };
    }
    bool alerted(const std::string& text) const {
        return std::find(alerts.begin(), alerts.end(), text) != alerts.end();
    }

    struct PanelCall {
        long height, standardMode;
    };
    // As the menu cases use it, reply 1 confirms with the value, 0 cancels, 3 switches to the
    // standard height and 4 asks for the limits.
    struct PanelReply {
        short reply;
        long value;
    };
    std::vector<std::vector<std::string>> shownMenus;
    // Starts at -1, which no menu call here passes, so the expected 0 shows that a menu really
    // opened without a pre-selected item.
    short preSelected = -1;
    Point menuAt{};
    std::string menuAnswer;
    std::vector<PanelCall> panelCalls;
    std::vector<PanelReply> panelReplies;
    std::vector<long> limitWindowStates;
    hooks::Hooks<ui::UiInputHooks>::Scoped menuHooks;
    hooks::Hooks<camera::ZWindowsPort>::Scoped windowHooks;
    hooks::Hooks<camera::UpDownButtonHooks>::Scoped buttonHooks;
};

// --- the height menu ---

TEST_F(UpDownButtonTest, MenuListsEachHeightOnceLargestFirst) {
    useUnitZAxis();
    withHeight(500);
    withHeight(500);
    withHeight(300);
    withHeight(0);
    // No menu answer is set, so the menu is dismissed. The result is then 0 and upeddata stays
    // clear. The height 500 appears once although two objects have it, and the height 0 is not
    // listed.
    EXPECT_EQ(choiceMovePointZ(1), 0);
    ASSERT_EQ(shownMenus.size(), 1u);
    EXPECT_EQ(shownMenus[0],
              (std::vector<std::string>{"NEW or Modify", "-", " 5.0", " 3.0", "-", "Customize standard"}));
    EXPECT_EQ(menuAt.h, kUdButtonMouse.h + 8) << "the menu opens right of the mouse";
    EXPECT_EQ(menuAt.v, kUdButtonMouse.v);
    EXPECT_EQ(preSelected, 0);
    EXPECT_EQ(upeddata, 0);

    // The height of the field of view is listed first and pre-selected.
    withHeight(300, 0, kUdButtonInView);
    choiceMovePointZ(1);
    EXPECT_EQ(shownMenus.back(),
              (std::vector<std::string>{"NEW or Modify", "-", " 3.0", " 5.0", "-", "Customize standard"}));
    // The pre-selection counts from one and includes the separator: "NEW or Modify" is 1, "-" is 2
    // and " 3.0" is 3.
    EXPECT_EQ(preSelected, 3);
    // Without showAlways a field of view with a height answers it at once.
    shownMenus.clear();
    EXPECT_EQ(choiceMovePointZ(0), 300);
    EXPECT_TRUE(shownMenus.empty());
}

TEST_F(UpDownButtonTest, MenuHoldsTheTwentyLargestOfManyHeights) {
    useUnitZAxis();
    // Makes 25 heights, 1.0 to 25.0 mm. The twenty largest run from 25.0 down to 6.0, so the five
    // smallest have to drop out.
    for (long h = 100; h <= 2500; h += 100) withHeight(h);
    choiceMovePointZ(1);
    std::vector<std::string> expected;
    for (int mm = 25; mm >= 6; --mm) expected.push_back(" " + std::to_string(mm) + ".0");
    EXPECT_EQ(listedHeights(), expected);
}

TEST_F(UpDownButtonTest, PanelAnswersOfTheMenu) {
    // Changing the standard by 100 lowers every object by 100, also the one at 0: 500, 0, 300
    // become 400, -100, 200. A new height goes only to the object in view and its block: 700 gives
    // 700, 700, 300.
    struct Case {
        const char* name;
        std::string item;
        std::vector<PanelReply> replies;
        long expectedResult;
        SInt16 expectedStandard;
        std::vector<long> expectedHeights; // of 500 (in view, block 2), 0 (block 2), 300
        // One entry for each opening of the panel, 1 meaning the standard height. Reply 3 closes
        // the first panel and opens it again in standard mode, hence 0 and then 1.
        std::vector<long> expectedPanelModes;
        std::vector<long> expectedLimitStates;
    } cases[] = {
        {"customize standard by 100", "Customize standard", {{1, 100}}, 0, 100, {400, -100, 200}, {1}, {}},
        {"panel switched to standard",
         "NEW or Modify",
         {{3, 0}, {1, 100}},
         0,
         100,
         {400, -100, 200},
         {0, 1},
         {}},
        {"limits asked for", "NEW or Modify", {{4, 0}}, 500, 0, {500, 0, 300}, {0}, {1}},
        {"cancelled", "NEW or Modify", {{0, camera::kNoMovePoint}}, 500, 0, {500, 0, 300}, {0}, {}},
        {"confirmed without value",
         "NEW or Modify",
         {{1, camera::kNoMovePoint}},
         500,
         0,
         {500, 0, 300},
         {0},
         {}},
        {"new height", "NEW or Modify", {{1, 700}}, 700, 0, {700, 700, 300}, {0}, {}},
        {"listed height edited", " 3.0", {{1, 350}}, 350, 0, {350, 350, 300}, {0}, {}},
        {"listed height kept", " 3.0", {{1, 300}}, 300, 0, {300, 300, 300}, {0}, {}},
    };
    useUnitZAxis();
    for (const Case& c : cases) {
        clearObj();
        // Earlier cases leave the standard at 100, so it goes back to 0 before the objects are
        // made; otherwise the next shift would start from the wrong base.
        setSideStandardHeight(kSideA, 0);
        upeddata = 0;
        OBJ** a = withHeight(500, 2, kUdButtonInView);
        OBJ** b = withHeight(0, 2);
        OBJ** d = withHeight(300, 3);
        panelCalls.clear();
        limitWindowStates.clear();
        panelReplies = c.replies;
        menuAnswer = c.item;
        EXPECT_EQ(choiceMovePointZ(1), c.expectedResult) << c.name;
        EXPECT_EQ(getSideStandardHeight(kSideA), c.expectedStandard) << c.name;
        EXPECT_EQ((std::vector<long>{heightOfObj(a), heightOfObj(b), heightOfObj(d)}), c.expectedHeights)
            << c.name;
        std::vector<long> modes;
        for (const PanelCall& p : panelCalls) modes.push_back(p.standardMode);
        EXPECT_EQ(modes, c.expectedPanelModes) << c.name;
        EXPECT_EQ(limitWindowStates, c.expectedLimitStates) << c.name;
        // The document counts as changed exactly when a height differs. Keeping 3.0 counts too,
        // because the object in view goes from 500 to 300.
        const bool changed = c.expectedHeights != std::vector<long>{500, 0, 300};
        EXPECT_EQ(upeddata != 0, changed) << c.name;
    }
    // A listed height is edited starting from its shown value.
    EXPECT_EQ(panelCalls.front().height, 300);
}

TEST_F(UpDownButtonTest, StandardShiftKeepsHeightsWithinTheAxisReach) {
    useUnitZAxis();
    // Zero point 2800, stroke 3000: with the standard at 1000 the reach is -1200 .. 1800.
    OBJ** low = withHeight(-1500);
    OBJ** middle = withHeight(2500);
    OBJ** high = withHeight(3000);
    menuAnswer = "Customize standard";
    panelReplies = {{1, 1000}};
    EXPECT_EQ(choiceMovePointZ(1), 0);
    // The reach ends at 2800 - 1000 = 1800 and begins 3000 lower, at -1200. Less 1000, -1500
    // becomes -2500 and is held at -1200, 2500 becomes 1500 and fits, and 3000 becomes 2000 and is
    // held at 1800.
    EXPECT_EQ(heightOfObj(low), -1200);
    EXPECT_EQ(heightOfObj(middle), 1500);
    EXPECT_EQ(heightOfObj(high), 1800);
}

TEST_F(UpDownButtonTest, ChosenHeightWithoutShowAlwaysGoesToTheFieldOfViewAndItsBlock) {
    useUnitZAxis();
    // The object in view has height 0, which counts as having none. The choice therefore cannot be
    // answered at once and the menu opens even without showAlways.
    OBJ** view = withHeight(0, 2, kUdButtonInView);
    OBJ** sameBlock = withHeight(0, 2);
    OBJ** other = withHeight(300, 3);
    OBJ** tall = withHeight(500);
    menuAnswer = " 3.0";
    EXPECT_EQ(choiceMovePointZ(0), 300);
    EXPECT_TRUE(panelCalls.empty()) << "a plain choice opens no panel";
    EXPECT_EQ(heightOfObj(view), 300);
    EXPECT_EQ(heightOfObj(sameBlock), 300);
    EXPECT_EQ(heightOfObj(other), 300);
    // The tall object is in block 0 and out of view, so the chosen height must not reach it.
    EXPECT_EQ(heightOfObj(tall), 500);
    EXPECT_EQ(upeddata, 1);
}

// --- the plate rise input ---

TEST_F(UpDownButtonTest, PlateRiseInputWithTheOptionKey) {
    // The typed millimetres are stored in hundredths: 12.34 becomes 1234. Zero and negative input
    // is raised to 1. The upper end is 30 mm for type 1 and 50 mm for type 2, with 30.00 itself
    // still allowed. Input above it raises the alert and leaves the old value, and empty input
    // leaves it silently.
    struct Case {
        long type;
        const char* typed;
        SInt32 expected;
        const char* alert;
    } cases[] = {
        {1, "0", 1, nullptr},
        {1, "-3", 1, nullptr},
        {1, "12.34", 1234, nullptr},
        {1, "30.00", 3000, nullptr},
        {1, "30.5", 1000, "30.50mm is Up-length over! ( 0.01 to 30.00 )"},
        {2, "30.5", 3050, nullptr},
        {2, "50.01", 1000, "50.01mm is Up-length over! ( 0.01 to 50.00 )"},
        {1, "", 1000, nullptr},
    };
    std::string prompt, initial;
    std::string typed;
    camera::upDownButtonHooks().inputStringWithText = [&](const char* p, const char* i) {
        prompt = p;
        initial = i;
        return typed;
    };
    // The key stays down for all cases; it makes the button ask for the distance instead of moving
    // the plate.
    input::inputState().keyPressed(kUdButtonOptionKey);
    for (const Case& c : cases) {
        setHasUpDownCam(c.type);
        // Written anew for each case, so that an unchanged 1000 shows the input was turned down
        // and the prompt always starts from 10.00.
        prefs::write<SInt32>(kPrefPlateRise, 1000);
        typed = c.typed;
        alerts.clear();
        swicthUpDownCam();
        EXPECT_EQ(prefs::read<SInt32>(kPrefPlateRise), c.expected) << c.type << " " << c.typed;
        EXPECT_EQ(prompt, "With the plate rise distance, mm");
        EXPECT_EQ(initial, "10.00");
        if (c.alert)
            EXPECT_TRUE(alerted(c.alert)) << c.typed;
        else
            EXPECT_TRUE(alerts.empty()) << c.typed;
        EXPECT_EQ(getPosUpDownCam(), 0) << "the input does not move the plate";
    }
    EXPECT_TRUE(loaderFrames().empty());
}

// --- the block height check ---

TEST_F(UpDownButtonTest, BlockHeightCheck) {
    useUnitZAxis();
    OBJ** a = withHeight(350, 5);
    OBJ** b = withHeight(350, 5);
    OBJ** elsewhere = withHeight(900, 6);
    // All three objects carry the special mark from the start, so that a later check can see
    // whether it was kept or taken away.
    for (OBJ** o : {a, b, elsewhere}) (**o).blockFlags = SInt16(kObjBlockSpecial);
    // The result is 1 because both objects of block 5 have the same height. The 900 belongs to
    // block 6 and must not make the heights count as mixed.
    EXPECT_EQ(checkMovePointZinBlock(5), 1);
    EXPECT_TRUE(alerts.empty());

    // One object without a height: the operator picks a candidate, which every object takes.
    (**b).zMovePoint = 0;
    answerAlertsWith("Choose a candidate");
    menuAnswer = "3.50";
    EXPECT_EQ(checkMovePointZinBlock(5), 0);
    EXPECT_TRUE(alerted("Height data are mixed"));
    // Candidates are shown with two decimals and no leading space, unlike in the height menu, so
    // the scripted answer has to be "3.50". The missing height is not offered.
    EXPECT_EQ(shownMenus.back(), std::vector<std::string>{"3.50"});
    EXPECT_EQ(heightOfObj(a), 350);
    EXPECT_EQ(heightOfObj(b), 350);
    EXPECT_EQ(heightOfObj(elsewhere), 900);
    EXPECT_TRUE(special(a) && special(b));
    EXPECT_EQ(upeddata, 1);

    // A candidate whose millimetres are not exact in binary still gives its own height.
    (**a).zMovePoint = 253;
    // In binary, 2.53 times 100 can come out just below 253, and cutting off the fraction would
    // then give 252. The chosen height has to be 253 exactly.
    menuAnswer = "2.53";
    EXPECT_EQ(checkMovePointZinBlock(5), 0);
    EXPECT_EQ(shownMenus.back(), (std::vector<std::string>{"3.50", "2.53"}));
    EXPECT_EQ(heightOfObj(a), 253);
    EXPECT_EQ(heightOfObj(b), 253);

    // "OK" keeps the heights and takes the special mark away.
    (**a).zMovePoint = 350;
    // The heights are mixed again here, 350 against the 253 that both objects took in the step
    // before, so the alert appears once more.
    answerAlertsWith("OK");
    EXPECT_EQ(checkMovePointZinBlock(5), 0);
    EXPECT_FALSE(special(a) || special(b));
    EXPECT_TRUE(special(elsewhere));
    EXPECT_EQ(heightOfObj(a), 350);

    // No height at all.
    (**a).zMovePoint = (**b).zMovePoint = 0;
    // "OK" took the marks away in the previous step. They are set again so that their removal can
    // be seen here.
    for (OBJ** o : {a, b}) (**o).blockFlags = SInt16(kObjBlockSpecial);
    alerts.clear();
    EXPECT_EQ(checkMovePointZinBlock(5), 0);
    EXPECT_EQ(alerts, std::vector<std::string>{"Not include height data"});
    EXPECT_FALSE(special(a) || special(b));

    // Only the continuous Z axis has heights.
    setHasUpDownCam(1);
    // Both heights are still 0, which gave the result 0 a moment ago. The 1 therefore comes from
    // the camera type alone.
    EXPECT_EQ(checkMovePointZinBlock(5), 1);
}

TEST_F(UpDownButtonTest, BlockWindowReplies) {
    useUnitZAxis();
    OBJ** a = withHeight(350, 7);
    OBJ** b = withHeight(350, 7);
    OBJ** other = withHeight(0, 8);
    const char* text = "Information Block No.7\rMarkers 0\rObjects 2";
    EXPECT_EQ(camera::upDownCamBlockOfText(text), 7);
    EXPECT_EQ(camera::upDownCamBlockOfText("no number"), -1);
    EXPECT_FALSE(camera::upDownCamTextIsSpecial(text));
    EXPECT_TRUE(camera::upDownCamTextIsSpecial("Information Block No.7\ris a special block."));

    // Reply 3 is Apply: the block number is read from the window's text, and the third argument is
    // the state the special mark of that block's objects takes.
    EXPECT_EQ(camera::applyUpDownCamReply(3, text, true, false), 3);
    EXPECT_TRUE(special(a) && special(b));
    EXPECT_FALSE(special(other));
    EXPECT_TRUE(alerts.empty()) << "one height: accepted silently";
    EXPECT_EQ(camera::applyUpDownCamReply(3, text, false, true), 3);
    EXPECT_FALSE(special(a) || special(b));
    // Reply 2 comes back as 4 when the last argument is true and as 2 when it is false. Neither of
    // them touches the objects.
    EXPECT_EQ(camera::applyUpDownCamReply(2, text, true, true), 4);
    EXPECT_EQ(camera::applyUpDownCamReply(2, text, true, false), 2);
    EXPECT_EQ(camera::applyUpDownCamReply(1, text, true, true), 1);
    EXPECT_FALSE(special(a)) << "only Apply changes the flags";

    // The box may be changed only with an up-down camera and no z-focus stamp.
    EXPECT_TRUE(camera::upDownCamCheckBoxEnabled());
    // A single z-focus stamp blocks the check box but leaves OK usable; OK is blocked only once
    // the up-down camera is gone.
    addStamp(LongPoint{1000, 1000}, kZFocusManual, 100);
    EXPECT_FALSE(camera::upDownCamCheckBoxEnabled());
    EXPECT_TRUE(camera::upDownCamOkEnabled());
    setHasUpDownCam(0);
    EXPECT_FALSE(camera::upDownCamOkEnabled());
}

// --- the button's action ---

TEST_F(UpDownButtonTest, PendingOriginReturnIsReportedAndNothingMoves) {
    useUnitZAxis();
    needGotoOrigin = 1;
    // The report offers an origin return, which the operator declines here.
    hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel, ui::ModalSession&) {
        alerts.push_back(panel.message);
        return panel.buttons.empty() ? 1 : panel.buttons.back().code;
    };
    swicthUpDownCam();
    EXPECT_EQ(alerts.size(), 1u);
    // The check for a pending origin return has to come before anything else: no command goes to
    // the unit and no menu opens, while one alert and one log line tell of the reason.
    EXPECT_TRUE(unit->commands().empty());
    EXPECT_NE(readLog().find("[SDXError] error code:4[4]"), std::string::npos);
    EXPECT_TRUE(shownMenus.empty());
}

TEST_F(UpDownButtonTest, StopConditionsAtThePutPositionKeepTheAxisStill) {
    struct Case {
        const char* query;
        int code;
    } cases[] = {{"/@08=5", 16}, {"/@08=6", 17}, {"/@08=7", 18}};
    for (const Case& c : cases) {
        useUnitZAxis();
        gMyPosition = 4;
        // All three stops are switched off before the one under test is switched on, so the code
        // in the log can only belong to that one.
        for (const Case& off : cases) board->setStatus(off.query, false);
        board->setStatus(c.query, true);
        needGotoOrigin = 0;
        swicthUpDownCam();
        EXPECT_EQ(needGotoOrigin, 0) << c.code;
        EXPECT_TRUE(sentHeights().empty()) << c.code;
        EXPECT_TRUE(shownMenus.empty()) << c.code;
        const std::string line = "[HomePosition] z-axis can't be moved ret:0 code:" + std::to_string(c.code);
        EXPECT_NE(readLog().find(line), std::string::npos) << c.code;
    }
    // Away from the put position the same stop does not hold the button back.
    gMyPosition = 0;
    // The last stop of the loop is still on. Only the position differs from before, and now the
    // menu opens.
    swicthUpDownCam();
    EXPECT_EQ(shownMenus.size(), 1u);
}

TEST_F(UpDownButtonTest, HoldingTheButtonOpensTheMenuThatEditsAListedHeight) {
    useUnitZAxis();
    withHeight(500);
    withHeight(300);
    menuAnswer = " 5.0";
    panelReplies = {{1, 450}};
    // The mouse button is still down when the action runs, which is what makes it a hold and opens
    // the menu instead of a plain toggle.
    input::inputState().buttonPressed(kUdButtonMouse);
    swicthUpDownCam();
    ASSERT_EQ(shownMenus.size(), 1u);
    EXPECT_EQ(shownMenus[0].front(), "NEW or Modify");
    ASSERT_EQ(panelCalls.size(), 1u);
    EXPECT_EQ(panelCalls[0].height, 500);
    // The axis goes to the edited 450, not to the 500 that was picked, and the current height
    // reads the same.
    EXPECT_EQ(sentHeights(), std::vector<long>{450});
    EXPECT_EQ(getCurrentMovePointZ(), 450);

    // A short click while raised lowers the camera.
    input::inputState().buttonReleased(kUdButtonMouse);
    // The earlier move to 450 is dropped from the record, so the heights checked next belong to
    // the second click alone. That click sends 0 and opens no further menu.
    unit->clearCommands();
    swicthUpDownCam();
    EXPECT_EQ(sentHeights(), std::vector<long>{0});
    EXPECT_EQ(getPosUpDownCam(), 0);
    EXPECT_EQ(shownMenus.size(), 1u);
}

TEST_F(UpDownButtonTest, ButtonDoesNothingWhereTheZAxisMayNotMove) {
    useUnitZAxis();
    gZdeMovableLimit = 1;
    needGotoOrigin = 1; // the area is not in force until the origin is known
    swicthUpDownCam();
    EXPECT_TRUE(unit->commands().empty());
    // A pending origin return would normally be logged as an error. Its absence shows that the
    // button gives up on the movable limit first, without a report.
    EXPECT_EQ(readLog().find("[SDXError]"), std::string::npos);
}

// --- the button's look ---

struct UdButtonWorld {
    GWorldPtr world = nullptr;
    static constexpr short kWidth = 120, kHeight = 60;
    UdButtonWorld() {
        // A Rect is given as top, left, bottom, right, so this world is 120 wide and 60 high.
        const Rect bounds{0, 0, kHeight, kWidth};
        EXPECT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
        for (short y = 0; y < kHeight; ++y)
            for (short x = 0; x < kWidth; ++x) {
                UInt8* p = px(x, y);
                // Four bytes a pixel in the order alpha, red, green, blue. The world starts as
                // opaque black, so any colour found later comes from the drawing.
                p[0] = 255;
                p[1] = p[2] = p[3] = 0;
            }
    }
    ~UdButtonWorld() { DisposeGWorld(world); }
    // The destructor disposes of the world, so a copy would dispose of it a second time.
    UdButtonWorld(const UdButtonWorld&) = delete;
    UdButtonWorld& operator=(const UdButtonWorld&) = delete;
    PixMap& map() const { return **GetGWorldPixMap(world); }
    // Steps by rowBytes and not by width times four, as a row may be padded at its end.
    UInt8* px(long x, long y) const {
        return reinterpret_cast<UInt8*>(map().baseAddr) + y * map().rowBytes + x * 4;
    }
};

TEST_F(UpDownButtonTest, ButtonColoursFollowTheAxisState) {
    qd::registerPortContexts();
    useUnitZAxis();
    // A pixel in the stem of the left arrow: 8 pixels into the button, 4 below its top edge.
    const long x = UdButtonWorld::kWidth - 34 + 8, y = 26;
    struct Case {
        const char* name;
        bool raised, movable;
        // Also the index of that colour's byte within the pixel, which the check below relies on.
        int dominant; // 1 red, 3 blue, 0 grey
    } cases[] = {
        {"lowered", false, true, 3},
        {"raised", true, true, 1},
        {"raised, not movable", true, false, 0},
        {"lowered, not movable", false, false, 0},
    };
    for (const Case& c : cases) {
        UdButtonWorld w;
        setPosUpDownCam(c.raised ? 1 : 0);
        gZdeMovableLimit = c.movable ? 0 : 1;
        // The movable limit alone is not enough to grey the button. It comes into force together
        // with the pending origin return, so both are set or cleared as a pair.
        needGotoOrigin = c.movable ? 0 : 1;
        drawUpDownCamButton(w.world);
        const UInt8* p = w.px(x, y);
        ASSERT_GT(p[1] + p[2] + p[3], 0) << c.name;
        if (c.dominant == 0) {
            EXPECT_EQ(p[1], p[2]) << c.name;
            EXPECT_EQ(p[2], p[3]) << c.name;
        } else {
            // 4 minus the index gives the opposite colour: 3 (blue) for red and 1 (red) for blue.
            // The margin of 30 keeps a nearly grey pixel from passing.
            EXPECT_GT(p[c.dominant], p[4 - c.dominant] + 30) << c.name;
        }
    }
    EXPECT_EQ(gRectUpDownCam.top, 22);
    EXPECT_EQ(gRectUpDownCam.bottom, 42);
    EXPECT_EQ(gRectUpDownCam.left, UdButtonWorld::kWidth - 34);
    EXPECT_EQ(gRectUpDownCam.right, UdButtonWorld::kWidth - 2);

    // Without a lift nothing is drawn.
    setHasUpDownCam(0);
    UdButtonWorld blank;
    drawUpDownCamButton(blank.world);
    // The last case left the button grey, with red, green and blue equal and above zero. A blue of
    // 0 at the same pixel therefore shows that nothing was drawn.
    EXPECT_EQ(blank.px(x, y)[3], 0);
}

TEST_F(UpDownButtonTest, HoverStateNeedsAnUpDownCamera) {
    qd::registerPortContexts();
    useUnitZAxis();
    UdButtonWorld w;
    // Drawing comes first because it places the button's rectangle, which for this width runs from
    // 86 to 118 across and from 22 to 42 down. The inside point, 30 down and 100 across, lies in
    // it.
    drawUpDownCamButton(w.world);
    const Point inside{30, short(UdButtonWorld::kWidth - 20)}, outside{5, 5};
    EXPECT_TRUE(mouseUpDownCamButton(inside));
    EXPECT_TRUE(gPosUpDownCam_InButton);
    EXPECT_FALSE(mouseUpDownCamButton(outside));
    EXPECT_FALSE(gPosUpDownCam_InButton);
    // Set by hand, so that the check afterwards proves the call clears an old hover state when
    // there is no camera, and does not merely leave it alone.
    gPosUpDownCam_InButton = true;
    setHasUpDownCam(0);
    EXPECT_FALSE(mouseUpDownCamButton(inside));
    EXPECT_FALSE(gPosUpDownCam_InButton);
}

} // namespace
} // namespace q7n::test
