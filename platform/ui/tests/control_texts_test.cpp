// Text data of text controls and the default button of a window, as the older windows set and
// read them, with the redraws the window toolkit is told of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/control_texts.h"
#include "platform/ui/dialog_items.h"

namespace {

// Records what the window toolkit would be asked to redraw.
class RedrawRecorder : public q7n::ui::ModelObserver {
public:
    void itemChanged(DialogRef, short) override {}
    // Keeps repeats and order, so comparing with a one-element list also catches a control redrawn
    // twice.
    void controlChanged(ControlRef control) override { controls.push_back(control); }
    void windowChanged(WindowRef window) override { windows.push_back(window); }
    void helpTagChanged(const q7n::ui::HelpContent*) override {}
    void menuBarShown(bool) override {}
    std::vector<ControlRef> controls;
    std::vector<WindowRef> windows;
};

// The length byte comes first, so "Shutter 1/60" gives 12 and then its 12 characters. The length
// is cut to eight bits, so the text may have at most 255 bytes.
std::vector<unsigned char> pascalOf(const std::string& s) {
    std::vector<unsigned char> p(1, static_cast<unsigned char>(s.size()));
    p.insert(p.end(), s.begin(), s.end());
    return p;
}

class ControlTexts : public ::testing::Test {
protected:
    // The observer is set after the window is created, so nothing reported during creation is
    // recorded.
    ControlTexts() : window(q7n::ui::newWindow(Rect{100, 100, 300, 400})) {
        q7n::ui::setModelObserver(&recorder);
    }
    // The observer is removed first, so disposing of the window reports nothing to the recorder
    // and no pointer to it remains once the fixture is gone.
    ~ControlTexts() override {
        q7n::ui::setModelObserver(nullptr);
        q7n::ui::disposeWindow(window);
    }
    // Writes the text field directly instead of using the setters under test. The default "old" is
    // a marker: if it is still there after a failed call, the call left the text alone.
    ControlRef make(OSType kind, const std::string& text = "old") {
        ControlRef c = q7n::ui::newControl(window, kind, Rect{10, 10, 30, 120});
        c->text = text;
        return c;
    }

    RedrawRecorder recorder;
    WindowRef window;
};

using TextSetter = OSErr (*)(ControlRef, ConstStr255Param, Boolean);

// A redraw is expected only when the caller asks for one and the call succeeds. The edit and
// static calls accept each other's kind of control, while a button or slider is refused with
// errDataNotSupported and a missing control or text with paramErr.
TEST_F(ControlTexts, SettingChangesTextControlsAndRedrawsOnlyWhenAskedAndDone) {
    const auto text = pascalOf("Shutter 1/60");
    struct {
        const char* name;
        TextSetter set;
        OSType kind; // 0: no control
        bool withText;
        Boolean redraw;
        OSErr result;
        bool redrawn;
    } const cases[] = {
        {"edit text, redraw", SetEditTextText, kControlKindEditText, true, true, noErr, true},
        {"edit text, no redraw", SetEditTextText, kControlKindEditText, true, false, noErr, false},
        {"static text, redraw", SetStaticTextText, kControlKindStaticText, true, true, noErr, true},
        {"static text through the edit call", SetEditTextText, kControlKindStaticText, true, true, noErr,
         true},
        {"no control", SetStaticTextText, 0, true, true, paramErr, false},
        {"no text", SetEditTextText, kControlKindEditText, false, true, paramErr, false},
        {"push button has no text data", SetStaticTextText, kControlKindPushButton, true, true,
         errDataNotSupported, false},
        {"slider has no text data", SetEditTextText, kControlKindSlider, true, true, errDataNotSupported,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlRef control = c.kind ? make(c.kind) : nullptr;
        // Cleared after make, so that only what the setter reports is compared.
        recorder.controls.clear();
        EXPECT_EQ(c.set(control, c.withText ? text.data() : nullptr, c.redraw), c.result);
        if (control) {
            EXPECT_EQ(control->text, c.result == noErr ? "Shutter 1/60" : "old");
        }
        EXPECT_EQ(recorder.controls,
                  c.redrawn ? std::vector<ControlRef>{control} : std::vector<ControlRef>{});
    }
}

// A Str255 holds 255 bytes after its length byte, so longer texts are cut, but never inside a
// character. With 254 letters and then the two-byte accent, the accent would take bytes 255 and
// 256; it is dropped whole and 254 bytes are read.
TEST_F(ControlTexts, ReadingGivesAtMost255BytesOfWholeCharacters) {
    const std::string accent = "\xC3\xA9"; // one character of two bytes
    struct {
        const char* name;
        OSType kind;
        std::string text;
        OSErr result;
        std::string read;
    } const cases[] = {
        {"short text", kControlKindStaticText, "Gain 12", noErr, "Gain 12"},
        {"empty text", kControlKindEditText, "", noErr, ""},
        {"exactly 255 bytes", kControlKindStaticText, std::string(255, 'a'), noErr, std::string(255, 'a')},
        {"typed past 255 bytes", kControlKindEditText, std::string(300, 'b'), noErr, std::string(255, 'b')},
        {"character across byte 255", kControlKindEditText, std::string(254, 'c') + accent + "d", noErr,
         std::string(254, 'c')},
        {"push button has no text data", kControlKindPushButton, "OK", errDataNotSupported, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Str255 out;
        out[0] = 7; // a stale length must not survive
        EXPECT_EQ(GetStaticTextText(make(c.kind, c.text), out), c.result);
        // Builds the string from the length byte, so a refused control must have set that byte to
        // 0 to match the empty text expected.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 1), out[0]), c.read);
    }
    Str255 out;
    out[0] = 7;
    EXPECT_EQ(GetStaticTextText(nullptr, out), paramErr);
    // Even with no control the output is emptied, so a caller who ignores the error reads an empty
    // string and not the stale 7.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(GetStaticTextText(make(kControlKindStaticText), nullptr), paramErr);
}

TEST_F(ControlTexts, WrittenTextReadsBackWhole) {
    ControlRef label = make(kControlKindStaticText);
    const auto longest = pascalOf(std::string(255, 'x'));
    ASSERT_EQ(SetStaticTextText(label, longest.data(), false), noErr);
    Str255 out;
    ASSERT_EQ(GetStaticTextText(label, out), noErr);
    // Compares 256 bytes, the length byte 255 and the 255 characters, so a lost last character or
    // a wrong length would show.
    EXPECT_EQ(std::vector<unsigned char>(out, out + 256), longest);
}

// The steps run in order on one window, and each starts from the default the one before left. In
// the third, Cancel is the default when OK is turned off, and the window still ends with none:
// turning off clears the default whichever button holds it.
TEST_F(ControlTexts, DefaultButtonIsSetAndClearedOnItsWindow) {
    ControlRef ok = make(kControlKindPushButton, "OK");
    ControlRef cancel = make(kControlKindPushButton, "Cancel");
    struct {
        const char* name;
        ControlRef control;
        Boolean on;
        OSErr result;
        ControlRef defaultAfter;
    } const steps[] = {
        {"OK becomes the default", ok, true, noErr, ok},
        {"Cancel takes it over", cancel, true, noErr, cancel},
        {"turning OK off clears the window's default", ok, false, noErr, nullptr},
        {"OK again", ok, true, noErr, ok},
        {"no control changes nothing", nullptr, false, paramErr, ok},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        recorder.windows.clear();
        EXPECT_EQ(SetPushButtonDefaultState(s.control, s.on), s.result);
        EXPECT_EQ(window->defaultButton, s.defaultAfter);
        // A successful change reports the window once; a refused one reports nothing.
        EXPECT_EQ(recorder.windows.size(), s.result == noErr ? 1u : 0u);
    }
    // Made on the stack and not through newControl, so there is no window whose default could be
    // set. The call must return paramErr and leave the fixture's window with OK as its default.
    OpaqueControlRef loose; // belongs to no window
    EXPECT_EQ(SetPushButtonDefaultState(&loose, true), paramErr);
    EXPECT_EQ(window->defaultButton, ok);
}

} // namespace
