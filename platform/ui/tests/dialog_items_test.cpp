// Dialog items over the headless model: numbers with limits and units, texts, check boxes, help
// tags and window moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/geometry/units.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/tests/scripted_presenter.h"
#include "tests/support/test_support.h"

namespace {

// Sets up one dialog with three kinds of item: an edit field and a check box backed by controls,
// and a static text without one. Many calls behave differently for the two sorts.
class DialogItems : public ::testing::Test {
protected:
    void SetUp() override {
        // The current port and the scale are global, so they are set before every test rather than
        // taken over from the last one.
        SetPort(nullptr);
        gScaleType = kScaleMillimetre;
        // Top 100, left 200, 300 high and 400 wide. The help and window tests below calculate with
        // these numbers.
        dialog = q7n::ui::newDialog(Rect{100, 200, 400, 600});
        edit = q7n::ui::addItem(dialog, kEditTextDialogItem, Rect{10, 10, 30, 100}, "", kControlKindEditText);
        // No control kind is passed, so the item gets no control and keeps its text itself.
        plain = q7n::ui::addItem(dialog, kStaticTextDialogItem, Rect{40, 10, 60, 100}, "label");
        check =
            q7n::ui::addItem(dialog, kCheckBoxDialogItem, Rect{70, 10, 90, 100}, "", kControlKindCheckBox);
    }
    void TearDown() override {
        q7n::ui::disposeDialog(dialog);
        gScaleType = kScaleMillimetre;
        // The shown help tag is shared state outside the dialog, and disposing the dialog is not
        // relied on to remove it.
        HideHelp();
    }
    std::string text(short item) {
        char buf[256];
        getItemStr(dialog, item, buf);
        return buf;
    }
    DialogRef dialog = nullptr;
    short edit = 0, plain = 0, check = 0;
};

// One typed text, the number read from it and the text left in the field afterwards.
struct NumberCase {
    const char* typed;
    long result;
    const char* written;
};

TEST_F(DialogItems, NumbersAreCleanedAndWrittenBack) {
    // Characters that cannot belong to a number are dropped, wherever they stand: "12a3" gives 123
    // and "1,5" gives 15. With nothing left the result is 0 and the field becomes empty. A leading
    // plus stays in the text.
    const NumberCase table[] = {
        {"12a3", 123, "123"}, {"abc", 0, ""}, {"1,5", 15, "15"}, {"-42", -42, "-42"}, {" +7 ", 7, "+7"},
    };
    for (const auto& c : table) {
        setItemStr(dialog, edit, c.typed);
        // This read also rewrites the field, so the text has to be checked after it.
        EXPECT_EQ(getItemNum(dialog, edit), c.result) << c.typed;
        EXPECT_EQ(text(edit), c.written) << c.typed;
    }
    setItemStr(dialog, edit, "123");
    // True means the field held something other than a number, so false is the good answer.
    EXPECT_FALSE(rejectNoNumChar(dialog, edit));
    setItemStr(dialog, edit, "1x");
    EXPECT_TRUE(rejectNoNumChar(dialog, edit));
}

TEST_F(DialogItems, LimitsClampOrFallBackToTheDefault) {
    struct Case {
        const char* typed;
        long limited, written;
    };
    // The limits are 5 and 10: 20 is cut to 10, 7 passes and 2 is raised to 5. The corrected
    // number is also written into the field.
    for (const Case& c : {Case{"20", 10, 10}, Case{"7", 7, 7}, Case{"2", 5, 5}}) {
        setItemStr(dialog, edit, c.typed);
        EXPECT_EQ(getItemLimitNum(dialog, edit, 5, 10), c.limited);
        EXPECT_EQ(text(edit), std::to_string(c.written));
    }
    setItemStr(dialog, edit, "150");
    // Here the last argument is the default. A number outside 0 to 100 is replaced by it and not
    // moved to the nearest limit: 150 gives 50, not 100.
    EXPECT_EQ(checkItemNum(dialog, edit, 0, 100, 50), 50);
    EXPECT_EQ(text(edit), "50");
    setItemStr(dialog, edit, "99");
    EXPECT_EQ(checkItemNum(dialog, edit, 0, 100, 50), 99);
    EXPECT_EQ(text(edit), "99");
}

struct UnitCase {
    SInt16 scale;
    double millimetres;
    const char* shown;
};

TEST_F(DialogItems, RealLengthsInTheUsersUnit) {
    // The unit also sets the number of decimals: four for inches, one for mils, three for
    // millimetres. So 1 mm / 25.4 = 0.03937 is shown as "0.0394".
    const UnitCase table[] = {
        {kScaleInch, 25.4, "1.0000"},
        {kScaleMil, 0.0254, "1.0"},
        {kScaleMillimetre, 1.5, "1.500"},
        {kScaleInch, 1.0, "0.0394"},
    };
    for (const auto& c : table) {
        gScaleType = c.scale;
        setItemRealDouble(dialog, edit, c.millimetres);
        EXPECT_EQ(text(edit), c.shown);
    }
    // The field holds a bare number and no unit. The same "1" reads as 0.0254 mm in mils and as
    // 25.4 mm in inches, so changing the scale without rewriting the field changes the length.
    gScaleType = kScaleMil;
    setItemStr(dialog, edit, "1");
    EXPECT_NEAR(getItemRealDouble(dialog, edit), 0.0254, 1e-12);
    gScaleType = kScaleInch;
    EXPECT_NEAR(getItemRealDouble(dialog, edit), 25.4, 1e-12);
    // The plain double calls ignore the unit. The scale is still inches here, yet 2/3 is written
    // as it is with three decimals, and "1.5mm" reads as 1.5.
    setItemDouble(dialog, edit, 2.0 / 3.0);
    EXPECT_EQ(text(edit), "0.667");
    setItemStr(dialog, edit, "1.5mm");
    EXPECT_DOUBLE_EQ(getItemDouble(dialog, edit), 1.5);
    gScaleType = kScaleMillimetre;
    // Integer lengths count hundredths of a millimetre, so 12345 is shown as 123.45 and must
    // survive the round trip without a rounding error.
    setItemRobLong(dialog, edit, 12345);
    EXPECT_EQ(text(edit), "123.45");
    EXPECT_EQ(getItemRobLong(dialog, edit), 12345);
    // The field still holds 123.45 mm, which is beyond 100 in millimetres as well as in units, so
    // the default 50 is returned.
    EXPECT_EQ(checkItemRobLong(dialog, edit, 0, 100, 50), 50);
}

// The limit is the size of the buffer and includes the terminator, so 4 leaves room for "abc".
TEST_F(DialogItems, LimitedTextsNeverOverrun) {
    setItemStr(dialog, plain, "abcdef");
    char buf[8];
    // The filler shows what was touched: a missing terminator would make the comparison fail, and
    // with limit 0 the first byte must stay as it is.
    std::memset(buf, 'z', sizeof buf);
    getItemStr(dialog, plain, buf, 4);
    EXPECT_STREQ(buf, "abc");
    std::memset(buf, 'z', sizeof buf);
    getItemStr(dialog, plain, buf, 0);
    EXPECT_EQ(buf[0], 'z'); // nothing written
    // A negative limit differs from zero: the terminator is still written, which gives an empty
    // text.
    getItemStr(dialog, plain, buf, -3);
    EXPECT_STREQ(buf, "");
    setItemStr(dialog, plain, std::string(400, 'q').c_str());
    EXPECT_EQ(text(plain).size(), 255u);
    // Null does not clear the item. The 255 characters from the call before are still there.
    setItemStr(dialog, plain, nullptr); // nothing
    EXPECT_EQ(text(plain).size(), 255u);
    // The edit text lives in its control.
    setItemStr(dialog, edit, "x");
    EXPECT_EQ(getItemControlHandle(dialog, edit)->text, "x");
    EXPECT_EQ(getItemControlHandle(dialog, plain), nullptr);
}

TEST_F(DialogItems, CheckBoxesRadioButtonsAndGeometry) {
    // Flipping sends a non-zero value to 0 rather than toggling a bit, so the mixed state 2
    // becomes 0 and the next flip gives 1.
    setControlValue(dialog, check, 2); // mixed
    flipCheckBox(dialog, check);
    EXPECT_EQ(getControlValue(dialog, check), 0);
    flipCheckBox(dialog, check);
    EXPECT_EQ(getHiliteCheckBox(dialog, check), 1);
    // 255 is the Control Manager's inactive state; passing 1 makes the control active again, which
    // is hilite 0.
    getItemControlHandle(dialog, check)->hilite = 255;
    hiliteCheckBox(dialog, check, 1);
    EXPECT_EQ(getItemControlHandle(dialog, check)->hilite, 0);
    setControlValue(dialog, check, 1);
    EXPECT_TRUE(getRadioButton(dialog, check));
    // A radio button counts as set for the value 1 alone, so mixed reads as false.
    setControlValue(dialog, check, 2);
    EXPECT_FALSE(getRadioButton(dialog, check));
    EXPECT_EQ(getControlValue(dialog, plain), 0); // no control: 0, setters do nothing
    // There is no item 99. The call passes by returning.
    setControlValue(dialog, 99, 5);
    // Offsetting keeps the size, stretching moves the right and bottom edges, and both take the
    // horizontal amount first. Left 10 + 5 = 15, top 70 - 5 = 65, right 100 + 5 + 10 = 115, bottom
    // 90 - 5 + 20 = 105.
    OffsetDialogItem(dialog, check, 5, -5);
    StretchDialogItem(dialog, check, 10, 20);
    Rect r{};
    getDPItemRect(dialog, check, &r);
    EXPECT_TRUE(r.top == 65 && r.left == 15 && r.bottom == 105 && r.right == 115);
    drawOkRound(dialog, check);
    EXPECT_EQ(dialog->window.defaultButton, getItemControlHandle(dialog, check));
}

TEST_F(DialogItems, HelpTagsAndSliderValues) {
    // A length byte of 4 followed by the four characters.
    const unsigned char text[] = "\x04"
                                 "Help";
    EXPECT_EQ(SetItemHelp(dialog, plain, text), errItemNotControl);
    EXPECT_EQ(OffsetItemHelp(dialog, plain, 1, 1), errItemNotControl);
    EXPECT_EQ(SetItemHelp(dialog, check, text), noErr);
    EXPECT_EQ(getItemControlHandle(dialog, check)->help.text, "Help");
    // The hot rectangle starts at the control's own bounds, so left 10 + 3 = 13. The edit field
    // below has never been given help, which is a different error from having no control.
    EXPECT_EQ(OffsetItemHelp(dialog, check, 3, 4), noErr);
    EXPECT_EQ(getItemControlHandle(dialog, check)->help.hotRect.left, 13);
    EXPECT_EQ(OffsetControlHelp(getItemControlHandle(dialog, edit), 1, 1), errHelpNoContent);
    const Rect local{0, 0, 10, 10};
    EXPECT_EQ(SetWindowHelp(nullptr, &local, text), noErr);
    // The dialog's left edge is at 200, so local 0 becomes 200.
    SetWindowHelp(q7n::ui::dialogWindow(dialog), &local, text);
    EXPECT_EQ(dialog->window.help.hotRect.left, 200); // window-local to global

    WindowRef w = q7n::ui::dialogWindow(dialog);
    ControlRef button = q7n::ui::newControl(w, kControlKindPushButton, Rect{0, 0, 20, 80});
    EXPECT_EQ(DisplaySliderValueHelp9(button, Point{5, 5}), -1);
    EXPECT_EQ(q7n::ui::shownHelpTag(), nullptr);
    ControlRef slider = q7n::ui::newControl(w, kControlKindSlider, Rect{100, 20, 116, 220});
    slider->value = 42;
    // Point is vertical first: 50 lies above the slider, whose top is 100. The later point, 108
    // down and 120 across, is inside.
    EXPECT_EQ(DisplaySliderValueHelp9(slider, Point{50, 50}), -1); // outside
    EXPECT_EQ(DisplaySliderValueHelp9(slider, Point{108, 120}), noErr);
    const auto* tag = q7n::ui::shownHelpTag();
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->text, "42");
    // The tag ends 20 above the slider's top of 100 and is 16 high, so it covers 64 to 80 and does
    // not hide the slider.
    EXPECT_EQ(tag->hotRect.bottom, 80); // above the slider
    EXPECT_EQ(tag->hotRect.bottom - tag->hotRect.top, 16);
    HideHelp();
    EXPECT_EQ(q7n::ui::shownHelpTag(), nullptr);
}

TEST_F(DialogItems, WindowsMoveAndComeBackOnScreen) {
    WindowRef w = q7n::ui::dialogWindow(dialog);
    const Rect before = w->structure;
    MoveLastWindowPos(w, Point{0, 300});
    EXPECT_TRUE(EqualRect(&w->structure, &before));
    // One screen, 1080 high and 1920 wide. The list is global, so it is emptied again further
    // down.
    q7n::ui::setScreens({Rect{0, 0, 1080, 1920}});
    MoveLastWindowPos(w, Point{500, 700}); // (v, h): on screen, stays there
    EXPECT_EQ(w->structure.left, 700);
    EXPECT_EQ(w->structure.top, 500);
    // Only the bounds are checked, not an exact place: the whole frame has to fit on the screen
    // with its top at 24 or lower.
    MoveLastWindowPos(w, Point{3000, 5000}); // off every screen: brought back below the menu bar
    EXPECT_LE(w->structure.right, 1920);
    EXPECT_LE(w->structure.bottom, 1080);
    EXPECT_GE(w->structure.top, 24);
    OffsetWindow(w, 10, 20);
    StretchWindow(w, 5, 6);
    // Moving leaves the width at 400 and stretching adds 5.
    EXPECT_EQ(w->content.right - w->content.left, 405);
    q7n::ui::setScreens({});
    hideMenuBar();
    EXPECT_FALSE(q7n::ui::menuBarVisible());
    showMenuBar();
    EXPECT_TRUE(q7n::ui::menuBarVisible());
}

TEST_F(DialogItems, ColoursAndWellPictures) {
    const RGBColor red{0xFFFF, 0, 0};
    SetItemBackColor(dialog, check, &red, 0, 0);
    ControlRef c = getItemControlHandle(dialog, check);
    EXPECT_EQ(c->style.flags, kControlUseBackColorMask);
    // The font colour adds its flags to the background flag set before and does not replace it.
    // The size and justification flags are set even though both arguments are 0.
    SetItemFontColor(dialog, check, &red, 0, 0);
    EXPECT_EQ(c->style.flags, kControlUseBackColorMask | kControlUseForeColorMask | kControlUseSizeMask |
                                  kControlUseJustMask);
    ControlRef well =
        q7n::ui::newControl(q7n::ui::dialogWindow(dialog), kControlKindImageWell, Rect{0, 0, 20, 30});
    SetControlButtonColor(nullptr, well, &red);
    ASSERT_TRUE(well->picture);
    SetControlButtonColor(nullptr, well, &red); // the previous picture is freed (leak checks)
    Rect frame{};
    QDGetPictureBounds(well->picture, &frame);
    // The well is 30 wide and 20 high. The picture leaves 4 free on every side, so it measures 22
    // by 12.
    EXPECT_EQ(frame.right, 22);
    EXPECT_EQ(frame.bottom, 12);
}

TEST_F(DialogItems, SavingStringResourcesIsRefused) {
    q7n::test::FakeClock clock;
    q7n::test::ScriptedAlertPresenter presenter(clock);
    // The answer is queued first because doSaveStrRsc shows its alert and takes the reply within
    // the one call.
    presenter.answer(0);
    EXPECT_EQ(doSaveStrRsc(), 0);
    ASSERT_EQ(presenter.shown.size(), 1u);
}

} // namespace

namespace {

TEST(WindowOrder, NewWindowsOpenInFrontAndDisposedOnesLeaveTheOrder) {
    // The window order is global, so this test needs the tests before it to have disposed their
    // windows.
    EXPECT_EQ(FrontWindow(), nullptr);
    WindowRef a = q7n::ui::newWindow(Rect{0, 0, 10, 10});
    DialogRef d = q7n::ui::newDialog(Rect{0, 0, 10, 10});
    WindowRef b = q7n::ui::newWindow(Rect{0, 0, 10, 10});
    EXPECT_EQ(GetWindowKind(a), kApplicationWindowKind);
    EXPECT_EQ(GetWindowKind(q7n::ui::dialogWindow(d)), kDialogWindowKind);
    EXPECT_EQ(GetWindowKind(nullptr), 0);
    // From front to back the order is now b, d, a, as each new window goes in front of the others.
    EXPECT_EQ(FrontWindow(), b);

    SelectWindow(a);
    EXPECT_EQ(FrontWindow(), a);
    a->visible = false; // a hidden window is never the front one
    EXPECT_EQ(FrontWindow(), b);
    a->visible = true;

    q7n::ui::disposeWindow(a);
    EXPECT_EQ(FrontWindow(), b);
    q7n::ui::disposeWindow(b);
    EXPECT_EQ(FrontWindow(), q7n::ui::dialogWindow(d));
    q7n::ui::disposeDialog(d);
    EXPECT_EQ(FrontWindow(), nullptr);
    SelectWindow(b); // a disposed window is not in the order any more: nothing happens
    EXPECT_EQ(FrontWindow(), nullptr);
}

// MoveWindow takes horizontal before vertical, while Rect starts with the top. The window moved is
// 200 wide and 100 high, and must stay so.
TEST(WindowOrder, MoveWindowPlacesTheContentsTopLeftCorner) {
    WindowRef back = q7n::ui::newWindow(Rect{100, 100, 200, 300});
    WindowRef front = q7n::ui::newWindow(Rect{10, 10, 20, 20});
    struct Case {
        short h, v;
        Boolean front;
    };
    for (const Case c : {Case{0, 0, false}, Case{-50, 700, false}, Case{640, 22, true}}) {
        // Restores the same order before each case, so the check of the front window depends on
        // the case's flag alone.
        SelectWindow(front);
        MoveWindow(back, c.h, c.v, c.front);
        EXPECT_EQ(back->content.left, c.h);
        EXPECT_EQ(back->content.top, c.v);
        EXPECT_EQ(back->content.right - back->content.left, 200);
        EXPECT_EQ(back->content.bottom - back->content.top, 100);
        // The given point is the corner of the content. The frame starts higher by the title bar,
        // so the top at 22 puts the frame at 22 minus that height.
        EXPECT_EQ(back->structure.top, c.v - back->titleBarHeight);
        EXPECT_EQ(FrontWindow(), c.front ? back : front);
    }
    q7n::ui::disposeWindow(front);
    q7n::ui::disposeWindow(back);
}

} // namespace
