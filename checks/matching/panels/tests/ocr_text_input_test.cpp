// The NG review's OCR text input offscreen: keys and clicks forwarded as the review forwards
// them, the SET button's state, the text stored as the object's result, and which NG points show
// the panel.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <optional>
#include <string>

#include "checks/matching/ocr_check.h"
#include "checks/matching/ocr_param.h"
#include "checks/matching/panels/ocr_text_input.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "model/settings/prefers.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/tests/panels_test_support.h"

namespace {

using q7n::matching::OCRTextInput;
namespace plist = q7n::plist;

// The kind given to each object built by ocrObject; the plain objects that some tests make with
// newObj alone keep the kind newObj gave them.
constexpr SInt16 kOtiOCRKind = 27;

// Gives each test its own preference record, hook scope and object list, while the panel itself is
// one object reached through defaultObject. Whatever a test leaves in that shared panel must
// therefore be released in TearDown, or the next test would start with it.
class OcrTextInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        q7n::test::ensureApplication();
        // A cleared record makes a preference read as 0 until a test writes it.
        gPreH = NewHandleClear(long(kPrefersSize));
        // A Rect lists top, left, bottom, right, so this preview is 600 wide and 300 high with its
        // bottom edge at 400; the geometry test derives its numbers from it.
        q7n::matching::ocrTextInputHooks().previewScreenRect = [] { return Rect{100, 50, 400, 650}; };
    }
    void TearDown() override {
        // The panel goes first because it remembers its current object, which the loop below
        // erases.
        ReleaseOCRTextInput();
        for (OBJ** o = head_; o;) {
            // The successor is read before the erase, since o can't be followed afterwards.
            OBJ** after = q7n::obj::next(o);
            EraseObj(o);
            o = after;
        }
        DisposeHandle(gPreH);
        gPreH = nullptr;
    }
    // An OCR object of the process with the read texts as its results.
    OBJ** ocrObject(int process, std::initializer_list<const char*> texts, bool ng = false) {
        // Linking the object into head_ is what lets TearDown find and erase it.
        OBJ** o = newObj(&head_);
        initOCRObj(o);
        (**o).kind = kOtiOCRKind;
        if (ng) (**o).flags |= kObjFlagNG;
        plist::Array results;
        // The results keep the order of the texts, so index i in resultText is the i-th text given
        // here.
        for (const char* t : texts) results.emplace_back(plist::Dict{{"ocr_text", t}, {"score", 99.5}});
        plist::Dict param{{"ocr_proc", process}, {"result_string", results}};
        setParamToObj(o, &param);
        return o;
    }
    // Reads the object's stored record afresh on each call. A missing record or an index past the
    // end gives a marker text, so a failed comparison shows which of the two happened.
    static std::string resultText(OBJ** o, std::size_t i) {
        const std::optional<plist::Dict> p = paramFromObj(o);
        if (!p) return "<no record>";
        auto rs = p->find("result_string");
        if (rs == p->end() || !rs->second.array() || rs->second.array()->size() <= i) return "<no result>";
        return q7n::matching::ocrString(*(*rs->second.array())[i].dict(), "ocr_text");
    }
    static OCRTextInput& input() { return OCRTextInput::defaultObject(); }
    // Opens the panel on a plain object with the text, the cursor at the end.
    static void openWith(OBJ** o, const char* text) {
        // A failed ASSERT leaves only this helper, not the calling test, and it compiles only
        // because the function returns void.
        ASSERT_TRUE(input().openEditor(o));
        input().setStringValue(text);
        input().myTextField()->cursorPos = q7n::matching::kOCRCursorAtEnd;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the scope spans
    // both the hook set in SetUp and the release of the panel.
    q7n::hooks::Hooks<q7n::matching::OCRTextInputHooks>::Scoped hooksScope_;
    OBJ** head_ = nullptr;
};

TEST_F(OcrTextInputTest, PanelSitsOverTheBottomOfThePreview) {
    OBJ** o = newObj(&head_);
    openWith(o, "");
    QWidget* w = input().myWindow();
    // From the preview rectangle: x is its left 50, the width is 650 - 50 = 600, and y is its
    // bottom 400 less the panel's height of 48, so 352.
    EXPECT_EQ(w->geometry(), QRect(50, 352, 600, 48));
    // The field fills the upper 24 rows and the button starts below it, which together make the
    // height of 48.
    EXPECT_EQ(input().myButton()->geometry(), QRect(0, 24, 100, 24));
    EXPECT_EQ(input().myTextField()->geometry(), QRect(0, 0, 600, 24));
    EXPECT_EQ(input().myButton()->property("tag").toInt(), 1);
    EXPECT_FALSE(input().openEditor(o)); // already current
    EXPECT_TRUE(input().isVisible());
}

TEST_F(OcrTextInputTest, ForwardedKeysEditAtTheCursorAndLightTheButton) {
    OBJ** o = newObj(&head_);
    openWith(o, "12");
    QPushButton* set = input().myButton();
    EXPECT_FALSE(set->isEnabled());
    // An answer of 1 means the panel took the key. The cursor marker for the end resolves to
    // position 2 in "12", so the letter lands there and the cursor becomes the plain position 3.
    EXPECT_EQ(OCR_CallFromInLine('A'), 1);
    EXPECT_EQ(input().stringValue(), "12A");
    EXPECT_EQ(input().myTextField()->cursorPos, 3);
    EXPECT_TRUE(set->isEnabled());
    const QFontMetrics m(input().myTextField()->font());
    // The mark stands 3 pixels in plus the width of the text before the cursor, measured in the
    // field's own font.
    EXPECT_EQ(input().myTextField()->markX(), 3 + m.horizontalAdvance("12A"));
    EXPECT_EQ(OCR_CallFromInLine(char(8)), 1);
    EXPECT_EQ(input().stringValue(), "12");
    EXPECT_FALSE(set->isEnabled()); // back to what was shown

    input().setStringValue("AB");
    // With nothing before the cursor, the backspace removes the first character instead, so "AB"
    // becomes "B".
    input().myTextField()->cursorPos = 0;
    EXPECT_EQ(OCR_CallFromInLine(char(8)), 1);
    EXPECT_EQ(input().stringValue(), "B");
    EXPECT_EQ(OCR_CallFromInLine(char(9)), 1); // a beep, the text stays
    EXPECT_EQ(input().stringValue(), "B");

    // Hidden or released, the panel answers 0 and leaves the key to the caller; hiding keeps the
    // text, while releasing also drops the window.
    input().hideEditor();
    EXPECT_EQ(OCR_CallFromInLine('x'), 0);
    EXPECT_EQ(input().stringValue(), "B");
    ReleaseOCRTextInput();
    EXPECT_EQ(OCR_CallFromInLine('x'), 0);
    EXPECT_EQ(input().myWindow(), nullptr);
}

TEST_F(OcrTextInputTest, ClicksInsideAreConsumedAndOutsideReturnTheValueGiven) {
    OBJ** o = newObj(&head_);
    openWith(o, "AB");
    QWidget* w = input().myWindow();
    // Window coordinates against the layout of 600 by 48: y 10 falls in the field's rows, while
    // (50, 36) falls in the button's 100 by 24 block.
    const QPoint outside = w->mapToGlobal(QPoint(-10, -10));
    const QPoint onField = w->mapToGlobal(QPoint(200, 10));
    const QPoint onButton = w->mapToGlobal(QPoint(50, 36));
    // The 7 is arbitrary; getting it back shows that the click was passed on, while 0 shows that
    // the panel consumed it.
    EXPECT_EQ(input().callFromInLine(SInt16(7), outside), 7);
    EXPECT_EQ(input().callFromInLine(SInt16(7), onField), 0);
    ASSERT_FALSE(input().myButton()->isEnabled());
    EXPECT_EQ(input().callFromInLine(SInt16(7), onButton), 0); // consumed, nothing done
    EXPECT_EQ(input().lastText(), "AB");
    input().hideEditor();
    EXPECT_EQ(input().callFromInLine(SInt16(7), onField), 7);
}

TEST_F(OcrTextInputTest, ReturnAndSetStoreTheTextAsEveryResult) {
    OBJ** o = ocrObject(1, {"ABX", "ABD"}, true);
    // Kept to check at the end that storing a corrected text changes neither the NG code nor the
    // NG flag.
    const SInt16 ngCode = (**o).ngCode;
    openWith(o, "ABX");
    // An NG object shows its text in red; the object without the flag in the next test shows blue.
    EXPECT_EQ(input().myTextField()->palette().color(QPalette::Text), QColor(Qt::red));
    // Return with the text unchanged stores it again; the button stays dark.
    EXPECT_EQ(OCR_CallFromInLine(char(13)), 1);
    EXPECT_EQ(resultText(o, 0), "ABX");
    EXPECT_EQ(resultText(o, 1), "ABX");
    EXPECT_FALSE(input().myButton()->isEnabled());

    // Backspace and 'C' turn "ABX" into "ABC", which differs from the stored text and so lights
    // the button for the click.
    OCR_CallFromInLine(char(8));
    OCR_CallFromInLine('C');
    ASSERT_TRUE(input().myButton()->isEnabled());
    const QPoint onButton = input().myWindow()->mapToGlobal(QPoint(50, 36));
    EXPECT_EQ(input().callFromInLine(SInt16(7), onButton), 0);
    EXPECT_EQ(resultText(o, 0), "ABC");
    EXPECT_EQ(resultText(o, 1), "ABC");
    EXPECT_EQ(input().lastText(), "ABC");
    EXPECT_FALSE(input().myButton()->isEnabled());
    EXPECT_EQ((**o).ngCode, ngCode);
    EXPECT_NE((**o).flags & kObjFlagNG, 0u);

    // A match-process object takes no text.
    OBJ** match = ocrObject(0, {"ABX"});
    openWith(match, "ZZ");
    OCR_CallFromInLine(char(13));
    EXPECT_EQ(resultText(match, 0), "ABX");
}

TEST_F(OcrTextInputTest, ReadObjectsShowTheirLastTextAndKeepUnsavedEdits) {
    OBJ** read = ocrObject(1, {"12", "R47"});
    OBJ** match = ocrObject(0, {"12"});
    input().showObject(read);
    ASSERT_TRUE(input().isVisible());
    EXPECT_EQ(input().stringValue(), "R47"); // the last result
    EXPECT_EQ(input().myTextField()->palette().color(QPalette::Text), QColor(Qt::blue));
    // This edit is never stored. Showing the same object again must keep it, while hiding through
    // the match object drops it, so the later show reads "R47" from the record.
    OCR_CallFromInLine('X');
    input().showObject(read);
    EXPECT_EQ(input().stringValue(), "R47X");
    input().showObject(match);
    EXPECT_FALSE(input().isVisible());
    EXPECT_EQ(input().currentObject(), nullptr);
    input().showObject(read);
    EXPECT_EQ(input().stringValue(), "R47"); // shown afresh after hiding
    // Closed with its close box, the panel comes back for the same object.
    input().myWindow()->close();
    input().showObject(read);
    EXPECT_TRUE(input().isVisible());
}

TEST_F(OcrTextInputTest, ReviewShowsThePanelOnlyWhenKeyInputAndReadingAreOn) {
    q7n::prefs::write<UInt32>(kPrefAddInSwitch, 1); // OCR on
    OCR_setKeyInput(2);
    // These two are preconditions: the checks below mean something only if key input and reading
    // are both on at the start.
    ASSERT_EQ(OCR_HasKeyInput(), 2);
    ASSERT_EQ(isOCRAvaiable(), 2);
    OBJ** read = ocrObject(1, {"12"});
    ShowHideOCRTextInput(read);
    EXPECT_TRUE(input().isVisible());
    // Each step turns off one condition and then restores it, so every hidden panel has a single
    // cause.
    OCR_setKeyInput(1);
    ShowHideOCRTextInput(read);
    EXPECT_FALSE(input().isVisible());
    OCR_setKeyInput(2);
    q7n::prefs::write<UInt32>(1574, 1); // the panel switched off
    ShowHideOCRTextInput(read);
    EXPECT_FALSE(input().isVisible());
    q7n::prefs::write<UInt32>(1574, 0);
    ShowHideOCRTextInput(read);
    EXPECT_TRUE(input().isVisible());
}

} // namespace
