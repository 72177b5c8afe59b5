// Keyboard, mouse, cursors and pop-up menus on scripted input and a fake clock.
#include <gtest/gtest.h>

#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/scripted_input.h"
#include "platform/ui/keyboard_mouse.h"

namespace {

using q7n::input::InputFeed;
using q7n::test::ScriptedInput;

// The cursor globals outlive a single test, so SetUp zeroes them; without that, a replacement
// arrow or an assigned cursor from an earlier case would change what the next one sees.
class KeyboardMouse : public ::testing::Test {
protected:
    void SetUp() override {
        gCursorType = 0;
        gReplacementOfArrow = 0;
        gReviewMouseCursorAssigned = 0;
        SetPort(nullptr);
    }
    // Members are built in this order and destroyed in reverse, so the hook scope is in place
    // before the script starts and lasts until the script is gone.
    q7n::hooks::Hooks<q7n::ui::UiInputHooks>::Scoped uiInput;
    ScriptedInput script;
    // A reference, not a copy: keys and moves fed through it are what the tested calls read.
    q7n::input::InputState& state = q7n::input::inputState();
};

// Ties a key code to the word of the key map that holds it and to its bit in that word.
struct KeyBit {
    int key;
    int group;
    UInt32 mask;
};

TEST_F(KeyboardMouse, KeyMapBitPositions) {
    // Key k sits in byte k / 8 at bit k % 8, and four bytes form a word with the first byte on
    // top. Key 0 is byte 0, bit 0, so word 0 reads 0x01000000; key 31 is byte 3, bit 7, giving
    // 0x00000080; key 71 is byte 8, bit 7, the top bit of word 2.
    const KeyBit table[] = {
        {55, 1, kKeyMaskCommand},    {56, 1, kKeyMaskShift},       {57, 1, kKeyMaskCapsLock},
        {58, 1, kKeyMaskOption},     {59, 1, kKeyMaskControl},     {49, 1, kKeyMaskSpace},
        {123, 3, kKeyMaskLeftArrow}, {124, 3, kKeyMaskRightArrow}, {125, 3, kKeyMaskDownArrow},
        {126, 3, kKeyMaskUpArrow},   {0, 0, 0x01000000},           {31, 0, 0x00000080},
        {71, 2, 0x80000000},
    };
    for (const KeyBit& k : table) {
        state.keyPressed(k.key);
        EXPECT_EQ(q7n::ui::keyGroupWord(k.group), k.mask) << k.key;
        // The other three words must stay zero, which catches a key that lands in two places.
        for (int g = 0; g < 4; ++g) {
            if (g != k.group) {
                EXPECT_EQ(q7n::ui::keyGroupWord(g), 0u) << k.key;
            }
        }
        KeyMap map;
        GetKeys(map);
        // GetKeys is checked byte by byte because the raw map keeps memory order, whatever way a
        // word is assembled from it.
        const auto* bytes = reinterpret_cast<const UInt8*>(map);
        EXPECT_EQ(bytes[k.key / 8], UInt8(1u << (k.key % 8))) << k.key;
        // Released before the next row, or the zero checks on the other words would fail.
        state.keyReleased(k.key);
    }
    state.keyPressed(200); // not a key code: ignored
    for (int g = 0; g < 4; ++g) EXPECT_EQ(q7n::ui::keyGroupWord(g), 0u);
}

TEST_F(KeyboardMouse, KeyCombinations) {
    EXPECT_EQ(checkKey(kKeyMaskCommand | kKeyMaskShift), 0u);
    state.keyPressed(55);
    state.keyPressed(65); // keypad decimal point
    EXPECT_TRUE(getCommandPeriod());
    // checkKey gives back the held part of the mask rather than a yes or no: Shift is asked for
    // but up, so the Command bit comes back alone.
    EXPECT_EQ(checkKey(kKeyMaskCommand | kKeyMaskShift), kKeyMaskCommand);
    state.keyReleased(65);
    EXPECT_FALSE(getCommandPeriod());
    // Code 47 serves as the period as well as 65; Command has been down since the start of the
    // test.
    state.keyPressed(47);
    EXPECT_TRUE(getCommandPeriod());
    state.allReleased();
    state.keyPressed(31);
    // One of the two keys is not enough: 31 and 40 must be down together.
    EXPECT_FALSE(checkKey_ok());
    state.keyPressed(40);
    EXPECT_TRUE(checkKey_ok());
    state.keyPressed(45);
    state.keyPressed(5);
    // 31 and 40 are still held here, so extra keys do not spoil the 45 and 5 combination.
    EXPECT_TRUE(checkKey_ng());
    state.allReleased();
    EXPECT_EQ(checkHelpKey(0xFFFFFFFF), 0u);
    state.keyPressed(63);
    EXPECT_EQ(checkHelpKey(0x80000000), 0x80u); // fn when none of the mask is held
    // 63 stays down, which shows that a held key from the mask takes precedence over the 0x80
    // answer.
    state.keyPressed(71);
    EXPECT_EQ(checkHelpKey(0x80000000), 0x80000000u);
    EXPECT_EQ(IsClearKey(), 1);
}

TEST_F(KeyboardMouse, SpaceHeldOrReleasedEarly) {
    script.at(0, [](InputFeed& f) { f.keyPressed(49); });
    script.at(30, [](InputFeed& f) { f.keyReleased(49); });
    // The wait itself moves the fake clock, so the release has to be scripted before the call.
    EXPECT_FALSE(getSpaceKeyStillDown(60));
    EXPECT_LT(script.elapsed(), 35u); // returned at the release, not after 60 ticks

    script.at(script.elapsed() + 1, [](InputFeed& f) { f.keyPressed(49); });
    script.at(script.elapsed() + 100, [](InputFeed& f) { f.keyReleased(49); });
    // Two ticks carry the clock past the press at +1, so the key is already down when the wait
    // begins. The release at +100 lies beyond the 60 ticks asked for, hence true.
    script.tick(2);
    EXPECT_TRUE(getSpaceKeyStillDown(60));
    EXPECT_FALSE(getSpaceKey(false));
}

TEST_F(KeyboardMouse, DoubleClicksOnTheFakeClock) {
    state.mouseMoved(Point{100, 100});
    script.tick(100);
    // A call that finds no pair becomes the first click of the next one, so the waits below are
    // measured from call to call: 10 ticks is a pair, 40 is not.
    EXPECT_FALSE(doubleClickCheck());
    script.tick(10);
    EXPECT_TRUE(doubleClickCheck());
    script.tick(10);
    EXPECT_FALSE(doubleClickCheck()); // the remembered point was cleared
    script.tick(40);
    EXPECT_FALSE(doubleClickCheck()); // too late: a first click again
    script.tick(29);
    // The point moves 3 pixels down, one more than the limit, after a shorter wait than the 40
    // ticks refused above.
    state.mouseMoved(Point{103, 100});
    EXPECT_FALSE(doubleClickCheck()); // moved beyond 2 pixels
}

TEST_F(KeyboardMouse, CursorReplacementAndAssignedControls) {
    EXPECT_EQ(ReplacementOfArrow(128), 0);
    // Asking for the arrow yields the replacement in three places: the return value, the stored
    // type and the cursor shown.
    EXPECT_EQ(setCursor(0), 128);
    EXPECT_EQ(getCursorType(), 128);
    EXPECT_EQ(state.shownCursor(), 128);
    // While this flag is set, setCursor(4) leaves both the stored type and the shown cursor at
    // 128.
    gReviewMouseCursorAssigned = 1;
    setCursor(4);
    EXPECT_EQ(getCursorType(), 128);
    EXPECT_EQ(state.shownCursor(), 128);
    gReviewMouseCursorAssigned = 0;
    EXPECT_EQ(ReplacementOfArrow(0), 0); // removal shows the arrow at once
    EXPECT_EQ(state.shownCursor(), 0);
    EXPECT_EQ(setCursor(0), 0);
    // The toolbox calls show their cursors through the same service.
    SetCursor(*GetCursor(watchCursor));
    EXPECT_EQ(state.shownCursor(), watchCursor);
    InitCursor();
    EXPECT_EQ(state.shownCursor(), 0);
}

TEST_F(KeyboardMouse, TimerCursorCyclesOneStepPer31Ticks) {
    timerCursorSetUp();
    std::vector<short> shown;
    std::vector<UInt32> when;
    // The first cursor comes at tick 151 and eight more follow 31 ticks apart, the last at 151 +
    // 248 = 399. The loop ends at tick 429, one short of the next change at 430, so nine entries
    // are recorded.
    for (int t = 0; t < 150 + 31 * 9; ++t) {
        script.tick();
        const short before = gCursorType;
        const UInt32 changesBefore = UInt32(shown.size());
        timerCursor();
        if (gCursorType != before || (shown.empty() && gCursorType == 4)) {
            if (shown.size() == changesBefore) {
                shown.push_back(gCursorType);
                when.push_back(script.elapsed());
            }
        }
    }
    const std::vector<short> expected = {4, 201, 202, 203, 204, 205, 206, 207, 4};
    EXPECT_EQ(shown, expected);
    ASSERT_EQ(when.size(), expected.size());
    EXPECT_EQ(when[0], 151u);
    for (std::size_t i = 1; i < when.size(); ++i) EXPECT_EQ(when[i] - when[i - 1], 31u);
}

TEST_F(KeyboardMouse, TenKeyCodesForCharacters) {
    // A code passed in comes back unchanged here; the table passes 0, so its answers come from the
    // character.
    EXPECT_EQ(code2TenKeyCode(0x1234, '5'), 0x1234);
    // The key code sits in the second byte: '.' gives 0x4100, which is 65 * 256, the keypad
    // decimal point used above.
    const std::pair<char, long> table[] = {{',', 0x5F00}, {'.', 0x4100}, {'0', 0x5200}, {'7', 0x5900},
                                           {'8', 0x5B00}, {'9', 0x5C00}, {'a', 0}};
    for (auto [ch, code] : table) EXPECT_EQ(code2TenKeyCode(0, ch), code) << ch;
}

TEST_F(KeyboardMouse, PictureColumnReturnsTheCellOfTheRelease) {
    // Column with its top-left at v 40, h 50 (points are v, h): cells 36 high; the button is
    // down, the mouse moves to the second cell and is released there.
    state.buttonPressed(Point{45, 60});
    script.at(3, [](InputFeed& f) { f.mouseMoved(Point{85, 60}); });
    script.at(6, [](InputFeed& f) { f.buttonReleased(Point{85, 60}); });
    // The cells span v 40 to 76 and 76 to 112, so the release at v 85 picks item 2 although the
    // press was in the first.
    EXPECT_EQ(myPopUpPicMenu(Point{40, 50}, "128\r129\r", 1), 2);
    state.buttonPressed(Point{45, 60});
    script.at(script.elapsed() + 2, [](InputFeed& f) { f.buttonReleased(Point{300, 300}); });
    EXPECT_EQ(myPopUpPicMenu(Point{40, 50}, "128\r129\r", 1), 0); // released outside
}

TEST_F(KeyboardMouse, FullerColumnTimesOutWithoutMovement) {
    PicHandle pictures[3] = {nullptr, nullptr, nullptr};
    // With no items the call returns 0 without needing a scripted event.
    EXPECT_EQ(myPopUpPicMenu(Point{0, 0}, pictures, 0, 1, nullptr), 0);
    const short mode = 2;
    state.mouseMoved(Point{60, 50}); // over the first cell (the column is kept below the menu bar)
    const UInt32 start = script.elapsed();
    EXPECT_EQ(myPopUpPicMenu(Point{0, 40}, pictures, 3, 1, &mode), 0);
    // No button event is scripted, so tracking can end here through its own time limit alone.
    EXPECT_GT(script.elapsed() - start, 600u);
    // Button up at the start: the press over the third cell ends the tracking with item 3.
    state.mouseMoved(Point{100, 50});
    script.at(script.elapsed() + 5, [](InputFeed& f) { f.buttonPressed(Point{100, 50}); });
    script.at(script.elapsed() + 9, [](InputFeed& f) { f.buttonReleased(Point{100, 50}); });
    EXPECT_EQ(myPopUpPicMenu(Point{0, 40}, pictures, 3, 1, &mode), 3);
    EXPECT_EQ(getCursorType(), 189); // a marked item other than the first in mode 2
    // Tracking has consumed both the press and the release, so neither is left to act as a click
    // for the next reader.
    EXPECT_FALSE(state.hasButtonEvent());
}

TEST_F(KeyboardMouse, MouseEventsAndClicks) {
    state.mouseMoved(Point{20, 20});
    script.at(5, [](InputFeed& f) { f.mouseMoved(Point{20, 30}); });
    // A move is reported as 250 and a press as mouseDown, so the caller can tell them apart.
    EXPECT_EQ(waitMouseEvent(), 250);
    script.at(script.elapsed() + 2, [](InputFeed& f) { f.buttonPressed(Point{20, 30}); });
    EXPECT_EQ(waitMouseEvent(), mouseDown);
    script.at(script.elapsed() + 2, [](InputFeed& f) { f.buttonReleased(Point{21, 31}); });
    // The press was taken by waitMouseEvent, so waitClick ends on the release and returns that
    // point, v 21 rather than the 20 of the press.
    const Point p = waitClick();
    EXPECT_EQ(p.v, 21);
    EXPECT_FALSE(state.hasButtonEvent());
    // getMouseEvent: a press and a release in place is a click (2), then stays 2.
    state.buttonPressed(Point{21, 31});
    EXPECT_EQ(getMouseEvent(0), 0);
    state.buttonReleased(Point{22, 31});
    // The release is one pixel below the press and still counts as in place.
    EXPECT_EQ(getMouseEvent(1), 2);
    EXPECT_EQ(getMouseEvent(1), 2);
    rePositionCursor(Point{5, 6});
    EXPECT_EQ(state.mouse().v, 5);
}

} // namespace
