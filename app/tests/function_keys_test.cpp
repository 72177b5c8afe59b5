// The function keys, the short-cut keys and the inspection name on the offscreen main window:
// the command row's buttons, the selected tool, the board's objects and the alerts are read
// after each key; the operator's answers are scripted, and the Shift key is held on the input
// state the event filter feeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_row.h"
#include "app/main_window_controller.h"
#include "app/program_commands.h"
#include "app/tests/command_row_fixture.h"
#include "app/unbuilt_port.h"
#include "files/barcode_change.h"
#include "files/inspection_name.h"
#include "files/model_variation.h"
#include "model/objects/obj_lists.h"
#include "model/program_state.h"
#include "model/settings/prefers.h"
#include "model/settings/user_levels.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_cursor.h"
#include "platform/qd/view_ports.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/window_toolkit.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/main_window.h"

namespace q7n::test {
namespace {

constexpr short kF3 = 0x6300;
constexpr short kF9 = 0x6500;
constexpr short kF10 = 0x6D00;
constexpr short kF12 = 0x6F00;
constexpr short kF13 = 0x6900;
constexpr short kF15 = 0x7100;
constexpr int kShiftKeyCode = 56;
// The flag of an object drawn on screen from a neighbouring field (F10 takes it over).
constexpr UInt32 kNeighbourFieldMark = 0x40;
// The preference word of barcode reading: 0x1 on, 0x8 by a keyboard-type reader.
constexpr std::size_t kPrefBarcodeReading = 1530;
constexpr SInt32 kKeyboardReaderOn = 0x1 | 0x8;
// A tool number no key selects.
constexpr short kNoTool = 9;

class KeysTest : public CommandRowFixture {
protected:
    void SetUp() override {
        CommandRowFixture::SetUp();
        app::resetFunctionKeyConsent();
        setUserLevel(2);
        // The operator's answer: 1 the first button, 2 the second.
        hooks::Hooks<ui::AlertHooks>::get().runModal = [this](const ui::AlertPanel& panel,
                                                              ui::ModalSession&) {
            messages.push_back(panel.message);
            if (panel.buttons.empty()) return 0;
            return panel.buttons.size() >= std::size_t(answer) ? panel.buttons[std::size_t(answer) - 1].code
                                                               : panel.buttons.front().code;
        };
        // The palette window as the stamps see it.
        auto& palette = hooks::Hooks<model::StampPaletteHooks>::get();
        palette.exists = [] { return true; };
        palette.visible = [this] { return paletteOpened; };
        palette.show = [this] { paletteOpened = true; };
        palette.hide = [this] { paletteOpened = false; };
        // The stamp update that follows a new stamp: answered here, since an application started by
        // an earlier test in this process leaves the real palette's name sheet filled in, which
        // would wait for a name nobody types.
        palette.updateStamp = [] { return 1L; };
        gNowTool = kNoTool;
    }
    void TearDown() override {
        input::inputState().keyReleased(kShiftKeyCode);
        gSelObj = nullptr;
        gMainWindowClass = nullptr;
        model::resetProgramState();
        CommandRowFixture::TearDown();
    }
    // An object of the side, the one selected.
    OBJ** selectNew() {
        gSelObj = newObj();
        return gSelObj;
    }
    void holdShift() { input::inputState().keyPressed(kShiftKeyCode); }

    hooks::Hooks<model::StampPaletteHooks>::Scoped paletteScope;
    std::vector<std::string> messages;
    int answer = 1;
    bool paletteOpened = false;
    // The camera's area on the main window.
    ScopedValue<Rect> tvArea_{tvRect, Rect{20, 20, 500, 660}};
};

TEST_F(KeysTest, GuardedKeysAskOnceAndTheOperatorLevelDropsThemAndTheConsent) {
    // F9 re-finds the screen's objects and leaves nothing selected.
    selectNew();
    app::functionKeyJob(kF9); // level 2: asks, then acts
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(gSelObj, nullptr);
    selectNew();
    app::functionKeyJob(kF9); // the consent holds
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(gSelObj, nullptr);
    setUserLevel(1);
    OBJ** kept = selectNew();
    app::functionKeyJob(kF9); // dropped, the consent forgotten
    EXPECT_EQ(gSelObj, kept);
    EXPECT_EQ(messages.size(), 1u);
    setUserLevel(2);
    app::functionKeyJob(kF9);
    EXPECT_EQ(messages.size(), 2u);
    // Refused: nothing happens and the next key asks again.
    app::resetFunctionKeyConsent();
    answer = 2;
    kept = selectNew();
    app::functionKeyJob(kF9);
    EXPECT_EQ(gSelObj, kept);
    app::functionKeyJob(kF9);
    EXPECT_EQ(messages.size(), 4u);
}

// F10 takes over the neighbour-field objects that lie wholly inside the live view less its
// margin (6 pixels, or with rearrangement by pitch half of what the pitch leaves); only then is
// the screen found again.
TEST_F(KeysTest, F10ActsOnlyWithObjectsInsideTheInsetLiveView) {
    struct Case {
        Rect view; // top, left, bottom, right
        bool pitch;
        bool acts;
    };
    const Case cases[] = {
        {{26, 26, 494, 654}, false, true},  {{25, 26, 494, 654}, false, false},
        {{26, 26, 495, 654}, false, false}, {{26, 26, 494, 655}, false, false},
        {{80, 52, 440, 628}, true, true},   {{80, 51, 440, 628}, true, false},
        {{79, 52, 440, 628}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.top << "," << c.view.left << "," << c.view.bottom << ","
                                        << c.view.right << (c.pitch ? " pitch" : ""));
        // The usable TV area in percent of the TV size, when the cells are limited to it.
        prefs::write<SInt32>(kPrefCellsByPercent, c.pitch ? 1 : 0);
        prefs::write<SInt32>(kPrefUsableTvWidth, 90);
        prefs::write<SInt32>(kPrefUsableTvHeight, 75);
        model::resetProgramState();
        OBJ** neighbour = newObj();
        (**neighbour).flags |= kNeighbourFieldMark;
        (**neighbour).viewRect = c.view;
        OBJ** selected = selectNew();
        upeddata = 0;
        app::functionKeyJob(kF10);
        EXPECT_EQ(upeddata, c.acts ? 1 : 0);
        EXPECT_EQ(gSelObj, c.acts ? nullptr : selected);
    }
}

TEST_F(KeysTest, RepositionKeysNeedShift) {
    for (short key : {kF12, kF13}) {
        input::inputState().keyReleased(kShiftKeyCode);
        messages.clear();
        app::functionKeyJob(key);
        EXPECT_TRUE(messages.empty());
        holdShift();
        app::functionKeyJob(key);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].find("Reposition FullAuto"), std::string::npos);
        EXPECT_NE(messages[1].find("Positioning was completed."), std::string::npos);
    }
}

TEST_F(KeysTest, F15ShowsTheMainWindowsBoundsWithShift) {
    ASSERT_NE(gMainWin, nullptr);
    const ScopedValue<Rect> structure(gMainWin->structure, Rect{1, 2, 3, 4}); // top, left, bottom, right
    {
        const q7n::qd::SavedPort saved;
        SetPort(GetWindowPort(gMainWin));
        const Rect clip{5, 6, 7, 8};
        ClipRect(&clip);
    }
    app::functionKeyJob(kF15);
    EXPECT_TRUE(messages.empty());
    holdShift();
    app::functionKeyJob(kF15);
    char expected[128];
    std::snprintf(expected, sizeof expected, "mainWin = %08X\rStruct 2,1,4,3\rClip  6,5,8,7",
                  unsigned(std::uintptr_t(gMainWin) & 0xFFFFFFFFu));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], expected);
}

TEST_F(KeysTest, F3MarksTheStampPictureUnlessTheKindKeepsItsOwn) {
    struct Case {
        SInt16 kind;
        SInt16 stampNo;
        bool flagged;
        bool newStamp;
    };
    // The palette's new-stamp button is pressed for the object: the palette selects it.
    int newStamps = 0;
    auto& palette = hooks::Hooks<model::StampPaletteHooks>::get();
    palette.exists = [] { return true; };
    palette.select = [&](OBJ** object) {
        EXPECT_EQ(object, gSelObj);
        ++newStamps;
        return short(1);
    };
    for (Case c : {Case{1, 0, true, true}, Case{17, 0, false, true}, Case{205, 0, false, true},
                   Case{199, 0, true, true}, Case{1, 4, false, false}}) {
        newStamps = 0;
        OBJ** o = selectNew();
        (**o).kind = c.kind;
        (**o).stampNo = c.stampNo;
        app::functionKeyJob(kF3);
        EXPECT_EQ(((**o).flags & kObjFlagStampPicLocked) != 0, c.flagged) << c.kind;
        EXPECT_EQ(newStamps != 0, c.newStamp) << c.kind;
    }
}

// The digits choose the command row's button and the tool, by the command shown.
TEST_F(KeysTest, ShortcutKeysByCommand) {
    struct Case {
        char key;
        short command;
        std::vector<short> on; // the buttons lit afterwards
        short tool;
        bool palette;
    };
    const Case cases[] = {
        {'5', 6, {6}, kNoTool, false}, {'1', 6, {6}, kNoTool, false}, {'7', 1, {2}, 3, true},
        {'4', 2, {2}, 0, false},       {'1', 1, {1}, kNoTool, false}, {'1', 2, {1}, kNoTool, false},
        {'2', 2, {2}, 0, false},       {'2', 3, {2}, kNoTool, false}, {'3', 3, {3}, kNoTool, false},
        {'3', 1, {3}, kNoTool, false}, {'8', 1, {1}, kNoTool, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " during " << c.command);
        onlyOn({c.command});
        gNowTool = kNoTool;
        paletteOpened = false;
        app::runShortcutMenuKey(c.key);
        EXPECT_EQ(onButtons(), c.on);
        EXPECT_EQ(gNowTool, c.tool);
        EXPECT_EQ(paletteOpened, c.palette);
    }
}

// A keyboard-type barcode reader takes a key that comes inside its window of time; the key then
// chooses no tool.
TEST_F(KeysTest, TheBarcodeReaderTakesItsKeysFirst) {
    struct Case {
        SInt32 reading;
        UInt32 when;
        bool taken;
    };
    for (Case c :
         {Case{kKeyboardReaderOn, 12, true}, Case{kKeyboardReaderOn, 0, false}, Case{0, 12, false}}) {
        SCOPED_TRACE(testing::Message() << c.reading << " at " << c.when);
        prefs::write<SInt32>(kPrefBarcodeReading, c.reading);
        onlyOn({app::kButtonSelect});
        gNowTool = kNoTool;
        app::shortCutKeys('7', c.when);
        EXPECT_EQ(gNowTool, c.taken ? kNoTool : 3);
        app::shortCutKeys('7', 0); // empties the reader's buffer
    }
    // The lone digit the reader took stays its button's menu shortcut once the reader's window is
    // over: taken here, so that no later pass presses that button.
    FakeClock later;
    later.advanceSeconds(1);
    getMenuShortcutKey();
}

TEST_F(KeysTest, PackEditingTabWalksTheVisibleObjects) {
    ui::CMainWindow main;
    gMainWindowClass = &main;
    main.setMainMode(3);
    // pack, member, hidden, member-last
    std::vector<OBJ**> o;
    for (int i = 0; i < 4; ++i) o.push_back(newObj());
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
    holdShift();
    app::shortCutKeys(27, 0);
    EXPECT_EQ(main.mainMode(), 0);
}

// The inspection name: the applied variation's for the main window, else the window's title.
TEST(InspectionName, OfTheMainWindowIsTheVariationsName) {
    hooks::Hooks<WindowToolkitHooks>::Scoped toolkit;
    hooks::Hooks<WindowToolkitHooks>::get().windowTitle = [](WindowRef w) {
        return w == nullptr ? std::string() : std::string("title");
    };
    auto& variation = files::ModelVariation::defaultObject();
    int window = 0;
    const WindowRef other = reinterpret_cast<WindowRef>(&window);
    int mainStorage = 0;
    ScopedValue<WindowRef> mainWindow{gMainWin, reinterpret_cast<WindowRef>(&mainStorage)};
    variation.setVariationPath(std::nullopt);
    EXPECT_EQ(files::GetInspectionName(gMainWin, 1), "title");
    variation.setVariationPath(std::string("/programs/Board_varA.mvf"));
    EXPECT_EQ(files::GetInspectionName(gMainWin, 1), "Board_varA.mvf");
    EXPECT_EQ(files::GetInspectionName(gMainWin, 0), "Board_varA");
    EXPECT_EQ(files::GetInspectionName(other, 1), "title");
    variation.setVariationPath(std::nullopt);
}

} // namespace
} // namespace q7n::test
