// The TextEdit record and the text engine's objects: line breaks by the text metrics, the size
// limit, editing that never splits a character, the two scrap levels, scrolling limits, drawing
// inside the view only, and the engine's undo and redo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/tests/qd_test_world.h"
#include "platform/toolbox/text_edit.h"
#include "platform/toolbox/text_engine.h"

namespace q7n::text_edit_test {
namespace {

// Exercises TextEdit records through the x-prefixed wrappers and the text engine through its TXN
// calls, then checks record fields, both scraps and pixels. The fixtures set up a test world
// first, because a new record takes its port and style from the current port. The scraps are
// shared by the whole process, so each fixture clears what its tests read from them. Byte offsets
// in the expectations count UTF-8 bytes, not characters.
std::string textOfRecord(TEHandle h) {
    return std::string(*xTEGetText(h), std::size_t((*h)->teLength));
}

class TextRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.ok());
        // The size must be set before the record is made: TENew copies the port's text size into
        // the record's style.
        TextSize(12);
        te = xTENew(&frame, &frame);
        ASSERT_NE(te, nullptr);
        // Both scraps outlive a record, so text copied by an earlier test would otherwise still be
        // here.
        scrap::setText("");
        xTESetScrapLength(0);
    }
    // If the world fails to start, SetUp stops before te is set, and TearDown then passes null,
    // which TEDispose ignores.
    void TearDown() override { xTEDispose(te); }

    test::TestWorld world{32, Rect{0, 0, 200, 300}};
    // The sides are in the order top, left, bottom, right, so the view is 100 high and 200 wide.
    Rect frame{10, 10, 110, 210};
    TEHandle te = nullptr;
};

TEST_F(TextRecord, LinesBreakAtReturnsAndBeforeTheWordThatNoLongerFits) {
    // Lines are measured character by character.
    const short space = TextWidth(" ", 0, 1);
    // The word is summed from four single widths because layOut adds them the same way; the width
    // of the whole string at once need not be equal.
    const short word =
        short(TextWidth("a", 0, 1) + TextWidth("b", 0, 1) + TextWidth("c", 0, 1) + TextWidth("d", 0, 1));
    // Exactly three words and their spaces fit one line.
    Rect narrow{0, 0, 100, short(3 * word + 3 * space)};
    (*te)->destRect = narrow;
    struct Case {
        const char* text;
        // In "abcd abcd abcd abcd" three words with their spaces take 15 bytes, so the fourth word
        // starts line two at 15. A Return at the very end opens no further line: "ab\rcd\r" still
        // gives only 0 and 3.
        std::vector<long> starts; // lineStarts without the final teLength
    } cases[] = {
        {"ab\rcd", {0, 3}},
        {"ab\rcd\r", {0, 3}},
        {"abcd abcd abcd abcd", {0, 15}},
        {"abcd abcd abcd abcd abcd abcd abcd", {0, 15, 30}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // Setting the text lays the lines out again, which is what makes the changed destination
        // rectangle count.
        xTESetText(c.text, long(std::strlen(c.text)), te);
        // The last entry is the text length, so it is left off. An empty text has that one entry
        // alone, and the range is then empty.
        std::vector<long> starts((*te)->lineStarts.begin(), (*te)->lineStarts.end() - 1);
        EXPECT_EQ(starts, c.starts) << c.text;
        EXPECT_EQ((*te)->nLines, short(c.starts.size())) << c.text;
        EXPECT_EQ((*te)->lineStarts.back(), long(std::strlen(c.text))) << c.text;
    }
    // A word longer than the line breaks between its characters.
    const std::string longWord(200, 'm');
    xTESetText(longWord.data(), long(longWord.size()), te);
    EXPECT_GT((*te)->nLines, 1);
    // Each m is one byte, so the second line's start is also the number of characters on the first
    // line.
    EXPECT_LE((*te)->lineStarts[1] * TextWidth("m", 0, 1), narrow.right - narrow.left);
}

TEST_F(TextRecord, TheTextNeverGrowsBeyondTheLimitNorSplitsACharacter) {
    // 16,384 two-byte characters: the limit falls inside the last one that would fit.
    std::string text;
    // The text is 32,768 bytes long, one more than the record can hold.
    for (int i = 0; i < 16384; ++i) text += "\xC3\xA9";
    xTESetText(text.data(), long(text.size()), te);
    // Cutting between characters keeps 16,383 of them, 32,766 bytes, and leaves one byte free.
    EXPECT_EQ((*te)->teLength, kTEMaxLength - 1);
    EXPECT_EQ(GetHandleSize(xTEGetText(te)), kTEMaxLength - 1);
    xTEKey('x', te);
    EXPECT_EQ((*te)->teLength, kTEMaxLength);
    // The x took the last free byte, so from here on the room is 0 and keys and inserts add
    // nothing.
    xTEKey('y', te);
    EXPECT_EQ((*te)->teLength, kTEMaxLength);
    xTEInsert("zz", 2, te);
    EXPECT_EQ((*te)->teLength, kTEMaxLength);
}

TEST_F(TextRecord, BackspaceAndArrowsMoveByWholeCharacters) {
    // The literal is split because a b directly after \xA9 would be read as another hex digit. The
    // bytes are a at 0, the two-byte character at 1 and 2, and b at 3.
    const std::string text = "a\xC3\xA9"
                             "b";
    xTESetText(text.data(), long(text.size()), te);
    xTESetSelect(3, 3, te);
    // Key 8 is backspace: from offset 3 it must remove both bytes of the character and leave the
    // caret at 1.
    xTEKey(8, te);
    EXPECT_EQ(textOfRecord(te), "ab");
    EXPECT_EQ((*te)->selStart, 1);
    xTESetText(text.data(), long(text.size()), te);
    xTESetSelect(1, 1, te);
    // Key 29 moves right and 28 moves left; each crosses the two-byte character in one step, from
    // 1 to 3 and back.
    xTEKey(29, te);
    EXPECT_EQ((*te)->selStart, 3);
    xTEKey(28, te);
    EXPECT_EQ((*te)->selStart, 1);
    // A selection given inside a character starts at that character.
    xTESetSelect(2, 2, te);
    EXPECT_EQ((*te)->selStart, 1);
}

TEST_F(TextRecord, CutAndCopyFillBothScrapsAndPastesReadTheTextScrap) {
    xTESetText("hello world", 11, te);
    xTESetSelect(5, 11, te);
    xTECut(te);
    EXPECT_EQ(textOfRecord(te), "hello");
    EXPECT_EQ(xTEGetScrapLength(), 6);
    EXPECT_EQ(scrap::text(), " world");
    xTESetSelect(0, 0, te);
    // The caret stands at 0 with nothing selected, so the paste only adds the six bytes in front.
    xTEStylePaste(te);
    EXPECT_EQ(textOfRecord(te), " worldhello");
    // The desk scrap reaches the text scrap only through TEFromScrap.
    scrap::setText("desk");
    EXPECT_EQ(xTEGetScrapLength(), 6);
    EXPECT_EQ(xTEFromScrap(), noErr);
    EXPECT_EQ(std::string(*xTEScrapHandle(), std::size_t(xTEGetScrapLength())), "desk");
    scrap::setText("");
    // The failing call returns before it touches the text scrap, so the four bytes of "desk"
    // remain for the length checks below.
    EXPECT_EQ(xTEFromScrap(), noScrapErr);
    // The scrap length only shortens: a longer one would show bytes never copied.
    xTESetScrapLength(100);
    EXPECT_EQ(xTEGetScrapLength(), 4);
    xTESetScrapLength(2);
    EXPECT_EQ(std::string(*xTEScrapHandle(), 2), "de");
    // Copying an empty selection leaves the scraps alone.
    xTESetSelect(3, 3, te);
    xTECopy(te);
    EXPECT_EQ(xTEGetScrapLength(), 2);
}

TEST_F(TextRecord, ClicksPlaceTheCaretAndShiftExtendsFromTheAnchor) {
    xTESetText("abcdef\rghij", 11, te);
    const short lh = (*te)->lineHeight;
    // A point on the left edge lies before the middle of the first character, so the caret and the
    // anchor go to 0.
    xTEClick(Point{short(frame.top + 2), short(frame.left)}, false, te);
    EXPECT_EQ((*te)->selStart, 0);
    // The point is on the second line, right of its last character, which gives offset 11. The
    // anchor stays at 0, so the selection covers both lines and the Return.
    xTEClick(Point{short(frame.top + lh + 2), short(frame.right - 1)}, true, te);
    EXPECT_EQ((*te)->selStart, 0);
    EXPECT_EQ((*te)->selEnd, 11);
    // Beyond the last line: the end of the text.
    xTEClick(Point{short(frame.bottom - 1), short(frame.left)}, false, te);
    EXPECT_EQ((*te)->selStart, 11);
}

TEST_F(TextRecord, PinnedScrollsStopAtTheFirstAndLastLines) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line\r";
    xTESetText(text.data(), long(text.size()), te);
    const short lh = (*te)->lineHeight;
    const long textHeight = 40L * lh;
    const long viewHeight = frame.bottom - frame.top;
    // The text already starts at the top of the view, so a downward scroll is cut to nothing.
    xTEPinScroll(0, 50, te);
    EXPECT_EQ((*te)->destRect.top, frame.top);
    xTEPinScroll(0, -32000, te);
    EXPECT_EQ((*te)->destRect.top, frame.top - (textHeight - viewHeight));
    EXPECT_EQ(xTEGetHeight(40, 1, te), textHeight);
    // The line numbers start at 1, include both ends and may come in either order, so 1 and 3 span
    // three lines.
    EXPECT_EQ(xTEGetHeight(1, 3, te), 3L * lh);
}

TEST_F(TextRecord, AutoViewScrollsTheCaretLineIntoTheView) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line\r";
    xTESetText(text.data(), long(text.size()), te);
    // Automatic view has to be on before the selection is set, since without it the selection call
    // does not scroll.
    xTEAutoView(true, te);
    xTESetSelect(long(text.size()), long(text.size()), te);
    const short lh = (*te)->lineHeight;
    // The text ends with a Return, so the caret stands on an empty line after the 40 counted ones,
    // at index 40.
    const long caretTop = (*te)->destRect.top + 40L * lh;
    EXPECT_GE(caretTop, frame.top);
    EXPECT_LE(caretTop + lh, frame.bottom);
    xTESetSelect(0, 0, te);
    EXPECT_EQ((*te)->destRect.top, frame.top);
}

TEST_F(TextRecord, DrawingStaysInsideTheView) {
    const std::uint32_t marker = 0xFF00FF00u;
    // Every pixel gets a colour that the test does not draw with, so any drawing outside the view
    // shows as a changed pixel.
    world.forEach([&](int h, int v) { world.setPx(h, v, marker); });
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    const std::string text(400, 'W');
    xTESetText(text.data(), long(text.size()), te);
    // TEUpdate draws without erasing, so the view is first cleared to the white set above.
    EraseRect(&frame);
    xTEUpdate(&frame, te);
    int inked = 0, outside = 0;
    world.forEach([&](int h, int v) {
        const bool in = h >= frame.left && h < frame.right && v >= frame.top && v < frame.bottom;
        if (in && world.px(h, v) == world.black()) ++inked;
        if (!in && world.px(h, v) != marker) ++outside;
    });
    EXPECT_GT(inked, 0);
    EXPECT_EQ(outside, 0);
    // A style change relays the lines: a larger size means higher lines.
    const short before = (*te)->lineHeight;
    TextStyle big{};
    big.tsSize = 24;
    // Only the size is taken from the new style, and the lines are laid out again even though no
    // redraw is asked for.
    xTESetStyle(doSize, &big, false, te);
    EXPECT_GT((*te)->lineHeight, before);
}

TEST_F(TextRecord, FeatureFlagsAnswerTheirFormerState) {
    // Feature 44 lies above bit 31, so the test also covers the upper half of the 64-bit flags.
    EXPECT_EQ(xTEFeatureFlag(44, teBitSet, te), 0);
    EXPECT_EQ(xTEFeatureFlag(44, teBitTest, te), 1);
    EXPECT_EQ(xTEFeatureFlag(44, teBitClear, te), 1);
    EXPECT_EQ(xTEFeatureFlag(44, teBitTest, te), 0);
}

TEST(TextRecordHandles, AStaleOrForeignHandleIsIgnored) {
    Rect r{0, 0, 50, 50};
    TEHandle h = xTENew(&r, &r);
    ASSERT_NE(h, nullptr);
    xTEDispose(h);
    // The handle now points at freed memory. The calls may only compare its value with the table,
    // never read through it.
    xTEKey('a', h);
    xTESetText("abc", 3, h);
    EXPECT_EQ(xTEGetText(h), nullptr);
    xTEDispose(h);
    TERec other;
    // This handle has the right shape and points at a real record, but TENew did not make it, so
    // the table does not know it.
    TERec* master = &other;
    xTEKey('a', &master);
    EXPECT_EQ(other.teLength, 0);
}

// Makes one text engine object in a full-size frame for each test. The engine is started before
// the object is made, and the object is deleted before the engine is terminated.
class TextEngineObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.ok());
        ASSERT_EQ(TXNInitTextension(nullptr, 0, 0), noErr);
        ASSERT_EQ(xTXNNewObject(nullptr, nullptr, &frame, 0, kTXNTextEditStyleFrameType, kTXNTextData,
                                kTXNSystemDefaultEncoding, &object, &frameID, nullptr),
                  noErr);
        scrap::setText("");
    }
    void TearDown() override {
        TXNDeleteObject(object);
        xTXNTerminateTextension();
    }
    // Returns a copy of the object's whole text. The handle that TXNGetData hands out belongs to
    // the caller, so it is disposed of here once its bytes are copied.
    std::string data() {
        Handle h = nullptr;
        EXPECT_EQ(TXNGetData(object, kTXNStartOffset, kTXNEndOffset, &h), noErr);
        std::string s(*h, std::size_t(GetHandleSize(h)));
        DisposeHandle(h);
        return s;
    }

    test::TestWorld world{32, Rect{0, 0, 240, 320}};
    Rect frame{0, 0, 240, 320};
    TXNObject object = nullptr;
    TXNFrameID frameID = 0;
};

TEST_F(TextEngineObject, WritesGoToTheSelectionAndOneStepUndoesAndRedoes) {
    // Each write replaces the selection and leaves the caret after it, so the second write lands
    // behind the first.
    TXNSetData(object, kTXNTextData, "first\r", 6, kTXNUseCurrentSelection, kTXNUseCurrentSelection);
    TXNSetData(object, kTXNTextData, "second\r", 7, kTXNUseCurrentSelection, kTXNUseCurrentSelection);
    EXPECT_EQ(data(), "first\rsecond\r");
    TXNSelectAll(object);
    TXNCut(object);
    EXPECT_EQ(data(), "");
    EXPECT_EQ(scrap::text(), "first\rsecond\r");
    TXNUndo(object);
    EXPECT_EQ(data(), "first\rsecond\r");
    // One undo uses up the only step: the two writes before the cut cannot be undone any more.
    EXPECT_FALSE(TXNCanUndo(object));
    TXNRedo(object);
    EXPECT_EQ(data(), "");
    TXNPaste(object);
    TXNPaste(object);
    EXPECT_EQ(data(), "first\rsecond\rfirst\rsecond\r");
    // Offsets beyond the text are cut to it.
    TXNSetData(object, kTXNTextData, "X", 1, 6, 1000);
    // The range from 6 to 1000 becomes 6 to the end, so everything after "first" and its Return is
    // replaced by X.
    EXPECT_EQ(data(), "first\rX");
    EXPECT_EQ(TXNSetData(object, FOUR_CHAR_CODE("PICT"), "X", 1, 0, 0), paramErr);
    // A frame ID that is not the object's own must leave the bounds alone, so the bottom is still
    // 240.
    TXNSetFrameBounds(object, 0, 0, 100, 100, frameID + 1);
    EXPECT_EQ((**object->te).viewRect.bottom, 240);
    TXNSetFrameBounds(object, 0, 0, 100, 100, frameID);
    EXPECT_EQ((**object->te).viewRect.bottom, 100);
}

} // namespace
} // namespace q7n::text_edit_test
