// The text area of the older windows and the windows built on it, driven through their key,
// click and scroll operations as the window dispatch drives them: bounded reads, the clipboard
// keys, lines by number, the scroll bar's limits, and the single note, text, instructions and
// text-engine windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/text_edit.h"
#include "platform/toolbox/text_engine.h"
#include "platform/ui/dialog_items.h"
#include "ui/tests/fixed_display.h"
#include "ui/text_windows.h"
#include "ui/window.h"

namespace q7n::ui {
namespace {

// The character passes through unsigned char so that one above 0x7F is not sign-extended into the
// higher bits of message, where the Event Manager keeps the key code.
EventRecord keyEvent(char c, EventModifiers modifiers = 0) {
    EventRecord e{};
    e.what = keyDown;
    e.message = static_cast<unsigned char>(c);
    e.modifiers = modifiers;
    return e;
}

// The length comes from teLength because the record's text has no terminator. An area without a
// record reads as empty, so callers need no check of their own.
std::string allText(const CTextEdit& text) {
    TEHandle h = text.textHandle();
    return h ? std::string(*(*h)->hText, std::size_t((*h)->teLength)) : std::string();
}

// Every line ends in a Return, the last one too, so a caret at the end of the text stands on an
// empty line below line count.
std::string numberedLines(int count) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += "line " + std::to_string(i) + "\r";
    return s;
}

// A text area with a scroll bar across a floating window of 480 x 240.
class TextArea : public ::testing::Test {
protected:
    // Both the desk scrap and TextEdit's own scrap are emptied, since neither belongs to the
    // fixture. Otherwise a cut made in one test could change what Command-Z or paste does in the
    // next.
    void SetUp() override {
        ASSERT_NE(host.window(), nullptr);
        setUpIn(Rect{0, 0, 240, 480});
        scrap::setText("");
        xTESetScrapLength(0);
    }
    // SetUp takes the frame by pointer and shrinks it to the text's view, so view must be copied
    // after the call. Calling this again in a test lays the same record out anew.
    void setUpIn(Rect frame) {
        text.SetUp(host.window(), &frame, 12, -1, 0);
        view = frame;
    }
    void type(const char* s, EventModifiers modifiers = 0) {
        for (; *s; ++s) {
            EventRecord e = keyEvent(*s, modifiers);
            text.HandleKeyDown(e);
        }
    }

    test::FixedDisplay display{1280, 1024};
    CFWindow host{133};
    CTextEdit text;
    Rect view{};
};

// In a frame 480 wide the view ends at 463 and the bar starts at 464, which leaves one pixel
// column between them. The text itself starts 2 pixels in from the left of the view and 1 from its
// top.
TEST_F(TextArea, SetUpLeavesRoomForTheScrollBarAndGivesBackTheView) {
    EXPECT_EQ(view.right, 480 - 17);
    EXPECT_EQ(view.bottom, 240);
    ASSERT_NE(text.scrollBar(), nullptr);
    EXPECT_EQ(text.scrollBar()->bounds.left, 480 - 16);
    TEHandle te = text.textHandle();
    ASSERT_NE(te, nullptr);
    EXPECT_EQ((*te)->destRect.left, view.left + 2);
    EXPECT_EQ((*te)->destRect.top, view.top + 1);
    EXPECT_EQ(xTEFeatureFlag(44, teBitTest, te), 1);
    // A second set-up only moves the record; the scroll bar is made anew, never doubled.
    Rect smaller{0, 0, 200, 400};
    text.SetUp(host.window(), &smaller, 12, -1, 0);
    EXPECT_EQ(text.textHandle(), te);
    EXPECT_EQ((*te)->viewRect.right, 400 - 17);
    EXPECT_EQ(host.window()->controls.size(), 1u);
}

// The size passed to GetText counts the terminator: 256 leaves room for 255 bytes, and a size of 1
// gives only an empty string. In the accented text each character takes two bytes, so 127 of them
// fill 254 bytes and the one byte still free stays unused rather than holding half a character.
TEST_F(TextArea, GetTextNeverWritesMoreThanTheBufferHolds) {
    const std::string plain(300, 'a');
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += "\xC3\xA9";
    struct Case {
        const std::string* source;
        long size;
        long copied;
    } cases[] = {
        {&plain, 256, 255},
        {&plain, 301, 300},
        {&plain, 1, 0},
        {&wide, 256, 254}, // the 128th two-byte character would not fit whole
    };
    for (const Case& c : cases) {
        text.SetText(c.source->data(), long(c.source->size()));
        // Eight '#' bytes lie past the size given to GetText; a write beyond the limit would show
        // as a changed one.
        std::vector<char> buffer(std::size_t(c.size) + 8, '#');
        EXPECT_EQ(text.GetText(buffer.data(), c.size), c.copied) << c.size;
        EXPECT_EQ(buffer[std::size_t(c.copied)], 0) << c.size;
        EXPECT_EQ(std::string(buffer.data(), std::size_t(c.copied)),
                  c.source->substr(0, std::size_t(c.copied)));
        for (std::size_t i = std::size_t(c.size); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << c.size;
    }
}

// An end of 0 stands for the end of the text, so SetSelect(5, 0) selects 5 to 10 here. Other tests
// rely on this to select a tail or to put the caret at the end.
TEST_F(TextArea, SetSelectWithEndZeroSelectsToTheEnd) {
    text.SetText("0123456789", 10);
    text.SetSelect(5, 0);
    EXPECT_EQ((*text.textHandle())->selStart, 5);
    EXPECT_EQ((*text.textHandle())->selEnd, 10);
    text.SetSelect(2, 4);
    EXPECT_EQ((*text.textHandle())->selEnd, 4);
}

// Command-Z depends on what went before. Cutting from offset 5 takes " world"; the first Z puts it
// back and leaves the scrap empty. With the scrap empty, the second z cuts the selection 0 to 6,
// "hello ", and leaves "world". Both letter cases of the key are tried.
TEST_F(TextArea, CommandZAfterACutPutsItBackThenCutsTheSelection) {
    text.SetText("hello world", 11);
    text.SetSelect(5, 0);
    type("x", cmdKey);
    EXPECT_EQ(allText(text), "hello");
    type("Z", cmdKey);
    EXPECT_EQ(allText(text), "hello world");
    EXPECT_EQ(xTEGetScrapLength(), 0);
    text.SetSelect(0, 6);
    type("z", cmdKey);
    EXPECT_EQ(allText(text), "world");
    // Paste puts the cut text back at the caret; other command keys do nothing.
    xTESetSelect(0, 0, text.textHandle());
    type("v", cmdKey);
    EXPECT_EQ(allText(text), "hello world");
    type("q", cmdKey);
    EXPECT_EQ(allText(text), "hello world");
}

TEST_F(TextArea, TypedKeysGoInWithEnterAsReturnAndAreDrawn) {
    // Dark pixels of the window's port inside the view.
    auto inked = [&] {
        // Pixels are four bytes with the colour in bytes 1 to 3, so byte 0 is left out of the
        // test. The view starts at the port's origin, which lets its coordinates index rows and
        // columns directly. A pixel counts as ink when all three colours are below 0x40.
        PixMapHandle pm = GetGWorldPixMap(host.port());
        auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        int n = 0;
        for (short v = view.top; v < view.bottom; ++v)
            for (short h = view.left; h < view.right; ++h) {
                const UInt8* p = base + v * GetPixRowBytes(pm) + h * 4;
                if (p[1] < 0x40 && p[2] < 0x40 && p[3] < 0x40) ++n;
            }
        return n;
    };
    text.SetText("ab", 2);
    text.SetSelect(2, 2);
    // Ink is counted before typing, after typing and after AddStr, so each step has to draw by
    // itself; a change made only in the record would leave the count as it was.
    const int before = inked();
    EXPECT_GT(before, 0);
    // Character 3 is what the Enter key sends, as against 13 for Return. The closing 0 ends the
    // loop in type and is not sent as a key.
    char enter[] = {3, 'c', 0};
    type(enter);
    EXPECT_EQ(allText(text), "ab\rc");
    EXPECT_EQ(text.lastKey(), 'c');
    const int typed = inked();
    EXPECT_GT(typed, before);
    EXPECT_EQ(text.AddStr("de"), 2);
    EXPECT_EQ(allText(text), "ab\rcde");
    EXPECT_GT(inked(), typed);
}

TEST_F(TextArea, LinesByNumberLeaveOutLineFeedsAndStopAtTheBuffer) {
    struct Case {
        const char* source;
        short line;
        long size;
        long result;
        const char* copied;
    } cases[] = {
        {"ab\rcd\r", 1, 256, 2, "ab"}, {"ab\rcd\r", 2, 256, 2, "cd"}, {"ab\rcd\r", 3, 256, -1, ""},
        {"ab\rcd", 2, 256, -1, ""},    {"a\nb\r", 1, 256, 2, "ab"},   {"abcdef\r", 1, 4, 3, "abc"},
        {"\r\r", 2, 256, 0, ""},
    };
    for (const Case& c : cases) {
        text.SetText(c.source, long(std::strlen(c.source)));
        std::vector<char> buffer(std::size_t(c.size) + 4, '#');
        EXPECT_EQ(text.GetTextOneLine(buffer.data(), c.line, c.size), c.result) << c.source << " " << c.line;
        EXPECT_STREQ(buffer.data(), c.copied) << c.source << " " << c.line;
        for (std::size_t i = std::size_t(c.size); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#');
    }
}

// Without a line number the caret chooses the line. At offset 1 no Return stands just before it,
// so the buffer keeps its old content, and callers must set it beforehand. Once Return is typed at
// offset 5 the caret is at 6, and the line just ended is "cd".
TEST_F(TextArea, TheLineJustEndedIsReadOnlyRightAfterItsReturn) {
    text.SetText("ab\rcd", 5);
    char buffer[256] = "kept";
    text.SetSelect(1, 1);
    text.GetTextOneLine(buffer);
    EXPECT_STREQ(buffer, "kept");
    text.SetSelect(5, 5);
    type("\r");
    text.GetTextOneLine(buffer);
    EXPECT_STREQ(buffer, "cd");
}

// The bar's maximum is the number of lines less those on a page: 30 - 10 = 20. The empty line
// after the last Return adds nothing to it. With five lines the difference would be negative, and
// the maximum stays at 0.
TEST_F(TextArea, TheScrollBarFollowsTheLinesAndTheCaret) {
    // A destination exactly ten lines high.
    const short lh = (*text.textHandle())->lineHeight;
    setUpIn(Rect{0, 0, short(10 * lh + 2), 480});
    ASSERT_EQ(text.linesPerPage(), 10);
    const std::string thirty = numberedLines(30);
    text.SetText(thirty.data(), long(thirty.size()));
    EXPECT_EQ(text.scrollBar()->maximum, 20);
    EXPECT_EQ(text.scrollBar()->value, 0);
    EXPECT_EQ(text.scrollBar()->viewSize, 10);
    // The caret after the 25th Return.
    long at = 0;
    for (int returns = 0; returns < 25; ++at)
        if (thirty[std::size_t(at)] == '\r') ++returns;
    text.SetSelect(at, at);
    EXPECT_EQ(text.GetNowLine(), 25);
    text.AdjustScrollBar();
    EXPECT_EQ(text.scrollBar()->value, 15);
    // Fewer lines than the page: nothing to scroll.
    const std::string five = numberedLines(5);
    text.SetText(five.data(), long(five.size()));
    EXPECT_EQ(text.scrollBar()->maximum, 0);
    EXPECT_EQ(text.scrollBar()->value, 0);
}

// The part codes are the Control Manager's: 20 and 21 are the arrows, 22 and 23 the page areas and
// 129 the thumb. Arrows move one line and page areas ten, held between 0 and 20, so a page down
// from 15 stops at 20 and a page up from 5 at 0. The thumb and the unknown part 99 leave the value
// alone.
TEST_F(TextArea, ScrollPartsMoveWithinTheLimitsAndCarryTheText) {
    const short lh = (*text.textHandle())->lineHeight;
    setUpIn(Rect{0, 0, short(10 * lh + 2), 480});
    const std::string thirty = numberedLines(30);
    text.SetText(thirty.data(), long(thirty.size()));
    ControlRef bar = text.scrollBar();
    const short destTop = short(view.top + 1);
    struct Case {
        short part;
        SInt32 from;
        SInt32 to;
    } cases[] = {
        {20, 0, 0},  {20, 7, 6},   {21, 7, 8},  {21, 20, 20},  {22, 5, 0},
        {22, 15, 5}, {23, 15, 20}, {23, 3, 13}, {129, 12, 12}, {99, 4, 4},
    };
    for (const Case& c : cases) {
        // Each case starts with the bar and the text in agreement: value n goes with a destination
        // n line heights above its first place. Setting the bar alone would leave the text where
        // the previous case put it, and the position check below would mean nothing.
        bar->value = c.from;
        (*text.textHandle())->destRect.top = short(destTop - c.from * lh);
        CTextEdit::ScrollFeedbackProc(bar, c.part);
        EXPECT_EQ(bar->value, c.to) << c.part << " from " << c.from;
        EXPECT_EQ((*text.textHandle())->destRect.top, destTop - c.to * lh) << c.part << " from " << c.from;
    }
    // A click on the down arrow goes through the same action.
    bar->value = 0;
    EventRecord click{};
    click.what = mouseDown;
    // Mouse events carry global coordinates while the bar's bounds are local to the window, so the
    // content's corner is added. Four pixels in from the bar's lower left corner lies within the
    // down arrow.
    click.where = Point{short(host.window()->content.top + bar->bounds.bottom - 4),
                        short(host.window()->content.left + bar->bounds.left + 4)};
    text.HandleClick(click);
    EXPECT_EQ(bar->value, 1);
}

// An area whose SetUp has not run has no record, and SetText does not make one. The reads answer
// 0, -1 and 0, and GetText does not even write a terminator, so a caller can't count on an empty
// string. HandleKeyDown still answers true.
TEST_F(TextArea, WithoutARecordEveryOperationDoesNothing) {
    CTextEdit bare;
    char buffer[8] = "kept";
    EXPECT_EQ(bare.GetText(buffer, 8), 0);
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(bare.GetTextOneLine(buffer, 1, 8), -1);
    EXPECT_EQ(bare.GetNowLine(), 0);
    bare.SetText("abc", 3);
    bare.AddChar('a');
    bare.SetSelect(0, 0);
    bare.AdjustScrollBar();
    bare.MyTEUpdate();
    EventRecord key = keyEvent('a');
    EXPECT_TRUE(bare.HandleKeyDown(key));
    EXPECT_EQ(bare.textHandle(), nullptr);
}

class TextWindows : public ::testing::Test {
protected:
    // These windows are reached through global state, so one left open by a failed assertion would
    // be found by the next test. Deleting the instructions resets openedInstruction to null, which
    // makes this delete harmless after a test that has already done it.
    void TearDown() override {
        CloseNoteWindow();
        CloseTextEditWindow();
        delete openedInstruction;
    }
    test::FixedDisplay display{1280, 1024};
};

TEST_F(TextWindows, TheNoteWindowIsOneWindowAndWritesBackOnClosing) {
    // The note writes at most 256 bytes back, terminator included; the eight '#' bytes behind them
    // show whether it goes further.
    char buffer[256 + 8];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "note");
    const std::size_t windowsBefore = windowOrder().size();
    // The window holds on to this buffer until it closes and only then writes to it, so the buffer
    // must live at least until CloseNoteWindow.
    OpenNoteWindow(buffer);
    NoteWindow* note = IsOpenedNoteWindow();
    ASSERT_NE(note, nullptr);
    OpenNoteWindow(buffer);
    EXPECT_EQ(IsOpenedNoteWindow(), note);
    EXPECT_EQ(windowOrder().size(), windowsBefore + 1);
    EXPECT_EQ(note->window()->content.right - note->window()->content.left, 320);
    EXPECT_EQ(note->window()->content.bottom - note->window()->content.top, 240);
    EXPECT_TRUE(note->GetKeyFocusFlag());
    // Keys reach the text through the window's own dispatch.
    EventRecord end = keyEvent('!');
    // The note has four characters, so selecting from 4 to the end puts the caret behind them. The
    // key makes "note!", and the added text follows it.
    note->SetSelect(4, 0);
    static_cast<CWindow*>(note)->HandleKeyDown(end);
    AddTextNoteWindow(" added");
    EXPECT_STREQ(buffer, "note"); // nothing goes back before closing
    CloseNoteWindow();
    EXPECT_EQ(IsOpenedNoteWindow(), nullptr);
    EXPECT_STREQ(buffer, "note! added");
    EXPECT_EQ(windowOrder().size(), windowsBefore);

    // A note grown beyond the buffer goes back cut to 255 characters; the bytes after the buffer
    // stay untouched.
    OpenNoteWindow(buffer);
    // The reopened note starts with the 11 characters of "note! added"; with 300 more it holds
    // 311, of which 255 and a terminator fit.
    const std::string more(300, 'm');
    AddTextNoteWindow(more.c_str());
    CloseNoteWindow();
    EXPECT_EQ(std::strlen(buffer), 255u);
    for (std::size_t i = 256; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#');
}

TEST_F(TextWindows, TheTextWindowFillsItsContentAndReadsLines) {
    OpenTextEditWindow("one\rtwo\r");
    TextEditWindow* window = IsOpenedTextEditWindow();
    ASSERT_NE(window, nullptr);
    OpenTextEditWindow("three\r");
    EXPECT_EQ(IsOpenedTextEditWindow(), window);
    char line[256];
    EXPECT_EQ(GetTextEditWindowOneLine(line, 1), 5);
    EXPECT_STREQ(line, "three");
    AddTextTextEditWindow("four\r");
    EXPECT_EQ(GetTextEditWindowOneLine(line, 2), 4);
    EXPECT_STREQ(line, "four");
    // Resizing lays the text out in the new content less the bottom strip and the scroll bar.
    window->Resize(400, 300);
    EXPECT_EQ(window->viewRect().bottom, 300 - 15);
    EXPECT_EQ(window->viewRect().right, 400 - 17);
    EXPECT_EQ(window->scrollBar()->bounds.left, 400 - 16);
    CloseTextEditWindow();
    EXPECT_EQ(IsOpenedTextEditWindow(), nullptr);
    // With no window open the read gives 0, unlike the -1 that the text area gives for a line it
    // lacks. A caller can't tell this from an empty line.
    EXPECT_EQ(GetTextEditWindowOneLine(line, 1), 0);
}

TEST_F(TextWindows, ATextWindowGrownToTwiceItsSizeDrawsItsLastLine) {
    OpenTextEditWindow("");
    TextEditWindow* window = IsOpenedTextEditWindow();
    ASSERT_NE(window, nullptr);
    const short width = short(window->window()->content.right - window->window()->content.left);
    const short height = short(window->window()->content.bottom - window->window()->content.top);
    // As many lines as the grown view holds with the caret's empty line after them.
    TEHandle te = window->textHandle();
    const short lh = (*te)->lineHeight;
    const int lines = (2 * height - 15 - (*te)->destRect.top) / lh - 1;
    const std::string text = numberedLines(lines);
    AddTextTextEditWindow(text.c_str());
    window->Resize(short(2 * width), short(2 * height));
    ASSERT_EQ(window->viewRect().bottom, 2 * height - 15);
    // The top is read again after the resize, because adding text and laying it out anew can both
    // move the destination, and the rows checked below must match where the text now lies.
    const short top = (*te)->destRect.top;

    // Dark pixels of the window's port in a band of rows and columns; rows the port lacks count none.
    auto inked = [&](short v0, short v1, short h0, short h1) {
        PixMapHandle pm = GetGWorldPixMap(window->port());
        const Rect bounds = (*pm)->bounds;
        auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
        int n = 0;
        for (short v = std::max(v0, bounds.top); v < std::min(v1, bounds.bottom); ++v)
            for (short h = std::max(h0, bounds.left); h < std::min(h1, bounds.right); ++h) {
                const UInt8* p = base + (v - bounds.top) * GetPixRowBytes(pm) + (h - bounds.left) * 4;
                if (p[1] < 0x40 && p[2] < 0x40 && p[3] < 0x40) ++n;
            }
        return n;
    };
    const short lastTop = short(top + (lines - 1) * lh);
    const short lastBottom = short(lastTop + lh);
    // The check proves something only if the last line lies wholly in the part gained by growing;
    // in the first size it would have been drawn anyway.
    ASSERT_GE(lastTop, height) << "the last line lies below the first size";
    EXPECT_GT(inked(lastTop, lastBottom, 0, short(width / 2)), 0) << "the last line's text";
    // The columns start at the old width and stop 20 short of the new one, which keeps the scroll
    // bar's dark pixels out. Ink here would mean that the new part of the port was not filled with
    // background.
    EXPECT_EQ(inked(lastTop, lastBottom, width, short(2 * width - 20)), 0) << "the background beside it";
    char line[256];
    EXPECT_EQ(GetTextEditWindowOneLine(line, short(lines)), long(("line " + std::to_string(lines)).size()));
}

TEST_F(TextWindows, TheInstructionsShowTheirTextResourceAndFollowTheWindowSize) {
    auto* instructions = new CInstructions;
    ASSERT_EQ(openedInstruction, instructions);
    ASSERT_NE(instructions->dialog(), nullptr);
    instructions->SetUp2(32000); // no such resource: nothing shown
    EXPECT_EQ(allText(*instructions), "");
    instructions->SetUp2(129);
    EXPECT_NE(allText(*instructions).find("four corners"), std::string::npos);
    // Typed keys do not reach the read-only text.
    const std::string before = allText(*instructions);
    EventRecord key = keyEvent('k');
    static_cast<CWindow*>(instructions)->HandleKeyDown(key);
    EXPECT_EQ(allText(*instructions), before);
    Rect item{};
    // The item's rectangle is taken before the resize, since its lower edge is checked against its
    // own earlier place. The right edge is checked outright: 500 less 8 and less 17 for the scroll
    // bar gives 475.
    getDPItemRect(instructions->dialog(), 1, &item);
    instructions->Resize(500, 400);
    Rect after{};
    getDPItemRect(instructions->dialog(), 1, &after);
    EXPECT_EQ(after.right, 500 - 8 - 17);
    EXPECT_EQ(after.bottom, item.bottom + 100);
    EXPECT_EQ(allText(*instructions), before);
    delete instructions;
    EXPECT_EQ(openedInstruction, nullptr);
}

TEST_F(TextWindows, TheTextEngineWindowTakesWritesCommandsAndClosesByItsBox) {
    auto* txn = new CTXN;
    WindowRef w = txn->window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(CTXN::ofWindow(w), txn);
    // TXNGetData hands over a new handle that the caller must dispose of. Its data has no
    // terminator, so the string's length comes from the handle's size.
    auto contents = [&] {
        Handle h = nullptr;
        TXNGetData(txn->object(), kTXNStartOffset, kTXNEndOffset, &h);
        std::string s(*h, std::size_t(GetHandleSize(h)));
        DisposeHandle(h);
        return s;
    };
    // One write takes at most 1023 characters, so 2000 are cut. The next one stops at the
    // terminator of "abc" although 10 is passed, which makes 1026 in all; undo must bring back
    // just that number after the clear.
    const std::string long2000(2000, 'L');
    txn->Write2CTXN(long2000.c_str(), 2000);
    EXPECT_EQ(contents().size(), 1023u);
    txn->Write2CTXN("abc", 10); // shorter than its length: up to its end
    EXPECT_EQ(contents().substr(1023), "abc");
    EXPECT_TRUE(txn->ProcessCommand(FOUR_CHAR_CODE("sall")));
    EXPECT_TRUE(txn->ProcessCommand(FOUR_CHAR_CODE("clea")));
    EXPECT_EQ(contents(), "");
    EXPECT_TRUE(txn->ProcessCommand(FOUR_CHAR_CODE("undo")));
    EXPECT_EQ(contents().size(), 1026u);
    EXPECT_FALSE(txn->ProcessCommand(FOUR_CHAR_CODE("abcd")));
    // Typed keys go to the engine.
    EventRecord key = keyEvent('k');
    windowObject(w)->HandleKeyDown(key);
    EXPECT_EQ(contents().back(), 'k');
    // The close box deletes the object and its window.
    EventRecord close{};
    close.what = mouseDown;
    // The point is global and lies in the title bar, where the close box is. The click deletes
    // txn, so after it w serves only as a value to look for in the window list and must not be
    // followed.
    close.where = Point{short(w->structure.top + 5), short(w->structure.left + 10)};
    windowObject(w)->HandleMouseDown(close);
    const auto& order = windowOrder();
    EXPECT_EQ(std::find(order.begin(), order.end(), w), order.end());
}

} // namespace
} // namespace q7n::ui
