// The z-focus stamp panel on the simulated machine: the setting windows driven through their
// actions as the operator would (the windows answered by a script), the standard-height window,
// the block editor, the propagation to copies, the duplicate check and the shift of all heights.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/tests/up_down_fixture.h"
#include "camera/z_focus_stamps.h"
#include "files/stamp_identity.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/undo.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/input_state.h"

namespace q7n::test {
namespace {

using camera::ZFocusPanel;
using camera::ZFocusStampSetting;

// The panel's windows as a script: each run answers what the case's step does with the panel.
class ZfsScriptedWindows final : public camera::ZFocusStampWindows {
public:
    // A panel without an entry here answers 2, the cancel reply, so a case scripts only the
    // windows it expects to open.
    std::map<ZFocusPanel, std::function<short()>> onRun;
    std::vector<std::string> calls;
    // The answer stays in force for later menu calls until a case changes it; one case relies on
    // this to choose the same item twice.
    int menuAnswer = -1;
    // Set to false, it makes all four panels report that they have no window.
    bool present = true;

    bool hasWindow(ZFocusPanel) override { return present; }
    short runModal(ZFocusPanel panel) override {
        // The call is recorded before the step runs, so a window the step puts away or brings to
        // the front is listed after this entry.
        calls.push_back("run " + name(panel));
        auto it = onRun.find(panel);
        return it == onRun.end() ? short(2) : it->second();
    }
    // Nothing is recorded, because the steps read the panel's values directly and no case depends
    // on how often they are announced.
    void valuesChanged(ZFocusPanel) override {}
    void orderOut(ZFocusPanel panel) override { calls.push_back("out " + name(panel)); }
    void orderFront(ZFocusPanel panel) override { calls.push_back("front " + name(panel)); }
    int popUpSettingsMenu(ZFocusPanel, bool) override { return menuAnswer; }

    // The enum value is the index, so this table has to keep the order of ZFocusPanel. A further
    // panel needs its name here before it may be run, or the index leaves the array.
    static std::string name(ZFocusPanel p) {
        const char* names[] = {"manual", "auto", "zero", "block"};
        return names[int(p)];
    }
};

// The panel is one shared object that outlives a case, so the fixture resets it, lends it the
// scripted windows and takes them back at the end. Records and axis commands hold hundredths of a
// millimetre while the windows hold millimetres: 1230 in a record is 12.3 in a window.
class ZFocusStampsTest : public UpDownCamTest {
protected:
    void SetUp() override {
        UpDownCamTest::SetUp();
        // With the zero point at 28.0 a stroke of 30.0 gives usable heights from 28.0 - 30.0 =
        // -2.0 to 28.0, the range most expectations below rest on.
        useAxis(3000);
        panel().reset();
        panel().setWindows(&windows);
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& p, ui::ModalSession&) {
            alerts.push_back(p.message + "|" + p.informative);
            // The button is found by its title. Without a match the first button answers, and a
            // panel without buttons answers 1, so a misspelt alertButton does not fail here but
            // only in the checks that follow.
            for (const ui::AlertButton& b : p.buttons)
                if (b.title == alertButton) return b.code;
            return p.buttons.empty() ? 1 : p.buttons.front().code;
        };
        // Cases that mirror the slider write this setting themselves; the others count on the
        // plain direction, where the level shown equals the height.
        camera::writeSliderDirection(0);
    }
    void TearDown() override {
        // The windows are a member of the fixture and end with it, while the shared panel stays,
        // so its pointer must be dropped first.
        panel().setWindows(nullptr);
        input::inputState().reset();
        // One case also puts objects on these two sides. clearObj works on the side in force,
        // hence the scope around each call.
        for (long side : {long(kSideB), long(kSideStamp)}) {
            SideScope scope(side);
            clearObj();
        }
        UpDownCamTest::TearDown();
    }
    // The unit's Z axis with zero point 28.0 mm and a stroke, as the axis reads them when it is
    // registered.
    void useAxis(int stroke) {
        // The old registration goes first and the new one comes last, after both parameters are
        // set. Changing the order would leave the axis with the range of an earlier call.
        machine::resetExtraAxesForTest();
        unit->setParameter(kZAxis, kAxisParamZeroPoint, kZeroPoint);
        unit->setParameter(kZAxis, kAxisParamStroke, stroke);
        useUnitZAxis();
    }
    static ZFocusStampSetting& panel() { return ZFocusStampSetting::getSharedController(); }
    // The number links a stamp to its copies: stamps with the same number are edited together by
    // autoGold, and 0 marks one that was drawn without a library stamp.
    static OBJ** stampOf(LongPoint cell, SInt16 type, SInt16 height, SInt16 number) {
        OBJ** o = addStamp(cell, type, height);
        (**o).stampNo = number;
        return o;
    }
    // Walks the list of the current side and counts parts as well as stamps, hidden ones included.
    static long count() {
        long n = 0;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) ++n;
        return n;
    }

    ZfsScriptedWindows windows;
    // Each entry is the message, a bar and the informative text, so an entry that ends in a bar
    // had no informative text.
    std::vector<std::string> alerts;
    // "Cancel" is the default so that a question nobody scripted changes nothing.
    std::string alertButton = "Cancel";
    hooks::Hooks<ui::AlertHooks>::Scoped alertHooks;
    hooks::Hooks<model::DupHooks>::Scoped arrangeHooks;
    hooks::Hooks<camera::ZFocusStampHooks>::Scoped stampHooks;
};

// Objects belong to one cell when both coordinates agree; these two differ in the horizontal one
// only.
constexpr LongPoint kCellA{1000, 2000}, kCellB{5000, 2000};

TEST_F(ZFocusStampsTest, ManualStampOpensInTenthsAndSavesThem) {
    OBJ** s = stampOf(kCellA, kZFocusManual, 1234, 7);
    float shown = 0, lo = 0, hi = 0;
    windows.onRun[ZFocusPanel::Manual] = [&] {
        shown = panel().values().upLevel;
        lo = panel().values().min;
        hi = panel().values().max;
        // The flag is up only while the window is open; it is checked again after the call, where
        // it has to be 0.
        EXPECT_EQ(gUpDownCamHeightEdit, 1);
        // The action's return value is the reply that ends the run, and it comes back as the
        // result of the opening call.
        return panel().myAction(1);
    };
    EXPECT_EQ(panel().open_zFocusStampSettingCommon(s, 0), 1);
    EXPECT_FLOAT_EQ(shown, 12.3f);
    EXPECT_FLOAT_EQ(lo, -2.0f);
    EXPECT_FLOAT_EQ(hi, 28.0f);
    EXPECT_EQ(heightOf(s), 1230);
    EXPECT_EQ(sentHeights(), std::vector<long>{1230});
    EXPECT_EQ(gUpDownCamHeightEdit, 0);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"run manual", "out manual"}));
}

// A stamp with number 0 takes the camera's present height instead of its record: 700 is shown as
// 7.0, and answering 1 saves 700 over the old 1234 although the script changes no value.
TEST_F(ZFocusStampsTest, DrawnManualStampOpensAtTheCurrentHeight) {
    ASSERT_EQ(moveUpDownCam2(700, 0), 1);
    OBJ** s = stampOf(kCellA, kZFocusManual, 1234, 0);
    float shown = 0;
    windows.onRun[ZFocusPanel::Manual] = [&] {
        shown = panel().values().upLevel;
        return short(1);
    };
    panel().open_zFocusStampSettingCommon(s, 0);
    EXPECT_FLOAT_EQ(shown, 7.0f);
    EXPECT_EQ(heightOf(s), 700);
}

TEST_F(ZFocusStampsTest, SliderDirectionMirrorsTheLevelAndConvertsBackTheSameWay) {
    // Range 5.0 .. 25.0: zero point 28.0, stroke 20.0, standard height 3.0.
    useAxis(2000);
    // The standard height lowers both ends of the range: 28.0 - 20.0 - 3.0 = 5.0 and 28.0 - 3.0 =
    // 25.0.
    setSideStandardHeight(kSideA, 300);
    camera::writeSliderDirection(1);
    // The mirrored level is the sum of both limits less the height: 5.0 + 25.0 - 8.0 = 22.0. The
    // same formula leads back, so 22.0 on the slider gives 8.0 again.
    OBJ** s = stampOf(kCellA, kZFocusManual, 800, 3);
    camera::ZFocusStampValues opened, afterDisplay;
    windows.onRun[ZFocusPanel::Manual] = [&] {
        opened = panel().values();
        EXPECT_EQ(panel().movePointZ(), 800);
        // The display control shows the height itself: 10.0 there is "UpLevel" 20.0.
        panel().values().viewLevel = 10.0f;
        // Action 5 reads the display control and recomputes the slider; action 3 further down does
        // it the other way round. Each of them also moves the axis.
        panel().myAction(5);
        afterDisplay = panel().values();
        EXPECT_EQ(panel().movePointZ(), 1000);
        // Back to 22.0 on the slider: the height 800 again.
        panel().values().upLevel = 22.0f;
        panel().myAction(3);
        EXPECT_FLOAT_EQ(panel().values().viewLevel, 8.0f);
        return short(1);
    };
    panel().open_zFocusStampSettingCommon(s, 0);
    EXPECT_FLOAT_EQ(opened.upLevel, 22.0f);
    EXPECT_FLOAT_EQ(opened.viewLevel, 8.0f);
    // The display's ends are swapped, with the larger value as its minimum, so that it runs in the
    // same direction as the mirrored slider.
    EXPECT_FLOAT_EQ(opened.viewMin, 25.0f);
    EXPECT_FLOAT_EQ(opened.viewMax, 5.0f);
    EXPECT_FLOAT_EQ(afterDisplay.upLevel, 20.0f);
    EXPECT_EQ(heightOf(s), 800);
    // Every move goes out above the standard height: 8.0, 10.0 and 8.0 mm.
    EXPECT_EQ(sentHeights(), (std::vector<long>{1100, 1300, 1100}));
    camera::writeSliderDirection(0);
}

// Replies 2 and 3 both have to undo everything. The record returns byte for byte, with 1234 and
// not the rounded 1230 that was shown, and the axis goes back to the height it took on opening.
TEST_F(ZFocusStampsTest, CancelAndCloseRestoreTheRecordAndTheHeight) {
    for (short reply : {short(2), short(3)}) {
        // The second pass needs an empty list and an empty command record, or the moves of the
        // first reply would be counted again.
        clearObj();
        unit->clearCommands();
        OBJ** other = addObj(kKindRECT, kCellA);
        OBJ** s = stampOf(kCellA, kZFocusAuto, 1234, 9);
        obj::set<SInt16>(s, kObjZFocusUpper, 1500);
        gHitObj = other;
        // The bytes are copied out because the window writes to the record itself. The handle is
        // dereferenced anew for the comparison, since its block may have moved in the meantime.
        std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(*s),
                                          reinterpret_cast<unsigned char*>(*s) + kObjBaseSize);
        windows.onRun[ZFocusPanel::Auto] = [&] {
            // Another object was the hit one before the call; while the window is open there must
            // be none.
            EXPECT_EQ(gHitObj, nullptr);
            panel().values().upLevel = 15.0f;
            panel().values().upper = 0;
            // This sends the 15.0 mm, the middle one of the three expected moves.
            panel().myAutoAction(3);
            // The change of type has to be undone as well; the comparison of the whole record
            // would show a changed subtype.
            panel().changeFocusType();
            return reply;
        };
        EXPECT_EQ(panel().open_zFocusStampSettingCommon(s, 1), reply);
        EXPECT_EQ(std::memcmp(*s, before.data(), kObjBaseSize), 0) << reply;
        EXPECT_EQ(sentHeights(), (std::vector<long>{1230, 1500, 1230})) << reply;
        EXPECT_EQ(gUpDownCamHeightEdit, 0);
    }
}

// A focus result of 1500 sets the height either way. With both limits at 0 they become 1500 + 50
// and 1500 - 50; limits that are already there, 1600 and 1400, stay as they are.
TEST_F(ZFocusStampsTest, AutofocusFillsLimitsOnlyWhenThereAreNone) {
    struct Case {
        SInt16 upper, lower;
        SInt16 wantUpper, wantLower;
    } cases[] = {{0, 0, 1550, 1450}, {1600, 1400, 1600, 1400}};
    for (const Case& c : cases) {
        clearObj();
        OBJ** s = stampOf(kCellA, kZFocusAuto, 1000, 4);
        obj::set<SInt16>(s, kObjZFocusUpper, c.upper);
        obj::set<SInt16>(s, kObjZFocusLower, c.lower);
        windows.onRun[ZFocusPanel::Auto] = [&] {
            panel().applyAutoFocusResult(1, 1500);
            return panel().myAutoAction(1);
        };
        panel().open_zFocusStampSettingCommon(s, 1);
        EXPECT_EQ(heightOf(s), 1500);
        EXPECT_EQ(obj::get<SInt16>(s, kObjZFocusUpper), c.wantUpper);
        EXPECT_EQ(obj::get<SInt16>(s, kObjZFocusLower), c.wantLower);
    }
    // The log is read once after both passes, so it proves only that the automatic setting was
    // reported, not in which pass.
    EXPECT_NE(readLog().find("zAutoFocus:autoset upper & lower."), std::string::npos);
}

TEST_F(ZFocusStampsTest, AutoButtonFailsWithoutASearchAndOptionClearsTheLimits) {
    OBJ** s = stampOf(kCellA, kZFocusAuto, 1000, 4);
    obj::set<SInt16>(s, kObjZFocusUpper, 1600);
    obj::set<SInt16>(s, kObjZFocusLower, 1400);
    windows.onRun[ZFocusPanel::Auto] = [&] {
        // No autofocus search is provided in this case, so the button can only fail; the limits
        // and the level must survive that.
        panel().myAutoAction(11);
        EXPECT_FLOAT_EQ(panel().values().upper, 16.0f) << "a failed search keeps the limits";
        EXPECT_FLOAT_EQ(panel().values().upLevel, 10.0f);
        input::inputState().keyPressed(58); // Option
        // With Option held the limits are emptied although the search fails again, and the height
        // of 1000 is kept.
        panel().myAutoAction(11);
        input::inputState().keyReleased(58);
        return short(1);
    };
    panel().open_zFocusStampSettingCommon(s, 1);
    EXPECT_EQ(obj::get<SInt16>(s, kObjZFocusUpper), 0);
    EXPECT_EQ(obj::get<SInt16>(s, kObjZFocusLower), 0);
    EXPECT_EQ(heightOf(s), 1000);
    const std::string log = readLog();
    // The second search starts one character after the first hit, which proves that both presses
    // logged a failure.
    const std::size_t first = log.find("zAutoFocus:autoFocus fail.");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("zAutoFocus:autoFocus fail.", first + 1), std::string::npos);
}

TEST_F(ZFocusStampsTest, ClearEmptiesTheLimitsAndTheLevel) {
    OBJ** s = stampOf(kCellA, kZFocusAuto, 1000, 4);
    obj::set<SInt16>(s, kObjZFocusUpper, 1600);
    windows.onRun[ZFocusPanel::Auto] = [&] {
        // Action 12 only changes the window's values; the reply 1 that follows is what writes the
        // zeros to the record.
        panel().myAutoAction(12);
        return short(1);
    };
    panel().open_zFocusStampSettingCommon(s, 1);
    EXPECT_EQ(heightOf(s), 0);
    EXPECT_EQ(obj::get<SInt16>(s, kObjZFocusUpper), 0);
}

TEST_F(ZFocusStampsTest, ChangingAutofocusToManualKeepsTheHeight) {
    OBJ** s = stampOf(kCellA, kZFocusAuto, 1500, 4);
    windows.onRun[ZFocusPanel::Auto] = [&] {
        windows.menuAnswer = camera::kZFocusMenuChangeType;
        // The answer 0 keeps the window session going, so the script can continue with the manual
        // window's action in the same run.
        EXPECT_EQ(panel().myAutoAction(31), 0);
        EXPECT_EQ(panel().currentMode(), 0);
        return panel().myAction(1);
    };
    EXPECT_EQ(panel().open_zFocusStampSettingCommon(s, 1), 1);
    EXPECT_EQ(obj::get<SInt16>(s, kObjZFocusSubType), kZFocusManual);
    EXPECT_EQ(heightOf(s), 1500);
    // There is no "run manual" entry: the manual window takes the place of the autofocus one
    // inside the run already under way, and only the visible window changes.
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"run auto", "out auto", "front manual", "out manual"}));
}

// Cancelling the question answers 0, which leaves the stamp window open; accepting it answers 3,
// which ends the window.
TEST_F(ZFocusStampsTest, ZeroSettingItemAsksAndEndsWithReplyThree) {
    OBJ** s = stampOf(kCellA, kZFocusManual, 500, 4);
    for (const char* answer : {"Cancel", "OK"}) {
        alertButton = answer;
        windows.menuAnswer = camera::kZFocusMenuZeroSetting;
        short menuReply = -1;
        windows.onRun[ZFocusPanel::Manual] = [&] {
            menuReply = panel().myAction(31);
            // A 0 would not be a closing reply, so after a refused question the script cancels the
            // window itself.
            return menuReply ? menuReply : short(2);
        };
        panel().open_zFocusStampSettingCommon(s, 0);
        EXPECT_EQ(menuReply, std::string(answer) == "OK" ? 3 : 0);
    }
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "You can set a standard height (zero point) for each inspection program. OK?|");
}

// Cell A holds two stamps and a part, cell B a single stamp, so one cell is crowded and the check
// answers 1, the number of such cells and not of surplus stamps.
TEST_F(ZFocusStampsTest, DuplicateCheckCountsCrowdedCellsAndDeletesAllButOne) {
    struct Case {
        const char* name;
        // Mode 0 only counts; mode 1 also deletes.
        long mode;
        // Without a given stamp the first in list order stays; a given one stays even when it
        // comes later.
        int kept; // index of the kept stamp, -1 none
        std::vector<bool> survive;
    } cases[] = {
        {"count only", 0, -1, {true, true, true, true}},
        {"keep the first", 1, -1, {true, true, false, true}},
        {"keep the given stamp", 1, 2, {false, true, true, true}},
    };
    for (const Case& c : cases) {
        clearObj();
        std::vector<OBJ**> objs = {stampOf(kCellA, kZFocusManual, 100, 0), addObj(kKindRECT, kCellA),
                                   stampOf(kCellA, kZFocusAuto, 200, 0),
                                   stampOf(kCellB, kZFocusManual, 300, 0)};
        // Taken before the check, so that count-only mode can be shown to have erased nothing.
        const unsigned long erased = objectsErased();
        EXPECT_EQ(camera::zFocusStampDupCheck(c.mode, c.kept < 0 ? nullptr : objs[std::size_t(c.kept)]), 1)
            << c.name;
        long survivors = 0;
        for (bool s : c.survive) survivors += s ? 1 : 0;
        EXPECT_EQ(count(), survivors) << c.name;
        if (c.mode == 0) {
            EXPECT_EQ(objectsErased(), erased);
            for (OBJ** o : objs) EXPECT_FALSE(obj::isHidden(o)) << c.name;
            continue;
        }
        std::vector<OBJ**> left;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) left.push_back(o);
        std::vector<OBJ**> want;
        for (std::size_t i = 0; i < objs.size(); ++i)
            if (c.survive[i]) want.push_back(objs[i]);
        // Comparing the handles in order shows that the right stamps went and that the rest of the
        // list kept its sequence.
        EXPECT_EQ(left, want) << c.name;
        // After the deletion no cell is crowded, so a second count has to find 0.
        EXPECT_EQ(camera::zFocusStampDupCheck(0, nullptr), 0) << c.name;
        // The part of the crowded cell follows the stamp that stays.
        const bool autoLeft = c.kept == 2;
        // The flag is 2 when the autofocus stamp stays and 1 when the manual one does.
        EXPECT_EQ(flagOf(objs[1]), autoLeft ? 2 : 1) << c.name;
    }
}

// The edited stamp shares cell A with one other, which makes one conflict. Cancel leaves all three
// stamps; Delete removes the other one and keeps the stamp being edited.
TEST_F(ZFocusStampsTest, ConflictCheckAsksAndDeletesOnlyOnDelete) {
    OBJ** edited = stampOf(kCellA, kZFocusManual, 100, 0);
    stampOf(kCellA, kZFocusManual, 200, 0);
    stampOf(kCellB, kZFocusManual, 300, 0);
    windows.menuAnswer = camera::kZFocusMenuConflict;
    windows.onRun[ZFocusPanel::Manual] = [&] {
        alertButton = "Cancel";
        panel().myAction(31);
        EXPECT_EQ(count(), 3);
        alertButton = "Delete";
        panel().myAction(31);
        EXPECT_EQ(count(), 2);
        return short(2);
    };
    panel().open_zFocusStampSettingCommon(edited, 0);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "1 conflict Found.\nTo resolve the conflict by Delete?|");
    EXPECT_EQ(getHeadObj(), edited);
    // Without an open window there is nothing to check.
    panel().conflictCheck();
    // The count is still 2, so the call without a window asked nothing and only left its line in
    // the log.
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_NE(readLog().find("no current window"), std::string::npos);
}

TEST_F(ZFocusStampsTest, ShiftOfAllHeightsClampsToTheUsableRange) {
    // Usable heights: -2.0 .. 28.0 mm.
    OBJ** manual = stampOf(kCellA, kZFocusManual, 300, 0);
    OBJ** autoStamp = stampOf(kCellB, kZFocusAuto, 1000, 0);
    obj::set<SInt16>(autoStamp, kObjZFocusUpper, 2900);
    obj::set<SInt16>(autoStamp, kObjZFocusLower, 100);
    OBJ** part = addObj(kKindRECT, kCellA);
    obj::set<SInt32>(part, kObjBlockHeight, 1000);
    // A shift of 0 and the "no point" value are both refused before any stamp or block height is
    // touched.
    EXPECT_FALSE(camera::applyAllZFStampOfHeight(0));
    EXPECT_FALSE(camera::applyAllZFStampOfHeight(camera::kNoMovePoint));
    EXPECT_EQ(heightOf(manual), 300);
    EXPECT_EQ(obj::get<SInt32>(part, kObjBlockHeight), 1000);

    // The shift is subtracted: 300 - 500 = -200 and 1000 - 500 = 500. The lower limit would be 100
    // - 500 = -400 and stops at -200, so the limits are clamped like the height.
    EXPECT_TRUE(camera::applyAllZFStampOfHeight(500));
    EXPECT_EQ(heightOf(manual), -200);
    EXPECT_EQ(heightOf(autoStamp), 500);
    EXPECT_EQ(obj::get<SInt16>(autoStamp, kObjZFocusUpper), 2400);
    EXPECT_EQ(obj::get<SInt16>(autoStamp, kObjZFocusLower), -200);
    EXPECT_EQ(obj::get<SInt32>(part, kObjBlockHeight), 500);
    // A negative shift raises the heights: -200 + 5000 = 4800, clamped to 2800.
    EXPECT_TRUE(camera::applyAllZFStampOfHeight(-5000));
    EXPECT_EQ(heightOf(manual), 2800);

    clearObj();
    OBJ** alone = addObj(kKindRECT, kCellA);
    // The result tells whether stamps were shifted. A side without any answers false, yet the
    // part's block height still goes from 0 to -100.
    EXPECT_FALSE(camera::applyAllZFStampOfHeight(100));
    EXPECT_EQ(obj::get<SInt32>(alone, kObjBlockHeight), -100);
}

// The number decides what a copy is: stamps numbered 1 on side A, on side B and on the stamp side
// take over height, limit and type, while number 2 in the same cell as a copy keeps its 100.
TEST_F(ZFocusStampsTest, AutoGoldCopiesToEveryCopyAndRefreshesTheirCells) {
    OBJ** library = nullptr;
    {
        SideScope scope(kSideStamp);
        library = stampOf(kCellA, kZFocusManual, 0, 1);
    }
    OBJ** edited = stampOf(kCellA, kZFocusManual, 900, 1);
    obj::set<SInt16>(edited, kObjZFocusUpper, 950);
    OBJ** copyA = stampOf(kCellB, kZFocusAuto, 100, 1);
    OBJ** partA = addObj(kKindRECT, kCellB);
    // The flag starts as autofocus, matching copyA. Once copyA has become manual the flag must be
    // 1, or the part would go on following a type its cell no longer has.
    obj::set<UInt8>(partA, kObjZFocusFlag, 2);
    OBJ** otherStamp = stampOf(kCellB, kZFocusManual, 100, 2);
    OBJ** copyB = nullptr;
    {
        SideScope scope(kSideB);
        copyB = stampOf(kCellA, kZFocusManual, 100, 1);
    }
    panel().autoGold(edited);
    for (OBJ** o : {copyA, copyB, library}) {
        EXPECT_EQ(heightOf(o), 900);
        EXPECT_EQ(obj::get<SInt16>(o, kObjZFocusUpper), 950);
        EXPECT_EQ(obj::get<SInt16>(o, kObjZFocusSubType), kZFocusManual);
    }
    EXPECT_EQ(heightOf(otherStamp), 100);
    EXPECT_EQ(flagOf(partA), 1);
    // The changed library stamp also needs a valid time stamp; the objects on the board are not
    // checked for one.
    EXPECT_TRUE(isValidTimeStamp(library));
}

TEST_F(ZFocusStampsTest, StandardHeightWindowAnswersTheHeightOrNothing) {
    struct Case {
        // Mode 0 only answers the chosen height; mode 1 also stores it as the side's standard
        // height and counts one change.
        long height, mode;
        short reply;
        float level;
        // A level of 0.0 is answered as 1, so an accepted height is never 0. Replies 2 and 3 give
        // the "no point" value.
        long want;
    } cases[] = {
        {500, 0, 1, 5.0f, 500},
        {500, 0, 1, 0.0f, 1},
        {500, 0, 2, 5.0f, camera::kNoMovePoint},
        {500, 0, 3, 5.0f, camera::kNoMovePoint},
        {0, 1, 1, 1.5f, 150},
    };
    for (const Case& c : cases) {
        const short changes = upeddata;
        windows.onRun[ZFocusPanel::Zero] = [&] {
            panel().zeroValues().upLevel = c.level;
            panel().myZeroSettingAction(4);
            return c.reply;
        };
        EXPECT_EQ(panel().open_zeroSetting(c.height, c.mode), c.want);
        EXPECT_EQ(gUpDownCamHeightEdit, 0);
        if (c.mode == 1) {
            EXPECT_EQ(getSideStandardHeight(kSideA), 150);
            EXPECT_EQ(upeddata, changes + 1);
        }
    }
    // The menu action ends this window with 3 directly, without the question the stamp window
    // asks.
    EXPECT_EQ(panel().myZeroSettingAction(31), 3);

    // The standard mode ends with its window: a stamp window opened next moves above the new
    // standard height.
    OBJ** s = stampOf(kCellA, kZFocusManual, 500, 4);
    windows.onRun[ZFocusPanel::Manual] = [] { return short(1); };
    // The moves of the standard-height passes are dropped, so that only the stamp window's own
    // move is compared.
    unit->clearCommands();
    panel().open_zFocusStampSettingCommon(s, 0);
    // 500 plus the standard height of 150 stored by the last pass.
    EXPECT_EQ(sentHeights(), std::vector<long>{650});
}

TEST_F(ZFocusStampsTest, MissingWindowsAnswerAsAbsent) {
    windows.present = false;
    OBJ** s = stampOf(kCellA, kZFocusManual, 500, 4);
    // Raised by hand first, to show that the flag is lowered even when no window can be opened.
    gUpDownCamHeightEdit = 1;
    EXPECT_EQ(panel().open_zFocusStampSettingCommon(s, 0), 0);
    EXPECT_EQ(gUpDownCamHeightEdit, 0);
    EXPECT_EQ(panel().open_zeroSetting(500, 0), camera::kNoMovePoint);
    EXPECT_EQ(panel().open_zFocusStampBlockedit(1), 0);
    EXPECT_TRUE(unit->commands().empty());
}

TEST_F(ZFocusStampsTest, ClampKeepsHeightsInTheUsableRangeAtTenths) {
    // Usable heights: -2.0 .. 28.0 mm.
    EXPECT_EQ(panel().zFocusMaxMin(1234), 1230);
    EXPECT_EQ(panel().zFocusMaxMin(3300), 2800);
    EXPECT_EQ(panel().zFocusMaxMin(-900), -200);
}

// Adds a block number to the objects, since the block editor works on the objects that carry the
// number it is opened with.
class ZFocusBlockEditTest : public ZFocusStampsTest {
protected:
    static constexpr short kBlock = 5;
    OBJ** inBlock(OBJ** o) {
        (**o).blockNo = kBlock;
        return o;
    }
};

TEST_F(ZFocusBlockEditTest, SetHeightChangesStampsAndAddsCopiesToEmptyCells) {
    OBJ** stamp = inBlock(stampOf(kCellA, kZFocusManual, 300, 0));
    inBlock(addObj(kKindRECT, kCellA));
    OBJ** lonely = inBlock(addObj(kKindRECT, kCellB));
    (**stamp).flags |= kObjFlagNG;
    std::vector<std::string> items;
    windows.onRun[ZFocusPanel::Block] = [&] {
        // The list offers the height already used by the block's stamp, with "Custom" last. The
        // text field opens only for "Custom", since a listed height needs no typing.
        items = panel().blockValues().popUpItems;
        EXPECT_FALSE(panel().blockValues().heightTextEnable);
        panel().selectBlockHeight(1); // "Custom"
        EXPECT_TRUE(panel().blockValues().heightTextEnable);
        panel().setBlockValue("height", 4.5f);
        return panel().myBlockAction(1);
    };
    int arranged = 0;
    // Counts the calls, so the case can show that the block is arranged once for the whole edit
    // and not once for each stamp.
    model::dupHooks().arrangeBlock = [&] { return short(++arranged); };
    const short changes = upeddata;
    EXPECT_EQ(panel().open_zFocusStampBlockedit(kBlock), 1);
    EXPECT_EQ(items, (std::vector<std::string>{"3.00", "Custom"}));
    EXPECT_EQ(heightOf(stamp), 450);
    OBJ** added = getTailObj();
    // New objects go to the end of the list. If the tail were still the lonely part, nothing would
    // have been added.
    ASSERT_NE(added, lonely);
    EXPECT_EQ(SInt16((**added).kind), kKindZFocus);
    EXPECT_EQ(long((**added).moveX), long(kCellB.h));
    EXPECT_EQ(heightOf(added), 450);
    // The new stamp takes the new height and the block number, but not the NG mark that the
    // existing stamp carries.
    EXPECT_EQ(UInt32((**added).flags) & kObjFlagNG, 0u);
    EXPECT_EQ(SInt16((**added).blockNo), kBlock);
    EXPECT_EQ(flagOf(lonely), 1);
    EXPECT_EQ(arranged, 1);
    EXPECT_EQ(upeddata, changes + 1);
}

// An offset of 30.0 adds 3000 to each height: 3300 and 4000 both stop at 2800. The second run
// turns the autofocus stamp manual, and the part in its cell has to follow with flag 1.
TEST_F(ZFocusBlockEditTest, OffsetClampsAndReplaceTurnsAutofocusStampsManual) {
    OBJ** manual = inBlock(stampOf(kCellA, kZFocusManual, 300, 0));
    OBJ** autoStamp = inBlock(stampOf(kCellB, kZFocusAuto, 1000, 0));
    OBJ** part = inBlock(addObj(kKindRECT, kCellB));
    windows.onRun[ZFocusPanel::Block] = [&] {
        // Offset and fixed height exclude each other, so switching one on switches the other off.
        panel().setBlockValue("offsetHeightEnable", 1);
        EXPECT_FALSE(panel().blockValues().setHeightEnable);
        panel().setBlockValue("offset", 30.0f);
        return short(1);
    };
    panel().open_zFocusStampBlockedit(kBlock);
    EXPECT_EQ(heightOf(manual), 2800);
    EXPECT_EQ(heightOf(autoStamp), 2800);
    EXPECT_EQ(count(), 3) << "offsets add no stamps";

    windows.onRun[ZFocusPanel::Block] = [&] {
        panel().selectBlockHeight(0); // "28.00", the manual stamp's height now
        panel().setBlockValue("replaceAuto", 1);
        return short(1);
    };
    panel().open_zFocusStampBlockedit(kBlock);
    EXPECT_EQ(obj::get<SInt16>(autoStamp, kObjZFocusSubType), kZFocusManual);
    EXPECT_EQ(heightOf(autoStamp), 2800);
    EXPECT_EQ(flagOf(part), 1);

    // Cancel changes nothing.
    windows.onRun[ZFocusPanel::Block] = [&] {
        panel().setBlockValue("height", 1.0f);
        return short(2);
    };
    EXPECT_EQ(panel().open_zFocusStampBlockedit(kBlock), 2);
    EXPECT_EQ(heightOf(manual), 2800);
}

// With no stamp in the block there is none to copy. The request for a new one yields no object
// here, which is logged, and the list keeps its single part.
TEST_F(ZFocusBlockEditTest, BlockWithoutStampsMakesANewStampThroughTheBoardView) {
    inBlock(addObj(kKindRECT, kCellA));
    windows.onRun[ZFocusPanel::Block] = [&] {
        panel().setBlockValue("height", 2.0f);
        return short(1);
    };
    panel().open_zFocusStampBlockedit(kBlock);
    EXPECT_EQ(count(), 1);
    EXPECT_NE(readLog().find("open_zFocusStampBlockedit:newobj is nil."), std::string::npos);
}

} // namespace
} // namespace q7n::test
