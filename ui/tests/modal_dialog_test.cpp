// The older modal dialogs: where nested and centred dialogs land, what ends Loop, and the idle
// alerts' answers and alarm (on the simulated controller board).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/machine_hooks.h"
#include "machine/pcb_sensor.h"
#include "platform/resources/resources.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/dialog_items.h"
#include "tests/support/command_buttons_stand_in.h"
#include "tests/support/scoped_value.h"
#include "tests/support/test_support.h"
#include "ui/modal_dialog.h"
#include "ui/modal_state.h"
#include "ui/shell_port.h"
#include "ui/tests/fixed_display.h"
#include "ui/tests/simulated_line.h"
#include "ui/text_alert.h"

namespace {

using namespace q7n::ui;
using q7n::hooks::Hooks;

// Modal dialogs are built from a two-button layout written to a temporary folder, placed on a
// screen of known size, and driven without a user. Global variables set before construction choose
// the layout, position and visibility, so a test sets them first and then creates the dialog. Loop
// calls the shell's event hook, which runs the test's pass function; that function feeds a key or
// a serial code to the dialog. The idle alert tests add a simulated machine line and a command
// row. The text alert tests switch to the application's own layout and also check the window's
// port.
constexpr short kDialog = 200;

// Dialog 200 at content (100, 100)–(300, 400): OK, Cancel, a message text, a second text.
struct ModalFixture : ::testing::Test {
    q7n::test::TempRoot root;
    Hooks<ShellPort>::Scoped shell;
    // A centred dialog 300 pixels wide starts at (2000 - 300) / 2 = 850 on this screen.
    q7n::test::FixedDisplay screen{2000, 1000};
    // May stay empty: the hook tests it before calling, and a test that never enters Loop leaves
    // it unset.
    std::function<void()> pass; // what one event pass of Loop does
    int passes = 0;

    void SetUp() override {
        const auto folder = root.path() / "res";
        std::filesystem::create_directories(folder / "DLOG");
        std::filesystem::create_directories(folder / "DITL");
        // Bounds run top, left, bottom, right, so the content is 300 wide and 200 high. The cancel
        // entry names the item that Escape answers.
        std::ofstream(folder / "DLOG" / "200.json") << R"({"bounds": [100, 100, 300, 400], "cancel": 2})";
        // Items count from 1 in this order, and their rectangles are relative to the content: OK
        // is item 1, 70 pixels wide, and Cancel is item 2.
        std::ofstream(folder / "DITL" / "200.json") << R"([
            {"kind": 4, "rect": [160, 220, 180, 290], "text": "OK"},
            {"kind": 4, "rect": [160, 120, 180, 190], "text": "Cancel"},
            {"kind": 8, "rect": [10, 60, 60, 290], "text": ""},
            {"kind": 8, "rect": [70, 60, 120, 290], "text": ""}])";
        q7n::res::setFolder(folder);
        // The pass is counted before the test's function runs, so that function sees passes == 1
        // on its first call.
        shellPort().eventLoop2 = [this] {
            // A loop that nothing ends would hang the test: end it with a code no case expects.
            if (++passes > 100) gSerialReturnItem = 67;
            if (pass) pass();
            return Boolean(true);
        };
        gAlertDialogResNo = kDialog;
    }
    // The test's local dialogs are gone by now, so a count other than 0 means a destructor did not
    // undo its constructor's increment. The return code is global and is cleared for the next
    // test.
    void TearDown() override {
        q7n::res::setFolder({});
        EXPECT_EQ(gAlertDialogCount, 0);
        gSerialReturnItem = 0;
    }
    // The character goes into the low bits of the message. The cast through unsigned char keeps a
    // code above 127 from being sign-extended into the higher bits.
    static EventRecord key(char c) {
        EventRecord e{};
        e.what = keyDown;
        e.message = UInt32(static_cast<unsigned char>(c));
        return e;
    }
};

// The offset follows the number of dialogs already open: content starts at 100, then 108, then
// 116, both across and down. They are destroyed newest first, as nested dialogs would end.
TEST_F(ModalFixture, NestedDialogsLandEightAndSixteenPixelsOff) {
    auto first = std::make_unique<CModalDialog>();
    auto second = std::make_unique<CModalDialog>();
    auto third = std::make_unique<CModalDialog>();
    const CModalDialog* dialogs[] = {first.get(), second.get(), third.get()};
    for (int i = 0; i < 3; ++i) {
        const Rect& c = dialogs[i]->window()->content;
        EXPECT_EQ(c.left, 100 + 8 * i) << i;
        EXPECT_EQ(c.top, 100 + 8 * i) << i;
        EXPECT_TRUE(dialogs[i]->window()->visible);
    }
    EXPECT_EQ(gAlertDialogCount, 3);
    third.reset();
    second.reset();
    EXPECT_EQ(gAlertDialogCount, 1);
    first.reset();
}

TEST_F(ModalFixture, MinusOnePointCentresAndIsResetOnDestruction) {
    gAlertDialogPoint = Point{-1, -1};
    {
        CModalDialog centred;
        // Centring is measured on the structure, the window with its frame, while the nesting and
        // offset tests measure the content.
        const Rect& s = centred.window()->structure;
        EXPECT_EQ(s.left, (2000 - (s.right - s.left)) / 2);
        EXPECT_EQ(s.top, (1000 - (s.bottom - s.top)) / 2);
        // Only the destructor consumes the point: a dialog nested meanwhile is centred too.
        EXPECT_EQ(gAlertDialogPoint.h, -1);
    }
    EXPECT_EQ(gAlertDialogPoint.h, 0);
    EXPECT_EQ(gAlertDialogPoint.v, 0);
    CModalDialog plain;
    EXPECT_EQ(plain.window()->content.left, 100);
}

TEST_F(ModalFixture, OtherPlacements) {
    // A point other than (-1, -1) is an offset from the layout's position: left is 100 - 20 = 80
    // and top is 100 + 30 = 130.
    gAlertDialogPoint = Point{30, -20}; // v, h
    {
        CModalDialog moved;
        EXPECT_EQ(moved.window()->content.left, 80);
        EXPECT_EQ(moved.window()->content.top, 130);
    }
    // This flag both hides and centres the dialog, whereas gAlertShowlater hides it and leaves it
    // in place. Both are already cleared while the dialog lives, so they serve one construction.
    gAlertNoShow = true;
    {
        CModalDialog hidden;
        EXPECT_FALSE(hidden.window()->visible);
        EXPECT_EQ(hidden.window()->structure.left, (2000 - 300) / 2);
        EXPECT_FALSE(gAlertNoShow);
    }
    gAlertShowlater = true;
    {
        CModalDialog later;
        EXPECT_FALSE(later.window()->visible);
        EXPECT_EQ(later.window()->content.left, 100);
        EXPECT_FALSE(gAlertShowlater);
    }
}

// A dialog whose items never end it by themselves.
class Silent : public CModalDialog {
public:
    std::vector<short> hits;
    // Answering 0 means that any end of Loop must come from the key or serial handling and not
    // from the item.
    Boolean HandleItemHit(short item) override {
        hits.push_back(item);
        return 0;
    }
};

TEST_F(ModalFixture, ReturnEnterAndEscapeEndLoopWhateverTheItemAnswers) {
    const struct {
        char key;
        short result;
    } cases[] = {{13, 1}, {3, 1}, {27, 2}};
    // The pass function is set anew each round because it holds that round's dialog and case by
    // reference.
    for (const auto& c : cases) {
        Silent dialog;
        pass = [&] {
            EventRecord e = key(c.key);
            dialog.HandleKeyDown(e);
        };
        EXPECT_EQ(dialog.Loop(), c.result) << int(c.key);
        EXPECT_EQ(dialog.hits, std::vector<short>{c.result});
    }
}

TEST_F(ModalFixture, ReturnCodeOrAcceptedBoardCodeEndsLoopWith67) {
    // The board sensor waiting for a board (state 0) accepts the board-in letter 'A'; without the
    // sensor no letter is accepted.
    const struct {
        short code;
        SInt32 hasSensor;
        int passesNeeded;
        SInt32 sensorAfter;
    } cases[] = {
        {67, 0, 1, 0},
        {'A', 1, 1, 3},
        // Neither the return code nor accepted: the loop goes on until the key ends it.
        {'A', 0, 2, 0},
        {'B', 1, 2, 0},
        {0, 1, 2, 0},
    };
    // An accepted letter is reported as 67, not as itself: 'A' with a sensor ends Loop on pass 1
    // and moves the state from 0 to 3. Without a sensor 'A' is ignored, so pass 2 sends Return and
    // Loop gives 1.
    for (const auto& c : cases) {
        q7n::test::ScopedValue<SInt32> sensor{gMMCBHasPCBCheckSensor, c.hasSensor};
        q7n::test::ScopedValue<SInt32> state{gPCBCheckSensorOn, 0};
        Silent dialog;
        // The pass function tells the first pass from the second by this count, so it must restart
        // for each case.
        passes = 0;
        pass = [&] {
            if (passes == 1) {
                gSerialReturnItem = c.code;
            } else {
                // With the code cleared, the Return key is the one thing left that can end this
                // pass.
                gSerialReturnItem = 0;
                EventRecord e = key(13);
                dialog.HandleKeyDown(e);
            }
        };
        EXPECT_EQ(dialog.Loop(), c.passesNeeded == 1 ? 67 : 1) << c.code;
        EXPECT_EQ(passes, c.passesNeeded);
        EXPECT_EQ(gPCBCheckSensorOn, c.sensorAfter) << c.code;
    }
}

TEST_F(ModalFixture, ConstructionClearsTheStoredReturnCode) {
    // A code left over from an earlier dialog would otherwise end the next Loop before its user
    // had answered.
    gSerialReturnItem = 67;
    Silent dialog;
    EXPECT_EQ(gSerialReturnItem, 0);
}

// The command row runs (6) and its pause button is recorded; the machine's alarm goes to the
// simulated board.
struct IdleAlertFixture : ModalFixture {
    q7n::test::SimulatedLine line;
    Hooks<q7n::machine::ShellHooks>::Scoped machineShell;
    Hooks<AlertServices>::Scoped alerts;
    int pauses = 0;
    q7n::test::CommandButtonsStandIn commandRow;
    void SetUp() override {
        ModalFixture::SetUp();
        gVelkoraInlineType = 1; // the line puts it back
        commandRow.onCommandJob = [] { return short(6); };
        commandRow.onPause = [this] { ++pauses; };
    }
};

// Escape gives 1 here, where the plain dialog gives its cancel item 2.
TEST_F(IdleAlertFixture, EveryEndingKeyAnswersItemOne) {
    for (char k : {char(13), char(3), char(27)}) {
        // The sent lines are compared as a whole, so those of the previous key must not remain.
        line.clear();
        pauses = 0;
        {
            // The error signal is on while the alert lives. The inner scope destroys it before the
            // sent lines and the cleared signal are checked.
            CIdleAlert alert;
            EXPECT_EQ(alert.command(), 6);
            EXPECT_EQ(pauses, 1);
            EXPECT_TRUE(readErrorSignal());
            pass = [&] {
                EventRecord e = key(k);
                alert.HandleKeyDown(e);
            };
            EXPECT_EQ(alert.Loop(), 1) << int(k);
        }
        // The last string is split because a hex escape takes every hex digit after it: written
        // together, \x02E would be the single character 0x2E.
        EXPECT_EQ(line.lines(4), (std::vector<std::string>{"\x02RRB", "\x02RR0", "B05",
                                                           "\x02"
                                                           "E"}))
            << int(k);
        EXPECT_FALSE(readErrorSignal());
    }
}

// HandleItemHit answers false both times; the difference shows in result(). Item 4 comes first,
// while the result is still 0, so that an unwanted change would be seen.
TEST_F(IdleAlertFixture, ItemsOneToThreeEndTheAlertOthersDoNot) {
    CIdleCaution2 alert;
    EXPECT_FALSE(alert.HandleItemHit(4));
    EXPECT_EQ(alert.result(), 0);
    EXPECT_FALSE(alert.HandleItemHit(3));
    EXPECT_EQ(alert.result(), 3);
}

TEST_F(IdleAlertFixture, MessageGoesToEachClassItsItem) {
    // These are Pascal strings, whose first byte is the length. SetParam's first two join into one
    // message: 6 + 6 characters give "Board jammed".
    const unsigned char a[] = "\x06"
                              "Board ";
    const unsigned char b[] = "\x06jammed";
    const unsigned char yes[] = "\x03Yes";
    const unsigned char none[] = "\x00";
    auto text = [](CModalDialog& d, short item) {
        char buffer[256] = {};
        getItemStr(d.dialog(), item, buffer);
        return std::string(buffer);
    };
    {
        CIdleNote note;
        note.SetParam(a, b, none, none);
        EXPECT_EQ(text(note, 3 - 1), "Board jammed");
    }
    {
        CIdleCaution3 caution;
        caution.SetParam(a, b, none, none);
        EXPECT_EQ(text(caution, 4), "Board jammed");
    }
    {
        CIdleCaution22 caution;
        caution.SetParam(a, b, yes, none);
        EXPECT_EQ(text(caution, 3), "Board jammed");
        EXPECT_EQ(text(caution, 1), "Yes");
        // The empty fourth string leaves the button's title from the layout.
        EXPECT_EQ(text(caution, 2), "Cancel");
    }
}

} // namespace

namespace {

TEST_F(IdleAlertFixture, LongButtonTitlesWidenToTheLeftAndPushTheOtherButton) {
    const unsigned char none[] = "\x00";
    const unsigned char longTitle[] = "\x1E"
                                      "Return the stage to its origin";
    const unsigned char shortTitle[] = "\x02"
                                       "No";
    // The title needs its own width plus 32 pixels in all; the assertion stops the test if the
    // font makes it fit, since nothing would then move.
    const int need = StringWidth(longTitle) + 32;
    ASSERT_GT(need, 70) << "the title must not fit the 70-pixel button";
    // Halving and doubling rounds the growth down to an even number: a need of 171 exceeds 70 by
    // 101, and the button grows by 100.
    const short grow = short(2 * ((need - 70) / 2));
    CIdleCaution22 alert;
    alert.SetParam(none, none, longTitle, shortTitle);
    Rect one{}, two{};
    getDPItemRect(alert.dialog(), 1, &one);
    getDPItemRect(alert.dialog(), 2, &two);
    EXPECT_EQ(one.right, 290);
    // The right edge stays at 290, so all the growth goes left. Button 2 shifts by the same
    // amount, which keeps the 30-pixel gap between 190 and 220.
    EXPECT_EQ(one.left, 220 - grow);
    // Button 2 keeps its width (its title fits) and moves left by as much.
    EXPECT_EQ(two.left, 120 - grow);
    EXPECT_EQ(two.right, 190 - grow);
}

} // namespace

namespace {

// Answers clicks as told: a returned number, or a result it sets itself.
class Scripted : public CModalDialog {
public:
    Boolean answer = 0;
    // Zero leaves fResult alone; another value is stored as a side effect of the click, apart from
    // what HandleItemHit returns.
    short setsResult = 0;
    Boolean HandleItemHit(short item) override {
        if (item == 1 && setsResult) fResult = setsResult;
        return item == 1 ? answer : 0;
    }
};

TEST_F(ModalFixture, ClickResultIsTheAnswerOrTheResultAlreadySetInEightBits) {
    const struct {
        Boolean answer;
        short setsResult;
        short result;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 5, 5}, {1, 300, 44}};
    // A result already set wins over the answer but is cut to eight bits: 300 - 256 = 44, even
    // though the answer is 1. With an answer of 0, a set result of 5 still counts.
    for (const auto& c : cases) {
        Scripted dialog;
        dialog.answer = c.answer;
        dialog.setsResult = c.setsResult;
        // The OK button's middle, in global coordinates.
        EventRecord e{};
        e.what = mouseDown;
        // Content starts at (100, 100) and the button spans 160–180 down and 220–290 across, so
        // its middle is 100 + 170 = 270 and 100 + 255 = 355.
        e.where = Point{270, 355};
        dialog.HandleClick(e);
        EXPECT_EQ(dialog.result(), c.result) << int(c.answer) << " " << c.setsResult;
    }
}

TEST_F(ModalFixture, MousePlacementOnlyWhenTheDialogStaysOnScreen) {
    const struct {
        Point mouse;
        short left, top; // content's top-left afterwards
    } cases[] = {
        {{600, 900}, 900 - 2 - 300, 600 - 2 - 200},
        {{150, 200}, 100, 100}, // would leave the screen: stays where the resource put it
    };
    // The dialog's bottom right corner goes 2 pixels above and left of the mouse: (600, 900) gives
    // left 598 and top 398. For (150, 200) left would be -102 and top -52.
    for (const auto& c : cases) {
        q7n::input::inputState().mouseMoved(c.mouse);
        // Construction clears this flag, so each round sets it again, after the mouse has moved.
        gAlertDialogMousePoint = true;
        CModalDialog dialog;
        EXPECT_EQ(dialog.window()->content.left, c.left);
        EXPECT_EQ(dialog.window()->content.top, c.top);
        EXPECT_FALSE(gAlertDialogMousePoint);
    }
    q7n::input::inputState().reset();
}

TEST_F(ModalFixture, SheetIsCentredOnItsParentsTopEdge) {
    // The odd width of 801 shows the rounding: (801 - 300) / 2 is 250, so the sheet starts at 750.
    WindowRef parent = newWindow(Rect{200, 500, 700, 1301});
    gSheetParentWindow = parent;
    {
        CModalDialog sheet;
        const Rect& s = sheet.window()->structure;
        EXPECT_EQ(s.left, 500 + (801 - 300) / 2);
        EXPECT_EQ(s.top, 200);
        EXPECT_EQ(gSheetParentWindow, nullptr);
    }
    // The parent goes after the sheet, whose scope has ended by here.
    q7n::ui::disposeWindow(parent);
}

} // namespace

namespace {

TEST_F(ModalFixture, TextAlertGrowsForItsTextBoxAndEndsOnReturn) {
    q7n::res::setFolder({}); // the application's own text alert layout
    gAlertDialogResNo = 128;
    gAlertShowlater = true;
    TextAlert alert;
    ASSERT_NE(alert.window(), nullptr);
    EXPECT_FALSE(alert.window()->visible);
    DialogRef d = alert.dialog();
    Rect ok{}, item2{}, box{};
    getDPItemRect(d, 1, &ok);
    getDPItemRect(d, 2, &item2);
    getDPItemRect(d, alert.textBoxItem(), &box);
    EXPECT_EQ(alert.textBoxItem(), 3);
    // The alert adds 100 pixels of height for its text: the button moves down from 200 to 300, the
    // box reaches 100 below item 2, and the window grows from 240 to 340.
    EXPECT_EQ(ok.top, 200 + 100);
    EXPECT_EQ(box.top, item2.top);
    EXPECT_EQ(box.bottom, item2.bottom + 100);
    EXPECT_EQ(alert.window()->content.bottom - alert.window()->content.top, 240 + 100);
    alert.setText("line one\rline two");
    char text[256] = {};
    getItemStr(d, alert.textBoxItem(), text);
    EXPECT_STREQ(text, "line one\rline two");
    EXPECT_TRUE(alert.HandleItemHit(1));
    EXPECT_FALSE(alert.HandleItemHit(2));
}

// The alert grows its window for the text box; its port grows with it, so the update erases the
// added band too and not only the layout's first size.
TEST_F(ModalFixture, TextAlertsPortGrowsWithItsWindowAndItsUpdateErasesAllOfIt) {
    q7n::res::setFolder({});
    gAlertDialogResNo = 128;
    gAlertShowlater = true;
    TextAlert alert;
    WindowRef window = alert.window();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->port, nullptr);
    const short width = short(window->content.right - window->content.left);
    const short height = short(window->content.bottom - window->content.top);
    const Rect bounds = (*GetGWorldPixMap(window->port))->bounds;
    ASSERT_EQ(bounds.bottom - bounds.top, height);
    ASSERT_EQ(bounds.right - bounds.left, width);

    // The painting and pixel calls below take no port and work on the current one, so the alert's
    // port has to be current.
    const q7n::qd::SavedPort saved(window->port);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    // Black marks every pixel first, so any part that Update misses stays black.
    PaintRect(&bounds);
    EventRecord update{};
    alert.Update(update);
    // Rows of the added band, at the left and right edges, read as the erased ground.
    RGBColor ground{};
    GetCPixel(4, 4, &ground);
    // If the erased ground were black itself, the comparisons below would pass without any
    // erasing.
    EXPECT_FALSE(ground.red == 0 && ground.green == 0 && ground.blue == 0);
    // With a height of 340 these rows are 339 and 290, both below the first 240.
    for (const Point p : {Point{short(height - 1), 0}, Point{short(height - 1), short(width - 1)},
                          Point{short(height - 50), short(width / 2)}}) {
        RGBColor c{};
        // GetCPixel takes across before down, the reverse of a Point's order.
        GetCPixel(p.h, p.v, &c);
        EXPECT_TRUE(c.red == ground.red && c.green == ground.green && c.blue == ground.blue)
            << p.h << "," << p.v;
    }
}

TEST_F(ModalFixture, TextAlertFunctionRunsUntilOk) {
    q7n::res::setFolder({});
    // textAlert makes its dialog itself, so the test can reach it only through the front window;
    // the cast gives null when that window's object is of another kind.
    pass = [] {
        // Whatever dialog is in front answers the key, as the shell's event pass would route it.
        if (auto* object = dynamic_cast<CModalDialog*>(windowObject(FrontWindow()))) {
            EventRecord e = key(13);
            object->HandleKeyDown(e);
        }
    };
    const unsigned char title[] = "\x05Notes";
    EXPECT_EQ(textAlert("Long text", title), 0);
    // A low count shows that the key ended the alert and not the guard, which steps in after 100
    // passes.
    EXPECT_LE(passes, 2);
}

} // namespace
