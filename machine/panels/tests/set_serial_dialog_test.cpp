// The reader's line-settings dialog driven through its window: the radio buttons a stored word
// turns on (in the model and on the Qt widgets), clicks and OK storing only bits 0 to 4, Cancel
// and Escape leaving the preference record alone, and one dialog however often it is opened.
#include <gtest/gtest.h>

#include <QRadioButton>

#include <string>
#include <vector>

#include "machine/panels/set_serial_dialog.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/dialog_items.h"
#include "ui/panels/tests/panels_test_support.h"
#include "ui/qt/window_host_impl.h"
#include "ui/window.h"

namespace {

using namespace q7n::machine;

// The cases below list the radio items as 3 to 11 without a gap, so a loop from the first to the
// last visits each button and gives the lists in ascending order, as the expected ones are
// written.
constexpr short kFirstRadio = kSetSerial9600;
constexpr short kLastRadio = kSetSerialKeepTopBit;

// Gives each test a zeroed preference record to open the dialog on. The tests reach the dialog
// through gSetSerial, which is null again once the dialog has closed, so one test can open and
// close it many times over the same record.
class SetSerialDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::test::ensureApplication();
        gPreH = NewHandleClear(kPrefersSize);
    }
    // The dialog goes before the record it was opened on. Deleting it also sets gSetSerial to
    // null, so the next test starts without a stale pointer; after a test that closed its dialog
    // this deletes null, which does nothing.
    void TearDown() override {
        delete gSetSerial;
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }

    static void storeWord(SInt32 w) { q7n::prefs::write<SInt32>(kPrefBarcodePort2, w); }
    static SInt32 storedWord() { return q7n::prefs::read<SInt32>(kPrefBarcodePort2); }

    // A mouse press in the middle of an item, as the window receives it.
    static void click(short item) {
        // A failed ASSERT returns from this helper only, not from the test that called it, so a
        // test that goes on to use gSetSerial checks the pointer itself.
        ASSERT_NE(gSetSerial, nullptr);
        Rect r{};
        getDPItemRect(gSetSerial->dialog(), item, &r);
        const Rect content = gSetSerial->window()->content;
        EventRecord e{};
        e.what = mouseDown;
        // Item rectangles are relative to the window's content, so its corner is added: with
        // content.top 100 and an item from 20 to 40 the press lands at 100 + 30 = 130.
        e.where =
            Point{short(content.top + (r.top + r.bottom) / 2), short(content.left + (r.left + r.right) / 2)};
        gSetSerial->HandleMouseDown(e);
    }
    static void key(char c) {
        ASSERT_NE(gSetSerial, nullptr);
        EventRecord e{};
        e.what = keyDown;
        // The cast to an unsigned byte keeps a character above 127 from being sign-extended into
        // the higher bits of the message.
        e.message = UInt8(c);
        gSetSerial->HandleKeyDown(e);
    }
    // The radio buttons that are on, in item order, as the model holds them.
    static std::vector<short> radiosOn() {
        std::vector<short> on;
        for (short i = kFirstRadio; i <= kLastRadio; ++i)
            if (getRadioButton(gSetSerial->dialog(), i)) on.push_back(i);
        return on;
    }
    // The same as the window shows them.
    static std::vector<short> radiosShown() {
        std::vector<short> on;
        for (short i = kFirstRadio; i <= kLastRadio; ++i) {
            // An item without a widget, or with one of another class, gives null here and is left
            // out, so the comparison with the expected list fails instead of the test crashing.
            auto* b = qobject_cast<QRadioButton*>(q7n::ui::host::itemWidget(gSetSerial->window(), i));
            if (b && b->isChecked()) on.push_back(i);
        }
        return on;
    }
};

// A stored word and the items it turns on, one per group in the order rate, parity, data bits, top
// bit.
struct WordRadios {
    SInt32 word;
    std::vector<short> on;
};

// Each word is checked three ways: the model, the widgets and setSerialRadiosOf must name the same
// four items. 0x01F sets all five low bits and gives 4, 7, 9 and 10; 0x400 sets none of them and
// gives the same buttons as 0x000.
TEST_F(SetSerialDialogTest, TheStoredWordTurnsOnOneRadioButtonPerGroup) {
    // Both parity bits read as even parity; 115200 bit/s (0x201) shows as the faster rate; a
    // higher-rate bit without bit 0 is 9600.
    const WordRadios cases[] = {
        {0x000, {3, 5, 8, 11}}, {0x001, {4, 5, 8, 11}}, {0x002, {3, 6, 8, 11}}, {0x004, {3, 7, 8, 11}},
        {0x006, {3, 7, 8, 11}}, {0x008, {3, 5, 9, 11}}, {0x010, {3, 5, 8, 10}}, {0x201, {4, 5, 8, 11}},
        {0x400, {3, 5, 8, 11}}, {0x01F, {4, 7, 9, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        storeWord(c.word);
        OpenSetSerial(nullptr);
        ASSERT_NE(gSetSerial, nullptr);
        EXPECT_TRUE(gSetSerial->window()->visible);
        EXPECT_EQ(radiosOn(), c.on);
        EXPECT_EQ(radiosShown(), c.on);
        const SetSerialRadios r = setSerialRadiosOf(c.word);
        EXPECT_EQ((std::vector<short>{r.rate, r.parity, r.dataBits, r.topBit}), c.on);
        // Escape has to close the dialog before the next case, because opening while one is up
        // keeps that dialog and its word.
        key(27);
        EXPECT_EQ(gSetSerial, nullptr);
    }
}

// A stored word, the radio items clicked in this order, and the word expected in the record after
// OK.
struct Clicks {
    SInt32 stored;
    std::vector<short> clicks;
    SInt32 afterOK;
};

// The clicks change bits 0 to 4 and nothing above them: 0x7FF with 3, 5, 8 and 11 clicked loses
// 0x1F and leaves 0x7E0, and 0x7E0 with 4, 7, 9 and 10 gains 1 + 4 + 8 + 16 = 0x1D and gives
// 0x7FD.
TEST_F(SetSerialDialogTest, OKStoresTheClickedBitsAndKeepsTheHigherRateBits) {
    const Clicks cases[] = {
        {0x201, {3}, 0x200},
        {0x000, {4}, 0x001},
        {0x006, {5}, 0x000},
        {0x004, {6}, 0x002},
        {0x002, {7}, 0x004},
        {0x008, {8}, 0x000},
        {0x000, {9}, 0x008},
        {0x000, {10}, 0x010},
        {0x010, {11}, 0x000},
        {0x7FF, {3, 5, 8, 11}, 0x7E0},
        {0x7E0, {4, 7, 9, 10}, 0x7FD},
        {0x441, {6, 7, 6}, 0x443}, // the last click of a group wins
        {0x0F1, {}, 0x0F1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        storeWord(c.stored);
        OpenSetSerial(nullptr);
        for (short item : c.clicks) {
            click(item);
            ASSERT_NE(gSetSerial, nullptr) << "a radio button leaves the dialog open";
            EXPECT_TRUE(getRadioButton(gSetSerial->dialog(), item));
        }
        EXPECT_EQ(storedWord(), c.stored) << "nothing is stored before OK";
        // The dialog edits its own copy, keptWord(), so the buttons are compared with that word
        // and not with the record, which still holds the old one.
        const SetSerialRadios r = setSerialRadiosOf(gSetSerial->keptWord());
        EXPECT_EQ(radiosOn(), (std::vector<short>{r.rate, r.parity, r.dataBits, r.topBit}));
        EXPECT_EQ(radiosShown(), radiosOn());
        click(kSetSerialOK);
        EXPECT_EQ(gSetSerial, nullptr);
        EXPECT_EQ(storedWord(), c.afterOK);
    }
}

TEST_F(SetSerialDialogTest, CancelAndEscapeLeaveThePreferenceRecordAlone) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "cancel button");
        storeWord(0x203);
        OpenSetSerial(nullptr);
        for (short item : {3, 7, 9, 10}) click(item);
        ASSERT_NE(gSetSerial, nullptr);
        // From 0x203, item 3 clears bit 0 (0x202), item 7 swaps bit 1 for bit 2 (0x204), item 9
        // adds 8 (0x20C) and item 10 adds 0x10 (0x21C).
        EXPECT_EQ(gSetSerial->keptWord(), 0x21C);
        if (escape)
            key(27);
        else
            click(kSetSerialCancel);
        EXPECT_EQ(gSetSerial, nullptr);
        EXPECT_EQ(storedWord(), 0x203);
    }
    // Return is OK.
    OpenSetSerial(nullptr);
    // The record still holds 0x203 from the cancelled rounds, and this button sets bit 4, hence
    // 0x213 after Return.
    click(kSetSerialStripTopBit);
    key(13);
    EXPECT_EQ(gSetSerial, nullptr);
    EXPECT_EQ(storedWord(), 0x213);
}

TEST_F(SetSerialDialogTest, OpeningTwiceShowsOneDialogAndTakesTheParentsFocus) {
    WindowRef parent = q7n::ui::newWindow(Rect{50, 50, 400, 600});
    ControlRef field = q7n::ui::newControl(parent, kControlKindEditText, Rect{10, 10, 30, 200});
    parent->focus = field;
    // Counting from here keeps the checks independent of dialogs that may already be open.
    const int before = q7n::ui::liveDialogCount();

    storeWord(0x001);
    OpenSetSerial(parent);
    EXPECT_EQ(parent->focus, nullptr);
    q7n::machine::SetSerial* first = gSetSerial;
    ASSERT_NE(first, nullptr);
    // This unsaved change tells the kept dialog from a fresh one: even parity adds 4 to 0x001, and
    // a dialog built anew would read 0x001 from the record.
    click(kSetSerialEvenParity);
    OpenSetSerial(parent);
    EXPECT_EQ(gSetSerial, first);
    EXPECT_EQ(q7n::ui::liveDialogCount(), before + 1);
    EXPECT_EQ(gSetSerial->keptWord(), 0x005) << "the open dialog keeps its changes";

    click(kSetSerialCancel);
    EXPECT_EQ(q7n::ui::liveDialogCount(), before);
    OpenSetSerial(parent);
    ASSERT_NE(gSetSerial, nullptr);
    EXPECT_EQ(gSetSerial->keptWord(), 0x001) << "a new dialog starts from the stored word";
    delete gSetSerial;
    EXPECT_EQ(gSetSerial, nullptr);
    q7n::ui::disposeWindow(parent);
}

} // namespace
