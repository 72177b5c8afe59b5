// The function keys, the short-cut keys and the inspection name, with the calls outward recorded
// and the operator's answers scripted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/program_commands.h"
#include "model/objects/tests/store_fixture.h"
#include "model/settings/prefers.h"
#include "model/settings/tests/cleared_preferences.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "platform/toolbox/memory.h"
#include "tests/support/scoped_value.h"
#include "ui/main_window.h"

namespace q7n::test {
namespace {

constexpr short kF3 = 0x6300;
constexpr short kF9 = 0x6500;
constexpr short kF10 = 0x6D00;
constexpr short kF12 = 0x6F00;
constexpr short kF13 = 0x6900;
constexpr short kF15 = 0x7100;

class KeysTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        app::resetFunctionKeyConsent();
        auto& s = app::programCommandServices();
        setUserLevel(2);
        s.shiftHeld = [this] { return shift; };
        s.findCommandJob = [this] { return command; };
        s.selectVisibleOnScreen = [this] { note("selectVisible"); };
        s.refindSelection = [this] { note("refind"); };
        s.refreshLiveView = [this](short c) { note("liveView " + std::to_string(c)); };
        s.objectsOutside = [this](const Rect& r) {
            inset = r;
            return outside;
        };
        s.newStampButtonAction = [this](OBJ**) { note("newStamp"); };
        s.fullAutoReposition = [this] { note("fullAuto"); };
        s.errorMessage = [this](std::string_view t) { note("error " + std::string(t)); };
        s.bringMainWindowFront = [this] { note("front"); };
        s.structureBounds = [] { return Rect{1, 2, 3, 4}; }; // top, left, bottom, right
        s.clipBounds = [] { return Rect{5, 6, 7, 8}; };
        s.hiliteButton = [this](short n, short state) {
            note("button " + std::to_string(n) + "=" + std::to_string(state));
        };
        s.selectTool = [this](short tool) { note("tool " + std::to_string(tool)); };
        s.showStampPalette = [this](bool show) { note(show ? "palette on" : "palette off"); };
    }
    void TearDown() override {
        gSelObj = nullptr;
        gMainWindowClass = nullptr;
        StoreTest::TearDown();
    }
    void note(std::string s) { calls.push_back(std::move(s)); }

    TempRoot root;
    RecordingPresenter presenter;
    hooks::Hooks<app::ProgramCommandServices>::Scoped scope;
    std::vector<std::string> calls;
    ClearedPreferenceRecord levels_;
    // The camera's area on the main window.
    ScopedValue<Rect> tvArea_{tvRect, Rect{20, 20, 500, 660}};
    bool shift = false;
    bool outside = false;
    short command = 1;
    Rect inset{};
};

TEST_F(KeysTest, GuardedKeysAskOnceAndTheOperatorLevelDropsThemAndTheConsent) {
    presenter.answer = 1;
    app::functionKeyJob(kF9); // level 2: asks, then acts
    EXPECT_EQ(presenter.messages.size(), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"selectVisible", "refind"}));
    app::functionKeyJob(kF9); // the consent holds
    EXPECT_EQ(presenter.messages.size(), 1u);
    calls.clear();
    setUserLevel(1);
    app::functionKeyJob(kF9); // dropped, the consent forgotten
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(presenter.messages.size(), 1u);
    setUserLevel(2);
    app::functionKeyJob(kF9);
    EXPECT_EQ(presenter.messages.size(), 2u);
    // Refused: nothing happens and the next key asks again.
    app::resetFunctionKeyConsent();
    calls.clear();
    presenter.answer = 2;
    app::functionKeyJob(kF9);
    EXPECT_TRUE(calls.empty());
    app::functionKeyJob(kF9);
    EXPECT_EQ(presenter.messages.size(), 4u);
}

TEST_F(KeysTest, F10ActsOnlyWithObjectsOutsideTheInsetLiveView) {
    presenter.answer = 1;
    app::functionKeyJob(kF10);
    EXPECT_TRUE(calls.empty()); // not even the F9 part
    EXPECT_EQ(inset.left, 26);
    EXPECT_EQ(inset.top, 26);
    EXPECT_EQ(inset.right, 654);
    EXPECT_EQ(inset.bottom, 494);
    outside = true;
    command = 3;
    app::functionKeyJob(kF10);
    EXPECT_EQ(calls, (std::vector<std::string>{"liveView 3", "selectVisible", "refind"}));
    // With rearrangement by pitch the inset is half of what the pitch leaves.
    auto& s = app::programCommandServices();
    s.pitchRearrangement = [] { return true; };
    s.pitchX = [] { return short(90); };
    s.pitchY = [] { return short(75); };
    app::functionKeyJob(kF10);
    EXPECT_EQ(inset.left, 20 + 32); // (640 - 576) / 2
    EXPECT_EQ(inset.top, 20 + 60);  // (480 - 360) / 2
}

TEST_F(KeysTest, RepositionKeysNeedShift) {
    presenter.answer = 1;
    for (short key : {kF12, kF13}) {
        shift = false;
        calls.clear();
        presenter.messages.clear();
        app::functionKeyJob(key);
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(presenter.messages.empty());
        shift = true;
        app::functionKeyJob(key);
        EXPECT_EQ(calls, std::vector<std::string>{"fullAuto"});
        ASSERT_EQ(presenter.messages.size(), 2u);
        EXPECT_NE(presenter.messages[0].find("Reposition FullAuto"), std::string::npos);
        EXPECT_NE(presenter.messages[1].find("Positioning was completed."), std::string::npos);
    }
}

TEST_F(KeysTest, F15ShowsTheMainWindowsBoundsWithShift) {
    app::functionKeyJob(kF15);
    EXPECT_TRUE(calls.empty());
    shift = true;
    app::functionKeyJob(kF15);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "error mainWin = 00000000\rStruct 2,1,4,3\rClip  6,5,8,7");
    EXPECT_EQ(calls[1], "front");
}

TEST_F(KeysTest, F3MarksTheStampPictureUnlessTheKindKeepsItsOwn) {
    struct Case {
        SInt16 kind;
        SInt16 stampNo;
        bool flagged;
        bool newStamp;
    };
    for (Case c : {Case{1, 0, true, true}, Case{17, 0, false, true}, Case{205, 0, false, true},
                   Case{199, 0, true, true}, Case{1, 4, false, false}}) {
        calls.clear();
        OBJ** o = newObj();
        (**o).kind = c.kind;
        (**o).stampNo = c.stampNo;
        gSelObj = o;
        app::functionKeyJob(kF3);
        EXPECT_EQ(((**o).flags & kObjFlagStampPicLocked) != 0, c.flagged) << c.kind;
        EXPECT_EQ(!calls.empty(), c.newStamp) << c.kind;
    }
}

TEST_F(KeysTest, ShortcutKeysByCommand) {
    struct Case {
        char key;
        short command;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {'5', 6, {}},
        {'1', 6, {}},
        {'7', 1, {"tool 3", "button 2=1", "palette on"}},
        {'4', 2, {"tool 0", "button 2=1"}},
        {'1', 1, {}},
        {'1', 2, {"button 1=1"}},
        {'2', 2, {"tool 0", "button 2=1"}},
        {'2', 3, {"button 2=1"}},
        {'3', 3, {}},
        {'3', 1, {"button 3=1"}},
        {'8', 1, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        command = c.command;
        app::runShortcutMenuKey(c.key);
        EXPECT_EQ(calls, c.calls) << c.key << " during " << c.command;
    }
}

TEST_F(KeysTest, TheBarcodeReaderTakesItsKeysFirst) {
    auto& s = app::programCommandServices();
    s.SetBarCodeKeyCode = [](char, UInt32 when) { return when != 0; };
    command = 1;
    app::shortCutKeys('7', 12);
    EXPECT_TRUE(calls.empty());
    app::shortCutKeys('7', 0);
    EXPECT_FALSE(calls.empty());
}

TEST_F(KeysTest, PackEditingTabWalksTheVisibleObjects) {
    ui::CMainWindow main;
    gMainWindowClass = &main;
    main.setMainMode(3);
    // pack, member, hidden, member-last
    std::vector<OBJ**> o = makeList(4);
    (**o[0]).kind = kKindPACK;
    (**o[1]).flags204 = kObjFlags204PackMember;
    (**o[2]).flags |= kObjFlagHidden;
    (**o[3]).flags204 = kObjFlags204PackMember;
    // The side's order is o[0] .. o[3].
    gSelObj = nullptr;
    app::shortCutKeys(9, 0);
    EXPECT_EQ(gSelObj, o[0]); // the first visible pack
    gSelObj = o[1];
    app::shortCutKeys(9, 0);
    EXPECT_EQ(gSelObj, o[3]); // the hidden one is passed over
    gSelObj = o[0];
    app::shortCutKeys(9, 0);
    EXPECT_EQ(gSelObj, nullptr); // a selected object that is no member: cleared
    gSelObj = o[3];
    app::shortCutKeys(9, 0);
    EXPECT_EQ(gSelObj, o[0]); // the last: again from the first of the side
    // A member after which only hidden objects follow: nothing is selected.
    (**o[3]).flags |= kObjFlagHidden;
    gSelObj = o[1];
    app::shortCutKeys(9, 0);
    EXPECT_EQ(gSelObj, nullptr);
    // Escape with Shift and nothing selected leaves pack editing.
    gSelObj = nullptr;
    shift = true;
    app::shortCutKeys(27, 0);
    EXPECT_EQ(main.mainMode(), 0);
}

TEST_F(KeysTest, InspectionNameOfTheMainWindowIsTheVariationsName) {
    auto& s = app::programCommandServices();
    std::string variation;
    s.getVariationName = [&](short mode) { return mode == 1 ? variation : std::string("line"); };
    s.windowTitle = [](WindowRef w) { return w == nullptr ? std::string() : std::string("title"); };
    int window = 0;
    const WindowRef other = reinterpret_cast<WindowRef>(&window);
    int mainStorage = 0;
    gMainWin = reinterpret_cast<WindowRef>(&mainStorage);
    EXPECT_EQ(app::GetInspectionName(gMainWin, 1), "title");
    variation = "varA";
    EXPECT_EQ(app::GetInspectionName(gMainWin, 1), "varA");
    EXPECT_EQ(app::GetInspectionName(gMainWin, 0), "line");
    EXPECT_EQ(app::GetInspectionName(other, 1), "title");
    gMainWin = nullptr;
}

} // namespace
} // namespace q7n::test
